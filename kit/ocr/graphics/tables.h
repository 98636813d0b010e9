// Ruled tables of a zone: the rules of the zone's reduced mask, the rule structures that look
// like grids become table blocks with their bars and content boxes, and tables that received no
// member give their area back. Connected components come from zoning's box builder through the
// engine's stage table.
#pragma once

#include "tbars.h"

struct stt_run;

// Finds the tables of the zone [x0, x1) x [y0, y1) (page pixels). The mask loses the rules and
// the table areas; `rules` receives all rules, `hrules` / `vrules` the rules outside tables.
int vek_gr_tables(VekError* e, stt_param* param, stt_image* mask, int x0, int x1, int y0, int y1, CBoxList& boxes,
                  BlockList& blocks, TbarList& hbars, TbarList& vbars, boost::shared_ptr<stt_image>& rules,
                  boost::shared_ptr<stt_image>& hrules, boost::shared_ptr<stt_image>& vrules);
// Gives the area of every own-zone block without parent or member back to the mask.
int vek_gr_tables_undo(const stt_param* param, BlockList& blocks, stt_image* mask, stt_image* rules);

// ---- Shared with the zone builders -----------------------------------------------------------
// Black components of [x0, x1) x [y0, y1) of a bitmap appended through the box-builder stage;
// `param` null gives the neutral record (no size limit). -1 after a report (location 257) when
// the stage fails or is missing.
int vek_gr_components(VekError* e, stt_param* param, const uint8_t* bitmap, int bpl, int x0, int x1, int y0, int y1,
                      CBoxList& out, VekListT<stt_run>* runs = nullptr);
