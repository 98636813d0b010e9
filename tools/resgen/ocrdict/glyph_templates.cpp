#include "glyph_templates.h"

#include "image/font_face.h"
#include "nn_classify.h"
#include "nn_dictionary.h"
#include "nn_normalise.h"
#include "nn_strokes.h"
#include "prototype_tree.h"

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
constexpr int FIXED_POINT = 64;   // FreeType's 26.6 units

} // namespace

GlyphRenderer::GlyphRenderer(const std::string& path)
    : face_(std::make_unique<common::FontFace>(path))
{
}

GlyphRenderer::~GlyphRenderer() = default;

bool GlyphRenderer::has(char16_t c) const { return FT_Get_Char_Index(face_->face(), FT_ULong(c)) != 0; }

bool GlyphRenderer::render(char16_t c, double points, int dpi, double dx, double dy, InkBitmap& out) const
{
    FT_Face f = face_->face();
    if (!has(c) || FT_Set_Char_Size(f, 0, FT_F26Dot6(std::lround(points * FIXED_POINT)), FT_UInt(dpi), FT_UInt(dpi)))
        return false;
    FT_Vector delta { FT_Pos(std::lround(dx * FIXED_POINT)), FT_Pos(std::lround(-dy * FIXED_POINT)) };
    FT_Set_Transform(f, nullptr, &delta);
    const bool ok = FT_Load_Char(f, FT_ULong(c), FT_LOAD_RENDER) == 0;
    FT_Set_Transform(f, nullptr, nullptr);
    if (!ok)
        return false;
    const FT_Bitmap& bm = f->glyph->bitmap;
    int x0 = int(bm.width), x1 = -1, y0 = int(bm.rows), y1 = -1;
    for (int y = 0; y < int(bm.rows); ++y)
        for (int x = 0; x < int(bm.width); ++x)
            if (bm.buffer[y * bm.pitch + x] >= INK_COVERAGE)
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    if (x1 < 0)
        return false;
    out.width = x1 - x0 + 1;
    out.height = y1 - y0 + 1;
    out.ink.assign(size_t(out.width) * size_t(out.height), 0);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            out.ink[size_t(y - y0) * size_t(out.width) + size_t(x - x0)] = bm.buffer[y * bm.pitch + x] >= INK_COVERAGE;
    return true;
}

bool GlyphRenderer::renderCoverage(char16_t c, double points, int dpi, double dx, double dy, Coverage& out) const
{
    FT_Face f = face_->face();
    if (!has(c) || FT_Set_Char_Size(f, 0, FT_F26Dot6(std::lround(points * FIXED_POINT)), FT_UInt(dpi), FT_UInt(dpi)))
        return false;
    FT_Vector delta { FT_Pos(std::lround(dx * FIXED_POINT)), FT_Pos(std::lround(-dy * FIXED_POINT)) };
    FT_Set_Transform(f, nullptr, &delta);
    const bool ok = FT_Load_Char(f, FT_ULong(c), FT_LOAD_RENDER) == 0;
    FT_Set_Transform(f, nullptr, nullptr);
    const FT_Bitmap& bm = f->glyph->bitmap;
    if (!ok || bm.width == 0 || bm.rows == 0)
        return false;
    out.width = int(bm.width);
    out.height = int(bm.rows);
    out.values.resize(size_t(out.width) * size_t(out.height));
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.values[size_t(y) * size_t(out.width) + size_t(x)] = bm.buffer[y * bm.pitch + x];
    return true;
}

bool GlyphRenderer::renderTouchingPair(char16_t first, char16_t second, double points, int dpi, double dx,
                                       Coverage& out) const
{
    constexpr int MOST_STEPS = 40; // a pair further apart than this is not a touching pair
    FT_Face f = face_->face();
    if (!has(first) || !has(second) ||
        FT_Set_Char_Size(f, 0, FT_F26Dot6(std::lround(points * FIXED_POINT)), FT_UInt(dpi), FT_UInt(dpi)))
        return false;
    struct Glyph {
        int left, top, width, rows, advance;
        std::vector<uint8_t> values;
    };
    auto load = [&](char16_t c, Glyph& g) {
        FT_Vector delta { FT_Pos(std::lround(dx * FIXED_POINT)), 0 };
        FT_Set_Transform(f, nullptr, &delta);
        const bool ok = FT_Load_Char(f, FT_ULong(c), FT_LOAD_RENDER) == 0;
        FT_Set_Transform(f, nullptr, nullptr);
        const FT_Bitmap& bm = f->glyph->bitmap;
        if (!ok || bm.width == 0 || bm.rows == 0)
            return false;
        g = { f->glyph->bitmap_left, f->glyph->bitmap_top, int(bm.width), int(bm.rows), int(f->glyph->advance.x >> 6), {} };
        g.values.resize(size_t(g.width) * size_t(g.rows));
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.width; ++x)
                g.values[size_t(y) * size_t(g.width) + size_t(x)] = bm.buffer[y * bm.pitch + x];
        return true;
    };
    Glyph a, b;
    if (!load(first, a) || !load(second, b))
        return false;
    const int top = std::max(a.top, b.top), bottom = std::min(a.top - a.rows, b.top - b.rows);
    const int rows = top - bottom;
    auto inkA = [&](int x, int y) { // canvas row y from the top, column x from a's left
        const int gy = y - (top - a.top);
        return x >= 0 && x < a.width && gy >= 0 && gy < a.rows && a.values[size_t(gy) * size_t(a.width) + size_t(x)] >= INK_COVERAGE;
    };
    // b's left edge relative to a's left, at the pen after a, moved left until the inks touch.
    int shift = a.advance - a.left + b.left;
    bool touching = false;
    for (int step = 0; step < MOST_STEPS && !touching; ++step, --shift)
        for (int y = 0; y < b.rows && !touching; ++y)
            for (int x = 0; x < b.width && !touching; ++x) {
                if (b.values[size_t(y) * size_t(b.width) + size_t(x)] < INK_COVERAGE)
                    continue;
                const int cy = y + (top - b.top);
                for (int ny = -1; ny <= 1 && !touching; ++ny)
                    for (int nx = -1; nx <= 1 && !touching; ++nx)
                        touching = inkA(shift + x + nx, cy + ny);
            }
    if (!touching)
        return false;
    ++shift; // the loop stepped once more after the touch
    const int x0 = std::min(0, shift), x1 = std::max(a.width, shift + b.width);
    out.width = x1 - x0;
    out.height = rows;
    out.values.assign(size_t(out.width) * size_t(out.height), 0);
    auto put = [&](const Glyph& g, int left, int rowOffset) {
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.width; ++x) {
                uint8_t& v = out.values[size_t(y + rowOffset) * size_t(out.width) + size_t(x + left - x0)];
                v = std::max(v, g.values[size_t(y) * size_t(g.width) + size_t(x)]);
            }
    };
    put(a, 0, top - a.top);
    put(b, shift, top - b.top);
    return true;
}

bool GlyphRenderer::inkExtent(char16_t c, double points, int dpi, double& ascent, double& descent, double& width) const
{
    FT_Face f = face_->face();
    if (!has(c) || FT_Set_Char_Size(f, 0, FT_F26Dot6(std::lround(points * FIXED_POINT)), FT_UInt(dpi), FT_UInt(dpi)))
        return false;
    if (FT_Load_Char(f, FT_ULong(c), FT_LOAD_RENDER) != 0)
        return false;
    const FT_Bitmap& bm = f->glyph->bitmap;
    int x0 = int(bm.width), x1 = -1, y0 = int(bm.rows), y1 = -1;
    for (int y = 0; y < int(bm.rows); ++y)
        for (int x = 0; x < int(bm.width); ++x)
            if (bm.buffer[y * bm.pitch + x] >= INK_COVERAGE)
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    if (x1 < 0)
        return false;
    // Row r of the bitmap lies between bitmap_top - r and bitmap_top - r - 1 above the base line.
    const int top = f->glyph->bitmap_top;
    ascent = top - y0;
    descent = y1 + 1 - top;
    width = x1 - x0 + 1;
    return true;
}

std::vector<uint32_t> toWordRows(const InkBitmap& b)
{
    const int wpr = (b.width + 31) / 32;
    std::vector<uint32_t> rows(size_t(b.height) * size_t(wpr) + 1, 0);
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            if (b.at(x, y))
                rows[size_t(y * wpr + x / 32)] |= 0x80000000u >> (x % 32);
    return rows;
}

CharRecord templateRecord(const InkBitmap& glyph, char16_t code, int rows, int columns, bool rotated)
{
    std::vector<uint32_t> source = toWordRows(glyph);
    std::vector<uint32_t> scaled(size_t(std::max(rows, columns)) * size_t((std::max(rows, columns) + 31) / 32) + 1, 0);
    if (expnavv(source.data(), uint16_t(glyph.height), uint16_t(glyph.width), scaled.data(), uint16_t(rows),
                uint16_t(columns)) < 0)
        throw std::runtime_error("glyph too large for a template");
    if (rotated) {
        if (nnrotate(scaled.data(), rows, columns) != 0)
            throw std::runtime_error("template too large to turn");
        std::swap(rows, columns);
    }
    nnprepro_stroke(scaled.data(), rows, columns);
    CharRecord r;
    r.code = std::u16string(1, code);
    r.width = columns;
    r.height = rows;
    const int rowBytes = (columns + 7) / 8, wpr = (columns + 31) / 32;
    r.rows.assign(size_t(rows) * size_t(rowBytes), 0);
    for (int y = 0; y < rows; ++y)
        for (int k = 0; k < rowBytes; ++k)
            r.rows[size_t(y * rowBytes + k)] = uint8_t(scaled[size_t(y * wpr + k / 4)] >> (24 - 8 * (k % 4)));
    return r;
}

const std::vector<std::pair<int, int>>& wholeCharacterSizes()
{
    static const std::vector<std::pair<int, int>> sizes{{30, 32}, {30, 24}, {30, 16}, {30, 12}, {30, 8}, {30, 4},
                                                        {10, 32}, {10, 16}, {10, 8}, {10, 4}};
    return sizes;
}

std::vector<CharRecord> fittingTemplates(const InkBitmap& glyph, char16_t code)
{
    std::vector<CharRecord> out;
    for (const auto& [rows, columns] : wholeCharacterSizes()) {
        stt_dico d;
        d.height = rows;
        d.width = columns;
        if (nnognitp(glyph.height, glyph.width, NN_TARGET_ROWS, NN_TARGET_COLUMNS, &d))
            out.push_back(templateRecord(glyph, code, rows, columns));
    }
    return out;
}

Bytes flatTree(int leaves)
{
    constexpr uint16_t NONE = 0xFFFF;
    Bytes b(6, 0);
    put16be(b, unsigned(leaves + 1));
    b.resize(12, 0);
    put32be(b, 1);
    b.resize(32, 0);
    for (int i = 0; i < leaves; ++i) {
        put32be(b, 0);
        put16be(b, NONE); // a leaf
        put16be(b, 0);
        put16be(b, unsigned(leaves)); // parent: the root
        put16be(b, i + 1 < leaves ? unsigned(i + 1) : NONE);
    }
    put32be(b, 0);
    put16be(b, leaves ? 0 : NONE);
    put16be(b, 0);
    put16be(b, NONE);
    put16be(b, NONE);
    b.push_back(255); // one empty test sequence shared by all
    return b;
}

Bytes classifierSection(const std::vector<CharRecord>& templates, uint8_t type, bool rotated)
{
    Bytes b = sectionHead("zelkfbt", '0');
    const Bytes head = tableHead(unsigned(templates.size()), type, rotated ? 1 : 0);
    b.insert(b.end(), head.begin(), head.end());
    std::vector<std::pair<int, int>> sizes;
    std::vector<std::vector<CharRecord>> groups;
    for (const CharRecord& r : templates) {
        const Bytes rec = record(r);
        b.insert(b.end(), rec.begin(), rec.end());
        size_t d = 0;
        while (d < sizes.size() && sizes[d] != std::pair<int, int>(r.height, r.width))
            ++d;
        if (d == sizes.size()) {
            sizes.emplace_back(r.height, r.width);
            groups.emplace_back();
        }
        groups[d].push_back(r);
    }
    for (const auto& g : groups) {
        const Bytes tree = prunedTree(g);
        b.insert(b.end(), tree.begin(), tree.end());
    }
    return b;
}

std::u16string latinRepertoire()
{
    std::u16string s;
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        s += c;
    for (char16_t c = u'a'; c <= u'z'; ++c)
        s += c;
    for (char16_t c = u'0'; c <= u'9'; ++c)
        s += c;
    s += u"!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
    return s;
}

} // namespace resgen
