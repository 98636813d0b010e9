// Feeds arbitrary bytes to the model document readers (XML with FUZZ_XML, else binary) for each
// of the four roots; anything but success or a common::BasicException with a load code is a bug.
#include "model_files.h"

#include <cstdint>
#include <cstdlib>

namespace {

template <class F>
void expect_load_error(F read)
{
    try {
        read();
    } catch (const common::BasicException& e) {
        if (e.code() != ocr::RNN_LOAD_STANDARD_ERROR && e.code() != ocr::RNN_LOAD_READ_FAILED)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
#ifdef FUZZ_XML
    const bool xml = true;
#else
    const bool xml = false;
#endif
    expect_load_error([&] { ocr::parse_registered_rnn<ocr::OCREngine>("ocr_engine", data, size, xml, "fuzz"); });
    expect_load_error([&] { ocr::parse_registered_rnn<ocr::OCRResult>("ocr_result", data, size, xml, "fuzz"); });
    expect_load_error([&] {
        ocr::parse_registered_rnn<AlphabetAndOrientationEngine>("alphabet_orientation_engine", data, size, xml, "fuzz");
    });
    expect_load_error([&] { ocr::parse_meta_data_rnn(data, size, xml, "fuzz"); });
    return 0;
}
