#pragma once

#include "Error.h"

// A failed network exchange. code is libcurl's result code (0 when the
// failure was found by our own checks).
class NetError : public Error {
public:
    NetError(QString message, int code) : Error(std::move(message)), m_code(code) {}
    int code() const noexcept { return m_code; }

private:
    int m_code;
};

// The whole request reached the peer (an e-mail's data, an HTTP request that
// changes something) but no answer came: the connection was lost or the
// time-out ran out. The peer may have done what was asked, so the request
// must not be repeated without a look at the peer first.
class UnknownOutcomeError : public NetError {
public:
    using NetError::NetError;
};

// The transfer was given up at a stop request before the request went out:
// nothing reached the peer.
class StoppedError : public NetError {
public:
    using NetError::NetError;
};
