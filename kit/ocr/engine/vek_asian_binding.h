// The binding of the Asian OCR bundle, an outside library that reads Chinese, Japanese and Korean.
// It is opened by absolute path (never through the search path), its entry points are bound by
// name for one of two interfaces, and every one is wrapped in a function of the engine that
// answers a failure instead of calling through a missing entry. Interface 1 reads a zone line by
// line into an array of result elements whose candidates are double-byte codes of the engine's
// code page; interface 2 walks pages, zones, lines, words and characters of a result object.
// The bundle allocates through the module's allocator hooks, handed to it at loading.
//
// Threads: nothing here keeps state besides the bundle's own; an engine environment reads with
// its own clone of the bundle's engine.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class VekError;
struct stt_advance;
struct prepro_functions;
struct VEK_functions;
struct stt_infos;
struct progress_monitor;

// ---- Interface 1 ----

// One result element as the bundle writes it (52 bytes).
struct sOCRResult {
    int32_t left, top, right, bottom; // edges, right and bottom inclusive
    uint8_t reserved16;
    uint8_t flags; // kAsianUnderline | kAsianLineEnd | kAsianWordEnd | kAsianItalic
    int8_t ncand;
    uint8_t reserved19;
    uint16_t cand[5]; // codes of the language's code page, best first
    uint16_t reserved30;
    int32_t score[5]; // lower is better
};
static_assert(sizeof(sOCRResult) == 52);
static_assert(offsetof(sOCRResult, cand) == 20 && offsetof(sOCRResult, score) == 32);

constexpr uint8_t kAsianUnderline = 1 << 0;
constexpr uint8_t kAsianLineEnd = 1 << 1;
constexpr uint8_t kAsianWordEnd = 1 << 2;
constexpr uint8_t kAsianItalic = 1 << 3;

enum ZK_FE_LANG_TYPE { ZK_FE_SCHINESE = 1, ZK_FE_TCHINESE = 2, ZK_FE_JAPANESE = 3, ZK_FE_KOREAN = 4 };
// The engine languages the four types select.
constexpr int kLanguageSChinese = 56, kLanguageTChinese = 57, kLanguageJapanese = 37, kLanguageKorean = 55;
// The post-processing the zone reading asks of the bundle.
constexpr int kAsianPostType = 3;
// Answer of asian_ocr_linesegment for a zone without anything to read.
constexpr int kAsianNothingToRead = 5;
// The element capacity the zone readers pass.
constexpr int kAsianResultCapacity = 8192;

enum class AsianV1 : size_t {
    ocr_initialize, ocr_linesegment, ocr_1line, ocr_post, ocr_post_last, ocr_get_result, ocr_exit, get_lang_type,
    ocr_create_clone, ocr_free_clone, count
};
enum class AsianV2 : size_t {
    create_ressources_manager, delete_ressources_manager, create_ocr_result, delete_ocr_result, create_engine, read,
    get_last_error, close, clone_engine, get_first_page, get_first_text_zone, get_first_line, get_next_line,
    get_first_word, get_next_word, get_first_blob, get_next_blob, get_next_alternate_blob, get_bbox_blob,
    get_blob_local_proba, get_blob_value, is_blob_underlined, get_blob_point_size, is_blob_italic, is_blob_dropcap,
    which_text_direction, get_nb_languages, get_nth_language, set_character_set, get_default_character_set,
    set_text_direction, set_prepro, set_vek_ressources, redefine_malloc, redefine_realloc, redefine_free,
    redefine_aligned_malloc, redefine_aligned_free, redefine_gpu_malloc, redefine_gpu_free, get_version_number,
    get_branch_name, get_sha, count
};
// The export names, in the order of the records.
extern const std::array<const char*, size_t(AsianV1::count)> kAsianV1Names;
extern const std::array<const char*, size_t(AsianV2::count)> kAsianV2Names;
// Interface 2 loads without these three.
constexpr size_t kAsianV2Optional = 3;

// The interface records: the bundle, then its entry points in the order of the names.
struct stt_asianlib_v1 {
    void* bundle = nullptr;
    std::array<void*, size_t(AsianV1::count)> fn{};
    template <class F>
    F get(AsianV1 e) const { return reinterpret_cast<F>(fn[size_t(e)]); }
};
struct stt_asianlib {
    void* bundle = nullptr;
    std::array<void*, size_t(AsianV2::count)> fn{};
    template <class F>
    F get(AsianV2 e) const { return reinterpret_cast<F>(fn[size_t(e)]); }
};
struct stt_asianlib_wrapper {
    int api = 0;           // 0: interface 1, any other value interface 2
    void* library = nullptr; // stt_asianlib_v1* or stt_asianlib*
    stt_asianlib_v1* v1() const { return api == 0 ? static_cast<stt_asianlib_v1*>(library) : nullptr; }
    stt_asianlib* v2() const { return api != 0 ? static_cast<stt_asianlib*>(library) : nullptr; }
};

// Loading; `folder` none reads "./" (made absolute). None when the chosen loader fails, reported
// through `error` (none: nothing is reported).
stt_asianlib_wrapper* vek_load_asian_library(int api, const char* name, const char* folder, const VekError* error);
stt_asianlib_v1* vek_load_asian_library_v1(const char* name, const char* folder, const VekError* error);
stt_asianlib* vek_load_asian_library_v2(const char* name, const char* folder, const VekError* error);
// Frees the record by its interface, then the wrapper: an interface-1 bundle stays loaded.
int vek_free_asian_library(stt_asianlib_wrapper* wrapper);
int vek_free_asian_library_v1(stt_asianlib_v1* library);
int vek_free_asian_library_v2(stt_asianlib* library);
int vek_get_asian_library_version_v2(const stt_asianlib_wrapper* wrapper);

// Interface 1: the engine, its clones, its language.
void* vek_load_asianocr(const stt_asianlib_v1* lib, const char* path);
int vek_unload_asianocr(const stt_asianlib_v1* lib, void* engine);
int vek_create_clone_asianocr_v1(const stt_asianlib_v1* lib, void* engine, void** clone);
int vek_free_clone_asianocr_v1(const stt_asianlib_v1* lib, void* clone);
int vek_asian_lang(const stt_asianlib_v1* lib, void* engine);
int vek_asian_langid(int type);
// The bundle's answers passed through (1 when the table or the entry is missing).
int zk_fe_ocr_initialize_vek(const stt_asianlib_v1* lib, void** engine, const char* path);
int zk_fe_ocr_linesegment_vek(const stt_asianlib_v1* lib, void* engine, int* htype, const uint8_t* image, int width,
                              int height, int left, int top, int right, int bottom, uint16_t resolution, int* lines);
int zk_fe_ocr_1line_vek(const stt_asianlib_v1* lib, void* engine, uint16_t line);
int zk_fe_ocr_post_vek(const stt_asianlib_v1* lib, void* engine, int type);
int zk_fe_ocr_post_last_vek(const stt_asianlib_v1* lib, void* engine, int type);
int zk_fe_ocr_get_result_vek(const stt_asianlib_v1* lib, void* engine, int capacity, int* count, sOCRResult* results);
int zk_fe_ocr_exit_vek(const stt_asianlib_v1* lib, void* engine);
int zk_fe_get_lang_type_vek(const stt_asianlib_v1* lib, void* engine);
int zk_fe_ocr_create_clone_vek(const stt_asianlib_v1* lib, void* engine, void** clone);
int zk_fe_ocr_free_clone_vek(const stt_asianlib_v1* lib, void* clone);

// Interface 1: the result elements.
sOCRResult* vek_asianocr_first(sOCRResult* results);
sOCRResult* vek_asianocr_next(sOCRResult* element);
int vek_asianocr_ncand(const sOCRResult* element, int* count);
int vek_asianocr_cand(const stt_asianlib_v1* lib, void* engine, const sOCRResult* element, int k, uint16_t* code,
                      uint8_t* confidence);
int vek_asianocr_code(const stt_asianlib_v1* lib, void* engine, const sOCRResult* element, uint16_t* code);
int vek_asianocr_coord(const sOCRResult* element, uint16_t* left, uint16_t* right, uint16_t* top, uint16_t* bottom);
int vek_asianocr_word(const sOCRResult* element);
int vek_asianocr_line(const sOCRResult* element);
int vek_asianocr_underline(const sOCRResult* element);
int vek_asianocr_attr(const sOCRResult* element);
int vek_asianocr_free_results(sOCRResult* results);

// Interface 1: reading a zone of a 1-bit image (rows of width / 8 bytes). 0 read, 1 stopped by the
// progress callback, -1 failed. The results belong to the caller (vek_asianocr_free_results);
// none when nothing was read.
int vek_asianocr_do(const stt_asianlib_v1* lib, void* engine, stt_advance* progress, int base, int total,
                    uint8_t* image, int width, int height, int left, int top, int right, int bottom, int resolution,
                    int htype, int* direction, int* italic, int* lines, int capacity, int* count,
                    sOCRResult** results);
int vek_asianocr_do_1(const stt_asianlib_v1* lib, void* engine, stt_advance* progress, int base, int total,
                      const uint8_t* image, int width, int height, int left, int top, int right, int bottom,
                      int resolution, int htype, int* direction, int* lines, int capacity, int* count,
                      sOCRResult** results);
// The slant correction of a first reading: lines whose ink stands straighter when sheared are
// read again from the deslanted image, and that reading replaces the first when it is better.
int vek_asianocr_italic(const stt_asianlib_v1* lib, void* engine, stt_advance* progress, int base, int total,
                        const uint8_t* image, int width, int height, int left, int top, int right, int bottom,
                        int resolution, int* italic, int* lines, int capacity, int* count, sOCRResult** results);

// Code conversion.
uint16_t dbcs2uni(int codePage, uint16_t code);
int dbcs_multi(int codePage, uint8_t byte);
uint16_t vek_asianocr_dbcs2uni(int type, uint16_t code);

// Interface 2, each taking the record first and passing the rest through; the bundle's progress
// callback has the engine's progress-monitor form.
using asian_progress_t = int (*)(progress_monitor* monitor, int phase, int step, int total);
void* vek_asianocr_create_ressources_manager(const stt_asianlib* lib);
void vek_asianocr_delete_ressources_manager(const stt_asianlib* lib, void* manager);
void* vek_asianocr_create_ocr_result(const stt_asianlib* lib);
void vek_asianocr_delete_ocr_result(const stt_asianlib* lib, void* result);
int vek_asianocr_load(const stt_asianlib* lib, void** engine, const char* description, const char* names,
                      const char* otherNames, void* manager);
int vek_asianocr_read(const stt_asianlib* lib, void* engine, void* result, const uint8_t* image, int width, int height,
                      int bytesPerRow, int imageType, int xdpi, int ydpi, int left, int right, int top, int bottom,
                      stt_infos* environment, progress_monitor* monitor);
const char* vek_asianocr_get_last_error(const stt_asianlib* lib, void* engine);
void vek_asianocr_close(const stt_asianlib* lib, void* engine);
int vek_create_clone_asianocr_v2(const stt_asianlib* lib, void* engine, void** clone);
void vek_free_clone_asianocr_v2(const stt_asianlib* lib, void* clone);
int vek_asian_clone_engine(const stt_asianlib* lib, void* engine, void** clone);
int vek_asianocr_get_first_page(const stt_asianlib* lib, void* result);
int vek_asianocr_get_first_zone(const stt_asianlib* lib, void* result, int page);
int vek_asianocr_get_first_line(const stt_asianlib* lib, void* result, int zone);
int vek_asianocr_get_next_line(const stt_asianlib* lib, void* result, int line);
int vek_asianocr_get_first_word(const stt_asianlib* lib, void* result, int line);
int vek_asianocr_get_next_word(const stt_asianlib* lib, void* result, int word);
int vek_asianocr_get_first_blob(const stt_asianlib* lib, void* result, int word);
int vek_asianocr_get_next_blob(const stt_asianlib* lib, void* result, int blob);
int vek_asianocr_get_next_blob_alternate(const stt_asianlib* lib, void* result, int blob);
void vek_asianocr_get_bbox_blob(const stt_asianlib* lib, void* result, int blob, int* left, int* right, int* top,
                                int* bottom);
double vek_asianocr_get_proba_blob(const stt_asianlib* lib, void* result, int blob);
int vek_asianocr_get_blob_value(const stt_asianlib* lib, void* result, int blob, wchar_t* text, int size);
int vek_asianocr_is_blob_underline(const stt_asianlib* lib, void* result, int blob);
int vek_asianocr_get_blob_point_size(const stt_asianlib* lib, void* result, int blob);
int vek_asianocr_is_blob_italic(const stt_asianlib* lib, void* result, int blob);
int vek_asianocr_is_blob_dropcap(const stt_asianlib* lib, void* result, int blob);
int vek_asianocr_get_text_direction(const stt_asianlib* lib, void* result, int id);
int vek_asianocr_nb_languages(const stt_asianlib* lib, void* engine);
int vek_asianocr_get_nth_language(const stt_asianlib* lib, void* engine, int n);
int vek_asianocr_is_this_language_set(const stt_asianlib* lib, void* engine, int language);
int vek_asianocr_set_character_set(const stt_asianlib* lib, void* engine, int flag, const wchar_t* list);
int vek_asianocr_get_default_character_set(const stt_asianlib* lib, void* engine, int* flag, wchar_t* buffer, int size);
void vek_asianocr_set_text_direction(const stt_asianlib* lib, void* engine, int direction);
int vek_asianocr_set_prepro(const stt_asianlib* lib, const prepro_functions* table);
int vek_asianocr_set_vek_ressources(const stt_asianlib* lib, void* engine, const VEK_functions* table, void* first,
                                    void* second);
void vek_asianocr_redefine_malloc(const stt_asianlib* lib);
void vek_asianocr_redefine_realloc(const stt_asianlib* lib);
void vek_asianocr_redefine_free(const stt_asianlib* lib);
void vek_asianocr_redefine_aligned_malloc(const stt_asianlib* lib);
void vek_asianocr_redefine_aligned_free(const stt_asianlib* lib);
void vek_asianocr_redefine_gpu_malloc(const stt_asianlib* lib);
void vek_asianocr_redefine_gpu_free(const stt_asianlib* lib);
// The bundle's identification texts; none when it lacks the entry.
const char* vek_asianocr_get_version_number(const stt_asianlib* lib);
const char* vek_asianocr_get_branch_name(const stt_asianlib* lib);
const char* vek_asianocr_get_sha(const stt_asianlib* lib);

// Fills the segmentation's Asian reader table (vek_stages().asian) with readers over an
// interface-2 library; a table a host filled stays. Done once, when such an engine is attached.
void vek_asian_install_reader();
