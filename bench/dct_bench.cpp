// The DCT of one block and block-wise over an image, against OpenCV.
//
//   BM_CvDct/N, BM_Dct2d/N          cv::dct of a contiguous N x N CV_32F matrix,
//                                   then dct2d of an N x N block with separately
//                                   allocated rows (targets: vs_opencv >= 1.5 at
//                                   256, >= 2 at 512 and 1024)
//   BM_CvIdct/N, BM_Idct2d/N        the same for the inverse (DCT_INVERSE)
//   BM_CvDctBlocks/B, BM_DctBlocks/B
//                                   a 1024 x 1024 image: convertTo CV_32F and
//                                   cv::dct on every B x B block, then
//                                   image_dct_blocks (targets: >= 4 at B = 8,
//                                   >= 1.5 at B = 16)
//   BM_CvIdctBlocks/B, BM_IdctBlocks/B
//                                   the inverse: cv::dct(DCT_INVERSE) on every
//                                   block and convertTo CV_8U, then
//                                   image_idct_blocks
//
// Plans are measured (FFTW_MEASURE), as in the program; one thread.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "ops/transforms/dct.h"
#include "ops/transforms/fft.h"

#ifdef VELTRA_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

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

// Peer and ours of one size share a pair name.
std::string pair_name(const char* what, int size) {
    return std::string(what) + " " + std::to_string(size);
}

void fill_levels(RowMatrix<float>& m, int n) {
    std::mt19937 gen(5);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) m.rows[std::size_t(i)][j] = float(gen() % 256);
}

void run_block(benchmark::State& state, bool inverse) {
    const int n = int(state.range(0));
    RowMatrix<float> x(n, n);
    fill_levels(x, n);
    std::vector<float> c(static_cast<std::size_t>(n)), s(static_cast<std::size_t>(n));
    dct_twiddles(c.data(), s.data(), int16_t(n));
    auto f = inverse ? &idct2d : &dct2d;
    f(x.ptr(), c.data(), s.data(), int16_t(n), int16_t(n));  // the plan, made once
    timed(state, pair_name(inverse ? "idct" : "dct", n), false, double(n) * n,
          [&] { benchmark::DoNotOptimize(f(x.ptr(), c.data(), s.data(), int16_t(n), int16_t(n))); });
}

void BM_Dct2d(benchmark::State& state) {
    run_block(state, false);
}
void BM_Idct2d(benchmark::State& state) {
    run_block(state, true);
}

void run_blocks(benchmark::State& state, bool inverse) {
    const int b = int(state.range(0));
    Image img = random_image(7);
    RowMatrix<float> coef(kSide, kSide);
    RowMatrix<uint8_t> src(kSide, kSide);
    for (int i = 0; i < kSide; ++i)
        for (int j = 0; j < kSide; ++j) src.rows[std::size_t(i)][j] = img.at(i, j);
    image_dct_blocks(src.ptr(), coef.ptr(), int16_t(b), 0, 0, kSide, kSide);
    if (inverse) {
        image_idct_blocks(coef.ptr(), src.ptr(), int16_t(b), 0, 0, kSide, kSide);
        timed(state, pair_name("idct blocks", b), false, [&] {
            benchmark::DoNotOptimize(
                image_idct_blocks(coef.ptr(), src.ptr(), int16_t(b), 0, 0, kSide, kSide));
        });
    } else {
        timed(state, pair_name("dct blocks", b), false, [&] {
            benchmark::DoNotOptimize(image_dct_blocks(src.ptr(), coef.ptr(), int16_t(b), 0, 0, kSide, kSide));
        });
    }
}

void BM_DctBlocks(benchmark::State& state) {
    run_blocks(state, false);
}
void BM_IdctBlocks(benchmark::State& state) {
    run_blocks(state, true);
}

#ifdef VELTRA_HAVE_OPENCV
void run_cv_block(benchmark::State& state, bool inverse) {
    const int n = int(state.range(0));
    cv::Mat m(n, n, CV_32F), out;
    cv::randu(m, 0, 255);
    const int flags = inverse ? cv::DCT_INVERSE : 0;
    timed(state, pair_name(inverse ? "idct" : "dct", n), true, double(n) * n, [&] {
        cv::dct(m, out, flags);
        benchmark::DoNotOptimize(out.data);
    });
}

void BM_CvDct(benchmark::State& state) {
    run_cv_block(state, false);
}
void BM_CvIdct(benchmark::State& state) {
    run_cv_block(state, true);
}

void run_cv_blocks(benchmark::State& state, bool inverse) {
    const int b = int(state.range(0));
    Image img = random_image(7);
    cv::Mat src = as_mat(img), f, out;
    src.convertTo(f, CV_32F);
    timed(state, pair_name(inverse ? "idct blocks" : "dct blocks", b), true, [&] {
        if (!inverse) src.convertTo(f, CV_32F);
        for (int r = 0; r < kSide; r += b)
            for (int c = 0; c < kSide; c += b) {
                cv::Mat block = f(cv::Rect(c, r, b, b));
                cv::dct(block, block, inverse ? cv::DCT_INVERSE : 0);
            }
        if (inverse) f.convertTo(out, CV_8U);
        benchmark::DoNotOptimize(f.data);
    });
}

void BM_CvDctBlocks(benchmark::State& state) {
    run_cv_blocks(state, false);
}
void BM_CvIdctBlocks(benchmark::State& state) {
    run_cv_blocks(state, true);
}

BENCHMARK(BM_CvDct)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_Dct2d)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);
#ifdef VELTRA_HAVE_OPENCV
BENCHMARK(BM_CvIdct)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_Idct2d)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);
#ifdef VELTRA_HAVE_OPENCV
BENCHMARK(BM_CvDctBlocks)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_DctBlocks)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
#ifdef VELTRA_HAVE_OPENCV
BENCHMARK(BM_CvIdctBlocks)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_IdctBlocks)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
