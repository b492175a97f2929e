#include "ops/structure/moments.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>

#include "ops/contract.h"

namespace {

// The object pixels of one row: their count, the sums of their columns and
// of the squares of their columns, and the sum of their values.
struct RowSums {
    int64_t n = 0, x = 0, xx = 0, mass = 0;
};

// The object pixels are those with lo <= value <= hi.
RowSums row_sums(const uint8_t* row, int c0, int c1, int lo, int hi) {
    RowSums s;
    for (int j = c0; j < c1; ++j) {
        const int v = row[j];
        if (v < lo || v > hi) continue;
        s.n += 1;
        s.x += j;
        s.xx += int64_t(j) * j;
        s.mass += v;
    }
    return s;
}

// Exact sums over the object pixels of a region.
struct Sums {
    int64_t n = 0, x = 0, y = 0, xx = 0, yy = 0, xy = 0, mass = 0;
};

Sums region_sums(uint8_t** image, int lo, int hi, int r0, int c0, int r1, int c1) {
    Sums s;
    for (int i = r0; i < r1; ++i) {
        const RowSums r = row_sums(image[i], c0, c1, lo, hi);
        s.n += r.n;
        s.x += r.x;
        s.xx += r.xx;
        s.mass += r.mass;
        s.y += r.n * i;
        s.yy += r.n * int64_t(i) * i;
        s.xy += r.x * i;
    }
    return s;
}

using Wide = __int128;

// Second moments about a centre.
struct Second {
    double mu20, mu02, mu11;
};

// About the integer centre (cx, cy): sum (x - cx)^2 = sum x^2 - 2 cx sum x + n cx^2, and so on,
// in integers.
Second about_point(const Sums& s, int64_t cx, int64_t cy) {
    const Wide n = s.n;
    const Wide mu20 = Wide(s.xx) - 2 * Wide(cx) * s.x + n * cx * cx;
    const Wide mu02 = Wide(s.yy) - 2 * Wide(cy) * s.y + n * cy * cy;
    const Wide mu11 = Wide(s.xy) - Wide(cx) * s.y - Wide(cy) * s.x + n * cx * cy;
    return {double(mu20), double(mu02), double(mu11)};
}

// About the centroid (sum x / n, sum y / n): n mu20 = n sum x^2 - (sum x)^2, and so on, in
// integers; one division at the end.
Second about_centroid(const Sums& s) {
    const Wide n = s.n;
    const double dn = double(s.n);
    return {double(n * s.xx - Wide(s.x) * s.x) / dn, double(n * s.yy - Wide(s.y) * s.y) / dn,
            double(n * s.xy - Wide(s.x) * s.y) / dn};
}

// (v)^k by k multiplications from 1.
double power(double v, int k) {
    double r = 1.0;
    for (int i = 0; i < k; ++i) r *= v;
    return r;
}

}  // namespace

int16_t image_find_characteristics(uint8_t** image, int16_t t, float* area, float* x, float* y,
                                   float* orientation, float* mass, int16_t r0, int16_t c0, int16_t r1,
                                   int16_t c1) {
    if (image == nullptr) return kNullMatrix;
    if (!area || !x || !y || !orientation || !mass) return kNullTable;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    *area = *x = *y = *orientation = *mass = 0.0f;
    if (t >= 255) return kOk;
    const Sums s = region_sums(image, t < 0 ? 0 : t + 1, 255, r0, c0, r1, c1);
    if (s.n == 0) return kOk;
    const int64_t cx = s.x / s.n;
    const int64_t cy = s.y / s.n;
    const Second m = about_point(s, cx, cy);
    const double pi = 4.0 * std::atan(1.0);
    *area = float(s.n);
    *x = float(cx);
    *y = float(cy);
    *orientation = float(0.5 * std::atan2(2.0 * m.mu11, m.mu20 - m.mu02) / pi * 180.0);
    *mass = float(s.mass);
    return kOk;
}

double image_central_moment(uint8_t** image, int16_t p, int16_t q, int16_t r0, int16_t c0, int16_t r1,
                            int16_t c1, double xc, double yc) {
    if (image == nullptr) return -1.0;
    if (region_invalid(r0, c0, r1, c1)) return -21.0;
    const int cols = c1 - c0;
    // The column factors once per column; rows then sum them and apply their own factor.
    double* column = new (std::nothrow) double[cols > 0 ? std::size_t(cols) : 1];
    double total = 0.0;
    if (column == nullptr) {
        for (int i = r0; i < r1; ++i)
            for (int j = c0; j < c1; ++j)
                if (image[i][j] == 1) total += power(j - xc, p) * power(i - yc, q);
        return total;
    }
    for (int j = 0; j < cols; ++j) column[j] = power(c0 + j - xc, p);
    for (int i = r0; i < r1; ++i) {
        const uint8_t* row = image[i] + c0;
        double sum = 0.0;
        bool any = false;
        for (int j = 0; j < cols; ++j) {
            if (row[j] == 1) {
                sum += column[j];
                any = true;
            }
        }
        if (any) total += sum * power(i - yc, q);
    }
    delete[] column;
    return total;
}

int16_t image_moment_features(uint8_t** image, int16_t r0, int16_t c0, int16_t r1, int16_t c1, float* area,
                              float* x, float* y, float* orientation, float* eccentricity1,
                              float* eccentricity2, float* spread) {
    if (image == nullptr) return kNullMatrix;
    if (!area || !x || !y || !orientation || !eccentricity1 || !eccentricity2 || !spread) return kNullTable;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    *area = *x = *y = *orientation = *eccentricity1 = *eccentricity2 = *spread = 0.0f;
    const Sums s = region_sums(image, 1, 1, r0, c0, r1, c1);
    if (s.n == 0) return kOk;
    const Second m = about_centroid(s);
    const double theta =
        m.mu11 == 0.0 && m.mu02 - m.mu20 == 0.0 ? 0.0 : 0.5 * std::atan2(2.0 * m.mu11, m.mu20 - m.mu02);
    const double c = std::cos(theta), sn = std::sin(theta);
    const double a = m.mu02 * c * c + m.mu20 * sn * sn - m.mu11 * std::sin(2.0 * theta);
    const double b = m.mu02 * sn * sn + m.mu20 * c * c + m.mu11 * std::cos(2.0 * theta);
    const double n = double(s.n);
    *area = float(n);
    *x = float(double(s.x) / n);
    *y = float(double(s.y) / n);
    *orientation = float(theta);
    *eccentricity1 = b > 0.0 && a > 0.0 ? float(std::sqrt(a / b)) : 0.0f;
    *eccentricity2 = float(((m.mu02 - m.mu20) * (m.mu02 - m.mu20) + 4.0 * m.mu11) / n);
    *spread = float(m.mu20 + m.mu02);
    return kOk;
}
