// The frame a mode window opens on: the stored one only where it has a width and a height, else
// the window's own place at the first size.
#include "core/GlobalVar.h"
#include "core/ModeWindowFrame.h"

#include <gtest/gtest.h>

TEST(ModeWindowFrame, TheStoredFrameWhereItHasBothSidesElseThePlaceAtTheFirstSize)
{
    auto& gv = GlobalVar::sharedInstance();
    const QRect current(70, 40, 640, 480);
    struct Case {
        const char* what;
        platform::CGRect stored;
        QRect expected;
    };
    const Case cases[] = {
        {"nothing stored", {}, {70, 40, 1024, 768}},
        {"no width", {{300, 200}, {0, 900}}, {70, 40, 1024, 768}},
        {"no height", {{300, 200}, {1300, 0}}, {70, 40, 1024, 768}},
        {"a negative width", {{300, 200}, {-5, 900}}, {70, 40, 1024, 768}},
        {"a whole frame", {{300, 200}, {1300, 900}}, {300, 200, 1300, 900}},
        {"a whole frame at the origin", {{0, 0}, {800, 520}}, {0, 0, 800, 520}},
    };
    for (const auto& c : cases) {
        gv.setRectWindowPos(c.stored);
        EXPECT_EQ(modeWindowFrame(current), c.expected) << c.what;
    }
    gv.setRectWindowPos({});
    storeModeWindowFrame({15, 25, 1111, 777}); // what a window stores is what the next one takes
    EXPECT_EQ(modeWindowFrame(current), QRect(15, 25, 1111, 777));
    gv.setRectWindowPos({});
}
