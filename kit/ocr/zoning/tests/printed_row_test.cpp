// The printed-row test of the zone check: rows of letters on a baseline (a bold heading, a line of
// capitals, accented small letters, a short title in small and tall letters, a heavy heading
// whose letters run together, a heavy italic title, a table of contents' entry with more leader
// dots than letters, a thin face's heading in bits whose letters' pieces came apart) are text;
// halftone specks, bars of a chart on an axis, a scatter of letter-sized blots, specks among a
// few blots, letters among specks, those letters with marks between them and too short a row (a
// few like marks) are not. A soft print's words run together, half of them with a descender, are
// text too; the same words standing at three heights are not. A long row laid askew is a printed
// row once the zone's skew is taken back. Of a zone the trial read badly, its printed rows stay
// where they are half its lines or stand two or more together over a stamp's or a picture's many
// lines. A row joined from pieces parts at a cell's space, not at its word spaces.
#include "zn_sides.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace
{

constexpr int BASE = 200;

// One letter box standing on BASE (or dropping `below` under it), `height` high.
vek_rect letter(int x, int width, int height, int below = 0)
{
    return { int16_t(x), int16_t(x + width), int16_t(BASE + below - height), int16_t(BASE + below) };
}

// A heading like a bold 200-dpi one: small letters 37 high with a pixel of overshoot, tall ones 53,
// four descenders, a capital and accents as boxes of their own.
std::vector<vek_rect> heading()
{
    std::vector<vek_rect> row;
    int x = 10;
    const std::string shape = "Toxoxadxoxtoxooxaxodoxootoxdaxoxd";
    for (size_t i = 0; i < shape.size(); ++i, x += 30) {
        switch (shape[i]) {
        case 'T':
            row.push_back(letter(x, 28, 47));
            break;
        case 'x':
            row.push_back(letter(x, 24, 37, int(i % 2)));
            break;
        case 'o':
            row.push_back(letter(x, 24, 38));
            break;
        case 't':
            row.push_back(letter(x, 22, 53));
            break;
        case 'd':
            row.push_back(letter(x, 24, 52, 15));
            break;
        case 'a':
            row.push_back(letter(x, 24, 53));
            row.push_back(vek_rect { int16_t(x + 8), int16_t(x + 16), int16_t(BASE - 66), int16_t(BASE - 56) });
            break;
        default:
            break;
        }
    }
    return row;
}

std::vector<vek_rect> capitals(int count)
{
    std::vector<vek_rect> row;
    for (int i = 0; i < count; ++i)
        row.push_back(letter(10 + 40 * i, 30, 40));
    return row;
}

// A short italic title ("La firma"): a capital, an f from ascender to descender, the dot of its i
// as a box of its own, small letters, two of them touching as one box.
std::vector<vek_rect> short_title()
{
    return { letter(10, 26, 40), letter(40, 22, 27), letter(80, 20, 55, 14), letter(104, 8, 27),
             { 106, 114, BASE - 38, BASE - 30 }, letter(116, 16, 27), letter(136, 48, 28), letter(196, 22, 27, 1) };
}

// A heavy photocopy's bold heading: most letters run together into boxes three or four letters
// wide, small and tall ones, all on the baseline.
std::vector<vek_rect> blotted_heading()
{
    const int widths[] = { 80, 24, 110, 80, 24, 110, 80, 110, 24, 80 };
    const int heights[] = { 37, 53, 37, 37, 53, 37, 53, 37, 37, 53 };
    std::vector<vek_rect> row;
    for (int i = 0, x = 10; i < 10; x += widths[i] + 6, ++i)
        row.push_back(letter(x, widths[i], heights[i]));
    return row;
}

// A heavy photocopy's italic running head ("Ungültiges Diff-Format;", 300 dpi): letters run
// together, those with a descender ending below the baseline, a hyphen and a semicolon in two
// pieces as boxes of their own.
std::vector<vek_rect> heavy_italic_title()
{
    return { { 184, 220, 125, 160 }, { 216, 269, 134, 169 }, { 270, 390, 124, 169 }, { 389, 413, 134, 160 },
             { 426, 514, 123, 169 }, { 506, 519, 144, 149 }, { 517, 552, 125, 159 }, { 548, 574, 134, 160 },
             { 574, 679, 126, 160 }, { 678, 687, 152, 164 }, { 681, 690, 134, 143 } };
}

// Specks around a few letter-sized blots: marks outnumber the letters however wide the blots.
std::vector<vek_rect> specks_and_blots()
{
    std::vector<vek_rect> row = { letter(10, 60, 36), letter(80, 30, 36), letter(120, 70, 36), letter(200, 30, 36),
                                  letter(240, 40, 36) };
    for (int i = 0; i < 8; ++i)
        row.push_back({ int16_t(20 + 35 * i), int16_t(28 + 35 * i), int16_t(BASE - 20 + i % 3), int16_t(BASE - 12 + i % 3) });
    return row;
}

std::vector<vek_rect> first_of(std::vector<vek_rect> row, size_t count)
{
    row.resize(count);
    return row;
}

std::vector<vek_rect> halftone()
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> at(0, 400), size(1, 30);
    std::vector<vek_rect> specks;
    for (int i = 0; i < 60; ++i) {
        const int x = at(random), y = at(random);
        specks.push_back({ int16_t(x), int16_t(x + size(random)), int16_t(y), int16_t(y + size(random)) });
    }
    return specks;
}

std::vector<vek_rect> bar_chart()
{
    std::vector<vek_rect> bars;
    for (int i = 0; i < 12; ++i)
        bars.push_back(letter(10 + 40 * i, 25, 20 + 20 * i));
    return bars;
}

// Letter-sized blots at scattered heights: a texture, not a line.
std::vector<vek_rect> blots()
{
    std::vector<vek_rect> row;
    for (int i = 0; i < 20; ++i)
        row.push_back(letter(10 + 30 * i, 24, 38, (i * 37) % 90 - 45));
    return row;
}

// A table of contents' entry ("3.1 Write each FILE to ........ 52", 300 dpi): a few words, dots
// at one pitch on their baseline, more of them than the letters, and the page number.
std::vector<vek_rect> contents_entry(int dots, int pitch = 34, bool likeDots = true)
{
    std::vector<vek_rect> row = { letter(10, 28, 48), letter(49, 9, 11), letter(66, 27, 47), letter(116, 63, 49),
        letter(183, 28, 36), letter(214, 17, 36), letter(233, 24, 49), letter(262, 30, 37), letter(315, 29, 37),
        letter(350, 32, 37), letter(386, 28, 38), letter(419, 39, 58, 10), letter(478, 32, 48), letter(516, 17, 48),
        letter(539, 34, 48), letter(576, 34, 48), letter(632, 24, 49), letter(661, 32, 37) };
    int x = 723;
    for (int i = 0; i < dots; ++i, x += pitch + (likeDots ? 0 : (i * 13) % 40))
        row.push_back(letter(x, 9, likeDots ? 11 : 8 + (i * 7) % 14));
    row.push_back(letter(x + 40, 28, 47)), row.push_back(letter(x + 78, 28, 47));
    return row;
}

// Dots on a baseline at no one pitch or of many sizes are specks, not leaders.
std::vector<vek_rect> scattered_dots()
{
    std::vector<vek_rect> row = first_of(contents_entry(0), 6);
    for (int i = 0; i < 40; ++i)
        row.push_back(letter(300 + 17 * i + (i * 29) % 15, 7 + (i * 5) % 9, 6 + (i * 3) % 11));
    return row;
}

// A bold display heading of a thin face thresholded to bits at 300 dpi ("At least one invalid
// signature"): the terminals of its s and t, the tails of its a and the dots of its i come apart
// from their letters at the hairlines, small boxes within the letters' columns.
std::vector<vek_rect> cut_display_heading()
{
    return { { 150, 167, 219, 225 }, { 162, 203, 175, 225 }, { 205, 229, 177, 226 }, { 248, 270, 172, 225 },
             { 275, 309, 187, 226 }, { 298, 308, 215, 225 }, { 315, 351, 187, 226 }, { 318, 331, 187, 198 },
             { 356, 373, 212, 226 }, { 357, 385, 187, 225 }, { 372, 384, 187, 198 }, { 390, 414, 177, 226 },
             { 435, 472, 187, 226 }, { 476, 498, 187, 225 }, { 494, 520, 187, 225 }, { 525, 559, 187, 226 },
             { 548, 558, 215, 225 }, { 579, 601, 187, 225 }, { 585, 595, 171, 181 }, { 604, 626, 187, 225 },
             { 622, 648, 187, 225 }, { 650, 677, 187, 225 }, { 679, 692, 187, 194 }, { 695, 731, 187, 226 },
             { 698, 711, 187, 198 }, { 735, 757, 172, 225 }, { 760, 782, 187, 225 }, { 766, 776, 171, 181 },
             { 787, 807, 187, 226 }, { 806, 828, 172, 225 }, { 847, 864, 212, 226 }, { 848, 876, 187, 225 },
             { 863, 875, 187, 198 }, { 880, 902, 187, 225 }, { 886, 896, 171, 181 }, { 904, 943, 185, 242 },
             { 944, 966, 187, 225 }, { 962, 988, 187, 225 }, { 993, 1029, 187, 226 }, { 996, 1009, 187, 198 },
             { 1034, 1058, 177, 226 }, { 1062, 1105, 187, 226 }, { 1109, 1143, 187, 225 },
             { 1147, 1181, 187, 226 }, { 1170, 1180, 215, 225 } };
}

// The same letters set apart, with as many small boxes standing in the gaps between them, as
// marks do.
std::vector<vek_rect> marks_between_letters()
{
    std::vector<vek_rect> row;
    for (const vek_rect& r : cut_display_heading())
        if (2 * (r.y1 - r.y0) >= 38)
            row.push_back(r);
    const size_t letters = row.size();
    for (size_t i = 0; i < letters; ++i) {
        row[i].x0 = int16_t(row[i].x0 + 12 * int(i)), row[i].x1 = int16_t(row[i].x1 + 12 * int(i));
        if (i % 2 == 0 && row.size() < letters + 15)
            row.push_back({ int16_t(row[i].x1 + 3), int16_t(row[i].x1 + 8), 215, 225 });
    }
    return row;
}

// A 72-dpi receipt's footer read enlarged ("Exchange within 7 days with receipt"): its letters
// run together into words, and half the words hold a descender, so that the median foot is a
// descender's and not the baseline.
std::vector<vek_rect> soft_words()
{
    return { { 136, 260, 1199, 1228 }, { 266, 339, 1200, 1222 }, { 347, 362, 1199, 1221 }, { 370, 430, 1200, 1226 },
             { 436, 487, 1200, 1222 }, { 495, 579, 1200, 1226 } };
}

// The same words, each standing over half a letter height above or below the next.
std::vector<vek_rect> stepped_words()
{
    std::vector<vek_rect> row = soft_words();
    for (size_t i = 0; i < row.size(); ++i) {
        const int shift = (i % 3 == 0 ? -14 : i % 3 == 1 ? 0 : 14);
        row[i].y0 = int16_t(row[i].y0 + shift), row[i].y1 = int16_t(row[i].y1 + shift);
    }
    return row;
}

TEST(PrintedRow, TellsRowsOfLettersFromPictures)
{
    const struct {
        const char* name;
        std::vector<vek_rect> boxes;
        bool text;
    } cases[] = {
        { "bold heading with accents and descenders", heading(), true },
        { "line of capitals", capitals(12), true },
        { "heavy heading, letters run together", blotted_heading(), true },
        { "too short a row", capitals(7), false },
        { "short title in two heights", short_title(), true },
        { "too short a title", first_of(short_title(), 4), false },
        { "heavy italic title, descenders run together, punctuation apart", heavy_italic_title(), true },
        { "specks around a few letter-sized blots", specks_and_blots(), false },
        { "halftone specks", halftone(), false },
        { "bars of a chart on an axis", bar_chart(), false },
        { "letter-sized blots at scattered heights", blots(), false },
        { "no boxes", {}, false },
        { "a table of contents' entry, more leader dots than letters", contents_entry(46), true },
        { "the same entry, its dots at no one pitch and of many sizes", contents_entry(46, 34, false), false },
        { "letters among specks on the baseline", scattered_dots(), false },
        { "a thin face's display heading in bits, its letters' pieces cut off", cut_display_heading(), true },
        { "the same letters with marks between them", marks_between_letters(), false },
        { "soft print's words run together, half with a descender", soft_words(), true },
        { "the same words at three heights", stepped_words(), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(zn_printed_row(c.boxes), c.text) << c.name;
}

// The lines of a zone: every line a printed row, or a sliver of one box within the height of a
// printed row beside it (the ground of a dark bar showing through); a sliver alone, one apart
// from the rows, or a line of specks makes the zone no printed rows.
// Two rows as one line: heavy print joined the descenders of the first to the second's letters.
std::vector<vek_rect> two_rows_as_one(const std::vector<vek_rect>& second)
{
    std::vector<vek_rect> row = heading();
    for (vek_rect r : second) {
        r.y0 = int16_t(r.y0 + 70), r.y1 = int16_t(r.y1 + 70);
        row.push_back(r);
    }
    return row;
}

TEST(PrintedRows, SetsASliverBesideARowAside)
{
    const vek_rect sliver = { 600, 604, int16_t(BASE - 50), int16_t(BASE - 20) };
    const vek_rect apart = { 600, 604, int16_t(BASE + 100), int16_t(BASE + 130) };
    const struct {
        const char* name;
        std::vector<std::vector<vek_rect>> rows;
        bool text;
    } cases[] = {
        { "two rows of letters", { heading(), capitals(12) }, true },
        { "a sliver sorted before the row it stands beside", { { sliver }, heading(), capitals(12) }, true },
        { "a sliver apart from every row", { { apart }, heading() }, false },
        { "a sliver beside specks only", { { sliver }, halftone() }, false },
        { "a sliver alone", { { sliver } }, false },
        { "a row and a line of specks", { heading(), halftone() }, false },
        { "a drop capital beside the rows", { { letter(0, 20, 110) }, heading(), capitals(12) }, false },
        { "a mark of its own beside a row", { { letter(600, 20, 30) }, heading() }, false },
        { "a row and a line of no ink", { heading(), {} }, false },
        { "no lines", {}, false },
        { "two rows taken for one line", { two_rows_as_one(capitals(12)), capitals(12) }, true },
        { "a row of letters over a scatter of blots", { heading(), two_rows_as_one(blots()) }, false },
        { "a paragraph's short last line, its words run together",
          { heading(), capitals(12), heading(), { letter(10, 90, 38), letter(110, 60, 40) } }, true },
        { "the same line beside two rows only", { heading(), capitals(12), { letter(10, 90, 38), letter(110, 60, 40) } },
          false },
        { "a short line of specks", { heading(), capitals(12), heading(), { letter(10, 8, 8), letter(30, 8, 8) } },
          false },
    };
    for (const auto& c : cases) {
        std::vector<size_t> slivers;
        EXPECT_EQ(zn_printed_rows(c.rows, &slivers), c.text) << c.name;
        if (c.text)
            for (size_t i : slivers)
                EXPECT_EQ(c.rows[i].size(), 1u) << c.name << ": line " << i << " set aside";
    }
    std::vector<size_t> slivers;
    ASSERT_TRUE(zn_printed_rows({ heading(), { sliver }, capitals(12) }, &slivers));
    EXPECT_EQ(slivers, std::vector<size_t> { 1 }) << "the sliver is the line set aside";
}

// The row's boxes moved down by `rise` rows per 512 columns from column 0: a row laid askew,
// falling to the right for a positive rise.
std::vector<vek_rect> askew(std::vector<vek_rect> row, int rise)
{
    for (vek_rect& r : row) {
        const int dy = rise * ((r.x0 + r.x1) / 2) / 512;
        r.y0 = int16_t(r.y0 + dy), r.y1 = int16_t(r.y1 + dy);
    }
    return row;
}

TEST(LevelledRow, ALongRowLaidAskewIsPrintedOnceTheSkewIsTakenBack)
{
    // A heading a thousand columns long: at 2 degrees its right end stands a letter height lower
    // than its left, and few of its letters stand on any one baseline.
    const struct {
        const char* name;
        std::vector<vek_rect> boxes;
        int skew; // the zone's, taken back
        bool text;
    } cases[] = {
        { "a heading lying level", heading(), 0, true },
        { "a heading falling 2 degrees to the right, taken as it lies", askew(heading(), 19), 0, false },
        { "the same heading, its skew taken back", askew(heading(), 19), -19, true },
        { "the same heading, turned the wrong way", askew(heading(), 19), 19, false },
        { "a heading rising 1 degree to the right, its skew taken back", askew(heading(), -9), 9, true },
        { "blots at scattered heights, a skew taken back", blots(), -19, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(zn_printed_row(zn_levelled(c.boxes, c.skew, 0)), c.text) << c.name;
    // Levelled from the zone's left edge: a row starting further right moves as far as its place says.
    const std::vector<vek_rect> moved = zn_levelled({ letter(522, 20, 30) }, -19, 10);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].y1, BASE - 19) << "a box 512 columns right of the zone's edge rises by the skew";
}

TEST(PrintKept, PrintedRowsStayOfAZoneReadBadly)
{
    const bool P = true, o = false; // a printed row, a picture's line
    const struct {
        const char* name;
        std::vector<bool> printed;
        std::vector<size_t> kept;
    } cases[] = {
        { "every line a printed row", { P, P }, { 0, 1 } },
        { "half the lines printed rows, each alone", { P, o, P, o }, { 0, 2 } },
        { "two printed rows over a stamp's five lines", { P, P, o, o, o, o, o }, { 0, 1 } },
        { "two printed rows under a barcode's and a stamp's lines", { o, o, o, o, o, P, P }, { 5, 6 } },
        { "a run of three between a picture's lines, one alone", { o, P, P, P, o, o, P, o, o, o }, { 1, 2, 3 } },
        { "printed rows each alone between a picture's lines", { o, P, o, P, o, o, o }, {} },
        { "one printed row among a picture's lines", { o, P, o }, {} },
        { "a picture's lines only", { o, o, o }, {} },
        { "no lines", {}, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(zn_print_kept(c.printed), c.kept) << c.name;
}

TEST(LinePieces, ARowPartsAtACellsSpaceOnly)
{
    using Pieces = std::vector<std::pair<int, int>>;
    // Letters 20 rows high and 12 wide; a cell's space is two letter heights (40 columns).
    const auto word = [](int x, int letters) {
        std::vector<vek_rect> w;
        for (int k = 0; k < letters; ++k)
            w.push_back(letter(x + 14 * k, 12, 20));
        return w;
    };
    const auto join = [](std::vector<std::vector<vek_rect>> words) {
        std::vector<vek_rect> all;
        for (auto it = words.rbegin(); it != words.rend(); ++it) // right to left: the order must not count
            all.insert(all.end(), it->begin(), it->end());
        return all;
    };
    const struct {
        const char* name;
        std::vector<vek_rect> boxes;
        Pieces pieces;
    } cases[] = {
        { "words a word space apart", join({ word(100, 4), word(166, 5) }), { { 100, 234 } } },
        { "a label and its amount a cell's space apart", join({ word(100, 5), word(210, 4) }),
          { { 100, 168 }, { 210, 264 } } },
        { "a space just short of a cell's", join({ word(100, 5), word(205, 4) }), { { 100, 259 } } },
        { "a long box reaching over the next one's start", { letter(100, 200, 20), letter(150, 12, 20), letter(340, 12, 20) },
          { { 100, 300 }, { 340, 352 } } },
        { "no boxes", {}, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(zn_line_pieces(c.boxes, 40), c.pieces) << c.name;
}

} // namespace
