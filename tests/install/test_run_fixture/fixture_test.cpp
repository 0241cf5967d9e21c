/*
 * Yields one passing test and one skipped with a reason.
 */
#include <gtest/gtest.h>

TEST(Fixture, Passes) { EXPECT_EQ(2 + 2, 4); }

TEST(Fixture, SkipsWithAReason) { GTEST_SKIP() << "no widget on this machine"; }
