// The lexicons the build compiles from Debian's word lists, checked against their lists: every
// word is found, random non-words are not, following characters and the node walk agree with the
// sorted list, the automata are minimal, and a merge of two lists answers their union.
#include "lex_reference.h"
#include "lex_test_util.h"
#include "wordlist.h"

#include <algorithm>
#include <random>
#include <set>

using namespace lextest;
using DictionaryQuery::DictionaryRules;

namespace
{

struct Language {
    const char* code;
    const char* list;
    int identifier;
    bool accent;
};

#define DEBIAN_LIST(name) "/usr/share/dict/" name

// Spanish: Debian's list of base forms joined to hunspell-es's expanded forms, as the build makes it;
// Italian: Debian's list with the article i joined.
constexpr Language LANGUAGES[] = {
    { "eng", DEBIAN_LIST("american-english"), 1, false },
    { "brt", DEBIAN_LIST("british-english"), 6, false },
    { "grm", DEBIAN_LIST("ngerman"), 2, false },
    { "frn", DEBIAN_LIST("french"), 3, true },
    { "spn", QUNE_WORDLIST_DIR "/es_ES.txt", 4, true },
    { "itl", QUNE_WORDLIST_DIR "/italian.txt", 5, true },
    { "prt", DEBIAN_LIST("portuguese"), 11, true },
    { "dut", DEBIAN_LIST("dutch"), 10, false },
    { "swd", DEBIAN_LIST("swedish"), 7, false },
};

std::vector<std::string> wordsOf(const char* list)
{
    std::vector<std::string> words;
    std::string error;
    EXPECT_TRUE(resgen::readWordList(list, words, error)) << error;
    return words;
}

std::u16string utf16(const std::string& s)
{
    std::u16string out;
    zelklex_common::decode_utf8(s, out);
    return out;
}

struct Loaded {
    lex_handle handle = nullptr;
    explicit Loaded(const std::string& path) { EXPECT_EQ(lex_load(path.c_str(), 0, &handle), 1) << lex_getLastError(); }
    ~Loaded() { lex_close(handle); }
};

class WordList : public ::testing::TestWithParam<Language>
{
};

bool isLowerCase(char16_t c) { return c != u'|' && Commom::lowercase_to_uppercase[c < 0x600 ? c : 0] != c; }

} // namespace

TEST_P(WordList, EveryWordIsFoundAndRandomNonWordsAreNot)
{
    const Language& lang = GetParam();
    Loaded lexicon(std::string(QUNE_LEXICON_DIR) + "/" + lang.code + ".zlex");
    ASSERT_NE(lexicon.handle, nullptr);
    EXPECT_EQ(lex_getIdentifier(lexicon.handle), lang.identifier);
    std::vector<std::string> words = wordsOf(lang.list);
    ASSERT_GT(words.size(), 50000u);
    for (const auto& w : words) {
        ASSERT_EQ(lex_find_fast(lexicon.handle, w.c_str()), 1) << w;
        ASSERT_EQ(lex_find(lexicon.handle, w.c_str(), nullptr, nullptr), 1) << w;
    }
    // Random texts of the list's own lower-case letters.
    std::set<char16_t> letters;
    for (const auto& w : words)
        for (char16_t c : utf16(w))
            if (isLowerCase(c))
                letters.insert(c);
    const std::vector<char16_t> alphabet(letters.begin(), letters.end());
    std::sort(words.begin(), words.end());
    std::mt19937 random(1000 + lang.identifier);
    int inList = 0;
    for (int i = 0; i < 10000; ++i) {
        std::u16string text(size_t(2 + random() % 7), u' ');
        for (auto& c : text)
            c = alphabet[random() % alphabet.size()];
        std::string w;
        zelklex_common::encode_utf8(text, w);
        const bool expected = std::binary_search(words.begin(), words.end(), w);
        inList += expected;
        ASSERT_EQ(lex_find_fast(lexicon.handle, w.c_str()), expected ? 1 : 0) << w;
        ASSERT_EQ(lex_find(lexicon.handle, w.c_str(), nullptr, nullptr), expected ? 1 : 0) << w;
    }
    EXPECT_LT(inList, 1000);
}

TEST_P(WordList, FollowingCharactersAgreeWithTheSortedList)
{
    const Language& lang = GetParam();
    Loaded lexicon(std::string(QUNE_LEXICON_DIR) + "/" + lang.code + ".zlex");
    ASSERT_NE(lexicon.handle, nullptr);
    std::vector<std::u16string> words;
    for (const auto& w : wordsOf(lang.list))
        words.push_back(utf16(w));
    std::sort(words.begin(), words.end());
    // Prefixes of lower-case words (a capital would open the capitalized readings), and a few
    // that begin no word.
    std::mt19937 random(7 + lang.identifier);
    std::vector<std::u16string> prefixes;
    while (prefixes.size() < 400) {
        const auto& w = words[random() % words.size()];
        const std::u16string p = w.substr(0, 1 + random() % w.size());
        if (std::all_of(p.begin(), p.end(), [](char16_t c) { return c >= 0x80 || !(c >= u'A' && c <= u'Z'); })
            && isLowerCase(p[0]))
            prefixes.push_back(p);
    }
    prefixes.push_back(u"qqqz");
    prefixes.push_back(u"zzzzzzzz");
    for (const auto& p : prefixes) {
        // The reference: the next character of every longer word that begins with the prefix,
        // with what the lexicon's rules add after a lower-case start: the bar for l and I, and
        // with the accent rule the plain capital of an accented capital.
        std::set<char16_t> expected;
        for (auto it = std::lower_bound(words.begin(), words.end(), p);
             it != words.end() && it->compare(0, p.size(), p) == 0; ++it)
            if (it->size() > p.size())
                expected.insert((*it)[p.size()]);
        std::set<char16_t> withRules = expected;
        for (char16_t c : expected) {
            if (c == u'l' || c == u'I')
                withRules.insert(u'|');
            if (lang.accent && c >= 0xC0 && c <= 0xDD) {
                const int category = DictionaryQuery::accentToNonAccentConversionTable[size_t(0x80 + (c - 0xC0))];
                if (category >= 1 && category <= 6)
                    withRules.insert(u"AEIOUY"[category - 1]);
            }
        }
        std::string prefix;
        zelklex_common::encode_utf8(p, prefix);
        lex_char_list list = nullptr;
        const int n = lex_prefix(lexicon.handle, &list, prefix.c_str());
        std::set<char16_t> got;
        for (int c; (c = lex_getNextChar(list)) != 0;)
            got.insert(char16_t(c));
        lex_deleteListNextChars(list);
        EXPECT_EQ(size_t(n), got.size());
        ASSERT_EQ(got, withRules) << prefix;

        // The node walk: character by character from the root, then each following character.
        NodePlusChar node[20];
        ASSERT_EQ(lex_getFirstNode(lexicon.handle, node, 20), 1);
        bool walked = true;
        for (char16_t c : p) {
            NodePlusChar next[20];
            if (lex_getNextNode(lexicon.handle, &node[0], c, next, 20) != 1) {
                walked = false;
                break;
            }
            node[0] = next[0];
        }
        const bool isPrefix = !expected.empty() || std::binary_search(words.begin(), words.end(), p);
        ASSERT_EQ(walked, isPrefix) << prefix;
        if (!walked)
            continue;
        for (char16_t c : expected) {
            if (!isLowerCase(c))
                continue;
            NodePlusChar next[20];
            EXPECT_EQ(lex_getNextNode(lexicon.handle, &node[0], c, next, 20), 1) << prefix;
            EXPECT_EQ(next[0].character, c);
        }
        NodePlusChar none[20];
        EXPECT_EQ(lex_getNextNode(lexicon.handle, &node[0], u'\u2603', none, 20), 0);
        EXPECT_EQ(lex_isLastNode(lexicon.handle, &node[0]) != 0, std::binary_search(words.begin(), words.end(), p))
            << prefix;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Debian, WordList, ::testing::ValuesIn(LANGUAGES), [](const auto& info) { return std::string(info.param.code); });

// Debian's Spanish list holds base forms only: the lexicon has the inflected ones beside them.
TEST(WordListSpanish, KnowsTheInflectedFormsOfItsWords)
{
    Loaded lexicon(std::string(QUNE_LEXICON_DIR) + "/spn.zlex");
    ASSERT_NE(lexicon.handle, nullptr);
    for (const char* w : { "está", "debería", "líneas", "será", "máquinas", "funcionará", "contraseñas", "línea", "fichero",
                           "FICHERO", "Debería" })
        EXPECT_EQ(lex_find(lexicon.handle, w, nullptr, nullptr), 1) << w;
    for (const char* w : { "qzxv", "debexía" })
        EXPECT_EQ(lex_find(lexicon.handle, w, nullptr, nullptr), 0) << w;
}

TEST(WordListAutomaton, MinimalOnThreeLists)
{
    for (const Language& lang : { LANGUAGES[0], LANGUAGES[1], LANGUAGES[4] }) {
        Loaded lexicon(std::string(QUNE_LEXICON_DIR) + "/" + lang.code + ".zlex");
        ASSERT_NE(lexicon.handle, nullptr);
        const auto& data = static_cast<DictionaryRules*>(lexicon.handle)->data();
        EXPECT_EQ(lexiconStateCount(data), referenceStateCount(wordsOf(lang.list))) << lang.code;
    }
}

TEST(WordListMerge, AnswersTheUnion)
{
    Folder folder;
    auto american = wordsOf(DEBIAN_LIST("american-english")), british = wordsOf(DEBIAN_LIST("british-english"));
    const std::string rules = "$ capitalize\n$ special_char\n";
    const std::string first = folder.write("first.txt", rules + lines(american));
    const std::string second = folder.write("second.txt", rules + lines(british));
    const std::string attributes = folder.write("attributes.txt", "no attributes\n");
    const std::string merged = folder.file("merged.txt");
    ASSERT_EQ(lex_mergeSourceFiles(attributes.c_str(), first.c_str(), second.c_str(), merged.c_str()), 1)
        << lex_getLastError();
    const std::string info = folder.write("info.txt", "English *1*\n");
    const std::string out = folder.file("merged.zlex");
    ASSERT_EQ(lex_build(merged.c_str(), out.c_str(), info.c_str(), 1, 0, nullptr, nullptr), 1) << lex_getLastError();
    Loaded lexicon(out);
    std::sort(american.begin(), american.end());
    std::sort(british.begin(), british.end());
    std::set<std::string> both(american.begin(), american.end());
    both.insert(british.begin(), british.end());
    size_t onlyOne = 0;
    for (const auto& w : both) {
        ASSERT_EQ(lex_find_fast(lexicon.handle, w.c_str()), 1) << w;
        onlyOne += !std::binary_search(american.begin(), american.end(), w)
            || !std::binary_search(british.begin(), british.end(), w);
    }
    EXPECT_GT(onlyOne, 1000u); // the lists differ: the union is more than either
    std::vector<std::string> dumped;
    const std::string dump = folder.file("dump.txt");
    ASSERT_EQ(lex_uncompile(lexicon.handle, dump.c_str()), 1);
    std::istringstream in(readAll(dump));
    for (std::string line; std::getline(in, line);)
        if (line[0] != '$')
            dumped.push_back(line);
    EXPECT_EQ(dumped.size(), both.size());
}

// Debian's Italian list lacks the article i: the lexicon has it, and its capital that begins a
// sentence.
TEST(WordListItalian, KnowsTheArticleI)
{
    Loaded lexicon(std::string(QUNE_LEXICON_DIR) + "/itl.zlex");
    ASSERT_NE(lexicon.handle, nullptr);
    for (const char* w : { "i", "I", "campi", "l'acqua" })
        EXPECT_EQ(lex_find(lexicon.handle, w, nullptr, nullptr), 1) << w;
    for (const char* w : { "u", "y", "qzxv" })
        EXPECT_EQ(lex_find(lexicon.handle, w, nullptr, nullptr), 0) << w;
}
