#include "al_slant.h"

#include "vek_logger.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>

namespace al {

namespace {

constexpr int DECISION_OWNER = 0x1AA0;
constexpr int CODE_DECISION_MEMORY = 145;
constexpr int LARGEST_ANGLE = 45;

// 40 tan(i degrees), rounded to the nearest integer.
static constexpr std::array<uint8_t, LARGEST_ANGLE + 1> V_UBX_ANG = {
    0, 1, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 11, 12, 13, 14, 15, 15, 16, 17, 18, 19, 20, 20,
    21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 34, 35, 36, 37, 39, 40};
static_assert(V_UBX_ANG.size() == 46);

// The angles the estimators tell apart.
static constexpr std::array<int, 6> ANGLES = {0, 3, 6, 9, 12, 15};

int report(const VekError* error, int owner, int code)
{
    if (error)
        error->logging(owner, vek::SEV_ERROR, code, "Cannot allocate memory.");
    return -1;
}

// The estimator over rows whose ink `row_ink(y, xs)` lists (the columns x in [0, w) with ink,
// into xs): the leading rows without ink are skipped, then every ink pixel adds to the six
// sheared column profiles; the profile whose strokes line up is the most peaked.
// The profiles' length for `rows` rows and `w` columns: the widest shift past the last column.
int profile_length(int rows, int w) { return 11 * ((rows + 39) / 40) + w + 1; }

// The angle whose profile is the most peaked, from the sums of the six profiles' squares.
template <class Profile> int most_peaked(const Profile* profile, size_t length)
{
    std::array<long, ANGLES.size()> S{};
    long best = 0;
    for (size_t k = 0; k < ANGLES.size(); ++k) {
        for (const Profile* v = profile + k * length; v != profile + (k + 1) * length; ++v)
            S[k] += long(*v) * long(*v);
        best = std::max(best, S[k]);
    }
    if (best == 0)
        return -1;
    if (64 * (best - S[0]) < best)
        return 0;
    for (size_t k = 0; k < ANGLES.size(); ++k)
        if (S[k] == best)
            return ANGLES[k];
    return 0;
}

template <class RowInk> int estimate(int rows, int w, RowInk row_ink)
{
    const int L = profile_length(rows, w);
    std::vector<long> profile(ANGLES.size() * size_t(L), 0);
    std::vector<int> xs;
    xs.reserve(size_t(w));
    int t = -1;
    for (int y = 0; y < rows; ++y) {
        xs.clear();
        row_ink(y, xs);
        if (t < 0 && xs.empty())
            continue;
        ++t;
        for (size_t k = 0; k < ANGLES.size(); ++k) {
            const int shift = slant_shift(ANGLES[k], t);
            long* column = profile.data() + k * size_t(L);
            for (const int x : xs)
                if (x + shift < L)
                    ++column[x + shift];
        }
    }
    return most_peaked(profile.data(), size_t(L));
}

bool byte_ink(const uint8_t* row, int x) { return (row[x / 8] >> (7 - x % 8)) & 1; }

// The shifts of `rows` rows at a signed angle, and the ink extent [first, end) of each row with
// ink, reduced so that the leftmost ink stands on column 0; the new width.
template <class Extent>
int limit(int degrees, int rows, int width, std::vector<int>& shifts, Extent extent)
{
    const int a = int(V_UBX_ANG[size_t(std::min(std::abs(degrees), LARGEST_ANGLE))]);
    shifts.assign(size_t(std::max(rows, 0)), 0);
    int m = width, M = 0;
    for (int t = 0; t < rows; ++t) {
        int s = (t * a + 19) / 40;
        if (degrees < 0)
            s = -s;
        shifts[size_t(t)] = s;
        int f = 0, e = 0;
        if (extent(t, &f, &e))
            m = std::min(m, s + f), M = std::max(M, s + e);
    }
    for (int& s : shifts)
        s -= m;
    return M - m;
}

} // namespace

int slant_step(int degrees) { return int(V_UBX_ANG[size_t(std::clamp(degrees, 0, LARGEST_ANGLE))]); }

int slant_shift(int degrees, int t) { return (t * slant_step(degrees) + 19) / 40; }

int vek_sg_slant_get(const VekError* error, int colour, const uint8_t* rows, int count, int stride, int x0, int x1)
{
    const int w = x1 - x0;
    if (!rows || count <= 0 || w <= 0 || x0 < 0 || stride <= 0 || (x1 + 7) / 8 > stride)
        return report(error, DECISION_OWNER, CODE_DECISION_MEMORY);
    return estimate(count, w, [&](int y, std::vector<int>& xs) {
        const uint8_t* row = rows + size_t(y) * size_t(stride);
        for (int x = 0; x < w; ++x)
            if (byte_ink(row, x0 + x) != (colour != 0))
                xs.push_back(x);
    });
}

int vek_al_slant_get(const VekError* error, const LineImage& line, int x0, int x1)
{
    const int w = x1 - x0;
    if (w <= 0 || line.rows <= 0)
        return report(error, OWNER, CODE_BUFFER);
    // The line's columns [x0, x1) that lie inside it, a word of 32 columns at a time: each ink
    // pixel met once and added to the six profiles where its row's shifts put it. A column lies
    // below w and a shift at most 11 (rows + 39) / 40, so every one falls inside the profiles;
    // the counts, a row's pixels at most, are the estimate's own.
    const int from = std::max(x0, 0), to = std::min(x1, line.width());
    const int rows = line.rows, L = profile_length(rows, w);
    std::vector<int32_t> profile(ANGLES.size() * size_t(L), 0);
    int32_t* p0 = profile.data();
    int t = -1;
    for (int y = 0; y < rows; ++y) {
        if (t < 0) {
            bool any = false;
            for (int i = from / 32; 32 * i < to && !any; ++i)
                any = line.word(y, i, from, to) != 0;
            if (!any)
                continue;
        }
        ++t;
        // Where line column 0 stands in profile k at this row, so that a column adds at its
        // own index past each.
        std::array<ptrdiff_t, ANGLES.size()> at;
        for (size_t k = 0; k < ANGLES.size(); ++k)
            at[k] = ptrdiff_t(k) * L + slant_shift(ANGLES[k], t) - x0;
        for (int i = from / 32; 32 * i < to; ++i) {
            uint32_t v = line.word(y, i, from, to);
            while (v) {
                const int lead = __builtin_clz(v);
                const ptrdiff_t x = 32 * i + lead;
                for (size_t k = 0; k < ANGLES.size(); ++k)
                    ++p0[at[k] + x];
                v &= ~(0x80000000u >> lead);
            }
        }
    }
    return most_peaked(p0, size_t(L));
}

int vek_sg_slant_do(const VekError* error, int degrees, const uint8_t* image, int rows, int width, int stride,
                    std::vector<uint8_t>& out, int* newWidth)
{
    out.clear();
    *newWidth = 0;
    if (degrees == 0)
        return -1;
    if (degrees < 0 || degrees > LARGEST_ANGLE || !image || rows <= 0 || width <= 0 || stride * 8 < width)
        return report(error, DECISION_OWNER, CODE_DECISION_MEMORY);
    std::vector<int> shifts;
    const int W = limit(degrees, rows, width, shifts, [&](int t, int* f, int* e) {
        const uint8_t* row = image + size_t(t) * size_t(stride);
        int first = -1, last = -1;
        for (int x = 0; x < width; ++x)
            if (byte_ink(row, x)) {
                if (first < 0)
                    first = x;
                last = x;
            }
        *f = first, *e = last + 1;
        return first >= 0;
    });
    if (W <= 0)
        return report(error, DECISION_OWNER, CODE_DECISION_MEMORY);
    const int B = 4 * ((W + 31) / 32);
    out.assign(size_t(rows) * size_t(B), 0);
    for (int t = 0; t < rows; ++t) {
        const uint8_t* row = image + size_t(t) * size_t(stride);
        uint8_t* to = out.data() + size_t(t) * size_t(B);
        for (int x = 0; x < width; ++x) {
            const int at = x + shifts[size_t(t)];
            if (byte_ink(row, x) && at >= 0 && at < 8 * B)
                to[at / 8] |= uint8_t(0x80u >> (at % 8));
        }
    }
    *newWidth = W;
    return 0;
}

void vek_al_slant_limit(int degrees, const Bits& bitmap, std::vector<int>& shifts, int* newWidth)
{
    if (bitmap.rows < 1) {
        shifts.clear();
        *newWidth = -bitmap.width;
        return;
    }
    *newWidth = limit(degrees, bitmap.rows, bitmap.width, shifts, [&](int t, int* f, int* e) {
        int first = -1, last = -1;
        for (int x = 0; x < bitmap.width; ++x)
            if (bitmap.at(x, t)) {
                if (first < 0)
                    first = x;
                last = x;
            }
        *f = first, *e = last + 1;
        return first >= 0;
    });
}

Bits vek_al_slant_redress(const Bits& source, const std::vector<int>& shifts, int width)
{
    Bits out(source.rows, std::max(width, 0));
    for (int y = 0; y < source.rows && size_t(y) < shifts.size(); ++y)
        for (int x = 0; x < source.width; ++x) {
            const int at = x + shifts[size_t(y)];
            if (source.at(x, y) && at >= 0 && at < out.width)
                out.set(at, y);
        }
    return out;
}

void vek_al_slant_redress_grey(uint8_t* grey, int rows, int width, const std::vector<int>& shifts)
{
    for (int y = 0; y < rows && size_t(y) < shifts.size(); ++y) {
        uint8_t* row = grey + size_t(y) * size_t(width);
        const int v = shifts[size_t(y)];
        if (v == 0)
            continue;
        if (v > 0 && v < width) {
            std::copy_backward(row, row + width - v, row + width);
            std::fill(row, row + v, uint8_t(0));
        } else if (v < 0 && -v < width) {
            std::copy(row - v, row + width, row);
            std::fill(row + width + v, row + width, uint8_t(0));
        } else {
            std::fill(row, row + width, uint8_t(0));
        }
    }
}

int vek_al_slant_do(const VekError* error, int degrees, const Bits& bitmap, Bits& out, std::vector<int>& shifts)
{
    shifts.clear();
    if (degrees == 0) {
        out = bitmap;
        return 0;
    }
    int W = 0;
    vek_al_slant_limit(degrees, bitmap, shifts, &W);
    if (W <= 0) {
        shifts.clear();
        out = Bits{};
        return report(error, OWNER, CODE_BUFFER);
    }
    out = vek_al_slant_redress(bitmap, shifts, W);
    return 0;
}

} // namespace al
