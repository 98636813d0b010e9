// The formatter's description of a recognised page, kept in twelve pools of the environment:
// typefaces with their glyphs, fonts, colours, formatted paragraphs and paragraphs with their
// styles, tab stops and lists, cell styles, and the sections and columns of the page. Elements
// name one another by index (-1 for none); lengths are working pixels.
#pragma once

#include "vek_list.h"
#include "vek_page_records.h"

#include <cstdint>

struct stt_typeface {
    char family_name[32]{};
    char font_name[32]{};
    int16_t family_type = 0;
    int16_t weight = 0;
    int16_t style = 0;
    int16_t asian = 0;
    int32_t first_glyph = -1;
};

struct stt_glyph {
    uint16_t unicode = 0;
    int32_t next_in_typeface = -1;
};

struct stt_font {
    int16_t size = 0;
    int16_t stretch = 0;
    int32_t typeface = -1;
};

// Formatted paragraphs (parent: a zone) and paragraphs (parent: a formatted paragraph).
struct stt_parag {
    vek_rect rect;
    int32_t pstyle = -1;
    int32_t parent = -1;
    int32_t next_in_parent = -1;
    int16_t type = 0;
    int32_t list = -1;
    int32_t prev_in_list = -1;
    int32_t next_in_list = -1;
    int32_t first_child = -1; // first paragraph of a formatted paragraph, first line of a paragraph
};

struct stt_pstyle {
    int16_t text_align = 0;
    int16_t text_indent = 0;
    int16_t margin_left = 0, margin_right = 0, margin_top = 0, margin_bottom = 0;
    int16_t line_height = 0;
    int32_t font = -1;
    int32_t font_drop = -1;
    int32_t npartabs = 0;
    int32_t first_partab = -1;
    int16_t flow = 0;
    int32_t fcolor = -1;
    int32_t bcolor = -1;
};

struct stt_partab {
    int16_t left = 0, right = 0;
    int16_t padding_left = 0, padding_right = 0;
    int16_t value = 0;
    int16_t align = 0;
    int16_t leader = 0;
    int32_t next_in_pstyle = -1;
};

struct stt_vlist {
    vek_rect rect;
    int16_t type = 0;
    int16_t style = 0;
    int16_t number_start = 0;
    uint16_t number_post = 0;
    int16_t flow = 0;
};

struct stt_color {
    uint8_t red = 0, green = 0, blue = 0, type = 0;
};

struct stt_cellstyle {
    int16_t align = 0, valign = 0;
    int16_t padding_left = 0, padding_right = 0;
    int16_t border = 0;
    int32_t font = -1;
    uint8_t border_width_left = 0, border_width_right = 0, border_width_top = 0, border_width_bottom = 0;
    int16_t border_color_left = -1, border_color_right = -1, border_color_top = -1, border_color_bottom = -1;
    int32_t fcolor = -1;
    int32_t bcolor = -1;
};

struct section {
    vek_rect rect;
    int16_t line_between = 0;
    int32_t first_column = -1;
    int32_t last_column = -1;
    int32_t nb_columns = 0;
    int32_t first_zone = -1;
    int32_t last_zone = -1;
    int32_t nb_zones = 0;
};

struct column {
    vek_rect rect;
    int32_t next_in_section = -1;
    int32_t first_zone = -1;
    int32_t last_zone = -1;
    int32_t nb_zones = 0;
};

using TypefacePool = VekListT<stt_typeface>;
using GlyphPool = VekListT<stt_glyph>;
using FontPool = VekListT<stt_font>;
using ParagPool = VekListT<stt_parag>;
using PStylePool = VekListT<stt_pstyle>;
using PartabPool = VekListT<stt_partab>;
using VListPool = VekListT<stt_vlist>;
using ColorPool = VekListT<stt_color>;
using CellStylePool = VekListT<stt_cellstyle>;
using SectionPool = VekListT<section>;
using ColumnPool = VekListT<column>;

// The twelve pools of a formatted page.
struct VekFormatPools {
    TypefacePool typefaces;
    GlyphPool glyphs;
    FontPool fonts;
    ParagPool fparags;
    ParagPool parags;
    PStylePool pstyles;
    PartabPool partabs;
    VListPool lists;
    CellStylePool cellstyles;
    ColorPool colors;
    SectionPool sections;
    ColumnPool columns;
};

// Section builders over the pools (the formatter's section detection records through them).
int vek_sg_new_section(SectionPool* sections);
int vek_sg_set_section_line_between(SectionPool* sections, int s, int value);
int vek_sg_set_section_coordinates(SectionPool* sections, int s, int x0, int x1, int y0, int y1);
int vek_sg_new_column(ColumnPool* columns);
int vek_sg_add_column_in_section(SectionPool* sections, ColumnPool* columns, int s, int c);
int vek_sg_set_column_coordinates(ColumnPool* columns, int c, int x0, int x1, int y0, int y1);
int vek_sg_add_zone_in_section(SectionPool* sections, ZoneList* zones, int s, int z);
int vek_sg_add_zone_in_column(ColumnPool* columns, ZoneList* zones, int c, int z);

// Paragraph readers, each run on either paragraph pool (formatted or plain); no conversion.
int vek_sg_get_parag_next_in_parent(const ParagPool* pool, int p);
int vek_sg_get_parag_parent(const ParagPool* pool, int p);
int vek_sg_get_parag_pstyle(const ParagPool* pool, int p);
int vek_sg_get_parag_type(const ParagPool* pool, int p, int* out);
int vek_sg_get_parag_list(const ParagPool* pool, int p);
int vek_sg_get_parag_prev_in_list(const ParagPool* pool, int p);
int vek_sg_get_parag_next_in_list(const ParagPool* pool, int p);
int vek_sg_get_parag_coordinates(const ParagPool* pool, int p, int* x0, int* x1, int* y0, int* y1);
int vek_sg_get_parag_first_child(const ParagPool* pool, int p);
int vek_sg_get_parag_first_line(const ParagPool* pool, int p);
int vek_sg_get_line_next_in_parag(const LineList* lines, int l);
int vek_sg_get_line_parag(const LineList* lines, int l);
int vek_sg_get_line_endpar(const LineList* lines, int l, int* out);
int vek_sg_get_line_fendpar(const LineList* lines, int l, int* out);
