// Boundary tracing, the edge searches and the one-dimensional FFT, one
// thread, each timed in the same loop as its peer (the peer first). MP/s are
// of the whole 1024 x 1024 image.
//
//   BM_BoundaryPointList, BM_BoundaryChainCode
//       the boundary of one filled convex 24-gon of radius 400 about the
//       centre, against cv::findContours (RETR_EXTERNAL, CHAIN_APPROX_NONE).
//         vs_opencv = OpenCV time / ours        (target >= 2, aim 4)
//   BM_EdgeSearch/0 (heuristic), BM_EdgeSearch/1 (minimum cost)
//       a search from the centre over an image all above T whose end cannot
//       be reached (it explores every pixel), against cv::floodFill
//       (8-connected) of the mask; each working copy is made outside the time.
//         vs_opencv                             (target >= 0.015, aim 0.03)
//   BM_Fft1d/N/a
//       fft1d of length N, direction a, against the bare FFTW split-array
//       plan (measured) in place on aligned arrays; the engine measures its
//       plans too, as in the program.
//         vs_fftw = FFTW time / ours            (target >= 0.9)
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bench/bench_common.h"
#include "ops/contract.h"
#include "ops/edges/edge_follow.h"
#include "ops/structure/contours.h"
#include "ops/transforms/fft.h"
#include "ops/transforms/fft1d.h"

#ifdef VELTRA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Setup {
    Setup() {
        set_bench_limits();
        fft_set_measured_planning(true);
#ifdef VELTRA_HAVE_OPENCV
        cv::setNumThreads(1);
#endif
    }
};
const Setup setup;

// A filled convex 24-gon of radius 400 about the centre, as 1s.
Image polygon_image() {
    Image img(kSide, kSide);
    const double cy = kSide / 2.0, cx = kSide / 2.0, radius = 400, half = M_PI / 24;
    img.generate([&](int r, int c) {
        const double y = r - cy, x = c - cx;
        // Inside when within the apothem along the direction of its sector's centre.
        const double a = std::atan2(y, x);
        const double centre = std::floor(a / (2 * half)) * 2 * half + half;
        return y * std::sin(centre) + x * std::cos(centre) <= radius * std::cos(half);
    });
    return img;
}

template <typename Ours>
void run_trace(benchmark::State& state, Ours ours) {
    Image img = polygon_image();
    double ours_time = 0;
#ifdef VELTRA_HAVE_OPENCV
    const cv::Mat mask = as_mat(img);
    std::vector<std::vector<cv::Point>> contours;
    double peer_time = 0;
#endif
    ours(img);
    for (auto _ : state) {
#ifdef VELTRA_HAVE_OPENCV
        auto t0 = Clock::now();
        cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
        peer_time += seconds_since(t0);
        benchmark::DoNotOptimize(contours.data());
#endif
        const auto t1 = Clock::now();
        ours(img);
        ours_time += seconds_since(t1);
    }
    report_megapixels(state, double(kSide) * kSide);
    state.counters["us"] = ours_time / double(state.iterations()) * 1e6;
#ifdef VELTRA_HAVE_OPENCV
    state.counters["vs_opencv"] = peer_time / ours_time;
#endif
}

void BM_BoundaryPointList(benchmark::State& state) {
    PointList list;
    run_trace(state, [&](Image& img) {
        boundary_point_list(img.rows_ptr(), &list, 0, 0, kSide, kSide);
        benchmark::DoNotOptimize(list.size);
    });
    list_free(&list);
}
BENCHMARK(BM_BoundaryPointList)->Unit(benchmark::kMicrosecond);

void BM_BoundaryChainCode(benchmark::State& state) {
    CodeList codes;
    run_trace(state, [&](Image& img) {
        int16_t r, c;
        boundary_chain_code(img.rows_ptr(), &codes, &r, &c, 1 << 24, 0, 0, kSide, kSide);
        benchmark::DoNotOptimize(codes.size);
    });
    list_free(&codes);
}
BENCHMARK(BM_BoundaryChainCode)->Unit(benchmark::kMicrosecond);

void BM_EdgeSearch(benchmark::State& state) {
    const bool min_cost = state.range(0) == 1;
    Image edges(kSide, kSide);
    std::mt19937 gen(5);
    edges.generate([&](int, int) { return 1 + gen() % 255; });
    edges[kSide - 1][kSide - 1] = 0;  // the end, never entered
    Image work = edges;
    TripleStack path;
    double ours_time = 0;
#ifdef VELTRA_HAVE_OPENCV
    Image mask_pixels(kSide, kSide, 1), fill = mask_pixels;
    cv::Mat filled = as_mat(fill);
    double peer_time = 0;
#endif
    for (auto _ : state) {
#ifdef VELTRA_HAVE_OPENCV
        fill.data = mask_pixels.data;
        auto t0 = Clock::now();
        cv::floodFill(filled, cv::Point(kSide / 2, kSide / 2), 2, nullptr, 0, 0, 8);
        peer_time += seconds_since(t0);
#endif
        std::memcpy(work.data.data(), edges.data.data(), edges.data.size());
        const auto t1 = Clock::now();
        const int16_t st = min_cost ? edge_follow_min_cost(kSide / 2, kSide / 2, 128, kSide - 1, kSide - 1,
                                                           work.rows_ptr(), 0, &path)
                                    : edge_follow_heuristic(kSide / 2, kSide / 2, 128, kSide - 1, kSide - 1,
                                                            work.rows_ptr(), 0, &path);
        ours_time += seconds_since(t1);
        if (st != kSearchExhausted) state.SkipWithError("the search did not explore the whole image");
    }
    triple_stack_free(&path);
    report_megapixels(state, double(kSide) * kSide);
    state.counters["ms"] = ours_time / double(state.iterations()) * 1e3;
#ifdef VELTRA_HAVE_OPENCV
    state.counters["vs_opencv"] = peer_time / ours_time;
#endif
}
BENCHMARK(BM_EdgeSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Fft1d(benchmark::State& state) {
    const int n = int(state.range(0));
    const int16_t a = int16_t(state.range(1));
    std::vector<float> re(static_cast<std::size_t>(n)), im(static_cast<std::size_t>(n));
    std::mt19937 gen(2);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (int i = 0; i < n; ++i) re[std::size_t(i)] = d(gen), im[std::size_t(i)] = d(gen);
    // The bare plan: one transform of n, in place on aligned split arrays;
    // FFTW's split transform is the forward one, the backward one with the
    // parts exchanged.
    float* br = fftwf_alloc_real(std::size_t(n));
    float* bi = fftwf_alloc_real(std::size_t(n));
    fftwf_iodim dim{n, 1, 1};
    float* ri = a == 1 ? bi : br;
    float* ii = a == 1 ? br : bi;
    fftwf_plan bare = fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, ri, ii, ri, ii, FFTW_MEASURE);
    std::vector<float> xr = re, xi = im;
    fft1d(xr.data(), xi.data(), n, a);  // plans made, pages touched
    double ours = 0, peer = 0;
    for (auto _ : state) {
        // The same input every time, copied outside the time.
        std::copy(re.begin(), re.end(), br);
        std::copy(im.begin(), im.end(), bi);
        std::copy(re.begin(), re.end(), xr.begin());
        std::copy(im.begin(), im.end(), xi.begin());
        auto t0 = Clock::now();
        fftwf_execute(bare);
        peer += seconds_since(t0);
        benchmark::DoNotOptimize(br[0]);
        t0 = Clock::now();
        fft1d(xr.data(), xi.data(), n, a);
        ours += seconds_since(t0);
        benchmark::DoNotOptimize(xr[0]);
    }
    state.counters["us"] = ours / double(state.iterations()) * 1e6;
    state.counters["vs_fftw"] = peer / ours;
    fftwf_destroy_plan(bare);
    fftwf_free(br);
    fftwf_free(bi);
}
BENCHMARK(BM_Fft1d)
    ->Args({1024, 1})
    ->Args({1024, -1})
    ->Args({4096, 1})
    ->Args({4096, -1})
    ->Args({16384, 1})
    ->Args({16384, -1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
