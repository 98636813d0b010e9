#include "page_builder.h"

#include "vek_driver_steps.h"
#include "vek_env.h"
#include "vek_page_records.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <stdexcept>

struct stt_fontmetrics;
extern "C" {
int vek_set_image(stt_infos* env, uint8_t* bitmap, uint64_t width, uint64_t height, uint64_t bytesPerRow);
int vek_set_image_add_color(stt_infos* env, int (*reader)(void*, int, unsigned char*), void* context);
stt_fontmetrics* vek_create_font_metrics();
int vek_load_font_metrics(stt_fontmetrics*, int64_t script, const char* folder, const char* file);
int vek_set_env_font_metrics(stt_infos*, stt_fontmetrics*);
}

namespace pages {

namespace {
const char* file_of(Face f)
{
    switch (f) {
    case Face::Serif: return "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";
    case Face::SerifBold: return "/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf";
    case Face::SerifItalic: return "/usr/share/fonts/truetype/liberation/LiberationSerif-Italic.ttf";
    case Face::Sans: return "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
    case Face::SansBold: return "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf";
    }
    return "";
}
uint16_t style_of(Face f)
{
    return f == Face::SerifBold || f == Face::SansBold ? BLOB_BOLD : f == Face::SerifItalic ? BLOB_ITALIC : 0;
}

// The colour rows of a page, one after the other.
struct Rows {
    const std::vector<uint8_t>* rgb = nullptr;
    int width = 0, height = 0, next = 0;
};
int read_row(void* context, int next, unsigned char* row)
{
    auto* r = static_cast<Rows*>(context);
    r->next = next ? r->next + 1 : 0;
    const int y = std::min(r->next, r->height - 1);
    std::copy_n(r->rgb->data() + size_t(y) * size_t(r->width) * 3, size_t(r->width) * 3, row);
    return 0;
}
} // namespace

struct Builder::Impl {
    FT_Library library = nullptr;
    std::map<Face, FT_Face> faces;
    Rows rows;
    Impl()
    {
        if (FT_Init_FreeType(&library))
            throw std::runtime_error("FreeType");
    }
    ~Impl()
    {
        for (auto& [f, face] : faces)
            FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    FT_Face face(Face f, double points, int dpi)
    {
        FT_Face& face = faces[f];
        if (!face && FT_New_Face(library, file_of(f), 0, &face))
            throw std::runtime_error(file_of(f));
        FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(points * 64)), FT_UInt(dpi), FT_UInt(dpi));
        return face;
    }
};

Builder::Builder(int width, int height, int dpi)
    : impl_(std::make_unique<Impl>()), width_(width), height_(height), dpi_(dpi), bpr_((width + 31) / 32 * 4),
      bits_(size_t(bpr_) * size_t(height)), rgb_(size_t(width) * size_t(height) * 3, 255)
{
}
Builder::~Builder() = default;

bool Builder::glyph_set(char16_t c, Face f) const
{
    FT_Face face = impl_->face(f, 12, dpi_);
    return FT_Get_Char_Index(face, c) != 0;
}

void Builder::band(int x0, int x1, int y0, int y1, Rgb colour)
{
    for (int y = std::max(0, y0); y < std::min(height_, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(width_, x1); ++x) {
            uint8_t* p = &rgb_[(size_t(y) * size_t(width_) + size_t(x)) * 3];
            p[0] = colour.r, p[1] = colour.g, p[2] = colour.b;
        }
}

int Builder::text_zone(int x0, int x1, int y0, int y1)
{
    zones_.push_back({x0, x1, y0, y1, ZONE_TEXT, {}, {}});
    return int(zones_.size()) - 1;
}

// Sets a text from x on the baseline; blobs of its characters into `out`; the x after it.
int Builder::set(int x, int baseline, const std::u16string& text, const Style& style, WordRec* out)
{
    FT_Face face = impl_->face(style.face, style.points, dpi_);
    for (char16_t c : text) {
        if (FT_Load_Char(face, c, FT_LOAD_RENDER))
            continue;
        const FT_GlyphSlot g = face->glyph;
        int x0 = INT_MAX, x1 = INT_MIN, y0 = INT_MAX, y1 = INT_MIN;
        for (unsigned r = 0; r < g->bitmap.rows; ++r)
            for (unsigned col = 0; col < g->bitmap.width; ++col) {
                if (g->bitmap.buffer[r * unsigned(g->bitmap.pitch) + col] < 128)
                    continue;
                const int px = x + g->bitmap_left + int(col), py = baseline - g->bitmap_top + int(r);
                if (px < 0 || py < 0 || px >= width_ || py >= height_)
                    continue;
                bits_[size_t(py) * size_t(bpr_) + size_t(px / 8)] |= uint8_t(0x80 >> (px % 8));
                uint8_t* p = &rgb_[(size_t(py) * size_t(width_) + size_t(px)) * 3];
                p[0] = style.ink.r, p[1] = style.ink.g, p[2] = style.ink.b;
                x0 = std::min(x0, px), x1 = std::max(x1, px + 1), y0 = std::min(y0, py), y1 = std::max(y1, py + 1);
            }
        if (out && x0 < x1)
            out->blobs.push_back({x0, x1, y0, y1, c, style_of(style.face)});
        x += int(g->advance.x >> 6);
    }
    return x;
}

int Builder::measure(const std::u16string& text, const Style& style) const
{
    FT_Face face = impl_->face(style.face, style.points, dpi_);
    int width = 0;
    for (char16_t c : text)
        if (!FT_Load_Char(face, c, FT_LOAD_DEFAULT))
            width += int(face->glyph->advance.x >> 6);
    return width;
}

int Builder::line(int baseline, int x, const std::vector<Word>& words, const Style& style)
{
    LineRec rec;
    rec.zone = int(zones_.size()) - 1;
    const int space = [&] {
        FT_Face face = impl_->face(style.face, style.points, dpi_);
        FT_Load_Char(face, ' ', FT_LOAD_DEFAULT);
        return int(face->glyph->advance.x >> 6);
    }();
    int cursor = x;
    for (const Word& w : words) {
        if (w.x >= 0)
            cursor = w.x;
        if (w.right >= 0) {
            FT_Face face = impl_->face(style.face, style.points, dpi_);
            int width = 0;
            for (char16_t c : w.text)
                if (!FT_Load_Char(face, c, FT_LOAD_DEFAULT))
                    width += int(face->glyph->advance.x >> 6);
            cursor = w.right - width;
        }
        WordRec wr;
        cursor = set(cursor, baseline, w.text, style, &wr) + space;
        if (!wr.blobs.empty())
            rec.words.push_back(std::move(wr));
    }
    lines_.push_back(std::move(rec));
    zones_.back().lines.push_back(int(lines_.size()) - 1);
    return int(lines_.size()) - 1;
}

int Builder::line(int baseline, int x, const std::u16string& text, const Style& style)
{
    std::vector<Word> words;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find(u' ', start), text.size());
        if (end > start)
            words.push_back({text.substr(start, end - start), -1});
        start = end + 1;
    }
    return line(baseline, x, words, style);
}

int Builder::table(int x0, int x1, int y0, int y1, int rows, int cols, const std::vector<std::u16string>& texts,
                   const Style& style, const std::vector<int>& align)
{
    zones_.push_back({x0, x1, y0, y1, ZONE_TABLE, {}, {}});
    const int zone = int(zones_.size()) - 1;
    // The rules, three pixels wide.
    auto rule = [&](int ax0, int ax1, int ay0, int ay1) {
        for (int y = ay0; y < ay1; ++y)
            for (int x = ax0; x < ax1; ++x) {
                bits_[size_t(y) * size_t(bpr_) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
                uint8_t* p = &rgb_[(size_t(y) * size_t(width_) + size_t(x)) * 3];
                p[0] = p[1] = p[2] = 0;
            }
    };
    const int cw = (x1 - x0) / cols, rh = (y1 - y0) / rows;
    for (int r = 0; r <= rows; ++r)
        rule(x0, x0 + cols * cw + 3, y0 + r * rh, y0 + r * rh + 3);
    for (int c = 0; c <= cols; ++c)
        rule(x0 + c * cw, x0 + c * cw + 3, y0, y0 + rows * rh + 3);
    FT_Face face = impl_->face(style.face, style.points, dpi_);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            CellRec cell{x0 + c * cw, x0 + (c + 1) * cw + 3, y0 + r * rh, y0 + (r + 1) * rh + 3, r, c, {}};
            const std::u16string& text = texts[size_t(r * cols + c)];
            int width = 0;
            for (char16_t ch : text)
                if (!FT_Load_Char(face, ch, FT_LOAD_DEFAULT))
                    width += int(face->glyph->advance.x >> 6);
            const int a = align[size_t(c)];
            const int margin = 20;
            const int tx = a == 2 ? cell.x1 - margin - width : a == 4 ? (cell.x0 + cell.x1 - width) / 2 : cell.x0 + margin;
            const int baseline = (cell.y0 + cell.y1) / 2 + int(style.points * dpi_ / 72 / 3);
            zones_.push_back({0, 0, 0, 0, -1, {}, {}}); // a scratch zone for the cell's line
            line(baseline, tx, text, style);
            const int l = zones_.back().lines.back();
            zones_.pop_back();
            lines_[size_t(l)].zone = zone;
            lines_[size_t(l)].cell = int(cells_.size());
            cell.lines.push_back(l);
            cells_.push_back(cell);
            zones_[size_t(zone)].cells.push_back(int(cells_.size()) - 1);
        }
    return zone;
}

void Builder::install(stt_infos* env, bool colour)
{
    vek_set_image(env, bits_.data(), uint64_t(width_), uint64_t(height_), uint64_t(bpr_));
    env->resolution = env->input_resolution = uint16_t(dpi_);
    if (colour) {
        impl_->rows = Rows{&rgb_, width_, height_, 0};
        vek_set_image_add_color(env, read_row, &impl_->rows);
        env->format_colour = 1;
    }
    vek_set_layouts(env);
    vek_ensure_list(env->cells);
    vek_ensure_list(env->squares);
    vek_ensure_list(env->lines);
    vek_ensure_list(env->words);
    vek_ensure_list(env->blobs);
    vek_ensure_list(env->boxes);
    vek_ensure_list(env->barcodes);
    vek_ensure_list(env->cleanups);
    vek_set_env_font_metrics(env, static_cast<stt_fontmetrics*>(shared_font_metrics()));
    // Records.
    std::vector<int> lineIndex(lines_.size(), -1);
    auto make_line = [&](int l, int parent) {
        const LineRec& rec = lines_[size_t(l)];
        const int li = env->lines->insert(-2);
        ::line ln;
        ln.parent = parent;
        ln.in_cell = rec.cell >= 0;
        vek_rect lr{INT16_MAX, INT16_MIN, INT16_MAX, INT16_MIN};
        int previousWord = -1;
        for (const WordRec& w : rec.words) {
            const int wi = env->words->insert(-2);
            word wd;
            wd.line = li;
            vek_rect wr{INT16_MAX, INT16_MIN, INT16_MAX, INT16_MIN};
            int previousBlob = -1;
            for (const Blob& b : w.blobs) {
                const int bi = env->blobs->insert(-2);
                sblob blob;
                blob.rect = {int16_t(b.x0), int16_t(b.x1), int16_t(b.y0), int16_t(b.y1)};
                blob.alternatives[0] = b.code;
                blob.nb_alternatives = 1;
                blob.style = b.style;
                blob.word = wi;
                blob.left_in_word = previousBlob;
                (*env->blobs)[bi] = blob;
                if (previousBlob >= 0)
                    (*env->blobs)[previousBlob].right_in_word = (*env->blobs)[previousBlob].next_in_word = bi;
                else
                    wd.leftmost_blob = wd.first_blob = bi;
                wd.rightmost_blob = bi;
                ++wd.nb_blobs;
                previousBlob = bi;
                wr = {std::min(wr.x0, blob.rect.x0), std::max(wr.x1, blob.rect.x1), std::min(wr.y0, blob.rect.y0),
                      std::max(wr.y1, blob.rect.y1)};
            }
            wd.rect = wr;
            wd.left_in_line = previousWord;
            (*env->words)[wi] = wd;
            if (previousWord >= 0)
                (*env->words)[previousWord].right_in_line = (*env->words)[previousWord].next_in_line = wi;
            else
                ln.first_box = ln.first_word = wi;
            ln.last_box = wi;
            ++ln.nb_items;
            previousWord = wi;
            lr = {std::min(lr.x0, wr.x0), std::max(lr.x1, wr.x1), std::min(lr.y0, wr.y0), std::max(lr.y1, wr.y1)};
        }
        ln.rect = lr;
        ln.height = int16_t(lr.y1 - lr.y0);
        (*env->lines)[li] = ln;
        lineIndex[size_t(l)] = li;
        return li;
    };
    int order = 0;
    for (const ZoneRec& z : zones_) {
        if (z.type < 0)
            continue;
        const int zi = env->zones->insert(-2);
        stt_zone zone;
        zone.rect = {int16_t(z.x0), int16_t(z.x1), int16_t(z.y0), int16_t(z.y1)};
        zone.ext = zone.rect;
        zone.type = int16_t(z.type);
        zone.order = int16_t(order++);
        (*env->zones)[zi] = zone;
        auto chain = [&](const std::vector<int>& lines, int parent) {
            int first = -1, previous = -1;
            for (int l : lines) {
                const int li = make_line(l, parent);
                (*env->lines)[li].prev_in_parent = previous;
                if (previous >= 0)
                    (*env->lines)[previous].next_in_parent = li;
                else
                    first = li;
                previous = li;
            }
            return first;
        };
        if (z.type == ZONE_TEXT) {
            (*env->zones)[zi].first_child = chain(z.lines, zi);
            (*env->zones)[zi].nb_lines = int32_t(z.lines.size());
        } else {
            int previous = -1;
            for (int c : z.cells) {
                const CellRec& rec = cells_[size_t(c)];
                const int ci = env->cells->insert(-2);
                cell cl;
                cl.rect = {int16_t(rec.x0), int16_t(rec.x1), int16_t(rec.y0), int16_t(rec.y1)};
                cl.corners[0] = {cl.rect.x0, cl.rect.y0};
                cl.corners[1] = {cl.rect.x1, cl.rect.y0};
                cl.corners[2] = {cl.rect.x0, cl.rect.y1};
                cl.corners[3] = {cl.rect.x1, cl.rect.y1};
                cl.zone = zi;
                cl.col_first = cl.col_last = rec.col;
                cl.row_first = cl.row_last = rec.row;
                cl.border = 15;
                std::fill(std::begin(cl.border_width), std::end(cl.border_width), uint8_t(3));
                (*env->cells)[ci] = cl;
                (*env->cells)[ci].first_line = chain(rec.lines, ci);
                if (previous >= 0)
                    (*env->cells)[previous].next_in_zone = (*env->cells)[previous].right_in_zone = ci;
                else
                    (*env->zones)[zi].first_child = (*env->zones)[zi].first_child_read = ci;
                previous = ci;
            }
        }
    }
}

void* shared_font_metrics()
{
    static stt_fontmetrics* metrics = [] {
        stt_fontmetrics* m = vek_create_font_metrics();
        if (!m || vek_load_font_metrics(m, 0, KIT_RESOURCES, nullptr) != 0)
            throw std::runtime_error("font metrics");
        return m;
    }();
    return metrics;
}

} // namespace pages
