// Helpers shared by the reader's steps: bit access, buffers of the module's allocation hooks,
// candidate access and the reader's two ways of reporting.
#pragma once

#include "alloc/alloc_hooks.h"
#include "vek_logger.h"
#include "zuk_records.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zuk
{

inline bool bit(const uint8_t* image, int bytesPerRow, int x, int y)
{
    return (image[size_t(y) * size_t(bytesPerRow) + size_t(x >> 3)] >> (7 - (x & 7))) & 1;
}
inline void setBit(uint8_t* image, int bytesPerRow, int x, int y)
{
    image[size_t(y) * size_t(bytesPerRow) + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
}
inline void clearBit(uint8_t* image, int bytesPerRow, int x, int y)
{
    image[size_t(y) * size_t(bytesPerRow) + size_t(x >> 3)] &= uint8_t(~(0x80 >> (x & 7)));
}
inline int rowBytes32(int width) { return (width + 31) / 32 * 4; }

// "Cannot allocate memory." through the context's logger with its message code.
inline void noMemory(const VekError* error, int messageCode)
{
    if (error)
        error->logging(OWNER, SEVERITY, messageCode, NO_MEMORY);
}
inline void report(const VekError* error, int code) { errorpath(error, OWNER, SEVERITY, code); }

// A block of the module's allocation hook, released with it; empty when none could be had.
class HookBuffer
{
public:
    HookBuffer() = default;
    explicit HookBuffer(int64_t bytes, bool zero = true)
    {
        if (bytes > 0) {
            data_ = static_cast<uint8_t*>(malloc_with_hook(uint64_t(bytes)));
            if (data_ && zero)
                std::memset(data_, 0, size_t(bytes));
        }
    }
    ~HookBuffer() { free_with_hook(data_); }
    // Takes over a block of the allocation hook.
    static HookBuffer adopt(uint8_t* block)
    {
        HookBuffer b;
        b.data_ = block;
        return b;
    }
    HookBuffer(HookBuffer&& o) noexcept
        : data_(std::exchange(o.data_, nullptr))
    {
    }
    HookBuffer& operator=(HookBuffer&& o) noexcept
    {
        std::swap(data_, o.data_);
        return *this;
    }
    HookBuffer(const HookBuffer&) = delete;
    HookBuffer& operator=(const HookBuffer&) = delete;
    uint8_t* get() const { return data_; }
    explicit operator bool() const { return data_ != nullptr; }
    uint8_t* release() { return std::exchange(data_, nullptr); }
    template <class T> T* as() const { return reinterpret_cast<T*>(data_); }

private:
    uint8_t* data_ = nullptr;
};

// A candidate pool, released with it.
class Pool
{
public:
    Pool() = default;
    explicit Pool(stt_lobjects* p)
        : pool_(p)
    {
    }
    ~Pool() { vek_upset_object(pool_); }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    stt_lobjects* get() const { return pool_; }
    void reset(stt_lobjects* p)
    {
        vek_upset_object(pool_);
        pool_ = p;
    }

private:
    stt_lobjects* pool_ = nullptr;
};

inline stt_tcand& candidate(stt_lobjects* pool, int i) { return *reinterpret_cast<stt_tcand*>(vek_object(pool, i)); }
inline stt_lobjects* newCandidatePool() { return vek_setup_object(CANDIDATE_RESERVE, int(sizeof(stt_tcand))); }

// Walks the chain of a pool: for (int i = pool->first; i >= 0; i = nextOf(pool, i)).
inline int nextOf(const stt_lobjects* pool, int i) { return vek_object_links(pool, i).next; }

// The reset cell of line building: space, score 255, alternatives empty (score 32767 after
// the first), every origin template.
inline void resetCell(stt_tchar& c, int height)
{
    c.y1 = int16_t(height);
    c.y2 = 0;
    c.solution = SPACE;
    c.score = REJECTED;
    c.mismatch2 = 0;
    c.count = 0;
    c.ink = 0;
    for (int k = 0; k < MAX_ALTERNATIVES; ++k)
        c.alt[k] = stt_talt { SPACE, int16_t(k == 0 ? REJECTED : EMPTY_SCORE), 0, 0, 0, 0, 0, ORIGIN_TEMPLATE };
}

// ---- Cells ----

// The cell's solution, score, second mismatch and rows become alternative 0's.
inline void solutionFromAlternative0(stt_tchar& c)
{
    c.solution = c.alt[0].code;
    c.score = c.alt[0].score;
    c.mismatch2 = c.alt[0].mismatch2;
    c.y1 = c.alt[0].y1;
    c.y2 = c.alt[0].y2;
}

// Solution and alternative 0 a space with score 255, no alternative.
inline void blankCell(stt_tchar& c)
{
    c.solution = SPACE;
    c.score = REJECTED;
    c.alt[0].code = SPACE;
    c.alt[0].score = REJECTED;
    c.count = 0;
}

// A character set by a rule at cell i: score 0, one alternative, the rows of the previous cell
// that is not a space (0 and 0 when there is none).
inline void markCell(stt_tchar* cells, int i, uint16_t code)
{
    int y1 = 0, y2 = 0;
    for (int k = i - 1; k >= 0; --k)
        if (cells[k].solution != SPACE) {
            y1 = cells[k].y1, y2 = cells[k].y2;
            break;
        }
    stt_tchar& c = cells[i];
    c.solution = code;
    c.score = 0;
    c.alt[0].code = code;
    c.alt[0].score = 0;
    c.count = 1;
    c.y1 = int16_t(y1), c.y2 = int16_t(y2);
}

// Alternatives whose box is at most 19 rows high become spaces with score 255, the others move
// up; the solution follows alternative 0. With `single`, one alternative a cell at the most.
inline void dropLowAlternatives(stt_tchar* cells, int count, bool single)
{
    constexpr int LOW_BOX = 19;
    for (int i = 0; i < count; ++i) {
        stt_tchar& c = cells[i];
        int kept = 0;
        for (int k = 0; k < c.count; ++k)
            if (c.alt[k].y2 - c.alt[k].y1 > LOW_BOX)
                c.alt[kept++] = c.alt[k];
        for (int k = kept; k < MAX_ALTERNATIVES; ++k)
            c.alt[k].code = SPACE, c.alt[k].score = REJECTED;
        c.count = int16_t(single ? std::min(kept, 1) : kept);
        if (kept) {
            solutionFromAlternative0(c);
        } else {
            c.solution = SPACE;
            c.score = REJECTED;
        }
    }
}

// A candidate at the end of the pool's chain, its merge ranges its own box; -1 when the pool
// cannot grow.
inline int appendCandidate(stt_lobjects* pool, int x1, int x2, int y1, int y2, int score, uint16_t code, int origin,
    int mismatch1 = 0, int mismatch2 = 0)
{
    const int i = vek_alloc_object(pool, VEK_OBJECT_APPEND);
    if (i < 0)
        return -1;
    stt_tcand& c = candidate(pool, i);
    c.x1 = c.min_x1 = c.max_x1 = int16_t(x1);
    c.x2 = c.min_x2 = c.max_x2 = int16_t(x2);
    c.y1 = c.min_y1 = c.max_y1 = c.top = int16_t(y1);
    c.y2 = c.min_y2 = c.max_y2 = int16_t(y2);
    c.mismatch1 = int16_t(std::min(mismatch1, int(INT16_MAX)));
    c.mismatch2 = int16_t(std::min(mismatch2, int(INT16_MAX)));
    c.origin = int16_t(origin);
    c.score = int16_t(score);
    c.code = code;
    return i;
}

} // namespace zuk
