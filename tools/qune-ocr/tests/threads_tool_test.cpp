// qune-ocr on one and on four re-reading threads: the same bytes out, on small pages drawn by
// Pango (a renderer the kit does not use) in three languages and scripts and one to three
// columns, read along the default road and with every line re-read. The workers share the page's
// lists, the lexicons and the network weights; a task that reads what another writes, or results
// joined in the order the workers end, shows as a changed page (and, in a ThreadSanitizer build,
// as a report that ends the program with the run time's status).
#include "tool_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

using qune_ocr_test::quote;
using qune_ocr_test::Result;

class Threads : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir_ = fs::temp_directory_path() / ("qune-ocr-threads-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        drawn_ = qune_ocr_test::draw_pango_pages(PANGO_PAGES, dir_ / "pages", "1,9,17");
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    static Result run(const std::string& arguments)
    {
        return qune_ocr_test::run_program(QUNE_OCR, "--resources " + quote(QUNE_RESOURCES) + " " + arguments, dir_);
    }

    static fs::path page(int number) { return qune_ocr_test::pango_page_picture(dir_ / "pages", number); }

    static fs::path dir_;
    static bool drawn_;
};

fs::path Threads::dir_;
bool Threads::drawn_ = false;

} // namespace

TEST_F(Threads, OneAndFourThreadsGiveTheSamePage)
{
    ASSERT_TRUE(drawn_) << "pango_pages.py failed";
    struct Case {
        int page;
        const char* lang;
        const char* format;
        const char* rereading;
    };
    // French in one column with a table, Russian (the Cyrillic model) in two, Swedish in three.
    const Case cases[] = {
        { 1, "fra", "text", "on" },
        { 1, "fra", "hocr", "depth 1000" },
        { 9, "rus", "hocr", "on" },
        { 9, "rus", "text", "depth 1000" },
        { 17, "swe", "text", "on" },
        { 17, "swe", "hocr", "depth 1000" },
    };
    const std::regex summary("re-reading: lines \\d+ read (\\d+) replaced \\d+; words \\d+ read (\\d+) replaced \\d+");
    for (const Case& c : cases) {
        const fs::path picture = page(c.page);
        ASSERT_FALSE(picture.empty()) << "no page " << c.page;
        const std::string common = std::string("--lang ") + c.lang + " --format " + c.format + " --rereading "
            + c.rereading + " --report-rereading " + quote(picture.string());
        SCOPED_TRACE(picture.filename().string() + " " + c.format + " --rereading " + c.rereading);
        const Result one = run("--threads 1 " + common);
        ASSERT_EQ(one.status, 0) << one.err;
        const Result four = run("--threads 4 " + common);
        ASSERT_EQ(four.status, 0) << four.err;
        EXPECT_FALSE(one.out.empty());
        EXPECT_TRUE(one.out == four.out) << "the threads changed the page:\n--- 1 thread\n"
                                         << one.out << "\n--- 4 threads\n"
                                         << four.out;
        // Enough re-read for the four workers to share: several tasks, not one.
        std::smatch m;
        ASSERT_TRUE(std::regex_search(four.err, m, summary)) << four.err;
        EXPECT_GE(std::stoi(m[1]) + std::stoi(m[2]), 4) << four.err;
        std::smatch m1;
        ASSERT_TRUE(std::regex_search(one.err, m1, summary)) << one.err;
        EXPECT_EQ(m1.str(0), m.str(0)) << "the threads re-read other lines or words";
    }
}
