// Entry of every test program: widgets draw off screen unless a test asks for a display, and the
// program's temporary files go to a folder of its own, removed when it ends.
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const PrivateTmpdir scratch("solvik-test");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
