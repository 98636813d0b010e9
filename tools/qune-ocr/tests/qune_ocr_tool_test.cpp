// qune-ocr as its users run it: a rendered page read into text, hOCR-like boxes and the engine's
// XML (both checked by xmllint), and the clear error and exit status of every wrong input.
#include "tool_run.h"

#include "ocr_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using qune_ocr_test::quote;
using qune_ocr_test::Result;
using qune_ocr_test::slurp;

class QuneOcr : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = fs::temp_directory_path() / ("qune-ocr-test-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        ocrpages::Spec spec;
        spec.name = "page";
        spec.language = "eng";
        spec.family = ocrpages::Family::Serif;
        spec.font = ocrpages::seen_fonts(ocrpages::Family::Serif)[0];
        spec.points = 12;
        const ocrpages::Page page = ocrpages::render(spec);
        picture_ = ocrpages::write_picture(spec, page, dir_.string());
        truth_ = page.truth;
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    static Result run(const std::string& arguments) { return qune_ocr_test::run_program(QUNE_OCR, arguments, dir_); }
    // A resource folder holding copies of the built resources, the dictionary cut to `cut` bytes
    // (all of it when negative), with or without the lexicons and the font metrics.
    static fs::path resources(const std::string& name, long cut, bool lexicons = true, long lexiconCut = -1,
                              bool metrics = true)
    {
        const fs::path folder = dir_ / name;
        fs::create_directories(folder / "lexicons");
        if (metrics)
            fs::copy_file(fs::path(QUNE_RESOURCES) / "fontmetrics.bin", folder / "fontmetrics.bin",
                          fs::copy_options::overwrite_existing);
        std::string dictionary = slurp(fs::path(QUNE_RESOURCES) / "latin.ocr");
        if (cut >= 0)
            dictionary.resize(size_t(cut));
        std::ofstream(folder / "latin.ocr", std::ios::binary) << dictionary;
        if (lexicons) {
            std::string lexicon = slurp(fs::path(QUNE_RESOURCES) / "lexicons" / "eng.zlex");
            if (lexiconCut >= 0)
                lexicon.resize(size_t(lexiconCut));
            std::ofstream(folder / "lexicons" / "eng.zlex", std::ios::binary) << lexicon;
        }
        return folder;
    }

    static fs::path dir_;
    static std::string picture_, truth_;
};

fs::path QuneOcr::dir_;
std::string QuneOcr::picture_, QuneOcr::truth_;

namespace {

uint32_t crc32(const std::string& bytes)
{
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

// The PNG with its header chunk saying width x height (and its checksum made to match).
std::string pngDeclaring(std::string png, uint32_t width, uint32_t height)
{
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = char(width >> (24 - 8 * i));
        png[20 + i] = char(height >> (24 - 8 * i));
    }
    const uint32_t crc = crc32(png.substr(12, 17));
    for (int i = 0; i < 4; ++i)
        png[29 + i] = char(crc >> (24 - 8 * i));
    return png;
}

} // namespace

TEST_F(QuneOcr, WrongInputGivesItsErrorAndStatus)
{
    // Pictures larger than the engine takes are refused from their header, saying their size.
    std::ofstream(dir_ / "huge.png", std::ios::binary) << pngDeclaring(slurp(picture_), 16000, 16000);
    std::ofstream(dir_ / "long.png", std::ios::binary) << pngDeclaring(slurp(picture_), 40000, 100);
    std::ofstream(dir_ / "words.png") << "these are words, not a picture";
    const std::string png = slurp(picture_);
    std::ofstream(dir_ / "cut.png", std::ios::binary) << png.substr(0, png.size() / 3);
    std::ofstream(dir_ / "empty.jpg", std::ios::binary) << "";
    fs::create_directories(dir_ / "folder.png");
    fs::create_directories(dir_ / "folder");

    struct Case {
        const char* what;
        std::string arguments;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"no picture", quote((dir_ / "missing.png").string()), 3, "no picture"},
        {"text named .png", quote((dir_ / "words.png").string()), 3, "cannot read the picture"},
        {"PNG cut short", quote((dir_ / "cut.png").string()), 3, "cut.png is cut short: the file ends before its picture does"},
        {"empty JPEG", quote((dir_ / "empty.jpg").string()), 3, "empty.jpg is empty: it holds no picture"},
        {"a folder named .png", quote((dir_ / "folder.png").string()), 3, "folder.png is a folder, not a picture"},
        {"a folder", quote((dir_ / "folder").string()), 3, "folder is a folder, not a picture"},
        {"16000 x 16000 PNG", quote((dir_ / "huge.png").string()), 3,
         "huge.png: the picture is 16000 x 16000 pixels, larger than can be read"},
        {"PNG wider than a page can be", quote((dir_ / "long.png").string()), 3,
         "the picture is 40000 x 100 pixels, larger than can be read (at most 32767 pixels a side"},
        {"unknown language", "--lang xyz " + quote(picture_), 2, "unknown language"},
        {"languages of two alphabets", "--lang eng+ell " + quote(picture_), 2, "different alphabets"},
        {"no Greek dictionary",
         "--lang ell --resources " + quote(resources("latinonly", -1).string()) + " " + quote(picture_), 4,
         "latinonly/greek.ocr"},
        {"unknown format", "--format pdf " + quote(picture_), 2, "unknown format"},
        {"two outputs", quote(picture_) + " a b", 2, "one picture"},
        {"camera page for the recurrent engine alone", "--camera --engine rnn " + quote(picture_), 2,
         "--camera go with the classic engine only"},
        {"lines of no picture", "--lines " + quote((dir_ / "missing.png").string()), 3, "no picture"},
        {"lines of a PNG cut short", "--lines " + quote((dir_ / "cut.png").string()), 3, "cannot read the picture"},
        {"lines of two pictures", "--lines " + quote(picture_) + " " + quote(picture_), 2, "one picture"},
        {"no resources", "--resources " + quote((dir_ / "nowhere").string()) + " " + quote(picture_), 4,
         "no OCR dictionary"},
        {"dictionary cut to its head", "--resources " + quote(resources("head", 12).string()) + " " + quote(picture_),
         4, "is not usable"},
        {"dictionary cut short", "--resources " + quote(resources("short", 5000).string()) + " " + quote(picture_),
         4, "is not usable"},
        {"empty dictionary", "--resources " + quote(resources("empty", 0).string()) + " " + quote(picture_), 4,
         "is not usable"},
        {"no lexicon", "--resources " + quote(resources("nolex", -1, false).string()) + " " + quote(picture_), 4,
         "eng.zlex"},
        {"lexicon cut short",
         "--resources " + quote(resources("shortlex", -1, true, 100).string()) + " " + quote(picture_), 4,
         "lexicon"},
        // The engine's XML is of the formatted page, which takes its fonts from the font metrics.
        {"no font metrics",
         "--format xml --resources " + quote(resources("nometrics", -1, true, -1, false).string()) + " " +
             quote(picture_),
         4, "nometrics/fontmetrics.bin not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = run(c.arguments);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("AddressSanitizer"), std::string::npos);
    }
}

// Pictures a scanner, a print shop or a screenshot hands over read as pages: a CMYK JPEG in the
// colours its inks make (said once, if at all: nothing of the decoder's own), a page whose ink is
// in its alpha channel alone on a transparent ground, every page of a TIFF (a form feed between
// the texts, an ocr_page each in hOCR; the XML holds one page, and says so).
TEST_F(QuneOcr, CmykTransparentAndManyPagedPicturesRead)
{
    const auto words_found = [&](const std::string& text) {
        int found = 0;
        for (const char* word : {"harbour", "boats", "market", "teacher", "children", "question"})
            found += text.find(word) != std::string::npos;
        return found;
    };
    const Result plain = run(quote(picture_));
    ASSERT_EQ(plain.status, 0) << plain.err;
    const int expected = words_found(plain.out);
    ASSERT_GE(expected, 1) << plain.out;
    const std::string cmyk = (dir_ / "cmyk.jpg").string(), alpha = (dir_ / "alpha.png").string(),
                      pages = (dir_ / "pages.tif").string();
    ASSERT_EQ(std::system(("convert " + quote(picture_) + " -colorspace CMYK -quality 95 " + quote(cmyk)).c_str()), 0);
    ASSERT_EQ(std::system(("identify -format %[colorspace] " + quote(cmyk) + " | grep -q CMYK").c_str()), 0);
    // The page's darkness as alpha over black: the colours are all black, the ground transparent.
    ASSERT_EQ(std::system(("convert " + quote(picture_) + " -negate -alpha copy -fill black -colorize 100 " +
                           "-define png:color-type=6 " + quote(alpha)).c_str()),
              0);
    ASSERT_EQ(std::system(("convert " + quote(picture_) + " -size 400x300 xc:white " + quote(picture_) + " -depth 8 " +
                           quote(pages)).c_str()),
              0);
    for (const std::string& picture : {cmyk, alpha}) {
        SCOPED_TRACE(picture);
        const Result r = run(quote(picture));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(words_found(r.out), expected) << r.out;
    }
    const Result text = run(quote(pages));
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\f'), 2) << text.out;
    const size_t first = text.out.find('\f'), last = text.out.rfind('\f');
    EXPECT_EQ(words_found(text.out.substr(0, first)), expected);
    EXPECT_EQ(words_found(text.out.substr(last)), expected);
    EXPECT_EQ(text.out.substr(first + 1, last - first - 1).find_first_not_of("\n"), std::string::npos)
        << "the blank page reads as no text";
    const fs::path hocr = dir_ / "pages.hocr";
    const Result boxes = run("--format hocr " + quote(pages) + " " + quote(hocr.string()));
    ASSERT_EQ(boxes.status, 0) << boxes.err;
    const std::string h = slurp(hocr);
    for (const char* page : {"id=\"page_1\"", "id=\"page_2\"", "id=\"page_3\""})
        EXPECT_NE(h.find(page), std::string::npos) << page;
    EXPECT_EQ(std::system(("xmllint --noout " + quote(hocr.string())).c_str()), 0);
    const Result xml = run("--format xml " + quote(pages) + " " + quote((dir_ / "pages.xml").string()));
    EXPECT_EQ(xml.status, 0) << xml.err;
    EXPECT_NE(xml.err.find("pages.tif holds 3 pages: the XML output holds one, so only the first is read"),
              std::string::npos)
        << xml.err;
    EXPECT_EQ(std::system(("xmllint --noout " + quote((dir_ / "pages.xml").string())).c_str()), 0);
}

TEST_F(QuneOcr, PageReadAsTextBoxesAndXml)
{
    const Result text = run(quote(picture_));
    ASSERT_EQ(text.status, 0) << text.err;
    // Some words of the page come back as they were set.
    int found = 0;
    for (const char* word : {"harbour", "boats", "market", "teacher", "children", "question"})
        found += text.out.find(word) != std::string::npos;
    EXPECT_GE(found, 1) << text.out;

    const fs::path hocr = dir_ / "page.hocr", xml = dir_ / "page.xml";
    const Result boxes = run("--format hocr " + quote(picture_) + " " + quote(hocr.string()));
    ASSERT_EQ(boxes.status, 0) << boxes.err;
    const std::string h = slurp(hocr);
    EXPECT_NE(h.find("class=\"ocrx_word\""), std::string::npos);
    EXPECT_NE(h.find("bbox 0 0 1748 2480"), std::string::npos); // the page box in its own pixels
    EXPECT_EQ(std::system(("xmllint --noout " + quote(hocr.string())).c_str()), 0);

    const Result engine = run("--format xml " + quote(picture_) + " " + quote(xml.string()));
    ASSERT_EQ(engine.status, 0) << engine.err;
    EXPECT_EQ(std::system(("xmllint --noout " + quote(xml.string())).c_str()), 0);
}

TEST_F(QuneOcr, LinesPrintsOneBoxPerTextLineTopToBottom)
{
    const Result r = run("--lines " + quote(picture_));
    ASSERT_EQ(r.status, 0) << r.err;
    size_t text_lines = 0;
    std::istringstream truth(truth_);
    for (std::string l; std::getline(truth, l);)
        text_lines += l.find_first_not_of(" \t") != std::string::npos;
    std::istringstream out(r.out);
    std::vector<std::array<int, 4>> boxes;
    for (std::string l; std::getline(out, l);) {
        std::istringstream f(l);
        std::array<int, 4> b{};
        std::string rest;
        ASSERT_TRUE(f >> b[0] >> b[1] >> b[2] >> b[3]) << l;
        EXPECT_FALSE(f >> rest) << l;
        EXPECT_LT(b[0], b[2]) << l;
        EXPECT_LT(b[1], b[3]) << l;
        EXPECT_GE(b[0], 0) << l;
        EXPECT_GE(b[1], 0) << l;
        if (!boxes.empty()) {
            EXPECT_GT(b[1], boxes.back()[1]) << l;
        }
        boxes.push_back(b);
    }
    EXPECT_EQ(boxes.size(), text_lines) << r.out;
}

// The recurrent road reads a page prepared as the classic road prepares its own: turned upright,
// light letters on a dark ground as their negative, and a skewed page's lines found on the page
// levelled (the upright box of a line slanted across the page holds the ends of the lines above
// and below, which the recognizer would read with it). A level, upright page is read as it is.
TEST_F(QuneOcr, RecurrentRoadReadsThePagePreparedAsTheClassicRoadDoes)
{
    struct Case {
        const char* name;
        double angle;
        bool turned180, inverted;
        const char* told; // what --verbose says of the preparation
    };
    const std::vector<Case> cases = {
        {"skewed left", -2.5, false, false, "degrees askew: its lines are found levelled"},
        {"skewed right", 2.0, false, false, "degrees askew: its lines are found levelled"},
        {"upside down", 0, true, false, "turned 180 degrees counter-clockwise"},
        {"light on dark", 0, false, true, "light on a dark ground"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ocrpages::Spec spec;
        spec.name = "prepared" + std::to_string(n++);
        spec.language = "eng";
        spec.family = ocrpages::Family::Sans;
        spec.font = ocrpages::held_out_fonts(ocrpages::Family::Sans)[0];
        spec.held_out = true;
        spec.points = 12;
        spec.look = c.angle != 0 ? ocrpages::Look::Skewed : ocrpages::Look::Clean;
        spec.angle = c.angle;
        ocrpages::Page page = ocrpages::render(spec);
        if (c.turned180)
            std::reverse(page.grey.begin(), page.grey.end());
        if (c.inverted)
            for (uint8_t& g : page.grey)
                g = uint8_t(255 - g);
        const std::string picture = ocrpages::write_picture(spec, page, dir_.string());
        const Result r = run("--engine rnn --verbose " + quote(picture));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(c.told), std::string::npos) << r.err;
        EXPECT_LT(qune_ocr_test::character_error_rate(page.truth, r.out), 0.05) << r.out;
    }
    const Result level = run("--engine rnn --verbose " + quote(picture_));
    ASSERT_EQ(level.status, 0) << level.err;
    EXPECT_EQ(level.err.find("askew"), std::string::npos) << level.err;
    EXPECT_EQ(level.err.find("turned"), std::string::npos) << level.err;
}
} // namespace

// Resources as the builders made them, each with its check file, then one of them damaged: a
// single flipped bit, a cut, a missing file. Every damage is told with the file's name.
TEST_F(QuneOcr, DamagedResourcesAreNamedWithWhatIsWrong)
{
    enum class Damage { FlipBit, Cut, Remove, FlipBitInCheckFile };
    struct Case {
        const char* what;
        const char* file; // within the resource folder
        Damage damage;
        const char* format;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"one bit of the dictionary", "latin.ocr", Damage::FlipBit, "text", 4, "latin.ocr is damaged"},
        {"the dictionary cut short", "latin.ocr", Damage::Cut, "text", 4, "latin.ocr is damaged"},
        {"one bit of the shape library", "latin.shapes", Damage::FlipBit, "text", 4,
         "the shape library beside the OCR dictionary"},
        {"the shape library's own name", "latin.shapes", Damage::FlipBit, "text", 4, "latin.shapes is damaged"},
        {"no shape library", "latin.shapes", Damage::Remove, "text", 0, "latin.shapes is missing"},
        {"one bit of the lexicon", "lexicons/eng.zlex", Damage::FlipBit, "text", 4, "eng.zlex is damaged"},
        {"the lexicon cut short", "lexicons/eng.zlex", Damage::Cut, "text", 4, "eng.zlex is damaged"},
        {"one bit of the font metrics, text", "fontmetrics.bin", Damage::FlipBit, "text", 0,
         "fontmetrics.bin is damaged"},
        {"one bit of the font metrics, hOCR", "fontmetrics.bin", Damage::FlipBit, "hocr", 0,
         "fontmetrics.bin is damaged"},
        {"one bit of the font metrics, XML", "fontmetrics.bin", Damage::FlipBit, "xml", 4,
         "fontmetrics.bin is damaged"},
        {"no font metrics, text", "fontmetrics.bin", Damage::Remove, "text", 0, "fontmetrics.bin is missing"},
        {"a damaged check file", "latin.ocr", Damage::FlipBitInCheckFile, "text", 4,
         "latin.ocr.check of"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = dir_ / "damaged";
        fs::remove_all(folder);
        fs::copy(QUNE_RESOURCES, folder, fs::copy_options::recursive);
        const fs::path target = folder / c.file;
        ASSERT_TRUE(fs::exists(target.string() + ".check")) << "the builders write a check file beside " << c.file;
        const fs::path damaged = c.damage == Damage::FlipBitInCheckFile ? fs::path(target.string() + ".check") : target;
        std::string bytes = slurp(damaged);
        switch (c.damage) {
        case Damage::FlipBit:
        case Damage::FlipBitInCheckFile:
            bytes[bytes.size() * 2 / 3] ^= 0x10;
            std::ofstream(damaged, std::ios::binary | std::ios::trunc) << bytes;
            break;
        case Damage::Cut:
            std::ofstream(damaged, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() - 100);
            break;
        case Damage::Remove:
            fs::remove(damaged);
            break;
        }
        const fs::path out = dir_ / "damaged-out.xml";
        const Result r = run("--format " + std::string(c.format) + " --resources " + quote(folder.string()) + " " +
                             quote(picture_) + (std::string(c.format) == "text" ? "" : " " + quote(out.string())));
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("AddressSanitizer"), std::string::npos);
    }
    fs::remove_all(dir_ / "damaged");
}
