// PDF417 from run lines: bars followed from line to line (pillars) and grouped into connected
// structures (connexes), the symbol's slope and extent fitted through its start and stop bars,
// straight scan rows across it whose codewords vote into a row-by-column matrix, and the
// codeword recognition of eight widths.
#pragma once

#include "engine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qbc {

// Truncation toward zero of a fitted value, kept inside the int range (NaN gives 0): fits of
// degenerate structures may give wild slopes, whose conversion must stay defined.
inline int64_t clamp_trunc(double v, double limit = 2147483647.0)
{
    if (!(v == v))
        return 0;
    return int64_t(v < -limit ? -limit : v > limit ? limit : v);
}

// ---- codewords ----

// 0 when the 8 widths (bar first) form the start pattern, kRejected otherwise.
int cluster_character_start(const uint16_t* w);
// 0 when the 9 widths form the stop pattern, kRejected otherwise.
int cluster_character_end(const uint16_t* w);
// The codeword value 0..928 of 8 widths (bar first) and its cluster (0, 3 or 6); kRejected when a
// pair measure is out of range, -1 when ambiguous, of another cluster or not in the table.
// *cluster is 1 at entry and the computed cluster once the measures are valid.
int cluster_character_decode(const uint16_t* w, int* cluster);
// The value of a cluster's character (0, 3 or 6) by its module widths as 8 decimal digits, bar
// first; -1 when the cluster holds no such character.
int cluster_pattern_value(int cluster, int pattern);

struct Pdf417Value {
    int32_t value;
    int32_t pattern[3]; // module widths as 8 decimal digits, per cluster 0, 3, 6
    int32_t key[3];     // the six pair measures as 6 decimal digits
};
constexpr int kPdf417Values = 929;
constexpr int kPdf417HashBuckets = 2003;
// The codeword table and the key hash of a cluster index (0, 1, 2 for clusters 0, 3, 6):
// bucket b holds its record count and up to four record indices.
const Pdf417Value* pdf417values();
const int32_t (*pdf417_key_hash(int cluster_index))[5];
void pdf417values_initialize();

// A row decoded from its summed widths.
struct RowCluster {
    int state = 0;
    int cluster = 0;
    int first_scan_row = -1;
    int rows_summed = 0;
    int width_count = 0;
    int width_capacity = 0;
    int codeword_count = 0;
    int left_indicator = -1, right_indicator = -1;
    std::vector<uint16_t> widths;
    std::vector<int32_t> codewords;
};
RowCluster* cluster_new(int capacity);
void cluster_destroy(RowCluster* c);
int cluster_decode(RowCluster* c);
int cluster_line_decode(RowCluster* c, const uint16_t* widths, int count);

// ---- pillars ----

struct PillarRun {
    uint16_t end, width; // covers end - width .. end - 1
};

// A chain of overlapping black runs on consecutive lines.
struct Pillar {
    std::vector<PillarRun> runs; // one per line from first_line on
    int64_t area = 0;
    int left = 0, first_line = 0, right = 0, last_line = 0; // right: largest end - 1
    int serial = 0;
    int parent = -1, first_child = -1, next_sibling = -1;
    int connex = 0;
    int index = 0;
};

struct PillarCollection;
PillarCollection* pillar_collection_new(int capacity);
void pillar_collection_destroy(PillarCollection* c);
Pillar* pillar_collection_reserve(PillarCollection* c, int serial);
void pillar_collection_insert(PillarCollection* c, Pillar* p);
Pillar* pillar_collection_remove_at(PillarCollection* c, int index);
Pillar* pillar_collection_remove(PillarCollection* c, Pillar* p);
int pillar_collection_find_index(const PillarCollection* c, int serial);
void pillar_collection_rewrite_indices(PillarCollection* c);
int pillar_collection_count(const PillarCollection* c);
Pillar* pillar_collection_at(const PillarCollection* c, int index);
void pillar_addrun(Pillar* p, int line, int end, int width);
int pillar_touches(const Pillar* p, int position, int length);
int last_child_index(const PillarCollection* c, int index);
int sort_pillars_left_right(const Pillar* a, const Pillar* b);
int sort_pillars_serial(const Pillar* a, const Pillar* b);

struct PillarCollectionDeleter {
    void operator()(PillarCollection* c) const { pillar_collection_destroy(c); }
};
using PillarCollectionPtr = std::unique_ptr<PillarCollection, PillarCollectionDeleter>;

// Follows black runs from line to line. Connex numbers are kept through a map so that joining
// two structures renames one number instead of every pillar carrying it.
class PillarTracker {
public:
    static constexpr int kMaxPillars = 4096;
    static constexpr int kMaxConnex = 512;
    static constexpr int kMaxPairs = 16384;
    // A large symbol holds more separate bars than the least limits allow: past them, lines
    // that hold a start or stop bar (a straight bar of at least kTallBarWidth pixels, running
    // kTallBarLength times its width and at least kTallBarLines lines) are tracked on, up to
    // limits that grow with the lines' area (one structure for kAreaPerConnex pixels, one
    // pillar for kAreaPerPillar) to what the largest symbol (90 rows of 34 codewords) holds
    // with room to spare. Text, specks and other symbols stop at the least limits.
    static constexpr int kAreaPerConnex = 512;
    static constexpr int kAreaPerPillar = 64;
    static constexpr int kMostConnex = 4096;
    static constexpr int kMostPillars = 16384;
    static constexpr int kTallBarWidth = 8;
    static constexpr int kTallBarLength = 6;
    static constexpr int kTallBarLines = 48;

    // `area`: the pixels of the lines to be tracked (0: the least limits).
    explicit PillarTracker(int64_t area = 0);
    int max_connex() const { return max_connex_; }
    int max_pillars() const { return max_pillars_; }
    // One line (its cumulative run line). False when a limit was passed: the decode fails.
    bool track_line(int line, const uint16_t* cum, int count);
    // Closes every open pillar and gives every pillar its final connex number.
    void finish();
    PillarCollection* open() const { return open_.get(); }
    PillarCollection* closed() const { return closed_.get(); }
    int next_connex() const { return next_connex_; }
    // The connex number a pillar carries now.
    int connex_of(const Pillar* p) const;
    // Every pillar of both collections carrying the connex number of the pillar at `index`
    // of the open collection takes `connex`.
    void recurse_connex(int index, int connex, int depth);

private:
    // The steps of track_line.
    void find_overlaps(const uint16_t* cum, int runs);
    void label_overlaps(int P, int runs);
    bool start_pillars(int line, const uint16_t* cum);
    bool merge_or_split(int line, const uint16_t* cum, std::vector<Pillar*>& ending);
    void compact(bool changed, bool closed_any);
    bool within_limits();
    void close(Pillar* p);
    bool tall_bar_open() const;
    PillarCollectionPtr open_, closed_;
    int max_connex_ = kMaxConnex, max_pillars_ = kMaxPillars;
    int tall_bar_ = -1; // whether a start or stop bar was open when the least limits were passed; -1 not yet
    int next_serial_ = 0, next_connex_ = 1;
    std::vector<int> connex_map_;
    std::vector<std::pair<int, int>> pairs_;    // (pillar index, run index)
    std::vector<int> labels_;                   // per node
    std::vector<std::pair<int, int>> indexed_;  // (label, node)
    std::vector<int> group_pillars_, group_runs_;
};

// ---- least squares ----

struct LstSqr {
    double sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0, w = 0;
    int additions = 0;
    double slope = 0, intercept = 0, residual = 0;
};
void lstsqr_add_point_for_yx(LstSqr* a, double x, double y);
void lstsqr_add_middle_position_for_xy(LstSqr* a, int line, int end, int width);
void lstsqr_add_run_for_xy(LstSqr* a, int line, int end, int width);
void lstsqr_add_run_for_yx(LstSqr* a, int line, int end, int width);
int lstsqr_make_fit(LstSqr* a);

// ---- connexes and geometry ----

struct Connex {
    std::vector<Pillar*> pillars;
    int64_t area = 0;
    int64_t run_count = 0;
    int left = 2147483647, top = 2147483647, right = 0, bottom = 0;
    int rejected = 0;
    int tie_break = 0;
    double slope = 0, intercept = 0, residual = 0, normalised_residual = 0, area_ratio = 0;
    double common_slope = 0;
};
void connex_addpillar(Connex* c, Pillar* p);
// Top and bottom ends of a connex's centre line; 1 when the line holds for more runs than it misses.
int find_limits(const Connex* c, int* top_position, int* top_line, int* bottom_position, int* bottom_line,
                int* mean_width);
int sort_objects_left_right(const Connex* a, const Connex* b);
int sort_objects_bar_merit(const Connex* a, const Connex* b);

struct Pdf417Geometry {
    std::vector<double> slopes; // at most 9
    double top = 0, bottom = 0;
};
// Connexes from the tracker's closed pillars, their fits, the dominant band. Fewer than 5
// connexes: false.
bool build_connexes(const PillarTracker& tracker, std::vector<std::unique_ptr<Connex>>& connexes);
// Candidate slopes and the band of lines; the connexes are those build_connexes kept.
void symbol_geometry(std::vector<std::unique_ptr<Connex>>& connexes, Pdf417Geometry& g);

// ---- scan rows and votes ----

int scancol_values(const uint16_t* cum, int count, int start, int length, uint16_t* out, int colour);
// Widths along the straight line whose line index at position p is start + p * slope.
int scanrow(const uint16_t* const* cums, const int* counts, int start, int line_length, int line_count,
            uint16_t* out, double slope, int capacity);

struct Pdf417Shape {
    int columns = 0, rows = 0, level = 0;
};
// The scan rows of one slope, kept in one buffer.
struct ScanRows {
    std::vector<uint16_t> widths;
    std::vector<size_t> starts{0}; // row r is widths[starts[r], starts[r + 1])
    size_t size() const { return starts.size() - 1; }
    const uint16_t* row(size_t r) const { return widths.data() + starts[r]; }
    int count(size_t r) const { return int(starts[r + 1] - starts[r]); }
    void clear()
    {
        widths.clear();
        starts.assign(1, 0);
    }
};

// Scan rows whose start or stop pattern is worn, covered or cut off (most rows of a damaged
// symbol may lack one): where at least kPatternRowsToPlace other rows show the pattern, its
// place along the line is fitted over the rows, and a row holding an edge of a bar there gets
// the pattern at it, so that its codewords count from the pattern as the other rows' do.
// Returns the number of rows completed; `completed`, when given, flags them.
constexpr int kPatternRowsToPlace = 3;
int complete_scan_rows(ScanRows& rows, std::vector<char>* completed = nullptr);

// Row indicators of every scan row vote for the shape; false when a histogram is empty.
bool vote_shape(const ScanRows& rows, Pdf417Shape& shape);

class VoteMatrix {
public:
    static constexpr int kSlots = 8;
    explicit VoteMatrix(const Pdf417Shape& shape);
    // Votes the codewords of one scan row; true when the row was used.
    bool vote_row(const uint16_t* w, int count);
    void vote(int row, int column, int value);
    // Codewords of a read-out 0..3 (row-major, -1 an erasure).
    void read_out(int rule, std::vector<int>& codewords) const;
    const Pdf417Shape& shape() const { return shape_; }

private:
    Pdf417Shape shape_;
    std::vector<int32_t> cells_; // per cell 8 (value, count) pairs
};

// ---- error correction ----

// Corrects n codewords in place (negative ones are erasures) with 2^(level + 1) check codewords
// over GF(929); two of them are always kept for detection. 0 when corrected, -1 when not.
int do_ecp(int32_t* codewords, int n, int level, int relaxed);
void ecp_init_tables();
// 3^i, inverses and discrete logarithms modulo 929 (929 entries each).
const int16_t* exp3_modulo();
const int16_t* inverse_modulo();
const int16_t* log3_modulo();

// ---- high-level decoding ----

constexpr int kPdf417MaxChars = 8192;
constexpr int kPdf417MaxLimbs = 2048;

// Characters of codewords 1 .. n - 1 into `out` (kPdf417MaxChars entries); their number.
int pdf417_fsm(const int32_t* codewords, int n, uint32_t* out, bool* recoded = nullptr);
// Base-B digits (most significant last) to 16-bit limbs (least significant first).
int tobinary(const uint16_t* digits, int count, int base, uint16_t* limbs, int capacity);
// Limbs to base-B digits, least significant first, without leading zeros.
int frombinary(const uint16_t* limbs, int count, uint16_t* digits, int capacity, int base);
// Five byte-compaction codewords as 6 bytes (kind 6), else one character per codeword.
int bcmode_decode(const int32_t* codewords, int count, int kind, uint32_t* out, int position);
int multiadd(int base, const uint16_t* a, int na, const uint16_t* b, int nb, uint16_t* out, int capacity);
int multimultiply(int base, const uint16_t* a, int na, int factor, uint16_t* out, int capacity);

// ---- the decoder ----

// Vertical run lines of a bitmap: one per column in [first_col, end_col), in reverse column
// order, over rows [first_row, end_row). Returns the number of vertical black runs.
int pdfc_compute_vruns(const BitView& bitmap, int first_row, int end_row, int first_col, int end_col,
                       std::vector<std::vector<uint16_t>>& lines);

struct Pdf417Read {
    std::vector<uint32_t> chars;        // as decoded (a byte-shifted codeword keeps its value)
    std::string text;                   // their low bytes
    bool recoded = false;               // an ECI made characters of bytes: chars hold them
    int first_position = 0, last_position = 0, first_line = 0, last_line = 0; // extent in run-line space
    // A failed read that met a symbol: its row indicators voted a shape, or specks crowded the
    // bar tracker past its limits. Such lines are worth reading again cleaned of specks.
    bool met_symbol = false;
    // The bar tracker passed its limits (by specks or not): the lines read from their other end
    // pass them too.
    bool crowded = false;
};

// One symbol from run lines (white first); the handle's work level chooses the effort.
// Returns the number of characters (text.size()) or kRejected.
int pdf417_from_runs(find_ha_barcode_handle* handle, find_ha_type_slot* slot, const uint16_t* const* runs,
                     const int* counts, int line_length, int line_count, Pdf417Read& read);

// One symbol from scan rows already laid across it (widths, a space first), as the grey
// reader samples them: patterns completed, shape and codewords voted, corrected, decoded.
// Returns the number of characters or kRejected; the read's extent is left at 0.
// `more_votes`, when given, adds its own votes to the matrix before it is read out.
int pdf417_from_scan_rows(ScanRows& rows, const find_ha_type_slot* slot, Pdf417Read& read,
                          const std::function<void(VoteMatrix&)>& more_votes = {});

// Every line but the first and the last replaced by the pixel majority of itself and its two
// neighbours: a speck one line high vanishes, bars that cross many lines stay.
void pdf417_majority_lines(std::vector<std::vector<uint16_t>>& lines);

// PDF417 work level (0..8) of a work depth.
int pdf417_work_level(int depth);

} // namespace qbc
