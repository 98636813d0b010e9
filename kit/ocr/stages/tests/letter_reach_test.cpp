// How far a j's hook reaches left of its stem, from the blob's width and stroke: the gap a word
// space before it leaves is measured to the stem.
#include "letter_reach.h"

#include <gtest/gtest.h>

namespace
{

sblob blob(char16_t c, int width, int stroke)
{
    sblob b;
    b.rect.x0 = 100, b.rect.x1 = int16_t(100 + width), b.rect.y0 = 0, b.rect.y1 = 34;
    b.alternatives[0] = c;
    b.stroke[0] = uint8_t(stroke);
    return b;
}

TEST(LetterReach, AJsHookReachesItsWidthLessItsStemLeftOfTheStem)
{
    constexpr int SMALL = 18; // the small letter's height before it
    const struct {
        const char* what;
        char16_t before;
        sblob j;
        int reach;
    } cases[] = {
        { "a serif j's hook", u'n', blob(u'j', 11, 3), 5 },
        { "a sans j's short hook", u'n', blob(u'j', 6, 3), 0 },
        { "a blob too wide for a j", u'n', blob(u'j', 40, 3), SMALL / 2 },
        { "no stroke measured", u'n', blob(u'j', 11, 0), 0 },
        { "after a capital", u'N', blob(u'j', 11, 3), 0 },
        { "after a digit", u'2', blob(u'j', 11, 3), 0 },
        { "another letter", u'n', blob(u'y', 11, 3), 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(vek_j_hook_reach(c.before, c.j, SMALL), c.reach) << c.what;
    sblob two = blob(u'j', 11, 3);
    two.alternatives[1] = u'i';
    EXPECT_EQ(vek_j_hook_reach(u'n', two, SMALL), 0) << "a blob read as two letters";
}

} // namespace
