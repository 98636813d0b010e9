// Preparing a coded line: grey cleaning by field type, binarization, straightening, the rule
// lines and the character band, giving the binarized line and the mask of the pixels that
// count; and the character pitch and cuts of a line from its column profile.
#include "binarize.h"
#include "biparam.h"
#include "fixedpitch.h"
#include "graphics.h"
#include "pen_lines.h"
#include "zuk_internal.h"

#include <algorithm>
#include <limits>
#include <vector>

using namespace zuk;

namespace
{

constexpr int THIN_LINE_CONTRAST = 48;
constexpr int THIN_CLOSE_X = 4, THIN_CLOSE_Y = 6, THIN_OPEN_Y = 3;
constexpr int TALL_RADIUS = 11; // a window of 23 rows: shorter dark structures vanish
constexpr int BAND_HALF_HEIGHT = 21;
constexpr int BINARIZE_GRADIENT = 0, SMOOTHING = 1, GREY_PIXEL = 1;
constexpr int BAND_PENALTY = 2, BAND_STEP = 2;
constexpr std::array<int, 5> PITCHES = { 24, 25, 28, 29, 30 };

bool isIn(int type, std::initializer_list<int> types)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}
bool thinLineType(int t) { return isIn(t, { 5, 9, 21, 23 }); }
bool openingType(int t) { return isIn(t, { 4, 10, 11, 12, 15, 16, 17, 18, 19, 20, 22 }); }
bool warpType(int t) { return t == 1 || t == 4 || t == 5 || t == 9 || t == 10 || t == 11 || (t >= 15 && t <= 23); }
bool tallType(int t) { return isIn(t, { 4, 5, 9, 10, 11, 15, 16, 17, 18, 19, 21, 22, 23 }); }
bool penLineType(int t) { return isIn(t, { 2, 3, 6, 7, 8, 13, 14 }); }

struct RowSource {
    int rows, width, bytesPerPixel;
    const uint8_t* pixels;
    int next;
};

// Binarizes a grey image into `out` (rows of rowBytes32(width) bytes); false on failure.
bool binarize(uint8_t* grey, int rows, int width, uint8_t* out)
{
    RowSource source { rows, width, GREY_PIXEL, grey, 0 };
    uint8_t* bitmap = nullptr;
    uint8_t kind = 0;
    if (vek_binarize(BINARIZE_GRADIENT, 0, SMOOTHING, 0, 1, im_get_line, &source, nullptr, nullptr, GREY_PIXEL, rows,
            width, &bitmap, &kind)
            != 0
        || !bitmap)
        return false;
    std::memcpy(out, bitmap, size_t(rows) * size_t(rowBytes32(width)));
    free_with_hook(bitmap);
    return true;
}

// The grey pixel of thin dark horizontal structures takes the value of the closed image.
bool removeThinLines(const VekError* error, uint8_t* grey, int rows, int width)
{
    const size_t n = size_t(rows) * size_t(width);
    const int bpr = (width + 7) / 8;
    HookBuffer eroded(static_cast<int64_t>(n)), closed(static_cast<int64_t>(n)),
        marks(static_cast<int64_t>(rows) * bpr);
    if (!eroded || !closed || !marks)
        return false;
    erode_grey_y(grey, rows, width, eroded.get());
    dilate_grey_y(eroded.get(), rows, width, closed.get());
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            if (int(closed.get()[i]) - int(grey[i]) > THIN_LINE_CONTRAST)
                setBit(marks.get(), bpr, x, y);
        }
    VekError* e = const_cast<VekError*>(error);
    if (vek_gr_closing_x(e, THIN_CLOSE_X, marks.get(), bpr, 0, width, 0, rows) < 0
        || vek_gr_closing_y(e, THIN_CLOSE_Y, marks.get(), bpr, 0, width, 0, rows) < 0
        || vek_gr_opening_y(e, THIN_OPEN_Y, marks.get(), bpr, 0, width, 0, rows) < 0)
        return false;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            if (bit(marks.get(), bpr, x, y))
                grey[size_t(y) * size_t(width) + size_t(x)] = closed.get()[size_t(y) * size_t(width) + size_t(x)];
    return true;
}

// Steps 1 and 2: grey cleaning by field type, then the copy into the out grey image.
bool cleanGrey(const VekError* error, int type, uint8_t* grey, int rows, int width, uint8_t* outGrey)
{
    const size_t n = size_t(rows) * size_t(width);
    if (thinLineType(type)) {
        if (!removeThinLines(error, grey, rows, width)) {
            report(error, CODE_GREY_CLEANING);
            return false;
        }
    } else if (openingType(type)) {
        HookBuffer eroded(static_cast<int64_t>(n));
        if (!eroded) {
            noMemory(error, MSG_BUFFER);
            report(error, CODE_GREY_CLEANING);
            return false;
        }
        erode_grey_y(grey, rows, width, eroded.get());
        dilate_grey_y(eroded.get(), rows, width, grey);
    }
    std::memcpy(outGrey, grey, n);
    return true;
}

// Step 5: the tall dark structures of the grey image (not of the out grey image) into T.
bool tallStructures(
    const VekError* error, uint8_t* grey, const uint8_t* outGrey, int rows, int width, const int* offsets, uint8_t* T)
{
    const size_t n = size_t(rows) * size_t(width);
    HookBuffer a(static_cast<int64_t>(n)), b(static_cast<int64_t>(n));
    if (!a || !b) {
        noMemory(error, MSG_BUFFER);
        report(error, CODE_TALL_MEMORY);
        return false;
    }
    dilate_grey_x(grey, rows, width, a.get());
    dilate_grey_y(a.get(), rows, width, b.get());
    erode_greys_y(TALL_RADIUS, b.get(), rows, width, a.get());
    dilate_greys_y(TALL_RADIUS, a.get(), rows, width, grey);
    if (!binarize(grey, rows, width, T)) {
        report(error, CODE_BINARIZE);
        return false;
    }
    if (offsets)
        vek_zuk_mvbw(T, rows, width, offsets);
    std::memcpy(grey, outGrey, n);
    return true;
}

} // namespace

int im_get_line(void* context, int next, uint8_t* row)
{
    auto* s = static_cast<RowSource*>(context);
    if (!next)
        s->next = 0;
    if (s->next >= s->rows)
        return -1;
    const size_t bytes = size_t(s->width) * size_t(s->bytesPerPixel);
    std::memcpy(row, s->pixels + size_t(s->next) * bytes, bytes);
    ++s->next;
    return 0;
}

int vek_zukcline(
    const VekError* error, int type, uint8_t* grey, int rows, int width, uint8_t* outGrey, uint8_t* line, uint8_t* mask)
{
    const int bpr = rowBytes32(width);
    const int64_t bitmapBytes = int64_t(rows) * bpr;
    if (!cleanGrey(error, type, grey, rows, width, outGrey))
        return -1;
    if (!binarize(grey, rows, width, line)) {
        report(error, CODE_BINARIZE);
        return -1;
    }
    std::vector<int> offsets;
    if (warpType(type)) {
        offsets.assign(size_t(width), 0);
        if (vek_zukrveks(error, line, rows, width, offsets.data()) < 0) {
            report(error, CODE_WARP);
            return -1;
        }
        vek_zuk_mvbw(line, rows, width, offsets.data());
        vek_zuk_mvbw(mask, rows, width, offsets.data());
    }
    HookBuffer T(bitmapBytes), work(bitmapBytes, false), H(bitmapBytes);
    if (!T || !work || !H) {
        noMemory(error, MSG_BUFFER);
        return -1;
    }
    if (tallType(type)
        && !tallStructures(error, grey, outGrey, rows, width, offsets.empty() ? nullptr : offsets.data(), T.get()))
        return -1;
    if (!offsets.empty())
        vek_zuk_mvgrey(outGrey, rows, width, offsets.data());
    std::memcpy(work.get(), line, size_t(bitmapBytes));
    if (vek_zuk_prepro(error, type, work.get(), H.get(), T.get(), rows, width, bpr) < 0) {
        report(error, CODE_RULES);
        return -1;
    }
    if (penLineType(type) || type == 12) {
        int status;
        if (penLineType(type)) {
            std::memcpy(work.get(), line, size_t(bitmapBytes));
            status = vek_pencline(work.get(), rows, width, bpr, 0, mask);
        } else {
            status = vek_zuk_central(error, work.get(), rows, width, bpr, BAND_HALF_HEIGHT, mask);
        }
        if (status < 0) {
            report(error, CODE_BAND);
            return -1;
        }
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < width; ++x)
                if (!bit(mask, bpr, x, y))
                    clearBit(line, bpr, x, y);
    }
    vek_gr_and_not(mask, H.get(), rows, bpr);
    vek_gr_and_not(mask, T.get(), rows, bpr);
    return 0;
}

int vek_zuk_central(const VekError* error, const uint8_t* line, int rows, int width, int bpr, int h, uint8_t* mask)
{
    std::memset(mask, 0, size_t(rows) * size_t(bpr));
    int d = width, t = rows;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            if (bit(line, bpr, x, y)) {
                d = std::min(d, x);
                t = std::min(t, y);
            }
    if (d == width)
        return 0;
    const int64_t cells = int64_t(rows) * width;
    HookBuffer costBuffer(cells), pathBuffer(cells * int64_t(sizeof(int))), moveBuffer(cells);
    if (cells <= 0 || !costBuffer || !pathBuffer || !moveBuffer) {
        noMemory(error, MSG_BUFFER);
        return -1;
    }
    auto at = [rows](int c, int r) { return size_t(c) * size_t(rows) + size_t(r); };
    uint8_t* cost = costBuffer.get();
    int* P = pathBuffer.as<int>();
    auto* move = reinterpret_cast<int8_t*>(moveBuffer.get());
    // The ink a band of half height h centred on a row would cut, and a penalty near the edges.
    const int topRows = std::max(t - h / 5, 2 * h);
    for (int c = 0; c < width; ++c) {
        for (int r = 0; r < rows; ++r)
            cost[at(c, r)] = r < topRows || r >= rows - 2 * h ? BAND_PENALTY : 0;
        for (int j = 0; j < rows; ++j) {
            if (!bit(line, bpr, c, j))
                continue;
            if (j >= 2 * h)
                ++cost[at(c, j - h)];
            if (j + 2 * h < rows)
                ++cost[at(c, j + h)];
        }
    }
    // Path costs from right to left; the move of column c is the row change from c - 1 to c.
    for (int r = 0; r < rows; ++r)
        P[at(width - 1, r)] = 0;
    for (int c = width - 1; c >= 1; --c)
        for (int r = 0; r < rows; ++r) {
            const int stay = P[at(c, r)] + cost[at(c, r)];
            const bool hasUp = r > 0, hasDown = r + 1 < rows;
            const int up = hasUp ? P[at(c, r - 1)] + cost[at(c, r)] + cost[at(c, r - 1)] + BAND_STEP
                                 : std::numeric_limits<int>::max();
            const int down = hasDown ? P[at(c, r + 1)] + cost[at(c, r)] + cost[at(c, r + 1)] + BAND_STEP
                                     : std::numeric_limits<int>::max();
            int best = stay, m = 0;
            if (!hasUp) {
                if (hasDown && down <= stay)
                    best = down, m = 1;
            } else if (!hasDown) {
                if (up <= stay)
                    best = up, m = -1;
            } else {
                if (up < best)
                    best = up, m = -1;
                if (down < stay && down < up)
                    best = down, m = 1;
            }
            P[at(c - 1, r)] = best;
            move[at(c, r)] = int8_t(m);
        }
    for (int r = 0; r < rows; ++r)
        move[at(0, r)] = 0;
    const int m = rows / 2;
    const int span = std::min(2 * h, rows - 2 * h);
    int start = m;
    if (span > 1) {
        const int R = span / 2;
        for (int k = 1; k < R; ++k)
            for (int r : { m - k, m + k })
                if (r >= 0 && r < rows && P[at(d, r)] < P[at(d, start)])
                    start = r;
    }
    for (int j = d, r = start; j < width; ++j) {
        r += move[at(j, r)];
        for (int y = std::max(0, r - h); y < std::min(rows, r + h); ++y)
            setBit(mask, bpr, j, y);
    }
    return 0;
}

int vek_zuk_pitch_warp(const VekError* error, int n, const int* profile, void*, int* pitch, int* cutCount, int* cuts)
{
    *cutCount = 0;
    if (n < 1 || std::all_of(profile, profile + n, [](int v) { return v == 0; }))
        return 0;
    const int maxPitch = PITCHES.back();
    const size_t positions = size_t(n) + 2 * size_t(maxPitch);
    std::vector<int64_t> cost, D;
    std::vector<int8_t> step;
    try {
        cost.resize(positions);
        D.resize(positions);
        step.resize(positions);
    } catch (const std::bad_alloc&) {
        noMemory(error, MSG_BUFFER);
        return -1;
    }
    int64_t best = std::numeric_limits<int64_t>::max();
    for (int P : PITCHES) {
        const int last = n + 2 * P - 1;
        for (int i = 0; i <= last; ++i)
            cost[size_t(i)] = i < P || i >= n + P ? 0 : int64_t(profile[i - P]) * profile[i - P];
        for (int i = 0; i <= last; ++i) {
            if (i < P) {
                D[size_t(i)] = 0;
                step[size_t(i)] = 0;
                continue;
            }
            int64_t m = D[size_t(i - P)];
            int s = P;
            if (D[size_t(i - P + 1)] < m)
                m = D[size_t(i - P + 1)], s = P - 1;
            if (i > P && D[size_t(i - P - 1)] < m)
                m = D[size_t(i - P - 1)], s = P + 1;
            D[size_t(i)] = cost[size_t(i)] + m;
            step[size_t(i)] = int8_t(s);
        }
        int first = last;
        while (first > 0 && cost[size_t(first - 1)] == 0)
            --first;
        int end = first;
        for (int i = first; i <= last; ++i)
            if (D[size_t(i)] < D[size_t(end)])
                end = i;
        if (D[size_t(end)] >= best)
            continue;
        best = D[size_t(end)];
        *pitch = P;
        // Cuts from right to left, until one at most a pitch from the start has been written.
        int count = 0;
        cuts[count++] = std::min(end - P, n);
        for (int pos = end, value = end - P; value > P && step[size_t(pos)] > 0;) {
            pos -= step[size_t(pos)];
            value = pos - P;
            cuts[count++] = value;
        }
        *cutCount = count;
    }
    return 0;
}
