/*
 * Checks the shape measures twice over: against plain loops that follow the same formulas on
 * random images, and against small figures whose answers can be worked by hand. The random test
 * repeats its cases for each vector target the machine can run, so every dispatched pass meets the
 * same images. Thin wrappers fill the outputs with -7 before a call, which lets the refusal tests
 * see that nothing was written. The operation limits are shared global state and must fit an image
 * before a region of it is measured.
 */
#include "ops/structure/moments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "hwy/targets.h"
#include "ops/contract.h"
#include "ops/test_matrix.h"

namespace {

using Image = TestMatrix<uint8_t>;

// The measuring functions get row pointers without a size, so a region is judged by the limits set
// here. A test with larger images sets its own limits before its calls.
class MomentsTest : public ::testing::Test {
  protected:
    void SetUp() override { set_operation_limits(96, 80, 15, 15, 256); }
    void TearDown() override { set_operation_limits(-1, -1, -1, -1, -1); }
};

// Half open: rows r0 .. r1 - 1 and columns c0 .. c1 - 1, so {10, 10, 11, 70} is one row of 60
// pixels.
struct Region {
    int r0, c0, r1, c1;
};

// ---- The procedures as written (64-bit and double sums), kept as references

struct Characteristics {
    float area, x, y, orientation, mass;
};

// Two passes: the first finds the centre, the second sums the deviations from it. The tested
// function makes one pass and shifts raw sums instead, so the two agree only if that algebra
// holds.
Characteristics find_reference(uint8_t** m, int t, const Region& g) {
    int64_t n = 0, mass = 0, sx = 0, sy = 0;
    for (int i = g.r0; i < g.r1; ++i)
        for (int j = g.c0; j < g.c1; ++j)
            if (m[i][j] > t) {
                ++n;
                mass += m[i][j];
                sx += j;
                sy += i;
            }
    if (n == 0) return {0, 0, 0, 0, 0};
    // Integer division drops the fraction: columns 30 .. 39 sum to 345, and 345 / 10 gives 34.
    const int64_t cx = sx / n, cy = sy / n;
    double mu20 = 0, mu02 = 0, mu11 = 0;
    for (int i = g.r0; i < g.r1; ++i)
        for (int j = g.c0; j < g.c1; ++j)
            if (m[i][j] > t) {
                // Deviations from a truncated centre are whole numbers, so these double sums stay
                // exact below 2^53 and the results can be compared for equality.
                const int64_t dx = j - cx, dy = i - cy;
                mu20 += double(dx * dx);
                mu02 += double(dy * dy);
                mu11 += double(dx * dy);
            }
    const double pi = 4.0 * std::atan(1.0);
    // Same order of operations as in the tested function; another order could round differently
    // and break the exact comparison.
    return {float(n), float(cx), float(cy), float(0.5 * std::atan2(2 * mu11, mu20 - mu02) / pi * 180.0),
            float(mass)};
}

// The central moment and the sum of the terms' magnitudes (its scale).
std::pair<double, double> central_reference(uint8_t** m, int p, int q, const Region& g, double xc,
                                            double yc) {
    // Terms of opposite sign may cancel to nearly nothing, so the error is measured against the
    // sum of magnitudes, not the result.
    double sum = 0, scale = 0;
    for (int i = g.r0; i < g.r1; ++i)
        for (int j = g.c0; j < g.c1; ++j) {
            if (m[i][j] != 1) continue;
            double term = 1.0;
            for (int k = 0; k < p; ++k) term *= j - xc;
            for (int k = 0; k < q; ++k) term *= i - yc;
            sum += term;
            scale += std::fabs(term);
        }
    return {sum, scale};
}

// Raw moments about (0, 0) give the area and centre; a further scan for each second moment then
// uses the fractional centre, unlike the truncated one above.
std::vector<double> features_reference(uint8_t** m, const Region& g) {
    auto mu = [&](int p, int q, double xc, double yc) { return central_reference(m, p, q, g, xc, yc).first; };
    const double m00 = mu(0, 0, 0, 0);
    // Without this the centre would be 0 / 0.
    if (m00 == 0) return std::vector<double>(7, 0.0);
    const double x = mu(1, 0, 0, 0) / m00, y = mu(0, 1, 0, 0) / m00;
    const double mu11 = mu(1, 1, x, y), mu20 = mu(2, 0, x, y), mu02 = mu(0, 2, x, y);
    const double th = mu11 == 0 && mu02 - mu20 == 0 ? 0 : 0.5 * std::atan2(2 * mu11, mu20 - mu02);
    const double a =
        mu02 * std::cos(th) * std::cos(th) + mu20 * std::sin(th) * std::sin(th) - mu11 * std::sin(2 * th);
    const double b =
        mu02 * std::sin(th) * std::sin(th) + mu20 * std::cos(th) * std::cos(th) + mu11 * std::cos(2 * th);
    return {m00,
            x,
            y,
            th,
            b > 0 && a > 0 ? std::sqrt(a / b) : 0.0,
            ((mu02 - mu20) * (mu02 - mu20) + 4 * mu11) / m00,
            mu20 + mu02};
}

Characteristics find(uint8_t** m, int t, const Region& g, int16_t* status = nullptr) {
    // A call that is refused must leave these values in place.
    Characteristics c{-7, -7, -7, -7, -7};
    const int16_t s = image_find_characteristics(m, int16_t(t), &c.area, &c.x, &c.y, &c.orientation, &c.mass,
                                                 int16_t(g.r0), int16_t(g.c0), int16_t(g.r1), int16_t(g.c1));
    if (status) *status = s;
    return c;
}

std::vector<float> features(uint8_t** m, const Region& g, int16_t* status = nullptr) {
    std::vector<float> f(7, -7.0f);
    const int16_t s = image_moment_features(m, int16_t(g.r0), int16_t(g.c0), int16_t(g.r1), int16_t(g.c1),
                                            &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6]);
    if (status) *status = s;
    return f;
}

// Exact equality is meant: both sides narrow the same whole-number sums to float.
void expect_same(const Characteristics& a, const Characteristics& b, const char* what) {
    EXPECT_EQ(a.area, b.area) << what;
    EXPECT_EQ(a.x, b.x) << what;
    EXPECT_EQ(a.y, b.y) << what;
    EXPECT_EQ(a.orientation, b.orientation) << what;
    EXPECT_EQ(a.mass, b.mass) << what;
}

// The tolerance is relative above 1 and absolute below it, wide enough for the narrowing to float.
void expect_features(const std::vector<float>& got, const std::vector<double>& want, const char* what) {
    for (int k = 0; k < 7; ++k)
        EXPECT_NEAR(got[k], want[k], 1e-6 * std::max(1.0, std::fabs(want[k]))) << what << " feature " << k;
}

Image random_object(int rows, int cols, unsigned seed) {
    std::mt19937 rng(seed);
    Image m(rows, cols);
    // An ellipse-like blob of 1s, some noise and other values.
    const double cy = rows * 0.4, cx = cols * 0.55, ay = rows * 0.3, ax = cols * 0.2, k = 0.6;
    // One pixel in 16 gets an arbitrary byte and another one in 16 is set to 1 wherever it lies;
    // the rest follow the ellipse. The k u v term tilts it, so that mu11 does not vanish.
    m.generate([&](int r, int c) {
        const double u = (c - cx) / ax, v = (r - cy) / ay;
        const unsigned noise = rng() % 16;
        if (noise == 0) return unsigned(rng() % 256);
        return u * u + v * v + k * u * v <= 1.0 ? 1u : noise == 1 ? 1u : 0u;
    });
    return m;
}

// Widths 80 and 77 give one word of 64 columns and a remainder; 33 and 60 are below a word, so the
// central moment takes its plain loop alone.
const Region kRegions[] = {{0, 0, 96, 80}, {7, 3, 60, 80}, {40, 0, 96, 33}, {10, 10, 11, 70}};

TEST_F(MomentsTest, SameAsTheProceduresOnRandomObjects) {
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
        // Makes dynamic dispatch pick this one target until the next call.
        hwy::SetSupportedTargetsForTest(target);
        SCOPED_TRACE(hwy::TargetName(target));
        // Small regions touching each border, and a larger image: rows of several
        // vector blocks, words of 64 object pixels, more than 255 rows.
        struct Case {
            int rows, cols;
            Region g;
        };
        std::vector<Case> cases;
        for (const Region& g : kRegions) cases.push_back({96, 80, g});
        // 300 rows make the byte counters spill into the totals after 255 rows and again after the
        // last 45.
        cases.push_back({300, 260, {0, 0, 300, 260}});
        cases.push_back({300, 260, {1, 7, 299, 250}});
        // Restarts for each target, so all of them see the same images.
        unsigned seed = 3;
        for (const auto& [rows, cols, g] : cases) {
            // Must come before the calls: under the fixture's 96 x 80 a region of 300 rows would
            // be refused.
            set_operation_limits(int16_t(rows), int16_t(cols), 15, 15, 256);
            Image img = random_object(rows, cols, seed++);
            // The edges of the threshold: -5 takes every pixel, 254 only those of value 255, and
            // 255 none.
            for (int t : {-5, 0, 1, 100, 254, 255})
                expect_same(find(img.rows_ptr(), t, g), find_reference(img.rows_ptr(), t, g), "find");
            expect_features(features(img.rows_ptr(), g), features_reference(img.rows_ptr(), g), "features");
            const std::vector<double> f = features_reference(img.rows_ptr(), g);
            for (int p = 0; p <= 5; ++p)
                for (int q : {0, 1, 2, 5}) {
                    // The centroid, where first-order terms cancel; the origin; and a fractional
                    // centre left of the image, where all column factors are positive.
                    for (auto [xc, yc] :
                         {std::pair{f[1], f[2]}, std::pair{0.0, 0.0}, std::pair{-3.25, 100.5}}) {
                        const auto [want, scale] = central_reference(img.rows_ptr(), p, q, g, xc, yc);
                        const double got =
                            image_central_moment(img.rows_ptr(), int16_t(p), int16_t(q), int16_t(g.r0),
                                                 int16_t(g.c0), int16_t(g.r1), int16_t(g.c1), xc, yc);
                        EXPECT_NEAR(got, want, 1e-9 * std::max(1.0, scale))
                            << p << " " << q << " about " << xc << "," << yc;
                    }
                }
        }
    }
    // Zero lifts the restriction, so later tests dispatch normally again.
    hwy::SetSupportedTargetsForTest(0);
}

TEST_F(MomentsTest, SmallObjects) {
    Image img(96, 80);
    // A 3 x 3 block of 200 at row 10, column 20, threshold 100.
    for (int r = 10; r < 13; ++r)
        for (int c = 20; c < 23; ++c) img[r][c] = 200;
    const Characteristics c = find(img.rows_ptr(), 100, {0, 0, 96, 80});
    // mu20 = mu02 = 6 and mu11 = 0, so the angle is atan2(0, 0) = 0; the mass is 9 * 200.
    expect_same(c, {9, 21, 11, 0, 1800}, "block");

    // A diagonal x = y of 1s lies at 45 degrees.
    Image diag(96, 80);
    for (int k = 5; k < 45; ++k) diag[k][k] = 1;
    // The centre 24.5 is truncated to 24 both ways, so dx = dy still holds for each pixel: atan2(2
    // mu11, 0) is 90 degrees, and half of it 45.
    EXPECT_FLOAT_EQ(find(diag.rows_ptr(), 0, {0, 0, 96, 80}).orientation, 45.0f);
    const std::vector<float> fd = features(diag.rows_ptr(), {0, 0, 96, 80});
    EXPECT_FLOAT_EQ(fd[3], float(M_PI / 4));
    EXPECT_EQ(fd[4], 0.0f);  // A is 0 but for rounding: no square root of a negative

    // A bar of 1 row x 10 columns: theta 0, spread = mu20 = 82.5, mu02 = 0.
    Image bar(96, 80);
    for (int c = 30; c < 40; ++c) bar[50][c] = 1;
    const std::vector<float> f = features(bar.rows_ptr(), {0, 0, 96, 80});
    // In integers n sum x^2 - (sum x)^2 = 119850 - 119025 = 825, and 825 / 10 is exactly 82.5,
    // hence the exact comparison.
    EXPECT_EQ(f, (std::vector<float>{10, 34.5f, 50, 0, 0, 82.5f * 82.5f / 10, 82.5f}));
    EXPECT_NEAR(image_central_moment(bar.rows_ptr(), 1, 0, 0, 0, 96, 80, 34.5, 50), 0.0, 1e-12);
    EXPECT_EQ(image_central_moment(bar.rows_ptr(), 0, 0, 0, 0, 96, 80, 34.5, 50), 10.0);
    EXPECT_EQ(image_central_moment(bar.rows_ptr(), 2, 0, 0, 0, 96, 80, 34.5, 50), 82.5);

    // One pixel: 0 / 0 nowhere.
    Image one(96, 80);
    // Row 3, column 4 must come out as x = 4, y = 3, which would show swapped axes.
    one[3][4] = 1;
    EXPECT_EQ(features(one.rows_ptr(), {0, 0, 96, 80}), (std::vector<float>{1, 4, 3, 0, 0, 0, 0}));

    // No pixel: zeros everywhere.
    Image none(96, 80, 7);
    // The threshold is strict: pixels of value 7 are not above 7.
    expect_same(find(none.rows_ptr(), 7, {0, 0, 96, 80}), {0, 0, 0, 0, 0}, "none");
    EXPECT_EQ(features(none.rows_ptr(), {0, 0, 96, 80}), std::vector<float>(7, 0.0f));
    // A region without rows is accepted and gives zeros, not a refusal.
    EXPECT_EQ(features(none.rows_ptr(), {5, 5, 5, 9}), std::vector<float>(7, 0.0f));
    EXPECT_EQ(image_central_moment(none.rows_ptr(), 2, 2, 0, 0, 96, 80, 1, 1), 0.0);
}

TEST_F(MomentsTest, Refusals) {
    Image img(96, 80, 1);
    float v = 0;
    int16_t s = 0;
    const Characteristics untouched{-7, -7, -7, -7, -7};
    expect_same(find(nullptr, 0, {0, 0, 96, 80}, &s), untouched, "null");
    EXPECT_EQ(s, kNullMatrix);
    expect_same(find(img.rows_ptr(), 0, {0, 0, 97, 80}, &s), untouched, "region");
    EXPECT_EQ(s, kBadRegion);
    EXPECT_EQ(features(nullptr, {0, 0, 96, 80}, &s), std::vector<float>(7, -7.0f));
    EXPECT_EQ(s, kNullMatrix);
    // Here the end column lies before the start column.
    EXPECT_EQ(features(img.rows_ptr(), {0, 5, 96, 4}, &s), std::vector<float>(7, -7.0f));
    EXPECT_EQ(s, kBadRegion);
    // One variable can serve all the outputs, as the null is found before anything is written.
    EXPECT_EQ(image_find_characteristics(img.rows_ptr(), 0, &v, &v, nullptr, &v, &v, 0, 0, 96, 80),
              kNullTable);
    EXPECT_EQ(image_moment_features(img.rows_ptr(), 0, 0, 96, 80, &v, &v, &v, &v, &v, &v, nullptr),
              kNullTable);
    EXPECT_EQ(image_central_moment(nullptr, 1, 1, 0, 0, 96, 80, 0, 0), -1.0);
    EXPECT_EQ(image_central_moment(img.rows_ptr(), 1, 1, -1, 0, 96, 80, 0, 0), -21.0);
}

TEST_F(MomentsTest, LargeObjectsKeepEveryUnit) {
    // 2048 x 2048 of 1s: the sum of the columns is past 2^32.
    set_operation_limits(2048, 2048, 15, 15, 256);
    // The squared columns sum to 5859767746560, and n times that is past 2^64, so the centred
    // moments need 128-bit products.
    Image full(2048, 2048, 1);
    // About the truncated centre (1023, 1023) mu11 = 1024 * 1024 and mu20 = mu02: 45 degrees.
    expect_same(find(full.rows_ptr(), 0, {0, 0, 2048, 2048}), {4194304.0f, 1023, 1023, 45, 4194304.0f},
                "full");
    // n consecutive columns have second moment n (n^2 - 1) / 12 about their middle; the n rows
    // multiply it by n once more.
    const double side = 2048, mu20 = side * side * (side * side - 1) / 12;
    const std::vector<float> f = features(full.rows_ptr(), {0, 0, 2048, 2048});
    EXPECT_EQ(f, (std::vector<float>{4194304.0f, 1023.5f, 1023.5f, 0, 1, 0, float(2 * mu20)}));

    // A disc of radius 400 about (512, 512) in 1024 x 1024: its centre exactly.
    set_operation_limits(1024, 1024, 15, 15, 256);
    Image disc(1024, 1024);
    disc.generate([](int r, int c) { return (r - 512) * (r - 512) + (c - 512) * (c - 512) <= 400 * 400; });
    const std::vector<float> d = features(disc.rows_ptr(), {0, 0, 1024, 1024});
    EXPECT_EQ(d[1], 512.0f);
    EXPECT_EQ(d[2], 512.0f);
    EXPECT_EQ(d[3], 0.0f);  // mu11 = 0 and mu20 = mu02 by symmetry, exactly
    EXPECT_EQ(d[4], 1.0f);
    // The image holds only 0 and 1, so threshold 0 selects the same pixels, and truncation leaves
    // the whole-number centre alone.
    const Characteristics c = find(disc.rows_ptr(), 0, {0, 0, 1024, 1024});
    EXPECT_EQ(c.x, 512.0f);
    EXPECT_EQ(c.y, 512.0f);
    EXPECT_EQ(c.area, d[0]);
}

}  // namespace
