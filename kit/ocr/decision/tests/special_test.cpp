// The look-alike shapes of clean print settled in a word that is no lexicon word: bare strokes
// read as l, I or 1 where the lexicon knows the word with a stroke there, and brackets of two
// kinds that close each other.
#include "dec_chars.h"
#include "dec_special.h"
#include "dec_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dectest::Env;
using dectest::Lexicon;

std::string narrow(const std::u16string& t)
{
    std::string s;
    for (char16_t c : t)
        s += c == DEC_STROKE ? '|' : char(c);
    return s;
}

TEST(SpecialShapes, StrokeLettersOfAWordTheLexiconKnowsAreSettledByIt)
{
    // Capitalised forms listed as the engine's lexicons allow them by their rules.
    Lexicon english({"if", "If", "in", "In", "interface", "Interface", "item", "Item", "Illinois", "all", "ill", "Ill",
                     "help", "it", "It"},
                    1);
    const Env env(vek_lex_set_env(english.get()));
    ASSERT_TRUE(env);
    struct Case {
        std::u16string read, expected;
    };
    const Case cases[] = {
        {u"lf", u"If"},               // capital I read as small l at a sentence's start
        {u"ln", u"In"},
        {u"lnterface", u"Interface"},
        {u"ltem", u"Item"},
        {u"lllinois", u"Illinois"},   // three strokes, the first a capital
        {u"a1l", u"all"},             // a 1 between letters
        {u"Ill", u"Ill"},             // a lexicon word as read stays
        {u"help", u"help"},
        {u"hlep", u"hlep"},           // no lexicon word with strokes there either
        {u"lt", u"It"},
        {u"10", u"10"},               // digits are no strokes
        {u"1st", u"1st"},
        {u"lf it", u"If it"},         // piece by piece
    };
    for (const Case& c : cases) {
        std::u16string text = c.read;
        ASSERT_GE(vek_dec_lookalike_strokes(text, env.get()), 0) << narrow(c.read);
        ASSERT_EQ(vek_dec_special_Il(text, env.get(), nullptr), 0) << narrow(c.read);
        EXPECT_EQ(narrow(text), narrow(c.expected)) << narrow(c.read);
    }
}

TEST(SpecialShapes, StrokeLettersStayWithoutALexicon)
{
    std::u16string text = u"lf";
    EXPECT_EQ(vek_dec_lookalike_strokes(text, nullptr), 0);
    EXPECT_EQ(narrow(text), "lf");
}

TEST(SpecialShapes, BracketsOfTwoKindsThatCloseEachOtherAreParentheses)
{
    struct Case {
        std::u16string read, expected;
        bool permitted;
    };
    const Case cases[] = {
        {u"[b)", u"(b)", true},
        {u"(b]", u"(b)", true},
        {u"{c)", u"(c)", true},
        {u"[b]", u"[b]", true},   // a pair of one kind stays
        {u"(b)", u"(b)", true},
        {u"[b", u"[b", true},     // nothing closes it in the word
        {u"b)", u"b)", true},
        {u"([a)]", u"((a))", true}, // inner pair first, then the outer
        {u"[b)", u"[b)", false},  // parentheses not on the page
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> charset(DEC_CHARSET_EXTENT, 1);
        charset[u'('] = c.permitted;
        std::u16string text = c.read;
        ASSERT_EQ(vek_dec_special_brackets(text, c.permitted ? nullptr : charset.data()), 0);
        EXPECT_EQ(narrow(text), narrow(c.expected)) << narrow(c.read);
    }
}

} // namespace
