// Lexicon files loaded once a process: which loads share one lexicon, which parse their own,
// that failures leave nothing behind, and many threads opening, querying and closing one file.
#include "lex_test_util.h"

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

using namespace lextest;
namespace fs = std::filesystem;

namespace
{

// A compiled lexicon file of `words` at `name` in the folder, its identification number `id`.
std::string buildFile(const Folder& folder, const std::string& name, const std::vector<std::string>& words, int id = 1)
{
    const std::string source = folder.write(name + ".txt", lines(words));
    const std::string info = folder.write(name + ".info", "Test lexicon *" + std::to_string(id) + "*\n");
    const std::string out = folder.file(name);
    EXPECT_EQ(lex_build(source.c_str(), out.c_str(), info.c_str(), 1, 0, nullptr, nullptr), 1) << lex_getLastError();
    return out;
}

// "w" and the number: the words of the threads' lexicon.
std::string numbered(int n)
{
    std::string w = std::to_string(n);
    w.insert(w.begin(), 'w');
    return w;
}

struct Handle {
    lex_handle h = nullptr;
    explicit Handle(const std::string& path, int withLeaves = 0)
    {
        if (lex_load(path.c_str(), withLeaves, &h) != 1)
            h = nullptr;
    }
    ~Handle() { lex_close(h); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

} // namespace

TEST(SharedLexicon, LoadsOfOneUnchangedFileShareOneLexicon)
{
    Folder folder;
    const std::string path = buildFile(folder, "a.zlex", { "cat", "dog" });
    fs::create_directories(folder.file("sub"));
    fs::create_symlink(path, folder.file("link.zlex"));
    fs::copy_file(path, folder.file("copy.zlex"));
    struct Case {
        const char* name;
        std::string other;
        bool shared;
    };
    const std::vector<Case> cases = {
        { "the same path", path, true },
        { "another spelling of the path", folder.file("sub") + "/../a.zlex", true },
        { "a link to the file", folder.file("link.zlex"), true },
        { "a copy of the file", folder.file("copy.zlex"), false },
    };
    Handle first(path);
    ASSERT_NE(first.h, nullptr) << lex_getLastError();
    for (const Case& c : cases) {
        Handle second(c.other);
        ASSERT_NE(second.h, nullptr) << c.name << ": " << lex_getLastError();
        EXPECT_EQ(second.h == first.h, c.shared) << c.name;
        EXPECT_EQ(lex_find_fast(second.h, "dog"), 1) << c.name;
        EXPECT_EQ(lex_find_fast(second.h, "cow"), 0) << c.name;
    }
    // Closing one holder leaves the other's lexicon whole.
    {
        Handle again(path);
        ASSERT_EQ(again.h, first.h);
    }
    EXPECT_EQ(lex_find_fast(first.h, "cat"), 1);
}

TEST(SharedLexicon, ALoadWithLeavesIsNotHandedTheLexiconWithout)
{
    Folder folder;
    const std::string path = buildFile(folder, "a.zlex", { "cat" });
    Handle plain(path, 0);
    ASSERT_NE(plain.h, nullptr);
    // A file without leaves read as one with them is refused, held without them or not.
    Handle leaves(path, 1);
    EXPECT_EQ(leaves.h, nullptr);
    EXPECT_NE(std::string(lex_getLastError()).find("attributes"), std::string::npos) << lex_getLastError();
}

TEST(SharedLexicon, AFileRewrittenUnderItsNameIsParsedAgain)
{
    Folder folder;
    const std::string path = buildFile(folder, "a.zlex", { "cat" }, 3);
    Handle before(path);
    ASSERT_NE(before.h, nullptr);
    // Rewritten in place (the same file, new contents) and then replaced by another file.
    {
        const std::string fresh = buildFile(folder, "b.zlex", { "horse" }, 4);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << readAll(fresh);
    }
    Handle rewritten(path);
    ASSERT_NE(rewritten.h, nullptr) << lex_getLastError();
    EXPECT_NE(rewritten.h, before.h);
    EXPECT_EQ(lex_find_fast(rewritten.h, "horse"), 1);
    EXPECT_EQ(lex_getIdentifier(rewritten.h), 4);
    fs::rename(buildFile(folder, "c.zlex", { "mouse" }, 5), path);
    Handle replaced(path);
    ASSERT_NE(replaced.h, nullptr) << lex_getLastError();
    EXPECT_NE(replaced.h, rewritten.h);
    EXPECT_EQ(lex_find_fast(replaced.h, "mouse"), 1);
    // The holders of the earlier files keep what they loaded.
    EXPECT_EQ(lex_find_fast(before.h, "cat"), 1);
    EXPECT_EQ(lex_getIdentifier(before.h), 3);
    EXPECT_EQ(lex_find_fast(rewritten.h, "horse"), 1);
}

TEST(SharedLexicon, AFailedLoadLeavesNothingBehind)
{
    Folder folder;
    const std::string path = folder.write("bad.zlex", "not a lexicon");
    struct Case {
        const char* name;
        std::string path;
        const char* error;
    };
    const std::vector<Case> cases = {
        { "a missing file", folder.file("missing.zlex"), "file not found" },
        { "a damaged file", path, "does not fit" },
    };
    for (const Case& c : cases) {
        lex_handle h = reinterpret_cast<lex_handle>(1);
        EXPECT_EQ(lex_load(c.path.c_str(), 0, &h), 0) << c.name;
        EXPECT_NE(std::string(lex_getLastError()).find(c.error), std::string::npos)
            << c.name << ": " << lex_getLastError();
    }
    // The damaged file made good under its name loads.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << readAll(buildFile(folder, "good.zlex", { "cat" }));
    Handle good(path);
    ASSERT_NE(good.h, nullptr) << lex_getLastError();
    EXPECT_EQ(lex_find_fast(good.h, "cat"), 1);
}

TEST(SharedLexicon, ThreadsOpenQueryAndCloseOneFileTogether)
{
    Folder folder;
    std::vector<std::string> words;
    for (int i = 0; i < 2000; ++i)
        words.push_back(numbered(i * 7));
    const std::string path = buildFile(folder, "many.zlex", words);
    constexpr int THREADS = 8, ROUNDS = 40;
    std::atomic<int> wrong { 0 }, failed { 0 };
    // One holder for the whole test, the others opening and closing around it, and rounds in
    // which every thread's holders are the last ones.
    auto worker = [&](int id) {
        for (int round = 0; round < ROUNDS; ++round) {
            lex_handle h = nullptr;
            if (lex_load(path.c_str(), 0, &h) != 1 || !h) {
                ++failed;
                continue;
            }
            for (int k = 0; k < 50; ++k) {
                const int n = (id * 131 + round * 17 + k * 3) % 14000;
                const bool present = n % 7 == 0;
                if (lex_find_fast(h, numbered(n).c_str()) != (present ? 1 : 0))
                    ++wrong;
            }
            lex_close(h);
        }
    };
    for (const bool held : { true, false }) {
        Handle holder(held ? path : folder.file("none.zlex"));
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; ++t)
            threads.emplace_back(worker, t);
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(failed.load(), 0) << (held ? "held" : "not held");
        EXPECT_EQ(wrong.load(), 0) << (held ? "held" : "not held");
        if (held) {
            EXPECT_EQ(lex_find_fast(holder.h, "w14"), 1);
        }
    }
}
