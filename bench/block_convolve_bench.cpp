// Sectioned FFT convolution of a 1024 x 1024 float image with a K x K kernel
// (the full 1038 x 1038 result for K = 15), against the direct sum and
// OpenCV's filter2D.
//
//   BM_Direct/K          the direct sum, kernel element by kernel element
//                        over the whole image (vectorised along the rows)
//   BM_CvFilter2D/K      cv::filter2D of the image zero-padded by K - 1 with
//                        the flipped kernel, BORDER_CONSTANT, full output
//   BM_OverlapAdd/K      block_convolve_overlap_add, 114 x 114 blocks for
//                        K = 15 (128 x 128 sections)
//   BM_OverlapSave/K     block_convolve_overlap_save, 128 x 128 sections
// Counters of ours: vs_opencv = filter2D's time / ours (target >= 2 at
// K = 15), vs_direct = the direct sum's / ours (target >= 3); K = 5 has no
// target. Plans measured, one thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "ops/transforms/block_convolve.h"
#include "ops/transforms/fft.h"

#ifdef VELTRA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kOut = 1038;  // the image and the longest kernel's tail

struct Setup {
    Setup() {
        set_operation_limits(kOut, kOut, 15, 15, 512);
        fft_set_measured_planning(true);
#ifdef VELTRA_HAVE_OPENCV
        cv::setNumThreads(1);
#endif
    }
};
const Setup setup;

struct Data {
    RowMatrix<float> x{kOut, kOut}, h{15, 15}, y{kOut, kOut};
    Data() {
        std::mt19937 gen(3);
        std::uniform_real_distribution<float> d(0.0f, 255.0f), k(-1.0f, 1.0f);
        for (int i = 0; i < kSide; ++i)
            for (int j = 0; j < kSide; ++j) x.rows[std::size_t(i)][j] = d(gen);
        for (int i = 0; i < 15; ++i)
            for (int j = 0; j < 15; ++j) h.rows[std::size_t(i)][j] = k(gen);
    }
};
Data& data() {
    static Data d;
    return d;
}

std::string pair_name(const char* what, int k) {
    return std::string(what) + " " + std::to_string(k);
}

void BM_Direct(benchmark::State& state) {
    const int k = int(state.range(0));
    Data& d = data();
    const int out = kSide + k - 1;
    timed(state, pair_name("direct", k), true, [&] {
        for (int p = 0; p < out; ++p)
            std::fill(d.y.rows[std::size_t(p)], d.y.rows[std::size_t(p)] + out, 0.0f);
        for (int m = 0; m < k; ++m)
            for (int n = 0; n < k; ++n) {
                const float w = d.h.rows[std::size_t(m)][n];
                for (int i = 0; i < kSide; ++i) {
                    const float* xi = d.x.rows[std::size_t(i)];
                    float* yo = d.y.rows[std::size_t(i + m)] + n;
                    for (int j = 0; j < kSide; ++j) yo[j] += w * xi[j];
                }
            }
        benchmark::DoNotOptimize(d.y.rows[0][0]);
    });
}

// Ours, with the ratios to filter2D and to the direct sum.
void run_ours(benchmark::State& state, bool save) {
    const int k = int(state.range(0));
    Data& d = data();
    const int16_t b = int16_t(save ? 128 - k + 1 : 114);
    auto call = [&] {
        return save ? block_convolve_overlap_save(d.x.ptr(), d.h.ptr(), d.y.ptr(), b, b, 0, 0, kSide, kSide,
                                                  int16_t(k), int16_t(k))
                    : block_convolve_overlap_add(d.x.ptr(), d.h.ptr(), d.y.ptr(), b, b, 0, 0, kSide, kSide,
                                                 int16_t(k), int16_t(k));
    };
    call();  // plans made
    const auto t0 = std::chrono::steady_clock::now();
    timed(state, pair_name("filter2D", k), false, [&] { benchmark::DoNotOptimize(call()); });
    const double per = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                       double(state.iterations());
    if (auto it = peer_seconds().find(pair_name("direct", k)); it != peer_seconds().end())
        state.counters["vs_direct"] = it->second / per;
}

void BM_OverlapAdd(benchmark::State& state) {
    run_ours(state, false);
}
void BM_OverlapSave(benchmark::State& state) {
    run_ours(state, true);
}

#ifdef VELTRA_HAVE_OPENCV
void BM_CvFilter2D(benchmark::State& state) {
    const int k = int(state.range(0));
    Data& d = data();
    cv::Mat x(kSide, kSide, CV_32F);
    for (int i = 0; i < kSide; ++i)
        std::copy(d.x.rows[std::size_t(i)], d.x.rows[std::size_t(i)] + kSide, x.ptr<float>(i));
    cv::Mat padded, kernel(k, k, CV_32F), flipped, out;
    cv::copyMakeBorder(x, padded, k - 1, k - 1, k - 1, k - 1, cv::BORDER_CONSTANT, 0);
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) kernel.at<float>(i, j) = d.h.rows[std::size_t(i)][j];
    cv::flip(kernel, flipped, -1);
    timed(state, pair_name("filter2D", k), true, [&] {
        cv::filter2D(padded, out, CV_32F, flipped, cv::Point(-1, -1), 0, cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize(out.data);
    });
}
BENCHMARK(BM_CvFilter2D)->Arg(5)->Arg(15)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_Direct)->Arg(5)->Arg(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverlapAdd)->Arg(5)->Arg(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverlapSave)->Arg(5)->Arg(15)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
