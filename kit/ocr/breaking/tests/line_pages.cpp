#include "line_pages.h"

#include "glyph_templates.h"
#include "image/font_face.h"
#include "topology_gen.h"
#include "nn_dictionary.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace lines {

namespace {

constexpr int COVERED = 128;
constexpr int MARGIN = 4;
constexpr int TOUCH_STEPS = 40;

} // namespace

LineBuilder::LineBuilder(const std::string& font, double points, int dpi)
    : face_(std::make_unique<common::FontFace>(font))
{
    if (FT_Set_Char_Size(face_->face(), 0, FT_F26Dot6(std::lround(points * 64)), FT_UInt(dpi), FT_UInt(dpi)))
        throw std::runtime_error("cannot open the font " + font);
    const FT_Size_Metrics& m = face_->face()->size->metrics;
    ascent_ = int(m.ascender >> 6) + MARGIN;
    height_ = ascent_ + int(-m.descender >> 6) + MARGIN;
    space_ = int(std::lround(points * dpi / 72.0 / 3));
    ink_.assign(size_t(height_), {});
    pen_ = MARGIN;
}

LineBuilder::~LineBuilder() = default;

bool LineBuilder::at(int x, int y) const
{
    return y >= 0 && y < height_ && x >= 0 && size_t(x) < ink_[size_t(y)].size() && ink_[size_t(y)][size_t(x)];
}

void LineBuilder::put(int x, int y)
{
    auto& row = ink_[size_t(y)];
    if (row.size() <= size_t(x))
        row.resize(size_t(x) + 1, 0);
    row[size_t(x)] = 1;
}

bool LineBuilder::add(char16_t c, Join join)
{
    FT_Face f = face_->face();
    if (FT_Get_Char_Index(f, FT_ULong(c)) == 0 || FT_Load_Char(f, FT_ULong(c), FT_LOAD_RENDER))
        return false;
    const FT_Bitmap& bm = f->glyph->bitmap;
    const int left = f->glyph->bitmap_left, top = ascent_ - f->glyph->bitmap_top;
    if (join == Join::Space)
        pen_ += space_;
    int x = pen_ + left;
    auto ink = [&](int gx, int gy) { return bm.buffer[gy * bm.pitch + gx] >= COVERED; };
    if (join == Join::Touch && !placed_.empty()) {
        // Moved left until some pixel meets the ink already set.
        for (int step = 0; step < TOUCH_STEPS; ++step, --x) {
            bool touching = false;
            for (int gy = 0; gy < int(bm.rows) && !touching; ++gy)
                for (int gx = 0; gx < int(bm.width) && !touching; ++gx)
                    if (ink(gx, gy))
                        for (int dy = -1; dy <= 1 && !touching; ++dy)
                            for (int dx = -1; dx <= 1 && !touching; ++dx)
                                touching = at(x + gx + dx, top + gy + dy);
            if (touching)
                break;
        }
    }
    Placed p{c, 1 << 30, -1, 0};
    for (int gy = 0; gy < int(bm.rows); ++gy)
        for (int gx = 0; gx < int(bm.width); ++gx)
            if (ink(gx, gy) && top + gy >= 0 && top + gy < height_ && x + gx >= 0) {
                put(x + gx, top + gy);
                p.x0 = std::min(p.x0, x + gx), p.x1 = std::max(p.x1, x + gx + 1);
            }
    pen_ = x - left + int(f->glyph->advance.x >> 6);
    if (p.x1 > p.x0)
        placed_.push_back(p);
    return true;
}

void LineBuilder::text(const std::u16string& t)
{
    Join j = Join::Normal;
    for (char16_t c : t) {
        if (c == u' ') {
            j = Join::Space;
            continue;
        }
        add(c, j);
        j = Join::Normal;
    }
}

void LineBuilder::break_last(const std::vector<double>& fractions, int width)
{
    if (placed_.empty())
        return;
    const Placed& p = placed_.back();
    for (double f : fractions) {
        const int c = p.x0 + int(std::lround(f * (p.x1 - p.x0)));
        for (int y = 0; y < height_; ++y)
            for (int x = c; x < c + width; ++x)
                if (at(x, y))
                    ink_[size_t(y)][size_t(x)] = 0;
    }
}

int LineBuilder::pieces(int x0, int x1) const
{
    const int w = x1 - x0;
    std::vector<int> seen(size_t(height_) * size_t(w), 0);
    int n = 0;
    for (int y = 0; y < height_; ++y)
        for (int x = x0; x < x1; ++x) {
            if (!at(x, y) || seen[size_t(y) * size_t(w) + size_t(x - x0)])
                continue;
            ++n;
            std::vector<std::pair<int, int>> stack{{x, y}};
            seen[size_t(y) * size_t(w) + size_t(x - x0)] = 1;
            while (!stack.empty()) {
                auto [cx, cy] = stack.back();
                stack.pop_back();
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = cx + dx, ny = cy + dy;
                        if (nx >= x0 && nx < x1 && at(nx, ny) && !seen[size_t(ny) * size_t(w) + size_t(nx - x0)]) {
                            seen[size_t(ny) * size_t(w) + size_t(nx - x0)] = 1;
                            stack.emplace_back(nx, ny);
                        }
                    }
            }
        }
    return n;
}

void LineBuilder::ink_box(int x0, int x1, int* width, int* height, std::vector<uint8_t>& ink) const
{
    int y0 = height_, y1 = -1;
    for (int y = 0; y < height_; ++y)
        for (int x = x0; x < x1; ++x)
            if (at(x, y))
                y0 = std::min(y0, y), y1 = std::max(y1, y);
    *width = std::max(0, x1 - x0), *height = std::max(0, y1 - y0 + 1);
    ink.assign(size_t(*width) * size_t(*height), 0);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x < x1; ++x)
            ink[size_t(y - y0) * size_t(*width) + size_t(x - x0)] = at(x, y);
}

int LineBuilder::columns() const
{
    size_t width = 0;
    for (const auto& r : ink_)
        width = std::max(width, r.size());
    return int(width);
}

std::vector<uint8_t> LineBuilder::line_layout(int* rows, int* words) const
{
    size_t width = 0;
    for (const auto& r : ink_)
        width = std::max(width, r.size());
    *words = int((width + MARGIN + 31) / 32);
    *rows = height_;
    const size_t bpr = size_t(*words) * 4;
    std::vector<uint8_t> out(size_t(height_) * bpr, 0);
    for (int y = 0; y < height_; ++y)
        for (size_t x = 0; x < ink_[size_t(y)].size(); ++x)
            if (ink_[size_t(y)][x])
                out[size_t(y) * bpr + bpr - 1 - x / 8] |= uint8_t(0x80u >> (x % 8));
    return out;
}

const std::vector<WordCase>& word_cases()
{
    static const std::vector<WordCase> c{
        {u"learn", 4},   {u"govern", 5},         {u"modern", 5},
        {u"uncle", 3},   {u"cycle", 3},          {u"climb", 1},
        {u"fifty", 1},   {u"office", 3},         {u"savvy", 3},
        {u"dim"},        {u"bold"},              {u"flaw"},          {u"from"},
        {u"them", -1, 3, {0.3, 0.7}},            {u"summer", -1, 2, {0.3, 0.7}},
        {u"tree", -1, 3, {0.3}},                 {u"the", -1, 2, {0.3}},
    };
    return c;
}

void set_word(LineBuilder& b, const WordCase& c)
{
    const std::u16string w = c.word;
    const bool after = !b.placed().empty();
    for (int i = 0; i < int(w.size()); ++i) {
        b.add(w[size_t(i)], i == c.touch ? Join::Touch : i == 0 && after ? Join::Space : Join::Normal);
        if (i == c.broken)
            b.break_last(c.at);
    }
}

int edit_distance(const std::u16string& a, const std::u16string& b)
{
    std::vector<int> d(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        d[j] = int(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        int diagonal = d[0];
        d[0] = int(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            const int up = d[j];
            d[j] = std::min({d[j] + 1, d[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = up;
        }
    }
    return d[b.size()];
}

const std::vector<std::string>& fonts()
{
    static const std::vector<std::string> f{resgen::DEJAVU_SANS, resgen::LIBERATION_SERIF, resgen::FREE_SERIF};
    return f;
}

const std::vector<std::u16string>& touching_pairs()
{
    static const std::vector<std::u16string> p{u"rn", u"cl", u"fi", u"fl", u"ff", u"vv", u"rt", u"ri", u"tt"};
    return p;
}

stt_nn* classifier()
{
    static stt_nn* nn = [] {
        constexpr double SIZES[] = {8, 10, 12, 14};
        constexpr double PAIR_SIZES[] = {9, 11, 14}; // not the sizes the tests set
        std::vector<resgen::CharRecord> templates;
        for (const std::string& font : fonts())
            for (const std::u16string& pair : touching_pairs())
                for (double pt : PAIR_SIZES) {
                    LineBuilder b(font, pt);
                    b.add(pair[0]);
                    b.add(pair[1], Join::Touch);
                    if (b.placed().size() != 2)
                        continue;
                    resgen::InkBitmap g;
                    b.ink_box(b.placed()[0].x0, b.placed()[1].x1, &g.width, &g.height, g.ink);
                    for (auto& t : resgen::fittingTemplates(g, pair[0])) {
                        t.code = pair;
                        templates.push_back(std::move(t));
                    }
                }
        for (const std::string& font : fonts()) {
            resgen::GlyphRenderer r(font);
            for (char16_t c : resgen::latinRepertoire())
                for (double pt : SIZES)
                    for (double phase : {0.0, 0.5}) {
                        resgen::InkBitmap g;
                        if (!r.render(c, pt, 300, phase, phase, g))
                            continue;
                        for (auto& t : resgen::fittingTemplates(g, c))
                            templates.push_back(std::move(t));
                    }
        }
        static resgen::MemoryContainer m{resgen::container(
            {resgen::classifierSection(templates)}, resgen::topologySection(resgen::topologyFontSets(fonts()), fonts()))};
        return nn_init(nullptr, m.name(), resgen::MemoryContainer::open, resgen::MemoryContainer::close,
                       resgen::MemoryContainer::read);
    }();
    return nn;
}

std::string shipped_resources() { return QUNE_RESOURCES; }

stt_nn* shipped_classifier()
{
    static stt_nn* nn = [] () -> stt_nn* {
        std::ifstream in(shipped_resources() + "/latin.ocr", std::ios::binary);
        if (!in)
            return nullptr;
        static resgen::MemoryContainer m{resgen::Bytes(std::istreambuf_iterator<char>(in), {})};
        return nn_init(nullptr, m.name(), resgen::MemoryContainer::open, resgen::MemoryContainer::close,
                       resgen::MemoryContainer::read);
    }();
    return nn;
}

} // namespace lines
