// The pitch of a row of glyph groups and how well they fit it: rows measured on pages at 300 dpi
// (the groups' left and right edges, the mean ink width as the estimate). A line counts as set in
// a fixed pitch when the spread stays under eight times the pitch squared (the line tolerance).
#include "zn_merge.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{

struct Case {
    const char* name;
    int estimate;
    std::vector<std::pair<int, int>> groups;
    bool fixed;
    int pitch; // the cell width a fixed row must come out at
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::vector<Case>& cases()
{
    static const std::vector<Case> table = {
        // Half-width Latin of a CJK face: the ink fills little more than half of each cell, the
        // i and the curled-foot l much less ("lösenfraser. Att lägga till ett z-suffix till valfri typ").
        {"half_width_cjk_latin", 16,
         {{0, 10}, {18, 37}, {43, 62}, {68, 87}, {94, 112}, {119, 136}, {147, 160}, {168, 188}, {193, 212},
          {218, 237}, {247, 260}, {270, 276}, {316, 339}, {345, 360}, {370, 385}, {425, 435}, {443, 463},
          {467, 486}, {492, 511}, {518, 538}, {570, 585}, {600, 605}, {625, 635}, {650, 660}, {693, 712},
          {720, 735}, {745, 760}, {794, 812}, {817, 838}, {843, 862}, {869, 887}, {894, 911}, {919, 936},
          {950, 955}, {968, 987}, {1020, 1035}, {1050, 1055}, {1075, 1085}, {1100, 1110}, {1143, 1162},
          {1168, 1188}, {1200, 1210}, {1219, 1236}, {1247, 1260}, {1275, 1280}, {1320, 1335}, {1343, 1362},
          {1369, 1387}},
         true, 25},
        // Courier at 12 points, 150 dpi: wide ink, the classic fixed-pitch line.
        {"courier", 20,
         {{0, 20}, {26, 46}, {51, 71}, {74, 99}, {101, 121}, {128, 146}, {152, 175}, {179, 197}, {204, 224},
          {230, 249}, {255, 274}, {278, 301}, {304, 324}, {337, 344}, {379, 404}, {407, 427}, {432, 455},
          {457, 478}, {484, 502}, {509, 529}, {534, 554}, {566, 573}, {591, 599}, {612, 631}, {635, 655},
          {659, 682}, {693, 700}, {719, 726}, {737, 757}, {764, 783}, {788, 808}, {813, 834}, {838, 860},
          {865, 886}, {890, 910}, {915, 937}, {942, 960}, {966, 986}, {1018, 1036}, {1044, 1061}},
         true, 25},
        // Times: proportional.
        {"times", 16,
         {{0, 16}, {20, 32}, {35, 45}, {46, 62}, {63, 81}, {83, 101}, {103, 119}, {121, 132}, {133, 144},
          {147, 153}, {170, 186}, {188, 200}, {202, 218}, {220, 228}, {227, 232}, {234, 241}, {243, 262},
          {264, 273}, {275, 291}, {293, 311}, {313, 331}, {332, 350}, {365, 380}, {382, 400}, {416, 434},
          {438, 465}, {467, 489}, {492, 502}, {504, 530}, {532, 558}},
         false, 0},
        // A Palatino revival at 10 points with its narrow i, l and f beside wide capitals.
        {"palatino", 20,
         {{0, 31}, {32, 65}, {67, 93}, {95, 125}, {127, 160}, {162, 185}, {197, 207}, {209, 224}, {226, 238},
          {250, 268}, {270, 280}, {281, 305}, {306, 324}, {336, 362}, {364, 383}, {384, 408}, {409, 419},
          {423, 428}, {441, 481}, {480, 498}, {499, 547}, {558, 582}, {584, 610}, {612, 635}, {647, 665},
          {667, 677}, {678, 702}, {703, 721}, {723, 738}, {748, 770}, {771, 791}, {793, 817}, {829, 837},
          {838, 845}, {849, 872}, {875, 883}, {884, 891}, {895, 903}, {916, 924}, {925, 932}, {936, 956},
          {960, 968}, {969, 976}, {980, 988}, {1001, 1009}, {1010, 1017}, {1021, 1044}, {1047, 1055},
          {1056, 1063}, {1067, 1075}, {1087, 1107}, {1110, 1133}, {1135, 1153}, {1155, 1170}, {1182, 1190},
          {1191, 1198}, {1202, 1222}, {1225, 1233}, {1234, 1241}, {1255, 1265}, {1267, 1282}, {1284, 1296},
          {1298, 1306}, {1318, 1339}, {1341, 1360}, {1361, 1409}},
         false, 0},
    };
    return table;
}

class RowPitch : public ::testing::TestWithParam<Case>
{
};

TEST_P(RowPitch, FixedOnlyWhereTheCellsAreEven)
{
    const Case& c = GetParam();
    std::vector<grp> groups;
    for (const auto& [x0, x1] : c.groups)
        groups.push_back(grp{int16_t(200 + x0), int16_t(200 + x1), 100, 130, 0});
    int pitch = 0, spread = 0;
    ASSERT_EQ(vek_zn_pitch_grp(nullptr, true, groups, c.estimate, &pitch, &spread), 0);
    ASSERT_GT(pitch, 0);
    constexpr long LINE_TOLERANCE = 8;
    const bool fixed = long(spread) < LINE_TOLERANCE * pitch * pitch;
    EXPECT_EQ(fixed, c.fixed) << "pitch " << pitch << " spread " << spread << " (" << double(spread) / (pitch * pitch)
                              << " pitches squared)";
    if (c.fixed) {
        EXPECT_NEAR(pitch, c.pitch, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RowPitch, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

} // namespace
