/* A stand-in Asian OCR bundle of the second interface, for tests: it allocates through the
 * allocator hooks it was handed, remembers the pre-processing table, the engine functions and
 * the environment it is given around a reading, and reads any zone with ink as one line of one
 * word of two characters (U+4E2D, U+6587) that split the zone's box in two. No branch or revision
 * texts: those entries are optional. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

typedef void* (*malloc_fallback_t)(size_t);
typedef void (*free_fallback_t)(void*);
typedef void* (*malloc_hook_t)(uint64_t, malloc_fallback_t);
typedef void (*free_hook_t)(void*, free_fallback_t);
typedef int (*progress_t)(void* monitor, int phase, int step, int total);

static malloc_hook_t hook_malloc;
static free_hook_t hook_free;
static int hooks_received;
static int engines;
static void* prepro_copy[37]; /* the table is the caller's: copied, as the real bundle does */
static const void* prepro_table;
static const void* vek_table;
static void* env_now;
static void* env_at_read;
static double box_at_read[4];
static wchar_t last_list[64];

static void* take(size_t n)
{
    void* p = hook_malloc ? hook_malloc(n, malloc) : malloc(n);
    if (p)
        memset(p, 0, n);
    return p;
}
static void give(void* p)
{
    if (hook_free)
        hook_free(p, free);
    else
        free(p);
}

void asian_redefine_malloc(malloc_hook_t h) { hook_malloc = h; hooks_received += h != NULL; }
void asian_redefine_realloc(void* h) { hooks_received += h != NULL; }
void asian_redefine_free(free_hook_t h) { hook_free = h; hooks_received += h != NULL; }
void asian_redefine_aligned_malloc(void* h) { hooks_received += h != NULL; }
void asian_redefine_aligned_free(void* h) { hooks_received += h != NULL; }
void asian_redefine_gpu_malloc(void* h) { hooks_received += h != NULL; }
void asian_redefine_gpu_free(void* h) { hooks_received += h != NULL; }

typedef struct {
    int count;
    double box[2][4];
} result_t;

void* asian_create_ressources_manager(void) { return take(1); }
void asian_delete_ressources_manager(void* m) { give(m); }
void* asian_create_ocr_result(void) { return take(sizeof(result_t)); }
void asian_delete_ocr_result(void* r) { give(r); }
int asian_create_engine(void** engine, const char* description, const char* names, const char* other, int zero,
                        void* manager)
{
    (void)names;
    (void)other;
    (void)manager;
    if (!description || zero != 0 || !prepro_table)
        return -2;
    *engine = take(8);
    ++engines;
    return 0;
}
int asian_set_prepro(const void* table)
{
    if (!table)
        return -1;
    memcpy(prepro_copy, table, sizeof prepro_copy);
    prepro_table = prepro_copy;
    return 0;
}
int asian_set_vek_ressources(void* engine, const void* table, void* first, void* second)
{
    if (!engine || !table || first != second)
        return -3;
    vek_table = table;
    env_now = first;
    return 0;
}
int asian_read(void* engine, void* result, const uint8_t* image, int width, int height, int bpr, int type, int xdpi,
               int ydpi, double left, double right, double top, double bottom, progress_t progress, void* monitor,
               int from, int to)
{
    result_t* r = result;
    int i, any = 0;
    (void)type;
    (void)xdpi;
    (void)ydpi;
    if (!engine || !r || width <= 0 || height <= 0)
        return -1;
    env_at_read = env_now;
    box_at_read[0] = left, box_at_read[1] = right, box_at_read[2] = top, box_at_read[3] = bottom;
    for (i = 0; i < bpr * height; ++i)
        any |= image[i];
    r->count = any ? 2 : 0;
    for (i = 0; i < r->count; ++i) {
        const double half = (right - left + 1) / 2;
        r->box[i][0] = left + i * half;
        r->box[i][1] = left + (i + 1) * half - 1;
        r->box[i][2] = top;
        r->box[i][3] = bottom;
    }
    if (progress && monitor)
        progress(monitor, 1, to, to - from);
    return 0;
}
const char* asian_get_last_error(void* engine) { return engine ? "" : "no engine"; }
void asian_close(void* engine)
{
    --engines;
    give(engine);
}
int asian_clone_engine(void* engine, void** clone)
{
    if (!engine)
        return -1;
    *clone = take(8);
    ++engines;
    return 0;
}
int asian_get_first_page(void* result) { return result ? 0 : -1; }
int asian_get_first_text_zone(void* result, int page) { return result && page == 0 ? 0 : -1; }
int asian_get_first_line(void* result, int zone) { return zone == 0 && ((result_t*)result)->count ? 0 : -1; }
int asian_get_next_line(void* result, int line) { (void)result, (void)line; return -1; }
int asian_get_first_word(void* result, int line) { (void)result; return line == 0 ? 0 : -1; }
int asian_get_next_word(void* result, int word) { (void)result, (void)word; return -1; }
int asian_get_first_blob(void* result, int word) { return word == 0 && ((result_t*)result)->count ? 0 : -1; }
int asian_get_next_blob(void* result, int blob) { return blob + 1 < ((result_t*)result)->count ? blob + 1 : -1; }
int asian_get_next_alternate_blob(void* result, int blob) { (void)result, (void)blob; return -1; }
void asian_get_bbox_blob(void* result, int blob, double* box) { memcpy(box, ((result_t*)result)->box[blob], sizeof(double) * 4); }
int asian_get_blob_local_proba(void* result, int blob, double* p)
{
    (void)result;
    *p = blob == 0 ? 0.9 : 0.6;
    return 0;
}
int asian_get_blob_value(void* result, int blob, wchar_t* text, int size)
{
    (void)result;
    if (size < 2)
        return -1;
    text[0] = blob == 0 ? 0x4E2D : 0x6587;
    text[1] = 0;
    return 0;
}
int asian_is_blob_underlined(void* result, int blob) { (void)result, (void)blob; return 0; }
int asian_get_blob_point_size(void* result, int blob) { (void)result, (void)blob; return 12; }
int asian_is_blob_italic(void* result, int blob) { (void)result, (void)blob; return 0; }
int asian_is_blob_dropcap(void* result, int blob) { (void)result, (void)blob; return 0; }
int asian_which_text_direction(void* result, int id) { (void)result, (void)id; return 0; }
int asian_get_nb_languages(void* engine) { (void)engine; return 1; }
int asian_get_nth_language(void* engine, int n) { (void)engine; return n == 0 ? 56 : -1; }
int asian_set_character_set(void* engine, int use_default, const wchar_t* list)
{
    (void)engine;
    if (use_default || !list)
        last_list[0] = 0;
    else
        wcsncpy(last_list, list, 63);
    return 0;
}
int asian_get_default_character_set(void* engine, int* flag, wchar_t* buffer, int size)
{
    (void)engine;
    (void)flag;
    if (size < 8)
        return -1;
    wcscpy(buffer, L"\u4E8C\u4E00 B A");
    return 0;
}
void asian_set_text_direction(void* engine, int direction) { (void)engine, (void)direction; }
const char* asian_get_version_number(void) { return "asian 2.1"; }

/* What the tests ask of the stand-in. */
int asian_fake_live_engines(void) { return engines; }
int asian_fake_hooks_received(void) { return hooks_received; }
void* asian_fake_malloc_hook(void) { return (void*)hook_malloc; }
const void* asian_fake_prepro_table(void) { return prepro_table; }
const void* asian_fake_vek_table(void) { return vek_table; }
void* asian_fake_env_at_read(void) { return env_at_read; }
void* asian_fake_env_now(void) { return env_now; }
const double* asian_fake_box_at_read(void) { return box_at_read; }
const wchar_t* asian_fake_last_list(void) { return last_list; }
