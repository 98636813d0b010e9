// Font files are read by FreeType; this drives every renderer over whatever face it makes of
// the input, so that hostile metrics and bitmaps meet our own code.
#include "image/font_extractor.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const int fd = memfd_create("font", 0);
    if (fd < 0)
        return 0;
    if (write(fd, data, size) == ssize_t(size)) {
        try {
            common::SampleFromFontsExtractor extractor;
            const auto name = extractor.declare_font("/proc/self/fd/" + std::to_string(fd), 0);
            const common::Language english(common::ENGLISH);
            for (int points : {8, 24}) {
                auto glyphs = extractor.get_glyph_indexes(L"Ab1 M\u0627", points, true, name, english, 2);
                common::BasicCoordinate<double> start, end;
                std::vector<common::BasicBox<double>> boxes;
                extractor.extract_sample_characters_from_indices(glyphs, points, points == 24, name, 0, 0, 0,
                                                                 points == 24, 1, 1, 1, 2, true, start, end, boxes, 0);
                extractor.extract_sample_characters_from_indices(glyphs, points, false, name, 0, 0, 0, false, 1, 1, 0,
                                                                 1, true, start, end, boxes, 3);
                int height = 0, width = 0;
                extractor.describe_character_sequence(glyphs.indexes, points, false, name, 1, 0, 0, true, 0, 0, start,
                                                      end, height, width);
                extractor.get_charcodes(glyphs.indexes, points, name);
                extractor.extract_sample_character(L'A', points, false, 0.3, name, 0, 0, 0, true, 1, true);
                extractor.extract_sample_character_with_metrics(L'b', points, name, true);
            }
        } catch (...) {
            // Every failure is thrown as a text; none may crash.
        }
    }
    close(fd);
    return 0;
}
