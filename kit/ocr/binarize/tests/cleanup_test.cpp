#include "cleanup.h"
#include "vek_run_records.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <vector>

namespace {

using Grey = std::vector<uint8_t>;

struct Bits {
    int h, w, bpl;
    std::vector<uint8_t> b;
    Bits(int height, int width) : h(height), w(width), bpl(((width + 31) / 32) * 4), b(size_t(height) * bpl, 0) {}
    void set(int x, int y) { b[size_t(y) * bpl + x / 8] |= uint8_t(0x80 >> (x % 8)); }
    bool get(int x, int y) const { return b[size_t(y) * bpl + x / 8] & (0x80 >> (x % 8)); }
    void rect(int x0, int x1, int y0, int y1)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                set(x, y);
    }
    int count() const
    {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                n += get(x, y);
        return n;
    }
    // A letter o: a ring 12 pixels wide and 24 high, its hole 6 by 18.
    void ring(int x, int top)
    {
        rect(x, x + 12, top, top + 24);
        for (int y = top + 3; y < top + 21; ++y)
            for (int xx = x + 3; xx < x + 9; ++xx)
                b[size_t(y) * bpl + xx / 8] &= uint8_t(~(0x80 >> (xx % 8)));
    }
    // The bits as a 300-dpi page of the pipeline (sharing them).
    stt_image image()
    {
        stt_image out;
        out.data = b.data();
        out.height = uint16_t(h), out.width = uint16_t(w), out.bytes_per_row = uint16_t(bpl);
        out.resolution = 300;
        return out;
    }
};

TEST(Despeckle, SizeLimit)
{
    Bits p(20, 40);
    p.set(3, 3);                // one pixel
    p.set(10, 5), p.set(11, 6); // two pixels touching at a corner: one component
    p.rect(20, 23, 10, 13);     // nine pixels
    Bits q = p;
    ASSERT_EQ(vek_despeckl_mem(q.b.data(), q.h, q.w, q.bpl, 0), 0);
    EXPECT_EQ(q.b, p.b);
    ASSERT_EQ(vek_despeckl_mem(q.b.data(), q.h, q.w, q.bpl, 1), 0);
    EXPECT_FALSE(q.get(3, 3));
    EXPECT_TRUE(q.get(10, 5) && q.get(11, 6));
    ASSERT_EQ(vek_despeckl_mem(q.b.data(), q.h, q.w, q.bpl, 9), 0);
    EXPECT_EQ(q.count(), 0);
    Bits empty(0, 8);
    EXPECT_EQ(vek_despeckl_mem(empty.b.data(), 0, 8, 4, 5), 0);
}

TEST(Despeckle, ComponentsOfAnyShapeAreJoined)
{
    // A "U" whose arms meet only at the bottom, and a spiral of one-pixel steps: each is one component.
    Bits p(30, 40);
    p.rect(2, 4, 2, 20), p.rect(10, 12, 2, 20), p.rect(2, 12, 20, 22);
    for (int i = 0; i < 8; ++i)
        p.set(20 + i, 2 + i);
    Bits q = p;
    ASSERT_EQ(vek_despeckl_mem(q.b.data(), q.h, q.w, q.bpl, 7), 0);
    EXPECT_EQ(q.count(), p.count() - 0); // the diagonal has 8 pixels, the U many more: both stay
    ASSERT_EQ(vek_despeckl_mem(q.b.data(), q.h, q.w, q.bpl, 8), 0);
    EXPECT_EQ(q.count(), p.count() - 8);
}

TEST(Despeckle, BusyPageDoesNotOverflowTheTables)
{
    // A checkerboard of isolated pixels: hundreds of thousands of runs and components.
    Bits p(700, 700);
    for (int y = 0; y < p.h; y += 2)
        for (int x = 0; x < p.w; x += 2)
            p.set(x, y);
    ASSERT_EQ(vek_despeckl_mem(p.b.data(), p.h, p.w, p.bpl, 1), 0);
    EXPECT_EQ(p.count(), 0);
}

// Components of either colour as an 8-connected flood fill finds them, the small ones painted
// over: what the run tracking finds a row at a time, its paper and long rules crossed a byte at
// a time (pages of specks, rules, blank bands and dense noise, of widths off a byte's edge).
Bits flooded_small_components(const Bits& page, int colour, int limit)
{
    Bits out = page;
    const bool value = colour == 0;
    std::vector<int> label(size_t(page.h) * size_t(page.w), -1);
    for (int y0 = 0; y0 < page.h; ++y0)
        for (int x0 = 0; x0 < page.w; ++x0) {
            if (page.get(x0, y0) != value || label[size_t(y0) * size_t(page.w) + size_t(x0)] >= 0)
                continue;
            std::vector<std::pair<int, int>> members{{x0, y0}}, todo{{x0, y0}};
            label[size_t(y0) * size_t(page.w) + size_t(x0)] = 1;
            while (!todo.empty()) {
                const auto [x, y] = todo.back();
                todo.pop_back();
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= page.w || ny >= page.h || page.get(nx, ny) != value ||
                            label[size_t(ny) * size_t(page.w) + size_t(nx)] >= 0)
                            continue;
                        label[size_t(ny) * size_t(page.w) + size_t(nx)] = 1;
                        members.push_back({nx, ny});
                        todo.push_back({nx, ny});
                    }
            }
            if (int(members.size()) <= limit)
                for (const auto& [x, y] : members) {
                    uint8_t& byte = out.b[size_t(y) * size_t(out.bpl) + size_t(x / 8)];
                    byte = value ? uint8_t(byte & ~(0x80 >> (x % 8))) : uint8_t(byte | (0x80 >> (x % 8)));
                }
        }
    return out;
}

TEST(Despeckle, SameComponentsAsAFloodFill)
{
    struct Case {
        int h, w;
        double density; // of random ink outside the rules and blank bands
    } cases[] = {{40, 77, 0.05}, {60, 131, 0.3}, {33, 200, 0.6}, {50, 64, 0.02}, {20, 9, 0.5}};
    std::mt19937 random(11);
    for (const Case& c : cases)
        for (const int colour : {0, 1})
            for (const int limit : {1, 4, 30})
            for (const bool noisy_padding : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.h << " x " << c.w << " density " << c.density << " colour "
                                                << colour << " limit " << limit << " noisy padding " << noisy_padding);
                Bits page(c.h, c.w);
                std::bernoulli_distribution ink(c.density);
                for (int y = 0; y < c.h; ++y) {
                    if (y % 11 == 3) { // a rule across the page
                        page.rect(0, c.w, y, y + 1);
                        continue;
                    }
                    if (y % 11 >= 6 && y % 11 < 9) // a blank band
                        continue;
                    for (int x = 0; x < c.w; ++x)
                        if (ink(random) || (x >= c.w / 3 && x < c.w / 3 + 20 && y % 5 == 0))
                            page.set(x, y);
                }
                // The bits past a row's last pixel are no pixels, whatever they hold.
                if (noisy_padding)
                    for (int y = 0; y < c.h; ++y)
                        for (int x = c.w; x < page.bpl * 8; ++x)
                            if (random() % 2)
                                page.set(x, y);
                const Bits expected = flooded_small_components(page, colour, limit);
                stt_image image = page.image();
                ASSERT_EQ(sp_boxes(nullptr, limit, colour, &image), 0);
                EXPECT_EQ(page.b, expected.b);
            }
}

// A speck of two pixels at a row's end is two pixels however its byte's padding goes on: ink past
// the last pixel, then paper, then ink again (a run read on into the padding would weigh three).
TEST(Despeckle, ASpeckAtTheRowsEndEndsThere)
{
    for (const int width : {9, 10, 13, 31, 33}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        Bits page(3, width);
        page.rect(width - 2, width, 1, 2);
        for (int x = width; x < page.bpl * 8; ++x)
            if ((x - width) % 3 != 1)
                page.set(x, 1);
        Bits expected = page;
        for (int x = width - 2; x < width; ++x)
            expected.b[size_t(page.bpl) + size_t(x / 8)] &= uint8_t(~(0x80 >> (x % 8)));
        stt_image image = page.image();
        ASSERT_EQ(sp_boxes(nullptr, 2, 0, &image), 0);
        EXPECT_EQ(page.b, expected.b);
    }
}

int reject_all(void*, int, int, int) { return 1; }
int keep_all(void*, int, int, int) { return 2; }

TEST(Despeckle, TestsAndProximity)
{
    Bits p(30, 64);
    p.rect(10, 60, 10, 11); // a 50-pixel stroke
    p.set(30, 12);          // a dot one white row below it
    p.set(30, 20);          // a dot nine rows below
    Bits q = p;
    ASSERT_EQ(vek_despeckl_c_mem(q.b.data(), q.h, q.w, q.bpl, 2, 3), 0);
    EXPECT_TRUE(q.get(30, 12));
    EXPECT_FALSE(q.get(30, 20));
    EXPECT_EQ(q.count(), 51);
    Bits r = p, s = p;
    vek_despeckl_c_mem(r.b.data(), r.h, r.w, r.bpl, 2, 0);
    vek_despeckl_mem(s.b.data(), s.h, s.w, s.bpl, 2);
    EXPECT_EQ(r.b, s.b);
    Bits t = p;
    vek_despeckl_cb_mem(t.b.data(), t.h, t.w, t.bpl, keep_all, nullptr);
    EXPECT_EQ(t.b, p.b);
    vek_despeckl_cb_mem(t.b.data(), t.h, t.w, t.bpl, reject_all, nullptr);
    EXPECT_EQ(t.count(), 0);
    EXPECT_EQ(vek_despeckl_mem(p.b.data(), 70000, 8, 4, 1), -1); // beyond the page record's 16 bits
}

// A page of letter-like rings 24 pixels high in rows at 300 dpi, three words a row, every third
// letter an "i" with its dot above; each word ends in a period as far from its last letter as a
// wide face sets it, and a hyphen stands alone between the words. Grain (specks of 2 to 4 pixels)
// is strewn in the margins and between the rows where asked.
struct SpeckPage {
    Bits bits{400, 600};
    std::vector<std::pair<int, int>> marks; // a pixel of every dot, period and hyphen
    std::vector<std::pair<int, int>> grain; // a pixel of every grain speck
    int letter_pixels = 0;

    explicit SpeckPage(int grains)
    {
        for (int row = 0; row < 6; ++row) {
            const int top = 40 + row * 56;
            for (int word = 0; word < 3; ++word) {
                int x = 100 + word * 150;
                for (int k = 0; k < 5; ++k, x += 16) {
                    if ((row + word + k) % 3 == 0) { // an i: stem, and its dot 4 rows above
                        bits.rect(x + 4, x + 8, top + 8, top + 24);
                        bits.rect(x + 4, x + 8, top, top + 4);
                        marks.push_back({x + 5, top + 1});
                        continue;
                    }
                    bits.ring(x, top);
                }
                bits.rect(x + 15, x + 19, top + 20, top + 24); // the period, 19 pixels after the letter
                marks.push_back({x + 16, top + 21});
                if (word < 2) {
                    bits.rect(x + 35, x + 47, top + 11, top + 14); // the hyphen, 39 pixels on
                    marks.push_back({x + 36, top + 12});
                }
            }
        }
        letter_pixels = bits.count();
        std::mt19937 random(7);
        for (int placed = 0; placed < grains;) {
            const int x = int(random() % 590), y = int(random() % 390), size = 2 + int(random() % 3);
            // Grain in the margins and in the white between the rows, clear of any letter's row.
            const int offset = (y - 40) % 56;
            const bool between_rows = y > 40 && y < 376 && offset >= 37 && offset + size <= 44;
            const bool margin = x + size <= 70 || x > 540 || y + size <= 27 || y > 380;
            if ((!between_rows && !margin) || x + size >= 600 || y + size >= 400)
                continue;
            bits.rect(x, x + size, y, y + size);
            grain.push_back({x, y});
            ++placed;
        }
    }
};

TEST(Despeckle, LoneSpecksGoFromGrainyPagesOnly)
{
    struct Case {
        const char* what;
        int grains;
        bool grain_known;
        bool erased;
    };
    const Case cases[] = {
        {"grainy page", 150, false, true},
        {"clean page with a few specks", 5, false, false},
        {"a few specks where the page was measured grainy", 5, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpeckPage page(c.grains);
        stt_image image = page.bits.image();
        const Bits before = page.bits;
        const int erased = sp_lone_specks(nullptr, &image, c.grain_known);
        if (!c.erased) {
            EXPECT_EQ(erased, 0);
            EXPECT_EQ(page.bits.b, before.b);
            continue;
        }
        EXPECT_GT(erased, 0);
        for (auto [x, y] : page.grain)
            EXPECT_FALSE(page.bits.get(x, y)) << "grain at " << x << "," << y;
        for (auto [x, y] : page.marks)
            EXPECT_TRUE(page.bits.get(x, y)) << "mark at " << x << "," << y;
        EXPECT_EQ(page.bits.count(), page.letter_pixels); // the letters, dots and periods whole
    }
}

// Grain beside letters is as large as their dots; only its grey tells it from them. The page of
// SpeckPage on a grey page (ink 20, paper 230), with specks of the size of a dot beside the letters
// in every word's gap (at mid-height, where the classic reader takes one for a hyphen) and after
// every word's top (where it takes one for a quote), at `faint_grey`.
TEST(Despeckle, FaintSpecksBesideLettersGoFromGrainyPages)
{
    struct Case {
        const char* what;
        int grains;
        int ink, paper, faint_grey;
        bool with_grey;
        bool erased; // the specks beside the letters
    };
    const Case cases[] = {
        {"grainy page, faint specks", 150, 20, 230, 160, true, true},
        {"grainy page, specks as dark as the letters", 150, 20, 230, 30, true, false},
        {"grainy page without its grey", 150, 20, 230, 160, false, false},
        {"clean page, faint specks", 5, 20, 230, 160, true, false},
        {"grainy page of too little contrast to judge", 150, 150, 200, 190, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpeckPage page(c.grains);
        std::vector<std::pair<int, int>> beside;
        for (int row = 0; row < 6; ++row) {
            const int top = 40 + row * 56;
            for (int word = 0; word < 3; ++word) {
                const int end = 100 + word * 150 + 80; // after the word's last letter
                const int gap = word < 2 ? end + 58 : end + 6;
                page.bits.rect(gap, gap + 4, top + 9, top + 13);
                beside.push_back({gap + 1, top + 10});
                page.bits.rect(end + 2, end + 6, top + 1, top + 5);
                beside.push_back({end + 3, top + 2});
            }
        }
        Grey grey(size_t(page.bits.h) * page.bits.w, uint8_t(c.paper));
        for (int y = 0; y < page.bits.h; ++y)
            for (int x = 0; x < page.bits.w; ++x)
                if (page.bits.get(x, y))
                    grey[size_t(y) * page.bits.w + x] = uint8_t(c.ink);
        for (auto [x, y] : beside)
            for (int dy = -1; dy < 3; ++dy)
                for (int dx = -1; dx < 3; ++dx)
                    grey[size_t(y + dy) * page.bits.w + x + dx] = uint8_t(c.faint_grey);
        stt_image image = page.bits.image();
        const int specks = int(beside.size()) * 16;
        ASSERT_GE(sp_lone_specks(nullptr, &image, false, c.with_grey ? grey.data() : nullptr), 0);
        for (auto [x, y] : beside)
            EXPECT_EQ(page.bits.get(x, y), !c.erased) << "speck beside a letter at " << x << "," << y;
        for (auto [x, y] : page.marks)
            EXPECT_TRUE(page.bits.get(x, y)) << "mark at " << x << "," << y;
        if (c.grains > 100) { // the lone grain goes whatever the grey, the letters stay whole
            EXPECT_EQ(page.bits.count(), page.letter_pixels + (c.erased ? 0 : specks));
        }
    }
}

// `count` specks of grain, 2 to 4 pixels square, over columns 0 to `width` and rows 80 to 460, in
// the white between rows of letters 24 high that stand 56 apart from row 40: from `from` rows
// under a row's top to row 44; a pixel of each.
std::vector<std::pair<int, int>> strew_grain(Bits& p, unsigned seed, int count, unsigned width, int from)
{
    std::vector<std::pair<int, int>> grain;
    std::mt19937 random(seed);
    while (int(grain.size()) < count) {
        const int x = int(random() % width), y = 80 + int(random() % 380), size = 2 + int(random() % 3);
        const int offset = (y - 40) % 56;
        if (offset < from || offset + size > 44)
            continue;
        p.rect(x, x + size, y, y + size);
        grain.push_back({x, y});
    }
    return grain;
}

// The page despeckled: the marks stay where `kept` says (`what` names them), the grain goes, and
// where the marks stay the page's other ink (`letters` pixels with them) stays too.
void expect_despeckled(Bits& p, const std::vector<std::pair<int, int>>& marks, const char* what, bool kept,
                       const std::vector<std::pair<int, int>>& grain, int letters)
{
    stt_image image = p.image();
    ASSERT_GE(sp_lone_specks(nullptr, &image), 0);
    for (auto [x, y] : marks)
        EXPECT_EQ(p.get(x, y), kept) << what << " at " << x << "," << y;
    for (auto [x, y] : grain)
        EXPECT_FALSE(p.get(x, y)) << "grain at " << x << "," << y;
    if (kept) {
        EXPECT_EQ(p.count(), letters);
    }
}

// A table of contents: eight rows of a five-letter entry (rings 24 pixels high), a leader of dots
// and a two-figure number, grain strewn in the white between the rows. A leader's dots are far
// from any letter, and as many as grain.
TEST(Despeckle, LeaderDotsStayOnGrainyPages)
{
    struct Case {
        const char* what;
        int dot, steps[4]; // the dots' side, the steps from one dot to the next, repeated
        int grains;
        bool kept; // the leaders' dots
    };
    const Case cases[] = {
        {"close dots, grainy page", 4, {12, 12, 12, 12}, 150, true},
        {"small dots a letter's height apart, grainy page", 3, {24, 24, 24, 24}, 150, true},
        {"close dots, clean page", 4, {12, 12, 12, 12}, 0, true},
        {"dots at uneven steps are grain", 4, {7, 7, 7, 40}, 150, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bits p(500, 700);
        std::vector<std::pair<int, int>> dots;
        for (int row = 0; row < 8; ++row) {
            const int top = 40 + row * 56;
            for (int k = 0; k < 5; ++k)
                p.ring(60 + 16 * k, top);
            p.ring(600, top), p.ring(616, top);
            for (int x = 160, k = 0; x + c.dot < 560; x += c.steps[k++ % 4]) {
                p.rect(x, x + c.dot, top + 24 - c.dot, top + 24);
                dots.push_back({x, top + 23});
            }
        }
        const int letters = p.count();
        const std::vector<std::pair<int, int>> grain = strew_grain(p, 11, c.grains, 690, 37);
        ASSERT_NO_FATAL_FAILURE(expect_despeckled(p, dots, "leader dot", c.kept, grain, letters));
    }
}

// Eight rows of two five-letter words (rings 24 pixels high) with three small dots between them,
// set further from either word than a letter's height, grain strewn in the white between the
// rows: an ellipsis of a 150-dpi page, its dots as small as grain and as lone.
TEST(Despeckle, EllipsisDotsOnTheBaseLineStayOnGrainyPages)
{
    struct Case {
        const char* what;
        int dots, steps[2]; // how many, the steps from one to the next
        int raise;          // the dots' bottom over the letters'
        bool kept;
    };
    const Case cases[] = {
        {"an ellipsis", 3, {9, 9}, 0, true},
        {"a pixel over the base line", 3, {9, 9}, 1, true},
        {"three dots at the letters' middle are grain", 3, {9, 9}, 10, false},
        {"dots at uneven steps are grain", 3, {9, 20}, 0, false},
        {"two dots are grain", 2, {9, 9}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bits p(500, 400);
        std::vector<std::pair<int, int>> dots;
        for (int row = 0; row < 8; ++row) {
            const int top = 40 + row * 56;
            for (int k = 0; k < 5; ++k)
                p.ring(60 + 16 * k, top), p.ring(230 + 16 * k, top);
            for (int d = 0, x = 170; d < c.dots; x += c.steps[d++ % 2]) {
                const int bottom = top + 24 - c.raise;
                p.rect(x, x + 3, bottom - 3, bottom);
                dots.push_back({x + 1, bottom - 2});
            }
        }
        const int letters = p.count();
        const std::vector<std::pair<int, int>> grain = strew_grain(p, 13, 150, 390, 37);
        ASSERT_NO_FATAL_FAILURE(expect_despeckled(p, dots, "dot", c.kept, grain, letters));
    }
}

// Eight rows of two five-letter words (rings 24 pixels high), a small mark after the first set
// further from it than half a letter's height, grain strewn in the white between the rows: a
// comma of a 150-dpi page hangs from the letters' base line, taller than wide.
TEST(Despeckle, CommasHangingFromTheBaseLineStayOnGrainyPages)
{
    struct Case {
        const char* what;
        int width, y0, y1; // the mark's columns and its rows from the row's top (the letters end at 24)
        bool kept;
    };
    const Case cases[] = {
        {"a comma", 3, 22, 28, true},
        {"a speck as wide as tall", 4, 24, 28, false},
        {"a mark hanging clear of the letters", 3, 30, 36, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bits p(500, 400);
        std::vector<std::pair<int, int>> marks;
        for (int row = 0; row < 8; ++row) {
            const int top = 40 + row * 56;
            for (int k = 0; k < 5; ++k)
                p.ring(60 + 16 * k, top), p.ring(200 + 16 * k, top);
            p.rect(150, 150 + c.width, top + c.y0, top + c.y1); // 14 pixels after the word's last letter
            marks.push_back({151, top + c.y0 + 1});
        }
        const int letters = p.count();
        const std::vector<std::pair<int, int>> grain = strew_grain(p, 17, 150, 390, 38);
        ASSERT_NO_FATAL_FAILURE(expect_despeckled(p, marks, "mark", c.kept, grain, letters));
    }
}

// Eight rows of a five-letter label at column 60 and a five-letter value at `value` (rings 24
// pixels high, 56 apart from row 40), a colon's dots of 3 pixels at column `x` with their tops
// `dot_tops` below the row's top (-1: no dot); a pixel of each dot.
std::vector<std::pair<int, int>> colon_rows(Bits& p, int x, int value, std::initializer_list<int> dot_tops)
{
    std::vector<std::pair<int, int>> dots;
    for (int row = 0; row < 8; ++row) {
        const int top = 40 + row * 56;
        for (int k = 0; k < 5; ++k)
            p.ring(60 + 16 * k, top), p.ring(value + 16 * k, top);
        for (int y0 : dot_tops) {
            if (y0 == -1)
                continue;
            p.rect(x, x + 3, top + y0, top + y0 + 3);
            dots.push_back({x + 1, top + y0 + 1});
        }
    }
    return dots;
}

// Eight rows of a five-letter label and a five-letter value (rings 24 pixels high) with a colon of
// two small dots set in a column of its own between them, further from either than a letter's
// height, grain strewn in the white between the rows: a receipt's fields at a low resolution,
// their colons' dots as small as grain and as lone.
TEST(Despeckle, ColonsInAColumnOfTheirOwnStayOnGrainyPages)
{
    struct Case {
        const char* what;
        int x, value;          // the colon's column and the value's first (the label stands at 60 to 136)
        int upper_y0, lower_y0; // the dots' tops from the row's top (the letters end at 24); -1: none
        bool kept;
    };
    const Case cases[] = {
        {"a colon", 180, 230, 8, 21, true},
        {"a colon close to the value", 180, 200, 10, 21, true},
        {"a lone dot on the base line is grain", 180, 230, -1, 21, false},
        {"stacked specks between the rows are grain", 180, 230, 30, 43, false},
        {"dots further apart than a letter's height are grain", 180, 230, -8, 21, false},
        {"a colon beyond three letters' heights of any letter is grain", 210, 290, 8, 21, false},
        {"stacked specks before a row's first letter are grain", 30, 230, 8, 21, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bits p(500, 500);
        const std::vector<std::pair<int, int>> dots = colon_rows(p, c.x, c.value, {c.upper_y0, c.lower_y0});
        const int letters = p.count();
        const std::vector<std::pair<int, int>> grain = strew_grain(p, 19, 150, 490, 37);
        ASSERT_NO_FATAL_FAILURE(expect_despeckled(p, dots, "colon dot", c.kept, grain, letters));
    }
}

// The page above on a grey page (ink 20, paper 230), its colon's dots as pale as blurred dots of
// a low resolution are (grey 160): beside its label the grey alone would take them for grain.
TEST(Despeckle, FaintColonsAfterTheirLabelsStayOnGrainyPages)
{
    struct Case {
        const char* what;
        int x, value; // the colon's column and the value's first (the label stands at 60 to 136)
        bool kept;
    };
    const Case cases[] = {
        {"a faint colon after its label", 139, 230, true},
        {"faint stacked specks just before a letter are grain", 180, 188, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bits p(500, 500);
        const std::vector<std::pair<int, int>> dots = colon_rows(p, c.x, c.value, {8, 21});
        const int letters = p.count();
        const std::vector<std::pair<int, int>> grain = strew_grain(p, 23, 150, 490, 37);
        Grey grey(size_t(p.h) * p.w, 230);
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
                if (p.get(x, y))
                    grey[size_t(y) * p.w + x] = 20;
        for (auto [x, y] : dots)
            for (int dy = -1; dy < 2; ++dy)
                for (int dx = -1; dx < 2; ++dx)
                    grey[size_t(y + dy) * p.w + x + dx] = 160;
        stt_image image = p.image();
        ASSERT_GE(sp_lone_specks(nullptr, &image, false, grey.data()), 0);
        for (auto [x, y] : dots)
            EXPECT_EQ(p.get(x, y), c.kept) << "colon dot at " << x << "," << y;
        for (auto [x, y] : grain)
            EXPECT_FALSE(p.get(x, y)) << "grain at " << x << "," << y;
        if (c.kept) {
            EXPECT_EQ(p.count(), letters);
        }
    }
}

TEST(Despeckle, LoneSpecksNeedLettersToMeasure)
{
    // Grain alone, and grain beside too few letters to measure: nothing is erased.
    for (int letters : {0, 10}) {
        Bits p(200, 200);
        for (int i = 0; i < letters; ++i)
            p.rect(10 + i * 16, 22 + i * 16, 10, 34);
        for (int i = 0; i < 100; ++i)
            p.rect(10 + (i % 10) * 18, 13 + (i % 10) * 18, 60 + (i / 10) * 13, 63 + (i / 10) * 13);
        const Bits before = p;
        stt_image image = p.image();
        EXPECT_EQ(sp_lone_specks(nullptr, &image), 0);
        EXPECT_EQ(p.b, before.b);
    }
    EXPECT_EQ(sp_lone_specks(nullptr, nullptr), 0);
}

TEST(LineRemoval, RulesGoStrokesStay)
{
    Bits p(60, 300);
    p.rect(20, 220, 30, 33);  // a 200-pixel rule, 3 thick
    p.rect(20, 120, 50, 53);  // a 100-pixel line: stays
    p.rect(100, 101, 15, 45); // a 30-pixel stroke crossing the rule
    Bits before = p;
    stt_lrm* r = vek_lrm_init_mem(p.b.data(), p.h, p.w, p.bpl);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(vek_lrm_do_horz(r), 0);
    EXPECT_FALSE(p.get(50, 31));
    EXPECT_TRUE(p.get(50, 51));
    for (int y = 15; y < 45; ++y)
        EXPECT_TRUE(p.get(100, y)) << y;
    EXPECT_EQ(vek_lrm_set_zone(r, 0, 300, 0, 60), 0);
    EXPECT_EQ(vek_lrm_set_zone(r, 0, 301, 0, 60), -1);
    EXPECT_EQ(vek_lrm_set_zone(r, 5, 5, 0, 60), -1);
    EXPECT_EQ(vek_lrm_set_horz_min_length(r, 65536), 0);
    EXPECT_EQ(r->horz_min_length, 0);
    EXPECT_EQ(vek_lrm_exit(r), 0);
    EXPECT_EQ(vek_lrm_exit(nullptr), -1);
    EXPECT_EQ(vek_lrm_init_mem(p.b.data(), 1, 9, 1), nullptr);

    // Vertical removal of the stroke turned into a rule.
    Bits v(300, 40);
    v.rect(10, 13, 20, 220);
    stt_lrm* rv = vek_lrm_init_mem(v.b.data(), v.h, v.w, v.bpl);
    ASSERT_EQ(vek_lrm_do_vert(rv), 0);
    EXPECT_EQ(v.count(), 0);
    vek_lrm_exit(rv);
}

TEST(GreyScaling, Reductions)
{
    Grey out(4);
    Grey a = {1, 2, 3, 4};
    half_grey(a.data(), 2, 2, out.data());
    EXPECT_EQ(out[0], 2);
    Grey b = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    half_grey(b.data(), 3, 3, out.data());
    EXPECT_EQ(out, (Grey{30, (30 + 60) >> 1, (70 + 80) >> 1, 90}));
    Grey c = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    third_grey(c.data(), 3, 4, out.data());
    EXPECT_EQ(out[0], (1 + 2 + 3 + 5 + 6 + 7 + 9 + 10 + 11) / 9);
    EXPECT_EQ(out[1], (4 + 8 + 12) / 3);
    Grey q(24, 0);
    for (int y = 0; y < 4; ++y)
        q[y * 6 + 4] = uint8_t(y < 3 ? 1 : 0), q[y * 6 + 5] = uint8_t(y == 0 ? 2 : 1);
    quarter_grey(q.data(), 4, 6, out.data());
    EXPECT_EQ(out[1], 0);
}

TEST(GreyScaling, Enlargements)
{
    Grey a = {10, 20}, out(16);
    double_grey(a.data(), 1, 2, out.data());
    EXPECT_EQ(Grey(out.begin(), out.begin() + 8), (Grey{10, 10, 15, 20, 10, 10, 15, 20}));
    Grey in_place(8, 0);
    in_place[0] = 10, in_place[1] = 20;
    double_grey(in_place.data(), 1, 2, in_place.data());
    EXPECT_EQ(in_place, (Grey{10, 10, 15, 20, 10, 10, 15, 20}));
    double_grey_x(a.data(), 1, 2, out.data());
    EXPECT_EQ(Grey(out.begin(), out.begin() + 4), (Grey{10, 15, 20, 20}));
    double_grey_y(a.data(), 2, 1, out.data());
    EXPECT_EQ(Grey(out.begin(), out.begin() + 4), (Grey{10, 15, 20, 20}));
    Grey r1 = {0, 0, 255};
    double_grey_ccd_x(r1.data(), 1, 3, out.data());
    EXPECT_EQ(Grey(out.begin(), out.begin() + 6), (Grey{0, 0, 0, 0, 55, 199}));
    Grey r2 = {255, 0, 0};
    double_grey_ccd_x(r2.data(), 1, 3, out.data());
    EXPECT_EQ(Grey(out.begin(), out.begin() + 6), (Grey{255, 255, 199, 55, 0, 0}));
    int L = 0;
    Grey f = {0, 40, 80, 120};
    grey_3by2_x(f.data(), 1, 4, out.data(), &L);
    EXPECT_EQ(L, 5);
    EXPECT_EQ(Grey(out.begin(), out.begin() + 5), (Grey{0, 30, 50, 80, 120}));
    Grey g = {0, 40, 80, 120, 160};
    grey_3by2_x(g.data(), 1, 5, out.data(), &L);
    EXPECT_EQ(L, 7);
    EXPECT_EQ(Grey(out.begin(), out.begin() + 7), (Grey{0, 30, 50, 80, 110, 130, 160}));
}

TEST(GreyScaling, AreaResampling)
{
    Grey out(8, 0xEE);
    Grey a = {0, 100, 200, 40};
    grey_scale_y(a.data(), 4, 1, out.data(), 2);
    EXPECT_EQ(Grey(out.begin(), out.begin() + 2), (Grey{50, 120}));
    Grey b = {200, 100};
    grey_scale_y(b.data(), 2, 1, out.data(), 1);
    EXPECT_EQ(out[0], 150);
    Grey ten(10, 255);
    grey_scale_y(ten.data(), 10, 1, out.data(), 3);
    EXPECT_EQ(Grey(out.begin(), out.begin() + 3), (Grey{253, 253, 253}));
    Grey z = {0, 100};
    std::fill(out.begin(), out.end(), 0xEE);
    grey_scale_y(z.data(), 2, 1, out.data(), 4);
    EXPECT_EQ(Grey(out.begin(), out.begin() + 5), (Grey{0, 0, 100, 100, 0xEE}));
    grey_scale_y(z.data(), 2, 1, out.data(), 3);
    EXPECT_EQ(Grey(out.begin(), out.begin() + 3), (Grey{0, 49, 100}));
    Grey w = {255, 255};
    grey_scale_y(w.data(), 2, 1, out.data(), 7);
    EXPECT_EQ(Grey(out.begin(), out.begin() + 7), (Grey{255, 255, 255, 254, 254, 254, 254}));
    grey_scale_x(w.data(), 1, 1, out.data(), 3);
    EXPECT_EQ(Grey(out.begin(), out.begin() + 3), (Grey{255, 255, 255}));
}

} // namespace
