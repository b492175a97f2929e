// What the benchmarks share: the side of their square test images, random
// 8-bit images, the operation limits they run under, the "MP/s" counter and
// the timing of a routine beside its OpenCV peer ("vs_opencv", the peer's
// time over ours: above 1 means faster). Header-only.
//
// Families that run on several threads are timed in two modes (BenchMode):
// "1t", one thread on kSide x kSide images beside OpenCV on one thread, and
// "mt", all threads on kLargeSide x kLargeSide images beside OpenCV on its
// default threads. In "mt", "vs_1t" is our speed over our own one-thread
// speed of the same pair (the pair's "1t" run must come first), so that the
// gain from the threads reads directly: at most the number of cores.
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
#include "ops/parallel.h"
#include "ops/test_matrix.h"

#ifdef VELTRA_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

constexpr int kSide = 1024;
constexpr int kLargeSide = 4096;
using Image = TestMatrix<uint8_t>;

// A side x side image of uniformly random bytes.
inline Image random_image(unsigned seed, int side = kSide) {
    return random_bytes(side, side, seed);
}

// Image size side x side, windows up to 15 x 15, vectors of 512; the
// operations on one thread (use_mode gives them all).
inline void set_bench_limits(int side = kSide) {
    set_operation_limits(int16_t(side), int16_t(side), 15, 15, 512);
    set_thread_count(1);
}

struct BenchMode {
    const char* tag;  // "1t" or "mt"
    int side;
    bool all_threads;
};
inline constexpr BenchMode kOneThread{"1t", kSide, false};
inline constexpr BenchMode kAllThreads{"mt", kLargeSide, true};
inline constexpr BenchMode kModes[] = {kOneThread, kAllThreads};

// Our routines on one thread or on all of them, with the operations' own
// rule for when a region is worth cutting; the limits for the mode's side.
inline void use_mode(const BenchMode& mode) {
    set_bench_limits(mode.side);
    set_thread_count(mode.all_threads ? 0 : 1);
    set_band_work_minimum(kDefaultBandWorkNs);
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
// Returns the seconds per iteration.
template <typename F>
double timed_against(benchmark::State& state, const std::string& pair, bool is_peer, double pixels,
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
    return per_iteration;
}

template <typename F>
double timed(benchmark::State& state, const std::string& pair, bool is_peer, double pixels, F body) {
    return timed_against(state, pair, is_peer, pixels, "vs_opencv", body);
}

// Our seconds per pixel of each pair's "1t" run, by pair name.
inline std::map<std::string, double>& one_thread_seconds() {
    static std::map<std::string, double> m;
    return m;
}

// timed() in a mode: the pair's key is "name/tag"; our "1t" runs keep their
// time per pixel and our "mt" runs report "vs_1t" beside "vs_opencv".
// Returns the seconds per iteration.
template <typename F>
double timed(benchmark::State& state, const std::string& name, const BenchMode& mode, bool is_peer,
             double pixels, F body) {
    const double per_iteration = timed(state, name + "/" + mode.tag, is_peer, pixels, body);
    const double per_pixel = per_iteration / pixels;
    if (is_peer) return per_iteration;
    if (!mode.all_threads) {
        one_thread_seconds()[name] = per_pixel;
    } else if (auto it = one_thread_seconds().find(name); it != one_thread_seconds().end()) {
        state.counters["vs_1t"] = it->second / per_pixel;
    }
    return per_iteration;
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

// OpenCV on one thread or on its default threads.
inline void use_opencv_mode(const BenchMode& mode) {
    cv::setNumThreads(mode.all_threads ? -1 : 1);
}
#endif

// Registers name/TAG/opencv (when OpenCV is there) and name/TAG/veltra for
// each mode, the peer first: peer(state, mode) and ours(state, mode). The
// iterations are timed by the wall clock, as the work runs on several
// threads.
template <typename Peer, typename Ours>
void register_modes(const std::string& name, Peer peer, Ours ours) {
    for (const BenchMode& mode : kModes) {
        const std::string base = name + "/" + mode.tag;
#ifdef VELTRA_HAVE_OPENCV
        benchmark::RegisterBenchmark((base + "/opencv").c_str(), [peer, mode](benchmark::State& st) {
            peer(st, mode);
        })->Unit(benchmark::kMillisecond)->UseRealTime();
#else
        (void)peer;
#endif
        benchmark::RegisterBenchmark((base + "/veltra").c_str(), [ours, mode](benchmark::State& st) {
            ours(st, mode);
        })->Unit(benchmark::kMillisecond)->UseRealTime();
    }
}

// register_modes for every case of a table that lives as long as the program
// (its `name` names the pair): peer(state, case, mode) and ours(state, case,
// mode). Returns 0, for a namespace-scope constant that registers at start.
template <typename Cases, typename Peer, typename Ours>
int register_case_modes(const Cases& cases, Peer peer, Ours ours) {
    for (const auto& k : cases)
        register_modes(
            k.name, [&k, peer](benchmark::State& st, const BenchMode& mode) { peer(st, k, mode); },
            [&k, ours](benchmark::State& st, const BenchMode& mode) { ours(st, k, mode); });
    return 0;
}
