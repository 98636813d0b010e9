/* A stand-in Asian OCR bundle for tests: the version-1 entry points, one engine language. */
#include <stdlib.h>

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
