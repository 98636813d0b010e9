#include "look_alike_words.h"

#include "result_builder.h"

#include <gtest/gtest.h>

using namespace ocr;
using common::ID;

namespace
{

std::vector<std::wstring> words_of(const BasicOCRResult& r, ID<Line> line)
{
    std::vector<std::wstring> out;
    for (auto w = r.get_first_word(line); !w.is_null(); w = r.get_next_word(w)) {
        std::wstring text;
        for (auto b = r.get_first_blob(w); !b.is_null(); b = r.get_next_blob(b))
            text += r.get_value(b);
        out.push_back(text);
    }
    return out;
}

} // namespace

TEST(LookAlikeWords, EveryWordOfTheLineIsMadeOneAlphabet)
{
    struct Case {
        std::vector<std::wstring> in;
        common::AlphabetE languages;
        std::vector<std::wstring> out;
    };
    const Case cases[] = {
        // The line's telling letters name the alphabet of a word without any: "Tο" of Latin T and
        // Greek omicron in a Greek line.
        { { L"T\u03BF", L"\u03B1\u03C1\u03C7\u03B5\u03AF\u03BF", L"PDF" }, common::LATIN_ALPHABET,
            { L"\u03A4\u03BF", L"\u03B1\u03C1\u03C7\u03B5\u03AF\u03BF", L"PDF" } },
        // Nothing on the line tells: the languages do ("AΤM", most letters Latin, in Greek).
        { { L"TOP", L"A\u03A4M" }, common::GREEK_ALPHABET, { L"TOP", L"\u0391\u03A4\u039C" } },
        { { L"TOP", L"A\u03A4M" }, common::UNKNOWN_ALPHABET, { L"TOP", L"ATM" } },
        // Words of one alphabet, and of two on purpose, are kept.
        { { L"USB-\u0443\u0441\u0442\u0440\u043E\u0439\u0441\u0442\u0432\u0430", L"\u0441\u043B\u043E\u0432\u043E" },
            common::CYRILLIC_ALPHABET,
            { L"USB-\u0443\u0441\u0442\u0440\u043E\u0439\u0441\u0442\u0432\u0430",
                L"\u0441\u043B\u043E\u0432\u043E" } },
        { { L"the", L"\u03A4eX", L"book" }, common::LATIN_ALPHABET, { L"the", L"TeX", L"book" } },
        // In a Greek line too: "e" has no Greek form.
        { { L"\u0388\u03B3\u03B3\u03C1\u03B1\u03C6\u03BF", L"\u03A4eX" }, common::GREEK_ALPHABET,
            { L"\u0388\u03B3\u03B3\u03C1\u03B1\u03C6\u03BF", L"TeX" } },
        { { L"E\u0433o", L"\u043D\u0435\u0442" }, common::LATIN_ALPHABET,
            { L"\u0415\u0433\u043E", L"\u043D\u0435\u0442" } },
        { {}, common::LATIN_ALPHABET, {} },
    };
    for (const Case& c : cases) {
        BasicOCRResult r;
        const ID<Line> line(ocr::testing::add_line(r, c.in));
        fold_look_alike_words(r, line, c.languages);
        EXPECT_EQ(words_of(r, line), c.out) << (c.in.empty() ? 0 : c.in[0].size());
    }
}

TEST(LookAlikeWords, BlobsKeepTheirLetters)
{
    // "ΤeX" with Τe on one blob (the letters touch): the blob keeps two letters, both folded.
    BasicOCRResult r;
    const ID<Line> line(ocr::testing::add_line(r, { L"\u03A4X" }));
    const auto first = r.get_first_blob(r.get_first_word(line));
    r.set_value(first, L"\u03A4e");
    fold_look_alike_words(r, line, common::UNKNOWN_ALPHABET);
    EXPECT_EQ(r.get_value(first), L"Te");
    EXPECT_EQ(r.get_value(r.get_next_blob(first)), L"X");
}

TEST(LookAlikeWords, AlphabetOfLanguages)
{
    using common::Language;
    struct Case {
        std::vector<Language> languages;
        common::AlphabetE alphabet;
    };
    const Case cases[] = {
        { { Language(common::ENGLISH), Language(common::FRENCH) }, common::LATIN_ALPHABET },
        { { Language(common::GREEK) }, common::GREEK_ALPHABET },
        { { Language(common::DUTCH), Language(common::RUSSIAN) }, common::CYRILLIC_ALPHABET }, // Dutch names none
        { { Language(common::ENGLISH), Language(common::RUSSIAN) }, common::UNKNOWN_ALPHABET },
        { { Language(common::DUTCH) }, common::UNKNOWN_ALPHABET },
        { {}, common::UNKNOWN_ALPHABET },
    };
    for (const Case& c : cases)
        EXPECT_EQ(alphabet_of_languages(c.languages), c.alphabet) << c.languages.size();
}
