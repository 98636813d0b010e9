// --engine rnn: the picture read by the recurrent-network line recognizer alone, its lines found
// by the kit's line finder (--layout page) or the picture taken as one line (--layout line).
#pragma once

#include "options.h"

namespace qune_ocr {

int read_recurrent(const Options& o);

} // namespace qune_ocr
