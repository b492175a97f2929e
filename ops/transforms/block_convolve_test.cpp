/*
 * Checks the sectioned convolutions against a direct double-precision sum, and the Wiener transfer
 * function against values worked out by hand. A convolution test draws random matrices with
 * operands(), calls one of four methods through run(), and hands the result to
 * expect_convolution(), which also looks for writes outside the output block. Refusal tests
 * compare the matrices with copies taken before the call. The operation limits decide which
 * regions are accepted, so they are set before the functions are called.
 */
#include "ops/transforms/block_convolve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "ops/contract.h"
#include "ops/test_matrix.h"
#include "ops/work_memory.h"

namespace {

using Mat = TestMatrix<float>;
using Cx = std::complex<double>;

// Half-open in both directions: r1 and c1 are one past the last row and column. The tests fill it
// by brace lists in this order.
struct Region {
    int r0, c0, r1, c1;
};

// y(p, q) = sum x(p - m, q - n) h(m, n) in double precision over the output
// rows r0..r1+kr-2 and columns c0..c1+kc-2, x taken as 0 outside the region;
// a null imaginary part is 0.
std::vector<Cx> direct(const Mat& xr, const Mat* xi, const Mat& hr, const Mat* hi, const Region& g, int kr,
                       int kc) {
    const int rows = g.r1 - g.r0 + kr - 1, cols = g.c1 - g.c0 + kc - 1;
    // The extents are clamped at 0 before the cast, as a negative one would turn into a huge size.
    std::vector<Cx> y(std::size_t(rows > 0 ? rows : 0) * std::size_t(cols > 0 ? cols : 0));
    for (int p = 0; p < rows; ++p)
        for (int q = 0; q < cols; ++q) {
            Cx acc = 0;
            for (int m = 0; m < kr; ++m)
                for (int n = 0; n < kc; ++n) {
                    const int i = g.r0 + p - m, j = g.c0 + q - n;
                    // The matrix holds random values outside the region too, so a method that
                    // reads past the region's edge differs from this sum and fails.
                    if (i < g.r0 || i >= g.r1 || j < g.c0 || j >= g.c1) continue;
                    // With null imaginary parts the same complex sum serves the real methods, its
                    // imaginary part staying 0.
                    const Cx a(xr.at(i, j), xi ? xi->at(i, j) : 0.0);
                    const Cx b(hr.at(m, n), hi ? hi->at(m, n) : 0.0);
                    acc += a * b;
                }
            // Stored row by row without gaps; expect_convolution indexes with the same cols.
            y[std::size_t(p) * cols + q] = acc;
        }
    return y;
}

// The values index the table in method_name, so both must keep the same order.
enum Method { kAdd, kSave, kAddComplex, kSaveComplex };
const char* method_name(Method m) {
    static const char* names[] = {"overlap-add", "overlap-save", "complex overlap-add",
                                  "complex overlap-save"};
    return names[m];
}
bool is_complex(Method m) {
    return m == kAddComplex || m == kSaveComplex;
}

// The real methods are given only xr, hr and yr; the imaginary matrices are still made, so one set
// of operands fits all four.
struct Operands {
    Mat xr, xi, hr, hi, yr, yi;
};

// Narrows the int arguments to the int16_t of the interface, so test values must fit in 16 bits,
// as the largest block of 20000 does.
int16_t run(Method m, Operands& o, int br, int bc, const Region& g, int kr, int kc) {
    const auto s = [](int v) { return int16_t(v); };
    switch (m) {
        case kAdd:
            return block_convolve_overlap_add(o.xr.rows_ptr(), o.hr.rows_ptr(), o.yr.rows_ptr(), s(br), s(bc),
                                              s(g.r0), s(g.c0), s(g.r1), s(g.c1), s(kr), s(kc));
        case kSave:
            return block_convolve_overlap_save(o.xr.rows_ptr(), o.hr.rows_ptr(), o.yr.rows_ptr(), s(br),
                                               s(bc), s(g.r0), s(g.c0), s(g.r1), s(g.c1), s(kr), s(kc));
        case kAddComplex:
            return block_convolve_overlap_add_complex(
                o.xr.rows_ptr(), o.xi.rows_ptr(), o.hr.rows_ptr(), o.hi.rows_ptr(), o.yr.rows_ptr(),
                o.yi.rows_ptr(), s(br), s(bc), s(g.r0), s(g.c0), s(g.r1), s(g.c1), s(kr), s(kc));
        case kSaveComplex:
            return block_convolve_overlap_save_complex(
                o.xr.rows_ptr(), o.xi.rows_ptr(), o.hr.rows_ptr(), o.hi.rows_ptr(), o.yr.rows_ptr(),
                o.yi.rows_ptr(), s(br), s(bc), s(g.r0), s(g.c0), s(g.r1), s(g.c1), s(kr), s(kc));
    }
    return 0;
}

// Uses the four seeds seed..seed + 3, so a caller that wants fresh data must advance by 4. The
// fills 7 and -7 of the outputs are the values expect_convolution looks for outside the block. The
// kernel matrices are wider than the kernels convolved, so reading beyond kr x kc would show.
Operands operands(int side, unsigned seed) {
    return {random_reals(side, side, seed, 0.0f, 255.0f),
            random_reals(side, side, seed + 1, -50.0f, 50.0f),
            random_reals(16, 16, seed + 2, -1.0f, 1.0f),
            random_reals(16, 16, seed + 3, -1.0f, 1.0f),
            Mat(side, side, 7.0f),
            Mat(side, side, -7.0f)};
}

// The output against the direct sum within 1e-5 of its largest magnitude,
// and everything of y outside the output block as it was.
void expect_convolution(Method m, const Operands& o, const Region& g, int kr, int kc) {
    const bool cx = is_complex(m);
    const auto want = direct(o.xr, cx ? &o.xi : nullptr, o.hr, cx ? &o.hi : nullptr, g, kr, kc);
    const int rows = g.r1 - g.r0 + kr - 1, cols = g.c1 - g.c0 + kc - 1;
    // Starting top just above 0 keeps the bound positive when the wanted output is all zeros; an
    // error of exactly 0 then still passes the strict comparison.
    double top = 1e-30, err = 0;
    // The error is measured against the largest value, not element by element, because an FFT
    // spreads rounding error over the whole section and small elements would fail a relative test.
    for (const Cx& v : want) top = std::max(top, std::abs(v));
    for (int i = 0; i < o.yr.rows; ++i)
        for (int j = 0; j < o.yr.cols; ++j) {
            // Position within the output block; a negative value or one past the extent means that
            // the element must still hold its fill.
            const int p = i - g.r0, q = j - g.c0;
            if (p >= 0 && p < rows && q >= 0 && q < cols) {
                const Cx w = want[std::size_t(p) * cols + q];
                err = std::max(err, std::fabs(o.yr.at(i, j) - w.real()));
                if (cx) {
                    err = std::max(err, std::fabs(o.yi.at(i, j) - w.imag()));
                }
            } else {
                // An ASSERT here leaves only this function, so the calling test goes on to its
                // next case. yi is checked in the real methods as well, though only outside the
                // block.
                ASSERT_EQ(o.yr.at(i, j), 7.0f) << i << "," << j;
                ASSERT_EQ(o.yi.at(i, j), -7.0f) << i << "," << j;
            }
        }
    EXPECT_LT(err, 1e-5 * top);
}

// Overlap-save sections are exactly a power of two: the block that fills
// the smallest one of at least 8 (and leaves a block of 2 or more).
int save_block(int k) {
    // k = 7 gives 8 - 7 + 1 = 2, while k = 8 would leave 1 and moves on to 16, giving 9. Fewer
    // than 2 will not do, since overlap-save refuses blocks of one row or column.
    int p = 8;
    while (p - k + 1 < 2) p *= 2;
    return p - k + 1;
}

class BlockConvolve : public ::testing::Test {
  protected:
    // Sets a 48 x 48 frame, the size of the matrices that the fixture's tests make.
    void SetUp() override { set_operation_limits(48, 48, 15, 15, 512); }
};

TEST_F(BlockConvolve, EveryMethodGivesTheFullLinearConvolution) {
    struct Case {
        int kr, kc, br, bc;  // overlap-add blocks
        Region g;
    };
    // Each r0 and c0 is a multiple of its block, as overlap-add demands, and the outputs stay
    // within 48. The region 8,8,8,20 has no rows: its output is kr - 1 = 5 rows of zeros.
    const Case cases[] = {
        {1, 1, 8, 8, {0, 0, 20, 20}},    {3, 3, 8, 4, {8, 4, 40, 36}},  {15, 15, 16, 11, {0, 0, 30, 33}},
        {4, 7, 6, 7, {6, 14, 28, 29}},   {1, 5, 5, 9, {10, 9, 31, 40}}, {5, 1, 12, 3, {12, 3, 43, 12}},
        {2, 2, 16, 16, {0, 0, 32, 32}},  {15, 2, 3, 3, {3, 6, 30, 27}}, {6, 6, 4, 4, {8, 8, 8, 20}},
        {13, 9, 32, 32, {0, 0, 33, 39}},
    };
    unsigned seed = 1;
    for (const Case& k : cases)
        for (Method m : {kAdd, kSave, kAddComplex, kSaveComplex}) {
            SCOPED_TRACE(testing::Message()
                         << method_name(m) << " kernel " << k.kr << "x" << k.kc << " region " << k.g.r0 << ","
                         << k.g.c0 << "," << k.g.r1 << "," << k.g.c1);
            // Steps by the four seeds that operands() uses, so no two runs share a matrix.
            Operands o = operands(48, seed += 4);
            const bool save = m == kSave || m == kSaveComplex;
            // The blocks in the table are for overlap-add; overlap-save needs sizes that make the
            // section a power of two, so they are derived from the kernel.
            const int br = save ? save_block(k.kr) : k.br, bc = save ? save_block(k.kc) : k.bc;
            ASSERT_EQ(run(m, o, br, bc, k.g, k.kr, k.kc), kOk);
            expect_convolution(m, o, k.g, k.kr, k.kc);
        }
}

// A one-element kernel of 1 gives the image back in both methods.
TEST_F(BlockConvolve, UnitKernelReproducesTheImage) {
    for (Method m : {kAdd, kSave, kAddComplex, kSaveComplex}) {
        Operands o = operands(48, 3);
        // Only h(0, 0) is set. The rest of the kernel matrix stays random and must have no effect
        // on a 1 x 1 kernel.
        o.hr.at(0, 0) = 1.0f;
        o.hi.at(0, 0) = 0.0f;
        const bool save = m == kSave || m == kSaveComplex;
        // Overlap-add takes 5 x 7 blocks because the region starts at row 5, column 7. For
        // overlap-save the section equals the block here, so 8 and 16 are powers of two, and the
        // start need not be a multiple of them.
        ASSERT_EQ(run(m, o, save ? 8 : 5, save ? 16 : 7, {5, 7, 40, 41}, 1, 1), kOk) << method_name(m);
        for (int i = 5; i < 40; ++i)
            for (int j = 7; j < 41; ++j) {
                // The bound is absolute and allows for real parts up to 255; the imaginary parts
                // reach only 50 in magnitude and get a tighter one.
                ASSERT_NEAR(o.yr.at(i, j), o.xr.at(i, j), 1e-3f) << method_name(m) << " " << i << "," << j;
                if (is_complex(m)) {
                    ASSERT_NEAR(o.yi.at(i, j), o.xi.at(i, j), 1e-4f) << i << "," << j;
                }
            }
    }
}

// Sections are work arrays of their own: larger than the image frame they
// still give the convolution.
TEST(BlockConvolveFrame, SectionsLargerThanTheFrame) {
    // A plain TEST under its own suite name, as googletest does not let TEST and TEST_F share one.
    // It sets the smaller frame itself.
    set_operation_limits(16, 16, 15, 15, 512);
    // Two rows and a kernel of 15 give 2 + 15 - 1 = 16 output rows, exactly the frame.
    const Region g{0, 0, 2, 2};
    for (Method m : {kAdd, kSave, kAddComplex, kSaveComplex}) {
        SCOPED_TRACE(method_name(m));
        Operands o = operands(16, 9);
        // Overlap-save gets 18 + 14 = 32 directly; overlap-add gets 16 + 14 = 30, rounded up to
        // 32.
        const bool save = m == kSave || m == kSaveComplex;
        // 32 x 32 sections for a 16 x 16 frame.
        ASSERT_EQ(run(m, o, save ? 18 : 16, save ? 18 : 16, g, 15, 15), kOk);
        expect_convolution(m, o, g, 15, 15);
    }
}

TEST_F(BlockConvolve, RefusalsWriteNothing) {
    struct Case {
        const char* name;
        int br, bc;
        Region g;
        int kr, kc;
        // Each status stands for the real and the complex form alike. kOk marks a case that the
        // method accepts, and the loop skips it.
        int16_t add, save;  // the statuses of the two methods
        int alias = 0;      // 1: y is x, 2: y_im is y_re
    };
    // Each case is meant to reach one check. In the first, 8 + 5 - 1 = 12 is refused by
    // overlap-save but rounded to 16 by overlap-add. One column with kc = 4 gives a section of 4,
    // a power of two, so the block itself is what overlap-save refuses. The kernel of 49 rows with
    // br = 16 gives 64, so the section passes and the kernel's height decides.
    const Case cases[] = {
        {"section of 12 rows", 8, 4, {0, 0, 16, 16}, 5, 5, kOk, kNotPowerOfTwo},
        {"block of no rows", 0, 4, {0, 0, 16, 16}, 5, 5, kBadRegion, kBadRegion},
        {"block of one column", 4, 1, {0, 0, 16, 16}, 5, 4, kOk, kBadRegion},
        {"r0 not a multiple", 8, 4, {3, 0, 16, 16}, 1, 5, kBadRegion, kOk},
        {"empty kernel", 8, 4, {0, 0, 16, 16}, 0, 5, kBadRegion, kBadRegion},
        {"r1 before r0", 4, 4, {8, 0, 4, 16}, 5, 5, kBadRegion, kBadRegion},
        {"r1 past Y", 4, 4, {0, 0, 49, 16}, 5, 5, kBadRegion, kBadRegion},
        {"kernel taller than Y", 16, 4, {0, 0, 4, 4}, 49, 5, kBadRegion, kBadRegion},
        {"output past Y", 4, 4, {0, 0, 46, 16}, 5, 5, kBlockOutsideFrame, kBlockOutsideFrame},
        {"output past X", 4, 4, {0, 0, 16, 46}, 5, 5, kBlockOutsideFrame, kBlockOutsideFrame},
        {"section above 16384", 20000, 4, {0, 0, 16, 16}, 5, 5, kNotPowerOfTwo, kNotPowerOfTwo},
        {"y is x", 4, 4, {0, 0, 16, 16}, 5, 5, kOverlappingCopy, kOverlappingCopy, 1},
        {"y_re is y_im", 4, 4, {0, 0, 16, 16}, 5, 5, kOverlappingCopy, kOverlappingCopy, 2},
    };
    for (const Case& k : cases)
        for (Method m : {kAdd, kSave, kAddComplex, kSaveComplex}) {
            const bool save = m == kSave || m == kSaveComplex;
            // The real methods have a single output, so two equal output parts cannot occur.
            if (k.alias == 2 && !is_complex(m)) continue;
            SCOPED_TRACE(testing::Message() << k.name << ", " << method_name(m));
            Operands o = operands(48, 5);
            int16_t expected = save ? k.save : k.add;
            if (expected == kOk) continue;
            if (k.alias == 1) o.yr = o.xr;
            const Operands before = o;
            int16_t st;
            // run() passes each matrix in its own role, so the aliased calls are written out here
            // with yr or yi pointing at another matrix.
            if (k.alias) {
                float** yr = k.alias == 1 ? o.xr.rows_ptr() : o.yr.rows_ptr();
                float** yi = k.alias == 2 ? o.yr.rows_ptr() : o.yi.rows_ptr();
                const auto s = [](int v) { return int16_t(v); };
                // Overlap-save gets 12 x 12 blocks, as 12 + 5 - 1 = 16. Every earlier check then
                // passes and the overlap is what gets refused.
                st = m == kAdd    ? block_convolve_overlap_add(o.xr.rows_ptr(), o.hr.rows_ptr(), yr, s(k.br),
                                                               s(k.bc), 0, 0, 16, 16, 5, 5)
                     : m == kSave ? block_convolve_overlap_save(o.xr.rows_ptr(), o.hr.rows_ptr(), yr, 12, 12,
                                                                0, 0, 16, 16, 5, 5)
                     : m == kAddComplex ? block_convolve_overlap_add_complex(o.xr.rows_ptr(), o.xi.rows_ptr(),
                                                                             o.hr.rows_ptr(), o.hi.rows_ptr(),
                                                                             yr, yi, 4, 4, 0, 0, 16, 16, 5, 5)
                                        : block_convolve_overlap_save_complex(
                                              o.xr.rows_ptr(), o.xi.rows_ptr(), o.hr.rows_ptr(),
                                              o.hi.rows_ptr(), yr, yi, 12, 12, 0, 0, 16, 16, 5, 5);
            } else {
                st = run(m, o, k.br, k.bc, k.g, k.kr, k.kc);
            }
            EXPECT_EQ(st, expected);
            // When y is x, this is the comparison that shows the output untouched.
            EXPECT_EQ(o.xr, before.xr);
            EXPECT_EQ(o.yr, before.yr);
            EXPECT_EQ(o.yi, before.yi);
        }
}

TEST_F(BlockConvolve, NullMatricesAndNoStorage) {
    Operands o = operands(48, 6);
    EXPECT_EQ(block_convolve_overlap_add(nullptr, o.hr.rows_ptr(), o.yr.rows_ptr(), 4, 4, 0, 0, 8, 8, 3, 3),
              kNullMatrix);
    // r0 = -1 is wrong as well, so this also proves that the null check comes before the region
    // check.
    EXPECT_EQ(block_convolve_overlap_save_complex(o.xr.rows_ptr(), o.xi.rows_ptr(), o.hr.rows_ptr(), nullptr,
                                                  o.yr.rows_ptr(), o.yi.rows_ptr(), 6, 6, -1, 0, 8, 8, 3, 3),
              kNullMatrix);
    // Work storage refused: -10 before y is cleared.
    set_work_memory_hooks({[] { return true; }, nullptr});
    const Operands before = o;
    // Blocks of 6 with a kernel of 3 make sections of 8 for overlap-save, so the arguments are
    // valid and the call gets as far as the allocation.
    for (Method m : {kAdd, kSave, kAddComplex, kSaveComplex}) {
        const bool save = m == kSave || m == kSaveComplex;
        EXPECT_EQ(run(m, o, save ? 6 : 4, save ? 6 : 4, {0, 0, 8, 8}, 3, 3), kNoWorkMemory) << method_name(m);
    }
    // Takes the refusing hook away again, or later tests would get no storage. The loop uses
    // EXPECT, so this line is reached even after a wrong status.
    set_work_memory_hooks({});
    EXPECT_EQ(o.yr, before.yr);
    EXPECT_EQ(o.yi, before.yi);
}

// --- Wiener transfer function ---------------------------------------------

TEST(WienerTransferFunction, ElementByElement) {
    set_operation_limits(4, 4, 15, 15, 512);
    struct Case {
        float s, hr, hi;
        double noise;
        float wr, wi;
    };
    // The third case has |H|^2 = 0.25 + 4 = 4.25 and denominator 12.75 + 0.25 = 13, so t = 3/13.
    // H_im is negative there, so W_im comes out positive.
    const Case cases[] = {
        {2.0f, 1.0f, 0.0f, 0.0, 1.0f, 0.0f},   // H = 1, no noise: W = 1
        {2.0f, 1.0f, 1.0f, 1.0, 0.4f, -0.4f},  // t = 2 / (2 * 2 + 1)
        {3.0f, 0.5f, -2.0f, 0.25, 0.5f * (3.0f / (3.0f * 4.25f + 0.25f)),
         2.0f * (3.0f / (3.0f * 4.25f + 0.25f))},
        {0.0f, 1.0f, 0.0f, 1.0, 0.0f, 0.0f},  // no signal
        {0.0f, 1.0f, 0.0f, 0.0, 0.0f, 0.0f},  // no signal, no noise: 0, not 0/0
        {3.0f, 0.0f, 0.0f, 0.0, 0.0f, 0.0f},  // H = 0, no noise: 0, not 0 * inf
    };
    for (const Case& k : cases) {
        Mat s(4, 4, k.s), hr(4, 4, k.hr), hi(4, 4, k.hi), wr(4, 4, 9.0f), wi(4, 4, 9.0f);
        // Only 3 rows and 2 columns of the 4 x 4 matrices are asked for, so the fill of 9 must
        // survive in the rest.
        ASSERT_EQ(wiener_transfer_function(wr.rows_ptr(), wi.rows_ptr(), s.rows_ptr(), hr.rows_ptr(),
                                           hi.rows_ptr(), k.noise, 3, 2),
                  kOk);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                const bool inside = i < 3 && j < 2;
                EXPECT_FLOAT_EQ(wr.at(i, j), inside ? k.wr : 9.0f) << k.s << " " << k.hr << " " << k.hi;
                EXPECT_FLOAT_EQ(wi.at(i, j), inside ? k.wi : 9.0f) << k.s << " " << k.hr << " " << k.hi;
            }
        // In place over H gives the same.
        ASSERT_EQ(wiener_transfer_function(hr.rows_ptr(), hi.rows_ptr(), s.rows_ptr(), hr.rows_ptr(),
                                           hi.rows_ptr(), k.noise, 4, 4),
                  kOk);
        // The second call has overwritten hr and hi, so it must stay last. Its inputs are uniform
        // and it covers all 4 x 4 elements, so the far corner stands for the others.
        EXPECT_FLOAT_EQ(hr.at(3, 3), k.wr);
        EXPECT_FLOAT_EQ(hi.at(3, 3), k.wi);
    }
}

TEST(WienerTransferFunction, Refusals) {
    set_operation_limits(4, 4, 15, 15, 512);
    Mat a(4, 4, 1.0f), w(4, 4, 9.0f);
    EXPECT_EQ(
        wiener_transfer_function(w.rows_ptr(), nullptr, a.rows_ptr(), a.rows_ptr(), a.rows_ptr(), 0, 4, 4),
        kNullMatrix);
    Mat wi(4, 4, 9.0f);
    // Five rows exceed the limit of 4; the next call has a negative column count. Both are refused
    // before the loops.
    EXPECT_EQ(wiener_transfer_function(w.rows_ptr(), wi.rows_ptr(), a.rows_ptr(), a.rows_ptr(), a.rows_ptr(),
                                       0, 5, 4),
              kBadRegion);
    EXPECT_EQ(wiener_transfer_function(w.rows_ptr(), wi.rows_ptr(), a.rows_ptr(), a.rows_ptr(), a.rows_ptr(),
                                       0, 4, -1),
              kBadRegion);
    // The refused calls must leave the fill of 9 in both outputs.
    EXPECT_EQ(w, Mat(4, 4, 9.0f));
    EXPECT_EQ(wi, Mat(4, 4, 9.0f));
}

}  // namespace
