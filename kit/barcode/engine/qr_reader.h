// QR Code reader stages: finder rows stacked into blocks and triads, the rectified module
// grid, the run-based geometry and sampling, and the symbol layout with codeword extraction.
#pragma once

#include "engine.h"

#include <cstdint>
#include <vector>

namespace qbc {

// Row runs of the bound page: the engine's run cache when it has one, else the bit rows.
struct QrImage {
    dtct_handle* ctx = nullptr; // for the run cache and the log; may be null
    BitView view;
    // Run line (white first) of columns from <= x < from + length of row y (both inside the page).
    int runs(int y, int from, int length, uint16_t* out) const;
};

struct QrScanWindow {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // columns and rows, ends exclusive
    bool left_edge = false;             // the zone reaches the page's left edge
    bool right_edge = false;            // the scan window ends at the page's right edge
};

struct QrCandidate {
    int32_t row, cx, width, block;
};

struct QrBlock {
    int32_t top, cx, width, height;
    int32_t status; // -1 rejected, 0 shape accepted, 1-4 orientation
    int32_t role;   // -1 none, >= 0 triad number of an apex, -2 partner of an apex
    int32_t hmatch, vmatch;
    int32_t hdist, vdist;
    int cy() const { return top + height / 2; }
};

constexpr int kQrMaxCandidates = 32768;
constexpr int kQrMaxBlocks = 8192;

// Row candidates, blocks, orientation, pairs and triad apexes of a scan window.
void qr_find_blocks(const QrImage& img, const QrScanWindow& w, std::vector<QrCandidate>& candidates,
                    std::vector<QrBlock>& blocks);
// The four black counts around a block (left, right, above, below).
void qr_block_surroundings(const QrImage& img, const QrBlock& b, int sums[4]);

// ---- analysis window of one triad: dark-pixel counts from the copied row runs ----
class QrWindow {
public:
    int left = 0, top = 0, right = 0, bottom = 0; // page pixels, ends exclusive
    void load(const QrImage& img, int l, int t, int r, int b);
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    // Dark pixels of a side x side square whose top-left is (x, y) (window coordinates): a row
    // whose columns leave the window counts 0, rows outside it are skipped.
    int count(int x, int y, int side) const;
    bool dark(int x, int y) const { return count(x, y, 1) > 0; }

private:
    std::vector<uint16_t> prefix_; // per row: dark pixels left of each column, width + 1 entries
};

// ---- run-based geometry (window coordinates) ----
struct QrGeometry {
    int ox = 0, oy = 0;           // apex centre
    int ux = 0, uy = 0, vx = 0, vy = 0; // to the finder along the rows, along the columns
    int lu = 0, lv = 0;           // |u|, |v| rounded down
    int w = 0;                    // apex width: seven modules
    // The same centre and axes to a fraction of a pixel (pixel i spans i to i + 1).
    double fox = 0, foy = 0, fux = 0, fuy = 0, fvx = 0, fvy = 0;
    int side = 1, half = 0, bit_threshold = 0;
    int pass_start = 0, pass_step = 1, pass_end = 1;
};

// Sets the axes from the triad and the sampling class from the apex width.
bool qr_geometry(const std::vector<QrBlock>& blocks, int apex, const QrWindow& win, QrGeometry& g);
// Finder centres refined to a fraction of a pixel from the runs of their centre squares.
void qr_refine_centres(const QrImage& img, const std::vector<QrBlock>& blocks, int apex, const QrWindow& win,
                       QrGeometry& g);
// A point a, b half modules along u and v from a finder centre (0 apex, 1 row partner, 2 column partner).
void qr_half_offset(const QrGeometry& g, int finder, int a, int b, int* x, int* y);
// Format copies 0 and 1 and version words 2 and 3 as sampled from the runs (bit 14 / 17 first).
int qr_sample_format(const QrGeometry& g, const QrWindow& win, int copy);
int qr_sample_version(const QrGeometry& g, const QrWindow& win, int word);
// The version from the timing patterns (0 when none is found).
int qr_estimate_version(dtct_handle* ctx, const QrGeometry& g, const QrWindow& win);
// Trace only: the alignment patterns found near where the geometry expects them.
void qr_log_alignment_patterns(dtct_handle* ctx, const QrGeometry& g, const QrWindow& win, int version);
// Moves the finder centres to where the modules every symbol of the version shares (finders,
// separators, timing and alignment patterns) read best; true when they moved.
bool qr_fit_function_patterns(const QrWindow& win, int version, QrGeometry& g);
// The n x n module matrix at a black-count threshold (n = 4 * version + 17).
void qr_sample_modules(const QrGeometry& g, const QrWindow& win, int version, int threshold, std::vector<int32_t>& m);
// The same with a window of `side` pixels starting `half` before the module centre.
void qr_sample_modules(const QrGeometry& g, const QrWindow& win, int version, int side, int half, int threshold,
                       std::vector<int32_t>& m);

// ---- rectified module grid ----
struct QrGrid {
    int version = -1; // -1: no version from the grid
    int side = 0;     // monogrid side, 0 without one
    std::vector<uint8_t> modules;
    int ul_r = 0, ul_c = 0, ur_r = 0, ur_c = 0, ll_r = 0, ll_c = 0;
    int format[2] = {-1, -1}; // raw format copies read at the matched corners (-1 none)
};
bool qr_build_grid(dtct_handle* ctx, const BitView& page, const std::vector<QrBlock>& blocks, int apex,
                   const QrWindow& win, const QrGeometry& g, int kind, QrGrid& grid);
int qr_rectify_find_peaks(const int* profile, int s, int* peaks, int kind);
int qr_match_posdet(const uint8_t* grid, int n, int row, int col);

// ---- symbol layout and codewords ----
struct QrParameterSet {
    int version, total, level, total_ec, blocks, c, k, r;
};
// The one or two block groups of a Model 2 version (1-40) and level index (0 L ... 3 H).
int qr_parameter_sets(int version, int level, QrParameterSet out[2]);
// Function map: 0 data, else the letter of the pattern ('P', 'C', 'A', 'V').
void qr_function_map(int version, std::vector<int32_t>& map);
bool qr_mask_bit(int mask, int row, int col);
struct QrCodewords {
    std::vector<int32_t> data, ec; // block after block
    QrParameterSet sets[2];
    int groups = 0;
};
// Unmasks `matrix` in place and reads its codewords (Model 2).
bool qr_extract_codewords(std::vector<int32_t>& matrix, int version, int level, int mask, QrCodewords& out);
// The same for a Model 1 symbol (versions 1-14); false for a version and level whose blocks
// are not known.
bool qr_extract_codewords_model1(std::vector<int32_t>& matrix, int version, int level, int mask, QrCodewords& out);
int qr_parameter_sets_model1(int version, int level, QrParameterSet out[2]);
// Model 1 function map: 'P', 'C' and the extension patterns 'E' and 'e'.
void qr_function_map_model1(int version, std::vector<int32_t>& map);
// Corrects every block and leaves the data codewords in order; false when a block fails.
bool qr_correct_blocks(QrCodewords& cw, std::vector<int>& data);

// Format word decoding: level code (bits 3-4) and mask (bits 0-2), -1 when unreadable.
int qr_decode_format(int raw);
// Version word decoding: the version 7-40, -1 when unreadable.
int qr_decode_version(int raw);

} // namespace qbc
