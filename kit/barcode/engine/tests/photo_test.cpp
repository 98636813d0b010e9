// Grey pictures as a camera takes them, through the engine's grey entry point: the cases the
// engine once failed on, every symbology under moderate conditions, Kanji and ECI texts, and
// pictures without any symbol, where nothing may be reported. The pictures come from zint and
// qrencode through tests/photo.h.
#include "photo.h"
#include "photo_read.h"
#include "decoders.h"
#include "qunebarcode.h"

#include "image/wide_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {

// Every symbology of the corpus at once, through the engine's grey entry point.
std::vector<std::string> read_grey(const cv::Mat& g)
{
    int set = 0, read = 0;
    std::vector<std::string> texts = photo::engine_read(g, &set, &read);
    EXPECT_EQ(set, 0);
    EXPECT_EQ(read, 0);
    return texts;
}

// A reading of the expected text as the readers show it (UPC-E without its number system,
// Codabar without its start and stop characters).
// The symbols' Code 39 is plain and read as Full ASCII (photo_read.h): a text whose shift
// characters all stand in pairs is read with the pairs decoded, as the symbol cannot tell.
std::string as_full_ascii(std::string text)
{
    text.push_back(0);
    text.resize(size_t(qbc::c39_full_ascii(text.data(), text.size() - 1)));
    return text;
}

bool matches(const std::string& text, const std::string& family, const std::string& expected)
{
    return text == expected || (family == "upce" && text == expected.substr(1)) ||
           (family == "codabar" && expected.size() > 2 && text == expected.substr(1, expected.size() - 2)) ||
           (family == "code39" && text == as_full_ascii(expected));
}

std::filesystem::path scratch()
{
    static const auto dir = std::filesystem::temp_directory_path() / ("qbc_photo_test_" + std::to_string(getpid()));
    return dir;
}

// The picture of `specs` seen as `look`, with `border` pixels of white added round it.
cv::Mat take(const std::vector<photo::SymbolSpec>& specs, const photo::Look& look, uint32_t seed, int border = 0)
{
    photo::Rng r(seed);
    photo::Picture pic;
    if (!photo::make_picture(specs, look, r, scratch(), pic))
        return {};
    cv::Mat g = cv::imdecode(pic.jpeg, cv::IMREAD_GRAYSCALE);
    if (border > 0)
        cv::copyMakeBorder(g, g, border, border, border, border, cv::BORDER_CONSTANT, cv::Scalar(255));
    return g;
}

// A camera at a fair distance: three pixels a module, a little blur and noise, white paper;
// a small frame, so that the test stays quick.
photo::Look fair()
{
    photo::Look l;
    l.module = 3, l.angle = 0, l.blur = 0.8, l.noise = 2, l.paper = 215, l.ink = 30, l.jpeg = 75;
    l.frame = 480;
    return l;
}

photo::SymbolSpec spec(const char* family, const char* encoder, const std::string& data, const std::string& expected)
{
    return {family, family, encoder, data, expected};
}

// The picture reads as exactly the expected texts.
void expect_reads(const cv::Mat& g, const std::vector<photo::SymbolSpec>& specs)
{
    ASSERT_FALSE(g.empty());
    const std::vector<std::string> got = read_grey(g);
    for (const photo::SymbolSpec& s : specs)
        EXPECT_TRUE(std::any_of(got.begin(), got.end(), [&](const std::string& t) { return matches(t, s.family, s.expected); }))
            << "not read: " << s.expected;
    for (const std::string& t : got)
        EXPECT_TRUE(std::any_of(specs.begin(), specs.end(), [&](const photo::SymbolSpec& s) { return matches(t, s.family, s.expected); }))
            << "read but not there: " << t;
}

const photo::SymbolSpec kEan13 = spec("ean13", "-b EANX", "590123412345", "5901234123457");
std::string long_text()
{
    std::string t;
    for (int i = 0; t.size() < 1100; ++i)
        t += "Row " + std::to_string(i) + " of a long PDF417 text, with more separate bars than a small symbol has. ";
    return t;
}
const photo::SymbolSpec kLargePdf417 = spec("pdf417", "-b PDF417 --cols=11 --secure=4", long_text(), long_text());
const photo::SymbolSpec kSmallPdf417 = spec("pdf417", "-b PDF417 --cols=2", "This is PDF417", "This is PDF417");
const photo::SymbolSpec kMidPdf417 = spec("pdf417", "-b PDF417 --cols=4 --secure=3", "Rows worn at both ends, 2026-12-20",
                                          "Rows worn at both ends, 2026-12-20");
const photo::SymbolSpec kQr = spec("qr", "-b QRCODE --secure=2", "https://example.org/qune/41?photo=1", "https://example.org/qune/41?photo=1");

} // namespace

// Each case once defeated the engine on real pictures.
TEST(GreyPictures, CasesOfCameraPictures)
{
    struct Case {
        const char* name;
        photo::SymbolSpec symbol;
        std::function<void(photo::Look&)> look;
        int border = 0;
    };
    const Case cases[] = {
        {"EAN-13 turned 10 degrees", kEan13, [](photo::Look& l) { l.angle = 10; }},
        {"EAN-13 turned 20 degrees", kEan13, [](photo::Look& l) { l.angle = 20; }},
        {"EAN-13 turned 30 degrees", kEan13, [](photo::Look& l) { l.angle = 30; }},
        {"EAN-13 upside down and slanted", kEan13, [](photo::Look& l) { l.angle = 200; }},
        {"EAN-13 in perspective on a bottle with glare", kEan13,
         [](photo::Look& l) {
             l.angle = 95, l.keystone = 0.2, l.keystone_dir = 30, l.curve = 1.0;
             l.glare = 90, l.glare_x = 0.45, l.glare_y = 0.5, l.glare_size = 0.15;
         }},
        {"EAN-13 cut out tight", kEan13, [](photo::Look& l) { l.margin = 3; }},
        {"EAN-13 cut out tight in a wide white border", kEan13, [](photo::Look& l) { l.margin = 3; }, 120},
        {"a 13-pixel-high strip, slanted", spec("code128", "-b CODE128 --height=6", "STRIP-13", "STRIP-13"),
         [](photo::Look& l) { l.module = 2.1, l.angle = 8; }},
        {"Codabar of 1-pixel bars between 3 to 4-pixel spaces", spec("codabar", "-b CODABAR", "A40156B", "A40156B"),
         [](photo::Look& l) { l.module = 2.5, l.spread = -1.5, l.blur = 0.5; }},
        // 16 characters make 64 bars, 12 digit pairs of Interleaved 2 of 5: not a reading of it
        {"Codabar of 64 bars, thin", spec("codabar", "-b CODABAR", "A31117013206375A", "A31117013206375A"),
         [](photo::Look& l) { l.module = 1.8, l.blur = 0.5; }},
        {"Codabar of 64 bars", spec("codabar", "-b CODABAR", "B40156017293844C", "B40156017293844C"),
         [](photo::Look& l) { l.module = 2.2; }},
        {"QR Code turned 30 degrees", kQr, [](photo::Look& l) { l.angle = 30; }},
        {"QR Code turned 45 degrees", kQr, [](photo::Look& l) { l.angle = 45; }},
        {"QR Code turned 100 degrees", kQr, [](photo::Look& l) { l.angle = 100; }},
        {"QR Code in 5% perspective", kQr, [](photo::Look& l) { l.angle = 12, l.keystone = 0.05, l.keystone_dir = 60; }},
        {"QR Code in 25% perspective", kQr, [](photo::Look& l) { l.angle = 200, l.keystone = 0.25, l.keystone_dir = 135; }},
        // seen steeply across a corner: one finder's modules twice the size of another's
        {"QR Code in 50% perspective across a corner", kQr, [](photo::Look& l) { l.angle = 5, l.keystone = 0.5, l.keystone_dir = 45; }},
        {"QR Code in 55% perspective across a corner", kQr, [](photo::Look& l) { l.angle = 170, l.keystone = 0.55, l.keystone_dir = 235; }},
        {"QR Code on a bottle", kQr, [](photo::Look& l) { l.angle = 3, l.curve = 1.3; }},
        {"QR Code without quiet zone on grey paper", kQr, [](photo::Look& l) { l.paper = 150, l.ink = 25, l.margin = 0; }},
        {"PDF417, dense", spec("pdf417", "-b PDF417 --cols=12", std::string(300, 'x') + "1234567890", std::string(300, 'x') + "1234567890"),
         [](photo::Look& l) { l.module = 2.5, l.angle = 4; }},
        {"PDF417, compact, three rows", spec("pdf417", "-b PDF417COMP --rows=3", "Compact 2026", "Compact 2026"),
         [](photo::Look& l) { l.module = 1.8, l.angle = 182; }},
        {"PDF417 crossed by a pen stroke", spec("pdf417", "-b PDF417 --cols=4 --secure=4", "Pen stroke across the rows of this PDF417 symbol", "Pen stroke across the rows of this PDF417 symbol"),
         [](photo::Look& l) { l.module = 3, l.stroke = true; }},
        // more separate bars than a small symbol has, with no paper round it
        {"PDF417, large, cut tight at the picture's edges", kLargePdf417, [](photo::Look& l) { l.module = 4, l.margin = 0; }},
        {"PDF417, start pattern on its middle rows only, stop pattern gone", kSmallPdf417,
         [](photo::Look& l) { l.module = 2, l.blur = 0.6, l.wipe = {{0, 0, 17, 10}, {0, 22, 17, 99}, {-18, 0, 18, 99}}; }},
        {"PDF417, start pattern gone, stop pattern on two rows", kSmallPdf417,
         [](photo::Look& l) { l.module = 2.5, l.angle = 3, l.wipe = {{0, 0, 17, 99}, {-18, 0, 18, 12}, {-18, 18, 18, 99}}; }},
        {"PDF417, start and stop patterns rubbed out on two rows of three", kMidPdf417,
         [](photo::Look& l) {
             l.module = 2.5, l.angle = 186;
             for (int row = 0; row < 30; ++row)
                 if (row % 3 != 1)
                     l.wipe.push_back({0, 3.0 * row, 17, 3}), l.wipe.push_back({-18, 3.0 * row, 18, 3});
         }},
        // rows that converge: straight rows at one slope cross from row to row
        {"PDF417 in 40% perspective", kMidPdf417,
         [](photo::Look& l) { l.module = 2.6, l.angle = 2, l.keystone = 0.4, l.keystone_dir = 0; }},
        {"PDF417 in 30% perspective, turned", kMidPdf417,
         [](photo::Look& l) { l.module = 2.4, l.angle = 176, l.keystone = 0.3, l.keystone_dir = 20; }},
    };
    uint32_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        photo::Look l = fair();
        c.look(l);
        expect_reads(take({c.symbol}, l, ++seed, c.border), {c.symbol});
    }
    std::filesystem::remove_all(scratch());
}

// PDF417 pictures of the photo corpus's tune part (tools/barcode_photos), cut to the symbol:
// rows converging in perspective, a small camera's picture scaled up, a compact symbol of a
// pixel and a half a module under heavy JPEG. Straight rows at one slope through the
// binarized crop miss the first and the last; rows laid along the symbol's rows in the grey
// levels read all three.
TEST(GreyPictures, Pdf417AlongItsRowsInTheGreyLevels)
{
    struct Case {
        const char* file;
        std::string expected;
    };
    const Case cases[] = {
        {"pdf417_046.png", "item SL7S39DRO 2024-05-17 2024-05-17 #42 AVSNZUY QNLY A/B 67CXTYR A/B LIR1 A/B ID: UOE8 "
                           "serial FA0V07CV No. box Order Total 2OS1B ID: 2FRZ9YPQF #42 EUR invoice 0AD TYV3E "
                           "invoice 6UT Total lot A/B item invoice weight #42"},
        {"pdf417_008.png", "ship to No. 066QN 6X4P9 QKA Order FHFY7474 ship to serial ite"},
        {"pdf417_050.png", "kg 99C i"},
    };
    for (const Case& c : cases) {
        const cv::Mat g = cv::imread(std::string(QBC_PHOTOS_DIR) + "/" + c.file, cv::IMREAD_GRAYSCALE);
        ASSERT_FALSE(g.empty()) << c.file;
        EXPECT_EQ(photo::engine_read(g), std::vector<std::string>{c.expected}) << c.file;
    }
}

// Every symbology, turned through the circle, under light and blur a camera gives; two or
// three on one picture.
TEST(GreyPictures, EverySymbologyAtAnyAngle)
{
    uint32_t seed = 100;
    int angle = 17;
    for (const std::string& family : photo::families()) {
        SCOPED_TRACE(family);
        photo::Rng r(photo::seed_of("test", family, 0));
        const photo::SymbolSpec s = photo::random_symbol(family, r);
        photo::Look l = fair();
        l.angle = angle = (angle + 67) % 360;
        l.gradient = 0.3, l.gradient_dir = angle;
        expect_reads(take({s}, l, ++seed), {s});
    }
    photo::Rng r(photo::seed_of("test", "multi", 0));
    const std::vector<photo::SymbolSpec> three = {photo::random_symbol("qr", r), photo::random_symbol("upca", r),
                                                  photo::random_symbol("codabar", r)};
    photo::Look l = fair();
    l.angle = 300;
    expect_reads(take(three, l, ++seed), three);
    std::filesystem::remove_all(scratch());
}

// Short Interleaved 2 of 5 and Codabar texts and UPC-E digits that fail their check once came
// out of text, desks and other symbols: nothing may be read where no symbol is.
TEST(GreyPictures, NothingWhereNoSymbolIs)
{
    for (int i = 0; i < 9; ++i) {
        photo::Rng r(photo::seed_of("test", "nocode", i));
        const cv::Mat g = cv::imdecode(photo::make_nocode_picture(i % 3, r), cv::IMREAD_GRAYSCALE);
        const std::vector<std::string> got = read_grey(g);
        EXPECT_TRUE(got.empty()) << "picture " << i << ": " << (got.empty() ? "" : got.front());
    }
    // Packaging: stripes of many widths, ruled tables, large print, corrugated board (whose
    // even ridges once read as Interleaved 2 of 5).
    for (int i = 0; i < 16; ++i) {
        photo::Rng r(photo::seed_of("test", "package", i));
        const cv::Mat g = cv::imdecode(photo::make_nocode_picture(3, r), cv::IMREAD_GRAYSCALE);
        const std::vector<std::string> got = read_grey(g);
        EXPECT_TRUE(got.empty()) << "package " << i << ": " << (got.empty() ? "" : got.front());
    }
}

// The PDF417 search cuts out and binarizes a region only where a start or stop pattern runs
// across the lines: bars of QR modules or of print that fall in a pattern's proportions on
// one line once made such crops in QR pictures and text pages, which cost time and read
// nothing.
TEST(GreyPictures, NoPdf417CropWithoutItsPatterns)
{
    const auto dir = scratch() / "log";
    std::filesystem::create_directories(dir);
    // The regions the PDF417 search read, from the search's trace: along grey rows or cut out.
    auto crops = [&](const cv::Mat& g, std::vector<std::string>& texts) {
        std::filesystem::remove(dir / "search.log");
        int set = 0, read = 0;
        texts = photo::engine_read(g, &set, &read, dir.c_str());
        std::ifstream log(dir / "search.log");
        int n = 0;
        for (std::string line; std::getline(log, line);)
            n += line.rfind("PDF417 region ", 0) == 0 || line.rfind("PDF417 grey rows ", 0) == 0;
        return n;
    };
    std::vector<std::string> texts;
    for (int i = 0; i < 12; ++i) {
        photo::Picture pic;
        ASSERT_TRUE(photo::family_picture("qr", photo::seed_of("test", "qr-crops", i), scratch(), pic));
        EXPECT_EQ(crops(cv::imdecode(pic.jpeg, cv::IMREAD_GRAYSCALE), texts), 0) << "QR picture " << i;
    }
    for (int i = 0; i < 12; ++i) {
        photo::Rng r(photo::seed_of("test", "text-crops", i));
        EXPECT_EQ(crops(cv::imdecode(photo::make_nocode_picture(0, r), cv::IMREAD_GRAYSCALE), texts), 0) << "text page " << i;
    }
    // A PDF417 symbol is still looked at, and read.
    photo::Look l = fair();
    EXPECT_EQ(crops(take({kSmallPdf417}, l, 7), texts), 1);
    EXPECT_EQ(texts, std::vector<std::string>{"This is PDF417"});
    std::filesystem::remove_all(scratch());
}

// The engine's wide loops (AVX2) read grey levels as its plain ones do: the same texts, in
// the same order, from pictures whose reading samples lines at angles, refines QR maps and
// shifts them.
TEST(GreyPictures, WideAndPlainLoopsReadAlike)
{
    struct Case {
        const char* name;
        photo::SymbolSpec symbol;
        std::function<void(photo::Look&)> look;
    };
    const Case cases[] = {
        {"QR Code in 25% perspective", kQr, [](photo::Look& l) { l.angle = 200, l.keystone = 0.25, l.keystone_dir = 135; }},
        {"QR Code on a bottle", kQr, [](photo::Look& l) { l.angle = 3, l.curve = 1.3; }},
        {"QR Code turned 33 degrees, small modules", kQr, [](photo::Look& l) { l.module = 2.6, l.angle = 33; }},
        {"EAN-13 turned 20 degrees", kEan13, [](photo::Look& l) { l.angle = 20; }},
        {"Code 128 at the picture's edge", spec("code128", "-b CODE128", "EDGE-128", "EDGE-128"),
         [](photo::Look& l) { l.margin = 1, l.angle = 2; }},
    };
    uint32_t seed = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        photo::Look l = fair();
        c.look(l);
        const cv::Mat g = take({c.symbol}, l, ++seed);
        ASSERT_FALSE(g.empty());
        common::use_wide_paths(false);
        const std::vector<std::string> plain = read_grey(g);
        common::use_wide_paths(true);
        const std::vector<std::string> wide = read_grey(g);
        EXPECT_FALSE(wide.empty());
        EXPECT_EQ(wide, plain);
    }
    std::filesystem::remove_all(scratch());
}

// A symbology without a check wants its quiet zones; a faint line in one (the darker rim where
// a camera picture was cut, shade, a speck) does not end it, however near the bars it lies.
TEST(GreyPictures, QuietZonesPastFaintLines)
{
    const photo::SymbolSpec itf = spec("itf", "-b C25INTER", "0829220875", "0829220875");
    struct Case {
        const char* name;
        int from_left, from_right; // pixels of the picture's edge made faintly darker, each side
        double darker;             // grey levels
    };
    const Case cases[] = {
        {"edges as cut", 0, 0, 0},
        {"cut edge darker on the left", 3, 0, 10},
        {"cut edge darker on the right", 0, 3, 12},
        {"both edges darker", 2, 2, 9},
    };
    uint32_t seed = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        photo::Look l = fair();
        // low contrast, seven modules of paper kept: less than the ten asked
        l.module = 2.5, l.margin = 3.5, l.blur = 1.0, l.paper = 140, l.ink = 65;
        cv::Mat g = take({itf}, l, ++seed);
        ASSERT_FALSE(g.empty());
        for (int x = 0; x < g.cols; ++x) {
            if (x >= c.from_left && x < g.cols - c.from_right)
                continue;
            cv::Mat column = g.col(x);
            column -= cv::Scalar(c.darker);
        }
        expect_reads(g, {itf});
    }
    std::filesystem::remove_all(scratch());
}

// A label cut close to its bars and lying on a dark package: six modules of paper beside the
// bars, then the package's dark. A long reading of a symbology without a check stands with
// that much paper; a short one wants the standard's ten modules (bars of print or of a texture
// fall into a few characters now and then).
TEST(GreyPictures, LongSymbolsOnDarkPackages)
{
    struct Case {
        photo::SymbolSpec symbol;
        bool read;
    };
    const Case cases[] = {
        {spec("codabar", "-b CODABAR", "A223.1-56:B", "A223.1-56:B"), true},
        {spec("itf", "-b C25INTER", "30712345000010", "30712345000010"), true},
        {spec("code39", "-b CODE39", "LOT-42.7 AB", "LOT-42.7 AB"), true},
        {spec("codabar", "-b CODABAR", "A12B", "A12B"), false},
    };
    uint32_t seed = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol.expected);
        photo::Look l = fair();
        l.module = 3, l.margin = 6;
        cv::Mat g = take({c.symbol}, l, ++seed);
        ASSERT_FALSE(g.empty());
        cv::copyMakeBorder(g, g, 60, 60, 60, 60, cv::BORDER_CONSTANT, cv::Scalar(45));
        if (c.read)
            expect_reads(g, {c.symbol});
        else
            EXPECT_TRUE(photo::engine_read(g).empty());
    }
    std::filesystem::remove_all(scratch());
}

// A label with a frame printed round it, a few modules from the bars, or a word printed beside
// them: the frame's line or the word's letters stand closer than a quiet zone, so the
// stretch between quiet zones holds them too and reads as nothing; its part between the gaps
// reads. An EAN-13 so framed reads as it did (its guards find it among extra bars; parts of a
// stretch are not read as EAN or UPC, whose halves read as UPC-E).
TEST(GreyPictures, SymbolsFramedCloseToTheirBars)
{
    const photo::SymbolSpec cases[] = {
        spec("code128", "-b CODE128", "05606312888665", "05606312888665"),
        spec("code128", "-b CODE128", "Frame-128/xy", "Frame-128/xy"),
        spec("code93", "-b CODE93", "FRAMED93", "FRAMED93"),
        kEan13,
    };
    uint32_t seed = 80;
    for (const photo::SymbolSpec& symbol : cases) {
        SCOPED_TRACE(symbol.expected);
        photo::Look l = fair();
        l.module = 3, l.margin = 5;
        cv::Mat g = take({symbol}, l, ++seed, 40);
        ASSERT_FALSE(g.empty());
        // the frame: a line of two pixels round the label, at the edge of its paper
        cv::rectangle(g, cv::Point(40, 40), cv::Point(g.cols - 41, g.rows - 41), cv::Scalar(30), 2);
        expect_reads(g, {symbol});
    }
    std::filesystem::remove_all(scratch());
}

// A picture that is one thin slice across a linear symbol (a scan line cut out of a larger
// picture, a few pixels wide) is read along its length, across rows or down columns; slices of
// packaging stripes give nothing.
TEST(GreyPictures, ScanLineStrips)
{
    const photo::SymbolSpec itf = spec("itf", "-b C25INTER", "30712345000010", "30712345000010");
    struct Case {
        const char* name;
        photo::SymbolSpec symbol;
        int width;      // pixels across the slice
        bool down;      // a slice down the columns of the symbol turned a quarter
    };
    const Case cases[] = {
        {"Interleaved 2 of 5, 4 pixels", itf, 4, false},
        {"Interleaved 2 of 5, 13 pixels", itf, 13, false},
        {"Interleaved 2 of 5, 8 pixels down a column", itf, 8, true},
        {"EAN-13, 11 pixels", kEan13, 11, false},
    };
    uint32_t seed = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        photo::Look l = fair();
        l.margin = 8, l.angle = c.down ? 90 : 0;
        const cv::Mat g = take({c.symbol}, l, ++seed);
        ASSERT_FALSE(g.empty());
        const cv::Mat slice = c.down ? g(cv::Rect(g.cols / 2 - c.width / 2, 0, c.width, g.rows)).clone()
                                     : g(cv::Rect(0, g.rows / 2 - c.width / 2, g.cols, c.width)).clone();
        ASSERT_GE(std::max(slice.cols, slice.rows), 16 * c.width);
        expect_reads(slice, {c.symbol});
    }
    for (int i = 0; i < 8; ++i) {
        photo::Rng r(photo::seed_of("test", "package strip", i));
        const cv::Mat g = cv::imdecode(photo::make_nocode_picture(3, r), cv::IMREAD_GRAYSCALE);
        for (const int width : {5, 12}) {
            const cv::Mat slice = g(cv::Rect(0, (g.rows * (i + 1)) / 10, g.cols, width)).clone();
            const std::vector<std::string> got = read_grey(slice);
            EXPECT_TRUE(got.empty()) << "package " << i << ", " << width << " pixels: " << (got.empty() ? "" : got.front());
        }
    }
    std::filesystem::remove_all(scratch());
}

// Kanji-mode and ECI texts come out as the characters they encode (UTF-8 here), on a one-bit
// page as on a grey picture.
TEST(GreyPictures, KanjiAndEciTexts)
{
    struct Case {
        const char* name;
        photo::SymbolSpec symbol;
    };
    const std::string kanji = "\u6F22\u5B57\u65E5\u672C\u8A9E";
    const std::string greek = "\u0391\u03B2\u03B3 \u03B4\u03C9", cyrillic = "\u0416\u0443\u043A \u0444\u0438";
    const Case cases[] = {
        {"qrencode Kanji mode", spec("qr", "qrencode -k", kanji, kanji)},
        {"zint Kanji mode", spec("qr", "-b QRCODE", kanji + "\u30C6\u30B9\u30C8", kanji + "\u30C6\u30B9\u30C8")},
        {"QR Code, ECI 3 (ISO 8859-1)", spec("qr", "-b QRCODE --eci=3", "Gr\u00FC\u00DFe", "Gr\u00FC\u00DFe")},
        {"QR Code, ECI 7 (ISO 8859-5)", spec("qr", "-b QRCODE --eci=7", cyrillic, cyrillic)},
        {"QR Code, ECI 9 (ISO 8859-7)", spec("qr", "-b QRCODE --eci=9", greek, greek)},
        {"QR Code, ECI 20 (Shift JIS)", spec("qr", "-b QRCODE --eci=20", "\u30C6\u30B9\u30C8 ABC", "\u30C6\u30B9\u30C8 ABC")},
        {"QR Code, ECI 22 (Windows-1251)", spec("qr", "-b QRCODE --eci=22", cyrillic, cyrillic)},
        {"QR Code, ECI 26 (UTF-8)", spec("qr", "-b QRCODE --eci=26", "\u20AC " + kanji + " " + greek, "\u20AC " + kanji + " " + greek)},
        {"PDF417, ECI 9 (ISO 8859-7)", spec("pdf417", "-b PDF417 --eci=9", "PDF " + greek, "PDF " + greek)},
        {"PDF417, ECI 26 (UTF-8)", spec("pdf417", "-b PDF417 --eci=26", "PDF \u20AC " + cyrillic, "PDF \u20AC " + cyrillic)},
        {"PDF417, ECI 7 (ISO 8859-5)", spec("pdf417", "-b PDF417 --eci=7", cyrillic + " 417", cyrillic + " 417")},
    };
    uint32_t seed = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        photo::Look l = fair();
        l.angle = 4;
        const cv::Mat g = take({c.symbol}, l, ++seed);
        expect_reads(g, {c.symbol});
        // The same picture cut at its middle grey, as a one-bit page.
        ASSERT_FALSE(g.empty());
        const int stride = (g.cols + 7) / 8;
        std::vector<uint8_t> bits(size_t(stride) * size_t(g.rows), 0);
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.cols; ++x)
                if (g.at<uint8_t>(y, x) < (l.paper + l.ink) / 2)
                    bits[size_t(y) * size_t(stride) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        photo::EngineTexts t;
        dtct_handle* ctx = dtct_initialize();
        find_ha_barcode_handle* h = find_ha_barcode_handle_new(1);
        find_ha_barcode_set_type(h, 0, c.symbol.family == std::string("qr") ? 28 : 17);
        dtct_set_image(ctx, bits.data(), g.cols, g.rows, stride, 300);
        dtct_set_barcode_callback(ctx, reinterpret_cast<void*>(photo::on_engine_text));
        dtct_set_handle_barcode_callback(ctx, &t);
        dtct_set_option(ctx, 37, 3);
        dtct_set_option(ctx, 40, 3);
        dtct_fbc_img_3(ctx, h, nullptr, nullptr);
        find_ha_barcode_handle_destroy(h);
        dtct_destroy_handle(ctx);
        ASSERT_EQ(t.texts.size(), 1u);
        EXPECT_EQ(t.texts[0], c.symbol.expected);
    }
    std::filesystem::remove_all(scratch());
}
