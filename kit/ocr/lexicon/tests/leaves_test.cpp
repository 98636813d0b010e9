// Lexicons with leaves: attribute sets attached to words, compiled from sources with leaf
// definition blocks, read back through the leaf queries, and two sources merged into one.
#include "lex_rules.h"
#include "lex_test_util.h"

using namespace lextest;
using DictionaryQuery::DictionaryRules;

namespace
{

struct LeavesLexicon {
    Folder folder;
    lex_handle handle = nullptr;
    std::string error;

    LeavesLexicon(const std::string& attributes, const std::string& source)
    {
        const std::string a = folder.write("attributes.txt", attributes);
        const std::string s = folder.write("source.txt", source);
        const std::string i = folder.write("info.txt", "leaves *5*\n");
        const std::string out = folder.file("leaves.zlex");
        if (!lex_build(s.c_str(), out.c_str(), i.c_str(), 1, 0, nullptr, a.c_str()))
            error = lex_getLastError();
        else if (!lex_load(out.c_str(), 1, &handle))
            error = lex_getLastError();
    }
    ~LeavesLexicon() { lex_close(handle); }

    // "name=value" for every attribute of every leaf of the word, in leaf order.
    std::vector<std::string> attributes(const char* word, const std::vector<std::string>& names)
    {
        lex_leaf_list leaves = nullptr;
        const int n = lex_getLeafArray(handle, word, &leaves);
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i)
            for (const auto& name : names) {
                char* v = lex_getAttributeValue(handle, leaves, i, name.c_str());
                out.push_back(name + "=" + v);
                lex_deleteChar(v);
            }
        EXPECT_EQ(lex_getAttributeValue(handle, leaves, n, names[0].c_str()), nullptr);
        lex_deleteLeaves(leaves);
        return out;
    }
};

const std::string GENDER_NUMBER = "#gender: masc, fem\n#number: sg, pl\n";

} // namespace

TEST(LexiconLeaves, WordsCarryTheirLeaves)
{
    LeavesLexicon l(GENDER_NUMBER,
        "# gender : masc\n# number : sg\nchat\nchien\n#number pl\nchats\nchiens\n"
        "#gender fem\nchatte\n#number sg\nchat\n");
    ASSERT_EQ(l.error, "");
    EXPECT_EQ(l.attributes("chien", { "gender", "number" }), (std::vector<std::string> { "gender=masc", "number=sg" }));
    EXPECT_EQ(
        l.attributes("chiens", { "gender", "number" }), (std::vector<std::string> { "gender=masc", "number=pl" }));
    EXPECT_EQ(l.attributes("chat", { "gender", "number" }),
        (std::vector<std::string> { "gender=masc", "number=sg", "gender=fem", "number=sg" }));
    EXPECT_EQ(l.attributes("chatte", { "gender", "unknown" }), (std::vector<std::string> { "gender=fem", "unknown=" }));
    EXPECT_EQ(lex_nbLeaves(l.handle, "chat"), 2);
    EXPECT_EQ(lex_nbLeaves(l.handle, "cha"), 0);
    EXPECT_EQ(lex_nbLeaves(l.handle, "chien"), 1);

    lex_leaf_list leaves = nullptr;
    ASSERT_EQ(lex_getLeafArray(l.handle, "chiens", &leaves), 1);
    EXPECT_EQ(lex_getIndexAttributeValue(l.handle, leaves, 0, 1), 1); // pl, the second value
    EXPECT_EQ(lex_getIndexAttributeValue(l.handle, leaves, 0, 5), -1);
    EXPECT_EQ(lex_getIndexAttributeValue(l.handle, leaves, 3, 0), 0);
    lex_deleteLeaves(leaves);

    // The dump writes every word under its attribute lines, in byte order of the words.
    const std::string out = l.folder.file("dump.txt");
    ASSERT_EQ(lex_uncompile(l.handle, out.c_str()), 1);
    EXPECT_EQ(readAll(out),
        "# gender : masc\n# number : sg\nchat\n"
        "# gender : fem\n# number : sg\nchat\n"
        "# gender : masc\n# number : pl\nchats\n"
        "# gender : fem\n# number : pl\nchatte\n"
        "# gender : masc\n# number : sg\nchien\n"
        "# gender : masc\n# number : pl\nchiens\n");
    // No distance search on a lexicon with leaves.
    lex_word_list list = nullptr;
    EXPECT_EQ(lex_find_max_distance(l.handle, "chat", 1, &list), 0);
    EXPECT_STREQ(lex_getLastError(), "not implemented");
    lex_deleteList(list);
}

TEST(LexiconLeaves, LeafNumbersAboveOneByte)
{
    std::string source = "#n v0\nw0\n";
    for (int i = 1; i < 300; ++i)
        source += "#n v" + std::to_string(i) + "\nw" + std::to_string(i) + "\n";
    std::string values;
    for (int i = 0; i < 300; ++i)
        values.append(i ? ",v" : "v").append(std::to_string(i));
    LeavesLexicon l("#n: " + values + "\n", source);
    ASSERT_EQ(l.error, "");
    for (int i : { 0, 1, 254, 255, 256, 299 }) {
        const std::string w = "w" + std::to_string(i);
        EXPECT_EQ(l.attributes(w.c_str(), { "n" }), (std::vector<std::string> { "n=v" + std::to_string(i) })) << w;
    }
    // Leaf number 300 is stored with its high byte: the target of its leaf transition.
    lex_leaf_list leaves = nullptr;
    ASSERT_EQ(lex_getLeafArray(l.handle, "w299", &leaves), 1);
    EXPECT_EQ(lex_getIndexAttributeValue(l.handle, leaves, 0, 0), 299);
    lex_deleteLeaves(leaves);
}

TEST(LexiconLeaves, SourceErrors)
{
    struct Case {
        const char* what;
        std::string source;
        std::string error;
    };
    const std::vector<Case> cases = {
        { "first block leaves an attribute unset", "#gender masc\nchat\n",
            "Error while building the leave's structure. Check the syntax of the file and try again." },
        { "a definition repeated", "#gender masc\n#number sg\nchat\n#number pl\nchats\n#number sg\nchien\n",
            "The software found a leaf definition that already exists previously in the file," + std::string(37, ' ')
                + "Please group the words with the same definition under the same definition leaf." },
        // Leaf 114's low byte is "r": the word "ca" under it would read as the beginning of "car".
        { "a word and its leaf byte begin another word", "", "" },
    };
    for (const Case& c : cases) {
        if (c.source.empty())
            continue;
        LeavesLexicon l(GENDER_NUMBER, c.source);
        EXPECT_EQ(l.error, c.error) << c.what;
    }
    std::string source = "#n v1\ncar\n";
    std::string values = "v1";
    for (int i = 2; i <= 114; ++i) {
        const std::string n = std::to_string(i);
        source += "#n v" + n + "\n" + (i == 114 ? "ca\n" : "x" + n + "\n");
        values += ",v" + n;
    }
    LeavesLexicon collision("#n: " + values + "\n", source);
    EXPECT_EQ(collision.error.rfind("The word ca under leaf 114 reads as the beginning of car", 0), 0u)
        << collision.error;
}

TEST(LexiconLeaves, InMemoryBuildRefusesLeaves)
{
    Folder folder;
    const std::string a = folder.write("a.txt", GENDER_NUMBER);
    const std::string s = folder.write("s.txt", "#gender masc\n#number sg\nchat\n");
    lex_handle h = nullptr;
    EXPECT_EQ(lex_buildAndLoad(&h, s.c_str(), 0, nullptr, a.c_str()), 0);
    EXPECT_EQ(h, nullptr);
}

TEST(LexiconMerge, MergesBlocksWithEqualAttributes)
{
    Folder folder;
    const std::string a = folder.write("a.txt", GENDER_NUMBER);
    const std::string first = folder.write("1.txt", "$ accent\n#gender masc\n#number sg\nb\na\n");
    const std::string second = folder.write("2.txt",
        "$ accent\n\n# gender : masc\n# number : sg\nc\na\n\n#number pl\n"
        "d\n#gender:fem\n e\n");
    const std::string out = folder.file("merged.txt");
    ASSERT_EQ(lex_mergeSourceFiles(a.c_str(), first.c_str(), second.c_str(), out.c_str()), 1) << lex_getLastError();
    EXPECT_EQ(readAll(out),
        "$ accent\n# gender : masc\n# number : sg\na\nb\nc\n# gender : masc\n# number : pl\nd\n"
        "# gender : fem\n# number : pl\n e\n");
    // The merged source compiles into a lexicon with leaves.
    const std::string info = folder.write("i.txt", "*2*");
    const std::string lexicon = folder.file("m.zlex");
    EXPECT_EQ(lex_build(out.c_str(), lexicon.c_str(), info.c_str(), 0, 0, nullptr, a.c_str()), 1) << lex_getLastError();
}

TEST(LexiconMerge, Errors)
{
    Folder folder;
    const std::string a = folder.write("a.txt", GENDER_NUMBER);
    const std::string good = folder.write("good.txt", "$ compound:3\n#gender masc\n#number sg\nx\n");
    struct Case {
        const char* what;
        std::string second;
        std::string error; // the source path is written P
    };
    const std::vector<Case> cases = {
        { "other rules", "$ compound:4\n#gender masc\n#number sg\ny\n",
            "You can not merge two files that don't apply the same rules in the same order" },
        { "unknown attribute", "$ compound:3\n#colour red\ny\n", "The attribute colour does not exist in file P" },
        { "unknown value", "$ compound:3\n#gender neuter\ny\n", "The attribute value neuter does not exist in file P" },
        { "words before any block", "$ compound:3\ny\n",
            "Syntaw error : You must define all attributes defined in the attributes definition file" },
        { "empty rule", "$\n#gender masc\n#number sg\ny\n",
            "Syntax error in a rule definition. The line $ is not correct" },
    };
    for (const Case& c : cases) {
        const std::string second = folder.write("second.txt", c.second);
        const std::string out = folder.file("out.txt");
        std::filesystem::remove(out);
        EXPECT_EQ(lex_mergeSourceFiles(a.c_str(), good.c_str(), second.c_str(), out.c_str()), 0) << c.what;
        std::string error = lex_getLastError();
        if (error.find(second) != std::string::npos)
            error.replace(error.find(second), second.size(), "P");
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.what;
    }
    EXPECT_EQ(lex_mergeSourceFiles("/missing", good.c_str(), good.c_str(), folder.file("o").c_str()), 0);
    EXPECT_STREQ(lex_getLastError(), "The file /missing doesn't exist");
}
