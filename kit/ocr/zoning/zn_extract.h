// Zone extraction: the pixels of zones cut out of a 1-bit page along their polygons. An extraction
// frame (X0, X1, Y0) starts on the byte holding column X0; its rows are the bytes [X0, X1) touches,
// rounded up to a multiple of 4. Rows outside the page (height) are left white.
#pragma once

#include "zn_base.h"

int vek_zn_extract_one(const VekError* e, int invert, stt_zone& zone, SideList& sides, const uint8_t* page, int height,
                       int bytes_per_row, int X0, int X1, int Y0, uint8_t* out, int out_rows);
uint8_t* vek_zn_extract_1zone(const VekError* e, int invert, ZoneList& zones, int zone, SideList& sides,
                              const uint8_t* page, int height, int bytes_per_row, int* out_rows, int* out_size);
int vek_zn_extract_zone(const VekError* e, int invert, stt_zone& zone, SideList& sides, const uint8_t* page,
                        int height, int bytes_per_row, std::vector<uint8_t>& out, int* out_rows, int* out_size);
uint8_t* vek_zn_extract_graphic(const VekError* e, int invert, ZoneList& zones, SideList& sides, const uint8_t* page,
                                int height, int bytes_per_row, int* out_rows, int* out_size);
uint8_t* vek_zn_xtract_image_zonetype(const VekError* e, int invert, int type, ZoneList& zones, SideList& sides,
                                      const uint8_t* page, int height, int bytes_per_row);
int vek_zn_mask_create(const VekError* e, int type, int height, int width, int bytes_per_row, ZoneList& zones,
                       SideList& sides, uint8_t** out);
