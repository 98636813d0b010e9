// Postnet: bars of two heights on one base line, found as connected marks of a regular
// pitch; the base line is the side where the marks end together; five bars per digit, two
// of them tall (weights 7, 4, 2, 1, 0), framed by a tall bar at each end.
#include "finders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace qbc {
namespace {

struct Mark {
    int x0, y0, x1, y1; // inclusive box along (reading axis, cross axis)
    int top2, bottom2;  // twice the centre of the first and of the last row's run
};

// Connected marks of the view; with `transpose` the reading axis is the view's y.
void marks_of(const BitView& v, bool transpose, std::vector<Mark>& out)
{
    const int W = transpose ? v.height : v.width, H = transpose ? v.width : v.height;
    auto black = [&](int a, int c) { return transpose ? v.black(c, a) : v.black(a, c); };
    struct Run {
        int c, a0, a1, id;
    };
    std::vector<int> parent;
    std::vector<Run> prev, cur;
    std::vector<Mark> box;
    auto find = [&](int i) {
        while (parent[size_t(i)] != i)
            i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        return i;
    };
    for (int c = 0; c < H; ++c) {
        cur.clear();
        for (int a = 0; a < W;) {
            if (!black(a, c)) {
                ++a;
                continue;
            }
            const int s = a;
            while (a < W && black(a, c))
                ++a;
            const int id = int(parent.size());
            parent.push_back(id);
            box.push_back({s, c, a - 1, c, s + a - 1, s + a - 1});
            cur.push_back({c, s, a - 1, id});
        }
        size_t j = 0;
        for (Run& r : cur) {
            while (j < prev.size() && prev[j].a1 < r.a0 - 1)
                ++j;
            for (size_t k = j; k < prev.size() && prev[k].a0 <= r.a1 + 1; ++k) {
                const int p = find(prev[k].id), q = find(r.id);
                if (p != q)
                    parent[size_t(q)] = p;
            }
        }
        std::swap(prev, cur);
        if (parent.size() > 4000000)
            return; // a page of noise: give up rather than grow without bound
    }
    std::vector<int> index(parent.size(), -1);
    for (size_t i = 0; i < parent.size(); ++i) {
        const int root = find(int(i));
        if (index[size_t(root)] < 0) {
            index[size_t(root)] = int(out.size());
            out.push_back(box[i]);
        } else {
            Mark& m = out[size_t(index[size_t(root)])];
            if (box[i].y0 < m.y0)
                m.top2 = box[i].top2;
            if (box[i].y1 > m.y1)
                m.bottom2 = box[i].bottom2;
            m.x0 = std::min(m.x0, box[i].x0), m.y0 = std::min(m.y0, box[i].y0);
            m.x1 = std::max(m.x1, box[i].x1), m.y1 = std::max(m.y1, box[i].y1);
        }
    }
}

constexpr int kDigits[10] = {0b11000, 0b00011, 0b00101, 0b00110, 0b01001, 0b01010, 0b01100, 0b10001, 0b10010, 0b10100};

// Digits from tall (1) and short (0) bars; kRejected when not a Postnet symbol.
int postnet_code(const find_ha_type_slot& slot, const std::vector<int>& tall, std::string& text)
{
    const int count = int(tall.size());
    const int64_t type = slot.type;
    if (!(count == 32 && (type == kTypePostnet || type == kTypePostnet5)) &&
        !(count == 52 && (type == kTypePostnet || type == kTypePostnet9)) &&
        !(count == 62 && (type == kTypePostnet || type == kTypePostnet11)))
        return kRejected;
    if (!tall.front() || !tall.back())
        return kRejected;
    const int k = (count - 2) / 5;
    text.clear();
    int sum = 0;
    for (int i = 0; i < k; ++i) {
        int p = 0;
        for (int b = 0; b < 5; ++b)
            p = p * 2 + tall[size_t(1 + 5 * i + b)];
        int d = -1;
        for (int x = 0; x < 10; ++x)
            if (kDigits[x] == p)
                d = x;
        if (d < 0)
            return kRejected;
        text += char('0' + d);
        sum += d;
    }
    if (slot.checksum) {
        if (sum % 10)
            return kRejected;
        if (slot.checksum_strip)
            text.pop_back();
    }
    return int(text.size());
}

// Bar-like marks of the view: taller than wide.
std::vector<Mark> bar_marks(const BitView& view, bool vertical)
{
    std::vector<Mark> marks;
    marks_of(view, vertical, marks);
    std::vector<Mark> bars;
    for (const Mark& m : marks) {
        const int w = m.x1 - m.x0 + 1, h = m.y1 - m.y0 + 1;
        if (2 * h >= 3 * w && w <= 40 && h >= 4)
            bars.push_back(m);
    }
    return bars;
}

// Twice where a bar meets the base line: its bottom end (side 0), or its top end (side 1, a
// symbol upside down).
int base_end(const Mark& m, int side) { return side == 0 ? m.bottom2 : m.top2; }

// The bars from bar i on (sorted by base_end) that follow it at a regular pitch, each over the
// one before across the reading axis.
std::vector<size_t> pitch_chain(const std::vector<Mark>& bars, size_t i, int side)
{
    std::vector<size_t> chain{i};
    double pitch = 0;
    size_t cur = i;
    for (size_t j = i + 1; j < bars.size(); ++j) {
        const Mark& a = bars[cur];
        const Mark& b = bars[j];
        const double dx = (base_end(b, side) - base_end(a, side)) / 2.0;
        const int wa = a.x1 - a.x0 + 1;
        if (dx <= 0)
            continue;
        if (dx > (pitch > 0 ? pitch * 1.4 : 6.0 * wa + 4))
            break;
        if (pitch > 0 && dx < pitch * 0.6)
            continue;
        // bars of one symbol overlap across the reading axis
        if (b.y1 < a.y0 || b.y0 > a.y1)
            continue;
        pitch = pitch > 0 ? (pitch * double(chain.size() - 1) + dx) / double(chain.size()) : dx;
        chain.push_back(j);
        cur = j;
    }
    return chain;
}

// How far the chain's bottom (or top) ends stand from the straight line through them.
double end_residual(const std::vector<Mark>& bars, const std::vector<size_t>& chain, bool bottom)
{
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double n = double(chain.size());
    for (size_t c : chain) {
        const double x = (bars[c].x0 + bars[c].x1) / 2.0, y = bottom ? bars[c].y1 : bars[c].y0;
        sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    const double den = n * sxx - sx * sx;
    const double slope = den != 0 ? (n * sxy - sx * sy) / den : 0, icpt = (sy - slope * sx) / n;
    double r = 0;
    for (size_t c : chain) {
        const double x = (bars[c].x0 + bars[c].x1) / 2.0, y = bottom ? bars[c].y1 : bars[c].y0;
        r += std::fabs(y - (slope * x + icpt));
    }
    return r;
}

// The chain's bars as tall (1) and short (0), split at the largest gap of their sorted heights;
// empty when the heights do not fall apart into two.
std::vector<int> tall_bars(const std::vector<Mark>& bars, const std::vector<size_t>& chain)
{
    std::vector<int> heights;
    for (size_t c : chain)
        heights.push_back(bars[c].y1 - bars[c].y0 + 1);
    std::vector<int> sorted = heights;
    std::sort(sorted.begin(), sorted.end());
    int split = 0, gap = 0;
    for (size_t k = 1; k < sorted.size(); ++k)
        if (sorted[k] - sorted[k - 1] > gap)
            gap = sorted[k] - sorted[k - 1], split = sorted[k];
    if (gap < 2 || split * 10 < sorted.front() * 13)
        return {};
    std::vector<int> tall;
    for (int h : heights)
        tall.push_back(h >= split ? 1 : 0);
    return tall;
}

// The digits of the bars in this order, one or two stray marks at either end dropped so that the
// count fits a Postnet length: their count, or the failure.
int read_bar_sequence(const find_ha_type_slot& slot, const std::vector<int>& seq, std::string& t)
{
    int n = postnet_code(slot, seq, t);
    for (int drop = 1; n < 0 && drop <= 2 && int(seq.size()) > 32; ++drop) {
        std::vector<int> s2(seq.begin(), seq.end() - drop);
        n = postnet_code(slot, s2, t);
        if (n < 0) {
            s2.assign(seq.begin() + drop, seq.end());
            n = postnet_code(slot, s2, t);
        }
    }
    return n;
}

} // namespace

int read_postnet(find_ha_barcode_handle* handle, const BitView& view, int resolution, int reading_code,
                 std::string& text, int* orientation, int* box)
{
    (void)resolution;
    if (!handle || handle->h.cardinal <= 0)
        return kNothingRead;
    int slot_index = handle->h.cardinal - 1;
    for (int i = 0; i < handle->h.cardinal; ++i)
        if (handle->slots[i].type >= 18 && handle->slots[i].type <= 21) {
            slot_index = i;
            break;
        }
    const find_ha_type_slot& slot = handle->slots[slot_index];
    const bool vertical = reading_code == 1 || (reading_code >= 22 && reading_code <= 36) ||
                          (reading_code <= -22 && reading_code >= -36);
    std::vector<Mark> bars = bar_marks(view, vertical);
    int last = -11;
    // Bars stand on the base line at a regular pitch: chain them by where they meet it, the
    // bottom ends first and then the top ends (a symbol upside down).
    for (int side = 0; side < 2; ++side) {
        std::sort(bars.begin(), bars.end(),
                  [&](const Mark& a, const Mark& b) { return base_end(a, side) < base_end(b, side); });
        std::vector<char> used(bars.size(), 0);
        for (size_t i = 0; i < bars.size(); ++i) {
            if (used[i])
                continue;
            const std::vector<size_t> chain = pitch_chain(bars, i, side);
            if (chain.size() < 30)
                continue;
            for (size_t c : chain)
                used[c] = 1;
            // The base line: the side whose ends lie on a straight line.
            const bool base_bottom = end_residual(bars, chain, true) <= end_residual(bars, chain, false);
            const std::vector<int> tall = tall_bars(bars, chain);
            if (tall.empty())
                continue;
            std::string t;
            bool reversed = !base_bottom;
            if (vertical)
                reversed = !reversed; // the transposed view mirrors the symbol
            for (int attempt = 0; attempt < 2; ++attempt) {
                std::vector<int> seq = tall;
                const bool rev = attempt == 0 ? reversed : !reversed;
                if (rev)
                    std::reverse(seq.begin(), seq.end());
                const int n = read_bar_sequence(slot, seq, t);
                if (n >= 0) {
                    text = t;
                    const int base = vertical ? 270 : 0;
                    *orientation = (base + (rev ? 180 : 0)) % 360;
                    const Mark& a = bars[chain.front()];
                    const Mark& b = bars[chain.back()];
                    int y0 = 1 << 30, y1 = -(1 << 30);
                    for (size_t c : chain)
                        y0 = std::min(y0, bars[c].y0), y1 = std::max(y1, bars[c].y1);
                    if (vertical) {
                        box[0] = y0, box[1] = a.x0, box[2] = y1 + 1, box[3] = b.x1 + 1;
                    } else {
                        box[0] = a.x0, box[1] = y0, box[2] = b.x1 + 1, box[3] = y1 + 1;
                    }
                    return n;
                }
                last = n;
            }
        }
    }
    return last;
}

} // namespace qbc

using namespace qbc;

namespace {

int postnet_into(find_ha_barcode_handle* handle, const BitView& view, int resolution, void* text, int size, int code,
                 int* orientation)
{
    std::string t;
    int o = 0, box[4] = {0, 0, 0, 0};
    const bool known = code == 0 || code == 1 || (code >= 2 && code <= 16) || (code <= -2 && code >= -16) ||
                       (code >= 22 && code <= 36) || (code <= -22 && code >= -36);
    if (!known)
        return kUnsupported;
    const int n = read_postnet(handle, view, resolution, code, t, &o, box);
    if (n < 0)
        return n;
    if (size > 0 && int(t.size()) >= size)
        return kUnsupported;
    if (handle->h.option == 2) {
        auto* out = static_cast<uint32_t*>(text);
        for (size_t i = 0; i < t.size(); ++i)
            out[i] = uint8_t(t[i]);
    } else {
        std::memcpy(text, t.c_str(), t.size() + 1);
    }
    if (orientation)
        *orientation = o;
    return n;
}

} // namespace

extern "C" {

int32_t find_ha_oriented_postnet(find_ha_barcode_handle* handle, find_ha_idescr* descr, void* text, int32_t size,
                                 int32_t reading_code, int32_t* orientation)
{
    if (!handle || !descr || !text || !descr->pixels || descr->width <= 0 || descr->height <= 0 ||
        descr->pitch * 8 < descr->width)
        return kNothingRead;
    try {
        BitView view{descr->pixels, descr->width, descr->height, descr->pitch};
        return postnet_into(handle, view, descr->resolution, text, size, reading_code, orientation);
    } catch (...) {
        return kDecoderMemoryShort;
    }
}

int32_t find_oriented_postnet(void*, const void* pixels, int32_t width, int32_t pitch, int32_t height, char* text,
                              int32_t reading_code)
{
    if (!pixels || !text || width <= 0 || height <= 0 || width > 32767 || height > 32767 || pitch > 32767 ||
        int64_t(pitch) * 8 < width)
        return kNothingRead;
    try {
        find_ha_barcode_handle* h = find_ha_barcode_handle_new(1);
        if (!h)
            return kDecoderMemoryShort;
        find_ha_barcode_set_type(h, 0, 18);
        BitView view{static_cast<const uint8_t*>(pixels), width, height, pitch};
        // room for 12 characters and a terminator
        const int n = postnet_into(h, view, 300, text, 13, reading_code, nullptr);
        find_ha_barcode_handle_destroy(h);
        return n;
    } catch (...) {
        return kDecoderMemoryShort;
    }
}

int32_t find_postnet(void* ctx, const void* pixels, int32_t width, int32_t pitch, int32_t height, char* text)
{
    return find_oriented_postnet(ctx, pixels, width, pitch, height, text, 0);
}

} // extern "C"
