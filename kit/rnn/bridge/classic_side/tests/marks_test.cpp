// Commas of a reading looked at again in the image read: a round dot on the baseline is a period,
// a mark with a tail (joined or come apart) stays a comma, and so does a mark that cannot be told.
#include "rereading.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace rereading;

namespace
{

// A line image: small letters as blocks, rows 20..39 (the baseline row 39), and marks as boxes.
struct Drawn {
    LineImage img;
    Drawn(int width, int height)
    {
        img.width = width, img.height = height, img.bytes_per_row = (width + 7) / 8;
        img.bits.assign(size_t(img.bytes_per_row) * size_t(height), 0);
    }
    void ink(int x0, int x1, int y0, int y1) // [x0, x1) x [y0, y1)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    }
};

RnnReading reading_of(const std::vector<std::pair<std::u16string, std::array<int, 2>>>& chars)
{
    RnnReading r;
    r.has_line = true;
    RnnWord w;
    for (const auto& [text, columns] : chars) {
        RnnChar c;
        c.text = text;
        c.box = { columns[0], columns[1], 0, 60 };
        w.chars.push_back(c);
        r.text += text;
    }
    r.words.push_back(w);
    return r;
}

} // namespace

TEST(Marks, ARoundDotOnTheBaselineIsAPeriod)
{
    struct Case {
        const char* what;
        std::array<int, 4> mark; // x0, x1, y0, y1 of the mark's ink
        std::array<int, 4> tail; // more ink under it (x1 <= x0: none)
        char16_t read;
    };
    const std::vector<Case> cases = {
        { "a dot on the baseline", { 60, 65, 35, 40 }, { 0, 0, 0, 0 }, u'.' },
        { "a dot a row under the baseline", { 60, 65, 36, 41 }, { 0, 0, 0, 0 }, u'.' },
        { "a comma, its tail joined", { 60, 65, 35, 40 }, { 61, 64, 40, 47 }, u',' },
        { "a comma, its tail come apart", { 60, 65, 35, 40 }, { 62, 64, 42, 47 }, u',' },
        { "a tall mark ending on the baseline", { 60, 64, 31, 40 }, { 0, 0, 0, 0 }, u',' },
        { "a dot run into its letter", { 46, 65, 35, 40 }, { 0, 0, 0, 0 }, u',' },
    };
    for (const Case& c : cases) {
        Drawn d(120, 60);
        d.ink(10, 50, 20, 40); // the word's letters
        d.ink(75, 110, 20, 40);
        d.ink(c.mark[0], c.mark[1], c.mark[2], c.mark[3]);
        if (c.tail[1] > c.tail[0])
            d.ink(c.tail[0], c.tail[1], c.tail[2], c.tail[3]);
        RnnReading r = reading_of({ { u"a", { 10, 50 } }, { u",", { 58, 67 } }, { u"b", { 75, 110 } } });
        EXPECT_EQ(settle_commas(r, d.img), c.read == u'.' ? 1 : 0) << c.what;
        EXPECT_EQ(r.words[0].chars[1].text, std::u16string(1, c.read)) << c.what;
        EXPECT_EQ(r.text, std::u16string(u"a") + c.read + u"b") << c.what;
    }
}

// Letters a few rows tall leave a pixel too large a share of a mark: their commas are kept.
TEST(Marks, SmallLettersKeepTheirCommas)
{
    Drawn d(60, 20);
    d.ink(5, 25, 8, 14);
    d.ink(27, 29, 12, 14);
    RnnReading r = reading_of({ { u"a", { 5, 25 } }, { u",", { 26, 30 } } });
    EXPECT_EQ(settle_commas(r, d.img), 0);
    EXPECT_EQ(r.text, u"a,");
}
