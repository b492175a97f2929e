/*
 * Reduces a histogram to scalar statistics, each found by fresh passes over as many entries as the
 * configured vector length. Variance, skewness and kurtosis take the mean first and share one
 * central-moment loop; nothing is kept between calls.
 */
#include "ops/segmentation/histogram_params.h"

#include <cmath>

#include "ops/limits.h"

namespace {

int length() {
    return operation_limits().vector_length;
}

// sum (i - m)^k * p[i] for k = 2, 3, 4, the powers multiplied left to right.
float central_moment(const float* p, float m, int k) {
    float sum = 0.0f;
    for (int i = 0; i < length(); ++i) {
        const float d = float(i) - m;
        float term = d * d;
        if (k >= 3) term = term * d;
        if (k >= 4) term = term * d;
        sum = sum + term * p[i];
    }
    return sum;
}

}  // namespace

float histogram_mean(const float* p) {
    float m = 0.0f;
    for (int i = 0; i < length(); ++i) m = m + float(i) * p[i];
    return m;
}

float histogram_variance(const float* p) {
    return central_moment(p, histogram_mean(p), 2);
}

float histogram_skewness(const float* p) {
    const float m = histogram_mean(p);
    const float v = central_moment(p, m, 2);
    // The negated test also catches a NaN variance, so both that and a zero spread return 0 before
    // the division.
    if (!(v > 0.0f)) return 0.0f;
    const float sigma = float(std::sqrt(double(v)));
    return central_moment(p, m, 3) / (sigma * sigma * sigma);
}

float histogram_kurtosis(const float* p) {
    const float m = histogram_mean(p);
    const float v = central_moment(p, m, 2);
    if (!(v > 0.0f)) return 0.0f;
    return central_moment(p, m, 4) / (v * v) - 3.0f;
}

float histogram_entropy(const float* p) {
    float sum = 0.0f;
    // Skipping small entries keeps zeros away from the logarithm; the sum is rounded to float
    // after each added term.
    for (int i = 0; i < length(); ++i)
        if (p[i] > 0.00001f) sum = float(double(sum) + double(p[i]) * std::log(double(p[i])));
    return -sum;
}
