// The formatting stages over the environment: section detection writes into the environment's
// section and column pools, and the XML documents read the page through the module's exported
// result accessors, handed to the writer as its table.
#include "vek_format_stages.h"

#include "fo_format.h"
#include "vek_env.h"
#include "xml_writer.h"

extern "C" {
int vek_get_page_language(stt_infos*, int*);
int vek_get_page_resolution(stt_infos*, int*);
int vek_get_page_size(stt_infos*, int*, int*);
int vek_get_page_margin_top(stt_infos*, int*);
int vek_get_page_margin_left(stt_infos*, int*);
int vek_get_page_margin_bottom(stt_infos*, int*);
int vek_get_page_margin_right(stt_infos*, int*);
#define VEK_DECLARE_INT_OUT(name) int name(stt_infos*, int, int*);
#define VEK_DECLARE_WALK(name) int name(stt_infos*, int);
#define VEK_DECLARE_FIRST(name) int name(stt_infos*);
#define VEK_DECLARE_RECT(name) int name(stt_infos*, int, int*, int*, int*, int*);
VEK_DECLARE_FIRST(vek_get_pstyle_first)
VEK_DECLARE_WALK(vek_get_pstyle_next)
VEK_DECLARE_INT_OUT(vek_get_pstyle_text_align)
VEK_DECLARE_INT_OUT(vek_get_pstyle_text_indent)
VEK_DECLARE_INT_OUT(vek_get_pstyle_margin_left)
VEK_DECLARE_INT_OUT(vek_get_pstyle_margin_right)
VEK_DECLARE_INT_OUT(vek_get_pstyle_margin_top)
VEK_DECLARE_INT_OUT(vek_get_pstyle_margin_bottom)
VEK_DECLARE_INT_OUT(vek_get_pstyle_line_height)
VEK_DECLARE_INT_OUT(vek_get_pstyle_font)
VEK_DECLARE_INT_OUT(vek_get_pstyle_bcolor)
VEK_DECLARE_INT_OUT(vek_get_pstyle_fcolor)
VEK_DECLARE_WALK(vek_get_pstyle_first_partab)
VEK_DECLARE_WALK(vek_get_partab_next_in_pstyle)
VEK_DECLARE_INT_OUT(vek_get_partab_width)
VEK_DECLARE_INT_OUT(vek_get_partab_value)
VEK_DECLARE_INT_OUT(vek_get_partab_align)
VEK_DECLARE_INT_OUT(vek_get_partab_padding_left)
VEK_DECLARE_INT_OUT(vek_get_partab_padding_right)
VEK_DECLARE_INT_OUT(vek_get_partab_leader)
VEK_DECLARE_FIRST(vek_get_font_first)
VEK_DECLARE_WALK(vek_get_font_next)
VEK_DECLARE_INT_OUT(vek_get_font_typeface)
VEK_DECLARE_INT_OUT(vek_get_font_size)
VEK_DECLARE_INT_OUT(vek_get_font_stretch)
VEK_DECLARE_FIRST(vek_get_typeface_first)
VEK_DECLARE_WALK(vek_get_typeface_next)
const char* vek_get_typeface_font_name(stt_infos*, int);
const char* vek_get_typeface_family_name(stt_infos*, int);
VEK_DECLARE_INT_OUT(vek_get_typeface_weight)
VEK_DECLARE_INT_OUT(vek_get_typeface_style)
VEK_DECLARE_INT_OUT(vek_get_typeface_asian)
VEK_DECLARE_WALK(vek_get_typeface_first_glyph)
VEK_DECLARE_WALK(vek_get_glyph_next_in_typeface)
int vek_get_glyph_unicode(stt_infos*, int, uint16_t*);
VEK_DECLARE_FIRST(vek_get_cellstyle_first)
VEK_DECLARE_WALK(vek_get_cellstyle_next)
VEK_DECLARE_INT_OUT(vek_get_cellstyle_align)
VEK_DECLARE_INT_OUT(vek_get_cellstyle_valign)
VEK_DECLARE_INT_OUT(vek_get_cellstyle_padding_left)
VEK_DECLARE_INT_OUT(vek_get_cellstyle_padding_right)
VEK_DECLARE_INT_OUT(vek_get_cellstyle_border)
VEK_DECLARE_INT_OUT(vek_get_cellstyle_font)
VEK_DECLARE_WALK(vek_get_cellstyle_bcolor)
VEK_DECLARE_INT_OUT(vek_get_cellstyle_border_width_left)
VEK_DECLARE_INT_OUT(vek_get_cellstyle_border_width_right)
VEK_DECLARE_INT_OUT(vek_get_cellstyle_border_width_top)
VEK_DECLARE_INT_OUT(vek_get_cellstyle_border_width_bottom)
VEK_DECLARE_WALK(vek_get_cellstyle_border_color_left)
VEK_DECLARE_WALK(vek_get_cellstyle_border_color_right)
VEK_DECLARE_WALK(vek_get_cellstyle_border_color_top)
VEK_DECLARE_WALK(vek_get_cellstyle_border_color_bottom)
VEK_DECLARE_FIRST(vek_get_list_first)
VEK_DECLARE_WALK(vek_get_list_next)
VEK_DECLARE_INT_OUT(vek_get_list_type)
VEK_DECLARE_INT_OUT(vek_get_list_style)
VEK_DECLARE_INT_OUT(vek_get_list_number_start)
int vek_get_list_number_post(stt_infos*, int, uint16_t*);
VEK_DECLARE_RECT(vek_get_list_coordinates)
VEK_DECLARE_FIRST(vek_get_section_first)
VEK_DECLARE_WALK(vek_get_section_next)
VEK_DECLARE_RECT(vek_get_section_coordinates)
VEK_DECLARE_WALK(vek_get_section_first_zone)
VEK_DECLARE_WALK(vek_get_section_first_column)
VEK_DECLARE_WALK(vek_get_zone_next_in_section)
VEK_DECLARE_WALK(vek_get_column_next_in_section)
VEK_DECLARE_RECT(vek_get_column_coordinates)
VEK_DECLARE_WALK(vek_get_column_first_zone)
VEK_DECLARE_WALK(vek_get_zone_next_in_column)
VEK_DECLARE_FIRST(vek_get_zone_first)
VEK_DECLARE_WALK(vek_get_zone_next)
VEK_DECLARE_INT_OUT(vek_get_zone_order)
VEK_DECLARE_INT_OUT(vek_get_zone_type)
VEK_DECLARE_INT_OUT(vek_get_zone_text_direction)
VEK_DECLARE_RECT(vek_get_zone_new_coordinates)
VEK_DECLARE_RECT(vek_get_zone_text_distances)
VEK_DECLARE_WALK(vek_get_zone_first_side)
VEK_DECLARE_WALK(vek_get_side_next_in_zone)
int vek_get_side_coordinates(stt_infos*, int, int*, int*, int*);
VEK_DECLARE_WALK(vek_get_zone_first_fparag)
VEK_DECLARE_WALK(vek_get_zone_first_child)
VEK_DECLARE_INT_OUT(vek_get_table_ncols)
VEK_DECLARE_INT_OUT(vek_get_table_nrows)
VEK_DECLARE_WALK(vek_get_cell_next_in_zone)
VEK_DECLARE_WALK(vek_get_cell_style)
int vek_get_cell_cols(stt_infos*, int, int*, int*);
int vek_get_cell_rows(stt_infos*, int, int*, int*);
int vek_get_cell_border(stt_infos*, int, uint8_t*);
VEK_DECLARE_RECT(vek_get_cell_coordinates)
VEK_DECLARE_WALK(vek_get_cell_first_line)
VEK_DECLARE_INT_OUT(vek_get_barcode_font)
int vek_get_barcode_decode(stt_infos*, int, const uint16_t**);
VEK_DECLARE_WALK(vek_get_fparag_next_in_zone)
VEK_DECLARE_WALK(vek_get_fparag_pstyle)
VEK_DECLARE_WALK(vek_get_fparag_list)
VEK_DECLARE_INT_OUT(vek_get_fparag_type)
VEK_DECLARE_RECT(vek_get_fparag_coordinates)
VEK_DECLARE_WALK(vek_get_fparag_first_parag)
VEK_DECLARE_WALK(vek_get_parag_next_in_fparag)
VEK_DECLARE_WALK(vek_get_parag_pstyle)
VEK_DECLARE_WALK(vek_get_parag_list)
VEK_DECLARE_INT_OUT(vek_get_parag_type)
VEK_DECLARE_RECT(vek_get_parag_coordinates)
VEK_DECLARE_WALK(vek_get_parag_first_line)
VEK_DECLARE_WALK(vek_get_line_next_in_parag)
VEK_DECLARE_WALK(vek_get_line_next_in_parent)
VEK_DECLARE_INT_OUT(vek_get_line_origin_y)
VEK_DECLARE_RECT(vek_get_line_coordinates)
VEK_DECLARE_WALK(vek_get_line_first_word)
VEK_DECLARE_WALK(vek_get_word_next_in_line)
VEK_DECLARE_WALK(vek_get_word_first_partab)
VEK_DECLARE_INT_OUT(vek_get_word_npartabs)
VEK_DECLARE_INT_OUT(vek_get_word_hyperlink)
VEK_DECLARE_RECT(vek_get_word_coordinates)
VEK_DECLARE_WALK(vek_get_word_first_blob)
VEK_DECLARE_WALK(vek_get_blob_next_in_word)
VEK_DECLARE_WALK(vek_get_blob_bold)
VEK_DECLARE_WALK(vek_get_blob_italic)
VEK_DECLARE_WALK(vek_get_blob_underline)
VEK_DECLARE_WALK(vek_get_blob_dropcap)
VEK_DECLARE_WALK(vek_get_blob_font)
VEK_DECLARE_INT_OUT(vek_get_blob_origin_y)
VEK_DECLARE_WALK(vek_get_blob_subscript)
VEK_DECLARE_WALK(vek_get_blob_supscript)
VEK_DECLARE_WALK(vek_get_blob_fcolor)
VEK_DECLARE_WALK(vek_get_blob_bcolor)
VEK_DECLARE_INT_OUT(vek_get_blob_dir)
VEK_DECLARE_RECT(vek_get_blob_coordinates)
int vek_get_blob_solution(stt_infos*, uint16_t, uint16_t*);
VEK_DECLARE_WALK(vek_get_blob_nbr_context_alternatives)
int vek_get_blob_context_alternative(stt_infos*, int, int, uint16_t*, uint16_t*, uint16_t*, uint16_t*, uint16_t*);
VEK_DECLARE_WALK(vek_get_blob_is_in_lexicon)
VEK_DECLARE_FIRST(vek_get_gshape_first)
VEK_DECLARE_WALK(vek_get_gshape_next)
VEK_DECLARE_INT_OUT(vek_get_gshape_type)
int vek_get_gshape_center(stt_infos*, int, int*, int*);
int vek_get_gshape_dim(stt_infos*, int, int*, int*);
VEK_DECLARE_WALK(vek_get_gshape_color)
VEK_DECLARE_FIRST(vek_get_color_first)
VEK_DECLARE_WALK(vek_get_color_next)
int vek_get_color_rgb(stt_infos*, int, uint8_t*, uint8_t*, uint8_t*);
}

namespace {

const XmlAccess& accessors()
{
    static const XmlAccess a = [] {
        XmlAccess x;
#define VEK_SET(name) x.name = name;
        VEK_SET(vek_get_page_language) VEK_SET(vek_get_page_resolution) VEK_SET(vek_get_page_size)
        VEK_SET(vek_get_page_margin_top) VEK_SET(vek_get_page_margin_left) VEK_SET(vek_get_page_margin_bottom)
        VEK_SET(vek_get_page_margin_right)
        VEK_SET(vek_get_pstyle_first) VEK_SET(vek_get_pstyle_next) VEK_SET(vek_get_pstyle_text_align)
        VEK_SET(vek_get_pstyle_text_indent) VEK_SET(vek_get_pstyle_margin_left) VEK_SET(vek_get_pstyle_margin_right)
        VEK_SET(vek_get_pstyle_margin_top) VEK_SET(vek_get_pstyle_margin_bottom) VEK_SET(vek_get_pstyle_line_height)
        VEK_SET(vek_get_pstyle_font) VEK_SET(vek_get_pstyle_bcolor) VEK_SET(vek_get_pstyle_fcolor)
        VEK_SET(vek_get_pstyle_first_partab) VEK_SET(vek_get_partab_next_in_pstyle) VEK_SET(vek_get_partab_width)
        VEK_SET(vek_get_partab_value) VEK_SET(vek_get_partab_align) VEK_SET(vek_get_partab_padding_left)
        VEK_SET(vek_get_partab_padding_right) VEK_SET(vek_get_partab_leader)
        VEK_SET(vek_get_font_first) VEK_SET(vek_get_font_next) VEK_SET(vek_get_font_typeface) VEK_SET(vek_get_font_size)
        VEK_SET(vek_get_font_stretch)
        VEK_SET(vek_get_typeface_first) VEK_SET(vek_get_typeface_next) VEK_SET(vek_get_typeface_font_name)
        VEK_SET(vek_get_typeface_family_name) VEK_SET(vek_get_typeface_weight) VEK_SET(vek_get_typeface_style)
        VEK_SET(vek_get_typeface_asian) VEK_SET(vek_get_typeface_first_glyph) VEK_SET(vek_get_glyph_next_in_typeface)
        VEK_SET(vek_get_glyph_unicode)
        VEK_SET(vek_get_cellstyle_first) VEK_SET(vek_get_cellstyle_next) VEK_SET(vek_get_cellstyle_align)
        VEK_SET(vek_get_cellstyle_valign) VEK_SET(vek_get_cellstyle_padding_left) VEK_SET(vek_get_cellstyle_padding_right)
        VEK_SET(vek_get_cellstyle_border) VEK_SET(vek_get_cellstyle_font) VEK_SET(vek_get_cellstyle_bcolor)
        VEK_SET(vek_get_cellstyle_border_width_left) VEK_SET(vek_get_cellstyle_border_width_right)
        VEK_SET(vek_get_cellstyle_border_width_top) VEK_SET(vek_get_cellstyle_border_width_bottom)
        VEK_SET(vek_get_cellstyle_border_color_left) VEK_SET(vek_get_cellstyle_border_color_right)
        VEK_SET(vek_get_cellstyle_border_color_top) VEK_SET(vek_get_cellstyle_border_color_bottom)
        VEK_SET(vek_get_list_first) VEK_SET(vek_get_list_next) VEK_SET(vek_get_list_type) VEK_SET(vek_get_list_style)
        VEK_SET(vek_get_list_number_start) VEK_SET(vek_get_list_number_post) VEK_SET(vek_get_list_coordinates)
        VEK_SET(vek_get_section_first) VEK_SET(vek_get_section_next) VEK_SET(vek_get_section_coordinates)
        VEK_SET(vek_get_section_first_zone) VEK_SET(vek_get_section_first_column) VEK_SET(vek_get_zone_next_in_section)
        VEK_SET(vek_get_column_next_in_section) VEK_SET(vek_get_column_coordinates) VEK_SET(vek_get_column_first_zone)
        VEK_SET(vek_get_zone_next_in_column)
        VEK_SET(vek_get_zone_first) VEK_SET(vek_get_zone_next) VEK_SET(vek_get_zone_order) VEK_SET(vek_get_zone_type)
        VEK_SET(vek_get_zone_text_direction) VEK_SET(vek_get_zone_new_coordinates) VEK_SET(vek_get_zone_text_distances)
        VEK_SET(vek_get_zone_first_side) VEK_SET(vek_get_side_next_in_zone) VEK_SET(vek_get_side_coordinates)
        VEK_SET(vek_get_zone_first_fparag) VEK_SET(vek_get_zone_first_child) VEK_SET(vek_get_table_ncols)
        VEK_SET(vek_get_table_nrows) VEK_SET(vek_get_cell_next_in_zone) VEK_SET(vek_get_cell_style)
        VEK_SET(vek_get_cell_cols) VEK_SET(vek_get_cell_rows) VEK_SET(vek_get_cell_border)
        VEK_SET(vek_get_cell_coordinates) VEK_SET(vek_get_cell_first_line) VEK_SET(vek_get_barcode_font)
        VEK_SET(vek_get_barcode_decode)
        VEK_SET(vek_get_fparag_next_in_zone) VEK_SET(vek_get_fparag_pstyle) VEK_SET(vek_get_fparag_list)
        VEK_SET(vek_get_fparag_type) VEK_SET(vek_get_fparag_coordinates) VEK_SET(vek_get_fparag_first_parag)
        VEK_SET(vek_get_parag_next_in_fparag) VEK_SET(vek_get_parag_pstyle) VEK_SET(vek_get_parag_list)
        VEK_SET(vek_get_parag_type) VEK_SET(vek_get_parag_coordinates) VEK_SET(vek_get_parag_first_line)
        VEK_SET(vek_get_line_next_in_parag)
        VEK_SET(vek_get_line_next_in_parent) VEK_SET(vek_get_line_origin_y) VEK_SET(vek_get_line_coordinates)
        VEK_SET(vek_get_line_first_word) VEK_SET(vek_get_word_next_in_line) VEK_SET(vek_get_word_first_partab)
        VEK_SET(vek_get_word_npartabs) VEK_SET(vek_get_word_hyperlink) VEK_SET(vek_get_word_coordinates)
        VEK_SET(vek_get_word_first_blob) VEK_SET(vek_get_blob_next_in_word) VEK_SET(vek_get_blob_bold)
        VEK_SET(vek_get_blob_italic) VEK_SET(vek_get_blob_underline) VEK_SET(vek_get_blob_dropcap)
        VEK_SET(vek_get_blob_font) VEK_SET(vek_get_blob_origin_y) VEK_SET(vek_get_blob_subscript)
        VEK_SET(vek_get_blob_supscript) VEK_SET(vek_get_blob_fcolor) VEK_SET(vek_get_blob_bcolor)
        VEK_SET(vek_get_blob_dir) VEK_SET(vek_get_blob_coordinates) VEK_SET(vek_get_blob_solution)
        VEK_SET(vek_get_blob_nbr_context_alternatives) VEK_SET(vek_get_blob_context_alternative)
        VEK_SET(vek_get_blob_is_in_lexicon)
        VEK_SET(vek_get_gshape_first) VEK_SET(vek_get_gshape_next) VEK_SET(vek_get_gshape_type)
        VEK_SET(vek_get_gshape_center) VEK_SET(vek_get_gshape_dim) VEK_SET(vek_get_gshape_color)
        VEK_SET(vek_get_color_first) VEK_SET(vek_get_color_next) VEK_SET(vek_get_color_rgb)
#undef VEK_SET
        return x;
    }();
    return a;
}

} // namespace

int do_section_detection(stt_infos* env)
{
    if (!env || !env->format || !env->zones)
        return -1;
    return vek_fo_sections(env->zones.get(), &env->format->sections, &env->format->columns);
}

int xml_output_format(stt_infos* env, const char* path) { return xml_write_page(accessors(), env, path); }
int xml_output_alts(stt_infos* env, const char* path) { return xml_write_alternatives(accessors(), env, path); }
