#include "rnn_error.h"

namespace ocr
{

RnnError::RnnError(RnnFailure failure, std::string message, int32_t code)
    : common::KitError(std::move(message), code)
    , failure_(failure)
{
}

RnnError::~RnnError() = default;

} // namespace ocr
