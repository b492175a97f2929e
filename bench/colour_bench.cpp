// Colour conversions on 1024 x 1024 random colour images: every routine of
// the colorimetric and RGB-derived families, each reporting megapixels per
// second ("MP/s", pixels of the region converted). The float-side inverse
// conversions read the planes their forward routine made from the random
// image, so they meet the values they meet in use.
#include <benchmark/benchmark.h>

#include <random>

#include "bench/bench_common.h"
#include "ops/colour/colorimetric.h"
#include "ops/colour/models.h"

namespace {

using Floats = TestMatrix<float>;

template <typename In, typename Out>
using Conversion = int16_t (*)(In**, In**, In**, Out**, Out**, Out**, int16_t, int16_t, int16_t, int16_t);

struct Planes {
    Image rgb[4];
    Floats f[3];
    Image out[4];
    Planes() {
        std::mt19937 rng(42);
        for (Image& p : rgb) {
            p = Image(kSide, kSide);
            p.generate([&](int, int) { return rng() % 256; });
        }
        for (Floats& p : f) p = Floats(kSide, kSide);
        for (Image& p : out) p = Image(kSide, kSide);
    }
};

Planes& planes() {
    static Planes p;
    return p;
}

void report(benchmark::State& state) {
    report_megapixels(state, double(kSide) * kSide);
}

void bench_bytes(benchmark::State& state, Conversion<uint8_t, uint8_t> f) {
    set_bench_limits();
    Planes& p = planes();
    for (auto _ : state) {
        f(p.rgb[0].rows_ptr(), p.rgb[1].rows_ptr(), p.rgb[2].rows_ptr(), p.out[0].rows_ptr(),
          p.out[1].rows_ptr(), p.out[2].rows_ptr(), 0, 0, kSide, kSide);
        benchmark::DoNotOptimize(p.out[0].data.data());
    }
    report(state);
}

void bench_forward(benchmark::State& state, Conversion<uint8_t, float> f) {
    set_bench_limits();
    Planes& p = planes();
    for (auto _ : state) {
        f(p.rgb[0].rows_ptr(), p.rgb[1].rows_ptr(), p.rgb[2].rows_ptr(), p.f[0].rows_ptr(), p.f[1].rows_ptr(),
          p.f[2].rows_ptr(), 0, 0, kSide, kSide);
        benchmark::DoNotOptimize(p.f[0].data.data());
    }
    report(state);
}

void bench_inverse(benchmark::State& state, Conversion<uint8_t, float> there,
                   Conversion<float, uint8_t> back) {
    set_bench_limits();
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
    set_bench_limits();
    Planes& p = planes();
    for (auto _ : state) {
        rgb_to_cmyk(p.rgb[0].rows_ptr(), p.rgb[1].rows_ptr(), p.rgb[2].rows_ptr(), p.out[0].rows_ptr(),
                    p.out[1].rows_ptr(), p.out[2].rows_ptr(), p.out[3].rows_ptr(), 0, 0, kSide, kSide);
        benchmark::DoNotOptimize(p.out[0].data.data());
    }
    report(state);
}

void bench_cmyk_to_rgb(benchmark::State& state) {
    set_bench_limits();
    Planes& p = planes();
    for (auto _ : state) {
        cmyk_to_rgb(p.rgb[0].rows_ptr(), p.rgb[1].rows_ptr(), p.rgb[2].rows_ptr(), p.rgb[3].rows_ptr(),
                    p.out[0].rows_ptr(), p.out[1].rows_ptr(), p.out[2].rows_ptr(), 0, 0, kSide, kSide);
        benchmark::DoNotOptimize(p.out[0].data.data());
    }
    report(state);
}

BENCHMARK_CAPTURE(bench_bytes, cie_rgb_to_xyz, cie_rgb_to_xyz);
BENCHMARK_CAPTURE(bench_bytes, xyz_to_cie_rgb, xyz_to_cie_rgb);
BENCHMARK_CAPTURE(bench_bytes, ntsc_rgb_to_xyz, ntsc_rgb_to_xyz);
BENCHMARK_CAPTURE(bench_bytes, xyz_to_ntsc_rgb, xyz_to_ntsc_rgb);
BENCHMARK_CAPTURE(bench_forward, xyz_to_xyy, xyz_to_xyy);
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
