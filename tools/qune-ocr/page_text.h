// What the tool writes of a reading as text. A blob the engine could not read carries the reject
// mark U+001F; a speck with no reading is no text of the page, so the mark is left out, and a
// word made only of such marks leaves with the space before it (a dotted leader's unread dots
// would otherwise leave gaps in its run).
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace qune_ocr {

inline constexpr wchar_t kRejectMark = 0x1F;

// The text of a line or word without its reject marks; spaces between the words that stay are
// kept as they were.
inline std::wstring without_rejects(const std::wstring& text)
{
    if (text.find(kRejectMark) == std::wstring::npos)
        return text;
    std::vector<std::wstring> words{std::wstring()};
    for (wchar_t c : text)
        if (c == L' ')
            words.emplace_back();
        else
            words.back() += c;
    std::wstring out;
    bool first = true;
    for (const std::wstring& w : words) {
        std::wstring kept;
        for (wchar_t c : w)
            if (c != kRejectMark)
                kept += c;
        if (kept.empty() && !w.empty())
            continue;
        if (!first)
            out += L' ';
        out += kept;
        first = false;
    }
    return out;
}

// A line of a table's cell as the text writer sees it: its engine line, its cell and its box (y0
// the top).
struct CellLine {
    int line;
    int cell;
    int x0, x1, y0, y1;
};

// The lines of a table, given in its cells' order, written as its reader reads them: lines
// standing level (each one's middle within the other's height, the other being the first of its
// row) and side by side (no two of one cell, none over another) on one written line, left to
// right, the written lines in the order of their first lines. A receipt's item and its price are
// cells of one row and stay on one line, as they are printed; the lines of one cell stay apart,
// and so do a skewed page's words that stand no longer level, in the cells' order (a turned
// line's upright box is tall: the lines over and under it may stand level with it). `skew` is the
// rows a line of the table climbs over `unit` columns (the zoning's measure of its lines): a row
// of a receipt laid askew on the scanner climbs or falls from its item to its price by that much,
// so the lines' heights are compared as they stand along the row.
inline std::vector<std::vector<int>> level_rows(const std::vector<CellLine>& lines, int skew = 0, int unit = 512)
{
    std::vector<std::vector<CellLine>> rows;
    const auto along = [&](const CellLine& l) {
        if (skew == 0 || unit <= 0)
            return l;
        CellLine s = l;
        const long climb = static_cast<long>(skew) * ((l.x0 + l.x1) / 2) / unit;
        s.y0 = static_cast<int>(l.y0 + climb), s.y1 = static_cast<int>(l.y1 + climb);
        return s;
    };
    for (const CellLine& l : lines) {
        std::vector<CellLine>* home = nullptr;
        for (auto& row : rows) {
            const CellLine& first = row.front();
            const auto within = [&](const CellLine& a, const CellLine& b) {
                const CellLine sa = along(a), sb = along(b);
                const int twice_middle = sa.y0 + sa.y1;
                return twice_middle >= 2 * sb.y0 && twice_middle <= 2 * sb.y1;
            };
            const bool beside = std::none_of(row.begin(), row.end(), [&](const CellLine& o) {
                return o.cell == l.cell || (o.x0 < l.x1 && l.x0 < o.x1);
            });
            if (beside && within(l, first) && within(first, l)) {
                home = &row;
                break;
            }
        }
        if (home)
            home->push_back(l);
        else
            rows.push_back({l});
    }
    std::vector<std::vector<int>> out;
    for (auto& row : rows) {
        std::stable_sort(row.begin(), row.end(), [](const CellLine& a, const CellLine& b) { return a.x0 < b.x0; });
        out.emplace_back();
        for (const CellLine& l : row)
            out.back().push_back(l.line);
    }
    return out;
}

} // namespace qune_ocr
