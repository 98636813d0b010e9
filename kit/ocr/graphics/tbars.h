// Table bars: the rules of a zone as records (page pixels), made from the components of the
// rule images, ordered by table and position, merged when broken, and cleared from the rule
// images; and the ordered insertion of boxes into a zone's box list (decreasing y1).
#pragma once

#include "masks.h"

struct tbar {
    int16_t start = 0, end = 0; // along the bar, end exclusive
    int16_t low = 0, high = 0;  // across the bar, high exclusive
    int16_t position = 0;       // centre line across the bar
    int32_t table = -1;         // owning table block, -1 for a free rule
    int32_t npix = 0;
};
using TbarList = VekListT<tbar>;

// u(n): n pixels at 300 dpi in pixels of the settings' resolution, rounded up.
int vek_gr_u(const stt_param* param, int n);

// Sizes and switches the engine's settings builder stores already scaled or decided; without a
// settings record (or with a size left zero) they take the values that builder gives a Latin page.
int vek_gr_min_shape_size(const stt_param* param);  // u(128), u(256) Asian, u(1024) Arabic
int vek_gr_min_text_width(const stt_param* param);  // u(12)
int vek_gr_min_block_pixels(const stt_param* param); // u(32)
int vek_gr_merge_gap(const stt_param* param, int axis); // u(4) across x (0) or y (1)
bool vek_gr_script_mode(const stt_param* param);    // right-to-left scripts
int vek_gr_graphics_method(const stt_param* param);

// Orders the bars by table (free ones first), then position, then index.
int vek_gr_tbars_sort(VekError* e, TbarList& bars);
// Appends a bar running along [start, end) and across [low, high), centred across; the index or
// -1 when the list cannot grow.
int vek_gr_tbar_add(TbarList& bars, int start, int end, int low, int high, int table, int npix);
int vek_gr_tables_clear_tbars(const stt_param* param, const BlockList& blocks, stt_image* himage, stt_image* vimage,
                              const TbarList& hbars, const TbarList& vbars);
int vek_gr_zone_nb_pixels(const stt_image* image, int x0, int x1, int y0, int y1);
// Thins rule-structure components (mask pixels) with d = L / R.
void vek_gr_boxes_filter(int R, int L, CBoxList& components);
int vek_gr_table_rows(VekError* e, int table, int R, int x0, int x1, int y0, int y1, const CBoxList& components,
                      TbarList& bars, int* total);
int vek_gr_table_cols(VekError* e, int table, int R, int x0, int x1, int y0, int y1, const CBoxList& components,
                      TbarList& bars, int* total);
void vek_gr_tbars_merge(const stt_param* param, TbarList& bars);
int vek_gr_insert_boxes(VekError* e, CBoxList& destination, const CBoxList& source);
