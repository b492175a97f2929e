#include "ops/segmentation/angular_radial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "hwy/targets.h"
#include "ops/contract.h"
#include "ops/segmentation/texture_reference.h"
#include "ops/test_matrix.h"

namespace {

using Floats = TestMatrix<float>;
constexpr int kL = 512;

class AngularRadialTest : public ::testing::Test {
  protected:
    void SetUp() override { set_operation_limits(1024, 1024, 15, 15, kL); }
    void TearDown() override {
        hwy::SetSupportedTargetsForTest(0);
        set_operation_limits(-1, -1, -1, -1, -1);
    }
    std::vector<float> radial = std::vector<float>(kL, -1.0f);
    std::vector<float> angular = std::vector<float>(kL, -1.0f);
};

Floats random_spectrum(int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(0.0f, 1000.0f);
    Floats s(n, n);
    s.generate([&](int, int) { return u(gen); });
    return s;
}

// Against the definition with the library's atan2, bit for bit: random
// values, so an element in another ring or sector, or added in another
// order, shows. Every sector count from 1 to 256 on small spectra, a few on
// large ones, for every vector instruction set the processor runs.
TEST_F(AngularRadialTest, MatchesTheDefinition) {
    struct Case {
        int n;
        std::vector<int> sectors;
    };
    std::vector<int> all;
    for (int c = 1; c <= 256; ++c) all.push_back(c);
    const Case cases[] = {{2, {1, 4}},     {4, {1, 2, 3, 4, 256}}, {16, all}, {66, {1, 5, 64, 255, 256}},
                          {512, {256, 7}}, {1024, {256}}};
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        for (const Case& k : cases)
            for (int c : k.sectors) {
                if (k.n >= 512 && target != hwy::SupportedAndGeneratedTargets()[0]) continue;
                Floats s = random_spectrum(k.n, unsigned(k.n + c)), want = s;
                std::vector<float> want_radial(kL, -2.0f), want_angular(kL, -2.0f);
                ASSERT_EQ(angular_radial_distribution(s.rows_ptr(), radial.data(), angular.data(),
                                                      int16_t(k.n), int16_t(k.n), int16_t(c)),
                          kOk);
                plain::angular_radial_distribution(want.rows_ptr(), want_radial.data(), want_angular.data(),
                                                   k.n, c);
                ASSERT_EQ(s, want) << "centred, N " << k.n;
                ASSERT_EQ(radial, want_radial) << hwy::TargetName(target) << " N " << k.n << " c " << c;
                ASSERT_EQ(angular, want_angular) << hwy::TargetName(target) << " N " << k.n << " c " << c;
            }
    }
    // One vector for both sums: the two additions of an element interleave.
    Floats s = random_spectrum(64, 3), want = s;
    std::vector<float> want_shared(kL);
    ASSERT_EQ(angular_radial_distribution(s.rows_ptr(), radial.data(), radial.data(), 64, 64, 32), kOk);
    plain::angular_radial_distribution(want.rows_ptr(), want_shared.data(), want_shared.data(), 64, 32);
    EXPECT_EQ(radial, want_shared);
}

// N = 4, c = 4, each element of the centred matrix a power of two so the
// sums tell which elements they hold.
TEST_F(AngularRadialTest, SmallSpectrumElements) {
    Floats s(4, 4);
    // Element (i, j) of the centred matrix sits at ((i + 2) % 4, (j + 2) % 4).
    auto at = [&](int i, int j) -> float& { return s[(i + 2) % 4][(j + 2) % 4]; };
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) at(i, j) = float(1 << (4 * i + j));
    ASSERT_EQ(angular_radial_distribution(s.rows_ptr(), radial.data(), angular.data(), 4, 4, 4), kOk);
    auto bit = [](int i, int j) { return float(1 << (4 * i + j)); };
    // Inside the circle (rho <= 1): the centre (2, 2) and its eight neighbours.
    EXPECT_EQ(radial[0], bit(2, 2));
    EXPECT_EQ(radial[1],
              bit(1, 1) + bit(1, 2) + bit(1, 3) + bit(2, 1) + bit(2, 3) + bit(3, 1) + bit(3, 2) + bit(3, 3));
    // (2, 3): dx = 1, theta = 3.14159, theta * k = 2.0010 -> sector 2;
    // (1, 2): dy = -1 -> 1; (3, 2): dy = 1 -> 3; (2, 1): on the negative
    // axis theta * k = 4.0020, one past the sectors -> sector 0. The
    // diagonals fall in the middle of the four sectors.
    EXPECT_EQ(angular[0], bit(1, 1) + bit(2, 1));
    EXPECT_EQ(angular[1], bit(1, 2) + bit(1, 3));
    EXPECT_EQ(angular[2], bit(2, 3) + bit(3, 3));
    EXPECT_EQ(angular[3], bit(3, 1) + bit(3, 2));
    for (int i = 4; i < kL; ++i) EXPECT_EQ(angular[i], 0.0f) << i;
    for (int i = 2; i < kL; ++i) EXPECT_EQ(radial[i], 0.0f) << i;
}

// A spectrum of ones counts the elements of each ring inside the circle;
// both vectors are cleared over their whole length, also beyond c and N/2.
TEST_F(AngularRadialTest, OnesCountTheRings) {
    const int n = 64;
    Floats s(n, n, 1.0f);
    ASSERT_EQ(angular_radial_distribution(s.rows_ptr(), radial.data(), angular.data(), n, n, 8), kOk);
    std::vector<int> ring(kL, 0);
    for (int dy = -32; dy < 32; ++dy)
        for (int dx = -32; dx < 32; ++dx) {
            const int rho = int(std::sqrt(double(dx * dx + dy * dy)));
            if (rho <= 31) ++ring[rho];
        }
    for (int i = 0; i < kL; ++i) EXPECT_EQ(radial[i], float(ring[i])) << i;
    float total = 0;
    for (int i = 0; i < kL; ++i) total += angular[i];
    EXPECT_EQ(total, float(std::accumulate(ring.begin(), ring.end(), 0) - 1));
    for (int i = 8; i < kL; ++i) EXPECT_EQ(angular[i], 0.0f) << i;
}

TEST_F(AngularRadialTest, RefusalsChangeNothing) {
    struct Case {
        bool null_matrix, null_radial, null_angular;
        int rows, cols, c;
        int16_t status;
    } cases[] = {
        {true, false, false, 8, 8, 4, kNullMatrix},
        {false, true, false, 8, 8, 4, kNullMatrix},
        {false, false, true, 8, 8, 4, kNullMatrix},
        {false, false, false, 256, 128, 4, kNotSquare},
        {false, false, false, 7, 7, 4, kNotPowerOfTwo},
        {false, false, false, 7, 7, 0, kNotPowerOfTwo},
        {false, false, false, 8, 8, 0, kValueOutsideSet},
        {false, false, false, 8, 8, -3, kValueOutsideSet},
        {false, false, false, 8, 8, 257, kValueOutsideSet},
        {false, false, false, 1026, 1026, 4, kValueOutsideSet},  // N/2 = 513 > L
        {false, false, false, -2, -2, 4, kValueOutsideSet},
    };
    for (const Case& k : cases) {
        Floats s = random_spectrum(std::max(8, std::max(k.rows, k.cols)), 7);
        const Floats before = s;
        std::vector<float> r(kL, -1.0f), a(kL, -1.0f);
        EXPECT_EQ(angular_radial_distribution(
                      k.null_matrix ? nullptr : s.rows_ptr(), k.null_radial ? nullptr : r.data(),
                      k.null_angular ? nullptr : a.data(), int16_t(k.rows), int16_t(k.cols), int16_t(k.c)),
                  k.status)
            << k.rows << " " << k.cols << " " << k.c;
        EXPECT_EQ(s, before);
        EXPECT_EQ(r, std::vector<float>(kL, -1.0f));
        EXPECT_EQ(a, std::vector<float>(kL, -1.0f));
    }
    // Sectors up to the vector length only.
    set_operation_limits(1024, 1024, 15, 15, 256);
    Floats s = random_spectrum(8, 1);
    EXPECT_EQ(angular_radial_distribution(s.rows_ptr(), radial.data(), angular.data(), 8, 8, 256), kOk);
    set_operation_limits(1024, 1024, 15, 15, 255);
    EXPECT_EQ(angular_radial_distribution(s.rows_ptr(), radial.data(), angular.data(), 8, 8, 256),
              kValueOutsideSet);
}

}  // namespace
