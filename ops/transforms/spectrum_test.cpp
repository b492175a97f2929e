/*
 * Checks the log display and the padded convolution and correlation against answers found without
 * them. The display tests place a few known magnitudes and predict each pixel, including the swap
 * of quadrants and the log scale. Convolution and correlation are compared with direct sums in
 * double precision, then with cases whose result is known in closed form: impulses, a constant and
 * a shifted pattern. Outputs start from a marker value where the tests must tell untouched cells
 * from written ones. The fixture sets the shared operation limits before each test.
 */
#include "ops/transforms/spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ops/contract.h"
#include "ops/test_matrix.h"
#include "ops/transforms/fft.h"

namespace {

using Mat = TestMatrix<float>;
using Img = TestMatrix<uint8_t>;

class Spectrum : public ::testing::Test {
  protected:
    void SetUp() override { set_operation_limits(256, 256, 15, 15, 512); }
};

TEST_F(Spectrum, ConstantImageLightsOnlyTheCentre) {
    Mat re(256, 256, 10.0f), im(256, 256);
    ASSERT_EQ(fft2d(re.rows_ptr(), im.rows_ptr(), re.rows_ptr(), im.rows_ptr(), 0, 0, 0, 0, 0, 256, 256),
              kOk);
    // The forward transform is unscaled: 256 * 256 * 10 = 655360.
    EXPECT_FLOAT_EQ(re.at(0, 0), 655360.0f);
    Img dst(256, 256, 77);
    ASSERT_EQ(spectrum_log_display(re.rows_ptr(), im.rows_ptr(), dst.rows_ptr(), 0, 0, 0, 0, 256, 256), kOk);
    Img want(256, 256);
    // The maximum gives 255 + 0.5, cut to 255. The scale is 255 / ln(655361), about 19.04, so a
    // rounding residue elsewhere still shows as 0 while its magnitude stays below about 0.026.
    want.at(128, 128) = 255;
    EXPECT_EQ(dst, want);
}

TEST_F(Spectrum, ZeroFrequencyLandsAtTheMiddleOfTheOutput) {
    Mat re(16, 16), im(16, 16);
    re.at(1, 2) = 1.0f;  // block rows 1..4, columns 2..9: its (0, 0)
    Img dst(16, 16);
    ASSERT_EQ(spectrum_log_display(re.rows_ptr(), im.rows_ptr(), dst.rows_ptr(), 5, 3, 1, 2, 5, 10), kOk);
    Img want(16, 16);
    // The block is 4 x 8, so its zero frequency moves by (2, 4) from the output corner (5, 3), to
    // (7, 7).
    want.at(5 + 2, 3 + 4) = 255;
    EXPECT_EQ(dst, want);
}

// ln(0 + 1) is 0 and cannot be divided by, so the routine takes a scale of 0; each pixel is then
// the integer part of 0.5, which must replace the 9.
TEST_F(Spectrum, ZeroTransformShowsAsZero) {
    Mat re(8, 8), im(8, 8);
    Img dst(8, 8, 9);
    ASSERT_EQ(spectrum_log_display(re.rows_ptr(), im.rows_ptr(), dst.rows_ptr(), 0, 0, 0, 0, 8, 8), kOk);
    EXPECT_EQ(dst, Img(8, 8));
}

// The block at (r0, c0) lands at (dr, dc) with its quadrants swapped, also for
// an odd side (where the zero frequency lands one past the middle); the largest magnitude gives 255 and the
// rest follow the log scale.
TEST_F(Spectrum, QuadrantsSwapIntoTheOutputBlock) {
    Mat re(16, 16), im(16, 16);
    // Block rows 2..4, columns 5..8 (3 x 4): zero frequency at (2, 5).
    re.at(2, 5) = 3.0f;
    im.at(2, 5) = 4.0f;  // |F| = 5, the maximum
    re.at(4, 8) = 1.0f;  // block (2, 3)
    Img dst(16, 16, 200);
    ASSERT_EQ(spectrum_log_display(re.rows_ptr(), im.rows_ptr(), dst.rows_ptr(), 10, 1, 2, 5, 5, 9), kOk);
    // Rounded to float as the routine does, so that the cut to an integer falls the same way:
    // 142.32 * ln 2 + 0.5 is about 99.15, giving 99.
    const float scale = float(255.0 / std::log(6.0));
    const int one = int(double(scale) * std::log(2.0) + 0.5);
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) {
            int want = 200;
            // Only the 3 x 4 output block may change; the 200 around it must survive.
            if (i >= 10 && i < 13 && j >= 1 && j < 5) want = 0;
            // Output (i, j) shows block ((i + 1) mod 3, (j + 2) mod 4).
            if (i == 10 + 2 && j == 1 + 2) want = 255;
            // Block (2, 3) is shown where (i + 1) mod 3 = 2 and (j + 2) mod 4 = 3, that is at i =
            // 1, j = 1 of the output block.
            if (i == 10 + 1 && j == 1 + 1) want = one;
            EXPECT_EQ(int(dst.at(i, j)), want) << i << "," << j;
        }
}

// One set of arguments can have two outcomes, because the display writes R x C cells at (dr, dc)
// while convolution and correlation write 2R x 2C and need sides that are powers of two.
struct PaddedStatus {
    const char* name;
    int dr, dc, r0, c0, r1, c1;
    int16_t spectrum, padded;  // expected from the spectrum and from convolve/correlate
};

TEST_F(Spectrum, Statuses) {
    // With a frame of 16, a block of 4 rows at dr = 9 ends at 13 for the display but at 17 once
    // doubled; at dr = 8 the doubled block ends exactly at 16 and is accepted. The empty block
    // passes the region check and gives the display nothing to draw, but 0 is no transform size.
    set_operation_limits(16, 16, 15, 15, 512);
    const PaddedStatus cases[] = {
        {"whole quarter", 0, 0, 0, 0, 8, 8, kOk, kOk},
        {"negative c0", 0, 0, 0, -1, 4, 4, kBadRegion, kBadRegion},
        {"r1 past Y", 0, 0, 0, 0, 17, 4, kBadRegion, kBadRegion},
        {"negative dc", 0, -1, 0, 0, 4, 4, kBlockOutsideFrame, kBlockOutsideFrame},
        {"double block past Y", 9, 0, 0, 0, 4, 4, kOk, kBlockOutsideFrame},
        {"double block reaches Y", 8, 8, 0, 0, 4, 4, kOk, kOk},
        {"block past X", 0, 13, 0, 0, 4, 4, kBlockOutsideFrame, kBlockOutsideFrame},
        {"side 3", 0, 0, 0, 0, 3, 4, kOk, kNotPowerOfTwo},
        {"empty", 0, 0, 2, 2, 2, 2, kOk, kNotPowerOfTwo},
    };
    for (const auto& k : cases) {
        Mat a = random_levels<float>(16, 16, 1), b = random_levels<float>(16, 16, 2), out(16, 16, -1.0f);
        Img dst(16, 16, 3);
        EXPECT_EQ(
            spectrum_log_display(a.rows_ptr(), b.rows_ptr(), dst.rows_ptr(), int16_t(k.dr), int16_t(k.dc),
                                 int16_t(k.r0), int16_t(k.c0), int16_t(k.r1), int16_t(k.c1)),
            k.spectrum)
            << k.name;
        if (k.spectrum) {
            EXPECT_EQ(dst, Img(16, 16, 3)) << k.name;
        }
        for (auto f : {&fft_convolve, &fft_correlate}) {
            EXPECT_EQ(f(a.rows_ptr(), b.rows_ptr(), out.rows_ptr(), int16_t(k.dr), int16_t(k.dc),
                        int16_t(k.r0), int16_t(k.c0), int16_t(k.r1), int16_t(k.c1)),
                      k.padded)
                << k.name;
            // Both routines share this matrix and the expected status, so after a refusal by
            // either one it must still hold only -1.
            if (k.padded) {
                EXPECT_EQ(out, Mat(16, 16, -1.0f)) << k.name;
            }
        }
    }
    Mat m(16, 16);
    Img dst(16, 16);
    EXPECT_EQ(spectrum_log_display(m.rows_ptr(), nullptr, dst.rows_ptr(), 0, 0, 0, 0, 4, 4), kNullMatrix);
    EXPECT_EQ(spectrum_log_display(m.rows_ptr(), m.rows_ptr(), nullptr, 0, 0, 0, 0, 4, 4), kNullMatrix);
    // The region is bad as well (r0 = -3), which shows that the null check comes first.
    EXPECT_EQ(fft_convolve(m.rows_ptr(), nullptr, m.rows_ptr(), 0, 0, -3, 0, 4, 4), kNullMatrix);
    EXPECT_EQ(fft_correlate(nullptr, m.rows_ptr(), m.rows_ptr(), 0, 0, 0, 0, 4, 4), kNullMatrix);
    EXPECT_EQ(fft_correlate(m.rows_ptr(), m.rows_ptr(), nullptr, 0, 0, 0, 0, 4, 4), kNullMatrix);
}

// Direct sums in double precision, lags wrapped into 2R x 2C.
Mat direct_convolution(const Mat& a, const Mat& b, int r0, int c0, int rows, int cols) {
    Mat out(2 * rows, 2 * cols);
    for (int k = 0; k < 2 * rows; ++k)
        for (int l = 0; l < 2 * cols; ++l) {
            double s = 0;
            for (int m = 0; m < rows; ++m)
                for (int n = 0; n < cols; ++n) {
                    // Elements outside the block count as 0, as the zero padding makes them. For k
                    // = 2 * rows - 1, i is at least rows for every m, so the last row is 0, and
                    // likewise the last column.
                    const int i = k - m, j = l - n;
                    if (i >= 0 && i < rows && j >= 0 && j < cols)
                        s += double(a.at(r0 + m, c0 + n)) * b.at(r0 + i, c0 + j);
                }
            out.at(k, l) = float(s);
        }
    return out;
}

Mat direct_correlation(const Mat& a, const Mat& b, int r0, int c0, int rows, int cols) {
    Mat out(2 * rows, 2 * cols);
    for (int k = 0; k < 2 * rows; ++k)
        for (int l = 0; l < 2 * cols; ++l) {
            // The upper half of the indexes holds the negative lags: with 8 rows, k = 15 is lag
            // -1, and k = 8 is lag -8, where nothing overlaps and the sum is 0.
            const int lk = k < rows ? k : k - 2 * rows, ll = l < cols ? l : l - 2 * cols;
            double s = 0;
            for (int m = 0; m < rows; ++m)
                for (int n = 0; n < cols; ++n) {
                    const int i = m + lk, j = n + ll;
                    if (i >= 0 && i < rows && j >= 0 && j < cols)
                        s += double(a.at(r0 + i, c0 + j)) * b.at(r0 + m, c0 + n);
                }
            // Divided by the full block size whatever the overlap, which is what makes the
            // estimate biased.
            out.at(k, l) = float(s / (rows * cols));
        }
    return out;
}

// Compares want with the part of got that starts at (dr, dc). A failed ASSERT returns from this
// function only, so the calling test goes on to its next check.
void expect_block_near(const Mat& got, int dr, int dc, const Mat& want, float tol, const char* what) {
    for (int i = 0; i < want.rows; ++i)
        for (int j = 0; j < want.cols; ++j)
            ASSERT_NEAR(got.at(dr + i, dc + j), want.at(i, j), tol) << what << " at " << i << "," << j;
}

TEST_F(Spectrum, AgreesWithDirectSums) {
    // Sides of 1 are the smallest allowed and still double to a transform of 2; the largest shape,
    // 16 x 4, fills 32 x 8 cells from (5, 7), well inside the 64 x 64 frame.
    const int shapes[][2] = {{1, 1}, {1, 4}, {4, 1}, {2, 8}, {8, 8}, {16, 4}};
    unsigned seed = 20;
    for (auto& s : shapes) {
        const int rows = s[0], cols = s[1];
        Mat a = random_levels<float>(64, 64, seed++), b = random_levels<float>(64, 64, seed++);
        // Bounds a convolution sum of rows * cols products of levels up to 255. Correlation
        // divides by rows * cols, so its bound below is 255 * 255 = 65025 for every shape.
        const float top = 255.0f * 255.0f * float(rows * cols);
        Mat out(64, 64, -1.0f);
        ASSERT_EQ(fft_convolve(a.rows_ptr(), b.rows_ptr(), out.rows_ptr(), 5, 7, 3, 2, int16_t(3 + rows),
                               int16_t(2 + cols)),
                  kOk);
        expect_block_near(out, 5, 7, direct_convolution(a, b, 3, 2, rows, cols), 1e-5f * top, "convolution");
        // The cells just above and just left of the output corner (5, 7) must keep the marker.
        EXPECT_EQ(out.at(4, 7), -1.0f);
        EXPECT_EQ(out.at(5, 6), -1.0f);

        ASSERT_EQ(fft_correlate(a.rows_ptr(), b.rows_ptr(), out.rows_ptr(), 5, 7, 3, 2, int16_t(3 + rows),
                                int16_t(2 + cols)),
                  kOk);
        expect_block_near(out, 5, 7, direct_correlation(a, b, 3, 2, rows, cols), 1e-5f * 65025.0f, "cross");
        // The same matrix twice takes the auto-correlation branch, which squares one spectrum
        // instead of transforming a second block.
        ASSERT_EQ(fft_correlate(a.rows_ptr(), a.rows_ptr(), out.rows_ptr(), 5, 7, 3, 2, int16_t(3 + rows),
                                int16_t(2 + cols)),
                  kOk);
        expect_block_near(out, 5, 7, direct_correlation(a, a, 3, 2, rows, cols), 1e-5f * 65025.0f, "auto");
    }
}

TEST_F(Spectrum, ConvolvingWithAnImpulseCopiesOrShifts) {
    const int rows = 8, cols = 16;
    Mat a = random_levels<float>(rows, cols, 4);
    struct {
        int i, j;
    } impulses[] = {{0, 0}, {1, 2}, {7, 15}};
    // The impulse at (7, 15) is the farthest shift: the copy of a then fills rows 7..14 and
    // columns 15..30, and the last row and column stay 0.
    for (auto p : impulses) {
        Mat b(rows, cols);
        b.at(p.i, p.j) = 1.0f;
        Mat out(2 * rows, 2 * cols, -1.0f);
        ASSERT_EQ(fft_convolve(a.rows_ptr(), b.rows_ptr(), out.rows_ptr(), 0, 0, 0, 0, rows, cols), kOk);
        for (int k = 0; k < 2 * rows; ++k)
            for (int l = 0; l < 2 * cols; ++l) {
                const int m = k - p.i, n = l - p.j;
                const float want = m >= 0 && m < rows && n >= 0 && n < cols ? a.at(m, n) : 0.0f;
                ASSERT_NEAR(out.at(k, l), want, 1e-3f) << p.i << "," << p.j << " at " << k << "," << l;
            }
    }
}

TEST_F(Spectrum, AutocorrelationOfAConstant) {
    const int rows = 4, cols = 8;
    const float a = 3.0f;
    Mat m(rows, cols, a), out(2 * rows, 2 * cols);
    ASSERT_EQ(fft_correlate(m.rows_ptr(), m.rows_ptr(), out.rows_ptr(), 0, 0, 0, 0, rows, cols), kOk);
    EXPECT_NEAR(out.at(0, 0), a * a, 1e-5f);
    for (int k = 0; k < 2 * rows; ++k)
        for (int l = 0; l < 2 * cols; ++l) {
            const int lk = std::abs(k < rows ? k : k - 2 * rows), ll = std::abs(l < cols ? l : l - 2 * cols);
            // At a given lag (rows - |lk|) * (cols - |ll|) cells overlap, each adding a * a. For k
            // = 5, l = 0 the lag is -3, one row of 8 overlaps, and the value is 9 * 8 / 32 = 2.25.
            // At k = 4 nothing overlaps.
            EXPECT_NEAR(out.at(k, l), a * a * float((rows - lk) * (cols - ll)) / float(rows * cols), 1e-5f)
                << k << "," << l;
        }
}

TEST_F(Spectrum, CrossCorrelationPeakFollowsTheShift) {
    const int rows = 16, cols = 16;
    Mat a(32, 32), b(32, 32);
    // The bright point alone adds 100 * 100 = 10000 at the matching lag. At any other lag the sum
    // is at most 2 * 400 + 254 * 16 = 4864, so the peak is unambiguous.
    a.generate([](int i, int j) { return i == 6 && j == 9 ? 100.0f : float((i * 7 + j * 3) % 5); });
    for (int i = 0; i + 1 < 32; ++i)
        for (int j = 0; j < 32; ++j) b.at(i + 1, j) = a.at(i, j);  // b is a one row down
    Mat out(32, 32);
    ASSERT_EQ(fft_correlate(a.rows_ptr(), b.rows_ptr(), out.rows_ptr(), 0, 0, 0, 0, rows, cols), kOk);
    int pk = 0, pl = 0;
    for (int k = 0; k < 32; ++k)
        for (int l = 0; l < 32; ++l)
            if (out.at(k, l) > out.at(pk, pl)) pk = k, pl = l;
    // The bright points are at row 6 in a and row 7 in b, so a(m + k, n) meets b(m, n) at k = -1,
    // stored at 2 * 16 - 1 = 31.
    EXPECT_EQ(pk, 2 * rows - 1);
    EXPECT_EQ(pl, 0);
}

// The output may be one of the inputs, at the same place.
TEST_F(Spectrum, OutputOverAnInput) {
    Mat a = random_levels<float>(16, 16, 8), b = random_levels<float>(16, 16, 9);
    Mat want(16, 16);
    ASSERT_EQ(fft_convolve(a.rows_ptr(), b.rows_ptr(), want.rows_ptr(), 0, 0, 0, 0, 8, 8), kOk);
    Mat got = a;
    ASSERT_EQ(fft_convolve(got.rows_ptr(), b.rows_ptr(), got.rows_ptr(), 0, 0, 0, 0, 8, 8), kOk);
    // Exact equality is asked because only the destination differs. The 16 x 16 output covers the
    // 8 x 8 input blocks, so writing before both were read would change the result.
    EXPECT_EQ(got, want);
    ASSERT_EQ(fft_correlate(a.rows_ptr(), a.rows_ptr(), want.rows_ptr(), 0, 0, 0, 0, 8, 8), kOk);
    got = a;
    ASSERT_EQ(fft_correlate(got.rows_ptr(), got.rows_ptr(), got.rows_ptr(), 0, 0, 0, 0, 8, 8), kOk);
    EXPECT_EQ(got, want);
}

}  // namespace
