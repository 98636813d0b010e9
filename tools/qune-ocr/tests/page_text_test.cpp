// Reject marks in the text the tool writes: left out, a word of marks alone leaving with its
// space, every other space and letter kept.
#include "page_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qune_ocr::without_rejects;

TEST(PageText, RejectMarksAreLeftOut)
{
    const struct {
        const wchar_t* read;
        const wchar_t* written;
    } cases[] = {
        {L"plain  text, two spaces", L"plain  text, two spaces"},
        {L"\x1Fou may not", L"ou may not"},
        {L"TOTAL 41.9\x1F", L"TOTAL 41.9"},
        {L"Fichier . . \x1F \x1F . \x1F\x1F . 12", L"Fichier . . . . 12"},
        {L"\x1F entry", L"entry"},
        {L"entry \x1F", L"entry"},
        {L"\x1F", L""},
        {L"a \x1F  b", L"a  b"},
        {L"\x1F\x1F.", L"."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(without_rejects(c.read), c.written) << std::wstring(c.read).size();
}

} // namespace

namespace {

using qune_ocr::CellLine;
using qune_ocr::level_rows;

// A table's lines as cells give them (column by column here) are written as the rows they
// stand in: an item and its price on one line, a cell's lines stacked stay apart, a line
// standing a little high or low (a price set on a baseline a pixel off, a taller capital)
// still joins its row, one merely touching the row below does not; on a page laid askew the
// lines are compared as they stand along the row the zoning measured.
TEST(PageText, TableLinesStandingLevelAreOneWrittenLine)
{
    const struct {
        const char* what;
        std::vector<CellLine> lines;
        std::vector<std::vector<int>> written;
        int skew = 0; // rows a line climbs over 512 columns
    } cases[] = {
        {"items then prices, cell by cell",
         {{1, 1, 10, 200, 100, 120}, {2, 2, 10, 180, 130, 150}, {3, 3, 300, 360, 101, 121}, {4, 4, 300, 360, 131, 150}},
         {{1, 3}, {2, 4}}},
        {"a price standing a few pixels low",
         {{1, 1, 10, 200, 100, 120}, {2, 2, 300, 360, 108, 128}},
         {{1, 2}}},
        {"a line touching the row below is its own",
         {{1, 1, 10, 200, 100, 120}, {2, 2, 300, 360, 116, 136}},
         {{1}, {2}}},
        {"right to left in the cells' order, left to right written",
         {{5, 5, 300, 360, 100, 120}, {6, 6, 10, 200, 100, 120}, {7, 7, 210, 290, 99, 121}},
         {{6, 7, 5}}},
        {"a tall line beside two short rows joins neither",
         {{1, 1, 10, 100, 100, 140}, {2, 2, 200, 300, 100, 118}, {3, 3, 200, 300, 124, 142}},
         {{1}, {2}, {3}}},
        {"a skewed row's words no longer level keep the cells' order",
         {{1, 1, 300, 400, 100, 120}, {2, 2, 10, 200, 112, 132}, {3, 3, 300, 400, 140, 160}},
         {{1}, {2}, {3}}},
        {"two lines of one cell standing level (a tall turned line's box) stay apart",
         {{1, 1, 10, 200, 100, 130}, {2, 1, 220, 400, 104, 126}},
         {{1}, {2}}},
        {"a line over another in the next cell's column stays apart however tall",
         {{1, 1, 10, 600, 100, 160}, {2, 2, 300, 700, 120, 150}},
         {{1}, {2}}},
        {"a price standing high as its row climbs on a page laid askew",
         {{1, 1, 10, 200, 100, 120}, {2, 2, 300, 360, 88, 108}},
         {{1, 2}}, 20},
        {"the same price unskewed stands over its item's row",
         {{1, 1, 10, 200, 100, 120}, {2, 2, 300, 360, 88, 108}},
         {{1}, {2}}},
        {"the same price where the rows fall instead",
         {{1, 1, 10, 200, 100, 120}, {2, 2, 300, 360, 88, 108}},
         {{1}, {2}}, -20},
        {"a row climbing with the page keeps to its row, not the next one's",
         {{1, 1, 10, 200, 100, 120}, {2, 2, 300, 360, 88, 108}, {3, 1, 10, 200, 130, 150}, {4, 2, 300, 360, 118, 138}},
         {{1, 2}, {3, 4}}, 20},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(level_rows(c.lines, c.skew, 512), c.written) << c.what;
}

} // namespace
