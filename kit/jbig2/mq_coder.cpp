// The MQ arithmetic encoder (T.88 Annex E) and the coding procedures built on it: integers,
// the out-of-band value, symbol ids (inverses of T.88 Annex A) and template-0 generic regions.
#include "jbig2_parts.h"

#include <array>
#include <cstring>

namespace {

// T.88 Table E.1: Qe, NMPS, NLPS, SWITCH for states 0..45.
struct QeRow {
    uint16_t qe;
    uint8_t nmps, nlps, sw;
};
constexpr std::array<QeRow, 46> TABLE_E1 = {{
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},  {0x0521, 5, 29, 0},
    {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},  {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0},
    {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0}, {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1},
    {0x5401, 16, 14, 0}, {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0}, {0x1C01, 25, 22, 0},
    {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0}, {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0},
    {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0}, {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0},
    {0x02A1, 36, 33, 0}, {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0}, {0x0005, 45, 42, 0},
    {0x0001, 45, 43, 0},
}};

constexpr std::array<jbig2_ctbl_entry, 92> makeTable()
{
    std::array<jbig2_ctbl_entry, 92> t{};
    for (size_t half = 0; half < 2; ++half) {
        for (size_t i = 0; i < TABLE_E1.size(); ++i) {
            const QeRow& r = TABLE_E1[i];
            const size_t base = half * 46;
            const size_t other = (1 - half) * 46;
            t[base + i] = {r.qe, uint8_t(base + r.nmps), uint8_t((r.sw ? other : base) + r.nlps)};
        }
    }
    return t;
}
constexpr auto TABLE = makeTable();
static_assert(TABLE.size() == 92);

// Integer ranges of T.88 Table A.1, sign bit first in the code bits.
struct IntRange {
    int32_t low, high;
    uint8_t code, code_bits, value_bits;
    uint32_t offset;
};
constexpr std::array<IntRange, 13> INT_RANGES = {{
    {0, 3, 0b00, 2, 2, 0},
    {-1, -1, 0b1001, 4, 0, 0},
    {-3, -2, 0b101, 3, 1, 2},
    {4, 19, 0b010, 3, 4, 4},
    {-19, -4, 0b110, 3, 4, 4},
    {20, 83, 0b0110, 4, 6, 20},
    {-83, -20, 0b1110, 4, 6, 20},
    {84, 339, 0b01110, 5, 8, 84},
    {-339, -84, 0b11110, 5, 8, 84},
    {340, 4435, 0b011110, 6, 12, 340},
    {-4435, -340, 0b111110, 6, 12, 340},
    {4436, 2000000000, 0b011111, 6, 32, 4436},
    {-2000000000, -4436, 0b111111, 6, 32, 4436},
}};

int32_t storeByte(arithmetic_encoder* e, uint8_t byte)
{
    if (e->chunk_fill == JBIG2_CHUNK_SIZE) {
        if (zelk_jbig2_append_to_handle(&e->collected_handle, &e->collected_size, e->chunk, e->chunk_fill, &e->host))
            return ZELK_JBIG2_NO_MEMORY;
        e->chunk_fill = 0;
    }
    e->chunk[e->chunk_fill++] = byte;
    return ZELK_JBIG2_OK;
}

inline int32_t renormalise(arithmetic_encoder* e)
{
    do {
        e->a = uint16_t(e->a << 1);
        e->c <<= 1;
        if (--e->ct == 0) {
            if (int32_t rc = byteout(e))
                return rc;
        }
    } while (!(e->a & 0x8000));
    return ZELK_JBIG2_OK;
}

inline int32_t codeDecision(arithmetic_encoder* e, uint8_t& state, int bit)
{
    const jbig2_ctbl_entry& t = TABLE[state];
    const uint16_t qe = t.qe;
    const int mps = state >= 46 ? 1 : 0;
    e->a = uint16_t(e->a - qe);
    if (bit == mps) {
        if (e->a & 0x8000) {
            e->c += qe;
            return ZELK_JBIG2_OK;
        }
        if (e->a < qe)
            e->a = qe;
        else
            e->c += qe;
        state = t.next_mps;
    } else {
        if (e->a < qe)
            e->c += qe;
        else
            e->a = qe;
        state = t.next_lps;
    }
    return renormalise(e);
}

inline int32_t codeWithPrev(arithmetic_encoder* e, uint8_t* contexts, uint32_t& prev, int bit)
{
    if (int32_t rc = codeDecision(e, contexts[prev], bit))
        return rc;
    prev = prev < 256 ? (prev << 1) | uint32_t(bit) : (((prev << 1) | uint32_t(bit)) & 511) | 256;
    return ZELK_JBIG2_OK;
}

// Reads a row of 32-bit words pixel by pixel, one word fetched per 32 pixels; 0 past its end.
struct RowReader {
    const uint32_t* words = nullptr;
    uint32_t remaining = 0;
    uint32_t current = 0;
    uint32_t left = 0;

    void start(const uint32_t* row, uint32_t nwords)
    {
        words = row;
        remaining = row ? nwords : 0;
        current = 0;
        left = 0;
    }
    uint32_t next()
    {
        if (left == 0) {
            if (remaining) {
                current = *words++;
                --remaining;
            } else {
                current = 0;
            }
            left = 32;
        }
        const uint32_t bit = current >> 31;
        current <<= 1;
        --left;
        return bit;
    }
};

} // namespace

extern "C" {

const jbig2_ctbl_entry ctbl[92] = {
#define E(i) {TABLE[i].qe, TABLE[i].next_mps, TABLE[i].next_lps}
    E(0),  E(1),  E(2),  E(3),  E(4),  E(5),  E(6),  E(7),  E(8),  E(9),  E(10), E(11), E(12), E(13), E(14), E(15),
    E(16), E(17), E(18), E(19), E(20), E(21), E(22), E(23), E(24), E(25), E(26), E(27), E(28), E(29), E(30), E(31),
    E(32), E(33), E(34), E(35), E(36), E(37), E(38), E(39), E(40), E(41), E(42), E(43), E(44), E(45), E(46), E(47),
    E(48), E(49), E(50), E(51), E(52), E(53), E(54), E(55), E(56), E(57), E(58), E(59), E(60), E(61), E(62), E(63),
    E(64), E(65), E(66), E(67), E(68), E(69), E(70), E(71), E(72), E(73), E(74), E(75), E(76), E(77), E(78), E(79),
    E(80), E(81), E(82), E(83), E(84), E(85), E(86), E(87), E(88), E(89), E(90), E(91),
#undef E
};

int32_t arithmetic_encoder_initialize(arithmetic_encoder* coder, const host_interface* host)
{
    std::memset(coder, 0, sizeof *coder);
    coder->host = *host;
    coder->c = 0;
    coder->a = 0x8000;
    coder->ct = 12;
    coder->b = 0;
    coder->byte_count = -1;
    coder->chunk_handle = host->alloc(host->user, JBIG2_CHUNK_SIZE);
    if (!coder->chunk_handle)
        return ZELK_JBIG2_NO_MEMORY;
    coder->chunk = static_cast<uint8_t*>(host->lock(host->user, coder->chunk_handle));
    return ZELK_JBIG2_OK;
}

void arithmetic_encoder_destroy(arithmetic_encoder* coder)
{
    const host_interface& h = coder->host;
    if (coder->collected_handle)
        h.free(h.user, coder->collected_handle);
    if (coder->chunk_handle)
        h.free(h.user, coder->chunk_handle);
    if (coder->iaid_handle)
        h.free(h.user, coder->iaid_handle);
    coder->collected_handle = 0;
    coder->collected_size = 0;
    coder->chunk_handle = 0;
    coder->chunk = nullptr;
    coder->chunk_fill = 0;
    coder->iaid_handle = 0;
    coder->iaid_contexts = nullptr;
}

int32_t encode_bit(arithmetic_encoder* coder, uint8_t* contexts, uint32_t index, int bit)
{
    return codeDecision(coder, contexts[index], bit ? 1 : 0);
}

int32_t byteout(arithmetic_encoder* coder)
{
    arithmetic_encoder* e = coder;
    auto store = [e]() -> int32_t { return e->byte_count >= 0 ? storeByte(e, e->b) : ZELK_JBIG2_OK; };
    auto afterFF = [&]() -> int32_t {
        if (int32_t rc = store())
            return rc;
        e->b = uint8_t(e->c >> 20);
        ++e->byte_count;
        e->c &= 0xFFFFF;
        e->ct = 7;
        return ZELK_JBIG2_OK;
    };
    if (e->b == 0xFF)
        return afterFF();
    if (e->c >= 0x8000000) {
        ++e->b;
        if (e->b == 0xFF) {
            e->c &= 0x7FFFFFF;
            return afterFF();
        }
    }
    if (int32_t rc = store())
        return rc;
    e->b = uint8_t(e->c >> 19);
    ++e->byte_count;
    e->c &= 0x7FFFF;
    e->ct = 8;
    return ZELK_JBIG2_OK;
}

int32_t arithmetic_encoder_flush(arithmetic_encoder* coder)
{
    arithmetic_encoder* e = coder;
    const uint32_t t = e->c + e->a;
    e->c |= 0xFFFF;
    if (e->c >= t)
        e->c -= 0x8000;
    e->c <<= e->ct;
    if (int32_t rc = byteout(e))
        return rc;
    e->c <<= e->ct;
    if (int32_t rc = byteout(e))
        return rc;
    if (int32_t rc = storeByte(e, e->b))
        return rc;
    if (e->b != 0xFF)
        if (int32_t rc = storeByte(e, 0xFF))
            return rc;
    return storeByte(e, 0xAC);
}

uint32_t arithmetic_encoder_get_encoded_data_size(const arithmetic_encoder* coder)
{
    return coder->collected_size + coder->chunk_fill;
}

void arithmetic_encoder_get_encoded_data(const arithmetic_encoder* coder, uint8_t* destination)
{
    const host_interface& h = coder->host;
    if (coder->collected_handle && coder->collected_size) {
        const void* p = h.lock(h.user, coder->collected_handle);
        std::memcpy(destination, p, coder->collected_size);
        h.unlock(h.user, coder->collected_handle);
        destination += coder->collected_size;
    }
    if (coder->chunk_fill)
        std::memcpy(destination, coder->chunk, coder->chunk_fill);
}

int32_t arithmetic_encoder_encoder_int(arithmetic_encoder* coder, int slot, int32_t value)
{
    if (slot < 0 || slot >= JBIG2_INT_SLOTS)
        return ZELK_JBIG2_BAD_CLASSIFIER_DATA;
    const IntRange* range = nullptr;
    for (const IntRange& r : INT_RANGES)
        if (value >= r.low && value <= r.high) {
            range = &r;
            break;
        }
    if (!range) // no code exists for it; callers never get here with page-sized values
        return ZELK_JBIG2_BAD_CLASSIFIER_DATA;
    uint8_t* contexts = coder->int_contexts[slot];
    uint32_t prev = 1;
    for (int i = range->code_bits - 1; i >= 0; --i)
        if (int32_t rc = codeWithPrev(coder, contexts, prev, (range->code >> i) & 1))
            return rc;
    if (range->value_bits) {
        const int64_t magnitude = value < 0 ? -int64_t(value) : int64_t(value);
        const uint32_t v = uint32_t(magnitude - range->offset);
        for (int i = range->value_bits - 1; i >= 0; --i)
            if (int32_t rc = codeWithPrev(coder, contexts, prev, (v >> i) & 1))
                return rc;
    }
    return ZELK_JBIG2_OK;
}

int32_t arithmetic_encoder_encode_oob(arithmetic_encoder* coder, int slot)
{
    if (slot < 0 || slot >= JBIG2_INT_SLOTS)
        return ZELK_JBIG2_BAD_CLASSIFIER_DATA;
    uint8_t* contexts = coder->int_contexts[slot];
    uint32_t prev = 1;
    for (int bit : {1, 0, 0, 0})
        if (int32_t rc = codeWithPrev(coder, contexts, prev, bit))
            return rc;
    return ZELK_JBIG2_OK;
}

int32_t arithmetic_encoder_encode_iaid(arithmetic_encoder* coder, uint32_t code_length, uint32_t symbol)
{
    if (code_length > 31)
        return ZELK_JBIG2_NO_MEMORY;
    if (!coder->iaid_handle) {
        const uint32_t size = uint32_t(1) << code_length;
        const host_interface& h = coder->host;
        coder->iaid_handle = h.alloc(h.user, size);
        if (!coder->iaid_handle)
            return ZELK_JBIG2_NO_MEMORY;
        coder->iaid_contexts = static_cast<uint8_t*>(h.lock(h.user, coder->iaid_handle));
        std::memset(coder->iaid_contexts, 0, size);
    }
    uint32_t prev = 1;
    for (int i = int(code_length) - 1; i >= 0; --i) {
        const int bit = (symbol >> i) & 1;
        if (int32_t rc = codeDecision(coder, coder->iaid_contexts[prev], bit))
            return rc;
        prev = (prev << 1) | uint32_t(bit);
    }
    return ZELK_JBIG2_OK;
}

int32_t arithmetic_encoder_encode_bw_image(arithmetic_encoder* coder, const uint32_t* rows, uint32_t width,
                                           uint32_t height)
{
    const uint32_t nwords = (uint32_t)((uint64_t(width) + 31) / 32);
    uint8_t* gb = coder->generic_contexts;
    RowReader r2, r1, r0;
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t* row = rows + size_t(y) * nwords;
        r2.start(y >= 2 ? row - 2 * size_t(nwords) : nullptr, nwords);
        r1.start(y >= 1 ? row - nwords : nullptr, nwords);
        r0.start(row, nwords);
        // Windows: row y-2 holds x-2..x+2 (5 bits), row y-1 holds x-3..x+3 (7 bits), row y x-4..x-1.
        uint32_t w2 = 0, w1 = 0, w0 = 0;
        for (int i = 0; i < 3; ++i)
            w2 = (w2 << 1) | r2.next();
        for (int i = 0; i < 4; ++i)
            w1 = (w1 << 1) | r1.next();
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t context = (w2 << 11) | (w1 << 4) | w0;
            const uint32_t pixel = r0.next();
            if (int32_t rc = codeDecision(coder, gb[context], int(pixel)))
                return rc;
            w2 = ((w2 << 1) | r2.next()) & 0x1F;
            w1 = ((w1 << 1) | r1.next()) & 0x7F;
            w0 = ((w0 << 1) | pixel) & 0x0F;
        }
    }
    return ZELK_JBIG2_OK;
}

} // extern "C"
