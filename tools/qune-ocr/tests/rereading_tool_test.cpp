// qune-ocr's re-reading as its users run it: the same page on 1 and 4 threads, the replaced
// readings in what the tool writes, the absence of a model told once with the classic reading
// kept, and the option's refusals.
#include "tool_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

using qune_ocr_test::quote;
using qune_ocr_test::Result;
using qune_ocr_test::slurp;

class Rereading : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("qune-ocr-rereading-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    Result run(const std::string& arguments)
    {
        return qune_ocr_test::run_program(QUNE_OCR, "--resources " + quote(resources_) + " " + arguments, dir_);
    }

    fs::path dir_;
    std::string resources_ = QUNE_RESOURCES;
};

std::string collapse(const std::string& s)
{
    std::string o;
    for (char c : s)
        if (!std::isspace(static_cast<unsigned char>(c)))
            o += c;
    return o;
}

} // namespace

// A real scan, whose doubtful lines the recurrent reader reads again.
TEST_F(Rereading, SamePageOnOneAndFourThreadsWithTheReplacementsInEveryOutput)
{
    const fs::path scan = fs::path(SHARED_DATA) / "ocr-pages-real" / "8071_093.3B.tif";
    if (!fs::exists(scan))
        GTEST_SKIP() << "no " << scan;
    const Result one = run("--format hocr --threads 1 --report-rereading " + quote(scan.string()));
    ASSERT_EQ(one.status, 0) << one.err;
    const Result four = run("--format hocr --threads 4 " + quote(scan.string()));
    ASSERT_EQ(four.status, 0) << four.err;
    EXPECT_EQ(one.out, four.out) << "the threads changed the page";

    const std::regex summary("re-reading: lines (\\d+) read (\\d+) replaced (\\d+); words (\\d+) read (\\d+) replaced (\\d+)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(one.err, m, summary)) << one.err;
    EXPECT_GT(std::stoi(m[3]) + std::stoi(m[6]), 0) << "nothing replaced on this page";

    // Each replacement is in the text the tool writes, and the hOCR is not the classic one.
    const Result text = run("--report-rereading " + quote(scan.string()));
    ASSERT_EQ(text.status, 0);
    const std::string written = collapse(text.out);
    const std::regex replaced("re-read (line|words): .* \t=> (.*)");
    int seen = 0;
    for (std::sregex_iterator it(text.err.begin(), text.err.end(), replaced), end; it != end; ++it, ++seen)
        EXPECT_NE(written.find(collapse((*it)[2])), std::string::npos) << (*it)[2];
    EXPECT_GT(seen, 0);
    const Result classic = run("--format hocr --rereading off " + quote(scan.string()));
    ASSERT_EQ(classic.status, 0);
    EXPECT_NE(classic.out, one.out);
    EXPECT_EQ(one.out.find("re-read"), std::string::npos) << "the report goes to standard error only";
}

// The formatted page (fonts, styles, every character) of a re-read scan: new characters have
// prototypes the shape library learns as the page is re-read, and the font step groups
// characters by them, so the document must not depend on the threads; it is well-formed as
// xmllint judges it, every character's font is one of the page's fonts, and the replacements
// are in its text.
TEST_F(Rereading, FormattedPageOfAReReadScanIsTheSameOnOneAndFourThreads)
{
    const fs::path scan = fs::path(SHARED_DATA) / "ocr-pages-real" / "8071_093.3B.tif";
    if (!fs::exists(scan))
        GTEST_SKIP() << "no " << scan;
    const Result one = run("--format xml --threads 1 --report-rereading " + quote(scan.string()));
    ASSERT_EQ(one.status, 0) << one.err;
    const Result four = run("--format xml --threads 4 " + quote(scan.string()));
    ASSERT_EQ(four.status, 0) << four.err;
    // Words and characters are numbered by their slots in the engine's lists, which threads fill
    // in another order: everything else must be the same.
    auto unnumbered = [](const std::string& page) {
        return std::regex_replace(page, std::regex("<(W|B) id=\"\\d+\""), "<$1");
    };
    EXPECT_TRUE(unnumbered(one.out) == unnumbered(four.out)) << "the threads changed the formatted page";

    const fs::path xml = dir_ / "page.xml";
    std::ofstream(xml, std::ios::binary) << one.out;
    EXPECT_EQ(std::system(("xmllint --noout " + quote(xml.string())).c_str()), 0);

    std::set<std::string> fonts;
    const std::regex font("<FONT id=\"(\\d+)\"");
    for (std::sregex_iterator it(one.out.begin(), one.out.end(), font), end; it != end; ++it)
        fonts.insert((*it)[1]);
    ASSERT_FALSE(fonts.empty());
    const std::regex blob("<B [^>]* font=\"(-?\\d+)\"");
    int blobs = 0;
    for (std::sregex_iterator it(one.out.begin(), one.out.end(), blob), end; it != end; ++it, ++blobs)
        EXPECT_TRUE(fonts.count((*it)[1])) << "a character of font " << (*it)[1] << ", which the page lacks";
    EXPECT_GT(blobs, 0);

    // The characters' texts in page order, without the spaces and hyphens (the formatter makes
    // a line's last hyphen a soft one), against each replacement.
    auto plain = [](std::string s) {
        for (const char* entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
            const std::string e = entity, c = e == "&amp;" ? "&" : e == "&lt;" ? "<" : e == "&gt;" ? ">" : e == "&quot;" ? "\"" : "'";
            for (size_t at; (at = s.find(e)) != std::string::npos;)
                s.replace(at, e.size(), c);
        }
        for (const std::string soft : {"\xC2\xAD", "-"})
            for (size_t at; (at = s.find(soft)) != std::string::npos;)
                s.erase(at, soft.size());
        return collapse(s);
    };
    std::string text;
    const std::regex character("<S>([^<]*)</S>");
    for (std::sregex_iterator it(one.out.begin(), one.out.end(), character), end; it != end; ++it)
        text += (*it)[1].str();
    text = plain(text);
    const std::regex replaced("re-read (line|words): .* \t=> (.*)");
    int seen = 0;
    for (std::sregex_iterator it(one.err.begin(), one.err.end(), replaced), end; it != end; ++it, ++seen)
        EXPECT_NE(text.find(plain((*it)[2])), std::string::npos) << (*it)[2];
    EXPECT_GT(seen, 0) << one.err;
}

TEST_F(Rereading, WithoutAModelTheClassicReadingIsKeptAndSaidOnce)
{
    const fs::path scan = fs::path(SHARED_DATA) / "ocr-pages-real" / "8071_093.3B.tif";
    if (!fs::exists(scan))
        GTEST_SKIP() << "no " << scan;
    const fs::path folder = dir_ / "resources";
    fs::create_directories(folder);
    for (const auto& e : fs::directory_iterator(QUNE_RESOURCES))
        if (e.path().filename() != "rnn")
            fs::create_symlink(e.path(), folder / e.path().filename());
    const Result classic = run("--rereading off " + quote(scan.string()));
    ASSERT_EQ(classic.status, 0) << classic.err;
    resources_ = folder.string();
    const Result without = run(quote(scan.string()));
    ASSERT_EQ(without.status, 0) << without.err;
    EXPECT_EQ(without.out, classic.out);
    const std::string told = "no re-reading";
    const size_t at = without.err.find(told);
    ASSERT_NE(at, std::string::npos) << without.err;
    EXPECT_EQ(without.err.find(told, at + 1), std::string::npos) << "told more than once: " << without.err;
}

// The step's debug output, asked for: the page is the one read without it, each replaced line is
// in the log with its folder, and the files are UTF-8 as iconv judges it.
TEST_F(Rereading, DebugOutputLeavesThePageAsItWas)
{
    const fs::path scan = fs::path(SHARED_DATA) / "ocr-pages-real" / "8071_093.3B.tif";
    if (!fs::exists(scan))
        GTEST_SKIP() << "no " << scan;
    const Result plain = run("--format hocr --threads 4 " + quote(scan.string()));
    ASSERT_EQ(plain.status, 0) << plain.err;
    const fs::path debug = dir_ / "debug";
    const Result with = run("--format hocr --threads 4 --rereading-debug " + quote(debug.string()) + " " +
                            quote(scan.string()));
    ASSERT_EQ(with.status, 0) << with.err;
    EXPECT_EQ(with.out, plain.out);
    const fs::path folder = debug / "roviv_posprocessing";
    const std::string log = slurp(folder / "logLinesReplaced.txt");
    const std::regex entry("vek line Id = (\\d+)\nvek: [^\n]*\nrnn: [^\n]*\n\n");
    int entries = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), entry), end; it != end; ++it, ++entries)
        EXPECT_TRUE(fs::exists(folder / ("line_id_" + (*it)[1].str()) / "vek_solution.txt")) << (*it)[1];
    EXPECT_GT(entries, 0) << log;
    for (const char* f : {"logLinesReplaced.txt", "logWordsReplaced.txt", "lines_seen_by_roviv.txt",
                          "words_seen_by_roviv.txt"}) {
        ASSERT_TRUE(fs::exists(folder / f)) << f;
        const std::string check = "iconv -f UTF-8 -t UTF-8 " + quote((folder / f).string()) + " > /dev/null";
        EXPECT_EQ(std::system(check.c_str()), 0) << f;
    }
}

TEST_F(Rereading, RefusedOptions)
{
    for (const char* args : {"--rereading", "--rereading sideways x.png", "--rereading depth x.png",
                             "--rereading depth 0 x.png", "--rereading depth 101 x.png", "--rereading depth -5 x.png",
                             "--rereading on --accuracy best x.png", "--threads 0 x.png", "--threads 65 x.png",
                             "--rereading-debug '' x.png", "--rereading-debug"}) {
        const Result r = run(args);
        EXPECT_EQ(r.status, 2) << args << ": " << r.err;
        EXPECT_NE(r.err.find("usage"), std::string::npos) << args;
    }
}

// Receipt print's model beside the general one: a page road that reads with both says how the
// page's sample read; without the model, or with its weights or document damaged, every page and
// line reads as with the general model alone, a damaged model told (once), never a failure.
TEST_F(Rereading, AMissingOrDamagedReceiptModelReadsWithTheGeneralModel)
{
    const fs::path receipt = fs::path(SHARED_DATA) / "receipts-scanned" / "000.jpg";
    if (!fs::exists(receipt))
        GTEST_SKIP() << "no " << receipt;
    ASSERT_TRUE(fs::exists(fs::path(QUNE_RESOURCES) / "rnn" / "receipt.rnn"));
    const Result shipped = run("--report-rereading " + quote(receipt.string()));
    ASSERT_EQ(shipped.status, 0) << shipped.err;
    EXPECT_NE(shipped.err.find("receipt model surer on"), std::string::npos) << shipped.err;
    // The resources with rnn/ of its own, the receipt model's files as `change` leaves them.
    const auto resources = [&](const std::string& name, const std::function<void(const fs::path&)>& change) {
        const fs::path folder = dir_ / name;
        fs::create_directories(folder / "rnn");
        for (const auto& e : fs::directory_iterator(QUNE_RESOURCES))
            if (e.path().filename() != "rnn")
                fs::create_symlink(e.path(), folder / e.path().filename());
        for (const auto& e : fs::directory_iterator(fs::path(QUNE_RESOURCES) / "rnn"))
            fs::copy_file(e.path(), folder / "rnn" / e.path().filename());
        change(folder / "rnn");
        return folder.string();
    };
    resources_ = resources("none", [](const fs::path& rnn) {
        fs::remove(rnn / "receipt.rnn");
        fs::remove(rnn / "receipt.caffemodel");
    });
    const Result without = run("--report-rereading " + quote(receipt.string()));
    ASSERT_EQ(without.status, 0) << without.err;
    EXPECT_EQ(without.err.find("receipt model"), std::string::npos) << without.err;
    const Result line_without = run("--engine rnn --layout line " + quote(receipt.string()));
    ASSERT_EQ(line_without.status, 0) << line_without.err;
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
    };
    const Case cases[] = {
        {"weights cut short", [](const fs::path& rnn) { fs::resize_file(rnn / "receipt.caffemodel", 4000); }},
        {"weights missing", [](const fs::path& rnn) { fs::remove(rnn / "receipt.caffemodel"); }},
        {"document garbled", [](const fs::path& rnn) { std::ofstream(rnn / "receipt.rnn") << "<zelk_serialization"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resources_ = resources(std::string("damaged-") + std::to_string(&c - cases), c.damage);
        const Result damaged = run("--rereading on " + quote(receipt.string()));
        ASSERT_EQ(damaged.status, 0) << damaged.err;
        EXPECT_EQ(damaged.out, without.out);
        const std::string told = "the receipt model";
        const size_t at = damaged.err.find(told);
        ASSERT_NE(at, std::string::npos) << damaged.err;
        EXPECT_NE(damaged.err.find("not usable", at), std::string::npos) << damaged.err;
        EXPECT_EQ(damaged.err.find(told, at + 1), std::string::npos) << "told more than once: " << damaged.err;
        const Result line = run("--engine rnn --layout line " + quote(receipt.string()));
        ASSERT_EQ(line.status, 0) << line.err;
        EXPECT_EQ(line.out, line_without.out);
        EXPECT_NE(line.err.find(told), std::string::npos) << line.err;
    }
}
