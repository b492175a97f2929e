// Colour conversions on 1024 x 1024 random colour images: every routine of
// the colorimetric and RGB-derived families on one thread, each reporting
// megapixels per second ("MP/s", pixels of the region converted). The
// float-side inverse conversions read the planes their forward routine made
// from the random image, so they meet the values they meet in use.
//
// RGB to HSV also runs in both modes (see bench_common.h) beside OpenCV's
// cvtColor of an interleaved 8-bit image to 8-bit HSV ("vs_opencv"; ours
// writes three float planes, the hue in degrees).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/bench_common.h"
#include "ops/colour/colorimetric.h"
#include "ops/colour/models.h"

#ifdef VELTRA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using Floats = TestMatrix<float>;

// The shape shared by the three-plane routines: three input planes, three output planes, each as
// an array of row pointers, then the region, which the callers here give as 0, 0, kSide, kSide. A
// routine with a fourth plane doesn't fit, so the CMYK pair has functions of its own.
template <typename In, typename Out>
using Conversion = int16_t (*)(In**, In**, In**, Out**, Out**, Out**, int16_t, int16_t, int16_t, int16_t);

// Input and output buffers of one size. rgb is only read after construction; f and out are
// overwritten by whichever benchmark runs. The fourth rgb and out planes serve CMYK alone.
struct Planes {
    Image rgb[4];
    Floats f[3];
    Image out[4];
    // The fixed seed gives the same pixels in every run, so timings of separate runs compare. One
    // generator feeds the four planes in turn, so they differ from each other.
    explicit Planes(int side) {
        std::mt19937 rng(42);
        for (Image& p : rgb) {
            p = Image(side, side);
            p.generate([&](int, int) { return rng() % 256; });
        }
        for (Floats& p : f) p = Floats(side, side);
        for (Image& p : out) p = Image(side, side);
    }
};

// Each size is built on its first request and then kept, so the large planes cost nothing unless a
// mode asks for them. Any side other than kSide gets the large set, so pass only kSide or
// kLargeSide. Callers share the buffers and can't count on what f or out held before.
Planes& planes(int side = kSide) {
    static Planes small(kSide);
    if (side == kSide) return small;
    static Planes large(kLargeSide);
    return large;
}

void report(benchmark::State& state) {
    // The cast comes first so that the product is a double: 1024 * 1024 = 1048576 pixels for one
    // pass of the loop.
    report_megapixels(state, double(kSide) * kSide);
}

// Times a byte-to-byte routine. The input is the random planes whatever the routine expects, so
// the XYZ, CMY and YIQ inverses read random bytes too, not the result of their forward routine.
void bench_bytes(benchmark::State& state, Conversion<uint8_t, uint8_t> f) {
    use_mode(kOneThread);
    Planes& p = planes();
    for (auto _ : state) {
        f(p.rgb[0].rows_ptr(), p.rgb[1].rows_ptr(), p.rgb[2].rows_ptr(), p.out[0].rows_ptr(),
          p.out[1].rows_ptr(), p.out[2].rows_ptr(), 0, 0, kSide, kSide);
        benchmark::DoNotOptimize(p.out[0].data.data());
    }
    report(state);
}

void bench_forward(benchmark::State& state, Conversion<uint8_t, float> f) {
    use_mode(kOneThread);
    Planes& p = planes();
    for (auto _ : state) {
        f(p.rgb[0].rows_ptr(), p.rgb[1].rows_ptr(), p.rgb[2].rows_ptr(), p.f[0].rows_ptr(), p.f[1].rows_ptr(),
          p.f[2].rows_ptr(), 0, 0, kSide, kSide);
        benchmark::DoNotOptimize(p.f[0].data.data());
    }
    report(state);
}

// Times back alone: there fills f before the loop starts. It has to run on every call, because f
// is shared and may still hold another colour model's values, or only its initial ones when a
// filter selects this benchmark by itself.
void bench_inverse(benchmark::State& state, Conversion<uint8_t, float> there,
                   Conversion<float, uint8_t> back) {
    use_mode(kOneThread);
    Planes& p = planes();
    there(p.rgb[0].rows_ptr(), p.rgb[1].rows_ptr(), p.rgb[2].rows_ptr(), p.f[0].rows_ptr(), p.f[1].rows_ptr(),
          p.f[2].rows_ptr(), 0, 0, kSide, kSide);
    for (auto _ : state) {
        back(p.f[0].rows_ptr(), p.f[1].rows_ptr(), p.f[2].rows_ptr(), p.out[0].rows_ptr(),
             p.out[1].rows_ptr(), p.out[2].rows_ptr(), 0, 0, kSide, kSide);
        benchmark::DoNotOptimize(p.out[0].data.data());
    }
    report(state);
}

void bench_rgb_to_cmyk(benchmark::State& state) {
    use_mode(kOneThread);
    Planes& p = planes();
    for (auto _ : state) {
        rgb_to_cmyk(p.rgb[0].rows_ptr(), p.rgb[1].rows_ptr(), p.rgb[2].rows_ptr(), p.out[0].rows_ptr(),
                    p.out[1].rows_ptr(), p.out[2].rows_ptr(), p.out[3].rows_ptr(), 0, 0, kSide, kSide);
        benchmark::DoNotOptimize(p.out[0].data.data());
    }
    report(state);
}

// Reads all four random planes as input, so the fourth is independent of the other three, unlike
// one computed by rgb_to_cmyk.
void bench_cmyk_to_rgb(benchmark::State& state) {
    use_mode(kOneThread);
    Planes& p = planes();
    for (auto _ : state) {
        cmyk_to_rgb(p.rgb[0].rows_ptr(), p.rgb[1].rows_ptr(), p.rgb[2].rows_ptr(), p.rgb[3].rows_ptr(),
                    p.out[0].rows_ptr(), p.out[1].rows_ptr(), p.out[2].rows_ptr(), 0, 0, kSide, kSide);
        benchmark::DoNotOptimize(p.out[0].data.data());
    }
    report(state);
}

void hsv_ours(benchmark::State& state, const BenchMode& mode) {
    use_mode(mode);
    Planes& p = planes(mode.side);
    // The routine takes its region as int16_t, so a mode's side must not exceed 32767.
    const auto side = int16_t(mode.side);
    timed(state, "rgb_to_hsv", mode, false, double(mode.side) * mode.side, [&] {
        rgb_to_hsv(p.rgb[0].rows_ptr(), p.rgb[1].rows_ptr(), p.rgb[2].rows_ptr(), p.f[0].rows_ptr(),
                   p.f[1].rows_ptr(), p.f[2].rows_ptr(), 0, 0, side, side);
        benchmark::DoNotOptimize(p.f[0].data.data());
    });
}

#ifdef VELTRA_HAVE_OPENCV
void hsv_opencv(benchmark::State& state, const BenchMode& mode) {
    use_opencv_mode(mode);
    Planes& p = planes(mode.side);
    cv::Mat rgb, hsv;
    // Merged once, outside the timed call, so the peer isn't charged for interleaving. The order
    // R, G, B is the one COLOR_RGB2HSV expects.
    cv::merge(std::vector<cv::Mat>{as_mat(p.rgb[0]), as_mat(p.rgb[1]), as_mat(p.rgb[2])}, rgb);
    timed(state, "rgb_to_hsv", mode, true, double(mode.side) * mode.side, [&] {
        cv::cvtColor(rgb, hsv, cv::COLOR_RGB2HSV);
        benchmark::DoNotOptimize(hsv.data);
    });
}
#else
void hsv_opencv(benchmark::State&, const BenchMode&) {}
#endif

// The comma expression runs register_modes while statics are initialised, before main looks for
// benchmarks; the 0 only gives the constant a value.
const int kRegistered = (register_modes("rgb_to_hsv", hsv_opencv, hsv_ours), 0);

BENCHMARK_CAPTURE(bench_bytes, cie_rgb_to_xyz, cie_rgb_to_xyz);
BENCHMARK_CAPTURE(bench_bytes, xyz_to_cie_rgb, xyz_to_cie_rgb);
BENCHMARK_CAPTURE(bench_bytes, ntsc_rgb_to_xyz, ntsc_rgb_to_xyz);
BENCHMARK_CAPTURE(bench_bytes, xyz_to_ntsc_rgb, xyz_to_ntsc_rgb);
BENCHMARK_CAPTURE(bench_forward, xyz_to_xyy, xyz_to_xyy);
// After the label come the forward routine, then the inverse that is timed; the label names the
// latter.
BENCHMARK_CAPTURE(bench_inverse, xyy_to_xyz, xyz_to_xyy, xyy_to_xyz);
BENCHMARK_CAPTURE(bench_forward, xyz_to_uvy, xyz_to_uvy);
BENCHMARK_CAPTURE(bench_inverse, uvy_to_xyz, xyz_to_uvy, uvy_to_xyz);
BENCHMARK_CAPTURE(bench_forward, xyz_to_uvw, xyz_to_uvw);
BENCHMARK_CAPTURE(bench_inverse, uvw_to_xyz, xyz_to_uvw, uvw_to_xyz);
BENCHMARK_CAPTURE(bench_forward, xyz_to_uvw_star, xyz_to_uvw_star);
BENCHMARK_CAPTURE(bench_inverse, uvw_star_to_xyz, xyz_to_uvw_star, uvw_star_to_xyz);
BENCHMARK_CAPTURE(bench_forward, xyz_to_sthetaw, xyz_to_sthetaw);
BENCHMARK_CAPTURE(bench_inverse, sthetaw_to_xyz, xyz_to_sthetaw, sthetaw_to_xyz);
BENCHMARK_CAPTURE(bench_forward, xyz_to_lab, xyz_to_lab);
BENCHMARK_CAPTURE(bench_inverse, lab_to_xyz, xyz_to_lab, lab_to_xyz);
BENCHMARK_CAPTURE(bench_forward, xyz_to_luv, xyz_to_luv);
BENCHMARK_CAPTURE(bench_inverse, luv_to_xyz, xyz_to_luv, luv_to_xyz);
BENCHMARK_CAPTURE(bench_bytes, rgb_to_cmy, rgb_to_cmy);
BENCHMARK_CAPTURE(bench_bytes, cmy_to_rgb, cmy_to_rgb);
BENCHMARK(bench_rgb_to_cmyk);
BENCHMARK(bench_cmyk_to_rgb);
BENCHMARK_CAPTURE(bench_bytes, rgb_to_yiq, rgb_to_yiq);
BENCHMARK_CAPTURE(bench_bytes, yiq_to_rgb, yiq_to_rgb);
BENCHMARK_CAPTURE(bench_forward, rgb_to_hsi, rgb_to_hsi);
BENCHMARK_CAPTURE(bench_inverse, hsi_to_rgb, rgb_to_hsi, hsi_to_rgb);
BENCHMARK_CAPTURE(bench_forward, rgb_to_hsv, rgb_to_hsv);
BENCHMARK_CAPTURE(bench_inverse, hsv_to_rgb, rgb_to_hsv, hsv_to_rgb);
BENCHMARK_CAPTURE(bench_forward, rgb_to_hls, rgb_to_hls);
BENCHMARK_CAPTURE(bench_inverse, hls_to_rgb, rgb_to_hls, hls_to_rgb);

}  // namespace

BENCHMARK_MAIN();
