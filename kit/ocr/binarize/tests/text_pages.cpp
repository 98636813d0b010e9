#include "text_pages.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <random>

namespace textpages {

namespace {

const char* SAMPLE = "The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs! "
                     "0123456789 Sphinx of black quartz, judge my vow; (x+y)*z = 42 -- Qune reads pages. ";

std::vector<uint8_t> render_ink(int width, int height, double point_size)
{
    std::vector<uint8_t> ink(size_t(width) * height, 0);
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib))
        return ink;
    if (FT_New_Face(lib, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face)) {
        FT_Done_FreeType(lib);
        return ink;
    }
    FT_Set_Char_Size(face, 0, FT_F26Dot6(point_size * 64), 300, 300);
    const int margin = 40, line = int(face->size->metrics.height >> 6);
    int pen = margin, baseline = margin + line;
    for (size_t i = 0;; ++i) {
        const char ch = SAMPLE[i % std::char_traits<char>::length(SAMPLE)];
        if (FT_Load_Char(face, FT_ULong(uint8_t(ch)), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME))
            continue;
        const FT_GlyphSlot g = face->glyph;
        if (pen + int(g->advance.x >> 6) > width - margin) {
            pen = margin;
            baseline += line;
        }
        if (baseline + line / 3 > height - margin)
            break;
        for (unsigned r = 0; r < g->bitmap.rows; ++r)
            for (unsigned c = 0; c < g->bitmap.width; ++c)
                if (g->bitmap.buffer[r * unsigned(g->bitmap.pitch) + c / 8] & (0x80 >> (c % 8))) {
                    const int x = pen + g->bitmap_left + int(c), y = baseline - g->bitmap_top + int(r);
                    if (x >= 0 && y >= 0 && x < width && y < height)
                        ink[size_t(y) * width + x] = 1;
                }
        pen += int(g->advance.x >> 6);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return ink;
}

} // namespace

const char* name(Paper paper)
{
    switch (paper) {
    case Paper::Clean: return "clean";
    case Paper::Noisy: return "noisy";
    default: return "uneven";
    }
}

Page render(int width, int height, double point_size, Paper paper, unsigned seed)
{
    Page page;
    page.width = width, page.height = height;
    page.ink = render_ink(width, height, point_size);
    std::vector<double> level(page.ink.size());
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0, paper == Paper::Noisy ? 22 : 4);
    const double cx = width * (0.3 + 0.4 * (rng() % 100) / 100.0), cy = height * 0.5;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double paper_level = 225, ink_level = 35;
            if (paper == Paper::Uneven) {
                // light falls off from one side and from a bright spot; a shadow band on the left
                const double d = std::hypot(x - cx, y - cy) / std::hypot(width, height);
                const double light = 0.95 - 0.55 * double(y) / height - 0.5 * d;
                paper_level = std::clamp(255 * light, 60.0, 250.0);
                if (x < width / 6)
                    paper_level *= 0.7;
                ink_level = paper_level * 0.3;
            }
            level[size_t(y) * width + x] = page.ink[size_t(y) * width + x] ? ink_level : paper_level;
        }
    // The optics of a camera: a 3 x 3 blur softens the glyph edges before the sensor noise.
    page.grey.resize(level.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double s = 0, w = 0;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) {
                    const int xx = std::clamp(x + i, 0, width - 1), yy = std::clamp(y + j, 0, height - 1);
                    const double k = (i == 0 ? 2 : 1) * (j == 0 ? 2 : 1);
                    s += k * level[size_t(yy) * width + xx];
                    w += k;
                }
            page.grey[size_t(y) * width + x] = uint8_t(std::clamp(s / w + noise(rng), 0.0, 255.0));
        }
    return page;
}

} // namespace textpages
