// What every zoning source shares: the failure reports, the kinds of boxes and blocks, scaled
// lengths, gaps between rectangles, progress polls, the debug text logs and the sorting of list
// elements by integer keys.
//
// Zoning works in pixels of the working page (x right, y down, right and bottom bounds
// exclusive). While a zone is analysed its connected boxes are the graphics library's component
// records (stt_cbox) and its lines are the page's line records, whose box chains name those
// components; the boxes pass into the page's box list when the zone's analysis ends.
#pragma once

#include "masks.h"
#include "tbars.h"
#include "vek_logger.h"
#include "vek_page_records.h"
#include "vek_run_records.h"
#include "vek_stages.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <new>
#include <string>
#include <vector>

namespace zn {

// ---- Reports ------------------------------------------------------------------------------------
constexpr int OWNER = vek::OWNER_LAYOUT;
constexpr int SEVERITY = vek::SEV_ERROR;
constexpr int CODE_NO_ELEMENT = 34; // a list element could not be added
constexpr int CODE_NO_BUFFER = 145; // a work buffer or image could not be had
constexpr const char* NO_MEMORY = "Cannot allocate memory.";

// errorpath with the layout's owner and severity; always -1 for the caller to return.
inline int fail(const VekError* e, int code)
{
    errorpath(e, OWNER, SEVERITY, code);
    return -1;
}
inline int no_memory(const VekError* e, int code = CODE_NO_BUFFER)
{
    if (e)
        e->logging(OWNER, SEVERITY, code, NO_MEMORY);
    return -1;
}
// The graphics library takes a writable context; it only logs through it.
inline VekError* mut(const VekError* e) { return const_cast<VekError*>(e); }

// ---- Kinds ----------------------------------------------------------------------------------------
// Box kinds (stt_cbox::kind and stt_box::kind).
constexpr uint8_t KIND_PLAIN = 0;
constexpr uint8_t KIND_PHOTO = BOX_IMAGE;
constexpr uint8_t KIND_MARK = BOX_UNDERLINE;      // hangs on a carrier
constexpr uint8_t KIND_CARRIER = BOX_CUT_TEXT;    // an underline or a base character carrying marks
constexpr uint8_t KIND_DROPPED = BOX_SUPERSEDED;  // dropped before a one-line zone is built
constexpr uint8_t KIND_UNDERSCORE = 6;
constexpr uint8_t KIND_UNDERLINE_END = 7;         // the underlined box reaching furthest right
constexpr uint8_t KIND_SMALL_MARK = 8;            // a dot or accent while lines are built

// Block kinds (stt_block::flags): bits and the values that occur.
constexpr int16_t KB_TEXT = 1, KB_TABLE = 2, KB_EXCLUDED = 4, KB_TREE = 8;
constexpr int16_t BK_GRAPHIC = 0, BK_TEXT = 1, BK_RULE = 5, BK_TABLE_REGION = 7, BK_GROUP = 9, BK_BORDERLESS = 11,
                  BK_RULED = 15;

inline bool is_table_block(const stt_block& b) { return (b.flags & KB_TABLE) && (b.flags & KB_TREE) && b.parent == -1; }

// The block's character height (its 16-bit field after the corners).
inline int16_t& char_height(stt_block& b) { return b.field16; }
inline int char_height(const stt_block& b) { return b.field16; }

// The four statistics of a block: run, split, black-pixel and edge counts of its boxes. The black
// pixels are also kept where the graphics steps read them.
inline void set_stats(stt_block& b, int32_t runs, int32_t splits, int32_t pixels, int32_t edges)
{
    b.hlength = runs, b.vlength = splits, b.crossings = pixels, b.counter = edges, b.npix = pixels;
}
inline void add_stats(stt_block& b, int32_t runs, int32_t splits, int32_t pixels, int32_t edges)
{
    set_stats(b, b.hlength + runs, b.vlength + splits, b.crossings + pixels, b.counter + edges);
}
inline void add_box_stats(stt_block& b, const stt_cbox& x) { add_stats(b, x.nruns, x.nforks, x.npix, x.perimeter); }
inline void add_line_stats(stt_block& b, const line& l) { add_stats(b, l.stats[0], l.stats[1], l.stats[2], l.stats[3]); }

// ---- Settings -------------------------------------------------------------------------------------
const stt_segmset& settings(const stt_param* param);
inline int U(const stt_param* param, int k) { return vek_gr_u(param, k); }
inline int resolution(const stt_param* param) { return settings(param).resolution; }
inline int mask_scale(const stt_param* param) { return settings(param).fixed4 > 0 ? settings(param).fixed4 : 4; }
inline int max_char_height(const stt_param* param)
{
    return settings(param).box_height_limit > 0 ? settings(param).box_height_limit : 32767;
}
inline int max_line_height(const stt_param* param)
{
    return settings(param).line_height_limit > 0 ? settings(param).line_height_limit : 32767;
}

// The progress callback asked to stop.
inline bool stopped(const stt_param* param) { return param && vek_advance(param->progress) < 0; }

// ---- Geometry -------------------------------------------------------------------------------------
// Gap between [a0, a1) and [b0, b1): the empty columns between them, zero or negative when they
// touch or overlap.
inline int gap(int a0, int a1, int b0, int b1) { return a0 < b1 ? b0 - a1 : a0 - b1; }
inline int clamped(int g) { return g > 0 ? g : 0; }
template <class A, class B> int gx(const A& a, const B& b) { return gap(a.x0, a.x1, b.x0, b.x1); }
template <class A, class B> int gy(const A& a, const B& b) { return gap(a.y0, a.y1, b.y0, b.y1); }
template <class A, class B> bool intersect(const A& a, const B& b) { return gx(a, b) <= 0 && gy(a, b) <= 0; }

struct Rect {
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    void grow(int a0, int a1, int b0, int b1)
    {
        x0 = std::min(x0, a0), x1 = std::max(x1, a1), y0 = std::min(y0, b0), y1 = std::max(y1, b1);
    }
    template <class R> void grow(const R& r) { grow(r.x0, r.x1, r.y0, r.y1); }
};
template <class R> Rect rect_of(const R& r) { return {r.x0, r.x1, r.y0, r.y1}; }
inline Rect rect_of(const vek_rect& r) { return {r.x0, r.x1, r.y0, r.y1}; }
inline Rect rect_of(const line& l) { return rect_of(l.rect); }
inline Rect empty_rect() { return {32767, -32768, 32767, -32768}; }
// A short piece (a few characters: a running head's page number) on the rows of line `l` and apart
// from it: `l` reads on into the piece, so what holds `l` must not run on below it without the
// piece. The first lines of columns side by side are long, and stay out of it.
template <class R> bool level_beside(const line& l, const R& piece)
{
    constexpr int SHORT_WIDTH = 3; // heights
    const int tolerance = (l.rect.y1 - l.rect.y0) / 2;
    return gx(l.rect, piece) > 0 && piece.x1 - piece.x0 < SHORT_WIDTH * (piece.y1 - piece.y0)
        && piece.y0 >= l.rect.y0 - tolerance && piece.y1 <= l.rect.y1 + tolerance;
}
inline int16_t s16(int v) { return int16_t(std::clamp(v, -32768, 32767)); }

// ---- Sorting --------------------------------------------------------------------------------------
// Relinks `list` in ascending order of the keys; each key ends with the element's index, so the
// order is total. False when the key table cannot be had.
template <size_t N>
bool relink_by_keys(VekList& list, std::vector<std::array<int, N>>& keys)
{
    std::sort(keys.begin(), keys.end());
    list.resetLinks();
    for (const auto& k : keys)
        list.setLink(k[N - 1]);
    return true;
}
// Collects one key per linked element (`key(index)` gives the N - 1 leading values).
template <size_t N, class L, class F>
bool collect_keys(const L& list, std::vector<std::array<int, N>>& keys, F key)
{
    try {
        keys.clear();
        keys.reserve(size_t(std::max(0, list.count)));
        int guard = list.slots();
        for (int i = list.first; list.live(i) && guard-- > 0; i = list.next(i)) {
            std::array<int, N> k = key(i);
            k[N - 1] = i;
            keys.push_back(k);
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The linked elements of a list in list order (a snapshot, so a walk may remove elements).
template <class L> std::vector<int> members(const L& list)
{
    std::vector<int> out;
    out.reserve(size_t(std::max(0, list.count)));
    int guard = list.slots();
    for (int i = list.first; list.live(i) && guard-- > 0; i = list.next(i))
        out.push_back(i);
    return out;
}

// ---- Debug text logs ------------------------------------------------------------------------------
// One message a line into a file of the debug folder while debug segmentation is on.
class TextLog {
public:
    TextLog(const stt_param* param, const char* name);
    bool on() const { return out_.is_open(); }
    template <class... T> void line(const T&... parts)
    {
        if (out_.is_open())
            ((out_ << parts), ...) << '\n';
    }

private:
    std::ofstream out_;
};

} // namespace zn
