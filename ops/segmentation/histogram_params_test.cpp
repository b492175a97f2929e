/*
 * Checks the histogram statistics against hand-computed values, then the entropy cutoff, the
 * single-precision rounding and the dependence on the configured vector length. The fixture sets
 * that length before each test, and the histograms are built to match it.
 */
#include "ops/segmentation/histogram_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ops/limits.h"

namespace {

class HistogramParamsTest : public ::testing::Test {
  protected:
    // The last argument, 512, equals the size of the vectors built below; a larger length would
    // make the routines read past their end.
    void SetUp() override { set_operation_limits(256, 256, 15, 15, 512); }
    void TearDown() override { set_operation_limits(-1, -1, -1, -1, -1); }
};

std::vector<float> histogram(std::initializer_list<std::pair<int, float>> bins) {
    std::vector<float> p(512, 0.0f);
    for (auto [level, value] : bins) p[level] = value;
    return p;
}

TEST_F(HistogramParamsTest, KnownHistograms) {
    std::vector<float> uniform(512, 0.0f);
    // For 256 equal levels the variance is (256^2 - 1) / 12 = 5461.25 and the entropy is ln 256 =
    // 5.545177.
    for (int i = 0; i < 256; ++i) uniform[i] = 1.0f / 256.0f;
    struct Case {
        const char* what;
        std::vector<float> p;
        float mean, variance, skewness, kurtosis, entropy;
    } cases[] = {
        {"one level", histogram({{77, 1.0f}}), 77.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {"one level at 0", histogram({{0, 1.0f}}), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {"levels 0 and 2", histogram({{0, 0.5f}, {2, 0.5f}}), 1.0f, 1.0f, 0.0f, -2.0f, 0.693147f},
        {"uniform over 256", uniform, 127.5f, 5461.25f, 0.0f, -1.2000366f, 5.545177f},
        // p(0) = 0.75, p(4) = 0.25: m = 1, v = 3, third moment 0.75 * -1 + 0.25 * 27 = 6.
        {"skewed pair", histogram({{0, 0.75f}, {4, 0.25f}}), 1.0f, 3.0f, float(6.0 / std::pow(3.0, 1.5)),
         (0.75f * 1.0f + 0.25f * 81.0f) / 9.0f - 3.0f, 0.562335f},
    };
    for (const Case& k : cases) {
        EXPECT_FLOAT_EQ(histogram_mean(k.p.data()), k.mean) << k.what;
        EXPECT_FLOAT_EQ(histogram_variance(k.p.data()), k.variance) << k.what;
        // Some expected values are 0, where a relative comparison would allow almost no rounding
        // error, so the tolerance is absolute.
        EXPECT_NEAR(histogram_skewness(k.p.data()), k.skewness, 1e-5) << k.what;
        EXPECT_NEAR(histogram_kurtosis(k.p.data()), k.kurtosis, 1e-5) << k.what;
        EXPECT_NEAR(histogram_entropy(k.p.data()), k.entropy, 1e-5) << k.what;
    }
}

TEST_F(HistogramParamsTest, EntropySkipsEntriesAtTheThreshold) {
    const float at = 0.00001f;
    const float above = 0.00002f;
    // The cutoff is strict and both sides are the same float, so this entry is skipped and the sum
    // stays 0.
    EXPECT_EQ(histogram_entropy(histogram({{5, at}}).data()), 0.0f);
    EXPECT_FLOAT_EQ(histogram_entropy(histogram({{5, above}}).data()), -above * std::log(above));
}

// The sums are single precision: a mean over many small bins rounds after
// every addition.
TEST_F(HistogramParamsTest, MeanIsASinglePrecisionRunningSum) {
    std::vector<float> p(512, 0.0f);
    for (int i = 0; i < 512; ++i) p[i] = 1.0f / 3.0f / float(i + 1);
    float m = 0.0f;
    double exact = 0.0;
    // The float sum repeats the routine's order and rounding, so equality can be exact; the double
    // sum shows that the rounding changes the result.
    for (int i = 0; i < 512; ++i) m += float(i) * p[i], exact += double(i) * p[i];
    EXPECT_EQ(histogram_mean(p.data()), m);
    EXPECT_NE(histogram_mean(p.data()), float(exact));
}

TEST_F(HistogramParamsTest, BinsBeyond256Count) {
    EXPECT_FLOAT_EQ(histogram_mean(histogram({{300, 1.0f}}).data()), 300.0f);
    // With the length cut to 256 the loop stops at level 255, so the entry at 300 no longer counts
    // and the mean drops to 0.
    set_operation_limits(256, 256, 15, 15, 256);
    EXPECT_FLOAT_EQ(histogram_mean(histogram({{300, 1.0f}}).data()), 0.0f);
}

}  // namespace
