#include "al_match_rows.h"

#include <algorithm>

namespace al
{

void MatchRows::align(bool wideRows, int hMove, int vMove, const uint32_t* bitmap1, const uint32_t* plane1, int rows1,
    int words1, const uint32_t* bitmap2, const uint32_t* plane2, int rows2, int words2)
{
    wide = wideRows;
    h = hMove;
    v = vMove;
    W1 = words1;
    W2 = words2;
    W = std::max(W1, W2);
    Wc = std::min(W1, W2);
    const int E = rows1 - (v == 0 ? 1 : 0);
    const int H = rows2 - (v == 2 ? 1 : 0);
    n = std::max(0, std::min(E, H));
    T = std::max(0, std::max(E, H));
    taller = E > H ? 1 : (H > E ? 2 : 0);
    const int off1 = v == 0 ? 1 : 0, off2 = v == 2 ? 1 : 0;
    const auto set = [&](Source s, const uint32_t* src, int words, int first, int rows, bool moved) {
        laid_[s] = Laid { src, words, first, moved, !moved && words == W };
        rows_[s] = std::max(0, rows);
    };
    set(B1, bitmap1, W1, off1, E, h == 0);
    set(P1, plane1, W1, off1, E, h == 0);
    set(B2, bitmap2, W2, off2, H, h == 2);
    set(P2, plane2, W2, off2, H, h == 2);
    set(U1, bitmap1, W1, off1, E, false);
    set(Q1, plane1, W1, off1, E, false);
    set(U2, bitmap2, W2, off2, H, false);
    set(Q2, plane2, W2, off2, H, false);
    laid_[X] = Laid {};
    rows_[X] = T;

    if (++match_ == 0) { // the stamps' numbers wrapped: no row is laid for this match
        for (auto& stamps : stamp_)
            std::fill(stamps.begin(), stamps.end(), 0u);
        match_ = 1;
    }
    const size_t words = size_t(T) * size_t(W);
    for (int s = 0; s < kSources; ++s) {
        if (laid_[s].direct)
            continue;
        if (room_[s].size() < words)
            room_[s].resize(words);
        if (stamp_[s].size() < size_t(T))
            stamp_[s].resize(size_t(T), 0u);
    }
    if (zero_.size() < size_t(W) + 1)
        zero_.resize(size_t(W) + 1, 0u);
}

void MatchRows::layDifferenceRows(int r, uint32_t* out) const
{
    if (r == 0) { // the difference's first row is left white
        std::fill(out, out + W, 0u);
        return;
    }
    if (r < n) {
        const uint32_t* a = row(B1, r);
        const uint32_t* b = row(B2, r);
        for (int i = 0; i < Wc; ++i)
            out[i] = a[i] ^ b[i];
        const uint32_t* wider = W1 > W2 ? a : b;
        for (int i = Wc; i < W; ++i)
            out[i] = wider[i];
        return;
    }
    const uint32_t* t = row(taller == 1 ? B1 : B2, r);
    std::copy(t, t + W, out);
}

} // namespace al
