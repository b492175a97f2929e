// RGB-derived colour models; see models.h.
#include "ops/colour/models.h"

#include <cmath>

#include "ops/colour/colorimetric.h"
#include "ops/colour/colour_rules.h"
#include "ops/colour/pixel_formulas.h"
#include "ops/colour/trig.h"
#include "ops/colour/vector_runs.h"

namespace {

using namespace colour_pixels;

// YIQ and back, on 0..255 values.
constexpr ColourMatrix kRgbToYiq{{{0.299, 0.587, 0.114}, {0.596, -0.274, -0.322}, {0.211, -0.523, 0.312}}};
constexpr ColourMatrix kYiqToRgb{{{1.0, 0.956, 0.621}, {1.0, -0.273, -0.647}, {1.0, -1.104, 1.7}}};

}  // namespace

double hls_value(double p, double q, double h) {
    return hls_level(p, q, h);
}

// The complement is its own inverse, 255 - (255 - v) = v, so no value is lost and cmy_to_rgb can
// call this routine with the planes' roles swapped.
int16_t rgb_to_cmy(uint8_t** r, uint8_t** g, uint8_t** b, uint8_t** c, uint8_t** m, uint8_t** y, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1) {
    return convert_three_planes(
        r, g, b, c, m, y, r0, c0, r1, c1,
        [](uint8_t rv, uint8_t gv, uint8_t bv, uint8_t& co, uint8_t& mo, uint8_t& yo) {
            // The subtraction is done in int and stays within 0..255 for any byte, so the cast
            // cannot wrap and byte_from_real is not needed.
            co = uint8_t(255 - rv);
            mo = uint8_t(255 - gv);
            yo = uint8_t(255 - bv);
        });
}

int16_t cmy_to_rgb(uint8_t** c, uint8_t** m, uint8_t** y, uint8_t** r, uint8_t** g, uint8_t** b, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1) {
    // The same complement in the other direction.
    return rgb_to_cmy(c, m, y, r, g, b, r0, c0, r1, c1);
}

int16_t rgb_to_cmyk(uint8_t** r, uint8_t** g, uint8_t** b, uint8_t** c, uint8_t** m, uint8_t** y, uint8_t** k,
                    int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    // any_plane_null takes six planes, so the seventh is tested by hand. Nulls come before the
    // region: a call with both faults returns kNullMatrix.
    if (any_plane_null(r, g, b, c, m, y) || k == nullptr) return kNullMatrix;
    if (colour_region_invalid(r0, c0, r1, c1)) return kBadRegion;
    // Run buffers as in the three-plane scans, so that any plane may be shared.
    uint8_t** const in[3] = {r, g, b};
    // This order fixes the first index of x in the kernel and the order in which planes are
    // written back; if two outputs are the same plane, the later one stays.
    uint8_t** const out[4] = {c, m, y, k};
    // The plane counts 3 and 4 are deduced from the arrays and must match the kernel's array
    // parameters. These run buffers are not padded, so the kernel must stop at n.
    scan_plane_runs(in, out, r0, c0, r1, c1,
                    [](uint8_t(&a)[3][kColourRun], uint8_t(&x)[4][kColourRun], int n) {
                        for (int j = 0; j < n; ++j) {
                            const uint8_t cp = uint8_t(255 - a[0][j]), mp = uint8_t(255 - a[1][j]),
                                          yp = uint8_t(255 - a[2][j]);
                            // Being the smallest of the three, black can be subtracted without
                            // going below 0, and at least one of C, M, Y becomes 0. RGB (200, 100,
                            // 50) has complements 55, 155, 205, so K = 55 and CMY = (0, 100, 150).
                            const uint8_t black = std::min(cp, std::min(mp, yp));
                            x[0][j] = uint8_t(cp - black);
                            x[1][j] = uint8_t(mp - black);
                            x[2][j] = uint8_t(yp - black);
                            x[3][j] = black;
                        }
                    });
    // An empty region also ends here, with nothing written.
    return kOk;
}

int16_t cmyk_to_rgb(uint8_t** c, uint8_t** m, uint8_t** y, uint8_t** k, uint8_t** r, uint8_t** g, uint8_t** b,
                    int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (any_plane_null(c, m, y, k, r, g) || b == nullptr) return kNullMatrix;
    if (colour_region_invalid(r0, c0, r1, c1)) return kBadRegion;
    uint8_t** const in[4] = {c, m, y, k};
    uint8_t** const out[3] = {r, g, b};
    scan_plane_runs(in, out, r0, c0, r1, c1,
                    [](uint8_t(&a)[4][kColourRun], uint8_t(&x)[3][kColourRun], int n) {
                        // The byte sums wrap modulo 256.
                        for (int j = 0; j < n; ++j) {
                            // The inner cast does the wrapping: C = 200, K = 100 sums to 300,
                            // wraps to 44 and gives 211, not 0. Planes from rgb_to_cmyk never
                            // wrap, since there C + K = 255 - R.
                            x[0][j] = uint8_t(255 - uint8_t(a[0][j] + a[3][j]));
                            x[1][j] = uint8_t(255 - uint8_t(a[1][j] + a[3][j]));
                            x[2][j] = uint8_t(255 - uint8_t(a[2][j] + a[3][j]));
                        }
                    });
    return kOk;
}

int16_t rgb_to_yiq(uint8_t** r, uint8_t** g, uint8_t** b, uint8_t** y, uint8_t** i, uint8_t** q, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1) {
    // The matrix is a template argument, so its coefficients are compile-time constants in the
    // pixel loop.
    return convert_by_matrix<kRgbToYiq>(r, g, b, y, i, q, r0, c0, r1, c1);
}

int16_t yiq_to_rgb(uint8_t** y, uint8_t** i, uint8_t** q, uint8_t** r, uint8_t** g, uint8_t** b, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1) {
    return convert_by_matrix<kYiqToRgb>(y, i, q, r, g, b, r0, c0, r1, c1);
}

int16_t rgb_to_hsi(uint8_t** r, uint8_t** g, uint8_t** b, float** h, float** s, float** i, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1) {
    // With three distinct output planes the kernel works on the rows in place; if two are the
    // same, the call falls back to the buffered runs, which write h, s, i in that order.
    return convert_three_plane_runs(r, g, b, h, s, i, r0, c0, r1, c1, run_rgb_to_hsi);
}

int16_t hsi_to_rgb(float** h, float** s, float** i, uint8_t** r, uint8_t** g, uint8_t** b, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1) {
    return convert_three_plane_runs(h, s, i, r, g, b, r0, c0, r1, c1, run_hsi_to_rgb);
}

int16_t rgb_to_hsv(uint8_t** r, uint8_t** g, uint8_t** b, float** h, float** s, float** v, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1) {
    // With distinct outputs, a region of 2,097,152 pixels or more (12 output bytes each, 24 MiB)
    // is written with streaming stores.
    return convert_three_plane_runs(r, g, b, h, s, v, r0, c0, r1, c1, run_rgb_to_hsv);
}

int16_t hsv_to_rgb(float** h, float** s, float** v, uint8_t** r, uint8_t** g, uint8_t** b, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1) {
    return convert_three_plane_runs(h, s, v, r, g, b, r0, c0, r1, c1, run_hsv_to_rgb);
}

// Lightness is the second plane and saturation the third, unlike HSV where saturation is second.
// All three are float**, so the compiler cannot catch a swap.
int16_t rgb_to_hls(uint8_t** r, uint8_t** g, uint8_t** b, float** h, float** l, float** s, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1) {
    return convert_three_plane_runs(r, g, b, h, l, s, r0, c0, r1, c1, run_rgb_to_hls);
}

int16_t hls_to_rgb(float** h, float** l, float** s, uint8_t** r, uint8_t** g, uint8_t** b, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1) {
    return convert_three_plane_runs(h, l, s, r, g, b, r0, c0, r1, c1, run_hls_to_rgb);
}
