// Patch marks: four thick bars and three spaces, each narrow or wide in absolute size at
// the image resolution; exactly two bars are wide and their places give the code. Marks
// standing up are found across rows, marks lying down across columns.
#include "finders.h"

#include <algorithm>

namespace qbc {
namespace {

struct Pattern {
    int line, start, end, code;
};

struct Sizes {
    int narrow_min, narrow_limit, wide_min, wide_limit, long_run;
};

int classify(const Sizes& s, int w)
{
    if (w >= s.narrow_min && w < s.narrow_limit)
        return 0;
    if (w >= s.wide_min && w < s.wide_limit)
        return 1;
    return -1;
}

// Scans lines of a window (rows, or columns when `columns`) for seven-element patterns.
void scan(const BitView& v, int x0, int y0, int x1, int y1, bool columns, const Sizes& s, std::vector<Pattern>& out)
{
    const int lines_from = columns ? x0 : y0, lines_to = columns ? x1 : y1;
    const int from = columns ? y0 : x0, to = columns ? y1 : x1;
    std::vector<int> runs;
    for (int line = lines_from; line < lines_to; ++line) {
        runs.clear();
        bool colour = false;
        int len = 0;
        for (int p = from; p < to; ++p) {
            const bool b = columns ? v.black(line, p) : v.black(p, line);
            if (b == colour)
                ++len;
            else {
                runs.push_back(len);
                len = 1;
                colour = b;
            }
        }
        runs.push_back(len);
        // close white gaps of at most 2 pixels inside a bar
        std::vector<int> merged;
        for (size_t i = 0; i < runs.size(); ++i) {
            if (i % 2 == 0 && i > 0 && i + 1 < runs.size() && runs[i] <= 2 && merged.size() >= 2) {
                merged.back() += runs[i] + runs[i + 1];
                ++i;
                continue;
            }
            merged.push_back(runs[i]);
        }
        // merged alternates white, black, white, ...
        int pos = from;
        for (size_t i = 0; i < merged.size(); ++i) {
            const int start = pos;
            pos += merged[i];
            if (i % 2 == 0 || i + 7 > merged.size())
                continue;
            if (merged[i] < s.narrow_min)
                continue;
            int code = 0, wide = 0, total = 0;
            bool ok = true;
            for (int k = 0; k < 7 && ok; ++k) {
                const int c = classify(s, merged[i + size_t(k)]);
                if (c < 0)
                    ok = false;
                else if (c == 1) {
                    if (k % 2)
                        ok = false; // a wide space never occurs
                    code |= 1 << (6 - k);
                    ++wide;
                }
                total += merged[i + size_t(k)];
            }
            if (ok && wide == 2)
                out.push_back({line, start, start + total, code});
        }
    }
}

} // namespace

void find_patch_marks(dtct_handle* ctx, ZoneEntry* entry)
{
    if (!entry || !entry->results)
        return;
    entry->results->used = 0;
    const BitView v = page_view(ctx);
    const int R = int(ctx->options[4]);
    const Sizes s{16 * R / 300, 36 * R / 300, 40 * R / 300, 90 * R / 300, 110 * R / 300};
    const int x0 = std::max(entry->cx - entry->left, 0), x1 = std::min(entry->cx + entry->right, v.width);
    const int y0 = std::max(entry->cy - entry->up, 0), y1 = std::min(entry->cy + entry->down, v.height);
    if (x1 <= x0 || y1 <= y0)
        return;
    for (int columns = 0; columns < 2; ++columns) {
        std::vector<Pattern> list;
        scan(v, x0, y0, x1, y1, columns != 0, s, list);
        std::sort(list.begin(), list.end(), [](const Pattern& a, const Pattern& b) {
            return a.code != b.code ? a.code < b.code : a.line != b.line ? a.line < b.line : a.start < b.start;
        });
        std::vector<char> used(list.size(), 0);
        for (size_t i = 0; i < list.size(); ++i) {
            if (used[i])
                continue;
            used[i] = 1;
            Pattern last = list[i];
            int lo = last.start, hi = last.end;
            for (size_t j = i + 1; j < list.size() && list[j].code == last.code; ++j) {
                if (used[j])
                    continue;
                const Pattern& p = list[j];
                if (p.line > last.line + 6)
                    break;
                if (std::abs(p.start - last.start) <= 6 && std::abs(p.end - last.end) <= 6) {
                    used[j] = 1;
                    last = p;
                    lo = std::min(lo, p.start), hi = std::max(hi, p.end);
                }
            }
            if (last.line - list[i].line < s.long_run)
                continue;
            ZoneResult r;
            r.kind = uint16_t(list[i].code);
            if (!columns) {
                r.a = int16_t(lo), r.b = int16_t(list[i].line), r.c = int16_t(hi), r.d = int16_t(last.line);
                r.e = 90;
            } else {
                r.a = int16_t(list[i].line), r.b = int16_t(lo), r.c = int16_t(last.line), r.d = int16_t(hi);
                r.e = 0;
            }
            if (!push_zone_result(entry, r))
                return;
        }
    }
}

} // namespace qbc
