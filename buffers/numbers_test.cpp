/*
 * Pins down how dialog texts turn into numbers, using tables of texts with expected values: where
 * reading stops, what reads as zero, and what happens to values too large for the target type.
 */
#include "buffers/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

// A sign must touch its digits, so "- 3" is 0. Values wrap at 16 bits: 65541 is 65536 + 5 and
// gives 5.
TEST(TextToInt16, FirstNonDigitEndsTheNumber) {
    struct Case {
        const char* text;
        int16_t value;
    } cases[] = {
        {"12abc", 12}, {"abc", 0},  {"", 0},          {"  7", 7},        {"-3", -3},   {"+4", 4},
        {"5 6", 5},    {"0x1A", 0}, {"32767", 32767}, {"32768", -32768}, {"65541", 5}, {"- 3", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(text_to_int16(c.text), c.value) << '"' << c.text << '"';
}

TEST(TextToInt32, KeepsTheTypedValueForRangeChecks) {
    EXPECT_EQ(text_to_int32("70000"), 70000);
    EXPECT_EQ(text_to_int32("99999999999999"), INT32_MAX);
    EXPECT_EQ(text_to_int32("-99999999999999"), INT32_MIN);
}

TEST(TextToReal, DecimalWithOptionalExponent) {
    struct Case {
        const char* text;
        float value;
    } cases[] = {
        {"1.5", 1.5f}, {"  -2.25", -2.25f}, {"1e2", 100.0f}, {"2.5E-1", 0.25f},
        {".5", 0.5f},  {"12abc", 12.0f},    {"abc", 0.0f},   {"", 0.0f},
        {"inf", 0.0f}, {"nan", 0.0f},       {"0x10", 0.0f},  {"3e", 3.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(text_to_real(c.text), c.value) << '"' << c.text << '"';
}

TEST(TextToReal, NarrowsToThirtyTwoBits) {
    EXPECT_EQ(text_to_real("0.1"), 0.1f);
    // 1e300 fits a double but not a float, so the narrowing gives infinity.
    EXPECT_EQ(text_to_real("1e300"), HUGE_VALF);
}

}  // namespace
