// What the test-only drivers of the peer tests share: stopping with a
// reason, numbers from the command line, raw images read and written.
//
//   driver_name                the program's name in its messages (set it first)
//   fail(why)                  "NAME: why" on standard error, exit status 2
//   number(text)               a 16-bit integer, else fail
//   real(text)                 a real, else fail
//   DriverImage<T>             a rows x cols row-pointer matrix owning its elements
//   read_image(path, r, c)     exactly r x c bytes from a file, else fail
//   write_file(path, p, n)     n bytes to a file, else fail
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline const char* driver_name = "driver";

[[noreturn]] inline void fail(const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", driver_name, why.c_str());
    std::exit(2);
}

inline int number(const char* text) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < -32768 || v > 32767) fail(std::string("not a number: ") + text);
    return int(v);
}

inline float real(const char* text) {
    char* end = nullptr;
    const float v = std::strtof(text, &end);
    if (end == text || *end != '\0') fail(std::string("not a real: ") + text);
    return v;
}

template <typename T>
struct DriverImage {
    int rows, cols;
    std::vector<T> data;
    std::vector<T*> row_ptrs;
    DriverImage(int r, int c)
        : rows(r), cols(c), data(std::size_t(r) * std::size_t(c)), row_ptrs(std::size_t(r)) {
        for (int i = 0; i < r; ++i) row_ptrs[std::size_t(i)] = data.data() + std::size_t(i) * std::size_t(c);
    }
    T** rows_ptr() { return row_ptrs.data(); }
};

inline DriverImage<uint8_t> read_image(const char* path, int rows, int cols) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(std::string("cannot open ") + path);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    DriverImage<uint8_t> img(rows, cols);
    if (bytes.size() != img.data.size()) fail(std::string("wrong size: ") + path);
    std::memcpy(img.data.data(), bytes.data(), bytes.size());
    return img;
}

inline void write_file(const std::string& path, const void* data, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), std::streamsize(bytes));
    if (!out) fail("cannot write " + path);
}
