// Rotation, zoom and decimation on random 8-bit images, each timed beside its
// OpenCV peer (nearest-neighbour warpAffine and resize) when OpenCV is
// available, in both modes (see bench_common.h: "1t" one thread on 1024 x
// 1024, "mt" all threads on 4096 x 4096 beside OpenCV's default threads).
// Every benchmark reports megapixels per second of destination written or
// scanned; ours also report "vs_opencv", our speed over the peer's (above 1
// means faster), and in "mt" "vs_1t".
//
// The peer of each pair runs first, so the ratio is from the same run.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_common.h"
#include "ops/point/resample.h"
#include "ops/point/rotate.h"

#ifdef VELTRA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

enum class Op { Rotate, RotateInPlace, Zoom, ZoomInPlace, Decimate };

struct Case {
    const char* name;
    Op op;
    float angle;  // rotation
    int factor;   // zoom, decimation
};

const Case kCases[] = {
    {"rotate_30deg", Op::Rotate, 30.0f, 0},
    {"rotate_90deg", Op::Rotate, 90.0f, 0},
    {"rotate_30deg_in_place", Op::RotateInPlace, 30.0f, 0},
    {"zoom_x2", Op::Zoom, 0.0f, 2},
    {"zoom_x4", Op::Zoom, 0.0f, 4},
    {"zoom_x2_in_place", Op::ZoomInPlace, 0.0f, 2},
    {"decimate_2", Op::Decimate, 0.0f, 2},
};

void run_ours(benchmark::State& state, const Case& k, const BenchMode& mode) {
    use_mode(mode);
    Image src = random_image(1, mode.side), dst(mode.side, mode.side);
    uint8_t** s = src.rows_ptr();
    uint8_t** d = dst.rows_ptr();
    const auto side = int16_t(mode.side);
    const auto centre = int16_t(mode.side / 2);
    const auto region = int16_t(mode.side / (k.factor > 0 ? k.factor : 1));
    const auto f = int16_t(k.factor);
    timed(state, k.name, mode, false, double(mode.side) * mode.side, [&] {
        int16_t rc = 0;
        switch (k.op) {
            case Op::Rotate:
                rc = image_rotate(s, d, k.angle, centre, centre, centre, centre, 0, 0, side, side);
                break;
            case Op::RotateInPlace:
                rc = image_rotate(s, s, k.angle, centre, centre, centre, centre, 0, 0, side, side);
                break;
            case Op::Zoom:
                rc = image_zoom(s, d, f, 0, 0, 0, 0, region, region);
                break;
            case Op::ZoomInPlace:
                rc = image_zoom(s, s, f, 0, 0, 0, 0, region, region);
                break;
            case Op::Decimate:  // scans the whole image, writes a quarter
                rc = image_decimate(s, d, f, 0, 0, 0, 0, side, side);
                break;
        }
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(src.data.data());
        benchmark::DoNotOptimize(dst.data.data());
    });
}

#ifdef VELTRA_HAVE_OPENCV
void run_opencv(benchmark::State& state, const Case& k, const BenchMode& mode) {
    use_opencv_mode(mode);
    const int side = mode.side;
    Image src = random_image(1, side), dst(side, side);
    cv::Mat s = as_mat(src), d = as_mat(dst);
    const int region = side / (k.factor > 0 ? k.factor : 1);
    const float centre = float(side / 2);
    const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(centre, centre), k.angle, 1.0);
    timed(state, k.name, mode, true, double(side) * side, [&] {
        switch (k.op) {
            case Op::Rotate:
            case Op::RotateInPlace:
                cv::warpAffine(s, d, turn, d.size(), cv::INTER_NEAREST, cv::BORDER_TRANSPARENT);
                break;
            case Op::Zoom:
            case Op::ZoomInPlace:
                cv::resize(s(cv::Rect(0, 0, region, region)), d, d.size(), 0, 0, cv::INTER_NEAREST);
                break;
            case Op::Decimate: {
                cv::Mat out = d(cv::Rect(0, 0, side / k.factor, side / k.factor));
                cv::resize(s, out, out.size(), 0, 0, cv::INTER_NEAREST);
                break;
            }
        }
        benchmark::DoNotOptimize(d.data);
    });
}
#endif

#ifdef VELTRA_HAVE_OPENCV
const int kRegistered = register_case_modes(kCases, run_opencv, run_ours);
#else
const int kRegistered = register_case_modes(
    kCases, [](benchmark::State&, const Case&, const BenchMode&) {}, run_ours);
#endif

}  // namespace

BENCHMARK_MAIN();
