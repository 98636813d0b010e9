#include "alphabets.h"
#include "rnn_error.h"

#include "base/Utf8.h"
#include "base/basic_exception.h"
#include "base/resource_paths.h"
#include "text/CharacterSet.h"
#include "text/Vietnamese.h"

#include <boost/filesystem/fstream.hpp>

#include <algorithm>
#include <initializer_list>

namespace ocr {

namespace {

// Code points and inclusive ranges, read in order.
struct Span {
    wchar_t first, last;
    Span(wchar_t c) : first(c), last(c) {} // NOLINT: single code points are written bare
    Span(wchar_t a, wchar_t b) : first(a), last(b) {}
};

std::wstring expand(std::initializer_list<Span> spans)
{
    std::wstring out;
    for (const Span& s : spans)
        for (wchar_t c = s.first; c <= s.last; ++c)
            out.push_back(c);
    return out;
}

const std::wstring& german()
{
    static const auto t = expand({0xC4, 0xD6, 0xDC, 0xDF, 0xE4, 0xF6, 0xFC, 0x201E, 0x2018, 0x201C});
    return t;
}
const std::wstring& french()
{
    static const auto t = expand({0xC0, 0xC2, {0xC6, 0xCB}, 0xCE, 0xCF, 0xD4, 0xD9, 0xDB, 0xDC, 0xE0, 0xE2, {0xE6, 0xEB},
                                  0xEE, 0xEF, 0xF4, 0xF9, 0xFB, 0xFC, 0x152, 0x153});
    return t;
}
const std::wstring& spanish()
{
    static const auto t = expand({0xC1, 0xC9, 0xCD, 0xD1, 0xD3, 0xDA, 0xDC, 0xE1, 0xE9, 0xED, 0xF1, 0xF3, 0xFA, 0xFC,
                                  0xA1, 0xBF, 0xAA, 0xBA});
    return t;
}
const std::wstring& italian()
{
    static const auto t = expand({0xC0, 0xC8, 0xC9, 0xCC, 0xD2, 0xD9, 0xE0, {0xE7, 0xE9}, 0xEC, 0xF2, 0xF9});
    return t;
}
const std::wstring& dutch()
{
    static const auto t = expand({{0xE0, 0xE2}, {0xE8, 0xEB}, 0xED, 0xEF, 0xEE, 0xF3, 0xF4, 0xF6, 0xF9, 0xFB, 0xFC, 0xE7});
    return t;
}
const std::wstring& portuguese()
{
    static const auto t = expand({{0xC0, 0xC3}, 0xC7, 0xC9, 0xCA, 0xCD, {0xD3, 0xD5}, 0xDA, 0xDC, {0xE0, 0xE3}, 0xE7, 0xE9,
                                  0xEA, 0xED, {0xF3, 0xF5}, 0xFA, 0xFC, 0xAA, 0xBA});
    return t;
}
const std::wstring& greek()
{
    static const auto t = expand({0x386, {0x388, 0x38A}, 0x38C, {0x38E, 0x3A1}, {0x3A3, 0x3CE}, 0x3D0, 0x3D5, {0x3F8, 0x3FA}});
    return t;
}
const std::wstring& luxemb()
{
    static const auto t = expand({0xC0, 0xC2, 0xC4, {0xC7, 0xCF}, 0xD4, 0xD6, 0xD9, 0xDB, 0xDC, 0xE0, 0xE2, 0xE4,
                                  {0xE7, 0xEB}, 0xEE, 0xEF, 0xF4, 0xF6, 0xF9, 0xFB, 0xFC});
    return t;
}
const std::wstring& cyrillic()
{
    static const auto t = expand({{0x401, 0x40C}, {0x40E, 0x44F}, {0x451, 0x45C}, 0x45E, 0x45F, {0x490, 0x493}, 0x496,
                                  0x497, {0x49A, 0x49D}, 0x4A2, 0x4A3, {0x4AE, 0x4B3}, {0x4B8, 0x4BB}, 0x4D8, 0x4D9,
                                  0x4E8, 0x4E9});
    return t;
}
const std::wstring& afrikaans()
{
    static const auto t = expand({0xC1, {0xC9, 0xCB}, 0xCF, 0xD3, 0xE1, {0xE9, 0xEB}, 0xEF, 0xF3});
    return t;
}
const std::wstring& corse()
{
    static const auto t = expand({0xC0, 0xC8, 0xCC, 0xD2, 0xD9, 0xE0, 0xE8, 0xEC, 0xF2, 0xF9});
    return t;
}
const std::wstring& frisian()
{
    static const auto t = expand({0xC2, 0xCA, 0xCB, 0xD4, 0xDA, 0xDB, 0xE2, 0xEA, 0xEB, 0xF4, 0xFA, 0xFB});
    return t;
}
const std::wstring& sardinian()
{
    static const auto t = expand({0xC0, 0xC8, 0xC9, 0xCC, 0xCD, 0xD2, 0xD3, 0xD9, 0xDA, 0xE0, 0xE8, 0xE9, 0xEC, 0xED,
                                  0xF2, 0xF3, 0xF9, 0xFA});
    return t;
}
const std::wstring& hebrew()
{
    static const auto t = expand({{0x5D0, 0x5EA}, {0x5F0, 0x5F2}});
    return t;
}
const std::wstring& swiss_german()
{
    static const auto t = expand({0xC4, 0xD6, 0xDC, 0xDF, 0xE4, 0xF6, 0xFC});
    return t;
}
const std::wstring& thai()
{
    static const auto t = expand({0xE01, 0xE02, 0xE04, {0xE06, 0xE25}, {0xE27, 0xE39}, {0xE40, 0xE44}, {0xE47, 0xE4C},
                                  {0xE50, 0xE59}, 0xE3F, 0xE46});
    return t;
}
const std::wstring& vietnamese_consonants()
{
    static const auto t = expand({{0x42, 0x44}, 0x110, 0x47, 0x48, {0x4B, 0x4E}, {0x50, 0x54}, 0x56, 0x58, {0x62, 0x64},
                                  0x111, 0x67, 0x68, {0x6B, 0x6E}, {0x70, 0x74}, 0x76, 0x78});
    return t;
}
const std::wstring& vietnamese_vowels()
{
    static const auto t = expand({0x41, 0x102, 0xC2, 0x45, 0xCA, 0x49, 0x4F, 0xD4, 0x1A0, 0x55, 0x1AF, 0x59, 0x61, 0x103,
                                  0xE2, 0x65, 0xEA, 0x69, 0x6F, 0xF4, 0x1A1, 0x75, 0x1B0, 0x79});
    return t;
}
const std::wstring& vietnamese_tone_marks()
{
    static const auto t = expand({0x300, 0x301, 0x303, 0x309, 0x323});
    return t;
}

std::wstring read_character_list(const char* folder, const char* file)
{
    const auto path = common::TestDatasStaticPath::get_resources("DUVIZAZivezo") / folder / file;
    boost::filesystem::ifstream in(path, std::ios::binary);
    if (!in)
        throw common::KitError("cannot open the character list " + path.string());
    std::wstring out;
    std::string line;
    while (std::getline(in, line))
        out += common::decode_utf8(line);
    return out;
}

std::wstring sorted_and_decorated(std::wstring text, int type)
{
    std::sort(text.begin(), text.end());
    text.erase(std::unique(text.begin(), text.end()), text.end());
    if (type == CHARSET_WITH_SEPARATOR_AND_SPACE)
        text.insert(text.begin(), wchar_t(0x1F));
    if (type == CHARSET_WITH_SPACE || type == CHARSET_WITH_SEPARATOR_AND_SPACE)
        text.push_back(L' ');
    return text;
}

} // namespace

std::wstring get_latin_alphabet()
{
    std::wstring t = expand({{L'a', L'z'}, {L'A', L'Z'}, {L'0', L'9'}});
    t += L",.;:'()\"\\/<>!?=+*-#&$%{}@_[]";
    t += expand({0xA9, 0xAB, 0xBB, 0xAE, 0xB0, 0xB1, 0xB7, 0x2022, 0xB5, 0x20AC, 0xA2, 0xA3, 0xA5});
    return t;
}

std::wstring get_arabic_or_farsi_alphabet(common::LanguageE language)
{
    std::wstring t;
    for (wchar_t c = 0xFE80; c <= 0xFEFC; ++c) {
        const bool farsi_skips = c == 0xFE87 || c == 0xFE88 || (c >= 0xFED9 && c <= 0xFEDC) || (c >= 0xFEF1 && c <= 0xFEF4);
        if (language == common::FARSI && farsi_skips)
            continue;
        t.push_back(c);
    }
    t += expand({0x60C, 0x61F, 0xFE70});
    if (language == common::FARSI)
        t += expand({{0xFB56, 0xFB59}, {0xFB7A, 0xFB7D}, 0xFB8A, 0xFB8B, {0xFB92, 0xFB95}, {0xFB8E, 0xFB91},
                     {0xFBFC, 0xFBFF}, 0xFBA4, 0xFBA5, {0x6F0, 0x6F9}});
    else if (language == common::ARABIC)
        t += expand({{0x660, 0x669}});
    return t;
}

std::wstring get_vietnamese_alphabet()
{
    std::wstring t = vietnamese_consonants();
    const common::CharacterSet any(true);
    const common::Language vietnamese(common::VIETNAMESE);
    for (wchar_t vowel : vietnamese_vowels()) {
        t.push_back(vowel);
        for (wchar_t mark : vietnamese_tone_marks()) {
            const std::wstring composed = common::add_composed_characters(std::wstring{vowel, mark}, vietnamese, false, any);
            if (composed.empty())
                throw common::KitError("no precomposed Vietnamese vowel for a tone mark");
            t.push_back(composed[0]);
        }
    }
    t.push_back(wchar_t(0x20AB));
    return t;
}

std::wstring get_vietnamese_charset()
{
    return vietnamese_consonants() + vietnamese_vowels() + vietnamese_tone_marks() + std::wstring(1, wchar_t(0x20AB));
}

std::wstring get_schinese_alphabet() { return read_character_list("chinese_texts", "SchineseFrequentChars.txt"); }
std::wstring get_korean_alphabet() { return read_character_list("korean_texts", "list_characters_korean.txt"); }
std::wstring get_japanese_alphabet() { return read_character_list("japanese_texts", "list_characters_japanese.txt"); }

std::wstring get_alphabet(common::LanguageE language)
{
    using namespace common;
    switch (language) {
    case ENGLISH:
    case ENGLISH_UK: return get_latin_alphabet();
    case GERMAN: return get_latin_alphabet() + german();
    case FRENCH: return get_latin_alphabet() + french();
    case SPANISH:
    case MEXICAN: return get_latin_alphabet() + spanish();
    case ITALIAN: return get_latin_alphabet() + italian();
    case DUTCH: return get_latin_alphabet() + dutch();
    case PORTUGUESE:
    case BRAZILIAN: return get_latin_alphabet() + portuguese();
    case GREEK: return greek();
    case LUXEMB: return get_latin_alphabet() + luxemb();
    case RUSSIAN: return cyrillic();
    case JAPANESE: return get_japanese_alphabet();
    case AFRIKAANS: return get_latin_alphabet() + afrikaans();
    case CORSE: return get_latin_alphabet() + corse();
    case FRISIAN: return get_latin_alphabet() + frisian();
    case KOREAN: return get_korean_alphabet();
    case SCHINESE: return get_schinese_alphabet();
    case ARABIC: return get_arabic_or_farsi_alphabet(ARABIC) + L"0123456789.:()";
    case SARDINIAN: return get_latin_alphabet() + sardinian();
    case FARSI: return get_arabic_or_farsi_alphabet(FARSI) + L"0123456789.:()";
    case HEBREW: return get_latin_alphabet() + hebrew();
    case SWISS_GERMAN: return get_latin_alphabet() + swiss_german();
    case THAI: return get_latin_alphabet() + thai();
    case VIETNAMESE: return get_latin_alphabet() + get_vietnamese_alphabet();
    default: return {};
    }
}

std::wstring get_alphabet(const std::vector<common::LanguageE>& languages, int type)
{
    std::wstring all;
    for (auto language : languages)
        all += get_alphabet(language);
    return sorted_and_decorated(std::move(all), type);
}

std::wstring get_alphabet(const std::vector<std::pair<common::LanguageE, float>>& languages, int type)
{
    std::vector<common::LanguageE> plain;
    for (const auto& [language, weight] : languages)
        plain.push_back(language);
    return get_alphabet(plain, type);
}

std::wstring get_charset(const std::vector<common::LanguageE>& languages, int type)
{
    std::wstring all;
    for (auto language : languages) {
        if (language == common::ARABIC || language == common::FARSI)
            all += get_latin_alphabet() + get_alphabet(language);
        else if (language == common::VIETNAMESE)
            all += get_latin_alphabet() + get_vietnamese_charset();
        else
            all += get_alphabet(language);
    }
    return sorted_and_decorated(std::move(all), type);
}

common::AlphabetE letter_alphabet(wchar_t c)
{
    if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7)
        || (c >= 0x1E00 && c <= 0x1EFF))
        return common::LATIN_ALPHABET;
    // Greek and Coptic without its signs and marks (numeral signs, tonos, question mark, ano
    // teleia), and the extended Greek letters.
    if ((c == 0x386 || (c >= 0x388 && c <= 0x3FF && c != 0x3F6)) || (c >= 0x1F00 && c <= 0x1FFF))
        return common::GREEK_ALPHABET;
    // Cyrillic without the combining marks and the thousands sign.
    if ((c >= 0x400 && c <= 0x481) || (c >= 0x48A && c <= 0x52F))
        return common::CYRILLIC_ALPHABET;
    return common::UNKNOWN_ALPHABET;
}

std::wstring keep_letters_of_alphabets(const std::wstring& characters, const std::vector<common::AlphabetE>& alphabets)
{
    if (alphabets.empty())
        return characters;
    std::wstring kept;
    for (wchar_t c : characters) {
        const common::AlphabetE a = letter_alphabet(c);
        if (a == common::UNKNOWN_ALPHABET || std::find(alphabets.begin(), alphabets.end(), a) != alphabets.end())
            kept += c;
    }
    return kept;
}

std::vector<std::string> get_utf8_alphabet(const std::wstring& alphabet)
{
    std::vector<std::string> out;
    out.reserve(alphabet.size());
    for (wchar_t c : alphabet)
        out.push_back(common::encode_utf8(c));
    return out;
}

std::map<std::string, int> get_utf8_target_labels(const std::vector<std::string>& labels)
{
    std::map<std::string, int> map;
    for (size_t i = 0; i < labels.size(); ++i)
        map[labels[i]] = int(i);
    return map;
}

std::wstring make_label_alphabet(const std::wstring& characters)
{
    std::wstring sorted;
    for (wchar_t c : characters)
        if (c != kRejectPlaceholder)
            sorted.push_back(c);
    sorted.push_back(L' ');
    sorted = sorted_and_decorated(std::move(sorted), CHARSET_PLAIN);
    return std::wstring(1, kRejectPlaceholder) + sorted;
}

void check_label_alphabet(const std::wstring& alphabet, int network_outputs)
{
    if (alphabet.empty() || alphabet[0] != kRejectPlaceholder)
        throw ocr::RnnError(
            ocr::RnnFailure::ModelUnusable, "the label alphabet must start with the reject placeholder U+FFFD");
    if (alphabet.find(L' ') == std::wstring::npos)
        throw ocr::RnnError(
            ocr::RnnFailure::ModelUnusable, "the label alphabet has no space, so words could not be split");
    std::wstring sorted(alphabet);
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
        throw ocr::RnnError(ocr::RnnFailure::ModelUnusable, "the label alphabet repeats a character");
    if (int64_t(network_outputs) != int64_t(alphabet.size()) + 1)
        throw ocr::RnnError(ocr::RnnFailure::ModelUnusable,
            "the network has " + std::to_string(network_outputs) + " outputs for " + std::to_string(alphabet.size())
                + " labels and the blank");
}

} // namespace ocr
