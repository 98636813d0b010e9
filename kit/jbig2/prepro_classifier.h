// The encoder's connected-component classifier over the pre-processing module's symbol matching:
// the 17 classifier operations are the module's `tm_` functions, bound by name from
// libquneprepro.so. A host hands the table to zelk_jbig2_enc_create.
#pragma once

#include "jbig2_enc.h"

#include <string>

namespace qunejbig2 {

// The table bound from the module at `module_path` (an absolute path); the first successful
// binding serves the whole process. Null, with the loader's message in `error`, when the module
// or one of its functions cannot be found.
const classifier_operations* prepro_classifier(const std::string& module_path, std::string& error);
// The same with the module beside the module (or program) that holds this code.
const classifier_operations* prepro_classifier(std::string& error);

} // namespace qunejbig2
