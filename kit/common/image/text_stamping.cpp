#include "image/text_stamping.h"
#include "base/basic_exception.h"

#include "base/resource_paths.h"
#include "image/font_extractor.h"
#include "base/Utf8.h"

#include <boost/filesystem/operations.hpp>
#include <boost/optional.hpp>

#include <mutex>

namespace fs = boost::filesystem;

namespace common {

namespace {

std::mutex& candidates_mutex()
{
    static std::mutex m;
    return m;
}

boost::optional<std::vector<fs::path>>& candidates_setting()
{
    static boost::optional<std::vector<fs::path>> files;
    return files;
}

} // namespace

void set_text_stamping_font_candidates(std::vector<fs::path> files)
{
    std::lock_guard lock(candidates_mutex());
    candidates_setting() = std::move(files);
}

std::vector<fs::path> get_text_stamping_font_candidates()
{
    {
        std::lock_guard lock(candidates_mutex());
        if (candidates_setting())
            return *candidates_setting();
    }
    std::vector<fs::path> files;
    try {
        files.push_back(get_root_of("common") / "common_resources/latin_fonts/times.ttf");
    } catch (...) {
    }
    files.push_back(fs::path(QUNE_SYSTEM_FONT_DIR) / "liberation/LiberationSerif-Regular.ttf");
    try {
        files.push_back(TestDatasStaticPath::get_resources("DUVIZAZivezo") / "thai_fonts" / "Macos_Library" /
                        "Arial Unicode.ttf");
    } catch (...) {
    }
    return files;
}

void print_text(Image& image, const std::string& text, const BasicCoordinate<double>& position, int size, int color,
                fs::path font_file)
{
    static std::mutex m;
    std::lock_guard lock(m);
    static SampleFromFontsExtractor extractor;
    static std::wstring times;
    static bool first_time = false;
    if (!first_time) {
        if (font_file.empty()) {
            for (const auto& candidate : get_text_stamping_font_candidates())
                if (fs::exists(candidate)) {
                    font_file = candidate;
                    break;
                }
            if (font_file.empty())
                throw common::KitError(
                    "error : could not find times.tff. searched current dir, root of common and C:/Windows/Fonts");
        }
        times = extractor.declare_font(font_file, 0);
        first_time = true;
    }
    const auto glyphs = extractor.get_glyph_indexes(decode_utf8(text), size, true, times, Language(ENGLISH), 1);
    BasicCoordinate<double> start, end;
    std::vector<BasicBox<double>> boxes;
    auto line = extractor.extract_sample_characters_from_indices(glyphs, size, false, times, 0, 0, 0, false, 1, 1, 0,
                                                                 1, false, start, end, boxes, 0);
    if (!line)
        return; // nothing visible to stamp (an empty text or only blanks)
    if (image.type() == IMAGE_TYPE_BINARY) {
        image.slow_insert(*line, position);
        return;
    }
    BasicImage stamp;
    stamp.create_grey_level_from_binary(*line);
    if (image.type() == IMAGE_TYPE_RGB)
        stamp.from_grey_to_color();
    for (int y = 0; y < stamp.height(); ++y)
        for (int x = 0; x < stamp.width(); ++x)
            if (stamp.get_pixel(x, y) == 0)
                stamp.set_pixel(x, y, unsigned(color));
    image.insert(stamp, position);
}

} // namespace common
