#include "layout_pages.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <tuple>

namespace layout {

namespace {

constexpr double A5_WIDTH = 5.83, A5_HEIGHT = 8.27, A4_WIDTH = 8.27, A4_HEIGHT = 11.69; // inches
constexpr double MARGIN = 0.45, GUTTER = 0.3, PARAGRAPH_SKIP = 0.12, HEADING_SKIP = 0.18;
constexpr double LINE_SPACING = 1.25;
constexpr double POINTS_PER_INCH = 72.0;

const char* const BODY_FONT = "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";
const char* const HEADING_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const char* const SIDEBAR_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const HEAD_FONT = "/usr/share/fonts/truetype/liberation/LiberationSerif-Italic.ttf";

const char* const WORDS =
    "Reading a page begins with finding where its text lies and in which order the parts of it follow one "
    "another. A column of running text is read from top to bottom before the next column to its right; a "
    "heading that stands across the columns is read before the columns below it. Pictures and tables are "
    "kept apart from the running text, so that a document can be rebuilt with its layout. The engine cuts "
    "the page into zones whose outlines follow the text closely, even where a paragraph ends short or a "
    "picture takes part of a column. Each zone is then read line by line, and the lines of a table are read "
    "cell by cell. Good zoning keeps every paragraph whole and never joins two columns into one zone. ";

const char* const CELLS[] = {"Item", "Count", "Price", "Paper", "500", "4.20", "Ink", "12", "18.00",
                             "Labels", "250", "6.75", "Boxes", "40", "22.10", "Pens", "30", "9.90"};

class Fonts {
public:
    Fonts() { FT_Init_FreeType(&lib_); }
    ~Fonts()
    {
        for (auto& [path, face] : faces_)
            FT_Done_Face(face);
        FT_Done_FreeType(lib_);
    }
    FT_Face face(const char* path, double points, int dpi)
    {
        FT_Face& f = faces_[path];
        if (!f && FT_New_Face(lib_, path, 0, &f))
            f = nullptr;
        if (f)
            FT_Set_Char_Size(f, 0, FT_F26Dot6(points * 64), FT_UInt(dpi), FT_UInt(dpi));
        return f;
    }

private:
    FT_Library lib_{};
    std::map<std::string, FT_Face> faces_;
};

class Canvas {
public:
    Canvas(Page& page, Fonts& fonts) : page_(page), fonts_(fonts) {}

    int px(double inches) const { return int(std::lround(inches * page_.dpi)); }
    void set(int x, int y)
    {
        if (x < 0 || y < 0 || x >= page_.width || y >= page_.height)
            return;
        uint8_t& byte = page_.bitmap[size_t(y) * page_.bytes_per_row + x / 8];
        if (white)
            byte &= uint8_t(~(0x80 >> (x % 8)));
        else
            byte |= uint8_t(0x80 >> (x % 8));
    }
    // Letters and fills clear the page instead of inking it (white on black).
    bool white = false;
    void fill(const Rect& r)
    {
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x)
                set(x, y);
    }

    // Sets the words into [x0, x1) from row `top` on; returns the block with its lines.
    TextBlock text(const char* font, double points, int x0, int x1, int top, int column, size_t& word, int max_lines)
    {
        TextBlock block;
        block.column = column;
        FT_Face f = fonts_.face(font, points, page_.dpi);
        if (!f)
            return block;
        const int line_height = int(std::lround(points * LINE_SPACING * page_.dpi / POINTS_PER_INCH));
        const int ascent = int(f->size->metrics.ascender >> 6);
        const std::vector<std::string> words = split();
        int baseline = top + ascent;
        Rect all{1 << 30, -1, 1 << 30, -1};
        for (int n = 0; n < max_lines; ++n) {
            int pen = x0;
            Rect line{1 << 30, -1, 1 << 30, -1};
            while (true) {
                const std::string& w = words[word % words.size()];
                if (pen + advance(f, w) > x1 && pen > x0)
                    break;
                draw(f, w, pen, baseline, line); // moves the pen past the word
                pen += advance(f, " ");
                ++word;
            }
            if (line.x1 >= 0) {
                block.lines.push_back(line);
                all.x0 = std::min(all.x0, line.x0), all.x1 = std::max(all.x1, line.x1);
                all.y0 = std::min(all.y0, line.y0), all.y1 = std::max(all.y1, line.y1);
            }
            baseline += line_height;
        }
        block.rect = all;
        return block;
    }

    // The words of one short text, for headings and cells.
    TextBlock label(const char* font, double points, int x0, int top, int column, const std::string& text)
    {
        TextBlock block;
        block.column = column;
        FT_Face f = fonts_.face(font, points, page_.dpi);
        if (!f)
            return block;
        Rect line{1 << 30, -1, 1 << 30, -1};
        draw(f, text, x0, top + int(f->size->metrics.ascender >> 6), line);
        block.lines.push_back(line);
        block.rect = line;
        return block;
    }

    // The pen's advance over the text in the face at the size.
    int width(const char* font, double points, const std::string& text)
    {
        FT_Face f = fonts_.face(font, points, page_.dpi);
        return f ? advance(f, text) : 0;
    }

    int line_height(double points) const { return int(std::lround(points * LINE_SPACING * page_.dpi / POINTS_PER_INCH)); }

private:
    static std::vector<std::string> split()
    {
        std::vector<std::string> out;
        std::string w;
        for (const char* p = WORDS; *p; ++p) {
            if (*p == ' ') {
                if (!w.empty())
                    out.push_back(w);
                w.clear();
            } else {
                w += *p;
            }
        }
        return out;
    }
    int advance(FT_Face f, const std::string& s)
    {
        int total = 0;
        for (char c : s)
            if (!FT_Load_Char(f, FT_ULong(uint8_t(c)), FT_LOAD_DEFAULT))
                total += int(f->glyph->advance.x >> 6);
        return total;
    }
    void draw(FT_Face f, const std::string& s, int& pen, int baseline, Rect& bounds)
    {
        for (char c : s) {
            if (FT_Load_Char(f, FT_ULong(uint8_t(c)), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME))
                continue;
            const FT_GlyphSlot g = f->glyph;
            for (unsigned r = 0; r < g->bitmap.rows; ++r)
                for (unsigned col = 0; col < g->bitmap.width; ++col)
                    if (g->bitmap.buffer[r * unsigned(g->bitmap.pitch) + col / 8] & (0x80 >> (col % 8))) {
                        const int x = pen + g->bitmap_left + int(col), y = baseline - g->bitmap_top + int(r);
                        set(x, y);
                        bounds.x0 = std::min(bounds.x0, x), bounds.x1 = std::max(bounds.x1, x + 1);
                        bounds.y0 = std::min(bounds.y0, y), bounds.y1 = std::max(bounds.y1, y + 1);
                    }
            pen += int(g->advance.x >> 6);
        }
    }

    Page& page_;
    Fonts& fonts_;
};

struct Setter {
    Page& page;
    Canvas canvas;
    size_t word = 0;
    double body = 10, heading = 14;

    int heading_at(int x0, int top, const std::string& text)
    {
        TextBlock b = canvas.label(HEADING_FONT, heading, x0, top, SPANNING, text);
        page.truth.blocks.push_back(b);
        return top + canvas.line_height(heading) + canvas.px(HEADING_SKIP);
    }
    // Adds the lines of `b` to the last block of the truth.
    void extend(const TextBlock& b)
    {
        TextBlock& last = page.truth.blocks.back();
        last.lines.insert(last.lines.end(), b.lines.begin(), b.lines.end());
        last.rect.x0 = std::min(last.rect.x0, b.rect.x0), last.rect.x1 = std::max(last.rect.x1, b.rect.x1);
        last.rect.y0 = std::min(last.rect.y0, b.rect.y0), last.rect.y1 = std::max(last.rect.y1, b.rect.y1);
    }
    int paragraph(int x0, int x1, int top, int column, int lines, double points = 0, const char* font = BODY_FONT)
    {
        const double size = points > 0 ? points : body;
        TextBlock b = canvas.text(font, size, x0, x1, top, column, word, lines);
        page.truth.blocks.push_back(b);
        return top + lines * canvas.line_height(size) + canvas.px(PARAGRAPH_SKIP);
    }
};

// A dithered picture: a shaded disc and bands, the way a photograph looks once binarized.
void picture(Canvas& c, const Rect& r, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    const double cx = (r.x0 + r.x1) / 2.0, cy = (r.y0 + r.y1) / 2.0, rad = std::min(r.x1 - r.x0, r.y1 - r.y0) / 2.5;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            const double d = std::hypot(x - cx, y - cy) / rad;
            const double shade = d < 1 ? 0.85 - 0.4 * d : 0.25 + 0.2 * std::sin((x + 2 * y) * 0.02);
            if (u(rng) < shade)
                c.set(x, y);
        }
}

void table(Setter& s, const Rect& r, int rows, int cols)
{
    Canvas& c = s.canvas;
    const int t = std::max(2, c.px(0.01));
    const int row_h = (r.y1 - r.y0) / rows, col_w = (r.x1 - r.x0) / cols;
    for (int i = 0; i <= rows; ++i) {
        const int y = std::min(r.y0 + i * row_h, r.y1 - t);
        c.fill({r.x0, r.x1, y, y + t});
    }
    for (int k = 0; k <= cols; ++k) {
        const int x = std::min(r.x0 + k * col_w, r.x1 - t);
        c.fill({x, x + t, r.y0, r.y1});
    }
    for (int i = 0; i < rows; ++i)
        for (int k = 0; k < cols; ++k) {
            const std::string cell = CELLS[size_t(i * cols + k) % (sizeof CELLS / sizeof *CELLS)];
            c.label(BODY_FONT, s.body, r.x0 + k * col_w + c.px(0.08), r.y0 + i * row_h + c.px(0.06), 0, cell);
        }
    s.page.truth.has_table = true;
    s.page.truth.table = r;
    s.page.truth.table_rows = rows, s.page.truth.table_cols = cols;
}

// A name with parts joined by double colons (a setting, a path in code), too long for its column
// and unbreakable: the longest one whose advance stays short of `room`.
std::string unbreakable(Canvas& c, double points, int room)
{
    static const char* const PARTS[] = {"Acquire", "::", "http", "::", "Proxy", "Auto", "Detect", "Host", "Name"};
    std::string token;
    for (size_t k = 0; c.width(BODY_FONT, points, token) < room; k = (k + 1) % std::size(PARTS))
        token += PARTS[k];
    while (c.width(BODY_FONT, points, token) >= room && token.size() > 1)
        token.pop_back();
    return token;
}

void overflowing_word(Setter& s, int lx0, int lx1, int rx0, int rx1, int top)
{
    constexpr int ROWS_BEFORE = 7, ROWS_AFTER = 1;
    Canvas& c = s.canvas;
    const int pitch = c.line_height(s.body);
    s.paragraph(lx0, lx1, top, 0, ROWS_BEFORE);
    const int row = top + ROWS_BEFORE * pitch;
    // The word ends a pixel short of the right column, where its line's first word starts.
    const std::string word = unbreakable(c, s.body, rx0 - lx0);
    s.extend(c.label(BODY_FONT, s.body, rx0 - 1 - c.width(BODY_FONT, s.body, word), row, 0, word));
    s.extend(c.text(BODY_FONT, s.body, lx0, lx1, row + pitch, 0, s.word, ROWS_AFTER));
    s.paragraph(rx0, rx1, top, 1, ROWS_BEFORE + 1 + ROWS_AFTER);
}

// Two columns with a headline in display type under them, two words whose space lies under the
// gutter, narrower than it: the gutter runs on through the headline to the page's foot.
void headline_under_columns(Setter& s, int lx0, int lx1, int rx0, int rx1, int top)
{
    constexpr double HEADLINE_POINTS = 28, OVERHANG = 0.02; // inches each word runs into the gutter
    constexpr int ROWS = 9;
    Canvas& c = s.canvas;
    s.paragraph(lx0, lx1, top, 0, ROWS);
    const int bottom = s.paragraph(rx0, rx1, top, 1, ROWS) + c.px(HEADING_SKIP);
    const std::string first = "Gutters", second = "end";
    const int x0 = lx1 + c.px(OVERHANG) - c.width(HEADING_FONT, HEADLINE_POINTS, first);
    TextBlock headline = c.label(HEADING_FONT, HEADLINE_POINTS, x0, bottom, SPANNING, first);
    const Rect word = c.label(HEADING_FONT, HEADLINE_POINTS, rx0 - c.px(OVERHANG), bottom, SPANNING, second).rect;
    headline.rect.x1 = std::max(headline.rect.x1, word.x1);
    headline.lines.back() = headline.rect;
    s.page.truth.blocks.push_back(headline);
}

// Two columns, each under its own headline in display type, the headlines on one baseline: the
// left one set flush right and the right one flush left, so the gutter alone parts them.
void twin_headlines(Setter& s, int lx0, int lx1, int rx0, int rx1, int top)
{
    constexpr double HEADLINE_POINTS = 28;
    constexpr int ROWS = 9;
    Canvas& c = s.canvas;
    const int below = top + c.line_height(HEADLINE_POINTS);
    const std::string left = "Gutters", right = "Ends";
    const int left_x0 = lx1 - c.width(HEADING_FONT, HEADLINE_POINTS, left);
    for (const auto& [x0, x1, start, column, text] :
        { std::tuple { lx0, lx1, left_x0, 0, left }, std::tuple { rx0, rx1, rx0, 1, right } }) {
        s.page.truth.blocks.push_back(c.label(HEADING_FONT, HEADLINE_POINTS, start, top, column, text));
        s.paragraph(x0, x1, below, column, ROWS);
    }
}

// A running head in italics with the page number flush right on its baseline, close over a title
// in display type centred under it (ending well short of the number), then the column set in the
// head's size: the number is read with the head, before the title.
void running_head(Setter& s, int left, int right, int top)
{
    constexpr double HEAD_POINTS = 12, TITLE_POINTS = 14, HEAD_SKIP = 0.06; // inches under the head
    Canvas& c = s.canvas;
    s.body = HEAD_POINTS;
    const std::string head = "Zones and the reading order", number = "15", title = "The zones, the lines, the words";
    s.page.truth.blocks.push_back(c.label(HEAD_FONT, HEAD_POINTS, left, top, 0, head));
    const int number_x = right - c.width(BODY_FONT, HEAD_POINTS, number);
    s.page.truth.blocks.push_back(c.label(BODY_FONT, HEAD_POINTS, number_x, top, 0, number));
    const int title_top = top + c.line_height(HEAD_POINTS) + c.px(HEAD_SKIP);
    const int title_x = (left + right - c.width(HEADING_FONT, TITLE_POINTS, title)) / 2;
    s.page.truth.blocks.push_back(c.label(HEADING_FONT, TITLE_POINTS, title_x, title_top, 0, title));
    int y = title_top + c.line_height(TITLE_POINTS) + c.px(HEADING_SKIP);
    for (int p = 0; p < 2; ++p)
        y = s.paragraph(left, right, y, 0, 6);
}

void design(Setter& s, Design d)
{
    Canvas& c = s.canvas;
    const int left = c.px(MARGIN), right = s.page.width - c.px(MARGIN), top = c.px(MARGIN);
    const int gutter = c.px(GUTTER), full = right - left;
    auto column_x = [&](int n, int k) {
        const int w = (full - (n - 1) * gutter) / n;
        return std::pair<int, int>{left + k * (w + gutter), left + k * (w + gutter) + w};
    };
    int y = top;
    switch (d) {
    case Design::OneColumn:
        y = s.heading_at(left, y, "Finding the text of a page");
        s.page.truth.blocks.back().column = 0; // one column: the heading stands over it alone
        for (int p = 0; p < 3; ++p)
            y = s.paragraph(left, right, y, 0, 6);
        break;
    case Design::TwoColumns:
        for (int section = 0; section < 2; ++section) {
            y = s.heading_at(left, y, section ? "Reading order across columns" : "Zones and columns");
            int bottom = y;
            for (int k = 0; k < 2; ++k) {
                const auto [x0, x1] = column_x(2, k);
                bottom = std::max(bottom, s.paragraph(x0, x1, y, k, 9));
            }
            y = bottom + c.px(HEADING_SKIP);
        }
        break;
    case Design::ThreeColumns: {
        s.body = 9;
        y = s.heading_at(left, y, "Three columns of running text");
        for (int k = 0; k < 3; ++k) {
            const auto [x0, x1] = column_x(3, k);
            int yy = s.paragraph(x0, x1, y, k, 10);
            s.paragraph(x0, x1, yy, k, 8);
        }
        break;
    }
    case Design::Picture: {
        y = s.heading_at(left, y, "A page with a picture");
        const auto [lx0, lx1] = column_x(2, 0);
        const auto [rx0, rx1] = column_x(2, 1);
        int yy = s.paragraph(lx0, lx1, y, 0, 12);
        s.paragraph(lx0, lx1, yy, 0, 8);
        const Rect pic{rx0, rx1, y, y + c.px(2.0)};
        picture(c, pic, unsigned(s.page.dpi));
        s.page.truth.has_picture = true;
        s.page.truth.picture = pic;
        s.paragraph(rx0, rx1, pic.y1 + c.px(0.2), 1, 9);
        break;
    }
    case Design::Table: {
        y = s.heading_at(left, y, "A page with a ruled table");
        s.page.truth.blocks.back().column = 0;
        y = s.paragraph(left, right, y, 0, 5);
        const Rect t{left + c.px(0.3), right - c.px(0.3), y + c.px(0.1), y + c.px(0.1) + c.px(1.6)};
        table(s, t, 6, 3);
        y = s.paragraph(left, right, t.y1 + c.px(0.25), 0, 5);
        break;
    }
    case Design::Sidebar: {
        const int split = left + int(full * 0.64);
        y = s.heading_at(left, y, "Main story");
        // The heading of this design stands over the main column only.
        s.page.truth.blocks.back().column = 0;
        int yy = s.paragraph(left, split, y, 0, 10);
        s.paragraph(left, split, yy, 0, 9);
        const int rule = split + c.px(0.12);
        c.fill({rule, rule + std::max(2, c.px(0.012)), top, s.page.height - c.px(2.2)});
        const int sx0 = rule + c.px(0.15);
        TextBlock h = c.label(HEADING_FONT, 10, sx0, top, 1, "Aside");
        s.page.truth.blocks.push_back(h);
        s.paragraph(sx0, right, top + c.line_height(10), 1, 16, 7.5, SIDEBAR_FONT);
        break;
    }
    case Design::OverflowingWord: {
        const auto [lx0, lx1] = column_x(2, 0);
        const auto [rx0, rx1] = column_x(2, 1);
        overflowing_word(s, lx0, lx1, rx0, rx1, y);
        break;
    }
    case Design::HeadlineUnderColumns: {
        const auto [lx0, lx1] = column_x(2, 0);
        const auto [rx0, rx1] = column_x(2, 1);
        headline_under_columns(s, lx0, lx1, rx0, rx1, y);
        break;
    }
    case Design::TwinHeadlines: {
        const auto [lx0, lx1] = column_x(2, 0);
        const auto [rx0, rx1] = column_x(2, 1);
        twin_headlines(s, lx0, lx1, rx0, rx1, y);
        break;
    }
    case Design::RunningHead:
        running_head(s, left, right, y);
        break;
    case Design::Banner: {
        // A small dithered picture, and overlapping it a black bar holding the heading in white.
        const double points = 18;
        const int bar = c.px(0.34), side = c.px(0.45), bar_x0 = left + side * 3 / 4;
        const int cy = y + side / 2;
        picture(c, {left, left + side, y, y + side}, unsigned(s.page.dpi));
        const int text_x0 = bar_x0 + c.px(0.12);
        const Rect bar_rect{bar_x0, text_x0 + c.width(HEADING_FONT, points, "IMPORTANT") + c.px(0.12), cy - bar / 2,
                            cy + bar / 2};
        c.fill(bar_rect);
        c.white = true;
        TextBlock h = c.label(HEADING_FONT, points, text_x0, bar_rect.y0 + c.px(0.03), 0, "IMPORTANT");
        c.white = false;
        s.page.truth.blocks.push_back(h);
        y = s.paragraph(left, right, y + side + c.px(HEADING_SKIP), 0, 8);
        break;
    }
    }
}

} // namespace

const char* name(Design d)
{
    switch (d) {
    case Design::OneColumn: return "one column";
    case Design::TwoColumns: return "two columns";
    case Design::ThreeColumns: return "three columns";
    case Design::Picture: return "picture";
    case Design::Table: return "ruled table";
    case Design::OverflowingWord: return "overflowing word";
    case Design::HeadlineUnderColumns:
        return "headline under columns";
    case Design::TwinHeadlines:
        return "twin headlines";
    case Design::RunningHead:
        return "running head";
    case Design::Banner:
        return "banner";
    default: return "sidebar";
    }
}

const std::vector<Design>& all_designs()
{
    static const std::vector<Design> all { Design::OneColumn, Design::TwoColumns, Design::ThreeColumns, Design::Picture,
        Design::Table, Design::Sidebar, Design::OverflowingWord, Design::HeadlineUnderColumns, Design::RunningHead };
    return all;
}

Page render(Design d, int dpi, bool a4)
{
    Page page;
    page.dpi = dpi;
    page.width = int(std::lround((a4 ? A4_WIDTH : A5_WIDTH) * dpi));
    page.height = int(std::lround((a4 ? A4_HEIGHT : A5_HEIGHT) * dpi));
    page.bytes_per_row = (page.width + 31) / 32 * 4;
    page.bitmap.assign(size_t(page.bytes_per_row) * page.height, 0);
    Fonts fonts;
    Setter s{page, Canvas(page, fonts)};
    design(s, d);
    return page;
}

bool read_grey_pgm(const std::string& path, int dpi, Page& p, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    in.get();
    if (magic != "P5" || width <= 0 || height <= 0 || maxval != 255) {
        error = "not a grey PGM: " + path;
        return false;
    }
    std::vector<uint8_t> grey(size_t(width) * height);
    in.read(reinterpret_cast<char*>(grey.data()), std::streamsize(grey.size()));
    if (!in) {
        error = "short PGM: " + path;
        return false;
    }
    p.width = width, p.height = height, p.dpi = dpi, p.bytes_per_row = (width + 31) / 32 * 4;
    p.bitmap.assign(size_t(p.bytes_per_row) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (grey[size_t(y) * width + x] < 128)
                p.bitmap[size_t(y) * p.bytes_per_row + x / 8] |= uint8_t(0x80 >> (x % 8));
    return true;
}

bool write_pbm(const Page& page, const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    out << "P4\n" << page.width << " " << page.height << "\n";
    const int row = (page.width + 7) / 8;
    for (int y = 0; y < page.height; ++y)
        out.write(reinterpret_cast<const char*>(page.bitmap.data() + size_t(y) * page.bytes_per_row), row);
    return bool(out);
}

bool Area::contains(int x, int y) const
{
    if (sides.empty())
        return rect.contains(x, y);
    // Even-odd over the sides at or above the row: each side toggles the columns it spans.
    int crossings = 0;
    for (const auto& s : sides) {
        if (s[0] > y)
            continue;
        const int lo = std::min(s[1], s[2]), hi = std::max(s[1], s[2]);
        crossings += lo <= x && x < hi;
    }
    return crossings % 2 == 1;
}

double Score::agreement() const
{
    double checks = blocks + 4, passed = whole + (mixed_areas == 0) + order + picture + table;
    return checks > 0 ? passed / checks : 0;
}

Score score(const Truth& truth, const std::vector<Area>& areas)
{
    Score s;
    s.blocks = int(truth.blocks.size());
    auto area_of = [&](const Rect& line) {
        for (size_t a = 0; a < areas.size(); ++a)
            if (areas[a].type == 0 && areas[a].contains(line.cx(), line.cy()))
                return int(a);
        return -1;
    };
    std::vector<std::set<int>> columns_in(areas.size());
    std::vector<int> first_area;
    for (const TextBlock& b : truth.blocks) {
        std::set<int> found;
        for (const Rect& l : b.lines) {
            const int a = area_of(l);
            found.insert(a);
            if (a >= 0)
                columns_in[size_t(a)].insert(b.column);
        }
        s.whole += found.size() == 1 && *found.begin() >= 0;
        found.erase(-1);
        first_area.push_back(found.empty() ? -1 : *found.begin());
    }
    for (const std::set<int>& c : columns_in)
        s.mixed_areas += c.size() > 1;
    s.order = true;
    int last = -1;
    for (int a : first_area) {
        if (a < 0)
            continue;
        if (a < last)
            s.order = false;
        last = std::max(last, a);
    }
    auto overlap = [](const Rect& a, const Rect& b) {
        const long w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0), h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
        return w > 0 && h > 0 ? double(w) * h : 0.0;
    };
    auto area = [](const Rect& r) { return double(r.x1 - r.x0) * (r.y1 - r.y0); };
    constexpr double COVERED = 0.8;
    if (truth.has_picture) {
        double covered = 0;
        for (const Area& a : areas)
            if (a.type == 1)
                covered += overlap(a.rect, truth.picture);
        s.picture = covered >= COVERED * area(truth.picture);
    }
    if (truth.has_table) {
        s.table = false;
        for (const Area& a : areas)
            if (a.type == 2 && overlap(a.rect, truth.table) >= COVERED * area(truth.table) &&
                a.cells >= truth.table_rows * truth.table_cols)
                s.table = true;
    }
    return s;
}

} // namespace layout
