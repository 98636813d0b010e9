// Shape dictionary files of any shape: loaded into a fresh library, which then looks up and
// learns a few bitmaps and is saved and loaded again. A refused file must leave a library that
// still learns.
#include "al_library.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Stream {
    const uint8_t* data;
    size_t size, at;
    std::vector<uint8_t>* out;
};

void* open(const char* context)
{
    auto* s = reinterpret_cast<Stream*>(const_cast<char*>(context));
    s->at = 0;
    return s;
}
int close(void*) { return 0; }
int read(void* h, void* buffer, int n)
{
    auto* s = static_cast<Stream*>(h);
    const size_t k = n <= 0 ? 0 : std::min(size_t(n), s->size - s->at);
    std::memcpy(buffer, s->data + s->at, k);
    s->at += k;
    return int(k);
}
int write(void* h, const void* buffer, int n)
{
    auto* s = static_cast<Stream*>(h);
    if (s->out->size() < s->at + size_t(n))
        s->out->resize(s->at + size_t(n));
    std::memcpy(s->out->data() + s->at, buffer, size_t(n));
    s->at += size_t(n);
    return n;
}
int rewind(void* h)
{
    static_cast<Stream*>(h)->at = 0;
    return 0;
}

// A bitmap of rows x width from bytes of the input (or a fixed pattern), two blank rows above
// and below.
std::vector<uint32_t> bitmap(int rows, int width, uint32_t seed)
{
    const int words = (width + 31) / 32;
    std::vector<uint32_t> b(size_t(rows) * words, 0u);
    for (int r = 2; r < rows - 2; ++r)
        for (int c = 0; c < width; ++c) {
            seed = seed * 1664525u + 1013904223u;
            if ((seed >> 28) & 1u || (c > width / 3 && c < 2 * width / 3))
                b[size_t(r) * words + c / 32] |= 0x80000000u >> (c % 32);
        }
    return b;
}

void exercise(stt_al* shapes, uint32_t seed)
{
    static const int SIZES[][2] = { { 14, 9 }, { 24, 20 }, { 30, 40 }, { 12, 70 } };
    for (const auto& size : SIZES) {
        const std::vector<uint32_t> b = bitmap(size[0], size[1], seed);
        int key = -1;
        alprseek_s(nullptr, shapes, b.data(), size[0], size[1], 0, &key);
        if (key >= 0) {
            int n = 0;
            uint16_t text[64];
            uint8_t w = 0;
            if (alproaltn(nullptr, shapes, key, &n) == 0)
                for (int k = 0; k < n; ++k)
                    alproalt(nullptr, shapes, key, k, text, &w);
        }
        const uint16_t c = uint16_t('a' + (seed & 7));
        const uint8_t weight = 30;
        alpradap_s(nullptr, shapes, b.data(), size[0], size[1], 0, 1, &c, &weight, &key);
        seed = seed * 31u + 7u;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    stt_al* shapes = alshinit(nullptr);
    if (!shapes)
        return 0;
    std::vector<uint8_t> saved;
    Stream in { data, size, 0, &saved };
    const int loaded = alshload(nullptr, open, close, read, shapes, &in);
    const uint32_t seed = size >= 4 ? uint32_t(data[size - 1]) | uint32_t(data[size / 2]) << 8 : 1u;
    exercise(shapes, seed);
    if (loaded == 0) {
        Stream out { nullptr, 0, 0, &saved };
        if (alshsave(nullptr, open, close, write, rewind, shapes, &out) == 0) {
            stt_al* again = alshinit(nullptr);
            Stream back { saved.data(), saved.size(), 0, nullptr };
            if (again && alshload(nullptr, open, close, read, again, &back) != 0)
                __builtin_trap(); // what the library saved it must read back
            alshquit(nullptr, again);
        }
    }
    alshquit(nullptr, shapes);
    return 0;
}
