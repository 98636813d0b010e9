// Any bytes as the decoded form of a dictionary: the reader must refuse or load, never crash,
// read out of its bytes or leak. The form's checksum and source are made to agree with the
// bytes first, so that what is fuzzed is the reading past them; whatever loads is read as the
// classifier and the word matcher read it.
#include "nn_decoded.h"
#include "read_as_classifier.h"

#include "base/resource_check.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

int quiet(void*, int, int, int, const char*) { return 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // In memory aligned as a mapping is, the checksum put right.
    std::vector<uint64_t> words((size + 7) / 8 + 1, 0);
    auto* bytes = reinterpret_cast<uint8_t*>(words.data());
    if (size)
        std::memcpy(bytes, data, size);
    nn_source_identity source;
    if (size >= NN_DECODED_HEAD) {
        const uint32_t crc = common::resource_crc32(bytes + NN_DECODED_HEAD, size - NN_DECODED_HEAD);
        std::memcpy(bytes + NN_DECODED_CRC_AT, &crc, sizeof crc);
        std::memcpy(&source.size, bytes + NN_DECODED_SOURCE_AT, sizeof source.size);
        std::memcpy(&source.crc, bytes + NN_DECODED_SOURCE_AT + sizeof source.size, sizeof source.crc);
    }
    std::string problem;
    stt_nn* nn = nn_decoded_read(bytes, size, nullptr, source, "fuzz", problem);
    if (!nn) {
        if (problem.empty())
            __builtin_trap(); // a refusal always says why
        return 0;
    }
    VekError error(std::make_shared<VekLogger_from_functor_5>(quiet, nullptr, 120, 0, 3));
    fuzz_read::read_word_patterns(nn);
    fuzz_read::read_as_the_classifier(error, nn);
    nn_exit(nn);
    return 0;
}
