// A fixed-pitch font (OCR-A, OCR-B) rendered by FreeType at a given character pitch in pixels:
// anti-aliased grey lines of text, and the 1-bit prototypes of the fixed-pitch reader made from
// its glyphs.
#pragma once

#include "ocr_container.h"

#include <memory>
#include <string>
#include <vector>

namespace common {
class FontFace;
}

namespace resgen
{

// Debian's OCR fonts.
constexpr const char* OCR_A_FONT = "/usr/share/fonts/truetype/ocr-a/OCRA.ttf";
constexpr const char* OCR_B_FONT = "/usr/share/fonts/opentype/ocr-b/OCRB.otf";

// The code under which the reader data holds the vertical bar of its separator sets.
constexpr char16_t READER_BAR = 0x0001;

struct GreyImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels; // 0 black .. 255 white, rows of width bytes
    uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

class FixedPitchFont
{
public:
    // Throws when the font cannot be opened.
    FixedPitchFont(const std::string& path, int pitch);
    ~FixedPitchFont();
    FixedPitchFont(const FixedPitchFont&) = delete;
    FixedPitchFont& operator=(const FixedPitchFont&) = delete;

    int pitch() const { return pitch_; }
    bool has(char16_t c) const;
    // The text on white with `margin` pixels all round, one character every pitch.
    GreyImage line(const std::u16string& text, int margin) const;
    // The prototype of a character: its glyph at this pitch made 1 bit (ink at half coverage),
    // thinned by one pixel so that it lies inside the ink of the printed character whatever the
    // pixel phase, cut to the glyph's ink box. The bar is the font's "|" (or "I").
    bool prototype(char16_t c, CharRecord& out) const;

private:
    struct Glyph {
        int left = 0, top = 0, width = 0, rows = 0;
        std::vector<uint8_t> coverage; // 0 none .. 255 full
    };
    bool render(char16_t c, Glyph& g) const;

    std::unique_ptr<common::FontFace> face_;
    int pitch_;
    int ascent_ = 0, descent_ = 0;
};

// The reader's whole character repertoire: digits, capital and small letters, the umlauts and
// sharp s, the punctuation of its sets, and the bar.
std::u16string readerRepertoire();

// The reader section of a font at a pitch: a prototype of every character of the repertoire
// that the font has.
std::vector<CharRecord> readerPrototypes(const FixedPitchFont& font);

} // namespace resgen
