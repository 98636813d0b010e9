// Run lines of bit rows, the black runs of a zone in both directions, bars formed from them,
// and the orderings zone processing sorts them by.
#pragma once

#include "engine.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace qbc {

// ---- run lines: alternating white and black lengths, the first one white ----
int arunlen(const uint8_t* row, int start_bit, int pixels, uint16_t* out);
void arl2bf(uint8_t* row, int start_bit, const uint16_t* runs, int count);
// The line read from its other end; may grow by one (a leading empty white run).
int reverse_runs(std::vector<uint16_t>& runs, int count);
extern const uint8_t kAndTruth[4], kOrTruth[4], kXorTruth[4];
int runs_any(const uint16_t* a, int na, const uint16_t* b, int nb, uint16_t* out, const uint8_t* truth);
inline int runs_and(const uint16_t* a, int na, const uint16_t* b, int nb, uint16_t* out)
{
    return runs_any(a, na, b, nb, out, kAndTruth);
}
inline int runs_or(const uint16_t* a, int na, const uint16_t* b, int nb, uint16_t* out)
{
    return runs_any(a, na, b, nb, out, kOrTruth);
}
inline int runs_xor(const uint16_t* a, int na, const uint16_t* b, int nb, uint16_t* out)
{
    return runs_any(a, na, b, nb, out, kXorTruth);
}
// Every black run grown by g on both sides; out needs count + 1 entries.
int enlarge_runs(const uint16_t* runs, int count, uint16_t* out, int g);

// ---- run records of a zone ----
constexpr int kMaxZoneRuns = 131072;
constexpr uint16_t kNoBar = 65535;

struct RunRecord {
    int16_t line = 0;  // row of a horizontal run, column of a vertical one
    int16_t start = 0; // inclusive, along the run
    int16_t end = 0;   // inclusive
    uint16_t bar = kNoBar;
    uint16_t flags = 0;
};

int compute_image_runs(dtct_handle* ctx);
// The run line of columns from <= x < from + length of a cached row; -1 without a cached line.
int extract_runs(dtct_handle* ctx, int row, int from, int length, uint16_t* out);
int sub_runs(const uint16_t* runs, int count, int from, int length, uint16_t* out);
int compute_hruns(dtct_handle* ctx, int top, int bottom, int left, int right, std::vector<RunRecord>& out);
int compute_vruns(dtct_handle* ctx, int top, int bottom, int left, int right, std::vector<RunRecord>& out);
// Summed overlap of runs (sorted by line) with a rectangle, walking from `first` both ways.
int64_t sum_all_runs(int row_low, int row_high, int col_low, int col_high, const RunRecord* runs, int last, int first);

// ---- bars ----
struct BarRecord {
    int16_t first_line = 0;
    int16_t pos_a = 0;
    int16_t last_line = 0;
    int16_t pos_b = 0;
    int16_t thickness = 0;
    int32_t first_run = 0;
    int32_t last_run = 0;
    uint16_t serial = 0;

    int low() const { return pos_a < pos_b ? pos_a : pos_b; }
    int high() const { return pos_a < pos_b ? pos_b : pos_a; }
    int length() const { return high() - low(); }
};

// Records in blocks of 1024 (at most 256 blocks): indexes stay stable and no record moves
// while the store grows. A block's room is reserved, not filled: only the records pushed are
// ever written.
template <class T>
class BlockStore {
public:
    static constexpr int kBlock = 1024;
    static constexpr int kMax = 256 * kBlock;
    int size() const { return count_; }
    bool full() const { return count_ >= kMax; }
    T& operator[](int i) { return blocks_[size_t(i / kBlock)][size_t(i % kBlock)]; }
    const T& operator[](int i) const { return blocks_[size_t(i / kBlock)][size_t(i % kBlock)]; }
    // Appends a record; false (nothing stored) when the store is full.
    bool push(const T& v)
    {
        if (full())
            return false;
        const size_t b = size_t(count_ / kBlock);
        if (b == blocks_.size())
            blocks_.emplace_back().reserve(size_t(kBlock)); // never grows further: records keep their place
        blocks_[b].push_back(v);
        ++count_;
        return true;
    }
    void pop()
    {
        --count_;
        blocks_[size_t(count_ / kBlock)].pop_back();
        if (blocks_.back().empty())
            blocks_.pop_back();
    }
    void clear()
    {
        blocks_.clear();
        count_ = 0;
    }

private:
    std::vector<std::vector<T>> blocks_;
    int count_ = 0;
};

using BarStore = BlockStore<BarRecord>;

// Index range [begin, end) of the runs of each line of a run set (sorted by line, then start).
// The filters and bar forming make it when they are not handed one made for the same set: one
// handed from pass to pass is made again only after a pass removed runs.
struct RunLines {
    int first_line = 0;
    unsigned line_count = 0; // lines from first_line on (begin has one entry more)
    std::vector<int> begin;  // begin[l - first_line]; one more entry closes the last line
    // Whether line l holds runs of the same extents as line l + 1 (same_next[l - first_line]),
    // when same_known: left by the first filter when it changed nothing, for the second.
    std::vector<uint8_t> same_next;
    bool same_known = false;
    // Makes the index of runs [0, count) unless it is already theirs.
    void make(const std::vector<RunRecord>& runs, int count)
    {
        if (made_ && count_ == count)
            return;
        made_ = true, count_ = count, same_known = false;
        first_line = 0, line_count = 0;
        begin.clear();
        if (count <= 0)
            return;
        first_line = runs[0].line;
        const int lines = runs[size_t(count - 1)].line - first_line + 1;
        begin.assign(size_t(lines) + 1, count);
        for (int i = count - 1; i >= 0; --i)
            begin[size_t(runs[size_t(i)].line - first_line)] = i;
        for (int l = lines - 1; l >= 0; --l) // lines without runs begin where the next one does
            if (begin[size_t(l)] == count || (begin[size_t(l)] > begin[size_t(l + 1)]))
                begin[size_t(l)] = begin[size_t(l + 1)];
        line_count = unsigned(lines);
    }
    // The set's runs changed: made again when next needed.
    void forget() { made_ = false, same_known = false; }
    // Whether lines l and l + 1 hold runs of the same extents, as same_next tells.
    bool same_as_next(int line) const
    {
        const unsigned l = unsigned(line - first_line);
        return l < line_count && same_next[l];
    }
    std::pair<int, int> operator()(int line) const
    {
        // one unsigned comparison covers lines before the first and after the last (and no lines)
        const unsigned l = unsigned(line - first_line);
        if (l >= line_count)
            return {0, 0};
        return {begin[l], begin[l + 1]};
    }

private:
    bool made_ = false;
    int count_ = 0;
};

// `lines`, when given, is the index of the set as the previous pass left it (or not made).
int filter_1_runs(dtct_handle* ctx, std::vector<RunRecord>& runs, int count, RunLines* lines = nullptr);
int filter_2_runs(dtct_handle* ctx, std::vector<RunRecord>& runs, int count, RunLines* lines = nullptr);
// Links runs of consecutive lines into bars; fills `main_bars` when option 11 is set.
int form_bars(dtct_handle* ctx, std::vector<RunRecord>& runs, int count, BarStore& bars, std::vector<MainBar>* main_bars,
              RunLines* lines = nullptr);

// ---- orderings ----
bool run_top_down_less(const RunRecord& a, const RunRecord& b);
// Sorts runs by line, then start (the order run_top_down_less gives), in linear time.
void sort_extrun_top_down(std::vector<RunRecord>& runs, int count);
int sort_main_bars(const MainBar& a, const MainBar& b);
int sort_main_bars_top_down(const MainBar& a, const MainBar& b);
int sort_again(const BarRecord& a, const BarRecord& b);
int sort_lr_td(const int* a, const int* b);

} // namespace qbc
