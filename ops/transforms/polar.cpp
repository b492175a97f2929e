// Real and imaginary parts to magnitude and phase and back (see polar.h).
#include "ops/transforms/polar.h"

#include <cmath>

#include "ops/contract.h"

namespace {

// Shared by both conversions and run before an element is touched. Aliasing is recognised by
// comparing the row tables, not the rows they point to.
int16_t check(float** a, float** b, float** out_a, float** out_b, int16_t dr, int16_t dc, int16_t r0,
              int16_t c0, int16_t r1, int16_t c1) {
    if (!a || !b || !out_a || !out_b) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    const OperationLimits& lim = operation_limits();
    // The sums are done in int, so 16-bit arguments cannot overflow. With 12 rows allowed, dr = 9
    // and a 4-row block give 13 > 12 and are refused.
    if (dr < 0 || dc < 0 || dr + (r1 - r0) > lim.rows || dc + (c1 - c0) > lim.cols) return kBlockOutsideFrame;
    if (out_a == out_b) return kOverlappingCopy;
    const bool shared = out_a == a || out_a == b || out_b == a || out_b == b;
    // With dr <= r0 and dc <= c0 a write lands on the element just read or on one already passed
    // in row order. With dr = r0 + 1, writing the first row would destroy input row r0 + 1 before
    // its turn.
    if (shared && (dr > r0 || dc > c0)) return kOverlappingCopy;
    return kOk;
}

// Runs f(in_a, in_b, out_a, out_b) over the block element by element in row
// order, each element's inputs read before its outputs are written.
template <typename F>
void each_element(float** a, float** b, float** out_a, float** out_b, int dr, int dc, int r0, int c0, int r1,
                  int c1, F f) {
    for (int i = r0; i < r1; ++i) {
        const int oi = dr + i - r0;
        for (int j = c0; j < c1; ++j) {
            const int oj = dc + j - c0;
            const float x = a[i][j], y = b[i][j];
            float u, v;
            f(x, y, u, v);
            out_a[oi][oj] = u;
            out_b[oi][oj] = v;
        }
    }
}

}  // namespace

int16_t complex_to_polar(float** re, float** im, float** magnitude, float** phase, int16_t dr, int16_t dc,
                         int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    int16_t st = check(re, im, magnitude, phase, dr, dc, r0, c0, r1, c1);
    if (st) return st;
    each_element(re, im, magnitude, phase, dr, dc, r0, c0, r1, c1, [](float x, float y, float& m, float& p) {
        // The squares are formed in double: 1e30 squared is 1e60, which a float could not hold.
        m = float(std::sqrt(double(x) * x + double(y) * y));
        // A NaN real part fails this comparison and takes the constant; an imaginary part of -0
        // counts as >= 0 and gives the positive one.
        if (std::fabs(double(x)) > 1e-37)
            p = float(std::atan2(double(y), double(x)));
        else
            p = y >= 0.0f ? kQuarterTurn : -kQuarterTurn;
    });
    return kOk;
}

int16_t polar_to_complex(float** magnitude, float** phase, float** re, float** im, int16_t dr, int16_t dc,
                         int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    int16_t st = check(magnitude, phase, re, im, dr, dc, r0, c0, r1, c1);
    if (st) return st;
    each_element(magnitude, phase, re, im, dr, dc, r0, c0, r1, c1, [](float m, float p, float& x, float& y) {
        x = float(double(m) * std::cos(double(p)));
        y = float(double(m) * std::sin(double(p)));
    });
    return kOk;
}
