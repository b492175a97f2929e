#include "ops/filters/noise.h"

#include <cmath>
#include <new>

#include "ops/contract.h"

namespace {

// The smallest power of two above every generator output: the last non-zero
// value met when doubling 2 in a 16-bit word until it wraps to 0 (32768).
constexpr int output_scale() {
    uint16_t w = 2;
    uint16_t last = w;
    while (w != 0) {
        last = w;
        w = uint16_t(w * 2);
    }
    return last;
}
constexpr int kScale = output_scale();

// The shared uniform source: a linear congruential generator (outputs
// 0..32767) read through a 97-slot shuffle table, which breaks up the
// generator's short-range correlations. Slot 0 is unused so that the slot
// numbers run 1..97. The table and the last value hold generator outputs,
// whole numbers, so they are kept as integers: the slot 1 + 97 * last / scale
// is then found without real arithmetic and with the same result.
struct UniformSource {
    bool initialised = false;
    uint32_t x = 0;
    int32_t table[98] = {};
    int32_t last = 0;

    int32_t next_output() {
        x = x * 214013u + 2531011u;
        return int32_t((x >> 16) & 0x7FFFu);
    }
};

UniformSource g_source;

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

constexpr int kLevels = 32768;  // distinct uniform draws, k / 32768
// Regions at least this large tabulate the transcendental part of the noise
// for every possible draw first: the same expressions of the same values, so
// the pixels are those of the per-pixel evaluation.
constexpr int32_t kTabulateFrom = 2 * kLevels;

inline float uniform_of(int k) {
    return float(k) / 32768.0f;
}
inline int level_of(float u) {
    return int(u * 32768.0f);
}

// Radius of the Box-Muller pair for the first draw u1, scaled by sigma.
inline float gauss_radius(float sigma, float u1) {
    return u1 > kTail ? float(double(sigma) * std::sqrt(-2.0 * std::log(double(u1)))) : 255.0f;
}
inline double gauss_angle(float u2) {
    return std::cos(2.0 * kPi * double(u2));
}

// Draws standard-normal deviates scaled by sigma (cosine half of Box-Muller,
// two draws each), from tables when the region is large.
class GaussDeviates {
  public:
    GaussDeviates(float sigma, int32_t pixels) : sigma_(sigma) {
        if (pixels < kTabulateFrom) return;
        radius_ = new (std::nothrow) float[kLevels];
        angle_ = new (std::nothrow) double[kLevels];
        if (radius_ == nullptr || angle_ == nullptr) {
            release();
            return;
        }
        for (int k = 0; k < kLevels; ++k) {
            radius_[k] = gauss_radius(sigma, uniform_of(k));
            angle_[k] = gauss_angle(uniform_of(k));
        }
    }
    ~GaussDeviates() { release(); }
    GaussDeviates(const GaussDeviates&) = delete;
    GaussDeviates& operator=(const GaussDeviates&) = delete;

    float next() {
        const float u1 = random_uniform();
        const float rho = radius_ ? radius_[level_of(u1)] : gauss_radius(sigma_, u1);
        const float u2 = random_uniform();
        return float(double(rho) * (angle_ ? angle_[level_of(u2)] : gauss_angle(u2)));
    }

  private:
    void release() {
        delete[] radius_;
        delete[] angle_;
        radius_ = nullptr;
        angle_ = nullptr;
    }
    float sigma_;
    float* radius_ = nullptr;
    double* angle_ = nullptr;
};

// Noise of the Laplacian generator for one draw u: the amount added to the
// pixel, infinite in the two tails, which saturate the pixel.
inline double laplace_noise(float a, float u) {
    if (u > 0.5f) {
        const float w = 1.0f - u;
        if (w > kUpperTail) return -(double(a) * std::log(2.0 * double(w)));
        return HUGE_VAL;
    }
    if (u > kTail) return double(a) * std::log(2.0 * double(u));
    return -HUGE_VAL;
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
        g.x = 100;
        for (int k = 0; k < 97; ++k) g.next_output();
        for (int k = 1; k <= 97; ++k) g.table[k] = g.next_output();
        g.last = g.next_output();
    }
    const int j = 1 + 97 * g.last / kScale;
    const int32_t result = g.table[j];
    g.table[j] = g.next_output();
    g.last = result;
    return float(result) / float(kScale);
}

void random_reset() {
    g_source = UniformSource{};
}

int16_t image_add_gauss(uint8_t** src, uint8_t** dst, float sigma, int16_t r0, int16_t c0, int16_t r1,
                        int16_t c1) {
    if (int16_t s = check(src, dst, r0, c0, r1, c1)) return s;
    if (!(sigma > 0.0f)) return kBadNoiseParameter;
    GaussDeviates g(sigma, int32_t(r1 - r0) * int32_t(c1 - c0));
    for_each_pixel(src, dst, r0, c0, r1, c1,
                   [&](uint8_t s) { return output_pixel(double(s) + double(g.next())); });
    return kOk;
}

int16_t image_mult_gauss(uint8_t** src, uint8_t** dst, float sigma, int16_t r0, int16_t c0, int16_t r1,
                         int16_t c1) {
    if (int16_t s = check(src, dst, r0, c0, r1, c1)) return s;
    if (!(sigma > 0.0f)) return kBadNoiseParameter;
    GaussDeviates g(1.0f, int32_t(r1 - r0) * int32_t(c1 - c0));
    for_each_pixel(src, dst, r0, c0, r1, c1, [&](uint8_t s) {
        const double n = double(g.next());
        return output_pixel(double(s) + double(sigma) * n * double(s));
    });
    return kOk;
}

int16_t image_add_laplace(uint8_t** src, uint8_t** dst, float a, int16_t r0, int16_t c0, int16_t r1,
                          int16_t c1) {
    if (int16_t s = check(src, dst, r0, c0, r1, c1)) return s;
    if (!(a > 0.0f)) return kBadNoiseParameter;
    double* table = nullptr;
    if (int32_t(r1 - r0) * int32_t(c1 - c0) >= kTabulateFrom) table = new (std::nothrow) double[kLevels];
    if (table != nullptr)
        for (int k = 0; k < kLevels; ++k) table[k] = laplace_noise(a, uniform_of(k));
    for_each_pixel(src, dst, r0, c0, r1, c1, [&](uint8_t s) {
        const float u = random_uniform();
        return output_pixel(double(s) + (table ? table[level_of(u)] : laplace_noise(a, u)));
    });
    delete[] table;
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
