// The recurrent engine's failures that callers act on, each named: a model that cannot be used
// (load another, or go without), an input refused (skip it; the engine stays usable), memory
// that ran out (retry smaller or later), work the caller stopped (no failure to report). Any
// other failure is a plain common::KitError. The text is for people and says what went wrong;
// the C interfaces turn the kind into their status codes (ocr::status_of).
#pragma once

#include "base/basic_exception.h"

#include <cstdint>
#include <string>

namespace ocr
{

enum class RnnFailure {
    Failed, // anything else
    ModelUnusable, // the model's documents, network or weights are missing, malformed or do not fit
    InputRefused, // an image, zone or setting the engine cannot take
    OutOfMemory,
    Stopped,
};

class RnnError : public common::KitError
{
public:
    // `code`: the interface code the failure carries (a refused model's, a document loader's).
    RnnError(RnnFailure failure, std::string message, int32_t code = common::KitError::CODE);
    ~RnnError() override;
    RnnFailure failure() const noexcept { return failure_; }

private:
    RnnFailure failure_;
};

} // namespace ocr
