// The middle of a leader's long row of dots left out of the picture the reader reads: its dots
// are the classic ones whatever the reader makes of them (keep_classic_leaders), and on a table
// of contents they are most of the line's columns, each a step of the reader's network.
#include "ink/ink.h"
#include "reading/reading.h"

#include <algorithm>

namespace rereading
{

namespace
{

// The picture's rows' bits or'ed together: a column's bit is set where any row holds ink in it.
std::vector<uint8_t> inked_columns(const LineImage& img)
{
    std::vector<uint8_t> any(size_t(img.bytes_per_row), 0);
    for (int y = 0; y < img.height; ++y) {
        const uint8_t* row = img.bits.data() + size_t(y) * size_t(img.bytes_per_row);
        for (size_t b = 0; b < any.size(); ++b)
            any[b] |= row[b];
    }
    return any;
}

// The runs of inked columns [from, to) between the columns x0 and x1 (one past the last).
std::vector<ColumnCut> inked_runs(const std::vector<uint8_t>& any, int x0, int x1)
{
    std::vector<ColumnCut> runs;
    for (int x = x0; x < x1; ++x) {
        if (!(any[size_t(x / 8)] & (0x80 >> (x % 8))))
            continue;
        if (!runs.empty() && runs.back().to == x)
            ++runs.back().to;
        else
            runs.push_back({ x, x + 1 });
    }
    return runs;
}

} // namespace

std::vector<ColumnCut> leader_cuts(const LineImage& img, const std::vector<ClassicWordBox>& classic)
{
    std::vector<ColumnCut> cuts;
    if (img.width <= 0 || img.height <= 0 || img.bytes_per_row < (img.width + 7) / 8
        || img.bits.size() < size_t(img.bytes_per_row) * size_t(img.height))
        return cuts;
    std::vector<uint8_t> any;
    for (size_t i = 0; i < classic.size();) {
        if (leader_dots(classic[i].text) == 0) {
            ++i;
            continue;
        }
        size_t j = i;
        int left = classic[i].box.left, right = classic[i].box.right;
        for (; j < classic.size() && leader_dots(classic[j].text) > 0; ++j)
            left = std::min(left, classic[j].box.left), right = std::max(right, classic[j].box.right);
        i = j;
        // The dots as the ink shows them, each a run of inked columns with paper on both sides.
        if (any.empty())
            any = inked_columns(img);
        const std::vector<ColumnCut> dots
            = inked_runs(any, std::clamp(left, 0, img.width), std::clamp(right + 1, 0, img.width));
        const int n = int(dots.size());
        if (n < 2 * LEADER_DOTS_READ + 2)
            continue;
        // From the middle of the paper after the first dots kept to the middle of the paper before
        // the last ones: the dots left on each side keep their pitch across the cut.
        const auto gap_after = [&](int k) { return (dots[size_t(k)].to + dots[size_t(k) + 1].from) / 2; };
        const ColumnCut cut { gap_after(LEADER_DOTS_READ - 1), gap_after(n - LEADER_DOTS_READ - 1) };
        if (cut.to > cut.from && (cuts.empty() || cut.from >= cuts.back().to))
            cuts.push_back(cut);
    }
    return cuts;
}

LineImage without_columns(const LineImage& img, const std::vector<ColumnCut>& cuts)
{
    std::vector<int> kept; // the picture's columns left, in order
    kept.reserve(size_t(std::max(0, img.width)));
    size_t c = 0;
    for (int x = 0; x < img.width; ++x) {
        while (c < cuts.size() && cuts[c].to <= x)
            ++c;
        if (c < cuts.size() && cuts[c].from <= x)
            continue;
        kept.push_back(x);
    }
    // The runs of columns kept: [x0, x1) of the picture from column `at` of the narrower one on.
    struct Run {
        int x0, x1, at;
    };
    std::vector<Run> runs;
    for (size_t k = 0; k < kept.size(); ++k)
        if (runs.empty() || kept[k] != runs.back().x1)
            runs.push_back({ kept[k], kept[k] + 1, int(k) });
        else
            ++runs.back().x1;
    LineImage out;
    out.width = int(kept.size());
    out.height = img.height;
    out.bytes_per_row = (out.width + 7) / 8;
    out.resolution = img.resolution;
    out.widening = img.widening;
    out.paper_above = img.paper_above, out.paper_below = img.paper_below;
    out.bits.assign(size_t(out.bytes_per_row) * size_t(out.height), 0);
    const bool bits = img.bytes_per_row >= (img.width + 7) / 8
        && img.bits.size() >= size_t(img.bytes_per_row) * size_t(img.height);
    const bool grey = img.grey.size() == size_t(img.width) * size_t(img.height);
    if (grey)
        out.grey.resize(size_t(out.width) * size_t(out.height));
    for (int y = 0; y < img.height; ++y) {
        const uint8_t* from = bits ? img.bits.data() + size_t(y) * size_t(img.bytes_per_row) : nullptr;
        uint8_t* to = out.bits.data() + size_t(y) * size_t(out.bytes_per_row);
        const uint8_t* greyFrom = grey ? img.grey.data() + size_t(y) * size_t(img.width) : nullptr;
        uint8_t* greyTo = grey ? out.grey.data() + size_t(y) * size_t(out.width) : nullptr;
        for (const auto& [x0, x1, at] : runs) {
            if (greyTo)
                std::copy(greyFrom + x0, greyFrom + x1, greyTo + at);
            for (int x = x0; from && x < x1; ++x) {
                if (x % 8 == 0 && x + 8 <= x1 && from[x / 8] == 0) { // a byte of paper
                    x += 7;
                    continue;
                }
                const int k = at + (x - x0);
                if (from[x / 8] & (0x80 >> (x % 8)))
                    to[k / 8] |= uint8_t(0x80 >> (k % 8));
            }
        }
    }
    // A period the picture took in past the last word keeps its columns in the narrower picture.
    const auto narrowed = [&](int x) {
        return int(std::lower_bound(kept.begin(), kept.end(), x) - kept.begin());
    };
    out.period_x0 = narrowed(img.period_x0);
    out.period_x1 = narrowed(img.period_x1);
    return out;
}

void widen_back(RnnReading& reading, const std::vector<ColumnCut>& cuts)
{
    if (cuts.empty())
        return;
    // Where each cut is in the narrower picture: column x there is column x plus the columns cut
    // before it.
    std::vector<int> at;
    int removed = 0;
    for (const ColumnCut& c : cuts) {
        at.push_back(c.from - removed);
        removed += c.to - c.from;
    }
    const auto widened = [&](int x) {
        int plus = 0;
        for (size_t k = 0; k < cuts.size() && x >= at[k]; ++k)
            plus += cuts[k].to - cuts[k].from;
        return x + plus;
    };
    // A word over a cut spans it; a character over one (a dot read with the one across it) stays
    // on the side that holds most of it: widened as it is, it would stand in the leader's middle,
    // which holds no reading.
    const auto widen_word = [&](RnnBox& b) { b.left = widened(b.left), b.right = widened(b.right); };
    const auto widen = [&](RnnBox& b) {
        for (int p : at)
            if (b.left < p && b.right >= p) {
                if (p - b.left >= b.right - p + 1)
                    b.right = p - 1;
                else
                    b.left = p;
            }
        b.left = widened(b.left), b.right = widened(b.right);
    };
    for (RnnWord& w : reading.words) {
        widen_word(w.box);
        for (RnnChar& ch : w.chars)
            widen(ch.box);
    }
}

} // namespace rereading
