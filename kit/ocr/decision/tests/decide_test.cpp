// The word decision among made-up alternatives: the lexicon word wins over a non-word when the
// classifier's alternatives allow it, and only then; numbers and rule words are vouched for.
#include "dec_chars.h"
#include "dec_decide.h"
#include "dec_special.h"
#include "dec_test_util.h"
#include "vek_stages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using dectest::Env;
using dectest::Lexicon;

using Positions = std::vector<std::vector<DecReading>>;

// "abc" as three positions of one reading each, weight 10.
std::vector<DecReading> one(char16_t c, int w = 10) { return {DecReading{std::u16string(1, c), w}}; }
Positions plain(const std::u16string& word)
{
    Positions p;
    for (char16_t c : word)
        p.push_back(one(c));
    return p;
}
Positions with(Positions p, size_t at, std::vector<DecReading> readings)
{
    p[at] = std::move(readings);
    return p;
}

std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// A blob of a word of blobs: its readings (NUL apart), how many, the first two's classifier weights.
struct BlobReading {
    std::u16string alternatives;
    uint8_t count;
    uint16_t weights[2];
};

// A word of the blobs, left to right; its index.
int add_word(WordList& words, BlobList& blobs, const std::vector<BlobReading>& readings)
{
    const int w = words.insert(-2);
    words[w] = word{};
    int previous = -1;
    for (const BlobReading& r : readings) {
        const int b = blobs.insert(-2);
        blobs[b] = sblob{};
        std::copy(r.alternatives.begin(), r.alternatives.end(), blobs[b].alternatives);
        blobs[b].nb_alternatives = r.count;
        blobs[b].weight_ocr[0] = r.weights[0];
        blobs[b].weight_ocr[1] = r.weights[1];
        if (previous < 0)
            words[w].leftmost_blob = b;
        else
            blobs[previous].right_in_word = b;
        previous = b;
    }
    return w;
}

// A word of a blob a letter, each of the one reading weighing 5.
int add_word(WordList& words, BlobList& blobs, std::u16string_view letters)
{
    std::vector<BlobReading> readings;
    for (char16_t c : letters)
        readings.push_back({std::u16string(1, c), 1, {5, 0}});
    return add_word(words, blobs, readings);
}

struct Case {
    const char* name;
    Positions positions;
    int flags;
    std::u16string expected;
    int type;
};

TEST(WordDecision, LexiconWordOverNonWordWhenTheAlternativesAllowIt)
{
    Lexicon words({"house", "corner", "clean", "dime", "mouse"});
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    const Case cases[] = {
        // The classifier prefers 'c'; the lexicon lifts "house".
        {"close_second", with(plain(u"hcuse"), 1, {{u"c", 10}, {u"o", 30}}), DEC_FLAGS_DEFAULT, u"house", DEC_WORD},
        // The same with the better reading second in the list.
        {"order_free", with(plain(u"hcuse"), 1, {{u"o", 30}, {u"c", 10}}), DEC_FLAGS_DEFAULT, u"house", DEC_WORD},
        // Too far behind the best reading: outside the margin, no node, no lexicon word.
        {"outside_margin", with(plain(u"hcuse"), 1, {{u"c", 10}, {u"o", 150}}), DEC_FLAGS_DEFAULT, u"hcuse",
         DEC_UNKW},
        // Inside a wider margin but further behind than the lexicon can make up.
        {"too_far", with(plain(u"hcuse"), 1, {{u"c", 10}, {u"o", 150}}), DEC_FLAGS_DEFAULT | DEC_FLAG_MARGIN_128,
         u"hcuse", DEC_UNKW},
        // Touching "rn" read as one "m": the two-letter reading makes the word.
        {"rn_for_m", with(plain(u"coxer"), 2, {{u"m", 10}, {u"rn", 25}}), DEC_FLAGS_DEFAULT, u"corner", DEC_WORD},
        // "cl" read as "d": the reading of two letters makes the word.
        {"cl_for_d", with(plain(u"xean"), 0, {{u"d", 10}, {u"cl", 30}}), DEC_FLAGS_DEFAULT, u"clean", DEC_WORD},
        // Two words of the lexicon: the classifier decides between them.
        {"two_words", with(plain(u"xouse"), 0, {{u"m", 20}, {u"h", 12}}), DEC_FLAGS_DEFAULT, u"house", DEC_WORD},
        // Two doubtful positions: the only combination in the lexicon wins.
        {"two_positions", with(with(plain(u"dxme"), 1, {{u"l", 10}, {u"i", 25}}), 2, {{u"n", 8}, {u"m", 20}}),
         DEC_FLAGS_DEFAULT, u"dime", DEC_WORD},
        // No lexicon word among the readings: the classifier's best.
        {"no_word", with(plain(u"qzx"), 1, {{u"z", 10}, {u"y", 12}}), DEC_FLAGS_DEFAULT, u"qzx", DEC_UNKW},
        // A letter among digits: the number reading is vouched for.
        {"number", with(plain(u"1O5"), 1, {{u"O", 10}, {u"0", 16}}), DEC_FLAGS_DEFAULT, u"105", DEC_NUMB},
        // A rule word: a time with a doubtful digit.
        {"time", with(plain(u"12:3O"), 4, {{u"O", 10}, {u"0", 20}}), DEC_FLAGS_DEFAULT, u"12:30", DEC_REGEX},
    };
    for (const Case& c : cases) {
        DecDecision d;
        ASSERT_EQ(vek_dec_word_choose(env.get(), c.positions, DecWeights{}, c.flags, &d), 0) << c.name;
        ASSERT_FALSE(d.paths.empty()) << c.name;
        EXPECT_EQ(narrow(d.paths.front().text), narrow(c.expected)) << c.name;
        EXPECT_EQ(d.paths.front().type, c.type) << c.name;
        for (size_t i = 1; i < d.paths.size(); ++i)
            EXPECT_LE(d.paths[i - 1].Wsum, d.paths[i].Wsum) << c.name;
    }
}

TEST(WordDecision, ADateOverTheNumberItsSlashesReadAsOnesWouldMake)
{
    Lexicon words({"house"});
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    const std::vector<DecReading> tied = {{u"1", 10}, {u"/", 10}}, slashBehind = {{u"1", 10}, {u"/", 40}};
    const Case cases[] = {
        // The shapes tie the slash with the one: the date of a two- or four-digit year wins.
        {"two-digit year", with(with(plain(u"10/07/94"), 2, tied), 5, tied), DEC_FLAGS_DEFAULT, u"10/07/94", DEC_REGEX},
        {"month first", with(with(plain(u"11/21/13"), 2, tied), 5, tied), DEC_FLAGS_DEFAULT, u"11/21/13", DEC_REGEX},
        {"four-digit year", with(plain(u"13/05/2001"), 5, tied), DEC_FLAGS_DEFAULT, u"13/05/2001", DEC_REGEX},
        // The one read well ahead of the slash stays a number; no date, no slash.
        {"one ahead", with(with(plain(u"10/07/94"), 2, slashBehind), 5, slashBehind), DEC_FLAGS_DEFAULT, u"10107194",
         DEC_NUMB},
        {"no such month", with(with(plain(u"10/37/94"), 2, tied), 5, tied), DEC_FLAGS_DEFAULT, u"10137194", DEC_NUMB},
    };
    for (const Case& c : cases) {
        DecDecision d;
        ASSERT_EQ(vek_dec_word_choose(env.get(), c.positions, DecWeights{}, c.flags, &d), 0) << c.name;
        ASSERT_FALSE(d.paths.empty()) << c.name;
        EXPECT_EQ(narrow(d.paths.front().text), narrow(c.expected)) << c.name;
        EXPECT_EQ(d.paths.front().type, c.type) << c.name;
    }
}

TEST(WordDecision, WithoutLexiconTheClassifierDecides)
{
    DecDecision d;
    ASSERT_EQ(vek_dec_word_choose(nullptr, with(plain(u"hcuse"), 1, {{u"c", 10}, {u"o", 30}}), DecWeights{},
                                  DEC_FLAGS_DEFAULT, &d),
              0);
    EXPECT_EQ(narrow(d.paths.front().text), "hcuse");
}

TEST(WordDecision, RuleWeightZeroTakesTheRuleAway)
{
    Lexicon noDates({"house", "$FLEX$DATE@0"});
    Lexicon dates({"house"});
    const Env off(vek_lex_set_env(noDates.get())), on(vek_lex_set_env(dates.get()));
    const Positions date = with(plain(u"12/05/2003"), 7, {{u"O", 10}, {u"0", 14}});
    DecDecision d;
    ASSERT_EQ(vek_dec_word_choose(on.get(), date, DecWeights{}, DEC_FLAGS_DEFAULT, &d), 0);
    EXPECT_EQ(d.paths.front().type, DEC_REGEX);
    ASSERT_EQ(vek_dec_word_choose(off.get(), date, DecWeights{}, DEC_FLAGS_DEFAULT, &d), 0);
    EXPECT_NE(d.paths.front().type, DEC_REGEX);
    // Rules off in the flags: no rule vouches either.
    ASSERT_EQ(vek_dec_word_choose(on.get(), date, DecWeights{}, DEC_FLAGS_DEFAULT & ~DEC_FLAG_RULES, &d), 0);
    EXPECT_NE(d.paths.front().type, DEC_REGEX);
}

TEST(WordDecision, FlagsWithoutBudgetOrMarginFailAndEmptyBlobsGetTheReject)
{
    DecDecision d;
    EXPECT_EQ(vek_dec_word_choose(nullptr, plain(u"ab"), DecWeights{}, DEC_FLAG_MARGIN_64, &d), -1);
    EXPECT_EQ(vek_dec_word_choose(nullptr, plain(u"ab"), DecWeights{}, DEC_FLAG_BUDGET_16, &d), -1);
    ASSERT_EQ(vek_dec_word_choose(nullptr, Positions{{}, one(u'b')}, DecWeights{}, DEC_FLAGS_DEFAULT, &d), 0);
    ASSERT_FALSE(d.paths.empty());
    EXPECT_EQ(d.paths.front().text, std::u16string(1, char16_t(31)) + u"b");
    // The budget bounds the paths kept: 16 of 3^5 readings.
    Positions wide;
    for (int i = 0; i < 5; ++i)
        wide.push_back({{u"a", 10}, {u"b", 11}, {u"c", 12}});
    ASSERT_EQ(vek_dec_word_choose(nullptr, wide, DecWeights{}, DEC_FLAG_BUDGET_16 | DEC_FLAG_MARGIN_64, &d), 0);
    EXPECT_EQ(d.paths.size(), 16u);
    EXPECT_EQ(narrow(d.paths.front().text), "aaaaa");
}

TEST(WordDecision, BlobsOfAWordGetTheChosenReadingFirst)
{
    Lexicon words({"house"});
    const Env env(vek_lex_set_env(words.get()));
    WordList wordList;
    BlobList blobs;
    const int w = add_word(wordList, blobs,
                           {{u"h", 1, {5, 0}},
                            {std::u16string(u"c\0o", 3), 2, {10, 30}},
                            {u"u", 1, {5, 0}},
                            {u"s", 1, {5, 0}},
                            {u"e", 1, {5, 0}}});
    ASSERT_GE(w, 0);
    ASSERT_EQ(vek_dec_word_blobs(nullptr, nullptr, nullptr, env.get(), nullptr, wordList, w, blobs, DecWeights{}, DEC_FLAGS_DEFAULT), 0);
    const sblob& second = blobs[blobs.next(wordList[w].leftmost_blob)];
    EXPECT_EQ(second.alternatives[0], u'o');
    EXPECT_EQ(second.alternatives[1], 0);
    EXPECT_EQ(second.alternatives[2], u'c');
    EXPECT_EQ(second.nb_alternatives, 2);
    EXPECT_EQ(second.weight_ocr[0], 30);
    EXPECT_EQ(second.weight_ocr[1], 10);
    EXPECT_EQ(second.lexicon, DEC_WORD);
    EXPECT_EQ(wordList[w].lexicon, DEC_WORD);
}

// A hyphen whose shape the dictionary names U+00AD (the Greek and Cyrillic ones) is read as the
// hyphen printed: inside a word, at its end and alone, and the lexicon knows the word with it.
TEST(WordDecision, AShapeReadAsASoftHyphenIsThePrintedHyphen)
{
    Lexicon words({"e-mail", "файлов"});
    const Env env(vek_lex_set_env(words.get()));
    struct HyphenCase {
        std::u16string read, expected;
        int type;
    };
    const HyphenCase cases[] = {
        {u"e\u00ADmail", u"e-mail", DEC_WORD},
        {u"файлов\u00AD", u"файлов-", -1},
        {u"\u00AD", u"-", -1},
    };
    for (const HyphenCase& c : cases) {
        WordList wordList;
        BlobList blobs;
        const int w = add_word(wordList, blobs, c.read);
        ASSERT_GE(w, 0);
        ASSERT_EQ(vek_dec_word_blobs(nullptr, nullptr, nullptr, env.get(), nullptr, wordList, w, blobs, DecWeights{},
                                     DEC_FLAGS_DEFAULT),
                  0);
        std::u16string decided;
        for (int b = wordList[w].leftmost_blob; blobs.live(b); b = blobs[b].right_in_word)
            decided += char16_t(blobs[b].alternatives[0]);
        EXPECT_TRUE(decided == c.expected) << c.expected.size();
        if (c.type >= 0) {
            EXPECT_EQ(wordList[w].lexicon, c.type);
        }
    }
}

// The readings as "text/weight " in order, the stroke written #.
std::string texts(const std::vector<DecReading>& readings)
{
    std::string all;
    for (const DecReading& r : readings) {
        for (char16_t c : r.text)
            all += c == 1 ? '#' : char(c);
        all += '/';
        all += std::to_string(r.wocr);
        all += ' ';
    }
    return all;
}

int weight_of(const std::vector<DecReading>& readings, const std::u16string& text)
{
    for (const DecReading& r : readings)
        if (r.text == text)
            return r.wocr;
    return -1;
}

TEST(ShapeReadings, ABlobReadAsATouchingPairsShapeAlsoReadsItsLettersForTheLexicon)
{
    Lexicon words({"dit", "uit", "vernietigd", "modem", "modern", "Stuurt", "stuit", "inlognaam", "maestro", "davvero",
                   "AVVISO", "swing", "savvy"});
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    const auto touching = [](std::vector<DecReading> r) { return vek_dec_touching_pairs(std::move(r), nullptr); };
    struct Case {
        const char* name;
        Positions positions;
        std::u16string expected;
    };
    const Case cases[] = {
        // The i's stem joined to the t's bar, read "rt" on one blob.
        {"it read rt", with(plain(u"dx"), 1, touching({{u"rt", 10}})), u"dit"},
        {"it among more letters", with(plain(u"ux"), 1, touching({{u"rt,", 10}})), u"uit,"},
        // An r touching its n, read m alone or inside a blob of three letters.
        {"rn read m", with(plain(u"vexietigd"), 2, touching({{u"m", 10}})), u"vernietigd"},
        {"rn inside a blob", with(plain(u"vextigd"), 2, touching({{u"mie", 10}})), u"vernietigd"},
        // Two a's, or an a and an e, touching at the a's back, read as the ligature æ.
        {"aa read ae ligature", with(plain(u"inlognxm"), 6, touching({{u"\u00e6", 10}})), u"inlognaam"},
        {"ae read ae ligature", with(plain(u"mxstro"), 1, touching({{u"\u00e6", 10}})), u"maestro"},
        // Two v's touching at their arms, read w.
        {"vv read w", with(plain(u"daxero"), 2, touching({{u"w", 10}})), u"davvero"},
        {"VV read W in capitals", with(plain(u"AxISO"), 1, touching({{u"W", 10}})), u"AVVISO"},
        // A word as read stays: the letters cost more than the reading.
        {"known with w", with(plain(u"sxing"), 1, touching({{u"w", 10}})), u"swing"},
        {"known as read", with(plain(u"modex"), 4, touching({{u"m", 10}})), u"modem"},
        {"known with rt", with(plain(u"Stuux"), 4, touching({{u"rt", 10}})), u"Stuurt"},
        // No word either way: the reading.
        {"no word", with(plain(u"qx"), 1, touching({{u"rt", 10}})), u"qrt"},
    };
    for (const Case& c : cases) {
        DecDecision d;
        ASSERT_EQ(vek_dec_word_choose(env.get(), c.positions, DecWeights{}, DEC_FLAGS_DEFAULT, &d), 0) << c.name;
        ASSERT_FALSE(d.paths.empty()) << c.name;
        EXPECT_EQ(narrow(d.paths.front().text), narrow(c.expected)) << c.name;
    }
    // The shapes' own far reading of the letters is brought to the pair's cost; a letter the
    // page's characters do not permit is not read.
    auto r = vek_dec_touching_pairs({{u"m", 10}, {u"rn", 200}}, nullptr);
    EXPECT_EQ(weight_of(r, u"rn"), 34);
    std::vector<uint8_t> noI(10144, 1);
    noI[u'i'] = 0;
    r = vek_dec_touching_pairs({{u"rt", 10}}, noI.data());
    EXPECT_EQ(weight_of(r, u"it"), -1);
}

// A character bitmap drawn as rows of '#' (ink) and '.', 32-pixel words, the first pixel high.
std::vector<uint32_t> drawn_rows(const std::vector<std::string>& rows, int& width)
{
    width = 0;
    for (const std::string& r : rows)
        width = std::max(width, int(r.size()));
    const int words = (width + 31) / 32;
    std::vector<uint32_t> bits(rows.size() * size_t(words), 0);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#')
                bits[y * size_t(words) + x / 32] |= 0x80000000u >> (x % 32);
    return bits;
}

// Liberation Sans Narrow at 300 dpi: an i's stem joined to the t's bar, the dot above the stem.
const std::vector<std::string> IT_JOINED = {
    "###.........",
    "###.........",
    "###.........",
    ".......###..",
    ".......###..",
    ".......###..",
    ".......###..",
    ".......###..",
    "############",
    "############",
    "###....###..",
    "###....###..",
    "###....###..",
    "###....###..",
    "###....###..",
    "###....###..",
    "###....###..",
    "###....###..",
    "###.....####",
    "###......###",
};

TEST(ShapeReadings, ADotOverABlobsFirstStemIsAnIsDot)
{
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        bool dotted;
    };
    std::vector<std::string> rt = IT_JOINED;
    for (int y = 0; y < 3; ++y)
        rt[size_t(y)] = "............";
    std::vector<std::string> dotOverT = IT_JOINED;
    for (int y = 0; y < 3; ++y)
        dotOverT[size_t(y)] = "........###.";
    for (int y = 3; y < 8; ++y)
        dotOverT[size_t(y)] = "............";
    std::vector<std::string> dotTouching = IT_JOINED;
    for (int y = 3; y < 8; ++y)
        dotTouching[size_t(y)][1] = '#';
    std::vector<std::string> wideMark = IT_JOINED;
    for (int y = 0; y < 3; ++y)
        wideMark[size_t(y)] = "#########...";
    const std::vector<std::string> in = {
        "###..........", "###..........", "###..........", ".............", ".............",
        "###.#######..", "###.########.", "#############", "###......####", "###.......###",
        "###.......###", "###.......###", "###.......###", "###.......###", "###.......###",
    };
    const Case cases[] = {
        {"it: the dot over the joined stem", IT_JOINED, true},
        {"rt: no dot", rt, false},
        {"the dot over the last letter", dotOverT, false},
        {"a mark joined to the stem is no dot", dotTouching, false},
        {"a mark wider than half the blob", wideMark, false},
        {"in read m: the dot over the first stem", in, true},
    };
    for (const Case& c : cases) {
        int width = 0;
        const std::vector<uint32_t> bits = drawn_rows(c.rows, width);
        EXPECT_EQ(vek_dec_dot_over_first_stem(bits.data(), int(c.rows.size()), width), c.dotted) << c.name;
    }
    EXPECT_FALSE(vek_dec_dot_over_first_stem(nullptr, 20, 12));

    // Dotted, the pair's letters take the reading's weight and the dotless reading pays: "uit",
    // though the lexicon knows "urt" too; a blob of more letters keeps what follows.
    Lexicon words({"uit", "urt", "in", "m", "inne", "rnne"});
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    const auto dotted = [](std::vector<DecReading> r) { return vek_dec_touching_pairs(std::move(r), nullptr, true); };
    const auto plainPairs = [](std::vector<DecReading> r) { return vek_dec_touching_pairs(std::move(r), nullptr); };
    struct Word {
        const char* name;
        Positions positions;
        std::u16string expected;
    };
    const Word cases2[] = {
        {"dotted rt", with(plain(u"ux"), 1, dotted({{u"rt", 10}})), u"uit"},
        {"undotted rt", with(plain(u"ux"), 1, plainPairs({{u"rt", 10}})), u"urt"},
        {"dotted m", {dotted({{u"m", 10}})}, u"in"},
        {"undotted m", {plainPairs({{u"m", 10}})}, u"m"},
        {"dotted rn among more letters", {dotted({{u"rnne", 10}})}, u"inne"},
    };
    for (const Word& c : cases2) {
        DecDecision d;
        ASSERT_EQ(vek_dec_word_choose(env.get(), c.positions, DecWeights{}, DEC_FLAGS_DEFAULT, &d), 0) << c.name;
        ASSERT_FALSE(d.paths.empty()) << c.name;
        EXPECT_EQ(narrow(d.paths.front().text), narrow(c.expected)) << c.name;
    }
    const auto r = vek_dec_touching_pairs({{u"rt", 10}, {u"n", 30}}, nullptr, true);
    EXPECT_EQ(weight_of(r, u"it"), 10);
    EXPECT_EQ(weight_of(r, u"rt"), 34);
    EXPECT_EQ(weight_of(r, u"n"), 30);

    // The dot changes the readings exactly where a reading begins with a dotless pair whose
    // letters are permitted: elsewhere the blob's ink need not be looked at.
    std::vector<uint8_t> noI(10144, 1);
    noI[u'i'] = 0;
    struct Readings {
        const char* name;
        std::vector<DecReading> readings;
        const uint8_t* charset;
        bool changes;
    };
    const Readings cases3[] = {
        {"rt first", {{u"n", 30}, {u"rt", 10}}, nullptr, true},
        {"m first", {{u"mm", 5}}, nullptr, true},
        {"rn among more", {{u"rnne", 10}}, nullptr, true},
        {"pair further on", {{u"ort", 10}, {u"am", 12}}, nullptr, false},
        {"no pair", {{u"n", 30}, {u"h", 40}}, nullptr, false},
        {"i not permitted", {{u"rt", 10}, {u"m", 20}}, noI.data(), false},
        {"no readings", {}, nullptr, false},
    };
    const auto texts = [](const std::vector<DecReading>& v) {
        std::vector<std::pair<std::u16string, int>> t;
        for (const DecReading& d : v)
            t.push_back({d.text, d.wocr});
        return t;
    };
    for (const Readings& c : cases3) {
        EXPECT_EQ(vek_dec_reads_dotless_stem(c.readings, c.charset), c.changes) << c.name;
        EXPECT_EQ(texts(vek_dec_touching_pairs(c.readings, c.charset, true)) !=
                      texts(vek_dec_touching_pairs(c.readings, c.charset, false)),
                  c.changes)
            << c.name;
    }
}

namespace {

// A c, an e with its bar in the middle, an e with its bar set high, and an o, 12 rows of 10.
const std::vector<std::string> OPEN_C = {
    "..######..", ".##....##.", "##......#.", "##........", "##........", "##........",
    "##........", "##........", "##........", "##......#.", ".##....##.", "..######..",
};
const std::vector<std::string> BARRED_E = {
    "..######..", ".##....##.", "##......##", "##......##", "##########", "##........",
    "##........", "##........", "##........", "##......#.", ".##....##.", "..######..",
};
const std::vector<std::string> HIGH_BARRED_E = {
    "..######..", ".##....##.", "##......##", "##########", "##........", "##........",
    "##........", "##........", "##........", "##......#.", ".##....##.", "..######..",
};
// A display face's e: its bar slants up to the right and its bowl opens low on the right.
const std::vector<std::string> SLANTED_E = {
    "..######..", ".##....##.", "##.....##.", "##...##...", "##.##.....", "###.......",
    "##........", "##........", "##........", "##......#.", ".##....##.", "..######..",
};
const std::vector<std::string> ROUND_O = {
    "..######..", ".##....##.", "##......##", "##......##", "##......##", "##......##",
    "##......##", "##......##", "##......##", "##......##", ".##....##.", "..######..",
};

std::vector<uint32_t>& fake_picture()
{
    static std::vector<uint32_t> bits;
    return bits;
}
int fake_picture_width = 0, fake_picture_height = 0;

const uint32_t* fake_picture_of(stt_al*, int, uint16_t* height, uint16_t* width, int* status)
{
    *status = fake_picture().empty() ? -1 : 0;
    *height = uint16_t(fake_picture_height), *width = uint16_t(fake_picture_width);
    return fake_picture().empty() ? nullptr : fake_picture().data();
}

} // namespace

// The shapes weigh a c and an e almost alike: the lexicon took "Ine" for "Inc" and "ed" for "cd".
// A c's ink is open on its right through the middle, an e's bar meets its bowl there.
TEST(ShapeReadings, AnEBehindACPaysWhereTheInkIsOpenAsACs)
{
    const struct {
        const char* name;
        const std::vector<std::string>* rows;
        bool open;
    } pictures[] = {
        {"c", &OPEN_C, true},
        {"e", &BARRED_E, false},
        {"e with a high bar", &HIGH_BARRED_E, false},
        {"e with a slanted bar", &SLANTED_E, false},
        {"o", &ROUND_O, false},
    };
    for (const auto& c : pictures) {
        int width = 0;
        const std::vector<uint32_t> bits = drawn_rows(*c.rows, width);
        EXPECT_EQ(vek_dec_open_on_the_right(bits.data(), int(c.rows->size()), width), c.open) << c.name;
    }
    int width = 0;
    const std::vector<uint32_t> c = drawn_rows(OPEN_C, width);
    EXPECT_FALSE(vek_dec_open_on_the_right(c.data(), 9, width)) << "too few rows";
    EXPECT_FALSE(vek_dec_open_on_the_right(nullptr, 12, 10));

    const VekStages saved = vek_stages();
    VekStages t = saved;
    t.alprobmp = fake_picture_of;
    vek_stages_install(t);
    int library = 0;
    stt_al* shapes = reinterpret_cast<stt_al*>(&library);
    sblob b{};
    b.shape = 3;
    const std::vector<DecReading> ce = {{u"c", 0}, {u"C", 24}, {u"e", 2}};
    const struct {
        const char* name;
        const std::vector<std::string>* rows;
        std::vector<DecReading> readings;
        int e;
    } cases[] = {
        {"c read first, open ink", &OPEN_C, ce, 2 + 96},
        {"c read first, a bar", &BARRED_E, ce, 2},
        {"e read first", &OPEN_C, {{u"e", 0}, {u"c", 2}}, 0},
        {"e far behind", &OPEN_C, {{u"c", 0}, {u"e", 40}}, 40},
        {"an o close behind, the e far", &OPEN_C, {{u"c", 0}, {u"o", 30}, {u"e", 40}}, 40 + 96},
        {"no picture", nullptr, ce, 2},
    };
    for (const auto& k : cases) {
        fake_picture().clear();
        if (k.rows) {
            fake_picture() = drawn_rows(*k.rows, fake_picture_width);
            fake_picture_height = int(k.rows->size());
        }
        std::vector<DecReading> r = k.readings;
        vek_dec_open_c(r, 32, 96, shapes, b);
        EXPECT_EQ(weight_of(r, u"e"), k.e) << k.name;
    }
    vek_stages_install(saved);
}

TEST(ShapeReadings, LettersOfOneShapeInBothCasesReadBothAndTheLinesHeightWeighsThem)
{
    // No line height: both cases at the shape's weight.
    auto r = vek_dec_shape_twins({{u"O", 8}}, 64, nullptr, 20, nullptr);
    EXPECT_EQ(weight_of(r, u"O"), 8);
    EXPECT_EQ(weight_of(r, u"o"), 8);
    r = vek_dec_shape_twins({{u"s", 0}, {u"5", 16}}, 64, nullptr, 20, nullptr);
    EXPECT_EQ(weight_of(r, u"S"), 0);
    EXPECT_EQ(weight_of(r, u"5"), 16);
    // A letter without a twin gains nothing.
    r = vek_dec_shape_twins({{u"a", 0}, {u"n", 4}}, 64, nullptr, 20, nullptr);
    EXPECT_EQ(r.size(), 2u);
    // At the height of the line's small letters the capital pays, at a capital's height the small one.
    DecWeights w;
    w.small_height = 20;
    r = vek_dec_shape_twins({{u"O", 0}}, 64, nullptr, 21, &w);
    EXPECT_EQ(weight_of(r, u"o"), 0);
    EXPECT_EQ(weight_of(r, u"O"), w.twin_case);
    r = vek_dec_shape_twins({{u"o", 0}}, 64, nullptr, 28, &w);
    EXPECT_EQ(weight_of(r, u"O"), 0);
    EXPECT_EQ(weight_of(r, u"o"), w.twin_case);
    // A mono face's capitals stand a fifth taller only: small there still pays.
    r = vek_dec_shape_twins({{u"o", 0}}, 64, nullptr, 24, &w);
    EXPECT_EQ(weight_of(r, u"O"), 0);
    EXPECT_EQ(weight_of(r, u"o"), w.twin_case);
    // Between the two nothing is told; an accent's height tells nothing either.
    r = vek_dec_shape_twins({{u"o", 0}}, 64, nullptr, 22, &w);
    EXPECT_EQ(weight_of(r, u"O"), 0);
    EXPECT_EQ(weight_of(r, u"o"), 0);
    r = vek_dec_shape_twins({{u"\u00F4", 0}}, 64, nullptr, 40, &w);
    EXPECT_EQ(weight_of(r, u"\u00D4"), 0);
    EXPECT_EQ(weight_of(r, u"\u00F4"), 0);
    // A twin the page's characters do not permit is not read.
    std::vector<uint8_t> capitals(10144, 0);
    capitals[u'O'] = 1;
    r = vek_dec_shape_twins({{u"O", 0}}, 64, capitals.data(), 20, nullptr);
    EXPECT_EQ(texts(r), "O/0 ");
}

// The shapes may weigh a twin's outline far better in one case than the other (a face's cupped u
// learned as U): where the blob's height tells the case and no other shape is as likely, both
// cases start from the better weight and the height settles them; elsewhere the shapes' weights
// stand.
TEST(ShapeReadings, TwinsTheShapesWeighApartStartFromTheBetterWhereTheHeightTells)
{
    DecWeights w;
    w.small_height = 20;
    struct Case {
        const char* name;
        std::vector<DecReading> readings;
        int height;
        const DecWeights* weights;
        std::u16string small, capital;
        int smallWeight, capitalWeight;
    };
    const Case cases[] = {
        {"at the small height", {{u"U", 0}, {u"u", 92}}, 20, &w, u"u", u"U", 0, w.twin_case},
        {"small read first", {{u"v", 92}, {u"V", 10}}, 21, &w, u"v", u"V", 10, 10 + w.twin_case},
        {"at a capital's height", {{u"o", 0}, {u"O", 80}}, 28, &w, u"o", u"O", w.twin_case, 0},
        {"between the two", {{u"U", 0}, {u"u", 92}}, 22, &w, u"u", u"U", 92, 0},
        {"no line height", {{u"U", 0}, {u"u", 92}}, 20, nullptr, u"u", u"U", 92, 0},
        {"an accent's height", {{u"\u00DA", 0}, {u"\u00FA", 92}}, 20, &w, u"\u00FA", u"\u00DA", 92, 0},
        {"another shape as likely", {{u"5", 0}, {u"s", 0}, {u"S", 80}}, 30, &w, u"s", u"S", w.twin_case, 80},
        {"another shape behind", {{u"s", 0}, {u"5", 40}, {u"S", 80}}, 30, &w, u"s", u"S", w.twin_case, 0},
    };
    for (const Case& c : cases) {
        const auto r = vek_dec_shape_twins(c.readings, 64, nullptr, c.height, c.weights);
        EXPECT_EQ(weight_of(r, c.small), c.smallWeight) << c.name;
        EXPECT_EQ(weight_of(r, c.capital), c.capitalWeight) << c.name;
    }
}

// A camera's small print: the classifier reads a round small letter as the degree sign it scales
// alike, and the foot of a t cut off as a comma; where they stand in the word refuses both.
TEST(ShapeReadings, ReadingsTheirPlaceInTheWordRefuses)
{
    using Positions = std::vector<std::vector<DecReading>>;
    const auto texts = [](const std::vector<DecReading>& r) {
        std::vector<std::u16string> t;
        for (const DecReading& x : r)
            t.push_back(x.text);
        return t;
    };
    using T = std::vector<std::u16string>;
    // "a" alone, as tall as the small letters: no degree sign; a degree sign half as tall stays.
    Positions p = {{{u"\u00B0", 0}, {u"o", 16}, {u"a", 54}}};
    vek_dec_refuse_misplaced(p, {{177, 190}}, 13);
    EXPECT_EQ(texts(p[0]), (T{u"o", u"a"}));
    p = {{{u"\u00B0", 0}, {u"o", 16}}};
    vek_dec_refuse_misplaced(p, {{170, 177}}, 13);
    EXPECT_EQ(texts(p[0]), (T{u"\u00B0", u"o"}));
    // An "e" read as marks: an asterisk, a dash, a low quote, a period and a guillemet are all
    // smaller than a small letter; a reading that mixes a letter and a mark is not judged here.
    p = {{{u"*", 16}, {u"-", 75}, {u"\u201E", 222}, {u"e", 224}, {u".", 252}, {u"\u00BB", 254}, {u"t-", 60}}};
    vek_dec_refuse_misplaced(p, {{507, 520}}, 13);
    EXPECT_EQ(texts(p[0]), (T{u"e", u"t-"}));
    p = {{{u"*", 16}, {u"e", 224}}};
    vek_dec_refuse_misplaced(p, {{507, 513}}, 13);
    EXPECT_EQ(texts(p[0]), (T{u"*", u"e"})) << "a mark's own height";
    // Without the line's small height nothing is refused; a blob keeps a reading when all are refused.
    p = {{{u"\u00B0", 0}, {u"o", 16}}};
    vek_dec_refuse_misplaced(p, {{177, 190}}, 0);
    EXPECT_EQ(p[0].size(), 2u);
    p = {{{u"\u00B0", 0}}};
    vek_dec_refuse_misplaced(p, {{177, 190}}, 13);
    EXPECT_EQ(texts(p[0]), (T{u"\u00B0"}));
    // "the": "t," before the h, on the base line, is refused; one that hangs below it stays, and
    // so does a comma at the word's end or before a digit.
    const std::vector<DecBox> the = {{337, 355}, {337, 355}, {342, 355}};
    p = {{{u"t,", 63}, {u"t", 214}}, {{u"h", 0}}, {{u"e", 80}}};
    vek_dec_refuse_misplaced(p, the, 13);
    EXPECT_EQ(texts(p[0]), (T{u"t"}));
    p = {{{u"t,", 63}, {u"t", 214}}, {{u"h", 0}}, {{u"e", 80}}};
    vek_dec_refuse_misplaced(p, {{337, 360}, {337, 355}, {342, 355}}, 13);
    EXPECT_EQ(texts(p[0]), (T{u"t,", u"t"}));
    p = {{{u"h", 0}}, {{u"e", 80}}, {{u"t,", 63}, {u"t", 214}}};
    vek_dec_refuse_misplaced(p, {{337, 355}, {342, 355}, {337, 355}}, 13);
    EXPECT_EQ(texts(p[2]), (T{u"t,", u"t"}));
    p = {{{u"1", 0}}, {{u"2,", 20}, {u"2", 60}}, {{u"5", 0}}};
    vek_dec_refuse_misplaced(p, {{337, 355}, {337, 355}, {337, 355}}, 13);
    EXPECT_EQ(texts(p[1]), (T{u"2,", u"2"}));
}

// A bold face's round comma reads as a period to the shapes; its box tells: a period is a round
// dot on the base line, a comma half again as tall as wide hangs a fifth of itself below it.
TEST(ShapeReadings, AMarkReadAsAPeriodThatHangsBelowTheBaseLineAsACommaDoesIsTheComma)
{
    constexpr int SMALL = 20, BASE = 130;
    const std::vector<DecReading> both = {{u".", 0}, {u",", 30}};
    struct Case {
        const char* name;
        DecBox mark;
        std::vector<DecReading> readings;
        std::u16string first;
    };
    const Case cases[] = {
        {"tall and hanging", {BASE - 6, BASE + 4, 200, 205}, both, u","},
        {"a bold round comma", {BASE - 8, BASE + 3, 200, 206}, both, u","},
        {"a round dot on the base line", {BASE - 6, BASE, 200, 205}, both, u"."},
        {"tall on the base line", {BASE - 9, BASE, 200, 205}, both, u"."},
        {"round and hanging", {BASE - 3, BASE + 3, 200, 206}, both, u"."},
        {"hanging by a pixel", {BASE - 8, BASE + 1, 200, 205}, both, u"."},
        {"no comma read", {BASE - 6, BASE + 4, 200, 205}, {{u".", 0}}, u"."},
        {"no comma among others", {BASE - 6, BASE + 4, 200, 205}, {{u".", 0}, {u"_", 30}}, u"."},
    };
    // "».1": one figure (here a raised one) makes no base line.
    std::vector<std::vector<DecReading>> raised = {{{u"\u00BB", 0}}, both, {{u"1", 0}}};
    vek_dec_refuse_misplaced(
        raised, {{BASE - 14, BASE - 6, 80, 96}, {BASE - 4, BASE + 1, 100, 103}, {BASE - 26, BASE - 10, 108, 113}}, SMALL);
    EXPECT_TRUE(raised[1].front().text == u".");
    for (const Case& c : cases) {
        // "KIL" standing on the base line, then the mark.
        std::vector<std::vector<DecReading>> p = {{{u"K", 0}}, {{u"I", 0}}, {{u"L", 0}}, c.readings};
        const std::vector<DecBox> boxes = {{BASE - 28, BASE, 100, 120}, {BASE - 28, BASE, 124, 130},
                                           {BASE - 28, BASE, 134, 150}, c.mark};
        vek_dec_refuse_misplaced(p, boxes, SMALL);
        ASSERT_FALSE(p[3].empty()) << c.name;
        EXPECT_TRUE(p[3].front().text == c.first) << c.name;
    }
}

TEST(ShapeReadings, ABarTwiceTheSmallLettersLongReadAsAHyphenIsADash)
{
    using Positions = std::vector<std::vector<DecReading>>;
    using T = std::vector<std::u16string>;
    const std::u16string dash = u"\u2014";
    struct Case {
        const char* name;
        DecBox box;
        int small_height;
        T before, after;
    };
    // Small letters 18 rows tall: a hyphen's bar is about 11 columns long, an en dash's about 20,
    // a dash's about 40; every bar 3 rows thick.
    const Case cases[] = {
        {"a dash's bar", {100, 103, 50, 90}, 18, {u"-", u"_"}, {dash, u"_"}},
        {"the dash read second", {100, 103, 50, 90}, 18, {u"_", u"-", dash}, {u"_", dash}},
        {"a hyphen's bar", {100, 103, 50, 61}, 18, {u"-", u"_"}, {u"-", u"_"}},
        {"an en dash's bar", {100, 103, 50, 70}, 18, {u"-"}, {u"-"}},
        {"half again as long", {100, 103, 50, 77}, 18, {u"-"}, {dash}},
        {"too thick for a bar", {100, 110, 50, 90}, 18, {u"-", u"m"}, {u"-", u"m"}},
        {"no small height", {100, 103, 50, 90}, 0, {u"-"}, {u"-"}},
        {"only a hyphen alone is read again", {100, 103, 50, 90}, 18, {u"a-", u"--"}, {u"a-", u"--"}},
    };
    for (const Case& c : cases) {
        Positions p(1);
        for (size_t k = 0; k < c.before.size(); ++k)
            p[0].push_back(DecReading{c.before[k], int(10 * k)});
        vek_dec_long_dashes(p, {c.box}, c.small_height);
        T got;
        for (const DecReading& r : p[0])
            got.push_back(r.text);
        EXPECT_EQ(got, c.after) << c.name;
    }
    // In a word, the dash's position alone.
    Positions word = {{{u"a", 0}}, {{u"-", 0}}, {{u"-", 0}}};
    vek_dec_long_dashes(word, {{100, 118, 10, 20}, {106, 109, 22, 62}, {106, 109, 64, 74}}, 18);
    EXPECT_EQ(word[1][0].text, dash);
    EXPECT_EQ(word[2][0].text, u"-");
}

// A Q whose tail some faces draw apart reads to the shapes as a Q and a comma in one blob
// ("Q,td." for Qtd.): before a small letter, that comma is the tail.
TEST(ShapeReadings, ACommaJoinedToACapitalBeforeASmallLetterIsItsTail)
{
    using Positions = std::vector<std::vector<DecReading>>;
    using T = std::vector<std::u16string>;
    const auto texts = [](const std::vector<DecReading>& r) {
        T t;
        for (const DecReading& x : r)
            t.push_back(x.text);
        return t;
    };
    const auto weight = [](const std::vector<DecReading>& r, std::u16string_view text) {
        for (const DecReading& x : r)
            if (x.text == text)
                return x.wocr;
        return -1;
    };
    struct Case {
        const char* name;
        Positions word;
        T first;            // the first blob's readings after
        int capitalWeight;  // the weight of its reading "Q" after (-1: not asked)
    };
    const Case cases[] = {
        {"the tail of a Q before a small letter", {{{u"Q,", 30}, {u"Q.", 40}, {u"Q", 240}}, {{u"t", 0}}}, {u"Q.", u"Q"}, 30},
        {"the capital not read alone", {{{u"Q,", 30}, {u"O", 60}}, {{u"t", 0}}}, {u"Q", u"O"}, 30},
        {"before a capital: a list", {{{u"A,", 10}}, {{u"B", 0}}}, {u"A,"}, -1},
        {"before a digit", {{{u"Q,", 30}}, {{u"5", 0}}}, {u"Q,"}, -1},
        {"a small letter and a comma", {{{u"e,", 20}}, {{u"t", 0}}}, {u"e,"}, -1},
        {"at the word's end", {{{u"Q,", 30}}}, {u"Q,"}, -1},
    };
    for (const Case& c : cases) {
        Positions p = c.word;
        vek_dec_capital_tails(p);
        EXPECT_EQ(texts(p[0]), c.first) << c.name;
        if (c.capitalWeight >= 0)
            EXPECT_EQ(weight(p[0], u"Q"), c.capitalWeight) << c.name;
    }
}

// A heavy F's arm blotted into a mark reads to the shapes as an F and an apostrophe in one blob
// ("F'ICHIER"): before a capital the F alone is offered, a little behind, for the lexicon to settle.
TEST(ShapeReadings, AnApostropheJoinedToACapitalBeforeACapitalMayBeItsArm)
{
    using Positions = std::vector<std::vector<DecReading>>;
    const auto weight = [](const std::vector<DecReading>& r, std::u16string_view text) {
        for (const DecReading& x : r)
            if (x.text == text)
                return x.wocr;
        return -1;
    };
    struct Case {
        const char* name;
        Positions word;
        int capitalWeight; // the weight of the first blob's reading "F" after (-1 none)
        int quoteWeight;   // of its reading "F'" after
    };
    const Case cases[] = {
        {"before a capital", {{{u"F'", 9}}, {{u"I", 0}}}, 21, 9},
        {"read alone too, behind", {{{u"F'", 9}, {u"F", 136}}, {{u"R", 0}}}, 21, 9},
        {"read alone too, ahead", {{{u"F'", 9}, {u"F", 4}}, {{u"R", 0}}}, 4, 9},
        {"before a small letter: an elision", {{{u"F'", 9}}, {{u"a", 0}}}, -1, 9},
        {"a small letter and an apostrophe", {{{u"f'", 9}}, {{u"I", 0}}}, -1, -1},
        {"at the word's end", {{{u"F'", 9}}}, -1, 9},
    };
    for (const Case& c : cases) {
        Positions p = c.word;
        vek_dec_capital_quotes(p);
        EXPECT_EQ(weight(p[0], u"F"), c.capitalWeight) << c.name;
        EXPECT_EQ(weight(p[0], u"F'"), c.quoteWeight) << c.name;
    }
}

// A heavy face read enlarged: the shapes leave its hyphens unread ("PO-2021" read "PO2021").
// A level bar in the small letters' band over the base line is the hyphen; an underscore on the
// line, a bar over the letters, a thick block and a blob read otherwise are not.
TEST(ShapeReadings, AnUnreadLevelBarOverTheBaseLineIsAHyphen)
{
    using Positions = std::vector<std::vector<DecReading>>;
    constexpr int SMALL = 25, BASE = 177;
    const DecBox capital{BASE - 34, BASE, 10, 39}, digit{BASE - 36, BASE, 80, 104};
    struct Case {
        const char* name;
        DecBox bar;
        bool level;
        Positions readings; // the bar's
        int small_height;
        std::u16string read; // the bar's first reading after, empty for none
    };
    const Case cases[] = {
        {"a bold hyphen", {BASE - 19, BASE - 13, 45, 74}, true, {{}}, SMALL, u"-"},
        {"a thin hyphen low in the band", {BASE - 8, BASE - 6, 45, 63}, true, {{}}, SMALL, u"-"},
        {"an underscore on the line", {BASE - 3, BASE + 2, 45, 74}, true, {{}}, SMALL, u""},
        {"a bar over the small letters", {BASE - 34, BASE - 30, 45, 74}, true, {{}}, SMALL, u""},
        {"too thick for a bar", {BASE - 22, BASE - 10, 45, 74}, true, {{}}, SMALL, u""},
        {"ink that is no level bar", {BASE - 19, BASE - 13, 45, 74}, false, {{}}, SMALL, u""},
        {"read otherwise", {BASE - 19, BASE - 13, 45, 74}, true, {{{u"=", 30}}}, SMALL, u"="},
        {"no small height", {BASE - 19, BASE - 13, 45, 74}, true, {{}}, 0, u""},
    };
    for (const Case& c : cases) {
        Positions p = {{{u"P", 0}}, c.readings[0], {{u"2", 0}}};
        vek_dec_unread_hyphens(p, {capital, c.bar, digit}, {false, c.level, false}, c.small_height);
        EXPECT_EQ(p[1].empty() ? std::u16string() : p[1][0].text, c.read) << c.name;
        EXPECT_EQ(p[0].size(), 1u) << c.name;
        EXPECT_EQ(p[2].size(), 1u) << c.name;
    }
    // Without a blob as tall as the small letters there is no base line to stand over.
    Positions alone = {{}};
    vek_dec_unread_hyphens(alone, {{BASE - 19, BASE - 13, 45, 74}}, {true}, SMALL);
    EXPECT_TRUE(alone[0].empty());
}

TEST(ShapeReadings, ALoneRoundDotTooLargeForAPeriodIsABullet)
{
    using Positions = std::vector<std::vector<DecReading>>;
    using T = std::vector<std::u16string>;
    const std::u16string bullet = u"\u2022";
    struct Case {
        const char* name;
        std::vector<DecBox> boxes;
        int small_height;
        T before, after;
    };
    // Small letters 26 rows tall: a period's dot is about 5 rows, a bullet's 11 to 17.
    const Case cases[] = {
        {"a bullet", {{900, 911, 100, 112}}, 26, {u".", u"*", u"-"}, {bullet, u"*", u"-"}},
        {"a larger bullet", {{900, 917, 100, 117}}, 26, {u".", u"*"}, {bullet, u"*"}},
        {"the middle dot", {{900, 912, 100, 112}}, 26, {u"\u00B7", u"."}, {bullet}},
        {"a period's dot", {{906, 911, 100, 105}}, 26, {u".", u"*"}, {u".", u"*"}},
        {"a heavy period", {{905, 913, 100, 108}}, 26, {u"."}, {u"."}},
        {"as tall as the small letters", {{900, 926, 100, 126}}, 26, {u".", u"o"}, {u".", u"o"}},
        {"not round: a bar", {{905, 910, 100, 118}}, 26, {u".", u"-"}, {u".", u"-"}},
        {"not round: a stroke", {{900, 918, 100, 106}}, 26, {u"."}, {u"."}},
        {"no small height", {{900, 911, 100, 112}}, 0, {u"."}, {u"."}},
        {"a dot read as a letter", {{900, 911, 100, 112}}, 26, {u"o", u"e"}, {u"o", u"e"}},
        {"a dot in a word", {{890, 916, 80, 98}, {900, 911, 100, 112}}, 26, {u"."}, {u"."}},
    };
    for (const Case& c : cases) {
        Positions p(c.boxes.size(), std::vector<DecReading>{{u"a", 0}});
        p.back().clear();
        for (size_t k = 0; k < c.before.size(); ++k)
            p.back().push_back(DecReading{c.before[k], int(10 * k)});
        vek_dec_bullets(p, c.boxes, c.small_height);
        T got;
        for (const DecReading& r : p.back())
            got.push_back(r.text);
        EXPECT_EQ(got, c.after) << c.name;
    }
}

TEST(ShapeReadings, CapitalIAndSmallLCloseTogetherReadAsTheStroke)
{
    auto r = vek_dec_shape_twins({{u"I", 0}, {u"l", 48}, {u"1", 60}}, 64, nullptr, 20, nullptr);
    EXPECT_EQ(texts(r), "#/0 1/60 ");
    r = vek_dec_shape_twins({{u"l", 16}, {u"I", 0}}, 64, nullptr, 20, nullptr);
    EXPECT_EQ(texts(r), "#/0 ");
    // Further apart than the margin: the shape tells them apart.
    r = vek_dec_shape_twins({{u"I", 0}, {u"l", 100}}, 64, nullptr, 20, nullptr);
    EXPECT_EQ(texts(r), "I/0 l/100 ");
}

TEST(ShapeReadings, TheLinesSmallHeightIsTheMedianOfItsPlainSmallLetters)
{
    LineList lines;
    WordList words;
    BlobList blobs;
    const int l = lines.insert(-2);
    lines[l] = line{};
    EXPECT_EQ(vek_dec_line_small_height(lines, l, words, blobs), 0);
    const char16_t letters[] = {u'a', u'O', u'e', u'n', u'o', u'l'};
    const int heights[] = {20, 30, 22, 21, 20, 29};
    int previousWord = -1;
    for (int k = 0; k < 6; k += 2) {
        const int w = words.insert(-2);
        words[w] = word{};
        (previousWord < 0 ? lines[l].leftmost_word() : words[previousWord].right_in_line) = w;
        previousWord = w;
        int previous = -1;
        for (int j = k; j < k + 2; ++j) {
            const int b = blobs.insert(-2);
            blobs[b] = sblob{};
            blobs[b].alternatives[0] = letters[j];
            blobs[b].rect = vek_rect{int16_t(10 * j), int16_t(10 * j + 8), 100, int16_t(100 + heights[j])};
            (previous < 0 ? words[w].leftmost_blob : blobs[previous].right_in_word) = b;
            previous = b;
        }
    }
    // a, e and n: 20, 22, 21.
    EXPECT_EQ(vek_dec_line_small_height(lines, l, words, blobs), 21);
}

// Cyrillic and Greek have many more letters whose capital is the same shape drawn taller (и И,
// т Т, о О, κ Κ): the line's height weighs them as it weighs o and O. Letters reaching below the
// base line or carrying an accent keep what the classifier read.
TEST(ShapeReadings, GreekAndCyrillicLettersOfOneShapeAreWeighedByTheLinesHeight)
{
    DecWeights w;
    w.small_height = 20;
    struct Case {
        const char16_t* read;
        int height;
        const char16_t* costless; // the reading left at the classifier's weight
        const char16_t* costly;   // the twin that pays, or null for no twin read
    };
    const Case cases[] = {
        {u"И", 21, u"и", u"И"}, // И at the small letters' height: и
        {u"т", 28, u"Т", u"т"}, // т at a capital's height: Т
        {u"с", 24, u"С", u"с"}, // с at a mono face's capital height, a fifth over the small letters: С
        {u"о", 21, u"о", u"О"}, // о
        {u"Κ", 21, u"κ", u"Κ"}, // Κ at the small letters' height: κ
        {u"ο", 28, u"Ο", u"ο"}, // ο at a capital's height: Ο
        {u"д", 28, u"д", nullptr},   // д reaches below the base line
        {u"й", 21, u"й", nullptr},   // й carries a breve
        {u"а", 21, u"а", nullptr},   // а and А differ
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.read[0]));
        const auto r = vek_dec_shape_twins({{c.read, 0}}, 64, nullptr, c.height, &w);
        EXPECT_EQ(weight_of(r, c.costless), 0);
        if (c.costly)
            EXPECT_EQ(weight_of(r, c.costly), w.twin_case);
        else
            EXPECT_EQ(r.size(), 1u);
    }
}

TEST(ShapeReadings, TheLinesSmallHeightIsMeasuredOnGreekAndCyrillicLettersToo)
{
    LineList lines;
    WordList words;
    BlobList blobs;
    const int l = lines.insert(-2);
    lines[l] = line{};
    // Cyrillic а and е and Greek α tell a small letter; Cyrillic н and о could be capitals.
    const char16_t letters[] = {u'\u0430', u'\u041D', u'\u0435', u'\u043D', u'\u03B1', u'\u043E'};
    const int heights[] = {20, 30, 22, 29, 21, 28};
    const int w = words.insert(-2);
    words[w] = word{};
    lines[l].leftmost_word() = w;
    int previous = -1;
    for (int j = 0; j < 6; ++j) {
        const int b = blobs.insert(-2);
        blobs[b] = sblob{};
        blobs[b].alternatives[0] = letters[j];
        blobs[b].rect = vek_rect{int16_t(10 * j), int16_t(10 * j + 8), 100, int16_t(100 + heights[j])};
        (previous < 0 ? words[w].leftmost_blob : blobs[previous].right_in_word) = b;
        previous = b;
    }
    EXPECT_EQ(vek_dec_line_small_height(lines, l, words, blobs), 21);
}

// A page enlarged from a low resolution is read without shapes: the line reader's reading of a
// same-shape letter takes its case from its height against the line's own small letters and
// capitals, and only where the line measured both.
TEST(ShapeReadings, TheLineReadersTwinsAreWeighedByTheLinesOwnSmallLettersAndCapitals)
{
    DecWeights measured;
    measured.own_small_height = 20;
    measured.capital_height = 28;
    DecWeights smallOnly = measured;
    smallOnly.capital_height = 0;
    DecWeights flat = measured; // capitals hardly taller: a mono face's small print
    flat.capital_height = 22;
    struct Case {
        const char16_t* read;
        int height;
        const DecWeights* weights;
        const char16_t* costless;
        const char16_t* costly; // null: the readings stay as they came
    };
    const Case cases[] = {
        {u"\u0432", 28, &measured, u"\u0412", u"\u0432"}, // в at the capitals' height: В
        {u"\u043B", 27, &measured, u"\u041B", u"\u043B"}, // л in ФАЙЛОМ1: Л
        {u"\u0418", 21, &measured, u"\u0438", u"\u0418"}, // И at the small letters' height: и
        {u"x", 20, &measured, u"x", u"X"},
        {u"S", 29, &measured, u"S", u"s"},
        {u"o", 24, &measured, u"o", nullptr},           // half way: nothing told
        {u"x", 28, &smallOnly, u"x", nullptr},          // the line has no capitals to measure
        {u"x", 28, nullptr, u"x", nullptr},
        {u"x", 22, &flat, u"x", nullptr},               // capitals not an eighth taller
        {u"\u0439", 28, &measured, u"\u0439", nullptr}, // й: its breve changes the height
        {u"a", 28, &measured, u"a", nullptr},           // no twin
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, char(c.read[0] & 0x7F)) + " " + std::to_string(c.height));
        const auto r = vek_dec_carried_twins({{c.read, 10}}, nullptr, c.height, c.weights);
        EXPECT_EQ(weight_of(r, c.costless), 10);
        if (c.costly)
            EXPECT_EQ(weight_of(r, c.costly), 10 + DecWeights{}.twin_case);
        else
            EXPECT_EQ(r.size(), 1u);
    }
    // A twin the line reader read as well keeps its own weight when the height speaks for it.
    const auto r = vek_dec_carried_twins({{u"c", 10}, {u"C", 30}}, nullptr, 28, &measured);
    EXPECT_EQ(weight_of(r, u"c"), 10 + measured.twin_case);
    EXPECT_EQ(weight_of(r, u"C"), 30);
}

TEST(ShapeReadings, ALetterMarkedOverItNeedsInkOverTheBody)
{
    // Rounds of 9 columns; marks two rows over them.
    const std::vector<std::string> ring = {
        "..#####..", ".##...##.", "##.....##", "##.....##", "##.....##",
        "##.....##", "##.....##", "##.....##", ".##...##.", "..#####..",
    };
    const auto over = [&](std::vector<std::string> mark, std::vector<std::string> body) {
        mark.insert(mark.end(), body.begin(), body.end());
        return mark;
    };
    std::vector<std::string> dotted = ring;
    dotted[4] = "##..#..##", dotted[5] = "##..#..##";
    std::vector<std::string> joined = over({"...###...", "..#...#..", "....#...."}, ring);
    const std::vector<std::string> beside = {
        "..#####..........", ".##...##.........", "##.....##.....##.", "##.....##.....##.", "##.....##.........",
        "##.....##.........", "##.....##.........", "##.....##.........", ".##...##.........", "..#####..........",
    };
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        bool marked;
    };
    const Case cases[] = {
        {"a plain round (0, O)", ring, false},
        {"a dotted zero: the dot inside the round", dotted, false},
        {"a circumflex over it", over({"...###...", "..#...#..", ".........", "........."}, ring), true},
        {"two dots over it", over({".##...##.", ".##...##.", "........."}, ring), true},
        {"an acute off to the right of the body", over({".......##", "......##.", "........."}, ring), true},
        {"a mark joined to the body", joined, false},
        {"a speck beside the body, not over it", beside, false},
    };
    for (const Case& c : cases) {
        int width = 0;
        const std::vector<uint32_t> bits = drawn_rows(c.rows, width);
        EXPECT_EQ(vek_dec_mark_over_body(bits.data(), int(c.rows.size()), width), c.marked) << c.name;
    }
    EXPECT_FALSE(vek_dec_mark_over_body(nullptr, 10, 9));
    for (char16_t c : std::u16string(u"\u00FB\u00FC\u00DB\u00DC\u00E9\u00C8\u00F1\u00F5\u0161\u017C\u0151\u0130"))
        EXPECT_TRUE(vek_dec_has_mark_above(c)) << int(c);
    for (char16_t c : std::u16string(u"0OouU\u00E5\u00C5\u00E7\u0105\u010F\u013E\u0165\u00F8i"))
        EXPECT_FALSE(vek_dec_has_mark_above(c)) << int(c);

    // A round with nothing over it among small letters: the plain readings, no marked small
    // letter the shapes weighed as the zero (xx00, not xxûû).
    const std::vector<DecReading> zero = {{u"o", 24}, {u"0", 0}, {u"O", 0}, {u"\u00DB", 0}, {u"\u00FB", 0},
                                          {u"\u00FC", 0}};
    ASSERT_TRUE(vek_dec_reads_mark_above(zero));
    EXPECT_FALSE(vek_dec_reads_mark_above({{u"o", 24}, {u"0", 0}}));
    const std::vector<DecReading> plainRound = vek_dec_without_marks_above(zero);
    EXPECT_EQ(weight_of(plainRound, u"0"), 0);
    EXPECT_EQ(weight_of(plainRound, u"o"), 24);
    EXPECT_GT(weight_of(plainRound, u"\u00FB"), weight_of(plainRound, u"o"));
    Lexicon words({"xoox"});
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    struct Word {
        const char* name;
        Positions positions;
        std::u16string expected;
    };
    const Word cases2[] = {
        {"as the shapes weigh it", with(with(plain(u"xxxx"), 2, zero), 3, zero), u"xx\u00FB\u00FB"},
        {"no mark over the body", with(with(plain(u"xxxx"), 2, plainRound), 3, plainRound), u"xx00"},
        {"the lexicon still reads its word", with(with(plain(u"xxxx"), 1, plainRound), 2, plainRound), u"xoox"},
    };
    for (const Word& c : cases2) {
        DecDecision d;
        ASSERT_EQ(vek_dec_word_choose(env.get(), c.positions, DecWeights{}, DEC_FLAGS_DEFAULT, &d), 0) << c.name;
        ASSERT_FALSE(d.paths.empty()) << c.name;
        EXPECT_TRUE(d.paths.front().text == c.expected) << c.name << ": " << narrow(d.paths.front().text);
    }
}

TEST(ShapeReadings, ALevelBarIsNoTilde)
{
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        bool level;
    };
    const Case cases[] = {
        {"a hyphen", {"############", "############", "############", "############"}, true},
        {"a hyphen with rounded ends and a ragged edge",
         {".##########.", "############", "############", "#####.######", "..#########."}, true},
        {"a tilde",
         {"..###.......", ".#####....##", "###..###.###", "##....#####.", ".......###.."}, false},
        {"a thin tilde", {".##.....", "#..#...#", "....###."}, false},
        {"too short for a bar", {"####", "####", "####"}, false},
    };
    for (const Case& c : cases) {
        int width = 0;
        const std::vector<uint32_t> bits = drawn_rows(c.rows, width);
        EXPECT_EQ(vek_dec_level_bar(bits.data(), int(c.rows.size()), width), c.level) << c.name;
    }
    EXPECT_FALSE(vek_dec_level_bar(nullptr, 4, 12));

    // The dash the shapes weighed as likely as a tilde wins between guillemets once the tilde
    // pays for the wave its ink lacks.
    const std::vector<DecReading> bar = {{u"-", 0}, {u"_", 2}, {u"~", 0}};
    const std::vector<DecReading> level = vek_dec_level_tildes(bar);
    EXPECT_EQ(weight_of(level, u"-"), 0);
    EXPECT_GT(weight_of(level, u"~"), weight_of(level, u"_"));
    DecDecision d;
    const Positions quoted = {{{u"\u00BB", 0}}, level, {{u"\u00AB", 0}}};
    ASSERT_EQ(vek_dec_word_choose(nullptr, quoted, DecWeights{}, DEC_FLAGS_DEFAULT, &d), 0);
    ASSERT_FALSE(d.paths.empty());
    EXPECT_TRUE(d.paths.front().text == u"\u00BB-\u00AB");
}

TEST(ShapeReadings, TheLinesCaseHeightsNeedEnoughSmallLettersAndCapitals)
{
    struct Case {
        const char16_t* letters;
        int small, capital; // expected
    };
    // Small letters 20 rows, capitals 28, twins 24 (never measured).
    const Case cases[] = {
        {u"AaeBnR", 20, 28},
        {u"\u0410\u0430\u0435\u0411\u043E\u0420\u0430", 20, 28}, // Cyrillic А а е Б о Р а
        {u"bdaen", 20, 28},                                       // ascenders stand at a capital's height
        {u"1xTee", 0, 0},                                         // one capital: a receipt's line
        {u"ABDxo", 0, 0},                                         // no small letters
        {u"", 0, 0},
    };
    for (const Case& c : cases) {
        LineList lines;
        WordList words;
        BlobList blobs;
        const int l = lines.insert(-2);
        lines[l] = line{};
        const int w = words.insert(-2);
        words[w] = word{};
        lines[l].leftmost_word() = w;
        int previous = -1;
        const std::u16string text(c.letters);
        for (size_t j = 0; j < text.size(); ++j) {
            const char16_t ch = text[j];
            const int height = std::u16string_view(u"ABDRTbd\u0410\u0411\u0420").find(ch) != std::u16string_view::npos ? 28
                               : std::u16string_view(u"aen\u0430\u0435").find(ch) != std::u16string_view::npos ? 20
                                                                                                             : 24;
            const int b = blobs.insert(-2);
            blobs[b] = sblob{};
            blobs[b].alternatives[0] = ch;
            blobs[b].rect = vek_rect{int16_t(10 * j), int16_t(10 * j + 8), 100, int16_t(100 + height)};
            (previous < 0 ? words[w].leftmost_blob : blobs[previous].right_in_word) = b;
            previous = b;
        }
        SCOPED_TRACE(text.size());
        const DecCaseHeights h = vek_dec_line_case_heights(lines, l, words, blobs);
        EXPECT_EQ(h.small, c.small);
        EXPECT_EQ(h.capital, c.capital);
    }
}

TEST(WordDecision, AWordBehindAnElisionIsALexiconWord)
{
    Lexicon french({"on", "ils"}, 3), english({"on"}, 1);
    const Env fr(vek_lex_set_env(french.get())), en(vek_lex_set_env(english.get()));
    const std::u16string stroke(1, char16_t(1));
    int weight = 0, kind = 0, language = 0;
    EXPECT_EQ(vek_dec_lex_find(fr.get(), u"l'on", &weight, &kind, &language), 2);
    EXPECT_EQ(vek_dec_lex_find(fr.get(), std::u16string(u"\x01'on"), &weight, &kind, &language), 2);
    EXPECT_EQ(vek_dec_lex_find(fr.get(), u"qu\u2019ils", &weight, &kind, &language), 3);
    EXPECT_EQ(vek_dec_lex_find(fr.get(), u"x'on", &weight, &kind, &language), 0);
    EXPECT_EQ(vek_dec_lex_find(fr.get(), u"l'", &weight, &kind, &language), 0);
    EXPECT_EQ(vek_dec_lex_find(en.get(), u"l'on", &weight, &kind, &language), 0);
    // The stroke of an elided word settles as l.
    std::u16string word = std::u16string(u"\x01'on");
    ASSERT_EQ(vek_dec_lexicon_Il(fr.get(), word, nullptr, -1), 0);
    EXPECT_EQ(narrow(word), "l'on");
    // The decision: a stroke before an apostrophe and a lexicon word reads l.
    DecDecision d;
    const Positions p = with(plain(u"x'on"), 0, {{u"]", 0}, {stroke, 0}});
    ASSERT_EQ(vek_dec_word_choose(fr.get(), p, DecWeights{}, DEC_FLAGS_DEFAULT, &d), 0);
    EXPECT_EQ(d.paths.front().text, std::u16string(u"\x01'on"));
    EXPECT_EQ(d.paths.front().type, DEC_WORD);
}

TEST(WordDecision, APluralOfCapitalsWithASmallSIsTheLexiconsWordInCapitals)
{
    Lexicon french({ "SOURCES", "FICHIER", "Is", "IS", "URLS", "URIS" }, 3);
    const Env fr(vek_lex_set_env(french.get()));
    ASSERT_TRUE(fr);
    int weight = 0, kind = 0, language = 0;
    ASSERT_GT(vek_dec_lex_find(fr.get(), u"SOURCES", &weight, &kind, &language), 0);
    struct Lookup {
        const char16_t* text;
        bool found;
    };
    const Lookup lookups[] = {
        { u"SOURCEs", true },
        { u"SOURCEs,", true }, // its punctuation aside
        { u"(SOURCEs)", true },
        { u"FICHIERs", false }, // the lexicon knows the word, not its plural
        { u"URLs", true },
        { u"UR\x01s", true }, // a stroke among the capitals: their I
        { u"\x01Ls", false }, // one capital and a stroke: too few to tell a plural
        { u"SOURCes", false }, // small letters before the s: no word in capitals
        { u"Is", true }, // a word of its own, found as it is
        { u"IS", true },
    };
    for (const Lookup& c : lookups)
        EXPECT_EQ(vek_dec_lex_find(fr.get(), c.text, &weight, &kind, &language) > 0, c.found) << narrow(c.text);
    // The blob's height decides between s and S (the twin it speaks against pays the twin-case
    // weight): the lexicon no longer outweighs a small s after capitals.
    const DecWeights w;
    const struct {
        const char* name;
        std::vector<DecReading> last;
        std::u16string expected;
    } cases[] = {
        { "small s", { { u"s", 10 }, { u"S", 10 + w.twin_case } }, u"SOURCEs" },
        { "capital S", { { u"S", 10 }, { u"s", 10 + w.twin_case } }, u"SOURCES" },
    };
    for (const auto& c : cases) {
        DecDecision d;
        ASSERT_EQ(vek_dec_word_choose(fr.get(), with(plain(u"SOURCEx"), 6, c.last), w, DEC_FLAGS_DEFAULT, &d), 0);
        ASSERT_FALSE(d.paths.empty()) << c.name;
        EXPECT_EQ(narrow(d.paths.front().text), narrow(c.expected)) << c.name;
    }
}

TEST(WordDecision, ANounTheLexiconHoldsCapitalisedOnlyTakesTheCaseItsFirstLettersHeightTells)
{
    // German holds Version and Update capitalised only; written small in a list of names they are
    // still the lexicon's words, and the first letter's height (its twin's cost) tells the case.
    Lexicon german({"Version", "Update", "System", "Haus", "St."}, 4);
    const Env de(vek_lex_set_env(german.get()));
    ASSERT_TRUE(de);
    const DecWeights w;
    const auto twins = [&](char16_t small, char16_t capital, int smallCost, int capitalCost) {
        return std::vector<DecReading>{{std::u16string(1, small), 10 + smallCost}, {std::u16string(1, capital), 10 + capitalCost}};
    };
    const struct {
        const char* name;
        Positions positions;
        std::u16string expected;
        int type;
    } cases[] = {
        {"small v at the small height", with(plain(u"xersion."), 0, twins(u'v', u'V', 0, w.twin_case)), u"version.", DEC_WORD},
        {"capital V at a capital's height", with(plain(u"xersion."), 0, twins(u'v', u'V', w.twin_case, 0)), u"Version.", DEC_WORD},
        {"height unknown: the lexicon's case", with(plain(u"xersion"), 0, twins(u'v', u'V', 0, 0)), u"Version", DEC_WORD},
        {"after a quotation mark", with(plain(u"»xpdate«"), 1, twins(u'u', u'U', 0, w.twin_case)), u"»update«", DEC_WORD},
        {"a compound's first part", with(plain(u"xystem-"), 0, twins(u's', u'S', 0, w.twin_case)), u"system-", DEC_WORD},
        // A small first letter of another shape than its capital's is no word of the lexicon's.
        {"h is no twin", plain(u"haus"), u"haus", DEC_UNKW},
        // An abbreviation (St.) is not written small.
        {"a short word", with(plain(u"xt."), 0, twins(u's', u'S', 0, w.twin_case + 10)), u"st.", DEC_UNKW},
    };
    for (const auto& c : cases) {
        DecDecision d;
        ASSERT_EQ(vek_dec_word_choose(de.get(), c.positions, w, DEC_FLAGS_DEFAULT, &d), 0) << c.name;
        ASSERT_FALSE(d.paths.empty()) << c.name;
        EXPECT_EQ(narrow(d.paths.front().text), narrow(c.expected)) << c.name;
        EXPECT_EQ(d.paths.front().type, c.type) << c.name;
    }
}

// An abbreviation the lexicon holds in capitals alone vouches as a word of a special kind: PCP
// no longer outweighs the G the shapes read before its C; a word set in capitals, found in small
// letters too, keeps the full bonus.
TEST(WordDecision, AnAbbreviationInCapitalsAloneVouchesLess)
{
    Lexicon portuguese({"PCP", "CASA", "casa"}, 6);
    const Env pt(vek_lex_set_env(portuguese.get()));
    ASSERT_TRUE(pt);
    const DecWeights w;
    const struct {
        const char* name;
        Positions positions;
        std::u16string expected;
        int lex_attr;
    } cases[] = {
        {"G read first", with(plain(u"PxP"), 1, {{u"G", 0}, {u"C", 24}}), u"PGP", 0},
        {"C read first", with(plain(u"PxP"), 1, {{u"C", 0}, {u"G", 24}}), u"PCP", 1},
        {"a word in capitals", plain(u"CASA"), u"CASA", 0},
    };
    for (const auto& c : cases) {
        DecDecision d;
        ASSERT_EQ(vek_dec_word_choose(pt.get(), c.positions, w, DEC_FLAGS_DEFAULT, &d), 0) << c.name;
        ASSERT_FALSE(d.paths.empty()) << c.name;
        EXPECT_EQ(narrow(d.paths.front().text), narrow(c.expected)) << c.name;
        EXPECT_EQ(d.paths.front().lex_attr, c.lex_attr) << c.name;
    }
}

// A stroke whose shape tops its stem with serifs both ways is the capital I whatever the lexicon
// would make of it; a flag (an l's or a one's), a bare bar or no measure leave it to the lexicon.
TEST(WordDecision, AStrokeToppedWithSerifsBothWaysIsTheCapitalI)
{
    const std::u16string stroke(1, char16_t(DEC_STROKE));
    using Top = DecStrokeTop;
    const struct {
        const char* name;
        std::vector<std::u16string> nodes;
        std::vector<Top> tops;
        std::u16string expected;
    } cases[] = {
        {"a lone stroke with serifs", {u"\u201E", stroke, u"\u201C"}, {Top::Unknown, Top::Serifs, Top::Unknown},
         u"\u201EI\u201C"},
        {"a flag", {u"\u201E", stroke, u"\u201C"}, {Top::Unknown, Top::Flag, Top::Unknown}, u"\u201E" + stroke + u"\u201C"},
        {"a bar", {stroke}, {Top::Bar}, stroke},
        {"not measured", {stroke}, {Top::Unknown}, stroke},
        {"the first of two strokes", {u"(", stroke, stroke}, {Top::Unknown, Top::Serifs, Top::Flag}, u"(I" + stroke},
        {"among capitals", {u"X", stroke, u"V"}, {Top::Unknown, Top::Serifs, Top::Unknown}, u"XIV"},
        // A humanist face tops its l with serifs both ways too: beside small letters the lexicon settles.
        {"after a small letter", {u"d", u"e", stroke}, {Top::Unknown, Top::Unknown, Top::Serifs}, u"de" + stroke},
        {"before a small letter", {stroke, u"o", u"s"}, {Top::Serifs, Top::Unknown, Top::Unknown}, stroke + u"os"},
        {"a node of more than the stroke", {stroke + u"l"}, {Top::Serifs}, stroke + u"l"},
    };
    for (const auto& c : cases) {
        std::u16string text;
        for (const std::u16string& n : c.nodes)
            text += n;
        vek_dec_serifed_strokes(text, c.nodes, c.tops, nullptr);
        EXPECT_EQ(text, c.expected) << c.name;
    }
    std::vector<uint8_t> noI(DEC_CHARSET_EXTENT, 1);
    noI[u'I'] = 0;
    std::u16string text = stroke;
    vek_dec_serifed_strokes(text, {stroke}, {Top::Serifs}, noI.data());
    EXPECT_EQ(text, stroke) << "a page without the capital I";
}

TEST(WordDecision, ElisionsOfFrenchCatalanAndItalian)
{
    EXPECT_EQ(vek_dec_is_elision(3, u"qu'"), 1);
    EXPECT_EQ(vek_dec_is_elision(3, u"(L'"), 1);
    EXPECT_EQ(vek_dec_is_elision(3, std::u16string(1, char16_t(1)) + u"'"), 1);
    EXPECT_EQ(vek_dec_is_elision(3, u"QUOIQU'"), 1);
    EXPECT_EQ(vek_dec_is_elision(3, u"on"), 0);
    EXPECT_EQ(vek_dec_is_elision(3, u"'"), 0);
    EXPECT_EQ(vek_dec_is_elision(1, u"l'"), 0);
    EXPECT_EQ(vek_dec_is_elision(43, u"n'"), 1);
    EXPECT_EQ(vek_dec_is_elision(43, u"qu'"), 0);
    EXPECT_EQ(vek_dec_is_elision(5, u"dell'"), 1);
    EXPECT_EQ(vek_dec_is_elision(5, u"Nessun'"), 1);
    EXPECT_EQ(vek_dec_is_elision(5, u"QUATTR'"), 1);
    EXPECT_EQ(vek_dec_elision_end(3, u"lorsqu'il"), 7u);
    EXPECT_EQ(vek_dec_elision_end(3, u"\"d'une"), 3u);
    EXPECT_EQ(vek_dec_elision_end(3, u"une"), 0u);
}

} // namespace

// Readings that lean apart cost the path: in a word whose line leans italic, the italic reading
// wins over a slightly better upright one, and the other way round in an upright word.
TEST(WordDecision, ReadingsThatDisagreeOnTheSlantCostThePath)
{
    const auto lean = [](std::u16string t, int w, int italic) { return DecReading{std::move(t), w, 0, italic}; };
    const Positions word = {{lean(u"c", 10, -80), lean(u"e", 14, 80)}, {lean(u"x", 10, 80)}};
    struct Lean {
        int weight, word;
        const char* expected;
        int witalic;
    } cases[] = {
        {0, 60, "cx", 0},     // no weight: the classifier's best
        {84, 60, "ex", 0},    // the italic word keeps its readings together
        {84, 0, "ex", 0},     // the other reading alone leans italic
        {84, -200, "cx", 26}, // an upright word: min(80, 280) costs less than min(160, 200)
    };
    for (const Lean& c : cases) {
        DecWeights w;
        w.italic = c.weight;
        w.word_italic = c.word;
        DecDecision d;
        ASSERT_EQ(vek_dec_word_choose(nullptr, word, w, DEC_FLAGS_DEFAULT, &d), 0);
        ASSERT_FALSE(d.paths.empty());
        EXPECT_EQ(narrow(d.paths.front().text), c.expected) << c.weight << " " << c.word;
        EXPECT_EQ(d.paths.front().witalic, c.witalic) << c.weight << " " << c.word;
    }
}

// The alternatives behind the chosen reading carry the weights of their own paths: with the
// all-nodes flag every alternative of the chosen path's positions has a path (here the budget
// keeps one path only), without it an alternative no kept path weighs is as far from the lexicon
// as can be. None weighs less than the first, and the first keeps its reading.
TEST(WordDecision, AlternativesCarryTheWeightsOfTheirPaths)
{
    Lexicon words({"house"});
    const Env env(vek_lex_set_env(words.get()));
    struct Case {
        const char* name;
        int flags;
        bool weighed;
    };
    const Case cases[] = {{"all nodes", DEC_FLAGS_DEFAULT, true},
                          {"kept paths only", DEC_FLAGS_DEFAULT & ~DEC_FLAG_ALL_NODES, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WordList wordList;
        BlobList blobs;
        const int w = add_word(wordList, blobs,
                               {{u"h", 1, {5, 20}},
                                {std::u16string(u"o\0c", 3), 2, {5, 20}},
                                {u"u", 1, {5, 20}},
                                {u"s", 1, {5, 20}},
                                {u"e", 1, {5, 20}}});
        DecWordCall call;
        call.budget = 1;
        std::u16string decided;
        call.text = &decided;
        ASSERT_EQ(vek_dec_word(nullptr, nullptr, nullptr, env.get(), nullptr, wordList, w, blobs, DecWeights{}, c.flags,
                               call),
                  0);
        EXPECT_EQ(decided, u"house");
        const sblob& second = blobs[blobs.next(wordList[w].leftmost_blob)];
        ASSERT_EQ(second.nb_alternatives, 2);
        EXPECT_EQ(second.alternatives[0], u'o');
        EXPECT_EQ(second.alternatives[2], u'c');
        const int first = second.weight_ocr[0] + second.weight_lic[0] + second.weight_typ[0];
        const int behind = second.weight_ocr[1] + second.weight_lic[1] + second.weight_typ[1];
        EXPECT_LE(first, behind);
        // "hcuse" is no word: its path has no context, the largest linguistic weight on the word
        // context's scale (12), not the unweighed 255.
        EXPECT_EQ(second.weight_lic[1] == 255, !c.weighed) << second.weight_lic[1];
        if (c.weighed) {
            EXPECT_EQ(second.weight_lic[1], DecWeights{}.word_context);
        }
        EXPECT_LT(second.weight_lic[0], second.weight_lic[1]) << "the lexicon vouches for the chosen reading";
    }
}

// A lexicon word of capitals numbered by a 1 read as a closing bracket (FICHERO] for FICHERO1):
// the word is the lexicon's, and its bracket, which opens nowhere, is the 1.
TEST(WordDecision, ALexiconWordNumberedByABracketTakesTheOne)
{
    Lexicon words({"FICHERO"});
    const Env env(vek_lex_set_env(words.get()));
    WordList wordList;
    BlobList blobs;
    const int w = add_word(wordList, blobs, u"FICHERO]");
    DecWordCall call;
    std::u16string decided;
    call.text = &decided;
    ASSERT_EQ(vek_dec_word(nullptr, nullptr, nullptr, env.get(), nullptr, wordList, w, blobs, DecWeights{},
                           DEC_FLAGS_DEFAULT, call),
              0);
    EXPECT_EQ(narrow(decided), "FICHERO1");
}

// What the look-alike rules settle in a word no lexicon knows is what its blobs are given, a
// bare letter they gave a mark to as well as a marked one.
TEST(WordDecision, TheLetterALookAlikeRuleSettledIsWhatTheBlobReads)
{
    Lexicon words({"sa\u00EDda", "deber\u00EDa", "sai"});
    const Env env(vek_lex_set_env(words.get()));
    struct Case {
        std::u16string read, expected;
    };
    const Case cases[] = {
        {u"saida", u"sa\u00EDda"},      // the dot of the i read for its acute
        {u"deberfa", u"deber\u00EDa"},  // an i under an acute read as f
        {u"sai", u"sai"},                // a lexicon word as read
    };
    for (const Case& c : cases) {
        WordList wordList;
        BlobList blobs;
        const int w = add_word(wordList, blobs, c.read);
        DecWordCall call;
        std::u16string decided;
        call.text = &decided;
        ASSERT_EQ(vek_dec_word(nullptr, nullptr, nullptr, env.get(), nullptr, wordList, w, blobs, DecWeights{},
                               DEC_FLAGS_DEFAULT, call),
                  0);
        EXPECT_TRUE(decided == c.expected) << narrow(c.read);
    }
}

// A symbol the lexicon's word does not hold: the period after "house" is weighed as if the word
// had no context, the letters of the word are not.
TEST(WordDecision, ASymbolAtTheWordsEdgeIsNotVouchedForByItsContext)
{
    Lexicon words({"house"});
    const Env env(vek_lex_set_env(words.get()));
    DecDecision d;
    ASSERT_EQ(vek_dec_word_choose(env.get(), plain(u"house."), DecWeights{}, DEC_FLAGS_DEFAULT, &d), 0);
    ASSERT_FALSE(d.paths.empty());
    const DecPath& best = d.paths.front();
    ASSERT_EQ(best.text, u"house.");
    ASSERT_LT(best.Wctxt, DEC_NO_CONTEXT) << "the lexicon vouches for the word";
    const DecNode& period = d.nodes[size_t(best.nodes.back())];
    const DecNode& letter = d.nodes[size_t(best.nodes.front())];
    EXPECT_EQ(letter.best_wling, vek_dec_path_calc_wlinguistic(best));
    DecPath unvouched = best;
    unvouched.Wctxt = DEC_NO_CONTEXT;
    EXPECT_EQ(period.best_wling, vek_dec_path_calc_wlinguistic(unvouched));
}

// The shape counts from a pair on, as the paths grow: over random texts of small and capital
// letters, digits, strokes and signs, every pair counted alone, and a text's counts the sum of
// its prefix's and those of the pairs after it (the paths' weights carried as they grow).
TEST(DecideShape, CountsFromAPairAsEachPairAlone)
{
    const std::u16string alphabet = u"aZ9e\u00e9\u00c9\u0416\u0436.-0 " + std::u16string(1, char16_t(DEC_STROKE));
    const auto pair_counts = [](const std::u16string& t, size_t from, int& cases, int& digits) {
        cases = digits = 0;
        for (size_t i = std::max<size_t>(from, 1); i < t.size(); ++i) {
            const char16_t x = t[i - 1], y = t[i];
            const bool strokes = x == DEC_STROKE || y == DEC_STROKE;
            cases += !strokes && dec_is_small(x) && dec_is_capital(y);
            const bool lx = dec_is_letter(x) && x != DEC_STROKE, ly = dec_is_letter(y) && y != DEC_STROKE;
            digits += (dec_is_digit(x) && ly) || (lx && dec_is_digit(y));
        }
    };
    std::mt19937 rng(41);
    int changes = 0;
    for (int round = 0; round < 2000; ++round) {
        std::u16string t(rng() % 12, u' ');
        for (char16_t& c : t)
            c = alphabet[rng() % alphabet.size()];
        const size_t from = rng() % (t.size() + 2);
        int cases = 0, digits = 0;
        pair_counts(t, from, cases, digits);
        ASSERT_EQ(dec_case_changes(t, from), cases) << narrow(t) << " from " << from;
        ASSERT_EQ(dec_digit_letter_changes(t, from), digits) << narrow(t) << " from " << from;
        const size_t cut = rng() % (t.size() + 1);
        const std::u16string head = t.substr(0, cut);
        EXPECT_EQ(dec_case_changes(t), dec_case_changes(head) + dec_case_changes(t, cut)) << narrow(t);
        EXPECT_EQ(dec_digit_letter_changes(t), dec_digit_letter_changes(head) + dec_digit_letter_changes(t, cut))
            << narrow(t);
        changes += cases + digits;
    }
    EXPECT_GT(changes, 1000); // the texts do change case and kind
}

// Every path grown by every node of the next position, then all of them sorted and cut: the
// beam the plain way (no topology: no boxes).
std::vector<DecPath> plain_paths(
    const std::vector<std::vector<int>>& chains, int budget, const DecWeights& w, const DecDecision& d)
{
    std::vector<DecPath> paths(1);
    paths[0].italic_it = std::max(w.word_italic, 0);
    paths[0].italic_up = std::max(-w.word_italic, 0);
    for (const auto& chain : chains) {
        std::vector<DecPath> grown;
        for (const DecPath& p : paths)
            for (int n : chain) {
                const DecNode& node = d.nodes[size_t(n)];
                DecPath q = p;
                q.nodes.push_back(n);
                q.text += node.text;
                q.wocr += node.wocr;
                q.italic_it += std::max(node.italic, 0);
                q.italic_up += std::max(-node.italic, 0);
                q.witalic = w.italic * std::min(q.italic_it, q.italic_up) / 256;
                q.wlowup = p.wlowup + dec_case_changes(q.text, p.text.size()) * w.lowup;
                q.wnumalpha = p.wnumalpha + dec_digit_letter_changes(q.text, p.text.size()) * w.numalpha;
                q.Wsum = q.wocr + q.wtypo + q.wlowup + q.wnumalpha + q.witalic;
                grown.push_back(q);
            }
        std::stable_sort(
            grown.begin(), grown.end(), [](const DecPath& a, const DecPath& b) { return a.Wsum < b.Wsum; });
        grown.resize(std::min(grown.size(), size_t(std::max(budget, 0))));
        paths = grown;
    }
    for (DecPath& p : paths)
        p.nb_chars = int(p.text.size());
    return paths;
}

// The paths built and cut position by position as the plain beam builds them: random readings
// (cases, digits, letters, italic either way, ties of weight), budgets from none to past the
// count, every path's nodes, text and weights the same in the same place.
TEST(DecideShape, PathsBuiltAsThePlainBeamBuildsThem)
{
    std::mt19937 rng(47);
    const std::u16string alphabet = u"aAbB01lI.-";
    int cut = 0;
    for (int round = 0; round < 300; ++round) {
        DecDecision d;
        std::vector<std::vector<int>> chains(1 + rng() % 7);
        for (size_t p = 0; p < chains.size(); ++p)
            for (size_t k = 0, n = 1 + rng() % 5; k < n; ++k) {
                std::u16string t(1 + rng() % 3, u' ');
                for (char16_t& c : t)
                    c = alphabet[rng() % alphabet.size()];
                chains[p].push_back(int(d.nodes.size()));
                d.nodes.push_back(DecNode { int(p), int(k), t, int(rng() % 6) * 10, int(rng() % 5) - 2 });
            }
        DecWeights w;
        w.italic = int(rng() % 300), w.word_italic = int(rng() % 5) - 2;
        w.lowup = int(rng() % 40), w.numalpha = int(rng() % 40);
        const int budget = std::array { 0, 1, 3, 16, 64 }[rng() % 5];
        const std::vector<DecPath> want = plain_paths(chains, budget, w, d);
        dec_build_paths(chains, budget, w, d);
        ASSERT_EQ(d.paths.size(), want.size()) << "round " << round;
        for (size_t k = 0; k < want.size(); ++k) {
            const DecPath& a = d.paths[k];
            const DecPath& b = want[k];
            ASSERT_EQ(a.nodes, b.nodes) << "round " << round << " place " << k;
            ASSERT_EQ(a.text, b.text) << "round " << round << " place " << k;
            ASSERT_EQ(std::vector<int>({ a.wocr, a.wtypo, a.wlowup, a.wnumalpha, a.nb_chars, a.witalic, a.italic_up,
                          a.italic_it, a.wbreaksp, a.Wsum, a.Wctxt, a.type }),
                std::vector<int>({ b.wocr, b.wtypo, b.wlowup, b.wnumalpha, b.nb_chars, b.witalic, b.italic_up,
                    b.italic_it, b.wbreaksp, b.Wsum, b.Wctxt, b.type }))
                << "round " << round << " place " << k;
        }
        size_t all = 1;
        for (const auto& c : chains)
            all *= c.size();
        cut += size_t(budget) < all && budget > 0;
    }
    EXPECT_GT(cut, 50); // budgets that cut paths
}

// The paths sorted and cut to the budget as a stable sort by weight cuts them: over random
// weights with many ties, budgets below, at and past the count, every path's place the same.
TEST(DecideShape, PathsSortedAsAStableSortByWeight)
{
    std::mt19937 rng(43);
    for (int round = 0; round < 500; ++round) {
        std::vector<DecPath> paths(rng() % 40);
        for (size_t i = 0; i < paths.size(); ++i) {
            paths[i].Wsum = int(rng() % 8) - 2;
            paths[i].text = std::u16string(1, char16_t(u'A' + i));
            paths[i].nodes = {int(i), int(rng() % 5)};
        }
        const size_t keep = rng() % (paths.size() + 3);
        std::vector<DecPath> want = paths;
        std::stable_sort(want.begin(), want.end(), [](const DecPath& a, const DecPath& b) { return a.Wsum < b.Wsum; });
        want.resize(std::min(keep, want.size()));
        dec_sort_paths(paths, keep);
        ASSERT_EQ(paths.size(), want.size());
        for (size_t k = 0; k < want.size(); ++k) {
            ASSERT_EQ(paths[k].text, want[k].text) << "round " << round << " place " << k;
            ASSERT_EQ(paths[k].nodes, want[k].nodes);
            ASSERT_EQ(paths[k].Wsum, want[k].Wsum);
        }
    }
}

// A topology that finds fault with every slash beside a digit or a letter, as the table does
// with a slash that stands on the base line as tall as the digits, and with every 'x' too.
int slash_faulting_topology(stt_nn*, uint16_t* first, uint16_t* second, int, int, int, int* score)
{
    const auto faulted = [](const uint16_t* t) { return t[0] == u'/' || t[0] == u'x'; };
    *score = faulted(first) || faulted(second) ? 40 : 0;
    return 0;
}

// The slash the shapes read at least as well as the stroke letters and the one keeps its place
// against its neighbours' rows (which say nothing of a slash); one the shapes read worse pays
// them, and so does every other reading.
TEST(DecideShape, ASlashTheShapesReadBestPaysNoTypography)
{
    struct TopologyStage {
        VekStages saved = vek_stages();
        TopologyStage()
        {
            VekStages t = saved;
            t.vek_nn_topolo = slash_faulting_topology;
            vek_stages_install(t);
        }
        ~TopologyStage() { vek_stages_install(saved); }
    } stage;
    struct Case {
        const char* name;
        std::vector<std::vector<std::pair<std::u16string, int>>> readings; // (text, weight) per position
        std::u16string best;
        int typography;       // the best path's typographic weight
        std::u16string other; // another path, and its typographic weight
        int otherTypography;
        int middleHeight = 30; // the middle blob's rows; the others have 30
    };
    const Case cases[] = {
        {"a slash tied with the one between digits", {{{u"8", 0}}, {{u"/", 0}, {u"1", 0}}, {{u"0", 0}}}, u"8/0", 0, u"810", 0},
        {"a slash read best before the one", {{{u"8", 0}}, {{u"/", 0}, {u"1", 5}}, {{u"0", 0}}}, u"8/0", 0, u"810", 0},
        {"a slash in a code of letters", {{{u"P", 0}}, {{u"/", 0}, {u"l", 0}, {u"1", 0}}, {{u"N", 0}}}, u"P/N", 0,
         u"PlN", 0},
        {"a slash read worse than the one", {{{u"8", 0}}, {{u"1", 0}, {u"/", 5}}, {{u"0", 0}}}, u"810", 0, u"8/0", 60},
        {"an x still pays", {{{u"8", 0}}, {{u"x", 0}}, {{u"0", 0}}}, u"8x0", 60, u"8x0", 60},
        {"a slash a little shorter than the digits", {{{u"8", 0}}, {{u"/", 0}, {u"1", 0}}, {{u"0", 0}}}, u"8/0", 0,
         u"810", 0, 24},
        {"a short blob read as a slash is the comma", {{{u"8", 0}}, {{u"/", 0}, {u",", 0}}, {{u"0", 0}}}, u"8,0", 0,
         u"8/0", 60, 12},
        {"a blob read as a slash twice as tall as a dash", {{{u"-", 0}}, {{u"/", 0}, {u",", 0}}, {{u"-", 0}}},
         u"-,-", 0, u"-/-", 60, 70},
    };
    for (const Case& c : cases) {
        DecDecision d;
        std::vector<std::vector<int>> chains(c.readings.size());
        std::vector<DecBox> boxes(c.readings.size(), DecBox{10, 40, 0, 10});
        boxes[1].top = boxes[1].bottom - c.middleHeight;
        for (size_t p = 0; p < c.readings.size(); ++p)
            for (const auto& [text, weight] : c.readings[p]) {
                chains[p].push_back(int(d.nodes.size()));
                d.nodes.push_back(DecNode{int(p), int(chains[p].size()) - 1, text, weight, 0});
            }
        DecWeights w;
        dec_build_paths(chains, 16, w, d, &boxes, nullptr);
        ASSERT_FALSE(d.paths.empty()) << c.name;
        dec_sort_paths(d.paths);
        EXPECT_EQ(narrow(d.paths.front().text), narrow(c.best)) << c.name;
        EXPECT_EQ(d.paths.front().wtypo, c.typography) << c.name;
        const auto other = std::find_if(d.paths.begin(), d.paths.end(), [&](const DecPath& p) { return p.text == c.other; });
        ASSERT_NE(other, d.paths.end()) << c.name;
        EXPECT_EQ(other->wtypo, c.otherTypography) << c.name;
    }
}

namespace {
// A bitmap of `rows` rows and `width` columns (32-pixel words, the first pixel in the high bit)
// with a bar `thick` wide from column `foot` at the bottom row to column `head` at the top row,
// and flat bars of the given length at the top left (a one's flag) and across the bottom (feet).
std::vector<uint32_t> drawn_stroke(int rows, int width, int foot, int head, int thick, int flag = 0, int feet = 0)
{
    const int words = (width + 31) / 32;
    std::vector<uint32_t> bits(size_t(rows) * size_t(words), 0);
    const auto set = [&](int x, int y) {
        if (x >= 0 && x < width && y >= 0 && y < rows)
            bits[size_t(y) * size_t(words) + size_t(x / 32)] |= 0x80000000u >> (x % 32);
    };
    for (int y = 0; y < rows; ++y) {
        const int left = head + (foot - head) * y / std::max(rows - 1, 1);
        for (int x = left; x < left + thick; ++x)
            set(x, y);
    }
    for (int y = 0; y < rows / 6; ++y)
        for (int x = head - flag; x < head; ++x)
            set(x, y + rows / 12);
    for (int y = rows - 3; y < rows; ++y)
        for (int x = foot - feet; x < foot + thick + feet; ++x)
            set(x, y);
    return bits;
}
} // namespace

TEST(SlashLean, TheInkOfASlashLeansAndAOneOrAStrokeLetterStandsUpright)
{
    struct Case {
        const char* name;
        int rows, width, foot, head, thick, flag, feet;
        int at_least, at_most; // the lean, in 1/256 of a column per row
    };
    const Case cases[] = {
        {"a slash of a third", 30, 16, 1, 11, 4, 0, 0, 80, 95},
        {"a steep slash of a quarter", 40, 16, 2, 12, 4, 0, 0, 58, 70},
        {"a one with its flag and its foot", 30, 20, 8, 8, 4, 5, 5, -20, 20},
        {"a capital I with serifs", 30, 20, 8, 8, 4, 0, 6, -8, 8},
        {"an italic stroke of a sixth", 36, 16, 2, 8, 4, 0, 0, 38, 48},
        {"a dash of three rows: too few to tell", 6, 20, 0, 10, 14, 0, 0, 0, 0},
        {"no ink", 30, 16, -40, -40, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> bits = drawn_stroke(c.rows, c.width, c.foot, c.head, c.thick, c.flag, c.feet);
        const int lean = vek_dec_ink_lean(bits.data(), c.rows, c.width);
        EXPECT_GE(lean, c.at_least) << c.name;
        EXPECT_LE(lean, c.at_most) << c.name;
    }
    EXPECT_EQ(vek_dec_ink_lean(nullptr, 30, 16), 0);

    // A slash touching the stem after it (the N of P/N in a blurred face): the whole ink leans
    // little, each row's first run as the slash does; a stroke touching it stands upright.
    const auto touching = [](int head, int foot) {
        std::vector<uint32_t> bits = drawn_stroke(30, 24, foot, head, 4);
        for (int y = 0; y < 30; ++y)
            for (int x = 14; x < 18; ++x)
                bits[size_t(y)] |= 0x80000000u >> x;
        return bits;
    };
    const std::vector<uint32_t> slashN = touching(11, 1), strokeN = touching(6, 6);
    EXPECT_LT(vek_dec_ink_lean(slashN.data(), 30, 24), 60);
    EXPECT_GE(vek_dec_ink_lean(slashN.data(), 30, 24, true), 80);
    EXPECT_LE(std::abs(vek_dec_ink_lean(strokeN.data(), 30, 24, true)), 8);
}

// The shapes tie a slash set as tall as the digits with the one and the stroke letters, and the
// lexicon or the number rules then take the stroke (PIN for P/N). The ink's lean beyond its
// line's upright letters tells the slash, in upright and in italic lines.
TEST(SlashLean, AStrokeReadingOfABlobLeaningAsASlashBeyondItsLineIsDropped)
{
    Lexicon words({"PIN", "pin"});
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    const std::u16string stroke(1, char16_t(DEC_STROKE));
    const std::vector<DecReading> tied = {{u"/", 0}, {stroke, 0}, {u"1", 0}, {u"i", 24}};
    const std::vector<DecReading> strokeFirst = {{u"l", 0}, {u"/", 40}, {u"I", 10}};
    const std::vector<DecReading> touching = {{u"/N", 1}, {stroke + u"N", 1}, {u"1N", 2}, {u"iN", 98}};
    const std::vector<DecReading> slashAhead = {{u"/", 60}, {stroke, 82}, {u"1", 144}, {u"!", 204}};
    struct Case {
        const char* name;
        Positions positions;
        int lean;      // the middle blob's
        int line_lean; // the line's upright letters'
        bool known;
        std::u16string expected;
        int first_run = 0; // the middle blob's rows' first runs' lean
    };
    const Case cases[] = {
        {"a slash of an upright line", with(plain(u"P/N"), 1, tied), 82, 2, true, u"P/N"},
        {"a slash of an italic line", with(plain(u"P/N"), 1, tied), 125, 50, true, u"P/N"},
        {"a slash the shapes read behind the stroke", with(plain(u"P/N"), 1, strokeFirst), 80, 0, true, u"P/N"},
        {"a date's slash among ones", with(plain(u"11/21"), 2, tied), 86, 0, true, u"11/21"},
        {"an upright stroke stays the lexicon's", with(plain(u"P/N"), 1, tied), 3, 2, true, u"PIN"},
        {"an italic stroke stays the lexicon's", with(plain(u"P/N"), 1, tied), 60, 50, true, u"PIN"},
        {"a lean under a fifth beyond the line", with(plain(u"P/N"), 1, tied), 45, 0, true, u"PIN"},
        {"no lean of the line measured", with(plain(u"P/N"), 1, tied), 82, 0, false, u"PIN"},
        {"a leaning blob not read as a slash", with(plain(u"PIN"), 1, {{u"I", 0}, {u"l", 0}}), 90, 0, true, u"PIN"},
        {"a comma read before the slash stays ahead", with(plain(u"P,N"), 1, {{u",", 5}, {u"/", 30}, {u"1", 0}}), 90, 0,
         true, u"P,N"},
        // A slash touching the N: the first runs of its rows lean, the whole blob does not.
        {"a slash touching its N", {{{u"P", 10}}, touching}, -40, 0, true, u"P/N", 85},
        {"a stroke touching its N", {{{u"P", 10}}, touching}, -40, 0, true, u"PIN", 2},
        {"a touching slash judged by the whole ink", {{{u"P", 10}}, touching}, 85, 0, true, u"PIN", 2},
        {"a pair read behind another reading keeps its strokes", {{{u"P", 10}}, {{u"IN", 0}, {u"/N", 2}, {u"XN", 1}}}, -40,
         0, true, u"PIN", 85},
        {"a slash and more than one letter keeps its strokes", {{{u"P", 10}}, {{u"lvl", 0}, {u"/vl", 0}}}, -40, 0, true,
         u"Plvl", 85},
        // An italic I or 1 leans as its line: the words below know no lexicon, the slash would win.
        {"an italic I leaning as its line", with(plain(u"F/LE"), 1, slashAhead), 54, 54, true, u"FILE"},
        {"an italic 1 whose flag lessens its lean", with(plain(u"SKIP/"), 4, slashAhead), 24, 54, true, u"SKIPI"},
        {"an italic slash leaning beyond its line", with(plain(u"F/LE"), 1, slashAhead), 110, 54, true, u"F/LE"},
        {"a lean not measured keeps the slash", with(plain(u"F/LE"), 1, slashAhead), 0, 54, true, u"F/LE"},
        {"an upright line keeps its slash", with(plain(u"F/LE"), 1, slashAhead), 5, 2, true, u"F/LE"},
        {"a slash read without strokes stays", with(plain(u"F/LE"), 1, {{u"/", 0}, {u",", 80}}), 54, 54, true,
         u"F/LE"},
    };
    for (const Case& c : cases) {
        Positions positions = c.positions;
        std::vector<DecLean> leans(positions.size());
        const size_t at = c.expected == u"11/21" ? 2 : c.expected == u"SKIPI" ? 4 : 1;
        leans[at] = DecLean{c.lean, c.first_run};
        DecWeights w;
        w.lean_known = c.known, w.line_lean = c.line_lean;
        vek_dec_slanted_slashes(positions, leans, w);
        DecDecision d;
        ASSERT_EQ(vek_dec_word_choose(env.get(), positions, DecWeights{}, DEC_FLAGS_DEFAULT, &d), 0) << c.name;
        ASSERT_FALSE(d.paths.empty()) << c.name;
        std::u16string text = d.paths.front().text;
        std::replace(text.begin(), text.end(), char16_t(DEC_STROKE), u'I');
        EXPECT_EQ(narrow(text), narrow(c.expected)) << c.name;
    }
}
