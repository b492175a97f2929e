// Rank-order and local filters on random 8-bit images, each timed beside the
// closest OpenCV routine when OpenCV is available: medianBlur for the median,
// order and L-filters, dilate/erode with a rectangular kernel for max/min,
// blur for the moving average. Both modes (see bench_common.h): "1t" one
// thread on 1024 x 1024 beside OpenCV on one thread, "mt" all threads on
// 4096 x 4096 beside OpenCV on its default threads. Every benchmark reports
// megapixels per second; ours also report "vs_opencv", our speed over the
// peer's (above 1 means faster), and in "mt" "vs_1t". The peer of each pair
// runs first, so the ratio comes from the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "ops/filters/local.h"
#include "ops/filters/rank.h"

#ifdef VELTRA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

enum class Op { Median, Order, LFilter, Max, Min, Average };

// One of our routines over the whole image with an n x n window.
void run_ours(benchmark::State& state, Op op, int n, const std::string& pair, const BenchMode& mode) {
    use_mode(mode);
    const int side = mode.side;
    Image src = random_image(1, side), dst(side, side);
    std::vector<float> coef(std::size_t(n) * n, 1.0f / float(n * n));
    uint8_t** s = src.rows_ptr();
    uint8_t** d = dst.rows_ptr();
    const auto w = int16_t(n);
    const auto e = int16_t(side);
    timed(state, pair, mode, false, double(side) * side, [&] {
        int16_t rc = 0;
        switch (op) {
            case Op::Median:
                rc = image_median_filter(s, d, w, w, 0, 0, e, e);
                break;
            case Op::Order:
                rc = image_order_filter(s, d, int16_t(n * n / 4 + 1), w, w, 0, 0, e, e);
                break;
            case Op::LFilter:
                rc = image_l_filter(s, d, coef.data(), w, w, 0, 0, e, e);
                break;
            case Op::Max:
                rc = image_max_filter(s, d, w, w, 0, 0, e, e);
                break;
            case Op::Min:
                rc = image_min_filter(s, d, w, w, 0, 0, e, e);
                break;
            case Op::Average:
                rc = image_moving_average(s, d, w, w, 0, 0, e, e);
                break;
        }
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(dst.data.data());
    });
}

#ifdef VELTRA_HAVE_OPENCV
// The OpenCV peer of op with an n x n window.
void run_opencv(benchmark::State& state, Op op, int n, const std::string& pair, const BenchMode& mode) {
    use_opencv_mode(mode);
    Image src = random_image(1, mode.side), dst(mode.side, mode.side);
    cv::Mat s = as_mat(src), d = as_mat(dst);
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(n, n));
    timed(state, pair, mode, true, double(mode.side) * mode.side, [&] {
        switch (op) {
            case Op::Median:
            case Op::Order:
            case Op::LFilter:
                cv::medianBlur(s, d, n);
                break;
            case Op::Max:
                cv::dilate(s, d, kernel);
                break;
            case Op::Min:
                cv::erode(s, d, kernel);
                break;
            case Op::Average:
                cv::blur(s, d, cv::Size(n, n));
                break;
        }
        benchmark::DoNotOptimize(d.data);
    });
}
#endif

struct Pair {
    const char* name;
    Op op;
    int n;
};

const Pair kPairs[] = {
    {"median_3x3", Op::Median, 3}, {"median_5x5", Op::Median, 5},    {"median_15x15", Op::Median, 15},
    {"order_5x5", Op::Order, 5},   {"lfilter_5x5", Op::LFilter, 5},  {"max_3x3", Op::Max, 3},
    {"max_15x15", Op::Max, 15},    {"min_3x3", Op::Min, 3},          {"min_15x15", Op::Min, 15},
    {"movav_3x3", Op::Average, 3}, {"movav_15x15", Op::Average, 15},
};

// Registers, for every pair and mode, the OpenCV peer first and ours right after it.
int register_pairs() {
    for (const Pair& p : kPairs) {
        register_modes(
            p.name,
            [p](benchmark::State& st, const BenchMode& mode) {
#ifdef VELTRA_HAVE_OPENCV
                run_opencv(st, p.op, p.n, p.name, mode);
#else
                (void)st;
                (void)mode;
#endif
            },
            [p](benchmark::State& st, const BenchMode& mode) { run_ours(st, p.op, p.n, p.name, mode); });
    }
    return 0;
}

const int kRegistered = register_pairs();

}  // namespace

BENCHMARK_MAIN();
