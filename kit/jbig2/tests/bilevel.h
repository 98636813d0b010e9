// Test-side bilevel pages: one bit a pixel, leftmost pixel in the most significant bit, 1 = black.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace jbig2test {

struct Bitmap {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0; // bytes per row
    std::vector<uint8_t> bits;

    Bitmap() = default;
    Bitmap(uint32_t w, uint32_t h, uint32_t s = 0) : width(w), height(h), stride(s ? s : (w + 7) / 8), bits(size_t(stride) * h) {}

    bool get(uint32_t x, uint32_t y) const { return bits[size_t(y) * stride + x / 8] & (0x80 >> (x % 8)); }
    void set(uint32_t x, uint32_t y, bool black = true)
    {
        uint8_t& b = bits[size_t(y) * stride + x / 8];
        b = black ? uint8_t(b | (0x80 >> (x % 8))) : uint8_t(b & ~(0x80 >> (x % 8)));
    }
    // Same pixels, whatever the strides and padding.
    bool samePixels(const Bitmap& o) const;
    uint64_t blackCount() const;
};

// P4, or P5 with grey below half taken as black; an empty bitmap on failure.
Bitmap readPbm(const std::filesystem::path& path);
void writePbm(const std::filesystem::path& path, const Bitmap& b);

// A page of text in DejaVu Sans at the given resolution, glyphs on whole pixels.
Bitmap renderTextPage(uint32_t width, uint32_t height, uint32_t dpi, double point_size, const std::string& text);

// Runs a command through the shell; returns its exit status.
int run(const std::string& command);

std::filesystem::path tempDir(const std::string& name);

} // namespace jbig2test
