// Character classes the decision asks about: digits, letters by case, symbols. The reject
// code 31 counts as a symbol; code 1 (the stroke glyph that may be I, l or 1) is a letter of
// either case.
#pragma once

#include <cstdint>

constexpr uint16_t DEC_REJECT = 31;
constexpr uint16_t DEC_STROKE = 1;
constexpr int DEC_CHARSET_EXTENT = 10144; // the extent of the page's permitted-character arrays

// True when the permitted characters (null: all are) hold c.
bool dec_permitted(const uint8_t* charset, uint16_t c);

bool dec_is_digit(uint16_t c);
bool dec_is_capital(uint16_t c);
bool dec_is_small(uint16_t c);
bool dec_is_letter(uint16_t c);
bool dec_is_symbol(uint16_t c);
// The other case of a letter whose small and capital forms have one shape and differ only in
// size (o and O, s and S, ç and Ç, κ and Κ, т and Т), 0 for any other character.
uint16_t dec_case_twin(uint16_t c);
// A case twin whose height tells its case beside the line's small letters: no accent on either
// form (the plain Latin, Greek and Cyrillic ones).
bool dec_twin_heights_compare(uint16_t c);

// Whole zero-terminated texts: true when not empty and every character is of the class.
bool dec_text_is_digit(const uint16_t* text);
bool dec_text_is_symbol(const uint16_t* text);
bool dec_text_is_capital(const uint16_t* text);
bool dec_text_is_small(const uint16_t* text);
