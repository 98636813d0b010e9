// The break graph of a word: builders of parts over several blobs, the composing tests of
// broken characters, the shortest path that chooses the word's chain, and the cut search.
#pragma once

#include "al_reco.h"

#include <string>
#include <vector>

namespace al {

// The geometry and options every builder of one word or blob shares.
struct GraphContext {
    const VekError* error = nullptr;
    const Recognizers* rec = nullptr;
    stt_oper* oper = nullptr;
    int slant = 0, height = 0;
    const uint8_t* grey = nullptr;
    const LineImage* line = nullptr;
    BreakPool* breaks = nullptr;
    PartPool* parts = nullptr;
    ReadingMemo* memo = nullptr; // the word's readings so far (may be null)
};

// Whether a speck of the line (its ink `ink`, cut to rows [top, bottom) of the line, from column
// x0) may be a light face's period in a line of letters `height` rows high: one solid, squarish
// dot of a few pixels in the lower half of the line, its bottom within a row of the base line of
// the letters before it, and within a sixth of `height` of their ink.
bool vek_al_period_speck(const LineImage& line, const Bits& ink, int x0, int top, int bottom, int height);
// Whether a piece of a cut, read as `sols`, is a lone stroke (l, I, 1, a slash, a bar) whose
// ink is a hairline beside `other`, the other piece of its cut: its thin runs (a fourth of the
// way up its runs) at most two thirds of the other's middle run. Such a piece is the thin stem
// of a letter drawn thick and thin (the hairline stem of an M or N), not a letter of its own,
// whose stroke would be its face's full stem.
bool vek_al_hairline_stroke(const stt_alblob& sols, const Bits& ink, const Bits& other);

// A fresh part [start, end], appended to the pool and not yet linked into a chain.
int fresh_part(PartPool& parts, int start, int end);
// The n-th break after b (-1 past the end).
int nth_next(const BreakPool& breaks, int b, int n);

// Combination builders over windows of 2, 3 or n blobs from `start` up to `end` (-1: the end of
// the list); `compose` 1 lets the composing tests widen or narrow the windows. 0, or -1.
int vek_al_part2(const GraphContext& g, int minWidth, int maxWidth, int compose, int start, int end);
int vek_al_part3(const GraphContext& g, int minWidth, int maxWidth, int compose, int start, int end);
int vek_al_partn(const GraphContext& g, int n, int minWidth, int maxWidth, int compose, int start, int end);
// Parts over two consecutive gap-delimited runs of more than four blobs together.
int vek_al_partz(const GraphContext& g, int minWidth, int maxWidth, int start, int end);
// The composing pass over every two-blob window: parts made by composing rules. 0, or -1.
int vek_al_partc(const GraphContext& g, int start, int end);
// Parts around the breaks a second cut pass inserted (breaks without a chain). 0, or -1.
int vek_al_parts_add(const GraphContext& g, int maxWidth, int start, int end);

// Composing tests over the pieces after break b (Part of broken characters): 1 compose, 0 do
// not, -1 a break they need is missing.
int vek_al_compos2(const uint8_t* charset, const BreakPool& breaks, int b, const PartPool& parts);
int vek_al_compos3(const uint8_t* charset, const BreakPool& breaks, int b, const PartPool& parts);
int vek_al_compos_handprint(const uint8_t* charset, const BreakPool& breaks, int b, const PartPool& parts);
// Adds quotation-mark readings to a recognised two-piece part. 1 changed, 0 not, -1.
int vek_al_compos_quote(const uint8_t* charset, const BreakPool& breaks, int b, PartPool& parts, int part);
// Composes a part over break b (double quote, yeru, Greek capital with tonos, trade mark).
// 1 composed, 0 not, -1.
int vek_al_compos(const uint8_t* charset, BreakPool& breaks, int b, PartPool& parts);

// The shortest path: chooses the chain of parts from `first`, marks it in the breaks
// (next_on_path) and writes each chosen part's text; fills the score. 0, or -1.
int vek_al_shortest_path(const VekError* error, const Recognizers& rec, BreakPool& breaks, int first,
                         PartPool& parts, stt_score& score);
// The same search scoring a trial segmentation without changing anything.
int vek_al_shortest_path_score(const VekError* error, const Recognizers& rec, const BreakPool& breaks, int first,
                               const PartPool& parts, stt_score& score);

// A chain the search kept in a layer: its parts, its weight and its readings in rank order.
struct PathEntry {
    struct Reading {
        std::u16string text;
        std::vector<int> sizes; // per part: its text's length + 1
        int weight = 0;
        bool operator==(const Reading&) const = default;
    };
    std::vector<int> parts;
    int weight = 0;
    std::vector<Reading> readings;
    bool operator==(const PathEntry&) const = default;
};
// The same search, giving every layer's kept chains in rank order (the first layer is the
// chains of one part) instead of choosing.
std::vector<std::vector<PathEntry>> vek_al_shortest_path_layers(
    const Recognizers& rec, const BreakPool& breaks, int first, const PartPool& parts);

// Joins two parts' lists into out (rows the union, weight the best joined reading). 0, or -1.
int vek_al_typo1(const Recognizers& rec, int limit, stt_part& A, stt_part& B, stt_part& out, int gap);
// Merges into part d the readings of the chains of shorter parts over its stretch (keep: room
// for all of d's own readings, else for its best), unless d is heavier than them by more than
// the threshold. 1 merged, 0 not, -1.
int vek_al_part_merge(const VekError* error, const Recognizers& rec, int limit, int keep, int threshold,
                      const BreakPool& breaks, PartPool& parts, int d);
// The chosen chain's texts over d's stretch written into d's text. 0, or -1 when the chain does
// not lead through other parts from d's start to its end.
int vek_al_part_merge_sol(const BreakPool& breaks, PartPool& parts, int d);
// The two merge passes over the chosen chain: the shorter parts' readings into every chosen
// part that is not its break's first; then the parts that bridge breaks made by cutting, and
// cheapest first the parts over two steps of the chain. 0, or -1.
int vek_al_parts_merge1(const VekError* error, const Recognizers& rec, int limit, BreakPool& breaks, PartPool& parts);
int vek_al_parts_merge2(const VekError* error, const Recognizers& rec, int limit, BreakPool& breaks, PartPool& parts);

// The cut search of one blob: a top-to-bottom path of the fewest ink pixels between per-row
// limits, leaving at least `margin` columns on either side.
class CutSearch {
public:
    // The blob's ink (rows from its top ink row, columns from its first ink column).
    CutSearch(const Bits& ink, int margin);
    // Finds a cut between the left limits (lo, from leftBase) and the right limits (hi, up to
    // rightBase): Lc and Rc per row, x1 the largest Lc and x2 the smallest Rc. False: no cut.
    bool find(int leftBase, const std::vector<int>& lo, int rightBase, const std::vector<int>& hi, int* x1,
              std::vector<int>& Lc, int* x2, std::vector<int>& Rc) const;

private:
    int rows_, width_, margin_;
    std::vector<int> cell_;   // a pixel's cost: its ink, and half its column's
    std::vector<int> before_; // per row, the ink pixels left of each column (width + 1 a row)
    // The search's rows, kept from one find to the next.
    mutable std::vector<int> cost_, path_;
    mutable std::vector<int8_t> from_;
};

} // namespace al
