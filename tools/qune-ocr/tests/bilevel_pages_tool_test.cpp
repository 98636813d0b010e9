// qune-ocr on 1-bit copies of the sweep's pages (cut at a fixed level, as a scanner's
// black-and-white mode or a fax cuts them), each read beside its grey original. The engine reads a
// grey page of 200 dpi enlarged; a 1-bit page handed over as its bits was zoned at its own
// size, where strokes and gaps one pixel wide cut a heading at the column gutter and set a
// table's columns in another order. Read as the softened grey of its bits, the copy reads as its
// original does. And a 1-bit copy of a page fed sideways (300 dpi, read as its bits), of which the
// orientation engine is unsure, is turned upright where its lines plainly stand so once turned.
#include "tool_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

using qune_ocr_test::quote;
using qune_ocr_test::Result;
using qune_ocr_test::slurp;

struct Case {
    const char* set;       // the sweep's set, its generator and its number
    const char* generator;
    int number;
    const char* language;
    const char* what;
    const char* told; // what the tool says of the copy with --verbose
};
// Before, the 1-bit copies read at 5.0 %, 2.3 % and 97 % where their originals read under 1 %.
constexpr const char* kSoftened = "a 1-bit page at 200 dpi: read as the softened grey of its bits";
constexpr Case kCases[] = {
    { "pango", "pango_pages.py", 22, "deu", "a heading over two columns of a monospaced face", kSoftened },
    { "numbers", "numbers_pages.py", 31, "fra", "a table of figures in Bookman", kSoftened },
    { "look", "look_sweep.py", 16, "eng", "a page turned a quarter", "read turned upright" },
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class BilevelPages : public ::testing::TestWithParam<Case>
{
protected:
    static void SetUpTestSuite()
    {
        root_ = fs::temp_directory_path() / ("qune-ocr-bilevel-" + std::to_string(::getpid()));
        fs::create_directories(root_);
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }

    static Result run(const std::string& arguments)
    {
        return qune_ocr_test::run_program(QUNE_OCR, "--resources " + quote(QUNE_RESOURCES) + " " + arguments, root_);
    }

    // The page of that number drawn by its set's generator into grey/<set>, and its 1-bit copy
    // made by the sweep's copier into bits/<set>; the grey page's path, empty on a failure.
    static fs::path draw(const Case& c, fs::path& copy)
    {
        const fs::path grey = root_ / "grey" / c.set, bits = root_ / "bits";
        const std::string command = "/usr/bin/python3 " + quote((fs::path(OCR_PAGES) / c.generator).string()) + " " +
            quote(grey.string()) + " --only " + std::to_string(c.number) + " > /dev/null && /usr/bin/python3 " +
            quote((fs::path(OCR_PAGES) / "copies.py").string()) + " bits " + quote((root_ / "grey").string()) + " " +
            quote(bits.string()) + " > /dev/null";
        if (std::system(command.c_str()) != 0)
            return {};
        for (const auto& e : fs::directory_iterator(grey)) {
            const std::string name = e.path().filename().string(), ext = e.path().extension().string();
            if (ext == ".txt" || ext == ".tsv")
                continue;
            copy = bits / c.set / e.path().filename();
            copy.replace_extension(".png");
            return fs::exists(copy) ? e.path() : fs::path();
        }
        return {};
    }

    static inline fs::path root_;
};

} // namespace

TEST_P(BilevelPages, ReadAsTheGreyOriginal)
{
    const Case& c = GetParam();
    SCOPED_TRACE(c.what);
    fs::path copy;
    const fs::path grey = draw(c, copy);
    ASSERT_FALSE(grey.empty()) << "the page or its copy was not drawn";
    fs::path truth = grey;
    truth.replace_extension(".txt");
    const std::string expected = slurp(truth);
    const Result original = run("--lang " + std::string(c.language) + " " + quote(grey.string()));
    ASSERT_EQ(original.status, 0) << original.err;
    const Result bits = run("--verbose --lang " + std::string(c.language) + " " + quote(copy.string()));
    ASSERT_EQ(bits.status, 0) << bits.err;
    EXPECT_NE(bits.err.find(c.told), std::string::npos) << bits.err;
    const double before = qune_ocr_test::character_error_rate(expected, original.out);
    const double after = qune_ocr_test::character_error_rate(expected, bits.out);
    EXPECT_LE(before, 0.01) << original.out;
    EXPECT_LE(after, before + 0.01) << bits.out;
}

INSTANTIATE_TEST_SUITE_P(OneBitCopies, BilevelPages, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.set); });
