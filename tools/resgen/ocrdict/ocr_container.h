// Writing OCR dictionary containers: the 12-byte container head with its section count,
// tagged sections of character records with run-coded bitmaps, and the topology block that ends
// every container. The fixed-pitch reader's section ("zelkfbf") is written from prototype
// bitmaps; other builders add their sections through the same records.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace resgen
{

using Bytes = std::vector<uint8_t>;

// The container's fields are big-endian.
void put16be(Bytes& b, unsigned v);
void put32be(Bytes& b, uint32_t v);

// A character record: up to four UTF-16 codes and a bitmap of height rows of (width + 7) / 8
// bytes, most significant bit leftmost, set = black.
struct CharRecord {
    std::u16string code;
    int width = 0;
    int height = 0;
    Bytes rows;
    uint8_t attr = 0;
    int8_t extra[3] = { 0, 0, 0 };
};

// The record's bitmap as the container stores it: rows XORed with the row above, then the
// pixel string coded as T.4 runs (white first, across row ends), padded to whole bytes.
Bytes encodeBitmap(const Bytes& rows, int width, int height);

Bytes sectionHead(const char* tag, char byte11 = '0');
Bytes tableHead(unsigned records, uint8_t type = 0, uint8_t rotate = 0);
Bytes record(const CharRecord& r);
// The record with its bitmap already coded (`r.rows` is not read).
Bytes codedRecord(const CharRecord& r, const Bytes& coded);
// The fixed-pitch reader's prototypes.
Bytes readerSection(const std::vector<CharRecord>& prototypes);
// A topology block of nine blocks of which the last three are empty.
Bytes topology();
// The topology section of the given tables: the accent-position table (7680 bytes: 1280 rows of the
// lowest and highest left column, right column and width of an accent, signed) and, per set, its
// ascent, descent and width blocks (1536 signed bytes each). Stored blocks are 1536 bytes long.
Bytes topologySection(const Bytes& accents, const std::vector<std::array<std::vector<int8_t>, 3>>& sets, bool aspectBySizes = false);
// The container: head, the counted sections, then the topology.
Bytes container(const std::vector<Bytes>& sections, const Bytes& topologyBlock = topology());

bool writeFile(const std::string& path, const Bytes& bytes);

// A container in memory behind the engine's open, close and read callbacks: the name given to
// open is the address of the MemoryContainer.
struct MemoryContainer {
    Bytes data;
    size_t pos = 0;
    const char* name() const { return reinterpret_cast<const char*>(this); }
    static void* open(const char* name);
    static int close(void* handle);
    static int read(void* handle, void* buffer, int count);
};

} // namespace resgen
