// kitlines: sets text lines with the kit's own font rendering (FreeType glyphs placed by the
// kit's sample extractor), the second renderer of the line models' training data.
//
//   kitlines < JOBS
//
// Each line of JOBS is FONT_FILE <tab> POINTS <tab> DPI <tab> BOLD(0|1) <tab> ITALIC(0|1) <tab>
// OUT.png <tab> TEXT (UTF-8). Each picture is binary, the text on one line. One line of
// standard output per job: "ok" or "error: ..."; a job that fails loses nothing of the others.
// Exit status 0 when every job was drawn, 1 otherwise.
#include "image/font_extractor.h"
#include "image/image_file.h"
#include "base/Utf8.h"
#include "base/whole_number.h"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> split_tabs(const std::string& line)
{
    std::vector<std::string> out;
    std::string::size_type start = 0;
    while (out.size() < 6) {
        const auto tab = line.find('\t', start);
        if (tab == std::string::npos)
            break;
        out.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    out.push_back(line.substr(start));
    return out;
}

int to_int(const std::string& text, int low, int high)
{
    int v = 0;
    if (!common::whole_number(text, low, high, v))
        throw std::runtime_error("bad number '" + text + "'");
    return v;
}

// One answer line a job: the kit's messages may span lines.
std::string one_line(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

} // namespace

int main()
{
    common::SampleFromFontsExtractor extractor;
    int failures = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        try {
            const auto f = split_tabs(line);
            if (f.size() != 7)
                throw std::runtime_error("expected 7 tab-separated fields");
            const int points = to_int(f[1], 4, 96);
            const int dpi = to_int(f[2], 50, 1200);
            const bool bold = to_int(f[3], 0, 1) != 0, italic = to_int(f[4], 0, 1) != 0;
            extractor.setResolution(dpi);
            const std::wstring font = extractor.declare_font(f[0], 0);
            const auto glyphs = extractor.get_glyph_indexes(common::decode_utf8(f[6]), points, true, font,
                                                            common::Language(common::ENGLISH), 1);
            common::BasicCoordinate<double> start, end;
            std::vector<common::BasicBox<double>> boxes;
            const auto picture = extractor.extract_sample_characters_from_indices(
                glyphs, points, bold, font, 0, 0, 0, italic, 1, 1, 0, 1, false, start, end, boxes, 0);
            if (!picture)
                throw std::runtime_error("nothing visible");
            common::write_image(*picture, f[5]);
            std::cout << "ok\n";
        } catch (const std::exception& e) {
            std::cout << "error: " << one_line(e.what()) << "\n";
            ++failures;
        }
        std::cout.flush();
    }
    return failures ? 1 : 0;
}
