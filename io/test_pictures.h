// Test pictures of the image files' tests: three planes (a grey picture
// uses the first), photograph-like or noise, and their samples interleaved
// as files and libraries hold them. Header-only, for tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "ops/test_matrix.h"

using Image = TestMatrix<uint8_t>;
using Bytes = std::vector<uint8_t>;

// Three planes; a grey image uses the first only.
struct Planes {
    Image p[3];
    Planes(int rows, int cols, uint8_t v = 0)
        : p{Image(rows, cols, v), Image(rows, cols, v), Image(rows, cols, v)} {}
    bool operator==(const Planes& o) const { return p[0] == o.p[0] && p[1] == o.p[1] && p[2] == o.p[2]; }
};

// A smooth picture with a little noise, as photographs are.
inline Planes photo(int rows, int cols, unsigned seed) {
    std::mt19937 rng(seed);
    Planes out(rows, cols);
    for (int k = 0; k < 3; ++k)
        out.p[k].generate([&](int r, int c) {
            const double v =
                128 + 90 * std::sin((r + 7 * k) * 0.05) * std::cos((c - 5 * k) * 0.04) + int(rng() % 9) - 4;
            return v < 0 ? 0 : v > 255 ? 255 : int(v);
        });
    return out;
}

inline Planes noise(int rows, int cols, unsigned seed) {
    Planes out(rows, cols);
    for (int k = 0; k < 3; ++k) out.p[k] = random_bytes(rows, cols, seed + unsigned(k));
    return out;
}

inline Bytes interleaved(const Planes& p, bool colour) {
    Bytes out;
    for (int r = 0; r < p.p[0].rows; ++r)
        for (int c = 0; c < p.p[0].cols; ++c)
            for (int k = 0; k < (colour ? 3 : 1); ++k) out.push_back(p.p[k][r][c]);
    return out;
}
