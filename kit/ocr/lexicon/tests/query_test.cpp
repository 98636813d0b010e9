// Queries of loaded lexicons: exact and rule-aware word searches, full searches, following
// characters, node walking, distance search, division, regular expressions and the dump.
#include "lex_rules.h"
#include "lex_test_util.h"

#include <algorithm>

using namespace lextest;
using DictionaryQuery::DictionaryRules;

namespace
{

DictionaryRules& rules(const Lexicon& l) { return *static_cast<DictionaryRules*>(l.get()); }

int wordExist(const Lexicon& l, const char* word) { return rules(l).wordExist(word); }

std::vector<std::string> fullSearch(const Lexicon& l, const char* query, int* kind = nullptr)
{
    lex_word_list list = nullptr;
    int k = -7;
    lex_find(l.get(), query, &k, &list);
    if (kind)
        *kind = k;
    auto result = words(list);
    lex_deleteList(list);
    return result;
}

std::u16string following(const Lexicon& l, const char* prefix, int capacity = 32)
{
    std::vector<uint16_t> out(size_t(capacity) + 1, 0xFFFF);
    const int n = lex_prefixStaticArray(l.get(), prefix, out.data(), capacity);
    return std::u16string(out.begin(), out.begin() + n);
}

} // namespace

TEST(LexiconQuery, ExactSearch)
{
    Lexicon a({ "a" });
    ASSERT_TRUE(a.ok()) << lex_getLastError();
    EXPECT_EQ(lex_find_fast(a.get(), "a"), 1);
    EXPECT_EQ(lex_find_fast(a.get(), "b"), 0);
    EXPECT_EQ(lex_find_fast(a.get(), "ab"), 0); // the node after a has no successor

    Lexicon cars({ "car", "cart", "cat" });
    EXPECT_EQ(wordExist(cars, "car"), 1);
    EXPECT_EQ(wordExist(cars, "ca"), 0);
    EXPECT_EQ(wordExist(cars, "cars"), 0);
}

TEST(LexiconQuery, WideListsAreSearchedByTableAndBinarySearch)
{
    // Six root transitions (table lookup) and a node with six transitions (binary search).
    std::vector<std::string> words = { "a", "b", "c", "d", "e", "f" };
    for (const char* s : { "xa", "xb", "xc", "xd", "xe", "xf" })
        words.push_back(s);
    Lexicon l(words);
    for (const auto& w : words)
        EXPECT_EQ(lex_find_fast(l.get(), w.c_str()), 1) << w;
    EXPECT_EQ(lex_find_fast(l.get(), "xg"), 0);
    EXPECT_EQ(lex_find_fast(l.get(), "x"), 0);
}

TEST(LexiconQuery, FourByteCharactersNeverMatch)
{
    Lexicon l({ "\xEF\x98\x80", "a" });
    EXPECT_EQ(wordExist(l, "\xF0\x9F\x98\x80"), 0);
    EXPECT_EQ(lex_find_fast(l.get(), "\xEF\x98\x80"), 1);
}

TEST(LexiconQuery, VerticalBarStandsForLOrCapitalI)
{
    Lexicon capital({ "Ia" }, { "special_char" });
    Lexicon small({ "la" }, { "special_char" });
    Lexicon none({ "la", "Ia" });
    EXPECT_EQ(lex_find(capital.get(), "|a", nullptr, nullptr), 1);
    EXPECT_EQ(lex_find(small.get(), "|a", nullptr, nullptr), 1);
    EXPECT_EQ(wordExist(capital, "|a"), 1);
    EXPECT_EQ(wordExist(small, "|a"), 1);
    EXPECT_EQ(wordExist(none, "|a"), 0);
    // The full search of a lexicon with only this rule answers its count, not the kind.
    lex_word_list list = nullptr;
    int kind = -7;
    EXPECT_EQ(lex_find(small.get(), "|a", &kind, &list), 1);
    EXPECT_EQ(kind, -7);
    EXPECT_EQ(words(list), (std::vector<std::string> { "la" }));
    lex_deleteList(list);
}

TEST(LexiconQuery, CapitalizeRule)
{
    Lexicon lower({ "paris" }, { "capitalize" });
    Lexicon named({ "Paris" }, { "capitalize" });
    auto& data = rules(lower).data();
    EXPECT_TRUE(data.isWordExistSpecialAndCapitalize("PARIS"));
    EXPECT_FALSE(rules(named).data().isWordExistSpecialAndCapitalize("PARIS"));
    EXPECT_FALSE(data.isWordExistSpecialAndCapitalize("PAR1S"));
    struct Case {
        const char* query;
        int found;
    };
    for (const Case& c :
        { Case { "paris", 1 }, Case { "Paris", 1 }, Case { "PARIS", 1 }, Case { "PaRIS", 0 }, Case { "pARIS", 0 } })
        EXPECT_EQ(lex_find(lower.get(), c.query, nullptr, nullptr), c.found) << c.query;
    EXPECT_EQ(fullSearch(lower, "PARIS"), (std::vector<std::string> { "paris" }));
    EXPECT_EQ(fullSearch(named, "PARIS"), (std::vector<std::string> { "Paris" }));
    // A capital at the start: the capitalized reading; the exact one wins when it exists.
    Lexicon both({ "Nice", "nice" }, { "capitalize" });
    EXPECT_EQ(fullSearch(both, "Nice"), (std::vector<std::string> { "Nice" }));
}

TEST(LexiconQuery, TurkicCapitalI)
{
    Lexicon turkic({ "\xC4\xB1rmak", "iz" }, { "capitalize_turkic" }); // ırmak
    EXPECT_EQ(wordExist(turkic, "Irmak"), 1);
    EXPECT_EQ(wordExist(turkic, "Iz"), 0);
    Lexicon plain({ "iz" }, { "capitalize" });
    EXPECT_EQ(wordExist(plain, "Iz"), 1);
}

TEST(LexiconQuery, AccentRule)
{
    Lexicon accent({ "\xC3\xA9"
                     "cole" },
        { "accent" });
    Lexicon both({ "\xC3\xA9"
                   "cole" },
        { "accent", "capitalize" });
    EXPECT_EQ(wordExist(accent, "Ecole"), 1);
    EXPECT_EQ(wordExist(accent, "ECOLE"), 0);
    EXPECT_EQ(wordExist(both, "ECOLE"), 1);
    EXPECT_EQ(wordExist(accent, "ecole"), 0);
    EXPECT_EQ(wordExist(both, "ecole"), 0);
}

TEST(LexiconQuery, CompoundAndPrefixRules)
{
    Lexicon three({ "foot-", "-ball" }, { "compound:3" });
    Lexicon two({ "foot-", "-ball" }, { "compound:2" });
    EXPECT_EQ(wordExist(three, "football"), 2);
    EXPECT_EQ(wordExist(two, "football"), 2);
    Lexicon chain2({ "foot-", "-ball-", "-er" }, { "compound:2" });
    Lexicon chain3({ "foot-", "-ball-", "-er" }, { "compound:3" });
    EXPECT_EQ(wordExist(chain2, "footballer"), 0);
    EXPECT_EQ(wordExist(chain3, "footballer"), 2);
    int kind = 0;
    EXPECT_EQ(lex_find(chain3.get(), "footballer", &kind, nullptr), 1);
    EXPECT_EQ(kind, 2);

    Lexicon prefix({ "anti-", "war" }, { "prefix_affix" });
    EXPECT_EQ(wordExist(prefix, "antiwar"), 3);
    EXPECT_EQ(wordExist(prefix, "war"), 1);
}

TEST(LexiconQuery, AHyphenAlonePartNeverJoinsForEver)
{
    // A first part "-" stored as "--" would join to itself again and again.
    Lexicon l({ "--", "-x", "a-" }, { "compound:3" });
    ASSERT_TRUE(l.ok());
    EXPECT_EQ(wordExist(l, "ax"), 2);
    EXPECT_EQ(wordExist(l, "a"), 0);
    EXPECT_EQ(following(l, "a"), u"-x");
}

TEST(LexiconQuery, FollowingCharacters)
{
    Lexicon l({ "car", "cat", "cab" });
    std::vector<uint16_t> out(11, 0xFFFF);
    EXPECT_EQ(lex_prefixStaticArray(l.get(), "ca", out.data(), 10), 3);
    EXPECT_EQ(std::u16string(out.begin(), out.begin() + 4), std::u16string(u"brt\0", 4));
    std::fill(out.begin(), out.end(), 0xFFFF);
    EXPECT_EQ(lex_prefixStaticArray(l.get(), "ca", out.data(), 2), 1);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(following(l, ""), u""); // the root's own characters are not listed

    lex_char_list chars = nullptr;
    EXPECT_EQ(lex_prefix(l.get(), &chars, "ca"), 3);
    EXPECT_EQ(lex_getNextChar(chars), 'b');
    EXPECT_EQ(lex_getNextChar(chars), 'r');
    EXPECT_EQ(lex_getNextChar(chars), 't');
    EXPECT_EQ(lex_getNextChar(chars), 0);
    lex_deleteListNextChars(chars);

    lex_node_list nodes = nullptr;
    ASSERT_EQ(lex_getNode(l.get(), &nodes, "ca"), 1);
    std::vector<uint16_t> fromNode(8, 0xFFFF);
    EXPECT_EQ(lex_prefixFromNode(l.get(), nodes, 0, fromNode.data(), 8), 3);
    EXPECT_EQ(std::u16string(fromNode.begin(), fromNode.begin() + 4), std::u16string(u"brt\0", 4));
    EXPECT_EQ(lex_prefixFromNode(l.get(), nodes, 1, fromNode.data(), 8), 0);
    EXPECT_EQ(lex_prefixFromNode(l.get(), nodes, -1, fromNode.data(), 8), 0);
    lex_deleteNodes(nodes);
    EXPECT_EQ(lex_getNode(l.get(), &nodes, "car"), 0); // no successor after car
    lex_deleteNodes(nodes);

    // With the capitalize rule the capitals follow the word start.
    Lexicon cap({ "ab", "ac" }, { "capitalize" });
    EXPECT_EQ(following(cap, "a"), u"bc");
    EXPECT_EQ(following(cap, "A"), u"BCbc");
}

TEST(LexiconQuery, NodeWalking)
{
    Lexicon l({ "cab", "cat" }, { "capitalize" });
    NodePlusChar root[2];
    EXPECT_EQ(lex_getFirstNode(l.get(), root, 0), -1);
    ASSERT_EQ(lex_getFirstNode(l.get(), root, 2), 1);
    EXPECT_EQ(root[0].descriptor.state, 0x1C00000u);
    NodePlusChar next[4];
    EXPECT_EQ(lex_getNextNode(l.get(), &root[0], 'C', next, 0), 0);
    ASSERT_EQ(lex_getNextNode(l.get(), &root[0], 'C', next, 4), 1);
    EXPECT_EQ(lex_dicoValue(l.get(), &next[0]), 'c'); // the lexicon's own letter
    NodePlusChar a[4], t[4];
    ASSERT_EQ(lex_getNextNode(l.get(), &next[0], 'a', a, 4), 1);
    ASSERT_EQ(lex_getNextNode(l.get(), &a[0], 't', t, 4), 1);
    EXPECT_NE(lex_isLastNode(l.get(), &t[0]), 0);
    EXPECT_EQ(lex_isLastNode(l.get(), &a[0]), 0);
    EXPECT_EQ(lex_getNextNode(l.get(), &a[0], 'x', t, 4), 0);

    NodePlusChar probe {};
    probe.descriptor.state = 0x3FFFFE | (1u << 28);
    EXPECT_EQ(lex_isLastNode(nullptr, &probe), 1);
    probe.descriptor.state = 1u << 28;
    EXPECT_EQ(lex_isLastNode(nullptr, &probe), 2);
    // A node that is no position of the lexicon leads nowhere.
    probe.descriptor.state = 0x1FFFFF;
    EXPECT_EQ(lex_getNextNode(l.get(), &probe, 'a', t, 4), 0);
}

TEST(LexiconQuery, DistanceSearchStopsAtTheFirstCompleteMatch)
{
    Lexicon l({ "chat", "char", "chats", "at" });
    lex_word_list list = nullptr;
    EXPECT_EQ(lex_find_max_distance(l.get(), "chat", 1, &list), 2);
    EXPECT_EQ(words(list), (std::vector<std::string> { "char", "chat" }));
    lex_deleteList(list);
}

TEST(LexiconQuery, FullSearchTellsTheKindAndStopsOnTheExactWord)
{
    Lexicon l({ "ecole",
                  "\xC3\xA9"
                  "cole" },
        { "accent", "capitalize" });
    int kind = -1;
    EXPECT_EQ(fullSearch(l, "ecole", &kind), (std::vector<std::string> { "ecole" }));
    EXPECT_EQ(kind, 1);
    const auto both = fullSearch(l, "Ecole", &kind);
    EXPECT_EQ(kind, 1);
    EXPECT_NE(std::find(both.begin(), both.end(),
                  "\xC3\xA9"
                  "cole"),
        both.end());
    EXPECT_NE(std::find(both.begin(), both.end(), "ecole"), both.end());
}

TEST(LexiconQuery, BranchedReadingsAreRestoredToWholeWords)
{
    std::vector<std::u16string> out(3);
    DictionaryQuery::DictionaryInterface::convertUtf8ListToUnicode({ "abc", "d", "xy" }, out);
    EXPECT_EQ(out, (std::vector<std::u16string> { u"abc", u"abd", u"axy" }));
}

TEST(LexiconQuery, Divide)
{
    auto divisions = [](const Lexicon& l, const char* word) {
        lex_division_list list = nullptr;
        const int n = lex_divide(l.get(), &list, word);
        std::vector<std::string> out;
        char buffer[64];
        for (int i = 0; i <= n; ++i) {
            lex_getNextDivision(list, buffer);
            out.push_back(buffer);
        }
        lex_deleteWordsDivided(list);
        EXPECT_EQ(out.back(), ""); // after the last one: an empty text
        out.pop_back();
        std::reverse(out.begin(), out.end()); // handed out from the last found to the first
        return out;
    };
    Lexicon football({ "foot", "ball", "f", "oot", "ba", "ll" });
    EXPECT_EQ(divisions(football, "football"),
        (std::vector<std::string> { "f oot ba ll", "f oot ball", "foot ba ll", "foot ball" }));
    Lexicon abcd({ "a", "b", "c", "d", "ab", "cd", "abc", "bcd" });
    EXPECT_EQ(divisions(abcd, "abcd"), (std::vector<std::string> { "ab c d", "ab cd", "abc d" }));
    EXPECT_EQ(divisions(abcd, "ab"), std::vector<std::string> {});
}

TEST(LexiconQuery, RegularExpressionsInFileOrder)
{
    Folder folder;
    const std::string source = folder.write("s.txt", "x\n");
    const std::string regex = folder.write("r.txt", "[0-9]+ NUMBER 7\n[0-9]+[0-9] TWO 9\n");
    lex_handle h = nullptr;
    ASSERT_EQ(lex_buildAndLoad(&h, source.c_str(), 0, regex.c_str(), nullptr), 1) << lex_getLastError();
    char out[32] = "untouched";
    EXPECT_EQ(lex_matchRegExp(h, "123", out), 7);
    EXPECT_STREQ(out, "NUMBER");
    std::strcpy(out, "untouched");
    EXPECT_EQ(lex_matchRegExp(h, "12a", out), -1);
    EXPECT_STREQ(out, "untouched");
    lex_close(h);
}

TEST(LexiconQuery, UncompileWritesRulesAndWordsInByteOrder)
{
    Lexicon l({ "b", "a", "ab" }, { "compound:3", "capitalize_turkic" });
    const std::string out = l.folder().file("dump.txt");
    ASSERT_EQ(lex_uncompile(l.get(), out.c_str()), 1);
    EXPECT_EQ(readAll(out), "$ compound\n$ capitalize\na\nab\nb\n");
    EXPECT_EQ(lex_uncompile(l.get(), "/nonexistent-folder/x"), 0);
    EXPECT_STREQ(lex_getLastError(), "Could not create file - /nonexistent-folder/x");
}

TEST(LexiconQuery, ResultListsAtTheirEnds)
{
    Lexicon l({ "car" }, { "special_char" });
    lex_word_list list = nullptr;
    ASSERT_EQ(lex_find(l.get(), "car", nullptr, &list), 1);
    uint16_t* word = reinterpret_cast<uint16_t*>(0x1);
    EXPECT_EQ(lex_getNthWord(list, 1, &word), -1);
    EXPECT_EQ(lex_getNthWord(list, -1, &word), -1);
    EXPECT_EQ(word, reinterpret_cast<uint16_t*>(0x1));
    EXPECT_EQ(lex_getNthWord(nullptr, 0, &word), -1);
    // Fast full-search words end in a 0 unit that counts in their length.
    ASSERT_EQ(lex_getNthWord(list, 0, &word), 4);
    EXPECT_EQ(word[3], 0);
    lex_deleteWord(word);
    lex_deleteList(list);
}

TEST(LexiconQuery, LongQueriesAreAnsweredNotFollowedForEver)
{
    Lexicon l({ "a", "aa" }, { "capitalize", "accent", "compound:3" });
    const std::string longWord(200000, 'a');
    EXPECT_EQ(wordExist(l, longWord.c_str()), 0);
    EXPECT_EQ(lex_find(l.get(), longWord.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(lex_find_fast(l.get(), longWord.c_str()), 0);
    std::vector<uint16_t> out(8);
    EXPECT_EQ(lex_prefixStaticArray(l.get(), longWord.c_str(), out.data(), 8), 0);
    lex_word_list list = nullptr;
    EXPECT_EQ(lex_find_max_distance(l.get(), longWord.c_str(), 2, &list), 0);
    lex_deleteList(list);
}
