#include "base/basic_exception.h"

namespace common
{

BasicException::~BasicException() = default;

KitError::KitError(std::string message)
    : BasicException(std::move(message), CODE)
{
}

KitError::KitError(std::string message, int32_t code)
    : BasicException(std::move(message), code)
{
}

KitError::KitError(const char* message)
    : BasicException(message ? message : "", CODE)
{
}

KitError::~KitError() = default;

DocumentError::~DocumentError() = default;

} // namespace common
