// The engine's character-set and language catalogue, and the character-set calls of the Asian
// bundle that the catalogue and the character-set setting use.
#pragma once

#include <cstdint>

struct stt_infos;

extern "C" {
int vek_get_charset_lang_size(int64_t language);
int vek_get_charset_lang(int64_t language, int64_t capacity, uint16_t* buffer);
const char* vek_get_lexicon_lang(int64_t language);
const char* vek_get_alphabet_lang(int64_t alphabet);
// The OCR dictionary file of the languages' one alphabet: 0 with *file set; -1 for a missing
// argument; -2 when no dictionary reads languages[*index]; -3 when languages[*index] is of
// another alphabet than the languages before it (index may be null).
int vek_get_alphabet_langs(const int64_t* languages, int64_t count, const char** file, int64_t* index);
// Beyond the Latin alphabet, limits the environment's characters to those of the languages'
// sets (the Latin languages keep the engine's default characters): 0, -1 for a missing
// argument or languages of no single dictionary, -2 when a language has no character set, -4
// when the environment refuses the list.
int vek_set_limit_charset_langs(stt_infos* env, const int64_t* languages, int64_t count);
const char* vek_get_ocrtype(int64_t type);
int vekD_get_asiandic(int64_t language, const char** name);
int vekD_get_asiandic_v2(int64_t language, int64_t fast, const char** name);
int vekD_get_language_from_dic(const char* file, int* language, int* fast);
int vekD_get_arabicdic(const char** name);
int vekD_get_english_rnn_dic(const char** name);
int vek_get_langscript(int64_t language);
int vek_get_script_of_alphabet(int64_t alphabet);
int vek_alphabet_is_greek(int64_t alphabet);
int vek_alphabet_is_cyrillic(int64_t alphabet);
int vek_alphabet_is_hebrew(int64_t alphabet);
int vek_alphabet_is_latin(int64_t alphabet);
int vek_alphabet_with_schwa(int64_t alphabet);
int vek_get_default_charset_size_asian_or_full_roviv(stt_infos* env);
int vek_get_default_charset_asian_or_full_roviv(stt_infos* env, int64_t capacity, uint16_t* buffer);
const char* vek_get_version_number();
const char* vek_get_branch_name();
const char* vek_get_sha();
}

// Whether the environment has an Asian engine attached, and whether it reads through an attached
// recurrent-network engine (scripts 3 and 4).
void asian_or_only_roviv_loaded(const stt_infos* env, int* asianLoaded, int* rovivLoaded);

// The Asian bundle's character-set entries (a bundle without them answers -1) and its API
// version (1 for the second interface).
int vek_asian_get_asian_ocr_v2(void* library);
// The loaded bundle behind a library handle, or none.
void* vek_asian_get_asianlib(void* library);
int vek_asian_default_character_set(void* library, void* engine, bool useDefault, wchar_t* buffer, int size);
int vek_asian_set_character_set(void* library, void* engine, bool useDefault, const wchar_t* list);
