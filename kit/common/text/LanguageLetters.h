// The characters the engine reads in each language's text, by the language's identifier
// (Languages.h): a common part (digits, the Latin letters, marks and signs) and the letters the
// language adds. The classic engine limits its shapes to them; the re-reading weighs a letter
// outside them against the reader's word. Constant tables; nothing here keeps state.
#pragma once

#include <string>
#include <vector>

namespace common
{

// The identifier of the automatic choice among the alphabets.
constexpr int AUTOMATIC_LANGUAGE = 14;
// The identifiers below this one are the catalogue's.
constexpr int LANGUAGE_CATALOGUE_SIZE = 175;

// Languages read in a set of their own (Arabic, Farsi, Thai, Vietnamese): none is listed here.
bool language_set_is_empty(int language);
// Languages whose characters an Asian engine gives (Japanese, Korean, the two Chineses).
bool language_set_is_asian(int language);

// The pieces of the language's set in order; false for an identifier outside the catalogue
// (the common part is still given). The automatic choice holds the Hebrew, Greek and Russian
// letters.
bool language_set_pieces(int language, std::vector<const char16_t*>& out);

// The letters of `text` in the alphabet of one of `languages` (that of the letters a language
// adds, Latin where it adds none) that none of their sets holds: å in German, ї in Russian (old
// print's long s is an s). A
// word of another alphabet (a Greek quotation in a German book) is no letter misread and is not
// counted. None when a language's set is not listed (empty, Asian, the automatic choice or
// outside the catalogue): its text may hold any letter.
int count_letters_foreign_to(const std::u16string& text, const std::vector<int>& languages);
// The characters of the languages' sets, each once, in their sets' order; empty when a language's
// set is not listed (as for count_letters_foreign_to).
std::u16string characters_of_languages(const std::vector<int>& languages);
// Whether `text` holds a letter of an alphabet none of `languages` is written in (Greek on a
// German page, Latin on a Russian one); false when a language's set is not listed.
bool holds_letters_of_other_alphabets(const std::u16string& text, const std::vector<int>& languages);

} // namespace common
