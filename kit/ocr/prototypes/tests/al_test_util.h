// Small fixtures of the shape library's tests: a memory stream behind the dictionary file's
// callbacks, bitmaps drawn from text pictures, and a library that frees itself.
#pragma once

#include "al_library.h"
#include "vek_logger.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace altest {

struct Stream {
    std::vector<uint8_t> bytes;
    size_t at = 0;
    bool failOpen = false;
    long writeBudget = -1; // bytes a write may still take; -1 without a limit
};

inline void* open(const char* context)
{
    auto* s = reinterpret_cast<Stream*>(const_cast<char*>(context));
    if (s->failOpen)
        return nullptr;
    s->at = 0;
    return s;
}
inline int close(void*) { return 0; }
inline int read(void* handle, void* buffer, int n)
{
    auto* s = static_cast<Stream*>(handle);
    const size_t k = std::min(size_t(n < 0 ? 0 : n), s->bytes.size() - std::min(s->at, s->bytes.size()));
    if (k)
        std::memcpy(buffer, s->bytes.data() + s->at, k);
    s->at += k;
    return int(k);
}
inline int write(void* handle, const void* buffer, int n)
{
    auto* s = static_cast<Stream*>(handle);
    if (s->writeBudget >= 0) {
        if (s->writeBudget < n)
            return 0;
        s->writeBudget -= n;
    }
    if (s->bytes.size() < s->at + size_t(n))
        s->bytes.resize(s->at + size_t(n));
    std::memcpy(s->bytes.data() + s->at, buffer, size_t(n));
    s->at += size_t(n);
    return n;
}
inline int rewind(void* handle)
{
    static_cast<Stream*>(handle)->at = 0;
    return 0;
}

using Library = std::unique_ptr<stt_al, void (*)(stt_al*)>;
inline Library library(const VekError* error = nullptr)
{
    return Library(alshinit(error), [](stt_al* s) { alshquit(nullptr, s); });
}

inline int save(stt_al* shapes, Stream& s, const VekError* error = nullptr)
{
    s.bytes.clear();
    return alshsave(error, open, close, write, rewind, shapes, &s);
}
inline int load(stt_al* shapes, Stream& s, const VekError* error = nullptr)
{
    return alshload(error, open, close, read, shapes, &s);
}

// A bitmap in the classifier layout from a picture ('#' black), with two blank rows above and
// below the picture's rows.
struct Bitmap {
    int rows = 0, width = 0;
    std::vector<uint32_t> words; // room for the plane behind the bitmap
    typ_feat feat() const
    {
        typ_feat f;
        f.height = uint16_t(rows);
        f.width = uint16_t(width);
        f.row_words = uint16_t((width + 31) / 32);
        f.size = uint32_t(rows * f.row_words * 4);
        return f;
    }
    bool at(int r, int c) const { return (words[size_t(r) * ((width + 31) / 32) + c / 32] >> (31 - c % 32)) & 1u; }
};

inline Bitmap draw(const std::vector<std::string>& picture, int width = -1)
{
    Bitmap b;
    b.width = width > 0 ? width : int(picture.empty() ? 1 : picture[0].size());
    b.rows = int(picture.size()) + 4;
    const int words = (b.width + 31) / 32;
    b.words.assign(size_t(b.rows) * words * 2, 0u);
    for (size_t r = 0; r < picture.size(); ++r)
        for (size_t c = 0; c < picture[r].size() && int(c) < b.width; ++c)
            if (picture[r][c] == '#')
                b.words[(r + 2) * words + c / 32] |= 0x80000000u >> (c % 32);
    return b;
}

// A logger that keeps what it is told.
struct Log {
    std::shared_ptr<VekLoggerFomrString> logger = std::make_shared<VekLoggerFomrString>(150, 0, 10);
    VekError error { logger };
    std::string text() const { return logger->get_last_line(); }
};

} // namespace altest
