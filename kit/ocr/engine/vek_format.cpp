// Formatting of a recognised page, its XML output, recognition of one isolated character,
// extraction of zone bitmaps and the interactive-learning accessors. The formatter, the XML
// writer, the zone extractors and the learning state are stages reached through the stage
// table; these entry points check the environment, log, and keep the results consistent.
#include "alloc/alloc_hooks.h"
#include "vek_charsets.h"
#include "vek_driver_steps.h"
#include "vek_env.h"
#include "vek_export.h"
#include "vek_format_records.h"
#include "vek_stages.h"

#include <algorithm>
#include <exception>
#include <new>
#include <string>

extern "C" int vek_get_page_language(stt_infos* env, int* language);
int vek_section(stt_infos* env);

namespace {

constexpr int NO_PAGE = 0x801, NO_LAYOUT = 0x802, ZONE_EXTRACTION = 0x803, GRAPHIC_EXTRACTION = 0x804,
              ZONE_TYPE_EXTRACTION = 0x805;

void progress(const stt_infos* env, const char* text)
{
    if (env->error)
        env->error->logging(vek::OWNER_API, vek::SEV_INFO, 0, text);
}

// Runs a formatting step; what it throws is told with its text and leaves no pool half made.
template <class Step>
int guarded(stt_infos* env, Step step)
{
    std::string what;
    try {
        return step();
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
        what = "unknown failure";
    }
    vek_fail(env, vek_error::FORMATTING, ("Formatting stopped: " + what).c_str());
    *env->format = VekFormatPools{};
    return -1;
}

bool lists_for_output(const stt_infos* env)
{
    return env->zones && env->sides && env->gshapes && env->cells && env->lines && env->words && env->blobs &&
           env->barcodes;
}

} // namespace

VEK_EXPORT int do_format(stt_infos* env)
{
    if (!env)
        return -3;
    progress(env, "Start Format processing.");
    int language = 0;
    vek_get_page_language(env, &language);
    if (!env->font_metrics)
        return -3;
    const auto& st = vek_stages();
    try {
        env->format = std::make_shared<VekFormatPools>();
    } catch (...) {
        vek_fail(env, vek_error::FORMATTING, "Fail to perform formatting.");
        return -1;
    }
    VekFormatInput in;
    in.fontMetrics = env->font_metrics.get();
    in.shapes = env->shapes;
    in.allowed = env->allowed.data();
    in.script = env->script == VEK_SCRIPT_CLASSIC_RIGHT_TO_LEFT || env->script == VEK_SCRIPT_ARABIC
            || env->script == VEK_SCRIPT_ASIAN_RNN
        ? 0
        : env->script;
    in.rightToLeftScript = env->script == VEK_SCRIPT_ARABIC || env->script == VEK_SCRIPT_ASIAN_RNN;
    in.language = language;
    in.languageScript = vek_get_langscript(language);
    in.hebrew = vek_alphabet_is_hebrew(language);
    in.keepTabLeaders = env->keep_tab_leaders;
    in.resolution = env->resolution;
    in.inputResolution = env->input_resolution;
    in.rowReader = env->row_reader;
    in.rowReaderContext = env->format_colour ? env->row_reader_context : nullptr;
    in.inputKind = env->input_kind;
    in.bitmap = env->bitmap;
    in.height = env->height;
    in.width = env->width;
    in.bytesPerRow = env->bytes_per_row;
    in.zones = env->zones.get();
    in.sides = env->sides.get();
    in.cells = env->cells.get();
    in.lines = env->lines.get();
    in.words = env->words.get();
    in.blobs = env->blobs.get();
    in.gshapes = env->gshapes.get();
    in.barcodes = env->barcodes.get();
    if (!st.vek_fo_style || guarded(env, [&] { return st.vek_fo_style(env->err(), in, env->format.get()); }) < 0) {
        vek_fail(env, vek_error::FORMATTING, "Fail to perform formatting.");
        return -1;
    }
    if (guarded(env, [&] { return vek_section(env); }) < 0) {
        vek_fail(env, vek_error::FORMATTING, "Fail to perform formatting.");
        return -1;
    }
    progress(env, "Finish Format processing.");
    return 0;
}

VEK_EXPORT int vekFormat(stt_infos* env)
{
    try {
        const int status = do_format(env);
        if (status < 0)
            return status;
        return vek_lockinfos(env) ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

VEK_EXPORT int do_xml_output(stt_infos* env, const char* path)
{
    if (!env)
        return -3;
    progress(env, "Start Format xml output.");
    if (!lists_for_output(env) || !env->format || !path) {
        vek_fail(env, vek_error::XML_ENVIRONMENT, "VEK environment is not correct.");
        return -3;
    }
    const auto& st = vek_stages();
    const int status = st.xml_output_format ? st.xml_output_format(env, path) : -1;
    if (status < 0)
        vek_fail(env, vek_error::XML_OUTPUT, "Fail to output format xml.");
    progress(env, "Finish Format xml output.");
    return status;
}

VEK_EXPORT int do_xml_output_alts(stt_infos* env, const char* path)
{
    if (!env || !lists_for_output(env) || !path)
        return -3;
    const auto& st = vek_stages();
    return st.xml_output_alts ? st.xml_output_alts(env, path) : -1;
}

// ---- One isolated character -------------------------------------------------------------------

VEK_EXPORT int vek_rec(stt_infos* env, const uint8_t* bitmap, int height, int width, int maximum, int* count,
                       uint16_t* codes, uint8_t* weights)
{
    if (!env)
        return -3;
    if (!bitmap || height <= 0 || width <= 0 || maximum <= 0 || !count || !codes || !weights) {
        vek_fail(env, vek::CODE_INVALID_PARAMETERS, "Invalid parameters.");
        return -3;
    }
    if (!env->classifier1) {
        vek_fail(env, vek_error::RUN_NO_OCR_ENVIRONMENT, "OCR environment is missing.");
        return -1;
    }
    const auto& st = vek_stages();
    if (!st.nn_chset || st.nn_chset(env->err(), env->classifier1, env->allowed.data()) != 0) {
        vek_fail(env, vek_error::RUN_CHARACTER_SET, "Internal: Fail to enter character set to OCR environment.");
        return -1;
    }
    stt_segocr context;
    context.environment = nullptr;
    context.shapes = env->shapes;
    context.classifier = env->classifier1;
    context.classifier_again = env->classifier1;
    context.allowed = env->allowed.data();
    context.fixed16 = 16;
    context.resolution = std::max<int>(env->resolution, 100);
    context.spacing_mode = env->spacing_mode == 0 ? 0 : env->spacing_mode == 1 ? 1 : 2;
    context.spacing = env->spacing;
    context.text_type = env->text_type;
    context.pen_mode = env->pen_mode;
    if (!st.alpginit || st.alpginit(env->err(), &context) != 0) {
        vek_fail(env, vek_error::RUN_SHAPE_MATCHING, "Internal: Fail to initialize the data structure for the shapes.");
        return -1;
    }
    const int bytesPerRow = (width + 31) / 32 * 4;
    int box[4] = {};
    const int status = st.vek_sg_ocr_one_char
                           ? st.vek_sg_ocr_one_char(env->err(), &context, nullptr, 0, 0, bitmap, nullptr, bytesPerRow,
                                                    0, width, 0, height, &box[0], &box[1], &box[2], &box[3], maximum,
                                                    count, codes, weights)
                           : -1;
    if (st.alpgquit)
        st.alpgquit(env->err(), &context);
    if (status < 0) {
        vek_fail(env, vek_error::RUN_RECOGNITION, "Internal: Fail to perform OCR processing.");
        return -1;
    }
    return 0;
}

// ---- Zone bitmaps ---------------------------------------------------------------------------

namespace {

bool extraction_ready(stt_infos* env)
{
    if (!env->bitmap) {
        errorpath(env->err(), vek::OWNER_API, vek::SEV_ERROR, NO_PAGE);
        return false;
    }
    if (vek_lock_layouts(env) != 0) {
        errorpath(env->err(), vek::OWNER_API, vek::SEV_ERROR, NO_LAYOUT);
        return false;
    }
    return true;
}

// Hands out an extracted bitmap with its geometry, or reports the failure.
uint8_t* handed_out(stt_infos* env, uint8_t* bitmap, int h, int bpr, uint64_t* height, uint64_t* bytesPerRow, int code)
{
    if (!bitmap) {
        errorpath(env->err(), vek::OWNER_API, vek::SEV_ERROR, code);
        return nullptr;
    }
    if (height)
        *height = uint64_t(h);
    if (bytesPerRow)
        *bytesPerRow = uint64_t(bpr);
    return bitmap;
}

} // namespace

VEK_EXPORT uint8_t* vek_do_extract_zone(stt_infos* env, int zone, uint64_t* height, uint64_t* bytesPerRow)
{
    if (!env || !extraction_ready(env))
        return nullptr;
    const auto& st = vek_stages();
    int h = 0, bpr = 0;
    uint8_t* bitmap = env->zones->get(zone) && st.vek_zn_extract_1zone
                          ? st.vek_zn_extract_1zone(env->zones.get(), zone, env->sides.get(), env->bitmap,
                                                    env->height, env->bytes_per_row, &h, &bpr)
                          : nullptr;
    return handed_out(env, bitmap, h, bpr, height, bytesPerRow, ZONE_EXTRACTION);
}

VEK_EXPORT uint8_t* vek_do_extract_graphic(stt_infos* env, uint64_t* height, uint64_t* bytesPerRow)
{
    if (!env || !extraction_ready(env))
        return nullptr;
    const auto& st = vek_stages();
    int h = 0, bpr = 0;
    uint8_t* bitmap = st.vek_zn_extract_graphic
                          ? st.vek_zn_extract_graphic(env->zones.get(), env->sides.get(), env->bitmap, env->height,
                                                      env->bytes_per_row, &h, &bpr)
                          : nullptr;
    return handed_out(env, bitmap, h, bpr, height, bytesPerRow, GRAPHIC_EXTRACTION);
}

VEK_EXPORT uint8_t* vek_do_extract_image_zonetype(stt_infos* env, int type, uint64_t* height, uint64_t* bytesPerRow)
{
    if (!env || type < 0 || type > 2 || !extraction_ready(env))
        return nullptr;
    const auto& st = vek_stages();
    uint8_t* bitmap = st.vek_zn_xtract_image_zonetype
                          ? st.vek_zn_xtract_image_zonetype(env->zones.get(), env->sides.get(), type, env->bitmap,
                                                            env->height, env->bytes_per_row)
                          : nullptr;
    return handed_out(env, bitmap, env->height, env->bytes_per_row, height, bytesPerRow, ZONE_TYPE_EXTRACTION);
}

VEK_EXPORT int vek_do_extract_free(stt_infos* env, uint8_t* bitmap)
{
    if (!env)
        return -1;
    free_with_hook(bitmap);
    return 0;
}

// ---- Interactive learning -------------------------------------------------------------------
// The decision stage hands its learning state to the caller's verification callback; these
// forward to the stage's accessors (0 or null when the decision stage is not in the module).

namespace {
const VekLearning& learning() { return vek_stages().learning; }
} // namespace

VEK_EXPORT int vek_lrn_get_suspect_index(void* state)
{
    return learning().vek_fyx_lrn_get_suspect_index ? learning().vek_fyx_lrn_get_suspect_index(state) : -1;
}
VEK_EXPORT int vek_lrn_get_n_index(void* state) { return learning().vek_fyx_lrn_get_n_index ? learning().vek_fyx_lrn_get_n_index(state) : -1; }
VEK_EXPORT void* vek_lrn_get_win_coords(void* state)
{
    return learning().vek_fyx_lrn_get_win_coords ? learning().vek_fyx_lrn_get_win_coords(state) : nullptr;
}
VEK_EXPORT void* vek_lrn_get_coords(void* state, int index)
{
    return learning().vek_fyx_lrn_get_coords ? learning().vek_fyx_lrn_get_coords(state, index) : nullptr;
}
VEK_EXPORT const uint16_t* vek_lrn_get_solution(void* state, int index)
{
    return learning().vek_fyx_lrn_get_solution ? learning().vek_fyx_lrn_get_solution(state, index) : nullptr;
}
VEK_EXPORT int vek_lrn_set_solution(void* state, int index, const uint16_t* codes, int value, int type)
{
    return learning().vek_fyx_lrn_set_solution ? learning().vek_fyx_lrn_set_solution(state, index, codes, value, type) : -1;
}
VEK_EXPORT void* vek_lrn_get_bitmap_and_dim(void* state, uint16_t* width, uint16_t* height, int index)
{
    return learning().vek_fyx_lrn_get_bitmap_and_dim ? learning().vek_fyx_lrn_get_bitmap_and_dim(state, width, height, index) : nullptr;
}
VEK_EXPORT int vek_lrn_is_undo_possible(void* state)
{
    return learning().vek_fyx_lrn_is_undo_possible ? learning().vek_fyx_lrn_is_undo_possible(state) : 0;
}
