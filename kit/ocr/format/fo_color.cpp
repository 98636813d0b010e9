// Colours of the page: the colour or grey source is read once, row by row, and condensed into a
// foreground image (mean ink colour per block) and a background image (mean paper colour); the
// text and ground colours of blobs, cells, cell borders and rules are sampled from them and
// entered into the colour table, whose close entries are then merged.
#include "fo_common.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace fo {

// ---- The colour table -------------------------------------------------------------------------

namespace {
constexpr int kSameColour = 192;            // squared RGB distance that shares an entry
constexpr long kMergeColours = 921600;      // squared scaled YCbCr distance that merges entries
constexpr long kBestStart = 268435456;

void ycbcr(const stt_color& c, long out[3])
{
    const long R = c.sum_red / c.count, G = c.sum_green / c.count, B = c.sum_blue / c.count;
    out[0] = 64 * (2989 * R + 5866 * G + 1145 * B) / 10000;
    out[1] = 64 * (-1687 * R - 3312 * G + 5000 * B) / 10000;
    out[2] = 64 * (5000 * R - 4183 * G - 816 * B) / 10000;
}
} // namespace

int vek_fo_color_add(const VekError* error, int type, const int* rgb, ColorPool& table, int* index)
{
    for (int i : members(table)) {
        const stt_color& c = table[i];
        if (c.type != type || c.count <= 0)
            continue;
        const long dr = c.sum_red / c.count - rgb[0], dg = c.sum_green / c.count - rgb[1], db = c.sum_blue / c.count - rgb[2];
        if (dr * dr + dg * dg + db * db < kSameColour) {
            stt_color& e = table[i];
            e.sum_red += rgb[0], e.sum_green += rgb[1], e.sum_blue += rgb[2], ++e.count;
            *index = i;
            return 0;
        }
    }
    const int i = table.insert(-2);
    if (i < 0) {
        if (error)
            error->logging(OWNER, SEV_ERROR, 0x22, "Cannot allocate memory.");
        return -1;
    }
    stt_color& e = table[i] = stt_color{};
    e.type = uint8_t(type);
    e.sum_red = rgb[0], e.sum_green = rgb[1], e.sum_blue = rgb[2], e.count = 1;
    *index = i;
    return 0;
}

namespace {

void consolidate(Page& p, ColorPool& table)
{
    for (;;) {
        long best = kBestStart;
        int bi = -1, bj = -1;
        const auto entries = members(table);
        for (size_t a = 0; a < entries.size(); ++a)
            for (size_t b = a + 1; b < entries.size(); ++b) {
                const stt_color &i = table[entries[a]], &j = table[entries[b]];
                if (i.type != j.type || i.count <= 0 || j.count <= 0)
                    continue;
                long yi[3], yj[3];
                ycbcr(i, yi);
                ycbcr(j, yj);
                const long d = (yj[0] - yi[0]) * (yj[0] - yi[0]) + (yj[1] - yi[1]) * (yj[1] - yi[1]) +
                               (yj[2] - yi[2]) * (yj[2] - yi[2]);
                if (d < best && d < kMergeColours)
                    best = d, bi = entries[a], bj = entries[b];
            }
        if (bi < 0)
            return;
        stt_color &i = table[bi], &j = table[bj];
        i.sum_red += j.sum_red, i.sum_green += j.sum_green, i.sum_blue += j.sum_blue, i.count += j.count;
        auto renumber = [&](auto& field) {
            if (field == bj)
                field = decltype(+field)(bi);
        };
        for (int b : members(p.blobs))
            j.type == 1 ? renumber(p.blobs[b].bcolor) : renumber(p.blobs[b].fcolor);
        for (int c : members(p.cells)) {
            cell& cl = p.cells[c];
            if (j.type == 1) {
                renumber(cl.background);
            } else {
                renumber(cl.foreground);
                for (int16_t& bc : cl.border_colour)
                    renumber(bc);
            }
        }
        if (j.type == 0)
            for (int g : members(p.gshapes))
                renumber(p.gshapes[g].color);
        table.remove(bj);
    }
}

// The foreground and background images of the source at 1/f of its resolution.
struct Reduced {
    int f = 1, rows_r = 0, cols_r = 0, ch = 3;
    std::vector<uint8_t> fg, bg;
    const uint8_t* at(const std::vector<uint8_t>& img, int X, int Y) const
    {
        X = std::clamp(X, 0, cols_r - 1), Y = std::clamp(Y, 0, rows_r - 1);
        return &img[(size_t(Y) * size_t(cols_r) + size_t(X)) * 3];
    }
};

// 3x3 erosion and dilation of a 1-bit image of `rows` rows of `bpr` bytes, pixel per byte copy.
std::vector<uint8_t> unpack(const uint8_t* bits, int rows, int cols, int bpr)
{
    std::vector<uint8_t> out(size_t(rows) * size_t(cols));
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            out[size_t(y) * size_t(cols) + size_t(x)] = (bits[size_t(y) * size_t(bpr) + size_t(x / 8)] >> (7 - x % 8)) & 1;
    return out;
}
std::vector<uint8_t> morph(const std::vector<uint8_t>& in, int rows, int cols, bool erode)
{
    std::vector<uint8_t> tmp(in.size()), out(in.size());
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const size_t i = size_t(y) * size_t(cols) + size_t(x);
            const uint8_t l = x > 0 ? in[i - 1] : in[i], r = x + 1 < cols ? in[i + 1] : in[i];
            tmp[i] = erode ? (in[i] & l & r) : (in[i] | l | r);
        }
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const size_t i = size_t(y) * size_t(cols) + size_t(x);
            const uint8_t u = y > 0 ? tmp[i - size_t(cols)] : tmp[i], d = y + 1 < rows ? tmp[i + size_t(cols)] : tmp[i];
            out[i] = erode ? (tmp[i] & u & d) : (tmp[i] | u | d);
        }
    return out;
}
// The pixels of a region that are not on the rim of a thick region of it.
std::vector<uint8_t> inner(const std::vector<uint8_t>& b, int rows, int cols)
{
    const auto e = morph(b, rows, cols, true);
    const auto o = morph(e, rows, cols, false);
    std::vector<uint8_t> m(b.size());
    for (size_t i = 0; i < b.size(); ++i)
        m[i] = e[i] | (b[i] & !o[i]);
    return m;
}

bool build_reduced(const Page& p, Reduced& r, int bpp)
{
    const VekFormatInput& in = *p.in;
    const int wr = std::max(1, int(in.resolution)), ir = std::max(1, int(in.inputResolution));
    const int rows = int((int64_t(in.height) * ir + wr - 1) / wr), cols = int((int64_t(in.width) * ir + wr - 1) / wr);
    if (rows <= 0 || cols <= 0 || !in.bitmap)
        return false;
    r.f = ir < 75 ? 1 : std::min(4, ir / 75);
    r.rows_r = (rows + r.f - 1) / r.f, r.cols_r = (cols + r.f - 1) / r.f;
    // The 1-bit image at the source's resolution (nearest pixel).
    std::vector<uint8_t> ink(size_t(rows) * size_t(cols));
    const auto work = unpack(in.bitmap, in.height, in.width, in.bytesPerRow);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const int wy = std::min(in.height - 1, int(int64_t(y) * wr / ir)), wx = std::min(in.width - 1, int(int64_t(x) * wr / ir));
            ink[size_t(y) * size_t(cols) + size_t(x)] = work[size_t(wy) * size_t(in.width) + size_t(wx)];
        }
    std::vector<uint8_t> paper(ink.size());
    for (size_t i = 0; i < ink.size(); ++i)
        paper[i] = !ink[i];
    const auto mf = inner(ink, rows, cols), mb = inner(paper, rows, cols);
    r.fg.assign(size_t(r.rows_r) * size_t(r.cols_r) * 3, 255);
    r.bg.assign(r.fg.size(), 0);
    std::vector<uint8_t> row(size_t(cols) * size_t(bpp));
    std::vector<long> sums(size_t(r.cols_r) * 8);
    for (int Y = 0; Y < r.rows_r; ++Y) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int k = 0; k < r.f; ++k) {
            const int y = Y * r.f + k;
            if (y < rows)
                in.rowReader(in.rowReaderContext, y == 0 ? 0 : 1, row.data());
            // Rows past the source's end repeat its last row.
            const int my = std::min(y, rows - 1);
            for (int x = 0; x < cols; ++x) {
                const uint8_t* px = &row[size_t(x) * size_t(bpp)];
                const int c[3] = {px[0], bpp >= 3 ? px[1] : px[0], bpp >= 3 ? px[2] : px[0]};
                long* s = &sums[size_t(x / r.f) * 8];
                const size_t i = size_t(my) * size_t(cols) + size_t(x);
                if (mf[i])
                    s[0] += c[0], s[1] += c[1], s[2] += c[2], ++s[3];
                if (mb[i])
                    s[4] += c[0], s[5] += c[1], s[6] += c[2], ++s[7];
            }
        }
        for (int X = 0; X < r.cols_r; ++X) {
            const long* s = &sums[size_t(X) * 8];
            uint8_t* fg = &r.fg[(size_t(Y) * size_t(r.cols_r) + size_t(X)) * 3];
            uint8_t* bg = &r.bg[(size_t(Y) * size_t(r.cols_r) + size_t(X)) * 3];
            for (int c = 0; c < 3; ++c) {
                fg[c] = s[3] ? uint8_t(s[c] / s[3]) : 255;
                bg[c] = s[7] ? uint8_t(s[4 + c] / s[7]) : 0;
            }
        }
    }
    // Blocks without a sample take their neighbours' values.
    if (r.rows_r >= 3 && r.cols_r >= 3) {
        for (bool foreground : {true, false}) {
            std::vector<uint8_t>& img = foreground ? r.fg : r.bg;
            const std::vector<uint8_t> copy = img;
            const uint8_t hole = foreground ? 255 : 0;
            for (int Y = 1; Y < r.rows_r - 1; ++Y)
                for (int X = 1; X < r.cols_r - 1; ++X) {
                    uint8_t* px = &img[(size_t(Y) * size_t(r.cols_r) + size_t(X)) * 3];
                    if (px[0] != hole || px[1] != hole || px[2] != hole)
                        continue;
                    for (int c = 0; c < 3; ++c) {
                        int v = hole;
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = -1; dx <= 1; ++dx) {
                                const int n = copy[(size_t(Y + dy) * size_t(r.cols_r) + size_t(X + dx)) * 3 + size_t(c)];
                                v = foreground ? std::min(v, n) : std::max(v, n);
                            }
                        px[c] = uint8_t(v);
                    }
                }
        }
    }
    return true;
}

// The mean of one of the images over the blocks of a working-pixel rectangle; skips holes when
// other blocks have a value.
void sample(const Page& p, const Reduced& r, const std::vector<uint8_t>& img, bool foreground, const vek_rect& rect, int out[3])
{
    const int wr = std::max(1, int(p.in->resolution)), ir = std::max(1, int(p.in->inputResolution));
    auto block = [&](int v) { return int(int64_t(v) * ir / wr) / r.f; };
    const int X0 = block(rect.x0), X1 = block(std::max<int>(rect.x0, rect.x1 - 1));
    const int Y0 = block(rect.y0), Y1 = block(std::max<int>(rect.y0, rect.y1 - 1));
    long s[3]{}, n = 0, hs[3]{}, hn = 0;
    const int hole = foreground ? 255 : 0;
    for (int Y = Y0; Y <= Y1; ++Y)
        for (int X = X0; X <= X1; ++X) {
            const uint8_t* px = r.at(img, X, Y);
            const bool is_hole = px[0] == hole && px[1] == hole && px[2] == hole;
            long* to = is_hole ? hs : s;
            for (int c = 0; c < 3; ++c)
                to[c] += px[c];
            ++(is_hole ? hn : n);
        }
    for (int c = 0; c < 3; ++c)
        out[c] = n ? int(s[c] / n) : hn ? int(hs[c] / hn) : hole;
}

int default_table(Page& p, ColorPool& table)
{
    static constexpr uint8_t kDefault[4][4] = {{0, 0, 0, 0}, {255, 255, 255, 0}, {0, 0, 0, 1}, {255, 255, 255, 1}};
    for (const auto& d : kDefault) {
        const int i = table.insert(-2);
        if (i < 0) {
            table.clear();
            if (p.error)
                p.error->logging(OWNER, SEV_ERROR, 0x22, "Cannot allocate memory.");
            return -1;
        }
        table[i] = stt_color{d[0], d[1], d[2], d[3], 0, 0, 0, 0};
    }
    // Blobs the result model left without colours index the first two entries.
    for (int b : members(p.blobs)) {
        sblob& blob = p.blobs[b];
        const bool inverted = blob.style & BLOB_INVERTED;
        if (blob.fcolor < 0 || blob.fcolor > 1)
            blob.fcolor = inverted ? 1 : 0;
        if (blob.bcolor < 0 || blob.bcolor > 1)
            blob.bcolor = inverted ? 0 : 1;
    }
    return 0;
}

} // namespace

int vek_fo_color(Page& p, ColorPool& table)
{
    table.clear();
    const VekFormatInput& in = *p.in;
    // Rows of one byte a pixel for a grey source (kinds 1 and 2), three for a colour one.
    const int bpp = in.inputKind == 1 || in.inputKind == 2 ? 1 : in.inputKind == 3 ? 3 : 0;
    if (!in.rowReader || !in.rowReaderContext || bpp == 0 || !in.bitmap)
        return default_table(p, table);
    Reduced r;
    if (!build_reduced(p, r, bpp))
        return -1;
    auto add = [&](int type, const int rgb[3], auto& field) {
        int index = 0;
        if (vek_fo_color_add(p.error, type, rgb, table, &index) < 0)
            return false;
        field = decltype(+field)(index);
        return true;
    };
    for (int b : members(p.blobs)) {
        sblob& blob = p.blobs[b];
        int fg[3], bg[3];
        sample(p, r, r.fg, true, blob.rect, fg);
        sample(p, r, r.bg, false, blob.rect, bg);
        if (!add(0, fg, blob.fcolor) || !add(1, bg, blob.bcolor))
            return table.clear(), -1;
    }
    for (int c : members(p.cells)) {
        cell& cl = p.cells[c];
        int fg[3], bg[3];
        sample(p, r, r.bg, false, cl.rect, bg);
        sample(p, r, r.fg, true, cl.rect, fg);
        if (!add(0, fg, cl.foreground) || !add(1, bg, cl.background))
            return table.clear(), -1;
        const vek_rect edges[4] = {{cl.rect.x0, int16_t(cl.rect.x0 + 1), cl.rect.y0, cl.rect.y1},
                                   {int16_t(cl.rect.x1 - 1), cl.rect.x1, cl.rect.y0, cl.rect.y1},
                                   {cl.rect.x0, cl.rect.x1, cl.rect.y0, int16_t(cl.rect.y0 + 1)},
                                   {cl.rect.x0, cl.rect.x1, int16_t(cl.rect.y1 - 1), cl.rect.y1}};
        for (int k = 0; k < 4; ++k) {
            int e[3];
            sample(p, r, r.fg, true, edges[k], e);
            if (!add(0, e, cl.border_colour[k]))
                return table.clear(), -1;
        }
    }
    for (int g : members(p.gshapes)) {
        int e[3];
        sample(p, r, r.fg, true, p.gshapes[g].rect, e);
        if (!add(0, e, p.gshapes[g].color))
            return table.clear(), -1;
    }
    consolidate(p, table);
    for (int i : members(table)) {
        stt_color& c = table[i];
        if (c.count > 0)
            c.red = uint8_t(c.sum_red / c.count), c.green = uint8_t(c.sum_green / c.count), c.blue = uint8_t(c.sum_blue / c.count);
    }
    return 0;
}

} // namespace fo
