// Symbols made by real encoders (zint, qrencode), padded, turned, slanted, blurred, noised and
// thresholded, then read through the engine's exported interface: the text must come back.
#include "qunebarcode.h"
#include "synth.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

struct Symbol {
    const char* name;
    const char* encoder; // zint arguments (before -d), or "qr:<qrencode arguments>"
    const char* data;
    int type;
    int checksum; // -1: the type's default
    const char* expected;
};

// What the engine returns: check characters removed as each type's defaults say.
const Symbol kSymbols[] = {
    {"ean13", "-b EANX", "400638133393", 1, 1, "400638133393"},
    {"ean8", "-b EANX", "9638507", 2, 0, "96385074"},
    {"upca", "-b UPCA", "03600029145", 7, -1, "03600029145"},
    {"upce", "-b UPCE", "0425261", 8, 0, "4252614"},
    {"code128", "-b CODE128", "Qune-128/abc", 16, -1, "Qune-128/abc"},
    {"code39", "-b CODE39", "CODE-39 42", 12, -1, "CODE-39 42"},
    {"code39ascii", "-b EXCODE39", "Mixed case!", 13, -1, "Mixed case!"},
    {"code93", "-b CODE93", "Code93 test", 15, -1, "Code93 test"},
    {"i2of5", "-b C25INTER", "12345678", 10, 0, "12345678"},
    {"codabar", "-b CODABAR", "A40156B", 9, 0, "A40156B"},
    {"msi", "-b MSI_PLESSEY --vers=1", "8052", 5, -1, "8052"},
    {"postnet", "-b POSTNET", "555551237", 18, -1, "555551237"},
    {"pdf417", "-b PDF417", "PDF417 of the kit, 2026", 17, -1, "PDF417 of the kit, 2026"},
    {"qr_numeric", "qr:-l L", "31415926535897932384", 28, -1, "31415926535897932384"},
    {"qr_alnum", "qr:-l M", "QUNE KIT-41 $%*+./:", 28, -1, "QUNE KIT-41 $%*+./:"},
    {"qr_byte", "qr:-l Q", "bytes: hello, world", 28, -1, "bytes: hello, world"},
    {"qr_kanji", "qr:-k -l H", "漢字テスト", 28, -1, "漢字テスト"},
};

struct Condition {
    const char* name;
    int ppm; // pixels per module
    double degrees;
    double blur, noise;
};

const Condition kConditions[] = {
    {"2ppm", 2, 0, 0, 0},          {"3ppm_rot90", 3, 90, 0, 0},     {"3ppm_rot180", 3, 180, 0, 0},
    {"4ppm_rot270", 4, 270, 0, 0}, {"3ppm_slant8", 3, 8, 0, 0},     {"3ppm_slant-10", 3, -10, 0, 0},
    {"3ppm_blur_noise", 3, 0, 0.7, 0.15},
};

struct Found {
    std::string text;
    int count = 0;
    bool by_candidate = false; // read inside a bar-suite candidate box
};

int32_t on_result(void* user, const void* text, int32_t length, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    auto* f = static_cast<Found*>(user);
    if (f->count++ == 0)
        f->text.assign(static_cast<const char*>(text), size_t(length));
    return 0;
}

bool tools_present()
{
    return std::system("command -v zint >/dev/null && command -v qrencode >/dev/null && command -v iconv >/dev/null") == 0;
}

// Makes the page of a symbol under a condition.
bool make_page(const Symbol& s, const Condition& c, const std::filesystem::path& dir, synth::Bits& out)
{
    synth::Gray g;
    const std::string enc = s.encoder;
    if (enc.rfind("qr:", 0) == 0) {
        const bool kanji = enc.find("-k") != std::string::npos;
        const std::string data =
            kanji ? "\"$(printf %s '" + std::string(s.data) + "' | iconv -t SJIS)\"" : "'" + std::string(s.data) + "'";
        const std::string text = synth::run("qrencode -t ASCII -m 4 " + enc.substr(3) + " " + data);
        if (!synth::read_qr_ascii(text, c.ppm, g))
            return false;
    } else {
        const std::string bmp = (dir / (std::string(s.name) + ".bmp")).string();
        // zint's --scale 1 draws two pixels a module
        const std::string cmd = "zint " + enc + " --scale=" + std::to_string(c.ppm / 2.0) + " -d '" + s.data +
                                "' -o '" + bmp + "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0 || !synth::read_bmp(bmp, g))
            return false;
    }
    g = synth::degrade(g, c.degrees, c.blur, c.noise, 41);
    out = synth::threshold(g);
    return true;
}

Found read_page(const Symbol& s, const synth::Bits& page, const std::filesystem::path& dir)
{
    Found f;
    dtct_handle* ctx = dtct_initialize();
    dtct_set_diagnostics_folder(ctx, dir.c_str());
    dtct_set_log_filename(ctx, "read.log");
    dtct_set_option(ctx, 5, 5);
    find_ha_barcode_handle* h = find_ha_barcode_handle_new(1);
    find_ha_barcode_set_type(h, 0, s.type);
    if (s.checksum >= 0)
        find_ha_barcode_set_checksum(h, 0, s.checksum, s.checksum);
    find_ha_barcode_set_orientation(h, 0, 15);
    dtct_set_image(ctx, page.bits.data(), page.width, page.height, page.stride, 300);
    dtct_set_barcode_callback(ctx, reinterpret_cast<void*>(on_result));
    dtct_set_handle_barcode_callback(ctx, &f);
    dtct_set_option(ctx, 37, 3);
    dtct_set_option(ctx, 40, 3);
    EXPECT_EQ(dtct_fbc_img_3(ctx, h, nullptr, nullptr), 0);
    find_ha_barcode_handle_destroy(h);
    dtct_destroy_handle(ctx);
    std::ifstream log(dir / "read.log");
    for (std::string line; std::getline(log, line);)
        if (line.rfind("# of candidates read ", 0) == 0 && line.find("read 0,") == std::string::npos)
            f.by_candidate = true;
    return f;
}

TEST(Corpus, EveryEncoderUnderTurnsSlantsBlurAndNoise)
{
    if (!tools_present())
        GTEST_SKIP() << "zint, qrencode or iconv missing";
    const auto dir = std::filesystem::temp_directory_path() / ("qbc_corpus_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // Each symbol under three conditions in turn, so that every condition meets every kind.
    const size_t nc = std::size(kConditions);
    int linear_pages = 0, by_candidate = 0;
    for (size_t i = 0; i < std::size(kSymbols); ++i)
        for (size_t k = 0; k < 3; ++k) {
            const Symbol& s = kSymbols[i];
            const Condition& c = kConditions[(i + 2 * k) % nc];
            const std::string stem = std::string(s.name) + "_" + c.name;
            synth::Bits page;
            ASSERT_TRUE(make_page(s, c, dir, page)) << stem;
            const Found f = read_page(s, page, dir);
            EXPECT_EQ(f.text, s.expected) << stem;
            EXPECT_EQ(f.count, 1) << stem << ": one symbol, one result";
            if (s.type <= 16) {
                ++linear_pages;
                by_candidate += f.by_candidate;
                if (!f.by_candidate)
                    std::printf("not read from a candidate box: %s\n", stem.c_str());
            }
        }
    // The bar suites find the linear symbols; the page scan is only their fallback.
    std::printf("linear pages read from candidate boxes: %d of %d\n", by_candidate, linear_pages);
    EXPECT_GE(by_candidate * 10, linear_pages * 8);
    std::filesystem::remove_all(dir);
}

// The linear finder on its own: the zone is the page, read along one axis through windows
// across it and bars summed over the scan lines that cross the symbol.
TEST(Corpus, LinearFinderReadsEveryLinearEncoderAlongBothAxes)
{
    if (!tools_present())
        GTEST_SKIP() << "zint, qrencode or iconv missing";
    const auto dir = std::filesystem::temp_directory_path() / ("qbc_finder_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const Condition conditions[] = {{"2ppm", 2, 0, 0, 0}, {"3ppm_rot90", 3, 90, 0, 0}, {"4ppm_rot180", 4, 180, 0, 0}};
    for (const Symbol& s : kSymbols) {
        if (s.type > 16 || s.type == 5 || std::string(s.encoder).rfind("qr:", 0) == 0)
            continue;
        for (const Condition& c : conditions) {
            const std::string stem = std::string(s.name) + "_" + c.name;
            synth::Bits page;
            ASSERT_TRUE(make_page(s, c, dir, page)) << stem;
            find_ha_barcode_handle* h = find_ha_barcode_handle_new(1);
            find_ha_barcode_set_type(h, 0, s.type);
            if (s.checksum >= 0)
                find_ha_barcode_set_checksum(h, 0, s.checksum, s.checksum);
            find_ha_idescr* d = find_ha_idescr_new(page.bits.data(), page.width, page.stride, page.height, 300);
            char text[4096] = {};
            const int vertical = c.degrees == 90 || c.degrees == 270;
            EXPECT_EQ(find_ha_oriented_barcode(h, d, text, int32_t(sizeof text), vertical), 0) << stem;
            EXPECT_EQ(std::string(text), s.expected) << stem;
            find_ha_idescr_destroy(d);
            find_ha_barcode_handle_destroy(h);
        }
    }
    std::filesystem::remove_all(dir);
}

} // namespace
