// The texture statistics as plain procedures, step by step as they are
// defined: the yardstick the fast routines are held to bit for bit in the
// tests, and the "plain" pace the benchmarks compare them with. Argument
// checks are left to the routines; these take valid arguments.
// Header-only; for tests and benchmarks, never for the program.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ops/limits.h"

namespace plain {

constexpr int kLevels = 256;

inline int vector_length() {
    return operation_limits().vector_length;
}

// ---- Pairs (i, j), (i + dy, j + dx) of a region, rows outer.
template <typename F>
void for_each_pair(int dx, int dy, int r0, int c0, int r1, int c1, F f) {
    for (int i = r0 + std::max(0, -dy); i <= r1 - 1 - std::max(0, dy); ++i)
        for (int j = c0 + std::max(0, -dx); j <= c1 - 1 - std::max(0, dx); ++j) f(i, j, i + dy, j + dx);
}

// Counts added one at a time in single precision, then divided by Np.
inline void grey_difference_histogram(uint8_t** src, float* hist, int dx, int dy, int r0, int c0, int r1,
                                      int c1) {
    std::vector<float> work(size_t(vector_length()), 0.0f);
    for_each_pair(dx, dy, r0, c0, r1, c1, [&](int i, int j, int k, int l) {
        const int d = std::abs(src[i][j] - src[k][l]);
        if (d < vector_length()) work[size_t(d)] = work[size_t(d)] + 1.0f;
    });
    const float np = float((r1 - r0 - std::abs(dy)) * (c1 - c0 - std::abs(dx)));
    for (int d = 0; d < vector_length(); ++d) hist[d] = work[size_t(d)] / np;
}

// P cleared over 256 x 256, one added per pair, T the sum of all elements,
// every element divided by T.
inline void co_occurrence_matrix(uint8_t** src, float** P, int dx, int dy, int r0, int c0, int r1, int c1) {
    for (int a = 0; a < kLevels; ++a)
        for (int b = 0; b < kLevels; ++b) P[a][b] = 0.0f;
    for_each_pair(dx, dy, r0, c0, r1, c1, [&](int i, int j, int k, int l) {
        P[src[i][j]][src[k][l]] = P[src[i][j]][src[k][l]] + 1.0f;
    });
    float t = 0.0f;
    for (int a = 0; a < kLevels; ++a)
        for (int b = 0; b < kLevels; ++b) t = t + P[a][b];
    for (int a = 0; a < kLevels; ++a)
        for (int b = 0; b < kLevels; ++b) P[a][b] = P[a][b] / t;
}

inline float gldh_contrast(const float* h) {
    float s = 0.0f;
    for (int d = 0; d < vector_length(); ++d) s = s + float(d * d) * h[d];
    return s;
}
inline float gldh_angular_second_moment(const float* h) {
    float s = 0.0f;
    for (int d = 0; d < vector_length(); ++d) s = s + h[d] * h[d];
    return s;
}
inline float gldh_entropy(const float* h) {
    float s = 0.0f;
    for (int d = 0; d < vector_length(); ++d)
        if (h[d] > 0.00001f) s = float(double(s) + double(h[d]) * std::log(double(h[d])));
    return -s;
}
inline float gldh_mean(const float* h) {
    float s = 0.0f;
    for (int d = 0; d < vector_length(); ++d) s = s + float(d) * h[d];
    return s;
}

inline float glcm_contrast(float** P) {
    float s = 0.0f;
    for (int a = 0; a < kLevels; ++a)
        for (int b = 0; b < kLevels; ++b) s = s + float((a - b) * (a - b)) * P[a][b];
    return s;
}
inline float glcm_angular_second_moment(float** P) {
    float s = 0.0f;
    for (int a = 0; a < kLevels; ++a)
        for (int b = 0; b < kLevels; ++b) s = s + P[a][b] * P[a][b];
    return s;
}
inline float glcm_inverse_difference_moment(float** P) {
    float s = 0.0f;
    for (int a = 0; a < kLevels; ++a)
        for (int b = 0; b < kLevels; ++b)
            if (a != b) s = s + P[a][b] / float((a - b) * (a - b) + 1);
    return s;
}
inline float glcm_entropy(float** P) {
    float s = 0.0f;
    for (int a = 0; a < kLevels; ++a)
        for (int b = 0; b < kLevels; ++b)
            if (P[a][b] > 0.00001f) s = float(double(s) + double(P[a][b]) * std::log(double(P[a][b])));
    return -s;
}
inline float glcm_correlation(float** P, float mean, float divisor) {
    float s = 0.0f;
    for (int a = 0; a < kLevels; ++a)
        for (int b = 0; b < kLevels; ++b) s = s + P[a][b] * (float(a) - mean) * (float(b) - mean);
    return s / divisor;
}

// ---- Run lengths: lines walked as defined, counts held at 32767.

inline int run_columns() {
    return std::max<int>(operation_limits().rows, operation_limits().cols);
}

// Walks one line from (r, c) by (sr, sc) while inside the region, counting
// each run in M; a count at 32767 stays there and sets `held`.
inline void walk_line(uint8_t** src, int16_t** M, bool& held, int r, int c, int sr, int sc, int r0, int c0, int r1,
                      int c1) {
    int g = src[r][c];
    int n = 1;
    for (;;) {
        const int nr = r + sr, nc = c + sc;
        const bool inside = nr >= r0 && nr < r1 && nc >= c0 && nc < c1;
        if (inside && src[nr][nc] == g) {
            ++n;
        } else {
            int16_t& count = M[g][n - 1];
            if (count < 32767)
                ++count;
            else
                held = true;
            if (!inside) return;
            g = src[nr][nc];
            n = 1;
        }
        r = nr;
        c = nc;
    }
}

// Returns true when some count was held at 32767.
inline bool run_length_matrix(uint8_t** src, int16_t** M, int direction, int r0, int c0, int r1, int c1) {
    for (int g = 0; g < kLevels; ++g)
        for (int k = 0; k < run_columns(); ++k) M[g][k] = 0;
    bool held = false;
    if (r1 > r0 && c1 > c0) {
        if (direction == 0)
            for (int r = r0; r < r1; ++r) walk_line(src, M, held, r, c0, 0, 1, r0, c0, r1, c1);
        if (direction == 90)
            for (int c = c0; c < c1; ++c) walk_line(src, M, held, r0, c, 1, 0, r0, c0, r1, c1);
        if (direction == 45) {
            for (int r = r1 - 1; r >= r0; --r) walk_line(src, M, held, r, c0, -1, 1, r0, c0, r1, c1);
            for (int c = c0 + 1; c < c1; ++c) walk_line(src, M, held, r1 - 1, c, -1, 1, r0, c0, r1, c1);
        }
        if (direction == 135) {
            for (int r = r1 - 1; r >= r0; --r) walk_line(src, M, held, r, c1 - 1, -1, -1, r0, c0, r1, c1);
            for (int c = c1 - 2; c >= c0; --c) walk_line(src, M, held, r1 - 1, c, -1, -1, r0, c0, r1, c1);
        }
    }
    return held;
}

inline double rl_double_sum(int16_t** M) {
    double s = 0.0;
    for (int g = 0; g < kLevels; ++g)
        for (int k = 0; k < run_columns(); ++k) s = s + double(M[g][k]);
    return s;
}
inline double rl_short_run_emphasis(int16_t** M) {
    double s = 0.0;
    for (int g = 0; g < kLevels; ++g)
        for (int k = 0; k < run_columns(); ++k) s = s + double(M[g][k]) / (double(k + 1) * double(k + 1));
    const double S = rl_double_sum(M);
    return S == 0.0 ? 0.0 : s / S;
}
inline double rl_long_run_emphasis(int16_t** M) {
    double s = 0.0;
    for (int g = 0; g < kLevels; ++g)
        for (int k = 0; k < run_columns(); ++k) s = s + double(M[g][k]) * (double(k + 1) * double(k + 1));
    const double S = rl_double_sum(M);
    return S == 0.0 ? 0.0 : s / S;
}
inline double rl_grey_level_distribution(int16_t** M) {
    double s = 0.0;
    for (int g = 0; g < kLevels; ++g) {
        double row = 0.0;
        for (int k = 0; k < run_columns(); ++k) row = row + double(M[g][k]);
        s = s + row * row;
    }
    const double S = rl_double_sum(M);
    return S == 0.0 ? 0.0 : s / S;
}
inline double rl_run_length_distribution(int16_t** M) {
    double s = 0.0;
    for (int k = 0; k < run_columns(); ++k) {
        double col = 0.0;
        for (int g = 0; g < kLevels; ++g) col = col + double(M[g][k]);
        s = s + col * col;
    }
    const double S = rl_double_sum(M);
    return S == 0.0 ? 0.0 : s / S;
}
inline double rl_run_percentage(int16_t** M) {
    return rl_double_sum(M) / (double(operation_limits().cols) * double(operation_limits().rows));
}

// ---- Angular-radial distribution: centre, clear, then every element in
// raster order with the library's atan2.
inline void angular_radial_distribution(float** s, float* radial, float* angular, int n, int c) {
    const int h = n / 2;
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < n; ++j) std::swap(s[i][j], s[i + h][j < h ? j + h : j - h]);
    for (int i = 0; i < vector_length(); ++i) radial[i] = angular[i] = 0.0f;
    const float k = float(c * 0.1592356687898089);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const int dy = i - h, dx = j - h;
            const int rho = int(std::sqrt(double(dx * dx + dy * dy)));
            if (rho > h - 1) continue;
            radial[rho] = radial[rho] + s[i][j];
            if (dx == 0 && dy == 0) continue;
            const double theta =
                dx != 0 ? std::atan2(double(dy), double(dx)) + 3.14159 : (dy > 0 ? 4.712385 : 1.570796);
            int bin = int(std::floor(theta * double(k)));
            if (bin >= c) bin = 0;
            angular[bin] = angular[bin] + s[i][j];
        }
}

}  // namespace plain
