// Fake stages for the drivers: simple, predictable stand-ins that fill the page records the
// way the real stages would, so a whole run can be walked.
#pragma once

#include "alloc/alloc_hooks.h"
#include "vek_env.h"
#include "vek_stage_defaults.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace fakes {

struct Calls {
    std::vector<std::string> names;
    int blackLevel = 100;
    int segmentationResult = 0;
    int decisionResult = 0;
    int lexicons = 0;
};

inline Calls* g_calls = nullptr;
inline void note(const char* name)
{
    if (g_calls)
        g_calls->names.push_back(name);
}

inline int color2grey(uint8_t, vek_row_reader_t reader, void* ctx, const stt_imagec*, int kind, int width, int, int,
                      int, int y0, int y1, uint8_t** grey, int, int)
{
    note("vek_bi_color2grey");
    int bpp = kind == 1 ? 1 : 3;
    auto* out = static_cast<uint8_t*>(malloc_with_hook(uint64_t(std::max(1, width * (y1 - y0)))));
    std::vector<unsigned char> row(size_t(std::max(1, width * bpp)));
    for (int y = y0; y < y1; ++y) {
        reader(ctx, y == y0 ? 0 : 1, row.data());
        for (int x = 0; x < width; ++x)
            out[size_t(y - y0) * width + x] = row[size_t(x * bpp)];
    }
    *grey = out;
    return 0;
}

inline void blackmax(const uint8_t*, int, int, uint8_t* first, uint8_t*)
{
    note("bi_blackmax");
    *first = uint8_t(g_calls ? g_calls->blackLevel : 100);
}

inline int bicubic(const uint8_t* src, int sh, int sw, int sbpr, uint8_t* dst, int h, int w, int bpr, int)
{
    note("vek_bicubic_grey_with_threads");
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            dst[size_t(y) * bpr + x] = src[size_t(int64_t(y) * sh / h) * sbpr + int64_t(x) * sw / w];
    return 0;
}

inline int threshold(const uint8_t* grey, int height, int width, uint8_t* bitmap)
{
    int bpr = (width + 31) / 32 * 4;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (grey[size_t(y) * width + x] < 128)
                bitmap[size_t(y) * bpr + x / 8] |= uint8_t(0x80 >> (x % 8));
    return 0;
}

inline int canny(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, const uint8_t* grey, int height, int width,
                 uint8_t* bitmap, int, const std::string&)
{
    note("vek_bi_canny");
    return threshold(grey, height, width, bitmap);
}

inline int despeckle(const uint8_t* bitmap, int height, int, int bpr, uint8_t* destination)
{
    note("vek_gr_despeckle");
    std::memcpy(destination, bitmap, size_t(height) * bpr);
    return 0;
}

inline int prepro(const VekError*, stt_param*, stt_image*, stt_image* first, stt_image* second)
{
    note("vek_gr_prepro");
    std::memcpy(second->data, first->data, size_t(first->height) * first->bytes_per_row);
    return 0;
}

inline int ext2in(const VekError*, ZoneList* zones, SideList* sides, int working, int input)
{
    note("vek_zn_zones_ext2in");
    for (int z = zones->first; z != -1; z = zones->next(z)) {
        auto& e = (*zones)[z];
        e.rect = {vek_to_working(e.ext.x0, working, input), vek_to_working(e.ext.x1, working, input),
                  vek_to_working(e.ext.y0, working, input), vek_to_working(e.ext.y1, working, input)};
        // The zone's rectangle from its sides.
        bool first = true;
        for (int s = e.first_side; s != -1; s = (*sides)[s].next_in_zone) {
            auto& side = (*sides)[s];
            side.x0 = vek_to_working(side.ext_x0, working, input);
            side.x1 = vek_to_working(side.ext_x1, working, input);
            side.y = vek_to_working(side.ext_y, working, input);
            if (first)
                e.rect = {side.x0, side.x1, side.y, side.y};
            e.rect.x0 = std::min(e.rect.x0, side.x0);
            e.rect.x1 = std::max(e.rect.x1, side.x1);
            e.rect.y0 = std::min(e.rect.y0, side.y);
            e.rect.y1 = std::max(e.rect.y1, side.y);
            first = false;
        }
    }
    return 0;
}

inline int in2ext(const VekError*, ZoneList* zones, SideList*, CellList*, SquareList*, LineList*, BoxList*, int working,
                  int input)
{
    note("vek_zn_zones_in2ext");
    for (int z = zones->first; z != -1; z = zones->next(z)) {
        auto& e = (*zones)[z];
        e.ext = {vek_to_input_low(e.rect.x0, input, working), vek_to_input_high(e.rect.x1, input, working),
                 vek_to_input_low(e.rect.y0, input, working), vek_to_input_high(e.rect.y1, input, working)};
    }
    return 0;
}

// Page analysis: one text zone over the rectangle, with one line.
inline int texts(const VekError*, stt_param*, stt_image*, stt_image*, const uint8_t*, int x0, int x1, int y0, int y1,
                 ZoneList* zones, SideList*, GShapeList*, CellList*, SquareList*, LineList* lines, BoxList*, int*,
                 int* orientation, int* alphabet)
{
    note("vek_zn_texts");
    int z = zones->insert(-2);
    stt_zone zone;
    zone.rect = {int16_t(x0), int16_t(x1), int16_t(y0), int16_t(y1)};
    (*zones)[z] = zone;
    int l = lines->insert(-2);
    line record;
    record.rect = zone.rect;
    record.parent = z;
    (*lines)[l] = record;
    (*zones)[z].first_child = l;
    (*zones)[z].nb_lines = 1;
    *orientation = 0;
    *alphabet = 1;
    return 0;
}

inline int chset(const VekError*, stt_nn*, uint8_t*) { return 0; }
inline int pginit(const VekError*, stt_segocr*) { return 0; }
inline void pgquit(const VekError*, stt_segocr*) { note("alpgquit"); }

inline void put_text(sblob& b, char16_t c)
{
    b.alternatives[0] = c;
    b.alternatives[1] = 0;
    b.nb_alternatives = 1;
    b.weight_ocr[0] = 10;
}

// Segmentation: every text zone's lines get one word; each box of a line becomes a blob
// (letters A, B, C ...); a line without boxes gets two blobs over its rectangle.
inline int sg_ocr(const VekError*, stt_infos*, stt_param*, stt_imcolor*, stt_image*, stt_image*, const uint8_t*,
                  ZoneList* zones, SideList*, CellList*, SquareList*, LineList* lines, BoxList* boxes, WordList* words,
                  BlobList* blobs, BarcodeList*)
{
    note("vek_sg_ocr");
    if (g_calls && g_calls->segmentationResult)
        return g_calls->segmentationResult;
    for (int z = zones->first; z != -1; z = zones->next(z)) {
        auto& zone = (*zones)[z];
        if (zone.type != ZONE_TEXT)
            continue;
        if (zone.first_child == -1) {
            int l = lines->insert(-2);
            line record;
            record.rect = zone.rect;
            record.parent = z;
            (*lines)[l] = record;
            zone.first_child = l;
        }
        for (int l = zone.first_child; l != -1; l = (*lines)[l].next_in_parent) {
            if ((*lines)[l].first_word != -1)
                continue; // read by an earlier run
            std::vector<vek_rect> pieces;
            for (int b = (*lines)[l].first_box; b != -1 && boxes->get(b); b = (*boxes)[b].next_in_line)
                pieces.push_back((*boxes)[b].rect);
            vek_rect r = (*lines)[l].rect;
            if (pieces.empty()) {
                int16_t mid = int16_t((r.x0 + r.x1) / 2);
                pieces = {vek_rect{r.x0, mid, r.y0, r.y1}, vek_rect{mid, r.x1, r.y0, r.y1}};
            }
            int w = words->insert(-2);
            word wr;
            wr.rect = r;
            wr.line = l;
            (*words)[w] = wr;
            int previous = -1;
            char16_t letter = u'A';
            for (const auto& piece : pieces) {
                int b = blobs->insert(-2);
                sblob blob;
                blob.rect = piece;
                blob.word = w;
                put_text(blob, letter++);
                (*blobs)[b] = blob;
                if (previous == -1)
                    (*words)[w].first_blob = (*words)[w].leftmost_blob = b;
                else
                    (*blobs)[previous].next_in_word = (*blobs)[previous].right_in_word = b;
                previous = b;
                ++(*words)[w].nb_blobs;
            }
            (*lines)[l].first_word = w;
            (*lines)[l].first_box = w; // leftmost word once words exist
            (*lines)[l].nb_items = 1;
        }
    }
    return 0;
}

inline int dec_text(const VekError*, stt_param*, int, void*, int (*)(void*, stt_decdisplay*, int, void*), ZoneList*, CellList*, LineList*, WordList*, BlobList*)
{
    note("vek_dec_text");
    return g_calls ? g_calls->decisionResult : 0;
}
inline int add_links(const VekError*, stt_param*, ZoneList*, CellList*, LineList*, WordList*, BlobList*, int)
{
    note("vek_sg_add_links");
    return 0;
}
inline int separ(const VekError*, stt_al*, WordList*, BlobList*, int)
{
    note("vek_sg_separ");
    return 0;
}

struct Lexicon {
    int id;
};
inline void* lex_load(const char*, int)
{
    if (g_calls)
        ++g_calls->lexicons;
    return new Lexicon{1};
}
inline int lex_close(void* l)
{
    if (g_calls)
        --g_calls->lexicons;
    delete static_cast<Lexicon*>(l);
    return 0;
}
struct LexiconSet {
    std::vector<void*> members;
};
inline void* lex_set_env(const VekError*, void* lexicon) { return new LexiconSet{{lexicon}}; }
inline int lex_add_env(const VekError*, void* set, void* lexicon)
{
    static_cast<LexiconSet*>(set)->members.push_back(lexicon);
    return 0;
}
inline void* lex_clone_env(const VekError*, void* set) { return new LexiconSet(*static_cast<LexiconSet*>(set)); }
inline void lex_free_env(void* set) { delete static_cast<LexiconSet*>(set); }
inline int lex_master(void*) { return 1; }

inline VekStages all()
{
    VekStages s = vek_stages_default();
    s.vek_bi_color2grey = color2grey;
    s.bi_blackmax = blackmax;
    s.vek_bicubic_grey_with_threads = bicubic;
    s.bi_grey_do_global = [](uint8_t, const uint8_t* g, int h, int w, uint8_t* b) { return threshold(g, h, w, b); };
    s.vek_bi_canny = canny;
    s.vek_gr_despeckle = despeckle;
    s.vek_gr_prepro = prepro;
    s.vek_zn_zones_ext2in = ext2in;
    s.vek_zn_zones_in2ext = in2ext;
    s.vek_zn_texts = texts;
    s.nn_chset = chset;
    s.alpginit = pginit;
    s.alpgquit = pgquit;
    s.vek_sg_ocr = sg_ocr;
    s.vek_dec_text = dec_text;
    s.vek_sg_add_links = add_links;
    s.vek_sg_separ = separ;
    s.lex_load = lex_load;
    s.lex_close = lex_close;
    s.vek_lex_set_env = lex_set_env;
    s.vek_lex_add_env = lex_add_env;
    s.vek_lex_clone_env = lex_clone_env;
    s.vek_lex_free_env = lex_free_env;
    s.vek_lex_master_language = lex_master;
    return s;
}

// Installs the fakes for one test and puts the module's table back afterwards.
struct Installed {
    Calls calls;
    explicit Installed(VekStages stages = all())
    {
        g_calls = &calls;
        vek_stages_install(stages);
    }
    ~Installed()
    {
        vek_stages_install(vek_stages_default());
        g_calls = nullptr;
    }
    bool called(const std::string& name) const
    {
        return std::find(calls.names.begin(), calls.names.end(), name) != calls.names.end();
    }
};

} // namespace fakes
