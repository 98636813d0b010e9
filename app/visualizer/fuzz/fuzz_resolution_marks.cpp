// Resolution marks written into untrusted picture bytes: a mark either succeeds or leaves the
// bytes as they were, marking a marked file again changes nothing, and the mark reads back.
#include "visualizer/ResolutionMarks.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#ifndef MARK_FUNCTION
#error "MARK_FUNCTION names the mark to fuzz"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace visualizer;
    const std::vector<uint8_t> original(data, data + size);
    std::vector<uint8_t> bytes = original;
    (void)readResolutionMark(original); // any bytes: an answer, never a crash
    const MarkResult r = MARK_FUNCTION(bytes, 300);
    if (r != MarkResult::Marked) {
        if (bytes != original)
            std::abort(); // a refused file must stay as it was
        return 0;
    }
    if (readResolutionMark(bytes) != std::optional<unsigned>(300))
        std::abort(); // what was marked reads back
    std::vector<uint8_t> again = bytes;
    if (MARK_FUNCTION(again, 300) != MarkResult::Marked || again != bytes)
        std::abort(); // marking is idempotent
    std::vector<uint8_t> other = bytes;
    if (MARK_FUNCTION(other, 72) != MarkResult::Marked || other.size() != bytes.size())
        std::abort(); // another resolution only changes the fields
    return 0;
}
