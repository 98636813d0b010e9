// A page with a Code 128 symbol (drawn from zint's modules) and a QR symbol (from qrencode's
// modules) in two barcode zones: segmentation reads both through the kit's barcode engine, bound
// by absolute path from the engine folder the caller sets.
#include "quneocr.h"
#include "segment_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
int vek_set_barcode(stt_infos* env, uint64_t mask);
int vek_set_barcode_framework_dir(stt_infos* env, const char* directory);
int vek_set_zone_sides_sort(stt_infos* env, uint16_t zone);
}

namespace {

constexpr int DPI = 300, WIDTH = 1600, HEIGHT = 900, BYTES_PER_ROW = (WIDTH + 31) / 32 * 4;
constexpr int LINEAR_MODULE = 4, LINEAR_HEIGHT = 200, QR_MODULE = 10, QUIET = 60;
constexpr int ZONE_BARCODE_TYPE = 3;
constexpr uint64_t EVERY_SYMBOLOGY = 0xFFFFFFFFu;
constexpr const char* CODE128_TEXT = "QUNE-128 page 7";
constexpr const char* QR_TEXT = "https://example.org/qune?zone=2";

std::string output_of(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// zint's module row: one hexadecimal digit for four modules, 1 a bar.
std::string code128_modules(const std::string& text)
{
    const std::string dump = output_of("zint -b 20 --dump -d '" + text + "' 2>/dev/null");
    std::string bits;
    for (char c : dump.substr(0, dump.find('\n'))) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            continue;
        const int x = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
        for (int i = 3; i >= 0; --i)
            bits += (x >> i & 1) ? '1' : '0';
    }
    return bits;
}

// qrencode's text form: two characters a module, '#' dark.
std::vector<std::string> qr_modules(const std::string& text)
{
    const std::string dump = output_of("qrencode -t ASCII -m 0 '" + text + "' 2>/dev/null");
    std::vector<std::string> rows;
    for (size_t s = 0; s < dump.size();) {
        size_t e = dump.find('\n', s);
        if (e == std::string::npos)
            e = dump.size();
        if (e > s) {
            std::string row;
            for (size_t k = s; k < e; k += 2)
                row += dump[k] == '#' ? '1' : '0';
            rows.push_back(row);
        }
        s = e + 1;
    }
    return rows;
}

struct Canvas {
    std::vector<uint8_t> bits = std::vector<uint8_t>(size_t(BYTES_PER_ROW) * HEIGHT, 0);
    void fill(int x0, int y0, int w, int h)
    {
        for (int y = y0; y < y0 + h && y < HEIGHT; ++y)
            for (int x = x0; x < x0 + w && x < WIDTH; ++x)
                bits[size_t(y) * BYTES_PER_ROW + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    }
};

void add_zone(stt_infos* env, int x0, int x1, int y0, int y1)
{
    uint16_t z = 0;
    ASSERT_EQ(vek_set_add_zone(env, ZONE_BARCODE_TYPE, 0, &z), 0);
    ASSERT_EQ(vek_set_add_side(env, z, uint64_t(y0), uint64_t(x0), uint64_t(x1)), 0);
    ASSERT_EQ(vek_set_add_side(env, z, uint64_t(y1), uint64_t(x0), uint64_t(x1)), 0);
    ASSERT_EQ(vek_set_zone_sides_sort(env, z), 0);
}

std::u16string widened(const char* text)
{
    std::u16string out;
    for (const char* s = text; *s; ++s)
        out += char16_t(uint8_t(*s));
    return out;
}

bool have_tools() { return std::system("command -v zint >/dev/null && command -v qrencode >/dev/null") == 0; }

TEST(BarcodeZones, Code128AndQrAreReadIntoTheirZones)
{
    if (!have_tools())
        GTEST_SKIP() << "zint or qrencode missing";
    const std::string linear = code128_modules(CODE128_TEXT);
    const std::vector<std::string> qr = qr_modules(QR_TEXT);
    ASSERT_FALSE(linear.empty());
    ASSERT_FALSE(qr.empty());
    Canvas page;
    const int lx = 100, ly = 100;
    for (size_t i = 0; i < linear.size(); ++i)
        if (linear[i] == '1')
            page.fill(lx + int(i) * LINEAR_MODULE, ly, LINEAR_MODULE, LINEAR_HEIGHT);
    const int qx = 700, qy = 380;
    for (size_t r = 0; r < qr.size(); ++r)
        for (size_t c = 0; c < qr[r].size(); ++c)
            if (qr[r][c] == '1')
                page.fill(qx + int(c) * QR_MODULE, qy + int(r) * QR_MODULE, QR_MODULE, QR_MODULE);
    const int linear_width = int(linear.size()) * LINEAR_MODULE, qr_side = int(qr.size()) * QR_MODULE;
    ASSERT_LT(lx + linear_width + QUIET, WIDTH);
    ASSERT_LT(qy + qr_side + QUIET, HEIGHT);

    std::string messages;
    sgpage::Environment env(&messages);
    env.set_page({page.bits.data(), WIDTH, HEIGHT, BYTES_PER_ROW, DPI});
    ASSERT_EQ(vek_set_barcode(env.get(), EVERY_SYMBOLOGY), 0);
    ASSERT_EQ(vek_set_barcode_framework_dir(env.get(), BARCODE_ENGINE_DIR), 0);
    add_zone(env.get(), lx - QUIET, lx + linear_width + QUIET, ly - QUIET, ly + LINEAR_HEIGHT + QUIET);
    add_zone(env.get(), qx - QUIET, qx + qr_side + QUIET, qy - QUIET, qy + qr_side + QUIET);
    sgpage::Found found;
    ASSERT_EQ(env.segment(&found, &messages), 0) << messages;
    ASSERT_EQ(found.barcodes.size(), 2u) << messages;
    std::vector<std::u16string> texts = {found.barcodes[0].text, found.barcodes[1].text};
    std::sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    EXPECT_EQ(texts[0], widened(QR_TEXT));
    EXPECT_EQ(texts[1], widened(CODE128_TEXT));
    // The code's box lies on the page where it was drawn.
    for (const sgpage::Barcode& b : found.barcodes) {
        const bool is_qr = b.text == widened(QR_TEXT);
        const int x0 = is_qr ? qx : lx, y0 = is_qr ? qy : ly;
        EXPECT_NEAR(b.box.x0, x0, QUIET) << (is_qr ? "QR" : "Code 128");
        EXPECT_NEAR(b.box.y0, y0, QUIET) << (is_qr ? "QR" : "Code 128");
    }
}

TEST(BarcodeZones, MissingEngineFolderIsAnError)
{
    std::vector<uint8_t> bits(size_t(BYTES_PER_ROW) * HEIGHT, 0);
    std::string messages;
    sgpage::Environment env(&messages);
    env.set_page({bits.data(), WIDTH, HEIGHT, BYTES_PER_ROW, DPI});
    ASSERT_EQ(vek_set_barcode(env.get(), EVERY_SYMBOLOGY), 0);
    ASSERT_EQ(vek_set_barcode_framework_dir(env.get(), "/nonexistent/qune/barcode"), 0);
    add_zone(env.get(), 10, 300, 10, 300);
    sgpage::Found found;
    EXPECT_NE(env.segment(&found, &messages), 0);
    EXPECT_TRUE(found.barcodes.empty());
}

} // namespace
