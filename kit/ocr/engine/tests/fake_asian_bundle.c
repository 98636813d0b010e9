/* A stand-in Asian OCR bundle of the first interface, for tests. Its "reading" is plain geometry:
 * the zone's ink rows make one line (layout 2 when asked for it), each run of ink columns in it is
 * one character (over gaps of fewer than 6 columns, with a row of margin below) whose candidates are the GBK codes of U+4E2D and of the fullwidth A, and whose
 * score is its width times 1000, so that a slanted stroke reads worse than an upright one. Images
 * are 1-bit, black set, the leftmost pixel in the high bit, rows of width / 8 bytes. Built a second
 * time without asian_ocr_free_clone (ASIAN_FAKE_INCOMPLETE). */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
    int32_t left, top, right, bottom;
    uint8_t reserved16, flags;
    int8_t ncand;
    uint8_t reserved19;
    uint16_t cand[5];
    uint16_t reserved30;
    int32_t score[5];
} element;

enum { MAX_ELEMENTS = 256, GAP = 6 };
typedef struct {
    int lines;
    int count;
    element e[MAX_ELEMENTS];
} engine_t;

static int engines = 0;
static int segment_answer = 0; /* what asian_ocr_linesegment answers besides its work */
static int readings = 0;

int asian_ocr_initialize(void** engine, const char* path)
{
    (void)path;
    *engine = calloc(1, sizeof(engine_t));
    ++engines;
    return 0;
}

static int ink(const uint8_t* image, int bpr, int x, int y) { return (image[y * bpr + (x >> 3)] >> (7 - (x & 7))) & 1; }

int asian_ocr_linesegment(void* engine, int* htype, const uint8_t* image, int width, int height, int left, int top,
                          int right, int bottom, uint16_t resolution, int* lines)
{
    engine_t* e = engine;
    const int bpr = width / 8;
    int y0 = -1, y1 = -1, x, y, run = -1;
    (void)resolution;
    ++readings;
    e->count = 0;
    e->lines = 0;
    *lines = 0;
    if (segment_answer)
        return segment_answer;
    if (right >= width)
        right = width - 1;
    if (bottom >= height)
        bottom = height - 1;
    for (y = top; y <= bottom; ++y)
        for (x = left; x <= right; ++x)
            if (ink(image, bpr, x, y)) {
                if (y0 < 0)
                    y0 = y;
                y1 = y;
            }
    if (y0 < 0)
        return 5;
    for (x = left; x <= right + 1; ++x) {
        int column = 0, gap = 0, g;
        if (x <= right)
            for (y = y0; y <= y1; ++y)
                column |= ink(image, bpr, x, y);
        if (column && run < 0)
            run = x;
        /* A character goes on over gaps narrower than GAP columns. */
        for (g = 0; !column && g < GAP && x + g <= right; ++g)
            for (y = y0; y <= y1; ++y)
                gap |= ink(image, bpr, x + g, y);
        if (!column && !gap && run >= 0 && e->count < MAX_ELEMENTS) {
            element* c = &e->e[e->count++];
            memset(c, 0, sizeof *c);
            c->left = run;
            c->right = x - 1;
            c->top = y0;
            c->bottom = y1 + 1 < height ? y1 + 1 : y1; /* a row of margin below the ink */
            c->ncand = 2;
            c->cand[0] = 0xD6D0; /* U+4E2D in GBK */
            c->cand[1] = 0xA3C1; /* fullwidth A */
            c->score[0] = (x - run) * 1000;
            c->score[1] = (x - run) * 4096 * 2;
            c->flags = 4; /* each character a word */
            run = -1;
        }
    }
    if (e->count)
        e->e[e->count - 1].flags |= 2;
    e->lines = 1;
    *lines = 1;
    (void)htype;
    return 0;
}
int asian_ocr_1line(void* engine, uint16_t line) { return engine && line == 0 ? 0 : 1; }
int asian_ocr_post(void* engine, int type) { return engine && type == 3 ? 0 : 1; }
int asian_ocr_post_last(void* engine, int type) { return engine && type == 3 ? 0 : 1; }
int asian_ocr_get_result(void* engine, int capacity, int* count, element* results)
{
    engine_t* e = engine;
    int n = e->count < capacity ? e->count : capacity;
    memcpy(results, e->e, (size_t)n * sizeof(element));
    *count = n;
    return 0;
}
int asian_ocr_exit(void* engine)
{
    --engines;
    free(engine);
    return 0;
}
int asian_get_lang_type(void* engine)
{
    (void)engine;
    return 1; /* simplified Chinese */
}
int asian_ocr_create_clone(void* engine, void** clone)
{
    (void)engine;
    *clone = calloc(1, sizeof(engine_t));
    ++engines;
    return 0;
}
#ifndef ASIAN_FAKE_INCOMPLETE
int asian_ocr_free_clone(void* clone)
{
    --engines;
    free(clone);
    return 0;
}
#endif

/* What the tests ask of the stand-in. */
int asian_fake_live_engines(void) { return engines; }
int asian_fake_readings(void) { return readings; }
void asian_fake_set_segment_answer(int answer) { segment_answer = answer; }
