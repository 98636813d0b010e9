#include "word_patterns.h"

#include "al_word_services.h"
#include "alloc/alloc_hooks.h"
#include "dtw.h"
#include "image/font_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>

namespace resgen
{

namespace
{

constexpr int DPI = 300;
constexpr int FIXED_POINT = 64; // FreeType's 26.6 units
constexpr int COVERED = 128;
constexpr int MARGIN = 8;
constexpr int SHEAR = 16; // the angle the matcher shears italic words by
constexpr int NEAR_SHARE = 10;
constexpr int ORIGIN = 16; // the normalised word's first column

// The font sized to `points` at the patterns' resolution.
struct Face {
    common::FontFace font;
    FT_Face face;
    Face(const std::string& path, double points) : font(path), face(font.face())
    {
        if (FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(points * FIXED_POINT)), DPI, DPI))
            throw std::runtime_error("cannot open the font " + path);
    }
};

// A glyph on its base line: byte rows, the pen's column, the base line row, the advance.
struct Glyph {
    int width = 0, height = 0, stride = 0;
    std::vector<uint8_t> rows;
    int pen = 0, baseline = 0;
    double advance = 0;
    bool ink(int x, int y) const { return (rows[size_t(y) * size_t(stride) + size_t(x / 8)] >> (7 - x % 8)) & 1; }
};

bool render(Face& f, char16_t c, Glyph& g)
{
    if (!FT_Get_Char_Index(f.face, FT_ULong(c)) || FT_Load_Char(f.face, FT_ULong(c), FT_LOAD_RENDER))
        return false;
    const FT_GlyphSlot s = f.face->glyph;
    const FT_Bitmap& bm = s->bitmap;
    const FT_Size_Metrics& m = f.face->size->metrics;
    const int ascent = int(m.ascender >> 6) + MARGIN, descent = int(-m.descender >> 6) + MARGIN;
    g.height = ascent + descent;
    g.baseline = ascent;
    g.pen = MARGIN + std::max(0, -s->bitmap_left);
    g.width = g.pen + std::max<int>(s->bitmap_left + int(bm.width), int(s->advance.x >> 6)) + MARGIN;
    g.stride = (g.width + 31) / 32 * 4;
    g.rows.assign(size_t(g.height) * size_t(g.stride), 0);
    g.advance = double(s->advance.x) / FIXED_POINT;
    bool any = false;
    for (int y = 0; y < int(bm.rows); ++y)
        for (int x = 0; x < int(bm.width); ++x)
            if (bm.buffer[y * bm.pitch + x] >= COVERED) {
                const int X = g.pen + s->bitmap_left + x, Y = ascent - s->bitmap_top + y;
                if (X >= 0 && X < g.width && Y >= 0 && Y < g.height) {
                    g.rows[size_t(Y) * size_t(g.stride) + size_t(X / 8)] |= uint8_t(0x80 >> (X % 8));
                    any = true;
                }
            }
    return any;
}

// Sheared the way the matcher shears an italic word; the pen follows the base line's shift.
bool shear(Glyph& g)
{
    uint8_t* out = nullptr;
    int width = 0;
    // The shear moves the leftmost ink to column 0: find where the base line's pen goes.
    int firstInk = g.width;
    std::vector<int> shifts(size_t(g.height));
    for (int y = 0; y < g.height; ++y) {
        shifts[size_t(y)] = (y * 11 + 19) / 40;
        for (int x = 0; x < g.width; ++x)
            if (g.ink(x, y))
                firstInk = std::min(firstInk, x + shifts[size_t(y)]);
    }
    if (vek_sg_slant_do(nullptr, SHEAR, g.rows.data(), g.height, g.width, g.stride, &out, &width) != 0)
        return false;
    const int stride = (width + 31) / 32 * 4;
    // Room for the pen and margins around the sheared ink.
    Glyph h;
    const int pen = g.pen + shifts[size_t(g.baseline)] - firstInk;
    const int left = std::max(0, -pen) + MARGIN;
    h.width = left + std::max(width, pen + int(std::ceil(g.advance))) + MARGIN;
    h.height = g.height;
    h.stride = (h.width + 31) / 32 * 4;
    h.rows.assign(size_t(h.height) * size_t(h.stride), 0);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < width; ++x)
            if ((out[size_t(y) * size_t(stride) + size_t(x / 8)] >> (7 - x % 8)) & 1)
                h.rows[size_t(y) * size_t(h.stride) + size_t((x + left) / 8)] |= uint8_t(0x80 >> ((x + left) % 8));
    free_with_hook(out);
    h.pen = pen + left;
    h.baseline = g.baseline;
    h.advance = g.advance;
    g = std::move(h);
    return true;
}

// The x-height band of the font: the rows of the ink of an x.
bool x_band(Face& f, bool italic, int& top, int& base)
{
    Glyph x;
    if (!render(f, u'x', x) || (italic && !shear(x)))
        return false;
    top = x.height, base = -1;
    for (int y = 0; y < x.height; ++y)
        for (int c = 0; c < x.width; ++c)
            if (x.ink(c, y))
                top = std::min(top, y), base = std::max(base, y);
    return base > top;
}

int differing(const Bytes& a, const Bytes& b)
{
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += __builtin_popcount(unsigned(a[i] ^ b[i]));
    return n;
}

int ink_bits(const Bytes& a)
{
    int n = 0;
    for (uint8_t v : a)
        n += __builtin_popcount(v);
    return n;
}

// The record of a plane: its columns as rows, the set's column height as the width.
CharRecord plane_record(const std::u16string& text, const WordPattern& p, const Bytes& plane, int scale)
{
    CharRecord r;
    r.code = text;
    r.width = 32 * scale;
    r.height = p.columns;
    r.rows = plane;
    r.extra[0] = int8_t(std::clamp(p.advance, -128, 127));
    r.extra[1] = int8_t(std::clamp(p.lead, -128, 127));
    r.extra[2] = 0;
    return r;
}

} // namespace

std::vector<WordPattern> wordPatterns(const std::vector<WordPatternFont>& fonts, const std::u16string& repertoire,
                                      int scale, double points)
{
    const int hsmall = 11 * scale, H = 32 * scale, setBase = 24 * scale;
    const int colbytes = 4 * scale;
    const int maxColumns = DTW_WPAT_PLANE / colbytes;
    std::vector<WordPattern> out;
    std::map<std::u16string, std::vector<size_t>> kept;
    for (const WordPatternFont& font : fonts) {
        Face face(font.path, points);
        int top = 0, base = 0;
        if (!x_band(face, font.italic, top, base))
            continue;
        for (char16_t c : repertoire) {
            Glyph g;
            if (!render(face, c, g) || (font.italic && !shear(g)))
                continue;
            uint8_t *ink = nullptr, *tol = nullptr;
            int x0 = 0, x1 = 0;
            if (vek_dtw_norm(nullptr, g.rows.data(), g.stride, g.width, g.height, top, base, hsmall, H, setBase, &ink,
                             &tol, &x0, &x1) != 0)
                continue;
            std::unique_ptr<uint8_t, void (*)(void*)> inkOwned(ink, free_with_hook), tolOwned(tol, free_with_hook);
            const double ratio = double(x1 - x0) / g.width;
            int c0 = -1, c1 = -1;
            for (int col = x0; col < x1; ++col)
                for (int b = 0; b < colbytes; ++b)
                    if (ink[size_t(col) * size_t(colbytes) + size_t(b)]) {
                        if (c0 < 0)
                            c0 = col;
                        c1 = col;
                    }
            if (c0 < 0)
                continue;
            WordPattern p;
            p.text = std::u16string(1, c);
            p.columns = c1 - c0 + 1;
            p.colbytes = colbytes;
            const int pen = ORIGIN + int(std::lround(g.pen * ratio));
            p.lead = c0 - pen;
            p.advance = int(std::lround(g.advance * ratio));
            const int padded = std::max(p.lead, 0) + p.columns + std::max(p.advance - p.lead - p.columns, 0);
            if (padded > maxColumns)
                continue;
            p.ink.assign(ink + size_t(c0) * size_t(colbytes), ink + size_t(c1 + 1) * size_t(colbytes));
            // Tolerance: the word's own dilation of the ink, and one column either side.
            p.tolerance.assign(size_t(p.columns) * size_t(colbytes), 0);
            for (int col = 0; col < p.columns; ++col)
                for (int d = -1; d <= 1; ++d) {
                    const int from = c0 + col + d;
                    for (int b = 0; b < colbytes; ++b)
                        p.tolerance[size_t(col) * size_t(colbytes) + size_t(b)] |=
                            tol[size_t(from) * size_t(colbytes) + size_t(b)];
                }
            auto& same = kept[p.text];
            const int near = ink_bits(p.ink) / NEAR_SHARE;
            const bool known = std::any_of(same.begin(), same.end(), [&](size_t i) {
                return out[i].columns == p.columns && differing(out[i].ink, p.ink) <= near;
            });
            if (known)
                continue;
            same.push_back(out.size());
            out.push_back(std::move(p));
        }
    }
    return out;
}

Bytes wordPatternSection(const std::vector<WordPattern>& patterns, int scale)
{
    Bytes b = sectionHead("zelkpat");
    const Bytes head = tableHead(unsigned(2 * patterns.size()));
    b.insert(b.end(), head.begin(), head.end());
    for (const WordPattern& p : patterns) {
        const std::u16string text = p.text == u"\u00BB" ? u">>" : p.text == u"\u00AB" ? u"<<" : p.text;
        for (const Bytes* plane : {&p.ink, &p.tolerance}) {
            const Bytes r = record(plane_record(text, p, *plane, scale));
            b.insert(b.end(), r.begin(), r.end());
        }
    }
    return b;
}

std::vector<Bytes> wordPatternSections(const std::vector<WordPatternFont>& upright,
                                       const std::vector<WordPatternFont>& italic, const std::u16string& repertoire)
{
    // Scale 1 holds the x-heights of small print, scale 2 those of larger print.
    constexpr double SMALL_POINTS = 9, LARGE_POINTS = 12;
    std::vector<Bytes> out;
    for (const auto* fonts : {&upright, &italic}) {
        out.push_back(wordPatternSection(wordPatterns(*fonts, repertoire, 1, SMALL_POINTS), 1));
        out.push_back(wordPatternSection(wordPatterns(*fonts, repertoire, 2, LARGE_POINTS), 2));
    }
    return out;
}

const std::vector<WordPatternFont>& latinWordPatternFonts()
{
    static const std::vector<WordPatternFont> fonts{
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", false},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", false},
        {"/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", false},
        {"/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf", false},
        {"/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf", false},
        {"/usr/share/fonts/truetype/freefont/FreeSerif.ttf", false},
    };
    return fonts;
}

const std::vector<WordPatternFont>& latinItalicWordPatternFonts()
{
    static const std::vector<WordPatternFont> fonts{
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf", true},
        {"/usr/share/fonts/truetype/liberation/LiberationSans-Italic.ttf", true},
        {"/usr/share/fonts/truetype/liberation/LiberationSerif-Italic.ttf", true},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSerif-Italic.ttf", true},
        {"/usr/share/fonts/opentype/urw-base35/NimbusRoman-Italic.otf", true},
    };
    return fonts;
}

std::u16string latinWordPatternRepertoire()
{
    return u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ'-.,;:!?\"()«»"
           u"àâäçéèêëîïôöùûüÿœæÀÂÄÇÉÈÊËÎÏÔÖÙÛÜßŒÆ";
}

const char* missingLatinWordPatternFont()
{
    for (const auto* list : {&latinWordPatternFonts(), &latinItalicWordPatternFonts()})
        for (const WordPatternFont& f : *list)
            if (!std::filesystem::exists(f.path))
                return f.path.c_str();
    return nullptr;
}

} // namespace resgen
