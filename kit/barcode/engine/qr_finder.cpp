// QR finder patterns from row runs: 1:1:3:1:1 crossings stacked into blocks, each block's
// orientation read from its empty sides, and blocks paired into L-shaped triads.
#include "qr_reader.h"
#include "runs.h"

#include <algorithm>
#include <cstdlib>

namespace qbc {

int QrImage::runs(int y, int from, int length, uint16_t* out) const
{
    if (ctx) {
        const int n = extract_runs(ctx, y, from, length, out);
        if (n >= 0)
            return n;
    }
    if (!view.pixels || y < 0 || y >= view.height || length <= 0)
        return 0;
    return arunlen(view.pixels + size_t(y) * size_t(view.stride), from, length, out);
}

namespace {

bool is_candidate(const int* r, bool left_edge, bool right_edge)
{
    const int w = r[1] + r[2] + r[3] + r[4] + r[5];
    for (int i : {1, 2, 4, 5})
        if (!(140 * (r[i] - 1) < 35 * w && 7 * w < 140 * (r[i] + 1)))
            return false;
    if (!(20 * r[3] < 12 * w && 45 * w < 140 * r[3]))
        return false;
    const int a = 140 * (r[1] + r[2]), b = 140 * (r[4] + r[5]);
    if (!(32 * w < a && a < 50 * w && 32 * w < b && b < 50 * w))
        return false;
    const int c = 140 * (r[2] + r[3]), d = 140 * (r[3] + r[4]);
    if (!(64 * w < c && c < 100 * w && 64 * w < d && d < 100 * w))
        return false;
    // One side white for about 3.5 modules, the other for about half a module.
    const bool wide_left = left_edge || 10 * w < 20 * (r[0] + 1);
    const bool wide_right = right_edge || 10 * w < 20 * (r[6] + 1);
    const bool some_left = left_edge || 10 * w < 140 * (r[0] + 1);
    const bool some_right = right_edge || 10 * w < 140 * (r[6] + 1);
    return (wide_left && some_right) || (some_left && wide_right);
}

void row_candidates(const QrImage& img, const QrScanWindow& win, std::vector<QrCandidate>& out)
{
    const int width = win.x1 - win.x0;
    std::vector<uint16_t> runs(size_t(width) + 2);
    for (int y = win.y0; y < win.y1; ++y) {
        int n = img.runs(y, win.x0, width, runs.data());
        if (n < 7)
            continue;
        // An empty white run inside the line joins its two black neighbours.
        int k = 1;
        for (int i = 1; i < n; ++i) {
            if (!(i & 1) && runs[size_t(i)] == 0 && i + 1 < n) {
                runs[size_t(k - 1)] = uint16_t(runs[size_t(k - 1)] + runs[size_t(i + 1)]);
                ++i;
                continue;
            }
            runs[size_t(k++)] = runs[size_t(i)];
        }
        n = k;
        // A one-pixel speck inside a run of six pixels or more (two at least on each side) is
        // noise: the three runs become one.
        k = 1;
        for (int i = 1; i < n; ++i) {
            const int before = runs[size_t(k - 1)], after = i + 1 < n ? runs[size_t(i + 1)] : 0;
            if (runs[size_t(i)] == 1 && i + 1 < n && before >= 2 && after >= 2 && before + after >= 6) {
                runs[size_t(k - 1)] = uint16_t(runs[size_t(k - 1)] + 1 + runs[size_t(i + 1)]);
                ++i;
                continue;
            }
            runs[size_t(k++)] = runs[size_t(i)];
        }
        n = k;
        int pos = 0;
        for (int i = 0; i + 6 < n; i += 2) {
            int r[7];
            for (int j = 0; j < 7; ++j)
                r[j] = runs[size_t(i + j)];
            if (is_candidate(r, win.left_edge, win.right_edge) && int(out.size()) < kQrMaxCandidates) {
                const int w = r[1] + r[2] + r[3] + r[4] + r[5];
                log(img.ctx, 6, "Candidate on row %d, position %d, width %d\n", y, win.x0 + pos + r[0] + w / 2, w);
                out.push_back({y, win.x0 + pos + r[0] + w / 2, w, -1});
            }
            pos += r[0] + r[1];
        }
    }
}

void form_blocks(std::vector<QrCandidate>& cand, std::vector<QrBlock>& blocks)
{
    const int n = int(cand.size());
    for (int i = 0; i < n && int(blocks.size()) < kQrMaxBlocks; ++i) {
        if (cand[size_t(i)].block >= 0)
            continue;
        const int index = int(blocks.size());
        QrCandidate& c0 = cand[size_t(i)];
        c0.block = index;
        int64_t sum_cx = c0.cx, sum_w = c0.width;
        int count = 1, last_row = c0.row;
        int L = 2 * c0.cx - c0.width, R = 2 * c0.cx + c0.width;
        for (int j = i + 1; j < n; ++j) {
            QrCandidate& c = cand[size_t(j)];
            if (c.block >= 0)
                continue;
            // A row or two lost to noise does not split a block; on modules of three pixels
            // and more, neither does one module's height.
            if (c.row > last_row + std::max(2, c0.width / 7))
                break;
            const int l = 2 * c.cx - c.width, r = 2 * c.cx + c.width;
            if (std::abs(l - L) < 6 && std::abs(r - R) < 6) {
                c.block = index;
                sum_cx += c.cx, sum_w += c.width, ++count;
                L = l, R = r, last_row = c.row;
            }
        }
        QrBlock b{};
        b.top = c0.row;
        b.height = last_row - c0.row + 1;
        b.cx = int32_t(sum_cx / count);
        b.width = int32_t(sum_w / count);
        b.status = b.role = -1;
        b.hmatch = b.vmatch = -1;
        blocks.push_back(b);
    }
}

// Black pixels of the rows top .. top + rows - 1 and columns left .. left + cols - 1 (clipped).
int band(const QrImage& img, int top, int rows, int left, int cols, std::vector<uint16_t>& buf)
{
    const int x0 = std::max(0, left), x1 = std::min(img.view.width, left + cols);
    if (x1 <= x0)
        return 0;
    if (buf.size() < size_t(x1 - x0) + 2)
        buf.resize(size_t(x1 - x0) + 2);
    int sum = 0;
    for (int y = std::max(0, top); y < std::min(img.view.height, top + rows); ++y) {
        const int n = img.runs(y, x0, x1 - x0, buf.data());
        for (int i = 1; i < n; i += 2)
            sum += buf[size_t(i)];
    }
    return sum;
}

// The rows whose dark run through column cx is about three modules of a finder w pixels wide
// (seven modules): a block some of whose rows noise broke is measured along its centre
// column. Widens [top, bottom] while the rows above and below hold such a run.
void centre_column_span(const QrImage& img, int cx, int w, int* top, int* bottom)
{
    const int x0 = std::max(0, cx - w), x1 = std::min(img.view.width, cx + w + 1);
    if (x1 - x0 < 3 || cx < x0 || cx >= x1)
        return;
    std::vector<uint16_t> runs(size_t(x1 - x0) + 2);
    auto centre = [&](int y) {
        if (y < 0 || y >= img.view.height)
            return false;
        const int n = img.runs(y, x0, x1 - x0, runs.data());
        for (int i = 0, pos = x0; i < n; pos += runs[size_t(i)], ++i)
            if ((i & 1) && pos <= cx && cx < pos + runs[size_t(i)])
                return 4 * runs[size_t(i)] >= w && 20 * runs[size_t(i)] <= 13 * w;
        return false;
    };
    const int limit = (4 * w) / 7; // no further than the finder's centre square reaches
    for (int y = *top - 1; y >= *bottom - limit && centre(y); --y)
        *top = y;
    for (int y = *bottom + 1; y <= *top + limit && centre(y); ++y)
        *bottom = y;
}

} // namespace

void qr_block_surroundings(const QrImage& img, const QrBlock& b, int s[4])
{
    std::vector<uint16_t> buf;
    const int w = b.width, cx = b.cx, cy = b.cy();
    s[0] = band(img, cy - w / 2, w, cx - (13 * w) / 14, (2 * w) / 7, buf);
    s[1] = band(img, cy - w / 2, w, cx + (9 * w) / 14, (2 * w) / 7, buf);
    s[2] = w >= 4 ? band(img, cy - (13 * w) / 14, (2 * w) / 7, cx - w / 2, w, buf) : 0;
    s[3] = w >= 4 ? band(img, cy + (9 * w) / 14, (2 * w) / 7, cx - w / 2, w, buf) : 0;
}

void qr_find_blocks(const QrImage& img, const QrScanWindow& win, std::vector<QrCandidate>& cand,
                    std::vector<QrBlock>& blocks)
{
    dtct_handle* ctx = img.ctx;
    cand.clear();
    blocks.clear();
    if (win.x1 <= win.x0 || win.y1 <= win.y0)
        return;
    row_candidates(img, win, cand);
    form_blocks(cand, blocks);
    log(ctx, 5, "Found %d blocks\n", int(blocks.size()));

    for (int i = 0; i < int(blocks.size()); ++i) {
        QrBlock& b = blocks[size_t(i)];
        if (b.height >= 2 && 2 * b.width >= 7 * b.height) {
            int top = b.top, bottom = b.top + b.height - 1;
            centre_column_span(img, b.cx, b.width, &top, &bottom);
            if (2 * b.width < 7 * (bottom - top + 1))
                b.top = top, b.height = bottom - top + 1;
        }
        if (!(2 * b.width < 7 * b.height && 7 * b.height < 4 * b.width))
            continue;
        b.status = 0;
        log(ctx, 5, "Block %d, height is %d and width %d, OK\n", i, b.height, b.width);
        int s[4];
        qr_block_surroundings(img, b, s);
        log(ctx, 5, "Block %d, sums %d, %d, %d, %d\n", i, s[0], s[1], s[2], s[3]);
        int order[4] = {0, 1, 2, 3};
        std::stable_sort(order, order + 4, [&](int a, int c) { return s[a] < s[c]; });
        if (s[order[2]] < 4 * s[order[1]]) {
            log(ctx, 5, "Noisy surroundings (%d, %d)\n", s[order[2]], s[order[1]]);
        } else {
            const int lo = std::min(order[0], order[1]), hi = std::max(order[0], order[1]);
            // sides: 0 left, 1 right, 2 above, 3 below
            if (lo == 0 && hi == 2)
                b.status = 2;
            else if (lo == 0 && hi == 3)
                b.status = 3;
            else if (lo == 1 && hi == 2)
                b.status = 1;
            else if (lo == 1 && hi == 3)
                b.status = 4;
            else
                log(ctx, 5, "Undefined orientation\n");
        }
    }
    for (int i = 0; i < int(blocks.size()); ++i) {
        const QrBlock& b = blocks[size_t(i)];
        if (b.status != -1)
            log(ctx, 5, "Found block (%d) centered on (%d, %d), width %d, height %d, status %d\n", i, b.cx, b.cy(),
                b.width, b.height, b.status);
    }

    // Pairs: partner orientation and side (+1 right/below, -1 left/above) per orientation.
    static const int kHorizontal[5][2] = {{0, 0}, {2, -1}, {1, 1}, {4, 1}, {3, -1}};
    static const int kVertical[5][2] = {{0, 0}, {4, 1}, {3, 1}, {2, -1}, {1, -1}};
    for (int i = 0; i < int(blocks.size()); ++i) {
        QrBlock& b = blocks[size_t(i)];
        if (b.status < 1 || b.role != -1)
            continue;
        int best_h = 32767, best_v = 32767;
        for (int j = 0; j < int(blocks.size()); ++j) {
            if (j == i)
                continue;
            const QrBlock& o = blocks[size_t(j)];
            if (o.status == kHorizontal[b.status][0]) {
                const int d = (o.cx - b.cx) * kHorizontal[b.status][1];
                const int cost = d + 2 * std::abs(o.top - b.top);
                if (d >= b.width && cost < best_h)
                    best_h = cost, b.hmatch = j;
            }
            if (o.status == kVertical[b.status][0]) {
                const int d = (o.top - b.top) * kVertical[b.status][1];
                const int cost = d + 2 * std::abs(o.cx - b.cx);
                if (d >= b.width && cost < best_v)
                    best_v = cost, b.vmatch = j;
            }
        }
        log(ctx, 5, "Horizontal match for %d is %d\n", i, b.hmatch);
        log(ctx, 5, "Vertical   match for %d is %d\n", i, b.vmatch);
    }

    int triads = 0;
    for (int i = 0; i < int(blocks.size()); ++i) {
        QrBlock& b = blocks[size_t(i)];
        if (b.role != -1 || b.hmatch < 0 || b.vmatch < 0 || b.status < 0)
            continue;
        QrBlock& h = blocks[size_t(b.hmatch)];
        QrBlock& v = blocks[size_t(b.vmatch)];
        if (h.hmatch != i || v.vmatch != i)
            continue;
        const int l = std::abs(b.cx - h.cx);
        const int vd = std::abs((b.top + b.width / 2) - (v.top + v.width / 2));
        if (!(4 * l < 5 * vd && 4 * vd < 5 * l))
            continue;
        b.role = triads++;
        h.role = v.role = -2;
        b.hdist = h.hdist = l;
        b.vdist = v.vdist = vd;
        log(ctx, 5, "Block %d confirmed triad apex (%d, %d, %d)\n", i, i, b.hmatch, b.vmatch);
        log(ctx, 5, "l_distance %d, v_distance %d\n", l, vd);
        log(ctx, 5, "delta_v %d, delta_l %d\n", (b.top + b.width / 2) - h.top - h.width / 2, b.cx - v.cx);
    }
}

} // namespace qbc
