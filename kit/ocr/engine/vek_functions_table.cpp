// The classic engine's own functions as one table, for the sub-engines that call back into it
// (the recurrent engine's re-reading, the Asian bundle): one filler for every user.
#include "vek_functions_table.h"

#include "result/vek_functions.h"

#include <type_traits>

// The module's own classic-engine functions, declared with the table's own entry types so that
// the binder stores exactly the functions the table describes.
#define VEK_BOUND_NAMES(X)                                                                                             \
    X(vekD_destroy_lex) X(vekD_free_zelklex) X(vekD_destroy_ocr) X(vekD_load_ocr) X(vekD_load_zelklex)                 \
    X(vekD_load_lex) X(vekD_create_vek) X(vekD_destroy_vek) X(vekD_set_env_ocr) X(vekD_set_env_lex)                    \
    X(vek_set_image) X(vek_set_image_grey) X(vek_set_image_color) X(vek_set_clear_all_zones) X(vek_set_add_zone)      \
    X(vek_set_add_side) X(vek_set_add_line_in_zone) X(vek_set_add_box_in_line) X(vek_set_resolution) X(vekOcr)         \
    X(vekFreeOutput) X(vekFreeOnlyOutput) X(vek_get_zone_first) X(vek_get_zone_type) X(vek_get_zone_next)              \
    X(vek_get_zone_first_child) X(vek_get_line_next) X(vek_get_line_next_in_parent) X(vek_get_line_first_word)         \
    X(vek_get_word_next_in_line) X(vek_get_word_first_blob) X(vek_get_cell_first_line) X(vek_get_cell_rows)            \
    X(vek_get_cell_cols) X(vek_get_table_nrows) X(vek_get_cell_next_in_zone) X(vek_get_blob_nbr_alternatives)          \
    X(vek_get_blob_next_in_word) X(vek_get_blob_solution) X(vek_read_alternative) X(vek_read_nbr_alternatives)         \
    X(vek_get_page_size) X(vek_get_zone_coordinates) X(vek_get_line_coordinates) X(vek_get_cell_coordinates)           \
    X(vek_get_word_coordinates) X(vek_get_blob_coordinates) X(vek_get_blob_bold) X(vek_get_blob_italic)                \
    X(vek_get_blob_supscript) X(vek_get_blob_subscript) X(vek_get_blob_underline) X(vek_get_blob_dropcap)              \
    X(vekD_create_vek_clone_for_subengines) X(vekD_clone_vek) X(vek_get_charset_lang_size) X(vek_get_charset_lang)     \
    X(vek_set_limit_charset) X(vekZones) X(vek_set_auto_orientation) X(vek_get_orientation) X(vek_set_best_accuracy)   \
    X(vek_set_roviv_reprocessing) X(vek_set_work_depth) X(set_env_roviv) X(load_roviv_library) X(load_roviv)           \
    X(free_roviv_library) X(destroy_roviv) X(vek_set_debug_roviv_postprocessing) X(vek_set_debug_roviv)                \
    X(vek_set_debug_directory) X(vek_set_page_analysis_favors_images_over_text) X(vek_set_inverted_text)

namespace vek_bound
{
#define VEK_ENTRY_TYPE(name) using name##_t = std::remove_pointer_t<decltype(VEK_functions::name)>;
VEK_BOUND_NAMES(VEK_ENTRY_TYPE)
#undef VEK_ENTRY_TYPE
} // namespace vek_bound

extern "C" {
#define VEK_DECLARE(name) vek_bound::name##_t name;
VEK_BOUND_NAMES(VEK_DECLARE)
#undef VEK_DECLARE
}

void vek_set_vek_functions(VEK_functions* table, void*)
{
    if (!table)
        return;
#define VEK_STORE(name) table->name = &::name;
    VEK_BOUND_NAMES(VEK_STORE)
#undef VEK_STORE
}
