// The languages the kit reads with an OCR dictionary of their alphabet and a lexicon of their own,
// named by the kit's language table (common::LanguageE, whose values are the OCR engine's language
// numbers), and what each brings with it: its three-letter code, its lexicon file, its script, and
// from the script the OCR dictionary, the recurrent models and the alphabets the recurrent reader
// may write.
#pragma once

#include "text/Languages.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace road {

enum class Script { Latin, Greek, Cyrillic };

struct KitLanguage {
    common::LanguageE language;
    const char* code;    // as users name it (ISO 639-2): "eng"
    const char* lexicon; // the lexicon file of the resources' lexicons folder
    Script script;
};

inline constexpr std::array kKitLanguages = {
    KitLanguage{common::ENGLISH, "eng", "eng.zlex", Script::Latin},
    KitLanguage{common::FRENCH, "fra", "frn.zlex", Script::Latin},
    KitLanguage{common::GERMAN, "deu", "grm.zlex", Script::Latin},
    KitLanguage{common::SPANISH, "spa", "spn.zlex", Script::Latin},
    KitLanguage{common::ITALIAN, "ita", "itl.zlex", Script::Latin},
    KitLanguage{common::PORTUGUESE, "por", "prt.zlex", Script::Latin},
    KitLanguage{common::DUTCH, "nld", "dut.zlex", Script::Latin},
    KitLanguage{common::SWEDISH, "swe", "swd.zlex", Script::Latin},
    KitLanguage{common::GREEK, "ell", "grk.zlex", Script::Greek},
    KitLanguage{common::RUSSIAN, "rus", "rus.zlex", Script::Cyrillic},
};
static_assert(kKitLanguages.size() == 10);

// Null for a language the kit does not read with its own dictionary and lexicon.
const KitLanguage* kit_language(common::LanguageE language);
const KitLanguage* kit_language_named(std::string_view code);
// The OCR engine's number of a language (its common::LanguageE value).
inline int64_t engine_number(common::LanguageE language) { return int64_t(language); }
std::vector<int64_t> engine_numbers(const std::vector<common::LanguageE>& languages);

// The one script of the languages, or where two of them differ the index of the first language
// of another script than the first's (`other`); a list of none is Latin.
struct ScriptOf {
    std::optional<Script> script;
    size_t other = 0;
};
ScriptOf script_of(const std::vector<common::LanguageE>& languages);

// The OCR dictionary of a script ("latin.ocr", "greek.ocr", "cyrillic.ocr").
const char* dictionary_of(Script script);
// The engine's classic alphabet code of a script, as the script-and-orientation engine answers
// it (1 Latin, 2 Greek, 3 Cyrillic).
int classic_alphabet_of(Script script);
// The recurrent models that read a script, the script's own first, else the one of Latin, Greek
// and Cyrillic together ("latin.rnn", "lgc.rnn").
std::array<const char*, 2> models_of(Script script);
// The line model of receipt print read beside the script's where a page's lines read surer with
// it ("receipt.rnn", of the combined model's alphabet and learnt from Latin receipts); null for a
// script it was not made for.
const char* receipt_model_of(Script script);
const char* script_name(Script script); // "latin", "greek", "cyrillic"

// The alphabets (the kit's common::AlphabetE values) the recurrent reader writes the letters of:
// those of the languages, and Latin ones always (Greek and Russian text carries Latin names and
// terms). A scan's Latin text may quote Greek (learned books do; a Greek look-alike letter inside
// a Latin word is folded after the reading); a camera's small soft letters are read as Greek far
// more often than Greek is quoted, so its Greek needs the language. Digits, punctuation and
// symbols stay.
std::vector<int> page_alphabets(const std::vector<common::LanguageE>& languages, bool camera_picture);

} // namespace road
