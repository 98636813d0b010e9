// Writes the template classifier's templates of fonts: an OCR dictionary container, or with
// --table a standalone classifier table (the table alone, no container around it).
//
// usage: qune_classifier_gen [--table] OUTPUT CHARACTERS POINTS FONT...
//
// CHARACTERS are the characters (ASCII) to make templates of, POINTS a comma-separated list of
// sizes in points; glyphs are rendered at 300 dpi at two pixel phases.
#include "glyph_templates.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <sstream>

namespace {
constexpr int DPI = 300;
}

int main(int argc, char** argv)
{
    const bool table = argc > 1 && std::strcmp(argv[1], "--table") == 0;
    const int first = table ? 2 : 1;
    if (argc < first + 4) {
        std::fprintf(stderr, "usage: %s [--table] OUTPUT CHARACTERS POINTS FONT...\n", argv[0]);
        return 2;
    }
    try {
        std::vector<double> points;
        std::stringstream list(argv[first + 2]);
        for (std::string p; std::getline(list, p, ',');)
            points.push_back(std::atof(p.c_str()));
        std::vector<resgen::CharRecord> templates;
        for (int f = first + 3; f < argc; ++f) {
            const resgen::GlyphRenderer font(argv[f]);
            for (const char* c = argv[first + 1]; *c; ++c)
                for (double pt : points)
                    for (double phase : {0.0, 0.5}) {
                        resgen::InkBitmap g;
                        if (font.render(char16_t(*c), pt, DPI, phase, phase, g))
                            for (auto& t : resgen::fittingTemplates(g, char16_t(*c)))
                                templates.push_back(std::move(t));
                    }
        }
        resgen::Bytes out;
        if (table) {
            out = resgen::tableHead(unsigned(templates.size()));
            for (const auto& t : templates) {
                const resgen::Bytes r = resgen::record(t);
                out.insert(out.end(), r.begin(), r.end());
            }
        } else {
            out = resgen::container({resgen::classifierSection(templates)});
        }
        if (!resgen::writeFile(argv[first], out)) {
            std::fprintf(stderr, "cannot write %s\n", argv[first]);
            return 1;
        }
        std::printf("%zu templates\n", templates.size());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
