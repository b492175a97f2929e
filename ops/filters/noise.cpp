#include "ops/filters/noise.h"

#include <cmath>

#include "ops/contract.h"

namespace {

// The shared uniform source: a linear congruential generator (outputs
// 0..32767) read through a 97-slot shuffle table, which breaks up the
// generator's short-range correlations. Slot 0 is unused so that the slot
// numbers run 1..97.
struct UniformSource {
    bool initialised = false;
    uint32_t x = 0;
    float scale = 0.0f;
    float table[98] = {};
    float last = 0.0f;

    int next_output() {
        x = x * 214013u + 2531011u;
        return int((x >> 16) & 0x7FFFu);
    }
};

UniformSource g_source;

// The smallest power of two above every generator output: the last non-zero
// value met when doubling 2 in a 16-bit word until it wraps to 0.
float output_scale() {
    uint16_t w = 2;
    uint16_t last = w;
    while (w != 0) {
        last = w;
        w = uint16_t(w * 2);
    }
    return float(last);
}

const double kPi = 4.0 * std::atan(1.0);
const float kTail = 0.00001f;        // draws at or below this count as 0 in the logarithms
const float kUpperTail = 0.000005f;  // the Laplacian's upper tail uses half of it

// Integer part of t + 0.5, limited to 0..255 (also for values too large for an int).
inline uint8_t output_pixel(double t) {
    const double x = t + 0.5;
    if (!(x >= 1.0)) return 0;  // includes NaN
    if (x >= 255.0) return 255;
    return uint8_t(int(x));
}

// One Box-Muller deviate (cosine half) scaled by sigma; two draws.
inline float gauss_deviate(float sigma) {
    const float u1 = random_uniform();
    const float rho = u1 > kTail ? float(double(sigma) * std::sqrt(-2.0 * std::log(double(u1)))) : 255.0f;
    const float u2 = random_uniform();
    return float(double(rho) * std::cos(2.0 * kPi * double(u2)));
}

int16_t check(uint8_t** src, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (src == nullptr || dst == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    return kOk;
}

// Runs f(s) -> t over the region in traversal order and writes the output rule.
template <typename F>
void for_each_pixel(uint8_t** src, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1, F f) {
    for (int i = r0; i < r1; ++i)
        for (int j = c0; j < c1; ++j) dst[i][j] = f(src[i][j]);
}

}  // namespace

float random_uniform() {
    UniformSource& g = g_source;
    if (!g.initialised) {
        g.initialised = true;
        g.scale = output_scale();
        g.x = 100;
        for (int k = 0; k < 97; ++k) g.next_output();
        for (int k = 1; k <= 97; ++k) g.table[k] = float(g.next_output());
        g.last = float(g.next_output());
    }
    const int j = 1 + int(97.0f * g.last / g.scale);
    const float result = g.table[j];
    g.table[j] = float(g.next_output());
    g.last = result;
    return result / g.scale;
}

void random_reset() {
    g_source = UniformSource{};
}

int16_t image_add_gauss(uint8_t** src, uint8_t** dst, float sigma, int16_t r0, int16_t c0, int16_t r1,
                        int16_t c1) {
    if (int16_t s = check(src, dst, r0, c0, r1, c1)) return s;
    if (!(sigma > 0.0f)) return kBadNoiseParameter;
    for_each_pixel(src, dst, r0, c0, r1, c1,
                   [&](uint8_t s) { return output_pixel(double(s) + double(gauss_deviate(sigma))); });
    return kOk;
}

int16_t image_mult_gauss(uint8_t** src, uint8_t** dst, float sigma, int16_t r0, int16_t c0, int16_t r1,
                         int16_t c1) {
    if (int16_t s = check(src, dst, r0, c0, r1, c1)) return s;
    if (!(sigma > 0.0f)) return kBadNoiseParameter;
    for_each_pixel(src, dst, r0, c0, r1, c1, [&](uint8_t s) {
        const double n = double(gauss_deviate(1.0f));
        return output_pixel(double(s) + double(sigma) * n * double(s));
    });
    return kOk;
}

int16_t image_add_laplace(uint8_t** src, uint8_t** dst, float a, int16_t r0, int16_t c0, int16_t r1,
                          int16_t c1) {
    if (int16_t s = check(src, dst, r0, c0, r1, c1)) return s;
    if (!(a > 0.0f)) return kBadNoiseParameter;
    for_each_pixel(src, dst, r0, c0, r1, c1, [&](uint8_t s) -> uint8_t {
        const float u = random_uniform();
        if (u > 0.5f) {
            const float w = 1.0f - u;
            if (w > kUpperTail) return output_pixel(double(s) - double(a) * std::log(2.0 * double(w)));
            return 255;  // s + 255 limited
        }
        if (u > kTail) return output_pixel(double(s) + double(a) * std::log(2.0 * double(u)));
        return 0;  // s - 255 limited
    });
    return kOk;
}

int16_t image_add_uniform(uint8_t** src, uint8_t** dst, float range, int16_t r0, int16_t c0, int16_t r1,
                          int16_t c1) {
    if (int16_t s = check(src, dst, r0, c0, r1, c1)) return s;
    if (!(range > 0.0f)) return kBadNoiseParameter;
    for_each_pixel(src, dst, r0, c0, r1, c1, [&](uint8_t s) {
        const double u = double(random_uniform());
        return output_pixel(double(s) + double(range) * (u - 0.5));
    });
    return kOk;
}

int16_t image_mult_uniform(uint8_t** src, uint8_t** dst, float range, int16_t r0, int16_t c0, int16_t r1,
                           int16_t c1) {
    if (int16_t s = check(src, dst, r0, c0, r1, c1)) return s;
    if (!(range > 0.0f)) return kBadNoiseParameter;
    for_each_pixel(src, dst, r0, c0, r1, c1, [&](uint8_t s) {
        const double u = double(random_uniform());
        return output_pixel(double(s) + double(range) * double(s) * (u - 0.5));
    });
    return kOk;
}

int16_t image_add_impulsive(uint8_t** src, uint8_t** dst, float p, int16_t v_min, int16_t v_max, int16_t r0,
                            int16_t c0, int16_t r1, int16_t c1) {
    if (int16_t s = check(src, dst, r0, c0, r1, c1)) return s;
    if (!(p > 0.0f && p <= 1.0f)) return kBadNoiseParameter;
    const int rows = r1 - r0;
    const int cols = c1 - c0;
    const int32_t k = int32_t(p * float(rows) * float(cols));
    if (src != dst)
        for (int i = r0; i < r1; ++i)
            for (int j = c0; j < c1; ++j) dst[i][j] = src[i][j];
    // The multipliers are the region size minus one and a draw is below 1, so
    // the last row and column of the region are never hit.
    for (int32_t n = 0; n < k; ++n) {
        const int i = r0 + int(float(rows - 1) * random_uniform());
        const int j = c0 + int(float(cols - 1) * random_uniform());
        dst[i][j] = uint8_t(n % 2 == 0 ? v_max : v_min);
    }
    return kOk;
}
