// The lexicon environment of one engine: the lexicons the decision consults, in the order they
// were added (the first is the master), and the word-rule record whose weights their "$FLEX$"
// words set. The environment does not own its lexicons; it owns its rule record. It is read by
// the decision's line jobs at once and written only outside recognition.
#pragma once

#include "dec_rules.h"

#include <cstdint>

constexpr int LEXENV_MAX_LEXICONS = 31;
constexpr int LEX_LANGUAGE_COUNT = 175;
constexpr int LEX_ENGLISH = 1;
constexpr int LEX_HEBREW = 79;
constexpr int LEX_MALTESE = 116;
constexpr int LEX_MAX_WORD = 1024;
constexpr int LEX_NOT_FOUND_WEIGHT = 255;

struct stt_lexenv {
    int16_t count = 0;
    void* lexicons[LEXENV_MAX_LEXICONS] = {};
    stt_regex* rules = nullptr;
};

stt_lexenv* vek_lex_set_env(void* lexicon);
int vek_lex_add_env(stt_lexenv* env, void* lexicon);
int vek_lex_free_env(stt_lexenv* env);
int vek_lex_clone_env(const stt_lexenv* source, stt_lexenv** out);
int vek_lex_update_regex(void* lexicon, stt_regex* rules);

// The matched length (> 0), 0 when not found, -1 on error; weight 0..255 (255 not found), kind
// 1 for the lexicon's kind 2 else 0, language the identifier of the lexicon that had it.
int vek_lex_find(const stt_lexenv* env, uint16_t* word, int* weight, int* kind, int* language);
int vek_lex_find_i(const stt_lexenv* env, uint16_t* word, int length, int* kind, int* language);
int vek_lex_find_utf8(const stt_lexenv* env, uint16_t* word, int length, int* kind, int* language);
// 1 when a lexicon of the environment holds the word spelled as it is, its case included (the
// lexicons' rules take a capitalised word for its small one), 0 when none does, -1 on error.
int vek_lex_find_as_spelled(const stt_lexenv* env, const uint16_t* word, int length);
int vek_lex_master_language(const stt_lexenv* env);
void vek_lex_find_next(const stt_lexenv* env, const uint16_t* prefix, int max, int* count, uint16_t* chars);
int vek_lex_get_all_languages(const stt_lexenv* env, int* ids, int size);
int vek_lex_is_loaded(const stt_lexenv* env);
// The matching rule (its weight in `weight`), 0 when none matches or its weight is 0, -1 when
// the scanner failed.
int vek_lex_regex_flex_match(const uint16_t* word, const stt_lexenv* env, int* weight);
int vek_lex_matchRegExp(const stt_lexenv* env, const uint16_t* word, int length, char* out);
int vek_lex_matchRegExp1(const stt_lexenv* env, const char* text, char* out);
const char* vek_lex_lang(int language);

// The weight of a lexicon match of `length` characters.
int vek_lex_weight_of_length(int length);

// UTF-8 of 16-bit code units (one to three bytes each).
int vek_encode_utf8(uint16_t code, char* out);
int vek_decode_utf8(const char* in, uint16_t* code);
// Encodes up to `length` units, stopping at a 0 unit; `out` needs 3 bytes a unit and one more.
void vek_lex_encode_utf8(const uint16_t* codes, int length, char* out);
int vek_lex_replace_i(char* text);
