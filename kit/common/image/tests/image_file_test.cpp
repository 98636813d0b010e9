// Files written here are judged by real tools; files made by real tools are read back.
#include "base/basic_exception.h"
#include "base/system_dependent.h"
#include "image/image_file.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <array>
#include <dlfcn.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>

#include <zlib.h>

namespace fs = boost::filesystem;
using namespace common;

namespace {

const std::string CONVERT = "/usr/bin/convert"; // ImageMagick itself

struct TempFolder {
    fs::path path = fs::temp_directory_path() / fs::unique_path("qune-imgfile-%%%%-%%%%");
    TempFolder() { fs::create_directories(path); }
    ~TempFolder() { fs::remove_all(path); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

std::string run(const std::string& command)
{
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return out;
    std::array<char, 512> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        out.append(buf.data(), n);
    pclose(p);
    return out;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

BasicImage test_page(int h, int w, ImageType type, unsigned seed = 7)
{
    BasicImage image({ w, h }, type, 200, 150);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.set_pixel(x, y, type == IMAGE_TYPE_BINARY ? rng() % 3 == 0 : rng() & 0xFFFFFF);
    return image;
}

void expect_same_pixels(const Image& a, const Image& b)
{
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            ASSERT_EQ(a.get_pixel(x, y), b.get_pixel(x, y)) << x << "," << y;
}

template <class T>
std::string thrown(auto&& f)
{
    try {
        f();
    } catch (const T& text) {
        if constexpr (std::is_base_of_v<std::exception, T>)
            return text.what();
        else
            return text;
    } catch (...) {
        return "<other exception>";
    }
    return "<nothing thrown>";
}

std::string any_failure(auto&& f)
{
    try {
        f();
    } catch (const common::KitError& kit_error) {
        const char* t = kit_error.what();
        return t;
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(ImageFile, BilevelTiffJudgedByTiffinfoAndReadBack)
{
    TempFolder t;
    for (int width : {10, 100}) {
        BasicImage page = test_page(13, width, IMAGE_TYPE_BINARY);
        const std::string file = t / ("sub/dir/page" + std::to_string(width) + ".tif");
        write_image(page, file);
        const std::string info = run("tiffinfo " + file);
        EXPECT_TRUE(contains(info, "Bits/Sample: 1")) << info;
        EXPECT_TRUE(contains(info, "min-is-white")) << info;
        EXPECT_TRUE(contains(info, "Resolution: 200, 150 pixels/inch")) << info;
        EXPECT_TRUE(contains(info, "Rows/Strip: 13")) << info;
        EXPECT_EQ(fs::file_size(file) > size_t(13 * ((width + 7) / 8)), true);
        BasicImage back = read_image(file);
        EXPECT_EQ(back.type(), IMAGE_TYPE_BINARY);
        EXPECT_EQ(back.x_resolution(), 200);
        EXPECT_EQ(back.y_resolution(), 150);
        expect_same_pixels(page, back);
        if (width == 100) { // padding bytes 13..15 of every row are clear
            for (int y = 0; y < 13; ++y)
                EXPECT_EQ(back.get_nth_line(y)[13] | back.get_nth_line(y)[14] | back.get_nth_line(y)[15], 0);
        }
    }
}

TEST(ImageFile, TiffsMadeByRealToolsAreReadRight)
{
    TempFolder t;
    BasicImage page = test_page(21, 45, IMAGE_TYPE_BINARY);
    write_image(page, t / "page.pbm");
    struct Case {
        std::string name, command;
    } cases[] = {
        {"lsb.tif", "tiffcp -f lsb2msb " + t / "base.tif" + " " + t / "lsb.tif"},
        {"g4.tif", "tiffcp -c g4 -r 5 " + t / "base.tif" + " " + t / "g4.tif"},
        {"mib.tif", CONVERT + " " + t / "page.pbm" + " -define quantum:polarity=min-is-black -compress none " +
                        t / "mib.tif"},
        {"lzw.TIF", CONVERT + " " + t / "page.pbm" + " -compress lzw " + t / "lzw.TIF"},
    };
    write_image(page, t / "base.tif");
    for (const auto& c : cases) {
        run(c.command);
        ASSERT_TRUE(fs::exists(t / c.name)) << c.command;
        if (c.name == "lsb.tif") {
            EXPECT_TRUE(contains(run("tiffinfo " + t / c.name), "lsb-to-msb"));
        }
        if (c.name == "mib.tif") {
            EXPECT_TRUE(contains(run("tiffinfo " + t / c.name), "min-is-black"));
        }
        SCOPED_TRACE(c.name);
        BasicImage back = read_image(t / c.name);
        EXPECT_EQ(back.type(), IMAGE_TYPE_BINARY) << c.name;
        expect_same_pixels(page, back);
    }
}

TEST(ImageFile, GreyAndColourTiffs)
{
    TempFolder t;
    BasicImage rgb = test_page(9, 11, IMAGE_TYPE_RGB);
    write_image(rgb, t / "rgb.tiff");
    EXPECT_TRUE(contains(run("tiffinfo " + t / "rgb.tiff"), "Samples/Pixel: 3"));
    expect_same_pixels(rgb, read_image(t / "rgb.tiff"));

    BasicImage grey({ 5, 4 }, IMAGE_TYPE_GREY, 300, 300);
    for (int x = 0; x < 5; ++x)
        grey.set_pixel(x, 1, unsigned(x * 50));
    write_image(grey, t / "grey.tif");
    EXPECT_TRUE(contains(run("tiffinfo " + t / "grey.tif"), "Bits/Sample: 8"));
    BasicImage back = read_image(t / "grey.tif");
    EXPECT_EQ(back.type(), IMAGE_TYPE_RGB); // grey files come back as RGB with equal bytes
    EXPECT_EQ(back.get_pixel(3, 1), 150u << 16 | 150u << 8 | 150u);

    // Resolution only in x, in centimetres; no resolution at all.
    run(CONVERT + " -size 4x4 xc:gray " + t / "nores.tif");
    run("tiffset -s 296 3 " + t / "grey.tif");
    run("tiffset -s 282 200 " + t / "grey.tif");
    run("tiffset -d 0 -s 283 200 " + t / "grey.tif");
    BasicImage cm = read_image(t / "grey.tif");
    EXPECT_EQ(cm.x_resolution(), 508);
}

TEST(ImageFile, PngWrittenJudgedByPngcheckAndIdentify)
{
    TempFolder t;
    struct Case {
        ImageType type;
        std::string expected;
    } cases[] = {{IMAGE_TYPE_BINARY, "grayscale"}, {IMAGE_TYPE_GREY, "8-bit grayscale"},
                 {IMAGE_TYPE_RGB, "24-bit RGB"}};
    for (const auto& c : cases) {
        BasicImage image = test_page(17, 23, c.type);
        const std::string file = t / ("x" + std::to_string(c.type) + ".png");
        write_image(image, file);
        const std::string check = run("pngcheck " + file);
        EXPECT_TRUE(contains(check, "OK:")) << check;
        EXPECT_TRUE(contains(check, c.expected)) << check;
        EXPECT_TRUE(contains(run("identify " + file), "23x17"));
        // LodePNG stores a black-and-white page in one bit, which reads back black-and-white.
        BasicImage back = read_image(file);
        EXPECT_EQ(back.type(), c.type);
        expect_same_pixels(image, back);
        EXPECT_EQ(back.x_resolution(), 300); // no pHYs chunk: resolution left alone
    }
}

TEST(ImageFile, PngsMadeByImageMagickAreReadRight)
{
    TempFolder t;
    const std::string base = t / "base.png";
    run(CONVERT + " -size 30x20 gradient:white-black " + base);
    BasicImage ref = read_image(base);
    ASSERT_EQ(ref.type(), IMAGE_TYPE_GREY);
    // A half transparent picture is laid over white paper: each grey half way to white.
    struct Case {
        std::string name, options;
        ImageType type;
        int tolerance;
        bool half_transparent = false;
    } cases[] = {{"deep.png", "-depth 16", IMAGE_TYPE_GREY, 1},
                 {"alpha.png", "-alpha set -channel A -evaluate set 50% +channel -define png:color-type=4",
                  IMAGE_TYPE_GREY, 1, true},
                 {"rgba.png", "-type TrueColorAlpha PNG32:", IMAGE_TYPE_RGB, 1},
                 {"pal.png", "-colors 8 PNG8:", IMAGE_TYPE_GREY, 255}};
    for (const auto& c : cases) {
        std::string target = t / c.name;
        std::string opts = c.options;
        if (opts.back() == ':') { // format prefix goes in front of the file name
            auto cut = opts.rfind(' ');
            target = opts.substr(cut + 1) + target;
            opts = opts.substr(0, cut);
        }
        run(CONVERT + " " + base + " " + opts + " " + target);
        ASSERT_TRUE(fs::exists(t / c.name)) << c.name;
        BasicImage back = read_image(t / c.name);
        EXPECT_EQ(back.type(), c.type) << c.name;
        ASSERT_EQ(back.width(), 30);
        if (c.tolerance < 255)
            for (int y = 0; y < 20; ++y) {
                unsigned v = back.get_pixel(5, y) & 0xFF;
                const int expected = c.half_transparent ? (int(ref.get_pixel(5, y)) + 255) / 2 : int(ref.get_pixel(5, y));
                EXPECT_LE(std::abs(int(v) - expected), c.tolerance) << c.name << " row " << y;
            }
    }
    // A palette page of black and white reads as grey values 0 and 255 where the page has them.
    run(CONVERT + " -size 10x4 xc:white -fill red -draw \"point 3,2\" PNG8:" + t / "red.png");
    BasicImage red = read_image(t / "red.png");
    EXPECT_EQ(red.type(), IMAGE_TYPE_GREY);
    EXPECT_EQ(red.get_pixel(0, 0), 255u);
    EXPECT_EQ(red.get_pixel(3, 2), 85u);

    // One bit grey comes back black-and-white; pHYs in metres gives the resolution.
    run(CONVERT + " -size 12x3 xc:white -fill black -draw \"point 1,1\" -depth 1 -type bilevel -units "
                  "PixelsPerCentimeter -density 118.12 " +
        t / "bits.png");
    EXPECT_TRUE(contains(run("pngcheck -v " + t / "bits.png"), "1-bit grayscale"));
    BasicImage bits = read_image(t / "bits.png");
    EXPECT_EQ(bits.type(), IMAGE_TYPE_BINARY);
    EXPECT_EQ(bits.get_pixel(1, 1), 1u);
    EXPECT_EQ(bits.nb_black_pixels(), 1);
    EXPECT_EQ(bits.x_resolution(), 300); // 118.12 dots a centimetre are 300.02 an inch
    // The resolutions screenshots, exports and scanners declare read back as they were written
    // (a PNG holds them in dots a metre, which pngcheck tells).
    for (const int dpi : {72, 96, 150, 200, 300, 600}) {
        const std::string name = t / ("dpi" + std::to_string(dpi) + ".png");
        run(CONVERT + " -size 8x8 xc:white -units PixelsPerInch -density " + std::to_string(dpi) + " " + name);
        ASSERT_TRUE(contains(run("pngcheck -v " + name), "pixels/meter (" + std::to_string(dpi) + " dpi)")) << dpi;
        const BasicImage image = read_image(name);
        EXPECT_EQ(image.x_resolution(), dpi);
        EXPECT_EQ(image.y_resolution(), dpi);
    }
}

TEST(ImageFile, NetpbmWritersJudgedByPamfile)
{
    TempFolder t;
    BasicImage binary = test_page(3, 140, IMAGE_TYPE_BINARY);
    write_image(binary, t / "page.pbm");
    EXPECT_TRUE(contains(run("pamfile " + t / "page.pbm"), "PBM plain, 140 by 3"));
    std::ifstream pbm(t / "page.pbm");
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(pbm, line))
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u + 3 * 2);
    for (size_t i = 3; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].size(), 70u);

    BasicImage grey = test_page(5, 7, IMAGE_TYPE_GREY);
    write_image(grey, t / "grey.PGM");
    EXPECT_TRUE(contains(run("pamfile " + t / "grey.PGM"), "PGM raw, 7 by 5  maxval 255"));
    expect_same_pixels(grey, read_pgm(t / "grey.PGM"));
    BasicImage rgb = test_page(5, 7, IMAGE_TYPE_RGB);
    write_image(rgb, t / "rgb.ppm");
    EXPECT_TRUE(contains(run("pamfile " + t / "rgb.ppm"), "PPM raw, 7 by 5  maxval 255"));
    // Converted rather than read past the buffer.
    write_image(binary, t / "binary.ppm");
    EXPECT_TRUE(contains(run("pamfile " + t / "binary.ppm"), "PPM raw, 140 by 3"));

    // A PGM from ImageMagick, with a comment line.
    run(CONVERT + " -size 6x4 gradient: -depth 8 -set comment hello " + t / "im.pgm");
    BasicImage im = read_image(t / "im.pgm");
    EXPECT_EQ(im.width(), 6);
    EXPECT_EQ(im.get_pixel(0, 0), 255u);
    EXPECT_EQ(im.get_pixel(0, 3), 0u);
}

// A JPEG's EXIF orientation is honoured: the picture reads as it is meant to be seen. The stored
// pixels are four grey quarters (top left 0, top right 80, bottom left 160, bottom right 240) of a
// 32 x 16 picture; each case names the quarters as seen.
TEST(ImageFile, JpegExifOrientationIsHonoured)
{
    TempFolder t;
    struct Case {
        int orientation;
        std::array<int, 4> seen; // top left, top right, bottom left, bottom right
    } cases[] = {{1, {0, 80, 160, 240}},  {2, {80, 0, 240, 160}}, {3, {240, 160, 80, 0}},
                 {4, {160, 240, 0, 80}},  {5, {0, 160, 80, 240}}, {6, {160, 0, 240, 80}},
                 {7, {240, 80, 160, 0}},  {8, {80, 240, 0, 160}}};
    for (const auto& c : cases) {
        const std::string path = t / std::string("o").append(std::to_string(c.orientation)).append(".jpg");
        run(CONVERT + " -size 32x16 xc:white -fill 'gray(0)' -draw 'rectangle 0,0 15,7' -fill 'gray(80)'"
                      " -draw 'rectangle 16,0 31,7' -fill 'gray(160)' -draw 'rectangle 0,8 15,15' -fill 'gray(240)'"
                      " -draw 'rectangle 16,8 31,15' -colorspace Gray -quality 100 -units PixelsPerInch"
                      " -density 300x150 " + path);
        run("/usr/bin/exiftool -q -n -overwrite_original -Orientation=" + std::to_string(c.orientation) + " " + path);
        const BasicImage image = read_image(path);
        const bool turned = c.orientation >= 5;
        ASSERT_EQ(image.width(), turned ? 16 : 32) << c.orientation;
        ASSERT_EQ(image.height(), turned ? 32 : 16) << c.orientation;
        EXPECT_EQ(image.x_resolution(), turned ? 150 : 300) << c.orientation;
        const int w = image.width(), h = image.height();
        const std::array<int, 4> read = {int(image.get_nth_line(2)[2]), int(image.get_nth_line(2)[w - 3]),
                                         int(image.get_nth_line(h - 3)[2]), int(image.get_nth_line(h - 3)[w - 3])};
        for (size_t q = 0; q < 4; ++q)
            EXPECT_NEAR(read[q], c.seen[q], 12) << "orientation " << c.orientation << ", quarter " << q;
    }
    // A damaged EXIF segment leaves the picture as stored.
    const std::string cut = t / "cut.jpg";
    run(CONVERT + " -size 32x16 xc:gray " + cut);
    std::ifstream in(cut, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string app1 = std::string("\xff\xe1\x00\x10" "Exif\0\0" "II*\0\xff\xff\xff\x7f", 18);
    bytes.insert(2, app1);
    std::ofstream(cut, std::ios::binary) << bytes;
    const BasicImage image = read_image(cut);
    EXPECT_EQ(image.width(), 32);
}

TEST(ImageFile, JpegDensityAndColour)
{
    TempFolder t;
    struct Case {
        std::string options;
        int resolution;
        ImageType type;
    } cases[] = {{"-units PixelsPerInch -density 150", 150, IMAGE_TYPE_RGB},
                 {"-units PixelsPerCentimeter -density 40", 102, IMAGE_TYPE_RGB},
                 {"-units Undefined -density 1", 300, IMAGE_TYPE_RGB}, // aspect ratio only: not 1 dpi
                 {"-colorspace Gray -units PixelsPerInch -density 72", 72, IMAGE_TYPE_GREY}};
    for (const auto& c : cases) {
        run(CONVERT + " -size 16x8 xc:orange " + c.options + " " + t / "x.jpg");
        BasicImage image = read_image(t / "x.jpg");
        EXPECT_EQ(image.type(), c.type) << c.options;
        EXPECT_EQ(image.x_resolution(), c.resolution) << c.options;
        EXPECT_EQ(image.width(), 16);
    }
    // A CMYK picture reads in the colours ImageMagick makes of its inks.
    run(CONVERT + " -size 16x8 xc:orange -colorspace CMYK " + t / "cmyk.jpg");
    const BasicImage cmyk = read_image(t / "cmyk.jpg");
    ASSERT_EQ(cmyk.type(), IMAGE_TYPE_RGB);
    unsigned judged[3] = {};
    ASSERT_EQ(std::sscanf(run(CONVERT + " " + t / "cmyk.jpg" + " -colorspace sRGB -format '%[pixel:p{3,3}]' info:").c_str(),
                          "srgb(%u,%u,%u)", &judged[0], &judged[1], &judged[2]),
              3);
    const unsigned char* px = cmyk.get_nth_line(3) + 3 * 3;
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(int(px[k]), int(judged[k]), 3) << "channel " << k;
    EXPECT_EQ(thrown<common::KitError>([&] {
        write_image(BasicImage({ 2, 2 }, IMAGE_TYPE_RGB, 300, 300), t / "x.jpg");
    }),
        std::string("error, jpg is not supported in writing mode, use ppm or png)"));
}

TEST(ImageFile, ExtensionsAndMissingFiles)
{
    TempFolder t;
    BasicImage page = test_page(4, 9, IMAGE_TYPE_BINARY);
    write_image(page, t / "upper.TIFF");
    fs::rename(t / "upper.TIFF", t / "mixed.TiF");
    EXPECT_EQ(read_image(t / "mixed.TiF").width(), 9);
    EXPECT_EQ(thrown<common::KitError>([&] { write_image(page, t / "mixed.Tiff"); }),
        std::string("error while writing image, extension is not supported"));
    std::ofstream(t / "noext") << "x";
    EXPECT_EQ(thrown<common::KitError>([&] { read_image(t / "noext"); }),
        "Image : file " + t / "noext" + " has an unknown extension: \"\" (pictures are read as .tif, .tiff, .jpg, "
                                        ".jpeg, .png or .pgm)");
    EXPECT_EQ(
        thrown<common::KitError>([&] { read_image(t / "gone.png"); }), "The file " + t / "gone.png" + " doesnt exist");
    const std::string missing = "qune-surely-missing.png";
    EXPECT_EQ(thrown<common::KitError>([&] { read_image(missing); }),
        "The file " + (system_dependent::get_exe_dir() / missing).string() + " doesnt exist");
}

// Every damaged file is refused with an error: never a crash, never a half-read image.
TEST(ImageFile, DamagedFilesAreRefused)
{
    TempFolder t;
    write_image(test_page(40, 50, IMAGE_TYPE_RGB), t / "good.png");
    write_image(test_page(40, 50, IMAGE_TYPE_RGB), t / "good.tif");
    write_image(test_page(40, 50, IMAGE_TYPE_BINARY), t / "good1.tif");
    write_image(test_page(40, 50, IMAGE_TYPE_GREY), t / "good.pgm");
    run(CONVERT + " -size 64x64 plasma:fractal -seed 3 " + t / "good.jpg");
    for (std::string name : {"good.png", "good.tif", "good1.tif", "good.pgm", "good.jpg"}) {
        const std::string ext = name.substr(name.find('.'));
        std::ifstream in(t / name, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // A TIFF keeps its directory at the end, after the pixels: cutting only its tail is harmless.
        std::vector<size_t> cuts = {0, 8, bytes.size() / 2};
        if (ext != ".tif")
            cuts.push_back(bytes.size() - 3);
        for (size_t keep : cuts) {
            std::ofstream(t / ("cut" + ext), std::ios::binary).write(bytes.data(), std::streamsize(keep));
            EXPECT_FALSE(any_failure([&] { read_image(t / ("cut" + ext)); }).empty()) << name << " cut at " << keep;
        }
    }
    struct Case {
        std::string name, bytes;
    } absurd[] = {{"huge.pgm", "P5\n2000000000 2000000000\n255\n"},
                  {"neg.pgm", "P5\n-4 4\n255\nxxxxxxxxxxxxxxxx"},
                  {"short.pgm", "P5\n4 4"},
                  {"max.pgm", "P5\n1 1\n65535\nx"},
                  {"size.pgm", "P5\nab 4\n255\n"}};
    for (const auto& c : absurd) {
        std::ofstream(t / c.name, std::ios::binary) << c.bytes;
        EXPECT_FALSE(any_failure([&] { read_image(t / c.name); }).empty()) << c.name;
    }
    EXPECT_EQ(thrown<common::KitError>([&] { read_pgm(t / "max.pgm"); }),
        std::string("We only manages Grey_levels images with each pixel encoded on one byte."));
}

// What is no picture, or a picture broken off, is told as such: the file named and what is wrong.
TEST(ImageFile, WhatIsWrongIsSaid)
{
    TempFolder t;
    write_image(test_page(40, 50, IMAGE_TYPE_GREY), t / "good.png");
    run(CONVERT + " -size 64x48 plasma:fractal -seed 3 " + t / "good.jpg");
    const auto cut = [&](const std::string& from, const std::string& to) {
        std::ifstream in(t / from, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(t / to, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() / 2));
    };
    cut("good.png", "cut.png");
    cut("good.jpg", "cut.jpg");
    fs::create_directories(t / "folder.png");
    fs::create_directories(t / "folder");
    std::ofstream(t / "empty.png").close();
    std::ofstream(t / "text.png") << "not a picture at all";
    struct Case {
        const char* name;
        std::string said;
    } cases[] = {
        {"folder.png", " is a folder, not a picture"},
        {"folder", " is a folder, not a picture"},
        {"empty.png", " is empty: it holds no picture"},
        {"cut.png", " is cut short: the file ends before its picture does"},
        {"cut.jpg", " is cut short: the file ends before its picture does"},
        {"text.png", " is no PNG picture: it does not begin as one"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(thrown<common::KitError>([&] { read_image(t / c.name); }), t / c.name + c.said) << c.name;
}

// Ink drawn in the alpha channel alone (a screenshot's, an exported figure's) on a ground of
// transparent black reads as black on white, in every format that holds an alpha channel.
TEST(ImageFile, ATransparentGroundIsWhitePaper)
{
    TempFolder t;
    const std::string draw = " -size 40x20 xc:none -fill black -draw \"rectangle 10,5 29,14\" ";
    run(CONVERT + draw + "-define png:color-type=4 " + t / "grey-alpha.png");
    run(CONVERT + draw + "PNG32:" + t / "rgba.png");
    run(CONVERT + draw + "-alpha on -depth 8 " + t / "grey-alpha.tif");
    run(CONVERT + draw + "-alpha on -depth 8 -type TrueColorAlpha " + t / "rgba.tif");
    for (const char* name : {"grey-alpha.png", "rgba.png", "grey-alpha.tif", "rgba.tif"}) {
        ASSERT_TRUE(contains(run("identify -format '%A' " + t / name), "True")) << name << ": no alpha channel made";
        BasicImage image;
        ASSERT_EQ(any_failure([&] { image = read_image(t / name); }), "") << name;
        const auto grey = [&](int x, int y) {
            const unsigned v = image.get_pixel(x, y);
            return image.type() == IMAGE_TYPE_RGB ? int(v & 0xFF) : int(v);
        };
        EXPECT_EQ(grey(2, 2), 255) << name << ": the transparent ground";
        EXPECT_EQ(grey(20, 10), 0) << name << ": the ink";
    }
}

// Every page of a TIFF is read, each alone; a page past the last is refused.
TEST(ImageFile, EveryPageOfATiff)
{
    TempFolder t;
    run(CONVERT + " -size 30x10 xc:white xc:gray50 -size 20x12 xc:black " + t / "three.tif");
    ASSERT_TRUE(contains(run("tiffinfo " + t / "three.tif"), "TIFF directory 2"));
    EXPECT_EQ(image_file_pages(t / "three.tif"), 3);
    const int expected[][3] = {{30, 10, 255}, {30, 10, 127}, {20, 12, 0}};
    for (int page = 0; page < 3; ++page) {
        const BasicImage image = read_image(t / "three.tif", page);
        EXPECT_EQ(image.width(), expected[page][0]) << page;
        EXPECT_EQ(image.height(), expected[page][1]) << page;
        EXPECT_NEAR(int(image.get_pixel(1, 1) & 0xFF), expected[page][2], 1) << page;
    }
    EXPECT_EQ(thrown<common::KitError>([&] { read_image(t / "three.tif", 3); }), t / "three.tif" + " has no page 4");
    write_image(test_page(4, 9, IMAGE_TYPE_GREY), t / "one.png");
    EXPECT_EQ(image_file_pages(t / "one.png"), 1);
    EXPECT_EQ(thrown<common::KitError>([&] { read_image(t / "one.png", 1); }),
              t / "one.png" + " holds one picture: there is no page 2");
}

TEST(ImageFile, SampleFilesH4AndS4)
{
    TempFolder t;
    // Two 12 x 2 images: rows of one byte, columns 8..11 stay white.
    std::ofstream(t / "a.h4", std::ios::binary) << "  H4 2 12 2\n" << std::string("\xF0\x0F\x81\x00", 4);
    auto images = read_h4(t / "a.h4");
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].get_nth_line(0)[0], 0xF0);
    EXPECT_EQ(images[1].get_nth_line(0)[0], 0x81);
    EXPECT_EQ(images[0].nb_black_pixels(), 8);
    EXPECT_EQ(images[1].x_resolution(), 300);

    std::string s4 = std::string("\x00\x02", 2) + std::string("\x00\x10\x00\x01", 4) + "\xAA\x55" +
                     std::string("\x00\x08\xFF\xFF", 4);
    std::ofstream(t / "a.s4", std::ios::binary) << s4;
    auto s = read_s4(t / "a.s4");
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].width(), 16);
    EXPECT_EQ(s[0].get_nth_line(0)[1], 0x55);
    EXPECT_EQ(s[1].height(), 0);
    std::ofstream(t / "b.s4", std::ios::binary) << std::string("\x80\x00", 2);
    EXPECT_TRUE(read_s4(t / "b.s4").empty());

    struct Case {
        std::string name, bytes;
    } bad[] = {{"x.h4", "H5 1 8 1\n\x01"},
               {"cut.h4", "H4 3 16 4\n\x01\x02"},
               {"many.h4", "H4 999999999 0 0\n"},
               {"wide.h4", "H4 1 1234567890 1\n"},
               {"cut.s4", std::string("\x00\x01\x00\x20\x00\x04\x01", 7)},
               {"many.s4", std::string("\x7F\xFF", 2) + std::string(4 * 20, '\0')}};
    for (const auto& c : bad) {
        std::ofstream(t / c.name, std::ios::binary) << c.bytes;
        const bool h4 = c.name.ends_with(".h4");
        EXPECT_FALSE(any_failure([&] { h4 ? read_h4(t / c.name) : read_s4(t / c.name); }).empty()) << c.name;
    }
    EXPECT_EQ(thrown<common::KitError>([&] { read_h4(t / "x.h4"); }), std::string("error, not a H4 file"));
}

} // namespace

namespace {

// A grey PNG of the given size whose picture data is `rows` (each row its filter byte and pixels)
// compressed whole at zlib's `level`, with every chunk's CRC right.
std::string grey_png(uint32_t w, uint32_t h, const std::string& rows, int level = 9)
{
    auto be32 = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16 & 255), char(v >> 8 & 255), char(v & 255)};
    };
    auto chunk = [&](const std::string& type, const std::string& data) {
        const std::string body = type + data;
        return be32(uint32_t(data.size())) + body +
               be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    };
    uLongf size = compressBound(uLong(rows.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(rows.data()),
              uLong(rows.size()), level);
    packed.resize(size);
    const std::string header = be32(w) + be32(h) + std::string{8, 0, 0, 0, 0}; // 8-bit grey
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) + chunk("IEND", "");
}

} // namespace

TEST(ImageFile, PngDataIsInflatedWithinThePicturesSize)
{
    TempFolder t;
    std::string rows;
    for (int y = 0; y < 3; ++y)
        rows += std::string(1, '\0') + std::string{char(10 * y), char(100), char(250), char(7)};
    struct Case {
        const char* what;
        uint32_t w, h;
        std::string rows;
        bool read;
    } cases[] = {
        {"rows as declared", 4, 3, rows, true},
        {"one row short", 4, 3, rows.substr(0, 10), false},
        {"ten megabytes behind a 4 x 3 header", 4, 3, rows + std::string(10u << 20, '\0'), false},
        {"a row more than declared", 4, 2, rows, false},
    };
    for (const Case& c : cases) {
        const std::string path = t / "p.png";
        std::ofstream(path, std::ios::binary) << grey_png(c.w, c.h, c.rows);
        if (!c.read) {
            EXPECT_FALSE(any_failure([&] { read_image(path); }).empty()) << c.what;
            continue;
        }
        BasicImage image;
        ASSERT_TRUE(any_failure([&] { image = read_image(path); }).empty()) << c.what;
        ASSERT_EQ(image.width(), int(c.w)) << c.what;
        ASSERT_EQ(image.height(), int(c.h)) << c.what;
        for (uint32_t y = 0; y < c.h; ++y)
            for (uint32_t x = 0; x < c.w; ++x)
                EXPECT_EQ(image.get_pixel(int(x), int(y)), uint8_t(rows[y * 5 + 1 + x])) << c.what << " " << x << "," << y;
    }
}

// Pages of every kind of deflate block (stored at level 0, fixed and dynamic codes, long and
// short matches) read back to the very pixels zlib packed, the data's check judged.
TEST(ImageFile, PngDataOfEveryBlockKindReadsBackExactly)
{
    TempFolder t;
    struct Case {
        const char* what;
        uint32_t w, h;
        int level;
        bool damaged;
    } cases[] = {
        {"stored blocks", 301, 97, 0, false},  {"fast codes", 640, 480, 1, false},
        {"best codes", 1700, 2200, 9, false}, {"one pixel", 1, 1, 6, false},
        {"a damaged data check", 64, 32, 6, true},
    };
    uint32_t seed = 12345;
    for (const Case& c : cases) {
        std::string rows;
        for (uint32_t y = 0; y < c.h; ++y) {
            rows += '\0';
            for (uint32_t x = 0; x < c.w; ++x) {
                seed = seed * 1103515245u + 12345u;
                // Paper with strokes and noise: runs for the matches, noise for the literals.
                rows += char((x / 7 + y / 5) % 3 == 0 ? 30 + (seed >> 28) : 250 - (seed >> 29));
            }
        }
        std::string png = grey_png(c.w, c.h, rows, c.level);
        if (c.damaged) {
            // The last byte of the data's Adler-32, with the chunk's CRC made right again.
            const size_t iend = png.size() - 12, data_end = iend - 4;
            png[data_end - 1] = char(png[data_end - 1] ^ 0x5A);
            const size_t idat = png.find("IDAT");
            const uint32_t crc = uint32_t(
                crc32(0, reinterpret_cast<const Bytef*>(png.data() + idat), uInt(data_end - idat)));
            for (int k = 0; k < 4; ++k)
                png[data_end + size_t(k)] = char(crc >> (24 - 8 * k));
        }
        const std::string path = t / "p.png";
        std::ofstream(path, std::ios::binary) << png;
        if (c.damaged) {
            EXPECT_FALSE(any_failure([&] { read_image(path); }).empty()) << c.what;
            continue;
        }
        BasicImage image;
        ASSERT_TRUE(any_failure([&] { image = read_image(path); }).empty()) << c.what;
        ASSERT_EQ(image.width(), int(c.w)) << c.what;
        ASSERT_EQ(image.height(), int(c.h)) << c.what;
        size_t wrong = 0;
        for (uint32_t y = 0; y < c.h; ++y)
            for (uint32_t x = 0; x < c.w; ++x)
                wrong += image.get_pixel(int(x), int(y)) != uint8_t(rows[y * (c.w + 1) + 1 + x]);
        EXPECT_EQ(wrong, 0u) << c.what;
    }
}

// libtiff is loaded by the first TIFF file, not with the program: a program reading PNG, JPEG
// and netpbm pictures never has it mapped. Checked in a fresh process (the tests before this
// one in the same run have read TIFF files): 0 when it holds, else the step that failed.
int tiff_loading_step()
{
    TempFolder t;
    const BasicImage page = test_page(40, 48, IMAGE_TYPE_BINARY);
    write_image(page, t / "page.png");
    read_image(t / "page.png");
    if (dlopen(QUNE_TIFF_LIBRARY, RTLD_LAZY | RTLD_NOLOAD))
        return 1;
    write_image(page, t / "page.tif");
    const BasicImage back = read_image(t / "page.tif");
    if (back.width() != page.width() || back.height() != page.height() ||
        std::memcmp(back.image(), page.image(), size_t(page.buffer_size())) != 0)
        return 2;
    return dlopen(QUNE_TIFF_LIBRARY, RTLD_LAZY | RTLD_NOLOAD) ? 0 : 3;
}

TEST(ImageFile, TiffLibraryLoadedOnlyByTheFirstTiffFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(tiff_loading_step()), testing::ExitedWithCode(0), "")
        << "1: loaded before any TIFF file, 2: the TIFF file read back wrong, 3: not loaded by it";
}
