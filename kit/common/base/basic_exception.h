// The kit's exceptions: the base carries a numeric code (the kit's codes are negative).
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace common {

class BasicException : public std::exception {
public:
    BasicException(std::string message, int32_t code) : message_(std::move(message)), code_(code) {}
    ~BasicException() override;
    const char* what() const noexcept override { return message_.c_str(); }
    int32_t code() const noexcept { return code_; }

private:
    std::string message_;
    int32_t code_;
};

// A failure inside the kit, told by its text (an image too large, a malformed table, a missing
// function). The kit throws it instead of bare texts; every exported C function catches it and
// returns its status. Constructed and destroyed out of line: its type information and the
// string code it runs have one home, even for sources compiled twice for different instruction
// sets.
class KitError : public BasicException
{
public:
    static constexpr int32_t CODE = -1;
    explicit KitError(std::string message);
    explicit KitError(const char* message);
    ~KitError() override;

protected:
    // A failure of a kind the operation reports with a code of its own.
    KitError(std::string message, int32_t code);
};

// A document or stored text that does not read or cannot be written: malformed, truncated, an
// unknown class, name or value, a file that cannot be opened. The model loaders tell it apart
// from the other failures met while reading (they report it as a read failure of the file).
class DocumentError : public KitError
{
public:
    using KitError::KitError;
    ~DocumentError() override;
};

} // namespace common
