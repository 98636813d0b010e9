// The lines of a block: marks hanging from a line's base line (the commas of a low quote, „xx“,)
// form a band of their own under the letters' band, and join the line, however large the type;
// a line of letters set close under it stays a line of its own. The marks over capitals, which
// rise into the descender room of the line above, belong to the capitals' line.
#include "zn_lines.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{

// Boxes as x0, x1, y0, y1 (400 dpi: the letters 32 rows high, caps 46).
using Box = std::array<int, 4>;

std::vector<Box> letters()
{
    std::vector<Box> out;
    for (int k = 0; k < 14; ++k) {
        const int x = 100 + 30 * k;
        // Caps to the base line, small letters (some of them reaching a little lower, as blurred
        // ink does) and two with a short descent.
        const int y0 = k % 3 == 0 ? 0 : 14, y1 = k % 7 == 3 ? 60 : k % 2 ? 46 : 44;
        out.push_back({ x, x + 24, y0, y1 });
    }
    return out;
}

struct Case {
    const char* name;
    std::vector<Box> under; // boxes under the letters
    size_t lines; // the block's lines afterwards
};

TEST(BlockLines, MarksHangingFromTheBaseLineJoinIt)
{
    std::vector<Box> small_print;
    for (int k = 0; k < 12; ++k)
        small_print.push_back({ 100 + 30 * k, 120 + 30 * k, 54, 78 });
    const Case cases[] = {
        { "the commas of a low quote and a comma", { { 92, 100, 48, 68 }, { 100, 108, 48, 68 }, { 520, 528, 48, 68 } },
            1 },
        { "a line of small print close under the letters", small_print, 2 },
    };
    for (const Case& c : cases) {
        stt_segmset settings {};
        settings.resolution = 400;
        stt_param param {};
        param.settings = &settings;
        BlockList blocks;
        LineList lines;
        CBoxList boxes;
        const int k = blocks.insert(-2);
        blocks[k] = stt_block {};
        blocks[k].x0 = blocks[k].y0 = INT16_MAX, blocks[k].x1 = blocks[k].y1 = INT16_MIN;
        std::vector<Box> all = letters();
        all.insert(all.end(), c.under.begin(), c.under.end());
        int previous = -1;
        for (const Box& r : all) {
            const int b = boxes.insert(-2);
            boxes[b] = stt_cbox {};
            stt_cbox& B = boxes[b];
            B.x0 = int16_t(r[0]), B.x1 = int16_t(r[1]), B.y0 = int16_t(r[2]), B.y1 = int16_t(r[3]);
            B.y1_moved = B.y1;
            B.npix = (r[1] - r[0]) * (r[3] - r[2]) / 2;
            B.block = k, B.next_in_block = -1;
            (previous < 0 ? blocks[k].first_child : boxes[previous].next_in_block) = b;
            blocks[k].last_child = previous = b;
            ++blocks[k].child_count;
            blocks[k].x0 = std::min<int16_t>(blocks[k].x0, B.x0), blocks[k].x1 = std::max<int16_t>(blocks[k].x1, B.x1);
            blocks[k].y0 = std::min<int16_t>(blocks[k].y0, B.y0), blocks[k].y1 = std::max<int16_t>(blocks[k].y1, B.y1);
        }
        ASSERT_EQ(vek_zn_lines(nullptr, &param, blocks, lines, boxes, nullptr, nullptr), 0) << c.name;
        size_t count = 0, items = 0;
        for (int l = lines.first; l >= 0; l = lines.next(l))
            ++count, items += size_t(lines[l].nb_items);
        EXPECT_EQ(count, c.lines) << c.name;
        EXPECT_EQ(items, all.size()) << c.name << ": every box in a line";
    }
}

// How a box's ink is drawn: strokes with one run a row, a loop with two runs on its rows but the
// first and the last, a hook with two runs on two of its rows (a cedilla).
enum class Drawn { Strokes, Loop, Hook };

// The block's boxes read into lines (the boxes as x0, x1, y0, y1; those from `first_drawn` on
// drawn as `drawn`, the others as strokes); for each box, the line holding it (-1 none).
std::vector<int> lines_of(const std::vector<Box>& all, int resolution, size_t first_drawn = SIZE_MAX,
                          Drawn drawn = Drawn::Strokes)
{
    stt_segmset settings {};
    settings.resolution = int16_t(resolution);
    stt_param param {};
    param.settings = &settings;
    BlockList blocks;
    LineList lines;
    CBoxList boxes;
    const int k = blocks.insert(-2);
    blocks[k] = stt_block {};
    blocks[k].x0 = blocks[k].y0 = INT16_MAX, blocks[k].x1 = blocks[k].y1 = INT16_MIN;
    std::vector<int> ids;
    int previous = -1;
    for (const Box& r : all) {
        const int b = boxes.insert(-2);
        ids.push_back(b);
        boxes[b] = stt_cbox {};
        stt_cbox& B = boxes[b];
        B.x0 = int16_t(r[0]), B.x1 = int16_t(r[1]), B.y0 = int16_t(r[2]), B.y1 = int16_t(r[3]);
        B.y1_moved = B.y1;
        B.npix = (r[1] - r[0]) * (r[3] - r[2]) * 2 / 3;
        const int h = r[3] - r[2];
        const Drawn d = ids.size() > first_drawn ? drawn : Drawn::Strokes;
        B.nruns = d == Drawn::Loop ? 2 * h - 2 : d == Drawn::Hook ? h + 2 : h;
        B.nforks = 1;
        B.block = k, B.next_in_block = -1;
        (previous < 0 ? blocks[k].first_child : boxes[previous].next_in_block) = b;
        blocks[k].last_child = previous = b;
        ++blocks[k].child_count;
        blocks[k].x0 = std::min<int16_t>(blocks[k].x0, B.x0), blocks[k].x1 = std::max<int16_t>(blocks[k].x1, B.x1);
        blocks[k].y0 = std::min<int16_t>(blocks[k].y0, B.y0), blocks[k].y1 = std::max<int16_t>(blocks[k].y1, B.y1);
    }
    if (vek_zn_lines(nullptr, &param, blocks, lines, boxes, nullptr, nullptr) != 0)
        return {};
    std::vector<int> out(all.size(), -1);
    for (int l = lines.first; l >= 0; l = lines.next(l))
        for (int b = lines[l].first_box; b >= 0; b = boxes[b].next_in_block)
            for (size_t i = 0; i < ids.size(); ++i)
                if (ids[i] == b)
                    out[i] = l;
    return out;
}

// Two lines of 9 pt type at 300 dpi, as a page shows them: letters of the first 10 .. 27 (its
// capitals and ascenders from row 0, descenders to row 35), of the second 46 .. 65 (capitals from
// row 37). `first`, the letter under the marks, is box 0.
std::vector<Box> two_lines(Box first)
{
    std::vector<Box> out { first };
    for (int k = 0; k < 30; ++k) {
        const int x = 100 + 24 * k;
        const int y0 = k % 4 == 0 ? 0 : 10, y1 = k % 5 == 2 ? 35 : 27;
        out.push_back({ x, x + 18, y0, y1 });
    }
    for (int k = 0; k < 30; ++k) {
        const int x = 100 + 24 * k;
        if (x + 18 >= first[0] && x <= first[1])
            continue;
        out.push_back({ x, x + 18, k % 6 == 0 ? 37 : 46, k % 7 == 3 ? 72 : 65 });
    }
    return out;
}

TEST(BlockLines, MarksOverCapitalsJoinTheCapitalsLine)
{
    struct Mark {
        const char* name;
        Box letter;            // box 0: the letter under the marks
        std::vector<Box> marks; // the marks, with no letter of their own line under them
        bool with_letter;       // the marks join the letter's line (else the line above)
        Drawn drawn = Drawn::Strokes; // how the marks are drawn
    };
    const Mark cases[] = {
        { "the two dots of an umlaut over a capital, clear of the line above",
            { 530, 558, 37, 65 }, { { 539, 543, 31, 34 }, { 547, 550, 31, 34 } }, true },
        { "an acute accent over a capital", { 530, 554, 37, 65 }, { { 540, 548, 30, 35 } }, true },
        { "an umlaut's dots wholly under the line above's base line, just over a capital",
            { 530, 558, 37, 65 }, { { 539, 543, 28, 34 }, { 547, 551, 28, 34 } }, true },
        { "a lone speck under the line above's base line, over a capital", { 530, 558, 37, 65 },
            { { 540, 544, 29, 33 } }, false },
        { "the dots under a descender of the line above that reaches them",
            { 530, 558, 37, 65 }, { { 539, 543, 31, 34 }, { 547, 550, 31, 34 } }, false },
        { "a speck over a gap between the second line's letters",
            { 500, 528, 37, 65 }, { { 551, 555, 31, 34 } }, false },
        { "a comma hanging from the line above over a tall letter",
            { 530, 548, 37, 65 }, { { 538, 545, 28, 36 } }, false },
        { "a hyphen over a comma standing apart", { 530, 537, 36, 50 }, { { 528, 540, 29, 34 } }, false },
        { "an umlaut's dots from the line above's base line down", { 530, 558, 37, 65 },
            { { 539, 543, 27, 33 }, { 547, 551, 27, 33 } }, true },
        { "one dot alone from the line above's base line down", { 530, 558, 37, 65 }, { { 539, 543, 27, 33 } },
            false },
        { "a ring under the line above's base line, just over a capital", { 530, 558, 37, 65 },
            { { 540, 548, 26, 34 } }, true, Drawn::Loop },
        { "a mark as high as wide with one run a row: a comma", { 530, 558, 37, 65 }, { { 540, 548, 26, 34 } },
            false },
        { "a loop standing on the line above's base line, over a capital", { 530, 558, 37, 65 },
            { { 540, 548, 22, 30 } }, false, Drawn::Loop },
        { "a loop as small as a speck over a capital", { 530, 558, 37, 65 }, { { 540, 544, 29, 33 } }, false,
            Drawn::Loop },
        { "a ring over the gap between two letters", { 500, 528, 37, 65 }, { { 526, 534, 26, 34 } }, false,
            Drawn::Loop },
        { "an acute under the line above's base line, just over a capital", { 530, 558, 37, 65 },
            { { 538, 548, 27, 34 } }, true },
        { "a cedilla of the line above, curled, over a capital", { 530, 558, 37, 65 }, { { 538, 548, 27, 34 } },
            false, Drawn::Hook },
        { "a stroke as wide as the capital under it: a rule's piece", { 530, 540, 37, 65 },
            { { 530, 541, 27, 34 } }, false },
    };
    for (const Mark& c : cases) {
        std::vector<Box> all = two_lines(c.letter);
        if (!c.with_letter && c.marks.size() == 2)
            all.push_back({ c.marks[0][0] - 3, c.marks.back()[1] + 2, 10, 32 }); // a descender ending over the dots
        const size_t first_mark = all.size();
        all.insert(all.end(), c.marks.begin(), c.marks.end());
        const std::vector<int> in = lines_of(all, 300, first_mark, c.drawn);
        ASSERT_EQ(in.size(), all.size()) << c.name;
        const int above = in[1], letter = in[0];
        ASSERT_NE(above, letter) << c.name << ": two lines";
        for (size_t m = first_mark; m < all.size(); ++m)
            EXPECT_EQ(in[m], c.with_letter ? letter : above) << c.name << ", mark " << m - first_mark;
    }
}

// A line of a light face at 300 dpi: capitals from row 8, small letters from row 17, to row 36,
// and two small pieces over the line's top, clear of its letters by five rows or more. Dots over
// a capital stay in its line however wide the gap a light face leaves; over the gap between two
// letters, or further over a capital than a quarter of the letters' height, they are no mark of
// the line and go.
TEST(BlockLines, DotsOverACapitalSetFarAboveItStayInItsLine)
{
    struct Case {
        const char* name;
        std::vector<Box> marks;
        bool kept;
    };
    const Case cases[] = {
        { "an umlaut's dots over a capital", { { 104, 107, 1, 3 }, { 111, 114, 1, 3 } }, true },
        { "specks over the gap between two letters", { { 119, 122, 1, 3 }, { 143, 146, 1, 3 } }, false },
        { "specks far over a capital", { { 104, 107, 0, 2 }, { 111, 114, 0, 2 } }, false },
    };
    for (const Case& c : cases) {
        std::vector<Box> all;
        for (int k = 0; k < 20; ++k) {
            const int x = 100 + 24 * k;
            all.push_back({ x, x + 18, k % 4 == 0 ? 8 : 17, 36 });
        }
        if (c.name == cases[2].name)
            for (int k = 0; k < 20; ++k)
                all[size_t(k)][2] = all[size_t(k)][2] + 4, all[size_t(k)][3] = 40;
        const size_t first_mark = all.size();
        all.insert(all.end(), c.marks.begin(), c.marks.end());
        const std::vector<int> in = lines_of(all, 300);
        ASSERT_EQ(in.size(), all.size()) << c.name;
        for (size_t m = first_mark; m < all.size(); ++m)
            EXPECT_EQ(in[m] >= 0 && in[m] == in[0], c.kept) << c.name << ", mark " << m - first_mark;
    }
}

// Lines whose rows drift along the block (a photographed page's lower lines, slanted otherwise
// than the page's skew): each line's letters, its capitals among them, stay in one line however
// far its end climbs into the rows of the line above; level lines are cut as ever.
TEST(BlockLines, LinesDriftingAlongTheBlockKeepTheirLetters)
{
    struct Case {
        const char* name;
        int drift; // rows a line rises over its 40 letters
    };
    const Case cases[] = {
        { "level lines", 0 },
        { "lines rising by half their pitch", 20 },
        { "lines rising by most of their pitch", 34 },
        { "lines falling by most of their pitch", -34 },
    };
    for (const Case& c : cases) {
        // Five lines of 9 pt type at 300 dpi, 40 rows apart: small letters of 18 rows, every
        // fourth a capital 8 rows taller.
        std::vector<Box> all;
        std::vector<int> line_of;
        for (int line = 0; line < 5; ++line)
            for (int k = 0; k < 40; ++k) {
                const int x = 100 + 24 * k, base = 80 + 40 * line - c.drift * k / 39;
                all.push_back({ x, x + 18, base - (k % 4 == 0 ? 26 : 18), base });
                line_of.push_back(line);
            }
        const std::vector<int> in = lines_of(all, 300);
        ASSERT_EQ(in.size(), all.size()) << c.name;
        for (size_t b = 0; b < all.size(); ++b) {
            EXPECT_GE(in[b], 0) << c.name << ", box " << b;
            const size_t first = size_t(line_of[b]) * 40;
            EXPECT_EQ(in[b], in[first]) << c.name << ", box " << b << " not in its line";
            if (line_of[b] > 0)
                EXPECT_NE(in[b], in[first - 40]) << c.name << ", box " << b << " in the line above";
        }
    }
}


// A short line in a block of its own (a quoted letter after a word in a monospaced face: "von „z“",
// at 300 dpi): its low quote's commas hang from its base line as a line of their own, too few
// letters beside them for the marks that hang from a long line; they join it, before its first
// word or within it. A thin stroke there is no comma, nor are commas set clear of the line.
TEST(BlockLines, LowQuoteUnderAShortLineJoinsIt)
{
    struct Case {
        const char* name;
        std::vector<Box> marks;
        bool joined;
    };
    const Case cases[] = {
        { "a low quote's commas between the line's words", { { 220, 229, 33, 48 }, { 231, 240, 33, 48 } }, true },
        { "a low quote's commas before the line's first word", { { 80, 89, 33, 48 }, { 91, 100, 33, 48 } }, true },
        { "one comma of a low single quote", { { 220, 229, 33, 48 } }, true },
        { "a thin stroke under the line", { { 220, 224, 33, 53 } }, false },
        { "commas set far right of the line", { { 420, 429, 33, 48 }, { 431, 440, 33, 48 } }, false },
    };
    for (const Case& c : cases) {
        // "von" and "z" from row 13 to their base line at row 40, a high quote's commas after them.
        std::vector<Box> all { { 100, 125, 13, 40 }, { 130, 155, 13, 40 }, { 160, 185, 13, 40 }, { 250, 275, 13, 40 },
            { 280, 289, 0, 15 }, { 290, 299, 0, 15 } };
        const size_t first_mark = all.size();
        all.insert(all.end(), c.marks.begin(), c.marks.end());
        const std::vector<int> in = lines_of(all, 300);
        ASSERT_EQ(in.size(), all.size()) << c.name;
        for (size_t m = first_mark; m < all.size(); ++m)
            EXPECT_EQ(in[m] >= 0 && in[m] == in[0], c.joined) << c.name << ", mark " << m - first_mark;
    }
}

} // namespace
