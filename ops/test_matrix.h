// Test helper: a row-pointer matrix that owns its storage.
//
//   TestMatrix<uint8_t> img(4, 5);            // 4 rows, 5 columns, all 0
//   TestMatrix<uint8_t> img(4, 5, 7);         // all 7
//   TestMatrix<uint8_t> img({{1, 2}, {3, 4}}); // from a literal, row by row
//   image_negative(img.rows_ptr(), ...);      // the T** every operation takes
//   img[r][c], img.at(r, c), img == other, img.fill(v)
//   random_bytes(4, 5, seed)                  // rng() % 256 of a seeded std::mt19937
//   random_levels<float>(4, 5, seed)          // 0..255 through uniform_int_distribution
//   random_reals(4, 5, seed, lo, hi)          // floats uniform in [lo, hi)
//
// Rows live in one contiguous block so a whole matrix compares with ==.
// Header-only; for tests and benchmarks, never for the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <random>
#include <vector>

template <typename T>
struct TestMatrix {
    int rows = 0;
    int cols = 0;
    std::vector<T> data;
    std::vector<T*> row_ptrs;

    TestMatrix() = default;
    TestMatrix(int r, int c, T value = T{}) : rows(r), cols(c), data(std::size_t(r) * c, value) { link(); }
    TestMatrix(std::initializer_list<std::initializer_list<T>> lit) {
        rows = int(lit.size());
        cols = rows ? int(lit.begin()->size()) : 0;
        data.reserve(std::size_t(rows) * cols);
        for (const auto& row : lit) {
            std::size_t n = 0;
            for (T v : row) {
                if (n++ < std::size_t(cols)) data.push_back(v);
            }
            for (; n < std::size_t(cols); ++n) data.push_back(T{});
        }
        link();
    }
    TestMatrix(const TestMatrix& o) : rows(o.rows), cols(o.cols), data(o.data) { link(); }
    TestMatrix& operator=(const TestMatrix& o) {
        rows = o.rows;
        cols = o.cols;
        data = o.data;
        link();
        return *this;
    }
    TestMatrix(TestMatrix&& o) noexcept = default;
    TestMatrix& operator=(TestMatrix&& o) noexcept = default;

    // The row-pointer array an operation takes.
    T** rows_ptr() { return row_ptrs.data(); }

    T* operator[](int r) { return row_ptrs[std::size_t(r)]; }
    const T* operator[](int r) const { return data.data() + std::size_t(r) * cols; }
    T& at(int r, int c) { return data[std::size_t(r) * cols + c]; }
    T at(int r, int c) const { return data[std::size_t(r) * cols + c]; }

    void fill(T v) {
        for (T& x : data) x = v;
    }
    // Fills element (r, c) with f(r, c).
    template <typename F>
    void generate(F f) {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) at(r, c) = T(f(r, c));
    }

    bool operator==(const TestMatrix& o) const { return rows == o.rows && cols == o.cols && data == o.data; }
    bool operator!=(const TestMatrix& o) const { return !(*this == o); }

  private:
    void link() {
        row_ptrs.resize(std::size_t(rows));
        for (int r = 0; r < rows; ++r) row_ptrs[std::size_t(r)] = data.data() + std::size_t(r) * cols;
    }
};

// GoogleTest prints a mismatching matrix row by row.
template <typename T>
void PrintTo(const TestMatrix<T>& m, std::ostream* os) {
    *os << m.rows << "x" << m.cols << " {";
    for (int r = 0; r < m.rows; ++r) {
        *os << (r ? ", {" : "{");
        for (int c = 0; c < m.cols; ++c) {
            if (c) *os << ", ";
            if constexpr (sizeof(T) == 1)
                *os << int(m.at(r, c));
            else
                *os << m.at(r, c);
        }
        *os << "}";
    }
    *os << "}";
}

// A rows x cols image of bytes rng() % 256, drawn in scan order.
inline TestMatrix<uint8_t> random_bytes(int rows, int cols, std::mt19937& rng) {
    TestMatrix<uint8_t> img(rows, cols);
    img.generate([&](int, int) { return rng() % 256; });
    return img;
}

// The same from a generator seeded with seed.
inline TestMatrix<uint8_t> random_bytes(int rows, int cols, unsigned seed) {
    std::mt19937 rng(seed);
    return random_bytes(rows, cols, rng);
}

// A rows x cols matrix of whole levels 0..255 drawn in scan order through
// std::uniform_int_distribution<int>(0, 255) from a generator seeded with seed.
template <typename T>
TestMatrix<T> random_levels(int rows, int cols, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> d(0, 255);
    TestMatrix<T> m(rows, cols);
    m.generate([&](int, int) { return T(d(gen)); });
    return m;
}

// A rows x cols float matrix drawn in scan order through
// std::uniform_real_distribution<float>(lo, hi) from a generator seeded with seed.
inline TestMatrix<float> random_reals(int rows, int cols, unsigned seed, float lo, float hi) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(lo, hi);
    TestMatrix<float> m(rows, cols);
    m.generate([&](int, int) { return d(gen); });
    return m;
}
