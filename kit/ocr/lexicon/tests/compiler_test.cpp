// The compiler and its sources: reading word sources, sorted and unsorted building, minimality
// against a reference minimisation, the bounds on hostile input, and the build functions'
// checks and messages.
#include "lex_reference.h"
#include "lex_sources.h"
#include "lex_test_util.h"
#include "lex_writer.h"

#include <random>

using namespace lextest;
using DictionaryQuery::DictionaryRules;

namespace
{

// Builds a lexicon file from raw source text: "" on success, else the error text.
std::string buildError(
    const Folder& folder, const std::string& source, int sorted = 0, const std::string& info = "info *1*\n")
{
    const std::string s = folder.write("source.txt", source);
    const std::string i = folder.write("info.txt", info);
    const std::string out = folder.file("out.zlex");
    std::filesystem::remove(out);
    return lex_build(s.c_str(), out.c_str(), i.c_str(), 0, sorted, nullptr, nullptr) ? "" : lex_getLastError();
}

std::vector<std::string> dump(const Folder& folder)
{
    lex_handle h = nullptr;
    EXPECT_EQ(lex_load(folder.file("out.zlex").c_str(), 0, &h), 1) << lex_getLastError();
    const std::string out = folder.file("dump.txt");
    EXPECT_EQ(lex_uncompile(h, out.c_str()), 1);
    lex_close(h);
    std::vector<std::string> lines;
    std::istringstream in(readAll(out));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

const std::string NOT_SORTED = "Error while building the automata. Maybe your source file is not sorted.\nSort your "
                               "source file or use the functionality with sorting (see API)";

} // namespace

TEST(LexiconCompiler, SourceSyntax)
{
    Folder folder;
    struct Case {
        const char* what;
        std::string source;
        std::vector<std::string> dumped;
    };
    const std::vector<Case> cases = {
        { "byte-order mark skipped", "\xEF\xBB\xBFzebra\nant\n", { "ant", "zebra" } },
        { "carriage returns dropped", "a\rb\r\nab\n", { "ab" } },
        { "last line without a line feed is no word", "ant\nbee", { "ant" } },
        { "rule lines at the top only", "$ compound:3\n$accent\nx\n$ y\n", { "$ compound", "$ accent", "$ y", "x" } },
        { "unsorted source, repeated word", "b\na\nb\n", { "a", "b" } },
        { "text after a NUL byte is ignored", std::string("a\nb\n\0c\n", 7), { "a", "b" } },
    };
    for (const Case& c : cases) {
        ASSERT_EQ(buildError(folder, c.source), "") << c.what;
        EXPECT_EQ(dump(folder), c.dumped) << c.what;
    }
}

TEST(LexiconCompiler, SourceErrors)
{
    Folder folder;
    struct Case {
        const char* what;
        std::string source;
        int sorted;
        std::string error;
    };
    const std::vector<Case> cases = {
        { "repeated word in a sorted source", "a\nb\nb\n", 1, NOT_SORTED },
        { "prefix after its word in a sorted source", "abc\nab\n", 1, NOT_SORTED },
        { "empty word line, sorted", "a\n\nb\n", 1, NOT_SORTED },
        { "empty word line, unsorted", "a\n\nb\n", 0, NOT_SORTED },
        { "no words", "$ accent\n", 0, "no words found to build the dictionary structure. Please check your file." },
        { "UTF-16 little endian",
            std::string("\xFF\xFE"
                        "a\0\n\0",
                6),
            0, "utf16 little endian detected. Only UTF8 accepted." },
        { "UTF-16 big endian", std::string("\xFE\xFF\0a\0\n", 6), 0, "utf16 big endian detected. Only UTF8 accepted." },
        { "a rule the loader refuses", "$ plural\na\n", 0,
            "The rule plural doesn't exist. Please check your source dictionary file" },
        { "word longer than the bound", std::string(257, 'x') + "\n", 0,
            "The word on line 1 is longer than 256 bytes, the most a lexicon word may hold." },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(buildError(folder, c.source, c.sorted), c.error) << c.what;
        EXPECT_FALSE(std::filesystem::exists(folder.file("out.zlex"))) << c.what;
    }
    // A source said to be sorted but out of order is refused only where a word repeats or begins
    // an earlier one; otherwise it builds the same minimal automaton as in order, with every word.
    EXPECT_EQ(buildError(folder, "b\nabc\nab\n", 1), NOT_SORTED);
    EXPECT_EQ(buildError(folder, "b\na\nb\n", 1), NOT_SORTED);
    const std::vector<std::string> outOfOrder { "abd", "abc", "b", "chat", "bc", "abcd", "chats", "aa" };
    std::string text;
    for (const std::string& w : outOfOrder)
        text += w + "\n";
    EXPECT_EQ(buildError(folder, text, 1), "");
    lex_handle h = nullptr;
    ASSERT_EQ(lex_load(folder.file("out.zlex").c_str(), 0, &h), 1);
    EXPECT_EQ(lexiconStateCount(static_cast<DictionaryRules*>(h)->data()), referenceStateCount(outOfOrder));
    for (const std::string& w : outOfOrder)
        EXPECT_EQ(lex_find_fast(h, w.c_str()), 1) << w;
    EXPECT_EQ(lex_find_fast(h, "cha"), 0);
    lex_close(h);
    EXPECT_EQ(buildError(folder, std::string(256, 'x') + "\n"), "");
}

TEST(LexiconCompiler, SourcesLargerThanTheBoundAreRefusedBeforeReading)
{
    Folder folder;
    const std::string big = folder.file("big.txt");
    std::ofstream(big).put('a');
    std::filesystem::resize_file(big, DictionaryWriter::MAX_SOURCE_BYTES + 1);
    const std::string info = folder.write("info.txt", "*1*");
    const std::string out = folder.file("out.zlex");
    EXPECT_EQ(lex_build(big.c_str(), out.c_str(), info.c_str(), 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(lex_getLastError()),
        "The file " + big + " is larger than " + std::to_string(DictionaryWriter::MAX_SOURCE_BYTES)
            + " bytes, the most a lexicon source may hold.");
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(LexiconCompiler, BuildFunctionChecks)
{
    Folder folder;
    const std::string source = folder.write("s.txt", "a\n");
    const std::string info = folder.write("i.txt", "*1*");
    const std::string out = folder.file("o.zlex");
    lex_handle h = nullptr;
    EXPECT_EQ(lex_buildAndLoad(&h, "/missing/source", 1, nullptr, "/missing/leaves"), 0);
    EXPECT_STREQ(lex_getLastError(),
        "You can not use the functionality of source file already sorted when using "
        "lexicons with leaves.\n");
    EXPECT_EQ(lex_build("/missing/source", out.c_str(), info.c_str(), 0, 0, nullptr, nullptr), 0);
    EXPECT_STREQ(lex_getLastError(), "The file /missing/source doesn't exist");
    EXPECT_EQ(lex_build(source.c_str(), out.c_str(), info.c_str(), 0, 0, "/missing/regex", nullptr), 0);
    EXPECT_STREQ(lex_getLastError(), "The file /missing/regex doesn't exist");
    EXPECT_FALSE(std::filesystem::exists(out));
    // The information file must let the reader find the identification number and the marker.
    for (const auto& [text, error] : std::vector<std::pair<std::string, std::string>> {
             { "no number", " must carry the identification number between two asterisks, for example *1*." },
             { "*1a*", " must carry the identification number between two asterisks, for example *1*." },
             { "*1* \xEF\xBB\xBF", " must not hold the bytes EF BB BF." } }) {
        const std::string bad = folder.write("bad.txt", text);
        EXPECT_EQ(lex_build(source.c_str(), out.c_str(), bad.c_str(), 0, 0, nullptr, nullptr), 0) << text;
        EXPECT_EQ(std::string(lex_getLastError()), "The information file " + bad + error);
    }
    EXPECT_EQ(lex_build(source.c_str(), out.c_str(), "/missing/info", 0, 0, nullptr, nullptr), 0);
    EXPECT_STREQ(lex_getLastError(), "FileWriteBuffer : could not read file - /missing/info");
    EXPECT_FALSE(std::filesystem::exists(out));
}

// The incremental construction gives the minimal automaton: as many states as a reference
// minimisation of the same words, for word lists with much shared and little shared.
TEST(LexiconCompiler, AutomatonIsMinimal)
{
    std::mt19937 random(24);
    auto wordsOf = [&](int count, int alphabet, int maxLength) {
        std::vector<std::string> words;
        std::uniform_int_distribution<int> length(1, maxLength), letter(0, alphabet - 1);
        for (int i = 0; i < count; ++i) {
            std::string w;
            for (int n = length(random); n > 0; --n)
                w.push_back(char('a' + letter(random)));
            words.push_back(w);
        }
        return words;
    };
    std::vector<std::vector<std::string>> lists = {
        { "car", "cars", "cat" },
        { "tap", "taps", "top", "tops", "tip", "tips" },
        wordsOf(2000, 3, 9),
        wordsOf(3000, 26, 7),
    };
    // Suffix-sharing words: every stem with the same endings.
    std::vector<std::string> stems = wordsOf(300, 26, 6), suffixed;
    for (const auto& s : stems)
        for (const char* end : { "", "s", "ed", "ing", "er", "ers" })
            suffixed.push_back(s + end);
    lists.push_back(suffixed);
    for (const auto& words : lists) {
        Lexicon l(words);
        ASSERT_TRUE(l.ok()) << lex_getLastError();
        EXPECT_EQ(lexiconStateCount(static_cast<DictionaryRules*>(l.get())->data()), referenceStateCount(words))
            << words.size() << " words";
        for (const auto& w : words)
            ASSERT_EQ(lex_find_fast(l.get(), w.c_str()), 1) << w;
    }
}

TEST(LexiconSources, AttributeDefinitions)
{
    using DictionaryWriter::LeavesWriter;
    using DictionaryWriter::SourceText;
    auto parse = [](const std::string& text) {
        SourceText s(std::vector<uint8_t>(text.begin(), text.end()));
        LeavesWriter w(s);
        std::vector<std::vector<std::string>> out;
        for (const auto& a : w.attributes()) {
            out.push_back({ a.name });
            out.back().insert(out.back().end(), a.values.begin(), a.values.end());
        }
        return out;
    };
    using V = std::vector<std::vector<std::string>>;
    EXPECT_EQ(parse("#a: x, y\n#b:z"), (V { { "a", "x", "y" }, { "b" } }));
    EXPECT_EQ(parse("#a:\n"), (V { { "a", "" } }));
    EXPECT_EQ(parse("#tense: past,,present\n"), (V { { "tense", "past", "", "present" } }));
    EXPECT_EQ(parse("#gender: masc, fem, neutral\r\n"), (V { { "gender", "masc", "fem", "neutral" } }));
    EXPECT_EQ(parse("no definitions"), V {});
}

TEST(LexiconSources, LeafBlocksOnlyNameWhatChanges)
{
    using namespace DictionaryWriter;
    const std::string defs = "#a: x, y\n#b: u, v\n";
    SourceText d(std::vector<uint8_t>(defs.begin(), defs.end()));
    LeavesWriter w(d);
    const std::string text = "#a x\n#b v\nword\n#a y\nother\n";
    SourceText s(std::vector<uint8_t>(text.begin(), text.end()));
    LeavesStructure leaves(&w);
    ASSERT_EQ(leaves.ExtractFirstLeafInfo(s), 0);
    std::string line;
    ASSERT_TRUE(s.readLine(line));
    EXPECT_EQ(line, "word");
    ASSERT_EQ(leaves.ExtractFirstLeafInfo(s), 0);
    EXPECT_EQ(leaves.rows(), (std::vector<std::vector<int32_t>> { { 0, 1 }, { 1, 1 } }));
    EXPECT_TRUE(leaves.checkLastSetOfValues());

    // Unset entries refuse the block; unknown names and the colon-glued form are ignored.
    const std::string partial = "#a x\n#c x\n#b:v\n";
    SourceText p(std::vector<uint8_t>(partial.begin(), partial.end()));
    LeavesStructure first(&w);
    EXPECT_EQ(first.ExtractFirstLeafInfo(p), -1);
    EXPECT_TRUE(first.rows().empty());
}

TEST(LexiconSources, RegularExpressionLines)
{
    using namespace DictionaryWriter;
    auto parse = [](const std::string& text) {
        SourceText s(std::vector<uint8_t>(text.begin(), text.end()));
        RegexObjManager m(s);
        return m.regexes();
    };
    const auto ok = parse("[0-9]+ NUMBER 7\na b c NAME 12\n");
    ASSERT_EQ(ok.size(), 2u);
    EXPECT_EQ(ok[0].expression, "[0-9]+");
    EXPECT_EQ(ok[0].output, "NUMBER");
    EXPECT_EQ(ok[0].id, 7);
    EXPECT_EQ(ok[1].expression, "a b c");
    EXPECT_EQ(ok[1].id, 12);
    const std::string idText = "The id of a regular expression must be set to a value in [0, 255].";
    const std::string format = "The file which contain the regular expressions does not fit with right format.";
    for (const auto& [line, error] : std::vector<std::pair<std::string, std::string>> {
             { "x NAME 256\n", idText }, { "x NAME -1\n", idText }, { "x 7\n", format }, { "\n", format } }) {
        try {
            parse(line);
            ADD_FAILURE() << line;
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), error) << line;
        }
    }
    EXPECT_TRUE(parse("").empty());
}
