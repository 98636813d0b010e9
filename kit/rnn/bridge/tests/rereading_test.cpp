#include <gtest/gtest.h>
TEST(Rereading, Builds) {}
