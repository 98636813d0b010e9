// Bidirectional reordering of classes and the class table.
#include "fo_bidi.h"

#include <gtest/gtest.h>

#include <vector>

using namespace fo_bidi;

namespace {

TEST(Bidi, ResolvesLevelsAndOrder)
{
    struct Case {
        int reversed, level;
        std::vector<int> classes, levels, order;
    };
    const Case cases[] = {
        {0, 0, {R, EN, CS, EN}, {1, 2, 2, 2}, {1, 2, 3, 0}},
        {0, 1, {NSM, L}, {1, 2}, {1, 0}},
        {0, 0, {NSM, L}, {0, 0}, {0, 1}},
        {0, 0, {AL, EN}, {1, 2}, {1, 0}},
        {0, 1, {L, WS, WS}, {2, 1, 1}, {2, 1, 0}},
        {1, 1, {WS, WS, L}, {1, 1, 2}, {2, 1, 0}},
        {0, 0, {L, ON, R}, {0, 0, 1}, {0, 1, 2}},
        {0, 1, {EN, ON, EN}, {2, 1, 2}, {2, 1, 0}},
        {0, 0, {L, L, S, R}, {0, 0, 0, 1}, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        const int n = int(c.classes.size());
        std::vector<int> order(static_cast<size_t>(n), 0), levels(static_cast<size_t>(n), 0);
        ASSERT_EQ(vek_fo_bidi(nullptr, c.reversed, c.level, n, c.classes.data(), order.data(), levels.data()), 0);
        EXPECT_EQ(levels, c.levels) << c.classes[0] << " n=" << n;
        EXPECT_EQ(order, c.order) << c.classes[0] << " n=" << n;
    }
    EXPECT_EQ(vek_fo_bidi(nullptr, 0, 0, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(vek_fo_bidi(nullptr, 0, 0, -1, nullptr, nullptr, nullptr), -1);
}

TEST(Bidi, ClassTableAndTextQueries)
{
    struct Case {
        uint16_t code;
        int cls;
    };
    for (Case c : {Case{'a', L}, Case{0x05D0, R}, Case{0x0627, AL}, Case{'1', EN}, Case{'/', ES}, Case{'+', ET},
                   Case{'-', ET}, Case{0x0660, AN}, Case{',', CS}, Case{0x00A0, CS}, Case{0x0300, NSM}, Case{0, BN},
                   Case{'\n', B}, Case{'\t', S}, Case{' ', WS}, Case{'!', ON}, Case{0x202A, LRE}, Case{0x202E, RLO},
                   Case{0xFFFF, ON}, Case{0x4E00, L}})
        EXPECT_EQ(vek_fo_bidi_class(c.code), c.cls) << std::hex << c.code;
    const uint16_t hebrewLatin[] = {'a', 0x05D0, 0}, digits[] = {'1', '2', 0}, embedding[] = {0x202A, 0x202A, 0},
                   arabicDigit[] = {'x', 0x0660, 0}, latin[] = {'a', 'b', 0}, empty[] = {0};
    EXPECT_EQ(vek_fo_bidi_type(hebrewLatin), R);
    EXPECT_EQ(vek_fo_bidi_type(digits), EN);
    EXPECT_EQ(vek_fo_bidi_type(embedding), -1);
    EXPECT_EQ(vek_fo_bidi_type(empty), -1);
    EXPECT_EQ(vek_fo_bidi_rtl(arabicDigit), 1);
    EXPECT_EQ(vek_fo_bidi_rtl(latin), 0);
    EXPECT_EQ(vek_fo_bidi_rtl(empty), 0);
}

} // namespace
