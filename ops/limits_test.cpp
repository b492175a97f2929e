/*
 * Checks that negative limits become their defaults and that region_invalid judges a region by the
 * limits stored last.
 */
#include "ops/contract.h"

#include <gtest/gtest.h>

TEST(OperationLimits, NegativeArgumentsTakeTheirDefaults) {
    set_operation_limits(-1, -1, -1, -1, -1);
    const OperationLimits& lim = operation_limits();
    EXPECT_EQ(lim.rows, 256);
    EXPECT_EQ(lim.cols, 256);
    EXPECT_EQ(lim.window_rows, 15);
    EXPECT_EQ(lim.window_cols, 15);
    EXPECT_EQ(lim.vector_length, 256);
}

TEST(OperationLimits, RegionCheckUsesTheStoredSize) {
    set_operation_limits(480, 640, 15, 15, 512);
    EXPECT_FALSE(region_invalid(0, 0, 480, 640));
    // An empty region is valid here; a start past the end, such as 11 and 10, is not.
    EXPECT_FALSE(region_invalid(5, 5, 5, 5));
    EXPECT_TRUE(region_invalid(0, 0, 481, 640));
    EXPECT_TRUE(region_invalid(0, 0, 480, 641));
    EXPECT_TRUE(region_invalid(-1, 0, 10, 10));
    EXPECT_TRUE(region_invalid(0, -1, 10, 10));
    EXPECT_TRUE(region_invalid(11, 0, 10, 10));
    EXPECT_TRUE(region_invalid(0, 11, 10, 10));
    // Restores the defaults, since the limits outlive the test.
    set_operation_limits(-1, -1, -1, -1, -1);
}
