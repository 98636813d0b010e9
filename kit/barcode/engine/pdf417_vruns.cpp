// Run lines of the columns of a bitmap, made in one pass over its rows: the difference of each
// row with the one above tells, for all columns at once, where black runs begin and end, so
// that only those places cost work per pixel.
#include "pdf417.h"
#include "runs.h"

#include <algorithm>
#include <cstring>

namespace qbc {

int pdfc_compute_vruns(const BitView& bitmap, int first_row, int end_row, int first_col, int end_col,
                       std::vector<std::vector<uint16_t>>& lines)
{
    lines.clear();
    first_row = std::max(first_row, 0);
    end_row = std::min(end_row, bitmap.height);
    first_col = std::max(first_col, 0);
    end_col = std::min(end_col, bitmap.width);
    if (end_col <= first_col || !bitmap.pixels || bitmap.stride * 8 < end_col)
        return 0;
    const int columns = end_col - first_col;
    const int height = std::max(end_row - first_row, 0);
    struct Record {
        int column, first, last;
    };
    constexpr size_t kMaxRecords = size_t(1) << 28;
    std::vector<Record> records;
    std::vector<int> begun(size_t(columns), 0); // first row of the run in progress per column
    const int b0 = first_col >> 3, b1 = ((end_col - 1) >> 3) + 1;
    const size_t bytes = size_t(b1);
    std::vector<uint8_t> ended(bytes, 0), started(bytes, 0);
    std::vector<uint16_t> runs(size_t(columns) + 2);
    for (int j = first_row; j <= end_row && height > 0; ++j) {
        const uint8_t* cur = j < end_row ? bitmap.pixels + size_t(j) * size_t(bitmap.stride) : nullptr;
        const uint8_t* prev = j > first_row ? bitmap.pixels + size_t(j - 1) * size_t(bitmap.stride) : nullptr;
        uint8_t any_end = 0, any_start = 0;
        for (int b = b0; b < b1; ++b) {
            const uint8_t c = cur ? cur[b] : 0, p = prev ? prev[b] : 0;
            ended[size_t(b)] = uint8_t(p & ~c);
            started[size_t(b)] = uint8_t(c & ~p);
            any_end |= ended[size_t(b)];
            any_start |= started[size_t(b)];
        }
        if (any_end) {
            const int n = arunlen(ended.data(), first_col, columns, runs.data());
            for (int k = 1, x = first_col + runs[0]; k < n; x += runs[size_t(k)], ++k) {
                if (k % 2 == 0)
                    continue;
                for (int col = x + runs[size_t(k)] - 1; col >= x; --col)
                    if (records.size() < kMaxRecords)
                        records.push_back({col - first_col, begun[size_t(col - first_col)], j - 1});
            }
        }
        if (any_start) {
            const int n = arunlen(started.data(), first_col, columns, runs.data());
            for (int k = 1, x = first_col + runs[0]; k < n; x += runs[size_t(k)], ++k)
                if (k % 2 == 1)
                    for (int col = x; col < x + runs[size_t(k)]; ++col)
                        begun[size_t(col - first_col)] = j;
        }
    }
    // Each column's runs in row order (records were made in row order).
    std::vector<int> per_column(size_t(columns) + 1, 0);
    for (const Record& r : records)
        ++per_column[size_t(r.column) + 1];
    for (int c = 0; c < columns; ++c)
        per_column[size_t(c) + 1] += per_column[size_t(c)];
    std::vector<int> order(records.size());
    {
        std::vector<int> fill(per_column.begin(), per_column.end() - 1);
        for (size_t i = 0; i < records.size(); ++i)
            order[size_t(fill[size_t(records[i].column)]++)] = int(i);
    }
    lines.resize(size_t(columns));
    for (int c = 0; c < columns; ++c) {
        std::vector<uint16_t>& line = lines[size_t(columns - 1 - c)];
        const int from = per_column[size_t(c)], to = per_column[size_t(c) + 1];
        line.reserve(size_t(2 * (to - from) + 2));
        int row = first_row;
        for (int i = from; i < to; ++i) {
            const Record& r = records[size_t(order[size_t(i)])];
            line.push_back(uint16_t(r.first - row));
            line.push_back(uint16_t(r.last - r.first + 1));
            row = r.last + 1;
        }
        line.push_back(uint16_t(end_row - row));
    }
    return int(records.size());
}

} // namespace qbc
