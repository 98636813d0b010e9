// The kit's exception for errors that carry a numeric code (the kit's codes are negative).
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace common {

class BasicException : public std::exception {
public:
    BasicException(std::string message, int32_t code) : message_(std::move(message)), code_(code) {}
    const char* what() const noexcept override { return message_.c_str(); }
    int32_t code() const noexcept { return code_; }

private:
    std::string message_;
    int32_t code_;
};

} // namespace common
