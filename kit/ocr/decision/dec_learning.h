// Interactive learning: the record a host's display callback is shown while it decides a
// doubtful character, the queries and answers it makes through the engine's vek_lrn_ exports,
// and the calls of the display callback, one per display code.
#pragma once

#include "vek_page_records.h"

#include <cstdint>

struct stt_al;

// The host's answers for a character of the shown word.
enum DecAnswer : int32_t {
    DEC_ANSWER_DELETE = 2,   // the character goes away when the pass ends
    DEC_ANSWER_TYPED = 3,    // the character reads as the given text
    DEC_ANSWER_NEXT_LINE = 4,
    DEC_ANSWER_TEACH = 5,    // the character's shape reads as the given text
    DEC_ANSWER_BACK = 6,
    DEC_ANSWER_STOP = 7,
};

// The blob states the answers leave.
enum DecBlobState : int16_t {
    DEC_STATE_UNTOUCHED = 0,
    DEC_STATE_DECIDED = 1,
    DEC_STATE_TAUGHT = 2,
    DEC_STATE_TYPED = 3,
    DEC_STATE_DELETED = 4,
};

// The display callback's codes.
enum DecDisplay : int {
    DEC_DISPLAY_START = 1,
    DEC_DISPLAY_END = 2,
    DEC_DISPLAY_CLEAR_WORD = 3,
    DEC_DISPLAY_SHOW_WORD = 4,
    DEC_DISPLAY_SELECT = 5,
    DEC_DISPLAY_GET_ANSWER = 6,
    DEC_DISPLAY_CLEAR_TEXT = 7,
    DEC_DISPLAY_GET_CURSOR = 8,
    DEC_DISPLAY_MOVE = 9,
    DEC_DISPLAY_PRINT = 10,
    DEC_DISPLAY_END_OF_LINE = 11,
};

constexpr int DEC_MAX_TAUGHT_TEXT = 15;

struct stt_decdisplay {
    stt_al* al = nullptr;
    WordList* words = nullptr;
    BlobList* blobs = nullptr;
    int32_t word_index = -1;
    int32_t suspect = 0;
    int32_t value = 0;
    int32_t answer = 0;
    int32_t undo = 0;
};

// Top, left, bottom, right.
struct stt_decrect {
    int16_t top = 0, left = 0, bottom = 0, right = 0;
};

using vek_dec_display_t = int (*)(void* context, stt_decdisplay* display, int code, void* data);

int vek_fyx_lrn_get_suspect_index(void* display);
int vek_fyx_lrn_get_n_index(void* display);
void* vek_fyx_lrn_get_win_coords(void* display);
void* vek_fyx_lrn_get_coords(void* display, int n);
const uint16_t* vek_fyx_lrn_get_solution(void* display, int n);
int vek_fyx_lrn_set_solution(void* display, int n, const uint16_t* text, int value, int answer);
void* vek_fyx_lrn_get_bitmap_and_dim(void* display, uint16_t* width, uint16_t* height, int n);
int vek_fyx_lrn_is_undo_possible(void* display);
int vek_fyx_lrn_get_char(void* display, int n);

// One call of the display callback each; -1 when the callback answers negative.
int vek_dec_display_learning_init(void* context, vek_dec_display_t callback);
int vek_dec_display_learning_quit(void* context, vek_dec_display_t callback);
int vek_dec_display_learning_clearwbm(void* context, vek_dec_display_t callback);
int vek_dec_display_learning_printwbm(void* context, vek_dec_display_t callback, stt_decdisplay* display);
int vek_dec_display_learning_selrejbm(void* context, vek_dec_display_t callback, stt_decdisplay* display);
// 0 and the host's answer in `answer`, or -1.
int vek_dec_display_learning_getsolbm(void* context, vek_dec_display_t callback, stt_decdisplay* display,
                                      int* answer);
int vek_dec_display_learning_asciiclr(void* context, vek_dec_display_t callback, int from, int to);
int vek_dec_display_learning_asciigetpos(void* context, vek_dec_display_t callback, int* column, int* row);
int vek_dec_display_learning_asciimove(void* context, vek_dec_display_t callback, int before, int after);
int vek_dec_display_learning_asciiprint(void* context, vek_dec_display_t callback, const uint16_t* text);
int vek_dec_display_learning_asciieol(void* context, vek_dec_display_t callback);
