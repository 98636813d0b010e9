// The reader's steps on small made images and records: the 1-bit and grey operations, rule
// removal, skew and warp, pitch and band finding, the box cutter, the check character and the
// layout decision, the candidate pool, and the entry's refusals.
#include "fixedpitch.h"
#include "nn_dictionary.h"
#include "vek_logger.h"
#include "vek_run_records.h"
#include "al_library.h"

#include <memory>
#include "zuk_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace zuk;

namespace
{

struct Bitmap {
    int rows, width, bpr;
    std::vector<uint8_t> bytes;
    Bitmap(int r, int w, int bytesPerRow = 0)
        : rows(r)
        , width(w)
        , bpr(bytesPerRow ? bytesPerRow : rowBytes32(w))
        , bytes(size_t(r) * size_t(bpr), 0)
    {
    }
    void set(int x, int y) { setBit(bytes.data(), bpr, x, y); }
    bool get(int x, int y) const { return bit(bytes.data(), bpr, x, y); }
    void fill(int x0, int x1, int y0, int y1)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                set(x, y);
    }
    int count(int x0, int x1, int y0, int y1) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += get(x, y);
        return n;
    }
    int count() const { return count(0, 8 * bpr, 0, rows); }
};

struct Log {
    std::vector<std::pair<int, std::string>> records;
    VekError error { std::make_shared<VekLogger_from_functor_5>(&Log::deliver, this, 120, 0, 3) };
    static int deliver(void* ctx, int, int, int code, const char* text)
    {
        static_cast<Log*>(ctx)->records.emplace_back(code, text ? text : "");
        return 0;
    }
    bool has(int code, const std::string& text) const
    {
        for (const auto& r : records)
            if (r.first == code && r.second.find(text) != std::string::npos)
                return true;
        return false;
    }
};

} // namespace

TEST(ReaderImage, DarkerAndLighter)
{
    Bitmap one(5, 16, 2);
    one.set(8, 2);
    Bitmap out(5, 16, 2);
    vek_zuk_darker(one.bytes.data(), 5, 2, out.bytes.data());
    EXPECT_EQ(out.count(), 9);
    EXPECT_EQ(out.count(7, 10, 1, 4), 9);
    Bitmap edge(5, 16, 2);
    edge.set(0, 2);
    vek_zuk_darker(edge.bytes.data(), 5, 2, out.bytes.data());
    EXPECT_EQ(out.count(), 6); // two columns wide in the first column
    EXPECT_EQ(out.count(0, 2, 1, 4), 6);

    Bitmap solid(4, 16, 2);
    solid.fill(0, 16, 0, 4);
    vek_zuk_lighter(solid.bytes.data(), 4, 2, out.bytes.data());
    for (int y = 0; y < 4; ++y) {
        EXPECT_FALSE(out.get(0, y));
        EXPECT_FALSE(out.get(15, y));
        EXPECT_EQ(out.count(1, 15, y, y + 1), 14) << y; // the first and last rows stay black
    }
}

TEST(ReaderImage, ThreeQuarters)
{
    const std::vector<uint8_t> rows = { 0, 64, 128, 255, 0, 0, 0, 255, 77, 77, 77, 77, 77, 77, 77, 77 };
    std::vector<uint8_t> out(rows.size(), 9);
    // Four rows of four: the horizontal pass is the rows' reduction; the vertical pass mixes them.
    std::vector<uint8_t> single(3 * 4, 0);
    ASSERT_EQ(vek_zuk_zoom_3div4(nullptr, rows.data(), 1, 4, single.data()), 0);
    EXPECT_EQ(std::vector<uint8_t>(single.begin(), single.begin() + 3), (std::vector<uint8_t> { 16, 96, 223 }));
    ASSERT_EQ(vek_zuk_zoom_3div4(nullptr, rows.data() + 4, 1, 4, single.data()), 0);
    EXPECT_EQ(std::vector<uint8_t>(single.begin(), single.begin() + 3), (std::vector<uint8_t> { 0, 0, 191 }));
    ASSERT_EQ(vek_zuk_zoom_3div4(nullptr, rows.data() + 8, 2, 4, out.data()), 0);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 3), (std::vector<uint8_t> { 77, 77, 77 }));
    std::vector<uint8_t> untouched(4, 9);
    EXPECT_EQ(vek_zuk_zoom_3div4(nullptr, rows.data(), 4, 1, untouched.data()), 0);
    EXPECT_EQ(untouched, std::vector<uint8_t>(4, 9));
}

TEST(ReaderImage, RuleRemovalByLength)
{
    // An isolated horizontal rule of 50 pixels stays for plates (64) and goes for other fields (40).
    for (const auto& [type, kept] : std::vector<std::pair<int, bool>> { { 1, true }, { 2, false } }) {
        Bitmap line(60, 200), horizontal(60, 200), vertical(60, 200);
        line.fill(20, 70, 30, 32);
        ASSERT_EQ(vek_zuk_prepro(nullptr, type, line.bytes.data(), horizontal.bytes.data(), vertical.bytes.data(), 60,
                      200, line.bpr),
            0);
        EXPECT_EQ(horizontal.count() == 0, kept) << type;
        EXPECT_EQ(line.count(20, 70, 30, 32) == 100, kept) << type;
    }
    // A vertical rule of 90 pixels survives the first vertical pass (96), not the second (36).
    Bitmap tall(120, 64), first(120, 64);
    tall.fill(30, 32, 10, 100);
    first = tall;
    ASSERT_EQ(vek_zuk_remove_line_v(nullptr, first.bytes.data(), 120, 64, first.bpr, 96, 32, 2, 0), 0);
    EXPECT_EQ(first.count(), 180);
    ASSERT_EQ(vek_zuk_remove_line_v(nullptr, tall.bytes.data(), 120, 64, tall.bpr, 36, 32, 2, 0), 0);
    EXPECT_EQ(tall.count(), 0);
    // A rule crossing a stroke: the rule goes, and of the stroke only the rows under the rule
    // stay cut: the repair gives back what lies within two rows of the stroke's remaining ink.
    Bitmap crossed(60, 256);
    crossed.fill(10, 210, 29, 31);
    crossed.fill(100, 103, 15, 45);
    ASSERT_EQ(vek_zuk_remove_line_h(nullptr, crossed.bytes.data(), 60, 256, crossed.bpr, 40, 32, 2, 0), 0);
    EXPECT_EQ(crossed.count(100, 103, 15, 29), 42);
    EXPECT_EQ(crossed.count(100, 103, 31, 45), 42);
    EXPECT_EQ(crossed.count(10, 90, 29, 31), 0);

    Log log;
    EXPECT_EQ(vek_zuk_prepro(&log.error, 2, nullptr, nullptr, nullptr, 0, 64, 8), -1);
    EXPECT_TRUE(log.has(MSG_BUFFER, "Cannot allocate memory."));
}

TEST(ReaderSkew, SlopeOfTheCandidates)
{
    stt_lobjects* pool = newCandidatePool();
    int skew = 7;
    ASSERT_EQ(vek_zuk_skew(nullptr, 100, 400, pool, &skew), 0);
    EXPECT_EQ(skew, 0);
    // Ten boxes 20 wide and 40 tall every 32 columns, each 2 rows higher than the one before.
    for (int i = 0; i < 10; ++i) {
        const int at = vek_alloc_object(pool, VEK_OBJECT_APPEND);
        stt_tcand& c = candidate(pool, at);
        c.x1 = int16_t(20 + 32 * i), c.x2 = int16_t(c.x1 + 20);
        c.y1 = int16_t(50 - 2 * i), c.y2 = int16_t(c.y1 + 40);
    }
    ASSERT_EQ(vek_zuk_skew(nullptr, 100, 400, pool, &skew), 0);
    EXPECT_NEAR(skew, 32, 1); // 1/16: slopes 31 and 32 line the marks up alike, and 31 comes first
    vek_upset_object(pool);

    stt_lobjects* one = newCandidatePool();
    stt_tcand& b = candidate(one, vek_alloc_object(one, VEK_OBJECT_APPEND));
    b.x1 = 100, b.x2 = 110, b.y1 = 10, b.y2 = 30;
    vek_zuk_deskew_chars(10, 40, 8, one);
    EXPECT_EQ(std::vector<int>({ b.x1, b.x2, b.y1, b.y2 }), std::vector<int>({ 101, 111, 12, 32 }));
    vek_zuk_reskew_chars(10, 40, 8, one);
    EXPECT_EQ(std::vector<int>({ b.x1, b.x2, b.y1, b.y2 }), std::vector<int>({ 100, 110, 10, 30 }));
    vek_upset_object(one);
    EXPECT_EQ(vek_zuk_skew_corr(-64, 100), -12);
    EXPECT_EQ(vek_zuk_skew_max(), 512);
}

TEST(ReaderWarp, OffsetsFollowTheInk)
{
    const int rows = 60, width = 400;
    Bitmap straight(rows, width);
    straight.fill(0, width, 28, 31);
    std::vector<int> offsets(width, 9);
    ASSERT_EQ(vek_zukrveks(nullptr, straight.bytes.data(), rows, width, offsets.data()), 0);
    EXPECT_EQ(offsets, std::vector<int>(width, 0));
    // A bar drifting down by 10 rows: the left end moves down, the right end up.
    Bitmap drifting(rows, width);
    for (int x = 0; x < width; ++x)
        drifting.fill(x, x + 1, 24 + 10 * x / width, 27 + 10 * x / width);
    ASSERT_EQ(vek_zukrveks(nullptr, drifting.bytes.data(), rows, width, offsets.data()), 0);
    EXPECT_LT(offsets.front(), 0);
    EXPECT_GT(offsets.back(), 0);
    vek_zuk_mvbw(drifting.bytes.data(), rows, width, offsets.data());
    int top = rows, bottom = 0;
    for (int y = 0; y < rows; ++y)
        if (drifting.count(0, width, y, y + 1)) {
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    EXPECT_LE(bottom - top, 4); // straight again
    // Ink only in the middle 100 columns: too short a core to straighten.
    Bitmap middle(rows, width);
    for (int x = 150; x < 250; ++x)
        middle.fill(x, x + 1, 20 + (x - 150) / 10, 23 + (x - 150) / 10);
    ASSERT_EQ(vek_zukrveks(nullptr, middle.bytes.data(), rows, width, offsets.data()), 0);
    EXPECT_EQ(offsets, std::vector<int>(width, 0));
    // An offset as large as the image turns the column white.
    Bitmap full(4, 32);
    full.fill(0, 32, 0, 4);
    std::vector<int> shift(32, 0);
    shift[5] = 4;
    shift[6] = -9;
    vek_zuk_mvbw(full.bytes.data(), 4, 32, shift.data());
    EXPECT_EQ(full.count(5, 7, 0, 4), 0);
    EXPECT_EQ(full.count(0, 5, 0, 4), 20);
}

TEST(ReaderPitch, CutsFromTheColumnProfile)
{
    std::vector<int> profile(300, 5), cuts(300 / 23 + 3);
    for (int k = 0; 28 * k + 1 < 300; ++k)
        profile[size_t(28 * k)] = profile[size_t(28 * k + 1)] = 0;
    int pitch = 0, count = 0;
    ASSERT_EQ(vek_zuk_pitch_warp(nullptr, 300, profile.data(), nullptr, &pitch, &count, cuts.data()), 0);
    EXPECT_EQ(pitch, 28);
    std::vector<int> expected { 300 };
    for (int c = 280; c >= 28; c -= 28)
        expected.push_back(c);
    EXPECT_EQ(std::vector<int>(cuts.begin(), cuts.begin() + count), expected);

    // Gaps 25 apart: pitch 24 reaches them first with steps of 25, and no later pitch is better.
    std::vector<int> p2(250, 7);
    for (int k = 0; 25 * k + 12 < 250; ++k)
        p2[size_t(25 * k + 12)] = 0;
    ASSERT_EQ(vek_zuk_pitch_warp(nullptr, 250, p2.data(), nullptr, &pitch, &count, cuts.data()), 0);
    EXPECT_EQ(pitch, 24);
    expected = { 250 };
    for (int c = 237; c >= 12; c -= 25)
        expected.push_back(c);
    EXPECT_EQ(std::vector<int>(cuts.begin(), cuts.begin() + count), expected);

    std::vector<int> zero(100, 0);
    pitch = 77;
    ASSERT_EQ(vek_zuk_pitch_warp(nullptr, 100, zero.data(), nullptr, &pitch, &count, cuts.data()), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(pitch, 77);
}

TEST(ReaderBand, CentralBandOfTheRemarks)
{
    const int rows = 100, width = 200;
    Bitmap empty(rows, width), mask(rows, width);
    mask.fill(0, width, 0, rows);
    ASSERT_EQ(vek_zuk_central(nullptr, empty.bytes.data(), rows, width, empty.bpr, 21, mask.bytes.data()), 0);
    EXPECT_EQ(mask.count(), 0);
    Bitmap text(rows, width);
    for (int x = 20; x < 180; x += 12)
        text.fill(x, x + 8, 40, 62);
    ASSERT_EQ(vek_zuk_central(nullptr, text.bytes.data(), rows, width, text.bpr, 21, mask.bytes.data()), 0);
    int top = rows;
    for (int y = 0; y < rows; ++y)
        if (mask.get(100, y)) {
            top = y;
            break;
        }
    EXPECT_NEAR(top + 21, 50, 20); // the band's centre starts within 20 rows of the middle
    EXPECT_EQ(mask.count(0, 20, 0, rows), 0); // nothing left of the first ink
}

TEST(ReaderBoxes, CutsAtTheProfileGaps)
{
    // Two glyphs 3 columns apart inside one 50-column segment: split at threshold 2.
    Bitmap two(40, 64);
    two.fill(4, 27, 5, 35);
    two.fill(30, 54, 5, 35);
    int count = 0;
    stt_coord* boxes = nullptr;
    ASSERT_EQ(vek_zuk_boxes_seg(nullptr, 0, two.bytes.data(), two.bpr, 0, 64, 0, 40, &count, &boxes), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(
        std::vector<int>({ boxes[0].x1, boxes[0].x2, boxes[1].x1, boxes[1].x2 }), std::vector<int>({ 4, 27, 30, 54 }));
    EXPECT_EQ(std::vector<int>({ boxes[0].y1, boxes[0].y2 }), std::vector<int>({ 5, 35 }));
    free_with_hook(boxes);
    // A single run 60 columns wide is cut once near its start + 30, at its lightest column.
    Bitmap wide(40, 96);
    wide.fill(10, 70, 5, 35);
    for (int y = 5; y < 34; ++y)
        clearBit(wide.bytes.data(), wide.bpr, 41, y);
    ASSERT_EQ(vek_zuk_boxes_seg(nullptr, 1, wide.bytes.data(), wide.bpr, 0, 96, 0, 40, &count, &boxes), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(
        std::vector<int>({ boxes[0].x1, boxes[0].x2, boxes[1].x1, boxes[1].x2 }), std::vector<int>({ 10, 41, 42, 70 }));
    free_with_hook(boxes);
    // No ink: no box array can be made.
    Log log;
    Bitmap none(10, 32);
    EXPECT_EQ(vek_zuk_boxes_seg(&log.error, 0, none.bytes.data(), none.bpr, 0, 32, 0, 10, &count, &boxes), -1);
    EXPECT_TRUE(log.has(MSG_BUFFER, "Cannot allocate memory."));
}

TEST(ReaderDecisions, CheckCharacter)
{
    EXPECT_EQ(checkCharacter("0123456789", 10), '1');
    EXPECT_EQ(checkCharacter("ABC", 3), '5');
    EXPECT_EQ(checkCharacter("", 0), '0');
    EXPECT_EQ(checkCharacter("12-4", 4), 'X'); // a character without value
    EXPECT_EQ(checkCharacter("123456789012345678", 18), 0);
    EXPECT_EQ(checkCharacter("O1", 2), checkCharacter("01", 2));
}

namespace
{

std::vector<stt_tchar> cellsOf(const std::u16string& text)
{
    std::vector<stt_tchar> cells(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        stt_tchar& c = cells[i];
        resetCell(c, 100);
        c.x1 = int16_t(30 * i), c.x2 = int16_t(30 * i + 30);
        if (text[i] == u' ')
            continue;
        c.solution = text[i];
        c.score = 10;
        c.y1 = 10, c.y2 = 40;
        c.alt[0] = stt_talt { text[i], 10, 0, c.x1, c.x2, 10, 40, ORIGIN_BOX };
        c.count = 1;
    }
    return cells;
}

std::u16string solutions(const std::vector<stt_tchar>& cells)
{
    std::u16string s;
    for (const auto& c : cells)
        s.push_back(c.solution);
    return s;
}

} // namespace

TEST(ReaderDecisions, KeyCheckLayout)
{
    struct Case {
        const char16_t* line;
        int status;
        const char16_t* after;
    };
    const Case cases[] = {
        { u"123456   0123   4567891", 0, u"123456   0123   4567891" },
        { u"123456   0123   4567892", 1, u"123456   0123   4567892" },
        { u"123456   0123   456789", 1, u"123456   0123   456789" }, // 6, 4, 6: last cell kept
        { u"123456 0123 4567891", 0, u"123456 0123 4567891" }, // one-space separators
        { u"12345   0123   4567891", 1, u"12345   0123   456789 " }, // group 1 short; the check cell goes
        { u"  123456   0123   4567891", 0, u"  123456   0123   4567891" }, // the field starts at its first character
    };
    for (const Case& c : cases) {
        auto cells = cellsOf(c.line);
        int status = -1;
        vek_zuk_deci_keycheck(cells.data(), int(cells.size()), &status);
        EXPECT_EQ(status, c.status) << std::string(c.line, c.line + std::char_traits<char16_t>::length(c.line));
        EXPECT_EQ(solutions(cells), std::u16string(c.after));
    }
    // Alternatives of low boxes are dropped: a cell 19 rows high counts as a space, marked missing.
    auto low = cellsOf(u"123456   0123   4567891");
    low[2].alt[0].y2 = int16_t(low[2].alt[0].y1 + 19);
    int status = -1;
    vek_zuk_deci_keycheck(low.data(), int(low.size()), &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(low[2].solution, MISSING);
}

TEST(ReaderDecisions, CaseAndUmlauts)
{
    auto lower = cellsOf(u"Mueller");
    lower[1].alt[1] = stt_talt { u'U', 20, 0, 0, 0, 10, 40, ORIGIN_BOX };
    lower[1].count = 2;
    vek_zuk_deci_upplow(lower.data(), int(lower.size()));
    EXPECT_EQ(lower[1].count, 2); // more small letters than capitals: the small ones stay
    auto capitals = cellsOf(u"MUELL0R");
    capitals[1].alt[1] = stt_talt { u'u', 20, 0, 0, 0, 10, 40, ORIGIN_BOX };
    capitals[1].count = 2;
    vek_zuk_deci_add_accent(capitals.data(), int(capitals.size()));
    EXPECT_EQ(solutions(capitals), u"MUELLOR");
    EXPECT_EQ(capitals[1].count, 2);
    EXPECT_EQ(capitals[1].alt[1].code, 0xDC); // U gains its umlaut; the small u went
    EXPECT_EQ(capitals[5].alt[1].code, 0xD6);
}

TEST(ReaderTables, FieldTypesAndCodes)
{
    CharTable plate;
    buildCharTable(fieldType(1).charset, plate);
    int flagged = 0;
    for (uint8_t f : plate)
        flagged += f;
    EXPECT_EQ(flagged, 40);
    EXPECT_FALSE(plate['O']);
    EXPECT_TRUE(plate[0xFC]);
    EXPECT_TRUE(fieldType(9).margin);
    EXPECT_FALSE(fieldType(10).gaps);
    EXPECT_TRUE(plateCodeValid(1 + 30 * 2)); // AB
    EXPECT_FALSE(plateCodeValid(17 + 30 * 17)); // QQ
    EXPECT_TRUE(plateCodeValid(28 + 30 * 8 + 900 * 18)); // ÖHR
    EXPECT_TRUE(manufacturerCodeKnown("WVW"));
    EXPECT_TRUE(manufacturerCodeKnown("J81"));
    EXPECT_TRUE(manufacturerCodeKnown("ZX1"));
    EXPECT_FALSE(manufacturerCodeKnown("AAA"));
}

TEST(ReaderPool, CandidatesChainedByIndex)
{
    stt_lobjects* pool = newCandidatePool();
    ASSERT_NE(pool, nullptr);
    std::vector<int> index;
    for (int x : { 30, 10, 20, 10 }) {
        index.push_back(vek_alloc_object(pool, VEK_OBJECT_APPEND));
        candidate(pool, index.back()).x1 = int16_t(x);
    }
    ASSERT_EQ(vek_zuk_chars_sort_x(nullptr, pool), 0);
    std::vector<int> order;
    for (int i = pool->first; i >= 0; i = nextOf(pool, i))
        order.push_back(i);
    EXPECT_EQ(order, (std::vector<int> { index[1], index[3], index[2], index[0] })); // equal x1 in pool order
    EXPECT_EQ(vek_free_object(pool, index[3]), 0);
    EXPECT_EQ(vek_alloc_object(pool, VEK_OBJECT_FIRST), index[3]); // the freed slot first
    EXPECT_EQ(pool->first, index[3]);
    for (int i : index)
        vek_free_object(pool, i);
    EXPECT_EQ(vek_nb_objects(pool), 0);
    EXPECT_EQ(vek_alloc_object(pool, VEK_OBJECT_APPEND), 0); // an empty pool starts from element 0 again
    for (int i = 1; i < 300; ++i)
        ASSERT_EQ(vek_alloc_object(pool, VEK_OBJECT_APPEND), i); // grows past its first 256
    vek_upset_object(pool);
    EXPECT_EQ(vek_setup_object(0, 0), nullptr);
    EXPECT_EQ(vek_alloc_object(nullptr, VEK_OBJECT_APPEND), -1);
}

TEST(ReaderEntry, RefusesWhatItCannotRead)
{
    std::unique_ptr<stt_al, void (*)(stt_al*)> library(alshinit(nullptr), [](stt_al* s) { alshquit(nullptr, s); });
    stt_segocr context;
    context.shapes = library.get();
    stt_param param;
    param.context = &context;
    ZoneList zones;
    LineList lines;
    BlobList blobs;
    const int z = zones.insert(-2);
    std::vector<uint8_t> grey(100 * 200, 255);
    for (int setting : { 0, 1, 25 }) {
        context.pen_mode = setting;
        EXPECT_EQ(vek_zuk_chars(nullptr, &param, grey.data(), 100, 200, 200, &zones[z], nullptr, &lines, &blobs), -1)
            << setting;
    }
    context.pen_mode = 2; // no OCR dictionary: no reader data
    EXPECT_EQ(vek_zuk_chars(nullptr, &param, grey.data(), 100, 200, 200, &zones[z], nullptr, &lines, &blobs), -1);
    EXPECT_EQ(lines.count, 0);
}
