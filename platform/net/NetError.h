#pragma once

#include "Error.h"

// A failed network exchange. code is libcurl's result code (0 when the
// failure was found by our own checks); code outside platform/net asks kind()
// instead.
class NetError : public Error {
public:
    // The code of a reply refused for its size (libcurl's CURLE_FILESIZE_EXCEEDED).
    static constexpr int ReplyTooLarge = 63;

    // What went wrong, as far as callers tell failures apart.
    enum class Kind {
        Other,
        HostNotFound,
        ConnectionRefused,
        TimedOut,
        PartialReply,  // the body ended before its announced length
        TooLarge,  // code ReplyTooLarge
    };

    NetError(QString message, int code) : Error(std::move(message)), m_code(code) {}
    int code() const noexcept { return m_code; }
    Kind kind() const noexcept;
    // The socket error number a message gives for the kind (host not found
    // 11001, refused 10061, timed out 10060); 0 for the other kinds.
    int socketError() const noexcept;

private:
    int m_code;
};

// The whole request reached the peer (an e-mail's data, an HTTP request that
// changes something) and no answer came that says what became of it: the
// connection was lost, the time-out ran out, or the reply was cut, unreadable
// or not the answer asked for. The peer may have done what was asked, so the
// request must not be repeated without a look at the peer first.
// httpStatus is the status of an HTTP reply that came before the failure
// (0 when none did).
class UnknownOutcomeError : public NetError {
public:
    UnknownOutcomeError(QString message, int code, long httpStatus = 0)
        : NetError(std::move(message), code),
          m_httpStatus(httpStatus)
    {
    }
    long httpStatus() const noexcept { return m_httpStatus; }

private:
    long m_httpStatus;
};

// The transfer was given up at a stop request before the request went out:
// nothing reached the peer.
class StoppedError : public NetError {
public:
    using NetError::NetError;
};
