// Small letters read bare whose accent the grey shows faint: a thin face's acute or ring, lighter
// than the ink level the bits are cut at, leaves the bits a speck or nothing, so that the reader
// and the rules that look at the bits pass over it ("utilise" for "utilisé", "pa" for "på").
#include "rereading.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace rereading
{

namespace
{

// Letters smaller than this many rows are too small to tell a mark from grain.
constexpr int LEAST_X_HEIGHT = 8;
// Paper and ink must stand this many grey levels apart at least for faint ink to mean anything.
constexpr int LEAST_CONTRAST = 48;
// Faint ink is darker than the paper by an eighth of the paper's distance from the ink at least,
// and by seven times the paper's own spread and a few levels more (a camera's grain).
constexpr int FAINT_SHARE_OF_CONTRAST = 8, GRAIN_SPREADS = 7, GRAIN_SLACK = 4;
// A mark spans a fifth of the small letters' height at least and their height at most; it
// stands within one and a half of their heights over them.
constexpr int MARK_SPAN_IN_X_HEIGHT = 5;
// Blobs of one mark (a thin ring broken in the grey, the two dots of a diaeresis) lie within
// this share of the small letters' height of each other, two pixels at least.
constexpr int BLOB_GAP_IN_X_HEIGHT = 4, LEAST_BLOB_GAP = 2;
constexpr int LEAST_MARK_PIXELS = 4;

// The grey level at a share (in 256ths) of a histogram's count.
int level_at(const std::array<size_t, 256>& h, size_t count, size_t share)
{
    size_t s = 0;
    for (int g = 0; g < 256; ++g)
        if ((s += h[size_t(g)]) * 256 >= count * share)
            return g;
    return 255;
}

// The line's ink: the grey of its bits' darker ink (a tenth of it darker still); -1 without ink.
constexpr size_t INK_SHARE = 26;
int ink_tone(const LineImage& img)
{
    std::array<size_t, 256> inked {};
    size_t n = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (ink_pixel(img, x, y))
                ++inked[img.grey[size_t(y) * size_t(img.width) + size_t(x)]], ++n;
    return n > 0 ? level_at(inked, n, INK_SHARE) : -1;
}

// The lightest grey that counts as faint ink about a letter, from the paper over it (the median
// grey of the columns x0..x1, rows y0..y1: a photographed line's paper darkens along it) and that
// paper's grain (the median distance from it of the pixels nearer it than the ink); -1 where the
// paper stands too near the ink.
int faint_level(const LineImage& img, int inkTone, int x0, int x1, int y0, int y1)
{
    std::array<size_t, 256> all {};
    size_t n = 0;
    for (int y = std::max(0, y0); y <= std::min(img.height - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(img.width - 1, x1); ++x)
            ++all[img.grey[size_t(y) * size_t(img.width) + size_t(x)]], ++n;
    if (n == 0)
        return -1;
    const int paper = level_at(all, n, 128), contrast = paper - inkTone;
    if (contrast < LEAST_CONTRAST)
        return -1;
    std::array<size_t, 256> spread {};
    size_t ns = 0;
    for (int g = 0; g < 256; ++g)
        if (2 * std::abs(g - paper) < contrast)
            spread[size_t(std::abs(g - paper))] += all[size_t(g)], ns += all[size_t(g)];
    const int grain = ns > 0 ? level_at(spread, ns, 128) : 0;
    return paper - std::max(contrast / FAINT_SHARE_OF_CONTRAST, GRAIN_SPREADS * grain + GRAIN_SLACK);
}

struct Blob {
    int left = 0, right = -1, top = 0, bottom = -1, pixels = 0;
};

// The faint ink's blobs (eight ways) met in the columns x0..x1 of the rows y0..y1 that stay
// within the window and above the row `lowest` (a letter's body or an ascender runs on down),
// no wider than `widest`, faint ink being grey no lighter than `level`; `label` receives each kept
// blob's number + 1.
std::vector<Blob> faint_blobs(const std::vector<uint8_t>& grey, int level, int width, int height, int x0, int x1, int y0,
    int y1, int lowest, int widest, const std::array<int, 4>& window, std::vector<int>& label)
{
    std::vector<Blob> kept;
    const int ww = window[1] - window[0] + 1;
    std::vector<uint8_t> seen(size_t(ww) * size_t(window[3] + 1), 0);
    const auto at = [&](int x, int y) { return size_t(y) * size_t(ww) + size_t(x - window[0]); };
    std::vector<std::pair<int, int>> todo, visited;
    x0 = std::max(x0, window[0]), x1 = std::min(x1, window[1]);
    y0 = std::max(y0, window[2]), y1 = std::min(y1, window[3]);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            if (grey[size_t(y) * size_t(width) + size_t(x)] > level || seen[at(x, y)])
                continue;
            Blob p { x, x, y, y, 0 };
            bool open = true;
            todo.assign(1, { x, y });
            visited.clear();
            seen[at(x, y)] = 1;
            while (!todo.empty()) {
                const auto [px, py] = todo.back();
                todo.pop_back();
                visited.push_back({ px, py });
                ++p.pixels;
                p.left = std::min(p.left, px), p.right = std::max(p.right, px);
                p.top = std::min(p.top, py), p.bottom = std::max(p.bottom, py);
                if (px <= window[0] || px >= window[1] || py >= lowest)
                    open = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = px + dx, ny = py + dy;
                        if (nx < window[0] || nx > window[1] || ny < 0 || ny > window[3] || ny >= height || nx >= width)
                            continue;
                        if (grey[size_t(ny) * size_t(width) + size_t(nx)] <= level && !seen[at(nx, ny)])
                            seen[at(nx, ny)] = 1, todo.push_back({ nx, ny });
                    }
            }
            if (!open || p.right - p.left + 1 > widest)
                continue;
            kept.push_back(p);
            for (const auto& [vx, vy] : visited)
                label[size_t(vy) * size_t(width) + size_t(vx)] = int(kept.size());
        }
    return kept;
}

// The mark seen over a letter at one grey level: none (found false), or its shape.
struct SeenMark {
    bool found = false;
    Accent shape = Accent::Unknown;
};

SeenMark mark_over(const RnnReading& reading, const LineImage& image, const RnnChar& c, const SmallLetterRows& core,
    int level, std::vector<int>& label)
{
    SeenMark seen;
    const int W = image.width, H = image.height, xh = core.height();
    const int middle = (c.box.left + c.box.right) / 2;
    const std::array<int, 4> window { std::max(0, c.box.left - xh), std::min(W - 1, c.box.right + xh), 0,
        std::min(H - 1, core.baseline) };
    for (int y = window[2]; y <= window[3]; ++y)
        std::fill(label.begin() + ptrdiff_t(size_t(y) * size_t(W) + size_t(window[0])),
            label.begin() + ptrdiff_t(size_t(y) * size_t(W) + size_t(window[1]) + 1), 0);
    const std::vector<Blob> blobs = faint_blobs(image.grey, level, W, H, c.box.left - xh / 3, c.box.right + xh / 3,
        core.top - (3 * xh) / 2, core.top - 1, core.top, xh, window, label);
    if (blobs.empty())
        return seen;
    // The blobs near one another make one mark; the one whose middle lies nearest the letter's.
    const int gap = std::max(LEAST_BLOB_GAP, xh / BLOB_GAP_IN_X_HEIGHT);
    std::vector<int> group(blobs.size());
    for (size_t k = 0; k < blobs.size(); ++k)
        group[k] = int(k);
    const auto root = [&](int k) {
        while (group[size_t(k)] != k)
            k = group[size_t(k)];
        return k;
    };
    for (size_t a = 0; a < blobs.size(); ++a)
        for (size_t b = a + 1; b < blobs.size(); ++b) {
            const Blob& p = blobs[a];
            const Blob& q = blobs[b];
            if (p.left - q.right <= gap && q.left - p.right <= gap && p.top - q.bottom <= gap && q.top - p.bottom <= gap)
                group[size_t(root(int(b)))] = root(int(a));
        }
    Blob best;
    int bestRoot = -1;
    for (size_t k = 0; k < blobs.size(); ++k) {
        const int r = root(int(k));
        Blob m { W, -1, H, -1, 0 };
        for (size_t j = 0; j < blobs.size(); ++j)
            if (root(int(j)) == r)
                m.left = std::min(m.left, blobs[j].left), m.right = std::max(m.right, blobs[j].right),
                m.top = std::min(m.top, blobs[j].top), m.bottom = std::max(m.bottom, blobs[j].bottom),
                m.pixels += blobs[j].pixels;
        // A speck of grain nearer the letter is no mark.
        if (m.pixels < LEAST_MARK_PIXELS)
            continue;
        if (bestRoot < 0 || std::abs((m.left + m.right) / 2 - middle) < std::abs((best.left + best.right) / 2 - middle))
            best = m, bestRoot = r;
    }
    if (bestRoot < 0)
        return seen;
    const int bw = best.right - best.left + 1, bh = best.bottom - best.top + 1;
    if (MARK_SPAN_IN_X_HEIGHT * std::max(bw, bh) < xh || bw > xh || best.pixels < LEAST_MARK_PIXELS
        || column_claimed_by_other(reading, (best.left + best.right) / 2, &c))
        return seen;
    seen.found = true;
    // The mark's shape from its faint ink, copied apart as the bits of a small picture.
    const auto shaped = [&] {
        LineImage m;
        m.width = bw, m.height = bh, m.bytes_per_row = (m.width + 7) / 8;
        m.bits.assign(size_t(m.bytes_per_row) * size_t(m.height), 0);
        for (int y = best.top; y <= best.bottom; ++y)
            for (int x = best.left; x <= best.right; ++x) {
                const int l = label[size_t(y) * size_t(W) + size_t(x)];
                if (l == 0 || root(l - 1) != bestRoot)
                    continue;
                const int mx = x - best.left, my = y - best.top;
                m.bits[size_t(my) * size_t(m.bytes_per_row) + size_t(mx / 8)] |= uint8_t(0x80 >> (mx % 8));
            }
        return accent_in(m, 0, 0, m.width - 1, m.height - 1);
    };
    int blobCount = 0;
    for (size_t k = 0; k < blobs.size(); ++k)
        blobCount += root(int(k)) == bestRoot ? 1 : 0;
    // A thin ring the grey breaks: ink in the middle thirds of its top, foot and both sides, none
    // in its middle.
    const auto ringed = [&] {
        if (bw < 3 || bh < 3 || bw > 2 * bh || bh > 2 * bw)
            return false;
        std::array<int, 9> cells {};
        for (int y = best.top; y <= best.bottom; ++y)
            for (int x = best.left; x <= best.right; ++x) {
                const int l = label[size_t(y) * size_t(W) + size_t(x)];
                if (l != 0 && root(l - 1) == bestRoot)
                    ++cells[size_t(3 * ((y - best.top) * 3 / bh) + (x - best.left) * 3 / bw)];
            }
        return cells[4] == 0 && cells[1] > 0 && cells[7] > 0 && cells[3] > 0 && cells[5] > 0;
    };
    if (blobCount == 1) {
        seen.shape = shaped();
        return seen;
    }
    // Blobs are a mark only as a ring broken or two dots side by side, alike in size; else
    // specks.
    const auto twoDots = [&] {
        if (blobCount != 2)
            return false;
        std::vector<Blob> dots;
        for (size_t k = 0; k < blobs.size(); ++k)
            if (root(int(k)) == bestRoot)
                dots.push_back(blobs[k]);
        const Blob& a = dots[0].left < dots[1].left ? dots[0] : dots[1];
        const Blob& b = dots[0].left < dots[1].left ? dots[1] : dots[0];
        return a.right < b.left && a.bottom >= b.top && b.bottom >= a.top && a.pixels >= 2 && b.pixels >= 2
            && 2 * std::min(a.pixels, b.pixels) >= std::max(a.pixels, b.pixels);
    };
    seen.shape = ringed() ? Accent::Ring : twoDots() ? Accent::Diaeresis : Accent::Unknown;
    seen.found = seen.shape != Accent::Unknown;
    return seen;
}

} // namespace

int put_back_faint_small_marks(RnnReading& reading, const LineImage& image,
    const std::function<bool(const std::u16string&)>& known, const std::function<bool(char16_t)>& writes)
{
    if (!known || !writes || image.width <= 0 || image.height <= 0
        || image.grey.size() != size_t(image.width) * size_t(image.height)
        || image.bits.size() < size_t(image.bytes_per_row) * size_t(image.height))
        return 0;
    // Only lines with a bare small vowel in a word of two letters or more are measured.
    const auto candidate = [](const RnnChar& c) {
        return c.text.size() == 1 && c.text[0] >= u'a' && c.text[0] <= u'z' && !marked_vowel_forms(c.text[0]).empty();
    };
    const bool any = std::any_of(reading.words.begin(), reading.words.end(), [&](const RnnWord& w) {
        return w.chars.size() >= 2 && std::any_of(w.chars.begin(), w.chars.end(), candidate);
    });
    if (!any)
        return 0;
    const SmallLetterRows core = small_letter_rows(image);
    const int xh = core.height();
    if (core.baseline < 0 || xh < LEAST_X_HEIGHT || core.top < 2)
        return 0;
    const int inkTone = ink_tone(image);
    if (inkTone < 0)
        return 0;
    std::vector<int> label(image.grey.size(), 0);
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        if (std::count_if(text.begin(), text.end(), is_letter) < 2)
            continue;
        const bool knownBare = known(text);
        int found = 0;
        size_t where = 0;
        char16_t mark = 0;
        size_t offset = 0;
        for (size_t i = 0; i < w.chars.size() && found < 2; offset += w.chars[i].text.size(), ++i) {
            const RnnChar& c = w.chars[i];
            if (!candidate(c))
                continue;
            // Where the lexicon knows the word as read too, only a mark its shape tells.
            const bool shapeNeeded = knownBare;
            // The faint ink at the paper's own level over the letter; where it shows no mark
            // standing apart, the ink half way to the ink's level (blur may join a mark to its
            // letter).
            const int faint = faint_level(image, inkTone, c.box.left - xh, c.box.right + xh, core.top - (3 * xh) / 2, core.top - 1);
            if (faint < 0)
                continue;
            SeenMark seen;
            for (const int level : { faint, faint - (faint - inkTone) / 8, (faint + inkTone) / 2 }) {
                const SeenMark at = mark_over(reading, image, c, core, level, label);
                if (at.found)
                    seen = at;
                if (seen.found && (!shapeNeeded || seen.shape != Accent::Unknown))
                    break;
            }
            if (!seen.found || (shapeNeeded && seen.shape == Accent::Unknown))
                continue;
            std::u16string t = text;
            for (const char16_t form : marked_vowel_forms(c.text[0])) {
                if ((seen.shape != Accent::Unknown && accent_of(form) != seen.shape) || !writes(form))
                    continue;
                t[offset] = form;
                if (known(t))
                    ++found, where = i, mark = form;
            }
        }
        if (found != 1)
            continue;
        w.chars[where].text.assign(1, mark);
        ++changed;
    }
    return changed;
}

} // namespace rereading
