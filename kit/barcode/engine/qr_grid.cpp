// QR rectified module grid: the triad resampled into a square bitmap aligned with the symbol,
// module boundaries found as peaks of its transition profiles, and each module classified
// from the dark pixels of its cell.
#include "qr_reader.h"
#include "runs.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <string>

namespace qbc {

namespace {

constexpr int kMaxPeaks = 374;

struct Rectified {
    int s = 0, stride = 0; // side in pixels, bytes per row (a multiple of four)
    std::vector<uint8_t> bits;
    bool dark(int x, int y) const { return (bits[size_t(y) * size_t(stride) + size_t(x >> 3)] >> (7 - (x & 7))) & 1; }
};

// Output pixel (i, j) lies at module h * j / S of a symbol of h = 4d + 17 modules whose apex
// centre sits at module 3.5.
void do_rectify(const BitView& page, const QrWindow& win, const QrGeometry& g, int s, int d, Rectified& out)
{
    out.s = s;
    out.stride = 4 * ((s + 31) / 32);
    out.bits.assign(size_t(out.stride) * size_t(s), 0);
    const int64_t h = 4 * d + 17, G = int64_t(8 * d + 20) * s;
    for (int i = 0; i < s; ++i) {
        const int64_t si = 2 * h * i - 7 * int64_t(s);
        uint8_t* row = out.bits.data() + size_t(i) * size_t(out.stride);
        for (int j = 0; j < s; ++j) {
            const int64_t rj = 2 * h * j - 7 * int64_t(s);
            const int x = win.left + g.ox + int((g.ux * rj + g.vx * si) / G);
            const int yo = g.oy + int((g.uy * rj + g.vy * si) / G);
            const int y = win.top + yo;
            if (x < 0 || x >= page.width || yo < 0 || y >= page.height)
                continue;
            if (page.black(x, y))
                row[j >> 3] |= uint8_t(0x80 >> (j & 7));
        }
    }
}

void densities(const Rectified& r, std::vector<int>& px, std::vector<int>& py)
{
    const int s = r.s;
    px.assign(size_t(s) + 3, 0);
    py.assign(size_t(s) + 3, 0);
    std::vector<uint16_t> runs(size_t(s) + 2);
    for (int y = 0; y < s; ++y) {
        const int n = arunlen(r.bits.data() + size_t(y) * size_t(r.stride), 0, s, runs.data());
        int pos = 0;
        for (int i = 0; i + 1 < n; ++i) {
            pos += runs[size_t(i)];
            ++px[size_t(pos)];
        }
        if (y == 0)
            continue;
        const uint32_t* a = reinterpret_cast<const uint32_t*>(r.bits.data() + size_t(y) * size_t(r.stride));
        const uint32_t* b = reinterpret_cast<const uint32_t*>(r.bits.data() + size_t(y - 1) * size_t(r.stride));
        int diff = 0;
        for (int k = 0; k < r.stride / 4; ++k)
            diff += std::popcount(a[k] ^ b[k]);
        py[size_t(y)] = diff;
    }
}

// Completes a boundary list to n + 1 increasing boundaries at its mean pitch.
void complete(std::vector<int>& p, int n, int s)
{
    if (p.size() < 2)
        return;
    const int pitch = std::max(1, (p.back() - p.front()) / int(p.size() - 1));
    while (int(p.size()) < n + 1) {
        if (p.front() >= pitch / 2 && p.front() > 0)
            p.insert(p.begin(), std::max(0, p.front() - pitch));
        else
            p.push_back(std::min(s, p.back() + pitch));
        if (p.back() <= p[p.size() - 2])
            return;
    }
}

bool dark_cell(const Rectified& r, int y0, int y1, int x0, int x1)
{
    static const int kStart[9] = {0, 0, 0, 0, 0, 1, 1, 2, 2}, kEnd[9] = {0, 0, 0, 0, 0, -1, -1, -2, -2};
    const int ch = y1 - y0, cw = x1 - x0;
    if (ch <= 0 || cw <= 0)
        return false;
    y0 += ch < 9 ? kStart[ch] : 2, y1 += ch < 9 ? kEnd[ch] : -2;
    x0 += cw < 9 ? kStart[cw] : 2, x1 += cw < 9 ? kEnd[cw] : -2;
    y1 = std::min(y1, r.s), x1 = std::min(x1, r.s);
    const int hh = y1 - y0, ww = x1 - x0;
    if (hh <= 0 || ww <= 0)
        return false;
    int k = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            k += r.dark(x, y);
    const int A = ww * hh;
    if (A == 1)
        return k >= 1;
    if (A <= 11)
        return k >= A / 2 + 1;
    if (A <= 20)
        return k >= A / 3 + 2;
    if (A <= 31)
        return k >= A / 4 + 3;
    return k >= std::max(ww, hh);
}

constexpr int kDp0x[15] = {10, 10, 10, 10, 10, 10, 10, 10, 8, 4, 2, 0, -2, -4, -6};
constexpr int kDp0y[15] = {-6, -4, -2, 0, 2, 4, 8, 10, 10, 10, 10, 10, 10, 10, 10};

} // namespace

int qr_rectify_find_peaks(const int* profile, int s, int* peaks, int kind)
{
    if (s < 11)
        return -1;
    int64_t sum = 0;
    for (int k = 1; k <= s - 2; ++k)
        sum += profile[k];
    const int64_t f = (kind == 1 ? 4 * sum : sum) / (s - 2);
    int count = 0;
    bool open = false;
    int start = 0;
    int64_t weight = 0, moment = 0;
    auto close = [&]() {
        if (count < kMaxPeaks)
            peaks[count] = start + int((moment + weight / 2) / std::max<int64_t>(weight, 1));
        ++count;
        open = false;
    };
    for (int k = 1; k <= s - 2; ++k) {
        const int64_t o = kind == 1 ? 2 * profile[k] + profile[k - 1] + profile[k + 1] : profile[k];
        if (!open) {
            if (o > f)
                open = true, start = k, weight = o, moment = 0;
        } else if (o < f) {
            close();
        } else {
            weight += o;
            moment += int64_t(k - start) * o;
        }
    }
    if (open)
        close();
    return count;
}

int qr_match_posdet(const uint8_t* grid, int n, int row, int col)
{
    int diff = 0;
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j) {
            const int ring = std::max(std::abs(i - 3), std::abs(j - 3));
            const bool want = ring != 2;
            const int r = row + i, c = col + j;
            const bool have = r >= 0 && c >= 0 && r < n && c < n && grid[size_t(r) * size_t(n) + size_t(c)];
            diff += have != want;
        }
    return diff;
}

namespace {

// The module borders across (bx) and down (by) the window rectified to s pixels a side: the
// peaks of its densities, the window rectified again for the version they count while they agree
// (up to five rounds), the peaks of the symbol's edges added, and the borders completed to the
// n + 1 of a version gv. False when the peaks count no version.
bool module_borders(const BitView& page, const QrWindow& win, const QrGeometry& g, int s, int d, int kind,
                    Rectified& r, std::vector<int>& bx, std::vector<int>& by, int* gv)
{
    std::vector<int> px, py;
    int xp[kMaxPeaks], yp[kMaxPeaks];
    do_rectify(page, win, g, s, d, r);
    densities(r, px, py);
    int na = qr_rectify_find_peaks(px.data(), s, xp, kind), nb = qr_rectify_find_peaks(py.data(), s, yp, kind);
    for (int round = 0; round < 5 && std::abs(na - nb) <= 1 && na > 4 * d + 20 && nb > 4 * d + 20; ++round) {
        const int nd = (na + nb - 32) / 8;
        if (nd < 1 || nd > 40)
            break;
        d = nd;
        do_rectify(page, win, g, s, d, r);
        densities(r, px, py);
        const int a2 = qr_rectify_find_peaks(px.data(), s, xp, kind), b2 = qr_rectify_find_peaks(py.data(), s, yp, kind);
        const bool same = a2 == na && b2 == nb;
        na = a2, nb = b2;
        if (same || std::abs(na - nb) >= 2 || na <= 4 * d + 20 || nb <= 4 * d + 20)
            break;
    }
    if (na < 0 || nb < 0 || na > kMaxPeaks - 2 || nb > kMaxPeaks - 2)
        return false;
    bx.assign(xp, xp + na), by.assign(yp, yp + nb);
    const int c = 4 * d;
    for (std::vector<int>* p : {&bx, &by}) {
        if (int(p->size()) == c + 17) {
            if (s - p->back() < p->front())
                p->insert(p->begin(), 0);
            else
                p->push_back(s);
        } else if (int(p->size()) == c + 16) {
            p->insert(p->begin(), 0);
            p->push_back(s);
        }
    }
    const int ca = int(bx.size()), cb = int(by.size());
    if (ca - 17 < 0 || ca - 17 > 162 || cb - 17 < 0 || cb - 17 > 162 || std::abs(ca - cb) > 1)
        return false;
    const int m = std::max(ca, cb);
    int base = m % 4 == 2 ? m - 18 : ca % 4 == 2 ? ca - 18 : cb % 4 == 2 ? cb - 18 : m - 16;
    *gv = base / 4;
    if (*gv < 1 || *gv > 40)
        return false;
    const int n = 4 * *gv + 17;
    complete(bx, n, s);
    complete(by, n, s);
    if (int(bx.size()) != n + 1 || int(by.size()) != n + 1)
        return false;
    for (int k = 0; k < n; ++k)
        if (bx[size_t(k + 1)] <= bx[size_t(k)] || by[size_t(k + 1)] <= by[size_t(k)])
            return false;
    return true;
}

// Finder corners: the last exact match near each default position.
void place_finders(QrGrid& grid)
{
    const int n = grid.side;
    const uint8_t* gm = grid.modules.data();
    grid.ul_r = grid.ul_c = 0;
    static const int kUl[8][2] = {{0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}};
    for (const auto& p : kUl)
        if (qr_match_posdet(gm, n, p[0], p[1]) == 0)
            grid.ul_r = p[0], grid.ul_c = p[1];
    grid.ur_r = 0, grid.ur_c = n - 7;
    for (int rr = 0; rr <= 2; ++rr)
        for (int cc = n - 10; cc <= n - 8; ++cc)
            if (qr_match_posdet(gm, n, rr, cc) == 0)
                grid.ur_r = rr, grid.ur_c = cc;
    grid.ll_r = n - 7, grid.ll_c = 0;
    for (int rr = n - 10; rr <= n - 8; ++rr)
        for (int cc = 0; cc <= 2; ++cc)
            if (qr_match_posdet(gm, n, rr, cc) == 0)
                grid.ll_r = rr, grid.ll_c = cc;
}

// The two format words about the finders and the version: below 6 the side's (gv) alone; from 6
// on both version words must be valid and agree.
void read_format_and_version(dtct_handle* ctx, int gv, QrGrid& grid)
{
    const int n = grid.side;
    const uint8_t* gm = grid.modules.data();
    auto at = [&](int row, int col) -> int {
        if (row < 0 || col < 0 || row >= n || col >= n)
            return 0;
        return gm[size_t(row) * size_t(n) + size_t(col)];
    };
    int f0 = 0, f1 = 0;
    for (int i = 14; i >= 0; --i)
        f0 |= at(grid.ul_r + (kDp0y[i] + 6) / 2, grid.ul_c + (kDp0x[i] + 6) / 2) << i;
    for (int k = 0; k < 7; ++k)
        f1 = (f1 << 1) | at(grid.ll_r + 6 - k, grid.ll_c + 8);
    for (int k = 0; k < 8; ++k)
        f1 = (f1 << 1) | at(grid.ur_r + 8, grid.ur_c - 1 + k);
    grid.format[0] = f0, grid.format[1] = f1;
    grid.version = gv;
    if (gv < 6)
        return;
    int w2 = 0, w3 = 0;
    for (int i = 17; i >= 0; --i) {
        const int vx = -6 + 2 * (i / 3), vy = -14 + 2 * (i % 3);
        w2 |= at(grid.ur_r + (vx + 6) / 2, grid.ur_c + (vy + 6) / 2) << i;
        w3 |= at(grid.ll_r + (vy + 6) / 2, grid.ll_c + (vx + 6) / 2) << i;
    }
    log(ctx, 5, "Raw pattern2 %x\nRaw pattern3 %x\n", w2, w3);
    const int v2 = qr_decode_version(w2), v3 = qr_decode_version(w3);
    if (v2 < 0)
        log(ctx, 5, "Uncorrectable pattern2\n");
    if (v3 < 0)
        log(ctx, 5, "Uncorrectable pattern3\n");
    grid.version = v2 >= 1 && v2 == v3 ? v2 : -1;
}

} // namespace

bool qr_build_grid(dtct_handle* ctx, const BitView& page, const std::vector<QrBlock>& blocks, int apex,
                   const QrWindow& win, const QrGeometry& g, int kind, QrGrid& grid)
{
    const QrBlock& a = blocks[size_t(apex)];
    const int W = a.width + blocks[size_t(a.hmatch)].width + blocks[size_t(a.vmatch)].width;
    if (W <= 0)
        return false;
    const int d = ((7 * (2 * W + 3 * (g.lu + g.lv))) / (2 * W) - 15) / 4;
    const int s = std::max(g.lu, g.lv) + W / 3;
    log(ctx, 5, "d | %4d |, m | %4d %4d |, scale | %4d |\n", g.ox, g.ux, g.vx, g.lu);
    log(ctx, 5, "  | %4d |,   | %4d %4d |,       | %4d |\n", g.oy, g.uy, g.vy, g.lv);
    log(ctx, 5, "Scaling dimension %d\n", a.width);
    if (d < 1 || d > 40 || s < 11 || s > 4096)
        return false;
    Rectified r;
    std::vector<int> bx, by;
    int gv = 0;
    if (!module_borders(page, win, g, s, d, kind, r, bx, by, &gv))
        return false;
    const int n = 4 * gv + 17;
    grid.side = n;
    grid.modules.assign(size_t(n) * size_t(n), 0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            grid.modules[size_t(i) * size_t(n) + size_t(j)] =
                dark_cell(r, by[size_t(i)], by[size_t(i + 1)], bx[size_t(j)], bx[size_t(j + 1)]);
    if (ctx && ctx->log && ctx->options[5] >= 5) {
        log(ctx, 5, "Monogrid :\n");
        for (int i = 0; i < n; ++i) {
            std::string line;
            for (int j = 0; j < n; ++j)
                line += char('0' + grid.modules[size_t(i) * size_t(n) + size_t(j)]);
            log(ctx, 5, "%s\n", line.c_str());
        }
    }
    place_finders(grid);
    log(ctx, 5, "Grid side %d, ul (%d,%d), ur(%d,%d), ll(%d,%d)\n", n, grid.ul_r, grid.ul_c, grid.ur_r, grid.ur_c,
        grid.ll_r, grid.ll_c);
    read_format_and_version(ctx, gv, grid);
    return true;
}

} // namespace qbc
