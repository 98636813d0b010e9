#include "image/circular_integral.h"
#include "base/basic_exception.h"

#include "alloc/alloc_hooks.h"
#include "image/integral_image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace common {

template <class T>
CircularBuffer2D<T>::CircularBuffer2D(int capacity, int width) : width_(width), capacity_(std::max(capacity, 2))
{
    const int64_t bytes = int64_t(capacity_) * std::max(width, 0) * int64_t(sizeof(T));
    storage_ = static_cast<T*>(calloc_with_hook(uint64_t(std::max<int64_t>(bytes, 1)), 1));
    if (!storage_)
        throw common::KitError("error while constructing image, could not allocate enough memory");
    first_ = last_ = next_ = storage_;
}

template <class T>
CircularBuffer2D<T>::~CircularBuffer2D()
{
    free_with_hook(storage_);
}

template <class T>
T* CircularBuffer2D<T>::write_row(const T* row)
{
    T* written = next_;
    if (row != written)
        std::memmove(written, row, size_t(width_) * sizeof(T));
    if (int(count_) != capacity_)
        ++count_;
    last_ = written;
    next_slot_ = next_slot_ == capacity_ ? 1 : next_slot_ + 1;
    next_ = storage_ + int64_t(next_slot_ - 1) * width_;
    if (int(count_) == capacity_) {
        first_ = next_;
        first_slot_ = next_slot_;
    }
    return written;
}

template <class T>
void CircularBuffer2D<T>::pop_first_row()
{
    if (count_ == 0)
        return;
    if (count_ == 1) {
        count_ = 0;
        first_ = last_ = next_ = storage_;
        first_slot_ = next_slot_ = 1;
        return;
    }
    --count_;
    first_slot_ = first_slot_ == capacity_ ? 1 : first_slot_ + 1;
    first_ = storage_ + int64_t(first_slot_ - 1) * width_;
}

template class CircularBuffer2D<int>;

IntegralImageCircularBuffer::IntegralImageCircularBuffer(const BasicImage& image, int rows, int capacity, Mode mode,
                                                         int column_step)
    : width_(image.width()), initial_rows_(rows), mode_(mode), column_step_(column_step),
      ring_(new CircularBuffer2D<int>(capacity, image.width())), work_(size_t(std::max(image.width(), 0)))
{
    if (mode_ == VERTICAL_SUM_OF_TRANSITIONS) {
        edge_counts_.assign(size_t(width_), 0);
        column_dir_.assign(size_t(width_), 0);
        column_start_.assign(size_t(width_), 0);
    }
    const int n = std::min(rows, image.height());
    for (int y = 0; y < n; ++y)
        insert(image.get_nth_line(y), true);
}

void IntegralImageCircularBuffer::insertNextRowToBuffer(const unsigned char* row) { insert(row, false); }

void IntegralImageCircularBuffer::insert(const unsigned char* row, bool full)
{
    const int w = width_;
    const int* last = ring_->last_row(); // null when empty: build on zeros
    auto above = [&](int x) { return last ? last[x] : 0; };
    std::vector<int>& out = work_;
    switch (mode_) {
    case HORIZONTAL_SUM_OF_TRANSITIONS:
    case HORIZONTAL_SUM_OF_EDGE_LENGTHS: {
        std::vector<int> measure(size_t(w), 0);
        EdgeRun run;
        for (int x = 1; x < w; ++x)
            run.step(x, row[x - 1], row[x], false, [&](int k, int length) {
                if (length < 9)
                    measure[size_t(k)] = mode_ == HORIZONTAL_SUM_OF_TRANSITIONS ? 1 : length;
            });
        int sum = 0;
        for (int x = 0; x < w; ++x) {
            sum += measure[size_t(x)];
            out[size_t(x)] = x == 0 ? 0 : above(x) + sum;
        }
        break;
    }
    case VERTICAL_SUM_OF_TRANSITIONS: {
        // The first row starts every column's state; the edge counts grow over all rows.
        if (previous_row_.empty()) {
            previous_row_.assign(row, row + w);
        } else {
            for (int x = 0; x < w; ++x) {
                const int a = previous_row_[size_t(x)], b = row[x];
                const int s = (b > a) - (b < a);
                int& dir = column_dir_[size_t(x)];
                if (s == dir && s != 0)
                    continue;
                if (dir != 0 && std::abs(a - column_start_[size_t(x)]) > 39)
                    ++edge_counts_[size_t(x)];
                dir = s;
                column_start_[size_t(x)] = a;
            }
            std::memcpy(previous_row_.data(), row, size_t(w));
        }
        int sum = 0;
        for (int x = 0; x < w; ++x) {
            sum += edge_counts_[size_t(x)];
            out[size_t(x)] = sum;
        }
        break;
    }
    case HORIZONTAL_SUM_OF_SEGMENT_LENGTHS: {
        int c = 0, sum = 0;
        for (int x = 0; x < w; ++x) {
            const int prev = x ? row[x - 1] : row[0];
            int m = 0;
            if (std::abs(row[x] - prev) > 20) {
                c = 0;
            } else {
                ++c;
                if (c > 10)
                    m = c / 10;
            }
            sum += m;
            out[size_t(x)] = above(x) + sum;
        }
        break;
    }
    default: {
        int sum = 0;
        for (int x = 0; x < w; ++x) {
            sum += row[x] < 129;
            out[size_t(x)] = above(x) + sum;
        }
        if (!full && (column_step_ == 4 || column_step_ == 8)) {
            // Only the first and last column of each complete group, and every column after
            // the last complete group, are written; the others keep the slot's old values.
            const int step = column_step_, groups = w / step;
            int* slot = ring_->next_row_slot();
            for (int g = 0; g < groups; ++g) {
                slot[g * step] = out[size_t(g * step)];
                slot[g * step + step - 1] = out[size_t(g * step + step - 1)];
            }
            for (int x = groups * step; x < w; ++x)
                slot[x] = out[size_t(x)];
            ring_->write_row(slot);
            return;
        }
        break;
    }
    }
    ring_->write_row(out.data());
}

} // namespace common
