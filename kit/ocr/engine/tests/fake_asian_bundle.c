/* A stand-in Asian OCR bundle for tests: the version-1 entry points, one engine language, the
 * character-set entries and one version text. */
#include <stdlib.h>
#include <wchar.h>

static int engines = 0;
void* asian_ocr_initialize(const char* path) { (void)path; ++engines; return malloc(1); }
int asian_ocr_linesegment(void) { return 0; }
int asian_ocr_1line(void) { return 0; }
int asian_ocr_post(void) { return 0; }
int asian_ocr_post_last(void) { return 0; }
int asian_ocr_get_result(void) { return 0; }
int asian_ocr_exit(void* engine) { --engines; free(engine); return 0; }
int asian_get_lang_type(void* engine) { (void)engine; return 56; }
void* asian_ocr_create_clone(void* engine) { (void)engine; ++engines; return malloc(1); }
int asian_ocr_free_clone(void* clone) { --engines; free(clone); return 0; }
int asian_fake_live_engines(void) { return engines; }

static wchar_t last_list[64];
int asian_set_character_set(void* engine, int use_default, const wchar_t* list)
{
    (void)engine;
    if (use_default || !list)
        last_list[0] = 0;
    else
        wcsncpy(last_list, list, 63);
    return 0;
}
const wchar_t* asian_fake_last_list(void) { return last_list; }
int asian_get_default_character_set(void* engine, int flag, wchar_t* buffer, int size)
{
    (void)engine;
    (void)flag;
    if (size < 8)
        return -1;
    wcscpy(buffer, L"\u4E8C\u4E00 B A");
    return 0;
}
const char* asian_get_version_number(void) { return "asian 2.1"; }
