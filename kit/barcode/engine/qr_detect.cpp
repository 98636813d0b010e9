// QR Code finder: 1:1:3:1:1 finder patterns found along rows and confirmed along columns,
// triads of finder patterns with a right angle, the alignment pattern located by template,
// and the module grid sampled through a projective map of the four reference points.
#include "finders.h"
#include "qr_decode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

namespace qbc {

uint32_t dtct_dbcs2uni(int codepage, int code)
{
#include "cp932.inc"
    if (codepage != 932 || code < 0 || code > 0xFFFF)
        return 0;
    const int lead = code >> 8, trail = code & 0xFF;
    int row;
    if (lead == 0)
        row = 0;
    else if (lead >= 0x81 && lead <= 0x9F)
        row = lead - 0x80;
    else if (lead >= 0xE0 && lead <= 0xFC)
        row = 32 + lead - 0xE0;
    else
        return 0;
    return kCp932[row][trail];
}

namespace {

struct Finder {
    double x, y, module;
    int count;
};

struct Pt {
    double x, y;
};

bool ratio_ok(const int* r, double* module)
{
    const int total = r[0] + r[1] + r[2] + r[3] + r[4];
    if (total < 7)
        return false;
    const double m = total / 7.0, v = m * 0.6;
    if (std::fabs(r[0] - m) > v || std::fabs(r[1] - m) > v || std::fabs(r[3] - m) > v || std::fabs(r[4] - m) > v ||
        std::fabs(r[2] - 3 * m) > 3 * v)
        return false;
    *module = m;
    return true;
}

// Runs along a line through (x, y) in direction (dx, dy): the five runs centred on it.
bool cross_check(const BitView& v, double cx, double cy, double dx, double dy, int max_run, double* centre, double* module)
{
    int x = int(cx), y = int(cy);
    if (!v.black(x, y))
        return false;
    int r[5] = {0, 0, 0, 0, 0};
    auto at = [&](int k) { return v.black(int(cx + k * dx), int(cy + k * dy)); };
    int k = 0;
    while (at(k)) {
        ++r[2];
        --k;
        if (r[2] > 3 * max_run)
            return false;
    }
    while (!at(k) && r[1] <= max_run && k > -4 * max_run) {
        ++r[1];
        --k;
    }
    while (at(k) && r[0] <= max_run && k > -5 * max_run) {
        ++r[0];
        --k;
    }
    k = 1;
    while (at(k)) {
        ++r[2];
        ++k;
        if (r[2] > 3 * max_run)
            return false;
    }
    const int right_start = k;
    while (!at(k) && r[3] <= max_run && k < 4 * max_run) {
        ++r[3];
        ++k;
    }
    while (at(k) && r[4] <= max_run && k < 5 * max_run) {
        ++r[4];
        ++k;
    }
    if (!ratio_ok(r, module))
        return false;
    const double c = right_start - r[2] / 2.0;
    *centre = c;
    return true;
}

void find_finders(const BitView& v, std::vector<Finder>& out)
{
    std::vector<int> runs;
    for (int y = 0; y < v.height; ++y) {
        runs.clear();
        // runs starting with white
        bool colour = false;
        int len = 0;
        for (int x = 0; x < v.width; ++x) {
            const bool b = v.black(x, y);
            if (b == colour) {
                ++len;
            } else {
                runs.push_back(len);
                len = 1;
                colour = b;
            }
        }
        runs.push_back(len);
        int pos = 0;
        for (size_t i = 0; i + 5 <= runs.size(); ++i) {
            const int start = pos;
            pos += runs[i];
            if (i % 2 == 0 || runs[i] == 0)
                continue; // black runs sit at odd indices
            int r[5] = {runs[i], runs[i + 1], runs[i + 2], runs[i + 3], runs[i + 4]};
            double m;
            if (!ratio_ok(r, &m))
                continue;
            const double cx = start + r[0] + r[1] + r[2] / 2.0;
            const int max_run = int(std::ceil(m * 2.5)) + 1;
            double dyc, m2;
            if (!cross_check(v, cx, y, 0, 1, max_run, &dyc, &m2))
                continue;
            const double cy = y + dyc;
            double dxc, m3;
            if (!cross_check(v, cx, cy, 1, 0, max_run, &dxc, &m3))
                continue;
            const double fx = cx + dxc, fy = cy;
            const double mm = (m + m2 + m3) / 3;
            bool merged = false;
            for (Finder& f : out) {
                if (std::fabs(f.x - fx) <= f.module * 1.5 && std::fabs(f.y - fy) <= f.module * 1.5 &&
                    std::fabs(f.module - mm) <= f.module * 0.6) {
                    f.x = (f.x * f.count + fx) / (f.count + 1);
                    f.y = (f.y * f.count + fy) / (f.count + 1);
                    f.module = (f.module * f.count + mm) / (f.count + 1);
                    f.count++;
                    merged = true;
                    break;
                }
            }
            if (!merged && out.size() < 256)
                out.push_back({fx, fy, mm, 1});
        }
    }
}

// Projective map from the unit square's four corners (grid points) to image points.
struct Homography {
    double a[9];
    Pt map(double u, double w) const
    {
        const double d = a[6] * u + a[7] * w + a[8];
        return {(a[0] * u + a[1] * w + a[2]) / d, (a[3] * u + a[4] * w + a[5]) / d};
    }
};

bool solve8(double m[8][9], double* x)
{
    for (int c = 0; c < 8; ++c) {
        int p = c;
        for (int r = c + 1; r < 8; ++r)
            if (std::fabs(m[r][c]) > std::fabs(m[p][c]))
                p = r;
        if (std::fabs(m[p][c]) < 1e-12)
            return false;
        for (int k = 0; k < 9; ++k)
            std::swap(m[c][k], m[p][k]);
        for (int r = 0; r < 8; ++r) {
            if (r == c)
                continue;
            const double f = m[r][c] / m[c][c];
            for (int k = c; k < 9; ++k)
                m[r][k] -= f * m[c][k];
        }
    }
    for (int i = 0; i < 8; ++i)
        x[i] = m[i][8] / m[i][i];
    return true;
}

bool homography(const Pt* grid, const Pt* img, Homography& h)
{
    double m[8][9];
    for (int i = 0; i < 4; ++i) {
        const double u = grid[i].x, w = grid[i].y, X = img[i].x, Y = img[i].y;
        double r1[9] = {u, w, 1, 0, 0, 0, -u * X, -w * X, X};
        double r2[9] = {0, 0, 0, u, w, 1, -u * Y, -w * Y, Y};
        for (int k = 0; k < 9; ++k)
            m[2 * i][k] = r1[k], m[2 * i + 1][k] = r2[k];
    }
    double x[8];
    if (!solve8(m, x))
        return false;
    for (int i = 0; i < 8; ++i)
        h.a[i] = x[i];
    h.a[8] = 1;
    return true;
}

// Position of the alignment pattern near `guess`: the best match of its 5 x 5 template.
bool find_alignment(const BitView& v, Pt guess, Pt u, Pt w, double module, Pt* found)
{
    const int radius = int(std::ceil(module * 4));
    const int step = std::max(1, int(module / 3)); // a third of a module is fine enough
    int best = -1;
    Pt best_pt{};
    for (int dy = -radius; dy <= radius; dy += step)
        for (int dx = -radius; dx <= radius; dx += step) {
            const double cx = guess.x + dx, cy = guess.y + dy;
            int score = 0;
            for (int j = -2; j <= 2; ++j)
                for (int i = -2; i <= 2; ++i) {
                    const bool want = std::max(std::abs(i), std::abs(j)) != 1;
                    const double px = cx + i * u.x + j * w.x, py = cy + i * u.y + j * w.y;
                    score += v.black(int(std::lround(px - 0.5)), int(std::lround(py - 0.5))) == want;
                }
            const int dist = dx * dx + dy * dy;
            if (score > best || (score == best && dist < (best_pt.x - guess.x) * (best_pt.x - guess.x) +
                                                            (best_pt.y - guess.y) * (best_pt.y - guess.y))) {
                best = score;
                best_pt = {cx, cy};
            }
        }
    if (best < 21)
        return false;
    *found = best_pt;
    return true;
}

bool sample_and_decode(const BitView& v, const Homography& h, int side, QrDecoded& out, int box[4])
{
    std::vector<uint8_t> grid(size_t(side) * size_t(side));
    auto dark = [&](double gx, double gy) {
        const Pt p = h.map(gx, gy);
        return v.black(int(std::floor(p.x)), int(std::floor(p.y)));
    };
    // Modules are sampled when the decoder asks for them: a false triad fails on its format
    // information after a few dozen modules instead of a whole grid.
    int mode = 0;
    auto module = [&](int x, int y) {
        uint8_t& g = grid[size_t(y) * size_t(side) + size_t(x)];
        if (g == 2) {
            const double cx = x + 0.5, cy = y + 0.5;
            int votes = dark(cx, cy);
            if (mode == 1)
                votes = 2 * votes + dark(cx - 0.25, cy) + dark(cx + 0.25, cy) + dark(cx, cy - 0.25) +
                                    dark(cx, cy + 0.25) >= 3 ? 1 : 0;
            else if (mode == 2)
                votes = votes + dark(cx - 0.3, cy - 0.3) + dark(cx + 0.3, cy - 0.3) + dark(cx - 0.3, cy + 0.3) +
                                dark(cx + 0.3, cy + 0.3) >= 3 ? 1 : 0;
            g = uint8_t(votes);
        }
        return g != 0;
    };
    // The module centre alone, then the majority of five points about it (noise, blur).
    bool decoded = false;
    for (mode = 0; mode < 3 && !decoded; ++mode) {
        std::fill(grid.begin(), grid.end(), uint8_t(2));
        decoded = qr_decode_matrix(side, module, out);
        if (!decoded && out.version && out.version != (side - 17) / 4)
            return false;
    }
    if (!decoded)
        return false;
    const Pt c[4] = {h.map(0, 0), h.map(side, 0), h.map(0, side), h.map(side, side)};
    box[0] = box[1] = 1 << 30;
    box[2] = box[3] = -(1 << 30);
    for (const Pt& p : c) {
        box[0] = std::min(box[0], int(std::floor(p.x))), box[1] = std::min(box[1], int(std::floor(p.y)));
        box[2] = std::max(box[2], int(std::ceil(p.x))), box[3] = std::max(box[3], int(std::ceil(p.y)));
    }
    box[0] = std::max(box[0], 0), box[1] = std::max(box[1], 0);
    box[2] = std::min(box[2], v.width), box[3] = std::min(box[3], v.height);
    return true;
}

bool try_triad(const BitView& v, const Finder& tl, const Finder& tr, const Finder& bl, QrDecoded& out, int box[4])
{
    const double module = (tl.module + tr.module + bl.module) / 3;
    const double dtr = std::hypot(tr.x - tl.x, tr.y - tl.y), dbl = std::hypot(bl.x - tl.x, bl.y - tl.y);
    const int est = int(std::lround((dtr + dbl) / (2 * module))) + 7;
    int sides[3] = {0, 0, 0};
    int base = est;
    switch (((est % 4) + 4) % 4) {
    case 0: base = est + 1; break;
    case 2: base = est - 1; break;
    case 3: base = est - 2; break;
    default: break;
    }
    sides[0] = base;
    sides[1] = base + 4;
    sides[2] = base - 4;
    for (int side : sides) {
        if (side < 21 || side > 177)
            continue;
        const double span = side - 7;
        const Pt u{(tr.x - tl.x) / span, (tr.y - tl.y) / span}, w{(bl.x - tl.x) / span, (bl.y - tl.y) / span};
        const Pt br{tr.x + bl.x - tl.x, tr.y + bl.y - tl.y};
        const int version = (side - 17) / 4;
        std::vector<std::array<Pt, 2>> fourth; // (grid point, image point)
        if (version >= 2) {
            const double g = side - 6.5;
            const Pt guess{tl.x + (g - 3.5) * (u.x + w.x), tl.y + (g - 3.5) * (u.y + w.y)};
            Pt found;
            if (find_alignment(v, guess, u, w, module, &found))
                fourth.push_back({Pt{g, g}, found});
        }
        fourth.push_back({Pt{side - 3.5, side - 3.5}, br});
        for (const auto& f : fourth) {
            const Pt grid[4] = {{3.5, 3.5}, {side - 3.5, 3.5}, {3.5, side - 3.5}, f[0]};
            const Pt img[4] = {{tl.x, tl.y}, {tr.x, tr.y}, {bl.x, bl.y}, f[1]};
            Homography h;
            if (!homography(grid, img, h))
                continue;
            if (sample_and_decode(v, h, side, out, box))
                return true;
            // version information may say another side
            if (out.version && out.version != version)
                break;
        }
    }
    return false;
}

} // namespace

void find_qr_in_view(const BitView& v, std::vector<QrSymbol>& out, int max_symbols)
{
    std::vector<Finder> finders;
    find_finders(v, finders);
    std::sort(finders.begin(), finders.end(), [](const Finder& a, const Finder& b) { return a.count > b.count; });
    // The strongest candidates only, and a bounded number of triads: a page of repeated
    // patterns must not make the search quadratic in its noise.
    // A finder pattern is at least three modules tall: one seen on a single row is noise.
    finders.erase(std::remove_if(finders.begin(), finders.end(), [](const Finder& f) { return f.count < 2; }),
                  finders.end());
    if (finders.size() > 16)
        finders.resize(16);
    int budget = 32;
    std::vector<char> used(finders.size(), 0);
    const size_t n = finders.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            for (size_t k = j + 1; k < n; ++k) {
                if (used[i] || used[j] || used[k] || int(out.size()) >= max_symbols || budget <= 0)
                    continue;
                const Finder* f[3] = {&finders[i], &finders[j], &finders[k]};
                const double mmin = std::min({f[0]->module, f[1]->module, f[2]->module});
                const double mmax = std::max({f[0]->module, f[1]->module, f[2]->module});
                if (mmax > 1.6 * mmin)
                    continue;
                // the corner opposite the longest side is the top-left pattern
                double d[3];
                for (int a = 0; a < 3; ++a) {
                    const Finder* p = f[(a + 1) % 3];
                    const Finder* q = f[(a + 2) % 3];
                    d[a] = std::hypot(p->x - q->x, p->y - q->y);
                }
                const int top = int(std::max_element(d, d + 3) - d);
                const Finder* tl = f[top];
                const Finder* b = f[(top + 1) % 3];
                const Finder* c = f[(top + 2) % 3];
                const double l1 = d[(top + 1) % 3], l2 = d[(top + 2) % 3];
                if (l1 < 7 * mmin || l2 < 7 * mmin || std::max(l1, l2) > 1.4 * std::min(l1, l2))
                    continue;
                const double hyp2 = d[top] * d[top], legs2 = l1 * l1 + l2 * l2;
                if (std::fabs(hyp2 - legs2) > 0.35 * legs2)
                    continue;
                const double cross = (b->x - tl->x) * (c->y - tl->y) - (b->y - tl->y) * (c->x - tl->x);
                const Finder* tr = cross > 0 ? b : c;
                const Finder* bl = cross > 0 ? c : b;
                QrDecoded dec;
                int box[4];
                --budget;
                if (try_triad(v, *tl, *tr, *bl, dec, box)) {
                    used[i] = used[j] = used[k] = 1;
                    out.push_back({std::move(dec.text), box[0], box[1], box[2], box[3], dec.append_word});
                }
            }
}

void find_qr_codes(dtct_handle* ctx, ZoneEntry* entry)
{
    if (!entry || !entry->results)
        return;
    entry->results->used = 0;
    BitView page = page_view(ctx);
    const int x0 = std::max(0, entry->cx - entry->left), x1 = std::min(page.width, entry->cx + entry->right);
    const int y0 = std::max(0, entry->cy - entry->up), y1 = std::min(page.height, entry->cy + entry->down);
    if (x1 <= x0 || y1 <= y0)
        return;
    // A window of the page: rows from y0, and columns from x0 through a shifted view.
    struct Window : BitView {};
    std::vector<QrSymbol> symbols;
    if (x0 == 0 && y0 == 0 && x1 == page.width && y1 == page.height) {
        find_qr_in_view(page, symbols, entry->results->capacity);
    } else {
        // copy the window into a packed view of its own
        const int w = x1 - x0, h = y1 - y0, stride = (w + 7) / 8;
        std::vector<uint8_t> bits(size_t(stride) * size_t(h), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (page.black(x0 + x, y0 + y))
                    bits[size_t(y) * size_t(stride) + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
        find_qr_in_view(BitView{bits.data(), w, h, stride}, symbols, entry->results->capacity);
        for (QrSymbol& s : symbols)
            s.x0 += x0, s.x1 += x0, s.y0 += y0, s.y1 += y0;
    }
    log(ctx, 5, "Found %d blocks\n", int(symbols.size()));
    for (QrSymbol& s : symbols) {
        ZoneResult r;
        r.kind = 21;
        r.a = int16_t(s.x0), r.b = int16_t(s.y0), r.c = int16_t(s.x1), r.d = int16_t(s.y1);
        r.f = int32_t(s.append_word);
        r.text_length = int32_t(s.text.size());
        r.text = new uint32_t[std::max<size_t>(1, s.text.size())];
        std::copy(s.text.begin(), s.text.end(), r.text);
        if (!push_zone_result(entry, r)) {
            delete[] r.text;
            break;
        }
    }
    // Structured append: parts of one sequence (same parity and total) merge in position order.
    ZoneResultBlock* blk = entry->results;
    for (int i = 0; i < blk->used; ++i) {
        ZoneResult& ri = blk->records[i];
        if (!ri.f || !ri.text)
            continue;
        const int total = ((ri.f >> 8) & 15) + 1;
        std::vector<int> slot(size_t(total), -1);
        slot[size_t((ri.f >> 12) & 15) % size_t(total)] = i;
        int count = 1;
        for (int k = i + 1; k < blk->used; ++k) {
            const ZoneResult& rk = blk->records[k];
            if (rk.f && rk.text && (rk.f & 0x10FFF) == (ri.f & 0x10FFF)) {
                const size_t p = size_t((rk.f >> 12) & 15);
                if (p < slot.size()) {
                    if (slot[p] < 0)
                        ++count;
                    slot[p] = k;
                }
            }
        }
        if (count != total || std::count(slot.begin(), slot.end(), -1))
            continue;
        std::vector<uint32_t> merged;
        int bx0 = ri.a, by0 = ri.b, bx1 = ri.c, by1 = ri.d;
        for (int k : slot) {
            const ZoneResult& rk = blk->records[k];
            merged.insert(merged.end(), rk.text, rk.text + rk.text_length);
            bx0 = std::min<int>(bx0, rk.a), by0 = std::min<int>(by0, rk.b);
            bx1 = std::max<int>(bx1, rk.c), by1 = std::max<int>(by1, rk.d);
        }
        for (int k : slot)
            if (k != i) {
                delete[] blk->records[k].text;
                blk->records[k].text = nullptr;
            }
        delete[] ri.text;
        ri.text = new uint32_t[std::max<size_t>(1, merged.size())];
        std::copy(merged.begin(), merged.end(), ri.text);
        ri.text_length = int32_t(merged.size());
        ri.a = int16_t(bx0), ri.b = int16_t(by0), ri.c = int16_t(bx1), ri.d = int16_t(by1);
        ri.f = total;
        int w = i + 1;
        for (int k = i + 1; k < blk->used; ++k)
            if (blk->records[k].text) {
                if (w != k) {
                    blk->records[w] = blk->records[k];
                    blk->records[k] = ZoneResult{};
                }
                ++w;
            }
        blk->used = uint16_t(w);
    }
}

} // namespace qbc
