// A small table of texts laid out as aligned plain text: column headers, a line of dashes,
// then one line per row with its row header. Widths are counted in bytes.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace common {

class PrintableArray {
public:
    PrintableArray(int columns, int rows);

    // Indices outside the table are ignored.
    void push_column_header(int column, const std::string& text);
    void push_row_header(int row, const std::string& text);
    // Tabs of a cell become blanks so that they cannot break the alignment.
    void push_value(int column, int row, const std::string& text);

    std::string string_representation() const;

private:
    std::vector<std::vector<std::string>> cells_; // [column][row]
    std::vector<std::string> column_headers_;
    std::vector<std::string> row_headers_;
};

std::ostream& operator<<(std::ostream& out, const PrintableArray& table);

} // namespace common
