// qune-ocr on pages in the looks scanners, faxes and phones give them (drawn by the look sweep's
// generator from Pango pages): a page fed sideways or upside down is read turned upright, one
// skewed by several degrees levelled, one of light letters on a dark ground as its negative, a
// fax's squeezed rows as square pixels, a dithered black-and-white page as the grey of its dots;
// and a picture of one line that the script-and-orientation engine takes for upside down is read
// as it is.
#include "tool_run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

using qune_ocr_test::quote;
using qune_ocr_test::Result;
using qune_ocr_test::slurp;

class Looks : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        pages_ = fs::temp_directory_path() / ("qune-ocr-looks-" + std::to_string(::getpid()));
        fs::create_directories(pages_);
    }
    static void TearDownTestSuite() { fs::remove_all(pages_); }

    Result run(const std::string& arguments)
    {
        return qune_ocr_test::run_program(QUNE_OCR, "--resources " + quote(QUNE_RESOURCES) + " " + arguments, pages_);
    }

    // The sweep's picture of that number ("lNN-..."), drawn on first use (each case runs in a process
    // of its own, so each draws only its page); empty when the generator fails.
    static fs::path picture(int number)
    {
        char prefix[8];
        std::snprintf(prefix, sizeof prefix, "l%02d-", number);
        for (int attempt = 0; attempt < 2; ++attempt) {
            for (const auto& e : fs::directory_iterator(pages_))
                if (e.path().filename().string().rfind(prefix, 0) == 0 && e.path().extension() == ".png")
                    return e.path();
            if (attempt == 0) {
                const std::string command = "/usr/bin/python3 " + quote(LOOK_SWEEP) + " " + quote(pages_.string())
                    + " --only " + std::to_string(number) + " > /dev/null";
                if (std::system(command.c_str()) != 0)
                    break;
            }
        }
        return {};
    }

    static inline fs::path pages_;
};

struct Case {
    int number;
    const char* look;
    const char* language;
    const char* told; // what the tool says it did to the page, if anything
    double most_cer;
};
// Before these pages were turned, levelled, inverted, squared and smoothed, each read at over
// 10 % (turned ones at about 100 %, the dithered ones no text at all). Every step is told on
// standard error with --verbose (the turn and the levelling without it too).
constexpr Case kLookCases[] = {
    { 0, "clean (none of the steps)", "eng", nullptr, 0.01 },
    { 16, "a quarter turn clockwise", "eng", "read turned upright", 0.02 },
    { 19, "a quarter turn clockwise, Cyrillic", "rus", "read turned upright", 0.04 },
    { 20, "a half turn", "eng", "read turned upright", 0.02 },
    { 24, "three quarter turns clockwise", "eng", "read turned upright", 0.02 },
    { 27, "three quarter turns clockwise, Cyrillic", "rus", "read turned upright", 0.04 },
    { 14, "skewed 8.5 degrees", "fra", "skewed 8.4 degrees: read levelled", 0.02 },
    { 15, "skewed -10 degrees, Cyrillic", "rus", "skewed -10.0 degrees: read levelled", 0.04 },
    { 29, "white on dark blue", "deu", "read as its negative", 0.02 },
    { 31, "white on dark red, Cyrillic", "rus", "read as its negative", 0.04 },
    { 44, "a shadow band across the page (no line of its own: not levelled)", "eng", nullptr, 0.01 },
    { 48, "a fax's 200 x 100 dpi", "eng", "200 x 100 dpi: read stretched to square pixels at 200 dpi", 0.03 },
    { 49, "a fax's 200 x 100 dpi, two columns", "deu", "read stretched to square pixels", 0.03 },
    { 52, "dithered black and white", "eng", "the picture is dithered", 0.03 },
    { 55, "dithered black and white, Cyrillic", "rus", "the picture is dithered", 0.05 },
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.look; }

class LookCases : public Looks, public ::testing::WithParamInterface<Case>
{
};

} // namespace

TEST_P(LookCases, ReadAsTheUprightPage)
{
    const Case& c = GetParam();
    SCOPED_TRACE(c.look);
    const fs::path page = picture(c.number);
    ASSERT_FALSE(page.empty());
    fs::path truth = page;
    truth.replace_extension(".txt");
    const Result r = run("--verbose --lang " + std::string(c.language) + " " + quote(page.string()));
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* step :
        { "read turned upright", "read levelled", "read as its negative", "is dithered", "square pixels" }) {
        const bool told = c.told && std::strstr(c.told, step);
        EXPECT_EQ(r.err.find(step) != std::string::npos, told) << step << "\n" << r.err;
    }
    if (c.told) {
        EXPECT_NE(r.err.find(c.told), std::string::npos) << r.err;
    }
    EXPECT_LE(qune_ocr_test::character_error_rate(slurp(truth), r.out), c.most_cer) << r.out;
}

INSTANTIATE_TEST_SUITE_P(TurnedSqueezedAndDithered, LookCases, ::testing::ValuesIn(kLookCases),
    [](const ::testing::TestParamInfo<Case>& info) { return "page" + std::to_string(info.param.number); });

// A dithered page scanned at half its resolution in grey (each pixel the mean of two by two dots,
// as the page copies' half set makes it): its grey still alternates from pixel to pixel, and read
// so the zoning took its text for pictures (page 55 read 95 % wrong, page 54 21 %). Its pattern
// is smoothed out; a clean page halved so is read as it is, and one a quarter turn (which the
// orientation engine finds turned with next to no confidence, so it was read as it lay, wholly
// wrong) turned upright.
struct HalvedCase {
    int number;
    const char* language;
    bool pattern;
    double most_cer;
};
constexpr HalvedCase kHalvedCases[] = {
    { 54, "fra", true, 0.02 },
    { 55, "rus", true, 0.02 },
    { 0, "eng", false, 0.02 },
    { 16, "eng", false, 0.02 },
};
void PrintTo(const HalvedCase& c, std::ostream* os) { *os << "page " << c.number << " halved"; }

class HalvedCases : public Looks, public ::testing::WithParamInterface<HalvedCase>
{
};

TEST_P(HalvedCases, ReadAsTheirGrey)
{
    const HalvedCase& c = GetParam();
    const fs::path page = picture(c.number);
    ASSERT_FALSE(page.empty());
    fs::path truth = page;
    truth.replace_extension(".txt");
    const fs::path half = page.parent_path() / ("half-" + page.filename().string());
    const std::string halve = "/usr/bin/python3 -c 'import sys; from PIL import Image; i = Image.open(sys.argv[1]); "
                              "d = int(round(i.info[\"dpi\"][0])); i.convert(\"L\").reduce(2).save(sys.argv[2], "
                              "dpi=(d // 2, d // 2))' "
        + quote(page.string()) + " " + quote(half.string());
    ASSERT_EQ(std::system(halve.c_str()), 0);
    const Result r = run("--verbose --lang " + std::string(c.language) + " " + quote(half.string()));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("grey is a dither's pattern") != std::string::npos, c.pattern) << r.err;
    EXPECT_LE(qune_ocr_test::character_error_rate(slurp(truth), r.out), c.most_cer) << r.out;
}

INSTANTIATE_TEST_SUITE_P(DitheredAndHalved, HalvedCases, ::testing::ValuesIn(kHalvedCases),
    [](const ::testing::TestParamInfo<HalvedCase>& info) { return "page" + std::to_string(info.param.number); });

// A half-turned page's hOCR is of the page turned upright: its first line is the heading, at the top.
TEST_F(Looks, TurnedPageBoxesAreThoseOfTheUprightPage)
{
    const fs::path upright_page = picture(0);
    const fs::path turned_page = picture(20);
    ASSERT_FALSE(upright_page.empty());
    ASSERT_FALSE(turned_page.empty());
    const Result upright = run("--lang eng --format hocr " + quote(upright_page.string()));
    const Result turned = run("--lang eng --format hocr " + quote(turned_page.string()));
    ASSERT_EQ(upright.status, 0) << upright.err;
    ASSERT_EQ(turned.status, 0) << turned.err;
    const auto first_line_box = [](const std::string& hocr) {
        const size_t line = hocr.find("class=\"ocr_line\"");
        const size_t box = line == std::string::npos ? line : hocr.find("bbox ", line);
        return box == std::string::npos ? std::string() : hocr.substr(box, hocr.find_first_of(";\"", box) - box);
    };
    EXPECT_FALSE(first_line_box(upright.out).empty()) << upright.out.substr(0, 2000);
    EXPECT_EQ(first_line_box(turned.out), first_line_box(upright.out));
}

// Pictures of one printed line the script-and-orientation engine finds upside down, surely: a line
// is never turned, and reads as before.
TEST_F(Looks, OneLinePicturesAreNeverTurned)
{
    const fs::path lines = fs::path(SHARED_DATA) / "ocr-lines-real" / "data";
    for (const char* name : { "cu31924087948174/GT-pairs/cu31924087948174_0063_3.png",
             "sophoclesplaysa05campgoog/GT-pairs/sophoclesplaysa05campgoog_0099_28.png" }) {
        SCOPED_TRACE(name);
        const fs::path line = lines / name;
        if (!fs::exists(line))
            GTEST_SKIP() << "no real lines in " << lines;
        const Result r = run("--lang eng " + quote(line.string()));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("turned"), std::string::npos) << r.err;
        EXPECT_LE(qune_ocr_test::character_error_rate(
                      slurp(fs::path(line).replace_extension().replace_extension(".gt.txt")), r.out),
            0.2)
            << r.out;
    }
}
