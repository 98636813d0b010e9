// Handles that carry only the caller's logger: the lexicon handle and the recurrent-network
// library handle share one layout, so a lexicon handle serves the network loaders as well.
#pragma once

#include "vek_logger.h"

#include <memory>

struct stt_zelklex {
    std::shared_ptr<VekError> error;
    const VekError* log = nullptr;
};

struct stt_hqocrlib : stt_zelklex {};
