#include "base/Utf8.h"
#include "text/LookAlikes.h"

#include <gtest/gtest.h>

using namespace common;

namespace
{

std::string utf8_of(const std::u16string& s) { return common::encode_utf8(std::wstring(s.begin(), s.end())); }

} // namespace

TEST(LookAlikes, TokensAreFoldedRunByRun)
{
    struct Case {
        const char16_t* in;
        AlphabetE line;
        const char16_t* out;
    };
    const Case cases[] = {
        // Read in two alphabets: made one.
        { u"\u03A4eX", LATIN_ALPHABET, u"TeX" }, // Greek Tau, no telling letter: the line's
        { u"\u03A4eX", UNKNOWN_ALPHABET, u"TeX" }, // ... else the most letters'
        { u"E\u0433o", CYRILLIC_ALPHABET, u"\u0415\u0433\u043E" }, // Eгo: г is Cyrillic alone
        { u"E\u0433o", LATIN_ALPHABET, u"\u0415\u0433\u043E" }, // the word's own letter tells first
        { u"M\u03A0OPEITE", GREEK_ALPHABET, u"\u039C\u03A0\u039F\u03A1\u0395\u0399\u03A4\u0395" }, // MΠOPEITE
        { u"O\u03BA\u03C4\u03C9\u03B2pio\u03C5", GREEK_ALPHABET,
            u"\u039F\u03BA\u03C4\u03C9\u03B2\u03C1\u03B9\u03BF\u03C5" }, // Oκτωβpioυ
        { u"\u03A4eX", GREEK_ALPHABET, u"TeX" }, // e has no Greek form: not the line's
        { u"A\u03A4M", GREEK_ALPHABET, u"\u0391\u03A4\u039C" }, // AΤM in a Greek line
        { u"A\u03A4M", LATIN_ALPHABET, u"ATM" }, // ... in a Latin one
        { u"\u03A1DF", GREEK_ALPHABET, u"PDF" }, // ΡDF: D and F are Latin alone
        { u"\u0395-mail", LATIN_ALPHABET, u"E-mail" }, // a run of look-alikes takes the token's
        { u"(\u03A4eX)", LATIN_ALPHABET, u"(TeX)" }, // marks around a word
        // Written in two alphabets: kept.
        { u"USB-\u0443\u0441\u0442\u0440\u043E\u0439\u0441\u0442\u0432\u0430", CYRILLIC_ALPHABET,
            u"USB-\u0443\u0441\u0442\u0440\u043E\u0439\u0441\u0442\u0432\u0430" }, // USB-устройства
        { u"--compress-program=\u041F\u0420\u041E\u0413", LATIN_ALPHABET,
            u"--compress-program=\u041F\u0420\u041E\u0413" }, // --compress-program=ПРОГ
        { u"base-\u0444\u0430\u0439\u043B\u0430", CYRILLIC_ALPHABET, u"base-\u0444\u0430\u0439\u043B\u0430" },
        { u"PDF", GREEK_ALPHABET, u"PDF" }, // a Latin abbreviation in a Greek line
        // Read in two alphabets, one Greek cannot write: Latin, in a Greek or Cyrillic line alike;
        // where the line's alphabet writes each, its own.
        { u"c\u03C1", GREEK_ALPHABET, u"cp" }, // cρ
        { u"-c\u03C1", GREEK_ALPHABET, u"-cp" },
        { u"\u0441\u03C1", CYRILLIC_ALPHABET, u"\u0441\u0440" }, // сρ: Cyrillic has both
        { u"c\u03C1", UNKNOWN_ALPHABET, u"c\u03C1" }, // no line to tell
        { u"\u0441\u043F", GREEK_ALPHABET, u"\u0441\u043F" }, // сп, all Cyrillic: kept
        { u"\u039A\u0391\u0399", LATIN_ALPHABET, u"\u039A\u0391\u0399" }, // ΚΑΙ, all Greek, in a Latin line
        // As many telling letters of two alphabets: no alphabet named, kept.
        { u"r\u03CE\u03BD", LATIN_ALPHABET, u"r\u03CE\u03BD" }, // rών
        { u"\u03C3\u03C4\u03BF\u03BD'rot'", GREEK_ALPHABET, u"\u03C3\u03C4\u03BF\u03BD'rot'" }, // στον'rot'
        { u"USB-r\u03CE\u03BD", GREEK_ALPHABET, u"USB-r\u03CE\u03BD" }, // a run of its own too
        // One alphabet: untouched.
        { u"matched", CYRILLIC_ALPHABET, u"matched" },
        { u"\u0441\u043B\u043E\u0432\u043E", LATIN_ALPHABET, u"\u0441\u043B\u043E\u0432\u043E" }, // слово
        { u"\u039F\u03BA\u03C4\u03C9\u03B2\u03C1\u03AF\u03BF\u03C5", LATIN_ALPHABET,
            u"\u039F\u03BA\u03C4\u03C9\u03B2\u03C1\u03AF\u03BF\u03C5" }, // Οκτωβρίου
        { u"2017-05-18", GREEK_ALPHABET, u"2017-05-18" },
        // As many telling letters of two alphabets, one run each: each run its own.
        { u"sl\u043E\u0441\u0430t\u0435-\u0444\u043E\u0440\u043C\u0430\u0442\u0435", CYRILLIC_ALPHABET,
            u"slocate-\u0444\u043E\u0440\u043C\u0430\u0442\u0435" },
        { u"", LATIN_ALPHABET, u"" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8_of(fold_look_alikes_by_runs(c.in, c.line)), utf8_of(c.out)) << utf8_of(c.in);
}

TEST(LookAlikes, ASingleRunIsFoldedAsAWord)
{
    // Over a token of one run of letters both folds agree: the re-reading folds words whole. A
    // word without a telling letter that a Greek line's alphabet cannot write is Latin in both
    // ("ΤeX", "cρ").
    const char16_t* words[]
        = { u"\u03A4eX", u"E\u0433o", u"A\u03A4M", u"\u039A\u0391\u0399", u"TeX", u"\u03A1DF", u"c\u03C1" };
    EXPECT_EQ(utf8_of(fold_look_alikes(u"c\u03C1", GREEK_ALPHABET)), "cp");
    EXPECT_EQ(utf8_of(fold_look_alikes(u"\u03A4eX", GREEK_ALPHABET)), "TeX");
    for (AlphabetE line : { LATIN_ALPHABET, GREEK_ALPHABET, CYRILLIC_ALPHABET, UNKNOWN_ALPHABET })
        for (const char16_t* w : words)
            EXPECT_EQ(utf8_of(fold_look_alikes_by_runs(w, line)), utf8_of(fold_look_alikes(w, line))) << utf8_of(w);
}

TEST(LookAlikes, MajorLetterAlphabet)
{
    EXPECT_EQ(major_letter_alphabet(u"\u03A4eX", true), UNKNOWN_ALPHABET); // look-alikes only
    EXPECT_EQ(major_letter_alphabet(u"\u03A4eX", false), LATIN_ALPHABET);
    EXPECT_EQ(major_letter_alphabet(u"\u03B1\u03B2 dfg \u03B3\u03B4", true), GREEK_ALPHABET);
    EXPECT_EQ(major_letter_alphabet(u"df \u0434\u0436", true), UNKNOWN_ALPHABET); // a tie
    EXPECT_EQ(major_letter_alphabet(u"12 - 34", false), UNKNOWN_ALPHABET);
}

TEST(LookAlikes, LatinPatternsAreFoldedToLatin)
{
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        // A mail address read in Cyrillic look-alikes: its look-alikes Latin, the rest as read.
        { u"\u043Erd\u0435r@\u0435x\u0430mpl\u0435.\u0441\u043Em", u"order@example.com" },
        { u"(\u0441\u043E@\u0430\u0440.\u043E\u0440)", u"(co@ap.op)" },
        // A scheme, Greek omicron and rho.
        { u"http://\u03BF\u03C1\u03BF.\u03B9\u03BF/", u"http://opo.io/" },
        // An address's letters the reader takes for their Cyrillic italic twins.
        { u"orders@example.co\u0442", u"orders@example.com" },
        { u"\u0438\u0441er@\u043Fet.\u043Ao", u"ucer@net.ko" },
        // A unit after a degree sign, at the token's end or before a mark.
        { u"93\u00B0\u0421", u"93\u00B0C" },
        { u"\u00B0\u0421,", u"\u00B0C," },
        // Capitals with a small nu among them: a Roman number, a code.
        { u"\u039C\u039C\u03BD\u0399", u"MMVI" },
        { u"(\u03A7\u03A7\u03BD\u0399)", u"(XXVI)" },
        // A Roman number's letters read as Greek small letters of their shape, a nu among them.
        { u"\u03C7\u03C7\u03C7\u03BD", u"XXXV" },
        { u"\u03BD\u03B9,", u"VI," },
        { u"(\u03C7\u03B9\u03BD)", u"(XIV)" },
        { u"\u03BD\u03BD", u"\u03BD\u03BD" }, // no Roman number
        // Two I's whose serifs touch read as a pi, among capitals with a small nu.
        { u"\u03BD\u03A0\u0399", u"VIII" },
        { u"(\u03A7\u03BD\u03A0)", u"(XVII)" },
        { u"\u03BD\u03A0\u03A0", u"\u03BD\u03A0\u03A0" }, // five I's: no Roman number
        { u"\u03A0\u0399", u"\u03A0\u0399" }, // no nu: a Greek word's letters
        { u"\u03C7\u03C7\u03C7\u03C7\u03BD", u"\u03C7\u03C7\u03C7\u03C7\u03BD" }, // four tens: none either
        { u"\u03C7\u03B9", u"\u03C7\u03B9" }, // no nu: the letter's name
        { u"\u03BD", u"\u03BD" }, // one letter
        // An address's letters bare of marks, its long s a round one; a sharp s has no bare twin.
        { u"perfil.dispon\u00EDvel@nenhum.net", u"perfil.disponivel@nenhum.net" },
        { u"\u00ABla\u017Fte-debian@la\u017Fte.net\u00BB", u"\u00ABlaste-debian@laste.net\u00BB" },
        { u"https://fran.de/fran/\u017Ftr\u00E4ng", u"https://fran.de/fran/strang" },
        { u"groupe\u00DF@groupe.fr", u"groupe\u00DF@groupe.fr" },
        { u"dispon\u00EDvel", u"dispon\u00EDvel" }, // no address: a word
        // A code of capitals with Latin twins and figures, its parts joined by hyphens or slashes.
        { u"\u03A1\u039F-2020-1739", u"PO-2020-1739" },
        { u"0335-4397-\u0397)", u"0335-4397-H)" },
        { u"(\u0425758/37)", u"(X758/37)" },
        { u"\u0410706/59", u"A706/59" },
        // A command's option of one letter, its twin Latin.
        { u"-\u0441", u"-c" },
        { u"-\u0415,", u"-E," },
        { u"-\u03BF)", u"-o)" },
        { u"-\u0441\u043E", u"-\u0441\u043E" }, // two letters: a word's part
        { u"-\u0434", u"-\u0434" }, // д has no Latin twin
        { u"-c", u"-c" }, // Latin already
        { u"\u0441-", u"\u0441-" }, // no option
        { u"-\u0441-", u"-\u0441-" },
        // Not such patterns: kept as read.
        { u"\u0391\u03A1\u03A7\u0395\u0399\u039F-2", u"\u0391\u03A1\u03A7\u0395\u0399\u039F-2" }, // a word
        { u"\u041D1", u"\u041D1" }, // no joint
        { u"\u03A1/\u039D", u"\u03A1/\u039D" }, // no figure
        { u"\u0393\u0391-12", u"\u0393\u0391-12" }, // Γ has no Latin twin
        { u"\u043E-12", u"\u043E-12" }, // a small letter
        { u"12--\u041E", u"12--\u041E" }, // two joints together
        { u"\u03BD\u0399", u"\u03BD\u0399" }, // one capital
        { u"\u03A0\u0391\u03BD\u0399", u"\u03A0\u0391\u03BD\u0399" }, // Π has no Latin twin
        { u"\u039A\u0391\u0399", u"\u039A\u0391\u0399" }, // no nu
        { u"\u00B0\u0421\u0430\u043C", u"\u00B0\u0421\u0430\u043C" }, // a word after the sign
        { u"@\u0435\u0445.\u0441\u043E", u"@\u0435\u0445.\u0441\u043E" }, // nothing before the @
        { u"\u0430@\u0435\u0445.", u"\u0430@\u0435\u0445." }, // no dotted name
        { u"\u0415\u0421\u041B\u0418", u"\u0415\u0421\u041B\u0418" }, // a Cyrillic word
        { u"a://b", u"a://b" }, // a one-letter scheme
        { u"", u"" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(utf8_of(fold_latin_patterns(in)), utf8_of(out)) << utf8_of(in);
}

TEST(LookAlikes, ACodesLabelTakesTheCodesLatinLetters)
{
    struct Case {
        const char16_t *token, *next, *folded;
    };
    const Case cases[] = {
        { u"(\u03A1/\u039D", u"0335-4397-H)", u"(P/N" }, // Greek twins before a Latin code
        { u"\u0420/N", u"9510-7810-F", u"P/N" }, // a Cyrillic twin beside a Latin capital
        { u"\u03A1/\u039D", u"0335-4397-\u0397)", u"P/N" }, // the code itself in twins
        { u"\u03A1/\u039D", u"\u03C3\u03C4\u03BF", u"\u03A1/\u039D" }, // before a word
        { u"\u03A1/\u039D", u"0335-4397", u"\u03A1/\u039D" }, // figures alone tell no alphabet
        { u"\u03A1/\u039D", u"2020", u"\u03A1/\u039D" }, // a number: no code
        { u"\u03A1\u039D", u"0335-4397-H", u"\u03A1\u039D" }, // no slash: a word of its own
        { u"\u0391\u03A1\u03A7\u0395/\u039D", u"0335-4397-H", u"\u0391\u03A1\u03A7\u0395/\u039D" }, // a word part
        { u"\u03A0/\u039D", u"0335-4397-H", u"\u03A0/\u039D" }, // Π has no Latin twin
        { u"P/N", u"0335-4397-H", u"P/N" }, // Latin already
        { u"/\u039D", u"0335-4397-H", u"/\u039D" }, // one part
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8_of(fold_code_label(c.token, c.next)), utf8_of(c.folded)) << utf8_of(c.token) << " " << utf8_of(c.next);
}
