#include "ocr_pages.h"

#include "page_texts.h"

#include "image/font_face.h"
#include "base/Utf8.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <jpeglib.h>
#include <lodepng.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>

namespace ocrpages {

namespace {

constexpr int DPI = 300;
constexpr int WIDTH = 1748, HEIGHT = 2480; // A5 at 300 dpi
constexpr int MARGIN = 160, GUTTER = 90;
constexpr double LEADING = 1.3;            // line pitch over the type size
constexpr int INK = 24, PAPER = 250;       // grey of printed ink and of the paper
constexpr int JPEG_QUALITY = 40;
constexpr double BLUR_SIGMA = 1.4;
constexpr double NOISE_SIGMA = 26;
constexpr double SPECK_DENSITY = 0.0004;
constexpr double SKEW_DEGREES = 3;
constexpr double PI = 3.14159265358979323846;

const std::string DEJAVU = "/usr/share/fonts/truetype/dejavu/";
const std::string LIBERATION = "/usr/share/fonts/truetype/liberation/";
const std::string GENTIUM = "/usr/share/fonts/truetype/gentium-basic/";
const std::string OPEN_SANS = "/usr/share/fonts/truetype/open-sans/";

std::u32string decode(const std::string& s)
{
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const auto c = uint8_t(s[i]);
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        char32_t u = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
        for (int k = 1; k <= extra && i + size_t(k) < s.size(); ++k)
            u = (u << 6) | (uint8_t(s[i + size_t(k)]) & 0x3F);
        out += u;
        i += size_t(extra) + 1;
    }
    return out;
}

std::string encode(const std::u32string& s)
{
    std::string out;
    for (char32_t u : s)
        common::append_utf8(u, out);
    return out;
}

struct Font {
    common::FontFace file;
    FT_Face face;
    Font(const std::string& path, double points) : file(path), face(file.face())
    {
        if (FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(points * 64)), DPI, DPI))
            throw std::runtime_error("cannot size the font " + path);
    }
    // Advance in 26.6 pixels.
    long advance(char32_t c) const
    {
        if (FT_Load_Char(face, FT_ULong(c), FT_LOAD_DEFAULT))
            return 0;
        return face->glyph->advance.x;
    }
};

// Deterministic normal deviates (the library's distributions differ between implementations).
struct Random {
    std::mt19937 engine;
    explicit Random(unsigned seed) : engine(seed) {}
    double uniform() { return (double(engine()) + 0.5) / 4294967296.0; }
    double normal() { return std::sqrt(-2 * std::log(uniform())) * std::cos(2 * PI * uniform()); }
};

using Line = std::u32string;

std::vector<Line> set_lines(const Font& font, const std::u32string& text, long width26)
{
    std::vector<std::u32string> words;
    std::u32string w;
    for (char32_t c : text) {
        if (c == U' ') {
            if (!w.empty())
                words.push_back(w), w.clear();
        } else {
            w += c;
        }
    }
    if (!w.empty())
        words.push_back(w);
    const long space = font.advance(U' ');
    std::vector<Line> lines;
    Line line;
    long used = 0;
    for (const auto& word : words) {
        long ww = 0;
        for (char32_t c : word)
            ww += font.advance(c);
        if (!line.empty() && used + space + ww > width26) {
            lines.push_back(line);
            line.clear();
            used = 0;
        }
        if (!line.empty())
            line += U' ', used += space;
        line += word;
        used += ww;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

void draw_line(const Font& font, const Line& line, int x, int baseline, std::vector<uint8_t>& ink)
{
    long pen = long(x) * 64;
    for (char32_t c : line) {
        if (FT_Load_Char(font.face, FT_ULong(c), FT_LOAD_RENDER))
            continue;
        const FT_GlyphSlot g = font.face->glyph;
        const int left = int(pen >> 6) + g->bitmap_left, top = baseline - g->bitmap_top;
        for (int r = 0; r < int(g->bitmap.rows); ++r)
            for (int col = 0; col < int(g->bitmap.width); ++col) {
                const int px = left + col, py = top + r;
                if (px < 0 || py < 0 || px >= WIDTH || py >= HEIGHT)
                    continue;
                uint8_t& v = ink[size_t(py) * WIDTH + size_t(px)];
                v = std::max(v, g->bitmap.buffer[r * g->bitmap.pitch + col]);
            }
        pen += g->advance.x;
    }
}

void rotate(Page& page, double degrees)
{
    const double a = degrees * PI / 180, c = std::cos(a), s = std::sin(a);
    const double cx = page.width / 2.0, cy = page.height / 2.0;
    std::vector<uint8_t> out(page.grey.size(), PAPER);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            // The source of (x, y): turned back by the angle (counter-clockwise on the page is
            // clockwise in rows that grow downwards).
            const double dx = x - cx, dy = y - cy;
            const double sx = cx + c * dx - s * dy, sy = cy + s * dx + c * dy;
            const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
            if (x0 < 0 || y0 < 0 || x0 + 1 >= page.width || y0 + 1 >= page.height)
                continue;
            const double fx = sx - x0, fy = sy - y0;
            auto at = [&](int xx, int yy) { return double(page.grey[size_t(yy) * size_t(page.width) + size_t(xx)]); };
            const double v = (1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x0 + 1, y0)) +
                             fy * ((1 - fx) * at(x0, y0 + 1) + fx * at(x0 + 1, y0 + 1));
            out[size_t(y) * size_t(page.width) + size_t(x)] = uint8_t(std::lround(v));
        }
    page.grey.swap(out);
}

void blur(Page& page, double sigma)
{
    const int radius = int(std::ceil(3 * sigma));
    std::vector<double> k(size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += k[size_t(i + radius)] = std::exp(-0.5 * i * i / (sigma * sigma));
    for (double& v : k)
        v /= sum;
    const int W = page.width, H = page.height;
    std::vector<double> tmp(size_t(W) * size_t(H));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            double v = 0;
            for (int i = -radius; i <= radius; ++i)
                v += k[size_t(i + radius)] * page.grey[size_t(y) * size_t(W) + size_t(std::clamp(x + i, 0, W - 1))];
            tmp[size_t(y) * size_t(W) + size_t(x)] = v;
        }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            double v = 0;
            for (int i = -radius; i <= radius; ++i)
                v += k[size_t(i + radius)] * tmp[size_t(std::clamp(y + i, 0, H - 1)) * size_t(W) + size_t(x)];
            page.grey[size_t(y) * size_t(W) + size_t(x)] = uint8_t(std::clamp(std::lround(v), 0L, 255L));
        }
}

void add_noise(Page& page, unsigned seed)
{
    Random r(seed);
    for (uint8_t& v : page.grey)
        v = uint8_t(std::clamp(std::lround(v + NOISE_SIGMA * r.normal()), 0L, 255L));
    const auto specks = size_t(double(page.grey.size()) * SPECK_DENSITY);
    for (size_t i = 0; i < specks; ++i) {
        const int x = int(r.uniform() * (page.width - 2)), y = int(r.uniform() * (page.height - 2));
        const int size = 1 + int(r.uniform() * 2);
        for (int dy = 0; dy < size; ++dy)
            for (int dx = 0; dx < size; ++dx)
                page.grey[size_t(y + dy) * size_t(page.width) + size_t(x + dx)] = uint8_t(INK + 30);
    }
}

// Light that falls off across the page from a lamp near its top left corner.
void light_unevenly(Page& page)
{
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            const double u = double(x) / page.width, v = double(y) / page.height;
            const double light = 1.0 - 0.38 * (0.55 * u + 0.45 * v) - 0.12 * std::exp(-((u - 0.8) * (u - 0.8) + (v - 0.75) * (v - 0.75)) / 0.02);
            uint8_t& p = page.grey[size_t(y) * size_t(page.width) + size_t(x)];
            p = uint8_t(std::clamp(std::lround(p * light + 8 * (1 - light)), 0L, 255L));
        }
}

void write_png(const std::string& path, const Page& page)
{
    if (lodepng_encode_file(path.c_str(), page.grey.data(), unsigned(page.width), unsigned(page.height), LCT_GREY, 8))
        throw std::runtime_error("cannot write " + path);
}

// The page as a JPEG file at the set's quality, in memory.
std::vector<uint8_t> encode_jpeg(const Page& page)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &bytes, &size);
    c.image_width = JDIMENSION(page.width);
    c.image_height = JDIMENSION(page.height);
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, JPEG_QUALITY, TRUE);
    c.density_unit = 1; // dots per inch
    c.X_density = c.Y_density = UINT16(page.dpi);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(page.grey.data()) + size_t(c.next_scanline) * size_t(page.width);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> out(bytes, bytes + size);
    std::free(bytes);
    return out;
}

// The grey pixels of a JPEG file made by encode_jpeg.
std::vector<uint8_t> decode_jpeg(const std::vector<uint8_t>& file, const Page& page)
{
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), (unsigned long)file.size());
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&d);
    if (int(d.output_width) != page.width || int(d.output_height) != page.height || d.output_components != 1) {
        jpeg_destroy_decompress(&d);
        throw std::runtime_error("the JPEG page does not read back at its size");
    }
    std::vector<uint8_t> grey(page.grey.size());
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = grey.data() + size_t(d.output_scanline) * size_t(page.width);
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return grey;
}

void write_jpeg(const std::string& path, const Page& page)
{
    const std::vector<uint8_t> bytes = encode_jpeg(page);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + path);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !written)
        throw std::runtime_error("cannot write " + path);
}

} // namespace

const char* name(Family f)
{
    switch (f) {
    case Family::Serif: return "serif";
    case Family::Sans: return "sans";
    case Family::Mono: return "mono";
    }
    return "?";
}

const char* name(Look l)
{
    switch (l) {
    case Look::Clean: return "clean";
    case Look::Skewed: return "skewed";
    case Look::Blurred: return "blurred";
    case Look::Noisy: return "noisy";
    case Look::Jpeg: return "jpeg40";
    case Look::Uneven: return "uneven";
    }
    return "?";
}

const char* name(Style s)
{
    switch (s) {
    case Style::Regular: return "regular";
    case Style::Bold: return "bold";
    case Style::Italic: return "italic";
    }
    return "?";
}

std::vector<std::string> seen_fonts(Family f)
{
    switch (f) {
    case Family::Serif: return {LIBERATION + "LiberationSerif-Regular.ttf", DEJAVU + "DejaVuSerif.ttf"};
    case Family::Sans: return {DEJAVU + "DejaVuSans.ttf", LIBERATION + "LiberationSans-Regular.ttf"};
    case Family::Mono: return {LIBERATION + "LiberationMono-Regular.ttf", DEJAVU + "DejaVuSansMono.ttf"};
    }
    return {};
}

std::vector<std::string> held_out_fonts(Family f)
{
    switch (f) {
    case Family::Serif: return {GENTIUM + "GenBasR.ttf"};
    case Family::Sans: return {OPEN_SANS + "OpenSans-Regular.ttf"};
    case Family::Mono: return {"/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyrecursor-regular.otf"};
    }
    return {};
}

std::vector<std::string> styled_fonts(Family f, Style s, bool held_out)
{
    const bool bold = s == Style::Bold;
    if (s == Style::Regular)
        return held_out ? held_out_fonts(f) : seen_fonts(f);
    switch (f) {
    case Family::Serif:
        if (held_out)
            return {GENTIUM + (bold ? "GenBasB.ttf" : "GenBasI.ttf")};
        return {LIBERATION + (bold ? "LiberationSerif-Bold.ttf" : "LiberationSerif-Italic.ttf"),
                DEJAVU + (bold ? "DejaVuSerif-Bold.ttf" : "DejaVuSerif-Italic.ttf")};
    case Family::Sans:
        if (held_out)
            return {OPEN_SANS + (bold ? "OpenSans-Bold.ttf" : "OpenSans-Italic.ttf")};
        return {DEJAVU + (bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans-Oblique.ttf"),
                LIBERATION + (bold ? "LiberationSans-Bold.ttf" : "LiberationSans-Italic.ttf")};
    case Family::Mono: break;
    }
    return {};
}

std::vector<Spec> styled_set()
{
    const char* languages[] = {"eng", "fra", "deu"};
    const double sizes[] = {10, 12};
    std::vector<Spec> set;
    int n = 0;
    for (Style style : {Style::Bold, Style::Italic})
        for (Family family : {Family::Serif, Family::Sans})
            for (bool held_out : {false, true})
                for (const std::string& font : styled_fonts(family, style, held_out)) {
                    Spec s;
                    s.language = languages[n % 3];
                    s.family = family;
                    s.style = style;
                    s.font = font;
                    s.held_out = held_out;
                    s.points = sizes[(n / 3) % 2];
                    s.seed = unsigned(2000 + n);
                    const std::string face = font.substr(font.rfind('/') + 1, font.rfind('.') - font.rfind('/') - 1);
                    char stem[128];
                    std::snprintf(stem, sizeof stem, "%s-%s-%s-%gpt%s", name(style), s.language.c_str(), face.c_str(),
                                  s.points, held_out ? "-unseen" : "");
                    s.name = stem;
                    set.push_back(s);
                    ++n;
                }
    return set;
}

std::vector<Spec> page_set()
{
    const Look looks[] = {Look::Clean, Look::Skewed, Look::Blurred, Look::Noisy, Look::Jpeg, Look::Uneven};
    const char* languages[] = {"eng", "fra", "deu"};
    const Family families[] = {Family::Serif, Family::Sans, Family::Mono};
    const double sizes[] = {8, 10, 12, 14};
    std::vector<Spec> set;
    for (int l = 0; l < 6; ++l)
        for (int g = 0; g < 3; ++g) {
            Spec s;
            s.language = languages[g];
            s.look = looks[l];
            s.family = families[(l + g) % 3];
            s.points = sizes[(l * 3 + g) % 4];
            s.columns = 1 + (l + 2 * g) % 2;
            s.held_out = (l + g) % 3 == 2 - (l % 2); // every look and language keeps some unseen fonts
            const auto fonts = s.held_out ? held_out_fonts(s.family) : seen_fonts(s.family);
            s.font = fonts[size_t(l + g) % fonts.size()];
            s.angle = s.look == Look::Skewed ? (g % 2 ? -SKEW_DEGREES : SKEW_DEGREES) : 0;
            s.seed = unsigned(1000 + 10 * l + g);
            char stem[96];
            std::snprintf(stem, sizeof stem, "%s-%s-%s-%gpt-%dcol%s", name(s.look), s.language.c_str(), name(s.family),
                          s.points, s.columns, s.held_out ? "-unseen" : "");
            s.name = stem;
            set.push_back(s);
        }
    return set;
}

std::vector<Spec> script_page_set()
{
    struct Row {
        const char* language;
        Family family;
        const char* font;
        bool held_out;
        double points;
    };
    const Row rows[] = {
        {"ell", Family::Serif, "/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf", false, 11},
        {"ell", Family::Sans, "/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf", true, 12},
        {"rus", Family::Sans, "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf", false, 11},
        {"rus", Family::Serif, "/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf", true, 12},
        {"ell", Family::Sans, "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf", true, 10},
        {"rus", Family::Sans, "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf", true, 10},
    };
    std::vector<Spec> set;
    for (const Row& r : rows) {
        Spec s;
        s.language = r.language;
        s.family = r.family;
        s.font = r.font;
        s.held_out = r.held_out;
        s.points = r.points;
        s.seed = unsigned(2000 + set.size());
        char stem[96];
        std::snprintf(stem, sizeof stem, "clean-%s-%s-%gpt-1col%s", r.language, name(r.family), r.points,
                      r.held_out ? "-unseen" : "");
        s.name = stem;
        set.push_back(s);
    }
    return set;
}

Page render(const Spec& spec)
{
    const Font font(spec.font, spec.points);
    const std::string text = spec.language == "fra"   ? FRENCH_TEXT
                             : spec.language == "deu" ? GERMAN_TEXT
                             : spec.language == "ell" ? GREEK_TEXT
                             : spec.language == "rus" ? RUSSIAN_TEXT
                                                      : ENGLISH_TEXT;
    const int column_width = (WIDTH - 2 * MARGIN - (spec.columns - 1) * GUTTER) / spec.columns;
    const std::vector<Line> lines = set_lines(font, decode(text), long(column_width) * 64);
    const int pitch = int(std::lround(spec.points * DPI / 72.0 * LEADING));
    const int ascent = int(std::lround(spec.points * DPI / 72.0 * 0.8));
    const size_t per_column = (lines.size() + size_t(spec.columns) - 1) / size_t(spec.columns);

    Page page;
    page.width = WIDTH, page.height = HEIGHT, page.dpi = DPI;
    std::vector<uint8_t> ink(size_t(WIDTH) * HEIGHT, 0);
    for (size_t i = 0; i < lines.size(); ++i) {
        const int column = int(i / per_column), row = int(i % per_column);
        const int baseline = MARGIN + ascent + row * pitch;
        if (baseline + pitch > HEIGHT - MARGIN)
            throw std::runtime_error("the text of " + spec.name + " does not fit its page");
        draw_line(font, lines[i], MARGIN + column * (column_width + GUTTER), baseline, ink);
        page.truth += encode(lines[i]) + "\n";
    }
    page.grey.resize(ink.size());
    for (size_t i = 0; i < ink.size(); ++i)
        page.grey[i] = uint8_t(PAPER - (PAPER - INK) * ink[i] / 255);

    switch (spec.look) {
    case Look::Clean:
    case Look::Jpeg: break;
    case Look::Skewed: rotate(page, spec.angle); break;
    case Look::Blurred: blur(page, BLUR_SIGMA); break;
    case Look::Noisy: add_noise(page, spec.seed); break;
    case Look::Uneven: light_unevenly(page); break;
    }
    return page;
}

std::string write_picture(const Spec& spec, const Page& page, const std::string& folder)
{
    const std::string path = folder + "/" + spec.name + (spec.look == Look::Jpeg ? ".jpg" : ".png");
    if (spec.look == Look::Jpeg)
        write_jpeg(path, page);
    else
        write_png(path, page);
    return path;
}

Page as_read(const Spec& spec, const Page& page)
{
    if (spec.look != Look::Jpeg)
        return page;
    Page read = page;
    read.grey = decode_jpeg(encode_jpeg(page), page);
    return read;
}

} // namespace ocrpages
