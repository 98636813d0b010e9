#include "result_builder.h"

namespace ocr::testing {

ID<BasicWord> add_word(BasicOCRResult& r, const std::wstring& text, const Box& box)
{
    ID<BasicBlob> next;
    for (auto it = text.rbegin(); it != text.rend(); ++it)
        next = r.blobs.add(BasicBlob(next, -1, next, 0.5, 0.5, 0.0, std::wstring(1, *it), box, 10, 100, 4,
                                     ENGINE_RNN, true));
    return r.words.add(BasicWord(-1, next, -1, 0.5, 0.5, box, false, true));
}

ID<BasicLine> add_line(BasicOCRResult& r, const std::vector<std::wstring>& words, const Box& box)
{
    ID<BasicWord> next;
    for (auto it = words.rbegin(); it != words.rend(); ++it) {
        const ID<BasicWord> w = add_word(r, *it, box);
        r.words[w].next_word = next;
        next = w;
    }
    return r.lines.add(BasicLine(-1, next, 0.9, box, false, false, nullptr));
}

ID<BasicLine> chain_lines(BasicOCRResult& r, const std::vector<ID<BasicLine>>& lines)
{
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        r.lines[lines[i]].next_line = lines[i + 1];
    return lines.empty() ? ID<BasicLine>() : lines.front();
}

ID<BasicZone> add_zone(BasicOCRResult& r, int type, ID<BasicLine> first_line, ID<BasicRow> first_row, const Box& box)
{
    return r.zones.add(BasicZone(-1, first_line, first_row, box, kLeftToRight, type));
}

void set_zones(BasicOCRResult& r, const std::vector<ID<BasicZone>>& zones)
{
    for (size_t i = 0; i + 1 < zones.size(); ++i)
        r.zones[zones[i]].next_zone = zones[i + 1];
    r.first_zone = zones.empty() ? ID<BasicZone>() : zones.front();
}

ID<BasicZone> add_table(BasicOCRResult& r, const std::vector<std::vector<CellSpec>>& rows)
{
    ID<BasicRow> next_row;
    for (auto rit = rows.rbegin(); rit != rows.rend(); ++rit) {
        ID<BasicCell> next_cell;
        for (auto cit = rit->rbegin(); cit != rit->rend(); ++cit) {
            std::vector<ID<BasicLine>> lines;
            for (const auto& words : cit->lines)
                lines.push_back(add_line(r, words));
            next_cell = r.cells.add(BasicCell(next_cell, chain_lines(r, lines), Box(10, 10, 0, 0), cit->row, cit->col,
                                              cit->row_span, cit->col_span));
        }
        next_row = r.rows.add(BasicRow(next_row, next_cell));
    }
    const ID<BasicZone> table = add_zone(r, OCRResult::ZONE_TABLE, -1, next_row);
    r.table_set_next_line_in_row_links(table);
    r.table_set_first_line_in_rows(table);
    return table;
}

} // namespace ocr::testing
