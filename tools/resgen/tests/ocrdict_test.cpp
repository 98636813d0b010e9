// The OCR dictionary writer: run-coded bitmaps decoded by the engine's decoder, the code tables
// judged by libtiff's own Modified Huffman decoder, and the fixed-pitch reader's section read
// back by the engine's container reader bit for bit.
#include "fixed_pitch_font.h"
#include "nn_codec.h"
#include "nn_dictionary.h"
#include "ocr_container.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <filesystem>
#include <random>

namespace
{

using resgen::Bytes;

Bytes randomBitmap(std::mt19937& random, int width, int height, int density)
{
    Bytes rows(size_t((width + 7) / 8) * size_t(height), 0);
    std::uniform_int_distribution<int> pick(0, 99);
    for (int y = 0; y < height; ++y) {
        bool black = false;
        for (int x = 0; x < width; ++x) {
            if (pick(random) < density)
                black = !black;
            if (black)
                rows[size_t(y * ((width + 7) / 8) + x / 8)] |= uint8_t(0x80 >> (x % 8));
        }
    }
    return rows;
}

// One row coded on its own, white first, padded to a byte: CCITT RLE (TIFF compression 2).
Bytes codeRow(const Bytes& row, int width)
{
    Bytes out;
    int bits = 0;
    auto put = [&](const nn_t4_code& c) {
        for (int i = c.length - 1; i >= 0; --i) {
            if (bits % 8 == 0)
                out.push_back(0);
            if ((c.bits >> i) & 1)
                out.back() |= uint8_t(0x80 >> (bits % 8));
            ++bits;
        }
    };
    auto code = [](int colour, int run) {
        for (const auto& c : nn_t4_codes(colour))
            if (c.run == run)
                return c;
        return nn_t4_code {};
    };
    int colour = NN_T4_WHITE;
    for (int x = 0; x < width;) {
        int end = x;
        while (end < width && ((row[size_t(end / 8)] >> (7 - end % 8)) & 1) == colour)
            ++end;
        int run = end - x;
        while (run > NN_T4_MAX_MAKEUP + NN_T4_MAX_TERMINATING) {
            put(code(colour, NN_T4_MAX_MAKEUP));
            run -= NN_T4_MAX_MAKEUP;
        }
        if (run > NN_T4_MAX_TERMINATING) {
            put(code(colour, run / 64 * 64));
            run %= 64;
        }
        put(code(colour, run));
        x = end;
        colour = 1 - colour;
    }
    return out;
}

} // namespace

TEST(OcrDictionaryCodes, PrefixFreePerColour)
{
    for (int colour : { NN_T4_WHITE, NN_T4_BLACK }) {
        const auto& codes = nn_t4_codes(colour);
        EXPECT_EQ(codes.size(), 64u + 27u + 13u);
        for (const auto& a : codes)
            for (const auto& b : codes) {
                if (&a == &b || a.length > b.length)
                    continue;
                EXPECT_NE(a.bits, b.bits >> (b.length - a.length)) << a.run << " begins " << b.run;
            }
    }
}

// libtiff reads our codes as the runs we meant: the code tables are T.4's.
TEST(OcrDictionaryCodes, LibtiffDecodesTheSameRuns)
{
    const int width = 3000, height = 24;
    std::mt19937 random(5);
    Bytes rows = randomBitmap(random, width, height, 2);
    // Runs of every length class: long white and black runs beyond one make-up code.
    for (int x = 0; x < width; ++x)
        if (x >= 100 && x < 2800)
            rows[size_t(3 * (width / 8) + x / 8)] |= uint8_t(0x80 >> (x % 8));
    for (int y = 0; y < 2; ++y)
        std::fill(rows.begin() + y * (width / 8), rows.begin() + (y + 1) * (width / 8), 0);
    Bytes coded;
    for (int y = 0; y < height; ++y) {
        const Bytes row(rows.begin() + y * (width / 8), rows.begin() + (y + 1) * (width / 8));
        const Bytes c = codeRow(row, width);
        coded.insert(coded.end(), c.begin(), c.end());
    }
    const std::string path = (std::filesystem::temp_directory_path() / "ocrdict-rle.tif").string();
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTRLE);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    ASSERT_GE(TIFFWriteRawStrip(tif, 0, coded.data(), tmsize_t(coded.size())), 0);
    TIFFClose(tif);
    tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    std::vector<uint8_t> line(size_t(TIFFScanlineSize(tif)));
    for (int y = 0; y < height; ++y) {
        ASSERT_EQ(TIFFReadScanline(tif, line.data(), uint32_t(y)), 1) << y;
        ASSERT_EQ(0, std::memcmp(line.data(), rows.data() + y * (width / 8), size_t(width / 8))) << "row " << y;
    }
    TIFFClose(tif);
    std::filesystem::remove(path);
}

TEST(OcrDictionaryCodes, WriterAndDecoderAgree)
{
    std::mt19937 random(11);
    struct Case {
        int width, height, density;
    };
    for (const Case& c : { Case { 10, 17, 20 }, Case { 1, 1, 50 }, Case { 24, 40, 5 }, Case { 33, 3, 60 },
             Case { 200, 30, 1 }, Case { 8, 8, 0 } }) {
        const Bytes rows = randomBitmap(random, c.width, c.height, c.density);
        const Bytes coded = resgen::encodeBitmap(rows, c.width, c.height);
        std::vector<uint8_t> decoded;
        ASSERT_TRUE(nn_decode_bitmap(coded.data(), int(coded.size()), c.width, c.height, decoded));
        EXPECT_EQ(decoded, rows) << c.width << "x" << c.height;
        // Cut short, or claiming more pixels: refused.
        if (coded.size() > 1) {
            EXPECT_FALSE(nn_decode_bitmap(coded.data(), int(coded.size()) - 1, c.width, c.height, decoded));
        }
        EXPECT_FALSE(nn_decode_bitmap(coded.data(), int(coded.size()), c.width, c.height + 9, decoded));
    }
    // A white run of 2624: make-up 2560 and 64, then the terminating code of 0.
    const Bytes white(size_t(328) * 1, 0);
    const Bytes coded = resgen::encodeBitmap(white, 2624, 1);
    std::vector<uint8_t> decoded;
    ASSERT_TRUE(nn_decode_bitmap(coded.data(), int(coded.size()), 2624, 1, decoded));
    EXPECT_EQ(decoded, white);
}

TEST(OcrDictionaryCodes, EndOfLineCodesAreSkipped)
{
    // An 8 x 1 white bitmap: an EOL code, then the white run of 8 ("10011").
    const uint8_t coded[] = { 0x00, 0x19, 0x80 }; // 000000000001 10011, then padding
    std::vector<uint8_t> decoded;
    ASSERT_TRUE(nn_decode_bitmap(coded, 3, 8, 1, decoded));
    EXPECT_EQ(decoded, std::vector<uint8_t> { 0 });
    const uint8_t invalid[] = { 0x00, 0x00, 0x00, 0x00 };
    EXPECT_FALSE(nn_decode_bitmap(invalid + 0, 1, 8, 1, decoded));
}

TEST(OcrDictionaryCodes, RunsAreWrittenFromAnyBitOverWhatWasThere)
{
    struct Case {
        int offset;
        std::vector<uint16_t> runs; // white, black, white, ...
    };
    const Case cases[] = {
        {0, {8, 8}},          {3, {2, 1, 4}},      {7, {1, 1, 1, 1}},   {5, {0, 19, 0, 3}},
        {1, {30, 2, 9, 17}},  {6, {0, 0, 0, 40}},  {4, {13}},           {2, {3, 64, 1}},
    };
    for (const Case& c : cases)
        for (uint8_t before : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0xA5)}) {
            std::vector<uint8_t> out(16, before), expected(16, before);
            int bit = c.offset;
            for (size_t i = 0; i < c.runs.size(); ++i)
                for (int k = 0; k < c.runs[i]; ++k, ++bit) {
                    const uint8_t mask = uint8_t(0x80 >> (bit & 7));
                    expected[size_t(bit >> 3)] = i % 2 ? expected[size_t(bit >> 3)] | mask
                                                       : expected[size_t(bit >> 3)] & uint8_t(~mask);
                }
            ASSERT_EQ(arl2bf(out.data(), c.offset, c.runs.data(), int(c.runs.size())), 0);
            EXPECT_EQ(out, expected) << "offset " << c.offset << " first run " << c.runs[0] << " over "
                                     << int(before);
        }
}

namespace
{

// The decoder read straightforwardly: a bit at a time until the bits read so far are a code of
// the run's colour (or the end of line or fill code), runs painted once all of them decoded.
// The bit past the last code, or -1 where the engine's decoder must refuse the code.
int64_t referenceRuns(const Bytes& coded, int64_t pos, int64_t end, int pixels, std::vector<int>& runs)
{
    constexpr int longest = 13, most = 1 << 16;
    const auto bit = [&](int64_t at) { return (coded[size_t(at >> 3)] >> (7 - (at & 7))) & 1; };
    runs.clear();
    int colour = NN_T4_WHITE, left = pixels;
    while (pos < end && left > 0) {
        int run = 0;
        for (bool terminated = false; !terminated;) {
            uint16_t bits = 0;
            int length = 0, value = NN_T4_INVALID;
            while (value == NN_T4_INVALID) {
                if (length == longest || pos + length >= end)
                    return -1;
                bits = uint16_t(bits << 1 | bit(pos + length));
                ++length;
                if (length == 12 && bits <= 1)
                    value = bits ? NN_T4_EOL : NN_T4_FILL;
                for (const nn_t4_code& c : nn_t4_codes(colour))
                    if (c.length == length && c.bits == bits)
                        value = c.run;
            }
            pos += length;
            if (value == NN_T4_EOL || value == NN_T4_FILL)
                continue;
            run += value;
            if (run > left)
                return -1;
            terminated = value <= NN_T4_MAX_TERMINATING;
        }
        if (int(runs.size()) >= most)
            return -1;
        runs.push_back(run);
        left -= run;
        colour = 1 - colour;
    }
    return left == 0 ? pos : -1;
}

bool referenceBitmap(const Bytes& coded, int width, int height, Bytes& rows)
{
    const int rowBytes = (width + 7) / 8;
    rows.assign(size_t(rowBytes) * size_t(height), 0);
    std::vector<int> runs;
    if (referenceRuns(coded, 0, int64_t(coded.size()) * 8, rowBytes * 8 * height, runs) < 0)
        return false;
    int64_t at = 0;
    for (size_t i = 0; i < runs.size(); ++i)
        for (int k = 0; k < runs[i]; ++k, ++at)
            if (i % 2)
                rows[size_t(at >> 3)] |= uint8_t(0x80 >> (at & 7));
    for (size_t b = size_t(rowBytes); b < rows.size(); ++b)
        rows[b] ^= rows[b - size_t(rowBytes)];
    return true;
}

} // namespace

// The decoder against the bit-at-a-time reading, on codes of random bitmaps of the sizes the
// dictionaries hold and on the same codes damaged: bits flipped, cut short, runs added. Both
// accept the same codes and give the same rows.
TEST(OcrDictionaryCodes, DecoderReadsAsTheBitAtATimeReference)
{
    std::mt19937 random(29);
    int accepted = 0, refused = 0;
    for (int round = 0; round < 3000; ++round) {
        const int width = 1 + int(random() % (round % 10 == 0 ? 300 : 40));
        const int height = 1 + int(random() % 48);
        const Bytes rows = randomBitmap(random, width, height, int(random() % 60));
        Bytes coded = resgen::encodeBitmap(rows, width, height);
        int claimedHeight = height;
        switch (round % 5) {
        case 1: // bits flipped
            for (int k = 1 + int(random() % 3); k > 0 && !coded.empty(); --k)
                coded[random() % coded.size()] ^= uint8_t(1u << (random() % 8));
            break;
        case 2: // cut short
            coded.resize(random() % (coded.size() + 1));
            break;
        case 3: // more rows claimed, or fewer
            claimedHeight = std::max(0, height + int(random() % 5) - 2);
            break;
        case 4: // random bytes
            for (auto& b : coded)
                b = uint8_t(random());
            break;
        default:
            break;
        }
        Bytes want, got(7, 0xEE);
        const bool ok = referenceBitmap(coded, width, claimedHeight, want);
        ASSERT_EQ(nn_decode_bitmap(coded.data(), int(coded.size()), width, claimedHeight, got), ok)
            << "round " << round << " " << width << "x" << claimedHeight;
        if (ok) {
            ASSERT_EQ(got, want) << "round " << round;
            ++accepted;
        } else {
            ++refused;
        }
        // The general decoder from a bit inside the code, over what out held: the same runs, and
        // out untouched when it refuses.
        const int skip = coded.empty() ? 0 : int(random() % 8);
        const int64_t bits = int64_t(coded.size()) * 8 - skip;
        const int pixels = int(random() % 200);
        const int offset = int(random() % 8);
        Bytes out(size_t(pixels + 16) / 8 + 1, uint8_t(random())), expected = out;
        std::vector<int> runs;
        const int64_t past = referenceRuns(coded, skip, skip + bits, pixels, runs);
        if (past >= 0) {
            int64_t at = offset;
            for (size_t i = 0; i < runs.size(); ++i)
                for (int k = 0; k < runs[i]; ++k, ++at) {
                    const uint8_t mask = uint8_t(0x80 >> (at & 7));
                    expected[size_t(at >> 3)]
                        = i % 2 ? expected[size_t(at >> 3)] | mask : expected[size_t(at >> 3)] & uint8_t(~mask);
                }
        }
        const int used = hdec(coded.data(), skip, int(bits), out.data(), offset, &pixels);
        ASSERT_EQ(used, past < 0 ? -1 : int(past - skip)) << "round " << round;
        ASSERT_EQ(out, expected) << "round " << round;
    }
    EXPECT_GT(accepted, 900);
    EXPECT_GT(refused, 500);
}

TEST(OcrDictionaryReaderSection, PrototypesComeBackBitForBit)
{
    const resgen::FixedPitchFont font(resgen::OCR_B_FONT, 30);
    const auto prototypes = resgen::readerPrototypes(font);
    ASSERT_EQ(prototypes.size(), resgen::readerRepertoire().size());
    struct File {
        Bytes bytes;
        size_t pos = 0;
    } file { resgen::container({ resgen::readerSection(prototypes) }) };
    auto open = [](const char* name) -> void* { return const_cast<char*>(name); };
    auto close = [](void*) { return 0; };
    auto read = [](void* h, void* out, int n) {
        auto* f = static_cast<File*>(h);
        const size_t k = std::min(size_t(n), f->bytes.size() - f->pos);
        std::memcpy(out, f->bytes.data() + f->pos, k);
        f->pos += k;
        return int(k);
    };
    stt_nn* nn = nn_init(nullptr, reinterpret_cast<const char*>(&file), open, close, read);
    ASSERT_NE(nn, nullptr);
    stt_dico_find* find = nullptr;
    nn_get_dico_find(nn, &find);
    ASSERT_NE(find, nullptr);
    int count = 0;
    vek_zuk_nb_pro(find, &count);
    ASSERT_EQ(count, int(prototypes.size()));
    for (int n = 0; n < count; ++n) {
        uint16_t code;
        const uint8_t* bitmap;
        int height, width;
        vek_zuk_proto(find, n, &code, &bitmap, &height, &width);
        const auto& p = prototypes[size_t(n)];
        EXPECT_EQ(code, p.code[0]);
        EXPECT_EQ(height, p.height);
        EXPECT_EQ(width, p.width);
        EXPECT_EQ(0, std::memcmp(bitmap, p.rows.data(), p.rows.size())) << char(code);
        // The rest of the 204-byte slot is zero.
        for (size_t i = p.rows.size(); i < NN_ZUK_STRIDE; ++i)
            ASSERT_EQ(bitmap[i], 0);
    }
    nn_exit(nn);
}
