// The kit's exception for errors that carry a numeric code (the kit's codes are negative).
#pragma once

#include <exception>
#include <string>

namespace common {

class BasicException : public std::exception {
public:
    BasicException(std::string message, int code) : message_(std::move(message)), code_(code) {}
    const char* what() const noexcept override { return message_.c_str(); }
    int code() const { return code_; }

private:
    std::string message_;
    int code_;
};

} // namespace common
