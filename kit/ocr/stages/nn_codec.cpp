#include "nn_codec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace
{

// ITU-T T.4 one-dimensional codes, written bit by bit. Terminating codes for runs 0..63, then
// make-up codes for 64, 128, ..., 1728.
constexpr std::array<const char*, 64> WHITE_TERMINATING = { "00110101", "000111", "0111", "1000", "1011", "1100",
    "1110", "1111", "10011", "10100", "00111", "01000", "001000", "000011", "110100", "110101", "101010", "101011",
    "0100111", "0001100", "0001000", "0010111", "0000011", "0000100", "0101000", "0101011", "0010011", "0100100",
    "0011000", "00000010", "00000011", "00011010", "00011011", "00010010", "00010011", "00010100", "00010101",
    "00010110", "00010111", "00101000", "00101001", "00101010", "00101011", "00101100", "00101101", "00000100",
    "00000101", "00001010", "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101",
    "01011000", "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100" };
constexpr std::array<const char*, 27> WHITE_MAKEUP = { "11011", "10010", "010111", "0110111", "00110110", "00110111",
    "01100100", "01100101", "01101000", "01100111", "011001100", "011001101", "011010010", "011010011", "011010100",
    "011010101", "011010110", "011010111", "011011000", "011011001", "011011010", "011011011", "010011000", "010011001",
    "010011010", "011000", "010011011" };
constexpr std::array<const char*, 64> BLACK_TERMINATING = { "0000110111", "010", "11", "10", "011", "0011", "0010",
    "00011", "000101", "000100", "0000100", "0000101", "0000111", "00000100", "00000111", "000011000", "0000010111",
    "0000011000", "0000001000", "00001100111", "00001101000", "00001101100", "00000110111", "00000101000",
    "00000010111", "00000011000", "000011001010", "000011001011", "000011001100", "000011001101", "000001101000",
    "000001101001", "000001101010", "000001101011", "000011010010", "000011010011", "000011010100", "000011010101",
    "000011010110", "000011010111", "000001101100", "000001101101", "000011011010", "000011011011", "000001010100",
    "000001010101", "000001010110", "000001010111", "000001100100", "000001100101", "000001010010", "000001010011",
    "000000100100", "000000110111", "000000111000", "000000100111", "000000101000", "000001011000", "000001011001",
    "000000101011", "000000101100", "000001011010", "000001100110", "000001100111" };
constexpr std::array<const char*, 27> BLACK_MAKEUP = { "0000001111", "000011001000", "000011001001", "000001011011",
    "000000110011", "000000110100", "000000110101", "0000001101100", "0000001101101", "0000001001010", "0000001001011",
    "0000001001100", "0000001001101", "0000001110010", "0000001110011", "0000001110100", "0000001110101",
    "0000001110110", "0000001110111", "0000001010010", "0000001010011", "0000001010100", "0000001010101",
    "0000001011010", "0000001011011", "0000001100100", "0000001100101" };
// Runs 1792, 1856, ..., 2560, both colours.
constexpr std::array<const char*, 13> EXTENDED_MAKEUP
    = { "00000001000", "00000001100", "00000001101", "000000010010", "000000010011", "000000010100", "000000010101",
          "000000010110", "000000010111", "000000011100", "000000011101", "000000011110", "000000011111" };
constexpr const char* EOL = "000000000001";
constexpr const char* FILL = "000000000000";
constexpr int MAKEUP_STEP = 64;
constexpr int FIRST_EXTENDED = 1792;
constexpr int LOOKUP_BITS = 13; // the longest code
constexpr int MAX_RUNS = 1 << 16;

static_assert(WHITE_MAKEUP.size() * MAKEUP_STEP == 1728 && BLACK_MAKEUP.size() == WHITE_MAKEUP.size());
static_assert(FIRST_EXTENDED + int(EXTENDED_MAKEUP.size() - 1) * MAKEUP_STEP == NN_T4_MAX_MAKEUP);

nn_t4_code code(const char* bits, int run)
{
    nn_t4_code c { 0, uint8_t(std::strlen(bits)), int16_t(run) };
    for (const char* p = bits; *p; ++p)
        c.bits = uint16_t(c.bits << 1 | (*p == '1'));
    return c;
}

std::vector<nn_t4_code> buildCodes(int colour)
{
    const auto& terminating = colour == NN_T4_WHITE ? WHITE_TERMINATING : BLACK_TERMINATING;
    const auto& makeup = colour == NN_T4_WHITE ? WHITE_MAKEUP : BLACK_MAKEUP;
    std::vector<nn_t4_code> codes;
    for (size_t i = 0; i < terminating.size(); ++i)
        codes.push_back(code(terminating[i], int(i)));
    for (size_t i = 0; i < makeup.size(); ++i)
        codes.push_back(code(makeup[i], int(i + 1) * MAKEUP_STEP));
    for (size_t i = 0; i < EXTENDED_MAKEUP.size(); ++i)
        codes.push_back(code(EXTENDED_MAKEUP[i], FIRST_EXTENDED + int(i) * MAKEUP_STEP));
    return codes;
}

// Every 13-bit window names the code it starts with (the codes are prefix free).
struct Lookup {
    std::array<int16_t, 1 << LOOKUP_BITS> run;
    std::array<uint8_t, 1 << LOOKUP_BITS> length;
    explicit Lookup(int colour)
    {
        run.fill(NN_T4_INVALID);
        length.fill(0);
        std::vector<nn_t4_code> codes = nn_t4_codes(colour);
        codes.push_back(code(EOL, NN_T4_EOL));
        codes.push_back(code(FILL, NN_T4_FILL));
        for (const nn_t4_code& c : codes) {
            const int spare = LOOKUP_BITS - c.length;
            for (int tail = 0; tail < (1 << spare); ++tail) {
                const int window = c.bits << spare | tail;
                run[size_t(window)] = c.run;
                length[size_t(window)] = c.length;
            }
        }
    }
};

const Lookup& lookup(int colour)
{
    static const Lookup white(NN_T4_WHITE), black(NN_T4_BLACK);
    return colour == NN_T4_WHITE ? white : black;
}

// Every 13-bit window that starts with a terminating code of the colour and, inside the same 13
// bits, a terminating code of the other colour: the two runs and the bits of both codes, packed
// (0: the window holds no such pair). The runs of a character's rows are short and their codes a
// few bits long, so two runs come from one look-up about as fast as one did: the decoder waits
// on each look-up to know where the next code starts.
struct PairLookup {
    static constexpr int RUN_BITS = 6; // a terminating run, up to 63
    static constexpr int RUN_MASK = (1 << RUN_BITS) - 1;
    static_assert(NN_T4_MAX_TERMINATING == RUN_MASK);
    static_assert(LOOKUP_BITS < (1 << (16 - 2 * RUN_BITS))); // the bits of both codes above the runs
    std::array<uint16_t, 1 << LOOKUP_BITS> pair {};
    explicit PairLookup(int colour)
    {
        const Lookup& first = lookup(colour);
        const Lookup& second = lookup(1 - colour);
        constexpr int ALL = (1 << LOOKUP_BITS) - 1;
        for (int window = 0; window <= ALL; ++window) {
            const int run1 = first.run[size_t(window)], length1 = first.length[size_t(window)];
            if (run1 < 0 || run1 > NN_T4_MAX_TERMINATING)
                continue; // no code, a make-up or a skipped code
            // The bits after the first code, zeros shifted in: a code that ends within the bits
            // known is the code there whatever follows (the codes are prefix free).
            const int rest = (window << length1) & ALL;
            const int run2 = second.run[size_t(rest)], length2 = second.length[size_t(rest)];
            if (run2 < 0 || run2 > NN_T4_MAX_TERMINATING || length1 + length2 > LOOKUP_BITS)
                continue;
            pair[size_t(window)] = uint16_t(run1 | run2 << RUN_BITS | (length1 + length2) << (2 * RUN_BITS));
        }
    }
};

const PairLookup& pair_lookup(int colour)
{
    static const PairLookup white(NN_T4_WHITE), black(NN_T4_BLACK);
    return colour == NN_T4_WHITE ? white : black;
}

// The 13 bits from bit pos on, most significant first, zeros for the bits at or past end. Only
// bytes holding a bit before end are read.
int window_at(const uint8_t* bytes, int64_t pos, int64_t end)
{
    constexpr int WINDOW_BYTES = 3; // 13 bits from any bit of a byte lie within three bytes
    const int64_t first = pos >> 3;
    if ((first + WINDOW_BYTES) * 8 <= end) { // the three bytes, every bit of them before end
        const uint32_t v = uint32_t(bytes[first]) << 16 | uint32_t(bytes[first + 1]) << 8 | bytes[first + 2];
        return int(v >> (24 - LOOKUP_BITS - int(pos & 7))) & ((1 << LOOKUP_BITS) - 1);
    }
    uint32_t v = 0;
    for (int i = 0; i < WINDOW_BYTES; ++i)
        v = v << 8 | ((first + i) * 8 < end ? bytes[first + i] : 0u);
    int window = int(v >> (24 - LOOKUP_BITS - int(pos & 7))) & ((1 << LOOKUP_BITS) - 1);
    const int64_t past = pos + LOOKUP_BITS - end;
    if (past > 0)
        window &= ~((1 << int(std::min<int64_t>(past, LOOKUP_BITS))) - 1);
    return window;
}

// The 13-bit windows of the coded bits at rising positions, as window_at gives them: taken from
// eight bytes loaded at once while all eight lie before end (one load serves several codes), by
// window_at near the end.
class Windows
{
public:
    Windows(const uint8_t* bytes, int64_t end)
        : bytes_(bytes)
        , end_(end)
    {
    }
    int at(int64_t pos)
    {
        constexpr int CACHE_BITS = 64;
        int64_t offset = pos - cacheStart_;
        if (offset > CACHE_BITS - LOOKUP_BITS) {
            const int64_t first = pos >> 3;
            if ((first + int64_t(sizeof cache_)) * 8 > end_)
                return window_at(bytes_, pos, end_);
            std::memcpy(&cache_, bytes_ + first, sizeof cache_);
            cache_ = __builtin_bswap64(cache_); // the first byte's bits highest
            cacheStart_ = first * 8;
            offset = pos & 7;
        }
        return int(cache_ << offset >> (CACHE_BITS - LOOKUP_BITS));
    }

private:
    const uint8_t* bytes_;
    int64_t end_;
    uint64_t cache_ = 0;
    int64_t cacheStart_ = INT64_MIN / 2; // nothing loaded: every position is past the cache
};

// Reads whole runs (make-up codes summed with their terminating code), white first, from bit
// pos of the coded bits up to end until `expected` pixels are read, handing each run and its
// colour to take. The bit past the last code, or -1 for an invalid code, too few bits, too many
// runs or runs that do not add up to the pixel count.
template <typename Take> int64_t read_runs(const uint8_t* coded, int64_t pos, int64_t end, int expected, Take take)
{
    const Lookup* const tables[] = { &lookup(NN_T4_WHITE), &lookup(NN_T4_BLACK) };
    const PairLookup* const pairs[] = { &pair_lookup(NN_T4_WHITE), &pair_lookup(NN_T4_BLACK) };
    Windows windows(coded, end);
    int colour = NN_T4_WHITE;
    int count = 0;
    while (pos < end && expected > 0) {
        // Two whole runs at once where both codes lie in the window and both runs are taken as
        // the code-by-code reading below takes them; anything else (the end of the bits or of
        // the pixels near, a make-up or skipped code, a damaged code) is read code by code.
        if (const int p = pairs[colour]->pair[size_t(windows.at(pos))]) {
            const int run1 = p & PairLookup::RUN_MASK;
            const int run2 = p >> PairLookup::RUN_BITS & PairLookup::RUN_MASK;
            const int length = p >> (2 * PairLookup::RUN_BITS);
            if (pos + length <= end && run1 < expected && run1 + run2 <= expected && count + 2 <= MAX_RUNS) {
                take(run1, colour);
                take(run2, 1 - colour);
                pos += length;
                expected -= run1 + run2;
                count += 2;
                continue;
            }
        }
        const Lookup& table = *tables[colour];
        int run = 0;
        for (;;) {
            // The next 13 bits, zeros past the coded bits: a code must still end inside them.
            const int window = windows.at(pos);
            const int16_t value = table.run[size_t(window)];
            const int length = table.length[size_t(window)];
            if (value == NN_T4_INVALID || pos + length > end)
                return -1;
            pos += length;
            if (value == NN_T4_FILL || value == NN_T4_EOL)
                continue;
            run += value;
            if (run > expected)
                return -1;
            if (value <= NN_T4_MAX_TERMINATING)
                break;
        }
        if (count++ >= MAX_RUNS)
            return -1;
        take(run, colour);
        expected -= run;
        colour = 1 - colour;
    }
    return expected == 0 ? pos : -1;
}

// Sets bits [bit, bit + run) of out, most significant bit of a byte first.
void set_bits(uint8_t* out, int64_t bit, int run)
{
    if (run <= 0)
        return;
    const int64_t last = bit + run - 1;
    uint8_t* const head = out + (bit >> 3);
    uint8_t* const tail = out + (last >> 3);
    const uint8_t from = uint8_t(0xFFu >> (bit & 7));
    const uint8_t upTo = uint8_t(0xFFu << (7 - (last & 7)));
    if (head == tail) {
        *head |= uint8_t(from & upTo);
        return;
    }
    *head |= from;
    if (tail - head > 1) // most runs of a character's rows end in the byte after their first
        std::memset(head + 1, 0xFF, size_t(tail - head - 1));
    *tail |= upTo;
}

// Rows of RowBytes bytes each XORed with the row above it: the rows before differencing. The
// rows of a character (up to four bytes) are taken whole, a byte at a time otherwise.
// The row is gathered from its bytes in a register: copied into a word on the stack, a row of
// three bytes was read back as four before the copy had landed, a stall at every row.
template <int RowBytes> void undifference_whole(std::vector<uint8_t>& rows)
{
    static_assert(RowBytes <= int(sizeof(uint32_t)));
    uint8_t* const bytes = rows.data();
    const size_t size = rows.size();
    uint32_t above = 0;
    for (size_t at = 0; at < size; at += RowBytes) {
        uint32_t row = 0;
        for (int b = 0; b < RowBytes; ++b)
            row |= uint32_t(bytes[at + size_t(b)]) << (8 * b);
        row ^= above;
        for (int b = 0; b < RowBytes; ++b)
            bytes[at + size_t(b)] = uint8_t(row >> (8 * b));
        above = row;
    }
}

void undifference(std::vector<uint8_t>& rows, int rowBytes)
{
    switch (rowBytes) {
    case 1:
        undifference_whole<1>(rows);
        return;
    case 2:
        undifference_whole<2>(rows);
        return;
    case 3:
        undifference_whole<3>(rows);
        return;
    case 4:
        undifference_whole<4>(rows);
        return;
    default:
        for (size_t i = size_t(rowBytes); i < rows.size(); ++i)
            rows[i] ^= rows[i - size_t(rowBytes)];
    }
}

} // namespace

const std::vector<nn_t4_code>& nn_t4_codes(int colour)
{
    static const std::vector<nn_t4_code> white = buildCodes(NN_T4_WHITE), black = buildCodes(NN_T4_BLACK);
    return colour == NN_T4_WHITE ? white : black;
}

int arl2bf(uint8_t* out, int bit_offset, const uint16_t* runs, int n)
{
    int64_t bit = bit_offset;
    for (int i = 0; i < n; ++i) {
        const bool black = i % 2 == 1;
        int64_t left = runs[i];
        // The run's bits a byte at a time: the part in its first byte, whole bytes, the rest.
        while (left > 0) {
            const int inByte = int(bit & 7);
            const int take = int(std::min<int64_t>(left, 8 - inByte));
            const uint8_t mask = uint8_t((0xFFu >> inByte) & ~(0xFFu >> (inByte + take)));
            uint8_t& b = out[bit >> 3];
            b = black ? uint8_t(b | mask) : uint8_t(b & ~mask);
            bit += take;
            left -= take;
        }
    }
    return 0;
}

int hdec(const uint8_t* coded, int start_bit, int nbits, uint8_t* out, int out_start_bit, const int* npixels)
{
    const int expected = *npixels;
    if (expected == 0)
        return 0;
    if (nbits < 0 || start_bit < 0)
        return -1;
    // The runs are painted once all of them decoded: out is left as it was when they do not.
    std::vector<uint16_t> runs;
    const int64_t end = int64_t(start_bit) + nbits;
    const int64_t pos
        = read_runs(coded, start_bit, end, expected, [&](int run, int) { runs.push_back(uint16_t(run)); });
    if (pos < 0)
        return -1;
    if (out)
        arl2bf(out, out_start_bit, runs.data(), int(runs.size()));
    return int(pos - start_bit);
}

bool nn_decode_bitmap(const uint8_t* coded, int length, int width, int height, std::vector<uint8_t>& rows)
{
    if (width < 0 || height < 0 || length < 0)
        return false;
    const int rowBytes = (width + 7) / 8;
    const int64_t pixels = int64_t(rowBytes) * 8 * height;
    if (pixels > INT32_MAX)
        return false;
    rows.assign(size_t(rowBytes) * size_t(height), 0);
    if (pixels == 0)
        return true;
    // The rows start white: only the black runs are painted, as they are read (the rows are
    // of no use when the code fails).
    int64_t bit = 0;
    uint8_t* const out = rows.data();
    const auto paint = [&](int run, int colour) {
        if (colour == NN_T4_BLACK)
            set_bits(out, bit, run);
        bit += run;
    };
    if (read_runs(coded, 0, int64_t(length) * 8, int(pixels), paint) < 0)
        return false;
    undifference(rows, rowBytes);
    return true;
}
