// A reading's spaces settled by the paper between its characters: a space lost at a gap as wide as
// the line's spaces comes back, a space read between two characters of a monospaced face one cell
// apart goes, and gaps that tell no space (a wider letter gap, a closing quote's, a monospaced
// word's wide but even gaps) leave the reading as it is.
#include "rereading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rereading;

namespace
{

constexpr int HEIGHT = 40, BAND_TOP = 10, BAND_BOTTOM = 30; // the letters' rows [10, 30)

// A glyph drawn as a block of ink over the columns [x0, x1) of the band, with a hood over the rows
// above it reaching `hood` columns past its right edge (an f's, a T's bar).
struct Glyph {
    char16_t c;
    int x0, x1;
    int hood = 0;
};

// Glyphs set one after another: each `width` wide, `gap` columns apart, `wordGap` where `text`
// has a space (the glyphs are the text's other characters).
std::vector<Glyph> set_proportional(const std::u16string& text, int width, int gap, int wordGap)
{
    std::vector<Glyph> gs;
    int x = 4;
    bool space = false;
    for (char16_t c : text) {
        if (c == u' ') {
            space = true;
            continue;
        }
        if (!gs.empty())
            x += space ? wordGap : gap;
        gs.push_back({ c, x, x + width });
        x += width, space = false;
    }
    return gs;
}

// Glyphs of a monospaced face: each character in a cell of `pitch` columns, its ink centred in it,
// `narrow` columns wide for the stops and `width` for the others; a space is an empty cell.
std::vector<Glyph> set_monospaced(const std::u16string& text, int pitch, int width, int narrow)
{
    std::vector<Glyph> gs;
    int cell = 4;
    for (char16_t c : text) {
        if (c != u' ') {
            const int w = std::u16string_view(u".,:;'").find(c) != std::u16string_view::npos ? narrow : width;
            const int x0 = cell + (pitch - w) / 2;
            gs.push_back({ c, x0, x0 + w });
        }
        cell += pitch;
    }
    return gs;
}

LineImage drawn(const std::vector<Glyph>& gs)
{
    LineImage img;
    img.width = gs.empty() ? 8 : gs.back().x1 + 8, img.height = HEIGHT;
    img.bytes_per_row = (img.width + 7) / 8;
    img.bits.assign(size_t(img.bytes_per_row) * size_t(img.height), 0);
    for (const Glyph& g : gs)
        for (int y = BAND_TOP; y < BAND_BOTTOM; ++y)
            for (int x = g.x0; x < g.x1; ++x)
                img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    for (const Glyph& g : gs)
        for (int y = 2; y < 5 && g.hood > 0; ++y)
            for (int x = g.x0; x < g.x1 + g.hood; ++x)
                img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    return img;
}

// The glyphs read as `read` (their characters with the reader's spaces), each character's box its
// glyph's ink.
RnnReading read_as(const std::vector<Glyph>& gs, const std::u16string& read)
{
    RnnReading r;
    r.has_line = true;
    size_t g = 0;
    bool opens = true;
    for (char16_t c : read) {
        if (c == u' ') {
            opens = true;
            continue;
        }
        if (opens)
            r.words.emplace_back(), r.words.back().in_dictionary = true, opens = false;
        RnnChar ch;
        ch.text = std::u16string(1, c);
        ch.box = { gs.at(g).x0, gs.at(g).x1 - 1, BAND_TOP, BAND_BOTTOM - 1 };
        ch.proba = 0.9;
        RnnWord& w = r.words.back();
        if (w.chars.empty())
            w.box = ch.box;
        w.box.right = ch.box.right;
        w.chars.push_back(ch);
        ++g;
    }
    spell_from_words(r);
    return r;
}

// The glyphs with the one of character `c` hooded `hood` columns to its right.
std::vector<Glyph> hooded(std::vector<Glyph> gs, char16_t c, int hood)
{
    for (Glyph& g : gs)
        if (g.c == c)
            g.hood = hood;
    return gs;
}

// The reading's characters `at` and the next of word `word` made one, as the reader reads two
// letters on one blob.
RnnReading merged(RnnReading r, size_t word, size_t at)
{
    std::vector<RnnChar>& cs = r.words.at(word).chars;
    cs.at(at).text += cs.at(at + 1).text, cs[at].box.right = cs[at + 1].box.right;
    cs.erase(cs.begin() + ptrdiff_t(at) + 1);
    return r;
}

struct Case {
    const char* what;
    std::vector<Glyph> glyphs;
    std::u16string read, settled;
};

TEST(WordGaps, SpacesFollowThePaperBetweenCharacters)
{
    const Case cases[] = {
        { "a space lost at a gap as wide as the line's spaces comes back",
            set_proportional(u"ab cd ef", 10, 3, 16), u"ab cdef", u"ab cd ef" },
        { "a space lost before a straight quote opening a word comes back",
            set_proportional(u"ab cd \"ef", 10, 3, 16), u"ab cd\"ef", u"ab cd \"ef" },
        { "a space lost under a hood over a part of its gap comes back",
            hooded(set_proportional(u"ab cf gh", 10, 7, 16), u'f', 3), u"ab cfgh", u"ab cf gh" },
        { "a gap a bar closes above the letters is no space",
            hooded(set_proportional(u"ab cf gh ij kl", 10, 3, 16), u'f', 14), u"ab cfgh ij kl", u"ab cfgh ij kl" },
        { "a letter gap a little wider than the others is no space",
            set_proportional(u"ab cdef", 10, 3, 16), u"ab cdef", u"ab cdef" },
        { "a gap no wider than the line's letter gaps beside it is no space",
            set_proportional(u"ab cd ef", 10, 12, 16), u"ab cdef", u"ab cdef" },
        { "a closing quote's gap is none", set_proportional(u"ab cd ”", 10, 3, 16), u"ab cd”", u"ab cd”" },
        { "a period's gap is none", set_proportional(u"ab cd .ef", 10, 3, 16), u"ab cd.ef", u"ab cd.ef" },
        { "figures' gaps are none", set_proportional(u"ab 12 34", 10, 3, 16), u"ab 1234", u"ab 1234" },
        { "spaces one cell wide in a monospaced face go",
            set_monospaced(u"APT::Get::Download.", 20, 14, 4), u"APT: :Get : :Download.", u"APT::Get::Download." },
        { "a space one cell wide goes where the line's other spaces are two",
            set_monospaced(u"ls --color[=WHEN] -la", 20, 14, 4), u"ls --color [=WHEN] -la",
            u"ls --color[=WHEN] -la" },
        { "a monospaced line's spaces two cells wide stay",
            set_monospaced(u"ls --color -la abc", 20, 14, 4), u"ls --color -la abc", u"ls --color -la abc" },
        { "a monospaced word's even wide gaps stay joined",
            set_monospaced(u"git log:main ab", 24, 10, 2), u"git log:main ab", u"git log:main ab" },
        { "a space wider than one cell of an evenly set line stays",
            set_proportional(u"abcd efgh ijkl", 10, 3, 8), u"abcd efgh ijkl", u"abcd efgh ijkl" },
    };
    for (const Case& c : cases) {
        RnnReading r = read_as(c.glyphs, c.read);
        const LineImage img = drawn(c.glyphs);
        settle_spaces_by_gaps(r, img);
        EXPECT_EQ(r.text, c.settled) << c.what;
        // The words hold the text's characters, each word's box its characters'.
        std::u16string again;
        for (const RnnWord& w : r.words) {
            if (!again.empty())
                again += u' ';
            again += w.text();
            ASSERT_FALSE(w.chars.empty()) << c.what;
            EXPECT_EQ(w.box.left, w.chars.front().box.left) << c.what;
            EXPECT_EQ(w.box.right, w.chars.back().box.right) << c.what;
        }
        EXPECT_EQ(again, r.text) << c.what;
    }
}

TEST(WordGaps, ACharacterOfTwoLettersSpansTwoCells)
{
    const std::vector<Glyph> gs = set_monospaced(u"CHILDREN.IT/CHILDREN", 20, 14, 4);
    // "RE" read on one blob in both words.
    RnnReading r = merged(merged(read_as(gs, u"CHILDREN. IT/CHILDREN"), 0, 5), 1, 8);
    ASSERT_EQ(r.words[0].chars[5].text, u"RE");
    ASSERT_EQ(r.words[1].chars[8].text, u"RE");
    EXPECT_EQ(settle_spaces_by_gaps(r, drawn(gs)), 1);
    EXPECT_EQ(r.text, u"CHILDREN.IT/CHILDREN");
}

TEST(WordGaps, OnlyWordsReadWholeKeepTheLexiconsSay)
{
    const std::vector<Glyph> gs = set_proportional(u"ab cd ef", 10, 3, 16);
    RnnReading r = read_as(gs, u"ab cdef");
    EXPECT_EQ(settle_spaces_by_gaps(r, drawn(gs)), 1);
    ASSERT_EQ(r.words.size(), 3u);
    EXPECT_TRUE(r.words[0].in_dictionary);
    EXPECT_FALSE(r.words[1].in_dictionary);
    EXPECT_FALSE(r.words[2].in_dictionary);
}

TEST(WordGaps, EmptyReadingAndImageAreLeftAlone)
{
    RnnReading r;
    EXPECT_EQ(settle_spaces_by_gaps(r, LineImage()), 0);
    const std::vector<Glyph> gs = set_proportional(u"ab cd", 10, 3, 16);
    RnnReading one = read_as(gs, u"ab cd");
    EXPECT_EQ(settle_spaces_by_gaps(one, LineImage()), 0);
    EXPECT_EQ(one.text, u"ab cd");
}

} // namespace
