// The records of the classic line recogniser: pieces of a line, words, candidate breaks, parts
// (candidate characters, the edges of a word's break graph) and their solution lists.
//
// Pools keep records in one growing array, chained by index (-1 none); an index stays valid
// while the pool grows and after other elements are freed. Records own their per-row arrays, so
// a pool of a tall line costs what its rows need and nothing is read past an array's end.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "al_library.h" // the shape library: its owner code and its readings record
#include "masks.h" // stt_score: weight, length (nb_chars), digits, symbols

class VekError;

namespace al {

constexpr int NO_READING = 255;
constexpr int MAX_SOL = 8;
constexpr int SOL_TEXT = 64;
constexpr uint16_t REJECT = 31;
constexpr uint16_t STROKE = 1; // the classifiers' vertical stroke: I, l, 1 or a bar

// Error codes of the steps (owner 0x1A00).
enum Code : int {
    CODE_PROTO_BITMAP = 261,
    CODE_PROTO_RECORD = 265,
    CODE_BUFFER = 373,
    CODE_SEEK = 777,
    CODE_ADAPT = 781,
    CODE_COLUMNS = 885,
    CODE_POOL = 1537,
    CODE_RECORD = 1538,
    CODE_PIECES = 1555,
    CODE_WORD = 1556,
    CODE_PROTO = 1557,
    CODE_CALLBACK = 1558,
    CODE_WORDS = 1559,
    CODE_BREAKS = 1560,
    CODE_SLANT = 1569,
    CODE_BLOB_VARIABLE = 1584,
    CODE_BLOB_FIXED = 1585,
    CODE_COMPOSE = 1586,
    CODE_PART2 = 1587,
    CODE_PART3 = 1588,
    CODE_PARTN = 1589,
    CODE_PARTZ = 1591,
    CODE_PARTS_ADD = 1592,
    CODE_ADD_BREAK = 1593,
    CODE_PATH = 1604,
    CODE_PATH_SEARCH = 1605,
    CODE_TRIAL = 1606,
    CODE_MERGE1 = 1607,
    CODE_MERGE2 = 1608,
    CODE_MERGE = 1609,
    CODE_JOIN = 1635,
    CODE_CUT = 1616,
    CODE_RECOGNIZE = 1617,
    CODE_LIBRARY = 1618,
    CODE_NO_INK = 1620,
    CODE_CUT_COST = 1621,
    CODE_TEMPLATE = 1622,
    CODE_TEMPLATE_CALL = 1623,
    CODE_TEMPLATE_LIGHT = 1624,
    CODE_TEMPLATE_NORMAL = 1625,
    CODE_PROTO_SEGMENT = 1640,
    CODE_LINE_BREAKS = 1665,
    CODE_DIVIDE_BOXES = 1666,
    CODE_DIVIDE_PROTOS = 1667,
    CODE_DIVIDE_PROTO = 1668,
};

// Logs the step's code as an internal error and gives -1.
int step_fail(const VekError* error, int code);
// Logs "Cannot allocate memory." with the code and gives -1.
int out_of_memory(const VekError* error, int code);

// A pool of records chained by index in pool order.
template <class T>
class Pool {
public:
    static constexpr int HEAD = -1, TAIL = -2;

    // A new element (its record default-made), linked first, last, or just before `where`.
    int alloc(int where = TAIL)
    {
        int i;
        if (!freed_.empty()) {
            i = freed_.back();
            freed_.pop_back();
            items_[size_t(i)] = T{};
        } else {
            i = int(items_.size());
            items_.emplace_back();
            links_.push_back({-1, -1, false});
        }
        Link& L = links_[size_t(i)];
        L.used = true;
        const int before = where >= 0 && live(where) ? where : (where == HEAD ? first_ : -1);
        const int after = before >= 0 ? links_[size_t(before)].prev : last_;
        L.prev = after, L.next = before;
        (after >= 0 ? links_[size_t(after)].next : first_) = i;
        (before >= 0 ? links_[size_t(before)].prev : last_) = i;
        ++count_;
        return i;
    }
    void free(int i)
    {
        if (!live(i))
            return;
        Link& L = links_[size_t(i)];
        (L.prev >= 0 ? links_[size_t(L.prev)].next : first_) = L.next;
        (L.next >= 0 ? links_[size_t(L.next)].prev : last_) = L.prev;
        L = {-1, -1, false};
        freed_.push_back(i);
        --count_;
    }
    bool live(int i) const { return i >= 0 && size_t(i) < links_.size() && links_[size_t(i)].used; }
    T& operator[](int i) { return items_[size_t(i)]; }
    const T& operator[](int i) const { return items_[size_t(i)]; }
    int first() const { return first_; }
    int last() const { return last_; }
    int next(int i) const { return live(i) ? links_[size_t(i)].next : -1; }
    int prev(int i) const { return live(i) ? links_[size_t(i)].prev : -1; }
    int count() const { return count_; }

private:
    struct Link {
        int prev, next;
        bool used;
    };
    std::vector<T> items_;
    std::vector<Link> links_;
    std::vector<int> freed_;
    int first_ = -1, last_ = -1, count_ = 0;
};

// The solution list of one candidate character: up to eight readings ranked by weight (0 best,
// 255 none), their texts packed in rank order, per character its box relative to the part.
struct stt_alblob {
    int32_t nb_sol = 0;
    uint16_t text[SOL_TEXT] = {};
    int8_t ch_x[SOL_TEXT] = {};
    uint8_t ch_w[SOL_TEXT] = {};
    uint8_t ch_top[SOL_TEXT] = {};
    uint8_t ch_bottom[SOL_TEXT] = {};
    int32_t sol_text[MAX_SOL] = {};
    int32_t sol_weight[MAX_SOL] = {NO_READING, NO_READING, NO_READING, NO_READING,
                                   NO_READING, NO_READING, NO_READING, NO_READING};
    int32_t sol_italic[MAX_SOL] = {};
    int32_t sol_aux[MAX_SOL] = {};
    int32_t sol_height[MAX_SOL] = {};
    int32_t sol_flag[MAX_SOL] = {};
    int32_t sol_dy_top[MAX_SOL] = {};
    int32_t sol_dy_bottom[MAX_SOL] = {};
    int16_t piece_width = 0;
    uint8_t scale = 0;

    // Reading k's text (empty past the list or past the text area), and its length.
    std::u16string solution(int k) const;
    int length(int k) const;
};

// One piece of a line: a connected group of ink, with its ink span in every row.
struct AlPiece {
    int16_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    int16_t gap = 0, gap_mean = 0;
    int32_t word_index = -1, next_in_word = -1;
    std::vector<int16_t> row_start, row_end; // a row without ink has row_start >= row_end
};

struct stt_alword {
    int16_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    int16_t mean_line = 0, base_line = 0;
    int16_t left = 0, right = 0;
    int16_t gap = 0;
    int16_t height = 0, max_width = 0;
    int16_t slant = 0;
    int32_t first_piece = -1, nb_pieces = 0;
};

// A candidate break of a word: the gap between the piece before it and the piece after it,
// with, per row, how far each piece's ink stands back from the gap's edges.
struct stt_albreak {
    int16_t x_left = 0, x_right = 0;
    int16_t top_before = 0, bottom_before = 0, top_after = 0, bottom_after = 0;
    int16_t gap = 0, gap_mean = 0;
    int16_t cost = NO_READING;
    int16_t cut_x = 0, cut_y = 0;
    int32_t next_on_path = -1;
    int32_t first_part = -1, nb_parts = 0;
    std::vector<uint8_t> margin_before, margin_after;
};

// A candidate character from break brk_start to break brk_end.
struct stt_part {
    int16_t top = 0, bottom = 0;
    int32_t brk_start = -1, brk_end = -1;
    int32_t weight = NO_READING;
    int32_t key_pro = -1;
    int32_t next_part = -1;
    uint16_t text[SOL_TEXT] = {};
    int32_t path_link = -1, path_len = 0;
    stt_alblob sols;
};

using PiecePool = Pool<AlPiece>;
using WordPool = Pool<stt_alword>;
using BreakPool = Pool<stt_albreak>;
using PartPool = Pool<stt_part>;

// The options of one line (each recognising thread has its own: word recognition changes
// `pitch` for the time of one blob).
struct stt_oper {
    static constexpr int LIGHT_SECOND_PASS = 0x0002;
    static constexpr int CUT_BLOBS = 0x0004;
    static constexpr int WORD_COMBINATIONS = 0x0008;
    static constexpr int CLOSE_GAPS = 0x0040;
    static constexpr int TRAILING_MARK = 0x0100;
    int flags = CUT_BLOBS | WORD_COMBINATIONS;
    int text_limit = 32;
    int filter_small = 0;
    int resolution = 300;
    int pitch = 0;
    int narrow_ok = 0;
    int char_height = 0;
    int seek_level = 0;
    bool hand = false;
};

} // namespace al
