#include "base/printable_array.h"

#include <algorithm>
#include <ostream>
#include <sstream>

namespace common {

PrintableArray::PrintableArray(int columns, int rows)
    : cells_(size_t(std::max(columns, 0)), std::vector<std::string>(size_t(std::max(rows, 0)))),
      column_headers_(size_t(std::max(columns, 0))), row_headers_(size_t(std::max(rows, 0)))
{
}

void PrintableArray::push_column_header(int column, const std::string& text)
{
    if (column >= 0 && size_t(column) < column_headers_.size())
        column_headers_[size_t(column)] = text;
}

void PrintableArray::push_row_header(int row, const std::string& text)
{
    if (row >= 0 && size_t(row) < row_headers_.size())
        row_headers_[size_t(row)] = text;
}

void PrintableArray::push_value(int column, int row, const std::string& text)
{
    if (column < 0 || size_t(column) >= cells_.size() || row < 0 || size_t(row) >= row_headers_.size())
        return;
    std::string& cell = cells_[size_t(column)][size_t(row)];
    cell = text;
    std::replace(cell.begin(), cell.end(), '\t', ' ');
}

std::string PrintableArray::string_representation() const
{
    std::vector<size_t> widths(cells_.size());
    for (size_t c = 0; c < cells_.size(); ++c) {
        widths[c] = column_headers_[c].size();
        for (const auto& cell : cells_[c])
            widths[c] = std::max(widths[c], cell.size());
    }
    size_t h = 0;
    for (const auto& header : row_headers_)
        h = std::max(h, header.size());

    std::ostringstream out;
    out << std::string(h, ' ') << " |";
    for (size_t c = 0; c < cells_.size(); ++c)
        out << ' ' << column_headers_[c] << std::string(widths[c] - column_headers_[c].size(), ' ');
    out << '\n' << std::flush;
    out << std::string(h, '-') << "-|";
    for (size_t c = 0; c < cells_.size(); ++c)
        out << std::string(widths[c], '-') << '-';
    out << '\n' << std::flush;
    for (size_t r = 0; r < row_headers_.size(); ++r) {
        out << row_headers_[r] << std::string(h - row_headers_[r].size(), ' ') << " |";
        for (size_t c = 0; c < cells_.size(); ++c)
            out << ' ' << cells_[c][r] << std::string(widths[c] - cells_[c][r].size(), ' ');
        out << '\n' << std::flush;
    }
    return out.str();
}

std::ostream& operator<<(std::ostream& out, const PrintableArray& table)
{
    return out << table.string_representation();
}

} // namespace common
