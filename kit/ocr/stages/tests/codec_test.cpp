// The run-length code of the dictionaries' bitmaps: the decoders against a decoder that reads
// the code bit by bit, on bitmaps coded by the code table, damaged codes and random bytes.
#include "nn_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

namespace
{

constexpr int LONGEST_CODE = 13;
constexpr int RUN_LIMIT = 1 << 16;

struct Code {
    uint16_t bits;
    int length, run;
};

// The codes of a colour with the end-of-line and fill codes both colours skip.
std::vector<Code> codesOf(int colour)
{
    std::vector<Code> out;
    for (const nn_t4_code& c : nn_t4_codes(colour))
        out.push_back({ c.bits, c.length, c.run });
    out.push_back({ 1, 12, NN_T4_EOL });
    out.push_back({ 0, 12, NN_T4_FILL });
    return out;
}

bool bitAt(const std::vector<uint8_t>& bytes, int64_t i) { return (bytes[size_t(i / 8)] >> (7 - i % 8)) & 1; }

// The runs from bit pos up to end, the codes matched one bit more at a time; the bit after the
// last code, or nothing where the decoders fail.
std::optional<int64_t> referenceRuns(
    const std::vector<uint8_t>& coded, int64_t pos, int64_t end, int expected, std::vector<int>& runs)
{
    const std::vector<Code> tables[] = { codesOf(NN_T4_WHITE), codesOf(NN_T4_BLACK) };
    int colour = NN_T4_WHITE;
    while (pos < end && expected > 0) {
        int run = 0;
        for (;;) {
            const Code* found = nullptr;
            uint32_t bits = 0;
            for (int length = 1; length <= LONGEST_CODE && !found; ++length) {
                if (pos + length > end)
                    return std::nullopt;
                bits = bits << 1 | uint32_t(bitAt(coded, pos + length - 1));
                for (const Code& c : tables[colour])
                    if (c.length == length && c.bits == bits)
                        found = &c;
            }
            if (!found)
                return std::nullopt;
            pos += found->length;
            if (found->run == NN_T4_EOL || found->run == NN_T4_FILL)
                continue;
            run += found->run;
            if (run > expected)
                return std::nullopt;
            if (found->run <= NN_T4_MAX_TERMINATING)
                break;
        }
        if (int(runs.size()) >= RUN_LIMIT)
            return std::nullopt;
        runs.push_back(run);
        expected -= run;
        colour = 1 - colour;
    }
    if (expected != 0)
        return std::nullopt;
    return pos;
}

// Black runs painted from bit `at`, white ones cleared.
void paint(std::vector<uint8_t>& out, int64_t at, const std::vector<int>& runs)
{
    for (size_t i = 0; i < runs.size(); ++i)
        for (int k = 0; k < runs[i]; ++k, ++at) {
            const uint8_t bit = uint8_t(0x80 >> (at % 8));
            out[size_t(at / 8)] = i % 2 ? out[size_t(at / 8)] | bit : out[size_t(at / 8)] & ~bit;
        }
}

std::optional<std::vector<uint8_t>> referenceBitmap(const std::vector<uint8_t>& coded, int width, int height)
{
    const int rowBytes = (width + 7) / 8;
    std::vector<uint8_t> rows(size_t(rowBytes) * size_t(height), 0);
    if (rows.empty())
        return rows;
    std::vector<int> runs;
    if (!referenceRuns(coded, 0, int64_t(coded.size()) * 8, rowBytes * 8 * height, runs))
        return std::nullopt;
    paint(rows, 0, runs);
    for (int r = 1; r < height; ++r)
        for (int b = 0; b < rowBytes; ++b)
            rows[size_t(r * rowBytes + b)] ^= rows[size_t((r - 1) * rowBytes + b)];
    return rows;
}

// Codes appended bit by bit.
struct Writer {
    std::vector<uint8_t> bytes;
    int64_t bits = 0;
    unsigned skipEvery = 16; // an end-of-line or fill code after one code in this many
    void put(uint16_t code, int length)
    {
        for (int i = length - 1; i >= 0; --i, ++bits) {
            if (bits % 8 == 0)
                bytes.push_back(0);
            if ((code >> i) & 1)
                bytes.back() |= uint8_t(0x80 >> (bits % 8));
        }
    }
    void run(std::mt19937& random, int colour, int length)
    {
        const std::vector<nn_t4_code>& codes = nn_t4_codes(colour);
        auto code = [&](int run) {
            for (const nn_t4_code& c : codes)
                if (c.run == run)
                    put(c.bits, c.length);
            if (random() % skipEvery == 0)
                put(random() % 2 ? 1 : 0, 12);
        };
        while (length > NN_T4_MAX_MAKEUP + NN_T4_MAX_TERMINATING) {
            code(NN_T4_MAX_MAKEUP);
            length -= NN_T4_MAX_MAKEUP;
        }
        if (length > NN_T4_MAX_TERMINATING) {
            code(length / 64 * 64);
            length %= 64;
        }
        code(length);
    }
};

// A character-like bitmap's rows, differenced as the dictionaries store them, and coded.
// Twelve-bit skipped codes among them as often as the case draws: long codes fall at every
// position of any bytes a decoder reads at once.
std::vector<uint8_t> codedBitmap(std::mt19937& random, int width, int height)
{
    const int rowBytes = (width + 7) / 8;
    std::vector<uint8_t> rows(size_t(rowBytes) * size_t(height), 0);
    for (int r = 0; r < height; ++r)
        for (int x = 0; x < width; ++x)
            if ((x / 4 + r / 5) % 3 == 0 ? random() % 8 != 0 : random() % 20 == 0)
                rows[size_t(r * rowBytes + x / 8)] |= uint8_t(0x80 >> (x % 8));
    for (int r = height - 1; r >= 1; --r)
        for (int b = 0; b < rowBytes; ++b)
            rows[size_t(r * rowBytes + b)] ^= rows[size_t((r - 1) * rowBytes + b)];
    Writer w;
    w.skipEvery = std::array { 2u, 4u, 16u, 1000u }[random() % 4];
    const int64_t pixels = int64_t(rowBytes) * 8 * height;
    int colour = NN_T4_WHITE;
    for (int64_t at = 0; at < pixels;) {
        int64_t end = at;
        while (end < pixels && int(bitAt(rows, end)) == colour)
            ++end;
        w.run(random, colour, int(end - at));
        at = end;
        colour = 1 - colour;
    }
    return w.bytes;
}

// Runs of every length a code has, short and long, of both colours: every code at every bit of
// the bytes a decoder takes in at once. The code and the pixel count.
std::vector<uint8_t> codedRuns(std::mt19937& random, int& pixels)
{
    Writer w;
    w.skipEvery = 8;
    pixels = 0;
    for (int i = int(random() % 40), colour = NN_T4_WHITE; i >= 0; --i, colour = 1 - colour) {
        const int run = random() % 2 ? int(random() % 64) : int(random() % (NN_T4_MAX_MAKEUP + 200));
        w.run(random, colour, run);
        pixels += run;
    }
    return w.bytes;
}

// A code damaged one way or another: bits flipped, cut short, bytes added, or random bytes.
std::vector<uint8_t> damaged(std::mt19937& random, std::vector<uint8_t> coded)
{
    switch (random() % 4) {
    case 0:
        for (int k = 1 + int(random() % 3); k > 0 && !coded.empty(); --k)
            coded[random() % coded.size()] ^= uint8_t(1u << (random() % 8));
        break;
    case 1:
        coded.resize(coded.size() - random() % (coded.size() + 1));
        break;
    case 2:
        for (int k = 1 + int(random() % 4); k > 0; --k)
            coded.push_back(uint8_t(random()));
        break;
    default:
        for (uint8_t& b : coded)
            b = uint8_t(random() % 3 ? random() : 0);
    }
    return coded;
}

} // namespace

TEST(BitmapCode, DecodesAsTheCodeReadBitByBit)
{
    std::mt19937 random(5);
    int whole = 0, refused = 0;
    for (int i = 0; i < 4000; ++i) {
        const int width = 1 + int(random() % 70), height = int(random() % 50);
        std::vector<uint8_t> coded = codedBitmap(random, width, height);
        if (i % 2)
            coded = damaged(random, coded);
        std::vector<uint8_t> rows = { 0xEE };
        const bool ok = nn_decode_bitmap(coded.data(), int(coded.size()), width, height, rows);
        const auto want = referenceBitmap(coded, width, height);
        ASSERT_EQ(ok, want.has_value()) << "case " << i << ", " << width << " x " << height;
        if (ok) {
            ASSERT_EQ(rows, *want) << "case " << i << ", " << width << " x " << height;
            ++whole;
        } else {
            ++refused;
        }
    }
    // Damage is refused often and read as some other bitmap sometimes.
    EXPECT_GT(whole, 2200);
    EXPECT_GT(refused, 900);
}

TEST(BitmapCode, RunsFromAnyBitToAnyBitDecodeAsReadBitByBit)
{
    // hdec reads between bit positions that fall anywhere in a byte, and paints from any bit.
    std::mt19937 random(6);
    int read = 0;
    for (int i = 0; i < 3000; ++i) {
        const int width = 1 + int(random() % 40), height = 1 + int(random() % 30);
        int pixels = ((width + 7) / 8) * 8 * height;
        std::vector<uint8_t> inner = i % 2 ? codedBitmap(random, width, height) : codedRuns(random, pixels);
        if (i % 3 == 0)
            inner = damaged(random, inner);
        // The code shifted to start at a random bit, with random bits around it.
        const int start = int(random() % 13), tail = int(random() % 24);
        Writer w;
        for (int k = 0; k < start; ++k)
            w.put(uint16_t(random() % 2), 1);
        for (size_t k = 0; k < inner.size() * 8; ++k)
            w.put(uint16_t(bitAt(inner, int64_t(k))), 1);
        const int nbits = int(w.bits) - start - int(random() % 9);
        for (int k = 0; k < tail; ++k)
            w.put(uint16_t(random() % 2), 1);
        if (i % 5 == 0)
            pixels -= std::min(pixels, int(random() % 9));
        const int outStart = int(random() % 16);
        std::vector<uint8_t> out(size_t((outStart + pixels) / 8 + 2));
        for (uint8_t& b : out)
            b = uint8_t(random());
        std::vector<uint8_t> want = out;
        std::vector<int> runs;
        const auto end = referenceRuns(w.bytes, start, int64_t(start) + std::max(nbits, 0), pixels, runs);
        const int wantUsed = pixels == 0 ? 0 : nbits < 0 || !end ? -1 : int(*end - start);
        if (wantUsed > 0)
            paint(want, outStart, runs);
        const int used = hdec(w.bytes.data(), start, nbits, out.data(), outStart, &pixels);
        ASSERT_EQ(used, wantUsed) << "case " << i;
        ASSERT_EQ(out, want) << "case " << i;
        read += used > 0;
    }
    EXPECT_GT(read, 1000);
}
