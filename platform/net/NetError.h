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
