// The figure tests of the zone check: painted regions (a chart's grey bars, kept or dropped by the
// binarization, a photograph's tones, a tint behind text) are found and a chart's bars are one
// region; rules, outlines, specks and letters are not regions. Rows of words show two letter
// heights; rows of figures or capitals, which label a chart, do not.
#include "zn_sides.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

constexpr int W = 800, H = 600, BPL = W / 8;
constexpr int PAPER = 250, GREY = 128;
// The sizes the check asks for on a 300-dpi page.
constexpr int PART_SIDE = 24, MIN_SIDE = 64, JOIN = 128;

struct Page {
    std::vector<uint8_t> grey = std::vector<uint8_t>(size_t(W) * H, PAPER);
    std::vector<uint8_t> bits = std::vector<uint8_t>(size_t(BPL) * H, 0);
    std::vector<vek_rect> text;

    // Paints [x0, x1) x [y0, y1) with `level`, black on the page too when `black`.
    void paint(int x0, int x1, int y0, int y1, int level, bool black = false)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                grey[size_t(y) * W + x] = uint8_t(level);
                if (black)
                    bits[size_t(y) * BPL + x / 8] |= uint8_t(0x80 >> (x % 8));
            }
    }
    std::vector<vek_rect> regions() const
    {
        return zn_painted_regions(grey.data(), W, H, bits.data(), BPL, text, PART_SIDE, MIN_SIDE, JOIN);
    }
};

vek_rect rect(int x0, int x1, int y0, int y1) { return {int16_t(x0), int16_t(x1), int16_t(y0), int16_t(y1)}; }

// Six bars 40 wide, 40 apart, standing on y = 500, of different heights.
void bars(Page& p, bool black)
{
    const int heights[] = {120, 80, 200, 160, 240, 100};
    for (int i = 0; i < 6; ++i)
        p.paint(100 + 80 * i, 140 + 80 * i, 500 - heights[i], 500, GREY, black);
}

// The toned cells by their definition, a pixel at a time: a cell of 8 x 8 is toned where three in
// four of its pixels are darker than 224, counting within the text rectangles (by the cell's
// middle) only the pixels the black-and-white page left white.
std::vector<uint8_t> toned_cells_pixel_by_pixel(const std::vector<uint8_t>& grey, int w, int h,
                                                const std::vector<uint8_t>& bits, int bpl,
                                                const std::vector<vek_rect>& text)
{
    std::vector<uint8_t> toned;
    for (int cy = 0; cy < h / 8; ++cy)
        for (int cx = 0; cx < w / 8; ++cx) {
            const int mx = 8 * cx + 4, my = 8 * cy + 4;
            bool in_text = false;
            for (const vek_rect& t : text)
                in_text |= mx >= t.x0 && mx < t.x1 && my >= t.y0 && my < t.y1;
            int counted = 0;
            for (int y = 8 * cy; y < 8 * cy + 8; ++y)
                for (int x = 8 * cx; x < 8 * cx + 8; ++x) {
                    const bool black = bits[size_t(y) * size_t(bpl) + size_t(x / 8)] & (0x80 >> (x % 8));
                    counted += grey[size_t(y) * size_t(w) + size_t(x)] < 224 && !(in_text && black);
                }
            toned.push_back(4 * counted >= 3 * 64);
        }
    return toned;
}

TEST(PaintedRegions, TonedCellsAsThePixelByPixelCount)
{
    // Greys scattered about the paper's limit, in blocks of like tone, so that cells fall on both
    // sides of three in four; black in places; text rectangles over part of the page.
    struct Case {
        int width, height, bpl;
        int darkShare; // per 16: how often a block is darker than paper
        std::vector<vek_rect> text;
    };
    const Case cases[] = {
        {8, 8, 1, 8, {}},
        {64, 40, 8, 12, {}},
        {101, 77, 16, 10, {rect(0, 50, 0, 40)}},
        {256, 130, 32, 14, {rect(20, 100, 10, 60), rect(90, 250, 50, 129)}},
        {300, 200, 40, 6, {rect(0, 300, 0, 200)}},
        {13, 30, 4, 16, {rect(4, 5, 4, 5)}},
    };
    uint32_t seed = 11;
    long toned = 0, untoned = 0, lettered = 0;
    const auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 16; };
    for (const Case& c : cases) {
        std::vector<uint8_t> grey(size_t(c.width) * size_t(c.height));
        std::vector<uint8_t> bits(size_t(c.bpl) * size_t(c.height));
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const bool dark = (((x / 4) * 7 + (y / 4) * 13) % 16) < c.darkShare;
                grey[size_t(y) * size_t(c.width) + size_t(x)] = uint8_t(dark ? 190 + next() % 40 : 215 + next() % 41);
            }
        for (uint8_t& b : bits)
            b = uint8_t(next() % 3 ? 0 : next());
        const std::vector<uint8_t> got = zn_toned_cells(grey.data(), c.width, c.height, bits.data(), c.bpl, c.text);
        const std::vector<uint8_t> want = toned_cells_pixel_by_pixel(grey, c.width, c.height, bits, c.bpl, c.text);
        EXPECT_EQ(got, want) << c.width << " x " << c.height;
        toned += std::count(want.begin(), want.end(), 1);
        untoned += std::count(want.begin(), want.end(), 0);
        const std::vector<uint8_t> plain = toned_cells_pixel_by_pixel(grey, c.width, c.height, bits, c.bpl, {});
        for (size_t k = 0; k < want.size(); ++k)
            lettered += want[k] != plain[k];
    }
    // The fixtures hold cells of both kinds, and cells the text's black turns.
    EXPECT_GT(toned, 0);
    EXPECT_GT(untoned, 0);
    EXPECT_GT(lettered, 0);
    const std::vector<uint8_t> one(7 * 7, 0), bit(7, 0);
    EXPECT_TRUE(zn_toned_cells(one.data(), 7, 7, bit.data(), 1, {}).empty()); // under a cell
}

TEST(PaintedRegions, FindsFiguresAndNothingElse)
{
    struct Case {
        const char* name;
        void (*draw)(Page&);
        std::vector<vek_rect> expected;
    };
    const std::vector<Case> cases = {
        {"grey bars the page left white are one figure", [](Page& p) { bars(p, false); }, {rect(96, 544, 256, 504)}},
        {"bars the page kept black are one figure too", [](Page& p) { bars(p, true); }, {rect(96, 544, 256, 504)}},
        {"a photograph's tones",
         [](Page& p) {
             p.paint(200, 600, 100, 400, 180);
             p.paint(300, 400, 150, 250, 60, true);
         },
         {rect(200, 600, 96, 400)}},
        {"two photographs far apart stay two",
         [](Page& p) {
             p.paint(40, 200, 40, 200, GREY);
             p.paint(500, 760, 300, 560, GREY);
         },
         {rect(40, 200, 40, 200), rect(496, 760, 296, 560)}},
        {"a tint behind text is found (the check tells it by its words)",
         [](Page& p) {
             p.paint(100, 700, 100, 300, 200);
             p.paint(120, 680, 140, 160, 0, true);
             p.text.push_back(rect(110, 690, 130, 170));
         },
         {rect(96, 704, 96, 304)}},
        {"rules, thin and thick", [](Page& p) { p.paint(48, 752, 96, 99, 0), p.paint(48, 752, 296, 312, GREY); }, {}},
        {"an outline (a frame, an axis pair) of heavy strokes",
         [](Page& p) {
             p.paint(104, 400, 104, 120, GREY), p.paint(104, 400, 384, 400, GREY);
             p.paint(104, 120, 104, 400, GREY), p.paint(384, 400, 104, 400, GREY);
         },
         {}},
        {"specks", [](Page& p) { for (int i = 0; i < 8; ++i) p.paint(50 + 90 * i, 66 + 90 * i, 200, 216, 0); }, {}},
        {"letters of a text zone, black on the page",
         [](Page& p) {
             p.paint(100, 300, 100, 300, 0, true);
             p.text.push_back(rect(90, 310, 90, 310));
         },
         {}},
        {"paper lighter than tone", [](Page&) {}, {}},
    };
    for (const Case& c : cases) {
        Page p;
        c.draw(p);
        const std::vector<vek_rect> found = p.regions();
        ASSERT_EQ(found.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < found.size(); ++i) {
            // Regions are found on 8-pixel cells: their edges are right to a cell.
            EXPECT_NEAR(found[i].x0, c.expected[i].x0, 8) << c.name;
            EXPECT_NEAR(found[i].x1, c.expected[i].x1, 8) << c.name;
            EXPECT_NEAR(found[i].y0, c.expected[i].y0, 8) << c.name;
            EXPECT_NEAR(found[i].y1, c.expected[i].y1, 8) << c.name;
        }
    }
}

TEST(PaintedRegions, RefusesBadInput)
{
    Page p;
    bars(p, false);
    EXPECT_TRUE(zn_painted_regions(nullptr, W, H, p.bits.data(), BPL, {}, PART_SIDE, MIN_SIDE, JOIN).empty());
    EXPECT_TRUE(zn_painted_regions(p.grey.data(), W, H, nullptr, BPL, {}, PART_SIDE, MIN_SIDE, JOIN).empty());
    EXPECT_TRUE(zn_painted_regions(p.grey.data(), W, H, p.bits.data(), BPL / 2, {}, PART_SIDE, MIN_SIDE, JOIN).empty());
    EXPECT_TRUE(zn_painted_regions(p.grey.data(), 0, H, p.bits.data(), BPL, {}, PART_SIDE, MIN_SIDE, JOIN).empty());
}

// A line chart's strokes found at [300, 600) x [200, 320); its axes run past them to the scale.
// Tone reaching the picture's edge (a scanner's dark ground about a torn or narrow receipt) is no
// figure whose neighbours are its labels; tone within the page, however near its edge, is.
TEST(ScanGround, IsToneReachingThePicturesEdge)
{
    struct Case {
        const char* name;
        vek_rect region;
        bool ground;
    };
    const std::vector<Case> cases = {
        {"a torn corner's dark triangle at the top left", rect(0, 136, 0, 184), true},
        {"a band down the left side", rect(0, 192, 344, 600), true},
        {"the lid's band on the right, its last cell short of the edge", rect(704, 796, 0, 600), true},
        {"the ground under the strip", rect(120, 680, 560, 598), true},
        {"a chart in the page", rect(96, 544, 256, 504), false},
        {"a photograph a cell from the left edge", rect(8, 300, 40, 300), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zn_scan_ground(c.region, W, H), c.ground) << c.name;
}

TEST(FigureAxes, GrowTheFigureByTheRulesThatFrameIt)
{
    const vek_rect strokes = rect(300, 600, 200, 320);
    const int gap = 3;
    struct Case {
        const char* name;
        void (*draw)(Page&);
        vek_rect expected;
    };
    const auto axes = [](Page& p) {
        p.paint(260, 262, 190, 420, 0, true); // down the left, far below the strokes
        p.paint(260, 640, 418, 420, 0, true); // across the foot
    };
    const std::vector<Case> cases = {
        {"no rules: the strokes alone", [](Page&) {}, strokes},
        {"the axis pair of a chart", axes, rect(260, 640, 190, 420)},
        {"an axis broken by specks' gaps",
         [](Page& p) {
             for (int x = 280; x < 620; x += 5)
                 p.paint(x, x + 3, 400, 401, 0, true);
         },
         rect(280, 618, 200, 401)},
        {"gaps wider than the slack: dots, not a rule",
         [](Page& p) {
             for (int x = 280; x < 620; x += 8)
                 p.paint(x, x + 3, 400, 401, 0, true);
         },
         strokes},
        {"a rule too short to be an axis", [](Page& p) { p.paint(300, 420, 400, 402, 0, true); }, strokes},
        {"a rule far above the figure", [](Page& p) { p.paint(300, 600, 20, 22, 0, true); }, strokes},
        {"a column of text beside: letters make no long runs",
         [](Page& p) {
             for (int y = 200; y < 320; y += 16)
                 p.paint(200, 260, y, y + 10, 0, true);
         },
         strokes},
    };
    for (const Case& c : cases) {
        Page p;
        c.draw(p);
        const vek_rect got = zn_with_axes(p.bits.data(), W, H, BPL, strokes, gap);
        EXPECT_EQ(got.x0, c.expected.x0) << c.name;
        EXPECT_EQ(got.x1, c.expected.x1) << c.name;
        EXPECT_EQ(got.y0, c.expected.y0) << c.name;
        EXPECT_EQ(got.y1, c.expected.y1) << c.name;
    }
    // No page or an empty figure: the figure as it was.
    Page p;
    axes(p);
    const vek_rect empty = rect(300, 300, 200, 320);
    EXPECT_EQ(zn_with_axes(nullptr, W, H, BPL, strokes, gap).x0, strokes.x0);
    EXPECT_EQ(zn_with_axes(p.bits.data(), W, H, BPL, empty, gap).x0, empty.x0);
    EXPECT_EQ(zn_with_axes(p.bits.data(), W, H, BPL, empty, gap).y1, empty.y1);
}

// A row of glyph boxes on a baseline at 100: 'x' a small letter (20 high), 'T' a tall one or a
// capital or a figure (28), 'g' a descender (28, 8 below the line), ' ' a space.
std::vector<vek_rect> row(const std::string& shape)
{
    std::vector<vek_rect> out;
    int x = 0;
    for (char c : shape) {
        x += 18;
        if (c == 'x')
            out.push_back(rect(x, x + 14, 80, 100));
        else if (c == 'T')
            out.push_back(rect(x, x + 14, 72, 100));
        else if (c == 'H') // a capital of a face whose small letters are tall
            out.push_back(rect(x, x + 14, 76, 100));
        else if (c == 'y') // a small letter or a figure a pixel taller than its neighbours
            out.push_back(rect(x, x + 14, 79, 100));
        else if (c == 'g')
            out.push_back(rect(x, x + 14, 80, 108));
    }
    return out;
}

// A zone's boxes and their pixel counts: the word "TxxTxTg" on a baseline at 100, its letters
// filling about half their boxes, and after it `box`, `fill_percent` of it inked.
struct InkedBoxes {
    std::vector<vek_rect> boxes;
    std::vector<int> pixels;
};

InkedBoxes word_and_box(const vek_rect& box, int fill_percent)
{
    InkedBoxes out{row("TxxTxTg"), {}};
    for (const vek_rect& b : out.boxes)
        out.pixels.push_back((b.x1 - b.x0) * (b.y1 - b.y0) / 2);
    out.boxes.push_back(box);
    out.pixels.push_back((box.x1 - box.x0) * (box.y1 - box.y0) * fill_percent / 100);
    return out;
}

TEST(LetteredRow, TellsWordsFromFiguresAndCapitals)
{
    struct Case {
        const char* name;
        std::string shape;
        bool lettered;
    };
    const std::vector<Case> cases = {
        {"a caption's words", "Txxxx T Txxxxxxx xxg", true},
        {"a legend word with ascenders and a descender", "TxxTxTg", true},
        {"years under the bars", "TTTT TTTT TTTT TTTT", false},
        {"an axis's scale", "TTT TT TT", false},
        {"a total in capitals and figures", "TTTTT TT TT", false},
        {"small letters only", "xxxx", false},
        {"too few boxes", "Tx", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zn_lettered_row(row(c.shape)), c.lettered) << c.name;
}

// Rows of one height (a scale, the years under a chart) are figures' rows; words, a short word
// of two letter heights ending a caption, small letters after a capital on their baseline and a
// short word of small letters only are not.
TEST(FigureRow, TellsRowsOfFiguresFromWords)
{
    struct Case {
        const char* name;
        std::string shape;
        bool figures;
    };
    const std::vector<Case> cases = {
        {"years under the bars", "TTTT TTTT TTTT TTTT", true},
        {"a total in capitals and figures", "TTTTT TT TT", true},
        {"a caption's words", "Txxxx T Txxxxxxx xxg", false},
        {"a caption's last word", "xTxxgxxTT", false},
        {"a short word of small letters", "xxxx", false},
        {"small letters after a capital a fifth taller (\"Have a nice\")", "Hxxx x xxxx", false},
        {"figures, one a pixel taller", "xxxxyxxxxx", true},
        {"one figure", "T", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zn_figure_row(row(c.shape)), c.figures) << c.name;
}

// A legend's row: a swatch, then a word ("TxxTxTg" on a baseline at 100, 28 high from 72 with
// its descender).
TEST(LegendRow, IsASwatchBeforeWords)
{
    struct Case {
        const char* name;
        vek_rect first;
        int fill_percent;
        bool legend;
    };
    const std::vector<Case> cases = {
        {"a filled swatch as high as the letters", rect(-10, 12, 76, 100), 100, true},
        {"a swatch a little specked", rect(-10, 12, 76, 100), 92, true},
        {"a hollow box, a frame", rect(-10, 12, 76, 100), 40, false},
        {"a capital I: filled but thin", rect(4, 10, 72, 100), 100, false},
        {"a bullet or a dot: filled but small", rect(4, 12, 92, 100), 100, false},
        {"a rule before the word: too long", rect(-80, 12, 90, 100), 100, false},
    };
    for (const Case& c : cases) {
        const InkedBoxes z = word_and_box(c.first, c.fill_percent);
        EXPECT_EQ(zn_legend_row(z.boxes, z.pixels), c.legend) << c.name;
    }
    EXPECT_FALSE(zn_legend_row({rect(0, 24, 76, 100)}, {576})) << "a swatch alone names nothing";
    EXPECT_FALSE(zn_legend_row(row("TxxTxTg"), {})) << "no pixel counts";
    EXPECT_FALSE(zn_legend_row(row("TxxTxTg"), std::vector<int>(7, 1000))) << "a filled letter is no swatch";
}

// Line art among a zone's letters: a word ("TxxTxTg" on a baseline at 100) and one more box.
TEST(LineArt, IsAThinStrokeBeyondTheLetters)
{
    struct Case {
        const char* name;
        vek_rect box;
        int fill_percent;
        bool art;
    };
    const std::vector<Case> cases = {
        {"a chart's curve, a tenth of its box inked", rect(200, 450, 120, 240), 10, true},
        {"two curves crossing", rect(200, 450, 120, 240), 18, true},
        {"a bar, filled", rect(200, 450, 120, 240), 90, false},
        {"a big letter, its strokes heavy", rect(200, 320, 120, 240), 35, false},
        {"a curve only three letters high", rect(200, 450, 120, 180), 10, false},
        {"a rule under the word", rect(0, 160, 110, 114), 100, false},
        {"a frame round the word", rect(0, 160, 60, 200), 8, false},
    };
    for (const Case& c : cases) {
        const InkedBoxes z = word_and_box(c.box, c.fill_percent);
        const std::vector<size_t> art = zn_line_art(z.boxes, z.pixels);
        EXPECT_EQ(art, c.art ? std::vector<size_t>{z.boxes.size() - 1} : std::vector<size_t>{}) << c.name;
    }
    EXPECT_TRUE(zn_line_art(row("TxxTxTg"), {}).empty()) << "no pixel counts";
    EXPECT_TRUE(zn_line_art({rect(200, 450, 120, 240)}, {3000}).empty()) << "a stroke with no letters to measure";
}

// Line art at [300, 500) x [260, 380) among a zone's rows of letters 20 high, each row given as
// the spans [x0, x1) of its letters (16 wide, 4 apart) standing on its foot.
TEST(LineArt, OverRowsOfPrintIsAMarkNotAChartsStrokes)
{
    struct Row {
        int foot;
        std::vector<std::pair<int, int>> spans;
    };
    struct Case {
        const char* name;
        std::vector<Row> rows;
        bool over_rows;
    };
    const std::vector<Case> cases = {
        {"a stamp's frame over a row's end, its letters up to it", {{320, {{40, 296}}}}, true},
        {"a row running through it, on both sides", {{330, {{40, 290}, {510, 700}}}}, true},
        {"a row inside its rows, nine tenths in it", {{300, {{310, 490}}}}, true},
        {"a chart's scale up its left side", {{280, {{240, 290}}}, {340, {{240, 290}}}, {375, {{260, 290}}}}, false},
        {"the years under the strokes", {{400, {{300, 500}}}}, false},
        {"a caption under it", {{430, {{40, 700}}}}, false},
        {"a row above it", {{230, {{40, 700}}}}, false},
        {"a column of text a gutter away", {{320, {{40, 240}}}}, false},
    };
    const vek_rect art_box = rect(300, 500, 260, 380);
    for (const Case& c : cases) {
        std::vector<vek_rect> ink;
        std::vector<size_t> starts, art;
        for (size_t k = 0; k < c.rows.size(); ++k) {
            starts.push_back(ink.size());
            if (k == 0) { // the art is in the first line, as the zone's lines give it
                art.push_back(ink.size());
                ink.push_back(art_box);
            }
            for (const auto& [x0, x1] : c.rows[k].spans)
                for (int x = x0; x + 16 <= x1; x += 20)
                    ink.push_back(rect(x, x + 16, c.rows[k].foot - 20, c.rows[k].foot));
        }
        EXPECT_EQ(zn_mark_over_rows(ink, starts, art), c.over_rows) << c.name;
    }
    EXPECT_FALSE(zn_mark_over_rows({art_box}, {0}, {})) << "no art";
    EXPECT_FALSE(zn_mark_over_rows({art_box}, {0}, {0})) << "the art alone";
}

TEST(DrawingFigure, IsFigureSizedOneWayAndHalfOfItTheOther)
{
    const struct {
        const char* name;
        vek_rect box;
        bool figure;
    } cases[] = {
        {"a chart with its axes", rect(0, 340, 0, 200), true},
        {"a chart's curve alone, its axes taken for rules", rect(0, 210, 0, 74), true},
        {"the curve standing up", rect(0, 74, 0, 210), true},
        {"a rule", rect(0, 400, 0, 8), false},
        {"a short thick rule", rect(0, 300, 0, 40), false},
        {"a mark the size of a letter", rect(0, 60, 0, 60), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zn_drawing_figure(c.box, 86), c.figure) << c.name;
}

// A chart framed at [300, 600) x [200, 400), its years in a row at [300, 600) x [410, 430), and a
// line under them: `shape` as in row(), moved by (dx, dy) from its baseline at 100.
TEST(AxisTitle, IsOneWordCentredUnderTheLabels)
{
    const vek_rect frame = rect(300, 600, 200, 400), years = rect(300, 600, 410, 430);
    struct Case {
        const char* name;
        std::string shape;
        int dx, dy;
        bool title;
    };
    const std::vector<Case> cases = {
        {"a word centred under the years", "xTxTTx", 400, 364, true},
        {"a word a little off the middle", "xTxTTx", 340, 364, true},
        {"two words: a caption", "TxxTxx xx", 380, 364, false},
        {"a word under the frame's left edge", "xTxTTx", 290, 364, false},
        {"a word two lines under the years", "xTxTTx", 400, 420, false},
        {"a word over the years, on the chart", "xTxTTx", 400, 260, false},
    };
    for (const Case& c : cases) {
        std::vector<vek_rect> ink = row(c.shape);
        for (vek_rect& b : ink)
            b = rect(b.x0 + c.dx, b.x1 + c.dx, b.y0 + c.dy, b.y1 + c.dy);
        vek_rect line = ink[0];
        for (const vek_rect& b : ink)
            line = rect(std::min(line.x0, b.x0), std::max(line.x1, b.x1), std::min(line.y0, b.y0), std::max(line.y1, b.y1));
        EXPECT_EQ(zn_axis_title(line, ink, {years}, {frame}), c.title) << c.name;
        EXPECT_FALSE(zn_axis_title(line, ink, {}, {frame})) << c.name << ": no labels over it";
    }
    EXPECT_FALSE(zn_axis_title(rect(400, 460, 440, 468), {}, {years}, {frame})) << "no ink";
}

// A bar toned 114 at [200, 400) x [300, 500) on paper; what is painted over it, and the ink box
// the black-and-white page shows there.
TEST(TintEdge, IsTheBlurredEdgeOfATintNotARuleDrawnThere)
{
    constexpr int BAR = 114, BLUR = 142;
    struct Case {
        const char* name;
        vek_rect paint;
        int level;
        vek_rect box;
        bool edge;
    };
    const std::vector<Case> cases = {
        {"the bar's blurred top", rect(200, 400, 300, 301), BLUR, rect(200, 400, 300, 303), true},
        {"the bar's top, no blur", rect(200, 400, 300, 301), BAR, rect(200, 400, 300, 303), true},
        {"the bar's blurred left side", rect(200, 201, 300, 500), BLUR, rect(200, 203, 300, 500), true},
        {"a black rule on the bar's top", rect(200, 400, 300, 303), 0, rect(200, 400, 300, 303), false},
        {"a black rule on the paper", rect(200, 400, 100, 103), 0, rect(200, 400, 100, 103), false},
        {"a rule inside the bar", rect(200, 400, 400, 403), BLUR, rect(200, 400, 400, 403), false},
        {"a short dash at the bar's top", rect(200, 212, 300, 303), BLUR, rect(200, 212, 300, 303), false},
        {"a box past the picture", rect(200, 400, 300, 301), BLUR, rect(700, 900, 300, 303), false},
    };
    for (const Case& c : cases) {
        Page p;
        p.paint(200, 400, 300, 500, BAR);
        p.paint(c.paint.x0, c.paint.x1, c.paint.y0, c.paint.y1, c.level);
        EXPECT_EQ(zn_tint_edge(p.grey.data(), W, H, c.box), c.edge) << c.name;
    }
    EXPECT_FALSE(zn_tint_edge(nullptr, W, H, rect(200, 400, 300, 303))) << "no grey picture";
}

// A chart framed at [300, 600) x [200, 400) with rows 20 high around it.
TEST(LabelRows, CountsTheRowsThatAreNotTheScalesFoot)
{
    const std::vector<vek_rect> chart = {rect(300, 600, 200, 400)};
    struct Case {
        const char* name;
        std::vector<vek_rect> rows;
        int counted;
    };
    const std::vector<Case> cases = {
        {"years under the axis and the axis's title", {rect(310, 590, 404, 424), rect(420, 480, 430, 450)}, 2},
        {"the scale's zero at the axis's foot, then the years and the title",
         {rect(282, 296, 388, 412), rect(310, 590, 404, 424), rect(420, 480, 430, 450)},
         2},
        {"a zero level with the frame but far to its left", {rect(100, 114, 388, 412), rect(310, 590, 404, 424)}, 2},
        {"a row wholly under the frame", {rect(282, 296, 402, 422)}, 1},
        {"a row beside the frame's middle", {rect(610, 680, 290, 310)}, 0},
        {"no rows", {}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zn_label_rows(c.rows, chart), c.counted) << c.name;
    EXPECT_EQ(zn_label_rows({rect(282, 296, 388, 412)}, {}), 1) << "no figure: every row counts";
}

// A figure painted at [300, 600) x [200, 400), framed by its axes at [280, 600) x [200, 410), and
// rows 20 high about it.
TEST(FigureLabels, RowsRunningOnPastAFigureAreThePagesText)
{
    const std::vector<vek_rect> figures{rect(300, 600, 200, 400)}, framed{rect(280, 600, 200, 410)};
    struct Case {
        const char* name;
        vek_rect rows;
        int lines;
        bool past;
    };
    const std::vector<Case> cases = {
        {"a receipt's total under a stamp, running on to the strip's edge", rect(280, 900, 420, 440), 1, true},
        {"two rows of totals so", rect(280, 900, 420, 460), 2, true},
        {"the years under the bars", rect(300, 600, 415, 435), 1, false},
        {"the years reaching a little past the last bar", rect(290, 640, 415, 435), 1, false},
        {"a scale up its axis", rect(230, 275, 250, 270), 1, false},
        {"a row far from it", rect(0, 900, 700, 720), 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zn_runs_past_figures(c.rows, c.lines, figures, framed), c.past) << c.name;
    EXPECT_FALSE(zn_runs_past_figures(rect(280, 900, 420, 440), 1, {}, {})) << "no figure";
}

// A painted region at [300, 500) x [200, 400), lines of print 30 high about it.
TEST(OverPrint, IsPrintRunningThroughAMarkNotAChartsLabels)
{
    const vek_rect mark = rect(300, 500, 200, 400);
    struct Case {
        const char* name;
        std::vector<vek_rect> lines;
        bool over_print;
    };
    const std::vector<Case> cases = {
        {"a receipt's lines through a stamp", {rect(40, 900, 220, 250), rect(40, 900, 300, 330)}, true},
        {"lines ending at its left edge, the rest lost with its strokes",
         {rect(40, 310, 190, 220), rect(40, 290, 300, 330)},
         true},
        {"prices beside it on its right", {rect(490, 700, 250, 280), rect(510, 700, 350, 380)}, true},
        {"one line only", {rect(40, 900, 220, 250)}, false},
        {"a chart's scale up its left side", {rect(230, 290, 210, 240), rect(230, 290, 300, 330), rect(230, 290, 370, 400)},
         false},
        {"the years under the chart", {rect(300, 500, 405, 435), rect(300, 500, 440, 470)}, false},
        {"a column of text a gutter away", {rect(40, 250, 220, 250), rect(40, 250, 300, 330)}, false},
        {"lines above and below its rows", {rect(40, 900, 100, 130), rect(40, 900, 450, 480)}, false},
        // A stamp over a rule that spans the strip: the prices at the strip's right edge stand
        // inside it, the labels beside them lost with its strokes.
        {"prices standing inside it", {rect(380, 505, 250, 280), rect(400, 505, 350, 380)}, true},
        {"one price inside it", {rect(380, 505, 250, 280)}, false},
        {"a chart's short value labels inside it", {rect(320, 370, 250, 280), rect(420, 470, 300, 330)}, false},
        {"a caption under it, reaching into its foot", {rect(300, 480, 390, 420), rect(300, 480, 425, 455)}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zn_over_print(mark, c.lines), c.over_print) << c.name;
}

// Boxes 60 high standing on y = 300 from x = 100: `count` of them `width` wide, `gap` apart.
std::vector<vek_rect> row_of(int count, int width, int gap, int height = 60)
{
    std::vector<vek_rect> boxes;
    for (int i = 0; i < count; ++i)
        boxes.push_back(rect(100 + i * (width + gap), 100 + i * (width + gap) + width, 300 - height, 300));
    return boxes;
}

TEST(BarRow, TellsABarcodesBarsFromLetters)
{
    std::vector<vek_rect> barcode;
    for (int i = 0, x = 100; i < 40; ++i) { // bars one to three modules of 4 wide
        const int w = 4 * (1 + i * 7 % 3);
        barcode.push_back(rect(x, x + w, 240, 300));
        x += w + 4 * (1 + i % 2);
    }
    std::vector<vek_rect> letters = row_of(20, 36, 8);
    letters[3] = letters[9] = rect(letters[3].x0, letters[3].x0 + 8, 240, 300); // an "l", an "I" among them
    std::vector<vek_rect> small_letters = row_of(12, 30, 6, 40);
    for (size_t i = 0; i < small_letters.size(); i += 3)
        small_letters[i].y0 = 240;
    std::vector<vek_rect> bars_and_digits = barcode;
    for (int i = 0; i < 13; ++i) // the digits printed under its bars, zoned with them
        bars_and_digits.push_back(rect(100 + 30 * i, 124 + 30 * i, 310, 340));
    struct Case {
        const char* name;
        std::vector<vek_rect> boxes;
        bool bars;
    };
    const std::vector<Case> cases = {
        {"a barcode's bars", barcode, true},
        {"eleven bars: too few to tell", row_of(11, 6, 6), false},
        {"capitals, an l and an I among them", letters, false},
        {"small and tall letters", small_letters, false},
        {"a chart's bars, wide", row_of(12, 40, 40), false},
        {"bars with the digits printed under them", bars_and_digits, false},
        {"no boxes", {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zn_bar_row(c.boxes), c.bars) << c.name;
}

} // namespace
