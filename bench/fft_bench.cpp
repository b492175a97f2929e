// The 2-D FFT and the routines built on it, timed against their peers.
//
//   BM_Fft2d/R/C/T        fft2d, forward, on R x C float buffers whose rows are
//                         allocated one by one (powers of two, and 480 x 640
//                         of sides that are not), on T threads (0: all of
//                         them); the bare FFTW plan on a contiguous
//                         interleaved array with as many threads (and
//                         OpenCV's complex dft, one thread or its default)
//                         run in the same loop. Counters:
//                           vs_fftw   = bare FFTW time / ours   (target >= 0.9 on
//                                       one thread, >= 0.8 on all)
//                           vs_opencv = OpenCV time / ours      (target >= 3)
//   BM_Fft2dInverse/R/C/T the same for the inverse (which also scales).
//   BM_FftConvolve512     fft_convolve of a 512 x 512 block;
//   BM_BlackmanTukey512   psd_blackman_tukey of a 512 x 512 block. Counter:
//                           vs_fft1024 = its time / one 1024^2 fft2d (target <= 4)
//   BM_RealPacked/N       fft2d_real_packed of a real N x N image; fft2d of the
//                         same image (imaginary part 0) and cv::dft of the real
//                         matrix (packed output) in the same loop. Counters:
//                           vs_fft2d  = its time / fft2d's       (target <= 0.6)
//                           vs_opencv = OpenCV time / ours       (target >= 3)
//   BM_Polynomial/N       fft2d_polynomial of an N x N pair; fft2d_vector_radix
//                         in the same loop. Counter:
//                           vs_vector_radix = its time / vector radix's (target <= 1.5)
//   BM_DiskEklundh, BM_DiskBlocked/B
//                         the out-of-core forms on 1024 x 1024 files (B rows in
//                         memory), forward and inverse by turns. Counter:
//                           vs_fft1024 (target <= 20)
//
// Plans are measured (FFTW_MEASURE), as in the program; one thread but where
// a row says otherwise.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "bench/bench_common.h"
#include "ops/contract.h"
#include "ops/transforms/disk_fft.h"
#include "ops/transforms/fft.h"
#include "ops/transforms/polynomial_dft.h"
#include "ops/transforms/psd.h"
#include "ops/transforms/real_fft.h"
#include "ops/transforms/spectrum.h"

#ifdef VELTRA_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void fill_random(RowMatrix<float>& m, int n_rows, int n_cols, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(0.0f, 255.0f);
    for (int i = 0; i < n_rows; ++i)
        for (int j = 0; j < n_cols; ++j) m.rows[std::size_t(i)][j] = d(gen);
}

struct Setup {
    Setup() {
        set_thread_count(1);
        set_bench_limits(2048);
        fft_set_measured_planning(true);
    }
};
const Setup setup;

void run_fft(benchmark::State& state, int16_t inverse) {
    const int n = int(state.range(0)), m = int(state.range(1));
    const int threads = int(state.range(2));
    set_thread_count(threads);
    RowMatrix<float> in_re(n, m), in_im(n, m), out_re(n, m), out_im(n, m);
    fill_random(in_re, n, m, 1);
    fill_random(in_im, n, m, 2);
    // The first call sets FFTW's threads up (on the operations' pool).
    fft2d(in_re.ptr(), in_im.ptr(), out_re.ptr(), out_im.ptr(), inverse, 0, 0, 0, 0, int16_t(n), int16_t(m));

    fftwf_complex* a = fftwf_alloc_complex(std::size_t(n) * m);
    fftwf_complex* b = fftwf_alloc_complex(std::size_t(n) * m);
    fftwf_plan_with_nthreads(thread_count());
    fftwf_plan bare = fftwf_plan_dft_2d(n, m, a, b, inverse ? FFTW_BACKWARD : FFTW_FORWARD, FFTW_MEASURE);
    fftwf_plan_with_nthreads(1);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j) {
            a[std::size_t(i) * m + j][0] = in_re.rows[std::size_t(i)][j];
            a[std::size_t(i) * m + j][1] = in_im.rows[std::size_t(i)][j];
        }
#ifdef VELTRA_HAVE_OPENCV
    cv::setNumThreads(threads == 1 ? 1 : -1);
    cv::Mat cv_in(n, m, CV_32FC2, a), cv_out;
    const int cv_flags = inverse ? (cv::DFT_INVERSE | cv::DFT_SCALE) : 0;
    cv::dft(cv_in, cv_out, cv_flags);
#endif
    // Warm-up: plans made, pages touched.
    fft2d(in_re.ptr(), in_im.ptr(), out_re.ptr(), out_im.ptr(), inverse, 0, 0, 0, 0, int16_t(n), int16_t(m));
    fftwf_execute(bare);

    double ours = 0, peer = 0;
#ifdef VELTRA_HAVE_OPENCV
    double cv_time = 0;
#endif
    for (auto _ : state) {
        auto t0 = Clock::now();
        fft2d(in_re.ptr(), in_im.ptr(), out_re.ptr(), out_im.ptr(), inverse, 0, 0, 0, 0, int16_t(n),
              int16_t(m));
        const double t = seconds_since(t0);
        state.SetIterationTime(t);
        ours += t;
        benchmark::DoNotOptimize(out_re.rows[0][0]);

        t0 = Clock::now();
        fftwf_execute(bare);
        peer += seconds_since(t0);
        benchmark::DoNotOptimize(b[0][0]);
#ifdef VELTRA_HAVE_OPENCV
        t0 = Clock::now();
        cv::dft(cv_in, cv_out, cv_flags);
        cv_time += seconds_since(t0);
#endif
    }
    state.counters["vs_fftw"] = peer / ours;
#ifdef VELTRA_HAVE_OPENCV
    state.counters["vs_opencv"] = cv_time / ours;
#endif
    fftwf_destroy_plan(bare);
    fftwf_free(a);
    fftwf_free(b);
    set_thread_count(1);
}

void BM_Fft2d(benchmark::State& state) {
    run_fft(state, 0);
}
void BM_Fft2dInverse(benchmark::State& state) {
    run_fft(state, 1);
}
// Powers of two and a camera's 480 x 640 on one thread; 1024 x 1024 and
// 2048 x 2048 on all threads.
void fft_shapes(benchmark::internal::Benchmark* b) {
    for (auto [rows, cols] : {std::pair{256, 256}, {512, 512}, {1024, 1024}, {480, 640}, {2048, 2048}})
        b->Args({rows, cols, 1});
    for (auto [rows, cols] : {std::pair{1024, 1024}, {2048, 2048}}) b->Args({rows, cols, 0});
    b->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Fft2d)->Apply(fft_shapes);
BENCHMARK(BM_Fft2dInverse)->Apply(fft_shapes);

// Times op() against one forward fft2d of a 1024 x 1024 buffer, in the same
// loop.
template <typename Op>
void run_against_fft1024(benchmark::State& state, Op op) {
    const int n = 1024;
    RowMatrix<float> re(n, n), im(n, n), ore(n, n), oim(n, n);
    fill_random(re, n, n, 3);
    fft2d(re.ptr(), im.ptr(), ore.ptr(), oim.ptr(), 0, 0, 0, 0, 0, n, n);
    op();
    double ours = 0, fft = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        op();
        const double t = seconds_since(t0);
        state.SetIterationTime(t);
        ours += t;
        t0 = Clock::now();
        fft2d(re.ptr(), im.ptr(), ore.ptr(), oim.ptr(), 0, 0, 0, 0, 0, n, n);
        fft += seconds_since(t0);
    }
    state.counters["vs_fft1024"] = ours / fft;
}

void BM_FftConvolve512(benchmark::State& state) {
    RowMatrix<float> a(1024, 1024), b(1024, 1024), out(1024, 1024);
    fill_random(a, 1024, 1024, 4);
    fill_random(b, 1024, 1024, 5);
    run_against_fft1024(state, [&] { fft_convolve(a.ptr(), b.ptr(), out.ptr(), 0, 0, 0, 0, 512, 512); });
}
BENCHMARK(BM_FftConvolve512)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FftCorrelate512(benchmark::State& state) {
    RowMatrix<float> a(1024, 1024), b(1024, 1024), out(1024, 1024);
    fill_random(a, 1024, 1024, 6);
    fill_random(b, 1024, 1024, 7);
    run_against_fft1024(state, [&] { fft_correlate(a.ptr(), b.ptr(), out.ptr(), 0, 0, 0, 0, 512, 512); });
}
BENCHMARK(BM_FftCorrelate512)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BlackmanTukey512(benchmark::State& state) {
    RowMatrix<uint8_t> src(1024, 1024);
    std::mt19937 gen(8);
    for (auto r : src.rows)
        for (int j = 0; j < 1024; ++j) r[j] = uint8_t(gen());
    RowMatrix<float> out(1024, 1024);
    run_against_fft1024(state, [&] { psd_blackman_tukey(src.ptr(), out.ptr(), 16, 16, 512, 512); });
}
BENCHMARK(BM_BlackmanTukey512)->UseManualTime()->Unit(benchmark::kMillisecond);

// Copies n rows of `from` into `to` (outside the timing).
void copy_rows(RowMatrix<float>& from, RowMatrix<float>& to, int n) {
    for (int i = 0; i < n; ++i)
        std::memcpy(to.rows[std::size_t(i)], from.rows[std::size_t(i)], sizeof(float) * n);
}

void BM_RealPacked(benchmark::State& state) {
    const int n = int(state.range(0));
    RowMatrix<float> image(n, n), x(n, n), zero(n, n), ore(n, n), oim(n, n);
    fill_random(image, n, n, 9);
    copy_rows(image, x, n);
    fft2d_real_packed(x.ptr(), int16_t(n), int16_t(n));
    fft2d(image.ptr(), zero.ptr(), ore.ptr(), oim.ptr(), 0, 0, 0, 0, 0, int16_t(n), int16_t(n));
#ifdef VELTRA_HAVE_OPENCV
    cv::setNumThreads(1);
    cv::Mat cv_in(n, n, CV_32F), cv_out;
    for (int i = 0; i < n; ++i)
        std::memcpy(cv_in.ptr<float>(i), image.rows[std::size_t(i)], sizeof(float) * n);
    cv::dft(cv_in, cv_out);
    double cv_time = 0;
#endif
    double ours = 0, full = 0;
    for (auto _ : state) {
        copy_rows(image, x, n);
        auto t0 = Clock::now();
        fft2d_real_packed(x.ptr(), int16_t(n), int16_t(n));
        const double t = seconds_since(t0);
        state.SetIterationTime(t);
        ours += t;
        t0 = Clock::now();
        fft2d(image.ptr(), zero.ptr(), ore.ptr(), oim.ptr(), 0, 0, 0, 0, 0, int16_t(n), int16_t(n));
        full += seconds_since(t0);
#ifdef VELTRA_HAVE_OPENCV
        t0 = Clock::now();
        cv::dft(cv_in, cv_out);
        cv_time += seconds_since(t0);
#endif
    }
    report_megapixels(state, double(n) * n);
    state.counters["vs_fft2d"] = ours / full;
#ifdef VELTRA_HAVE_OPENCV
    state.counters["vs_opencv"] = cv_time / ours;
#endif
}
BENCHMARK(BM_RealPacked)->Arg(512)->Arg(1024)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Polynomial(benchmark::State& state) {
    const int n = int(state.range(0));
    RowMatrix<float> re0(n, n), im0(n, n), re(n, n), im(n, n), ore(n, n), oim(n, n);
    fill_random(re0, n, n, 10);
    fill_random(im0, n, n, 11);
    double ours = 0, vr = 0;
    for (auto _ : state) {
        copy_rows(re0, re, n);
        copy_rows(im0, im, n);
        auto t0 = Clock::now();
        fft2d_polynomial(re.ptr(), im.ptr(), 0, int16_t(n), int16_t(n));
        const double t = seconds_since(t0);
        state.SetIterationTime(t);
        ours += t;
        t0 = Clock::now();
        fft2d_vector_radix(re0.ptr(), im0.ptr(), ore.ptr(), oim.ptr(), 0, 0, 0, 0, 0, int16_t(n), int16_t(n));
        vr += seconds_since(t0);
    }
    report_megapixels(state, double(n) * n);
    state.counters["vs_vector_radix"] = ours / vr;
}
BENCHMARK(BM_Polynomial)->Arg(256)->Arg(512)->UseManualTime()->Unit(benchmark::kMillisecond);

// Two temporary files of a random 1024 x 1024 complex matrix.
struct DiskPair {
    std::FILE* re = std::tmpfile();
    std::FILE* im = std::tmpfile();
    DiskPair() {
        std::mt19937 gen(12);
        std::uniform_real_distribution<float> d(0.0f, 255.0f);
        std::vector<float> row(1024);
        for (std::FILE* f : {re, im})
            for (int i = 0; i < 1024; ++i) {
                for (float& v : row) v = d(gen);
                std::fwrite(row.data(), sizeof(float), row.size(), f);
            }
        std::fflush(re);
        std::fflush(im);
    }
    ~DiskPair() {
        std::fclose(re);
        std::fclose(im);
    }
};

void BM_DiskEklundh(benchmark::State& state) {
    DiskPair files;
    int16_t inverse = 0;
    run_against_fft1024(state, [&] {
        fft2d_disk_eklundh(files.re, files.im, 1024, inverse);
        inverse = int16_t(1 - inverse);
    });
}
BENCHMARK(BM_DiskEklundh)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DiskBlocked(benchmark::State& state) {
    DiskPair files;
    const auto b = int16_t(state.range(0));
    int16_t inverse = 0;
    run_against_fft1024(state, [&] {
        fft2d_disk_blocked(files.re, files.im, 1024, 1024, b, inverse);
        inverse = int16_t(1 - inverse);
    });
}
BENCHMARK(BM_DiskBlocked)->Arg(2)->Arg(64)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
