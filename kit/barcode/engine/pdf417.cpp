// PDF417: start patterns found along reading lines, codewords read as eight widths over
// seventeen modules and looked up in the three clusters, rows told by the clusters and the
// row indicators, a vote per cell over every line, Reed-Solomon over GF(929) with the empty
// cells as erasures, and the compaction modes into text.
#include "finders.h"
#include "gf.h"
#include "widths.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <unordered_map>

namespace qbc {
namespace {

#include "pdf417_patterns.inc"

// Key of eight module widths (each 1..6).
uint32_t widths_key(const int* m)
{
    uint32_t k = 0;
    for (int i = 0; i < 8; ++i)
        k = k * 8 + uint32_t(m[i]);
    return k;
}

struct Lookup {
    std::unordered_map<uint32_t, int> map; // key -> cluster * 1000 + value
    Lookup()
    {
        for (int c = 0; c < 3; ++c)
            for (int v = 0; v < 929; ++v) {
                const uint32_t p = kPdf417Patterns[c][v];
                int m[8], idx = 0, run = 0, prev = 1;
                for (int b = 16; b >= 0; --b) {
                    const int bit = (p >> b) & 1;
                    if (b < 16 && bit != prev)
                        m[idx++] = run, run = 0;
                    prev = bit;
                    ++run;
                }
                m[idx++] = run;
                if (idx == 8)
                    map[widths_key(m)] = c * 1000 + v;
            }
    }
};

const Lookup& lookup()
{
    static const Lookup l;
    return l;
}

// A codeword from eight element widths (bar first): cluster * 1000 + value, or -1.
int read_codeword(const int* w)
{
    int m[8];
    if (!fit_modules(w, 8, 17, 6, m))
        return -1;
    const auto& map = lookup().map;
    auto it = map.find(widths_key(m));
    return it == map.end() ? -1 : it->second;
}

bool is_start(const int* w, double* module)
{
    const int total = std::accumulate(w, w + 8, 0);
    const double m = total / 17.0;
    static constexpr int kStart[8] = {8, 1, 1, 1, 1, 1, 1, 3};
    for (int i = 0; i < 8; ++i)
        if (std::fabs(w[i] - kStart[i] * m) > (kStart[i] > 1 ? 1.5 : 0.6) * m)
            return false;
    *module = m;
    return true;
}

bool is_stop(const int* w)
{
    const int total = std::accumulate(w, w + 9, 0);
    const double m = total / 18.0;
    static constexpr int kStop[9] = {7, 1, 1, 3, 1, 1, 1, 2, 1};
    for (int i = 0; i < 9; ++i)
        if (std::fabs(w[i] - kStop[i] * m) > (kStop[i] > 1 ? 1.5 : 0.6) * m)
            return false;
    return true;
}

struct LineRead {
    double x0, y0, x1, y1; // page points of the symbol's ends on this line
    double module;
    std::vector<int> cw;   // cluster * 1000 + value, or -1, from the left row indicator on
    bool stop = false;
};

// --- text from codewords ---
void text_compaction(const std::vector<int>& cws, size_t& i, size_t n, std::string& out)
{
    static const char kMixed[] = "0123456789&\r\t,:#-.$/+%*=^";
    static const char kPunct[] = ";<>@[\\]_`~!\r\t,:\n-.$/\"|*()?{}'";
    enum { ALPHA, LOWER, MIXED, PUNCT, ALPHA_SHIFT, PUNCT_SHIFT };
    int mode = ALPHA, base = ALPHA;
    while (i < n && cws[i] < 900) {
        const int c = cws[i++];
        for (int half = 0; half < 2; ++half) {
            const int x = half ? c % 30 : c / 30;
            switch (mode) {
            case ALPHA:
            case ALPHA_SHIFT:
                if (x < 26)
                    out += char('A' + x);
                else if (x == 26)
                    out += ' ';
                else if (mode == ALPHA && x == 27)
                    mode = LOWER;
                else if (mode == ALPHA && x == 28)
                    mode = MIXED;
                else if (mode == ALPHA && x == 29) {
                    base = mode;
                    mode = PUNCT_SHIFT;
                    continue;
                }
                if (mode == ALPHA_SHIFT)
                    mode = base;
                break;
            case LOWER:
                if (x < 26)
                    out += char('a' + x);
                else if (x == 26)
                    out += ' ';
                else if (x == 27) {
                    base = mode;
                    mode = ALPHA_SHIFT;
                } else if (x == 28)
                    mode = MIXED;
                else {
                    base = mode;
                    mode = PUNCT_SHIFT;
                }
                break;
            case MIXED:
                if (x < 25)
                    out += kMixed[x];
                else if (x == 25)
                    mode = PUNCT;
                else if (x == 26)
                    out += ' ';
                else if (x == 27)
                    mode = LOWER;
                else if (x == 28)
                    mode = ALPHA;
                else {
                    base = mode;
                    mode = PUNCT_SHIFT;
                }
                break;
            case PUNCT:
                if (x < 29)
                    out += kPunct[x];
                else
                    mode = ALPHA;
                break;
            case PUNCT_SHIFT:
                if (x < 29)
                    out += kPunct[x];
                mode = base;
                break;
            }
        }
    }
}

void bytes_of_group(const int* c, std::string& out)
{
    uint64_t v = 0;
    for (int k = 0; k < 5; ++k)
        v = v * 900 + uint64_t(c[k]);
    char b[6];
    for (int k = 5; k >= 0; --k) {
        b[k] = char(v & 0xFF);
        v >>= 8;
    }
    out.append(b, 6);
}

void numeric_group(const std::vector<int>& c, std::string& out)
{
    // base 900 to decimal with a digit array (least significant first)
    std::vector<int> dec{0};
    for (int x : c) {
        int carry = x;
        for (int& d : dec) {
            const int v = d * 900 + carry;
            d = v % 10;
            carry = v / 10;
        }
        while (carry) {
            dec.push_back(carry % 10);
            carry /= 10;
        }
        for (size_t k = 0; k + 1 < dec.size(); ++k) {
        }
    }
    while (dec.size() > 1 && dec.back() == 0)
        dec.pop_back();
    if (dec.size() <= 1)
        return;
    for (size_t k = dec.size() - 1; k-- > 0;)
        out += char('0' + dec[k]); // the leading 1 is dropped
}

} // namespace

std::string pdf417_text(const std::vector<int>& cws, int n)
{
    std::string out;
    size_t i = 1;
    const size_t end = size_t(std::min<int>(n, int(cws.size())));
    int mode = 900;
    while (i < end) {
        const int c = cws[i];
        if (c < 900) {
            if (mode == 900) {
                text_compaction(cws, i, end, out);
            } else if (mode == 901 || mode == 924) {
                std::vector<int> group;
                while (i < end && cws[i] < 900) {
                    group.push_back(cws[i++]);
                    if (group.size() == 5) {
                        const bool more = i < end && cws[i] < 900;
                        if (mode == 924 || more) {
                            bytes_of_group(group.data(), out);
                        } else {
                            for (int g : group)
                                out += char(g);
                        }
                        group.clear();
                    }
                }
                for (int g : group)
                    out += char(g);
            } else if (mode == 902) {
                std::vector<int> group;
                while (i < end && cws[i] < 900) {
                    group.push_back(cws[i++]);
                    if (group.size() == 15) {
                        numeric_group(group, out);
                        group.clear();
                    }
                }
                if (!group.empty())
                    numeric_group(group, out);
            } else {
                ++i; // data of a block this reader does not report
            }
            continue;
        }
        ++i;
        switch (c) {
        case 900:
        case 901:
        case 902:
        case 924: mode = c; break;
        case 913:
            if (i < end && cws[i] < 900)
                out += char(cws[i++]);
            break;
        case 925:
        case 927: i += 1; break;
        case 926: i += 2; break;
        case 922:
        case 923:
        case 928:
        case 921: mode = c; break;
        default: mode = c; break;
        }
    }
    return out;
}

namespace {

void read_lines(const BitView& view, bool vertical, double slope, std::vector<LineRead>& reads)
{
    std::vector<find_ha_bar> bars, mirrored;
    std::vector<uint8_t> scratch;
    const int along = vertical ? view.height : view.width;
    const int across = vertical ? view.width : view.height;
    const int step = std::max(1, std::min(2, across / 400 + 1));
    const int extra = int(std::ceil(std::fabs(slope) * along));
    for (int c = slope > 0 ? -extra : 0; c < across + (slope < 0 ? extra : 0); c += step) {
        ReadingLine line = vertical ? ReadingLine{double(c), 0, slope, 1, 1, 0, along}
                                    : ReadingLine{0, double(c), 1, slope, 0, 1, along};
        line_bars(view, line, bars, scratch);
        const int nb = int(bars.size());
        if (nb < 17)
            continue;
        for (int dir = 0; dir < 2; ++dir) {
            const std::vector<find_ha_bar>* src = &bars;
            int end = bars.back().start + bars.back().width;
            if (dir == 1) {
                mirrored.resize(bars.size());
                for (int k = 0; k < nb; ++k)
                    mirrored[size_t(k)] = {end - bars[size_t(nb - 1 - k)].start - bars[size_t(nb - 1 - k)].width,
                                           bars[size_t(nb - 1 - k)].width};
                src = &mirrored;
            }
            const auto& b = *src;
            auto widths_at = [&](int first, int elements, int* out) {
                element_widths(b.data(), nb, first, elements, out);
            };
            for (int i = 0; i + 8 < nb; ++i) {
                int sw[9];
                widths_at(i, 8, sw);
                double module;
                if (!is_start(sw, &module))
                    continue;
                LineRead r;
                r.module = module;
                int k = i + 4; // the bar after the start pattern's last space
                int misses = 0;
                while (k + 4 < nb && misses < 3) {
                    int cw[9];
                    widths_at(k, 9, cw);
                    if (is_stop(cw)) {
                        r.stop = true;
                        k += 5;
                        break;
                    }
                    widths_at(k, 8, cw);
                    const int total = std::accumulate(cw, cw + 8, 0);
                    if (total > 17 * module * 1.5 || total < 17 * module * 0.6)
                        break;
                    const int v = read_codeword(cw);
                    r.cw.push_back(v);
                    misses = v < 0 ? misses + 1 : 0;
                    k += 4;
                }
                if (r.cw.size() < 2)
                    continue;
                const double p0 = b[size_t(i)].start / 16.0;
                const int last = std::min(k, nb) - 1;
                const double p1 = (b[size_t(last)].start + b[size_t(last)].width) / 16.0;
                auto to_page = [&](double p, double* x, double* y) {
                    const double q = dir == 1 ? end / 16.0 - p : p;
                    *x = line.x0 + q * line.dx, *y = line.y0 + q * line.dy;
                };
                to_page(p0, &r.x0, &r.y0);
                to_page(p1, &r.x1, &r.y1);
                r.cw.shrink_to_fit();
                reads.push_back(std::move(r));
                i = std::max(i, k - 1);
            }
            (void)end;
        }
    }
}

int most_voted(const std::map<int, int>& h)
{
    int best = -1, votes = 0;
    for (auto& [v, n] : h)
        if (n > votes)
            best = v, votes = n;
    return best;
}

bool decode_group(const std::vector<const LineRead*>& lines, std::string& text, int* box)
{
    std::map<int, int> h_rows3, h_level, h_cols;
    for (const LineRead* l : lines) {
        const int v = l->cw[0];
        if (v < 0)
            continue;
        const int cl = v / 1000, x = (v % 1000) % 30;
        (cl == 0 ? h_rows3 : cl == 1 ? h_level : h_cols)[x]++;
    }
    const int rows3 = most_voted(h_rows3), level3 = most_voted(h_level), cols1 = most_voted(h_cols);
    if (rows3 < 0 || level3 < 0 || cols1 < 0)
        return false;
    const int cols = cols1 + 1;
    const int level = level3 / 3;
    const int rows = rows3 * 3 + level3 % 3 + 1;
    if (rows < 3 || rows > 90 || cols < 1 || cols > 30 || level > 8)
        return false;
    const int cells = rows * cols;
    const int ec = 1 << (level + 1);
    if (ec >= cells)
        return false;
    std::vector<std::map<int, int>> votes(static_cast<size_t>(cells));
    for (const LineRead* l : lines) {
        int row = -1;
        const int v0 = l->cw[0];
        if (v0 >= 0) {
            const int cl = v0 / 1000;
            row = 3 * ((v0 % 1000) / 30) + cl;
        } else if (int(l->cw.size()) > cols + 1 && l->cw[size_t(cols) + 1] >= 0) {
            const int vr = l->cw[size_t(cols) + 1];
            row = 3 * ((vr % 1000) / 30) + vr / 1000;
            // the right indicator's row; walk back through the clusters from there
            int r = row;
            for (int k = cols; k >= 1; --k) {
                const int v = l->cw[size_t(k)];
                if (v < 0)
                    continue;
                const int cl = v / 1000;
                if (cl == (r + 1) % 3)
                    ++r;
                else if (cl == (r + 2) % 3)
                    --r;
            }
            row = r;
        }
        if (row < 0 || row >= rows)
            continue;
        int r = row;
        for (int k = 1; k <= cols && k < int(l->cw.size()); ++k) {
            const int v = l->cw[size_t(k)];
            if (v < 0)
                continue;
            const int cl = v / 1000;
            if (cl == (r + 1) % 3)
                ++r;
            else if (cl == (r + 2) % 3)
                --r;
            if (r < 0 || r >= rows)
                break;
            votes[size_t(r * cols + k - 1)][v % 1000]++;
        }
    }
    std::vector<int> cws(static_cast<size_t>(cells), 0);
    std::vector<int> erasures;
    for (int i = 0; i < cells; ++i) {
        const int v = most_voted(votes[size_t(i)]);
        if (v < 0)
            erasures.push_back(i);
        else
            cws[size_t(i)] = v;
    }
    if (int(erasures.size()) > ec)
        return false;
    if (rs929_correct(cws, ec, erasures) < 0)
        return false;
    const int n = cws[0];
    if (n < 1 || n > cells - ec)
        return false;
    text = pdf417_text(cws, n);
    box[0] = box[1] = 1 << 30;
    box[2] = box[3] = -(1 << 30);
    for (const LineRead* l : lines) {
        box[0] = std::min(box[0], int(std::floor(std::min(l->x0, l->x1))));
        box[1] = std::min(box[1], int(std::floor(std::min(l->y0, l->y1))));
        box[2] = std::max(box[2], int(std::ceil(std::max(l->x0, l->x1))));
        box[3] = std::max(box[3], int(std::ceil(std::max(l->y0, l->y1))));
    }
    return !text.empty() || n > 1;
}

// Lines of one symbol: start patterns close together, read in the same direction.
void group_lines(const std::vector<LineRead>& reads, std::vector<std::vector<const LineRead*>>& groups)
{
    const size_t n = reads.size();
    std::vector<int> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    std::function<int(int)> find = [&](int a) {
        return parent[size_t(a)] == a ? a : parent[size_t(a)] = find(parent[size_t(a)]);
    };
    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 1; b < n && b < a + 64; ++b) {
            const LineRead& p = reads[a];
            const LineRead& q = reads[b];
            const bool same_dir = ((p.x1 - p.x0) * (q.x1 - q.x0) + (p.y1 - p.y0) * (q.y1 - q.y0)) > 0;
            const double tol = 6 * std::max(p.module, q.module);
            if (same_dir && std::hypot(p.x0 - q.x0, p.y0 - q.y0) < tol + 8)
                parent[size_t(find(int(b)))] = find(int(a));
        }
    std::map<int, std::vector<const LineRead*>> by_root;
    for (size_t a = 0; a < n; ++a)
        by_root[find(int(a))].push_back(&reads[a]);
    for (auto& [root, lines] : by_root)
        groups.push_back(std::move(lines));
}

// Slope of the reading rows of a group: perpendicular to the line through its start points.
double edge_slope(const std::vector<const LineRead*>& lines, bool vertical)
{
    double sa = 0, sc = 0, saa = 0, sac = 0;
    const double n = double(lines.size());
    for (const LineRead* l : lines) {
        const double c = vertical ? l->x0 : l->y0; // across the reading axis
        const double a = vertical ? l->y0 : l->x0; // along it
        sc += c, sa += a, saa += c * c, sac += c * a;
    }
    const double den = n * saa - sc * sc;
    if (std::fabs(den) < 1e-9)
        return 0;
    const double b = (n * sac - sc * sa) / den; // along = k + b * across
    return -b;
}

} // namespace

void scan_pdf417(find_ha_barcode_handle* handle, int pdf_slot, const BitView& view, bool horizontal, bool vertical,
                 std::vector<LinearResult>& results)
{
    if (!handle || pdf_slot < 0 || pdf_slot >= handle->h.cardinal || view.width <= 0 || view.height <= 0)
        return;
    const find_ha_type_slot& slot = handle->slots[pdf_slot];
    for (int axis = 0; axis < 2; ++axis) {
        const bool vert = axis == 1;
        if ((vert && !vertical) || (!vert && !horizontal))
            continue;
        if (slot.orientation && !(slot.orientation & (vert ? 10 : 5)))
            continue;
        // Straight lines first; a slanted symbol is read again along its rows, whose slope the
        // start patterns' left edge gives.
        std::vector<double> slopes{0.0};
        for (size_t pass = 0; pass < slopes.size() && pass < 4; ++pass) {
            std::vector<LineRead> reads;
            read_lines(view, vert, slopes[pass], reads);
            bool decoded_any = false;
            std::vector<std::vector<const LineRead*>> groups;
            group_lines(reads, groups);
            for (auto& lines : groups) {
                if (lines.size() < 3)
                    continue;
                std::string text;
                int box[4];
                if (!decode_group(lines, text, box)) {
                    if (slopes.size() < 4) {
                        const double sl = edge_slope(lines, vert);
                        if (std::fabs(sl) > 0.02 && std::fabs(sl) < 0.5 &&
                            std::find_if(slopes.begin(), slopes.end(), [&](double x) { return std::fabs(x - sl) < 0.01; }) == slopes.end())
                            slopes.push_back(sl);
                    }
                    continue;
                }
                decoded_any = true;
                const LineRead& l = *lines.front();
                const bool forward = vert ? l.y1 > l.y0 : l.x1 > l.x0;
                LinearResult r;
                r.slot = pdf_slot;
                r.text = text;
                r.orientation = vert ? (forward ? 270 : 90) : (forward ? 0 : 180);
                r.x0 = std::max(0, box[0]), r.y0 = std::max(0, box[1]);
                r.x1 = std::min(view.width, box[2]), r.y1 = std::min(view.height, box[3]);
                r.votes = int(lines.size());
                r.vertical = vert;
                r.observed_length = int(text.size());
                // the same symbol read on another pass
                bool dup = false;
                for (const LinearResult& o : results)
                    dup = dup || (o.slot == pdf_slot && o.text == text && std::min(o.x1, r.x1) > std::max(o.x0, r.x0) &&
                                  std::min(o.y1, r.y1) > std::max(o.y0, r.y0));
                if (!dup)
                    results.push_back(std::move(r));
            }
            (void)decoded_any;
        }
    }
}

} // namespace qbc

using namespace qbc;

extern "C" int32_t find_ha_oriented_pdf417(find_ha_barcode_handle* handle, find_ha_idescr* descr, void* text,
                                           int32_t capacity, int32_t transposed, int32_t* orientation)
{
    if (!handle || !descr || !text)
        return -14;
    int slot = -1;
    for (int i = 0; i < handle->h.cardinal && slot < 0; ++i)
        if (handle->slots[i].type == 17)
            slot = i;
    if (slot < 0)
        return -32;
    try {
        if (descr->width <= 0 || descr->height <= 0 || !descr->pixels || descr->pitch * 8 < descr->width)
            return -14;
        BitView view{descr->pixels, descr->width, descr->height, descr->pitch};
        std::vector<LinearResult> found;
        scan_pdf417(handle, slot, view, !transposed, transposed != 0, found);
        find_ha_type_slot& s = handle->slots[slot];
        if (found.empty())
            return -14;
        const LinearResult& r = found.front();
        s.orientation_found = r.orientation;
        if (orientation)
            *orientation = r.orientation;
        if (capacity < 2) {
            if (handle->h.option != 2)
                static_cast<char*>(text)[0] = 0;
            return 0;
        }
        const int count = std::min(int(r.text.size()), capacity - 1);
        if (handle->h.option == 2) {
            auto* out = static_cast<uint32_t*>(text);
            for (int i = 0; i < count; ++i)
                out[i] = uint8_t(r.text[size_t(i)]);
        } else {
            auto* out = static_cast<char*>(text);
            for (int i = 0; i < count; ++i)
                out[i] = r.text[size_t(i)];
            out[count] = 0;
        }
        return count;
    } catch (...) {
        return -14;
    }
}
