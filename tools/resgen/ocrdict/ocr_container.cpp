#include "ocr_container.h"

#include "nn_codec.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace resgen
{

void put16be(Bytes& b, unsigned v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

void put32be(Bytes& b, uint32_t v)
{
    put16be(b, v >> 16);
    put16be(b, v & 0xFFFF);
}

namespace
{

constexpr uint8_t TABLE_MAGIC[4] = { 0x67, 0x4C, 0xC4, 0x76 };
constexpr size_t TABLE_HEAD_BYTES = 20;
constexpr int TOPOLOGY_FIXED_BLOCKS = 5;
constexpr int TOPOLOGY_BLOCK_BYTES = 1536;
constexpr int MAX_CONTAINER_SECTIONS = 99;

class BitWriter
{
public:
    void put(const nn_t4_code& c)
    {
        for (int i = c.length - 1; i >= 0; --i) {
            if (bits_ % 8 == 0)
                bytes.push_back(0);
            if ((c.bits >> i) & 1)
                bytes.back() |= uint8_t(0x80 >> (bits_ % 8));
            ++bits_;
        }
    }
    Bytes bytes;

private:
    size_t bits_ = 0;
};

const nn_t4_code& codeFor(int colour, int run)
{
    for (const nn_t4_code& c : nn_t4_codes(colour))
        if (c.run == run)
            return c;
    throw std::logic_error("no T.4 code for a run of " + std::to_string(run));
}

void putRun(BitWriter& w, int colour, int run)
{
    while (run > NN_T4_MAX_MAKEUP + NN_T4_MAX_TERMINATING) {
        w.put(codeFor(colour, NN_T4_MAX_MAKEUP));
        run -= NN_T4_MAX_MAKEUP;
    }
    if (run > NN_T4_MAX_TERMINATING) {
        const int makeup = run / 64 * 64;
        w.put(codeFor(colour, makeup));
        run -= makeup;
    }
    w.put(codeFor(colour, run));
}

} // namespace

Bytes encodeBitmap(const Bytes& rows, int width, int height)
{
    const int rowBytes = (width + 7) / 8;
    Bytes diff(rows);
    for (int r = height - 1; r >= 1; --r)
        for (int b = 0; b < rowBytes; ++b)
            diff[size_t(r * rowBytes + b)] ^= rows[size_t((r - 1) * rowBytes + b)];
    const size_t pixels = size_t(rowBytes) * 8 * size_t(height);
    BitWriter w;
    int colour = NN_T4_WHITE;
    for (size_t at = 0; at < pixels;) {
        size_t end = at;
        while (end < pixels && ((diff[end / 8] >> (7 - end % 8)) & 1) == colour)
            ++end;
        putRun(w, colour, int(end - at));
        at = end;
        colour = 1 - colour;
    }
    return w.bytes;
}

Bytes sectionHead(const char* tag, char byte11)
{
    Bytes b(12, ' ');
    std::copy(tag, tag + 7, b.begin());
    b[11] = uint8_t(byte11);
    return b;
}

Bytes tableHead(unsigned records, uint8_t type, uint8_t rotate)
{
    Bytes b(TABLE_MAGIC, TABLE_MAGIC + 4);
    put16be(b, records);
    put16be(b, 0);
    put16be(b, 0);
    b.push_back(type);
    b.push_back(0);
    b.push_back(rotate);
    b.resize(TABLE_HEAD_BYTES, 0);
    return b;
}

Bytes record(const CharRecord& r) { return codedRecord(r, encodeBitmap(r.rows, r.width, r.height)); }

Bytes codedRecord(const CharRecord& r, const Bytes& coded)
{
    Bytes b;
    for (size_t i = 0; i < 4; ++i) {
        const unsigned u = i < r.code.size() ? unsigned(r.code[i]) : 0;
        b.push_back(uint8_t(u));
        b.push_back(uint8_t(u >> 8));
    }
    put16be(b, 0);
    put16be(b, 0);
    put16be(b, unsigned(r.width));
    put16be(b, unsigned(r.height));
    put16be(b, 0);
    b.push_back(r.attr);
    for (int8_t e : r.extra)
        b.push_back(uint8_t(e));
    put16be(b, 0);
    put16be(b, unsigned(coded.size()));
    b.insert(b.end(), coded.begin(), coded.end());
    return b;
}

Bytes readerSection(const std::vector<CharRecord>& prototypes)
{
    Bytes b = sectionHead("zelkfbf");
    const Bytes head = tableHead(unsigned(prototypes.size()));
    b.insert(b.end(), head.begin(), head.end());
    for (const CharRecord& r : prototypes) {
        const Bytes rec = record(r);
        b.insert(b.end(), rec.begin(), rec.end());
    }
    return b;
}

Bytes topology()
{
    Bytes b { 'z', 'e', 'l', 'k', 't', 'o', 'p', ' ', '0', '0', '9', '0' };
    constexpr size_t ACCENT_TABLE = size_t(TOPOLOGY_FIXED_BLOCKS) * TOPOLOGY_BLOCK_BYTES;
    b.reserve(b.size() + ACCENT_TABLE);
    b.resize(b.size() + ACCENT_TABLE, 0);
    return b;
}

Bytes topologySection(const Bytes& accents, const std::vector<std::array<std::vector<int8_t>, 3>>& sets, bool aspectBySizes)
{
    constexpr size_t ACCENT_TABLE = size_t(TOPOLOGY_FIXED_BLOCKS) * TOPOLOGY_BLOCK_BYTES;
    if (accents.size() != ACCENT_TABLE || sets.empty() || sets.size() > 7)
        throw std::invalid_argument("a topology holds an accent table and one to seven sets");
    const int blocks = 6 + 3 * int(sets.size());
    Bytes b{'z', 'e', 'l', 'k', 't', 'o', 'p', ' ', '6', uint8_t('0' + blocks / 10), uint8_t('0' + blocks % 10),
            uint8_t(aspectBySizes ? '1' : '0')};
    b.reserve(b.size() + accents.size() + sets.size() * 3 * size_t(TOPOLOGY_BLOCK_BYTES));
    b.insert(b.end(), accents.begin(), accents.end());
    for (const auto& set : sets)
        for (const auto& block : set) {
            if (block.size() != size_t(TOPOLOGY_BLOCK_BYTES))
                throw std::invalid_argument("a topology block holds 1536 entries");
            for (int8_t v : block)
                b.push_back(uint8_t(v));
        }
    return b;
}

Bytes container(const std::vector<Bytes>& sections, const Bytes& topologyBlock)
{
    if (sections.size() > MAX_CONTAINER_SECTIONS)
        throw std::length_error("a container holds at most 99 sections");
    Bytes b { 'z', 'e', 'l', 'k', 'o', 'c', 'r', ' ', ' ', ' ', uint8_t('0' + sections.size() / 10),
        uint8_t('0' + sections.size() % 10) };
    for (const Bytes& s : sections)
        b.insert(b.end(), s.begin(), s.end());
    b.insert(b.end(), topologyBlock.begin(), topologyBlock.end());
    return b;
}

void* MemoryContainer::open(const char* name)
{
    auto* m = reinterpret_cast<MemoryContainer*>(const_cast<char*>(name));
    m->pos = 0;
    return m;
}

int MemoryContainer::close(void*) { return 0; }

int MemoryContainer::read(void* handle, void* buffer, int count)
{
    auto* m = static_cast<MemoryContainer*>(handle);
    const size_t n = std::min(size_t(std::max(count, 0)), m->data.size() - m->pos);
    if (n)
        std::memcpy(buffer, m->data.data() + m->pos, n);
    m->pos += n;
    return int(n);
}

bool writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out.flush());
}

} // namespace resgen
