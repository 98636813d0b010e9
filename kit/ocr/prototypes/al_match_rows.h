// The rows a bitmap match reads: the two bitmaps and their reliability planes aligned for one
// relative position (one of them moved a pixel right or up when asked), and their difference,
// each row laid only when the match first asks for it. A match mostly stops on its limit after
// a few rows, and reads only some of the planes; a row that needs neither a move nor room for
// the wider bitmap's words is read where the bitmap holds it.
#pragma once

#include "al_rows.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace al
{

class MatchRows
{
public:
    // What a row is taken from: each bitmap and plane as aligned and moved (B, P), as aligned
    // only (U, Q: the same as B, P for a bitmap that is not moved), and the difference.
    enum Source { B1, P1, B2, P2, U1, Q1, U2, Q2, X, kSources };

    // Aligns `bitmap1`/`plane1` (rows1 rows, words1 words a row) with `bitmap2`/`plane2` for one
    // position: h 0 or 2 moves the first or the second bitmap a pixel right, v 0 or 2 leaves the
    // first or the second one's top row out. The rows are those of the last call's bitmaps.
    void align(bool wide, int h, int v, const uint32_t* bitmap1, const uint32_t* plane1, int rows1, int words1,
        const uint32_t* bitmap2, const uint32_t* plane2, int rows2, int words2);

    // Row r of a source, W words; all zero outside the source's rows.
    const uint32_t* row(Source s, int r) const
    {
        if (unsigned(r) >= unsigned(rows_[s]))
            return zero_.data();
        const Laid& l = laid_[s];
        if (l.direct)
            return l.src + size_t(r + l.first) * size_t(l.words);
        uint32_t* out = room_[s].data() + size_t(r) * size_t(W);
        if (stamp_[s][size_t(r)] != match_) {
            stamp_[s][size_t(r)] = match_;
            s == X ? layDifference(r, out) : lay(l, r, out);
        }
        return out;
    }

    bool wide = false;
    int h = 1, v = 1;
    int W = 0, Wc = 0, W1 = 0, W2 = 0; // the frame's words a row, the common ones, each bitmap's
    int n = 0, T = 0; // rows both bitmaps have, rows either has
    int taller = 0; // 1 or 2 when one has more aligned rows

    // The source's row aligned, unmoved, for each bitmap.
    Source u1() const { return h == 0 ? U1 : B1; }
    Source q1() const { return h == 0 ? Q1 : P1; }
    Source u2() const { return h == 2 ? U2 : B2; }
    Source q2() const { return h == 2 ? Q2 : P2; }

private:
    struct Laid {
        const uint32_t* src = nullptr;
        int words = 0, first = 0;
        bool moved = false;
        bool direct = false; // read in place: unmoved, and as many words a row as the frame
    };
    void lay(const Laid& l, int r, uint32_t* out) const
    {
        const uint32_t* src = l.src + size_t(r + l.first) * size_t(l.words);
        if (l.words == 1) { // a character's row: one word, moved or padded
            out[0] = l.moved ? src[0] >> 1 : src[0];
            for (int i = 1; i < W; ++i)
                out[i] = 0;
            return;
        }
        if (l.moved)
            shr(src, l.words, out);
        else
            for (int i = 0; i < l.words; ++i)
                out[i] = src[i];
        for (int i = l.words; i < W; ++i)
            out[i] = 0;
    }
    void layDifference(int r, uint32_t* out) const
    {
        if (W == 1 && r > 0) { // a character's row: one word
            out[0] = r < n ? row(B1, r)[0] ^ row(B2, r)[0] : row(taller == 1 ? B1 : B2, r)[0];
            return;
        }
        layDifferenceRows(r, out);
    }
    void layDifferenceRows(int r, uint32_t* out) const;

    std::array<Laid, kSources> laid_ {};
    std::array<int, kSources> rows_ {};
    // The laid rows, kept from one match to the next (a character's trial matches run by the
    // thousand); a row is laid for this match when its stamp is the match's number.
    mutable std::array<std::vector<uint32_t>, kSources> room_;
    mutable std::array<std::vector<uint32_t>, kSources> stamp_;
    uint32_t match_ = 0;
    std::vector<uint32_t> zero_;
};

} // namespace al
