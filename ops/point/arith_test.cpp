/*
 * Drives the point routines through small matrices and compares statuses and pixels with expected
 * values. One table wraps the routines that write a destination behind a common signature, so the
 * null, region and write-boundary tests loop over it; the pixel tests use case tables with results
 * listed by hand or computed from a scalar formula. The routines check regions against
 * process-wide limits rather than the matrices passed in, so a test sets limits matching its
 * images before it calls anything, and TearDown replaces them afterwards. The copy routine has its
 * own fixture, because its destination position differs from its source position.
 */
#include "ops/point/arith.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "hwy/targets.h"
#include "ops/test_matrix.h"
#include "ops/test_threads.h"

namespace {

using Image = TestMatrix<uint8_t>;

// Every routine of the family behind one signature: m holds the sources
// followed by the destination.
using Call = std::function<int16_t(uint8_t** m[], int16_t r0, int16_t c0, int16_t r1, int16_t c1)>;

// One row of the shared table. The count in matrices says how many leading entries of m the call
// reads, with the destination last; the largest is 4, for overmix, and the pointer arrays p[4] in
// the tests depend on that.
struct Routine {
    std::string name;
    int matrices;  // sources + destination
    Call call;
};

// Builds the table once, on the first call, and hands out a reference to it. The constants are
// chosen together with fixtures(): from sources of 0 and 1 no entry can produce the marker 77, for
// example neg gives 255 or 254 and addc gives 5 or 6. A new entry has to keep this property, or
// the test of written pixels loses its meaning.
const std::vector<Routine>& all_routines() {
    static const std::vector<Routine> routines = {
        {"clear", 1,
         [](uint8_t** m[], int16_t a, int16_t b, int16_t c, int16_t d) {
             return image_clear(m[0], 9, a, b, c, d);
         }},
        {"copy", 2,
         [](uint8_t** m[], int16_t a, int16_t b, int16_t c, int16_t d) {
             // With offset 0,0 a region that passes the region check also fits the frame at its
             // destination, so this entry never returns the block status and can share the
             // expectations of the other routines.
             return image_copy(m[0], m[1], 0, 0, a, b, c, d);
         }},
        {"add", 3,
         [](uint8_t** m[], int16_t a, int16_t b, int16_t c, int16_t d) {
             return image_add(m[0], m[1], m[2], a, b, c, d);
         }},
        {"and", 3,
         [](uint8_t** m[], int16_t a, int16_t b, int16_t c, int16_t d) {
             return image_and(m[0], m[1], m[2], a, b, c, d);
         }},
        {"or", 3,
         [](uint8_t** m[], int16_t a, int16_t b, int16_t c, int16_t d) {
             return image_or(m[0], m[1], m[2], a, b, c, d);
         }},
        {"xor", 3,
         [](uint8_t** m[], int16_t a, int16_t b, int16_t c, int16_t d) {
             return image_xor(m[0], m[1], m[2], a, b, c, d);
         }},
        {"diff", 3,
         [](uint8_t** m[], int16_t a, int16_t b, int16_t c, int16_t d) {
             return image_diff(m[0], m[1], m[2], a, b, c, d);
         }},
        {"not", 2,
         [](uint8_t** m[], int16_t a, int16_t b, int16_t c, int16_t d) {
             return image_not(m[0], m[1], a, b, c, d);
         }},
        {"neg", 2,
         [](uint8_t** m[], int16_t a, int16_t b, int16_t c, int16_t d) {
             return image_neg(m[0], m[1], a, b, c, d);
         }},
        {"addc", 2,
         [](uint8_t** m[], int16_t a, int16_t b, int16_t c, int16_t d) {
             return image_addc(m[0], m[1], 5, a, b, c, d);
         }},
        {"multc", 2,
         [](uint8_t** m[], int16_t a, int16_t b, int16_t c, int16_t d) {
             return image_multc(m[0], m[1], 2.0f, a, b, c, d);
         }},
        {"threshold", 2,
         [](uint8_t** m[], int16_t a, int16_t b, int16_t c, int16_t d) {
             return image_threshold(m[0], m[1], 3, a, b, c, d);
         }},
        {"clip", 2,
         [](uint8_t** m[], int16_t a, int16_t b, int16_t c, int16_t d) {
             // The bounds 2..4 are valid, so the only statuses this entry can give are those of
             // the shared contract. Sources of 0 and 1 both come out as 2.
             return image_clip(m[0], m[1], 2, 4, a, b, c, d);
         }},
        {"mix", 3,
         [](uint8_t** m[], int16_t a, int16_t b, int16_t c, int16_t d) {
             return image_mix(m[0], m[1], m[2], 0.5f, 0.25f, a, b, c, d);
         }},
        {"overmix", 4,
         [](uint8_t** m[], int16_t a, int16_t b, int16_t c, int16_t d) {
             // The third source, m[2], is the mask. It must be binary inside the region, which
             // fixtures() provides; otherwise the region test would see the mask status instead of
             // kOk.
             return image_overmix(m[0], m[1], m[2], m[3], a, b, c, d);
         }},
    };
    return routines;
}

// Holds the limits for the small images. The limits outlive a single test, so TearDown runs after
// each one; a test that needs another size calls set_operation_limits again in its body and
// overrides what SetUp chose.
class PointArith : public ::testing::Test {
  protected:
    // Rows and columns differ, so an exchange of the two limits shows up: a 6 by 7 region would be
    // refused against 7 by 6.
    static constexpr int kRows = 6;
    static constexpr int kCols = 7;
    void SetUp() override { set_operation_limits(kRows, kCols, 15, 15, 256); }
    void TearDown() override { set_operation_limits(-1, -1, -1, -1, -1); }

    // Sources hold a mix of 0 and 1 (so that the OverMix mask is binary) and
    // the destination a marker no routine produces from them.
    static std::vector<Image> fixtures(int n) {
        // The vector ends up with n - 1 sources followed by the destination, the order that Call
        // expects. For n = 1, as with clear, the loop does not run and only the destination is
        // made.
        std::vector<Image> m;
        for (int k = 0; k < n - 1; ++k) {
            Image s(kRows, kCols);
            // A checkerboard shifted by k. Sources 0 and 1 are complements of each other, and
            // source 2 equals source 0, so two-source routines meet the pairs (0,1) and (1,0).
            s.generate([k](int r, int c) { return (r + c + k) % 2; });
            m.push_back(s);
        }
        m.emplace_back(kRows, kCols, 77);
        return m;
    }
};

TEST_F(PointArith, NullMatrixIsRefusedWhateverTheRegion) {
    for (const Routine& rt : all_routines()) {
        // Each matrix is nulled in turn, the destination included, so a routine that tests only
        // some of its pointers fails here.
        for (int nulled = 0; nulled < rt.matrices; ++nulled) {
            std::vector<Image> m = fixtures(rt.matrices);
            // The copy is taken from the image and not through p, so the comparison still works in
            // the round where the destination pointer itself is null.
            const Image before = m.back();
            uint8_t** p[4];
            for (int k = 0; k < rt.matrices; ++k) p[k] = m[k].rows_ptr();
            // Only the entry in p changes; the image stays alive in m.
            p[nulled] = nullptr;
            // An invalid region too: the pointer test comes first.
            EXPECT_EQ(rt.call(p, 0, 0, kRows + 1, kCols), kNullMatrix) << rt.name << " matrix " << nulled;
            // The same null with a valid region shows that the status comes from the pointer and
            // does not depend on the region being wrong.
            EXPECT_EQ(rt.call(p, 0, 0, kRows, kCols), kNullMatrix) << rt.name << " matrix " << nulled;
            EXPECT_EQ(m.back(), before) << rt.name;
        }
    }
}

TEST_F(PointArith, RegionChecksAndEmptyRegions) {
    struct Region {
        int16_t r0, c0, r1, c1;
        int16_t status;
    };
    // The end of a region is exclusive, so r1 may equal kRows and c1 may equal kCols. An empty
    // region is accepted even when it starts at the limit, as in the last entry, but a reversed
    // one such as 3..2 is an error and not an empty region.
    const Region regions[] = {
        {0, 0, kRows, kCols, kOk},             // whole image, r1 = Y and c1 = X
        {0, 0, kRows + 1, kCols, kBadRegion},  // one row past the image
        {0, 0, kRows, kCols + 1, kBadRegion},
        {-1, 0, 2, 2, kBadRegion},
        {0, -1, 2, 2, kBadRegion},
        {3, 0, 2, 2, kBadRegion},  // r0 > r1
        {0, 3, 2, 2, kBadRegion},  // c0 > c1
        {2, 1, 2, 5, kOk},         // r0 = r1: nothing to do
        {1, 4, 5, 4, kOk},         // c0 = c1
        {kRows, kCols, kRows, kCols, kOk},
    };
    for (const Routine& rt : all_routines()) {
        for (const Region& g : regions) {
            std::vector<Image> m = fixtures(rt.matrices);
            const Image before = m.back();
            uint8_t** p[4];
            for (int k = 0; k < rt.matrices; ++k) p[k] = m[k].rows_ptr();
            const int16_t st = rt.call(p, g.r0, g.c0, g.r1, g.c1);
            EXPECT_EQ(st, g.status) << rt.name << " region " << g.r0 << "," << g.c0 << "," << g.r1 << ","
                                    << g.c1;
            // Both a refusal and an empty region must leave the destination as it was. For the
            // whole-image case only the status is checked here; its pixels are the subject of
            // other tests.
            const bool empty = g.r0 >= g.r1 || g.c0 >= g.c1;
            if (st != kOk || empty) {
                EXPECT_EQ(m.back(), before) << rt.name;
            }
        }
    }
}

// The region is the only part written, also for a region in the middle.
TEST_F(PointArith, NothingOutsideTheRegionIsWritten) {
    for (const Routine& rt : all_routines()) {
        // The table copies to offset 0,0, so the region 1,2..4,5 would land on rows 0 to 2 and
        // columns 0 to 2, which the inside test below does not describe.
        if (rt.name == "copy") continue;  // lands at its offset, tested below
        std::vector<Image> m = fixtures(rt.matrices);
        const Image before = m.back();
        uint8_t** p[4];
        for (int k = 0; k < rt.matrices; ++k) p[k] = m[k].rows_ptr();
        // Rows 1 to 3 and columns 2 to 4 leave untouched pixels on all four sides of the region.
        ASSERT_EQ(rt.call(p, 1, 2, 4, 5), kOk) << rt.name;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) {
                const bool inside = r >= 1 && r < 4 && c >= 2 && c < 5;
                if (inside) {
                    // A pixel still holding 77 was skipped, since no routine in the table can
                    // compute that value from these sources. The value itself is not checked here.
                    EXPECT_NE(m.back().at(r, c), 77) << rt.name << " at " << r << "," << c;
                } else {
                    EXPECT_EQ(m.back().at(r, c), before.at(r, c)) << rt.name << " at " << r << "," << c;
                }
            }
    }
}

// Per-pixel results: each case lists (a, b, expected); the routine runs over a
// one-row image, once into a separate destination and once in place into a.
struct PixelCase {
    // The name also steers the test: a name starting with "clear" changes how the destination is
    // prepared. In values, one-source routines ignore the middle number, which is written as 0.
    std::string name;
    std::function<int16_t(uint8_t** a, uint8_t** b, uint8_t** dst, int16_t c1)> run;
    std::vector<std::array<int, 3>> values;
};

TEST_F(PointArith, PixelResults) {
    // One row of at most 32 columns, so a case may list up to 32 triples. The images are narrower
    // than this limit, and passing c1 = n is what keeps the routines inside them.
    set_operation_limits(1, 32, 15, 15, 256);
    // The adapters supply the region 0,0..1,c1 and fit a routine to the signature of PixelCase.
    // This one forwards both sources; the next drops b.
    auto two = [](auto f) {
        return [f](uint8_t** a, uint8_t** b, uint8_t** d, int16_t c1) { return f(a, b, d, 0, 0, 1, c1); };
    };
    auto one = [](auto f) {
        return [f](uint8_t** a, uint8_t**, uint8_t** d, int16_t c1) { return f(a, d, 0, 0, 1, c1); };
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The cases sit on the edges of each formula. Multc rounds: 3 * 0.5 + 0.5 = 2 and 255 * 0.5 +
    // 0.5 = 128. Addc must not add in 16 bits, because 255 + 32767 = 33022 no longer fits there
    // and would wrap to a negative number instead of giving 255.
    const std::vector<PixelCase> cases = {
        {"add",
         two(image_add),
         {{200, 100, 255}, {100, 100, 200}, {255, 255, 255}, {0, 0, 0}, {254, 1, 255}}},
        {"diff", two(image_diff), {{100, 200, 0}, {200, 100, 100}, {0, 255, 0}, {255, 0, 255}, {7, 7, 0}}},
        {"and", two(image_and), {{0xF0, 0x3C, 0x30}, {255, 0, 0}, {255, 255, 255}}},
        {"or", two(image_or), {{0xF0, 0x0F, 0xFF}, {0, 0, 0}, {1, 2, 3}}},
        {"xor", two(image_xor), {{0xF0, 0x3C, 0xCC}, {255, 255, 0}, {5, 0, 5}}},
        {"not", one(image_not), {{0, 0, 1}, {1, 0, 0}, {255, 0, 0}, {2, 0, 0}}},
        {"neg", one(image_neg), {{0, 0, 255}, {255, 0, 0}, {100, 0, 155}}},
        {"addc -300",
         [](uint8_t** a, uint8_t**, uint8_t** d, int16_t c1) { return image_addc(a, d, -300, 0, 0, 1, c1); },
         {{0, 0, 0}, {255, 0, 0}, {128, 0, 0}}},
        {"addc 300",
         [](uint8_t** a, uint8_t**, uint8_t** d, int16_t c1) { return image_addc(a, d, 300, 0, 0, 1, c1); },
         {{0, 0, 255}, {255, 0, 255}}},
        {"addc -10",
         [](uint8_t** a, uint8_t**, uint8_t** d, int16_t c1) { return image_addc(a, d, -10, 0, 0, 1, c1); },
         {{5, 0, 0}, {10, 0, 0}, {11, 0, 1}, {255, 0, 245}}},
        {"addc 32767",
         [](uint8_t** a, uint8_t**, uint8_t** d, int16_t c1) { return image_addc(a, d, 32767, 0, 0, 1, c1); },
         {{255, 0, 255}, {0, 0, 255}}},
        {"addc -32768",
         [](uint8_t** a, uint8_t**, uint8_t** d, int16_t c1) {
             return image_addc(a, d, -32768, 0, 0, 1, c1);
         },
         {{255, 0, 0}}},
        {"multc -2",
         [](uint8_t** a, uint8_t**, uint8_t** d, int16_t c1) {
             // A negative factor counts as 0, so 255 gives trunc(0 + 0.5) = 0, the same as a black
             // pixel.
             return image_multc(a, d, -2.0f, 0, 0, 1, c1);
         },
         {{0, 0, 0}, {1, 0, 0}, {200, 0, 0}, {255, 0, 0}}},
        {"multc 0.5",
         [](uint8_t** a, uint8_t**, uint8_t** d, int16_t c1) { return image_multc(a, d, 0.5f, 0, 0, 1, c1); },
         {{3, 0, 2}, {1, 0, 1}, {2, 0, 1}, {0, 0, 0}, {255, 0, 128}}},
        {"multc 0.3",  // 0.3 is not exact: 5 * 0.3f + 0.5 lies just above 2
         [](uint8_t** a, uint8_t**, uint8_t** d, int16_t c1) { return image_multc(a, d, 0.3f, 0, 0, 1, c1); },
         {{5, 0, 2}, {10, 0, 3}, {100, 0, 30}}},
        {"multc 1e30",
         [](uint8_t** a, uint8_t**, uint8_t** d, int16_t c1) {
             // The product 1e30 is far outside int, where the conversion from double is undefined,
             // so the limit has to be applied before converting. A pixel of 0 stays 0, since the
             // factor is finite.
             return image_multc(a, d, 1e30f, 0, 0, 1, c1);
         },
         {{1, 0, 255}, {0, 0, 0}}},
        {"multc inf",
         [inf](uint8_t** a, uint8_t**, uint8_t** d, int16_t c1) {
             // Pixel 1 saturates to 255, but pixel 0 gives 0 * inf, which is not a number and must
             // not reach the integer conversion.
             return image_multc(a, d, inf, 0, 0, 1, c1);
         },
         {{1, 0, 255}, {0, 0, 0}}},
        {"multc nan",
         [nan](uint8_t** a, uint8_t**, uint8_t** d, int16_t c1) {
             // Comparisons with NaN are false, so a clamp written as two plain comparisons would
             // let it through. Both pixels must come out as 0.
             return image_multc(a, d, nan, 0, 0, 1, c1);
         },
         {{1, 0, 0}, {200, 0, 0}}},
        {"mix 0.5 0.5",
         [](uint8_t** a, uint8_t** b, uint8_t** d, int16_t c1) {
             // Mix truncates where Multc rounds: 3 * 0.5 + 4 * 0.5 = 3.5 becomes 3. Adding 0.5 as
             // in Multc would give 4 and fail the first two triples.
             return image_mix(a, b, d, 0.5f, 0.5f, 0, 0, 1, c1);
         },
         {{3, 4, 3}, {4, 3, 3}, {255, 255, 255}, {0, 1, 0}, {1, 1, 1}}},
        {"mix -1 0",
         [](uint8_t** a, uint8_t** b, uint8_t** d, int16_t c1) {
             return image_mix(a, b, d, -1.0f, 0.0f, 0, 0, 1, c1);
         },
         {{3, 4, 0}, {255, 0, 0}, {0, 255, 0}}},
        {"mix 1 -1",  // truncation toward zero of a negative sum, then 0
         [](uint8_t** a, uint8_t** b, uint8_t** d, int16_t c1) {
             return image_mix(a, b, d, 1.0f, -1.0f, 0, 0, 1, c1);
         },
         {{10, 4, 6}, {4, 10, 0}}},
        {"mix 0.7 0.7",  // 0.7f * 3 + 0.7f * 4 = 4.9...: no rounding
         [](uint8_t** a, uint8_t** b, uint8_t** d, int16_t c1) {
             // The float nearest to 0.7 lies slightly below it, so 100 * 0.7f + 100 * 0.7f is
             // about 139.999998 and truncates to 139. Doing the sum in float could round it up to
             // 140.
             return image_mix(a, b, d, 0.7f, 0.7f, 0, 0, 1, c1);
         },
         {{3, 4, 4}, {100, 100, 139}}},
        {"mix 1e20 1e20",
         [](uint8_t** a, uint8_t** b, uint8_t** d, int16_t c1) {
             // A weight of 1e20 exceeds even a 64-bit integer, so a wider integer type does not
             // replace limiting in double.
             return image_mix(a, b, d, 1e20f, 1e20f, 0, 0, 1, c1);
         },
         {{1, 0, 255}, {0, 0, 0}}},
        {"mix inf 0",  // 0 * inf is not a number and gives 0
         [inf](uint8_t** a, uint8_t** b, uint8_t** d, int16_t c1) {
             return image_mix(a, b, d, inf, 0.0f, 0, 0, 1, c1);
         },
         {{1, 7, 255}, {0, 7, 0}}},
        {"mix inf -inf",
         [inf](uint8_t** a, uint8_t** b, uint8_t** d, int16_t c1) {
             // For the pair (1,1) the sum is inf - inf, and for (0,1) the first product is already
             // 0 * inf. Both are NaN, so here the invalid value arises in the addition as well as
             // in a product.
             return image_mix(a, b, d, inf, -inf, 0, 0, 1, c1);
         },
         {{1, 1, 0}, {0, 1, 0}}},
        {"threshold 0",
         [](uint8_t** a, uint8_t**, uint8_t** d, int16_t c1) {
             return image_threshold(a, d, 0, 0, 0, 1, c1);
         },
         {{0, 0, 1}, {255, 0, 1}}},
        {"threshold 256",
         [](uint8_t** a, uint8_t**, uint8_t** d, int16_t c1) {
             // The threshold has to stay wider than a pixel. Narrowed to 8 bits, 256 would become
             // 0 and each pixel would pass, instead of none.
             return image_threshold(a, d, 256, 0, 0, 1, c1);
         },
         {{0, 0, 0}, {255, 0, 0}}},
        {"threshold 128",
         [](uint8_t** a, uint8_t**, uint8_t** d, int16_t c1) {
             return image_threshold(a, d, 128, 0, 0, 1, c1);
         },
         {{127, 0, 0}, {128, 0, 1}, {129, 0, 1}}},
        {"threshold -5",
         [](uint8_t** a, uint8_t**, uint8_t** d, int16_t c1) {
             // A negative threshold lets pixel 0 pass. Narrowed to 8 bits, -5 would be 251 and the
             // result would be 0.
             return image_threshold(a, d, -5, 0, 0, 1, c1);
         },
         {{0, 0, 1}}},
        {"clip 50 100",
         [](uint8_t** a, uint8_t**, uint8_t** d, int16_t c1) {
             // Both bounds belong to the range: 50 and 100 pass unchanged, while 49 and 101 move
             // to the nearer bound.
             return image_clip(a, d, 50, 100, 0, 0, 1, c1);
         },
         {{0, 0, 50}, {49, 0, 50}, {50, 0, 50}, {75, 0, 75}, {100, 0, 100}, {101, 0, 100}, {255, 0, 100}}},
        {"clip 0 255",
         [](uint8_t** a, uint8_t**, uint8_t** d, int16_t c1) {
             // The widest legal bounds change nothing, and the next case shows that equal bounds
             // are accepted and force one value.
             return image_clip(a, d, 0, 255, 0, 0, 1, c1);
         },
         {{0, 0, 0}, {255, 0, 255}, {9, 0, 9}}},
        {"clip 7 7",
         [](uint8_t** a, uint8_t**, uint8_t** d, int16_t c1) { return image_clip(a, d, 7, 7, 0, 0, 1, c1); },
         {{0, 0, 7}, {255, 0, 7}}},
        {"clear 300",
         [](uint8_t**, uint8_t**, uint8_t** d, int16_t c1) { return image_clear(d, 300, 0, 0, 1, c1); },
         {{0, 0, 255}, {17, 0, 255}}},
        {"clear -5",
         [](uint8_t**, uint8_t**, uint8_t** d, int16_t c1) { return image_clear(d, -5, 0, 0, 1, c1); },
         {{0, 0, 0}, {17, 0, 0}}},
        {"clear 42",
         [](uint8_t**, uint8_t**, uint8_t** d, int16_t c1) { return image_clear(d, 42, 0, 0, 1, c1); },
         {{3, 0, 42}}},
    };
    // Each case becomes three one-row images of n pixels, one column per triple, so a single call
    // covers all triples of the case.
    for (const PixelCase& pc : cases) {
        const int n = int(pc.values.size());
        Image a(1, n), b(1, n), want(1, n);
        for (int k = 0; k < n; ++k) {
            a.at(0, k) = uint8_t(pc.values[k][0]);
            b.at(0, k) = uint8_t(pc.values[k][1]);
            want.at(0, k) = uint8_t(pc.values[k][2]);
        }
        // The marker 77 appears among none of the expected values, so a pixel that was not written
        // fails the comparison.
        Image dst(1, n, 77);
        // Clear has no source: its destination starts from a's values.
        if (pc.name.rfind("clear", 0) == 0) dst = a;
        ASSERT_EQ(pc.run(a.rows_ptr(), b.rows_ptr(), dst.rows_ptr(), int16_t(n)), kOk) << pc.name;
        EXPECT_EQ(dst, want) << pc.name;

        // The second run starts from a fresh copy of a, which is both first source and
        // destination. It catches a routine that reads a pixel after overwriting it.
        Image in_place = a;
        ASSERT_EQ(pc.run(in_place.rows_ptr(), b.rows_ptr(), in_place.rows_ptr(), int16_t(n)), kOk) << pc.name;
        EXPECT_EQ(in_place, want) << pc.name << " in place";
    }
}

// The vector rows and their bands against the per-pixel formulas of the
// header, on random images wide enough for whole vectors and a partial one:
// every vector target, every thread count, a separate destination and in
// place, over regions of one row, one column and rows that do not divide
// evenly into the bands.
TEST_F(PointArith, EveryRoutineMatchesItsFormulaOnAnyTargetAndThreadCount) {
    // Both sizes are odd, and 201 is no multiple of a power-of-two vector width, so a row ends in
    // a partial vector. With 23 rows, a prime, no split into 2 to 22 bands comes out even.
    constexpr int kR = 23, kC = 201;
    set_operation_limits(kR, kC, 15, 15, 256);
    using Formula = std::function<int(int a, int b, int m)>;
    // The four pointers are a, b, mask and destination, in that order, and pixel receives the
    // values of the first three at one position. The adapters below drop the pointers a routine
    // has no use for.
    struct Case {
        std::string name;
        std::function<int16_t(uint8_t**, uint8_t**, uint8_t**, uint8_t**, int16_t, int16_t, int16_t, int16_t)>
            run;
        Formula pixel;
    };
    auto two = [](auto f) {
        return [f](uint8_t** a, uint8_t** b, uint8_t**, uint8_t** d, int16_t r0, int16_t c0, int16_t r1,
                   int16_t c1) { return f(a, b, d, r0, c0, r1, c1); };
    };
    auto one = [](auto f) {
        return [f](uint8_t** a, uint8_t**, uint8_t**, uint8_t** d, int16_t r0, int16_t c0, int16_t r1,
                   int16_t c1) { return f(a, d, r0, c0, r1, c1); };
    };
    auto mix = [](float w1, float w2) {
        return [w1, w2](uint8_t** a, uint8_t** b, uint8_t**, uint8_t** d, int16_t r0, int16_t c0, int16_t r1,
                        int16_t c1) { return image_mix(a, b, d, w1, w2, r0, c0, r1, c1); };
    };
    // The scalar reference for Mix. The test !(v > 0.0) sends negative sums and NaN to 0 together,
    // and the upper limit is tested before int(v), so the conversion only sees values below 255.
    auto mix_pixel = [](float w1, float w2) {
        return [w1, w2](int a, int b, int) {
            // The weights are widened as floats, not replaced by the decimal constants. A product
            // of an 8-bit pixel and a 24-bit mantissa is exact in double, which leaves the
            // addition as the only step that can round.
            const double v = double(a) * double(w1) + double(b) * double(w2);
            return !(v > 0.0) ? 0 : v >= 255.0 ? 255 : int(v);
        };
    };
    const std::vector<Case> cases = {
        {"add", two(image_add), [](int a, int b, int) { return std::min(a + b, 255); }},
        {"and", two(image_and), [](int a, int b, int) { return a & b; }},
        {"or", two(image_or), [](int a, int b, int) { return a | b; }},
        {"xor", two(image_xor), [](int a, int b, int) { return a ^ b; }},
        {"diff", two(image_diff), [](int a, int b, int) { return std::max(a - b, 0); }},
        {"not", one(image_not), [](int a, int, int) { return a == 0 ? 1 : 0; }},
        {"neg", one(image_neg), [](int a, int, int) { return 255 - a; }},
        {"addc 37",
         [](uint8_t** a, uint8_t**, uint8_t**, uint8_t** d, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
             return image_addc(a, d, 37, r0, c0, r1, c1);
         },
         [](int a, int, int) { return std::min(a + 37, 255); }},
        {"addc -90",
         [](uint8_t** a, uint8_t**, uint8_t**, uint8_t** d, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
             return image_addc(a, d, -90, r0, c0, r1, c1);
         },
         [](int a, int, int) { return std::max(a - 90, 0); }},
        {"multc 1.3",
         [](uint8_t** a, uint8_t**, uint8_t**, uint8_t** d, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
             // The reference uses double(1.3f), because the float is a little below 1.3 and that
             // can decide a pixel: 5 * 1.3f + 0.5 is about 6.9999998 and gives 6, while the
             // decimal 1.3 would give 7.
             return image_multc(a, d, 1.3f, r0, c0, r1, c1);
         },
         [](int a, int, int) { return std::min(int(double(a) * double(1.3f) + 0.5), 255); }},
        {"threshold 100",
         [](uint8_t** a, uint8_t**, uint8_t**, uint8_t** d, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
             return image_threshold(a, d, 100, r0, c0, r1, c1);
         },
         [](int a, int, int) { return a >= 100 ? 1 : 0; }},
        {"clip 40 200",
         [](uint8_t** a, uint8_t**, uint8_t**, uint8_t** d, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
             return image_clip(a, d, 40, 200, r0, c0, r1, c1);
         },
         [](int a, int, int) { return std::clamp(a, 40, 200); }},
        {"overmix",
         [](uint8_t** a, uint8_t** b, uint8_t** m, uint8_t** d, int16_t r0, int16_t c0, int16_t r1,
            int16_t c1) { return image_overmix(a, b, m, d, r0, c0, r1, c1); },
         [](int a, int b, int m) { return m != 0 ? b : a; }},
        {"copy",
         [](uint8_t** a, uint8_t**, uint8_t**, uint8_t** d, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
             // The offset equals the region's own corner, so the block lands at the position it
             // came from and the per-pixel formula applies.
             return image_copy(a, d, r0, c0, r0, c0, r1, c1);
         },
         [](int a, int, int) { return a; }},
        {"clear 9",
         [](uint8_t**, uint8_t**, uint8_t**, uint8_t** d, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
             return image_clear(d, 9, r0, c0, r1, c1);
         },
         [](int, int, int) { return 9; }},
        {"mix 0.3 0.7", mix(0.3f, 0.7f), mix_pixel(0.3f, 0.7f)},
        {"mix 0.5 0.5", mix(0.5f, 0.5f), mix_pixel(0.5f, 0.5f)},
        {"mix 1 -1", mix(1.0f, -1.0f), mix_pixel(1.0f, -1.0f)},
        {"mix 2 0.001", mix(2.0f, 0.001f), mix_pixel(2.0f, 0.001f)},
    };
    struct Region {
        const char* name;
        int16_t r0, c0, r1, c1;
    };
    // The last region has 21 rows and 196 columns and starts at column 3, so its rows begin away
    // from the start of the matrix row and stop short of its end.
    const Region regions[] = {{"whole", 0, 0, kR, kC},
                              {"one row", 5, 0, 6, kC},
                              {"one column", 0, 77, kR, 78},
                              {"uneven", 1, 3, kR - 1, kC - 2}};
    // A constant seed makes a failure repeatable. The order of the generate calls matters too,
    // since the images draw from the same generator.
    std::mt19937 rng(17);
    Image a(kR, kC), b(kR, kC), mask(kR, kC), before(kR, kC);
    a.generate([&](int, int) { return rng() % 256; });
    b.generate([&](int, int) { return rng() % 256; });
    // The mask is limited to 0 and 1; an arbitrary pixel value would make overmix refuse the
    // region.
    mask.generate([&](int, int) { return rng() % 2; });
    // The destination starts with random content, so a stray write outside the region is likely to
    // differ from what was there.
    before.generate([&](int, int) { return rng() % 256; });
    std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
    targets.push_back(0);  // the default choice, also a target the list may leave out
    for (int64_t target : targets) {
        // Restricts the run-time choice of vector code to one target, so each implementation is
        // exercised on the same machine. The value 0 removes the restriction.
        hwy::SetSupportedTargetsForTest(target);
        for (int threads : test_thread_counts()) {
            ThreadsForTest use(threads);
            for (const Case& c : cases)
                for (const Region& g : regions) {
                    // The expected image is the old destination with only the region replaced, so
                    // one comparison checks both the computed pixels and the untouched
                    // surroundings.
                    Image want = before;
                    for (int r = g.r0; r < g.r1; ++r)
                        for (int k = g.c0; k < g.c1; ++k)
                            want.at(r, k) = uint8_t(c.pixel(a.at(r, k), b.at(r, k), mask.at(r, k)));
                    Image got = before;
                    // The sources are copied for each run, so an accidental write into one of them
                    // cannot carry over to later cases.
                    Image sa = a, sb = b, sm = mask;
                    ASSERT_EQ(c.run(sa.rows_ptr(), sb.rows_ptr(), sm.rows_ptr(), got.rows_ptr(), g.r0, g.c0,
                                    g.r1, g.c1),
                              kOk);
                    ASSERT_EQ(got, want)
                        << c.name << " " << g.name << " target " << target << " threads " << threads;
                    // Clear has no source to share with its destination, and copy would move the
                    // block onto itself. Overlapping copies are tested in PointCopy.
                    if (c.name == "clear 9" || c.name == "copy") continue;
                    // In place: the first source is the destination.
                    Image in = a;
                    ASSERT_EQ(c.run(in.rows_ptr(), sb.rows_ptr(), sm.rows_ptr(), in.rows_ptr(), g.r0, g.c0,
                                    g.r1, g.c1),
                              kOk);
                    for (int r = 0; r < kR; ++r)
                        for (int k = 0; k < kC; ++k) {
                            // In place, the pixels outside the region must keep the values of a,
                            // whereas want holds those of before, so the two images cannot be
                            // compared as a whole.
                            const bool inside = r >= g.r0 && r < g.r1 && k >= g.c0 && k < g.c1;
                            ASSERT_EQ(in.at(r, k), inside ? want.at(r, k) : a.at(r, k))
                                << c.name << " in place " << g.name << " at " << r << "," << k;
                        }
                }
        }
    }
    // The target choice is process-wide, so it is released again for the tests that follow.
    hwy::SetSupportedTargetsForTest(0);
}

// Mix takes a table form for large regions; for these weights it must give
// what the double-precision formula gives for every pair of pixel values.
TEST_F(PointArith, MixTablesGiveTheFormulaForEveryPixelPair) {
    // A 256 by 256 image with the row number in a and the column number in b holds each pair of
    // pixel values exactly once, at position (a, b).
    set_operation_limits(256, 256, 15, 15, 256);
    Image a(256, 256), b(256, 256);
    a.generate([](int r, int) { return r; });
    b.generate([](int, int c) { return c; });
    std::mt19937 rng(3);
    // Several weights put sums on or next to an integer, where truncation is sensitive. With 0.3f
    // and 0.7f the pair (10,10) sums to exactly 10, so a table entry rounded down by the smallest
    // amount would give 9. With 255 and 1e-6 the result jumps from 0 to 255 between a = 0 and a =
    // 1.
    std::vector<std::pair<float, float>> weights = {
        {0.3f, 0.7f},  {0.5f, 0.5f}, {1.0f, 0.0f}, {0.0f, 0.0f},    {0.1f, 0.9f},  {2.0f, 0.75f},
        {1e-3f, 3.0f}, {0.7f, 0.7f}, {1.0f, 1.0f}, {255.0f, 1e-6f}, {1e-13f, 0.5f}};
    std::uniform_real_distribution<float> any(0.0f, 1.5f);
    // Twenty random pairs from 0 to 1.5 join the eleven listed ones. None of the weights is
    // negative, so this test says nothing about tables for negative weights.
    for (int k = 0; k < 20; ++k) weights.emplace_back(any(rng), any(rng));
    for (auto [w1, w2] : weights) {
        Image got(256, 256);
        ASSERT_EQ(image_mix(a.rows_ptr(), b.rows_ptr(), got.rows_ptr(), w1, w2, 0, 0, 256, 256), kOk);
        for (int x = 0; x < 256; ++x)
            for (int y = 0; y < 256; ++y) {
                const double v = double(x) * double(w1) + double(y) * double(w2);
                const int want = !(v > 0.0) ? 0 : v >= 255.0 ? 255 : int(v);
                ASSERT_EQ(got.at(x, y), want) << w1 << " " << w2 << " at " << x << "," << y;
            }
    }
}

TEST_F(PointArith, ClipBoundsAreCheckedAfterTheRegion) {
    struct Bounds {
        int16_t lo, hi, status;
    };
    // The refused entries break one rule each: reversed bounds, a lower bound under 0, an upper
    // bound over 255. Equal bounds are legal, also at both ends of the range.
    const Bounds bounds[] = {
        {50, 40, kBadClipBounds}, {-1, 10, kBadClipBounds},
        {0, 256, kBadClipBounds}, {0, 0, kOk},
        {255, 255, kOk},          {10, 10, kOk},
    };
    for (const Bounds& b : bounds) {
        Image src(kRows, kCols, 200), dst(kRows, kCols, 3);
        const Image before = dst;
        EXPECT_EQ(image_clip(src.rows_ptr(), dst.rows_ptr(), b.lo, b.hi, 0, 0, kRows, kCols), b.status)
            << b.lo << ".." << b.hi;
        if (b.status != kOk) {
            // The source is 200 and the destination 3, so a clip that started writing before it
            // tested its bounds would be noticed.
            EXPECT_EQ(dst, before);
        }
        // The region comes first.
        EXPECT_EQ(image_clip(src.rows_ptr(), dst.rows_ptr(), b.lo, b.hi, 0, 0, kRows + 1, kCols), kBadRegion);
    }
}

TEST_F(PointArith, OverMixTakesTheSecondSourceWhereTheMaskIsSet) {
    Image a(kRows, kCols, 10), b(kRows, kCols, 20), dst(kRows, kCols, 0);
    // The literal must have kRows by kCols entries to match the limits. It mixes alternating rows
    // with one row of zeros and one of ones, so both sources are selected singly and in runs.
    Image mask = {{0, 1, 0, 1, 0, 1, 0}, {1, 1, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 1},
                  {1, 0, 1, 0, 1, 0, 1}, {0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1}};
    ASSERT_EQ(image_overmix(a.rows_ptr(), b.rows_ptr(), mask.rows_ptr(), dst.rows_ptr(), 0, 0, kRows, kCols),
              kOk);
    // The destination began as 0, a value neither source holds, so a skipped pixel fails as well
    // as a wrong choice.
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) EXPECT_EQ(dst.at(r, c), mask.at(r, c) ? 20 : 10) << r << "," << c;
}

TEST_F(PointArith, OverMixMaskMustBeBinaryInsideTheRegionOnly) {
    Image a(kRows, kCols, 10), b(kRows, kCols, 20), mask(kRows, kCols, 1);
    // A single 2 at row 4, column 5 is the only value that is not binary, so each region below is
    // refused or accepted depending on whether it contains that position.
    mask.at(4, 5) = 2;
    Image dst(kRows, kCols, 0);
    // The 2 lies inside: refused, nothing written.
    EXPECT_EQ(image_overmix(a.rows_ptr(), b.rows_ptr(), mask.rows_ptr(), dst.rows_ptr(), 0, 0, kRows, kCols),
              kNotBinary);
    EXPECT_EQ(dst, Image(kRows, kCols, 0));
    // The smallest region containing the 2 is that pixel alone, rows 4..5 and columns 5..6 with
    // exclusive ends.
    EXPECT_EQ(image_overmix(a.rows_ptr(), b.rows_ptr(), mask.rows_ptr(), dst.rows_ptr(), 4, 5, 5, 6),
              kNotBinary);
    // The 2 lies just outside (row 4 excluded, then column 5 excluded): accepted.
    EXPECT_EQ(image_overmix(a.rows_ptr(), b.rows_ptr(), mask.rows_ptr(), dst.rows_ptr(), 0, 0, 4, kCols),
              kOk);
    EXPECT_EQ(image_overmix(a.rows_ptr(), b.rows_ptr(), mask.rows_ptr(), dst.rows_ptr(), 0, 0, kRows, 5),
              kOk);
    // The two accepted calls wrote into the same destination, so the expected area is their union:
    // rows 0 to 3, or columns 0 to 4. Rows 4 and 5 keep 0 in columns 5 and 6.
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) EXPECT_EQ(dst.at(r, c), (r < 4 || c < 5) ? 20 : 0) << r << "," << c;
}

TEST_F(PointArith, OverMixInPlaceOverTheMask) {
    Image a(kRows, kCols, 10), b(kRows, kCols, 20);
    Image mask(kRows, kCols);
    mask.generate([](int r, int c) { return (r * 3 + c) % 2; });
    Image want(kRows, kCols);
    // The reference has to be computed first, because the second call replaces the mask with 10s
    // and 20s, which could not serve as a mask again.
    ASSERT_EQ(image_overmix(a.rows_ptr(), b.rows_ptr(), mask.rows_ptr(), want.rows_ptr(), 0, 0, kRows, kCols),
              kOk);
    ASSERT_EQ(image_overmix(a.rows_ptr(), b.rows_ptr(), mask.rows_ptr(), mask.rows_ptr(), 0, 0, kRows, kCols),
              kOk);
    EXPECT_EQ(mask, want);
}

// The result is a finding and not only a status: 1 reports a pixel that is not binary, 0 a binary
// region, and negative values remain for contract errors. A caller testing only for nonzero would
// mix up the two.
TEST_F(PointArith, CheckBinaryLooksOnlyAtTheRegion) {
    Image m(kRows, kCols, 1);
    m.at(0, 0) = 0;
    EXPECT_EQ(image_check_binary(m.rows_ptr(), 0, 0, kRows, kCols), 0);
    // With 255 at (3,3), the later regions contain that pixel or stop just before or after it:
    // rows 0..3 end above it and columns from 4 start to its right.
    m.at(3, 3) = 255;
    EXPECT_EQ(image_check_binary(m.rows_ptr(), 0, 0, kRows, kCols), 1);
    EXPECT_EQ(image_check_binary(m.rows_ptr(), 3, 3, 4, 4), 1);
    EXPECT_EQ(image_check_binary(m.rows_ptr(), 0, 0, 3, kCols), 0);
    EXPECT_EQ(image_check_binary(m.rows_ptr(), 0, 4, kRows, kCols), 0);
    // An empty region counts as binary, even though its start is the position of the offending
    // pixel.
    EXPECT_EQ(image_check_binary(m.rows_ptr(), 3, 3, 3, 4), 0);  // empty region
    EXPECT_EQ(image_check_binary(nullptr, 0, 0, 1, 1), kNullMatrix);
    EXPECT_EQ(image_check_binary(m.rows_ptr(), 0, 0, kRows + 1, 1), kBadRegion);
}

// Uses a larger frame than PointArith, so a block can move in several directions and still fit.
// Rows and columns differ here as well.
class PointCopy : public ::testing::Test {
  protected:
    void SetUp() override { set_operation_limits(32, 40, 15, 15, 256); }
    void TearDown() override { set_operation_limits(-1, -1, -1, -1, -1); }
    static Image ramp() {
        Image m(32, 40);
        // Neighbouring pixels differ and a step of one row changes the value by 40 modulo 251, so
        // a block displaced by a few rows or columns does not look correct by chance.
        m.generate([](int r, int c) { return (r * 40 + c) % 251; });
        return m;
    }
};

TEST_F(PointCopy, RegionLandsAtTheOffset) {
    const Image src = ramp();
    struct Case {
        int16_t dr, dc;
    };
    // The block is 10 by 10 pixels. The offset 22,30 puts its end exactly at 32,40, the last
    // position that fits.
    for (Case k : {Case{0, 0}, Case{5, 3}, Case{22, 30}}) {
        Image s = src, dst(32, 40, 0);
        ASSERT_EQ(image_copy(s.rows_ptr(), dst.rows_ptr(), k.dr, k.dc, 10, 20, 20, 30), kOk);
        for (int r = 0; r < 32; ++r)
            for (int c = 0; c < 40; ++c) {
                const bool in = r >= k.dr && r < k.dr + 10 && c >= k.dc && c < k.dc + 10;
                // Maps a destination pixel back to its source: with offset 5,3 the pixel (7,4)
                // comes from (7 - 5 + 10, 4 - 3 + 20) = (12,21).
                EXPECT_EQ(dst.at(r, c), in ? src.at(r - k.dr + 10, c - k.dc + 20) : 0) << r << "," << c;
            }
    }
}

TEST_F(PointCopy, BlockMustStayInsideTheFrame) {
    struct Case {
        int16_t dr, dc, status;
    };
    // The offsets are absolute destination positions, and only the block's end or a negative start
    // can leave the frame: 22 + 10 = 32 is accepted, 23 + 10 = 33 is not.
    const Case cases[] = {
        {22, 0, kOk},                 // dr + 10 rows = Y
        {23, 0, kBlockOutsideFrame},  // one more
        {0, 30, kOk},                 // dc + 10 columns = X
        {0, 31, kBlockOutsideFrame},
        {-1, 0, kBlockOutsideFrame},
        {0, -1, kBlockOutsideFrame},
    };
    for (const Case& k : cases) {
        Image s = ramp(), dst(32, 40, 9);
        EXPECT_EQ(image_copy(s.rows_ptr(), dst.rows_ptr(), k.dr, k.dc, 10, 20, 20, 30), k.status)
            << k.dr << "," << k.dc;
        if (k.status != kOk) {
            // A block that fits only in part is not cut to the frame; the destination keeps its 9s
            // throughout.
            EXPECT_EQ(dst, Image(32, 40, 9));
        }
    }
    // The region is tested before the offsets.
    Image s = ramp(), dst(32, 40, 9);
    // The region ends at row 33 of 32 and the row offset is negative, so both checks would fail
    // and the status shows which one runs first.
    EXPECT_EQ(image_copy(s.rows_ptr(), dst.rows_ptr(), -1, 0, 0, 0, 33, 1), kBadRegion);
}

// Within one matrix an overlapping block must arrive as it was before the
// copy, in every direction.
TEST_F(PointCopy, OverlappingBlockWithinOneImage) {
    struct Case {
        int16_t dr, dc;
    };
    // The block covers rows 5 to 16 and columns 5 to 20, so these offsets move it up, down, left
    // and right, or leave it in place at 5,5. For 6,8, row 5 lands on row 6, which is still needed
    // as the source of row 7; copying rows in ascending order would lose it.
    for (Case k : {Case{0, 0}, Case{6, 8}, Case{7, 3}, Case{3, 7}, Case{5, 5}, Case{4, 12}, Case{12, 4},
                   Case{5, 0}, Case{0, 5}}) {
        Image want = ramp();
        Image other = ramp();
        // Copying between two equal images has no overlap and gives the reference. Both
        // destinations start from the same ramp, so the pixels around the block must agree too.
        ASSERT_EQ(image_copy(other.rows_ptr(), want.rows_ptr(), k.dr, k.dc, 5, 5, 17, 21), kOk);
        Image same = ramp();
        ASSERT_EQ(image_copy(same.rows_ptr(), same.rows_ptr(), k.dr, k.dc, 5, 5, 17, 21), kOk);
        EXPECT_EQ(same, want) << "offset " << k.dr << "," << k.dc;
    }
}

}  // namespace
