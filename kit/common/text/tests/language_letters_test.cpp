#include "text/LanguageLetters.h"
#include "text/Languages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace common;

TEST(LanguageLetters, LettersForeignToTheLanguages)
{
    const struct Case {
        std::u16string text;
        std::vector<int> languages;
        int foreign;
    } cases[] = {
        { u"des ersten Bändchens inne werden,", { GERMAN }, 0 },
        { u"des ersten Båndchens inne werden,", { GERMAN }, 1 },
        { u"Båndchens", { SWEDISH }, 0 },
        { u"Båndchens", { GERMAN, SWEDISH }, 0 },
        { u"Ærø Œuvre", { GERMAN }, 3 },
        { u"café naïve", { ENGLISH }, 2 },
        { u"café naïve", { ENGLISH, FRENCH }, 0 },
        { u"«ПРЕФИКСaa», ёлка №5", { RUSSIAN }, 0 },
        { u"їжак і ўсё", { RUSSIAN }, 3 },
        { u"їжак", { UKRAINIAN }, 0 },
        { u"eiferſüchtigem", { GERMAN }, 0 }, // old print's long s is an s
        // Another alphabet's word is no misread letter.
        { u"das Wort λόγος", { GERMAN }, 0 },
        { u"και Bändchen", { GREEK }, 0 },
        { u"και ϐιϐλίο", { GREEK }, 2 },
        // Marks, digits and signs are no letters.
        { u"„x“ 12,5 € § ½ — … ’", { GERMAN }, 0 },
        // Sets not listed here judge nothing.
        { u"Båndchens", { ARABIC }, 0 },
        { u"Båndchens", { GERMAN, JAPANESE }, 0 },
        { u"Båndchens", { AUTOMATIC_LANGUAGE }, 0 },
        { u"Båndchens", { 500 }, 0 },
        { u"Båndchens", { -1 }, 0 },
        { u"Båndchens", {}, 0 },
    };
    for (size_t k = 0; k < std::size(cases); ++k)
        EXPECT_EQ(count_letters_foreign_to(cases[k].text, cases[k].languages), cases[k].foreign) << "case " << k;
}

TEST(LanguageLetters, LettersOfOtherAlphabets)
{
    const struct Case {
        std::u16string text;
        std::vector<int> languages;
        bool other;
    } cases[] = {
        { u"des ersten Båndchens, „x“ 12,5 €", { GERMAN }, false },
        { u"das Wort λόγος", { GERMAN }, true },
        { u"das Wort λόγος", { GERMAN, GREEK }, false },
        { u"ключ -f", { RUSSIAN }, true },
        { u"ключ 12", { RUSSIAN }, false },
        { u"λόγος", { ARABIC }, false },
        { u"λόγος", {}, false },
    };
    for (size_t k = 0; k < std::size(cases); ++k)
        EXPECT_EQ(holds_letters_of_other_alphabets(cases[k].text, cases[k].languages), cases[k].other) << "case " << k;
}

TEST(LanguageLetters, PiecesOfTheSets)
{
    std::vector<const char16_t*> pieces;
    ASSERT_TRUE(language_set_pieces(GERMAN, pieces));
    EXPECT_EQ(std::u16string(pieces.back()), u"ÄÖÜßäöü„“");
    ASSERT_TRUE(language_set_pieces(GREEK, pieces));
    for (const char16_t* p : pieces)
        EXPECT_EQ(std::u16string(p).find(u'\u00B5'), std::u16string::npos) << "no micro sign beside μ";
    ASSERT_TRUE(language_set_pieces(AUTOMATIC_LANGUAGE, pieces));
    EXPECT_EQ(pieces.size(), 10u); // the common part, then Hebrew, Greek, Russian and the signs
    EXPECT_FALSE(language_set_pieces(LANGUAGE_CATALOGUE_SIZE, pieces));
    EXPECT_EQ(pieces.size(), 6u); // the common part alone
    EXPECT_FALSE(language_set_pieces(16, pieces)); // a gap in the catalogue
}

TEST(LanguageLetters, CharactersOfTheLanguagesEachOnce)
{
    const std::u16string both = characters_of_languages({ GERMAN, SWEDISH });
    for (char16_t c : std::u16string(u"aAäÄåÅßö0")) {
        EXPECT_EQ(std::count(both.begin(), both.end(), c), 1) << int(c);
    }
    EXPECT_EQ(both.find(u'é'), std::u16string::npos);
    // Sets not listed here give none.
    EXPECT_TRUE(characters_of_languages({ GERMAN, JAPANESE }).empty());
    EXPECT_TRUE(characters_of_languages({ AUTOMATIC_LANGUAGE }).empty());
}
