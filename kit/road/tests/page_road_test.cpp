// The page road's choices on small pages made here: which 1-bit pages are read as grey, which
// grounds as negatives, which skews levelled, and when a page is taken as upright or turned.
#include "page_road.h"
#include "road_turn.h"
#include "page_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace common;
using namespace common::test_pages;
using namespace road;

namespace {

// Only a 1-bit page below the engine's working resolution is read as grey: a grey page is
// enlarged by the engine anyway, a 1-bit page at 300 dpi and more is zoned as its bits, and so is
// a fax's, whose rows the stretch to square pixels repeated.
TEST(PageRoad, OnlyALowResolutionBilevelPageIsReadAsGrey)
{
    const struct {
        int dpi;
        bool bilevel, grey;
    } cases[] = {
        {100, true, true}, {150, true, true}, {200, true, true}, {289, true, true},
        {290, true, false}, {300, true, false}, {600, true, false}, {0, true, false}, {200, false, false},
    };
    for (const auto& c : cases) {
        PagePixels p = lined_page(64, 80, c.dpi);
        if (c.bilevel)
            p = bilevel_of(p);
        EXPECT_EQ(read_bits_as_grey(p), c.grey) << c.dpi << (c.bilevel ? " dpi, 1 bit" : " dpi, grey");
    }
    // A fax's 200 x 100 dpi stretched to square pixels stays bits.
    PagePixels fax = bilevel_of(lined_page(64, 40, 200));
    ASSERT_EQ(make_pixels_square(fax, 200, 100, PageLimits{32767, 75000000}), SquarePixels::Stretched);
    EXPECT_TRUE(fax.stretched);
    EXPECT_FALSE(read_bits_as_grey(fax));
}

TEST(PageRoad, ADarkGroundIsReadAsItsNegative)
{
    for (const bool bilevel : {false, true}) {
        PagePixels light = lined_page(201, 120, 300);
        if (bilevel)
            light = bilevel_of(light);
        PagePixels kept = light;
        EXPECT_FALSE(invert_dark_ground(kept)) << bilevel;
        EXPECT_EQ(kept.pixels, light.pixels) << bilevel;
        PagePixels dark = light; // its negative, light bars on a dark ground
        for (int y = 0; y < dark.height; ++y)
            for (int x = 0; x < dark.width; ++x) {
                if (bilevel)
                    dark.pixels[size_t(y) * size_t(dark.bytes_per_row) + size_t(x / 8)] ^= uint8_t(0x80 >> (x % 8));
                else
                    dark.pixels[size_t(y) * size_t(dark.width) + size_t(x)] ^= 0xFF;
            }
        EXPECT_TRUE(invert_dark_ground(dark)) << bilevel;
        EXPECT_EQ(dark.pixels, light.pixels) << bilevel; // the row's bits past its last pixel white too
    }
}

// Only a page printed in faint ink (a faded receipt's, pale ink on grey paper) is stretched from
// its ink to its paper: a page of black print (on white or grey paper), a strip of black print on
// a larger white sheet, a blank page and a 1-bit page are left as they are; a faint page with a
// black heading is faint all the same. A picture of one line is faint only as on white paper: a
// pale line on a grey ground (cut loosely, as a camera's) is left, a faint one on white is not.
TEST(PageRoad, OnlyAPageOfFaintInkIsStretched)
{
    // A 400 x 600 page of `paper` with bars of `ink` (lines of letters) within [x0, x1) x [y0, y1),
    // a black heading's bar on top when `heading`, on a white sheet outside that box.
    const auto page = [](int paper, int ink, bool heading, int x0, int x1, int y0, int y1) {
        PagePixels p;
        p.width = 400, p.height = 600, p.dpi = 200;
        p.pixels.assign(size_t(p.width) * size_t(p.height), 255);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const bool letters = y % 24 >= 12 && y % 24 < 20 && x % 7 < 4 && x > x0 + 10 && x < x1 - 10;
                p.pixels[size_t(y) * 400 + size_t(x)] =
                    uint8_t(!letters ? paper : heading && y < y0 + 24 ? 10 : ink);
            }
        return p;
    };
    // A 400 x 48 picture of `paper` with one line of `ink` letters across rows 18 to 30, its
    // margins as tall as a camera's line has them.
    const auto line = [](int paper, int ink) {
        PagePixels p;
        p.width = 400, p.height = 48, p.dpi = 300;
        p.pixels.assign(size_t(p.width) * size_t(p.height), uint8_t(paper));
        for (int y = 18; y < 30; ++y)
            for (int x = 10; x < 390; ++x)
                if (x % 7 < 4)
                    p.pixels[size_t(y) * 400 + size_t(x)] = uint8_t(ink);
        return p;
    };
    struct Case {
        const char* name;
        PagePixels page;
        bool stretched;
    };
    std::vector<Case> cases = {
        {"faint ink on a receipt", page(240, 170, false, 0, 400, 0, 600), true},
        {"faint ink under a black heading", page(240, 170, true, 0, 400, 0, 600), true},
        {"pale ink on grey paper", page(188, 130, false, 0, 400, 0, 600), true},
        {"black print", page(240, 30, false, 0, 400, 0, 600), false},
        {"black print on grey paper", page(188, 30, false, 0, 400, 0, 600), false},
        {"a strip of black print on a white sheet", page(238, 30, false, 150, 230, 100, 400), false},
        {"a blank page", page(240, 240, false, 0, 400, 0, 600), false},
        {"a line of pale ink on grey paper", line(188, 130), false},
        {"a line of faint ink on white paper", line(250, 170), true},
    };
    PagePixels bits = bilevel_of(page(240, 30, false, 0, 400, 0, 600));
    cases.push_back({"a 1-bit page", bits, false});
    for (Case& c : cases) {
        const std::vector<uint8_t> before = c.page.pixels;
        EXPECT_EQ(stretch_faint_ink(c.page), c.stretched) << c.name;
        if (!c.stretched) {
            EXPECT_EQ(c.page.pixels, before) << c.name;
            continue;
        }
        // The letters come out dark and the paper white.
        const int letter_row = c.page.height == 48 ? 24 : 38;
        const uint8_t letter = c.page.pixels[size_t(letter_row) * 400 + 203],
                      paper = c.page.pixels[size_t(2) * 400 + 203];
        EXPECT_LT(letter, 60) << c.name;
        EXPECT_GT(paper, 240) << c.name;
    }
}

// A line cut tight from heavy print is a third to two thirds ink: given as one line, its negative
// is read as light letters on a dark ground, where a page needs seven tenths of dark; the
// line itself, its edge paper, is kept, however heavy its ink.
TEST(PageRoad, ALineOnADarkGroundIsReadAsItsNegative)
{
    struct Case {
        const char* what;
        int stroke, gap; // columns of ink and of paper between them, in the line's middle rows
        bool negative, inverted;
    };
    const std::vector<Case> cases = {
        {"light print, its negative", 2, 6, true, true},
        {"heavy print cut tight, its negative (60 % dark)", 3, 3, true, true},
        {"heavy print cut tight", 3, 3, false, false},
        {"ink over half the line, its paper at the edge", 5, 2, false, false},
    };
    for (const bool bilevel : {false, true})
        for (const Case& c : cases) {
            PagePixels line;
            line.width = 240, line.height = 30, line.dpi = 300;
            line.pixels.assign(size_t(line.width) * size_t(line.height), 235);
            for (int y = 3; y < line.height - 3; ++y)
                for (int x = 2; x < line.width - 2; ++x)
                    if (x % (c.stroke + c.gap) < c.stroke)
                        line.pixels[size_t(y) * size_t(line.width) + size_t(x)] = 25;
            if (bilevel)
                line = bilevel_of(line);
            if (c.negative) // grey levels or bits (the rows are whole bytes) reversed
                for (uint8_t& v : line.pixels)
                    v = uint8_t(255 - v);
            PagePixels page = line;
            EXPECT_EQ(invert_dark_ground(line, true), c.inverted) << c.what << " " << bilevel;
            EXPECT_FALSE(c.negative && c.stroke == 3 && invert_dark_ground(page)) << c.what << " " << bilevel;
        }
}

TEST(PageRoad, OnlyALargeSkewIsLevelled)
{
    const PageLimits roomy{32767, int64_t(1) << 30};
    for (const double degrees : {0.0, 2.0, 6.0, -8.0}) {
        PagePixels straight = lined_page(900, 900, 150);
        PagePixels p = straight;
        // The page skewed by `degrees` about its centre, its lines rising to the right.
        const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
        for (int y = 0; y < 900; ++y)
            for (int x = 0; x < 900; ++x) {
                const double dx = x - 450.0, dy = y - 450.0;
                const int sx = int(std::lround(450 + dx * c - dy * s)), sy = int(std::lround(450 + dx * s + dy * c));
                p.pixels[size_t(y) * 900 + size_t(x)] =
                    sx < 0 || sy < 0 || sx >= 900 || sy >= 900 ? 255 : straight.pixels[size_t(sy) * 900 + size_t(sx)];
            }
        EXPECT_NEAR(page_skew_degrees(p), degrees, 0.5) << degrees;
        const double levelled = level_large_skew(p, roomy);
        if (std::abs(degrees) < 4) {
            EXPECT_EQ(levelled, 0.0) << degrees;
            EXPECT_EQ(p.width, 900) << degrees;
        } else {
            EXPECT_NEAR(levelled, degrees, 0.5) << degrees;
            EXPECT_GT(p.width, 900) << degrees;
            EXPECT_NEAR(page_skew_degrees(p), 0.0, 0.5) << degrees;
        }
    }
}

// A camera's page straightened (or a screenshot) declaring 72 dpi while its soft letters stand at
// twice that: the paper around a map cell is looked for beyond the strokes, or a cell inside a
// blurred stroke finds none and the map holds a few stray cells whose lines lie at any angle.
// The engine's answers as a table: what it says of the page as given and of it turned.
// A black and white page of `lines` lines of letters 9 pixels wide, 3 apart: the small letters'
// band 14 rows high, every letter marked in `tall` rising 10 rows over it, every one in `deep`
// going 8 rows under it (a letter's number along the line taken modulo their length). A blurred
// capture's letters spread into the `blur` rows along each edge of the band, a third inked. Every
// letter marked in `accented` bears an accent 6 rows high and 5 wide (a large heading's, as thick as a line), `lift` blank rows over the
// band; every line may have a rule 2 rows thick `rule` rows under it (0: none).
PagePixels lettered_page(int width, int height, int lines, const std::string& tall, const std::string& deep,
                         int blur = 0, const std::string& accented = "0", int lift = 0, int rule = 0)
{
    PagePixels p;
    p.width = width, p.height = height, p.dpi = 300, p.bilevel = true;
    p.bytes_per_row = bilevel_bytes_per_row(width);
    p.pixels.assign(size_t(p.bytes_per_row) * size_t(height), 0);
    constexpr int kLinePitch = 50, kCore = 14, kAscender = 10, kDescender = 8;
    for (int l = 0; l < lines; ++l) {
        const int base = 40 + l * kLinePitch; // the first row under the band
        for (int i = 0, x = 20; x + 9 < width - 20; ++i, x += 12) {
            const bool up = tall[size_t(i) % tall.size()] == '1', down = deep[size_t(i) % deep.size()] == '1';
            for (int y = base - kCore - (up ? kAscender : 0); y < base + (down ? kDescender : 0); ++y)
                for (int dx = 0; dx < 9; ++dx)
                    if (y < base - kCore || y >= base ? dx < 2 : dx < 2 || dx > 6 || y == base - kCore || y == base - 1)
                        set_black(p.pixels, p.bytes_per_row, x + dx, y);
            for (int k = 0; k < blur; ++k)
                for (int dx = 0; dx < 9; dx += 3) {
                    set_black(p.pixels, p.bytes_per_row, x + dx, base - kCore - 1 - k);
                    set_black(p.pixels, p.bytes_per_row, x + dx, base + k);
                }
            if (accented[size_t(i) % accented.size()] == '1')
                for (int y = base - kCore - lift - 6; y < base - kCore - lift; ++y)
                    for (int dx = 2; dx < 7; ++dx)
                        set_black(p.pixels, p.bytes_per_row, x + dx, y);
        }
        if (rule > 0)
            for (int y = base + rule; y < base + rule + 2; ++y)
                for (int x = 20; x < width - 20; ++x)
                    set_black(p.pixels, p.bytes_per_row, x, y);
    }
    return p;
}

// A fixed-pitch page of `lines` lines: every letter a stem 6 columns wide through the small
// letters' band, every third one rising 10 rows over it, with a foot one column wide and one row
// high on the stem's left (a slab serif). The columns of letters stand in bands as lines do, the
// feet on one side of each.
PagePixels pitched_page(int width, int height, int lines)
{
    PagePixels p;
    p.width = width, p.height = height, p.dpi = 300, p.bilevel = true;
    p.bytes_per_row = bilevel_bytes_per_row(width);
    p.pixels.assign(size_t(p.bytes_per_row) * size_t(height), 0);
    constexpr int kLinePitch = 50, kCore = 14, kAscender = 10;
    for (int l = 0; l < lines; ++l) {
        const int base = 40 + l * kLinePitch;
        for (int i = 0, x = 20; x + 12 < width - 20; ++i, x += 12) {
            for (int y = base - kCore - (i % 3 == 0 ? kAscender : 0); y < base; ++y)
                for (int dx = 3; dx < 9; ++dx)
                    set_black(p.pixels, p.bytes_per_row, x + dx, y);
            set_black(p.pixels, p.bytes_per_row, x + 2, base - 1);
        }
    }
    return p;
}

// The page turned upside down, or a quarter turn (clockwise) onto its side.
PagePixels turned(const PagePixels& p, int quarters)
{
    PagePixels t = p;
    t.width = quarters % 2 ? p.height : p.width, t.height = quarters % 2 ? p.width : p.height;
    t.bytes_per_row = bilevel_bytes_per_row(t.width);
    t.pixels.assign(size_t(t.bytes_per_row) * size_t(t.height), 0);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (black_at(p.pixels, p.bytes_per_row, x, y)) {
                if (quarters == 2)
                    set_black(t.pixels, t.bytes_per_row, p.width - 1 - x, p.height - 1 - y);
                else
                    set_black(t.pixels, t.bytes_per_row, p.height - 1 - y, x);
            }
    return t;
}

bool plainly_upright(const PagePixels& p)
{
    return plainly_upright_latin(p.pixels, p.width, p.height, p.bytes_per_row);
}

TEST(PageRoad, OnlyLinesStandingUprightArePlainlyUpright)
{
    // Letters of an English line: a third rise over the small letters, one in twelve goes under.
    const std::string tall = "0100110010", deep = "000000100000";
    struct Case {
        const char* what;
        PagePixels page;
        bool upright;
    } cases[] = {
        {"upright lines", lettered_page(900, 1200, 20, tall, deep), true},
        {"upside down", turned(lettered_page(900, 1200, 20, tall, deep), 2), false},
        {"on its side", turned(lettered_page(900, 1200, 20, tall, deep), 1), false},
        {"three lines are too few", lettered_page(900, 1200, 3, tall, deep), false},
        {"four lines, none upside down", lettered_page(900, 1200, 4, tall, deep), true},
        {"four lines upside down", turned(lettered_page(900, 1200, 4, tall, deep), 2), false},
        {"as much under the lines as over them", lettered_page(900, 1200, 20, "01", "10"), false},
        {"no letter rising or going under", lettered_page(900, 1200, 20, "0", "0"), false},
        {"a blank page", lettered_page(900, 1200, 0, tall, deep), false},
        // The blur's rows alone would weigh as much over the band as under it.
        {"a blurred capture's lines", lettered_page(900, 1200, 20, tall, deep, 4), true},
        {"a blurred capture upside down", turned(lettered_page(900, 1200, 20, tall, deep, 4), 2), false},
        // A large heading's accents, split off its letters by blank rows, are still over them.
        {"accents lifted off their letters", lettered_page(900, 1200, 5, "0", "0", 0, "0010", 3), true},
        {"lifted accents upside down", turned(lettered_page(900, 1200, 5, "0", "0", 0, "0010", 3), 2), false},
        {"accents lifted as far as the letters are high", lettered_page(900, 1200, 5, "0", "0", 0, "0010", 8), false},
        // A rule under each line is no piece of it: the lines are as upright as without it.
        {"a rule under every line", lettered_page(900, 1200, 20, tall, deep, 0, "0", 0, 10), true},
        {"a rule under every line, upside down", turned(lettered_page(900, 1200, 20, tall, deep, 0, "0", 0, 10), 2), false},
        // Turned a quarter, a fixed-pitch page's columns of letters vote as upright lines; so do
        // its lines across them, and the page is no plain case either way up.
        {"fixed pitch on its side", turned(pitched_page(900, 1200, 20), 1), false},
        {"fixed pitch on its other side", turned(turned(pitched_page(900, 1200, 20), 1), 2), false},
        {"fixed pitch whose columns vote too", pitched_page(900, 1200, 20), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plainly_upright(c.page), c.upright) << c.what;
}

// The page and the page turned upside down drawn over each other.
PagePixels with_upside_down(const PagePixels& p)
{
    PagePixels both = turned(p, 2);
    for (size_t i = 0; i < both.pixels.size(); ++i)
        both.pixels[i] |= p.pixels[i];
    return both;
}

TEST(PageRoad, OnlyLinesMarkedOverTheirLettersArePlainlyUprightByMarks)
{
    // Greek or Cyrillic lines: as much rises over the small letters as goes under them, and the
    // ink tells nothing; the accents standing clear over the letters tell.
    const std::string even_up = "01", even_down = "10", accents = "0010";
    struct Case {
        const char* what;
        PagePixels page;
        bool upright;
    } cases[] = {
        {"accents clear over three lines", lettered_page(900, 1200, 3, even_up, even_down, 0, accents, 2), true},
        {"accents clear over twenty lines", lettered_page(900, 1200, 20, even_up, even_down, 0, accents, 2), true},
        {"three accented lines upside down", turned(lettered_page(900, 1200, 3, even_up, even_down, 0, accents, 2), 2), false},
        {"twenty accented lines upside down", turned(lettered_page(900, 1200, 20, even_up, even_down, 0, accents, 2), 2), false},
        {"accented lines on their side", turned(lettered_page(900, 1200, 20, even_up, even_down, 0, accents, 2), 1), false},
        {"accented lines on their other side", turned(lettered_page(900, 1200, 20, even_up, even_down, 0, accents, 2), 3), false},
        {"two accented lines are too few", lettered_page(900, 1200, 2, even_up, even_down, 0, accents, 2), false},
        // An accent joined to its letter is a part of it, as an ascender is.
        {"accents touching their letters", lettered_page(900, 1200, 20, even_up, even_down, 0, accents, 0), false},
        {"no accents", lettered_page(900, 1200, 20, "0100110010", "000000100000"), false},
        // Upside down over upright: marks over and under every line.
        {"marks over and under the lines", with_upside_down(lettered_page(900, 1200, 10, even_up, even_down, 0, accents, 2)), false},
        // A rule under each line is as wide as many letters: no mark.
        {"a rule under every accented line", lettered_page(900, 1200, 20, even_up, even_down, 0, accents, 2, 10), true},
        {"a blank page", lettered_page(900, 1200, 0, even_up, even_down), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plainly_upright_by_marks(c.page.pixels, c.page.width, c.page.height, c.page.bytes_per_row), c.upright)
            << c.what;
    const PagePixels p = lettered_page(900, 1200, 3, even_up, even_down, 0, accents, 2);
    EXPECT_FALSE(plainly_upright_by_marks(p.pixels, p.width, p.height, p.width / 8 - 1));
    EXPECT_FALSE(plainly_upright_by_marks(std::vector<uint8_t>(p.pixels.begin(), p.pixels.end() - 1), p.width, p.height,
                                          p.bytes_per_row));
    EXPECT_FALSE(plainly_upright_by_marks(p.pixels, 0, p.height, p.bytes_per_row));
}

TEST(PageRoad, PlainlyUprightReadsOnlyThePagesOwnBits)
{
    // The rows' padding past the page's width is no ink: set whole, it makes no line.
    PagePixels padded = lettered_page(901, 1200, 20, "0100110010", "000000100000");
    PagePixels padding_only = lettered_page(901, 1200, 0, "0", "0");
    for (PagePixels* p : {&padded, &padding_only})
        for (int y = 0; y < p->height; y += 3)
            for (int b = p->width / 8; b < p->bytes_per_row; ++b)
                p->pixels[size_t(y) * size_t(p->bytes_per_row) + size_t(b)] |= uint8_t(0xFF >> (b == p->width / 8 ? p->width % 8 : 0));
    EXPECT_TRUE(plainly_upright(padded));
    EXPECT_FALSE(plainly_upright(padding_only));
    // Rows shorter than the width, or fewer bytes than the rows, are no page.
    const PagePixels p = lettered_page(900, 1200, 20, "0100110010", "000000100000");
    EXPECT_FALSE(plainly_upright_latin(p.pixels, p.width, p.height, p.width / 8 - 1));
    EXPECT_FALSE(plainly_upright_latin(std::vector<uint8_t>(p.pixels.begin(), p.pixels.end() - 1), p.width, p.height,
                                       p.bytes_per_row));
    EXPECT_FALSE(plainly_upright_latin(p.pixels, 0, p.height, p.bytes_per_row));
}

// A grey lined page 900 x 1200 with a mark in its top left corner: where the mark lies tells a
// made-up engine how the page lies.
PagePixels marked_page(int dpi)
{
    PagePixels p = lined_page(900, 1200, dpi);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 40; ++x)
            p.pixels[size_t(y) * 900 + size_t(x)] = 0;
    return p;
}

// A page scanned at 150 dpi whose turn the engine finds unsurely is judged again at twice its
// size (grey or bits, the ink doubled each way), and turned where the engine is sure there; a
// page at 300 dpi with the same unsure finding is left as it is, asked once.
TEST(PageRoad, ASmallPagesUnsureTurnIsJudgedAtTwiceItsSize)
{
    const auto black_count = [](const std::vector<uint8_t>& bits, int w, int h, int bpr) {
        long n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                n += black_at(bits, bpr, x, y);
        return n;
    };
    for (const bool bits : {false, true}) {
        for (const int dpi : {150, 300}) {
            PagePixels p = marked_page(dpi); // its mark at the top right once turned
            if (bits)
                p = bilevel_of(p);
            std::vector<std::pair<int, int>> sizes;
            std::vector<long> ink;
            const OrientationFinder find = [&](const std::vector<uint8_t>& b, int w, int h, int bpr, FoundOrientation& f) {
                sizes.push_back({ w, h });
                ink.push_back(black_count(b, w, h, bpr));
                const bool large = w >= 1800 || h >= 1800, turned = w > h;
                const bool upright = turned && black_at(b, bpr, w - 4, 3);
                f = upright ? FoundOrientation { 1, 0, 0.9 } : turned ? FoundOrientation { 1, 2, 0.9 }
                    : large ? FoundOrientation { 1, 1, 0.9 } : FoundOrientation { 1, 1, 0.2 };
                return true;
            };
            const int quarters = turn_upright(p, find);
            const std::string what = std::string(bits ? "bits" : "grey") + " at " + std::to_string(dpi) + " dpi";
            if (dpi == 300) {
                EXPECT_EQ(quarters, 0) << what;
                EXPECT_EQ(sizes.size(), 1u) << what;
                continue;
            }
            EXPECT_EQ(quarters, 1) << what;
            ASSERT_GE(sizes.size(), 2u) << what;
            EXPECT_EQ(sizes[1], std::make_pair(1800, 2400)) << what;
            EXPECT_EQ(ink[1], 4 * ink[0]) << what;
            EXPECT_EQ(p.width, 1200) << what;
        }
    }
}

// A small page asked again doubled is the page's pixels each repeated two by two, whatever its
// sides (odd or even) and its grey: the grey page's cut at Otsu's level (the same level: every
// grey four times as often) and a black and white page's bits are what the engine was asked at
// the page's own size, doubled bit for bit, in rows of whole words. A pixel out of place moves
// the letters the engine judges.
TEST(PageRoad, TheDoubledPageRepeatsEveryPixelTwoByTwo)
{
    // At 20 dpi a page of 30 pixels a side is a page, not one line, and small enough to be asked again.
    const std::pair<int, int> sides[] = {{31, 31}, {31, 92}, {45, 120}, {130, 257}, {257, 130}, {301, 300}};
    uint32_t seed = 7;
    for (const bool bits : {false, true})
    for (const auto& [w, h] : sides) {
        PagePixels p;
        p.width = w, p.height = h, p.dpi = 20;
        p.pixels.resize(size_t(w) * size_t(h));
        for (uint8_t& v : p.pixels)
            v = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
        if (bits) {
            p = bilevel_of(p);
            for (int y = 0; y < h; ++y) // a scanner's rows may end in set bits past the width
                for (int x = w; x < 8 * p.bytes_per_row; ++x)
                    set_black(p.pixels, p.bytes_per_row, x, y);
        }
        struct Asked {
            std::vector<uint8_t> bits;
            int width, height, bytes_per_row;
        };
        std::vector<Asked> asked;
        const OrientationFinder find = [&](const std::vector<uint8_t>& b, int bw, int bh, int bpr, FoundOrientation& f) {
            asked.push_back({b, bw, bh, bpr});
            f = FoundOrientation{1, 0, 0.2}; // unsure at either size: the page stays as it lies
            return true;
        };
        turn_upright(p, find);
        const std::string what = std::string(bits ? "bits " : "grey ") + std::to_string(w) + " x " + std::to_string(h);
        ASSERT_EQ(asked.size(), 2u) << what;
        const Asked &own = asked[0], &twice = asked[1];
        ASSERT_EQ(std::make_pair(twice.width, twice.height), std::make_pair(2 * w, 2 * h)) << what;
        ASSERT_EQ(twice.bytes_per_row, bilevel_bytes_per_row(2 * w)) << what;
        ASSERT_EQ(twice.bits.size(), size_t(twice.bytes_per_row) * size_t(2 * h)) << what;
        long wrong = 0, black = 0;
        for (int y = 0; y < 2 * h; ++y)
            for (int x = 0; x < 2 * w; ++x) {
                const bool b = black_at(twice.bits, twice.bytes_per_row, x, y);
                black += b;
                wrong += b != black_at(own.bits, own.bytes_per_row, x / 2, y / 2);
            }
        long past = 0;
        for (int y = 0; y < 2 * h; ++y)
            for (int x = 2 * w; x < 8 * twice.bytes_per_row; ++x)
                past += black_at(twice.bits, twice.bytes_per_row, x, y);
        EXPECT_EQ(wrong, 0) << what;
        EXPECT_EQ(past, 0) << what;
        EXPECT_GT(black, 0) << what; // the cut holds ink to misplace
    }
}

// A page is small by its letters' resolution where that is known, whatever it declares (a
// camera's page declares 300 dpi, its letters about 120): there the engine's finding on the page
// doubled is taken where it names another turn surely and more surely than at the page's own
// size, and a turn is taken only where the engine tells the page upright from upside down.
TEST(PageRoad, APageOfSmallLettersIsJudgedDoubledToo)
{
    struct Case {
        const char* what;
        int letters_dpi;
        int lying; // quarter turns clockwise the drawn page is given
        FoundOrientation own; // the finding on the page as it lies, at its own size
        FoundOrientation doubled; // alphabet and confidence of the finding doubled (its turn the page's)
        int turned;
        bool axis_only = false; // the engine tells lines across from lines down, not their sense
    } cases[] = {
        {"small letters found upright, doubled on their side", 120, 1, {1, 0, 0.32}, {1, 0, 0.69}, 3},
        {"small letters found upright, doubled upside down", 120, 2, {1, 0, 0.32}, {1, 0, 0.69}, 2},
        {"letters of a scan at 300 dpi", 300, 1, {1, 0, 0.32}, {1, 0, 0.69}, 0},
        {"letters unknown: the declared 300 dpi holds", 0, 1, {1, 0, 0.32}, {1, 0, 0.69}, 0},
        {"doubled less sure", 120, 1, {1, 0, 0.9}, {1, 0, 0.6}, 0},
        {"doubled unsure", 120, 1, {1, 0, 0.32}, {1, 0, 0.1}, 0},
        {"doubled in a script the kit does not read", 120, 1, {1, 0, 0.32}, {4, 0, 0.9}, 0},
        {"the sense untold, the page turned to its head", 120, 1, {1, 1, 0.9}, {1, 0, 0.9}, 0, true},
        {"the sense untold, the page turned upright by chance", 120, 3, {1, 1, 0.9}, {1, 0, 0.9}, 0, true},
    };
    for (const Case& c : cases) {
        PagePixels p = marked_page(300);
        common::turn_clockwise(p, c.lying);
        int asked = 0;
        const OrientationFinder find = [&](const std::vector<uint8_t>& b, int w, int h, int bpr, FoundOrientation& f) {
            // The quarter turns clockwise that bring the mark to the top left.
            const int need = black_at(b, bpr, 3, 3) ? 0 : black_at(b, bpr, w - 4, 3) ? 3 : black_at(b, bpr, w - 4, h - 4) ? 2 : 1;
            const bool large = std::max(w, h) > 1200;
            if (asked++ == 0)
                f = c.own;
            else if (c.axis_only)
                f = {1, need % 2, 0.9};
            else if (large)
                f = {c.doubled.alphabet, need, c.doubled.confidence};
            else
                f = {1, need, 0.9};
            return true;
        };
        EXPECT_EQ(turn_upright(p, find, nullptr, c.letters_dpi), c.turned) << c.what;
        EXPECT_EQ(p.width, (c.lying + c.turned) % 2 ? 1200 : 900) << c.what;
    }
}

// A small page found surely at its own size is not asked again doubled: the engine is asked once
// about an upright page so found, and the doubled page's surer finding of another turn is taken
// only where the finding at its own size was under that.
TEST(PageRoad, AFindingSureAtItsOwnSizeIsNotAskedDoubled)
{
    struct Case {
        const char* what;
        FoundOrientation own;
        int asked, turned;
    } cases[] = {
        {"upright, sure", {1, 0, 0.95}, 1, 0},
        {"upright, just sure enough", {1, 0, 0.7}, 1, 0},
        {"upright, just under", {1, 0, 0.69}, 4, 3},
        {"upright, unsure", {1, 0, 0.4}, 4, 3},
        {"sure, but of a script the kit does not read", {4, 0, 0.95}, 4, 3},
    };
    for (const Case& c : cases) {
        PagePixels p = marked_page(300);
        common::turn_clockwise(p, 1);
        int asked = 0;
        const OrientationFinder find = [&](const std::vector<uint8_t>& b, int w, int h, int bpr, FoundOrientation& f) {
            const int need = black_at(b, bpr, 3, 3) ? 0 : black_at(b, bpr, w - 4, 3) ? 3 : black_at(b, bpr, w - 4, h - 4) ? 2 : 1;
            f = asked++ == 0 ? c.own : FoundOrientation{1, need, std::max(w, h) > 1200 ? 0.9 : 0.8};
            return true;
        };
        EXPECT_EQ(turn_upright(p, find, nullptr, 120), c.turned) << c.what;
        EXPECT_EQ(asked, c.asked) << c.what;
    }
}

// A small-lettered page too large to be asked again doubled (a receipt on an A4 sheet scanned at
// 600 dpi, its hairline letters measured at 120 dpi) keeps the engine's finding at its own size:
// the engine refuses a page beyond its area, and the refusal stopped the whole reading.
TEST(PageRoad, ASheetTooLargeToDoubleKeepsItsOwnSizesFinding)
{
    struct Case {
        const char* what;
        int width, height, asked;
    } cases[] = {
        {"an A4 sheet at 600 dpi", 4960, 7016, 1},
        {"doubled just within the engine's area", 4300, 4300, 2},
    };
    for (const Case& c : cases) {
        PagePixels p = lined_page(c.width, c.height, 600);
        int asked = 0;
        const OrientationFinder find = [&](const std::vector<uint8_t>&, int w, int h, int, FoundOrientation& f) {
            ++asked;
            if (double(w) * h > double(kEngineArea))
                throw RoadError(Fault::Recognition, "the page cannot be handed to the engine");
            f = FoundOrientation{1, 1, 0.2};
            return true;
        };
        int turned = -1;
        EXPECT_NO_THROW(turned = turn_upright(p, find, nullptr, 120)) << c.what;
        EXPECT_EQ(turned, 0) << c.what;
        EXPECT_EQ(asked, c.asked) << c.what;
    }
}

// An unsure finding is taken only where the page turned so plainly stands upright by its lines,
// told without the engine, which is asked once: a Latin page turned a quarter, its 1-bit copy
// found Cyrillic at 0.07.
TEST(PageRoad, AnUnsureTurnIsTakenWhereTheTurnedPagePlainlyStandsUpright)
{
    // The corners, clockwise from the top left: a mark drawn in the first tells how the page lies.
    enum Corner { TopLeft, TopRight, BottomRight, BottomLeft, Nowhere };
    struct Case {
        const char* what;
        FoundOrientation first;
        Corner upright_with_mark_at; // where the lines find the page upright
        int turned;
    } cases[] = {
        {"unsure of a quarter turn, the page turned so plainly upright", {3, 1, 0.07}, TopRight, 1},
        {"unsure of a half turn, the page turned so plainly upright", {1, 2, 0.1}, BottomRight, 2},
        {"unsure, the page turned so not plainly upright", {3, 1, 0.07}, Nowhere, 0},
        {"unsure of the side: the page turned the other way plainly upright", {3, 1, 0.07}, BottomLeft, 0},
        {"unsure of a script the kit does not read", {4, 1, 0.07}, TopRight, 0},
    };
    for (const bool bits : {false, true})
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + (bits ? ", bits" : ", grey");
            const auto drawn = [&] {
                PagePixels p = marked_page(300);
                return bits ? bilevel_of(p) : p;
            };
            int asked = 0, judged = 0;
            const OrientationFinder find = [&](const std::vector<uint8_t>&, int, int, int, FoundOrientation& f) {
                ++asked;
                f = c.first;
                return true;
            };
            const PlainlyUpright plain = [&](const std::vector<uint8_t>& b, int w, int h, int bpr) {
                ++judged;
                EXPECT_EQ(b.size(), size_t(bpr) * size_t(h)) << what;
                const Corner mark = black_at(b, bpr, 3, 3)         ? TopLeft
                    : black_at(b, bpr, w - 4, 3)                   ? TopRight
                    : black_at(b, bpr, w - 4, h - 4)               ? BottomRight
                    : black_at(b, bpr, 3, h - 4)                   ? BottomLeft
                                                                   : Nowhere;
                return mark != Nowhere && mark == c.upright_with_mark_at;
            };
            PagePixels p = drawn();
            EXPECT_EQ(turn_upright(p, find, plain), c.turned) << what;
            EXPECT_EQ(asked, 1) << what;
            EXPECT_LE(judged, 1) << what;
            EXPECT_EQ(p.width, c.turned % 2 ? 1200 : 900) << what;
            PagePixels again = drawn();
            EXPECT_EQ(turn_upright(again, find), 0) << what << ": without the lines' judgement";
        }
}

// Any picture but one of a lone line, a page or a strip of a few lines, is turned only where the
// engine is sure of its turn as it lies and finds it upright once turned; a picture of one line,
// along its rows or down its columns, grey or 1-bit, is never turned.
TEST(PageRoad, APageIsTurnedOnlyWhereTheEngineIsSureBothWays)
{
    struct Case {
        const char* what;
        int width, height;
        FoundOrientation first, second;
        int turned;
        int lying = 0; // quarter turns clockwise the drawn picture is given
        bool bits = false;
    } cases[] = {
        {"a Latin page a quarter turn", 900, 1200, {1, 1, 0.9}, {1, 0, 0.9}, 1},
        {"a Cyrillic page upside down", 900, 1200, {3, 2, 0.5}, {3, 0, 0.5}, 2},
        {"upright", 900, 1200, {1, 0, 0.9}, {1, 0, 0.9}, 0},
        {"unsure", 900, 1200, {1, 2, 0.1}, {1, 0, 0.9}, 0},
        {"a script the kit does not read", 900, 1200, {4, 2, 0.9}, {4, 0, 0.9}, 0},
        {"not upright once turned", 900, 1200, {1, 1, 0.9}, {1, 3, 0.9}, 0},
        {"upright once turned, but unsurely", 900, 1200, {1, 1, 0.9}, {1, 0, 0.1}, 0},
        // Short pictures as pages: sure both ways, they are turned; unsure, they are not.
        {"a strip of a few lines", 900, 200, {1, 2, 0.9}, {1, 0, 0.9}, 2},
        {"a strip of a few lines turned a quarter", 200, 900, {1, 3, 0.9}, {1, 0, 0.9}, 3},
        {"a strip of two lines", 900, 70, {1, 2, 0.9}, {1, 0, 0.9}, 2},
        {"a strip of two lines, 1-bit", 900, 70, {1, 2, 0.9}, {1, 0, 0.9}, 2, 0, true},
        {"a picture of one line", 900, 30, {1, 2, 0.9}, {1, 0, 0.9}, 0},
        {"a picture of one line, 1-bit", 900, 30, {1, 2, 0.9}, {1, 0, 0.9}, 0, 0, true},
        {"a picture of one line on its side", 900, 30, {1, 1, 0.9}, {1, 0, 0.9}, 0, 1},
        {"a picture of one line on its side, 1-bit", 900, 30, {1, 3, 0.9}, {1, 0, 0.9}, 0, 3, true},
        {"a picture under an inch and a half", 400, 400, {1, 2, 0.9}, {1, 0, 0.9}, 2},
        {"a strip found unsure", 900, 200, {1, 2, 0.1}, {1, 0, 0.9}, 0},
        {"a strip not upright once turned", 900, 200, {1, 2, 0.9}, {1, 2, 0.9}, 0},
    };
    for (const Case& c : cases) {
        PagePixels p = lined_page(c.width, c.height, 300);
        if (c.bits)
            p = bilevel_of(p);
        common::turn_clockwise(p, c.lying);
        const int width = p.width, height = p.height;
        int asked = 0;
        const OrientationFinder find = [&](const std::vector<uint8_t>& bits, int w, int h, int bpr, FoundOrientation& f) {
            EXPECT_EQ(bits.size(), size_t(bpr) * size_t(h)) << c.what;
            EXPECT_GE(bpr * 8, w) << c.what;
            f = asked++ ? c.second : c.first;
            return true;
        };
        EXPECT_EQ(turn_upright(p, find), c.turned) << c.what;
        const bool across = c.turned % 2 == 1;
        EXPECT_EQ(p.width, across ? height : width) << c.what;
    }
    PagePixels p = lined_page(900, 1200, 300);
    EXPECT_EQ(turn_upright(p, [](const std::vector<uint8_t>&, int, int, int, FoundOrientation&) { return false; }), 0);
    EXPECT_EQ(turn_upright(p, nullptr), 0);
}


// The road asks the engine first: a page whose lines weigh as upright (a table of figures upside
// down, its points over the figures, weighs so) is turned where the engine is sure it lies turned
// and upright once turned; the lines judge only an unsure finding, which leaves such a page as it
// lies when the page turned so does not stand plainly upright.
TEST(PageRoad, TheEngineIsAskedBeforeTheLinesPlainTests)
{
    const std::string tall = "0100110010", deep = "000000100000";
    struct Case {
        const char* what;
        OrientationRecord first, second;
        int turned;
    } cases[] = {
        {"sure of a half turn both ways", {1, 2, 0.95, 0}, {1, 0, 0.95, 0}, 2},
        {"sure of a quarter turn both ways", {1, 1, 0.95, 0}, {1, 0, 0.95, 0}, 1},
        {"unsure of a half turn", {1, 2, 0.1, 0}, {1, 0, 0.95, 0}, 0},
        {"sure that it is upright", {1, 0, 0.95, 0}, {1, 0, 0.95, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int asked = 0, env = 0, library = 0, engine = 0;
        EngineEntries entries;
        entries.orientation_model = "m.xml";
        OrientationEntries& o = entries.orientation;
        o.open_library = [&]() -> void* { return &library; };
        o.close_library = [](void*) {};
        o.load_engine = [&](void*, const char*) -> void* { return &engine; };
        o.destroy_engine = [](void*) {};
        o.create_environment = [&] { return reinterpret_cast<stt_infos*>(&env); };
        o.destroy_environment = [](stt_infos*) {};
        o.set_image = [](stt_infos*, uint8_t*, uint64_t, uint64_t, uint64_t) { return 0; };
        o.attach = [](stt_infos*, void*) { return 0; };
        o.recognize = [&](stt_infos*, OrientationRecord* r, int) {
            *r = asked++ ? c.second : c.first;
            return 0;
        };
        PagePixels page = lettered_page(900, 1200, 20, tall, deep);
        ASSERT_TRUE(plainly_upright(page)); // the lines weigh it upright
        EXPECT_EQ(turn_page_upright(page, {common::ENGLISH}, entries, Notes{}), c.turned);
        EXPECT_GE(asked, 1);
        EXPECT_EQ(page.width, c.turned % 2 ? 1200 : 900);
    }
}

// A grey page of soft strokes, a camera's letters: cores of grey 110, rims fading to the paper's
// 237 over eleven pixels either side, most of their pixels near the paper's grey (a blur's
// tails), most of the page paper.
PagePixels soft_strokes_page()
{
    PagePixels p;
    p.width = 320, p.height = 240, p.dpi = 300;
    p.pixels.assign(size_t(p.width) * size_t(p.height), 237);
    for (int y = 0; y < p.height; ++y) {
        if (y % 40 >= 20)
            continue; // a line of strokes, a blank between lines
        for (int x = 0; x < p.width; ++x) {
            const int d = std::abs(x % 32 - 16); // a stroke's core at 15 to 17
            if (d <= 12)
                p.pixels[size_t(y) * size_t(p.width) + size_t(x)] =
                    uint8_t(d <= 1 ? 110 : 110 + int(std::sqrt(double(d - 1) / 11) * 127));
        }
    }
    return p;
}

// The engine is handed a camera's capture cut halfway between its ink and its paper, a scan cut
// at its Otsu level (its faint ink stretched before), and a 1-bit page as it is, on every question
// the turn asks of it.
TEST(PageRoad, ACamerasCaptureIsCutForTheEngineBetweenInkAndPaper)
{
    const PagePixels soft = soft_strokes_page();
    int bpr = 0;
    const std::vector<uint8_t> otsu = cut_at_otsu_level(soft, bpr), middle = cut_between_ink_and_paper(soft, bpr);
    const auto black = [](const std::vector<uint8_t>& bits) {
        size_t n = 0;
        for (uint8_t b : bits)
            n += size_t(__builtin_popcount(b));
        return n;
    };
    ASSERT_LT(4 * black(middle), 3 * black(otsu)); // most of the rims are cut off
    PagePixels bits = soft;
    bits.bilevel = true, bits.bytes_per_row = bpr, bits.pixels = otsu;
    struct Case {
        const char* what;
        const PagePixels* page;
        bool camera;
        const std::vector<uint8_t>* handed;
    } cases[] = {
        {"a scan's grey", &soft, false, &otsu},
        {"a camera's grey", &soft, true, &middle},
        {"a 1-bit page", &bits, false, &otsu},
        {"a camera's 1-bit page", &bits, true, &otsu},
    };
    for (const Case& c : cases) {
        PagePixels p = *c.page;
        int asked = 0, other = 0;
        const OrientationFinder find = [&](const std::vector<uint8_t>& b, int, int, int, FoundOrientation& f) {
            ++asked;
            other += b != *c.handed;
            f = {1, 0, 0.9};
            return true;
        };
        EXPECT_EQ(turn_upright(p, find, nullptr, 300, c.camera), 0) << c.what;
        EXPECT_GE(asked, 1) << c.what;
        EXPECT_EQ(other, 0) << c.what;
    }
}

// A grey page at 300 dpi of lines aslant by 8 degrees, a block of ink at the top left of the page
// standing upright (the engine's fake below tells the page's true turn by it), lying turned
// `quarters` clockwise.
PagePixels aslant_page(int quarters)
{
    constexpr int kWidth = 1200, kHeight = 1600, kPaper = 230, kInk = 30;
    PagePixels p;
    p.width = kWidth, p.height = kHeight, p.dpi = 300;
    p.pixels.assign(size_t(kWidth) * kHeight, kPaper);
    const double slope = std::tan(8.0 * M_PI / 180.0);
    for (int y0 = 300; y0 <= 1300; y0 += 40)
        for (int x = 200; x < 1000; ++x) {
            if (x % 60 >= 52)
                continue; // a space between words
            const int top = y0 - int(std::lround((x - 200) * slope));
            for (int y = top; y < top + 8; ++y)
                p.pixels[size_t(y) * kWidth + size_t(x)] = kInk;
        }
    for (int y = 40; y < 160; ++y)
        for (int x = 40; x < 160; ++x)
            p.pixels[size_t(y) * kWidth + size_t(x)] = kInk;
    turn_clockwise(p, quarters);
    return p;
}

// A camera's capture lying aslant is asked of the engine as it lies and levelled, and the surer
// finding in a script the kit reads is taken; a scan is asked as it lies alone. The engine's fake
// finds the page's true turn where it is levelled and what each case says where it lies aslant.
TEST(PageRoad, ACamerasCaptureLyingAslantIsJudgedLevelledToo)
{
    constexpr int kLatin = 1, kCyrillic = 3, kArabic = 9;
    struct Finding {
        int alphabet, off; // off: quarters the finding is off the page's true turn
        double confidence;
    };
    struct Case {
        const char* what;
        bool camera;
        int lies;
        Finding aslant, levelled;
        int turned;
    } cases[] = {
        {"an upright capture found upside down as it lies", true, 0, {kCyrillic, 2, 0.8}, {kLatin, 0, 0.98}, 0},
        {"a capture upside down found upright as it lies", true, 2, {kCyrillic, 2, 0.36}, {kLatin, 0, 0.93}, 2},
        {"the levelled finding less sure", true, 2, {kLatin, 0, 0.95}, {kCyrillic, 2, 0.3}, 2},
        {"the levelled finding in a script the kit does not read", true, 2, {kLatin, 0, 0.9}, {kArabic, 2, 0.99}, 2},
        {"a scan", false, 2, {kLatin, 0, 0.9}, {kLatin, 2, 0.99}, 2},
    };
    for (const Case& c : cases) {
        PagePixels p = aslant_page(c.lies);
        const int64_t area = int64_t(p.width) * p.height;
        int levelled_asked = 0;
        const OrientationFinder find = [&](const std::vector<uint8_t>& b, int w, int h, int bpr, FoundOrientation& f) {
            // The page's true turn: the quadrant holding the most ink holds the block.
            std::array<long, 4> ink{}; // top left, top right, bottom right, bottom left
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (black_at(b, bpr, x, y))
                        ++ink[size_t(y < h / 2 ? (x < w / 2 ? 0 : 1) : (x < w / 2 ? 3 : 2))];
            const int truth = int(std::max_element(ink.begin(), ink.end()) - ink.begin());
            const bool levelled = int64_t(w) * h > area + area / 100;
            levelled_asked += levelled;
            const Finding& said = levelled ? c.levelled : c.aslant;
            f = {said.alphabet, (truth + said.off) % 4, said.confidence};
            return true;
        };
        EXPECT_EQ(turn_upright(p, find, nullptr, 300, c.camera), c.turned) << c.what;
        if (!c.camera)
            EXPECT_EQ(levelled_asked, 0) << c.what;
        else
            EXPECT_GE(levelled_asked, 1) << c.what;
    }
}


} // namespace
