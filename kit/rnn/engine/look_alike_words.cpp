#include "look_alike_words.h"

#include "text/LookAlikes.h"

namespace ocr
{

namespace
{

// Stands for a character beyond 16 bits, which is no look-alike and is kept as read.
constexpr char16_t kNoLetter = u'\uFFFD';

// The blobs of a word and their letters in a row (a blob may hold several: "fi").
struct WordLetters {
    std::vector<common::ID<Blob>> blobs;
    std::u16string text;
};

WordLetters letters_of(const BasicOCRResult& result, common::ID<Word> word)
{
    WordLetters w;
    for (auto b = result.get_first_blob(word); !b.is_null(); b = result.get_next_blob(b)) {
        w.blobs.push_back(b);
        for (wchar_t c : result.get_value(b))
            w.text.push_back(c > 0xFFFF ? kNoLetter : char16_t(c));
    }
    return w;
}

} // namespace

common::AlphabetE alphabet_of_languages(const std::vector<common::Language>& languages)
{
    common::AlphabetE named = common::UNKNOWN_ALPHABET;
    for (const common::Language& l : languages) {
        const common::AlphabetE a = common::get_alphabet_of_language(l).value;
        if (a != common::LATIN_ALPHABET && a != common::GREEK_ALPHABET && a != common::CYRILLIC_ALPHABET)
            continue;
        if (named != common::UNKNOWN_ALPHABET && named != a)
            return common::UNKNOWN_ALPHABET;
        named = a;
    }
    return named;
}

void fold_look_alike_words(BasicOCRResult& result, common::ID<Line> line, common::AlphabetE languages)
{
    std::vector<WordLetters> words;
    std::u16string lineText;
    for (auto w = result.get_first_word(line); !w.is_null(); w = result.get_next_word(w)) {
        words.push_back(letters_of(result, w));
        lineText += words.back().text;
        lineText += u' ';
    }
    common::AlphabetE alphabet = common::major_letter_alphabet(lineText, true);
    if (alphabet == common::UNKNOWN_ALPHABET)
        alphabet = languages;
    for (const WordLetters& w : words) {
        const std::u16string folded = common::fold_look_alikes_by_runs(w.text, alphabet);
        if (folded == w.text)
            continue;
        size_t at = 0;
        for (common::ID<Blob> b : w.blobs) {
            std::wstring value = result.get_value(b);
            for (wchar_t& c : value) {
                if (folded[at] != w.text[at])
                    c = wchar_t(folded[at]);
                ++at;
            }
            result.set_value(b, std::move(value));
        }
    }
}

} // namespace ocr
