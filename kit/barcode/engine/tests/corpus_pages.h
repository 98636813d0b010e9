// The comparison corpus: every symbology from a real encoder (zint, qrencode) at 2, 3 and 4
// pixels per module, turned by quarter turns, slanted up to 10 degrees, blurred and noised,
// thresholded to a one-bit page. Shared by the corpus maker of the benchmarks and by the test
// that holds the engine's readings of these pages.
#pragma once

#include "synth.h"

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace corpus {

struct Symbol {
    const char* name;
    const char* encoder; // zint arguments, or "qr:<qrencode arguments>"
    const char* data;
    int type, checksum;
    const char* zxing; // ZXing's format name, "-" when it has none
    const char* expected;
};

inline const Symbol kSymbols[] = {
    {"ean13", "-b EANX", "400638133393", 1, 0, "EAN-13", "4006381333931"},
    {"ean13", "-b EANX", "590123412345", 1, 0, "EAN-13", "5901234123457"},
    {"ean8", "-b EANX", "9638507", 2, 0, "EAN-8", "96385074"},
    {"upca", "-b UPCA", "03600029145", 7, 0, "UPC-A", "036000291452"},
    {"upce", "-b UPCE", "0425261", 8, 0, "UPC-E", "4252614"},
    {"code128", "-b CODE128", "Qune-128/abc", 16, -1, "Code128", "Qune-128/abc"},
    {"code128", "-b CODE128", "123456789012", 16, -1, "Code128", "123456789012"},
    {"code39", "-b CODE39", "CODE-39 42", 12, -1, "Code39", "CODE-39 42"},
    {"code39ascii", "-b EXCODE39", "Mixed case!", 13, -1, "Code39", "Mixed case!"},
    {"code93", "-b CODE93", "Code93 test", 15, -1, "Code93", "Code93 test"},
    {"i2of5", "-b C25INTER", "12345678", 10, 0, "ITF", "12345678"},
    {"codabar", "-b CODABAR", "A40156B", 9, 0, "Codabar", "A40156B"},
    {"msi", "-b MSI_PLESSEY --vers=1", "80523", 5, -1, "-", "80523"},
    {"postnet", "-b POSTNET", "555551237", 18, -1, "-", "555551237"},
    {"pdf417", "-b PDF417", "PDF417 of the kit, 2026", 17, -1, "PDF417", "PDF417 of the kit, 2026"},
    {"pdf417", "-b PDF417", "0123456789012345678901234567890123456789", 17, -1, "PDF417",
     "0123456789012345678901234567890123456789"},
    {"pdf417", "-b PDF417", "Hello world, a longer line of text for a wider PDF417 symbol 12345", 17, -1, "PDF417",
     "Hello world, a longer line of text for a wider PDF417 symbol 12345"},
    {"pdf417", "-b PDF417", "Invoice 2026-12-17: 00123456789012345 total 42", 17, -1, "PDF417",
     "Invoice 2026-12-17: 00123456789012345 total 42"},
    {"qr_numeric", "qr:-l L", "31415926535897932384", 28, -1, "QRCode", "31415926535897932384"},
    {"qr_alnum", "qr:-l M", "QUNE KIT-41 $%*+./:", 28, -1, "QRCode", "QUNE KIT-41 $%*+./:"},
    {"qr_byte", "qr:-l Q", "bytes: hello, world", 28, -1, "QRCode", "bytes: hello, world"},
    {"qr_byte", "qr:-l H", "https://example.org/qune?id=41&x=y", 28, -1, "QRCode",
     "https://example.org/qune?id=41&x=y"},
    {"qr_kanji", "qr:-k -l H", "漢字テスト", 28, -1, "QRCode", "漢字テスト"},
};

struct Condition {
    const char* name;
    int ppm;
    double degrees, blur, noise;
};

inline const Condition kConditions[] = {
    {"2ppm", 2, 0, 0, 0},           {"3ppm", 3, 0, 0, 0},           {"4ppm", 4, 0, 0, 0},
    {"rot90", 3, 90, 0, 0},         {"rot180", 3, 180, 0, 0},       {"rot270", 2, 270, 0, 0},
    {"slant5", 3, 5, 0, 0},         {"slant10", 3, -10, 0, 0},      {"slant10_4ppm", 4, 10, 0, 0},
    {"blur_noise", 3, 0, 0.8, 0.2}, {"blur_noise_2ppm", 2, 0, 0.6, 0.15},
};

// The page name: symbology, its place in the table counted from 1, condition.
inline std::string stem(size_t symbol, size_t condition)
{
    return std::string(kSymbols[symbol].name) + "_" + std::to_string(symbol + 1) + "_" + kConditions[condition].name;
}

// Draws symbol `symbol` under condition `condition`; `scratch` takes the encoder's file.
inline bool make_page(size_t symbol, size_t condition, const std::filesystem::path& scratch, synth::Bits& page)
{
    const Symbol& s = kSymbols[symbol];
    const Condition& c = kConditions[condition];
    synth::Gray g;
    const std::string enc = s.encoder;
    if (enc.rfind("qr:", 0) == 0) {
        const bool kanji = enc.find("-k") != std::string::npos;
        const std::string text = s.data;
        const std::string data = kanji ? "\"$(printf %s '" + text + "' | iconv -t SJIS)\"" : "'" + text + "'";
        if (!synth::read_qr_ascii(synth::run("qrencode -t ASCII -m 4 " + enc.substr(3) + " " + data), c.ppm, g))
            return false;
    } else {
        const std::string bmp = (scratch / "zint.bmp").string();
        // zint's --scale 1 draws two pixels a module
        const std::string cmd = "zint " + enc + " --scale=" + std::to_string(c.ppm / 2.0) + " -d '" + s.data +
                                "' -o '" + bmp + "' >/dev/null 2>&1";
        const bool drawn = std::system(cmd.c_str()) == 0 && synth::read_bmp(bmp, g);
        std::filesystem::remove(bmp);
        if (!drawn)
            return false;
    }
    g = synth::degrade(g, c.degrees, c.blur, c.noise, unsigned((symbol + 1) * 100 + condition));
    page = synth::threshold(g);
    return true;
}

} // namespace corpus
