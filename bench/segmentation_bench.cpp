// Segmentation on 1024 x 1024 images, one thread: connected-component
// labelling beside OpenCV's connectedComponents (8-connectivity, 32-bit
// labels) on random binary at 70 % foreground, a smooth binary image (blurred
// noise cut at its median, about a hundred components) and all ones; region
// growing from one seed beside floodFill on a constant image, and with 16
// competing seeds on a smooth image; split and merge with labels on a smooth
// image; the majority filter over 15 x 15 windows. The labelling consumes its
// source, so every iteration of ours restores it first (timed with ours).
// Peers run first; ours report "vs_opencv", the peer's time over ours.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bench/bench_common.h"
#include "ops/segmentation/labelling.h"
#include "ops/segmentation/quadtree.h"
#include "ops/segmentation/regions.h"

#ifdef VELTRA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Uniform noise blurred twice with a (2r + 1)-wide box in each direction
// (wrapping at the edges), as reals.
std::vector<float> blurred_noise(unsigned seed, int r) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<float> a(std::size_t(kSide) * kSide), b(a.size());
    for (float& v : a) v = u(rng);
    auto box = [&](const std::vector<float>& in, std::vector<float>& out, bool along_rows) {
        for (int line = 0; line < kSide; ++line) {
            auto at = [&](const std::vector<float>& m, int i) -> float {
                i = (i % kSide + kSide) % kSide;
                return along_rows ? m[std::size_t(line) * kSide + std::size_t(i)]
                                  : m[std::size_t(i) * kSide + std::size_t(line)];
            };
            double sum = 0;
            for (int i = -r; i <= r; ++i) sum += at(in, i);
            for (int i = 0; i < kSide; ++i) {
                const std::size_t k = along_rows ? std::size_t(line) * kSide + std::size_t(i)
                                                 : std::size_t(i) * kSide + std::size_t(line);
                out[k] = float(sum / (2 * r + 1));
                sum += at(in, i + r + 1) - at(in, i - r);
            }
        }
    };
    for (int pass = 0; pass < 2; ++pass) {
        box(a, b, true);
        box(b, a, false);
    }
    return a;
}

// The blurred noise cut at its median: about a hundred components.
Image smooth_binary() {
    std::vector<float> v = blurred_noise(7, 10);
    std::vector<float> sorted = v;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
    const float median = sorted[sorted.size() / 2];
    Image img(kSide, kSide);
    for (std::size_t i = 0; i < v.size(); ++i) img.data[i] = v[i] > median ? 1 : 0;
    return img;
}

// The blurred noise stretched to the grey levels.
Image smooth_grey() {
    std::vector<float> v = blurred_noise(11, 24);
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    Image img(kSide, kSide);
    for (std::size_t i = 0; i < v.size(); ++i) img.data[i] = uint8_t(255.0f * (v[i] - *lo) / (*hi - *lo));
    return img;
}

Image random_binary(int percent) {
    std::mt19937 rng(3);
    Image img(kSide, kSide);
    for (uint8_t& v : img.data) v = int(rng() % 100) < percent ? 1 : 0;
    return img;
}

enum class Binary { Random70, Smooth, AllOnes };

Image binary_input(Binary kind) {
    switch (kind) {
        case Binary::Random70:
            return random_binary(70);
        case Binary::Smooth:
            return smooth_binary();
        case Binary::AllOnes:
            break;
    }
    return Image(kSide, kSide, 1);
}

void BM_LabelComponents(benchmark::State& state, Binary kind, const char* pair) {
    set_bench_limits();
    const Image input = binary_input(kind);
    Image src = input, labels(kSide, kSide);
    std::vector<float> sizes(512);
    int16_t count = 0;
    timed(state, pair, false, [&] {
        std::memcpy(src.data.data(), input.data.data(), input.data.size());
        benchmark::DoNotOptimize(label_components(src.rows_ptr(), labels.rows_ptr(), &count, sizes.data(),
                                                  254, 0, 0, kSide, kSide));
        benchmark::DoNotOptimize(labels.data.data());
    });
    state.counters["components"] = count;
}

#ifdef VELTRA_HAVE_OPENCV
void BM_OpencvConnectedComponents(benchmark::State& state, Binary kind, const char* pair) {
    cv::setNumThreads(1);
    Image src = binary_input(kind);
    cv::Mat bin = as_mat(src), out;
    int n = 0;
    timed(state, pair, true, [&] {
        n = cv::connectedComponents(bin, out, 8, CV_32S);
        benchmark::DoNotOptimize(out.data);
    });
    state.counters["components"] = n - 1;
}
BENCHMARK_CAPTURE(BM_OpencvConnectedComponents, random70, Binary::Random70, "label random70")
    ->Unit(benchmark::kMillisecond);
#endif
BENCHMARK_CAPTURE(BM_LabelComponents, random70, Binary::Random70, "label random70")
    ->Unit(benchmark::kMillisecond);
#ifdef VELTRA_HAVE_OPENCV
BENCHMARK_CAPTURE(BM_OpencvConnectedComponents, smooth, Binary::Smooth, "label smooth")
    ->Unit(benchmark::kMillisecond);
#endif
BENCHMARK_CAPTURE(BM_LabelComponents, smooth, Binary::Smooth, "label smooth")->Unit(benchmark::kMillisecond);
#ifdef VELTRA_HAVE_OPENCV
BENCHMARK_CAPTURE(BM_OpencvConnectedComponents, all_ones, Binary::AllOnes, "label ones")
    ->Unit(benchmark::kMillisecond);
#endif
BENCHMARK_CAPTURE(BM_LabelComponents, all_ones, Binary::AllOnes, "label ones")->Unit(benchmark::kMillisecond);

// ---- Region growing

constexpr int kSeedRow = 1022, kSeedCol = 1022;

#ifdef VELTRA_HAVE_OPENCV
void BM_OpencvFloodFill(benchmark::State& state) {
    cv::setNumThreads(1);
    Image src(kSide, kSide, 128);
    cv::Mat img = as_mat(src);
    cv::Mat mask(kSide + 2, kSide + 2, CV_8UC1);
    const int t = 1;
    timed(state, "grow constant", true, [&] {
        mask.setTo(0);
        cv::floodFill(img, mask, cv::Point(kSeedCol, kSeedRow), cv::Scalar(255), nullptr, cv::Scalar(t - 1),
                      cv::Scalar(t - 1), 8 | cv::FLOODFILL_FIXED_RANGE | cv::FLOODFILL_MASK_ONLY | (1 << 8));
        benchmark::DoNotOptimize(mask.data);
    });
}
BENCHMARK(BM_OpencvFloodFill)->Unit(benchmark::kMillisecond);
#endif

void BM_RegionGrowConstant(benchmark::State& state) {
    set_bench_limits();
    Image src(kSide, kSide, 128), dst(kSide, kSide);
    timed(state, "grow constant", false, [&] {
        std::memset(dst.data.data(), 0, dst.data.size());
        dst[kSeedRow][kSeedCol] = 1;
        benchmark::DoNotOptimize(image_region_grow(src.rows_ptr(), dst.rows_ptr(), 0, 0, kSide, kSide, 1, 1));
        benchmark::DoNotOptimize(dst.data.data());
    });
}
BENCHMARK(BM_RegionGrowConstant)->Unit(benchmark::kMillisecond);

// 16 seeds on a 4 x 4 grid of a smooth image whose thresholds overlap, so
// fronts compete and the exact pass order decides.
void BM_RegionGrowCompetingSeeds(benchmark::State& state) {
    set_bench_limits();
    Image src = smooth_grey(), dst(kSide, kSide);
    timed(state, "", false, [&] {
        std::memset(dst.data.data(), 0, dst.data.size());
        for (int k = 0; k < 16; ++k) dst[128 + 256 * (k / 4)][128 + 256 * (k % 4)] = uint8_t(k + 1);
        benchmark::DoNotOptimize(
            image_region_grow(src.rows_ptr(), dst.rows_ptr(), 0, 0, kSide, kSide, 16, 60));
        benchmark::DoNotOptimize(dst.data.data());
    });
}
BENCHMARK(BM_RegionGrowCompetingSeeds)->Unit(benchmark::kMillisecond);

// ---- Split and merge, majority filter (no peer)

void BM_SplitMergeLabels(benchmark::State& state) {
    set_bench_limits();
    Image src = smooth_grey(), dst(kSide, kSide);
    TestMatrix<int16_t> labels(kSide, kSide);
    std::vector<uint8_t> means(32768);
    int32_t n = 0;
    timed(state, "", false, [&] {
        std::memset(dst.data.data(), 0, dst.data.size());
        std::fill(labels.data.begin(), labels.data.end(), int16_t(0));
        std::fill(means.begin(), means.end(), uint8_t(0));
        n = 0;
        benchmark::DoNotOptimize(image_split_merge_labels(src.rows_ptr(), dst.rows_ptr(), means.data(),
                                                          labels.rows_ptr(), 0, 0, kSide, kSide, &n, 16,
                                                          32767));
        benchmark::DoNotOptimize(dst.data.data());
    });
    state.counters["regions"] = n;
}
BENCHMARK(BM_SplitMergeLabels)->Unit(benchmark::kMillisecond);

// The labels of the smooth binary image, and random labels 0..15 (every
// window step changes the counts).
void BM_MajorityFilter(benchmark::State& state, bool random_labels) {
    set_bench_limits();
    Image src(kSide, kSide), dst(kSide, kSide);
    if (random_labels) {
        std::mt19937 rng(5);
        for (uint8_t& v : src.data) v = uint8_t(rng() % 16);
    } else {
        Image bin = smooth_binary();
        std::vector<float> sizes(512);
        int16_t count = 0;
        label_components(bin.rows_ptr(), src.rows_ptr(), &count, sizes.data(), 254, 0, 0, kSide, kSide);
    }
    timed(state, "", false, [&] {
        benchmark::DoNotOptimize(
            label_majority_filter(src.rows_ptr(), dst.rows_ptr(), 15, 15, 0, 0, kSide, kSide));
        benchmark::DoNotOptimize(dst.data.data());
    });
}
BENCHMARK_CAPTURE(BM_MajorityFilter, labels, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MajorityFilter, random16, true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
