// Hough lines, thinning, moments and the packed pyramid, one thread, each
// timed beside its OpenCV peer when OpenCV is available (thinning needs its
// ximgproc module). Every benchmark reports megapixels per second; ours also
// report "vs_opencv", our speed over the peer's (above 1 means faster).
//
// Hough: tables, votes and threshold of a 1024 x 1024 edge image (about 2 %
// of its pixels 1) with 181 angles and 2 ceil(D) + 1 bins, against
// cv::HoughLines with a 1 pixel and 1 degree grid and threshold 150 (which
// also finds its local maxima and sorts them); drawing the surviving lines is
// timed alone. Thinning: a 512 x 512 disc of radius 200 with a 400 x 40 bar
// and 1024 x 1024 smooth blobs, both methods against Zhang-Suen thinning.
// Moments: a 1024 x 1024 object against cv::moments. Pyramid: MB/s of source.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bench/bench_common.h"
#include "ops/edges/hough.h"
#include "ops/structure/moments.h"
#include "ops/structure/pyramid.h"
#include "ops/structure/thinning.h"

#ifdef VELTRA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif
#ifdef VELTRA_HAVE_XIMGPROC
#include <opencv2/ximgproc.hpp>
#endif

namespace {

// Straight lines across the image and sparse noise: about 2 % of the pixels.
Image edge_image() {
    Image img(kSide, kSide);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int k = 0; k < 10; ++k) {
        // Both draws come from one seeded generator, angle first and offset second, so every call
        // yields the same ten lines. The offset stays within 0.3 * 1024 = 307.2 pixels of the
        // centre, so every line crosses the image.
        const double t = u(rng) * M_PI, r = (u(rng) - 0.5) * 0.6 * kSide;
        // Half-pixel steps change neither coordinate by more than 0.5, so rounding leaves no gaps.
        // The range reaches 1024 pixels either way from the point nearest the centre; a corner is
        // only about 724 from the centre, so both ends pass the border and the bounds test drops
        // the rest.
        for (int s = -2 * kSide; s < 2 * kSide; ++s) {
            const int y = int(std::lround(kSide / 2 + r * std::cos(t) + 0.5 * s * std::sin(t)));
            const int x = int(std::lround(kSide / 2 - r * std::sin(t) + 0.5 * s * std::cos(t)));
            if (y >= 0 && y < kSide && x >= 0 && x < kSide) img[y][x] = 1;
        }
    }
    // 1048576 / 110 gives 9532 draws, about 0.9 % of the pixels. Draws that repeat or land on a
    // line add nothing, so the final share is a little lower than the sum of both parts.
    for (int k = 0; k < kSide * kSide / 110; ++k) img[int(rng() % kSide)][int(rng() % kSide)] = 1;
    return img;
}

// A disc of radius 200 about the centre of a 512 x 512 image, with a bar of
// 400 x 40 through it.
Image disc_image() {
    Image img(512, 512);
    img.generate([](int r, int c) {
        // Half-open bounds make the bar exactly rows 236 to 275 and columns 56 to 455, centred on
        // the disc.
        return (r - 256) * (r - 256) + (c - 256) * (c - 256) <= 200 * 200 ||
               (r >= 236 && r < 276 && c >= 56 && c < 456);
    });
    return img;
}

// Smooth random blobs: a coarse random grid, interpolated and cut at its middle.
Image blob_image(int side, int cell, unsigned seed) {
    // One node more than the cells for the right and bottom neighbours, and one for a partial last
    // cell. With side 1024 and cell 64, n is 18 and pixel 1023 reads nodes 15 and 16; with side
    // 100, n is 3 and pixel 99 reads nodes 1 and 2, the last.
    const int n = side / cell + 2;
    std::mt19937 rng(seed);
    std::vector<double> grid(size_t(n) * size_t(n));
    for (double& g : grid) g = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
    Image img(side, side);
    img.generate([&](int r, int c) {
        const double y = double(r) / cell, x = double(c) / cell;
        const int i = int(y), j = int(x);
        const double fy = y - i, fx = x - j;
        auto at = [&](int a, int b) { return grid[size_t(a) * size_t(n) + size_t(b)]; };
        // Bilinear interpolation: blend along the columns on the two node rows, then between the
        // rows. The result is continuous across cell borders, so the cut at 0.5 gives smooth
        // outlines and no cell-shaped steps.
        const double v = (at(i, j) * (1 - fx) + at(i, j + 1) * fx) * (1 - fy) +
                         (at(i + 1, j) * (1 - fx) + at(i + 1, j + 1) * fx) * fy;
        return v > 0.5;
    });
    return img;
}

// A 1024 x 1024 object: a disc of radius 400 with a bar across.
Image object_image() {
    Image img(kSide, kSide);
    // The disc is off centre and the bar runs from column 20 to the right edge, past the disc on
    // both sides, so the object is not symmetric and its odd central moments do not simply cancel.
    img.generate([](int r, int c) {
        return (r - 500) * (r - 500) + (c - 530) * (c - 530) <= 400 * 400 || (r >= 100 && r < 160 && c >= 20);
    });
    return img;
}

// Products are cut to 8 bits, so this suits 0/1 images: 1 * 255 stays 255, but 2 * 255 = 510 would
// become 254.
Image times(const Image& img, uint8_t k) {
    Image out = img;
    for (uint8_t& v : out.data) v = uint8_t(v * k);
    return out;
}

// ---- Hough

constexpr int kAngles = 181;

// For a side of 1024 the diagonal is 1448.15, rounded up to 1449, which gives 2899 bins. The
// benchmarks pass this as int16_t, so a side whose count exceeds 32767 would not fit.
int hough_bins() {
    return 2 * int(std::ceil(std::sqrt(2.0 * kSide * kSide))) + 1;
}

// Buffers shared by the Hough steps: two tables with one entry per angle and an accumulator with a
// row per angle and a column per bin. They are sized once, so allocation stays out of the timings.
struct HoughWork {
    std::vector<float> a, b;
    TestMatrix<int32_t> acc;
    HoughWork() : a(kAngles), b(kAngles), acc(kAngles, hough_bins()) {}
};

#ifdef VELTRA_HAVE_OPENCV
void BM_HoughOpenCV(benchmark::State& state) {
    cv::setNumThreads(1);
    Image img = edge_image();
    cv::Mat m = as_mat(img);
    std::vector<cv::Vec2f> lines;
    timed(state, "hough", true, [&] {
        // Steps of 1 pixel and 1 degree (pi / 180), keeping cells above 150 votes, to match the
        // threshold in BM_Hough.
        cv::HoughLines(m, lines, 1, CV_PI / 180, 150);
        benchmark::DoNotOptimize(lines.data());
    });
    state.counters["lines"] = double(lines.size());
}
// Benchmarks run in the order they are registered, so the peer stands above ours; its time has to
// exist before ours can report a ratio. The shared name "hough" links the two.
BENCHMARK(BM_HoughOpenCV);
#endif

void BM_Hough(benchmark::State& state) {
    set_bench_limits();
    Image img = edge_image();
    HoughWork w;
    const int bins = hough_bins();
    // The three calls depend on each other: the votes read the tables and the threshold reads the
    // votes. All three are timed, because the peer also does everything from the edge image in one
    // call.
    timed(state, "hough", false, [&] {
        hough_tables(w.a.data(), w.b.data(), kAngles);
        hough_accumulate(img.rows_ptr(), w.acc.rows_ptr(), kAngles, int16_t(bins), kSide, kSide, w.a.data(),
                         w.b.data());
        hough_threshold(w.acc.rows_ptr(), kAngles, int16_t(bins), 150);
        benchmark::DoNotOptimize(w.acc.data.data());
    });
    // The sum equals the number of surviving cells only if the threshold leaves ones and zeros. It
    // is taken after timing, so it costs the measurement nothing.
    int64_t cells = 0;
    for (int32_t v : w.acc.data) cells += v;
    state.counters["cells"] = double(cells);
}
BENCHMARK(BM_Hough);

void BM_HoughDraw(benchmark::State& state) {
    set_bench_limits();
    Image img = edge_image(), dst(kSide, kSide);
    HoughWork w;
    const int bins = hough_bins();
    // Preparation stays outside the timed part: the drawing needs both the tables and the
    // thresholded accumulator, and they do not change between iterations.
    hough_tables(w.a.data(), w.b.data(), kAngles);
    hough_accumulate(img.rows_ptr(), w.acc.rows_ptr(), kAngles, int16_t(bins), kSide, kSide, w.a.data(),
                     w.b.data());
    hough_threshold(w.acc.rows_ptr(), kAngles, int16_t(bins), 150);
    timed(state, "hough_draw", false, [&] {
        hough_draw_lines(img.rows_ptr(), dst.rows_ptr(), w.acc.rows_ptr(), kSide, kSide, kAngles,
                         int16_t(bins), w.a.data(), w.b.data());
        benchmark::DoNotOptimize(dst.data.data());
    });
}
BENCHMARK(BM_HoughDraw);

// ---- Thinning

template <typename F>
void thin_ours(benchmark::State& state, const char* pair, const Image& img, F thin) {
    // The limits follow the image instead of the common bench size, since the disc is 512 x 512
    // and the blobs are 1024 x 1024. The pixel count is passed to timed for the same reason.
    set_operation_limits(int16_t(img.rows), int16_t(img.cols), 15, 15, 512);
    Image work = img;
    timed(state, pair, false, double(img.rows) * img.cols, [&] {
        // Thinning works in place, so without this copy every iteration after the first would get
        // an already thinned image and look too fast. The copy is timed with ours.
        std::memcpy(work.data.data(), img.data.data(), img.data.size());
        thin(work.rows_ptr(), int16_t(img.rows), int16_t(img.cols));
        benchmark::DoNotOptimize(work.data.data());
    });
}

#ifdef VELTRA_HAVE_XIMGPROC
void thin_opencv(benchmark::State& state, const char* pair, const Image& img) {
    cv::setNumThreads(1);
    // The ximgproc thinning expects foreground pixels of 255, so the 0/1 image is scaled first,
    // outside the timing. Source and result are separate here, so no restore is needed per
    // iteration.
    Image src = times(img, 255), dst(img.rows, img.cols);
    cv::Mat s = as_mat(src), d = as_mat(dst);
    timed(state, pair, true, double(img.rows) * img.cols, [&] {
        cv::ximgproc::thinning(s, d, cv::ximgproc::THINNING_ZHANGSUEN);
        benchmark::DoNotOptimize(d.data);
    });
}
void BM_ThinDiscOpenCV(benchmark::State& state) {
    thin_opencv(state, "thin_disc", disc_image());
}
BENCHMARK(BM_ThinDiscOpenCV)->Unit(benchmark::kMillisecond);
#endif

// These two adapt the library calls to the three-argument form thin_ours expects, with zero
// offsets so that the whole image is thinned.
auto one_pass = [](uint8_t** m, int16_t rows, int16_t cols) { image_thin_one_pass(m, 0, 0, rows, cols); };
auto two_pass = [](uint8_t** m, int16_t rows, int16_t cols) { image_thin_two_pass(m, 0, 0, rows, cols); };

void BM_ThinDiscOnePass(benchmark::State& state) {
    thin_ours(state, "thin_disc", disc_image(), one_pass);
}
BENCHMARK(BM_ThinDiscOnePass)->Unit(benchmark::kMillisecond);
void BM_ThinDiscTwoPass(benchmark::State& state) {
    // Uses the pair name of the one-pass run, so both methods are measured against the same
    // Zhang-Suen time.
    thin_ours(state, "thin_disc", disc_image(), two_pass);
}
BENCHMARK(BM_ThinDiscTwoPass)->Unit(benchmark::kMillisecond);

#ifdef VELTRA_HAVE_XIMGPROC
void BM_ThinBlobsOpenCV(benchmark::State& state) {
    // A 16 x 16 arrangement of 64-pixel cells. Size, cell and seed must match in the three blob
    // benchmarks, or they would thin different images.
    thin_opencv(state, "thin_blobs", blob_image(kSide, 64, 5));
}
BENCHMARK(BM_ThinBlobsOpenCV)->Unit(benchmark::kMillisecond);
#endif

void BM_ThinBlobsOnePass(benchmark::State& state) {
    thin_ours(state, "thin_blobs", blob_image(kSide, 64, 5), one_pass);
}
BENCHMARK(BM_ThinBlobsOnePass)->Unit(benchmark::kMillisecond);
void BM_ThinBlobsTwoPass(benchmark::State& state) {
    thin_ours(state, "thin_blobs", blob_image(kSide, 64, 5), two_pass);
}
BENCHMARK(BM_ThinBlobsTwoPass)->Unit(benchmark::kMillisecond);

// ---- Moments

#ifdef VELTRA_HAVE_OPENCV
void BM_MomentsOpenCV(benchmark::State& state) {
    cv::setNumThreads(1);
    Image img = object_image();
    cv::Mat m = as_mat(img);
    timed(state, "moments", true, [&] {
        // With false, pixel values act as weights; on this 0/1 image that gives the same sums as
        // the binary mode.
        cv::Moments mo = cv::moments(m, false);
        benchmark::DoNotOptimize(mo);
    });
}
BENCHMARK(BM_MomentsOpenCV);
#endif

void BM_MomentFeatures(benchmark::State& state) {
    set_bench_limits();
    Image img = object_image();
    float f[7];
    timed(state, "moments", false, [&] {
        image_moment_features(img.rows_ptr(), 0, 0, kSide, kSide, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5],
                              &f[6]);
        benchmark::DoNotOptimize(f);
    });
}
BENCHMARK(BM_MomentFeatures);

// A single moment about a centre given as constants, so finding a centroid is not timed. The peer
// of the same pair name computes all moments up to third order in one call, so the ratio compares
// unequal amounts of work.
void BM_CentralMoment21(benchmark::State& state) {
    set_bench_limits();
    Image img = object_image();
    timed(state, "moments", false, [&] {
        benchmark::DoNotOptimize(
            image_central_moment(img.rows_ptr(), 2, 1, 0, 0, kSide, kSide, 530.25, 480.5));
    });
}
BENCHMARK(BM_CentralMoment21);

#ifdef VELTRA_HAVE_OPENCV
void BM_FindCharacteristicsOpenCV(benchmark::State& state) {
    cv::setNumThreads(1);
    Image img = object_image();
    cv::Mat m = as_mat(img), mask;
    timed(state, "find_char", true, [&] {
        // The peer needs a separate thresholding pass to build its 0/1 mask, and that pass is
        // timed with the moments. The mask buffer is allocated in the first iteration and reused
        // afterwards.
        cv::threshold(m, mask, 0, 1, cv::THRESH_BINARY);
        cv::Moments mo = cv::moments(mask, false);
        benchmark::DoNotOptimize(mo);
    });
}
BENCHMARK(BM_FindCharacteristicsOpenCV);
#endif

void BM_FindCharacteristics(benchmark::State& state) {
    set_bench_limits();
    Image img = object_image();
    float f[5];
    timed(state, "find_char", false, [&] {
        image_find_characteristics(img.rows_ptr(), 0, &f[0], &f[1], &f[2], &f[3], &f[4], 0, 0, kSide, kSide);
        benchmark::DoNotOptimize(f);
    });
}
BENCHMARK(BM_FindCharacteristics);

// ---- Pyramid

void BM_OrPyramid(benchmark::State& state) {
    std::mt19937 rng(3);
    Image src(kSide, kSide), dst(kSide, kSide);
    // About one pixel in seven is set, drawn from a fixed seed.
    src.generate([&](int, int) { return rng() % 7 == 0; });
    timed(state, "pyramid", false, [&] {
        image_or_pyramid(src.rows_ptr(), dst.rows_ptr(), kSide, kSide);
        benchmark::DoNotOptimize(dst.data.data());
    });
    // Set after the loop, when the iteration count is final. Each iteration counts 1048576 source
    // bytes, one per pixel, and kIsRate divides the total by the measured time: 1000 iterations in
    // 0.1 s give about 10486 MB/s.
    state.counters["MB/s"] =
        benchmark::Counter(double(state.iterations()) * kSide * kSide / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OrPyramid);

}  // namespace
BENCHMARK_MAIN();
