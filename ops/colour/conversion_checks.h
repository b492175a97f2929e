// Test helpers shared by the colour conversion tests: one-pixel calls, and
// the checks every three-plane conversion must pass (null planes, region
// bounds, nothing written outside the region, runs longer than one scan run,
// output planes shared with input planes).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <type_traits>

#include "ops/contract.h"
#include "ops/test_matrix.h"
#include "ops/test_threads.h"

template <typename In, typename Out>
using Conversion = int16_t (*)(In**, In**, In**, Out**, Out**, Out**, int16_t, int16_t, int16_t, int16_t);

using Bytes = Conversion<uint8_t, uint8_t>;
using ToFloat = Conversion<uint8_t, float>;
using FromFloat = Conversion<float, uint8_t>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

template <typename Out>
struct Pixel3 {
    Out v[3];
};

// Converts one pixel held in 1 x 1 planes.
template <typename In, typename Out>
Pixel3<Out> convert_pixel(Conversion<In, Out> f, In a, In b, In c) {
    TestMatrix<In> i0(1, 1, a), i1(1, 1, b), i2(1, 1, c);
    TestMatrix<Out> o0(1, 1), o1(1, 1), o2(1, 1);
    const int16_t status = f(i0.rows_ptr(), i1.rows_ptr(), i2.rows_ptr(), o0.rows_ptr(), o1.rows_ptr(),
                             o2.rows_ptr(), 0, 0, 1, 1);
    EXPECT_EQ(status, kOk);
    return {{o0.at(0, 0), o1.at(0, 0), o2.at(0, 0)}};
}

// One pixel in, the exact 8-bit pixel out.
template <typename In>
struct ToBytesCase {
    const char* name;
    Conversion<In, uint8_t> f;
    In in[3];
    uint8_t out[3];
};
using ByteCase = ToBytesCase<uint8_t>;
using InverseCase = ToBytesCase<float>;

template <typename In, std::size_t N>
void expect_byte_pixels(const ToBytesCase<In> (&cases)[N]) {
    for (const auto& c : cases) {
        const Pixel3<uint8_t> got = convert_pixel(c.f, c.in[0], c.in[1], c.in[2]);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(int(got.v[k]), int(c.out[k])) << c.name << " plane " << k;
    }
}

// Inputs the contract checks feed a routine: any byte, or reals in 0.05..1
// (chosen so that the float-side inverse conversions meet few singular
// pixels; they are not what is checked here).
template <typename T>
T sample_value(std::mt19937& rng) {
    if constexpr (sizeof(T) == 1) {
        return T(rng() % 256);
    } else {
        return T(0.05 + 0.95 * double(rng() % 10000) / 9999.0);
    }
}

template <typename In, typename Out>
struct PlaneSet {
    std::array<TestMatrix<In>, 3> in;
    std::array<TestMatrix<Out>, 3> out;

    PlaneSet(int rows, int cols, unsigned seed) {
        std::mt19937 rng(seed);
        for (auto& p : in) {
            p = TestMatrix<In>(rows, cols);
            p.generate([&](int, int) { return sample_value<In>(rng); });
        }
        for (auto& p : out) p = TestMatrix<Out>(rows, cols, Out(77));
    }
    int16_t run(Conversion<In, Out> f, int r0, int c0, int r1, int c1) {
        return f(in[0].rows_ptr(), in[1].rows_ptr(), in[2].rows_ptr(), out[0].rows_ptr(), out[1].rows_ptr(),
                 out[2].rows_ptr(), int16_t(r0), int16_t(c0), int16_t(r1), int16_t(c1));
    }
    bool outputs_untouched() const {
        for (const auto& p : out)
            if (p != TestMatrix<Out>(p.rows, p.cols, Out(77))) return false;
        return true;
    }
};

template <typename T>
bool same_value(T a, T b) {
    if constexpr (sizeof(T) == 1) {
        return a == b;
    } else {
        return a == b || (a != a && b != b);
    }
}

// The checks every three-plane conversion passes. The image size is set
// smaller than the planes to show that the region is not compared with it.
template <typename In, typename Out>
void expect_conversion_contract(const std::string& name, Conversion<In, Out> f) {
    SCOPED_TRACE(name);
    set_operation_limits(2, 2, 15, 15, 256);

    {  // A null plane in any of the six places: -1, nothing written.
        for (int k = 0; k < 6; ++k) {
            PlaneSet<In, Out> p(3, 4, 1);
            In** i[3] = {p.in[0].rows_ptr(), p.in[1].rows_ptr(), p.in[2].rows_ptr()};
            Out** o[3] = {p.out[0].rows_ptr(), p.out[1].rows_ptr(), p.out[2].rows_ptr()};
            if (k < 3)
                i[k] = nullptr;
            else
                o[k - 3] = nullptr;
            EXPECT_EQ(f(i[0], i[1], i[2], o[0], o[1], o[2], 0, 0, 3, 4), kNullMatrix) << "plane " << k;
            EXPECT_TRUE(p.outputs_untouched()) << "plane " << k;
        }
    }
    {  // Negative or reversed bounds: -21, nothing written.
        const int bad[][4] = {{-1, 0, 2, 2}, {0, -1, 2, 2}, {2, 0, 1, 2}, {0, 3, 2, 2}};
        for (const auto& r : bad) {
            PlaneSet<In, Out> p(3, 4, 2);
            EXPECT_EQ(p.run(f, r[0], r[1], r[2], r[3]), kBadRegion) << r[0] << " " << r[1] << " " << r[2];
            EXPECT_TRUE(p.outputs_untouched());
        }
    }
    {  // Empty regions are valid and write nothing.
        PlaneSet<In, Out> p(3, 4, 3);
        EXPECT_EQ(p.run(f, 1, 1, 1, 4), kOk);
        EXPECT_EQ(p.run(f, 0, 2, 3, 2), kOk);
        EXPECT_TRUE(p.outputs_untouched());
    }
    // A region beyond the image size, longer than one scan run, offset from
    // the corner: every pixel equals its own one-pixel conversion and nothing
    // outside the region is written, on every thread count (bands of rows).
    for (int threads : test_thread_counts()) {
        SCOPED_TRACE(threads);
        ThreadsForTest use(threads);
        const int rows = 7, cols = 2 * 256 + 41;
        const int r0 = 1, c0 = 3, r1 = 6, c1 = cols - 2;
        PlaneSet<In, Out> p(rows, cols, 4);
        ASSERT_EQ(p.run(f, r0, c0, r1, c1), kOk);
        int mismatches = 0;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const bool inside = r >= r0 && r < r1 && c >= c0 && c < c1;
                Pixel3<Out> want{{Out(77), Out(77), Out(77)}};
                if (inside) want = convert_pixel(f, p.in[0].at(r, c), p.in[1].at(r, c), p.in[2].at(r, c));
                for (int k = 0; k < 3; ++k)
                    if (!same_value(p.out[k].at(r, c), want.v[k]) && ++mismatches < 5)
                        ADD_FAILURE() << "plane " << k << " at " << r << "," << c;
            }
        EXPECT_EQ(mismatches, 0);
    }
    if constexpr (std::is_same_v<In, Out>) {
        // Output planes that are the input planes, rotated by one: the same
        // pixels as into separate planes, on all threads too.
        ThreadsForTest use(machine_thread_count());
        PlaneSet<In, Out> p(3, 300, 5);
        ASSERT_EQ(p.run(f, 0, 0, 3, 300), kOk);
        auto planes = p.in;
        ASSERT_EQ(f(planes[0].rows_ptr(), planes[1].rows_ptr(), planes[2].rows_ptr(), planes[1].rows_ptr(),
                    planes[2].rows_ptr(), planes[0].rows_ptr(), 0, 0, 3, 300),
                  kOk);
        EXPECT_EQ(planes[1], p.out[0]);
        EXPECT_EQ(planes[2], p.out[1]);
        EXPECT_EQ(planes[0], p.out[2]);
    }
    set_operation_limits(-1, -1, -1, -1, -1);
}

template <typename In, typename Out>
struct NamedConversion {
    const char* name;
    Conversion<In, Out> f;
};

template <typename In, typename Out, std::size_t N>
void expect_conversion_contracts(const NamedConversion<In, Out> (&routines)[N]) {
    for (const auto& r : routines) expect_conversion_contract(r.name, r.f);
}

// A region whose float outputs are too large to stay in the caches (the
// conversions then write them with streaming stores) gives, on one thread
// and on all, the bits of the same rows converted one row at a call, and
// writes nothing outside the region. The region starts at an odd column and
// ends short of a whole vector, so rows start and end off the vectors'
// alignment.
template <std::size_t N>
void expect_large_regions_as_rows(const NamedConversion<uint8_t, float> (&routines)[N]) {
    const int rows = 1029, cols = 2050;
    const int r0 = 1, c0 = 3, r1 = rows, c1 = cols - 2;
    static_assert(int64_t(r1 - r0) * (c1 - c0) * 3 * sizeof(float) >= int64_t(24) << 20);
    for (const auto& routine : routines) {
        SCOPED_TRACE(routine.name);
        PlaneSet<uint8_t, float> want(rows, cols, 5);
        for (int r = r0; r < r1; ++r) ASSERT_EQ(want.run(routine.f, r, c0, r + 1, c1), kOk);
        for (int threads : {1, machine_thread_count()}) {
            SCOPED_TRACE(threads);
            ThreadsForTest use(threads);
            PlaneSet<uint8_t, float> got(rows, cols, 5);
            ASSERT_EQ(got.run(routine.f, r0, c0, r1, c1), kOk);
            int mismatches = 0;
            for (int k = 0; k < 3; ++k)
                for (int r = 0; r < rows; ++r)
                    for (int c = 0; c < cols; ++c)
                        if (!same_value(got.out[k].at(r, c), want.out[k].at(r, c)) && ++mismatches < 5)
                            ADD_FAILURE() << "plane " << k << " at " << r << "," << c;
            EXPECT_EQ(mismatches, 0);
        }
    }
}
