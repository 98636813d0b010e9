#include "segment_pages.h"

#include "quneocr.h"
#include "sg_segment.h"
#include "vek_driver_steps.h"
#include "vek_env.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <tesseract/baseapi.h>
#include <tesseract/publictypes.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <fstream>
#include <map>
#include <random>

extern "C" {
int vek_set_gr_filter(stt_infos* env, uint64_t value);
int vek_set_halftone(stt_infos* env, uint64_t value);
}

namespace sgpage {

namespace {

constexpr double MARGIN = 0.5;        // inches
constexpr double LINE_SPACING = 1.6;  // of the point size
constexpr double PARAGRAPH_SKIP = 0.8; // of the point size
constexpr double POINTS_PER_INCH = 72.0;
constexpr int NO_CHAR = 0;
constexpr int GRAPHICS_FILTER_WITHOUT_RECOGNITION = 1;

const char* const FONTS[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf",
};

const char* const TEXT =
    "Segmentation turns the zones of a page into text lines, words and characters. Every line is cut into "
    "blocks of boxes, every block into blobs, and the blobs of a line are grouped into words wherever the gap "
    "between two of them is wider than the line's own word break. Numbers such as 2048, 365 and 17 are read "
    "the same way as words. A good page reader keeps each line whole, never joins two lines into one, and "
    "finds the skew of the page before it reads anything at all. Quick brown foxes jump over lazy dogs while "
    "the engine measures the pitch of each line and the height of its characters. ";

std::vector<std::string> words_of(const std::string& text)
{
    std::vector<std::string> out;
    std::string w;
    for (char c : text) {
        if (c == ' ') {
            if (!w.empty())
                out.push_back(w), w.clear();
        } else {
            w += c;
        }
    }
    if (!w.empty())
        out.push_back(w);
    return out;
}

struct Faces {
    FT_Library lib{};
    std::map<std::string, FT_Face> faces;
    Faces() { FT_Init_FreeType(&lib); }
    ~Faces()
    {
        for (auto& [p, f] : faces)
            FT_Done_Face(f);
        FT_Done_FreeType(lib);
    }
    FT_Face get(const char* path, double points, int dpi)
    {
        FT_Face& f = faces[path];
        if (!f && FT_New_Face(lib, path, 0, &f))
            f = nullptr;
        if (f)
            FT_Set_Char_Size(f, 0, FT_F26Dot6(points * 64), FT_UInt(dpi), FT_UInt(dpi));
        return f;
    }
};

// The straight page as character labels (index + 1 of each character, 0 paper).
struct Labels {
    int width, height;
    std::vector<int32_t> at;
    int32_t& operator()(int x, int y) { return at[size_t(y) * width + x]; }
    int32_t get(int x, int y) const { return x < 0 || y < 0 || x >= width || y >= height ? NO_CHAR : at[size_t(y) * width + x]; }
};

struct Layout {
    // Per character: its word and line; per word its line.
    std::vector<int> char_word, word_line;
};

int advance(FT_Face f, const std::string& w)
{
    int a = 0;
    for (char c : w)
        if (!FT_Load_Char(f, FT_ULong(uint8_t(c)), FT_LOAD_DEFAULT))
            a += int(f->glyph->advance.x >> 6);
    return a;
}

void set_text(const Options& o, Labels& L, Layout& layout)
{
    Faces faces;
    const std::vector<std::string> words = words_of(TEXT);
    const int x0 = int(MARGIN * o.dpi), x1 = L.width - int(MARGIN * o.dpi), bottom = L.height - int(MARGIN * o.dpi);
    int top = int(MARGIN * o.dpi);
    size_t word = 0;
    int line = 0;
    for (size_t paragraph = 0;; ++paragraph) {
        const double points = o.sizes[paragraph % o.sizes.size()];
        FT_Face f = faces.get(FONTS[paragraph % std::size(FONTS)], points, o.dpi);
        if (!f)
            return;
        const int step = int(std::lround(points * LINE_SPACING * o.dpi / POINTS_PER_INCH));
        const int ascent = int(f->size->metrics.ascender >> 6);
        for (int n = 0; n < 3; ++n) { // three lines a paragraph
            if (top + step > bottom)
                return;
            int pen = x0;
            const int baseline = top + ascent;
            bool any = false;
            while (true) {
                const std::string& w = words[word % words.size()];
                if (pen + advance(f, w) > x1 && pen > x0)
                    break;
                const int word_index = int(layout.word_line.size());
                layout.word_line.push_back(line);
                for (char c : w) {
                    if (FT_Load_Char(f, FT_ULong(uint8_t(c)), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME))
                        continue;
                    const FT_Bitmap& b = f->glyph->bitmap;
                    const int id = int(layout.char_word.size()) + 1;
                    layout.char_word.push_back(word_index);
                    for (unsigned r = 0; r < b.rows; ++r)
                        for (unsigned k = 0; k < b.width; ++k)
                            if (b.buffer[r * size_t(b.pitch) + k / 8] & (0x80 >> (k % 8))) {
                                const int x = pen + f->glyph->bitmap_left + int(k), y = baseline - f->glyph->bitmap_top + int(r);
                                if (x >= 0 && y >= 0 && x < L.width && y < L.height)
                                    L(x, y) = id;
                            }
                    pen += int(f->glyph->advance.x >> 6);
                }
                pen += advance(f, " ");
                ++word;
                any = true;
            }
            if (any)
                ++line;
            top += step;
        }
        top += int(points * PARAGRAPH_SKIP * o.dpi / POINTS_PER_INCH);
    }
}

Labels turn(const Labels& L, double degrees)
{
    if (degrees == 0)
        return L;
    Labels out{L.width, L.height, std::vector<int32_t>(L.at.size(), NO_CHAR)};
    const double a = -degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    const double cx = L.width / 2.0, cy = L.height / 2.0;
    for (int y = 0; y < L.height; ++y)
        for (int x = 0; x < L.width; ++x) {
            // The source pixel that lands here (y down: counter-clockwise on the page).
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const int sx = int(std::floor(cx + c * dx + s * dy)), sy = int(std::floor(cy - s * dx + c * dy));
            out(x, y) = L.get(sx, sy);
        }
    return out;
}

} // namespace

double iou(const Box& a, const Box& b)
{
    const Box i{std::max(a.x0, b.x0), std::min(a.x1, b.x1), std::max(a.y0, b.y0), std::min(a.y1, b.y1)};
    const long inter = i.x0 < i.x1 && i.y0 < i.y1 ? i.area() : 0;
    const long uni = a.area() + b.area() - inter;
    return uni > 0 ? double(inter) / double(uni) : 0;
}

Page render(const Options& o)
{
    Page p;
    p.dpi = o.dpi;
    p.width = int(o.width_inches * o.dpi), p.height = int(o.height_inches * o.dpi);
    p.bytes_per_row = (p.width + 31) / 32 * 4;
    p.angle_degrees = o.angle_degrees;
    Labels straight{p.width, p.height, std::vector<int32_t>(size_t(p.width) * p.height, NO_CHAR)};
    Layout layout;
    set_text(o, straight, layout);
    const Labels L = turn(straight, o.angle_degrees);
    const size_t chars = layout.char_word.size();
    std::vector<Box> boxes(chars, Box{1 << 30, -1, 1 << 30, -1});
    std::vector<bool> touching(chars, false);
    p.bitmap.assign(size_t(p.bytes_per_row) * p.height, 0);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const int id = L.get(x, y);
            if (id == NO_CHAR)
                continue;
            p.bitmap[size_t(y) * p.bytes_per_row + x / 8] |= uint8_t(0x80 >> (x % 8));
            Box& b = boxes[size_t(id - 1)];
            b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x + 1), b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y + 1);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int other = L.get(x + dx, y + dy);
                    if (other != NO_CHAR && other != id)
                        touching[size_t(id - 1)] = touching[size_t(other - 1)] = true;
                }
        }
    // Truth records.
    std::vector<Word> words(layout.word_line.size());
    for (size_t c = 0; c < chars; ++c) {
        if (boxes[c].x1 < 0)
            continue; // a glyph without ink
        words[size_t(layout.char_word[c])].chars.push_back({boxes[c], touching[c]});
    }
    int lines = layout.word_line.empty() ? 0 : layout.word_line.back() + 1;
    p.lines.resize(size_t(lines));
    for (size_t w = 0; w < words.size(); ++w) {
        Word& W = words[w];
        if (W.chars.empty())
            continue;
        W.box = W.chars.front().box;
        for (const Char& c : W.chars)
            W.box = {std::min(W.box.x0, c.box.x0), std::max(W.box.x1, c.box.x1), std::min(W.box.y0, c.box.y0),
                     std::max(W.box.y1, c.box.y1)};
        p.lines[size_t(layout.word_line[w])].words.push_back(W);
    }
    for (Line& l : p.lines) {
        if (l.words.empty())
            continue;
        l.box = l.words.front().box;
        for (const Word& w : l.words)
            l.box = {std::min(l.box.x0, w.box.x0), std::max(l.box.x1, w.box.x1), std::min(l.box.y0, w.box.y0),
                     std::max(l.box.y1, w.box.y1)};
    }
    // Specks on paper only: they may join nothing that the truth holds.
    std::mt19937 random(o.seed);
    const long specks = long(o.noise * p.width * double(p.height) / 1e6);
    for (long k = 0; k < specks; ++k) {
        const int x = int(random() % unsigned(p.width)), y = int(random() % unsigned(p.height));
        bool clear = true;
        for (int dy = -2; dy <= 2 && clear; ++dy)
            for (int dx = -2; dx <= 2 && clear; ++dx)
                clear = L.get(x + dx, y + dy) == NO_CHAR;
        if (clear)
            p.bitmap[size_t(y) * p.bytes_per_row + x / 8] |= uint8_t(0x80 >> (x % 8));
    }
    return p;
}

bool write_pbm(const Page& page, const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    out << "P4\n" << page.width << " " << page.height << "\n";
    const int row = (page.width + 7) / 8;
    for (int y = 0; y < page.height; ++y)
        out.write(reinterpret_cast<const char*>(page.bitmap.data() + size_t(y) * page.bytes_per_row), row);
    return bool(out);
}

Score score(const std::vector<Box>& truth, const std::vector<Box>& found, double threshold)
{
    Score s;
    s.truth = int(truth.size()), s.found = int(found.size());
    std::vector<bool> used(found.size(), false);
    for (const Box& t : truth) {
        int best = -1;
        double best_iou = threshold;
        for (size_t i = 0; i < found.size(); ++i) {
            if (used[i] || found[i].x1 <= t.x0 || found[i].x0 >= t.x1 || found[i].y1 <= t.y0 || found[i].y0 >= t.y1)
                continue;
            const double v = iou(t, found[i]);
            if (v >= best_iou)
                best_iou = v, best = int(i);
        }
        if (best >= 0)
            used[size_t(best)] = true, ++s.matched;
    }
    return s;
}

std::string misses(const std::vector<Box>& truth, const std::vector<Box>& found, size_t most, double threshold)
{
    std::string out;
    for (const Box& t : truth) {
        double best = 0;
        const Box* near = nullptr;
        for (const Box& f : found)
            if (iou(t, f) > best)
                best = iou(t, f), near = &f;
        if (best >= threshold)
            continue;
        if (most-- == 0)
            break;
        char line[160];
        std::snprintf(line, sizeof line, "truth (%d,%d)-(%d,%d): best IoU %.2f", t.x0, t.y0, t.x1, t.y1, best);
        out += line;
        if (near) {
            std::snprintf(line, sizeof line, " with (%d,%d)-(%d,%d)", near->x0, near->y0, near->x1, near->y1);
            out += line;
        }
        out += "\n";
    }
    return out;
}

std::vector<Box> truth_lines(const Page& page)
{
    std::vector<Box> out;
    for (const Line& l : page.lines)
        if (!l.words.empty())
            out.push_back(l.box);
    return out;
}

std::vector<Box> truth_words(const Page& page)
{
    std::vector<Box> out;
    for (const Line& l : page.lines)
        for (const Word& w : l.words)
            out.push_back(w.box);
    return out;
}

std::vector<Box> truth_chars(const Page& page)
{
    std::vector<Box> out;
    for (const Line& l : page.lines)
        for (const Word& w : l.words)
            for (const Char& c : w.chars)
                if (!c.touching)
                    out.push_back(c.box);
    return out;
}

namespace {

int keep_message(void* context, int, int, int code, const char* text)
{
    if (auto* m = static_cast<std::string*>(context))
        *m += std::to_string(code) + ": " + (text ? text : "") + "\n";
    return 0;
}

Box box_of(const vek_rect& r) { return {r.x0, r.x1, r.y0, r.y1}; }

} // namespace

namespace {

void ensure_lists(stt_infos* E)
{
    auto ensure = [](auto& list) {
        if (!list)
            list = std::make_shared<typename std::decay_t<decltype(list)>::element_type>();
    };
    ensure(E->words), ensure(E->blobs), ensure(E->barcodes), ensure(E->cells), ensure(E->squares);
    ensure(E->zones), ensure(E->sides), ensure(E->lines), ensure(E->boxes);
}

void collect(stt_infos* E, Found& found)
{
    const LineList& lines = *E->lines;
    const WordList& words = *E->words;
    const BlobList& blobs = *E->blobs;
    for (int l = lines.first; lines.live(l); l = lines.next(l)) {
        if (lines[l].nb_items <= 0)
            continue;
        Box lb{1 << 30, -1, 1 << 30, -1};
        for (int w = lines[l].leftmost_word(), g = words.slots(); words.live(w) && g-- > 0; w = words[w].right_in_line) {
            found.words.push_back(box_of(words[w].rect));
            const Box& wb = found.words.back();
            lb = {std::min(lb.x0, wb.x0), std::max(lb.x1, wb.x1), std::min(lb.y0, wb.y0), std::max(lb.y1, wb.y1)};
            for (int b = words[w].leftmost_blob, h = blobs.slots(); blobs.live(b) && h-- > 0; b = blobs[b].right_in_word)
                found.chars.push_back(box_of(blobs[b].rect));
        }
        found.lines.push_back(lb);
    }
    const BarcodeList& barcodes = *E->barcodes;
    for (int b = barcodes.first; barcodes.live(b); b = barcodes.next(b))
        found.barcodes.push_back({box_of(barcodes[b].rect),
                                  barcodes[b].text ? std::u16string(*barcodes[b].text) : std::u16string()});
}

} // namespace

Environment::Environment(std::string* messages)
    : own_(std::make_unique<std::string>()), logger_(vekE_logger_create(keep_message, messages ? messages : own_.get())),
      env_(vekE_create_vek(logger_))
{
}

Environment::~Environment()
{
    if (env_)
        vekD_destroy_vek(env_);
    if (logger_)
        vekE_logger_destroy(logger_);
}

void Environment::set_page(const Bits& bits)
{
    bitmap_.assign(bits.data, bits.data + size_t(bits.bytes_per_row) * size_t(bits.height));
    bits_ = bits;
    bits_.data = bitmap_.data();
    vek_set_image(env_, bitmap_.data(), uint64_t(bits.width), uint64_t(bits.height), uint64_t(bits.bytes_per_row));
    vek_set_resolution(env_, uint64_t(bits.dpi));
    vek_set_gr_filter(env_, GRAPHICS_FILTER_WITHOUT_RECOGNITION);
    vek_set_halftone(env_, 0);
}

int Environment::zone() { return vekZones(env_); }

int Environment::segment(Found* found, std::string* messages)
{
    stt_infos* E = env_;
    ensure_lists(E);
    stt_segmset settings;
    vek_set_param_segmentation(E, &settings);
    settings.segmentation_pass = 0;
    stt_segocr context;
    vek_fill_segocr(E, context, false);
    stt_advance progress{nullptr, nullptr, 1, 0, 0};
    stt_param param{&context, &settings, &progress, E->tuning};
    // The companion is the despeckled page, as the engine's recognition prepares it.
    std::vector<uint8_t> first_bits = bitmap_, second_bits(bitmap_.size(), 0);
    if (!vek_stages().vek_gr_despeckle ||
        vek_stages().vek_gr_despeckle(first_bits.data(), bits_.height, bits_.width, bits_.bytes_per_row,
                                      second_bits.data()) < 0)
        second_bits = bitmap_;
    stt_image first, second;
    for (auto [image, bits] : {std::pair{&first, &first_bits}, std::pair{&second, &second_bits}}) {
        image->data = bits->data();
        image->height = uint16_t(bits_.height), image->width = uint16_t(bits_.width);
        image->bytes_per_row = uint16_t(bits_.bytes_per_row), image->resolution = uint16_t(bits_.dpi);
    }
    stt_imcolor grey;
    const int status = vek_sg_ocr(E->err(), E, &param, &grey, &first, &second, nullptr, E->zones.get(), E->sides.get(),
                                  E->cells.get(), E->squares.get(), E->lines.get(), E->boxes.get(), E->words.get(),
                                  E->blobs.get(), E->barcodes.get());
    if (status != 0) {
        if (messages)
            *messages += "segmentation answered " + std::to_string(status) + "\n";
        return status;
    }
    if (found)
        collect(E, *found);
    return 0;
}

int Environment::skew() const
{
    int skew = 0, most = -1;
    if (!env_->zones)
        return 0;
    for (int z = env_->zones->first; env_->zones->live(z); z = env_->zones->next(z))
        if ((*env_->zones)[z].nb_lines > most)
            most = (*env_->zones)[z].nb_lines, skew = (*env_->zones)[z].skew;
    return skew;
}

Found segment_bits(const Bits& bits, int* skew, std::string* messages)
{
    Found found;
    Environment env(messages);
    if (!env.get())
        return found;
    env.set_page(bits);
    if (env.zone() != 0) {
        if (messages)
            *messages += "zoning failed\n";
        return found;
    }
    if (skew)
        *skew = env.skew();
    env.segment(&found, messages);
    return found;
}

Found segment(const Page& page, int* skew, std::string* messages)
{
    return segment_bits({page.bitmap.data(), page.width, page.height, page.bytes_per_row, page.dpi}, skew, messages);
}

struct Tesseract::Api {
    tesseract::TessBaseAPI api;
    bool ready = false;
};

Tesseract::Tesseract() : api_(std::make_unique<Api>())
{
    api_->ready = api_->api.Init(nullptr, "eng") == 0;
    if (api_->ready)
        api_->api.SetPageSegMode(tesseract::PSM_AUTO);
}

Tesseract::~Tesseract()
{
    if (api_->ready)
        api_->api.End();
}

bool Tesseract::ready() const { return api_->ready; }

namespace {
// Tesseract's 1-bit images are packed like ours but with 1 for white.
std::vector<uint8_t> white_ones(const Page& page)
{
    std::vector<uint8_t> out(page.bitmap.size());
    std::transform(page.bitmap.begin(), page.bitmap.end(), out.begin(), [](uint8_t b) { return uint8_t(~b); });
    return out;
}
} // namespace

Found Tesseract::boxes(const Page& page)
{
    Found found;
    if (!api_->ready)
        return found;
    const std::vector<uint8_t> pixels = white_ones(page);
    api_->api.SetImage(pixels.data(), page.width, page.height, 0, page.bytes_per_row);
    api_->api.SetSourceResolution(page.dpi);
    if (api_->api.Recognize(nullptr) != 0)
        return found;
    std::unique_ptr<tesseract::ResultIterator> it(api_->api.GetIterator());
    for (auto level : {tesseract::RIL_TEXTLINE, tesseract::RIL_WORD}) {
        it->Begin();
        do {
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!it->BoundingBox(level, &left, &top, &right, &bottom))
                continue;
            (level == tesseract::RIL_TEXTLINE ? found.lines : found.words).push_back({left, right, top, bottom});
        } while (it->Next(level));
    }
    api_->api.Clear();
    return found;
}

int Tesseract::layout(const Page& page)
{
    if (!api_->ready)
        return 0;
    const std::vector<uint8_t> pixels = white_ones(page);
    api_->api.SetImage(pixels.data(), page.width, page.height, 0, page.bytes_per_row);
    api_->api.SetSourceResolution(page.dpi);
    std::unique_ptr<tesseract::PageIterator> it(api_->api.AnalyseLayout());
    int lines = 0;
    if (it)
        do
            ++lines;
        while (it->Next(tesseract::RIL_TEXTLINE));
    api_->api.Clear();
    return lines;
}

} // namespace sgpage
