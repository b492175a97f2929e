// Texture statistics on 1024 x 1024 images, one thread. Each of ours runs
// right after its peer and reports "MP/s" and the ratio to the peer in the
// same run: OpenCV where it computes the same counts ("vs_opencv": calcHist
// of the two shifted views for the co-occurrence matrix, absdiff and calcHist
// for the difference histogram), otherwise the plain procedure the tests
// hold ours to ("vs_plain", ops/segmentation/texture_reference.h). Above 1
// means faster than the peer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "ops/segmentation/angular_radial.h"
#include "ops/segmentation/run_length.h"
#include "ops/segmentation/texture.h"
#include "ops/segmentation/texture_reference.h"

#ifdef VELTRA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using Floats = TestMatrix<float>;
using Counts = TestMatrix<int16_t>;
// Work per iteration for the benchmarks that visit every pixel; those that read a matrix pass its
// cell count instead.
constexpr double kPixels = double(kSide) * kSide;

// A kSide x kSide image of `levels` random levels (1: constant).
Image levels_image(int levels, unsigned seed) {
    if (levels == 256) return random_image(seed);
    std::mt19937 gen(seed);
    Image img(kSide, kSide);
    // Levels are spread evenly over 0 to 255: four levels have a step of 255 / 3 = 85 and give 0,
    // 85, 170 and 255. The test for one level must come first, since the step would divide by
    // zero.
    img.generate([&](int, int) { return levels == 1 ? 90 : int(gen() % levels) * (255 / (levels - 1)); });
    return img;
}

// Displacement from the first pixel of a pair to the second, dx in columns and dy in rows; either
// may be negative.
struct Shift {
    int dx, dy;
};

// Gives names such as "cooccurrence_random_-3_2", used both for display and to pair ours with its
// peer. The number of levels is not part of it: two counts above 1 with the same shift would get
// the same name.
std::string shift_name(const char* what, int levels, Shift s) {
    return std::string(what) + (levels == 1 ? "_constant" : "_random") + "_" + std::to_string(s.dx) + "_" +
           std::to_string(s.dy);
}

// ---- Pairs: co-occurrence matrix and difference histogram

void cooccurrence_ours(benchmark::State& state, int levels, Shift s, const std::string& pair) {
    set_bench_limits();
    // The peer builds its image from the same level count and seed, so both count identical pairs.
    Image img = levels_image(levels, 3);
    Floats P(256, 256);
    timed(state, pair, false, [&] {
        benchmark::DoNotOptimize(co_occurrence_matrix(img.rows_ptr(), P.rows_ptr(), int16_t(s.dx),
                                                      int16_t(s.dy), 0, 0, kSide, kSide));
        benchmark::DoNotOptimize(P.data.data());
    });
}

void difference_ours(benchmark::State& state, int levels, Shift s, const std::string& pair) {
    set_bench_limits();
    Image img = levels_image(levels, 3);
    std::vector<float> h(512);
    timed(state, pair, false, [&] {
        benchmark::DoNotOptimize(grey_difference_histogram(img.rows_ptr(), h.data(), int16_t(s.dx),
                                                           int16_t(s.dy), 0, 0, kSide, kSide));
        benchmark::DoNotOptimize(h.data());
    });
}

#ifdef VELTRA_HAVE_OPENCV
// The two views of a displacement: first pixels and second pixels.
void shifted_views(Image& img, Shift s, cv::Mat& a, cv::Mat& b) {
    const cv::Mat m = as_mat(img);
    // Only pixels whose partner lies inside the image form pairs, so the views shrink by the
    // shift. For {-3, 2} they are 1021 x 1022, the first starting at column 3, row 0 and the
    // second at column 0, row 2; equal positions in the two are then exactly (-3, 2) apart.
    const int w = kSide - std::abs(s.dx), h = kSide - std::abs(s.dy);
    a = m(cv::Rect(std::max(0, -s.dx), std::max(0, -s.dy), w, h));
    b = m(cv::Rect(std::max(0, s.dx), std::max(0, s.dy), w, h));
}

void cooccurrence_opencv(benchmark::State& state, int levels, Shift s, const std::string& pair) {
    cv::setNumThreads(1);
    Image img = levels_image(levels, 3);
    cv::Mat a, b, hist;
    shifted_views(img, s, a, b);
    const cv::Mat views[2] = {a, b};
    // calcHist numbers channels across all its input images, so 0 is the first view and 1 the
    // second; each pair of pixels votes in a 256 x 256 histogram.
    const int channels[2] = {0, 1};
    const int sizes[2] = {256, 256};
    // The upper bound is exclusive, so 256 is needed for level 255 to be counted.
    const float range[2] = {0, 256};
    const float* ranges[2] = {range, range};
    timed(state, pair, true, [&] {
        cv::calcHist(views, 2, channels, cv::Mat(), hist, 2, sizes, ranges);
        benchmark::DoNotOptimize(hist.data);
    });
}

void difference_opencv(benchmark::State& state, int levels, Shift s, const std::string& pair) {
    cv::setNumThreads(1);
    Image img = levels_image(levels, 3);
    cv::Mat a, b, d, hist;
    shifted_views(img, s, a, b);
    const int channel = 0, size = 256;
    const float range[2] = {0, 256};
    const float* ranges[1] = {range};
    timed(state, pair, true, [&] {
        // The absolute difference of two 8-bit pixels is again 0 to 255, so 256 bins hold it. Both
        // steps are timed, as ours gets its histogram straight from the image.
        cv::absdiff(a, b, d);
        cv::calcHist(&d, 1, &channel, cv::Mat(), hist, 1, &size, ranges);
        benchmark::DoNotOptimize(hist.data);
    });
}
#endif

// ---- Co-occurrence parameters: the five of a random image's matrix

Floats random_matrix() {
    // The limits must be set before the matrix is computed. glcm_plain and glcm_ours set none
    // themselves and rely on this call.
    set_bench_limits();
    Image img = random_image(5);
    Floats P(256, 256);
    co_occurrence_matrix(img.rows_ptr(), P.rows_ptr(), 1, 0, 0, 0, kSide, kSide);
    return P;
}

void glcm_plain(benchmark::State& state) {
    Floats P = random_matrix();
    const float mean = 127.5f, divisor = 5461.0f;
    // The work is the 256 x 256 = 65536 cells of the matrix, not the image's pixels, so the
    // reported rate is in millions of cells.
    timed_against(state, "glcm_parameters", true, 65536.0, "vs_plain", [&] {
        float** m = P.rows_ptr();
        // Adding the five results makes each of them needed, so the compiler cannot drop any of
        // the calls.
        benchmark::DoNotOptimize(plain::glcm_contrast(m) + plain::glcm_angular_second_moment(m) +
                                 plain::glcm_inverse_difference_moment(m) + plain::glcm_entropy(m) +
                                 plain::glcm_correlation(m, mean, divisor));
    });
}

void glcm_ours(benchmark::State& state) {
    Floats P = random_matrix();
    const float mean = 127.5f, divisor = 5461.0f;
    float out[5];
    timed_against(state, "glcm_parameters", false, 65536.0, "vs_plain", [&] {
        // One call delivers all five parameters, against five separate calls in glcm_plain.
        // Matrix, mean and divisor are the same in both.
        glcm_parameters(P.rows_ptr(), &mean, &divisor, out);
        benchmark::DoNotOptimize(out);
    });
}

// ---- Run lengths: the matrix in each direction, and the six statistics

void run_matrix(benchmark::State& state, bool plain_procedure, int levels, int16_t direction,
                const std::string& pair) {
    set_bench_limits();
    Image img = levels_image(levels, 7);
    // A straight run in any of the four directions covers at most kSide pixels, so kSide columns
    // are enough for every run length.
    Counts M(256, kSide);
    timed_against(state, pair, plain_procedure, kPixels, "vs_plain", [&] {
        // The branch is taken once per iteration, which is negligible beside a pass over a million
        // pixels, and lets both sides share the same setup.
        if (plain_procedure)
            benchmark::DoNotOptimize(
                plain::run_length_matrix(img.rows_ptr(), M.rows_ptr(), direction, 0, 0, kSide, kSide));
        else
            benchmark::DoNotOptimize(
                run_length_matrix(img.rows_ptr(), M.rows_ptr(), direction, 0, 0, kSide, kSide));
        benchmark::DoNotOptimize(M.data.data());
    });
}

void run_statistics(benchmark::State& state, bool plain_procedure) {
    set_bench_limits();
    Image img = levels_image(256, 9);
    Counts M(256, kSide);
    // Both variants read a matrix built by our routine before timing starts, so only the
    // statistics are compared. The work is its 256 * 1024 = 262144 cells.
    run_length_matrix(img.rows_ptr(), M.rows_ptr(), 0, 0, 0, kSide, kSide);
    double out[6];
    timed_against(state, "rl_parameters", plain_procedure, 256.0 * kSide, "vs_plain", [&] {
        int16_t** m = M.rows_ptr();
        if (plain_procedure) {
            // Six separate calls on the plain side, each reading the matrix, against a single
            // rl_parameters call that fills all six results.
            out[0] = plain::rl_double_sum(m);
            out[1] = plain::rl_short_run_emphasis(m);
            out[2] = plain::rl_long_run_emphasis(m);
            out[3] = plain::rl_grey_level_distribution(m);
            out[4] = plain::rl_run_length_distribution(m);
            out[5] = plain::rl_run_percentage(m);
        } else {
            rl_parameters(m, out);
        }
        benchmark::DoNotOptimize(out);
    });
}

// ---- Angular-radial distribution of a 1024 x 1024 spectrum

void angular_radial(benchmark::State& state, bool plain_procedure) {
    set_bench_limits();
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> u(0.0f, 1e6f);
    Floats s(kSide, kSide);
    s.generate([&](int, int) { return u(gen); });
    std::vector<float> radial(512), angular(512);
    // The routine centres the matrix; running it twice gives the same
    // matrix back, so every iteration sees the same kind of data.
    timed_against(state, "angular_radial", plain_procedure, kPixels, "vs_plain", [&] {
        if (plain_procedure)
            plain::angular_radial_distribution(s.rows_ptr(), radial.data(), angular.data(), kSide, 256);
        else
            angular_radial_distribution(s.rows_ptr(), radial.data(), angular.data(), kSide, kSide, 256);
        benchmark::DoNotOptimize(radial.data());
        benchmark::DoNotOptimize(angular.data());
    });
}

// std::function lets plain functions such as glcm_plain and the capturing lambdas below be
// registered the same way.
void add(const std::string& name, std::function<void(benchmark::State&)> f) {
    benchmark::RegisterBenchmark(name.c_str(), f)->Unit(benchmark::kMillisecond);
}

// Registers every benchmark at run time, each peer directly before ours, because ours needs the
// peer's time for its ratio. The value returned has no meaning; it only allows the call to
// initialise a constant.
int register_all() {
    for (int levels : {256, 1})
        for (Shift s : {Shift{1, 0}, Shift{-3, 2}}) {
            const std::string name = shift_name("cooccurrence", levels, s);
#ifdef VELTRA_HAVE_OPENCV
            // Captured by copy: the closures run from main, long after levels, s and name have
            // gone out of scope. The suffix is for display only, while the bare name is the pair
            // key and must be the same on both sides.
            add(name + "/opencv", [=](benchmark::State& st) { cooccurrence_opencv(st, levels, s, name); });
#endif
            add(name + "/veltra", [=](benchmark::State& st) { cooccurrence_ours(st, levels, s, name); });
        }
    for (int levels : {256, 1})
        for (Shift s : {Shift{1, 0}, Shift{-3, 2}}) {
            const std::string name = shift_name("difference", levels, s);
#ifdef VELTRA_HAVE_OPENCV
            add(name + "/opencv", [=](benchmark::State& st) { difference_opencv(st, levels, s, name); });
#endif
            add(name + "/veltra", [=](benchmark::State& st) { difference_ours(st, levels, s, name); });
        }
    add("glcm_parameters/plain", glcm_plain);
    add("glcm_parameters/veltra", glcm_ours);
    // Level counts of 256 and 4 give different run lengths: a random run continues with
    // probability 1/256 or 1/4, so its mean length is about 1.004 or 1.33 pixels.
    for (int levels : {256, 4})
        for (int16_t direction : {0, 45, 90, 135}) {
            // The level count is part of this name, as in "run_length_4levels_45", so all eight
            // combinations of levels and direction keep their own pair.
            const std::string name =
                "run_length_" + std::to_string(levels) + "levels_" + std::to_string(direction);
            add(name + "/plain",
                [=](benchmark::State& st) { run_matrix(st, true, levels, direction, name); });
            add(name + "/veltra",
                [=](benchmark::State& st) { run_matrix(st, false, levels, direction, name); });
        }
    add("rl_parameters/plain", [](benchmark::State& st) { run_statistics(st, true); });
    add("rl_parameters/veltra", [](benchmark::State& st) { run_statistics(st, false); });
    add("angular_radial/plain", [](benchmark::State& st) { angular_radial(st, true); });
    add("angular_radial/veltra", [](benchmark::State& st) { angular_radial(st, false); });
    return 0;
}

// Initialising this constant runs register_all before main starts, so the benchmarks are already
// registered when BENCHMARK_MAIN looks for them.
const int kRegistered = register_all();

}  // namespace

BENCHMARK_MAIN();
