// What the benchmarks share: the side of their square test images, random
// 8-bit images, the operation limits they run under, the "MP/s" counter and
// the timing of a routine beside its OpenCV peer ("vs_opencv", the peer's
// time over ours: above 1 means faster). Header-only.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ops/limits.h"
#include "ops/test_matrix.h"

#ifdef VELTRA_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

constexpr int kSide = 1024;
using Image = TestMatrix<uint8_t>;

// A kSide x kSide image of uniformly random bytes.
inline Image random_image(unsigned seed) {
    return random_bytes(kSide, kSide, seed);
}

// Image size kSide x kSide, windows up to 15 x 15, vectors of 512.
inline void set_bench_limits() {
    set_operation_limits(kSide, kSide, 15, 15, 512);
}

// "MP/s": megapixels per second, for `pixels` pixels per iteration.
inline void report_megapixels(benchmark::State& state, double pixels) {
    state.counters["MP/s"] =
        benchmark::Counter(double(state.iterations()) * pixels / 1e6, benchmark::Counter::kIsRate);
}

// Seconds per iteration of each peer that has run, by pair name.
inline std::map<std::string, double>& peer_seconds() {
    static std::map<std::string, double> m;
    return m;
}

// Runs body in the benchmark loop, reports megapixels per second (pixels per
// iteration), and either records the time per iteration as the peer of
// `pair` or reports the ratio to it as the counter `ratio` ("vs_opencv", or
// "vs_plain" where the peer is our own plain procedure). The peer of each
// pair must run first.
template <typename F>
void timed_against(benchmark::State& state, const std::string& pair, bool is_peer, double pixels,
                   const char* ratio, F body) {
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) body();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double per_iteration = seconds / double(state.iterations());
    report_megapixels(state, pixels);
    if (is_peer) {
        peer_seconds()[pair] = per_iteration;
    } else if (auto it = peer_seconds().find(pair); it != peer_seconds().end()) {
        state.counters[ratio] = it->second / per_iteration;
    }
}

template <typename F>
void timed(benchmark::State& state, const std::string& pair, bool is_peer, double pixels, F body) {
    timed_against(state, pair, is_peer, pixels, "vs_opencv", body);
}

// As above, for a body that handles one whole kSide x kSide image.
template <typename F>
void timed(benchmark::State& state, const std::string& pair, bool is_peer, F body) {
    timed(state, pair, is_peer, double(kSide) * kSide, body);
}

// A row-pointer matrix whose rows are separate allocations, as the buffer
// store makes them (zeroed).
template <typename T>
struct RowMatrix {
    std::vector<T*> rows;
    RowMatrix(int n_rows, int n_cols) : rows(std::size_t(n_rows)) {
        for (auto& r : rows) r = static_cast<T*>(std::calloc(std::size_t(n_cols), sizeof(T)));
    }
    ~RowMatrix() {
        for (auto r : rows) std::free(r);
    }
    RowMatrix(const RowMatrix&) = delete;
    RowMatrix& operator=(const RowMatrix&) = delete;
    T** ptr() { return rows.data(); }
};

#ifdef VELTRA_HAVE_OPENCV
// The image's pixels seen as a one-channel 8-bit OpenCV matrix (no copy).
inline cv::Mat as_mat(Image& img) {
    return cv::Mat(img.rows, img.cols, CV_8UC1, img.data.data());
}
#endif
