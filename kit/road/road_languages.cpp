#include "road_languages.h"

#include <algorithm>

namespace road {

const KitLanguage* kit_language(common::LanguageE language)
{
    for (const KitLanguage& l : kKitLanguages)
        if (l.language == language)
            return &l;
    return nullptr;
}

const KitLanguage* kit_language_named(std::string_view code)
{
    for (const KitLanguage& l : kKitLanguages)
        if (code == l.code)
            return &l;
    return nullptr;
}

std::vector<int64_t> engine_numbers(const std::vector<common::LanguageE>& languages)
{
    std::vector<int64_t> numbers;
    for (const common::LanguageE l : languages)
        numbers.push_back(engine_number(l));
    return numbers;
}

namespace {

Script script_of(common::LanguageE language)
{
    const KitLanguage* l = kit_language(language);
    return l ? l->script : Script::Latin; // the engine reads the other languages with its Latin dictionary
}

} // namespace

ScriptOf script_of(const std::vector<common::LanguageE>& languages)
{
    if (languages.empty())
        return {Script::Latin, 0};
    const Script first = script_of(languages.front());
    for (size_t i = 1; i < languages.size(); ++i)
        if (script_of(languages[i]) != first)
            return {std::nullopt, i};
    return {first, 0};
}

const char* dictionary_of(Script script)
{
    switch (script) {
    case Script::Greek: return "greek.ocr";
    case Script::Cyrillic: return "cyrillic.ocr";
    case Script::Latin: break;
    }
    return "latin.ocr";
}

int classic_alphabet_of(Script script)
{
    constexpr int kLatin = 1, kGreek = 2, kCyrillic = 3;
    switch (script) {
    case Script::Greek: return kGreek;
    case Script::Cyrillic: return kCyrillic;
    case Script::Latin: break;
    }
    return kLatin;
}

const char* script_name(Script script)
{
    switch (script) {
    case Script::Greek: return "greek";
    case Script::Cyrillic: return "cyrillic";
    case Script::Latin: break;
    }
    return "latin";
}

std::array<const char*, 2> models_of(Script script)
{
    switch (script) {
    case Script::Greek: return {"greek.rnn", "lgc.rnn"};
    case Script::Cyrillic: return {"cyrillic.rnn", "lgc.rnn"};
    case Script::Latin: break;
    }
    return {"latin.rnn", "lgc.rnn"};
}

const char* receipt_model_of(Script script) { return script == Script::Latin ? "receipt.rnn" : nullptr; }

std::vector<int> page_alphabets(const std::vector<common::LanguageE>& languages, bool camera_picture)
{
    std::vector<int> alphabets{common::LATIN_ALPHABET};
    if (!camera_picture)
        alphabets.push_back(common::GREEK_ALPHABET);
    for (const common::LanguageE l : languages) {
        const Script s = script_of(l);
        const int a = s == Script::Greek ? common::GREEK_ALPHABET
                                         : s == Script::Cyrillic ? common::CYRILLIC_ALPHABET : common::LATIN_ALPHABET;
        if (std::find(alphabets.begin(), alphabets.end(), a) == alphabets.end())
            alphabets.push_back(a);
    }
    return alphabets;
}

} // namespace road
