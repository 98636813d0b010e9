// Result delivery: converts a decoded text to the caller's form and calls its callback.
#include "engine.h"

#include <algorithm>
#include <vector>

namespace qbc {

int ucs4_to_utf8(const uint32_t* units, int count, uint8_t* out)
{
    constexpr int limit = kMaxDeliveredUnits * 4;
    int n = 0;
    auto put = [&](uint32_t b) {
        if (n < limit)
            out[n++] = uint8_t(b);
    };
    for (int i = 0; i < count && n < limit; ++i) {
        const uint32_t v = units[i] & 0x7fffffffu;
        if (v < 0x80) {
            put(v);
        } else if (v < 0x800) {
            put(0xC0 | v >> 6), put(0x80 | (v & 0x3F));
        } else if (v < 0x10000) {
            put(0xE0 | v >> 12), put(0x80 | ((v >> 6) & 0x3F)), put(0x80 | (v & 0x3F));
        } else if (v < 0x200000) {
            put(0xF0 | v >> 18), put(0x80 | ((v >> 12) & 0x3F)), put(0x80 | ((v >> 6) & 0x3F)), put(0x80 | (v & 0x3F));
        } else if (v < 0x4000000) {
            put(0xF8 | v >> 24);
            for (int s = 18; s >= 0; s -= 6)
                put(0x80 | ((v >> s) & 0x3F));
        } else {
            put(0xFC | v >> 30);
            for (int s = 24; s >= 0; s -= 6)
                put(0x80 | ((v >> s) & 0x3F));
        }
    }
    return n;
}

int ucs4_to_utf16(const uint32_t* units, int count, uint16_t* out)
{
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const uint32_t v = units[i] & 0x7fffffffu;
        if (v <= 0xFFFF) {
            out[n++] = uint16_t(v);
        } else if (v <= 0x1FFFE) {
            out[n++] = uint16_t(0xD800 | ((v - 0x10000) >> 10));
            out[n++] = uint16_t(0xDC00 | ((v - 0x10000) & 0x3FF));
        }
    }
    return n;
}

int call_cb(dtct_handle* ctx, const void* text, int length, int inner, int slot, int x0, int y0, int x1, int y1,
            int orientation)
{
    if (length > kMaxDeliveredUnits || length < 0)
        return -1;
    const int mode = int(ctx->options[37]);
    const int form = int(ctx->options[40]);
    log(ctx, 5, "Output type is %d, inner type is %d\n", form, inner);
    // One cleared buffer holds every converted form with its terminator: bytes, 32-bit units,
    // UTF-8 (up to six bytes a unit, never more than 7089 x 4 bytes) and UTF-16 (up to four
    // bytes a unit). It is sized by the text, not by the longest text there can be.
    const size_t utf8_bytes = std::min<size_t>(6 * size_t(length), 4 * size_t(kMaxDeliveredUnits));
    std::vector<uint32_t> buffer(std::max(size_t(length), utf8_bytes / 4) + 2, 0);
    auto* bytes = reinterpret_cast<uint8_t*>(buffer.data());
    const auto* units = static_cast<const uint32_t*>(text);
    const auto* in_bytes = static_cast<const uint8_t*>(text);

    if (mode == 2) {
        const char* out = static_cast<const char*>(text);
        if (inner == 2) {
            for (int i = 0; i < length; ++i)
                bytes[i] = uint8_t(units[i]);
            bytes[length] = 0;
            out = reinterpret_cast<const char*>(bytes);
        }
        if (auto cb = reinterpret_cast<dtct_result_callback>(ctx->options[38]))
            return cb(reinterpret_cast<void*>(ctx->options[39]), out, slot, x0, y0, x1, y1, orientation);
        if (ctx->plain_callback)
            return ctx->plain_callback(ctx->plain_user, out, slot, x0, y0, x1, y1);
        return 0;
    }
    if (mode != 3)
        return 0;
    auto cb = reinterpret_cast<dtct_typed_result_callback>(ctx->options[38]);
    if (!cb)
        return 0;
    void* user = reinterpret_cast<void*>(ctx->options[39]);
    if (inner == form || !((inner == 1 && form >= 2 && form <= 4) || (inner == 2 && (form == 1 || form == 3 || form == 4))))
        return cb(user, text, length, slot, x0, y0, x1, y1, orientation);
    std::vector<uint32_t> wide;
    if (inner == 1) {
        wide.resize(size_t(length));
        for (int i = 0; i < length; ++i)
            wide[size_t(i)] = in_bytes[i];
        units = wide.data();
    }
    int out_length = length;
    switch (form) {
    case 1:
        for (int i = 0; i < length; ++i)
            bytes[i] = uint8_t(units[i]);
        break;
    case 2:
        for (int i = 0; i < length; ++i)
            buffer[size_t(i)] = units[i];
        break;
    case 3:
        out_length = ucs4_to_utf8(units, length, bytes);
        break;
    case 4:
        out_length = ucs4_to_utf16(units, length, reinterpret_cast<uint16_t*>(bytes));
        break;
    }
    return cb(user, buffer.data(), out_length, slot, x0, y0, x1, y1, orientation);
}

} // namespace qbc
