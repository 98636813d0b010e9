// qune-ocr on pages with a photograph in their column (drawn by the layout set's generator): the
// photograph's soft edges, shadows and grain, which the binarization cuts into marks and strokes,
// add no line to the reading; the page's print around it is read whole.
#include "tool_run.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

using qune_ocr_test::quote;
using qune_ocr_test::Result;
using qune_ocr_test::slurp;

// Whether the line holds a word: two letters or digits in a row (a byte of a UTF-8 sequence
// counts as a letter: the pages' accented letters).
bool holds_a_word(const std::string& line)
{
    int run = 0;
    for (unsigned char c : line) {
        run = std::isalnum(c) || c >= 0x80 ? run + 1 : 0;
        if (run >= 2)
            return true;
    }
    return false;
}

class PhotoPages : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        pages_ = fs::temp_directory_path() / ("qune-ocr-photos-" + std::to_string(::getpid()));
        fs::create_directories(pages_);
        const std::string command = "/usr/bin/python3 " + quote(LAYOUT_PAGES) + " " + quote(pages_.string()) +
                                    " --only 0,10,20,30 > /dev/null";
        drawn_ = std::system(command.c_str()) == 0;
    }
    static void TearDownTestSuite() { fs::remove_all(pages_); }

    static fs::path picture(int number)
    {
        char prefix[8];
        std::snprintf(prefix, sizeof prefix, "l%02d-", number);
        for (const auto& e : fs::directory_iterator(pages_))
            if (e.path().filename().string().rfind(prefix, 0) == 0 && e.path().extension() == ".png")
                return e.path();
        return {};
    }

    static inline fs::path pages_;
    static inline bool drawn_ = false;
};

} // namespace

TEST_F(PhotoPages, PhotographsAddNoLines)
{
    ASSERT_TRUE(drawn_);
    struct Case {
        int number;
        const char* page;
        const char* language;
    };
    // The last two read a row of commas and periods, and a ".J", from the edges of the dark box in
    // their photograph while the page analysis judged the bits alone.
    static constexpr Case cases[] = {
        {0, "Liberation Serif, 300 dpi", "eng"},
        {10, "Linux Biolinum, 200 dpi", "fra"},
        {20, "Nimbus Sans, 300 dpi", "deu"},
        {30, "URW Bookman, 200 dpi, photocopied", "eng"},
    };
    constexpr double MOST_CER = 0.01;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        const fs::path page = picture(c.number);
        ASSERT_FALSE(page.empty());
        fs::path truth = page;
        truth.replace_extension(".txt");
        const Result r = qune_ocr_test::run_program(
            QUNE_OCR, "--resources " + quote(QUNE_RESOURCES) + " --lang " + c.language + " " + quote(page.string()),
            pages_);
        ASSERT_EQ(r.status, 0) << r.err;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(line.find_first_not_of(" ") == std::string::npos || holds_a_word(line)) << line;
        EXPECT_LE(qune_ocr_test::character_error_rate(slurp(truth), r.out), MOST_CER) << r.out;
    }
}
