// Writes "latin.ocr", the OCR dictionary the engine reads Latin text with: the template
// classifier's tables from glyph samples of the builder fonts (letters that often touch in print
// included as pairs; small prints of a few upright faces as third-size templates of letters and
// digits; the topology's metrics from the upright faces alone), the fixed-pitch
// reader's section from the OCR-A and OCR-B fonts, and the word matcher's four word-pattern sets.
// The same fonts give the same bytes.
//
// usage: qune_latin_dictionary_gen OUTPUT
#include "fixed_pitch_font.h"
#include "latin_samples.h"
#include "template_kinds.h"
#include "topology_gen.h"
#include "word_patterns.h"

#include <cstdio>
#include <exception>
#include <filesystem>

namespace
{
constexpr int READER_PITCH = 30; // ten characters an inch at 300 dpi
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    try {
        resgen::SampleOptions options;
        options.touching_pairs = resgen::latinTouchingPairs();
        options.small_points = {5, 5.5, 6, 6.5, 7};
        options.small_fonts = resgen::latinSmallPrintFonts();
        options.small_blur = false;
        std::vector<std::string> fonts, upright;
        for (const resgen::BuilderFont& f : resgen::latinBuilderFonts()) {
            if (!std::filesystem::exists(f.path)) {
                std::fprintf(stderr, "%s is missing: install the Debian package %s\n", f.path, f.package);
                return 1;
            }
            fonts.push_back(f.path);
            if (f.styled)
                options.styled.insert(f.path);
            else
                upright.push_back(f.path);
        }
        if (const char* missing = resgen::missingLatinWordPatternFont()) {
            std::fprintf(stderr, "%s is missing: install the Debian fonts of debian-packages.txt\n", missing);
            return 1;
        }
        const auto templates = resgen::latinTemplates(fonts, resgen::latinDictionaryRepertoire(), options);
        std::vector<resgen::CharRecord> reader;
        for (const char* path : {resgen::OCR_A_FONT, resgen::OCR_B_FONT}) {
            const resgen::FixedPitchFont font(path, READER_PITCH);
            for (auto& p : resgen::readerPrototypes(font))
                reader.push_back(std::move(p));
        }
        std::vector<resgen::Bytes> sections = resgen::classifierSections(templates);
        sections.push_back(resgen::readerSection(reader));
        for (auto& s : resgen::wordPatternSections(resgen::latinWordPatternFonts(),
                                                   resgen::latinItalicWordPatternFonts(),
                                                   resgen::latinWordPatternRepertoire()))
            sections.push_back(std::move(s));
        const resgen::Bytes container =
            resgen::container(sections, resgen::topologySection(resgen::topologyFontSets(upright), upright));
        if (!resgen::writeFile(argv[1], container)) {
            std::fprintf(stderr, "cannot write %s\n", argv[1]);
            return 1;
        }
        std::printf("%zu whole-character, %zu wide, %zu piece and %zu accent templates, %zu reader prototypes, "
                    "%zu bytes\n",
                    templates.whole.size(), templates.wide.size(), templates.pieces.size(), templates.accents.size(),
                    reader.size(), container.size());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
