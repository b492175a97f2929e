// Point and logical operations over a whole random 8-bit image, each timed
// beside its OpenCV peer in both modes (see bench_common.h: "1t" one thread
// on 1024 x 1024, "mt" all threads on 4096 x 4096), and on one thread beside
// a bare memcpy of the bytes it writes. Counters: "vs_opencv" the peer's
// time over ours, "vs_memcpy" memcpy's time over ours (above 1 means faster;
// "1t" rows), "vs_1t" ("mt" rows). The peers compute the same pixels except where noted:
//   add        cv::add (saturating)           and/or/xor  cv::bitwise_and/or/xor
//   diff       cv::absdiff (|a - b|, ours is max(a - b, 0): the same work)
//   not        cv::threshold BINARY_INV to 1  neg         cv::bitwise_not
//   addc       cv::add of a scalar            multc       Mat::convertTo with a scale
//   threshold  cv::threshold BINARY to 1      clip        cv::min then cv::max
//   mix        cv::addWeighted (single precision, rounded: ours is double, truncated)
//   overmix    Mat::copyTo, then copyTo with the mask
//   copy       Mat::copyTo                    clear       Mat::setTo
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "ops/point/arith.h"

#ifdef VELTRA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

enum class Op { Add, And, Or, Xor, Diff, Not, Neg, Addc, Multc, Threshold, Clip, Mix, Overmix, Copy, Clear };

struct Case {
    const char* name;
    Op op;
};

const Case kCases[] = {
    {"add", Op::Add},       {"and", Op::And},   {"or", Op::Or},     {"xor", Op::Xor},
    {"diff", Op::Diff},     {"not", Op::Not},   {"neg", Op::Neg},   {"addc", Op::Addc},
    {"multc", Op::Multc},   {"threshold", Op::Threshold},           {"clip", Op::Clip},
    {"mix", Op::Mix},       {"overmix", Op::Overmix},               {"copy", Op::Copy},
    {"clear", Op::Clear},
};

// The images of a mode: two sources, a binary mask, a destination.
struct Images {
    Image a, b, mask, dst;
    explicit Images(int side)
        : a(random_image(1, side)), b(random_image(2, side)), mask(random_image(3, side)), dst(side, side) {
        for (uint8_t& v : mask.data) v &= 1;
    }
};

Images& images(const BenchMode& mode) {
    static Images small(kSide), large(kLargeSide);
    return mode.side == kSide ? small : large;
}

int16_t run_once(Op op, Images& im, int16_t side) {
    uint8_t** a = im.a.rows_ptr();
    uint8_t** b = im.b.rows_ptr();
    uint8_t** d = im.dst.rows_ptr();
    switch (op) {
        case Op::Add:
            return image_add(a, b, d, 0, 0, side, side);
        case Op::And:
            return image_and(a, b, d, 0, 0, side, side);
        case Op::Or:
            return image_or(a, b, d, 0, 0, side, side);
        case Op::Xor:
            return image_xor(a, b, d, 0, 0, side, side);
        case Op::Diff:
            return image_diff(a, b, d, 0, 0, side, side);
        case Op::Not:
            return image_not(a, d, 0, 0, side, side);
        case Op::Neg:
            return image_neg(a, d, 0, 0, side, side);
        case Op::Addc:
            return image_addc(a, d, 37, 0, 0, side, side);
        case Op::Multc:
            return image_multc(a, d, 1.3f, 0, 0, side, side);
        case Op::Threshold:
            return image_threshold(a, d, 128, 0, 0, side, side);
        case Op::Clip:
            return image_clip(a, d, 40, 200, 0, 0, side, side);
        case Op::Mix:
            return image_mix(a, b, d, 0.3f, 0.7f, 0, 0, side, side);
        case Op::Overmix:
            return image_overmix(a, b, im.mask.rows_ptr(), d, 0, 0, side, side);
        case Op::Copy:
            return image_copy(a, d, 0, 0, 0, 0, side, side);
        case Op::Clear:
            return image_clear(d, 9, 0, 0, side, side);
    }
    return 0;
}

// Seconds of a bare memcpy of the bytes an operation writes, one thread,
// measured once.
double memcpy_seconds(Images& im) {
    static double seconds = 0;
    if (seconds > 0) return seconds;
    const std::size_t n = im.dst.data.size();
    for (int k = 0; k < 10; ++k) std::memcpy(im.dst.data.data(), im.a.data.data(), n);
    const int reps = 2000;
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < reps; ++k) {
        std::memcpy(im.dst.data.data(), im.a.data.data(), n);
        benchmark::ClobberMemory();
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
    return seconds;
}

void run_ours(benchmark::State& state, const Case& k, const BenchMode& mode) {
    use_mode(mode);
    Images& im = images(mode);
    const auto side = int16_t(mode.side);
    const double per_iteration = timed(state, k.name, mode, false, double(mode.side) * mode.side, [&] {
        benchmark::DoNotOptimize(run_once(k.op, im, side));
        benchmark::DoNotOptimize(im.dst.data.data());
    });
    if (!mode.all_threads) state.counters["vs_memcpy"] = memcpy_seconds(im) / per_iteration;
}

#ifdef VELTRA_HAVE_OPENCV
void run_opencv(benchmark::State& state, const Case& k, const BenchMode& mode) {
    use_opencv_mode(mode);
    Images& im = images(mode);
    cv::Mat a = as_mat(im.a), b = as_mat(im.b), mask = as_mat(im.mask), d = as_mat(im.dst);
    timed(state, k.name, mode, true, double(mode.side) * mode.side, [&] {
        switch (k.op) {
            case Op::Add:
                cv::add(a, b, d);
                break;
            case Op::And:
                cv::bitwise_and(a, b, d);
                break;
            case Op::Or:
                cv::bitwise_or(a, b, d);
                break;
            case Op::Xor:
                cv::bitwise_xor(a, b, d);
                break;
            case Op::Diff:
                cv::absdiff(a, b, d);
                break;
            case Op::Not:
                cv::threshold(a, d, 0, 1, cv::THRESH_BINARY_INV);
                break;
            case Op::Neg:
                cv::bitwise_not(a, d);
                break;
            case Op::Addc:
                cv::add(a, cv::Scalar(37), d);
                break;
            case Op::Multc:
                a.convertTo(d, -1, 1.3);
                break;
            case Op::Threshold:
                cv::threshold(a, d, 127, 1, cv::THRESH_BINARY);
                break;
            case Op::Clip:
                cv::min(a, cv::Scalar(200), d);
                cv::max(d, cv::Scalar(40), d);
                break;
            case Op::Mix:
                cv::addWeighted(a, 0.3, b, 0.7, 0.0, d);
                break;
            case Op::Overmix:
                a.copyTo(d);
                b.copyTo(d, mask);
                break;
            case Op::Copy:
                a.copyTo(d);
                break;
            case Op::Clear:
                d.setTo(cv::Scalar(9));
                break;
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
