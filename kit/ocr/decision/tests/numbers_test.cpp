// Numbers and codes settled in a chosen word that is no lexicon word: a code's parts between
// hyphens, the digits of an ordinal and of a time written with an h.
#include "dec_chars.h"
#include "dec_numbers.h"
#include "base/Utf8.h"
#include "text/Languages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::u16string& t)
{
    std::string s;
    for (char16_t c : t) {
        if (c == DEC_STROKE)
            s += '|';
        else
            common::append_utf8(c, s);
    }
    return s;
}

struct Case {
    std::u16string read, settled;
};

// A word read after the word before it.
struct AfterCase {
    std::u16string before, read, settled;
};

std::string describe(const Case& c)
{
    return utf8(c.read);
}
std::string describe(const AfterCase& c)
{
    return utf8(c.before) + " " + utf8(c.read);
}

// Runs a word rule on each case: the text it settles to, and whether it says it changed it.
template <typename Cases, typename Rule>
void expect_settled(const Cases& cases, Rule rule)
{
    for (const auto& c : cases) {
        std::u16string text = c.read;
        const int changed = rule(c, text);
        EXPECT_EQ(utf8(text), utf8(c.settled)) << describe(c);
        EXPECT_EQ(changed, text != c.read ? 1 : 0) << describe(c);
    }
}

TEST(CodeParts, ATildeOrEnDashJoiningACodesPartsIsTheHyphenAndACapitalWordsIReadAsOneIsTheI)
{
    const std::u16string stroke(1, char16_t(DEC_STROKE));
    const Case cases[] = {
        // A tilde between a code's parts.
        {u"BZ05~218Z", u"BZ05-218Z"},
        {u"INV~2026~0327", u"INV-2026-0327"},
        {u"(F~2026-1376)", u"(F-2026-1376)"},
        // An en dash: two joints, or a part with letters.
        {u"ORD\u20132019\u20130488", u"ORD-2019-0488"},
        {u"1564\u20133475\u2013A", u"1564-3475-A"},
        {u"COVID\u201319", u"COVID-19"},
        // An en dash between two numbers alone is a range.
        {u"1990\u20132000", u"1990\u20132000"},
        {u"12\u201315,", u"12\u201315,"},
        // The I of a part of capitals read as the one, a small l or the stroke.
        {u"1NV-2027-9795", u"INV-2027-9795"},
        {u"lNV~2021-1250.", u"INV-2021-1250."},
        {stroke + u"NV-2021", u"INV-2021"},
        {u"P0-1ORD-2020", u"P0-IORD-2020"},
        // One capital after the one is a code's letter and digit; no digit part, no code.
        {u"1T-6481", u"1T-6481"},
        {u"1NV-ABC", u"1NV-ABC"},
        {u"1NV", u"1NV"},
        // Not codes: a tilde at a path's start or between words, a slash, two joints together.
        {u"~/docs", u"~/docs"},
        {u"a~b", u"a~b"},
        {u"1NV/2027", u"1NV/2027"},
        {u"BZ05~~218Z", u"BZ05~~218Z"},
        {u"978-0-29-124516-8", u"978-0-29-124516-8"},
        // Each piece alone.
        {u"1NV-2027 und ORD~2019", u"INV-2027 und ORD-2019"},
    };
    expect_settled(cases, [](const Case&, std::u16string& text) { return vek_dec_code_parts(text, nullptr); });
    // A page without the hyphen or the capital I keeps what it read.
    std::vector<uint8_t> noHyphen(DEC_CHARSET_EXTENT, 1);
    noHyphen[u'-'] = 0;
    std::u16string text = u"BZ05~218Z";
    EXPECT_EQ(vek_dec_code_parts(text, noHyphen.data()), 0);
    EXPECT_EQ(utf8(text), "BZ05~218Z");
}

TEST(CountryCode, AnAccountNumbersCountryCodeTakesTheIForAOne)
{
    const std::u16string stroke(1, char16_t(DEC_STROKE));
    const Case cases[] = {
        {u"1T8820", u"IT8820"},
        {u"lE29", u"IE29"},
        {stroke + u"S14", u"IS14"},
        {u"(1T60X0542", u"(IT60X0542"},
        {u"1T8820 6441", u"IT8820 6441"},
        // No country code: a letter no code puts after I, a single check digit, letters in place
        // of the check digits, a hyphenated code's part.
        {u"1A8820", u"1A8820"},
        {u"1T8", u"1T8"},
        {u"1TB", u"1TB"},
        {u"1TX20", u"1TX20"},
        {u"1T-6481", u"1T-6481"},
        {u"IT8820", u"IT8820"},
    };
    expect_settled(cases, [](const Case&, std::u16string& text) { return vek_dec_country_code(text, nullptr); });
    std::vector<uint8_t> noI(DEC_CHARSET_EXTENT, 1);
    noI[u'I'] = 0;
    std::u16string text = u"1T8820";
    EXPECT_EQ(vek_dec_country_code(text, noI.data()), 0);
}

TEST(LitreSign, AStrokeAloneAfterADecimalQuantityIsTheLitresL)
{
    const std::u16string stroke(1, char16_t(DEC_STROKE));
    const AfterCase cases[] = {
        {u"16,8", u"1", u"l"},
        {u"13.9", u"I", u"l"},
        {u"2,5", u"[", u"l"},
        {u"0,75", u"|", u"l"},
        {u"(4,7", u"\u0399)", u"l)"}, // the Greek capital iota
        {u"6,1", u"\u0406", u"l"},    // the Cyrillic capital I
        {u"11,6", stroke + u",", u"l,"},
        // Not after a decimal quantity: an integer, a list's comma, a code's long fraction,
        // a word; nor a stroke with more after it.
        {u"16", u"1", u"1"},
        {u"16,8,", u"1", u"1"},
        {u"3.14159", u"1", u"1"},
        {u"Para", u"1", u"1"},
        {u"16,8", u"12", u"12"},
        {u"16,8", u"1a", u"1a"},
        {u"", u"1", u"1"},
    };
    expect_settled(cases,
                   [](const AfterCase& c, std::u16string& text) { return vek_dec_litre_sign(c.before, text, nullptr); });
    std::vector<uint8_t> noL(DEC_CHARSET_EXTENT, 1);
    noL[u'l'] = 0;
    std::u16string text = u"1";
    EXPECT_EQ(vek_dec_litre_sign(u"16,8", text, noL.data()), 0);
}

TEST(DegreeSign, AMarkBeforeCOrFAfterANumberIsTheDegreeSign)
{
    const AfterCase cases[] = {
        {u"85", u"\u201CC", u"\u00B0C"},
        {u"36,6", u"\"C.", u"\u00B0C."},
        {u"-5", u"'F", u"\u00B0F"},
        {u"(37", u"\u2033C)", u"\u00B0C)"},
        // Not after a number, not a temperature's letter, more letters after it.
        {u"said", u"\u201CC", u"\u201CC"},
        {u"a5", u"\u201CC", u"\u201CC"},
        {u"85", u"\u201CK", u"\u201CK"},
        {u"85", u"\u201CCats", u"\u201CCats"},
        {u"", u"\u201CC", u"\u201CC"},
    };
    expect_settled(cases,
                   [](const AfterCase& c, std::u16string& text) { return vek_dec_degree_sign(c.before, text, nullptr); });
}

TEST(OrdinalDigits, ANumberBeforeAnOrdinalSuffixOrATimesHTakesTheOneAndTheZeroForItsLookAlikes)
{
    const std::u16string stroke(1, char16_t(DEC_STROKE));
    const Case cases[] = {
        // French, Dutch, English, Swedish, Greek, Russian, Italian suffixes.
        {u"2le", u"21e"},
        {u"3le", u"31e"},
        {u"1Oe", u"10e"},
        {u"2lste", u"21ste"},
        {u"1Oth", u"10th"},
        {u"2Ist,", u"21st,"},
        {u"2" + stroke + u"nd", u"21nd"},
        {u"3l:e", u"31:e"},
        {u"2l\u03BF\u03C2", u"21\u03BF\u03C2"},
        {u"2l-\u0439", u"21-\u0439"},
        {u"1O\u00BA)", u"10\u00BA)"},
        // A time with an h.
        {u"9hl5", u"9h15"},
        {u"1Oh3O", u"10h30"},
        // No digit: a word (le, Ile, lost, Oe), not a number.
        {u"le", u"le"},
        {u"Ile", u"Ile"},
        {u"lost", u"lost"},
        {u"Oe", u"Oe"},
        // No ordinal suffix, or more after it: a code or a word with digits.
        {u"2lb", u"2lb"},
        {u"2lex", u"2lex"},
        {u"B1l8", u"B1l8"},
        {u"9hl", u"9hl"},
        {u"9hl55", u"9hl55"},
        // Each piece alone.
        {u"la 3le sortie", u"la 31e sortie"},
    };
    expect_settled(cases, [](const Case&, std::u16string& text) { return vek_dec_ordinal_digits(text, nullptr); });
}

// A version's v read as the Greek nu before its digits is the v; a nu in a Greek word, before
// letters or a word, or after a letter stays.
TEST(VersionV, AGreekNuBeforeAVersionsDigitsIsTheV)
{
    const Case cases[] = {
        {u"\u03BD2.7.15", u"v2.7.15"},
        {u"(\u03BD12.12.12)", u"(v12.12.12)"},
        {u"\u03BD9", u"v9"},
        {u"\u03BD\u03B1\u03B9", u"\u03BD\u03B1\u03B9"},     // the word ναι
        {u"\u03BD2\u03B1", u"\u03BD2\u03B1"},                 // a letter after the digits
        {u"\u03B1\u03BD2", u"\u03B1\u03BD2"},                 // the nu inside a word
        {u"\u03BD. 2190", u"\u03BD. 2190"},                     // an abbreviation before a number
        {u"\u03BD", u"\u03BD"},
    };
    expect_settled(cases, [](const Case&, std::u16string& text) { return vek_dec_version_v(text, nullptr); });
}

// A tilde alone before a clause's closing marks is the dash that stands for a file; a tilde
// before a path, a number or a word, or alone, stays.
TEST(LoneDash, ATildeAloneBeforeAClausesEndIsTheDash)
{
    const Case cases[] = {
        {u"~,", u"-,"},
        {u"~.", u"-."},
        {u"~)", u"-)"},
        {u"~),", u"-),"},
        {u"~", u"~"},
        {u"~/.profile,", u"~/.profile,"},
        {u"~5,", u"~5,"},
        {u"~user.", u"~user."},
        {u"-,", u"-,"},
        // Between quotation marks: the dash named as a file.
        {u"\u201e~\u201c", u"\u201e-\u201c"},
        {u"\u00bb~\u00ab", u"\u00bb-\u00ab"},
        {u"\"~\",", u"\"-\","},
        {u"\u201e~", u"\u201e~"},
        {u"~\u201c", u"~\u201c"},
        {u"\u201e~/.profile\u201c", u"\u201e~/.profile\u201c"},
        {u"\u201e~~\u201c", u"\u201e~~\u201c"},
        // Inside a line, the end of a word keeps its tilde (a backup's name: file~).
        {u"file~", u"file~"},
        {u"\u00bbContent-Length\u00ab~", u"\u00bbContent-Length\u00ab~"},
    };
    expect_settled(cases, [](const Case&, std::u16string& text) { return vek_dec_lone_dash(text, nullptr); });
}

// At a line's end, a tilde ending the last word after a letter or a quotation mark is the hyphen
// of a word broken over the lines; alone, or after a digit or a slash, it stays.
TEST(LoneDash, ATildeEndingALinesLastWordIsItsHyphen)
{
    const Case cases[] = {
        {u"\u00bbContent-Length\u00ab~", u"\u00bbContent-Length\u00ab-"},
        {u"\u00bb~", u"\u00bb-"},
        {u"Haupt~", u"Haupt-"},
        {u"~", u"~"},
        {u"~/", u"~/"},
        {u"5~", u"5~"},
        {u"a/~", u"a/~"},
        {u"~user", u"~user"},
    };
    expect_settled(cases, [](const Case&, std::u16string& text) { return vek_dec_lone_dash(text, nullptr, true); });
}

TEST(OrdinalDigits, AnOrdinalIsANumberOfEnoughDigitsAndASuffixOfTheKitsLanguages)
{
    struct Case {
        const char16_t* text;
        size_t digits;
        bool ordinal;
    };
    const Case cases[] = {
        {u"10th", 1, true},
        {u"(21st),", 2, true},
        {u"1\u03BF\u03C2", 1, true}, // Greek 1ος
        {u"3-\u0439", 1, true},       // Russian 3-й
        {u"2:a", 1, true},             // Swedish
        {u"1er", 2, false},            // fewer digits than asked
        {u"10tx", 1, false},           // no suffix
        {u"10", 1, false},             // no suffix at all
        {u"th", 1, false},             // no number
        {u"l0th", 1, false},           // a look-alike is no digit here
    };
    for (const Case& c : cases)
        EXPECT_EQ(vek_dec_is_ordinal(c.text, c.digits), c.ordinal) << utf8(c.text);
}

TEST(RaisedOrdinal, ALetterSetRaisedAfterANumbersDigitsIsItsOrdinalIndicator)
{
    // Digits 30 rows tall standing on row 100; the last character's rows.
    struct Raised {
        std::vector<std::u16string> texts;
        int top, bottom;
        int at;
        char16_t indicator;
    };
    const Raised cases[] = {
        {{u"3", u"Q"}, 70, 85, 1, 0x00BA},
        {{u"1", u"8", u"o"}, 70, 88, 2, 0x00BA},
        {{u"2", u"0", u"a"}, 72, 86, 2, 0x00AA},
        {{u"3", u"O", u")"}, 70, 85, 1, 0x00BA},
        // On the base line: a letter of its own (3Q, 2a), or a digit.
        {{u"3", u"Q"}, 70, 100, -1, 0},
        {{u"2", u"a"}, 85, 100, -1, 0},
        {{u"2", u"a"}, 80, 95, -1, 0},
        // Not after digits alone, not a round letter or an a, not two letters.
        {{u"Q"}, 70, 85, -1, 0},
        {{u"x", u"3", u"Q"}, 70, 85, -1, 0},
        {{u"3", u"e"}, 70, 85, -1, 0},
        {{u"3", u"th"}, 70, 85, -1, 0},
    };
    for (const Raised& c : cases) {
        std::vector<vek_rect> rects;
        for (size_t k = 0; k < c.texts.size(); ++k)
            rects.push_back(vek_rect{int16_t(10 * k), int16_t(10 * k + 8), 70, 100});
        size_t last = c.texts.size() - (c.texts.back() == u")" ? 2 : 1);
        rects[last].y0 = int16_t(c.top), rects[last].y1 = int16_t(c.bottom);
        const auto [at, indicator] = vek_dec_raised_ordinal(c.texts, rects, nullptr);
        EXPECT_EQ(at, c.at) << utf8(c.texts[last]) << " " << c.bottom;
        EXPECT_EQ(indicator, c.indicator) << utf8(c.texts[last]);
    }
    // A page without the indicators keeps the letter.
    std::vector<uint8_t> noIndicators(DEC_CHARSET_EXTENT, 1);
    noIndicators[0x00BA] = 0;
    const std::vector<vek_rect> rects = {{0, 8, 70, 100}, {10, 18, 70, 85}};
    EXPECT_EQ(vek_dec_raised_ordinal({u"3", u"Q"}, rects, noIndicators.data()).first, -1);
}

// A 2 or a 3 set raised after a unit of length is its power; on the base line, after another
// word or before more letters, it stays the figure; a page without the power keeps it too.
TEST(RaisedPower, AFigureRaisedAfterAUnitOfLengthIsItsPower)
{
    // Small letters 20 rows tall, the k 30, standing on row 100; the figure's rows.
    struct Raised {
        std::vector<std::u16string> texts;
        int top, bottom;
        int at;
        char16_t power;
    };
    const Raised cases[] = {
        {{u"m", u"2"}, 72, 88, 1, 0x00B2},
        {{u"k", u"m", u"2"}, 70, 86, 2, 0x00B2},
        {{u"c", u"m", u"3", u","}, 70, 86, 2, 0x00B3},
        {{u"\u043A", u"\u043C", u"2"}, 70, 86, 2, 0x00B2}, // Cyrillic km
        {{u"m", u"2"}, 70, 100, -1, 0},                     // on the base line
        {{u"m", u"2"}, 78, 95, -1, 0},                      // hardly raised
        {{u"k", u"m", u"5"}, 70, 86, -1, 0},                // no power of a length
        {{u"k", u"g", u"2"}, 70, 86, -1, 0},                // no unit of length
        {{u"M", u"2"}, 70, 86, -1, 0},                      // a code's capital
    };
    for (const Raised& c : cases) {
        std::vector<vek_rect> rects;
        for (size_t k = 0; k < c.texts.size(); ++k)
            rects.push_back(vek_rect{int16_t(10 * k), int16_t(10 * k + 8), int16_t(c.texts[k] == u"k" ? 70 : 80), 100});
        const size_t figure = c.texts.back() == u"," ? c.texts.size() - 2 : c.texts.size() - 1;
        rects[figure].y0 = int16_t(c.top), rects[figure].y1 = int16_t(c.bottom);
        const auto [at, power] = vek_dec_raised_power(c.texts, rects, nullptr);
        EXPECT_EQ(at, c.at) << utf8(c.texts[0]) << " " << c.bottom;
        EXPECT_EQ(power, c.power) << utf8(c.texts[0]) << " " << c.bottom;
    }
    std::vector<uint8_t> noPowers(DEC_CHARSET_EXTENT, 1);
    noPowers[0x00B2] = 0;
    const std::vector<vek_rect> rects = {{0, 8, 80, 100}, {10, 18, 72, 88}};
    EXPECT_EQ(vek_dec_raised_power({u"m", u"2"}, rects, noPowers.data()).first, -1);
}

// The degree sign read for a raised ring after a number's digits is the masculine indicator only
// where the languages write the indicators (the caller asks, with no unit after it); on the base
// line, after a letter or with more after it, it is not.
TEST(RaisedOrdinal, ARingAfterANumberIsTheMasculineIndicatorWhereTheLanguagesWriteIt)
{
    struct Ring {
        std::vector<std::u16string> texts;
        int top, bottom;
        bool rings;
        int at;
    };
    const Ring cases[] = {
        {{u"1", u"\u00B0"}, 70, 82, true, 1},
        {{u"1", u"8", u"\u00B0", u","}, 70, 82, true, 2},
        {{u"1", u"\u00B0"}, 70, 82, false, -1},         // a language without the indicators: a degree
        {{u"1", u"\u00B0"}, 88, 100, true, -1},         // on the base line
        {{u"x", u"\u00B0"}, 70, 82, true, -1},          // after a letter
        {{u"1", u"\u00B0", u"C"}, 70, 82, true, -1},    // a unit set close
    };
    for (const Ring& c : cases) {
        std::vector<vek_rect> rects;
        for (size_t k = 0; k < c.texts.size(); ++k)
            rects.push_back(vek_rect{int16_t(10 * k), int16_t(10 * k + 8), 70, 100});
        const size_t ring = std::find(c.texts.begin(), c.texts.end(), u"\u00B0") - c.texts.begin();
        rects[ring].y0 = int16_t(c.top), rects[ring].y1 = int16_t(c.bottom);
        const auto [at, indicator] = vek_dec_raised_ordinal(c.texts, rects, nullptr, c.rings);
        EXPECT_EQ(at, c.at) << c.texts.size() << " " << c.bottom << " " << c.rings;
        EXPECT_EQ(indicator, at >= 0 ? char16_t(0x00BA) : char16_t(0));
    }
}

TEST(RaisedOrdinal, TheLanguagesOfSpainPortugalAndItalyWriteTheIndicators)
{
    EXPECT_TRUE(vek_dec_writes_ordinal_indicators({common::PORTUGUESE}));
    EXPECT_TRUE(vek_dec_writes_ordinal_indicators({common::ITALIAN})); // 1º maggio, 3ª classe
    EXPECT_TRUE(vek_dec_writes_ordinal_indicators({common::ENGLISH, common::SPANISH}));
    EXPECT_FALSE(vek_dec_writes_ordinal_indicators({common::ENGLISH}));
    EXPECT_FALSE(vek_dec_writes_ordinal_indicators({common::GERMAN, common::FRENCH}));
    EXPECT_FALSE(vek_dec_writes_ordinal_indicators({}));
}

TEST(CodeShape, ACodesDigitTakesTheLetterItsShapeListsFirstAndTheReverse)
{
    struct Code {
        std::u16string text;
        bool code;
    };
    const Code codes[] = {
        {u"9582-6533-B", true},   {u"BZ05~218Z", true}, {u"978-0-29-124516-8", true},
        {u"(P0-2021-6337),", true}, {u"x 1990\u20132000", true},
        {u"INV-ABC", false},      {u"6533", false},     {u"B-", false}, {u"12--15", false}, {u"1/2-3", false},
    };
    for (const Code& c : codes)
        EXPECT_EQ(vek_dec_is_code(c.text), c.code) << utf8(c.text);
    // A code all of whose figures were read as their look-alike capitals.
    const Code lookalikes[] = {
        {u"ZIZS-OSIZ", true}, {u"(SOOZ-SZSl),", true}, {u"BOI8-S51Z", true},
        {u"INV-ZOZS", false}, {u"ZIZS", false}, {u"ZI-S", false}, {u"OS--IZ", false}, {u"OSlZ-", false},
    };
    for (const Code& c : lookalikes)
        EXPECT_EQ(vek_dec_is_lookalike_code(c.text), c.code) << utf8(c.text);

    struct Choice {
        char16_t read;
        std::vector<DecShapeText> shape;
        bool round;
        char16_t chosen;
    };
    const Choice cases[] = {
        // The templates list a capital drawn like the digit read before it: the capital.
        {u'8', {{u"B", 0}, {u"8", 27}, {u"6", 67}}, false, u'B'},
        {u'5', {{u"s", 0}, {u"S", 0}, {u"5", 0}}, false, u'S'}, // weights that tie keep their order
        {u'8', {{u"s", 0}, {u"S", 0}, {u"8", 9}, {u"B", 144}}, false, u'S'},
        {u'5', {{u"S", 0}, {u"s", 0}}, false, u'S'}, // the digit not among them at all
        {u'0', {{u"O", 0}, {u"o", 0}, {u"?", 0}, {u"0", 0}}, true, u'O'},
        // And the reverse: the digit listed before the capital read.
        {u'B', {{u"8", 0}, {u"B", 0}, {u"s", 180}}, false, u'8'},
        {u'O', {{u"0", 0}, {u"O", 30}}, true, u'0'},
        // The zero and the O only when asked.
        {u'0', {{u"O", 0}, {u"0", 0}}, false, 0},
        {u'O', {{u"0", 0}, {u"O", 30}}, false, 0},
        // The text read listed first among its twins: it stands.
        {u'0', {{u"o", 0}, {u"0", 0}, {u"O", 0}}, true, 0},
        {u'5', {{u"5", 0}, {u"s", 1}, {u"S", 10}}, false, 0},
        {u'S', {{u"s", 0}, {u"S", 0}, {u"5", 0}}, false, 0},
        // No twin among the texts, or none at all: the one and its strokes are the decision's.
        {u'8', {{u"8", 20}, {u"s", 0}}, false, 0},
        {u'1', {{u"l", 0}, {u"1", 0}, {u"I", 80}}, true, 0},
        {u'I', {{u"1", 0}, {u"I", 22}}, true, 0},
        {u'7', {{u"T", 0}, {u"7", 50}}, true, 0},
        {u'0', {{u"o", 0}, {u"0", 40}}, true, 0},
    };
    for (const Choice& c : cases)
        EXPECT_EQ(vek_dec_code_shape_choice(c.read, c.shape, c.round, nullptr), c.chosen) << char(c.read);
    // In a word: the blobs of a code's parts with a figure; a part of letters alone is a word
    // (COVID's O stays though its shape lists the zero first), and a word that is no code stays.
    // The zero and the O only where the code then holds a letter (5002 became S002 first).
    const std::vector<DecShapeText> oFirst = {{u"O", 0}, {u"0", 0}}, sFirst = {{u"S", 0}, {u"5", 0}};
    const std::vector<std::vector<DecShapeText>> shapes = {sFirst, oFirst, {}, oFirst, {}};
    const auto chosen = [&](std::vector<std::u16string> texts) {
        return vek_dec_code_shape_texts(texts, shapes, nullptr);
    };
    EXPECT_EQ(chosen({u"5", u"0", u"-", u"0", u"4"}), (std::vector<char16_t>{u'S', u'O', 0, u'O', 0}));
    EXPECT_EQ(chosen({u"4", u"0", u"-", u"0", u"X"}), (std::vector<char16_t>{0, u'O', 0, u'O', 0}));
    EXPECT_EQ(chosen({u"4", u"0", u"-", u"0", u"4"}), (std::vector<char16_t>{0, 0, 0, 0, 0})); // a number's parts
    EXPECT_EQ(chosen({u"5", u"O", u"-", u"1", u"2"}), (std::vector<char16_t>{u'S', 0, 0, 0, 0}));
    EXPECT_EQ(chosen({u"S", u"O", u"-", u"0", u"2"}), (std::vector<char16_t>{0, 0, 0, u'O', 0})); // INV's letters stay
    EXPECT_EQ(chosen({u"5", u"0", u"/", u"0", u"4"}), (std::vector<char16_t>{0, 0, 0, 0, 0}));     // no code
    EXPECT_EQ(chosen({u"5", u"0", u"-", u"4"}), (std::vector<char16_t>{0, 0, 0, 0})); // shapes not one a blob
    // A page without the capital keeps the digit.
    std::vector<uint8_t> noB(DEC_CHARSET_EXTENT, 1);
    noB[u'B'] = 0;
    EXPECT_EQ(vek_dec_code_shape_choice(u'8', {{u"B", 0}, {u"8", 27}}, false, noB.data()), 0);
}

} // namespace

namespace {

// A stroke's bitmap, 24 rows, 16 columns (rows of 32-pixel words, the first pixel in the high
// bit): a stem of columns [6, 9), and in its top rows ink from `left` to `right` (inclusive).
std::vector<uint32_t> stroke_bits(int left, int right, int topRows = 3, int lean = 0)
{
    constexpr int HEIGHT = 24;
    std::vector<uint32_t> bits(HEIGHT, 0);
    const auto ink = [&](int x, int y) { bits[size_t(y)] |= 0x80000000u >> x; };
    for (int y = 0; y < HEIGHT; ++y) {
        const int shift = lean * (HEIGHT - y) / HEIGHT;
        for (int x = 6; x < 9; ++x)
            ink(x + shift, y);
        if (y < topRows)
            for (int x = left; x <= right; ++x)
                ink(x + shift, y);
    }
    return bits;
}

// Rows of '#' ink and '.' paper, at most 32 columns, as rows of 32-pixel words (the first pixel in
// the high bit).
std::vector<uint32_t> bits_of(const std::vector<std::string>& rows)
{
    std::vector<uint32_t> bits;
    for (const std::string& r : rows) {
        uint32_t word = 0;
        for (size_t x = 0; x < r.size(); ++x)
            if (r[x] == '#')
                word |= 0x80000000u >> x;
        bits.push_back(word);
    }
    return bits;
}

} // namespace

// The top of a stroke tells a bar, serifs both ways and a flag to the left; a stroke that leans,
// or a bitmap of no one stem, tells nothing.
TEST(StrokeTop, ATopReachingBothWaysIsSerifsAndOneReachingLeftAFlag)
{
    struct StrokeCase {
        const char* what;
        std::vector<uint32_t> bits;
        DecStrokeTop top;
    };
    std::vector<uint32_t> round(24, 0);
    for (int y = 0; y < 24; ++y)
        round[size_t(y)] = y == 0 || y == 23 ? 0x3FF00000u : 0x30300000u; // two sides of a ring
    const std::vector<StrokeCase> cases = {
        { "a bare stem", stroke_bits(6, 8), DecStrokeTop::Bar },
        { "a pixel's flag: no bar", stroke_bits(5, 8), DecStrokeTop::Unknown },
        { "serifs both ways", stroke_bits(2, 12), DecStrokeTop::Serifs },
        { "a flag to the left", stroke_bits(2, 8), DecStrokeTop::Flag },
        { "serifs of unlike reach", stroke_bits(0, 10), DecStrokeTop::Unknown },
        { "a leaning stem", stroke_bits(6, 8, 3, 6), DecStrokeTop::Unknown },
        { "a ring", round, DecStrokeTop::Unknown },
    };
    for (const StrokeCase& c : cases)
        EXPECT_EQ(int(vek_dec_stroke_top(c.bits.data(), 24, 16)), int(c.top)) << c.what;
    const std::vector<uint32_t> edge(24, 0xE0000000u); // a stem in the bitmap's first columns
    EXPECT_EQ(int(vek_dec_stroke_top(edge.data(), 24, 3)), int(DecStrokeTop::Bar)) << "a stem at the edge";
    EXPECT_EQ(int(vek_dec_stroke_top(nullptr, 24, 16)), int(DecStrokeTop::Unknown));
    EXPECT_EQ(int(vek_dec_stroke_top(stroke_bits(6, 8).data(), 8, 16)), int(DecStrokeTop::Unknown)) << "too few rows";
    // A bold one's flag reaching out on its sixth row of thirty: told over the first fifth only.
    std::vector<uint32_t> bold(30, 0);
    for (int y = 0; y < 30; ++y)
        for (int x = y < 5 ? 7 : y == 5 ? 4 : 8; x < 12; ++x)
            bold[size_t(y)] |= 0x80000000u >> x;
    EXPECT_EQ(int(vek_dec_stroke_top(bold.data(), 30, 16)), int(DecStrokeTop::Unknown)) << "over the first sixth";
    EXPECT_EQ(int(vek_dec_stroke_top(bold.data(), 30, 16, 5)), int(DecStrokeTop::Flag)) << "over the first fifth";
}

// A Z's diagonal recedes from the right under its bar where a 2's bowl keeps its right side: a
// 2 drawn as a bar, a diagonal and a foot is the Z; a 2 with its bowl, a stroke that juts right
// again and too few rows are not.
TEST(StrokeTop, AZsDiagonalUnderItsBarIsNoTwosBowl)
{
    constexpr int HEIGHT = 30, WIDTH = 20;
    // A bar over the first rows and a foot under the last; between them a stroke three pixels
    // wide whose right edge stands at `right(y)`.
    const auto glyph = [](const std::function<int(int)>& right) {
        std::vector<uint32_t> bits(HEIGHT, 0);
        for (int y = 0; y < HEIGHT; ++y) {
            const bool bar = y < 3 || y >= HEIGHT - 3;
            const int r = bar ? WIDTH - 1 : right(y), l = bar ? 0 : std::max(0, r - 2);
            for (int x = l; x <= r; ++x)
                bits[size_t(y)] |= 0x80000000u >> x;
        }
        return bits;
    };
    struct Case {
        const char* what;
        std::vector<uint32_t> bits;
        int height;
        bool z;
    };
    const std::vector<Case> cases = {
        { "a diagonal", glyph([](int y) { return WIDTH - 1 - (y - 3) * (WIDTH - 3) / (HEIGHT - 6); }), HEIGHT, true },
        { "a bowl's upright side", glyph([](int y) { return y < 15 ? WIDTH - 1 - (y > 10 ? 1 : 0) : 4; }), HEIGHT, false },
        { "a stroke jutting right again", glyph([](int y) { return y == 8 ? WIDTH - 1 : WIDTH - 1 - (y - 3) * (WIDTH - 3) / (HEIGHT - 6); }), HEIGHT, false },
        { "too few rows", glyph([](int y) { return WIDTH - 1 - (y - 3) * (WIDTH - 3) / (HEIGHT - 6); }), 8, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(vek_dec_z_diagonal(c.bits.data(), c.height, WIDTH), c.z) << c.what;
    EXPECT_FALSE(vek_dec_z_diagonal(nullptr, HEIGHT, WIDTH));
}

// Serifs are the I's, a bar read as the one the I, a flag read as the I the one or, taller than
// the figures, the l; what the top does not tell stays as read.
// The I ending a word of capitals is the one numbering a name where its top shows a flag: the
// blob to judge.
TEST(StrokeTop, TheIEndingAWordOfCapitalsMayBeTheOneNumberingAName)
{
    struct Case {
        std::vector<std::u16string> texts;
        int at;
    };
    const Case cases[] = {
        {{u"S", u"K", u"I", u"P", u"I"}, 4},
        {{u"F", u"I", u"C", u"H", u"I", u"E", u"R", u"I", u","}, 7}, // a closing mark after it
        {{u"T", u"E", u"I"}, 2},
        {{u"X", u"I"}, -1},                                          // one capital before it
        {{u"S", u"k", u"I"}, -1},                                    // a small letter
        {{u"S", u"K", u"I", u"P", u"l"}, -1},                        // an l: the lexicon's rule
        {{u"\u00AB", u"x", u"x", u"0", u"I", u"\u00BB", u","}, 4},   // after a figure, in quotes
        {{u"x", u"2", u"y", u"I"}, -1},                              // a small letter before it
        {{u"x", u"-", u"0", u"I"}, -1},                              // a mark amid the word
        {{}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vek_dec_numbered_name_stroke(c.texts), c.at) << c.texts.size();
}

TEST(StrokeTop, ACodesStrokeTakesTheLetterOrFigureItsTopTells)
{
    struct ChoiceCase {
        char16_t read;
        DecStrokeTop top;
        bool taller;
        char16_t meant; // 0: as read
    };
    const std::vector<ChoiceCase> cases = {
        { u'1', DecStrokeTop::Serifs, false, u'I' },
        { u'l', DecStrokeTop::Serifs, true, u'I' },
        { u'I', DecStrokeTop::Serifs, false, 0 },
        { u'1', DecStrokeTop::Bar, false, u'I' },
        { u'l', DecStrokeTop::Bar, true, 0 },
        { u'I', DecStrokeTop::Flag, false, u'1' },
        { u'I', DecStrokeTop::Flag, true, u'l' },
        { DEC_STROKE, DecStrokeTop::Flag, false, u'1' },
        { u'l', DecStrokeTop::Flag, false, 0 },
        { u'1', DecStrokeTop::Flag, true, 0 },
        { u'1', DecStrokeTop::Unknown, false, 0 },
        { u'7', DecStrokeTop::Serifs, false, 0 },
    };
    for (const ChoiceCase& c : cases)
        EXPECT_EQ(int(vek_dec_stroke_choice(c.read, c.top, c.taller, nullptr)), int(c.meant))
            << utf8(std::u16string(1, c.read)) << " top " << int(c.top) << " taller " << c.taller;
}

// A code's stroke is the l where it rises two pixels and a twentieth of its height over the
// highest flat top of the code's capitals and figures, and over every round one's overshoot; a
// Times face's one, a pixel over its capitals, and a stroke beside too few flat tops are not.
TEST(StrokeTop, ACodesStrokeRisingOverItsCapitalsIsTheL)
{
    struct Case {
        const char* what;
        int top, height;
        std::vector<int> flat, round;
        bool l;
    };
    const std::vector<Case> cases = {
        { "a sans l over Z's, O's and S's (O8SZ-lZ1Z)", 6, 38, { 8, 8, 8 }, { 7, 7, 7 }, true },
        { "no round tops", 6, 38, { 8, 8 }, {}, true },
        { "a Times one a pixel over the Z's", 8, 35, { 9, 9, 9 }, { 8 }, false },
        { "two pixels over the Z's, level with an O", 6, 36, { 8, 8 }, { 6 }, false },
        { "two pixels, under a twentieth of a tall stroke", 20, 60, { 22, 22 }, {}, false },
        { "three pixels, a twentieth of it", 19, 60, { 22, 22 }, {}, true },
        { "short figures under a capital B", 12, 31, { 12, 14 }, { 13 }, false },
        { "one flat top", 6, 38, { 8 }, { 7 }, false },
        { "no height", 6, 0, { 8, 8 }, {}, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(vek_dec_stroke_rises_as_l(c.top, c.height, c.flat, c.round), c.l) << c.what;
    for (char16_t c : std::u16string(u"EZTB17H"))
        EXPECT_TRUE(vek_dec_flat_topped(c)) << utf8(std::u16string(1, c));
    for (char16_t c : std::u16string(u"OSAG08z."))
        EXPECT_FALSE(vek_dec_flat_topped(c)) << utf8(std::u16string(1, c));
}

// A serif l's flag is a slab on its first rows, a one's slopes down to the left from a tip on its
// stem; a small stroke tells neither. The stroke stands over its code where it tops the highest
// flat top, or with none the round tops' median.
TEST(StrokeTop, AnLsSerifIsASlabWhereAOnesFlagSlopes)
{
    static constexpr int HEIGHT = 28, WIDTH = 16, STEM = 6; // the stem over columns 6 to 9
    // A stem with its flag: row y's ink begins at `left(y)` over the top rows, at the stem below.
    const auto stroke = [](int height, const std::function<int(int)>& left) {
        std::vector<uint32_t> bits(size_t(height), 0);
        for (int y = 0; y < height; ++y)
            for (int x = std::min(STEM, left(y)); x < STEM + 4; ++x)
                bits[size_t(y)] |= 0x80000000u >> x;
        return bits;
    };
    struct Case {
        const char* what;
        int height;
        std::function<int(int)> left;
        bool slab;
    };
    const std::vector<Case> cases = {
        { "a slab on the first row", HEIGHT, [](int y) { return y < 2 ? 1 : STEM; }, true },
        { "a slab on the second row", HEIGHT, [](int y) { return y == 1 ? 1 : y == 0 ? 4 : STEM; }, true },
        { "a flag sloping from a tip", HEIGHT, [](int y) { return y < 5 ? STEM - y : STEM; }, false },
        { "a bare stem", HEIGHT, [](int) { return STEM; }, false },
        { "too few rows", 20, [](int y) { return y < 2 ? 1 : STEM; }, false },
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> bits = stroke(c.height, c.left);
        EXPECT_EQ(vek_dec_flag_is_slab(bits.data(), c.height, WIDTH), c.slab) << c.what;
    }
    EXPECT_FALSE(vek_dec_flag_is_slab(nullptr, HEIGHT, WIDTH));

    struct Over {
        int top;
        std::vector<int> flat, round;
        bool over;
    };
    const Over overs[] = {
        { 1289, { 1290, 1290 }, { 1290 }, true },      // over the Z's
        { 1290, { 1290, 1291 }, { 1291 }, false },     // level with the highest flat top
        { 888, {}, { 889, 889, 889, 887 }, true },     // over most round tops
        { 889, {}, { 889, 889, 888 }, false },
        { 500, {}, {}, false },                        // nothing to stand over
    };
    for (const Over& o : overs)
        EXPECT_EQ(vek_dec_stroke_stands_over(o.top, o.flat, o.round), o.over) << o.top;
}

// A 5's top is a flat bar with its stem under the bar's left end; an S's top is a curve, and a
// bar whose stroke under it leaves the left (a 7's) is no 5's.
TEST(CodeShape, AFivesFlatBarOverItsStemIsNoS)
{
    const std::vector<std::string> bowl = { "##########..", "..........##", "..........##", "..........##",
        "##.......##.", ".#########..", "............" };
    const auto glyph = [&](std::vector<std::string> top) {
        top.insert(top.end(), bowl.begin(), bowl.end());
        return top;
    };
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        bool five;
    };
    const std::vector<Case> cases = {
        { "a 5", glyph({ ".##########.", ".##########.", ".##.........", ".##.........", ".##.........", ".##........." }), true },
        { "an S", glyph({ "....####....", "..##....##..", ".##......##.", ".##.........", "..##........", "....####...." }), false },
        { "a bar over a stroke to the right", glyph({ ".##########.", ".##########.", ".......##...", "......##....", ".....##.....", "....##......" }), false },
        { "a bar of one row", glyph({ ".##########.", ".##.........", ".##.........", ".##.........", ".##.........", ".##........." }), false },
        { "too few rows", { ".######.", ".######.", ".##.....", ".##.....", ".######.", "......##" }, false },
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> bits = bits_of(c.rows);
        EXPECT_EQ(vek_dec_five_bar(bits.data(), int(c.rows.size()), int(c.rows[0].size())), c.five) << c.what;
    }
    EXPECT_FALSE(vek_dec_five_bar(nullptr, 13, 12));
}

// A small a closes its bowl under its arc, where a ring's hole reaches up into its upper half and
// a quotation mark closes none: the a's hole alone is in the lower half.
TEST(RaisedOrdinal, ASmallAsBowlIsAHoleInTheLowerHalf)
{
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        bool hole;
    };
    const std::vector<Case> cases = {
        { "a small a", { ".######.", "#.....##", "......##", "..######", ".##...##", "##....##", "##...###", ".####.##" }, true },
        { "a ring", { "..####..", ".##..##.", "##....##", "##....##", "##....##", ".##..##.", "..####..", "........" }, false },
        { "a quotation mark", { ".##..##.", "###.###.", "###.###.", ".##..##.", "..#...#.", ".#...#..", "........" }, false },
        { "a bowl open at its foot", { ".######.", "#.....##", "......##", "..######", ".##...##", "##....##", "##...###", ".##...##" }, false },
        { "too few rows", { ".####.", "##..##", ".####." }, false },
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> bits = bits_of(c.rows);
        EXPECT_EQ(vek_dec_hole_in_lower_half(bits.data(), int(c.rows.size()), int(c.rows[0].size())), c.hole) << c.what;
    }
    EXPECT_FALSE(vek_dec_hole_in_lower_half(nullptr, 8, 8));
}

// A zero alone no taller than the small letters, on their baseline, is the o where the page sets
// three zeros a fifth taller than the small letters or more; old-style zeros, a raised zero and a
// zero of the figures' height stay.
TEST(SmallZero, AZeroOfTheSmallLettersHeightIsTheOWhereThePagesZerosAreTaller)
{
    struct ZeroCase {
        const char* what;
        int height, foot; // in 64ths of the small letters' height
        std::vector<int> zeros;
        bool small;
    };
    const std::vector<ZeroCase> cases = {
        { "lining zeros", 64, 0, { 84, 84, 86, 64 }, true },
        { "blurred a little", 70, 2, { 84, 84, 86 }, true },
        { "two lining zeros", 64, 0, { 84, 84, 64, 64 }, false },
        { "old-style zeros", 64, 0, { 64, 66, 62, 64, 65 }, false },
        { "a zero of the figures' height", 84, 0, { 84, 84, 86 }, false },
        { "a raised zero", 64, -30, { 84, 84, 86 }, false },
    };
    for (const ZeroCase& c : cases)
        EXPECT_EQ(vek_dec_zero_is_small_o(c.height, c.foot, c.zeros), c.small) << c.what;
}

// A word read 10 whose zero is the small o and whose one rises over the small letters as a t does,
// clearly short of the line's ascenders, is "to"; a ten of lining figures, one whose one is as tall
// as the ascenders, a line without ascenders to measure by, and a page of old-style figures stay.
TEST(SmallZero, ATenOfASmallRoundZeroAndAShortOneIsTo)
{
    struct TenCase {
        const char* what;
        int one, zero, foot, tall; // in 64ths of the small letters' height
        std::vector<int> zeros;
        bool to;
    };
    const std::vector<TenCase> cases = {
        { "a photographed page's to", 69, 67, 3, 90, { 86, 84, 88, 67 }, true },
        { "a sharp to", 80, 64, 0, 94, { 86, 84, 88 }, true },
        { "a ten of lining figures", 90, 88, 0, 94, { 86, 84, 88 }, false },
        { "a one as tall as the ascenders", 92, 64, 0, 94, { 86, 84, 88 }, false },
        { "no ascenders risen over the small letters", 69, 64, 0, 70, { 86, 84, 88 }, false },
        { "old-style figures", 69, 64, 0, 90, { 64, 66, 62, 64 }, false },
        { "a zero hanging under the one", 69, 64, 30, 90, { 86, 84, 88 }, false },
        { "a one under the small letters' height", 50, 64, 0, 90, { 86, 84, 88 }, false },
    };
    for (const TenCase& c : cases)
        EXPECT_EQ(vek_dec_ten_is_to(c.one, c.zero, c.foot, c.tall, c.zeros), c.to) << c.what;
}

// A word of I strokes read as small l's, V and X is the Roman number where the run, its l's taken
// as I, is written as its value is; words of the languages and runs that are no number stay.
TEST(RomanStrokes, SmallLsWithVAndXWrittenAsANumberAreItsI)
{
    const Case cases[] = {
        { u"lll", u"III" }, { u"ll", u"II" }, { u"Xll", u"XII" }, { u"lV", u"IV" }, { u"lX", u"IX" },
        { u"XXXVlll", u"XXXVIII" },
        { u"l", u"" },     // one letter: the litre, a list's letter
        { u"llll", u"" },  // four is written IV
        { u"Vl V", u"" },  // a space: two words
        { u"lVl", u"" },   // no number is written so
        { u"Il", u"" },    // French, Italian words with a capital I
        { u"Ill", u"" },   // an English word
        { u"all", u"" },   // letters besides l, V and X
        { u"Cl", u"" },    // chlorine: C, L, D and M are left to other words
        { u"V", u"" },     // no l
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8(vek_dec_roman_of_strokes(c.read)), utf8(c.settled)) << utf8(c.read);
}

// A V read as a backslash and a slash is small below four fifths of the line's figures.
TEST(RomanStrokes, AVOfTwoStrokesIsSmallWhereItStandsLowerThanTheFigures)
{
    struct VCase {
        int height, figures;
        char16_t v;
    };
    const VCase cases[] = {
        { 15, 22, u'v' }, // Open Sans at 200 dpi: "(v7.19.9)"
        { 36, 36, u'V' }, // as tall as the figures: "12 V"
        { 17, 22, u'v' }, { 18, 22, u'V' }, // the bound: four fifths
        { 15, 0, u'V' },  // no figures nor capitals on the line
    };
    for (const VCase& c : cases)
        EXPECT_EQ(int(vek_dec_v_of_strokes(c.height, c.figures)), int(c.v)) << c.height << " of " << c.figures;
}

namespace {

// Rows of ink (#) packed as the shapes' bitmaps hold them: 32-bit words from the most
// significant bit, each row whole words.
std::vector<uint32_t> packed(const std::vector<std::string>& rows)
{
    const size_t words = (rows[0].size() + 31) / 32;
    std::vector<uint32_t> bits(rows.size() * words, 0);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#')
                bits[y * words + x / 32] |= 1u << (31 - x % 32);
    return bits;
}

} // namespace

// The pound's flat foot runs from its left fifth across the sign; the euro stands on its C's arc
// and crosses it with two bars. The pound is a serif face's at 200 dpi as the shapes scale it.
TEST(CurrencyInk, ThePoundStandsOnAFlatFootAndTheEuroIsACWithTwoBars)
{
    const std::vector<std::string> pound = {
        "........########.....", "......###########....", ".....##############..", "....#####.....#####..",
        "....####.......#####.", "...####........#####.", "...####.........###..", "...####.........##...",
        "...####..............", "...####..............", "...####..............", "...####..............",
        "...####..............", "....####.............", "...#####.............", "################.....",
        "################.....", ".##############......", ".....#####...........", "......####...........",
        "......####...........", "......####...........", "......####...........", "......####...........",
        "......###............", ".....####............", ".....###.............", "....#####............",
        "...###########.....##", "..###################",
    };
    const std::vector<std::string> euro = {
        "......######..", "....#########.", "...###.....###", "..###.......##", "..##..........",
        ".##...........", "#########.....", "#########.....", ".##...........", ".##...........",
        "########......", "########......", ".##...........", "..##..........", "..###.......##",
        "...###.....###", "....#########.", "......######..",
    };
    // The pound's foot cut off: a bar alone tells neither sign.
    std::vector<std::string> footless(pound.begin(), pound.end() - 3);
    // A C without the bars, and the euro cut to too few rows.
    std::vector<std::string> bowl = euro;
    for (std::string& row : bowl)
        if (row.rfind("####", 0) == 0)
            row = ".##...........";
    const std::vector<std::string> small(euro.begin(), euro.begin() + 9);
    struct InkCase {
        const char* what;
        const std::vector<std::string>& rows;
        char16_t sign;
    };
    const InkCase cases[] = {
        { "pound", pound, u'\u00A3' }, { "euro", euro, u'\u20AC' }, { "pound without its foot", footless, 0 },
        { "a C", bowl, 0 }, { "too few rows", small, 0 },
    };
    for (const InkCase& c : cases) {
        const std::vector<uint32_t> bits = packed(c.rows);
        EXPECT_EQ(int(vek_dec_currency_sign_of_ink(bits.data(), int(c.rows.size()), int(c.rows[0].size()))),
                  int(c.sign)) << c.what;
    }
}
