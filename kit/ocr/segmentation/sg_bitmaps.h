// Blob bitmaps: rectangles of a 1-bit page copied into word-aligned bitmaps at full, half (2) or
// double (-2) size with ink always 1, the grey mask of doubtful pixels (0 ink, 255 paper, 128
// doubtful), the byte reversal of rows that the prototype classifier reads, and the builders of
// a box chain's, a blob's and a blob-with-neighbours' bitmaps. Source and destination share one
// frame: the caller passes the source already moved to the frame's origin.
#pragma once

#include "masks.h"
#include "vek_page_records.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <vector>

class VekError;

constexpr int SG_SCALE_HALF = 2, SG_SCALE_DOUBLE = -2;
constexpr uint8_t SG_GREY_INK = 0, SG_GREY_DOUBTFUL = 128, SG_GREY_PAPER = 255;

void vek_sg_bitmap_add_box(const uint8_t* source, int sourceBpl, int inverted, int x0, int x1, int y0, int y1,
                           uint8_t* destination, int destinationBpl, int scale);
void vek_sg_bitmap_set_bmp2grey(const uint8_t* source, int sourceBpl, int inverted, int x0, int x1, int y0, int y1,
                                uint8_t* grey, int greyWidth, int scale);
void vek_sg_bitmap_hide_grey(const uint8_t* source, int sourceBpl, int inverted, int x0, int x1, int y0, int y1,
                             const uint8_t* blob, uint8_t* grey, int blobBpl, int scale);
void vek_sg_bitmap_crop_grey(const uint8_t* source, int sourceBpl, int inverted, int x0, int x1, int y0, int y1,
                             const uint8_t* crop, uint8_t* grey, int blobBpl, int scale);
int vek_sg_mirror_bitmap(uint8_t* bitmap, int rows, int bytesPerRow);

int vek_sg_blobs_bitmap(const VekError* e, int inverted, int scale, const uint8_t* page, int bytesPerRow, int x0,
                        int x1, int y0, int y1, int firstBox, CBoxList& boxes, boost::shared_ptr<stt_image>& out);
int vek_sg_blobs_cut1(const VekError* e, int inverted, const uint8_t* page, int bytesPerRow, BlobList& blobs, int blob,
                      std::vector<uint32_t>& bitmap, int* words);
int vek_sg_blobs_cut3(const VekError* e, int inverted, const uint8_t* page, int bytesPerRow, BlobList& blobs, int blob,
                      int* x0, int* x1, int* y0, int* y1, std::vector<uint32_t>& bitmap, int* words);

// Pixel x of a 1-bit row (most significant bit first).
inline bool sg_pixel(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
inline void sg_set_pixel(uint8_t* row, int x) { row[x >> 3] |= uint8_t(0x80 >> (x & 7)); }
