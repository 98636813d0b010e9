#include "bilevel.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace jbig2test {

bool Bitmap::samePixels(const Bitmap& o) const
{
    if (width != o.width || height != o.height)
        return false;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if (get(x, y) != o.get(x, y))
                return false;
    return true;
}

uint64_t Bitmap::blackCount() const
{
    uint64_t n = 0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            n += get(x, y);
    return n;
}

static bool readToken(std::istream& in, std::string& token)
{
    token.clear();
    int c;
    while ((c = in.get()) != EOF) {
        if (c == '#') {
            while ((c = in.get()) != EOF && c != '\n') {
            }
            continue;
        }
        if (isspace(c)) {
            if (!token.empty())
                return true;
            continue;
        }
        token.push_back(char(c));
    }
    return !token.empty();
}

Bitmap readPbm(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic, w, h, maxval;
    if (!readToken(in, magic) || (magic != "P4" && magic != "P5") || !readToken(in, w) || !readToken(in, h))
        return {};
    Bitmap b(uint32_t(std::stoul(w)), uint32_t(std::stoul(h)));
    if (magic == "P5") {
        if (!readToken(in, maxval) || maxval != "255")
            return {};
        std::vector<uint8_t> grey(size_t(b.width) * b.height);
        in.read(reinterpret_cast<char*>(grey.data()), std::streamsize(grey.size()));
        if (size_t(in.gcount()) != grey.size())
            return {};
        for (uint32_t y = 0; y < b.height; ++y)
            for (uint32_t x = 0; x < b.width; ++x)
                if (grey[size_t(y) * b.width + x] < 128)
                    b.set(x, y);
        return b;
    }
    in.read(reinterpret_cast<char*>(b.bits.data()), std::streamsize(b.bits.size()));
    if (size_t(in.gcount()) != b.bits.size())
        return {};
    return b;
}

void writePbm(const std::filesystem::path& path, const Bitmap& b)
{
    std::ofstream out(path, std::ios::binary);
    out << "P4\n" << b.width << ' ' << b.height << '\n';
    const uint32_t row = (b.width + 7) / 8;
    for (uint32_t y = 0; y < b.height; ++y) {
        std::vector<uint8_t> bytes(b.bits.begin() + std::ptrdiff_t(size_t(y) * b.stride),
                                   b.bits.begin() + std::ptrdiff_t(size_t(y) * b.stride + row));
        if (b.width % 8 && !bytes.empty())
            bytes.back() &= uint8_t(0xFF << (8 - b.width % 8));
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(row));
    }
}

Bitmap renderTextPage(uint32_t width, uint32_t height, uint32_t dpi, double point_size, const std::string& text)
{
    Bitmap page(width, height);
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib))
        return page;
    if (FT_New_Face(lib, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face)) {
        FT_Done_FreeType(lib);
        return page;
    }
    FT_Set_Char_Size(face, 0, FT_F26Dot6(point_size * 64), dpi, dpi);
    const int margin = int(dpi / 8);
    const int line = int(face->size->metrics.height >> 6);
    int pen_x = margin, baseline = margin + line;
    for (char ch : text) {
        if (ch == '\n' || pen_x > int(width) - margin) {
            pen_x = margin;
            baseline += line;
            if (ch == '\n')
                continue;
        }
        if (baseline > int(height) - margin)
            break;
        if (FT_Load_Char(face, FT_ULong(uint8_t(ch)), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME))
            continue;
        const FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& bm = g->bitmap;
        for (unsigned r = 0; r < bm.rows; ++r)
            for (unsigned c = 0; c < bm.width; ++c) {
                if (!(bm.buffer[r * unsigned(bm.pitch) + c / 8] & (0x80 >> (c % 8))))
                    continue;
                const int x = pen_x + g->bitmap_left + int(c), y = baseline - g->bitmap_top + int(r);
                if (x >= 0 && y >= 0 && x < int(width) && y < int(height))
                    page.set(uint32_t(x), uint32_t(y));
            }
        pen_x += int(g->advance.x >> 6);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return page;
}

int run(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::filesystem::path tempDir(const std::string& name)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        return {};
    return pattern;
}

} // namespace jbig2test
