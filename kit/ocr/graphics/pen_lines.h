// Pen-scanner strips: a swept strip holds the text line the user meant plus cut-off pieces of
// the lines above and below. The cleaning finds the white corridors between stacked lines,
// picks the line nearest the middle, erases everything above and below it and writes a
// keep-mask (0xFF kept, 0x00 erased).
//
// Work is done on byte-columns (8 pixels); a byte is ink when it is not zero. Every call keeps
// its state in a PenContext of its own, so several engines can clean strips at the same time.
#pragma once

#include <cstdint>
#include <vector>

// The working record of one extraction: the examined window and the boundaries found.
struct INFOS_4 {
    uint8_t* image = nullptr; // first byte of the window in row 0
    int rows = 0;
    int width = 0; // byte-columns of the window
    int left = 0;  // window's offset from the start of the row
    int stride = 0;
    int16_t* lower = nullptr; // per column: first row to erase below the line, 32767 for none
    int16_t* upper = nullptr; // per column: last row to erase above the line, -1 for none
};

// One long white run of a row (byte-columns).
struct EXTRUN {
    int16_t x, len, row, label, block;
};

// A short vertical slab of similar white runs.
struct EXTBLOCK {
    int16_t first, last;
    int16_t min_x, min_x_row;
    int16_t max_x, max_x_row; // while blocks are built: the previous last run
    uint16_t area;
};

// Everything one cleaning needs besides the bitmap: the run and block tables (grown as the
// strip needs, refused past what 16-bit indices can name) and the slices of the line finder.
struct PenContext {
    std::vector<EXTRUN> runs;
    std::vector<EXTBLOCK> blocks;
    int colslices = 0;
    int slice_x[9] = {};
};

// Largest number of runs or blocks one try may hold.
constexpr int PEN_MAX_ENTRIES = 32767;

// Cleans the bitmap in place and fills the mask; 0, or -1 for arguments that cannot describe a
// bitmap. The pixel width and resolution are not used.
int vek_pencline(uint8_t* bitmap, int rows, int width, int bytes_per_row, int resolution, uint8_t* mask);
int vek_pencline_with(PenContext& context, uint8_t* bitmap, int rows, int width, int bytes_per_row, int resolution,
                      uint8_t* mask);

int eye_segment_and_mask(PenContext& context, INFOS_4* record, uint8_t* mask);
int eye_findlines(PenContext& context, const EXTBLOCK* blocks, int nblocks, const EXTRUN* runs, int nruns,
                  INFOS_4* record, uint8_t* mask, int min_average_separation);
int eye_progress(const PenContext& context, const EXTRUN* runs, int nruns, const int* anchors, int start, int direction,
                 INFOS_4* record, int side);
int findfreecol(const EXTRUN* runs, int i, int j, int direction, const INFOS_4* record, int c);
