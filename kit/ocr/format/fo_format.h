// Page formatting: the records of a formatted document made from a recognised page (fonts,
// typefaces, colours, paragraph frames, paragraphs and their styles, lists, tab stops, cell
// styles, sections and columns), and the engine's bidirectional reordering and XML documents.
// Runs on the thread that recognises the page; nothing else may use the page meanwhile.
#pragma once

#include "vek_format_records.h"
#include "vek_stages.h"

// The formatting driver: 0, or -1 after a report (every pool is then empty).
int vek_fo_style(const VekError* error, const VekFormatInput& page, VekFormatPools* pools);
// Empties every pool.
void vek_fo_style_abort(VekFormatPools* pools);
// Sections (bands stacked top to bottom) and their columns from the zones' formatted rectangles,
// written into the section and column pools: 0, or -1 when memory runs out.
int vek_fo_sections(ZoneList* zones, SectionPool* sections, ColumnPool* columns);
// The text distances of the zones that belong to no column, section by section: 0, or -1.
int vek_fo_zones_distance(const VekError* error, SectionPool* sections, ColumnPool* columns, ZoneList* zones,
                          SideList* sides, CellList* cells, LineList* lines);
// 1 for an e-mail address, 2 for a URL, 0 for neither (a zero-terminated UTF-16 text).
int vek_fo_is_email_url(const uint16_t* text);
