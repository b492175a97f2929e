// Test helper: a smooth grey-level image (a few broad bumps and a little
// noise), where regions, leaves and fronts have some size. Header-only; for
// tests, never for the program.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "ops/test_matrix.h"

inline TestMatrix<uint8_t> smooth_image(int rows, int cols, std::mt19937& rng) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double fy = 1.0 + 3.0 * u(rng), fx = 1.0 + 3.0 * u(rng), ph = 6.28 * u(rng);
    TestMatrix<uint8_t> img(rows, cols);
    img.generate([&](int r, int c) {
        const double v = 128.0 + 95.0 * std::sin(fy * r / rows * 3.14 + ph) * std::cos(fx * c / cols * 3.14);
        return std::clamp(int(v + 5.0 * u(rng)), 0, 255);
    });
    return img;
}
