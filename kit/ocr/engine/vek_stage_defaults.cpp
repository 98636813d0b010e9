#include "vek_alphabet_orientation.h"
#include "vek_stage_defaults.h"

#include "binarize.h"
#include "biparam.h"
#include "cleanup.h"
#include "dec_learning.h"
#include "dec_page.h"
#include "dec_lexenv.h"
#include "fixedpitch.h"
#include "graphics.h"
#include "lexicon.h"
#include "resample.h"
#include "vek_logger.h"
#include "al_library.h"
#include "al_page.h"
#include "al_split.h"
#include "vek_prototype_library.h"
#include "vek_aloneocr.h"
#include "al_segocr.h"
#include "al_separ.h"
#include "vek_standin_stages.h"
#include "nn_charset_restrict.h"
#include "nn_chrset.h"
#include "nn_dictionary.h"
#include "nn_topology.h"
#include "dtw.h"
#include "zn_blocks.h"
#include "zn_boxes.h"
#include "zn_extract.h"
#include "zn_lines.h"
#include "zn_segment.h"
#include "zn_sides.h"
#include "zn_zones.h"
#include "sg_bitmaps.h"
#include "sg_blocks.h"
#include "sg_language.h"
#include "sg_segment.h"
#include "sg_skew.h"
#include "sg_subengines.h"
#include "vek_env.h"
#include "fo_bidi.h"
#include "fo_format.h"
#include "vek_format_stages.h"

#include <new>

int vek_asian_bundle_language(void* library, void* engine);
// The recurrent re-reading of doubtful lines lives above the recurrent engine (kit/rnn/rereading)
// and is linked into the module only; a program of the engine's objects alone keeps the entry empty.
__attribute__((weak)) void vek_install_rereading(VekStages& stages);

// The recurrent-network engine's wrappers (kit/rnn/classic_wrappers), present in the module and
// absent from programs that link the engine's objects alone: their recurrent entries then stay empty.
extern "C" __attribute__((weak, visibility("hidden"))) void vek_install_recurrent_engine(VekStages* stages);

// Seams between the drivers' calling conventions and the binarization and graphics libraries.
namespace {

constexpr int GRAPHICS_OWNER = 6816;
constexpr int GRAPHICS_ALLOCATION = 145;

int color_to_grey(uint8_t level, vek_row_reader_t reader, void* readerContext, const stt_imagec* image, int kind,
                  int width, int resolution, int x0, int x1, int y0, int y1, uint8_t** grey, int threads,
                  int undithering)
{
    return vek_bi_color2grey(level, reader, readerContext, image, kind, width, resolution, x0, x1, y0, y1, grey,
                             threads, undithering != 0);
}

void black_levels(const uint8_t* grey, int height, int width, uint8_t* first, uint8_t* second)
{
    bi_blackmax(grey, height, width, first, second);
}

void log_prototypes(const VekError* error, stt_al* shapes) { vek_al_log_prototypes(error, shapes); }

int global_threshold(uint8_t threshold, const uint8_t* grey, int height, int width, uint8_t* bitmap)
{
    if (height < 0 || width < 0 || (height && width && (!grey || !bitmap)))
        return -1;
    bi_grey_do_global(threshold, grey, height, width, bitmap);
    return 0;
}

int gradient(const CannyParams& params, const uint8_t* grey, int height, int width, uint8_t* bitmap, int threads,
             const std::string& debugFolder)
{
    try {
        return bi_grey_with_canny(params, grey, height, width, bitmap, threads, std::filesystem::path(debugFolder));
    } catch (...) {
        return -1; // no memory for the path or the worker threads
    }
}

int gradient_from_pairs(uint8_t contrast, uint8_t derivedContrast, uint8_t brightness, uint8_t derivedBrightness,
                        uint8_t smoothingFlag, uint8_t normalization, const uint8_t* grey, int height, int width,
                        uint8_t* bitmap, int threads, const std::string& debugFolder)
{
    CannyParams params(false, contrast, derivedContrast, brightness, derivedBrightness);
    if (normalization) {
        params.internal_gaussian_smoothing = smoothingFlag;
        params.normalize_magnitude = normalization;
    }
    return gradient(params, grey, height, width, bitmap, threads, debugFolder);
}

// Closes interrupted rules: the despeckled first copy is the cleaned page, the second copy the
// page handed on to zoning. The graphics library reports a failure without a logger; every
// failure there is working storage that could not be obtained.
int prepro(const VekError* error, stt_param* param, stt_image* page, stt_image* first, stt_image* second)
{
    const stt_segmset* settings = param ? param->settings : nullptr;
    const bool interrupted = settings && settings->interrupted_lines;
    const int shortest = settings ? settings->large_scale : 0;
    int status;
    try {
        status = vek_gr_prepro_with(const_cast<VekError*>(error), interrupted, shortest, page, first, second);
    } catch (...) {
        status = -1;
    }
    if (status < 0)
        errorpath(error, GRAPHICS_OWNER, vek::SEV_ERROR, GRAPHICS_ALLOCATION, "Cannot allocate memory.");
    return status < 0 ? -1 : 0;
}

uint8_t* extract_zone(ZoneList* zones, int zone, SideList* sides, const uint8_t* bitmap, int height, int bytesPerRow,
                      int* outHeight, int* outBytesPerRow)
{
    if (!zones || !sides || !bitmap)
        return nullptr;
    return vek_zn_extract_1zone(nullptr, 0, *zones, zone, *sides, bitmap, height, bytesPerRow, outHeight,
                                outBytesPerRow);
}

uint8_t* extract_graphic(ZoneList* zones, SideList* sides, const uint8_t* bitmap, int height, int bytesPerRow,
                         int* outHeight, int* outBytesPerRow)
{
    if (!zones || !sides || !bitmap)
        return nullptr;
    return vek_zn_extract_graphic(nullptr, 0, *zones, *sides, bitmap, height, bytesPerRow, outHeight, outBytesPerRow);
}

uint8_t* extract_type(ZoneList* zones, SideList* sides, int type, const uint8_t* bitmap, int height, int bytesPerRow)
{
    if (!zones || !sides || !bitmap)
        return nullptr;
    return vek_zn_xtract_image_zonetype(nullptr, 0, type, *zones, *sides, bitmap, height, bytesPerRow);
}

int zoning(const VekError* error, stt_param* param, stt_image* page, stt_image* cleaned, const uint8_t* grey, int x0,
           int x1, int y0, int y1, ZoneList* zones, SideList* sides, GShapeList* shapes, CellList* cells,
           SquareList* squares, LineList* lines, BoxList* boxes, int* skew, int* orientation, int* alphabet)
{
    try {
        return vek_zn_texts(error, param, page, cleaned, grey, x0, x1, y0, y1, zones, sides, shapes, cells, squares,
                            lines, boxes, skew, orientation, alphabet);
    } catch (...) {
        return -1; // a step threw: zoning failed
    }
}

int separate(const VekError* error, stt_al* shapes, WordList* words, BlobList* blobs, int all)
{
    return vek_sg_separ(error, shapes, words, blobs, all);
}

// The word matcher's page pass; a failure of its storage is a failed pass, never an exception
// through the driver.
int dtw_lines(const VekError* error, int level, int (*best)(void*, int), void* context, stt_param* param,
              const uint8_t* bitmap, int bytesPerRow, ZoneList* zones, CellList* cells, LineList* lines,
              WordList* words, BlobList* blobs)
{
    try {
        return vek_dtw_lines(error, level, best, context, param, bitmap, bytesPerRow, zones, cells, lines, words,
                             blobs);
    } catch (...) {
        dtw_no_memory(error, 145);
        return -1;
    }
}

int best_accuracy(stt_infos* env) { return env ? env->best_accuracy : 0; }

int recurrent_page(stt_infos* env, VekRecurrentPage* out)
{
    if (!env || !out)
        return -1;
    *out = VekRecurrentPage{};
    out->engine = env->roviv;
    out->fontMetrics = env->font_metrics.get();
    if (env->grey && env->height > 0 && env->width > 0)
        out->grey = env->grey, out->height = env->height, out->width = env->width;
    out->resolution = env->resolution;
    out->debug = env->debug_roviv != 0;
    out->debugDirectory = env->debug_directory.data();
    return 0;
}

// The driver hands the page bitmap (the one zones were measured on) first, then its companion.
int segment_page(const VekError* error, stt_infos* env, stt_param* param, stt_imcolor* grey, stt_image* page,
                 stt_image* companion, const uint8_t* crop, ZoneList* zones, SideList* sides, CellList* cells,
                 SquareList* squares, LineList* lines, BoxList* boxes, WordList* words, BlobList* blobs,
                 BarcodeList* barcodes)
{
    return vek_sg_ocr(error, env, param, grey, page, companion, crop, zones, sides, cells, squares, lines, boxes,
                      words, blobs, barcodes);
}

int blobs_sort(const VekError* error, line* l, BlobList& blobs) { return vek_sg_blobs_sort(error, l, blobs); }

int autolang(const VekError* error, stt_param* param, ZoneList* zones, SideList* sides, CellList* cells,
             LineList* lines, BoxList* boxes, AutoLangResult& result, stt_image* page, stt_image* companion)
{
    return vek_sg_autolang(error, param, zones, sides, cells, lines, boxes, result, page, companion);
}

int autolang_decomposition(const VekError* error, stt_param* param, ZoneList* zones, SideList* sides, CellList* cells,
                           LineList* lines, BoxList* boxes, SquareList* squares, AutoLangResult& result,
                           stt_image* page, stt_image* companion)
{
    return vek_sg_autolang_pageDecomposition(error, param, zones, sides, cells, lines, boxes, squares, result, page,
                                             companion);
}

int seed_components(const VekError* error, int value, const uint8_t* seed, stt_image* image)
{
    return sp_boxes_seed(const_cast<VekError*>(error), value, seed, image);
}

// The lexicon library's loading and closing in the drivers' form: the lexicon, or null with the
// library's error text set.
void* lexicon_load(const char* path, int withLeaves)
{
    lex_handle lexicon = nullptr;
    return lex_load(path, withLeaves, &lexicon) ? lexicon : nullptr;
}

void* lexicon_build_and_load(const char* path, int sorted, const char* regexPath, const char* leavesPath)
{
    lex_handle lexicon = nullptr;
    return lex_buildAndLoad(&lexicon, path, sorted, regexPath, leavesPath) ? lexicon : nullptr;
}

int lexicon_close(void* lexicon)
{
    lex_close(lexicon);
    return 0;
}

// The lexicon environment of the decision behind the stage table's untyped handles.
void* lexicon_set_env(const VekError*, void* lexicon) { return vek_lex_set_env(lexicon); }
int lexicon_add_env(const VekError*, void* set, void* lexicon)
{
    return vek_lex_add_env(static_cast<stt_lexenv*>(set), lexicon);
}
void* lexicon_clone_env(const VekError*, void* set)
{
    stt_lexenv* clone = nullptr;
    return vek_lex_clone_env(static_cast<const stt_lexenv*>(set), &clone) == 0 ? clone : nullptr;
}
void lexicon_free_env(void* set) { vek_lex_free_env(static_cast<stt_lexenv*>(set)); }
int lexicon_master_language(void* set) { return vek_lex_master_language(static_cast<const stt_lexenv*>(set)); }
int lexicon_languages(void* set, int* languages, int capacity)
{
    return vek_lex_get_all_languages(static_cast<const stt_lexenv*>(set), languages, capacity);
}

// The splitting stages run out of memory by throwing; the table's callers take -1 for a failure.
template <auto Stage, typename... Args>
int failing_without_memory(Args... args)
{
    try {
        return Stage(args...);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

void install_image_steps(VekStages& s)
{
    // Binarization and grey-level processing
    s.vek_bi_color2grey = color_to_grey;
    s.bi_blackmax = black_levels;
    s.bi_grey_do_global = global_threshold;
    s.bi_grey_with_canny = gradient;
    s.vek_bi_canny = gradient_from_pairs;
    s.bi_dropout = bi_dropout;
    s.vek_bicubic_grey_with_threads = vek_bicubic_grey_with_threads;
    // Page graphics
    s.vek_gr_despeckle = vek_gr_despeckle;
    s.vek_gr_prepro = prepro;
    // Segmentation's component seeding
    s.sp_boxes_seed = seed_components;
}

// Shapes and the Asian bridge, the line recogniser of the line jobs (character breaking and
// composing), and the splits after the decision.
void install_shapes(VekStages& s)
{
    s.alshinit = alshinit;
    s.alshquit = alshquit;
    s.alshnew = alshnew;
    s.alshload = alshload;
    s.alshsave = alshsave;
    s.alarinit = alshinit;
    s.alarquit = alshquit;
    s.alprseek_s = alprseek_s;
    s.alpradap_s = alpradap_s;
    s.alprseek = alprseek;
    s.alpradap_read = alpradap_read;
    s.alpradap_write = alpradap_write;
    s.alprsegm = alprsegm;
    s.alprsegm_get_solution = alprsegm_get_solution;
    s.vek_al_segocr = al::vek_al_segocr;
    s.vek_al_line = vek_al_line;
    // After the decision: prototypes of several characters split, blobs divided, cut margins.
    s.vek_al_separ = failing_without_memory<al::vek_al_separ>;
    s.vek_al_divide = failing_without_memory<al::vek_al_divide>;
    s.vek_al_divide_cut = failing_without_memory<al::vek_al_divide_cut>;
}

// The prototypes' alternatives, their counters and the alphabets' weights.
void install_prototypes(VekStages& s)
{
    s.vek_al_log_prototypes = log_prototypes;
    s.alproaltn = alproaltn;
    s.alproalt = alproalt;
    s.alproalt_get_witalic = alproalt_get_witalic;
    s.alprobmp = alprobmp;
    s.alprowgt = alprowgt;
    s.vek_al_pro_weight_alphabet = [](const VekError* e, stt_al* shapes, int alphabet, int key, int* weight) {
        return vek_al_pro_weight_alphabet(e, alphabet, shapes, key, weight);
    };
    s.alproalt_get_confirmed = alproalt_get_confirmed;
    s.alproalt_get_confirmed_digit = alproalt_get_confirmed_digit;
    s.alproalt_set_confirmed = alproalt_set_confirmed;
    s.alproalt_set_confirmed_digit = alproalt_set_confirmed_digit;
    s.alproalt_set_confirmed_user = alproalt_set_confirmed_user;
    s.alproalt_get_occurences = alproalt_get_occurences;
    s.alproalt_set_occurences = alproalt_set_occurences;
    s.alproalt_get_cnt_match = alproalt_get_cnt_match;
    s.alproalt_set_cnt_match = alproalt_set_cnt_match;
    s.alproalt_get_cnt_match_lexicon = alproalt_get_cnt_match_lexicon;
    s.alproalt_set_cnt_match_lexicon = alproalt_set_cnt_match_lexicon;
    s.alproalt_get_cnt_match_lexicon_alpha = alproalt_get_cnt_match_lexicon_alpha;
    s.alproalt_set_cnt_match_lexicon_alpha = alproalt_set_cnt_match_lexicon_alpha;
    s.alproalt_get_cnt_match_digit = alproalt_get_cnt_match_digit;
    s.alproalt_set_cnt_match_digit = alproalt_set_cnt_match_digit;
    s.vek_al_key_pro_first = vek_al_key_pro_first;
    s.vek_al_key_pro_next = vek_al_key_pro_next;
    s.nn_alphabet_include = nn_alphabet_include;
    s.alpglbadd = alpglbadd;
    s.alpginit = alpginit;
    s.alpgquit = alpgquit;
    s.vek_al_nbr_key_pro = vek_al_nbr_key_pro;
    s.alproreject_condition = alproreject_condition;
    s.alproreject_do = alproreject_do;
    s.alproalt_get_match_index = alproalt_get_match_index;
}

void install_zoning(VekStages& s)
{
    // Zoning and reading order
    s.vek_zn_texts = zoning;
    s.vek_zn_texts_order = vek_zn_texts_order;
    s.vek_zn_zones_ext2in = vek_zn_zones_ext2in;
    s.vek_zn_zones_in2ext = vek_zn_zones_in2ext;
    s.vek_zn_zone_sides_sort = vek_zn_zone_sides_sort;
    s.vek_zn_zones_rotate_270 = vek_zn_zones_rotate_270;
    s.vek_zn_zones_rotate_180 = vek_zn_zones_rotate_180;
    s.vek_zn_zones_rotate_090 = vek_zn_zones_rotate_090;
    s.vek_zn_gshapes_rotate_270 = vek_zn_gshapes_rotate_270;
    s.vek_zn_gshapes_rotate_180 = vek_zn_gshapes_rotate_180;
    s.vek_zn_gshapes_rotate_090 = vek_zn_gshapes_rotate_090;
    s.vek_zn_zones_no_children = vek_zn_zones_no_children_all;
    s.vek_zn_extract_1zone = extract_zone;
    s.vek_zn_extract_graphic = extract_graphic;
    s.vek_zn_xtract_image_zonetype = extract_type;
    // Zoning's services for the page-graphics steps
    s.vek_zn_hmean = vek_zn_hmean;
    s.vek_zn_orient_arinit = vek_zn_orient_arinit;
    s.vek_zn_orient_arquit = vek_zn_orient_arquit;
    s.vek_zn_orient_box_ocr = vek_zn_orient_box_ocr;
    s.vek_zn_orient_block_ocr = vek_zn_orient_block_ocr;
    s.vek_zn_orient_dropcap_ocr = vek_zn_orient_dropcap_ocr;
    s.vek_zn_boxes_rect = vek_zn_boxes_rect;
    s.vek_zn_boxes = vek_zn_boxes;
    s.vek_zn_boxes_merge = vek_zn_boxes_merge;
    s.vek_zn_box2bmp = vek_zn_box2bmp;
    s.vek_zn_remove_box_from_line = vek_zn_remove_box_from_line;
    s.vek_sg_free_box = vek_sg_free_box;
}

void install_segmentation(VekStages& s)
{
    s.vek_sg_skew = vek_sg_skew;
    s.vek_sg_photo = vek_sg_photo;
    s.vek_sg_brokenv = vek_sg_brokenv;
    s.vek_sg_separ = separate;
    s.vek_sg_divide = vek_sg_divide;
    s.vek_sg_cleanup = vek_sg_cleanup;
    s.vek_sg_blobs_bitmap = vek_sg_blobs_bitmap;
    s.vek_sg_blobs_ocr_score = vek_sg_blobs_ocr_score;
    s.vek_sg_blobs_ocr_weight = vek_sg_blobs_ocr_weight;
    s.vek_sg_analyze_dropcap = vek_sg_analyze_dropcap;
    s.vek_sg_blobs_blk = vek_sg_blobs_blk;
    s.vek_sg_blobs_sort = blobs_sort;
    s.vek_sg_line_hmean = vek_sg_line_hmean;
    s.vek_sg_ocr = segment_page;
    s.vek_sg_add_links = vek_sg_add_links;
    s.vek_sg_log_objects = vek_sg_log_objects;
    s.vek_sg_bcode_free = vek_sg_bcode_free;
    s.vek_sg_asianocr = vek_sg_asianocr;
    s.vek_sg_arabicocr = vek_sg_arabicocr;
    s.vek_sg_autolang = autolang;
    s.vek_sg_autolang_pageDecomposition = autolang_decomposition;
    s.vek_get_best_accuracy = best_accuracy;
    s.vek_get_recurrent_page = recurrent_page;
    s.vek_dtw_lines = dtw_lines;
}

// The writing direction, the styles and sections, and the XML documents.
void install_formatting(VekStages& s)
{
    s.vek_fo_bidi = vek_fo_bidi;
    s.vek_fo_bidi_rtl = vek_fo_bidi_rtl;
    s.vek_fo_bidi_type = vek_fo_bidi_type;
    s.vek_fo_style = vek_fo_style;
    s.do_section_detection = do_section_detection;
    s.vek_fo_zones_distance = vek_fo_zones_distance;
    s.xml_output_format = xml_output_format;
    s.xml_output_alts = xml_output_alts;
    s.vek_is_email_url = vek_fo_is_email_url;
    s.vek_asian_language = vek_asian_bundle_language;
}

// The fixed-pitch reader and single characters, and the least of the classifier stages they need
// that the module lacks: the template classifier's character tables and topology scores.
void install_single_characters(VekStages& s)
{
    s.vek_zuk_chars = vek_zuk_chars;
    s.vek_sg_ocr_one_char = vek_sg_ocr_one_char;
    s.vek_sg_dec_corr_dx = vek_sg_dec_corr_dx;
    s.aloneocr = vek_nn_aloneocr;
    s.nn_chset = nn_chset;
    s.vek_nn_is_capital = vek_nn_is_capital;
    s.vek_nn_is_small = vek_nn_is_small;
    s.vek_nn_is_cjk = vek_nn_is_cjk;
    s.nnchroot = [](uint16_t code) { return uint16_t(nnchroot(code)); };
    s.vek_nn_topolo = vek_nn_topolo_stage;
}

// The lexicons, the linguistic decision of a page, and the host's answers of interactive learning.
void install_decision(VekStages& s)
{
    s.lex_load = lexicon_load;
    s.lex_buildAndLoad = lexicon_build_and_load;
    s.lex_close = lexicon_close;
    s.lex_getLastError = lex_getLastError;
    s.vek_lex_lang = vek_lex_lang;
    s.vek_dec_text = vek_dec_text;
    s.vek_lex_set_env = lexicon_set_env;
    s.vek_lex_add_env = lexicon_add_env;
    s.vek_lex_clone_env = lexicon_clone_env;
    s.vek_lex_free_env = lexicon_free_env;
    s.vek_lex_master_language = lexicon_master_language;
    s.vek_lex_get_all_languages = lexicon_languages;
    s.learning.vek_fyx_lrn_get_suspect_index = vek_fyx_lrn_get_suspect_index;
    s.learning.vek_fyx_lrn_get_n_index = vek_fyx_lrn_get_n_index;
    s.learning.vek_fyx_lrn_get_win_coords = vek_fyx_lrn_get_win_coords;
    s.learning.vek_fyx_lrn_get_coords = vek_fyx_lrn_get_coords;
    s.learning.vek_fyx_lrn_get_solution = vek_fyx_lrn_get_solution;
    s.learning.vek_fyx_lrn_set_solution = vek_fyx_lrn_set_solution;
    s.learning.vek_fyx_lrn_get_bitmap_and_dim = vek_fyx_lrn_get_bitmap_and_dim;
    s.learning.vek_fyx_lrn_is_undo_possible = vek_fyx_lrn_is_undo_possible;
}

} // namespace

VekStages vek_stages_default()
{
    VekStages s;
    install_image_steps(s);
    install_shapes(s);
    install_prototypes(s);
    install_zoning(s);
    install_segmentation(s);
    install_formatting(s);
    install_single_characters(s);
    install_decision(s);
    // Script and orientation through the recurrent-network engine attached to an environment
    vek_install_alphabet_orientation(s);
    // Loading, cloning and reading recurrent-network engines; then the re-reading step, which
    // fills only the entries still empty.
    if (vek_install_recurrent_engine)
        vek_install_recurrent_engine(&s);
    if (vek_install_rereading)
        vek_install_rereading(s);
    return s;
}

// The module's table holds its built stages from the moment the module (or a program linking
// the engine's objects) is loaded.
[[maybe_unused]] static const bool stages_installed = (vek_stages_install(vek_stages_default()), true);
