// After the decision: a prototype of two characters separated into prototypes of one, a blob
// divided at the break its prototype's character boxes point to, the margins of a cut, and the
// alignment of a text whose double quotation mark the prototype read as two quotes.
#include "al_separ.h"

#include "al_library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Library = std::unique_ptr<stt_al, void (*)(stt_al*)>;
Library library() { return Library(alshinit(nullptr), [](stt_al* s) { alshquit(nullptr, s); }); }

// Two blocks of ten rows, columns 0-5 and 8-13, with two blank rows above and below.
const std::vector<std::string> PAIR = {"######..######", "######..######", "##..##..##..##", "##..##..##..##",
                                       "##..##..##..##", "##..##..##..##", "##..##..##..##", "##..##..##..##",
                                       "######..######", "######..######"};

std::vector<uint32_t> forward(const std::vector<std::string>& picture)
{
    const int width = int(picture[0].size()), words = (width + 31) / 32;
    std::vector<uint32_t> b(size_t(picture.size() + 4) * size_t(words), 0u);
    for (size_t r = 0; r < picture.size(); ++r)
        for (size_t c = 0; c < picture[r].size(); ++c)
            if (picture[r][c] == '#')
                b[(r + 2) * size_t(words) + c / 32] |= 0x80000000u >> (c % 32);
    return b;
}

// The picture in the line layout (one word a row), without blank rows.
std::vector<uint32_t> line_layout(const std::vector<std::string>& picture)
{
    std::vector<uint32_t> words(picture.size() + 1, 0u);
    auto* bytes = reinterpret_cast<uint8_t*>(words.data());
    for (size_t r = 0; r < picture.size(); ++r)
        for (size_t c = 0; c < picture[r].size(); ++c)
            if (picture[r][c] == '#')
                bytes[r * 4 + 3 - c / 8] |= uint8_t(0x80u >> (c % 8));
    return words;
}

::stt_alblob list_of(const std::u16string& text, std::initializer_list<int> gaps, std::initializer_list<int> widths)
{
    ::stt_alblob l;
    std::memset(&l, 0, sizeof l);
    l.count = 1;
    size_t i = 0;
    for (char16_t c : text)
        l.text[i++] = c;
    i = 0;
    for (int g : gaps)
        l.dx[i++] = uint8_t(g);
    i = 0;
    for (int w : widths)
        l.cwidth[i] = uint8_t(w), l.bottom[i] = 10, ++i;
    l.item(::stt_alblob::WEIGHT, 0) = 10;
    l.width = 14;
    l.flag = 1;
    return l;
}

// The pair learned as one prototype reading "ab" with a box for each letter.
int learn_pair(stt_al* shapes)
{
    std::vector<uint32_t> b = forward(PAIR);
    ::stt_alblob l = list_of(u"ab", {0, 2}, {6, 6});
    int key = -1, alt = -1;
    EXPECT_EQ(alpradap_after_decision(nullptr, shapes, b.data(), 14, 14, 0, &l, &key, &alt), 0);
    return key;
}

// A text as the library's functions take it.
const uint16_t* u16(const char16_t* t) { return reinterpret_cast<const uint16_t*>(t); }

struct Boxes {
    int keys[32], alts[32], x0[32], x1[32], y0[32], y1[32], ends[32];
};

} // namespace

TEST(Separation, APrototypeOfTwoLettersGivesEachItsColumnsAndAShapeOfItsOwn)
{
    Library s = library();
    const int key = learn_pair(s.get());
    ASSERT_GE(key, 0);
    Boxes b{};
    ASSERT_EQ(al::vek_al_separ(nullptr, s.get(), u16(u"ab"), key, 0, b.keys, b.alts, b.x0, b.x1, b.y0, b.y1), 0);
    EXPECT_EQ(std::vector<int>(b.x0, b.x0 + 2), (std::vector<int>{0, 8}));
    EXPECT_EQ(std::vector<int>(b.x1, b.x1 + 2), (std::vector<int>{6, 14}));
    EXPECT_EQ(std::vector<int>(b.y0, b.y0 + 2), (std::vector<int>{0, 0}));
    EXPECT_EQ(std::vector<int>(b.y1, b.y1 + 2), (std::vector<int>{10, 10}));
    for (int k = 0; k < 2; ++k) {
        EXPECT_GE(b.keys[k], 0);
        EXPECT_NE(b.keys[k], key);
        uint16_t text[64];
        uint8_t weight = 0;
        ASSERT_EQ(alproalt(nullptr, s.get(), b.keys[k], b.alts[k], text, &weight), 0);
        EXPECT_EQ(text[0], k == 0 ? u'a' : u'b');
        EXPECT_EQ(text[1], 0);
    }
    // A decided text longer than the prototype's reading: equal shares of its columns.
    ASSERT_EQ(al::vek_al_separ(nullptr, s.get(), u16(u"abc"), key, 0, b.keys, b.alts, b.x0, b.x1, b.y0, b.y1), 0);
    EXPECT_EQ(std::vector<int>(b.x0, b.x0 + 3), (std::vector<int>{0, 4, 8}));
    EXPECT_EQ(std::vector<int>(b.x1, b.x1 + 3), (std::vector<int>{4, 8, 14}));
    // No alternative, or a shape the user confirmed: the blob stays whole.
    EXPECT_EQ(al::vek_al_separ(nullptr, s.get(), u16(u"ab"), key, -1, b.keys, b.alts, b.x0, b.x1, b.y0, b.y1), 1);
    int n = 0;
    ASSERT_EQ(alproalt_set_confirmed_user(nullptr, s.get(), key, u16(u"ab"), &n), 0);
    EXPECT_EQ(al::vek_al_separ(nullptr, s.get(), u16(u"ab"), key, 0, b.keys, b.alts, b.x0, b.x1, b.y0, b.y1), 1);
    // A key the library does not hold: nothing to split by, the blob stays whole.
    EXPECT_EQ(al::vek_al_separ(nullptr, s.get(), u16(u"ab"), 9999, 0, b.keys, b.alts, b.x0, b.x1, b.y0, b.y1), 1);
}

TEST(Separation, TwoQuotesOfThePrototypeMakeTheDecidedQuotationMark)
{
    ::stt_alblob l = list_of(u"''x", {0, 1, 2}, {2, 2, 5});
    l.top[0] = 1, l.top[1] = 0, l.bottom[0] = 4, l.bottom[1] = 5;
    // A second alternative read otherwise keeps its own text.
    l.count = 2;
    l.item(::stt_alblob::OFFSET, 1) = 4;
    l.text[4] = u'y', l.cwidth[4] = 12;
    const std::u16string text = u"\"x";
    std::vector<uint16_t> t(text.begin(), text.end());
    t.push_back(0);
    ASSERT_EQ(al::vek_al_make_double_shapes_simple(t.data(), 0, &l), 0);
    EXPECT_EQ(l.text[0], u'"');
    EXPECT_EQ(l.text[1], u'x');
    EXPECT_EQ(l.text[2], 0);
    EXPECT_EQ(l.cwidth[0], 2 + 1 + 2); // first width, the second's gap and width
    EXPECT_EQ(l.top[0], 0);
    EXPECT_EQ(l.bottom[0], 5);
    EXPECT_EQ(l.cwidth[1], 5);
    const int second = l.item(::stt_alblob::OFFSET, 1);
    EXPECT_EQ(second, 3);
    EXPECT_EQ(l.text[second], u'y');
    EXPECT_EQ(l.cwidth[second], 12);
    // Nothing to align, a shorter reading, no alternative.
    EXPECT_EQ(al::vek_al_make_double_shapes_simple(t.data(), 0, &l), 0);
    const std::u16string longer = u"\"xz";
    std::vector<uint16_t> u(longer.begin(), longer.end());
    u.push_back(0);
    EXPECT_EQ(al::vek_al_make_double_shapes_simple(u.data(), 0, &l), 1);
    EXPECT_EQ(al::vek_al_make_double_shapes_simple(u.data(), -1, &l), 0);
}

TEST(Division, ABlobIsCutAtTheBreakItsPrototypesBoxesPointTo)
{
    Library s = library();
    const int key = learn_pair(s.get());
    ASSERT_GE(key, 0);
    const std::vector<uint32_t> blob = line_layout(PAIR);
    Boxes b{};
    int count = -1;
    ASSERT_EQ(al::vek_al_divide(nullptr, s.get(), blob.data(), 1, 0, 14, 10, u16(u"ab"), key, 0, &count, b.ends, b.keys,
                                b.alts, b.x0, b.x1, b.y0, b.y1),
              0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(std::vector<int>(b.ends, b.ends + 2), (std::vector<int>{1, 2}));
    EXPECT_EQ(std::vector<int>(b.x0, b.x0 + 2), (std::vector<int>{0, 8}));
    EXPECT_EQ(std::vector<int>(b.x1, b.x1 + 2), (std::vector<int>{6, 14}));
    EXPECT_EQ(std::vector<int>(b.y1, b.y1 + 2), (std::vector<int>{10, 10}));
    for (int k = 0; k < 2; ++k)
        EXPECT_GE(b.keys[k], 0);
    // One piece only: nothing to divide.
    const std::vector<std::string> one = {"######", "######"};
    const std::vector<uint32_t> single = line_layout(one);
    ASSERT_EQ(al::vek_al_divide(nullptr, s.get(), single.data(), 1, 0, 6, 2, u16(u"ab"), key, 0, &count, b.ends, b.keys,
                                b.alts, b.x0, b.x1, b.y0, b.y1),
              0);
    EXPECT_EQ(count, 0);
    // A prototype that declines: not divided.
    ASSERT_EQ(al::vek_al_divide(nullptr, s.get(), blob.data(), 1, 0, 14, 10, u16(u"ab"), key, -1, &count, b.ends, b.keys,
                                b.alts, b.x0, b.x1, b.y0, b.y1),
              0);
    EXPECT_EQ(count, 0);
}

TEST(Division, CutMarginsFollowTheBreakWithoutCuttingInk)
{
    // Two pieces whose boxes overlap by two columns: the second's top bar reaches left over the
    // first, whose bottom row reaches right under the second.
    const std::vector<std::string> picture = {"...#########", "..........##", "####......##", "####..######",
                                              "#####.######"};
    const std::vector<uint32_t> blob = line_layout(picture);
    // The page: the same picture at page column 0 in byte rows.
    std::vector<uint8_t> page(picture.size() * 4, 0);
    for (size_t r = 0; r < picture.size(); ++r)
        for (size_t c = 0; c < picture[r].size(); ++c)
            if (picture[r][c] == '#')
                page[r * 4 + c / 8] |= uint8_t(0x80u >> (c % 8));
    std::vector<int> left(5, -1), right(5, -1);
    // The cut of the second piece, from column 3 where its box starts: in each row the margin
    // ends after the first piece's ink, and is raised to its neighbours' over white.
    ASSERT_EQ(al::vek_al_divide_cut(nullptr, page.data(), 4, blob.data(), 1, 0, 12, 0, 5, 3, 12, 0, 5, left.data(),
                                    right.data()),
              0);
    EXPECT_EQ(left, (std::vector<int>{0, 2, 2, 2, 2}));
    EXPECT_EQ(right, (std::vector<int>{0, 0, 0, 0, 0}));
    // A bitmap one word narrower than its columns need.
    EXPECT_EQ(al::vek_al_divide_cut(nullptr, page.data(), 4, blob.data(), 2, 0, 12, 0, 5, 3, 12, 0, 5, left.data(),
                                    right.data()),
              -1);
}
