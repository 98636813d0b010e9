#include "vek_asian_binding.h"

#include "alloc/alloc_hooks.h"
#include "cleanup.h"
#include "result/prepro_functions.h"
#include "result/vek_functions.h"
#include "sg_pools.h"
#include "vek_functions_table.h"
#include "vek_logger.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

const std::array<const char*, size_t(AsianV1::count)> kAsianV1Names = {
    "asian_ocr_initialize", "asian_ocr_linesegment", "asian_ocr_1line",     "asian_ocr_post",
    "asian_ocr_post_last",  "asian_ocr_get_result",  "asian_ocr_exit",      "asian_get_lang_type",
    "asian_ocr_create_clone", "asian_ocr_free_clone"};

const std::array<const char*, size_t(AsianV2::count)> kAsianV2Names = {
    "asian_create_ressources_manager", "asian_delete_ressources_manager", "asian_create_ocr_result",
    "asian_delete_ocr_result", "asian_create_engine", "asian_read", "asian_get_last_error", "asian_close",
    "asian_clone_engine", "asian_get_first_page", "asian_get_first_text_zone", "asian_get_first_line",
    "asian_get_next_line", "asian_get_first_word", "asian_get_next_word", "asian_get_first_blob",
    "asian_get_next_blob", "asian_get_next_alternate_blob", "asian_get_bbox_blob", "asian_get_blob_local_proba",
    "asian_get_blob_value", "asian_is_blob_underlined", "asian_get_blob_point_size", "asian_is_blob_italic",
    "asian_is_blob_dropcap", "asian_which_text_direction", "asian_get_nb_languages", "asian_get_nth_language",
    "asian_set_character_set", "asian_get_default_character_set", "asian_set_text_direction", "asian_set_prepro",
    "asian_set_vek_ressources", "asian_redefine_malloc", "asian_redefine_realloc", "asian_redefine_free",
    "asian_redefine_aligned_malloc", "asian_redefine_aligned_free", "asian_redefine_gpu_malloc",
    "asian_redefine_gpu_free", "asian_get_version_number", "asian_get_branch_name", "asian_get_sha"};
static_assert(size_t(AsianV2::get_version_number) == size_t(AsianV2::count) - kAsianV2Optional,
              "the optional entries close the record");

namespace {

// Codes of the loader's reports.
constexpr int kNoMemory = 80;
constexpr int kV1Essential = 65, kV1Load = 64;
constexpr int kV2Essential = 17, kV2Load = 16;

void report(const VekError* error, int code, const std::string& text)
{
    if (error)
        error->logging(vek::OWNER_ASIAN, vek::SEV_ERROR, code, text);
}

// The bundle's file in the folder, made absolute so that the loader never searches for it.
std::string bundlePath(const char* name, const char* folder)
{
    std::string dir = folder && *folder ? folder : "./";
    if (dir[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd))
            return {};
        dir = std::string(cwd) + "/" + dir;
    }
    if (dir.back() != '/')
        dir += '/';
    return dir + name;
}

// Opens the bundle and binds every name; `needed` names must all be there. 0, or the failure's
// report code (the record is left as it is for the caller to free).
template <class Record, size_t N>
int bind(Record& r, const std::array<const char*, N>& names, size_t needed, const char* name, const char* folder,
         int essentialCode, int loadCode, const char* version, const VekError* error)
{
    const std::string loadText = std::string("Fail to load Asian OCR ") + version + " library.";
    const std::string path = name && *name ? bundlePath(name, folder) : std::string();
    r.bundle = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!r.bundle) {
        report(error, loadCode, loadText);
        return loadCode;
    }
    bool complete = true;
    for (size_t i = 0; i < N; ++i) {
        r.fn[i] = dlsym(r.bundle, names[i]);
        complete = complete && (r.fn[i] || i >= needed);
    }
    if (!complete) {
        report(error, essentialCode,
               std::string("Fail to get essential functions in Asian OCR ") + version + " library.");
        dlclose(r.bundle);
        r.bundle = nullptr;
        report(error, loadCode, loadText);
        return essentialCode;
    }
    return 0;
}

template <class Record>
Record* allocateRecord()
{
    void* block = malloc_with_hook(sizeof(Record));
    return block ? new (block) Record() : nullptr;
}

template <class Record>
void freeRecord(Record* r)
{
    if (!r)
        return;
    r->~Record();
    free_with_hook(r);
}

// The module's line-removal context is the pre-processing table's context, field for field.
static_assert(sizeof(stt_lrm) == sizeof(stt_lrmcontext));
static_assert(offsetof(stt_lrm, vert_clean_y) == offsetof(stt_lrmcontext, vert_clean_y));
stt_lrmcontext* lrmInit(unsigned char* pixels, int32_t height, int32_t width, int32_t bytesPerRow)
{
    return reinterpret_cast<stt_lrmcontext*>(vek_lrm_init_mem(pixels, unsigned(height), unsigned(width), unsigned(bytesPerRow)));
}
int32_t lrmHorz(stt_lrmcontext* c) { return vek_lrm_do_horz(reinterpret_cast<stt_lrm*>(c)); }
int32_t lrmVert(stt_lrmcontext* c) { return vek_lrm_do_vert(reinterpret_cast<stt_lrm*>(c)); }
int32_t lrmExit(stt_lrmcontext* c) { return vek_lrm_exit(reinterpret_cast<stt_lrm*>(c)); }
int32_t despeckleC(unsigned char* b, int32_t h, int32_t w, int32_t bpl, int32_t speck, int32_t distance)
{
    return vek_despeckl_c_mem(b, h, w, bpl, speck, distance);
}
int32_t despeckle(unsigned char* b, int32_t h, int32_t w, int32_t bpl, int32_t speck)
{
    return vek_despeckl_mem(b, h, w, bpl, speck);
}

} // namespace

// ---- Loading ----

stt_asianlib_v1* vek_load_asian_library_v1(const char* name, const char* folder, const VekError* error)
{
    stt_asianlib_v1* r = allocateRecord<stt_asianlib_v1>();
    if (!r) {
        report(error, kNoMemory, "Cannot allocate memory.");
        return nullptr;
    }
    if (bind(*r, kAsianV1Names, kAsianV1Names.size(), name, folder, kV1Essential, kV1Load, "V1", error) != 0) {
        freeRecord(r);
        return nullptr;
    }
    return r;
}

stt_asianlib* vek_load_asian_library_v2(const char* name, const char* folder, const VekError* error)
{
    stt_asianlib* r = allocateRecord<stt_asianlib>();
    if (!r) {
        report(error, kNoMemory, "Cannot allocate memory.");
        return nullptr;
    }
    if (bind(*r, kAsianV2Names, kAsianV2Names.size() - kAsianV2Optional, name, folder, kV2Essential, kV2Load, "V2",
             error) != 0) {
        freeRecord(r);
        return nullptr;
    }
    // The bundle allocates through the module's hooks from here on.
    vek_asianocr_redefine_malloc(r);
    vek_asianocr_redefine_realloc(r);
    vek_asianocr_redefine_free(r);
    vek_asianocr_redefine_aligned_malloc(r);
    vek_asianocr_redefine_aligned_free(r);
    vek_asianocr_redefine_gpu_malloc(r);
    vek_asianocr_redefine_gpu_free(r);
    return r;
}

stt_asianlib_wrapper* vek_load_asian_library(int api, const char* name, const char* folder, const VekError* error)
{
    void* library = api == 0 ? static_cast<void*>(vek_load_asian_library_v1(name, folder, error))
                             : static_cast<void*>(vek_load_asian_library_v2(name, folder, error));
    if (!library)
        return nullptr;
    stt_asianlib_wrapper* w = allocateRecord<stt_asianlib_wrapper>();
    if (!w) {
        report(error, kNoMemory, "Cannot allocate memory.");
        if (api == 0)
            vek_free_asian_library_v1(static_cast<stt_asianlib_v1*>(library));
        else
            vek_free_asian_library_v2(static_cast<stt_asianlib*>(library));
        return nullptr;
    }
    w->api = api;
    w->library = library;
    return w;
}

int vek_free_asian_library_v1(stt_asianlib_v1* library)
{
    freeRecord(library); // the interface-1 bundle stays loaded: its engines may outlive the record
    return 0;
}

int vek_free_asian_library_v2(stt_asianlib* library)
{
    if (library && library->bundle)
        dlclose(library->bundle);
    freeRecord(library);
    return 0;
}

int vek_free_asian_library(stt_asianlib_wrapper* wrapper)
{
    if (!wrapper)
        return 0;
    if (wrapper->api == 0)
        vek_free_asian_library_v1(wrapper->v1());
    else
        vek_free_asian_library_v2(wrapper->v2());
    freeRecord(wrapper);
    return 0;
}

int vek_get_asian_library_version_v2(const stt_asianlib_wrapper* wrapper) { return wrapper ? wrapper->api : 0; }

// ---- Interface 1 ----

namespace {
using initialize_t = int (*)(void** engine, const char* path);
using linesegment_t = int (*)(void* engine, int* htype, const uint8_t* image, int width, int height, int left, int top,
                              int right, int bottom, uint16_t resolution, int* lines);
using oneline_t = int (*)(void* engine, uint16_t line);
using post_t = int (*)(void* engine, int type);
using get_result_t = int (*)(void* engine, int capacity, int* count, sOCRResult* results);
using exit_t = int (*)(void* engine);
using lang_type_t = int (*)(void* engine);
using create_clone_t = int (*)(void* engine, void** clone);
using free_clone_t = int (*)(void* clone);

constexpr int kMissing = 1; // the pass-through wrappers' answer without a table or entry

template <class F>
F v1(const stt_asianlib_v1* lib, AsianV1 e)
{
    return lib ? lib->get<F>(e) : nullptr;
}
} // namespace

int zk_fe_ocr_initialize_vek(const stt_asianlib_v1* lib, void** engine, const char* path)
{
    auto f = v1<initialize_t>(lib, AsianV1::ocr_initialize);
    return f ? f(engine, path) : kMissing;
}
int zk_fe_ocr_linesegment_vek(const stt_asianlib_v1* lib, void* engine, int* htype, const uint8_t* image, int width,
                              int height, int left, int top, int right, int bottom, uint16_t resolution, int* lines)
{
    auto f = v1<linesegment_t>(lib, AsianV1::ocr_linesegment);
    return f ? f(engine, htype, image, width, height, left, top, right, bottom, resolution, lines) : kMissing;
}
int zk_fe_ocr_1line_vek(const stt_asianlib_v1* lib, void* engine, uint16_t line)
{
    auto f = v1<oneline_t>(lib, AsianV1::ocr_1line);
    return f ? f(engine, line) : kMissing;
}
int zk_fe_ocr_post_vek(const stt_asianlib_v1* lib, void* engine, int type)
{
    auto f = v1<post_t>(lib, AsianV1::ocr_post);
    return f ? f(engine, type) : kMissing;
}
int zk_fe_ocr_post_last_vek(const stt_asianlib_v1* lib, void* engine, int type)
{
    auto f = v1<post_t>(lib, AsianV1::ocr_post_last);
    return f ? f(engine, type) : kMissing;
}
int zk_fe_ocr_get_result_vek(const stt_asianlib_v1* lib, void* engine, int capacity, int* count, sOCRResult* results)
{
    auto f = v1<get_result_t>(lib, AsianV1::ocr_get_result);
    return f ? f(engine, capacity, count, results) : kMissing;
}
int zk_fe_ocr_exit_vek(const stt_asianlib_v1* lib, void* engine)
{
    auto f = v1<exit_t>(lib, AsianV1::ocr_exit);
    return f ? f(engine) : kMissing;
}
int zk_fe_get_lang_type_vek(const stt_asianlib_v1* lib, void* engine)
{
    auto f = v1<lang_type_t>(lib, AsianV1::get_lang_type);
    return f ? f(engine) : 0;
}
int zk_fe_ocr_create_clone_vek(const stt_asianlib_v1* lib, void* engine, void** clone)
{
    auto f = v1<create_clone_t>(lib, AsianV1::ocr_create_clone);
    return f ? f(engine, clone) : kMissing;
}
int zk_fe_ocr_free_clone_vek(const stt_asianlib_v1* lib, void* clone)
{
    auto f = v1<free_clone_t>(lib, AsianV1::ocr_free_clone);
    return f ? f(clone) : kMissing;
}

void* vek_load_asianocr(const stt_asianlib_v1* lib, const char* path)
{
    auto f = v1<initialize_t>(lib, AsianV1::ocr_initialize);
    void* engine = nullptr;
    if (!f || f(&engine, path) != 0)
        return nullptr;
    return engine;
}

int vek_unload_asianocr(const stt_asianlib_v1* lib, void* engine)
{
    auto f = v1<exit_t>(lib, AsianV1::ocr_exit);
    return f && f(engine) == 0 ? 0 : -1;
}

int vek_create_clone_asianocr_v1(const stt_asianlib_v1* lib, void* engine, void** clone)
{
    auto f = v1<create_clone_t>(lib, AsianV1::ocr_create_clone);
    return f && clone && f(engine, clone) == 0 ? 0 : -1;
}

int vek_free_clone_asianocr_v1(const stt_asianlib_v1* lib, void* clone)
{
    auto f = v1<free_clone_t>(lib, AsianV1::ocr_free_clone);
    return f && f(clone) == 0 ? 0 : -1;
}

int vek_asian_lang(const stt_asianlib_v1* lib, void* engine)
{
    auto f = v1<lang_type_t>(lib, AsianV1::get_lang_type);
    const int type = f ? f(engine) : 0;
    return type >= ZK_FE_SCHINESE && type <= ZK_FE_KOREAN ? type : -1;
}

int vek_asian_langid(int type)
{
    switch (type) {
    case ZK_FE_SCHINESE: return kLanguageSChinese;
    case ZK_FE_TCHINESE: return kLanguageTChinese;
    case ZK_FE_JAPANESE: return kLanguageJapanese;
    case ZK_FE_KOREAN: return kLanguageKorean;
    default: return -1;
    }
}

// ---- Interface 1 results ----

sOCRResult* vek_asianocr_first(sOCRResult* results) { return results; }
sOCRResult* vek_asianocr_next(sOCRResult* element) { return element ? element + 1 : nullptr; }

int vek_asianocr_ncand(const sOCRResult* element, int* count)
{
    *count = element ? element->ncand : 0;
    return 0;
}

int vek_asianocr_cand(const stt_asianlib_v1* lib, void* engine, const sOCRResult* element, int k, uint16_t* code,
                      uint8_t* confidence)
{
    constexpr int kScorePerConfidence = 4096;
    constexpr int kConfidenceMax = 255;
    if (!element || k < 0 || k >= element->ncand || k >= int(std::size(element->cand)))
        return -1;
    *code = vek_asianocr_dbcs2uni(zk_fe_get_lang_type_vek(lib, engine), element->cand[k]);
    // Scores are distances: a negative one is as good as none.
    *confidence = uint8_t(std::clamp(element->score[k] / kScorePerConfidence, 0, kConfidenceMax));
    return 0;
}

int vek_asianocr_code(const stt_asianlib_v1* lib, void* engine, const sOCRResult* element, uint16_t* code)
{
    *code = element ? vek_asianocr_dbcs2uni(zk_fe_get_lang_type_vek(lib, engine), element->cand[0]) : 0;
    return 0;
}

int vek_asianocr_coord(const sOCRResult* element, uint16_t* left, uint16_t* right, uint16_t* top, uint16_t* bottom)
{
    *left = uint16_t(element->left);
    *right = uint16_t(element->right);
    *top = uint16_t(element->top);
    *bottom = uint16_t(element->bottom);
    return 0;
}

int vek_asianocr_word(const sOCRResult* element) { return (element->flags & kAsianWordEnd) != 0; }
int vek_asianocr_line(const sOCRResult* element) { return (element->flags & kAsianLineEnd) != 0; }
int vek_asianocr_underline(const sOCRResult* element) { return (element->flags & kAsianUnderline) != 0; }
int vek_asianocr_attr(const sOCRResult* element) { return element->flags; }

int vek_asianocr_free_results(sOCRResult* results)
{
    free_with_hook(results);
    return 0;
}

// ---- Interface 2 ----

namespace {
template <class F>
F v2(const stt_asianlib* lib, AsianV2 e)
{
    return lib ? lib->get<F>(e) : nullptr;
}
using make_t = void* (*)();
using drop_t = void (*)(void*);
using create_engine_t = int (*)(void** engine, const char* description, const char* names, const char* otherNames,
                                int zero, void* manager);
using read_t = int (*)(void* engine, void* result, const uint8_t* image, int width, int height, int bytesPerRow,
                       int imageType, int xdpi, int ydpi, double left, double right, double top, double bottom,
                       asian_progress_t progress, progress_monitor* monitor, int from, int to);
using text_t = const char* (*)(void* engine);
using clone_t = int (*)(void* engine, void** clone);
using first_t = int (*)(void* result);
using walk_t = int (*)(void* result, int id);
using bbox_t = void (*)(void* result, int blob, double* box);
using proba_t = int (*)(void* result, int blob, double* p);
using value_t = int (*)(void* result, int blob, wchar_t* text, int size);
using count_t = int (*)(void* engine);
using nth_t = int (*)(void* engine, int n);
using set_charset_t = int (*)(void* engine, int flag, const wchar_t* list);
using default_charset_t = int (*)(void* engine, int* flag, wchar_t* buffer, int size);
using set_direction_t = void (*)(void* engine, int direction);
using set_prepro_t = int (*)(const prepro_functions* table);
using set_ressources_t = int (*)(void* engine, const VEK_functions* table, void* first, void* second);
using version_t = const char* (*)();

constexpr int kMissingStatus = -1;
// The progress range of one reading.
constexpr int kReadFrom = 0, kReadTo = 100;
} // namespace

void* vek_asianocr_create_ressources_manager(const stt_asianlib* lib)
{
    auto f = v2<make_t>(lib, AsianV2::create_ressources_manager);
    return f ? f() : nullptr;
}
void vek_asianocr_delete_ressources_manager(const stt_asianlib* lib, void* manager)
{
    if (auto f = v2<drop_t>(lib, AsianV2::delete_ressources_manager))
        f(manager);
}
void* vek_asianocr_create_ocr_result(const stt_asianlib* lib)
{
    auto f = v2<make_t>(lib, AsianV2::create_ocr_result);
    return f ? f() : nullptr;
}
void vek_asianocr_delete_ocr_result(const stt_asianlib* lib, void* result)
{
    if (auto f = v2<drop_t>(lib, AsianV2::delete_ocr_result))
        f(result);
}

int vek_asianocr_load(const stt_asianlib* lib, void** engine, const char* description, const char* names,
                      const char* otherNames, void* manager)
{
    // The bundle cleans its lines with the module's own despeckle and line removal.
    prepro_functions table{};
    table.despeckl_c_mem = despeckleC;
    table.despeckl_mem = despeckle;
    table.lrm_init_mem = lrmInit;
    table.lrm_do_horz = lrmHorz;
    table.lrm_do_vert = lrmVert;
    table.lrm_exit = lrmExit;
    const int status = vek_asianocr_set_prepro(lib, &table);
    if (status < 0)
        return status;
    auto f = v2<create_engine_t>(lib, AsianV2::create_engine);
    return f ? f(engine, description, names, otherNames, 0, manager) : kMissingStatus;
}

int vek_asianocr_read(const stt_asianlib* lib, void* engine, void* result, const uint8_t* image, int width, int height,
                      int bytesPerRow, int imageType, int xdpi, int ydpi, int left, int right, int top, int bottom,
                      stt_infos* environment, progress_monitor* monitor)
{
    VEK_functions table{};
    vek_set_vek_functions(&table, nullptr);
    int status = vek_asianocr_set_vek_ressources(lib, engine, &table, environment, environment);
    if (status < 0) {
        vek_asianocr_get_last_error(lib, engine);
        return status;
    }
    auto f = v2<read_t>(lib, AsianV2::read);
    status = f ? f(engine, result, image, width, height, bytesPerRow, imageType, xdpi, ydpi, left, right, top, bottom,
                   vek_advance_backward_compatibility, monitor, kReadFrom, kReadTo)
               : kMissingStatus;
    // The bundle keeps no reference to the environment past the reading.
    vek_set_vek_functions(&table, nullptr);
    vek_asianocr_set_vek_ressources(lib, engine, &table, nullptr, nullptr);
    return status;
}

const char* vek_asianocr_get_last_error(const stt_asianlib* lib, void* engine)
{
    auto f = v2<text_t>(lib, AsianV2::get_last_error);
    return f ? f(engine) : nullptr;
}
void vek_asianocr_close(const stt_asianlib* lib, void* engine)
{
    if (auto f = v2<drop_t>(lib, AsianV2::close))
        f(engine);
}
int vek_create_clone_asianocr_v2(const stt_asianlib* lib, void* engine, void** clone)
{
    auto f = v2<clone_t>(lib, AsianV2::clone_engine);
    return f ? f(engine, clone) : kMissingStatus;
}
void vek_free_clone_asianocr_v2(const stt_asianlib* lib, void* clone) { vek_asianocr_close(lib, clone); }
int vek_asian_clone_engine(const stt_asianlib* lib, void* engine, void** clone)
{
    return vek_create_clone_asianocr_v2(lib, engine, clone);
}

int vek_asianocr_get_first_page(const stt_asianlib* lib, void* result)
{
    auto f = v2<first_t>(lib, AsianV2::get_first_page);
    return f ? f(result) : kMissingStatus;
}

#define ASIAN_WALK(wrapper, entry)                                                                                     \
    int wrapper(const stt_asianlib* lib, void* result, int id)                                                         \
    {                                                                                                                  \
        auto f = v2<walk_t>(lib, AsianV2::entry);                                                                      \
        return f ? f(result, id) : kMissingStatus;                                                                     \
    }
ASIAN_WALK(vek_asianocr_get_first_zone, get_first_text_zone)
ASIAN_WALK(vek_asianocr_get_first_line, get_first_line)
ASIAN_WALK(vek_asianocr_get_next_line, get_next_line)
ASIAN_WALK(vek_asianocr_get_first_word, get_first_word)
ASIAN_WALK(vek_asianocr_get_next_word, get_next_word)
ASIAN_WALK(vek_asianocr_get_first_blob, get_first_blob)
ASIAN_WALK(vek_asianocr_get_next_blob, get_next_blob)
ASIAN_WALK(vek_asianocr_get_next_blob_alternate, get_next_alternate_blob)
ASIAN_WALK(vek_asianocr_is_blob_underline, is_blob_underlined)
ASIAN_WALK(vek_asianocr_get_blob_point_size, get_blob_point_size)
ASIAN_WALK(vek_asianocr_is_blob_italic, is_blob_italic)
ASIAN_WALK(vek_asianocr_is_blob_dropcap, is_blob_dropcap)
ASIAN_WALK(vek_asianocr_get_text_direction, which_text_direction)
#undef ASIAN_WALK

void vek_asianocr_get_bbox_blob(const stt_asianlib* lib, void* result, int blob, int* left, int* right, int* top,
                                int* bottom)
{
    double box[4] = {};
    if (auto f = v2<bbox_t>(lib, AsianV2::get_bbox_blob))
        f(result, blob, box);
    *left = int(box[0]);
    *right = int(box[1]);
    *top = int(box[2]);
    *bottom = int(box[3]);
}

double vek_asianocr_get_proba_blob(const stt_asianlib* lib, void* result, int blob)
{
    double p = 0;
    if (auto f = v2<proba_t>(lib, AsianV2::get_blob_local_proba))
        f(result, blob, &p);
    return p;
}

int vek_asianocr_get_blob_value(const stt_asianlib* lib, void* result, int blob, wchar_t* text, int size)
{
    auto f = v2<value_t>(lib, AsianV2::get_blob_value);
    return f && text && size > 0 ? f(result, blob, text, size) : kMissingStatus;
}

int vek_asianocr_nb_languages(const stt_asianlib* lib, void* engine)
{
    auto f = v2<count_t>(lib, AsianV2::get_nb_languages);
    return f ? f(engine) : 0;
}
int vek_asianocr_get_nth_language(const stt_asianlib* lib, void* engine, int n)
{
    auto f = v2<nth_t>(lib, AsianV2::get_nth_language);
    return f ? f(engine, n) : kMissingStatus;
}
int vek_asianocr_is_this_language_set(const stt_asianlib* lib, void* engine, int language)
{
    const int count = vek_asianocr_nb_languages(lib, engine);
    for (int i = 0; i < count; ++i)
        if (vek_asianocr_get_nth_language(lib, engine, i) == language)
            return 1;
    return 0;
}
int vek_asianocr_set_character_set(const stt_asianlib* lib, void* engine, int flag, const wchar_t* list)
{
    auto f = v2<set_charset_t>(lib, AsianV2::set_character_set);
    return f ? f(engine, flag, list) : kMissingStatus;
}
int vek_asianocr_get_default_character_set(const stt_asianlib* lib, void* engine, int* flag, wchar_t* buffer, int size)
{
    auto f = v2<default_charset_t>(lib, AsianV2::get_default_character_set);
    return f && buffer && size > 0 ? f(engine, flag, buffer, size) : kMissingStatus;
}
void vek_asianocr_set_text_direction(const stt_asianlib* lib, void* engine, int direction)
{
    if (auto f = v2<set_direction_t>(lib, AsianV2::set_text_direction))
        f(engine, direction);
}
int vek_asianocr_set_prepro(const stt_asianlib* lib, const prepro_functions* table)
{
    auto f = v2<set_prepro_t>(lib, AsianV2::set_prepro);
    return f ? f(table) : kMissingStatus;
}
int vek_asianocr_set_vek_ressources(const stt_asianlib* lib, void* engine, const VEK_functions* table, void* first,
                                    void* second)
{
    auto f = v2<set_ressources_t>(lib, AsianV2::set_vek_ressources);
    return f ? f(engine, table, first, second) : kMissingStatus;
}

#define ASIAN_HOOK(wrapper, entry, hook_t, current)                                                                    \
    void wrapper(const stt_asianlib* lib)                                                                              \
    {                                                                                                                  \
        if (auto f = v2<void (*)(hook_t)>(lib, AsianV2::entry))                                                        \
            f(current());                                                                                              \
    }
ASIAN_HOOK(vek_asianocr_redefine_malloc, redefine_malloc, malloc_hook_t, get_redefined_malloc)
ASIAN_HOOK(vek_asianocr_redefine_realloc, redefine_realloc, realloc_hook_t, get_redefined_realloc)
ASIAN_HOOK(vek_asianocr_redefine_free, redefine_free, free_hook_t, get_redefined_free)
ASIAN_HOOK(vek_asianocr_redefine_aligned_malloc, redefine_aligned_malloc, aligned_malloc_hook_t,
           get_redefined_aligned_malloc)
ASIAN_HOOK(vek_asianocr_redefine_aligned_free, redefine_aligned_free, aligned_free_hook_t, get_redefined_aligned_free)
ASIAN_HOOK(vek_asianocr_redefine_gpu_malloc, redefine_gpu_malloc, malloc_gpu_hook_t, get_redefined_malloc_gpu)
ASIAN_HOOK(vek_asianocr_redefine_gpu_free, redefine_gpu_free, free_gpu_hook_t, get_redefined_free_gpu)
#undef ASIAN_HOOK

const char* vek_asianocr_get_version_number(const stt_asianlib* lib)
{
    auto f = v2<version_t>(lib, AsianV2::get_version_number);
    return f ? f() : nullptr;
}
const char* vek_asianocr_get_branch_name(const stt_asianlib* lib)
{
    auto f = v2<version_t>(lib, AsianV2::get_branch_name);
    return f ? f() : nullptr;
}
const char* vek_asianocr_get_sha(const stt_asianlib* lib)
{
    auto f = v2<version_t>(lib, AsianV2::get_sha);
    return f ? f() : nullptr;
}
