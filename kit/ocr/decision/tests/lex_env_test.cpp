// The lexicon environment: rule words of lexicons setting the rules' weights, the lookup with
// its symbol stripping, abbreviations, compounds, stroke glyph and reversed Hebrew, and the
// environment's life cycle.
#include "dec_lexenv.h"
#include "dec_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using dectest::Env;
using dectest::Lexicon;


std::vector<uint16_t> units(const std::u16string& s)
{
    std::vector<uint16_t> v(s.begin(), s.end());
    v.push_back(0);
    return v;
}

int rule_of(const stt_lexenv* env, const std::u16string& word, int* weight)
{
    return vek_lex_regex_flex_match(units(word).data(), env, weight);
}

TEST(LexiconEnvironment, DateRuleSwitchedOffByItsRuleWord)
{
    Lexicon plain({"house", "garden"});
    Lexicon noDates({"house", "$FLEX$DATE@0", "$FLEX$TIME@40"});
    const Env withRules(vek_lex_set_env(plain.get()));
    const Env withoutDates(vek_lex_set_env(noDates.get()));
    ASSERT_TRUE(withRules && withoutDates);

    int weight = -1;
    // The weight of the rule that matched; rule 1 (DATE) is where a date's weight is read.
    EXPECT_EQ(rule_of(withRules.get(), u"12/05/2003", &weight), WORD_RULE_DATE_MDY);
    EXPECT_EQ(weight, WORD_RULE_DEFAULT_WEIGHT);
    EXPECT_EQ(vek_regex_rule_weight_get(WORD_RULE_DATE, withoutDates->rules), 0);
    EXPECT_EQ(vek_regex_rule_weight_get(WORD_RULE_TIME, withoutDates->rules), 40);
    EXPECT_EQ(rule_of(withoutDates.get(), u"9:30", &weight), WORD_RULE_TIME);
    EXPECT_EQ(weight, 40);
    EXPECT_EQ(rule_of(withoutDates.get(), u"hello", &weight), 0);
    EXPECT_EQ(weight, 0);
}

TEST(LexiconEnvironment, DateWeightZeroSwitchesEveryDateShapeOff)
{
    Lexicon noDates({"house", "$FLEX$DATE@0"});
    const Env env(vek_lex_set_env(noDates.get()));
    ASSERT_TRUE(env);
    int weight = -1;
    for (const char16_t* date : {u"12/05/2003", u"13/05/2003", u"2003-05-12"})
        EXPECT_EQ(rule_of(env.get(), date, &weight), 0) << std::string(date, date + 10);
    EXPECT_EQ(rule_of(env.get(), u"12cm", &weight), WORD_RULE_MEASUREMENT);
}

TEST(LexiconEnvironment, LaterLexiconsOverrideRuleWeightsAndBadWeightsAreClamped)
{
    Lexicon first({"one", "$FLEX$PERCENT@10", "$FLEX$URL@900"});
    Lexicon second({"two", "$FLEX$PERCENT@20", "$FLEX$NOSUCHRULE@3", "$FLEX$EMAIL@-4"});
    const Env env(vek_lex_set_env(first.get()));
    ASSERT_TRUE(env);
    EXPECT_EQ(vek_regex_rule_weight_get(WORD_RULE_PERCENT, env->rules), 10);
    EXPECT_EQ(vek_regex_rule_weight_get(WORD_RULE_URL, env->rules), 255);
    ASSERT_EQ(vek_lex_add_env(env.get(), second.get()), 0);
    EXPECT_EQ(vek_regex_rule_weight_get(WORD_RULE_PERCENT, env->rules), 20);
    EXPECT_EQ(vek_regex_rule_weight_get(WORD_RULE_EMAIL, env->rules), 0);
    for (int r = 1; r <= WORD_RULE_COUNT; ++r)
        if (r != WORD_RULE_PERCENT && r != WORD_RULE_URL && r != WORD_RULE_EMAIL) {
            EXPECT_EQ(vek_regex_rule_weight_get(r, env->rules), WORD_RULE_DEFAULT_WEIGHT) << r;
        }

    // A clone has rules of its own, merged again from every lexicon.
    stt_lexenv* raw = nullptr;
    ASSERT_EQ(vek_lex_clone_env(env.get(), &raw), 0);
    const Env clone(raw);
    EXPECT_NE(clone->rules, env->rules);
    EXPECT_EQ(clone->count, 2);
    EXPECT_EQ(vek_regex_rule_weight_get(WORD_RULE_PERCENT, clone->rules), 20);
}

TEST(LexiconEnvironment, LookupStripsSymbolsTriesAbbreviationsAndCompounds)
{
    Lexicon words({"house", "garden", "etc.", "well", "made", "ill", "international"});
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    struct Case {
        std::u16string word;
        int length, weight;
    };
    const Case cases[] = {
        {u"house", 5, 143},         {u"(house)", 5, 143},  {u"house,", 5, 143},   {u"etc.", 4, 191},
        {u"garden.", 6, 95},        {u"--", 0, 255},       {u"hous", 0, 255},     {u"well-made", 4, 191},
        {u"well-nope", 0, 255},     {u"well--made", 0, 255},    {u"international", 13, 0},
        {u"", 0, 255},
    };
    for (const Case& c : cases) {
        auto w = units(c.word);
        int weight = -1, kind = -1, language = -1;
        EXPECT_EQ(vek_lex_find(env.get(), w.data(), &weight, &kind, &language), c.length)
            << std::string(c.word.begin(), c.word.end());
        EXPECT_EQ(weight, c.weight) << std::string(c.word.begin(), c.word.end());
        EXPECT_EQ(language, 1);
    }
    // The stroke glyph is tried as '|' and then as 'i'; the caller's word keeps it.
    auto stroke = units(std::u16string{char16_t(1), u'l', u'l'});
    int weight = -1;
    EXPECT_EQ(vek_lex_find(env.get(), stroke.data(), &weight, nullptr, nullptr), 3);
    EXPECT_EQ(stroke[0], 1);
    EXPECT_EQ(weight, 207);
    EXPECT_EQ(vek_lex_find(env.get(), nullptr, &weight, nullptr, nullptr), -1);
}

TEST(LexiconEnvironment, HebrewLexiconsAreAskedInReversedOrder)
{
    // The lexicon holds the word stored right to left.
    Lexicon hebrew({"\xD7\x91\xD7\x90"}, LEX_HEBREW); // U+05D1 U+05D0
    const Env env(vek_lex_set_env(hebrew.get()));
    ASSERT_TRUE(env);
    auto word = units(u"\u05D0\u05D1");
    int weight = -1, language = -1;
    EXPECT_EQ(vek_lex_find(env.get(), word.data(), &weight, nullptr, &language), 2);
    EXPECT_EQ(language, LEX_HEBREW);
    EXPECT_EQ(word[0], 0x05D0);
}

TEST(LexiconEnvironment, LifeCycleLimitsAndLanguageFiles)
{
    Lexicon one({"a"});
    const Env env(vek_lex_set_env(one.get()));
    ASSERT_TRUE(env);
    EXPECT_EQ(vek_lex_set_env(nullptr), nullptr);
    for (int i = 1; i < LEXENV_MAX_LEXICONS; ++i)
        ASSERT_EQ(vek_lex_add_env(env.get(), one.get()), 0);
    EXPECT_EQ(vek_lex_add_env(env.get(), one.get()), -1);
    EXPECT_EQ(env->count, LEXENV_MAX_LEXICONS);
    int ids[LEXENV_MAX_LEXICONS];
    EXPECT_EQ(vek_lex_get_all_languages(env.get(), ids, 5), -1);
    EXPECT_EQ(vek_lex_get_all_languages(env.get(), ids, LEXENV_MAX_LEXICONS), LEXENV_MAX_LEXICONS);
    EXPECT_EQ(vek_lex_master_language(env.get()), 1);
    EXPECT_EQ(vek_lex_master_language(nullptr), -1);
    EXPECT_EQ(vek_lex_free_env(nullptr), -1);

    EXPECT_STREQ(vek_lex_lang(1), "eng.zlex");
    EXPECT_STREQ(vek_lex_lang(79), "heb.zlex");
    EXPECT_EQ(vek_lex_lang(16), nullptr);
    EXPECT_EQ(vek_lex_lang(175), nullptr);
    EXPECT_EQ(vek_lex_lang(-1), nullptr);
    int present = 0;
    for (int i = 0; i < LEX_LANGUAGE_COUNT; ++i)
        present += vek_lex_lang(i) != nullptr;
    EXPECT_EQ(present, LEX_LANGUAGE_COUNT - 49);
}

TEST(LexiconEnvironment, Utf8OfSixteenBitUnits)
{
    char out[4];
    uint16_t code = 0;
    for (uint16_t c : {uint16_t(0x41), uint16_t(0xE9), uint16_t(0x7FF), uint16_t(0x800), uint16_t(0xFFFF)}) {
        const int n = vek_encode_utf8(c, out);
        EXPECT_EQ(vek_decode_utf8(out, &code), n);
        EXPECT_EQ(code, c);
    }
    for (const char* bad : {"\xF0\x9F\x98\x80", "\xC1\xBF", "\xE0\x80\x80", "\xC3\x28", "\x80"})
        EXPECT_EQ(vek_decode_utf8(bad, &code), 0) << bad;
    char text[] = "a|b\xC3\xA9|";
    EXPECT_EQ(vek_lex_replace_i(text), 0);
    EXPECT_STREQ(text, "aib\xC3\xA9i");
}

} // namespace
