/* The recurrent-network engine's flat interface: engines made from model documents, reads of
 * pages, zones and single lines, and walkers over the results. Every call with a status returns
 * 0 or a negative code and keeps the failure text for roviv_get_last_error. */
#ifndef QUNE_ROVIV_H
#define QUNE_ROVIV_H

#include <stddef.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct roviv_engine roviv_engine;
typedef struct roviv_ocr_result roviv_ocr_result;
typedef struct roviv_ressources_manager roviv_ressources_manager;
typedef struct roviv_box {
    double left, right, top, bottom;
} roviv_box;
typedef int (*roviv_progress_callback)(void* context, int phase, int current, int end);

int roviv_set_prepro(const void* prepro_table);
roviv_ressources_manager* roviv_create_ressources_manager(void);
void roviv_delete_ressources_manager(roviv_ressources_manager* manager);
int roviv_create_engine(roviv_engine** out, const char* model, const char* const* first_path,
    const char* const* last_path, roviv_ressources_manager* manager);
int roviv_clone_engine(roviv_engine* source, roviv_engine** out);
void roviv_close(roviv_engine* engine);
const char* roviv_get_last_error(roviv_engine* engine);
roviv_ocr_result* roviv_create_ocr_result(void);
void roviv_delete_ocr_result(roviv_ocr_result* result);

int roviv_set_vek_ressources(roviv_engine* engine, const void* vek_functions, void* first_env, void* second_env);
int roviv_set_font_metrics(roviv_engine* engine, const void* shared_font_metrics);
int roviv_set_vek_engine_reprocessing(roviv_engine* engine, void* vek_env, void* vek_functions);
int roviv_set_latin_reprocessing(roviv_engine* engine, int on);
int roviv_has_latin_reprocessing(roviv_engine* engine);
void roviv_set_debug_log_directory(roviv_engine* engine, const char* folder);
int roviv_set_debug_mode(roviv_engine* engine, int on);
int roviv_set_languages(roviv_engine* engine, const int* languages, int count);
/* Gives a language its lexicon file (a path, or a name searched in the engine's folders). The
 * languages set afterwards with roviv_set_languages that have a lexicon are read through the
 * lexicon-constrained beam; without languages lines are read along the best path. */
int roviv_set_lexicon_file(roviv_engine* engine, int language, const char* path);
/* 1 where a lexicon of the languages set holds the word (NUL-terminated) as it is spelled, 0 where
 * none does or there are none, a negative status for a bad argument or an engine without lexicons. */
int roviv_knows_word(roviv_engine* engine, const wchar_t* word);
/* The key and initialisation vector, 16 bytes each, of enciphered (".bin") network and weights
 * files, for every engine created afterwards in the process. Unset by default (enciphered files
 * are then refused); both null unsets them. */
int roviv_set_model_cipher_key(const unsigned char* key, const unsigned char* iv);
int roviv_get_nb_languages(roviv_engine* engine);
int roviv_get_nth_language(roviv_engine* engine, int n);
int roviv_set_despeckle_parameters(roviv_engine* engine, int min_distance, int max_pixels);
int roviv_set_character_set(roviv_engine* engine, const wchar_t* characters);
int roviv_get_default_character_set(roviv_engine* engine, wchar_t* buffer, int bytes);
/* Letters of the Latin (5), Greek (7) and Cyrillic (8) alphabets not among `alphabets` are not
 * read: their share goes to the allowed letter drawn alike ("е" to "e"), else to none. Digits,
 * punctuation and symbols stay. Count 0: every character of the model is read. Replaces the
 * character set. */
int roviv_set_page_alphabets(roviv_engine* engine, const int* alphabets, int count);
/* On (1): the lines are a camera's small soft letters, and the lexicon search charges a character
 * read outside the lexicons as much as leaving a word halfway; off (0), the default: as a scan's.
 * 2: a scan's faint letters read as a camera's picture: the lexicon search is a camera's, and
 * heavy ink is thinned as on a scan (a camera's capture, 1, is never thinned). */
int roviv_set_camera_lines(roviv_engine* engine, int on);
/* On (1): each word of a line read alone (roviv_read_one_line) is made one alphabet where it was
 * read in two, its letters drawn alike in the Latin, Greek and Cyrillic alphabets made those of
 * the alphabet its other letters, the line and the languages name ("ΤeX" read with a Greek Tau is
 * "TeX"); off (0), the default: the words as read, for a caller that folds them its own way. */
int roviv_set_one_alphabet_words(roviv_engine* engine, int on);
/* The next page reads (roviv_read) read only the lines whose box meets one of `regions` (in the
 * pixels of the picture read), a line of drop capitals and the line after it always; the other
 * lines are left out of the result. Count 0 (the default): every line is read. A region with no
 * area (right <= left or bottom <= top) is refused. */
int roviv_set_line_regions(roviv_engine* engine, const roviv_box* regions, int count);

int roviv_read(roviv_engine* engine, roviv_ocr_result* result, unsigned char* binary, unsigned char* other, int width,
    int height, int binary_row_bytes, int other_type, int x_res, int y_res, const roviv_box* zone,
    roviv_progress_callback callback, void* context, int start, int end);
int roviv_read_one_line(roviv_engine* engine, roviv_ocr_result* result, unsigned char* binary, unsigned char* grey,
    int width, int height, int binary_row_bytes, int x_res, int y_res, const roviv_box* zone,
    roviv_progress_callback callback, void* context, int start, int end);
/* The same for a line picture the caller gave paper of its own: `paper_above` and `paper_below`
 * rows of white above and below the line's own rows, which are no part of the paper the line's ink
 * is found against (a picture's own white rows are). Counts 0 read as roviv_read_one_line. */
int roviv_read_one_line_on_paper(roviv_engine* engine, roviv_ocr_result* result, unsigned char* binary,
    unsigned char* grey, int width, int height, int binary_row_bytes, int x_res, int y_res, int paper_above,
    int paper_below);
/* The label probabilities the network gave the last line read alone (roviv_read_one_line) as the
 * lexicon search took them: frames after frames of *labels values, the last the blank, the others
 * the characters of `alphabet` in order. Returns their count (frames times labels; 0 when that read
 * gave no network output), and writes them only where `room` holds them all; the alphabet
 * (NUL-terminated) only where `capacity` characters hold it. A negative status for a bad argument. */
int roviv_get_line_activations(roviv_engine* engine, float* out, int room, int* labels, wchar_t* alphabet,
    int capacity);
int roviv_read_from_file(roviv_engine* engine, roviv_ocr_result* result, const char* path,
    roviv_progress_callback callback, void* context, int start, int end);

int roviv_get_first_page(roviv_ocr_result* result);
int roviv_get_next_page(roviv_ocr_result* result, int page);
int roviv_get_first_text_zone(roviv_ocr_result* result, int page);
int roviv_get_next_text_zone(roviv_ocr_result* result, int zone);
int roviv_get_first_line(roviv_ocr_result* result, int zone);
int roviv_get_next_line(roviv_ocr_result* result, int line);
int roviv_get_next_alternate_line(roviv_ocr_result* result, int line);
int roviv_get_first_word(roviv_ocr_result* result, int line);
int roviv_get_next_word(roviv_ocr_result* result, int word);
int roviv_get_next_alternate_word(roviv_ocr_result* result, int word);
int roviv_get_first_blob(roviv_ocr_result* result, int word);
int roviv_get_next_blob(roviv_ocr_result* result, int blob);
int roviv_get_next_alternate_blob(roviv_ocr_result* result, int blob);

int roviv_get_bbox_page(roviv_ocr_result* result, int page, roviv_box* out);
int roviv_get_bbox_line(roviv_ocr_result* result, int line, roviv_box* out);
int roviv_get_bbox_word(roviv_ocr_result* result, int word, roviv_box* out);
int roviv_get_bbox_blob(roviv_ocr_result* result, int blob, roviv_box* out);
int roviv_get_blob_value(roviv_ocr_result* result, int blob, wchar_t* buffer, int capacity);
int roviv_get_blob_local_proba(roviv_ocr_result* result, int blob, double* out);
int roviv_get_blob_global_proba(roviv_ocr_result* result, int blob, double* out);
int roviv_is_blob_underlined(roviv_ocr_result* result, int blob);
int roviv_is_blob_dropcap(roviv_ocr_result* result, int blob);
int roviv_is_blob_italic(roviv_ocr_result* result, int blob);
int roviv_is_blob_bold(roviv_ocr_result* result, int blob);
int roviv_get_blob_point_size(roviv_ocr_result* result, int blob);
int roviv_get_blob_streching_factor(roviv_ocr_result* result, int blob);
int roviv_is_word_in_dictionary(roviv_ocr_result* result, int word);
int roviv_get_blob_text_direction(roviv_ocr_result* result, int blob);
int roviv_get_blob_font_name(roviv_ocr_result* result, int blob, char* buffer, int capacity);

#ifdef __cplusplus
}
#endif

#endif
