// Line boxes on pages rendered by Pango in fonts no dictionary builder uses, judged against
// each line's own ink (every line is drawn in a colour of its own) and set beside Tesseract's
// line boxes (--psm 3, TSV level 4) on the same pages in the same run.
#include "line_finder.h"
#include "image/image.h"
#include "image/image_file.h"
#include <gtest/gtest.h>
#include <boost/filesystem.hpp>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>

namespace {
using namespace ocr_rnn;
using Box = common::BasicBox<double>;
namespace fs = boost::filesystem;

const char* const text_lines[] = {
    "When the river froze that winter, the millers of the valley",
    "walked across to the far bank and traded flour for salt,",
    "candles and the thick wool that the shepherds carded by hand.",
    "Old maps show a ferry here, but nobody alive remembers it;",
    "the stone landing is still there, half hidden by reeds.",
    "Each spring the water rose over the lower fields and left",
    "a fine grey silt that made the next harvest heavy and sweet.",
    "Travellers wrote of quiet inns, of bread baked in clay ovens,",
    "and of a bell that rang at dusk from the chapel on the hill.",
    "By 1912 the railway had reached the valley and everything changed.",
};

struct Page {
    common::BasicImage binary;
    std::vector<Box> truth;
};

std::string quote(const std::string& s) { return "'" + s + "'"; }

// Renders lines (already marked up) with one colour per line; the colour's ink is the line.
void render(const std::vector<std::string>& lines, const std::string& font, double rotate, const fs::path& png,
            int first_colour = 1)
{
    const fs::path markup = png.string() + ".txt";
    {
        std::ofstream out(markup.string());
        for (size_t i = 0; i < lines.size(); ++i) {
            char colour[8];
            std::snprintf(colour, sizeof colour, "#%02x0000", int(i) + first_colour);
            out << "<span foreground=\"" << colour << "\">" << lines[i] << "</span>\n";
        }
    }
    std::ostringstream cmd;
    cmd << "pango-view -q --markup --dpi 300 --antialias none --hinting none --margin 90 --font " << quote(font)
        << " --rotate " << rotate << " -o " << quote(png.string()) << " " << quote(markup.string());
    ASSERT_EQ(std::system(cmd.str().c_str()), 0) << cmd.str();
}

// Adds a rendered block at x offset into the page: ink black (or white when inverted).
void compose(Page& page, const common::BasicImage& rgb, int x_offset, size_t first_line, size_t nb_lines)
{
    std::vector<Box> boxes(nb_lines, Box(-1e9, -1e9, 1e9, 1e9));
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const unsigned v = rgb.get_pixel(x, y);
            if (v == 0xffffff)
                continue;
            page.binary.set_pixel(x + x_offset, y, 1);
            const unsigned k = (v >> 16) & 255;
            if (k >= 1 && k <= nb_lines) {
                Box& b = boxes[k - 1];
                b.min_corner.x = std::min(b.min_corner.x, double(x + x_offset));
                b.min_corner.y = std::min(b.min_corner.y, double(y));
                b.max_corner.x = std::max(b.max_corner.x, double(x + x_offset + 1));
                b.max_corner.y = std::max(b.max_corner.y, double(y + 1));
            }
        }
    (void)first_line;
    for (const Box& b : boxes)
        if (b.max_corner.x > b.min_corner.x)
            page.truth.push_back(b);
}

common::BasicImage white(int w, int h)
{
    common::BasicImage img(common::ImageSize{w, h}, common::IMAGE_TYPE_BINARY, 300, 300);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.set_pixel(x, y, 0);
    return img;
}

struct Case {
    const char* name;
    int columns;
    double rotate;
    bool inverted;
    bool mixed; // heading, body and caption sizes
    const char* font;
};

Page make_page(const Case& c, const fs::path& dir)
{
    std::vector<std::vector<std::string>> blocks(size_t(c.columns));
    for (size_t i = 0; i < 10; ++i) {
        std::string line = text_lines[i];
        if (c.columns == 2)
            line = line.substr(0, 30);
        if (c.mixed && i == 0)
            line = "<span size=\"xx-large\" weight=\"bold\">" + line.substr(0, 24) + "</span>";
        if (c.mixed && i >= 8)
            line = "<span size=\"small\" style=\"italic\">Figure " + std::to_string(i - 7) + ": " + line.substr(0, 40) + "</span>";
        blocks[i % size_t(c.columns)].push_back(line);
    }
    std::vector<common::BasicImage> rendered;
    int width = 0, height = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
        const fs::path png = dir / (std::string(c.name) + "_" + std::to_string(b) + ".png");
        render(blocks[b], c.font, c.rotate, png);
        rendered.push_back(common::read_image(png));
        width += rendered.back().width();
        height = std::max(height, rendered.back().height());
    }
    Page page{white(width, height), {}};
    int x = 0;
    for (size_t b = 0; b < rendered.size(); ++b) {
        compose(page, rendered[b], x, 0, blocks[b].size());
        x += rendered[b].width();
    }
    if (c.inverted)
        for (int y = 0; y < height; ++y)
            for (int xx = 0; xx < width; ++xx)
                page.binary.set_pixel(xx, y, page.binary.get_pixel(xx, y) ? 0 : 1);
    return page;
}

double iou(const Box& a, const Box& b)
{
    const double w = std::min(a.max_corner.x, b.max_corner.x) - std::max(a.min_corner.x, b.min_corner.x);
    const double h = std::min(a.max_corner.y, b.max_corner.y) - std::max(a.min_corner.y, b.min_corner.y);
    if (w <= 0 || h <= 0)
        return 0;
    const auto area = [](const Box& x) { return (x.max_corner.x - x.min_corner.x) * (x.max_corner.y - x.min_corner.y); };
    return w * h / (area(a) + area(b) - w * h);
}

double inside(const Box& part, const Box& whole) // share of part's area inside whole
{
    const double w = std::min(part.max_corner.x, whole.max_corner.x) - std::max(part.min_corner.x, whole.min_corner.x);
    const double h = std::min(part.max_corner.y, whole.max_corner.y) - std::max(part.min_corner.y, whole.min_corner.y);
    const double a = (part.max_corner.x - part.min_corner.x) * (part.max_corner.y - part.min_corner.y);
    return w > 0 && h > 0 && a > 0 ? w * h / a : 0;
}

struct Score {
    double p5 = 0, r5 = 0, f5 = 0, p75 = 0, r75 = 0, f75 = 0;
    int merged = 0, split = 0, found = 0;
};

Score score(const std::vector<Box>& found, const std::vector<Box>& truth)
{
    Score s;
    s.found = int(found.size());
    for (double t : {0.5, 0.75}) {
        // Greedy one-to-one matching, best pairs first.
        std::vector<std::tuple<double, size_t, size_t>> pairs;
        for (size_t i = 0; i < found.size(); ++i)
            for (size_t j = 0; j < truth.size(); ++j)
                if (double v = iou(found[i], truth[j]); v >= t)
                    pairs.emplace_back(v, i, j);
        std::sort(pairs.rbegin(), pairs.rend());
        std::vector<bool> uf(found.size()), ut(truth.size());
        int matched = 0;
        for (auto [v, i, j] : pairs)
            if (!uf[i] && !ut[j])
                uf[i] = ut[j] = true, ++matched;
        const double p = found.empty() ? 0 : double(matched) / double(found.size());
        const double r = truth.empty() ? 0 : double(matched) / double(truth.size());
        const double f = p + r > 0 ? 2 * p * r / (p + r) : 0;
        (t == 0.5 ? s.p5 : s.p75) = p, (t == 0.5 ? s.r5 : s.r75) = r, (t == 0.5 ? s.f5 : s.f75) = f;
    }
    // A merge: a found box that matches no line but holds most of two or more.
    for (const Box& f : found) {
        int n = 0;
        bool matches = false;
        for (const Box& t : truth) {
            n += inside(t, f) >= 0.5;
            matches = matches || iou(f, t) >= 0.5;
        }
        s.merged += n >= 2 && !matches;
    }
    // A split: two or more found boxes that match no line and lie mostly inside one (the boxes
    // of a turned page's neighbouring lines overlap, so a box that matches its own line is no
    // piece of another).
    std::vector<bool> matches_a_line(found.size());
    for (size_t i = 0; i < found.size(); ++i)
        for (const Box& t : truth)
            matches_a_line[i] = matches_a_line[i] || iou(found[i], t) >= 0.5;
    for (const Box& t : truth) {
        int n = 0;
        for (size_t i = 0; i < found.size(); ++i)
            n += inside(found[i], t) >= 0.5 && !matches_a_line[i];
        s.split += n >= 2;
    }
    return s;
}

std::vector<Box> tesseract_lines(const common::BasicImage& page, const fs::path& dir, const std::string& name)
{
    const fs::path png = dir / (name + "_input.png");
    common::BasicImage grey(common::ImageSize{page.width(), page.height()}, common::IMAGE_TYPE_GREY, 300, 300);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            grey.set_pixel(x, y, page.get_pixel(x, y) ? 0 : 255);
    common::write_png(grey, png);
    const fs::path base = dir / (name + "_tess");
    const std::string cmd = "tesseract " + quote(png.string()) + " " + quote(base.string()) + " --psm 3 -l eng tsv >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in((base.string() + ".tsv"));
    std::vector<Box> out;
    std::string row;
    std::getline(in, row);
    while (std::getline(in, row)) {
        std::istringstream f(row);
        int level, page_num, block, par, line, word, left, top, w, h;
        if (f >> level >> page_num >> block >> par >> line >> word >> left >> top >> w >> h && level == 4)
            out.emplace_back(left + w, top + h, left, top);
    }
    return out;
}

class RenderedPages : public ::testing::TestWithParam<Case> {};

TEST_P(RenderedPages, LineBoxesAgainstTruthAndTesseract)
{
    const Case c = GetParam();
    const fs::path dir = fs::temp_directory_path() / fs::unique_path("linefind-%%%%%%%%");
    fs::create_directories(dir);
    const Page page = make_page(c, dir);
    ASSERT_EQ(page.truth.size(), 10u) << "every line must be drawn in its own colour";

    BasicSegmentedText h, v;
    std::shared_mutex mutex;
    LineFinderSettings settings;
    LineFinder(settings, mutex).segment(page.binary, page.binary, h, v);
    std::vector<Box> ours;
    for (const auto& l : h.lines)
        ours.push_back(l.bounding_box);
    const Score s = score(ours, page.truth);
    const Score t = score(tesseract_lines(page.binary, dir, c.name), page.truth);
    std::cout << std::fixed << std::setprecision(3) << "| " << c.name << " | " << c.font << " | kit "
              << s.found << " lines: P " << s.p5 << " R " << s.r5 << " F1 " << s.f5 << " @.5, F1 " << s.f75
              << " @.75, merged " << s.merged << " split " << s.split << " | tesseract " << t.found << " lines: P "
              << t.p5 << " R " << t.r5 << " F1 " << t.f5 << " @.5, F1 " << t.f75 << " @.75, merged " << t.merged
              << " split " << t.split << " |\n";
    // Never below Tesseract on the same page, and near perfect wherever Tesseract is.
    EXPECT_GE(s.f5, std::min(0.95, t.f5)) << c.name;
    fs::remove_all(dir);
}

// A page as a scanner or camera gives it a few degrees off: the columns are set level, side by
// side with a gutter, and the whole page is then turned about its centre (nearest pixel, so
// each line keeps its colour and thereby its truth).
struct TurnedCase {
    const char* name;
    int columns;
    double degrees; // counter-clockwise
    const char* font;
    size_t chars; // a line's characters at most: narrow or wide columns
    double min_f1_50, min_f1_75;
};

Page make_turned_page(const TurnedCase& c, const fs::path& dir)
{
    std::vector<std::vector<std::string>> blocks(size_t(c.columns));
    // Ten lines a column; the second column starts further on in the text.
    for (size_t b = 0; b < blocks.size(); ++b)
        for (size_t i = 0; i < 10; ++i)
            blocks[b].push_back(std::string(text_lines[(i + 5 * b) % 10]).substr(0, c.chars));
    std::vector<common::BasicImage> rendered;
    int width = 0, height = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
        const fs::path png = dir / (std::string(c.name) + "_" + std::to_string(b) + ".png");
        render(blocks[b], c.font, 0, png, 1 + int(b) * 10);
        rendered.push_back(common::read_image(png));
        width += rendered.back().width();
        height = std::max(height, rendered.back().height());
    }
    std::vector<unsigned> level(size_t(width) * size_t(height), 0xffffff);
    int x_offset = 0;
    for (size_t b = 0; b < rendered.size(); ++b) {
        for (int y = 0; y < rendered[b].height(); ++y)
            for (int x = 0; x < rendered[b].width(); ++x)
                level[size_t(y) * size_t(width) + size_t(x + x_offset)] = rendered[b].get_pixel(x, y);
        x_offset += rendered[b].width();
    }
    const double a = c.degrees * M_PI / 180, ca = std::cos(a), sa = std::sin(a);
    const int w = int(std::ceil(width * std::abs(ca) + height * std::abs(sa))) + 2;
    const int h = int(std::ceil(width * std::abs(sa) + height * std::abs(ca))) + 2;
    Page page{white(w, h), {}};
    std::vector<Box> boxes(size_t(c.columns) * 10, Box(-1e9, -1e9, 1e9, 1e9));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The level page's pixel under (x, y); y grows downwards, so a turn counter-clockwise
            // on the page is a clockwise one in these coordinates.
            const double dx = x - w / 2.0, dy = y - h / 2.0;
            const int sx = int(std::floor(ca * dx - sa * dy + width / 2.0));
            const int sy = int(std::floor(sa * dx + ca * dy + height / 2.0));
            if (sx < 0 || sy < 0 || sx >= width || sy >= height)
                continue;
            const unsigned v = level[size_t(sy) * size_t(width) + size_t(sx)];
            if (v == 0xffffff)
                continue;
            page.binary.set_pixel(x, y, 1);
            const unsigned k = (v >> 16) & 255;
            // Line j of block b is drawn in colour 10 b + j + 1.
            if (k < 1 || k > boxes.size())
                continue;
            Box& box = boxes[size_t(k - 1)];
            box.min_corner.x = std::min(box.min_corner.x, double(x)), box.min_corner.y = std::min(box.min_corner.y, double(y));
            box.max_corner.x = std::max(box.max_corner.x, double(x + 1)), box.max_corner.y = std::max(box.max_corner.y, double(y + 1));
        }
    for (const Box& b : boxes)
        if (b.max_corner.x > b.min_corner.x)
            page.truth.push_back(b);
    return page;
}

std::vector<Box> find_lines(const common::BasicImage& page, int threads)
{
    BasicSegmentedText h, v;
    std::shared_mutex mutex;
    LineFinderSettings settings;
    settings.nb_threads = threads;
    LineFinder(settings, mutex).segment(page, page, h, v);
    std::vector<Box> out;
    for (const auto& l : h.lines)
        out.push_back(l.bounding_box);
    return out;
}

class TurnedPages : public ::testing::TestWithParam<TurnedCase> {};

// Neighbouring lines of a turned page overlap in their rows; they must stay apart, and a line
// must not come apart at a word space, whichever way and however many threads.
TEST_P(TurnedPages, LinesStayWholeAndApartWithAnyThreadCount)
{
    const TurnedCase c = GetParam();
    const fs::path dir = fs::temp_directory_path() / fs::unique_path("linefind-turned-%%%%%%%%");
    fs::create_directories(dir);
    const Page page = make_turned_page(c, dir);
    if (std::getenv("KEEP_PAGES"))
        common::write_png(page.binary, dir / "page.png");
    ASSERT_EQ(page.truth.size(), size_t(c.columns) * 10) << "every line must be drawn in its own colour";
    const std::vector<Box> ours = find_lines(page.binary, 1);
    const Score s = score(ours, page.truth);
    const Score t = score(tesseract_lines(page.binary, dir, c.name), page.truth);
    std::cout << std::fixed << std::setprecision(3) << "| " << c.name << " | " << c.font << " | kit " << s.found
              << " lines: F1 " << s.f5 << " @.5, F1 " << s.f75 << " @.75, merged " << s.merged << " split " << s.split
              << " | tesseract " << t.found << " lines: F1 " << t.f5 << " @.5, F1 " << t.f75 << " @.75, merged "
              << t.merged << " split " << t.split << " |\n";
    for (const Box& f : ours) {
        double best = 0;
        for (const Box& b : page.truth)
            best = std::max(best, iou(f, b));
        if (best < 0.75)
            std::cout << "  unmatched [" << f.min_corner.x << ", " << f.max_corner.x << "] x [" << f.min_corner.y << ", "
                      << f.max_corner.y << "], best IoU " << best << "\n";
    }
    EXPECT_GE(s.f5, c.min_f1_50) << c.name;
    EXPECT_GE(s.f75, c.min_f1_75) << c.name;
    EXPECT_EQ(s.merged, 0) << c.name;
    EXPECT_EQ(s.split, 0) << c.name;
    for (int threads : {2, 4}) {
        const std::vector<Box> again = find_lines(page.binary, threads);
        ASSERT_EQ(again.size(), ours.size()) << threads << " threads";
        for (size_t i = 0; i < ours.size(); ++i)
            EXPECT_EQ(again[i], ours[i]) << threads << " threads, line " << i;
    }
    if (!std::getenv("KEEP_PAGES"))
        fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Pango, TurnedPages,
    ::testing::Values(TurnedCase{"one_column_plus_3", 1, 3, "DejaVu Serif 10", 80, 0.97, 0.97},
                      TurnedCase{"one_column_minus_3", 1, -3, "Liberation Sans 11", 80, 0.97, 0.97},
                      TurnedCase{"mono_minus_2", 1, -2, "Liberation Mono 10", 80, 0.97, 0.97},
                      TurnedCase{"two_columns_plus_3", 2, 3, "Open Sans 10", 45, 0.97, 0.97},
                      TurnedCase{"two_columns_minus_3", 2, -3, "Gentium Basic 11", 45, 0.97, 0.97},
                      TurnedCase{"two_wide_columns_plus_3", 2, 3, "DejaVu Serif 10", 80, 0.97, 0.97},
                      TurnedCase{"two_wide_columns_minus_3", 2, -3, "Liberation Sans 11", 80, 0.97, 0.97},
                      TurnedCase{"two_columns_minus_1", 2, -1, "DejaVu Sans 10", 45, 0.97, 0.97},
                      TurnedCase{"two_columns_minus_2", 2, -2, "TeX Gyre Cursor 11", 45, 0.97, 0.97}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Pango, RenderedPages,
    ::testing::Values(Case{"one_column", 1, 0, false, false, "Gentium Basic 11"},
                      Case{"two_columns", 2, 0, false, false, "Open Sans 10"},
                      Case{"skew_plus_3", 1, 3, false, false, "Gentium Basic 11"},
                      Case{"thin_type_skew_plus_3", 1, 3, false, false, "TeX Gyre Cursor 11"},
                      Case{"skew_minus_3", 1, -3, false, false, "Gentium Basic 11"},
                      Case{"white_on_black", 1, 0, true, false, "Open Sans 11"},
                      Case{"mixed_sizes_captions", 1, 0, false, true, "Gentium Basic 11"}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace
