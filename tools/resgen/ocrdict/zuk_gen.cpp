// Writes an OCR dictionary holding the fixed-pitch reader's prototypes of a font.
//
// usage: qune_zuk_gen FONT PITCH OUTPUT
//
// PITCH is the character pitch in pixels of the lines the reader will read (30 for 10 characters
// an inch at 300 dpi); the prototypes are the font's glyphs at that pitch.
#include "fixed_pitch_font.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FONT PITCH OUTPUT\n", argv[0]);
        return 2;
    }
    try {
        const resgen::FixedPitchFont font(argv[1], std::atoi(argv[2]));
        const auto prototypes = resgen::readerPrototypes(font);
        if (!resgen::writeFile(argv[3], resgen::container({ resgen::readerSection(prototypes) }))) {
            std::fprintf(stderr, "cannot write %s\n", argv[3]);
            return 1;
        }
        std::printf("%zu prototypes\n", prototypes.size());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
