// Handles of loaded read-only resources that environments attach.
#pragma once

#include "nn_dictionary.h"
#include "vek_logger.h"

#include <memory>

struct stt_ocrenv {
    stt_nn* nn = nullptr; // first field: the attachment reads the classifier state from here
    std::shared_ptr<VekError> error;
};
