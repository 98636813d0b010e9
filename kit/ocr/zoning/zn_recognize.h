// Zone recognition: the zones of a page read line by line, on the calling thread or with one line
// task per line on a thread pool; one zone read alone; a partial reading for language detection;
// and the services around them (speckle class, empty lines, drop capitals, the reject rule of the
// shape classifier on one blob, pen-tab marks).
#pragma once

#include "zn_base.h"

#include <vector>

int vek_recognize_all_zones(const VekError* e, stt_param* param, const uint8_t* bitmap, const uint8_t* auxiliary,
                            int bytes_per_row, ZoneList& zones, CellList& cells, LineList& lines, BoxList& boxes,
                            BlobList& blobs, std::vector<stt_score>& scores);
int vek_recognize_zone(const VekError* e, stt_param* param, const uint8_t* bitmap, const uint8_t* despeckled,
                       const uint8_t* auxiliary, int bytes_per_row, int rows, stt_zone& zone, SideList& sides,
                       CellList& cells, LineList& lines, BoxList& boxes, BlobList& blobs);
int vek_recognize_zone_for_autolang_with_partial_ocr(const VekError* e, stt_param* param, const uint8_t* bitmap,
                                                     const uint8_t* second, int bytes_per_row, stt_zone& zone,
                                                     SideList& sides, CellList& cells, LineList& lines,
                                                     BoxList& boxes, BlobList& blobs, int skip);
// `rows`: the height of both bitmaps; the zone is measured on them only.
int vek_sg_zone_speckle(const VekError* e, const uint8_t* bitmap, const uint8_t* despeckled, int bytes_per_row,
                        int rows, stt_zone& zone, const SideList& sides);
int vek_sg_zone_remove_empty_lines(stt_zone& zone, CellList& cells, LineList& lines);
int vek_sg_analyze_dropcaps_in_zone(const VekError* e, stt_param* param, const uint8_t* bitmap,
                                    const uint8_t* auxiliary, int bytes_per_row, stt_zone& zone, LineList& lines,
                                    BoxList& boxes);
int vek_sg_analyze_dropcaps_all_zones(const VekError* e, stt_param* param, const uint8_t* bitmap,
                                      const uint8_t* auxiliary, int bytes_per_row, ZoneList& zones, LineList& lines,
                                      BoxList& boxes);
int vek_sg_blobs_reject_sol(const VekError* e, stt_param* param, sblob& blob);
int vek_sg_blobs_pentabs(BlobList& blobs, int count, const uint16_t* tabs);
