// Which four corners --find-page takes for a sheet: the makers' papers at their narrowest and most
// tilted are, the scraps of print the corner search closed on pages running off a phone's photo
// are not.
#include "paper_shape.h"

#include <gtest/gtest.h>

#include <array>

namespace {

struct Case {
    const char* what;
    std::array<int, 8> corners; // x, y of top left, top right, bottom right, bottom left
    bool paper;
};

TEST(PaperShape, SheetsAreTakenAndScrapsOfPrintAreNot)
{
    const Case cases[] = {
        {"a far receipt, 94 x 297 pixels, in a 1080p photo", {674, 908, 680, 1002, 384, 1023, 377, 929}, true},
        {"a page running off a 12 MP photo, its corner at 71 degrees", {-694, -1058, 4355, 61, 2478, 3998, -179, 3578},
         true},
        {"a letter page wholly in a 12 MP photo", {13, 606, 2527, 215, 2806, 3247, 648, 3567}, true},
        {"a square sheet seen straight on, 64 pixels a side", {10, 10, 74, 10, 74, 74, 10, 74}, true},
        {"a sliver across two lines, its first corner at 34 degrees", {486, 274, 704, 268, 696, 286, 559, 320}, false},
        {"a gap between two lines, 39 pixels high", {709, 708, 886, 742, 866, 768, 705, 752}, false},
        {"a gap between two lines, 55 pixels high", {478, 582, 639, 584, 626, 630, 500, 640}, false},
        // The search tests the other three corners: these are 90, 106 and 124 degrees.
        {"a large sheet but its first corner at 40 degrees", {0, 0, 1000, 0, 1000, 400, 613, 514}, false},
        {"a large sheet but a corner at 40 degrees, another at 140", {0, 0, 1000, 0, 900, 500, 600, 500}, false},
        {"63 pixels across", {10, 10, 73, 10, 73, 400, 10, 400}, false},
        {"two corners on one point", {10, 10, 500, 10, 500, 10, 10, 700}, false},
    };
    for (const Case& c : cases) {
        const int x[4] = {c.corners[0], c.corners[2], c.corners[4], c.corners[6]};
        const int y[4] = {c.corners[1], c.corners[3], c.corners[5], c.corners[7]};
        EXPECT_EQ(qune_ocr::shaped_as_paper(x, y), c.paper) << c.what;
    }
}

} // namespace
