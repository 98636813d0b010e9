#include "fixed_pitch_font.h"

#include "image/font_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace resgen
{

namespace
{

constexpr int INK_COVERAGE = 128; // a pixel at least half covered is ink
constexpr int FIXED_POINT = 64; // FreeType's 26.6 units

} // namespace

FixedPitchFont::FixedPitchFont(const std::string& path, int pitch)
    : face_(std::make_unique<common::FontFace>(path))
    , pitch_(pitch)
{
    FT_Face f = face_->face();
    if (FT_Load_Char(f, '0', FT_LOAD_NO_SCALE))
        throw std::runtime_error("the font " + path + " has no digit 0");
    // The size whose advance is the pitch: pixels per em = pitch x units per em / advance.
    const double advance = double(f->glyph->advance.x);
    const double ppem = pitch * double(f->units_per_EM) / advance;
    FT_Set_Char_Size(f, 0, FT_F26Dot6(std::lround(ppem * FIXED_POINT)), 72, 72);
    ascent_ = int(std::ceil(double(f->size->metrics.ascender) / FIXED_POINT));
    descent_ = int(std::ceil(-double(f->size->metrics.descender) / FIXED_POINT));
}

FixedPitchFont::~FixedPitchFont() = default;

bool FixedPitchFont::has(char16_t c) const
{
    if (c == READER_BAR)
        return has(u'|') || has(u'I');
    return FT_Get_Char_Index(face_->face(), FT_ULong(c)) != 0;
}

bool FixedPitchFont::render(char16_t c, Glyph& g) const
{
    if (c == READER_BAR)
        c = has(u'|') ? u'|' : u'I';
    if (!has(c) || FT_Load_Char(face_->face(), FT_ULong(c), FT_LOAD_RENDER))
        return false;
    const FT_GlyphSlot s = face_->face()->glyph;
    g.left = s->bitmap_left;
    g.top = s->bitmap_top;
    g.width = int(s->bitmap.width);
    g.rows = int(s->bitmap.rows);
    g.coverage.assign(size_t(g.width) * size_t(g.rows), 0);
    for (int y = 0; y < g.rows; ++y)
        for (int x = 0; x < g.width; ++x)
            g.coverage[size_t(y * g.width + x)] = s->bitmap.buffer[y * s->bitmap.pitch + x];
    return true;
}

GreyImage FixedPitchFont::line(const std::u16string& text, int margin) const
{
    GreyImage image;
    image.width = 2 * margin + int(text.size()) * pitch_;
    image.height = 2 * margin + ascent_ + descent_;
    image.pixels.assign(size_t(image.width) * size_t(image.height), 255);
    const int baseline = margin + ascent_;
    for (size_t i = 0; i < text.size(); ++i) {
        Glyph g;
        if (text[i] == u' ' || !render(text[i], g))
            continue;
        const int x0 = margin + int(i) * pitch_ + g.left, y0 = baseline - g.top;
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.width; ++x) {
                const int px = x0 + x, py = y0 + y;
                if (px < 0 || py < 0 || px >= image.width || py >= image.height)
                    continue;
                uint8_t& p = image.pixels[size_t(py) * size_t(image.width) + size_t(px)];
                p = uint8_t(std::min<int>(p, 255 - g.coverage[size_t(y * g.width + x)]));
            }
    }
    return image;
}

bool FixedPitchFont::prototype(char16_t c, CharRecord& out) const
{
    Glyph g;
    if (!render(c, g) || g.width == 0 || g.rows == 0)
        return false;
    auto ink = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < g.width && y < g.rows && g.coverage[size_t(y * g.width + x)] >= INK_COVERAGE;
    };
    int x0 = g.width, x1 = -1, y0 = g.rows, y1 = -1;
    for (int y = 0; y < g.rows; ++y)
        for (int x = 0; x < g.width; ++x)
            if (ink(x, y)) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    if (x1 < 0)
        return false;
    out.code = std::u16string(1, c);
    out.width = x1 - x0 + 1;
    out.height = y1 - y0 + 1;
    const int rowBytes = (out.width + 7) / 8;
    out.rows.assign(size_t(rowBytes) * size_t(out.height), 0);
    // Thinned by one pixel: a pixel stays when its four neighbours are ink too. Strokes too thin
    // to survive keep their middle line.
    auto kept
        = [&](int x, int y) { return ink(x, y) && ink(x - 1, y) && ink(x + 1, y) && ink(x, y - 1) && ink(x, y + 1); };
    bool any = false;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            any = any || kept(x, y);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (any ? kept(x, y) : ink(x, y))
                out.rows[size_t((y - y0) * rowBytes + (x - x0) / 8)] |= uint8_t(0x80 >> ((x - x0) % 8));
    return true;
}

std::u16string readerRepertoire()
{
    std::u16string s;
    for (char16_t c = u'0'; c <= u'9'; ++c)
        s.push_back(c);
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        s.push_back(c);
    for (char16_t c = u'a'; c <= u'z'; ++c)
        s.push_back(c);
    s += u"\u00C4\u00D6\u00DC\u00E4\u00F6\u00FC\u00DF()*+,-./:;";
    s.push_back(READER_BAR);
    return s;
}

std::vector<CharRecord> readerPrototypes(const FixedPitchFont& font)
{
    std::vector<CharRecord> out;
    for (char16_t c : readerRepertoire()) {
        CharRecord r;
        if (font.has(c) && font.prototype(c, r))
            out.push_back(std::move(r));
    }
    return out;
}

} // namespace resgen
