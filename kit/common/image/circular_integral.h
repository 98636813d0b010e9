// Integral rows of a grey page kept in a ring that holds only the rows a sliding window needs.
#pragma once

#include "image/image.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <vector>

namespace common {

// A ring of a fixed number of rows of T, from the allocator hooks, zero-filled at creation.
template <class T>
class CircularBuffer2D {
public:
    CircularBuffer2D(int capacity, int width);
    ~CircularBuffer2D();
    CircularBuffer2D(const CircularBuffer2D&) = delete;
    CircularBuffer2D& operator=(const CircularBuffer2D&) = delete;

    // Writes a new last row (replacing the oldest when full) and returns it.
    T* write_row(const T* row);
    void pop_first_row();
    const T* first_row() const { return first_; }
    const T* last_row() const { return count_ ? last_ : nullptr; }
    T* next_row_slot() { return next_; }
    unsigned row_count() const { return count_; }
    int width() const { return width_; }
    int capacity() const { return capacity_; }
    int first_slot() const { return first_slot_; }
    int next_slot() const { return next_slot_; }

private:
    T* storage_;
    T* first_;
    T* last_;
    T* next_;
    uint32_t count_ = 0;
    int32_t width_;
    int32_t capacity_;
    int32_t next_slot_ = 1;
    int32_t first_slot_ = 1;
};

class IntegralImageCircularBuffer {
public:
    enum Mode : int32_t {
        SUM_OF_BLACK_PIXELS = 0,
        HORIZONTAL_SUM_OF_TRANSITIONS = 1,
        VERTICAL_SUM_OF_TRANSITIONS = 2,
        HORIZONTAL_SUM_OF_SEGMENT_LENGTHS = 3,
        HORIZONTAL_SUM_OF_EDGE_LENGTHS = 4,
    };
    IntegralImageCircularBuffer(const BasicImage& image, int rows, int capacity, Mode mode, int column_step);
    void insertNextRowToBuffer(const unsigned char* row);
    void popFirstLine() { ring_->pop_first_row(); }
    boost::shared_ptr<CircularBuffer2D<int>> getIntegralTable() const { return ring_; }
    int width() const { return width_; }
    int height() const { return int(ring_->row_count()); }
    int initial_rows() const { return initial_rows_; }

private:
    void insert(const unsigned char* row, bool full);

    int width_;
    int initial_rows_;
    Mode mode_;
    int column_step_;
    boost::shared_ptr<CircularBuffer2D<int>> ring_;
    std::vector<int> edge_counts_;
    std::vector<int> column_dir_;   // per column: -1 falling, 0 none, 1 rising
    std::vector<int> column_start_; // per column: start value of the open run
    std::vector<unsigned char> previous_row_;
    std::vector<int> work_;
};

} // namespace common
