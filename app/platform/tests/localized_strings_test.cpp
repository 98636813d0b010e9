#include "platform/LocalizedStrings.h"

#include <gtest/gtest.h>

using platform::LocalizedStrings;

TEST(LocalizedStrings, LooksUpAndFallsBackToTheKey)
{
    LocalizedStrings s;
    std::string err;
    ASSERT_TRUE(s.loadText(R"(/* comment */
"Snapshot" = "Schnappschuss";
// line comment
"Say \"hi\"" = "Sag \"hallo\"\nzweite Zeile";
)", &err)) << err;
    EXPECT_EQ(s.lookup("Snapshot"), "Schnappschuss");
    EXPECT_EQ(s.lookup("Say \"hi\""), "Sag \"hallo\"\nzweite Zeile");
    EXPECT_EQ(s.lookup("Record"), "Record");
}

TEST(LocalizedStrings, MalformedTableIsRefusedAndLeavesTheTableAlone)
{
    struct Case {
        const char* text;
    };
    for (auto c : {Case{R"("a" = "b")"}, Case{R"("a" "b";)"}, Case{R"("a = "b";)"}, Case{R"("a" = "b\)"}}) {
        LocalizedStrings s;
        s.set("keep", "kept");
        std::string err;
        EXPECT_FALSE(s.loadText(c.text, &err)) << c.text;
        EXPECT_FALSE(err.empty());
        EXPECT_EQ(s.lookup("keep"), "kept");
        EXPECT_EQ(s.lookup("a"), "a");
    }
}
