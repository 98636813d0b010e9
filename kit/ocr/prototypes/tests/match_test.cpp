// Reliability planes, the bitmap matchers, several-shift matching and the discrimination tests.
#include "al_match_rows.h"
#include "al_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <thread>
#include <vector>

using namespace altest;

namespace {

std::vector<std::string> blank(int rows, int width) { return std::vector<std::string>(size_t(rows), std::string(size_t(width), ' ')); }

// The bitmap with its plane built behind it (cross rule, whatever the size).
Bitmap planed(Bitmap b, uint8_t neighbourhood = 1, uint8_t sizeRule = 4)
{
    typ_feat f = b.feat();
    EXPECT_EQ(alrelias(nullptr, neighbourhood, sizeRule, b.words.data(), b.words.data() + f.height * f.row_words, &f), 0);
    return b;
}

// Every pixel reliable: each difference counts.
Bitmap trusted(Bitmap b)
{
    const size_t bare = size_t(b.rows) * size_t((b.width + 31) / 32);
    std::fill(b.words.begin() + long(bare), b.words.end(), 0xFFFFFFFFu);
    return b;
}

bool planeAt(const Bitmap& b, int r, int c)
{
    const int words = (b.width + 31) / 32;
    return (b.words[size_t(b.rows * words + r * words + c / 32)] >> (31 - c % 32)) & 1u;
}

int distance(uint8_t type, int limit, int h, int v, const Bitmap& a, const Bitmap& b)
{
    typ_feat fa = a.feat(), fb = b.feat();
    const int wa = fa.height * fa.row_words, wb = fb.height * fb.row_words;
    int d = -1;
    const bool wide = fa.row_words > 1 || fb.width > 32;
    const int r = wide ? almatmal(nullptr, type, limit, h, v, a.words.data(), a.words.data() + wa, &fa, b.words.data(),
                                  b.words.data() + wb, &fb, nullptr, &d)
                       : almatmas(nullptr, type, limit, h, v, a.words.data(), a.words.data() + wa, &fa, b.words.data(),
                                  b.words.data() + wb, &fb, nullptr, &d);
    EXPECT_EQ(r, 0);
    return d;
}

} // namespace

TEST(ReliabilityPlane, SquareInABlankBitmap)
{
    auto pic = blank(16, 20);
    for (int r = 4; r <= 6; ++r)
        pic[size_t(r)].replace(10, 3, "###");
    // Picture row r is bitmap row r + 2.
    const Bitmap cross = planed(draw(pic), 1);
    EXPECT_TRUE(planeAt(cross, 7, 11));   // the centre
    EXPECT_FALSE(planeAt(cross, 6, 10));  // a corner of the square
    EXPECT_FALSE(planeAt(cross, 7, 9));   // white beside a side
    EXPECT_TRUE(planeAt(cross, 5, 9));    // white diagonal to a corner
    EXPECT_TRUE(planeAt(cross, 0, 3) && planeAt(cross, 19, 3)); // first and last rows
    const Bitmap square = planed(draw(pic), 2);
    EXPECT_TRUE(planeAt(square, 7, 11));
    EXPECT_FALSE(planeAt(square, 5, 9));

    // Small bitmaps take the any-line rule: a one-pixel bar of four is reliable inside only.
    auto bar = blank(4, 5);
    for (auto& row : bar)
        row[2] = '#';
    const Bitmap b = planed(draw(bar), 3, 0);
    EXPECT_FALSE(planeAt(b, 2, 2));
    EXPECT_TRUE(planeAt(b, 3, 2));
    EXPECT_TRUE(planeAt(b, 4, 2));
    EXPECT_FALSE(planeAt(b, 5, 2));
    EXPECT_TRUE(planeAt(b, 3, 0));
    // The eroded square is the wide path's only; narrow bitmaps refuse it.
    Bitmap big = draw(pic);
    typ_feat f = big.feat();
    EXPECT_EQ(alrelias(nullptr, 3, 4, big.words.data(), big.words.data() + f.height, &f), -1);
}

TEST(Boldness, StrokeAndSolid)
{
    auto stroke = blank(10, 10);
    for (auto& row : stroke)
        row[4] = '#';
    Bitmap s = draw(stroke);
    typ_feat fs = s.feat();
    EXPECT_EQ(albold(s.words.data(), &fs), 0);
    Bitmap solid = draw(std::vector<std::string>(10, std::string(10, '#')));
    typ_feat f = solid.feat();
    EXPECT_EQ(albold(solid.words.data(), &f), 163);
}

TEST(BitmapMatcher, CountsAndLimits)
{
    auto pic = blank(12, 12);
    for (int r = 0; r < 12; ++r)
        pic[size_t(r)].replace(3, 3, "###");
    const Bitmap a = planed(draw(pic));
    for (uint8_t type : { 1, 2, 3, 4 })
        EXPECT_EQ(distance(type, 5, 1, 1, a, a), 0) << int(type);
    EXPECT_EQ(distance(0, 5, 1, 1, a, a), 0);

    // A single differing pixel reliable in both planes.
    auto one = blank(12, 12);
    one[6][9] = '#';
    const Bitmap x = planed(draw(one)), y = planed(draw(blank(12, 12)));
    EXPECT_EQ(distance(2, 5, 1, 1, x, y), 0); // not reliable in x's own plane: a lone pixel is an edge
    EXPECT_EQ(distance(4, 5, 1, 1, x, y), 1);
    EXPECT_EQ(distance(1, 5, 1, 1, x, y), 0); // an isolated difference is no stroke

    // Forty reliable differences against limits 10, 39, 40.
    auto block = blank(16, 12);
    for (int r = 3; r < 13; ++r)
        block[size_t(r)].replace(1, 10, "##########");
    const Bitmap full = planed(draw(block)), empty = planed(draw(blank(16, 12)));
    const int all = distance(2, 1000, 1, 1, full, empty);
    EXPECT_GT(all, 0);
    EXPECT_EQ(distance(2, all, 1, 1, full, empty), all);
    EXPECT_GT(distance(2, all - 1, 1, 1, full, empty), all - 1);
    EXPECT_GT(distance(2, 10, 1, 1, full, empty), 10);
    EXPECT_LT(distance(2, 10, 1, 1, full, empty), all);

    // The prototype's strokes one column left of the character's: it matches moved right.
    auto left = blank(12, 12);
    for (int r = 0; r < 12; ++r)
        left[size_t(r)].replace(2, 3, "###");
    const Bitmap proto = trusted(draw(left)), same = trusted(draw(pic));
    EXPECT_GT(distance(2, 0, 1, 1, same, proto), 0);
    EXPECT_EQ(distance(2, 0, 2, 1, same, proto), 0);
    EXPECT_GT(distance(2, 0, 0, 1, same, proto), 0);
    // Under its own planes a one-pixel move is only edge noise.
    EXPECT_EQ(distance(2, 0, 1, 1, a, planed(draw(left))), 0);

    // Wide bitmaps: a difference in the third word of the wider one counts with type 2.
    auto w2 = blank(10, 40), w3 = blank(10, 70);
    for (int r = 2; r < 8; ++r)
        w3[size_t(r)].replace(65, 4, "####");
    EXPECT_GT(distance(2, 100, 1, 1, planed(draw(w2)), planed(draw(w3))), 0);
    EXPECT_EQ(distance(2, 100, 1, 1, planed(draw(w3)), planed(draw(w3))), 0);
    int d = 0;
    typ_feat f = a.feat();
    EXPECT_EQ(almatmal(nullptr, 2, 5, 3, 1, a.words.data(), a.words.data(), &f, a.words.data(), a.words.data(), &f,
                       nullptr, &d),
              -1);
}

TEST(BitmapMatcher, AMatchAfterLargerOnesOfTheThreadAsOnAFreshThread)
{
    // The thread's frame keeps its planes from match to match: random pairs of every size,
    // matched in turn on one thread after larger ones, count as each does alone on a thread of
    // its own (a row left from an earlier match would count as ink or reliability).
    std::mt19937 random(3);
    struct Case {
        Bitmap a, b;
        uint8_t type;
        int limit, h, v;
    };
    std::vector<Case> cases;
    for (int i = 0; i < 200; ++i) {
        const int rows = 3 + int(random() % 30), width = 2 + int(random() % 80);
        const int rows2 = i % 2 ? rows : 3 + int(random() % 30), width2 = i % 2 ? width : 2 + int(random() % 80);
        Case c{Bitmap{rows, width, {}}, Bitmap{rows2, width2, {}}, uint8_t(1 + random() % 4), int(random() % 40),
               int(random() % 3), int(random() % 3)};
        for (Bitmap* m : {&c.a, &c.b}) {
            const int words = (m->width + 31) / 32;
            m->words.assign(size_t(m->rows) * size_t(words) * 2, 0u);
            for (int r = 0; r < m->rows; ++r)
                for (int x = 0; x < m->width; ++x) {
                    if ((x / 3 + r / 4) % 3 == 0 ? random() % 9 != 0 : random() % 15 == 0)
                        m->words[size_t(r * words + x / 32)] |= 0x80000000u >> (x % 32);
                    if (random() % 3 != 0)
                        m->words[size_t((m->rows + r) * words + x / 32)] |= 0x80000000u >> (x % 32);
                }
        }
        cases.push_back(std::move(c));
    }
    const auto count = [](const Case& c) { return distance(c.type, c.limit, c.h, c.v, c.a, c.b); };
    std::vector<int> inTurn;
    std::thread([&] {
        for (const Case& c : cases)
            inTurn.push_back(count(c));
    }).join();
    int within = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        int alone = -1;
        std::thread([&] { alone = count(cases[i]); }).join();
        EXPECT_EQ(inTurn[i], alone) << i;
        within += alone <= cases[i].limit;
    }
    // Matches within their limit and past it occur among the cases.
    EXPECT_GT(within, 10);
    EXPECT_LT(within, int(cases.size()) - 10);
}

TEST(BitmapMatcher, RowsLaidAsAskedForAreTheAlignedPlanes)
{
    // One frame aligns random pairs in turn (a row laid for an earlier match must not be taken
    // for this one's), asked for its rows in a random order: each row is, pixel by pixel, the
    // bitmap or plane at the aligned row, moved a pixel right when asked, white beyond its words
    // and rows; the difference is the two moved bitmaps' where both have rows, the taller's below.
    std::mt19937 random(11);
    al::MatchRows rows;
    using S = al::MatchRows::Source;
    for (int trial = 0; trial < 3000; ++trial) {
        const bool wide = trial % 3 != 0;
        const int height[2] = { int(random() % 24), int(random() % 24) };
        const int words[2] = { wide ? 1 + int(random() % 4) : 1, wide ? 1 + int(random() % 4) : 1 };
        std::vector<uint32_t> bits[2], planes[2];
        for (int k = 0; k < 2; ++k)
            for (auto* v : { &bits[k], &planes[k] }) {
                v->resize(size_t(height[k] * words[k]));
                for (uint32_t& w : *v)
                    w = uint32_t(random()) & uint32_t(random());
            }
        const int h = int(random() % 3), v = int(random() % 3);
        rows.align(wide, h, v, bits[0].data(), planes[0].data(), height[0], words[0], bits[1].data(), planes[1].data(),
            height[1], words[1]);
        const int W = std::max(words[0], words[1]);
        const int aligned[2] = { std::max(0, height[0] - (v == 0)), std::max(0, height[1] - (v == 2)) };
        const int both = std::min(aligned[0], aligned[1]), either = std::max(aligned[0], aligned[1]);
        ASSERT_EQ(rows.W, W);
        ASSERT_EQ(rows.n, both);
        ASSERT_EQ(rows.T, either);
        // Pixel c of row r of bitmap k's bitmap or plane, aligned and moved as asked.
        const auto pixel = [&](int k, bool plane, bool moved, int r, int c) -> uint32_t {
            if (r < 0 || r >= aligned[k] || c >= 32 * words[k])
                return 0;
            if (moved && --c < 0)
                return 0;
            const uint32_t w
                = (plane ? planes[k] : bits[k])[size_t((r + (k == 0 ? v == 0 : v == 2)) * words[k] + c / 32)];
            return (w >> (31 - c % 32)) & 1u;
        };
        const auto want = [&](S s, int r, int c) -> uint32_t {
            switch (s) {
            case S::B1:
                return pixel(0, false, h == 0, r, c);
            case S::P1:
                return pixel(0, true, h == 0, r, c);
            case S::B2:
                return pixel(1, false, h == 2, r, c);
            case S::P2:
                return pixel(1, true, h == 2, r, c);
            case S::U1:
                return pixel(0, false, false, r, c);
            case S::Q1:
                return pixel(0, true, false, r, c);
            case S::U2:
                return pixel(1, false, false, r, c);
            case S::Q2:
                return pixel(1, true, false, r, c);
            default:
                if (r <= 0 || r >= either)
                    return 0;
                if (r >= both)
                    return pixel(
                        aligned[0] > aligned[1] ? 0 : 1, false, aligned[0] > aligned[1] ? h == 0 : h == 2, r, c);
                return pixel(0, false, h == 0, r, c) ^ pixel(1, false, h == 2, r, c);
            }
        };
        for (int ask = 0; ask < 40; ++ask) {
            const S s = S(random() % al::MatchRows::kSources);
            const int r = int(random() % unsigned(either + 4)) - 2;
            const uint32_t* got = rows.row(s, r);
            for (int c = 0; c < 32 * W; ++c)
                ASSERT_EQ((got[c / 32] >> (31 - c % 32)) & 1u, want(s, r, c))
                    << trial << " source " << int(s) << " row " << r << " pixel " << c;
        }
    }
}

TEST(SeveralShiftMatcher, PositionsAndSizes)
{
    auto pic = blank(24, 16);
    for (int r = 2; r < 22; ++r)
        pic[size_t(r)].replace(5, 4, "####");
    for (int c = 2; c < 14; ++c)
        pic[3][size_t(c)] = pic[4][size_t(c)] = '#';
    const Bitmap proto = trusted(draw(pic));
    typ_feat pf = proto.feat();
    pf.size *= 2;
    pf.boldness = 100;
    auto try_ = [&](const Bitmap& c, int positions, uint8_t type = 2) {
        typ_feat f = c.feat();
        int d = -1;
        EXPECT_EQ(alsevmat(nullptr, type, uint8_t(positions), 0, 1, 1, 0, c.words.data(), &f, proto.words.data(), &pf,
                           nullptr, &d),
                  0);
        return d;
    };
    EXPECT_EQ(try_(proto, 1, 0), 0); // type 0 matches everything
    EXPECT_EQ(try_(proto, 1), 0);
    // One row lower: found from three positions on.
    auto lower = pic;
    lower.insert(lower.begin(), std::string(16, ' '));
    lower.pop_back();
    const Bitmap low = trusted(draw(lower));
    EXPECT_GT(try_(low, 1), 0);
    EXPECT_EQ(try_(low, 3), 0);
    // One column left: found from five positions on.
    auto shifted = pic;
    for (auto& row : shifted)
        row = row.substr(1) + " ";
    const Bitmap leftward = trusted(draw(shifted));
    EXPECT_GT(try_(leftward, 3), 0);
    EXPECT_EQ(try_(leftward, 5), 0);
    EXPECT_GT(try_(leftward, 4), 0); // no such position count
    // Sizes too far apart are never compared.
    auto taller = pic;
    for (int i = 0; i < 5; ++i)
        taller.push_back(std::string(16, ' '));
    EXPECT_EQ(try_(trusted(draw(taller)), 9), 1);
    Bitmap other = proto;
    typ_feat f = other.feat();
    f.reduction = 1;
    int d = -1;
    alsevmat(nullptr, 2, 9, 0, 1, 1, 0, other.words.data(), &f, proto.words.data(), &pf, nullptr, &d);
    EXPECT_EQ(d, 1);
}

namespace
{

// The several-shift match written out plainly: each position's whole distance, no count cut
// short, and the first within the threshold; threshold + 1 when none is.
int severalShiftReference(
    uint8_t type, int positions, uint8_t templ, int threshold, const Bitmap& a, const Bitmap& b, uint16_t boldness)
{
    typ_feat fa = a.feat(), fb = b.feat();
    fb.boldness = boldness;
    if (type == 0)
        return 0;
    if (std::abs(fa.height - fb.height) > 4 || std::abs(fa.width - fb.width) > 4)
        return threshold + 1;
    if (fb.height <= 20 && fb.width <= 12 && fb.boldness < 9)
        positions = 1, type = 3;
    static constexpr int ORDER[9][2]
        = { { 1, 1 }, { 1, 0 }, { 1, 2 }, { 0, 1 }, { 2, 1 }, { 0, 0 }, { 0, 2 }, { 2, 0 }, { 2, 2 } };
    if (positions != 1 && positions != 3 && positions != 5 && positions != 9)
        return threshold + 1;
    constexpr int UNBOUNDED = 1 << 20;
    for (int p = 0; p < positions; ++p) {
        int d = -1;
        EXPECT_EQ(alonemat(nullptr, type, templ, UNBOUNDED, ORDER[p][0], ORDER[p][1], a.words.data(),
                      a.words.data() + fa.height * fa.row_words, &fa, b.words.data(),
                      b.words.data() + fb.height * fb.row_words, &fb, nullptr, &d),
            0);
        if (d <= threshold)
            return d;
    }
    return threshold + 1;
}

// A random bitmap of strokes with a random plane behind it.
Bitmap randomShape(std::mt19937& random, int rows, int width)
{
    Bitmap m { rows, width, {} };
    const int words = (width + 31) / 32;
    m.words.assign(size_t(rows) * size_t(words) * 2, 0u);
    for (int r = 0; r < rows; ++r)
        for (int x = 0; x < width; ++x) {
            if ((x / 3 + r / 4) % 3 == 0 ? random() % 9 != 0 : random() % 15 == 0)
                m.words[size_t(r * words + x / 32)] |= 0x80000000u >> (x % 32);
            if (random() % 3 != 0)
                m.words[size_t((rows + r) * words + x / 32)] |= 0x80000000u >> (x % 32);
        }
    return m;
}

// The shape moved by up to a pixel each way, resized by up to two, a few pixels changed.
Bitmap nearShape(std::mt19937& random, const Bitmap& a)
{
    const int rows = std::max(3, a.rows + int(random() % 5) - 2), width = std::max(2, a.width + int(random() % 5) - 2);
    const int dy = int(random() % 3) - 1, dx = int(random() % 3) - 1;
    Bitmap b { rows, width, {} };
    const int words = (width + 31) / 32;
    b.words.assign(size_t(rows) * size_t(words) * 2, 0u);
    auto set = [&](int plane, int r, int x) {
        b.words[size_t((plane * rows + r) * words + x / 32)] |= 0x80000000u >> (x % 32);
    };
    const int aw = (a.width + 31) / 32;
    for (int r = 0; r < rows; ++r)
        for (int x = 0; x < width; ++x) {
            const int ar = r + dy, ax = x + dx;
            const bool inside = ar >= 0 && ar < a.rows && ax >= 0 && ax < a.width;
            if (inside && a.at(ar, ax))
                set(0, r, x);
            if (!inside || (a.words[size_t((a.rows + ar) * aw + ax / 32)] >> (31 - ax % 32)) & 1u)
                set(1, r, x);
        }
    for (int k = int(random() % 8); k > 0; --k) {
        const int r = int(random() % unsigned(rows)), x = int(random() % unsigned(width));
        b.words[size_t(r * words + x / 32)] ^= 0x80000000u >> (x % 32);
    }
    return b;
}

} // namespace

TEST(SeveralShiftMatcher, FindsWhatEachPositionsWholeDistanceFinds)
{
    // Random pairs of near shapes, narrow and wide, under every type, position count, matcher
    // and threshold: the match within the threshold, at the first position that has one, is the
    // reference's, distance and all; none within it is none.
    std::mt19937 random(11);
    int within = 0, beyond = 0;
    for (int i = 0; i < 3000; ++i) {
        const bool wide = i % 3 == 0;
        const int rows = 6 + int(random() % 30), width = wide ? 33 + int(random() % 40) : 4 + int(random() % 26);
        const Bitmap a = randomShape(random, rows, width);
        const Bitmap b = nearShape(random, a);
        const uint8_t type = uint8_t(random() % 5);
        const int positions = std::array { 1, 3, 5, 9, 4 }[random() % 5];
        const uint8_t templ = uint8_t(random() % 4 == 0);
        const int threshold = std::array { 0, 1, 2, 4, 6, 12 }[random() % 6];
        const uint16_t boldness = uint16_t(random() % 4 == 0 ? random() % 9 : 9 + random() % 40);
        typ_feat fa = a.feat(), fb = b.feat();
        fb.boldness = boldness;
        int got = -1;
        ASSERT_EQ(alsevmat(nullptr, type, uint8_t(positions), templ, 1, 1, threshold, a.words.data(), &fa,
                      b.words.data(), &fb, nullptr, &got),
            0);
        const int want = severalShiftReference(type, positions, templ, threshold, a, b, boldness);
        const std::string what = "case " + std::to_string(i) + " type " + std::to_string(type) + " positions "
            + std::to_string(positions) + " templ " + std::to_string(templ) + " threshold " + std::to_string(threshold);
        if (want <= threshold) {
            EXPECT_EQ(got, want) << what;
            ++within;
        } else {
            EXPECT_GT(got, threshold) << what;
            ++beyond;
        }
    }
    EXPECT_GT(within, 300);
    EXPECT_GT(beyond, 300);
}

namespace
{

// The discrimination tests of narrow shapes written pixel by pixel: every condition of a pixel
// from its neighbours in the frame (white outside it), the rows in turn.
class PixelTests
{
public:
    using Rows = std::vector<std::array<bool, 32>>;

    PixelTests(const Bitmap& a, const Bitmap& b)
    {
        n = std::min(a.rows, b.rows), T = std::max(a.rows, b.rows);
        taller = a.rows > b.rows ? 1 : b.rows > a.rows ? 2 : 0;
        lay(a, b1, p1);
        lay(b, b2, p2);
        x.assign(size_t(T), {});
        for (int r = 0; r < T; ++r)
            for (int c = 0; c < 32; ++c)
                x[size_t(r)][size_t(c)] = r < n ? b1[size_t(r)][size_t(c)] != b2[size_t(r)][size_t(c)]
                                                : (taller == 1 ? b1 : b2)[size_t(r)][size_t(c)];
    }

    // The row and column the tests find, (0, 0) for none, and which test found it (0: none).
    std::pair<int, int> find(int strict, int type, int neighbourhood, int& stage) const
    {
        std::pair<int, int> at { 0, 0 };
        stage = 0;
        if (n >= 3 && cascade(strict, type, neighbourhood, at, stage) && stage)
            return at;
        return { 0, 0 };
    }

private:
    int n = 0, T = 0, taller = 0;
    Rows b1, p1, b2, p2, x;

    void lay(const Bitmap& m, Rows& bits, Rows& plane)
    {
        bits.assign(size_t(T), {});
        plane.assign(size_t(T), {});
        for (int r = 0; r < m.rows; ++r)
            for (int c = 0; c < 32; ++c) {
                bits[size_t(r)][size_t(c)] = (m.words[size_t(r)] >> (31 - c)) & 1u;
                plane[size_t(r)][size_t(c)] = (m.words[size_t(m.rows + r)] >> (31 - c)) & 1u;
            }
    }
    bool g(const Rows& p, int r, int c) const { return r >= 0 && r < T && c >= 0 && c < 32 && p[size_t(r)][size_t(c)]; }
    bool vt(const Rows& p, int r, int c) const { return g(p, r - 1, c) && g(p, r, c) && g(p, r + 1, c); }
    bool ht(const Rows& p, int r, int c) const { return g(p, r, c - 1) && g(p, r, c) && g(p, r, c + 1); }
    bool plus(const Rows& p, int r, int c) const { return vt(p, r, c) && ht(p, r, c); }
    bool block(const Rows& p, int r, int c) const
    {
        return plus(p, r, c) && g(p, r - 1, c - 1) && g(p, r - 1, c + 1) && g(p, r + 1, c - 1) && g(p, r + 1, c + 1);
    }
    bool anyPlus(const Rows& p, int r, int c) const
    {
        return g(p, r - 1, c) || g(p, r, c) || g(p, r + 1, c) || g(p, r, c - 1) || g(p, r, c + 1);
    }
    bool anyBlock(const Rows& p, int r, int c) const
    {
        return anyPlus(p, r, c) || g(p, r - 1, c - 1) || g(p, r - 1, c + 1) || g(p, r + 1, c - 1) || g(p, r + 1, c + 1);
    }
    // A run of three through the pixel: across, down, rising (up to the right), falling.
    bool run(const Rows& p, int r, int c, int dir) const
    {
        static constexpr int STEP[4][2] = { { 0, 1 }, { 1, 0 }, { -1, 1 }, { 1, 1 } };
        const int dr = STEP[dir][0], dc = STEP[dir][1];
        return g(p, r - dr, c - dc) && g(p, r, c) && g(p, r + dr, c + dc);
    }
    // The pixel and those on either side of it across a direction all white.
    bool whiteAcross(const Rows& p, int r, int c, int dir) const
    {
        static constexpr int ACROSS[4][2] = { { 1, 0 }, { 0, 1 }, { 1, 1 }, { 1, -1 } };
        const int dr = ACROSS[dir][0], dc = ACROSS[dir][1];
        return !g(p, r - dr, c - dc) && !g(p, r, c) && !g(p, r + dr, c + dc);
    }
    // The first row with a pixel that passes, and the pixel of that row alcolumn picks.
    template <class Test> bool scan(int a, int b, const Test& test, std::pair<int, int>& at) const
    {
        for (int r = std::max(a, 1); r <= b && r < T; ++r) {
            uint32_t passing = 0;
            for (int c = 0; c < 32; ++c)
                passing |= test(r, c) ? 0x80000000u >> c : 0u;
            if (passing) {
                uint8_t column = 0;
                alcolumn(passing, &column);
                at = { r, column };
                return true;
            }
        }
        return false;
    }
    template <class Test> bool extra(int a, int b, const Test& test, std::pair<int, int>& at) const
    {
        return taller && scan(a, b, test, at);
    }

    bool cascade(int strict, int type, int neighbourhood, std::pair<int, int>& at, int& stage) const
    {
        const auto hit = [&](int k) { return (stage = k) != 0; };
        const Rows& tp = taller == 1 ? p1 : p2;
        const Rows& tb = taller == 1 ? b1 : b2;
        const auto X = [&](int r, int c) { return g(x, r, c); };
        const auto both = [&](auto test) {
            return [=, this](int r, int c) { return X(r, c) && test(p1, r, c) && test(p2, r, c); };
        };
        const auto extraVt = [&](int r, int c) { return X(r, c) && vt(tp, r, c); };
        const auto sideways2 = [&](const Rows& p, int r, int c) { return g(p, r, c - 2) && g(p, r, c + 2); };
        if (strict == 1) {
            if (scan(
                    1, n - 2,
                    [&](int r, int c) {
                        return X(r, c) && vt(p1, r, c) && vt(p2, r, c) && (sideways2(p1, r, c) || sideways2(p2, r, c));
                    },
                    at)
                || extra(n - 1, T - 2, extraVt, at))
                return hit(1);
            if (scan(
                    1, n - 2,
                    [&](int r, int c) {
                        return X(r, c) && ht(p1, r, c) && ht(p2, r, c)
                            && ((g(p1, r - 1, c) && g(p1, r + 1, c)) || (g(p2, r - 1, c) && g(p2, r + 1, c)));
                    },
                    at))
                return hit(2);
        }
        if (scan(1, n - 2, both([&](const Rows& p, int r, int c) { return vt(p, r, c); }), at)
            || extra(n - 1, T - 2, extraVt, at))
            return hit(3);
        if (neighbourhood == 1
            && (scan(
                    1, n - 2, [&](int r, int c) { return block(x, r, c) && (block(b1, r, c) || !anyBlock(b1, r, c)); },
                    at)
                || extra(
                    n - 1, T - 2, [&](int r, int c) { return block(x, r, c); }, at)))
            return hit(4);
        if (scan(2, n - 1, both([&](const Rows& p, int r, int c) { return g(p, r, c); }), at)
            || extra(
                n, T - 3, [&](int r, int c) { return g(tb, r, c) && g(tp, r, c); }, at))
            return hit(5);
        if (type != 1 && type != 3 && type != 4)
            return true;
        if (neighbourhood == 2
            && (scan(
                    1, n - 2, [&](int r, int c) { return plus(x, r, c) && (plus(b1, r, c) || !anyPlus(b1, r, c)); }, at)
                || extra(
                    n - 1, T - 2, [&](int r, int c) { return plus(x, r, c); }, at)))
            return hit(6);
        const auto reliable = [&](int r, int c) { return g(p1, r, c) || g(p2, r, c); };
        if (neighbourhood == 3) {
            // Solid 5 wide and 3 high, or 3 wide and 5 high, around the pixel.
            const auto solid = [&](int r, int c, int halfRows, int halfColumns) {
                for (int dr = -halfRows; dr <= halfRows; ++dr)
                    for (int dc = -halfColumns; dc <= halfColumns; ++dc)
                        if (!X(r + dr, c + dc))
                            return false;
                return true;
            };
            if (scan(
                    1, n - 3,
                    [&](int r, int c) {
                        return reliable(r, c) && (solid(r, c, 1, 2) || (r >= 2 && solid(r, c, 2, 1)));
                    },
                    at))
                return hit(7);
            if (scan(
                    1, n - 2, [&](int r, int c) { return reliable(r, c) && block(x, r, c); }, at)
                || extra(
                    n - 1, T - 2, [&](int r, int c) { return block(x, r, c); }, at))
                return hit(8);
            if (scan(
                    1, n - 2, [&](int r, int c) { return reliable(r, c) && plus(x, r, c); }, at)
                || extra(
                    n - 1, T - 2, [&](int r, int c) { return plus(x, r, c); }, at))
                return hit(9);
        }
        const auto anyRun = [&](int r, int c) {
            for (int dir = 0; dir < 4; ++dir)
                if (run(x, r, c, dir))
                    return true;
            return false;
        };
        if (scan(
                1, n - 2, [&](int r, int c) { return anyRun(r, c) && reliable(r, c); }, at)
            || extra(n - 1, T - 2, anyRun, at))
            return hit(10);
        if (type != 3 && type != 4)
            return true;
        // A run of one bitmap across white of the other, the pairs in their order.
        static constexpr int TERMS[8][2]
            = { { 2, 0 }, { 1, 0 }, { 2, 1 }, { 1, 1 }, { 1, 2 }, { 1, 3 }, { 2, 2 }, { 2, 3 } };
        for (int r = 1; r <= n - 2; ++r)
            for (const auto& t : TERMS) {
                const Rows& P = t[0] == 1 ? b1 : b2;
                const Rows& Q = t[0] == 1 ? b2 : b1;
                if (scan(
                        r, r, [&](int rr, int c) { return run(P, rr, c, t[1]) && whiteAcross(Q, rr, c, t[1]); }, at))
                    return hit(int(20 + (&t - TERMS)));
            }
        for (int r = n - 1; taller && r <= T - 2; ++r)
            for (int dir = 0; dir < 4; ++dir)
                if (scan(
                        r, r, [&](int rr, int c) { return run(tb, rr, c, dir); }, at))
                    return hit(30 + dir);
        return type == 4
            && (scan(
                    2, n - 1, [&](int r, int c) { return X(r, c) && reliable(r, c); }, at)
                || extra(
                    n, T - 3, [&](int r, int c) { return g(tb, r, c) && g(tp, r, c); }, at))
            && hit(40);
    }
};

} // namespace

TEST(DiscriminationTests, NarrowShapesFindThePixelTheTestsFindPixelByPixel)
{
    // Random near shapes under every strictness, type and neighbourhood: the pixel found is the
    // reference's, or row 0 and column 0 for both.
    // Planes of every density (the later tests are reached where the planes seldom agree) and
    // solid blocks only one shape has.
    std::mt19937 random(21);
    const auto replane = [&](Bitmap& m, unsigned tenths) {
        for (int r = 0; r < m.rows; ++r) {
            m.words[size_t(m.rows + r)] = 0;
            for (int c = 0; c < m.width; ++c)
                if (random() % 10 < tenths)
                    m.words[size_t(m.rows + r)] |= 0x80000000u >> c;
        }
    };
    const auto block = [&](Bitmap& m) {
        const int h = 3 + int(random() % 6), w = 3 + int(random() % 8);
        const int top = int(random() % unsigned(m.rows)), left = int(random() % unsigned(m.width));
        for (int r = top; r < std::min(m.rows, top + h); ++r)
            for (int c = left; c < std::min(m.width, left + w); ++c)
                m.words[size_t(r)] |= 0x80000000u >> c;
    };
    // Thin diagonal strokes, runs of three along a diagonal only.
    const auto diagonals = [&](Bitmap& m) {
        const int phase = int(random() % 8);
        const bool rising = random() % 2;
        for (int r = 0; r < m.rows; ++r) {
            m.words[size_t(r)] = 0;
            for (int c = 0; c < m.width; ++c)
                if (((rising ? c + r : c - r + 64) + phase) % 8 == 0)
                    m.words[size_t(r)] |= 0x80000000u >> c;
        }
    };
    int found = 0;
    std::map<int, int> stages;
    for (int i = 0; i < 40000; ++i) {
        Bitmap a = randomShape(random, 3 + int(random() % 28), 2 + int(random() % 29));
        Bitmap b = i % 4 ? nearShape(random, a) : randomShape(random, 3 + int(random() % 28), 2 + int(random() % 29));
        if (i % 13 == 0 && a.rows > 5) {
            // One shape and the same two rows taller: only the taller one's last rows differ.
            diagonals(a);
            replane(a, 0);
            b = Bitmap { a.rows - 2, a.width, {} };
            b.words.assign(a.words.begin(), a.words.begin() + b.rows);
            b.words.resize(size_t(2 * b.rows), 0u);
        } else {
            if (i % 7 == 0)
                diagonals(random() % 2 ? a : b);
            if (i % 2)
                block(b);
            if (i % 3) {
                replane(a, i % 5 == 0 ? 0u : unsigned(random() % 11));
                replane(b, i % 5 == 0 ? 0u : unsigned(random() % 11));
            }
        }
        const int strict = int(random() % 2), type = int(random() % 5), neighbourhood = int(random() % 4);
        typ_feat fa = a.feat(), fb = b.feat();
        uint8_t row = 99, column = 99;
        ASSERT_EQ(aldiscrs(nullptr, uint8_t(strict), uint8_t(type), 1, uint8_t(neighbourhood), a.words.data(), &fa,
                      b.words.data(), &fb, &row, &column),
            0);
        int stage = 0;
        const auto want = PixelTests(a, b).find(strict, type, neighbourhood, stage);
        ++stages[stage];
        ASSERT_EQ(std::make_pair(int(row), int(column)), want)
            << "case " << i << ": strict " << strict << " type " << type << " neighbourhood " << neighbourhood << ", "
            << a.rows << " x " << a.width << " against " << b.rows << " x " << b.width;
        found += want != std::make_pair(0, 0);
    }
    EXPECT_GT(found, 10000);
    // Every test of the cascade found the pixel in some cases (a term or direction each).
    for (int stage : { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 21, 22, 23, 24, 25, 26, 27, 30, 31, 32, 33, 40 })
        EXPECT_GE(stages[stage], 10) << "test " << stage;
}

TEST(DiscriminationTests, FindsTheSeparatingPixel)
{
    uint8_t column = 9;
    alcolumn((1u << (31 - 3)) | (1u << (31 - 20)), &column);
    EXPECT_EQ(column, 20);

    auto pic = blank(8, 20);
    const Bitmap same = planed(draw(pic));
    typ_feat f = same.feat();
    f.size *= 2;
    uint8_t row = 9;
    column = 9;
    ASSERT_EQ(aldiscrs(nullptr, 0, 1, 1, 1, same.words.data(), &f, same.words.data(), &f, &row, &column), 0);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, 0);

    // A 3 x 3 square against nothing: only the block condition separates them.
    for (int r = 2; r <= 4; ++r)
        pic[size_t(r)].replace(10, 3, "###");
    const Bitmap square = planed(draw(pic));
    ASSERT_EQ(aldiscrs(nullptr, 0, 1, 1, 1, square.words.data(), &f, same.words.data(), &f, &row, &column), 0);
    EXPECT_EQ(row, 5);
    EXPECT_EQ(column, 11);

    // A solid bar that only one of two wide bitmaps has.
    auto wide = blank(12, 70), bar = blank(12, 70);
    for (int r = 1; r < 11; ++r)
        bar[size_t(r)].replace(40, 6, "######");
    const Bitmap w = planed(draw(wide)), b = planed(draw(bar));
    typ_feat fw = w.feat();
    fw.size *= 2;
    ASSERT_EQ(aldiscrl(nullptr, 0, 1, 1, 1, b.words.data(), &fw, w.words.data(), &fw, &row, &column), 0);
    EXPECT_GT(row, 2);
    EXPECT_GE(column, 41);
    EXPECT_LE(column, 44);
    EXPECT_TRUE(b.at(row, column));
}
