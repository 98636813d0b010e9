// Random records through the line-segment detector: every segment lies in the picture.
#include "fuzz_records.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    imp_fuzz::FuzzRecord r = imp_fuzz::make_record(data, size, 400, 300);
    if (!r.valid && r.pixels.empty())
        return 0;
    void* detector = lsd_create();
    int count = -1;
    double* lines = search_for_line_segments(detector, &r.record, &count);
    const bool grey = r.valid && r.record.number_of_bands == 1 && !r.record.bitonal;
    if (count < 0 || (!grey && (count != 0 || lines)))
        std::abort();
    // Every segment lies in the picture, [0, width] x [0, height].
    for (int i = 0; i < count; ++i) {
        const double* l = lines + 7 * i;
        for (int k = 0; k < 4; ++k)
            if (!std::isfinite(l[k]) || l[k] < 0.0 || l[k] > (k % 2 ? r.record.height : r.record.width)) {
                std::fprintf(stderr, "segment %d of %d in a %dx%d picture: (%g, %g)-(%g, %g)\n", i, count,
                             r.record.width, r.record.height, l[0], l[1], l[2], l[3]);
                std::abort();
            }
    }
    clean_lines(lines);
    destroy_lsd(detector);
    return 0;
}
