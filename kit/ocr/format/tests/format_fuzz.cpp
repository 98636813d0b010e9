// Random result records of a page (zones, lines, words, characters with any boxes, styles and
// texts; tables with cells) through formatting and both XML documents: nothing may crash, and
// every document written must be well-formed XML.
#include "page_builder.h"

#include "vek_driver_steps.h"
#include "vek_env.h"
#include "vek_logger.h"

#include <libxml/parser.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

struct stt_fontmetrics;
extern "C" {
int vekFormat(stt_infos* env);
int do_xml_output(stt_infos* env, const char* path);
int do_xml_output_alts(stt_infos* env, const char* path);
stt_infos* vekE_create_vek(VekLogger* logger);
VekLogger* vekE_logger_create(int (*callback)(void*, int, int, int, const char*), void* context);
void vekD_destroy_vek(stt_infos* env);
int vek_set_image(stt_infos* env, uint8_t* bitmap, uint64_t width, uint64_t height, uint64_t bytesPerRow);
int vek_set_env_font_metrics(stt_infos*, stt_fontmetrics*);
int vek_set_image_add_color(stt_infos* env, int (*reader)(void*, int, unsigned char*), void* context);
int vek_set_image_add_grey(stt_infos* env, int (*reader)(void*, int, unsigned char*), void* context);
}
int vek_set_layouts(stt_infos* env) noexcept;

namespace {

struct Bytes {
    const uint8_t* data;
    size_t size, at = 0;
    unsigned byte() { return at < size ? data[at++] : 0; }
    // Low byte first, read in that order: the operands of | are read in whichever order a compiler
    // likes, and an input must mean the same under every compiler.
    unsigned u16()
    {
        const unsigned low = byte();
        return low | byte() << 8;
    }
    int range(int lo, int hi) { return lo + int(u16() % unsigned(hi - lo + 1)); }
};

void quiet(void*, const char*, ...) {}

bool well_formed(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    xmlDocPtr doc = xmlReadMemory(text.data(), int(text.size()), "page.xml", "UTF-8", XML_PARSE_NONET);
    const bool ok = doc != nullptr;
    xmlFreeDoc(doc);
    return ok;
}

// The environment of one input: a page of the input's bits at its resolutions, its record lists
// made, sometimes with a colour or grey source. The page's bits stay the caller's.
stt_infos* make_environment(Bytes& in, std::vector<uint8_t>& bits, int width, int height, int bpr)
{
    // An environment needs a logger; this one drops what it is told.
    static VekLogger* logger = vekE_logger_create([](void*, int, int, int, const char*) { return 0; }, nullptr);
    stt_infos* env = vekE_create_vek(logger);
    if (!env)
        return nullptr;
    vek_set_image(env, bits.data(), uint64_t(width), uint64_t(height), uint64_t(bpr));
    // The working page at the source's resolution, or enlarged from it.
    env->input_resolution = uint16_t(in.range(72, 600));
    env->resolution = in.byte() % 4 == 0 ? uint16_t(in.range(env->input_resolution, 600)) : env->input_resolution;
    vek_set_layouts(env);
    vek_ensure_list(env->cells);
    vek_ensure_list(env->squares);
    vek_ensure_list(env->lines);
    vek_ensure_list(env->words);
    vek_ensure_list(env->blobs);
    vek_ensure_list(env->boxes);
    vek_ensure_list(env->barcodes);
    vek_ensure_list(env->cleanups);
    vek_set_env_font_metrics(env, static_cast<stt_fontmetrics*>(pages::shared_font_metrics()));
    env->allowed.fill(1);
    env->keep_tab_leaders = int16_t(in.byte() & 1);
    return env;
}

// Sometimes a colour or grey source of four random rows, repeated down the page.
void add_colour_source(Bytes& in, stt_infos* env, int width)
{
    static struct Source {
        std::vector<uint8_t> pixels;
        int row = 0, bytes = 0;
    } source;
    const unsigned colour = in.byte() % 3;
    if (!colour)
        return;
    // Rows as wide as the page is on the source's grid.
    const int sourceWidth = int((int64_t(width) * env->input_resolution + env->resolution - 1) / env->resolution);
    source.bytes = sourceWidth * (colour == 1 ? 3 : 1);
    source.pixels.assign(size_t(source.bytes) * 4, 0);
    for (uint8_t& p : source.pixels)
        p = uint8_t(in.byte());
    auto read = [](void* context, int next, unsigned char* row) {
        auto* s = static_cast<Source*>(context);
        s->row = next ? s->row + 1 : 0;
        std::copy_n(s->pixels.data() + size_t(s->row % 4) * size_t(s->bytes), size_t(s->bytes), row);
        return 0;
    };
    if (colour == 1)
        vek_set_image_add_color(env, read, &source);
    else
        vek_set_image_add_grey(env, read, &source);
    env->format_colour = 1;
}

// The result records of a page drawn from the input: zones of lines of words of blobs (chained as
// the engine chains them), tables of cells, outlines and barcodes, and graphic shapes.
struct RandomPage {
    Bytes& in;
    stt_infos* env;
    int width, height;

    // Any box, sometimes reaching outside the page or turned inside out.
    vek_rect rect()
    {
        const int x0 = in.range(-5, width), y0 = in.range(-5, height);
        return vek_rect{int16_t(x0), int16_t(x0 + in.range(-3, 200)), int16_t(y0), int16_t(y0 + in.range(-3, 120))};
    }

    // A character of any style with up to four units of any kind (a byte, printable, a lone
    // surrogate, any), set after the previous one of its word. Its index.
    int add_blob(int wi, int previousBlob)
    {
        const int bi = env->blobs->insert(-2);
        sblob blob;
        blob.rect = rect();
        blob.style = uint16_t(in.u16());
        blob.word = wi;
        blob.left_in_word = previousBlob;
        const int units = in.range(0, 4);
        for (int u = 0; u < units; ++u) {
            const unsigned kind = in.byte() % 4;
            blob.alternatives[u] = uint16_t(kind == 0 ? in.byte() : kind == 1 ? 0x20 + in.byte() % 0x5F
                                            : kind == 2 ? 0xD800 + in.range(0, 0x7FF)
                                                        : in.u16());
        }
        blob.nb_alternatives = uint8_t(in.range(0, 2));
        blob.fcolor = in.range(-1, 3);
        blob.bcolor = in.range(-1, 3);
        blob.point_size = int16_t(in.byte() % 8 == 0 ? in.range(0, 400) : -1);
        blob.stretching = int16_t(in.range(0, 300));
        (*env->blobs)[bi] = blob;
        if (previousBlob >= 0)
            (*env->blobs)[previousBlob].right_in_word = (*env->blobs)[previousBlob].next_in_word = bi;
        return bi;
    }

    // A word of up to six characters, set after the previous one of its line. Its index.
    int add_word(int li, int previousWord, line& ln)
    {
        const int wi = env->words->insert(-2);
        word wd;
        wd.rect = rect();
        wd.line = li;
        wd.left_in_line = previousWord;
        int previousBlob = -1;
        // Words without characters are rare in a recognised page.
        const int blobs = in.byte() % 16 == 0 ? 0 : in.range(1, 6);
        for (int b = 0; b < blobs; ++b) {
            const int bi = add_blob(wi, previousBlob);
            if (previousBlob < 0)
                wd.leftmost_blob = wd.first_blob = bi;
            wd.rightmost_blob = bi;
            ++wd.nb_blobs;
            previousBlob = bi;
        }
        (*env->words)[wi] = wd;
        if (previousWord >= 0)
            (*env->words)[previousWord].right_in_line = (*env->words)[previousWord].next_in_line = wi;
        else
            ln.first_box = ln.first_word = wi;
        ln.last_box = wi;
        ++ln.nb_items;
        return wi;
    }

    // count lines of up to five words in a zone or a cell. The first line's index, or -1.
    int add_lines(int parent, int count)
    {
        int first = -1, previous = -1;
        for (int l = 0; l < count; ++l) {
            const int li = env->lines->insert(-2);
            line ln;
            ln.rect = rect();
            ln.height = int16_t(in.range(0, 80));
            ln.parent = parent;
            ln.prev_in_parent = previous;
            int previousWord = -1;
            const int words = in.range(0, 5);
            for (int w = 0; w < words; ++w)
                previousWord = add_word(li, previousWord, ln);
            (*env->lines)[li] = ln;
            if (previous >= 0)
                (*env->lines)[previous].next_in_parent = li;
            else
                first = li;
            previous = li;
        }
        return first;
    }

    // Up to six cells of a few lines each, spanning a column or two of four.
    void add_cells(int zi)
    {
        int previous = -1;
        const int cells = in.range(0, 6);
        for (int c = 0; c < cells; ++c) {
            const int ci = env->cells->insert(-2);
            cell cl;
            cl.rect = rect();
            cl.zone = zi;
            cl.col_first = in.range(0, 3);
            cl.col_last = cl.col_first + in.range(0, 1);
            cl.row_first = in.range(0, 3);
            cl.row_last = cl.row_first;
            cl.border = uint8_t(in.byte());
            cl.border_width[0] = uint8_t(in.byte());
            (*env->cells)[ci] = cl;
            (*env->cells)[ci].first_line = add_lines(ci, in.range(0, 2));
            if (previous >= 0)
                (*env->cells)[previous].next_in_zone = (*env->cells)[previous].right_in_zone = ci;
            else
                (*env->zones)[zi].first_child = (*env->zones)[zi].first_child_read = ci;
            previous = ci;
        }
    }

    // An outline of horizontal sides, now and then none.
    void add_outline(int zi)
    {
        int previous = -1;
        const int sides = in.byte() % 8 == 0 ? 0 : in.range(2, 6);
        for (int k = 0; k < sides; ++k) {
            const int si = env->sides->insert(-2);
            stt_side side;
            side.x0 = int16_t(in.range(-5, width));
            side.x1 = int16_t(in.range(-5, width));
            side.y = int16_t(in.range(-5, height));
            side.zone = zi;
            (*env->sides)[si] = side;
            if (previous >= 0)
                (*env->sides)[previous].next_in_zone = si;
            else
                (*env->zones)[zi].first_side = si;
            (*env->zones)[zi].last_side = si;
            ++(*env->zones)[zi].nb_sides;
            previous = si;
        }
    }

    // Up to five zones of any kind, each with what its kind holds.
    void add_zones()
    {
        const int zones = in.range(0, 5);
        for (int z = 0; z < zones; ++z) {
            const int zi = env->zones->insert(-2);
            stt_zone zone;
            zone.rect = rect();
            zone.type = int16_t(in.range(0, 3));
            zone.text_direction = uint8_t(in.byte() % 8 == 0 ? in.range(0, 2) : 0);
            zone.order = int16_t(z);
            (*env->zones)[zi] = zone;
            if (zone.type == ZONE_TEXT) {
                const int n = in.range(0, 6);
                (*env->zones)[zi].first_child = add_lines(zi, n);
                (*env->zones)[zi].nb_lines = n;
            } else if (zone.type == ZONE_TABLE) {
                add_cells(zi);
            } else if (zone.type == ZONE_GRAPHIC) {
                add_outline(zi);
            } else if (zone.type == ZONE_BARCODE) {
                const int bi = env->barcodes->insert(-2);
                barcode bc;
                bc.rect = rect();
                (*env->barcodes)[bi] = bc;
                (*env->zones)[zi].first_child = bi;
            }
        }
    }

    void add_shapes()
    {
        const int shapes = in.range(0, 3);
        for (int g = 0; g < shapes; ++g) {
            const int gi = env->gshapes->insert(-2);
            stt_gshape s;
            s.rect = rect();
            s.color = int16_t(in.byte() % 4 == 0);
            (*env->gshapes)[gi] = s;
        }
    }
};

// The page formatted and written as both XML documents into a scratch file: a document that is
// written must be well-formed.
void format_and_check(stt_infos* env)
{
    std::string name = (std::filesystem::temp_directory_path() / "quneocr_format_fuzz_XXXXXX").string();
    char* path = name.data();
    const int fd = mkstemp(path);
    if (fd < 0)
        return;
    close(fd);
    if (vekFormat(env) == 0) {
        if (do_xml_output(env, path) == 0 && !well_formed(path))
            std::abort();
        if (do_xml_output_alts(env, path) == 0 && !well_formed(path))
            std::abort();
    }
    std::remove(path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool init = [] {
        xmlSetGenericErrorFunc(nullptr, quiet);
        return true;
    }();
    (void)init;
    Bytes in{data, size};
    const int width = in.range(64, 600), height = in.range(64, 600);
    const int bpr = (width + 31) / 32 * 4;
    std::vector<uint8_t> bits(size_t(bpr) * size_t(height));
    for (size_t i = 0; i < bits.size() && in.at < in.size; i += 7)
        bits[i] = uint8_t(in.byte());
    stt_infos* env = make_environment(in, bits, width, height, bpr);
    if (!env)
        return 0;
    add_colour_source(in, env, width);
    RandomPage page{in, env, width, height};
    page.add_zones();
    page.add_shapes();
    format_and_check(env);
    vekD_destroy_vek(env);
    return 0;
}
