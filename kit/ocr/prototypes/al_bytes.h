// Little-endian fields of the library's stored records.
#pragma once

#include <cstdint>
#include <cstring>

namespace al {

inline uint16_t get16(const uint8_t* p, int offset)
{
    return uint16_t(p[offset] | (p[offset + 1] << 8));
}
inline void put16(uint8_t* p, int offset, uint16_t v)
{
    p[offset] = uint8_t(v);
    p[offset + 1] = uint8_t(v >> 8);
}
inline uint32_t get32(const uint8_t* p, int offset)
{
    return uint32_t(p[offset]) | uint32_t(p[offset + 1]) << 8 | uint32_t(p[offset + 2]) << 16
        | uint32_t(p[offset + 3]) << 24;
}
inline void put32(uint8_t* p, int offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[offset + i] = uint8_t(v >> (8 * i));
}

} // namespace al
