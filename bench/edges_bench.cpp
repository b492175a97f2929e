// Sobel, histogram, equalisation and Gaussian noise on 1024 x 1024 random
// 8-bit images, each timed beside its OpenCV peer (one thread) when OpenCV is
// available. Every benchmark reports megapixels per second; ours also report
// "vs_opencv", our speed over the peer's (above 1 means faster).
//
// The peer of each pair runs first, so the ratio is from the same run.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_common.h"
#include "ops/edges/detectors.h"
#include "ops/filters/histogram.h"
#include "ops/filters/noise.h"

#ifdef VELTRA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

#ifdef VELTRA_HAVE_OPENCV
void BM_SobelOpenCV(benchmark::State& state) {
    cv::setNumThreads(1);
    Image src = random_image(1), dst(kSide, kSide);
    cv::Mat s = as_mat(src), d = as_mat(dst), gx, gy, ax, ay;
    timed(state, "sobel", true, [&] {
        cv::Sobel(s, gx, CV_16S, 1, 0, 3);
        cv::Sobel(s, gy, CV_16S, 0, 1, 3);
        cv::convertScaleAbs(gx, ax);
        cv::convertScaleAbs(gy, ay);
        cv::add(ax, ay, d);  // saturating: min(|gx| + |gy|, 255)
        benchmark::DoNotOptimize(d.data);
    });
}
BENCHMARK(BM_SobelOpenCV);
#endif

void BM_Sobel(benchmark::State& state) {
    set_bench_limits();
    Image src = random_image(1), dst(kSide, kSide);
    timed(state, "sobel", false, [&] {
        image_sobel(src.rows_ptr(), dst.rows_ptr(), 0, 0, kSide, kSide);
        benchmark::DoNotOptimize(dst.data.data());
    });
}
BENCHMARK(BM_Sobel);

#ifdef VELTRA_HAVE_OPENCV
void BM_HistogramOpenCV(benchmark::State& state) {
    cv::setNumThreads(1);
    Image src = random_image(2);
    cv::Mat s = as_mat(src), hist;
    const int channels[] = {0};
    const int size[] = {256};
    const float range[] = {0, 256};
    const float* ranges[] = {range};
    timed(state, "histogram", true, [&] {
        cv::calcHist(&s, 1, channels, cv::Mat(), hist, 1, size, ranges);
        benchmark::DoNotOptimize(hist.data);
    });
}
BENCHMARK(BM_HistogramOpenCV);
#endif

void BM_Histogram(benchmark::State& state) {
    set_bench_limits();
    Image src = random_image(2);
    std::vector<float> h(512);
    timed(state, "histogram", false, [&] {
        image_histogram(src.rows_ptr(), h.data(), 0, 0, kSide, kSide);
        benchmark::DoNotOptimize(h.data());
    });
}
BENCHMARK(BM_Histogram);

#ifdef VELTRA_HAVE_OPENCV
void BM_EqualizeOpenCV(benchmark::State& state) {
    cv::setNumThreads(1);
    Image src = random_image(3), dst(kSide, kSide);
    cv::Mat s = as_mat(src), d = as_mat(dst);
    timed(state, "equalize", true, [&] {
        cv::equalizeHist(s, d);
        benchmark::DoNotOptimize(d.data);
    });
}
BENCHMARK(BM_EqualizeOpenCV);
#endif

// The whole "Histeq" command: histogram, cumulative histogram, mapping.
void BM_Equalize(benchmark::State& state) {
    set_bench_limits();
    Image src = random_image(3), dst(kSide, kSide);
    std::vector<float> h(512), c(512);
    timed(state, "equalize", false, [&] {
        image_histogram(src.rows_ptr(), h.data(), 0, 0, kSide, kSide);
        histogram_cdf(h.data(), c.data());
        image_equalize(src.rows_ptr(), dst.rows_ptr(), c.data(), 0, 0, kSide, kSide);
        benchmark::DoNotOptimize(dst.data.data());
    });
}
BENCHMARK(BM_Equalize);

#ifdef VELTRA_HAVE_OPENCV
void BM_GaussNoiseOpenCV(benchmark::State& state) {
    cv::setNumThreads(1);
    Image src = random_image(4), dst(kSide, kSide);
    cv::Mat s = as_mat(src), d = as_mat(dst), noise(kSide, kSide, CV_16S);
    timed(state, "gauss", true, [&] {
        cv::randn(noise, 0.0, 10.0);
        cv::add(s, noise, d, cv::noArray(), CV_8U);
        benchmark::DoNotOptimize(d.data);
    });
}
BENCHMARK(BM_GaussNoiseOpenCV);
#endif

void BM_GaussNoise(benchmark::State& state) {
    set_bench_limits();
    Image src = random_image(4), dst(kSide, kSide);
    timed(state, "gauss", false, [&] {
        image_add_gauss(src.rows_ptr(), dst.rows_ptr(), 10.0f, 0, 0, kSide, kSide);
        benchmark::DoNotOptimize(dst.data.data());
    });
}
BENCHMARK(BM_GaussNoise);

}  // namespace

BENCHMARK_MAIN();
