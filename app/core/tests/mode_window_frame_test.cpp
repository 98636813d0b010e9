// The frame a mode window opens on: the stored one only where it has a width and a height, else
// the first size at the window's own place, which is left to the window manager.
#include "core/GlobalVar.h"
#include "core/ModeWindowFrame.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// What a window is told: a whole frame, or a size that keeps its place.
struct FakeWindow {
    std::optional<QRect> geometry;
    std::optional<QSize> size;
    void setGeometry(const QRect& r) { geometry = r; }
    void resize(const QSize& s) { size = s; }
};

} // namespace

TEST(ModeWindowFrame, TheStoredFrameWhereItHasBothSidesElseTheFirstSizeInPlace)
{
    auto& gv = GlobalVar::sharedInstance();
    struct Case {
        const char* what;
        platform::CGRect stored;
        std::optional<QRect> expected; // none: the first size, the place untouched
    };
    const Case cases[] = {
        {"nothing stored", {}, std::nullopt},
        {"no width", {{300, 200}, {0, 900}}, std::nullopt},
        {"no height", {{300, 200}, {1300, 0}}, std::nullopt},
        {"a negative width", {{300, 200}, {-5, 900}}, std::nullopt},
        {"a whole frame", {{300, 200}, {1300, 900}}, QRect(300, 200, 1300, 900)},
        {"a whole frame at the origin", {{0, 0}, {800, 520}}, QRect(0, 0, 800, 520)},
    };
    for (const auto& c : cases) {
        gv.setRectWindowPos(c.stored);
        FakeWindow w;
        takeModeWindowFrame(w);
        EXPECT_EQ(w.geometry, c.expected) << c.what;
        EXPECT_EQ(w.size, c.expected ? std::nullopt : std::optional<QSize>(QSize(1024, 768))) << c.what;
    }
    gv.setRectWindowPos({});
    storeModeWindowFrame({15, 25, 1111, 777}); // what a window stores is what the next one takes
    FakeWindow next;
    takeModeWindowFrame(next);
    EXPECT_EQ(next.geometry, QRect(15, 25, 1111, 777));
    gv.setRectWindowPos({});
}
