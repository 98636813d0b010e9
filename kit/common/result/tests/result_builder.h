// Small helpers that build results record by record, as engines do.
#pragma once

#include "result/basic_ocr_result.h"

#include <string>
#include <vector>

namespace ocr::testing {

using common::ID;

// One blob per character, chained; returns the word.
ID<BasicWord> add_word(BasicOCRResult& r, const std::wstring& text, const Box& box = {});
// Words chained along next_word; returns the line.
ID<BasicLine> add_line(BasicOCRResult& r, const std::vector<std::wstring>& words, const Box& box = {});
// Lines chained along next_line; returns the first.
ID<BasicLine> chain_lines(BasicOCRResult& r, const std::vector<ID<BasicLine>>& lines);
// A zone of the given type; text zones get the lines, tables the rows.
ID<BasicZone> add_zone(BasicOCRResult& r, int type, ID<BasicLine> first_line = -1, ID<BasicRow> first_row = -1,
                       const Box& box = Box(100, 100, 0, 0));
// Zones chained along next_zone in the given order, the first becoming the page's first zone.
void set_zones(BasicOCRResult& r, const std::vector<ID<BasicZone>>& zones);

struct CellSpec {
    int row, col, row_span, col_span;
    std::vector<std::vector<std::wstring>> lines; // each line is a list of words
};
// A table whose rows list the cells given for them (by the row index of each spec's list).
ID<BasicZone> add_table(BasicOCRResult& r, const std::vector<std::vector<CellSpec>>& rows);

} // namespace ocr::testing
