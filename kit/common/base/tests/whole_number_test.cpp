// Whole numbers of command-line words: the range, and words that are not a number alone.
#include "base/whole_number.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(WholeNumber, InRangeOrRefused)
{
    constexpr int UNTOUCHED = -777;
    struct Case {
        std::string text;
        int low, high;
        int expected; // UNTOUCHED: refused
    };
    const std::vector<Case> cases {
        { "300", 50, 1200, 300 },
        { "50", 50, 1200, 50 },
        { "1200", 50, 1200, 1200 },
        { "49", 50, 1200, UNTOUCHED },
        { "1201", 50, 1200, UNTOUCHED },
        { "-3", -5, 5, -3 },
        { "", 0, 10, UNTOUCHED },
        { "7x", 0, 10, UNTOUCHED },
        { "x7", 0, 10, UNTOUCHED },
        { "0x10", 0, 100, UNTOUCHED },
        { "4294967296", 0, 1 << 30, UNTOUCHED }, // past an int, not wrapped into the range
        { "99999999999999999999", 0, 1 << 30, UNTOUCHED },
    };
    for (const Case& c : cases) {
        int out = UNTOUCHED;
        EXPECT_EQ(common::whole_number(c.text, c.low, c.high, out), c.expected != UNTOUCHED) << "'" << c.text << "'";
        EXPECT_EQ(out, c.expected) << "'" << c.text << "'";
    }
}
