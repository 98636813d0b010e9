// A whole page bitmap, or a zone's rectangle of an image, handed to the recurrent engine as one
// single line. Both read with the step's own reader (never one lent from the pool) and take no
// lock: they are for a caller that holds the lists alone.
#include "rereading.h"
#include "ink/ink.h"
#include "reading/reading.h"

#include "image/image.h"
#include "vek_logger.h"
#include "vek_stages.h"

#include <algorithm>

namespace rereading
{

namespace
{

constexpr int OWNER_LISTS = 0x1AA0;
constexpr int OWNER_ELEMENTS = 0x1A00;
constexpr int CODE_ZONE_OR_LINE = 34;
constexpr int CODE_WORD_OR_BLOB = 1538;
constexpr int CODE_NOT_READ = 2092;
constexpr int SEVERITY_ERROR = 192;
constexpr int TEXT_ROOM = 100;
// The whole walk of a result is bounded, so that a holder that answers in a cycle cannot hang.
constexpr long WALK_LIMIT = 1L << 22;

int no_memory(const VekError* error, int owner, int code)
{
    if (error)
        error->logging(owner, SEVERITY_ERROR, code, "Cannot allocate memory.");
    return -1;
}

bool walkable(const VekRecurrentReader* r)
{
    return r && r->create_result && r->delete_result && r->read_one_line && r->first_page && r->first_text_zone &&
           r->first_line && r->next_line && r->first_word && r->next_word && r->first_blob && r->next_blob &&
           r->blob_value;
}

int not_read(const VekError* error, const char* what)
{
    if (error)
        error->logging(OWNER_LISTS, SEVERITY_ERROR, CODE_NOT_READ, what);
    return -2;
}

// A character's text as the engine gives it into a room of 100 wide characters: up to its
// terminator, each character cut to its low 16 bits, at most 31 units.
void store_solution(sblob& B, const wchar_t* text)
{
    int n = 0;
    for (; n < BLOB_ALTERNATIVE_UNITS - 1 && n < TEXT_ROOM && text[n]; ++n)
        B.alternatives[n] = uint16_t(uint32_t(text[n]) & 0xFFFF);
    std::fill(B.alternatives + n, B.alternatives + BLOB_ALTERNATIVE_UNITS, uint16_t(0));
}

// A region of one-bit rows copied into a line image of its own (bits outside the source are white).
template <class Bit> LineImage copy_region(int x0, int y0, int w, int h, int resolution, Bit bit)
{
    LineImage img;
    img.width = w, img.height = h, img.bytes_per_row = (w + 7) / 8;
    img.resolution = resolution > 0 ? resolution : 300;
    img.bits.assign(size_t(img.bytes_per_row) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (bit(x0 + x, y0 + y))
                img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    return img;
}

} // namespace

int PosprocessWithROVIV::recognize_whole_image_as_one_line(const stt_image& page) const
{
    const int z = zones_.insert(-2);
    if (z < 0)
        return no_memory(error_, OWNER_LISTS, CODE_ZONE_OR_LINE);
    zones_[z] = stt_zone{};
    const int l = lines_.insert(-2);
    if (l < 0)
        return no_memory(error_, OWNER_LISTS, CODE_ZONE_OR_LINE);
    lines_[l] = line{};
    line& L = lines_[l];
    stt_zone& Z = zones_[z];
    L.parent = z;
    L.leftmost_word() = L.first_word = -1;
    L.next_in_parent = -1;
    Z.type = ZONE_TEXT;
    Z.first_child = l; // also the zone's first cell: the first child of a table zone is its cell
    Z.first_child_read = l;
    Z.nb_lines = 1;
    auto drop_line = [&] {
        zones_[z].first_child = zones_[z].first_child_read = -1;
        zones_[z].nb_lines = 0;
    };

    // The smallest box holding the page's black pixels, read as an image of its own.
    common::BasicBox<double> box(0, 0, 0, 0);
    bool ink = false;
    if (page.data && page.width > 0 && page.height > 0 && page.bytes_per_row >= (page.width + 7) / 8) {
        const common::BasicImage view(page.data, common::ImageSize{page.width, page.height}, page.bytes_per_row,
                                      common::IMAGE_TYPE_BINARY, page.resolution, page.resolution);
        ink = view.minimal_box_surround_black_pixels(box);
    }
    if (!ink) {
        drop_line(); // nothing black: nothing to read
        return 0;
    }
    const int x0 = int(box.left()), y0 = int(box.top());
    const int w = int(box.right()) - x0, h = int(box.bottom()) - y0;
    const LineImage img = copy_region(x0, y0, w, h, page.resolution, [&](int x, int y) {
        return (page.data[size_t(y) * page.bytes_per_row + size_t(x / 8)] & (0x80 >> (x % 8))) != 0;
    });
    auto s16 = [](int v) { return int16_t(std::min(v, 32767)); }; // pages reach 65535 pixels
    const vek_rect region{s16(x0), s16(x0 + w), s16(y0), s16(y0 + h)};
    Z.rect = L.rect = region;

    const VekRecurrentReader* r = reader_.walkers();
    roviv_engine* engine = reader_.engine();
    if (!walkable(r) || !engine) {
        drop_line();
        return not_read(error_, "The recurrent engine is not available to read the image as one line.");
    }
    void* holder = r->create_result();
    if (!holder) {
        drop_line();
        return no_memory(error_, OWNER_LISTS, CODE_ZONE_OR_LINE);
    }
    struct Holder {
        const VekRecurrentReader* r;
        void* h;
        ~Holder() { r->delete_result(h); }
    } owned{r, holder};
    if (r->read_one_line(engine, holder, img.bits.data(), nullptr, img.width, img.height, img.bytes_per_row,
                         img.resolution, img.resolution) != 0) {
        drop_line(); // a failed read leaves the holder without a result: it is not walked
        return not_read(error_, "The recurrent engine could not read the image as one line.");
    }
    const int rp = r->first_page(holder);
    const int rz = rp < 0 ? -1 : r->first_text_zone(holder, rp);
    const int first = rz < 0 ? -1 : r->first_line(holder, rz);
    if (first < 0) {
        drop_line();
        return 0;
    }
    // Every recurrent line's words are chained into the one new line, so that none is left
    // reachable only through its owner link.
    int P = -1, nwords = 0;
    long steps = 0;
    for (int rl = first; rl >= 0 && steps < WALK_LIMIT; rl = r->next_line(holder, rl), ++steps)
        for (int rw = r->first_word(holder, rl); rw >= 0 && steps < WALK_LIMIT; rw = r->next_word(holder, rw), ++steps) {
            const int W = words_.insert(-2);
            if (W < 0)
                return no_memory(error_, OWNER_ELEMENTS, CODE_WORD_OR_BLOB);
            word& Wd = words_[W];
            Wd = word{};
            Wd.rect = vek_rect{};
            Wd.first_partab = Wd.line = Wd.leftmost_blob = Wd.rightmost_blob = Wd.first_blob = -1;
            Wd.right_in_line = Wd.left_in_line = Wd.next_in_line = -1;
            Wd.nb_blobs = -1;
            Wd.left_in_line = P;
            Wd.line = l;
            if (P == -1)
                lines_[l].leftmost_word() = lines_[l].first_word = W;
            else
                words_[P].right_in_line = words_[P].next_in_line = W;
            lines_[l].rightmost_word() = W;
            lines_[l].nb_items = ++nwords;
            int Q = -1, nblobs = 0;
            for (int rb = r->first_blob(holder, rw); rb >= 0 && steps < WALK_LIMIT; rb = r->next_blob(holder, rb), ++steps) {
                const int B = blobs_.insert(-2);
                if (B < 0) {
                    words_[W].nb_blobs = nblobs;
                    return no_memory(error_, OWNER_ELEMENTS, CODE_WORD_OR_BLOB);
                }
                sblob& Bb = blobs_[B];
                Bb = sblob{};
                std::fill(std::begin(Bb.alternatives), std::end(Bb.alternatives), uint16_t(0));
                Bb.rect = vek_rect{};
                Bb.shape = -1;
                Bb.alt() = 0;
                Bb.work_font = 100;
                Bb.fcolor = 0;
                Bb.bcolor = 1;
                Bb.lexicon = -1;
                Bb.language = 255;
                Bb.word = Bb.work_link = Bb.first_cleanup = Bb.right_in_word = Bb.left_in_word = Bb.next_in_word = -1;
                Bb.point_size = 0;
                Bb.style = 0;
                Bb.pentab = 0;
                Bb.separated = 0;
                Bb.dir = 0;
                Bb.kind = 0;
                Bb.nb_alternatives = 0;
                Bb.word = W;
                wchar_t text[TEXT_ROOM + 1] = {};
                r->blob_value(holder, rb, text, TEXT_ROOM);
                text[TEXT_ROOM] = 0;
                store_solution(Bb, text);
                if (Q == -1)
                    words_[W].leftmost_blob = words_[W].first_blob = B;
                else
                    blobs_[Q].right_in_word = blobs_[Q].next_in_word = B;
                Q = B;
                ++nblobs;
            }
            words_[W].nb_blobs = nblobs;
            P = W;
        }
    if (nwords == 0) {
        lines_[l].rightmost_word() = -1;
        lines_[l].nb_items = 0;
    }
    return 0;
}

int PosprocessWithROVIV::recognize_whole_zone_as_one_line(roviv_ocr_result* result, int zone, line** newLine,
                                                          stt_zone& Z, int& newIndex,
                                                          const common::BasicImage& image) const
{
    const VekRecurrentReader* r = reader_.walkers();
    const int l = lines_.insert(-2);
    newIndex = l;
    if (l < 0) {
        if (r && r->delete_result && result)
            r->delete_result(result);
        return -1;
    }
    lines_[l] = line{};
    line& L = lines_[l];
    if (newLine)
        *newLine = &L;
    L.leftmost_word() = L.first_word = -1;
    L.parent = zone;
    L.next_in_parent = -1;
    Z.first_child = l; // also the zone's first cell
    Z.first_child_read = l;
    Z.nb_lines = 1;
    Z.type = ZONE_TEXT;

    // The zone's rectangle inside the image: outside pixels are not read.
    const int x0 = std::max<int>(Z.rect.x0, 0), y0 = std::max<int>(Z.rect.y0, 0);
    const int x1 = std::min<int>(Z.rect.x1, image.width()), y1 = std::min<int>(Z.rect.y1, image.height());
    L.rect = vek_rect{int16_t(x0), int16_t(std::max(x0, x1)), int16_t(y0), int16_t(std::max(y0, y1))};
    if (image.type() != common::IMAGE_TYPE_BINARY)
        return not_read(error_, "The zone's image is not black and white: it is not read as one line.");
    if (x1 <= x0 || y1 <= y0)
        return not_read(error_, "The zone's rectangle lies outside the image: it is not read as one line.");
    roviv_engine* engine = reader_.engine();
    if (!walkable(r) || !engine || !result)
        return not_read(error_, "The recurrent engine is not available to read the zone as one line.");
    const LineImage img = copy_region(x0, y0, x1 - x0, y1 - y0, image.x_resolution(),
                                      [&](int x, int y) { return image.get_pixel(x, y) != 0; });
    if (r->read_one_line(engine, result, img.bits.data(), nullptr, img.width, img.height, img.bytes_per_row,
                         image.x_resolution() > 0 ? image.x_resolution() : img.resolution,
                         image.y_resolution() > 0 ? image.y_resolution() : img.resolution) != 0)
        return not_read(error_, "The recurrent engine could not read the zone as one line.");
    return 0;
}

} // namespace rereading
