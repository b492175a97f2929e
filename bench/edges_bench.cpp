// Sobel, histogram, equalisation and Gaussian noise on random 8-bit images,
// each timed beside its OpenCV peer when OpenCV is available. Sobel, the
// histogram and equalisation run in both modes (see bench_common.h: "1t" one
// thread on 1024 x 1024 beside OpenCV on one thread, "mt" all threads on
// 4096 x 4096 beside OpenCV on its default threads); the noise, which draws
// from one generator in scan order, on one thread. Every benchmark reports
// megapixels per second; ours also report "vs_opencv", our speed over the
// peer's (above 1 means faster), and in "mt" "vs_1t".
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

double pixels_of(const BenchMode& mode) {
    return double(mode.side) * mode.side;
}

#ifdef VELTRA_HAVE_OPENCV
void sobel_opencv(benchmark::State& state, const BenchMode& mode) {
    use_opencv_mode(mode);
    Image src = random_image(1, mode.side), dst(mode.side, mode.side);
    cv::Mat s = as_mat(src), d = as_mat(dst), gx, gy, ax, ay;
    timed(state, "sobel", mode, true, pixels_of(mode), [&] {
        cv::Sobel(s, gx, CV_16S, 1, 0, 3);
        cv::Sobel(s, gy, CV_16S, 0, 1, 3);
        cv::convertScaleAbs(gx, ax);
        cv::convertScaleAbs(gy, ay);
        cv::add(ax, ay, d);  // saturating: min(|gx| + |gy|, 255)
        benchmark::DoNotOptimize(d.data);
    });
}

void histogram_opencv(benchmark::State& state, const BenchMode& mode) {
    use_opencv_mode(mode);
    Image src = random_image(2, mode.side);
    cv::Mat s = as_mat(src), hist;
    const int channels[] = {0};
    const int size[] = {256};
    const float range[] = {0, 256};
    const float* ranges[] = {range};
    timed(state, "histogram", mode, true, pixels_of(mode), [&] {
        cv::calcHist(&s, 1, channels, cv::Mat(), hist, 1, size, ranges);
        benchmark::DoNotOptimize(hist.data);
    });
}

void equalize_opencv(benchmark::State& state, const BenchMode& mode) {
    use_opencv_mode(mode);
    Image src = random_image(3, mode.side), dst(mode.side, mode.side);
    cv::Mat s = as_mat(src), d = as_mat(dst);
    timed(state, "equalize", mode, true, pixels_of(mode), [&] {
        cv::equalizeHist(s, d);
        benchmark::DoNotOptimize(d.data);
    });
}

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
#else
void sobel_opencv(benchmark::State&, const BenchMode&) {}
void histogram_opencv(benchmark::State&, const BenchMode&) {}
void equalize_opencv(benchmark::State&, const BenchMode&) {}
#endif

void sobel_ours(benchmark::State& state, const BenchMode& mode) {
    use_mode(mode);
    Image src = random_image(1, mode.side), dst(mode.side, mode.side);
    const auto side = int16_t(mode.side);
    timed(state, "sobel", mode, false, pixels_of(mode), [&] {
        image_sobel(src.rows_ptr(), dst.rows_ptr(), 0, 0, side, side);
        benchmark::DoNotOptimize(dst.data.data());
    });
}

void histogram_ours(benchmark::State& state, const BenchMode& mode) {
    use_mode(mode);
    Image src = random_image(2, mode.side);
    std::vector<float> h(512);
    const auto side = int16_t(mode.side);
    timed(state, "histogram", mode, false, pixels_of(mode), [&] {
        image_histogram(src.rows_ptr(), h.data(), 0, 0, side, side);
        benchmark::DoNotOptimize(h.data());
    });
}

// The whole "Histeq" command: histogram, cumulative histogram, mapping.
void equalize_ours(benchmark::State& state, const BenchMode& mode) {
    use_mode(mode);
    Image src = random_image(3, mode.side), dst(mode.side, mode.side);
    std::vector<float> h(512), c(512);
    const auto side = int16_t(mode.side);
    timed(state, "equalize", mode, false, pixels_of(mode), [&] {
        image_histogram(src.rows_ptr(), h.data(), 0, 0, side, side);
        histogram_cdf(h.data(), c.data());
        image_equalize(src.rows_ptr(), dst.rows_ptr(), c.data(), 0, 0, side, side);
        benchmark::DoNotOptimize(dst.data.data());
    });
}

void BM_GaussNoise(benchmark::State& state) {
    use_mode(kOneThread);
    Image src = random_image(4), dst(kSide, kSide);
    timed(state, "gauss", false, [&] {
        image_add_gauss(src.rows_ptr(), dst.rows_ptr(), 10.0f, 0, 0, kSide, kSide);
        benchmark::DoNotOptimize(dst.data.data());
    });
}
BENCHMARK(BM_GaussNoise);

int register_pairs() {
    register_modes("sobel", sobel_opencv, sobel_ours);
    register_modes("histogram", histogram_opencv, histogram_ours);
    register_modes("equalize", equalize_opencv, equalize_ours);
    return 0;
}

const int kRegistered = register_pairs();

}  // namespace

BENCHMARK_MAIN();
