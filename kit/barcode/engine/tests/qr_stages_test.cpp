// The QR reader's stages on drawn rows and on qrencode's symbols: finder candidates, blocks,
// orientations and triads; the rectified grid; the run-based geometry; the symbol layout.
#include "finders.h"
#include "qr_decode.h"
#include "qunebarcode.h"
#include "qr_reader.h"
#include "synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// A page of rows, each given as alternating run lengths starting with white.
struct Page {
    int width = 0, height = 0, stride = 0;
    std::vector<uint8_t> bits;
    Page(int w, int h) : width(w), height(h), stride((w + 7) / 8), bits(size_t(stride) * size_t(h), 0) {}
    void set(int x, int y) { bits[size_t(y) * size_t(stride) + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7)); }
    void row(int y, const std::vector<int>& runs)
    {
        int x = 0;
        for (size_t i = 0; i < runs.size(); ++i) {
            if (i & 1)
                for (int k = 0; k < runs[i]; ++k)
                    set(x + k, y);
            x += runs[i];
        }
    }
    qbc::QrImage image() const { return qbc::QrImage{nullptr, qbc::BitView{bits.data(), width, height, stride}}; }
};

qbc::QrScanWindow whole(const Page& p, bool left_edge = false, bool right_edge = false)
{
    qbc::QrScanWindow w;
    w.x1 = p.width, w.y1 = p.height, w.left_edge = left_edge, w.right_edge = right_edge;
    return w;
}

TEST(QrFinder, RowCandidatesNeedTheRatioAndAQuietSide)
{
    struct Case {
        int before, after;
        bool left_edge, right_edge, candidate;
    };
    const Case cases[] = {
        {8, 1, false, false, true},  // 3.5 modules left, half a module right
        {1, 8, false, false, true},  // and the other way round
        {1, 1, false, false, false}, // no quiet side
        {1, 1, true, false, true},   // the zone reaches the page's left edge
        {1, 1, false, true, true},   // the scan window ends at the page's right edge
    };
    for (const Case& c : cases) {
        Page p(c.before + 14 + c.after + 3, 1);
        p.row(0, {c.before, 2, 2, 6, 2, 2, c.after, 3});
        std::vector<qbc::QrCandidate> cand;
        std::vector<qbc::QrBlock> blocks;
        qbc::qr_find_blocks(p.image(), whole(p, c.left_edge, c.right_edge), cand, blocks);
        ASSERT_EQ(cand.size(), c.candidate ? 1u : 0u) << c.before << "/" << c.after;
        if (c.candidate) {
            EXPECT_EQ(cand[0].width, 14);
            EXPECT_EQ(cand[0].cx, c.before + 7);
            // one row: height 1 fails the shape test
            ASSERT_EQ(blocks.size(), 1u);
            EXPECT_EQ(blocks[0].height, 1);
            EXPECT_EQ(blocks[0].status, -1);
        }
    }
    // Wrong ratios: a centre as wide as the rings, and a ring three times too wide.
    for (const std::vector<int>& runs : {std::vector<int>{9, 2, 2, 2, 2, 2, 9, 3}, std::vector<int>{9, 6, 2, 6, 2, 2, 9, 3}}) {
        Page p(40, 1);
        p.row(0, runs);
        std::vector<qbc::QrCandidate> cand;
        std::vector<qbc::QrBlock> blocks;
        qbc::qr_find_blocks(p.image(), whole(p), cand, blocks);
        EXPECT_TRUE(cand.empty());
    }
}

TEST(QrFinder, BlockShapeByHeightAndWidth)
{
    // Seven pixels wide: three rows pass (14 < 21 < 28), four do not (28 < 28 fails).
    for (int rows : {3, 4}) {
        Page p(40, 6);
        for (int y = 1; y <= rows; ++y)
            p.row(y, {10, 1, 1, 3, 1, 1, 10, 1});
        std::vector<qbc::QrCandidate> cand;
        std::vector<qbc::QrBlock> blocks;
        qbc::qr_find_blocks(p.image(), whole(p), cand, blocks);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].height, rows);
        EXPECT_EQ(blocks[0].width, 7);
        EXPECT_EQ(blocks[0].status >= 0, rows == 3);
    }
}

synth::Bits qr_page(const std::string& args, int ppm, double degrees = 0, int copies = 1)
{
    synth::Gray g;
    EXPECT_TRUE(synth::read_qr_ascii(synth::run("qrencode -t ASCII -m 4 " + args), ppm, g));
    if (copies > 1) {
        synth::Gray wide;
        wide.w = g.w * copies, wide.h = g.h;
        wide.v.assign(size_t(wide.w) * size_t(wide.h), 1.f);
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < wide.w; ++x)
                wide.v[size_t(y) * size_t(wide.w) + size_t(x)] = g.at(x % g.w, y);
        g = wide;
    }
    g = synth::pad(g, 20);
    if (degrees != 0)
        g = synth::rotate(g, degrees);
    return synth::threshold(g);
}

qbc::QrImage image_of(const synth::Bits& b)
{
    return qbc::QrImage{nullptr, qbc::BitView{b.bits.data(), b.width, b.height, b.stride}};
}

bool have_qrencode()
{
    return std::system("command -v qrencode >/dev/null") == 0;
}

std::vector<int> apexes(const std::vector<qbc::QrBlock>& blocks)
{
    std::vector<int> r;
    for (int i = 0; i < int(blocks.size()); ++i)
        if (blocks[size_t(i)].role >= 0)
            r.push_back(i);
    return r;
}

TEST(QrFinder, OrientationsAndTheApexUnderQuarterTurns)
{
    if (!have_qrencode())
        GTEST_SKIP() << "qrencode missing";
    // The apex is the symbol's upper-left finder: its empty sides turn with the page.
    const struct {
        double degrees;
        int apex_status;
    } turns[] = {{0, 2}, {90, 3}, {180, 4}, {270, 1}};
    for (const auto& t : turns) {
        const synth::Bits b = qr_page("-l M 'QUNE QR'", 4, t.degrees);
        std::vector<qbc::QrCandidate> cand;
        std::vector<qbc::QrBlock> blocks;
        qbc::QrScanWindow w;
        w.x1 = b.width, w.y1 = b.height;
        qbc::qr_find_blocks(image_of(b), w, cand, blocks);
        const auto a = apexes(blocks);
        ASSERT_EQ(a.size(), 1u) << t.degrees;
        const qbc::QrBlock& apex = blocks[size_t(a[0])];
        EXPECT_EQ(apex.role, 0);
        EXPECT_EQ(apex.status, t.apex_status) << t.degrees;
        EXPECT_EQ(blocks[size_t(apex.hmatch)].role, -2);
        EXPECT_EQ(blocks[size_t(apex.vmatch)].role, -2);
        EXPECT_NEAR(apex.width, 28, 2);
    }
}

TEST(QrFinder, TwoSymbolsSideBySidePairWithTheirOwnFinders)
{
    if (!have_qrencode())
        GTEST_SKIP() << "qrencode missing";
    const synth::Bits b = qr_page("-l L 'TWO'", 3, 0, 2);
    std::vector<qbc::QrCandidate> cand;
    std::vector<qbc::QrBlock> blocks;
    qbc::QrScanWindow w;
    w.x1 = b.width, w.y1 = b.height;
    qbc::qr_find_blocks(image_of(b), w, cand, blocks);
    const auto a = apexes(blocks);
    ASSERT_EQ(a.size(), 2u);
    for (int i : a) {
        const qbc::QrBlock& apex = blocks[size_t(i)];
        EXPECT_LT(std::abs(blocks[size_t(apex.hmatch)].cx - apex.cx), b.width / 2);
        EXPECT_EQ(blocks[size_t(apex.vmatch)].cx / (b.width / 2), apex.cx / (b.width / 2));
    }
}

TEST(QrFinder, FinderWithBrokenRowsIsMeasuredAlongItsCentreColumn)
{
    if (!have_qrencode())
        GTEST_SKIP() << "qrencode missing";
    // Three pixels a module: the upper-left finder's centre square is rows and columns 38-46.
    // Gaps of two pixels in four of its nine rows leave five candidate rows, too few for its
    // width; the dark run through its centre column still spans all nine.
    synth::Bits b = qr_page("-v 1 -l M 'SPECKS'", 3);
    for (int y : {38, 39, 45, 46})
        for (int x : {39, 40})
            b.bits[size_t(y) * size_t(b.stride) + size_t(x >> 3)] &= uint8_t(~(0x80 >> (x & 7)));
    std::vector<qbc::QrCandidate> cand;
    std::vector<qbc::QrBlock> blocks;
    qbc::QrScanWindow w;
    w.x1 = b.width, w.y1 = b.height;
    qbc::qr_find_blocks(image_of(b), w, cand, blocks);
    const auto a = apexes(blocks);
    ASSERT_EQ(a.size(), 1u);
    const qbc::QrBlock& apex = blocks[size_t(a[0])];
    EXPECT_EQ(apex.status, 2);
    EXPECT_EQ(apex.top, 38);
    EXPECT_EQ(apex.height, 9);
}

struct Triad {
    synth::Bits page;
    std::vector<qbc::QrCandidate> cand;
    std::vector<qbc::QrBlock> blocks;
    int apex = -1;
    qbc::QrWindow win;
    qbc::QrGeometry g;
};

bool triad_of(const std::string& args, int ppm, double degrees, Triad& t)
{
    t.page = qr_page(args, ppm, degrees);
    qbc::QrScanWindow w;
    w.x1 = t.page.width, w.y1 = t.page.height;
    const qbc::QrImage img = image_of(t.page);
    qbc::qr_find_blocks(img, w, t.cand, t.blocks);
    const auto a = apexes(t.blocks);
    if (a.size() != 1)
        return false;
    t.apex = a[0];
    t.win.load(img, 0, 0, t.page.width, t.page.height);
    return qbc::qr_geometry(t.blocks, t.apex, t.win, t.g);
}

TEST(QrGeometry, SamplingClassFollowsTheApexWidth)
{
    if (!have_qrencode())
        GTEST_SKIP() << "qrencode missing";
    const struct {
        int ppm, side, threshold, passes;
    } cases[] = {{3, 1, 0, 1}, {4, 3, 4, 4}, {6, 5, 12, 4}, {9, 7, 24, 4}, {11, 9, 40, 4}};
    for (const auto& c : cases) {
        Triad t;
        ASSERT_TRUE(triad_of("-l M 'CLASS'", c.ppm, 0, t)) << c.ppm;
        EXPECT_EQ(t.g.side, c.side) << "width " << t.g.w;
        EXPECT_EQ(t.g.bit_threshold, c.threshold);
        EXPECT_EQ((t.g.pass_end - t.g.pass_start + t.g.pass_step - 1) / t.g.pass_step, c.passes);
    }
}

TEST(QrGeometry, FormatAndVersionFromTheRuns)
{
    if (!have_qrencode())
        GTEST_SKIP() << "qrencode missing";
    // level code M = 0; the version from the timing patterns, and from the version words
    const struct {
        const char* args;
        int ppm;
        double degrees;
        int version;
    } cases[] = {{"-v 1 -l M 'ONE'", 3, 0, 1},
                 {"-v 2 -l M 'TWO'", 3, 0, 2},
                 {"-v 4 -l M 'FOUR'", 4, 7, 4},
                 {"-v 7 -l M 'SEVEN'", 3, 0, 7},
                 {"-v 12 -l M 'TWELVE'", 3, 90, 12}};
    for (const auto& c : cases) {
        Triad t;
        ASSERT_TRUE(triad_of(c.args, c.ppm, c.degrees, t)) << c.args;
        const int f0 = qbc::qr_decode_format(qbc::qr_sample_format(t.g, t.win, 0));
        const int f1 = qbc::qr_decode_format(qbc::qr_sample_format(t.g, t.win, 1));
        ASSERT_GE(f0, 0) << c.args;
        EXPECT_EQ(f0, f1);
        EXPECT_EQ(f0 >> 3, 0);
        int v = qbc::qr_estimate_version(nullptr, t.g, t.win);
        if (c.version >= 7) {
            EXPECT_NEAR(v, c.version, 1) << c.args;
            v = qbc::qr_decode_version(qbc::qr_sample_version(t.g, t.win, 2));
            EXPECT_EQ(qbc::qr_decode_version(qbc::qr_sample_version(t.g, t.win, 3)), c.version);
        }
        EXPECT_EQ(v, c.version) << c.args;
    }
}

TEST(QrGrid, CleanVersionOneAtSixPixelsAModule)
{
    if (!have_qrencode())
        GTEST_SKIP() << "qrencode missing";
    Triad t;
    ASSERT_TRUE(triad_of("-v 1 -l Q 'GRID'", 6, 0, t));
    // (the smoothed profiles of kind 1 are for blurred edges: a clean page can lose weak ones)
    for (int kind : {0}) {
        qbc::QrGrid grid;
        const qbc::BitView page{t.page.bits.data(), t.page.width, t.page.height, t.page.stride};
        ASSERT_TRUE(qbc::qr_build_grid(nullptr, page, t.blocks, t.apex, t.win, t.g, kind, grid)) << kind;
        EXPECT_EQ(grid.side, 21);
        EXPECT_EQ(grid.version, 1);
        EXPECT_EQ(qbc::qr_match_posdet(grid.modules.data(), 21, 0, 0), 0);
        EXPECT_EQ(qbc::qr_match_posdet(grid.modules.data(), 21, 0, 14), 0);
        EXPECT_EQ(qbc::qr_match_posdet(grid.modules.data(), 21, 14, 0), 0);
        EXPECT_EQ(grid.ur_c, 14);
        EXPECT_EQ(grid.ll_r, 14);
        const int f = qbc::qr_decode_format(grid.format[0]);
        EXPECT_EQ(f >> 3, 3); // Q
        EXPECT_EQ(qbc::qr_decode_format(grid.format[1]), f);
    }
}

TEST(QrGrid, PeaksOfAProfile)
{
    int peaks[374];
    const int small[10] = {};
    EXPECT_EQ(qbc::qr_rectify_find_peaks(small, 10, peaks, 0), -1);
    // Three bumps: the peak is the weighted centre of each run above the mean.
    const int profile[16] = {0, 0, 9, 9, 0, 0, 0, 4, 12, 4, 0, 0, 0, 8, 0, 0};
    ASSERT_EQ(qbc::qr_rectify_find_peaks(profile, 16, peaks, 0), 3);
    EXPECT_EQ(peaks[0], 3); // 2 + (9 + 18 / 2) / 18
    EXPECT_EQ(peaks[1], 8);
    EXPECT_EQ(peaks[2], 13);
}

TEST(QrLayout, FunctionMapsAndBlockGroups)
{
    std::vector<int32_t> map;
    qbc::qr_function_map(1, map);
    EXPECT_EQ(std::count(map.begin(), map.end(), 0) / 8, 26);
    EXPECT_EQ(std::count(map.begin(), map.end(), int32_t('A')), 0);
    EXPECT_EQ(std::count(map.begin(), map.end(), int32_t('V')), 0);
    qbc::qr_function_map(7, map);
    EXPECT_EQ(std::count(map.begin(), map.end(), int32_t('V')), 36);
    EXPECT_EQ(std::count(map.begin(), map.end(), int32_t('A')), 6 * 25); // also where they cross the timing
    qbc::QrParameterSet s[2];
    ASSERT_EQ(qbc::qr_parameter_sets(1, 0, s), 1);
    EXPECT_EQ(s[0].c, 26);
    EXPECT_EQ(s[0].k, 19);
    EXPECT_EQ(s[0].r, 2);
    ASSERT_EQ(qbc::qr_parameter_sets(1, 1, s), 1);
    EXPECT_EQ(s[0].k, 16);
    EXPECT_EQ(s[0].r, 4);
    ASSERT_EQ(qbc::qr_parameter_sets(5, 2, s), 2);
    EXPECT_EQ(s[0].blocks, 2);
    EXPECT_EQ(s[0].c, 33);
    EXPECT_EQ(s[0].k, 15);
    EXPECT_EQ(s[0].r, 9);
    EXPECT_EQ(s[1].blocks, 2);
    EXPECT_EQ(s[1].c, 34);
    EXPECT_EQ(s[1].k, 16);
    ASSERT_EQ(qbc::qr_parameter_sets(40, 3, s), 2);
    EXPECT_EQ(s[0].blocks, 20);
    EXPECT_EQ(s[0].c, 45);
    EXPECT_EQ(s[1].blocks, 61);
    EXPECT_EQ(s[1].c, 46);
    EXPECT_EQ(qbc::qr_parameter_sets(41, 0, s), 0);
}

// Reads a symbol's module text and extracts its codewords: the version 5-Q blocks come back
// in the standard order (the first data codewords of the four blocks are 0x40-based headers).
TEST(QrLayout, CodewordsOfTwoGroupsDeinterleaved)
{
    if (!have_qrencode())
        GTEST_SKIP() << "qrencode missing";
    const std::string text = synth::run("qrencode -t ASCII -m 0 -v 5 -l Q '" + std::string(60, 'a') + "'");
    std::vector<std::string> rows;
    for (size_t s = 0, e; s < text.size(); s = e + 1) {
        e = text.find('\n', s);
        if (e == std::string::npos)
            e = text.size();
        if (e > s)
            rows.push_back(text.substr(s, e - s));
    }
    ASSERT_EQ(rows.size(), 37u);
    std::vector<int32_t> m(37 * 37);
    for (int i = 0; i < 37; ++i)
        for (int j = 0; j < 37; ++j)
            m[size_t(i) * 37 + size_t(j)] = rows[size_t(i)][size_t(2 * j)] == '#';
    // format copy beside the upper-left finder
    int f = 0;
    for (int x = 0; x <= 5; ++x)
        f = (f << 1) | m[8 * 37 + size_t(x)];
    f = (f << 1) | m[8 * 37 + 7], f = (f << 1) | m[8 * 37 + 8], f = (f << 1) | m[7 * 37 + 8];
    for (int y = 5; y >= 0; --y)
        f = (f << 1) | m[size_t(y) * 37 + 8];
    const int format = qbc::qr_decode_format(f);
    ASSERT_GE(format, 0);
    qbc::QrCodewords cw;
    ASSERT_TRUE(qbc::qr_extract_codewords(m, 5, 2, format & 7, cw));
    ASSERT_EQ(cw.groups, 2);
    EXPECT_EQ(cw.data.size(), 62u);
    EXPECT_EQ(cw.ec.size(), 4u * 18u);
    std::vector<int> data;
    ASSERT_TRUE(qbc::qr_correct_blocks(cw, data));
    // byte mode, 60 characters: 0100 00111100 0110...
    EXPECT_EQ(data[0], 0x43);
    EXPECT_EQ(data[1], 0xC6);
    qbc::QrDecoded out;
    ASSERT_TRUE(qbc::qr_parse_segments(data, 5, out));
    EXPECT_EQ(std::string(out.text.begin(), out.text.end()), std::string(60, 'a'));
    // A corrupted data codeword and a corrupted error correction codeword are corrected.
    const std::vector<int> clean = data;
    cw.data[20] ^= 0x5A;
    cw.ec[40] ^= 0x11;
    ASSERT_TRUE(qbc::qr_correct_blocks(cw, data));
    EXPECT_EQ(data, clean);
}

// Symbols side by side on one page, read by the zone reader with a result block of `capacity`.
std::vector<qbc::ZoneResult> read_zone(const std::vector<std::string>& texts, int capacity, std::vector<std::string>& out)
{
    std::vector<synth::Gray> parts;
    int w = 0, h = 0;
    for (const std::string& t : texts) {
        synth::Gray g;
        EXPECT_TRUE(synth::read_qr_ascii(t, 3, g));
        w += g.w, h = std::max(h, g.h);
        parts.push_back(g);
    }
    synth::Gray page;
    page.w = w, page.h = h;
    page.v.assign(size_t(w) * size_t(h), 1.f);
    int x0 = 0;
    for (const synth::Gray& g : parts) {
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x)
                page.v[size_t(y) * size_t(w) + size_t(x0 + x)] = g.at(x, y);
        x0 += g.w;
    }
    const synth::Bits b = synth::threshold(synth::pad(page, 10));
    dtct_handle* ctx = dtct_initialize();
    dtct_set_image(ctx, b.bits.data(), b.width, b.height, b.stride, 300);
    const int e = qbc::new_entry(ctx, capacity);
    qbc::set_zone(ctx, e, b.width / 2, b.height / 2, b.width, b.height);
    qbc::find_qr_codes(ctx, qbc::entry_at(ctx, e));
    std::vector<qbc::ZoneResult> r;
    const qbc::ZoneResultBlock* blk = qbc::entry_at(ctx, e)->results;
    for (int i = 0; i < blk->used; ++i) {
        r.push_back(blk->records[i]);
        out.emplace_back(blk->records[i].text, blk->records[i].text + blk->records[i].text_length);
    }
    dtct_destroy_handle(ctx);
    for (auto& x : r)
        x.text = nullptr;
    return r;
}

TEST(QrDriver, StructuredAppendMergesAllPartsInPositionOrder)
{
    if (!have_qrencode())
        GTEST_SKIP() << "qrencode missing";
    const auto dir = std::filesystem::temp_directory_path() / ("qbc_sa_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string text = "STRUCTURED APPEND OF THREE SYMBOLS FOR THE KIT 0123";
    synth::run("cd '" + dir.string() + "' && qrencode -S -v 1 -l L -m 4 -t ASCII -o part '" + text + "'");
    std::vector<std::string> parts;
    for (const char* name : {"part-03", "part-01", "part-02"}) // out of order on the page
        parts.push_back(synth::run("cat '" + (dir / name).string() + "'"));
    std::filesystem::remove_all(dir);
    std::vector<std::string> texts;
    auto r = read_zone(parts, 8, texts);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(texts[0], text);
    EXPECT_EQ(r[0].f, 3);
    EXPECT_EQ(r[0].kind, 21);
    // One part missing: the two others stay separate with their structured-append words.
    texts.clear();
    r = read_zone({parts[0], parts[1]}, 8, texts);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].f >> 16, 2);
    EXPECT_EQ((r[0].f >> 8) & 15, 2);
    EXPECT_EQ((r[0].f >> 12) & 15, 2); // the third part first: as it lies on the page
    // A result block of one record keeps the first symbol only.
    texts.clear();
    r = read_zone({parts[0], parts[1]}, 1, texts);
    EXPECT_EQ(r.size(), 1u);
}

TEST(QrDriver, NoFinderPatternNoRecord)
{
    std::vector<std::string> texts;
    std::string blank;
    for (int i = 0; i < 30; ++i)
        blank += std::string(60, ' ') + "\n";
    EXPECT_TRUE(read_zone({blank}, 4, texts).empty());
}

} // namespace

// ---- QR Code Model 1 ----

namespace {

// GF(256) of x^8 + x^4 + x^3 + x^2 + 1 for the test's own Reed-Solomon encoder.
int gf_mul(int a, int b)
{
    int p = 0;
    for (; b; b >>= 1, a = (a << 1) ^ (a & 0x80 ? 0x11D : 0))
        if (b & 1)
            p ^= a;
    return p & 0xFF;
}

// The e check codewords of the generator with roots alpha^0 .. alpha^(e-1).
std::vector<int> rs_check(const std::vector<int>& data, int e)
{
    std::vector<int> g{1};
    for (int i = 0, root = 1; i < e; ++i, root = gf_mul(root, 2)) {
        std::vector<int> next(g.size() + 1, 0);
        for (size_t k = 0; k < g.size(); ++k) {
            next[k] ^= g[k];
            next[k + 1] ^= gf_mul(g[k], root);
        }
        g = next;
    }
    std::vector<int> rem(size_t(e), 0);
    for (int d : data) {
        const int f = d ^ rem[0];
        rem.erase(rem.begin());
        rem.push_back(0);
        for (int k = 0; k < e; ++k)
            rem[size_t(k)] ^= gf_mul(g[size_t(k) + 1], f);
    }
    return rem;
}

// A version 1 Model 1 symbol written from the layout of the standard: finders, timing, both
// format copies (masked with 0x2825), the codewords in the Model 1 order, the data mask.
std::vector<std::vector<int>> model1_symbol(const std::vector<int>& codewords, int level_code, int mask)
{
    const int n = 21;
    std::vector<std::vector<int>> m(n, std::vector<int>(n, 0)), fn(n, std::vector<int>(n, 0));
    auto finder = [&](int r0, int c0) {
        for (int r = -1; r <= 7; ++r)
            for (int c = -1; c <= 7; ++c) {
                const int y = r0 + r, x = c0 + c;
                if (y < 0 || y >= n || x < 0 || x >= n)
                    continue;
                const int d = std::max(std::abs(r - 3), std::abs(c - 3));
                m[size_t(y)][size_t(x)] = d != 2 && d != 4;
            }
    };
    finder(0, 0), finder(0, n - 7), finder(n - 7, 0);
    for (int i = 8; i < n - 8; ++i)
        m[6][size_t(i)] = m[size_t(i)][6] = i % 2 == 0;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            fn[size_t(r)][size_t(c)] = r == 6 || c == 6 || (r <= 8 && c <= 8) || (r <= 8 && c >= n - 8) ||
                                       (r >= n - 8 && c <= 8) || (r >= n - 2 && c >= n - 2);
    m[size_t(n - 1)][size_t(n - 1)] = 1; // extension pattern corner (its pattern is not read)
    // Format word: BCH(15,5) of level and mask, then the Model 1 mask.
    int word = (level_code << 3 | mask) << 10;
    for (int b = 14; b >= 10; --b)
        if (word & (1 << b))
            word ^= 0x537 << (b - 10);
    word = ((level_code << 3 | mask) << 10 | word) ^ 0x2825;
    auto bit = [&](int i) { return (word >> (14 - i)) & 1; }; // bit 14 first
    const int a[15][2] = {{8, 0}, {8, 1}, {8, 2}, {8, 3}, {8, 4}, {8, 5}, {8, 7}, {8, 8},
                          {7, 8}, {5, 8}, {4, 8}, {3, 8}, {2, 8}, {1, 8}, {0, 8}}; // (row, col)
    for (int i = 0; i < 15; ++i) {
        m[size_t(a[i][0])][size_t(a[i][1])] = bit(i);
        // second copy: down the column beside the lower-left finder, then along row 8 right
        if (i < 7)
            m[size_t(n - 1 - i)][8] = bit(i);
        else
            m[8][size_t(n - 15 + i)] = bit(i);
    }
    m[size_t(n - 8)][8] = 1; // the dark module
    // The Model 1 placement as module positions in reading order.
    std::vector<std::pair<int, int>> order;
    auto free_ = [&](int r, int c) { return !fn[size_t(r)][size_t(c)]; };
    std::vector<size_t> ends; // where each part's bits end, for the byte boundaries
    for (int r = n - 3; r >= n - 4; --r)
        for (int c : {n - 1, n - 2})
            order.push_back({r, c});
    ends.push_back(order.size());
    for (auto [right, from] : {std::pair<int, int>{n - 1, n - 5}, {n - 3, n - 1}}) {
        for (int r = from; r >= 9; --r)
            if (free_(r, right))
                for (int c : {right, right - 1})
                    if (free_(r, c))
                        order.push_back({r, c});
        ends.push_back(order.size());
    }
    for (int right = n - 5; right - 3 >= 9; right -= 4) {
        for (int r = n - 1; r >= 0; --r)
            for (int c = right; c >= right - 3; --c)
                if (free_(r, c))
                    order.push_back({r, c});
        ends.push_back(order.size());
    }
    for (int right : {8, 5, 3, 1}) {
        for (int r = n - 1; r >= 0; --r)
            for (int c : {right, right - 1})
                if (free_(r, c))
                    order.push_back({r, c});
        ends.push_back(order.size());
    }
    // Codeword 0 has four bits; each part then holds whole codewords in turn.
    size_t at = 0, cw = 0;
    for (size_t part = 0; part < ends.size(); ++part) {
        const int width = part == 0 ? 4 : 8;
        while (at + size_t(width) <= ends[part] && cw < codewords.size()) {
            for (int b = width - 1; b >= 0; --b, ++at)
                m[size_t(order[at].first)][size_t(order[at].second)] = (codewords[cw] >> b) & 1;
            ++cw;
        }
        at = ends[part];
    }
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            if (!fn[size_t(r)][size_t(c)])
                m[size_t(r)][size_t(c)] ^= qbc::qr_mask_bit(mask, r, c);
    return m;
}

} // namespace

// The Model 1 function map leaves exactly the symbol's codewords (the first of four bits).
TEST(QrModel1, FunctionMapHoldsTheCodewords)
{
    const int cases[][2] = {{1, 26}, {2, 46}, {7, 212}, {14, 610}};
    for (const auto& c : cases) {
        std::vector<int32_t> map;
        qbc::qr_function_map_model1(c[0], map);
        EXPECT_EQ(std::count(map.begin(), map.end(), 0), 8 * c[1] - 4) << "version " << c[0];
    }
    std::vector<int32_t> map;
    qbc::qr_function_map_model1(1, map);
    EXPECT_EQ(std::count(map.begin(), map.end(), int32_t('E')), 1);
    EXPECT_EQ(std::count(map.begin(), map.end(), int32_t('e')), 3);
    qbc::QrParameterSet s[2];
    ASSERT_EQ(qbc::qr_parameter_sets_model1(14, 3, s), 1);
    EXPECT_EQ(s[0].blocks, 6);
    EXPECT_EQ(s[0].c, 101);
    EXPECT_EQ(s[0].r, 33);
    EXPECT_EQ(qbc::qr_parameter_sets_model1(15, 0, s), 0);
}

// A version 1 Model 1 symbol reads back, with codeword errors up to the block's capacity.
TEST(QrModel1, SymbolsReadBack)
{
    // Level M: 16 data codewords, the first of four bits; byte mode "Model 1".
    std::vector<int> bits;
    auto put = [&](int v, int n) {
        for (int b = n - 1; b >= 0; --b)
            bits.push_back((v >> b) & 1);
    };
    const std::string text = "Model 1";
    put(4, 4), put(int(text.size()), 8);
    for (char ch : text)
        put(ch, 8);
    put(0, 4);
    std::vector<int> data{0};
    for (int i = 0; i < 4; ++i)
        data[0] = data[0] << 1 | bits[size_t(i)];
    for (size_t i = 4; i < bits.size(); i += 8) {
        int v = 0;
        for (size_t k = i; k < i + 8; ++k)
            v = v << 1 | (k < bits.size() ? bits[k] : 0);
        data.push_back(v);
    }
    for (int pad = 0xEC; data.size() < 16; pad ^= 0xEC ^ 0x11)
        data.push_back(pad);
    const std::vector<int> ec = rs_check(data, 10);
    struct Case {
        int mask, errors;
        bool read;
    };
    const Case cases[] = {{5, 0, true}, {0, 0, true}, {3, 3, true}, {7, 5, false}};
    for (const Case& c : cases) {
        std::vector<int> cw = data;
        cw.insert(cw.end(), ec.begin(), ec.end());
        for (int e = 0; e < c.errors; ++e)
            cw[size_t(2 + 5 * e)] ^= 0x5A;
        const auto m = model1_symbol(cw, 0, c.mask); // level M
        qbc::QrDecoded out;
        const bool read = qbc::qr_decode_matrix(21, [&](int x, int y) { return m[size_t(y)][size_t(x)] != 0; }, out);
        EXPECT_EQ(read, c.read) << "mask " << c.mask;
        if (c.read) {
            EXPECT_EQ(out.text, std::vector<uint32_t>(text.begin(), text.end())) << "mask " << c.mask;
        }
    }
}
