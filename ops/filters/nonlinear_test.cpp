/*
 * Checks the non-linear filters mainly against slow reference versions that restate each
 * definition pixel by pixel. window_at copies the window of one output pixel out of the source, a
 * per-window function turns it into the expected pixel, and reference() applies that function over
 * the output rectangle while the band keeps the old destination. The Case table pairs each such
 * function with a call of the real routine, so the same table runs over several window sizes,
 * regions, vector targets and image contents. Statuses, limiting cases, very large windows and the
 * two L-filters, whose results depend on more than one window, have tests of their own. The
 * fixture sets the operation limits before each test, and loops that force a vector target end by
 * passing 0 to lift the override.
 */
#include "ops/filters/nonlinear.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "hwy/targets.h"
#include "ops/contract.h"
#include "ops/filters/local.h"
#include "ops/filters/rank.h"
#include "ops/limits.h"
#include "ops/test_matrix.h"

namespace {

using Image = TestMatrix<uint8_t>;

// Half-open: rows r0 .. r1 - 1 and columns c0 .. c1 - 1, so {0, 0, 40, 150} is the whole of the 40
// x 150 images used here.
struct Region {
    int r0, c0, r1, c1;
};

// Both lo and hi can occur. The distribution's sequence is left to the standard library, so
// expected values have to be computed from the generated image and not stored as numbers.
Image random_image(int rows, int cols, unsigned seed, int lo = 0, int hi = 255) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> px(lo, hi);
    Image img(rows, cols);
    img.generate([&](int, int) { return px(rng); });
    return img;
}

// The window of output (i, j) as the definitions see it: its values in
// row-major order, the centre's value and its index, and its exact sums.
struct Window {
    // Holds h * w values, p * w + q being row p, column q. The S.A.M reference also fills it with
    // a 1 x n list of values that is no longer a rectangle, purely to reuse variance().
    std::vector<int> v;
    int h, w;
    // Matches the pixel (i, j) given to window_at for even sizes too, because the window starts
    // h/2 rows above and w/2 columns left of it: in a 4 x 6 window the index is 2 * 6 + 3 = 15.
    int centre() const { return v[std::size_t((h / 2) * w + w / 2)]; }
    std::vector<int> sorted() const {
        std::vector<int> s = v;
        std::sort(s.begin(), s.end());
        return s;
    }
    // Takes the upper middle when the count is even: 16 values give sorted()[8], the ninth
    // smallest. The window must not be empty.
    int median() const { return sorted()[v.size() / 2]; }
    double mean() const { return double(std::accumulate(v.begin(), v.end(), int64_t(0))) / double(v.size()); }
    // Stays in integers until the single division, so a flat window gives exactly 0 and
    // comparisons with a threshold are not blurred by rounding. For 0, 0, 3: s = 3, s2 = 9, n = 3,
    // hence (3 * 9 - 3 * 3) / 9 = 2. An empty window would divide 0 by 0, so callers check for
    // that first.
    double variance() const {
        int64_t s = 0, s2 = 0;
        for (int x : v) s += x, s2 += int64_t(x) * x;
        const auto n = int64_t(v.size());
        return double(n * s2 - s * s) / double(n * n);
    }
    int at(int p, int q) const { return v[std::size_t(p * w + q)]; }
};

// Does no clipping, so the caller must keep the whole window within the image. The output
// rectangle guarantees this: at i = r0 + h/2 the top row is r0, and at i = r1 - h/2 - 1 the bottom
// row is r1 - 1 for odd h and r1 - 2 for even h.
Window window_at(const Image& src, int i, int j, int h, int w) {
    Window win{{}, h, w};
    for (int p = 0; p < h; ++p)
        for (int q = 0; q < w; ++q) win.v.push_back(src.at(i - h / 2 + p, j - w / 2 + q));
    return win;
}

// "" when the images are equal, else where they first differ.
std::string first_difference(const Image& got, const Image& want) {
    // The loop bounds come from want, so got must be at least as large. The scan is row by row,
    // which makes the reported position the topmost difference.
    for (int r = 0; r < want.rows; ++r)
        for (int c = 0; c < want.cols; ++c)
            if (got.at(r, c) != want.at(r, c))
                return "at " + std::to_string(r) + "," + std::to_string(c) + ": " +
                       std::to_string(got.at(r, c)) + " instead of " + std::to_string(want.at(r, c));
    return "";
}

// The negated test sends a NaN to 0 along with zero and negative values. Adding 0.5 before floor
// takes halves up (171.5 gives 172), and the cap at 255 is applied while still in double, so the
// conversion to int stays in range.
int round_pixel(double y) {
    if (!(y > 0)) return 0;
    return int(std::min(255.0, std::floor(y + 0.5)));
}

// The smallest value whose cumulative weight exceeds half the total (the
// median when the total is 0).
int weighted_median_of(const Window& win, const std::vector<int64_t>& weight) {
    // A zero total has to be handled apart: no cumulative weight could exceed half of it, and the
    // loop below would find nothing.
    const int64_t total = std::accumulate(weight.begin(), weight.end(), int64_t(0));
    if (total == 0) return win.median();
    std::vector<std::pair<int, int64_t>> by_value;
    for (std::size_t k = 0; k < win.v.size(); ++k) by_value.emplace_back(win.v[k], weight[k]);
    std::sort(by_value.begin(), by_value.end());
    int64_t cum = 0;
    // Equal values may sit in separate entries, since only the running sum matters. Doubling cum
    // avoids halving an odd total: nine weights of 1 stop at cum = 5 (10 > 9), which is sorted[4],
    // and sixteen stop at cum = 9 (18 > 16), the upper middle sorted[8].
    for (const auto& [value, wt] : by_value)
        if (2 * (cum += wt) > total) return value;
    // Not reached with a positive total of non-negative weights, because the last entry brings cum
    // up to the total; it only completes the function's return paths.
    return 255;
}

// Applies pixel(window) over the output rectangle of (h, w, region), the
// rest of dst kept: the frame every routine here shares.
Image reference(const Image& src, const Image& old, int h, int w, const Region& g,
                const std::function<int(const Window&)>& pixel) {
    // Starting from a copy of the old destination is what keeps the band. Windows are read from
    // src and not from out, so pixels already written cannot influence later ones, and the same
    // result can be demanded of an in-place call.
    Image out = old;
    for (int i = g.r0 + h / 2; i < g.r1 - h / 2; ++i)
        for (int j = g.c0 + w / 2; j < g.c1 - w / 2; ++j)
            out.at(i, j) = uint8_t(pixel(window_at(src, i, j, h, w)));
    return out;
}

using Call = std::function<int16_t(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0,
                                   int16_t r1, int16_t c1)>;

// Routines that take more than a window and a region are wrapped in a lambda that fixes the extra
// arguments. The pixel function repeats those constants by hand, so a change to one side needs the
// same change to the other.
struct Case {
    std::string name;
    Call call;
    std::function<int(const Window&)> pixel;  // null: the routine is compared another way
    bool square_odd = false;                  // the max, hybrid and multistage medians
};

// Each entry must satisfy the routines' own size rule, at least twice the window in both
// directions of the region, and the 15 x 15 window limit set by the fixture; otherwise the call
// returns a status instead of an image.
struct FrameCase {
    int h, w;
    Region g;
};

const std::vector<FrameCase>& frames() {
    // Regions wider than a vector and narrower than one, odd and even
    // sizes, windows beyond what one comparator network sorts.
    static const std::vector<FrameCase> f = {
        {3, 3, {0, 0, 40, 150}}, {5, 5, {3, 4, 37, 149}}, {3, 5, {2, 0, 40, 90}},   {4, 6, {5, 7, 35, 100}},
        {7, 7, {0, 2, 40, 150}}, {6, 3, {1, 1, 39, 20}},  {9, 9, {0, 30, 40, 130}}, {15, 15, {5, 0, 40, 150}},
    };
    return f;
}

// Positional, in the order threshold, ca, cb, cc, bt, min, max. Pixels of 0..30 and 220..255 are
// therefore left out. Variances from 4 to 10 pass the bt floor but give a gain of zero or less,
// which tests the lower clamp; the gain stays below ca = 0.8, so the upper clamp is not reached.
const SamParameters kSam{20.0f, 0.8f, 50.0f, 10.0f, 4.0f, 30, 220};

std::vector<Case> cases() {
    return {
        {"adaptive weighted median",
         [](uint8_t** s, uint8_t** d, int16_t h, int16_t w, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
             // The 9 and 0.25 reappear in the reference below. 0.25 is exact in single precision,
             // so the float argument and the double literal are the same number.
             return image_adaptive_weighted_median(s, d, 9, 0.25f, h, w, r0, c0, r1, c1);
         },
         [](const Window& win) {
             const double mean = win.mean();
             // A mean of 0 means that all values are 0, and var / mean would be 0 / 0; the
             // definition sets the ratio to 0 there.
             const double ratio = mean == 0 ? 0 : win.variance() / mean;
             std::vector<int64_t> wt;
             for (int p = 0; p < win.h; ++p)
                 for (int q = 0; q < win.w; ++q) {
                     const int dr = p - win.h / 2, dc = q - win.w / 2;
                     const double d = std::sqrt(double(dr * dr + dc * dc));
                     // At distance 1 a ratio of 10 gives 9 - 2.5 = 6.5, rounded up to 7, while a
                     // ratio of 40 gives floor(-0.5) = -1, raised to 0. The centre has d = 0 and
                     // keeps weight 9 at any ratio, so the total cannot be 0 in this case.
                     wt.push_back(int64_t(std::max(0.0, std::floor(9.0 - 0.25 * d * ratio + 0.5))));
                 }
             return weighted_median_of(win, wt);
         }},
        {"weighted median",
         [](uint8_t** s, uint8_t** d, int16_t h, int16_t w, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
             return image_weighted_median(s, d, 4, h, w, r0, c0, r1, c1);
         },
         [](const Window& win) {
             std::vector<int64_t> wt(win.v.size(), 1);
             // The centre's 4 replaces its 1. A 3 x 3 window then totals 8 + 4 = 12, and the
             // answer is the value at which the cumulative weight reaches 7.
             wt[std::size_t((win.h / 2) * win.w + win.w / 2)] = 4;
             return weighted_median_of(win, wt);
         }},
        {"max median", image_max_median,
         [](const Window& win) {
             const int k = win.h / 2;
             int best = 0;
             for (int line = 0; line < 4; ++line) {
                 std::vector<int> z;
                 for (int t = 0; t < win.h; ++t)
                     z.push_back(line == 0   ? win.at(k, t)
                                 : line == 1 ? win.at(t, k)
                                 : line == 2 ? win.at(t, t)
                                             : win.at(t, win.h - 1 - t));
                 std::sort(z.begin(), z.end());
                 best = std::max(best, z[z.size() / 2]);
             }
             return best;
         },
         true},
        {"hybrid median", image_hybrid_median,
         [](const Window& win) {
             const int k = win.h / 2;
             std::vector<int> plus, cross;
             for (int t = 0; t < win.h; ++t) {
                 plus.push_back(win.at(k, t));
                 // Skipping t == k on the second line of each pair counts the centre once. The
                 // unions then hold 2n - 1 values, an odd number with a true middle: 5 values with
                 // index 2 for n = 3, 9 values with index 4 for n = 5.
                 if (t != k) plus.push_back(win.at(t, k));
                 cross.push_back(win.at(t, t));
                 if (t != k) cross.push_back(win.at(t, win.h - 1 - t));
             }
             std::sort(plus.begin(), plus.end());
             std::sort(cross.begin(), cross.end());
             std::vector<int> three = {plus[plus.size() / 2], cross[cross.size() / 2], win.centre()};
             std::sort(three.begin(), three.end());
             return three[1];
         },
         true},
        {"multistage median", image_multistage_median,
         [](const Window& win) {
             const int k = win.h / 2;
             std::vector<int> z;
             for (int line = 0; line < 4; ++line) {
                 std::vector<int> l;
                 for (int t = 0; t < win.h; ++t)
                     l.push_back(line == 0   ? win.at(k, t)
                                 : line == 1 ? win.at(t, k)
                                 : line == 2 ? win.at(t, t)
                                             : win.at(t, win.h - 1 - t));
                 std::sort(l.begin(), l.end());
                 z.push_back(l[l.size() / 2]);
             }
             // As the maximum is not below the minimum, this median equals the centre limited to
             // the range between them. A lone 200 on a background of 10 has line medians of 10
             // throughout, so it becomes 10.
             std::vector<int> three = {win.centre(), *std::max_element(z.begin(), z.end()),
                                       *std::min_element(z.begin(), z.end())};
             std::sort(three.begin(), three.end());
             return three[1];
         },
         true},
        {"separable median", image_separable_median,
         [](const Window& win) {
             // Differs from the median of the whole window, so the two must not be swapped. The
             // rows 1 1 9, 1 1 9 and 9 9 9 have row medians 1, 1, 9 and give 1, whereas the nine
             // values together contain five 9s and have median 9.
             std::vector<int> column;
             for (int p = 0; p < win.h; ++p) {
                 std::vector<int> row(win.v.begin() + p * win.w, win.v.begin() + (p + 1) * win.w);
                 std::sort(row.begin(), row.end());
                 column.push_back(row[row.size() / 2]);
             }
             std::sort(column.begin(), column.end());
             return column[column.size() / 2];
         }},
        {"alpha-trimmed mean",
         [](uint8_t** s, uint8_t** d, int16_t h, int16_t w, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
             return image_alpha_trimmed_mean(s, d, 2, h, w, r0, c0, r1, c1);
         },
         [](const Window& win) {
             const std::vector<int> s = win.sorted();
             int sum = 0;
             // Written as m + 2 < size so that no unsigned subtraction is involved. With t = 2 a 3
             // x 3 window sums sorted[2 .. 6], five values, which matches the divisor 9 - 4.
             for (std::size_t m = 2; m + 2 < s.size(); ++m) sum += s[m];
             // Integer division truncates on purpose: a sum of 14 over 5 values gives 2, where the
             // rounding of the other filters would give 3.
             return sum / int(s.size() - 4);
         }},
        {"harmonic mean", image_harmonic_mean,
         [](const Window& win) {
             // Summed in long double and converted to double only at the end. Where long double is
             // the wider type, a quotient that falls a hair under an exact half returns to the
             // half in that conversion, and round_pixel then takes it up.
             long double sum = 0;
             for (int x : win.v) {
                 if (x == 0) return 0;
                 sum += 1.0L / x;
             }
             return round_pixel(double((long double)win.v.size() / sum));
         }},
        {"local adaptive",
         [](uint8_t** s, uint8_t** d, int16_t h, int16_t w, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
             return image_local_adaptive(s, d, 300.0f, h, w, r0, c0, r1, c1);
         },
         [](const Window& win) {
             const double mean = win.mean(), var = win.variance(), x = win.centre();
             // The comparison is strict, so the factor 300 / var stays below 1 and the result lies
             // between the mean and the pixel: x = 100, mean 60, var 600 gives 100 - 0.5 * 40 =
             // 80. It also keeps a flat window, var = 0, away from the division.
             return round_pixel(var > 300.0 ? x - (300.0 / var) * (x - mean) : mean);
         }},
        {"S.A.M filter",
         [](uint8_t** s, uint8_t** d, int16_t h, int16_t w, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
             return image_sam_filter(s, d, kSam, h, w, r0, c0, r1, c1);
         },
         [](const Window& win) {
             // Filled from the sorted values, so kept is itself in ascending order and its middle
             // element is the median without another sort.
             std::vector<int> kept;
             for (int x : win.sorted())
                 if (x > kSam.min && x < kSam.max) kept.push_back(x);
             // These starting values are the result for a window whose values are all left out:
             // variance 0 and the plain median of the whole window.
             double var = 0;
             int m = win.median();
             if (!kept.empty()) {
                 m = kept[kept.size() / 2];
                 Window k{kept, 1, int(kept.size())};
                 var = k.variance();
             }
             const int x = win.centre();
             // The bounds are inclusive, the mirror of the strict tests that fill kept: a centre
             // of exactly 30 or 220 is replaced by m. A difference of exactly 20 is still within
             // the threshold.
             if (x <= kSam.min || x >= kSam.max || std::fabs(double(x - m)) > double(kSam.threshold))
                 return m;
             // A variance of 150 gives 0.8 * 140 / 200 = 0.56, so a pixel 10 above m ends 5.6
             // above it. The constants are widened from the float fields, not written as double
             // literals, because 0.8f and 0.8 are different numbers and the routine receives the
             // float.
             double gain = 0;
             if (var >= double(kSam.bt) && var + double(kSam.cb) > 0)
                 gain = std::clamp(double(kSam.ca) * (var - double(kSam.cc)) / (var + double(kSam.cb)), 0.0,
                                   1.0);
             return round_pixel(double(m) + gain * double(x - m));
         }},
    };
}

class NonLinear : public ::testing::Test {
  protected:
    // Runs before each test, so a test that changes the limits, as several below do, does not
    // affect the next one. The numbers are rows, columns, window height, window width and vector
    // length.
    void SetUp() override { set_operation_limits(40, 150, 15, 15, 512); }
};

// ------------------------------------------------------------ statuses

TEST_F(NonLinear, StatusesInCheckOrderAndNothingWritten) {
    // The source is flat on purpose: all its sorted windows are identical, which makes the normal
    // equations of the optimal L-filter singular and lets the last entry of the table reach that
    // status.
    Image src(40, 150, 9), ref(40, 150, 5), dst(40, 150, 77);
    const Image before = dst;
    uint8_t** s = src.rows_ptr();
    uint8_t** d = dst.rows_ptr();
    std::vector<float> coef(512, -1.0f);
    float* cf = coef.data();
    SamParameters nan_sam = kSam;
    nan_sam.cb = std::nanf("");
    struct Status {
        std::string name;
        int16_t expected;
        std::function<int16_t()> call;
    };
    // Several entries are wrong in more than one way, which is how the order of the checks is
    // pinned down. For example, the entry with central weight 0, window height 2 and r0 = -1 must
    // report the region, and the same call with r0 = 0 must report the window.
    const std::vector<Status> statuses = {
        {"null source", kNullMatrix, [&] { return image_max_median(nullptr, d, 3, 3, 0, 0, 40, 150); }},
        {"null destination", kNullMatrix,
         [&] { return image_harmonic_mean(s, nullptr, 3, 3, 0, 0, 40, 150); }},
        {"null reference", kNullMatrix,
         [&] { return image_optimal_l_filter(s, nullptr, d, cf, 3, 3, 0, 0, 40, 150); }},
        {"null before null vector", kNullMatrix,
         [&] { return image_optimal_l_filter(s, ref.rows_ptr(), nullptr, nullptr, 3, 3, 0, 0, 40, 150); }},
        {"null vector before region", kNullTable,
         [&] { return image_optimal_l_filter(s, ref.rows_ptr(), d, nullptr, 3, 3, 0, 0, 41, 150); }},
        {"region past the last row", kBadRegion,
         [&] { return image_separable_median(s, d, 3, 3, 0, 0, 41, 150); }},
        {"region before window", kBadRegion,
         [&] { return image_weighted_median(s, d, 0, 2, 3, -1, 0, 40, 150); }},
        {"window width 2", kBadWindowSize,
         [&] { return image_alpha_trimmed_mean(s, d, 0, 3, 2, 0, 0, 40, 150); }},
        {"window over the limit", kBadWindowSize,
         [&] { return image_local_adaptive(s, d, 1.0f, 16, 3, 0, 0, 40, 150); }},
        {"region under twice the window", kBadWindowSize,
         [&] { return image_sam_filter(s, d, kSam, 3, 5, 0, 0, 40, 9); }},
        {"adaptive L window", kBadWindowSize,
         [&] { return image_adaptive_l_filter(s, d, 9.0f, 2, 0, 0, 40, 150); }},
        {"max median not square", kBadWindowSize,
         [&] { return image_max_median(s, d, 3, 5, 0, 0, 40, 150); }},
        {"hybrid median even", kBadWindowSize,
         [&] { return image_hybrid_median(s, d, 4, 4, 0, 0, 40, 150); }},
        {"multistage median not square", kBadWindowSize,
         [&] { return image_multistage_median(s, d, 5, 3, 0, 0, 40, 150); }},
        {"window before order", kBadWindowSize,
         [&] { return image_weighted_median(s, d, 0, 2, 3, 0, 0, 40, 150); }},
        {"central weight 0", kOrderOutOfRange,
         [&] { return image_weighted_median(s, d, 0, 3, 3, 0, 0, 40, 150); }},
        {"trim negative", kOrderOutOfRange,
         [&] { return image_alpha_trimmed_mean(s, d, -1, 3, 3, 0, 0, 40, 150); }},
        {"trim of half the window", kOrderOutOfRange,
         [&] { return image_alpha_trimmed_mean(s, d, 5, 3, 3, 0, 0, 40, 150); }},
        {"negative noise", kBadNoiseParameter,
         [&] { return image_local_adaptive(s, d, -0.5f, 3, 3, 0, 0, 40, 150); }},
        {"mu above 2", kValueOutsideSet,
         [&] { return image_adaptive_l_filter(s, d, 2.5f, 3, 0, 0, 40, 150); }},
        {"mu not a number", kValueOutsideSet,
         [&] { return image_adaptive_l_filter(s, d, std::nanf(""), 3, 0, 0, 40, 150); }},
        {"b infinite", kValueOutsideSet,
         [&] { return image_adaptive_weighted_median(s, d, 3, INFINITY, 3, 3, 0, 0, 40, 150); }},
        {"S.A.M parameter not a number", kValueOutsideSet,
         [&] { return image_sam_filter(s, d, nan_sam, 3, 3, 0, 0, 40, 150); }},
        {"flat source: singular design", kSingularSystem,
         [&] { return image_optimal_l_filter(s, ref.rows_ptr(), d, cf, 3, 3, 0, 0, 40, 150); }},
    };
    // The destination is compared after each call, so an early write is charged to the entry that
    // caused it and not to a later one.
    for (const Status& c : statuses) {
        EXPECT_EQ(c.call(), c.expected) << c.name;
        EXPECT_EQ(dst, before) << c.name;
    }
    // Covers the singular case as well: the coefficients must not be stored before the system is
    // known to be solvable.
    EXPECT_EQ(coef, std::vector<float>(512, -1.0f));
    // The optimal L-filter's window must fit the vector.
    set_operation_limits(40, 150, 15, 15, 256);
    // A 15 x 15 window needs 225 coefficients. With a vector length of 256 the size check passes
    // and the flat source is found singular, so that status shows the check was passed; with 200
    // the window itself is refused.
    EXPECT_EQ(image_optimal_l_filter(s, ref.rows_ptr(), d, cf, 15, 15, 0, 0, 40, 150), kSingularSystem);
    set_operation_limits(40, 150, 15, 15, 200);
    EXPECT_EQ(image_optimal_l_filter(s, ref.rows_ptr(), d, cf, 15, 15, 0, 0, 40, 150), kBadWindowSize);
}

// ------------------------------------------------------------ definitions

TEST_F(NonLinear, RoutinesMatchTheirDefinitionsOverWindowsAndRegions) {
    const Image src = random_image(40, 150, 1);
    const Image old = random_image(40, 150, 2);
    for (const Case& c : cases())
        for (const FrameCase& f : frames()) {
            // These routines refuse even or non-square windows with a status, which the table of
            // statuses tests separately.
            if (c.square_odd && (f.h != f.w || f.h % 2 == 0)) continue;
            const Region& g = f.g;
            // Fresh copies for each frame, because the in-place call further down overwrites in.
            Image in = src, out = old;
            ASSERT_EQ(c.call(in.rows_ptr(), out.rows_ptr(), int16_t(f.h), int16_t(f.w), int16_t(g.r0),
                             int16_t(g.c0), int16_t(g.r1), int16_t(g.c1)),
                      kOk)
                << c.name;
            const Image want = reference(src, old, f.h, f.w, g, c.pixel);
            EXPECT_EQ(first_difference(out, want), "") << c.name << " " << f.h << "x" << f.w << " region "
                                                       << g.r0 << "," << g.c0 << "," << g.r1 << "," << g.c1;
            // One buffer given twice gives the result of distinct buffers.
            ASSERT_EQ(c.call(in.rows_ptr(), in.rows_ptr(), int16_t(f.h), int16_t(f.w), int16_t(g.r0),
                             int16_t(g.c0), int16_t(g.r1), int16_t(g.c1)),
                      kOk);
            // The output rectangle as before, the rest the source's.
            Image in_place = want;
            // The condition is the complement of the loops in reference(). For a 3 x 3 window over
            // the whole image the band is rows 0 and 39 and columns 0 and 149; in place it holds
            // source pixels, while want holds those of old.
            for (int i = 0; i < 40; ++i)
                for (int j = 0; j < 150; ++j)
                    if (i < g.r0 + f.h / 2 || i >= g.r1 - f.h / 2 || j < g.c0 + f.w / 2 ||
                        j >= g.c1 - f.w / 2)
                        in_place.at(i, j) = src.at(i, j);
            EXPECT_EQ(first_difference(in, in_place), "") << c.name << " in place " << f.h << "x" << f.w;
        }
}

// Each vector target the library was built for (vector widths change the
// tails and which rows go one pixel at a time).
TEST_F(NonLinear, EveryVectorTargetMatchesTheDefinitions) {
    const Image src = random_image(40, 150, 11);
    const Image old = random_image(40, 150, 12);
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
        // Restricts the library's dynamic dispatch to one target, so the calls that follow run
        // that target's code.
        hwy::SetSupportedTargetsForTest(target);
        // The three frames have 148, 94 and 140 output columns. None is a multiple of 16, so
        // vectors of 16 pixels or more leave a remainder in each row.
        for (const Case& c : cases())
            for (const FrameCase& f : {FrameCase{3, 3, {0, 0, 40, 150}}, FrameCase{5, 5, {1, 2, 39, 100}},
                                       FrameCase{4, 5, {0, 3, 30, 147}}}) {
                if (c.square_odd && (f.h != f.w || f.h % 2 == 0)) continue;
                Image in = src, out = old;
                const Region& g = f.g;
                ASSERT_EQ(c.call(in.rows_ptr(), out.rows_ptr(), int16_t(f.h), int16_t(f.w), int16_t(g.r0),
                                 int16_t(g.c0), int16_t(g.r1), int16_t(g.c1)),
                          kOk);
                EXPECT_EQ(first_difference(out, reference(src, old, f.h, f.w, g, c.pixel)), "")
                    << hwy::TargetName(target) << " " << c.name << " " << f.h << "x" << f.w;
            }
    }
    // Zero removes the override and returns to normal detection; without it later tests would stay
    // on the last target.
    hwy::SetSupportedTargetsForTest(0);
}

// Dark images with few levels make ties and zero variances the random
// images above do not: flat windows, zero means, repeated values.
TEST_F(NonLinear, DarkImagesWithFewLevels) {
    // With values 0..3 the harmonic mean often meets a zero, S.A.M leaves out all the pixels
    // because they are under its lower bound of 30, and the local adaptive filter gives the mean
    // throughout, since the variance cannot exceed 2.25 against a noise of 300.
    const Image src = random_image(40, 150, 3, 0, 3);
    const Image old = random_image(40, 150, 4);
    // Both sizes are square and odd, so no case has to be skipped here.
    for (const Case& c : cases())
        for (int n : {3, 5}) {
            Image in = src, out = old;
            ASSERT_EQ(c.call(in.rows_ptr(), out.rows_ptr(), int16_t(n), int16_t(n), 0, 0, 40, 150), kOk);
            EXPECT_EQ(first_difference(out, reference(src, old, n, n, {0, 0, 40, 150}, c.pixel)), "")
                << c.name << " " << n;
        }
}

// ------------------------------------------------------------ cross-checks

TEST_F(NonLinear, ReducesToSimplerFiltersAtTheirLimits) {
    Image src = random_image(40, 150, 5);
    uint8_t** s = src.rows_ptr();
    // Each output starts filled with 7. Two runs then agree in the band as well, and whole images
    // can be compared.
    auto run = [&](const std::function<int16_t(uint8_t**)>& f) {
        Image out(40, 150, 7);
        EXPECT_EQ(f(out.rows_ptr()), kOk);
        return out;
    };
    for (const auto& [h, w] : std::vector<std::pair<int16_t, int16_t>>{{3, 3}, {5, 3}, {4, 4}}) {
        const Image median = run([&](uint8_t** d) { return image_median_filter(s, d, h, w, 0, 0, 40, 150); });
        // With b = 0 the distance term vanishes and all pixels weigh 5; equal weights pick the
        // same value as the plain median whatever wc is.
        EXPECT_EQ(run([&](uint8_t** d) {
                      return image_adaptive_weighted_median(s, d, 5, 0.0f, h, w, 0, 0, 40, 150);
                  }),
                  median)
            << "b = 0";
        EXPECT_EQ(run([&](uint8_t** d) { return image_weighted_median(s, d, 1, h, w, 0, 0, 40, 150); }),
                  median)
            << "wc = 1";
        // Bounds of -1 and 256 lie outside the pixel range, so nothing is left out, and no
        // difference can exceed 255. ca = 0 makes the gain 0, which leaves m, the median; cb = 1
        // keeps the divisor positive.
        const SamParameters plain{255.0f, 0.0f, 1.0f, 0.0f, 0.0f, -1, 256};
        EXPECT_EQ(run([&](uint8_t** d) { return image_sam_filter(s, d, plain, h, w, 0, 0, 40, 150); }),
                  median)
            << "S.A.M with nothing left out";
        // Only an odd N can be trimmed to a single value: t = 4 leaves sorted[4] of nine. For 4 x
        // 4 the largest permitted t is 7, which leaves two values and their average, not the
        // median.
        if ((h * w) % 2 == 1) {
            EXPECT_EQ(run([&](uint8_t** d) {
                          return image_alpha_trimmed_mean(s, d, int16_t((h * w - 1) / 2), h, w, 0, 0, 40,
                                                          150);
                      }),
                      median)
                << "t = (N - 1) / 2";
        }
        // With nothing trimmed both routines divide the same window sum by N and truncate, so they
        // agree exactly.
        EXPECT_EQ(run([&](uint8_t** d) { return image_alpha_trimmed_mean(s, d, 0, h, w, 0, 0, 40, 150); }),
                  run([&](uint8_t** d) { return image_moving_average(s, d, h, w, 0, 0, 40, 150); }))
            << "t = 0";
        // wc >= N and noise 0 change nothing inside the output rectangle.
        Image identity(40, 150, 7);
        for (int i = h / 2; i < 40 - h / 2; ++i)
            for (int j = w / 2; j < 150 - w / 2; ++j) identity.at(i, j) = src.at(i, j);
        // With wc = N the centre holds N of a total of 2N - 1, more than half, 9 of 17 for 3 x 3.
        // All other pixels together weigh N - 1 and cannot pass half before the centre is reached.
        EXPECT_EQ(run([&](uint8_t** d) {
                      return image_weighted_median(s, d, int16_t(h * w), h, w, 0, 0, 40, 150);
                  }),
                  identity);
        // Where the variance is above 0 the correction is multiplied by 0; where it is 0 the
        // output is the mean, which in a flat window is the pixel itself.
        EXPECT_EQ(run([&](uint8_t** d) { return image_local_adaptive(s, d, 0.0f, h, w, 0, 0, 40, 150); }),
                  identity);
    }
}

// Readable fixtures on 3 x 3 windows: what each median keeps of a step edge,
// a one-pixel line and a lone impulse on a flat background.
TEST_F(NonLinear, MediansKeepStepsAndSomeKeepThinLines) {
    enum Shape { Step, Line, Impulse };
    auto fixture = [](Shape shape) {
        Image img(40, 150, 10);
        for (int r = 0; r < 40; ++r)
            for (int c = 0; c < 150; ++c) {
                if (shape == Step && c >= 70) img.at(r, c) = 200;
                if (shape == Line && r == 20) img.at(r, c) = 200;
            }
        if (shape == Impulse) img.at(20, 70) = 200;
        return img;
    };
    struct Fixture {
        const char* name;
        std::function<int16_t(uint8_t**, uint8_t**)> call;
        // Only the line separates the filters: the loop below expects each of them to keep the
        // step and to remove the impulse.
        bool keeps_line;
    };
    // Weights on the line in a 3 x 3 window: with wc = 3 the line holds 3 + 1 + 1 = 5 of 11 and
    // loses to the six background pixels; with wc = 5 it holds 7 of 13 and wins. A lone impulse
    // has 5 of 13 at most and is removed.
    const std::vector<Fixture> filters = {
        {"weighted median wc 3",
         [](uint8_t** s, uint8_t** d) { return image_weighted_median(s, d, 3, 3, 3, 0, 0, 40, 150); }, false},
        {"weighted median wc 5",
         [](uint8_t** s, uint8_t** d) { return image_weighted_median(s, d, 5, 3, 3, 0, 0, 40, 150); }, true},
        {"max median", [](uint8_t** s, uint8_t** d) { return image_max_median(s, d, 3, 3, 0, 0, 40, 150); },
         true},
        {"hybrid median",
         [](uint8_t** s, uint8_t** d) { return image_hybrid_median(s, d, 3, 3, 0, 0, 40, 150); }, true},
        {"multistage median",
         [](uint8_t** s, uint8_t** d) { return image_multistage_median(s, d, 3, 3, 0, 0, 40, 150); }, true},
        {"separable median",
         [](uint8_t** s, uint8_t** d) { return image_separable_median(s, d, 3, 3, 0, 0, 40, 150); }, false},
        {"adaptive weighted median",
         [](uint8_t** s, uint8_t** d) {
             return image_adaptive_weighted_median(s, d, 5, 0.0f, 3, 3, 0, 0, 40, 150);
         },
         false},
    };
    // Inside the output rectangle: the fixture itself, or the flat background.
    auto inner_equals = [](const Image& got, const Image& want) {
        // Skips the one-pixel band of a 3 x 3 window, where out still holds its initial 0.
        for (int r = 1; r < 39; ++r)
            for (int c = 1; c < 149; ++c)
                if (got.at(r, c) != want.at(r, c)) return false;
        return true;
    };
    const Image flat(40, 150, 10);
    for (const Fixture& f : filters) {
        for (Shape shape : {Step, Line, Impulse}) {
            Image src = fixture(shape), out(40, 150, 0);
            ASSERT_EQ(f.call(src.rows_ptr(), out.rows_ptr()), kOk) << f.name;
            const bool kept = shape == Step || (shape == Line && f.keeps_line);
            EXPECT_TRUE(inner_equals(out, kept ? src : flat)) << f.name
                                                              << (shape == Step   ? " step"
                                                                  : shape == Line ? " line"
                                                                                  : " impulse");
        }
    }
}

TEST_F(NonLinear, HarmonicMeanRoundsExactHalvesUp) {
    // 9 / (3 + 6/2) = 1.5 and 9 / (3 + 6/10) = 2.5: exact halves, the
    // second one not representable on the way.
    for (const auto& [other, want] : std::vector<std::pair<int, int>>{{2, 2}, {10, 3}}) {
        Image src(8, 8, uint8_t(other)), dst(8, 8, 0);
        // Three 1s in row 3 form the bottom row of the window of (2, 3) and the top row of the
        // window of (4, 3). Both windows then hold three 1s and six copies of other, and must give
        // the same result.
        for (int c = 0; c < 3; ++c) src.at(3, 2 + c) = 1;
        ASSERT_EQ(image_harmonic_mean(src.rows_ptr(), dst.rows_ptr(), 3, 3, 0, 0, 8, 8), kOk);
        EXPECT_EQ(dst.at(4, 3), want) << other;
        EXPECT_EQ(dst.at(2, 3), want) << other;
    }
    // A zero anywhere in the window gives 0.
    Image src(8, 8, 200), dst(8, 8, 9);
    // The window of (1, 1) includes the corner, while that of (1, 2) starts at column 1 and sees
    // only 200s. The second check shows that the zero does not linger after it has left the
    // window.
    src.at(0, 0) = 0;
    ASSERT_EQ(image_harmonic_mean(src.rows_ptr(), dst.rows_ptr(), 3, 3, 0, 0, 8, 8), kOk);
    EXPECT_EQ(dst.at(1, 1), 0);
    EXPECT_EQ(dst.at(1, 2), 200);
}

// The running window sums of the harmonic mean and the local adaptive filter
// at the window sizes the largest buffers allow, each case at the smallest
// window that showed its fault. One output row is looked at (want -1: not
// that pixel); the others go to one scratch row, so a case needs little more
// than its source.
TEST_F(NonLinear, RunningSumsOfLargeWindowsStayExact) {
    using Run = int16_t (*)(uint8_t**, uint8_t**, int16_t, int16_t, int16_t, int16_t);
    const Run harmonic = [](uint8_t** s, uint8_t** d, int16_t h, int16_t w, int16_t r1, int16_t c1) {
        return image_harmonic_mean(s, d, h, w, 0, 0, r1, c1);
    };
    const Run adaptive = [](uint8_t** s, uint8_t** d, int16_t h, int16_t w, int16_t r1, int16_t c1) {
        return image_local_adaptive(s, d, 0.0f, h, w, 0, 0, r1, c1);  // noise 0: each pixel as it is
    };
    // Local to this test and hides the outer Case. run receives only r1 and c1, as the regions
    // start at 0, 0; pixel paints the source from row and column, and want gets the column and the
    // source pixel there.
    struct Case {
        const char* name;
        int rows, cols, h, w, row;
        Run run;
        int (*pixel)(int r, int c);
        int (*want)(int c, int pixel);
    };
    // Each image is exactly twice its window in both directions, the smallest region the routines
    // accept. A window width of 16383 therefore needs 32766 columns, just within the 32767 that an
    // int16_t can hold.
    const Case table[] = {
        // 8281 / (6/6 + 8275/175) = 171.5 exactly, which goes up; the
        // estimate's fraction shrank with the window to 171.49999838.
        {"harmonic 91 x 91, a half", 182, 182, 91, 91, 90, harmonic,
         [](int r, int c) { return c == 45 && r >= 45 && r < 51 ? 6 : 175; },
         [](int c, int) { return c == 90 ? 172 : -1; }},
        // 2^22 pixels and more: reciprocals of 15 fraction bits made 255 254.
        {"harmonic 257 x 16383, constant", 514, 32766, 257, 16383, 257, harmonic,
         [](int, int) { return 255; }, [](int, int) { return 255; }},
        // n * sum of squares passes 2^63 (undefined, the sanitizer's catch)...
        {"local adaptive 727 x 16383, constant", 1454, 32766, 727, 16383, 727, adaptive,
         [](int, int) { return 255; }, [](int, int p) { return p; }},
        // ... and from here the variance itself: every pixel became the mean.
        {"local adaptive 1455 x 16383, stripes", 2910, 32766, 1455, 16383, 1455, adaptive,
         [](int, int c) { return c % 2 == 0 ? 0 : 255; }, [](int, int p) { return p; }},
    };
    for (const Case& k : table) {
        SCOPED_TRACE(k.name);
        set_operation_limits(int16_t(k.rows), int16_t(k.cols), int16_t(k.h), int16_t(k.w), 512);
        Image src(k.rows, k.cols);
        src.generate(k.pixel);
        // looked starts at 1, which no entry of the table expects, so a pixel that was not written
        // counts as wrong.
        std::vector<uint8_t> scratch(std::size_t(k.cols)), looked(std::size_t(k.cols), 1);
        // All row pointers but one share the scratch row. The output then costs two rows, while
        // the largest source already has 2910 x 32766, about 95 million, pixels.
        std::vector<uint8_t*> dst(std::size_t(k.rows), scratch.data());
        dst[std::size_t(k.row)] = looked.data();
        ASSERT_EQ(
            k.run(src.rows_ptr(), dst.data(), int16_t(k.h), int16_t(k.w), int16_t(k.rows), int16_t(k.cols)),
            kOk);
        int wrong = 0;
        for (int c = k.w / 2; c < k.cols - k.w / 2; ++c) {
            const int want = k.want(c, src.at(k.row, c));
            // wrong is incremented only for a mismatch, through the order of the && operands.
            // Three are reported in detail and the rest just counted, or a failing case could
            // print thousands of columns.
            if (want >= 0 && looked[std::size_t(c)] != want && ++wrong <= 3)
                ADD_FAILURE() << "at column " << c << ": " << int(looked[std::size_t(c)]) << ", want "
                              << want;
        }
        EXPECT_EQ(wrong, 0);
    }
}

// ------------------------------------------------------------ L-filters

// The adaptive L-filter as defined: raster order, the neighbours sorted
// with one instance of the centre taken out, normalised LMS updates.
Image reference_adaptive_l(const Image& src, const Image& old, double mu, int n, const Region& g) {
    // Cannot go through reference(), because the coefficients carry over from one pixel to the
    // next and each output depends on all earlier ones. Neighbours come from src, not from pixels
    // already filtered.
    Image out = old;
    // Equal starting coefficients make the first output the mean of its neighbours, with 1/8 each
    // for n = 3.
    std::vector<double> a(std::size_t(n * n - 1), 1.0 / double(n * n - 1));
    for (int i = g.r0 + n / 2; i < g.r1 - n / 2; ++i)
        for (int j = g.c0 + n / 2; j < g.c1 - n / 2; ++j) {
            const Window win = window_at(src, i, j, n, n);
            std::vector<int> s = win.sorted();
            // Erases a single element, so further pixels equal to the centre remain and s always
            // has n * n - 1 values, still sorted. The search cannot fail, as the centre is in the
            // window.
            s.erase(std::find(s.begin(), s.end(), win.centre()));
            double part[4] = {0, 0, 0, 0}, sts = 0;
            // Floating-point addition depends on its order, so the split by m % 4 and the grouping
            // on the next line have to follow the definition exactly; another order could change a
            // last bit, and the updates would carry it onward.
            for (std::size_t m = 0; m < s.size(); ++m) part[m % 4] += a[m] * s[m], sts += double(s[m]) * s[m];
            const double y = (part[0] + part[1]) + (part[2] + part[3]);
            out.at(i, j) = uint8_t(round_pixel(y));
            // The error uses y before rounding. Take eight neighbours of 10, a centre of 18, y =
            // 10 and mu = 0.5: the gain is 4 / 801, each coefficient grows by about 0.05, and the
            // same window would now give about 14, half way to the centre. The added 1 keeps the
            // divisor positive when all neighbours are 0.
            const double gain = mu * (double(win.centre()) - y) / (1.0 + sts);
            for (std::size_t m = 0; m < s.size(); ++m) a[m] += gain * s[m];
        }
    return out;
}

// Every vector target (the neighbours go through tiles of 16 pixels, the
// updates through blocks of four coefficients, rows narrower than a vector
// one pixel at a time); windows whose neighbours fill the blocks or not, and
// one too large to count the values below its centre in a byte; a dark
// image for ties with the centre.
TEST_F(NonLinear, AdaptiveLFilterFollowsItsUpdates) {
    const Image src = random_image(40, 150, 6);
    const Image dark = random_image(40, 150, 9, 0, 3);
    const Image old = random_image(40, 150, 7);
    // Raises the window limit above the fixture's 15, which would refuse the 17 x 17 run.
    set_operation_limits(40, 150, 17, 17, 512);
    struct Run {
        float mu;
        int n;
        Region g;
        const Image* image;
        // The expected images do not depend on the vector target, so they are computed once and
        // reused for each. The in-place one takes the source as its old destination, hence its
        // band of source pixels.
        Image want, want_in_place;
    };
    // The neighbour counts are 8, 24, 15, 35, 48 and 288: 15 and 35 leave a remainder after blocks
    // of four, 48 and 288 fill tiles of 16, and 288 is more than a byte can count. mu = 0 and mu =
    // 2 are the ends of the accepted range; at 0 the coefficients stay as they started.
    std::vector<Run> runs;
    for (const auto& [mu, n, g, image] :
         std::vector<std::tuple<float, int, Region, const Image*>>{{0.5f, 3, {0, 0, 40, 150}, &src},
                                                                   {0.25f, 5, {4, 3, 40, 50}, &src},
                                                                   {0.0f, 4, {0, 0, 40, 150}, &src},
                                                                   {1.5f, 6, {1, 0, 40, 149}, &dark},
                                                                   {2.0f, 7, {0, 5, 40, 150}, &src},
                                                                   {0.1f, 17, {0, 0, 40, 70}, &src}})
        runs.push_back({mu, n, g, image, reference_adaptive_l(*image, old, mu, n, g),
                        reference_adaptive_l(*image, *image, mu, n, g)});
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        for (const Run& r : runs) {
            const Region& g = r.g;
            const std::string what = std::string(hwy::TargetName(target)) + " mu " + std::to_string(r.mu) +
                                     " n " + std::to_string(r.n);
            Image in = *r.image, out = old;
            ASSERT_EQ(image_adaptive_l_filter(in.rows_ptr(), out.rows_ptr(), r.mu, int16_t(r.n),
                                              int16_t(g.r0), int16_t(g.c0), int16_t(g.r1), int16_t(g.c1)),
                      kOk);
            EXPECT_EQ(first_difference(out, r.want), "") << what;
            ASSERT_EQ(image_adaptive_l_filter(in.rows_ptr(), in.rows_ptr(), r.mu, int16_t(r.n), int16_t(g.r0),
                                              int16_t(g.c0), int16_t(g.r1), int16_t(g.c1)),
                      kOk);
            EXPECT_EQ(first_difference(in, r.want_in_place), "") << "in place " << what;
        }
    }
    hwy::SetSupportedTargetsForTest(0);
}

// The median is itself a linear combination of the sorted window, with 1 at rank N/2 and 0
// elsewhere, so the least-squares fit has zero residual there and must recover those coefficients.
TEST_F(NonLinear, OptimalLFilterOfTheMedianIsTheMedian) {
    Image src = random_image(40, 150, 8);
    for (const auto& [h, w] : std::vector<std::pair<int16_t, int16_t>>{{3, 3}, {3, 5}}) {
        Image median(40, 150), out(40, 150, 7);
        ASSERT_EQ(image_median_filter(src.rows_ptr(), median.rows_ptr(), h, w, 0, 0, 40, 150), kOk);
        std::vector<float> coef(512, -1.0f);
        ASSERT_EQ(image_optimal_l_filter(src.rows_ptr(), median.rows_ptr(), out.rows_ptr(), coef.data(), h, w,
                                         0, 0, 40, 150),
                  kOk);
        for (int m = 0; m < h * w; ++m)
            EXPECT_NEAR(coef[std::size_t(m)], m == h * w / 2 ? 1.0 : 0.0, 1e-6) << m;
        // Only N entries belong to the result; the next one must still hold its initial -1.
        EXPECT_EQ(coef[std::size_t(h * w)], -1.0f);
        // The band keeps the destination; inside, the median again.
        Image want = median;
        for (int i = 0; i < 40; ++i)
            for (int j = 0; j < 150; ++j)
                if (i < h / 2 || i >= 40 - h / 2 || j < w / 2 || j >= 150 - w / 2) want.at(i, j) = 7;
        // Exact equality is reasonable: coefficients off by 1e-6 over 15 values of at most 255
        // move the output by less than 0.004, which rounding removes.
        EXPECT_EQ(out, want);
    }
}

TEST_F(NonLinear, OptimalLFilterSolvesTheNormalEquations) {
    // Against an unrelated reference image the residual of the fit is
    // orthogonal to every rank of the sorted windows.
    Image src = random_image(40, 150, 9), ref = random_image(40, 150, 10), out(40, 150);
    std::vector<float> coef(512);
    // Repeats the region passed as literals in the two calls of this test; the sums below are only
    // right if they cover the same output pixels as the fit.
    const Region g{2, 3, 38, 120};
    ASSERT_EQ(image_optimal_l_filter(src.rows_ptr(), ref.rows_ptr(), out.rows_ptr(), coef.data(), 3, 3, 2, 3,
                                     38, 120),
              kOk);
    std::vector<double> gradient(9, 0.0);
    double scale = 0;
    for (int i = g.r0 + 1; i < g.r1 - 1; ++i)
        for (int j = g.c0 + 1; j < g.c1 - 1; ++j) {
            const std::vector<int> s = window_at(src, i, j, 3, 3).sorted();
            double y = 0;
            for (int m = 0; m < 9; ++m) y += double(coef[std::size_t(m)]) * s[std::size_t(m)];
            for (int m = 0; m < 9; ++m) gradient[std::size_t(m)] += (ref.at(i, j) - y) * s[std::size_t(m)];
            // Gives the size of the sums that cancel in the gradient. coef holds rounded
            // single-precision values, so the gradient is not exactly 0 and its bound has to be
            // relative to this.
            scale += double(ref.at(i, j)) * s[4];
            // One level of difference is allowed because y is formed here from the float copies of
            // coefficients solved in double; near an exact half the two can round to different
            // sides.
            EXPECT_LE(std::abs(out.at(i, j) - round_pixel(y)), 1) << i << "," << j;
        }
    for (int m = 0; m < 9; ++m) EXPECT_LT(std::fabs(gradient[std::size_t(m)]), 1e-5 * scale) << m;
    // In place, the same.
    Image again = src;
    std::vector<float> coef2(512);
    ASSERT_EQ(image_optimal_l_filter(again.rows_ptr(), ref.rows_ptr(), again.rows_ptr(), coef2.data(), 3, 3,
                                     2, 3, 38, 120),
              kOk);
    EXPECT_EQ(coef2, coef);
    // Compares the output rectangle only: in place the band holds source pixels, while out keeps
    // what it was created with.
    for (int i = g.r0 + 1; i < g.r1 - 1; ++i)
        for (int j = g.c0 + 1; j < g.c1 - 1; ++j) ASSERT_EQ(again.at(i, j), out.at(i, j));
}

}  // namespace
