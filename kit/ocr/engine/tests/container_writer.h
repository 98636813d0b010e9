// Test-only writer of OCR dictionary containers, so that loading is tested on files we make.
#pragma once

#include "glyph_templates.h"
#include "ocr_container.h"
#include "word_patterns.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace test_container {

using resgen::Bytes;

struct Record {
    std::u16string code = u"A";
    uint16_t width = 8;
    uint16_t height = 8;
    uint8_t attr = 0;
    int8_t extra[3] = {0, 0, 0};
    Bytes coded {}; // empty: a white bitmap of the record's size
};

inline void put16be(Bytes& b, unsigned v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

inline void put32be(Bytes& b, uint32_t v)
{
    put16be(b, v >> 16);
    put16be(b, v & 0xFFFF);
}

inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

using resgen::sectionHead;
using resgen::tableHead;

inline Bytes record(const Record& r)
{
    resgen::CharRecord c;
    c.code = r.code;
    c.width = r.width;
    c.height = r.height;
    c.attr = r.attr;
    std::copy(std::begin(r.extra), std::end(r.extra), std::begin(c.extra));
    if (!r.coded.empty())
        return resgen::codedRecord(c, r.coded);
    const Bytes white(size_t(r.height) * size_t((r.width + 7) / 8), 0);
    return resgen::codedRecord(c, resgen::encodeBitmap(white, r.width, r.height));
}

// A well-formed tree over `leaves` prototypes: a root whose children are the leaves.
inline Bytes tree(int leaves) { return resgen::flatTree(leaves); }

// A classifier table; one tree per distinct size in first-seen order, as the reader expects.
inline Bytes fbtSection(const std::vector<Record>& chars, bool paired = false)
{
    Bytes b = sectionHead("zelkfbt", paired ? '1' : '0');
    append(b, tableHead(unsigned(chars.size() * (paired ? 2 : 1))));
    std::vector<std::pair<int, int>> sizes;
    std::vector<int> counts;
    for (const auto& r : chars) {
        append(b, record(r));
        if (paired)
            append(b, record(r));
        size_t d = 0;
        while (d < sizes.size() && sizes[d] != std::pair<int, int>(r.height, r.width))
            ++d;
        if (d == sizes.size()) {
            sizes.emplace_back(r.height, r.width);
            counts.push_back(0);
        }
        ++counts[d];
    }
    for (int c : counts)
        append(b, tree(c));
    return b;
}

// A word-pattern set of the records' texts for a set of `scale`, through the dictionary
// builder's writer: three columns of a short stroke each, one blank column before and after.
inline resgen::WordPattern pattern(const std::u16string& text, int scale)
{
    resgen::WordPattern p;
    p.text = text;
    p.columns = 3;
    p.colbytes = 4 * scale;
    p.advance = 5;
    p.lead = 1;
    p.ink.assign(size_t(p.columns) * size_t(p.colbytes), 0);
    for (int c = 0; c < p.columns; ++c)
        p.ink[size_t(c) * size_t(p.colbytes) + 1] = 0x3C;
    p.tolerance = p.ink;
    return p;
}

inline Bytes patSection(const std::vector<Record>& protos, int scale = 1)
{
    std::vector<resgen::WordPattern> patterns;
    for (const auto& r : protos)
        patterns.push_back(pattern(r.code, scale));
    return resgen::wordPatternSection(patterns, scale);
}

inline Bytes fbfSection(const std::vector<Record>& protos)
{
    Bytes b = sectionHead("zelkfbf");
    append(b, tableHead(unsigned(protos.size())));
    for (const auto& r : protos)
        append(b, record(r));
    return b;
}

// Topology: blocks N as two digits, the block-size byte and the aspect flag.
inline Bytes topology(const char* blocks = "09", char sizeByte = '_', char mode = '1')
{
    const uint8_t head[] = { 'z', 'e', 'l', 'k', 't', 'o', 'p', ' ', uint8_t(sizeByte), uint8_t(blocks[0]),
        uint8_t(blocks[1]), uint8_t(mode) };
    const int n = (blocks[0] - '0') * 10 + (blocks[1] - '0');
    const int size = sizeByte == '_' ? 1280 : (sizeByte - '0') * 256;
    // The head, six blocks of 1s, then the further blocks of 2s.
    const size_t fixed = sizeof head + 7680;
    Bytes b(fixed + (n > 6 && size > 0 ? size_t(n - 6) * size_t(size) : 0), 2);
    std::copy(std::begin(head), std::end(head), b.begin());
    std::fill(b.begin() + sizeof head, b.begin() + std::ptrdiff_t(fixed), 1);
    return b;
}

inline Bytes containerHead(char tens, char units)
{
    Bytes b{'z', 'e', 'l', 'k', 'o', 'c', 'r', 'x', 'y', 'z', uint8_t(tens), uint8_t(units)};
    return b;
}

inline Bytes container(const std::vector<Bytes>& sections, const Bytes& topo = topology())
{
    Bytes b = containerHead(char('0' + sections.size() / 10), char('0' + sections.size() % 10));
    for (const auto& s : sections)
        append(b, s);
    append(b, topo);
    return b;
}

// The three callbacks over a byte vector, counting their calls.
struct MemoryFile {
    Bytes data;
    size_t pos = 0;
    int opens = 0;
    int closes = 0;
    int reads = 0;
    std::vector<int> requests;
    bool failOpen = false;
};

inline MemoryFile* g_file = nullptr;

inline void* memOpen(const char*)
{
    if (!g_file || g_file->failOpen)
        return nullptr;
    ++g_file->opens;
    return g_file;
}

inline int memClose(void* h)
{
    ++static_cast<MemoryFile*>(h)->closes;
    return 0;
}

inline int memRead(void* h, void* buffer, int count)
{
    auto* f = static_cast<MemoryFile*>(h);
    ++f->reads;
    f->requests.push_back(count);
    size_t n = std::min(size_t(count), f->data.size() - f->pos);
    if (n)
        std::memcpy(buffer, f->data.data() + f->pos, n);
    f->pos += n;
    return int(n);
}

} // namespace test_container
