// Character texts of the languages: the alphabet each language writes with, the characters a
// recognition may output for a list of languages, and the label alphabets of the network
// models (label 0 a reject placeholder, the blank after the last character).
#pragma once

#include "text/Languages.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ocr {

enum E_CharacterSetType : int {
    CHARSET_WITH_SPACE = 0,
    CHARSET_WITH_SEPARATOR_AND_SPACE = 1,
    CHARSET_PLAIN = 2,
};

std::wstring get_latin_alphabet();
std::wstring get_arabic_or_farsi_alphabet(common::LanguageE language);
std::wstring get_vietnamese_alphabet();
std::wstring get_vietnamese_charset();
std::wstring get_schinese_alphabet();
std::wstring get_korean_alphabet();
std::wstring get_japanese_alphabet();

// Table order, not sorted, possibly with repeats; empty for a language without an alphabet.
std::wstring get_alphabet(common::LanguageE language);
std::wstring get_alphabet(const std::vector<common::LanguageE>& languages, int type);
// The weights are not used.
std::wstring get_alphabet(const std::vector<std::pair<common::LanguageE, float>>& languages, int type);
std::wstring get_charset(const std::vector<common::LanguageE>& languages, int type);

// The alphabet a Latin, Greek or Cyrillic letter belongs to (LATIN_ALPHABET, GREEK_ALPHABET,
// CYRILLIC_ALPHABET); UNKNOWN_ALPHABET for every other character (digits, punctuation,
// symbols, letters of other scripts).
common::AlphabetE letter_alphabet(wchar_t c);
// `characters` without the Latin, Greek and Cyrillic letters of an alphabet not in `alphabets`:
// a page of Latin languages keeps its digits, punctuation and symbols but no Cyrillic letter.
// No alphabet given: every character stays.
std::wstring keep_letters_of_alphabets(const std::wstring& characters, const std::vector<common::AlphabetE>& alphabets);

std::vector<std::string> get_utf8_alphabet(const std::wstring& alphabet);
std::map<std::string, int> get_utf8_target_labels(const std::vector<std::string>& labels);

// Label 0 of a model never is a training target, yet the decoders read it as the first
// character: it holds this placeholder, which stands for no character.
constexpr wchar_t kRejectPlaceholder = 0xFFFD;

// The label alphabet of a model for these characters: the placeholder, then the characters
// sorted without repeats, the space among them. The blank label comes after the last one.
std::wstring make_label_alphabet(const std::wstring& characters);
// Refuses (KitError) a label alphabet without the placeholder first, without a space, with a
// repeated character, or that does not give `network_outputs` = its length + 1.
void check_label_alphabet(const std::wstring& alphabet, int network_outputs);

} // namespace ocr
