// PNG and JPEG (quality 90) on a 2048 x 2048 colour photograph-like picture
// (smooth waves and a gradient with noise, made here), files in memory, one
// thread:
//   decode: the file's bytes into a colour buffer (three planes), beside
//           OpenCV's imdecode of the same bytes into a BGR Mat;
//   encode: a colour buffer into a file in memory, beside OpenCV's imencode
//           of the same pixels (its default settings: PNG at zlib level 1,
//           Z_RLE, libpng's own filter choice; JPEG at 4:2:0).
// The bytes both decode are OpenCV's file. Each reports "MB/s" of the file,
// its size ("KB") and, for ours, "vs_opencv": OpenCV's time over ours (above
// 1: faster). The peer of each pair runs first.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "io/image_file.h"
#include "io/jpeg.h"
#include "io/png.h"

#if defined(VELTRA_HAVE_OPENCV) && defined(VELTRA_HAVE_IMGCODECS)
#include <opencv2/imgcodecs.hpp>
#define VELTRA_IO_PEER 1
#endif

namespace {

constexpr int kPhotoSide = 2048;

// A colour buffer of the size: three planes, each one block with its row
// table, as the buffer store makes them.
struct ColourBuffer {
    std::vector<uint8_t> data[3];
    std::vector<uint8_t*> rows[3];
    ColourBuffer() {
        for (int k = 0; k < 3; ++k) {
            data[k].assign(std::size_t(kPhotoSide) * kPhotoSide, 0);
            for (int r = 0; r < kPhotoSide; ++r)
                rows[k].push_back(data[k].data() + std::size_t(r) * kPhotoSide);
        }
    }
    uint8_t** plane(int k) { return rows[k].data(); }
};

ColourBuffer& photo() {
    static ColourBuffer b = [] {
        ColourBuffer p;
        std::mt19937 rng(21);
        for (int k = 0; k < 3; ++k)
            for (int r = 0; r < kPhotoSide; ++r)
                for (int c = 0; c < kPhotoSide; ++c) {
                    const double v = 120 +
                                     60 * std::sin((r + 300 * k) / 170.0) * std::cos((c - 200 * k) / 230.0) +
                                     (r + c) / 60.0 - 30 * k;
                    p.rows[k][r][c] = uint8_t(std::clamp(int(v) + int(rng() % 9) - 4, 0, 255));
                }
        return p;
    }();
    return b;
}

template <typename F>
void timed_file(benchmark::State& state, const std::string& pair, bool is_peer, const std::size_t* bytes,
                F body) {
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) body();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double per_iteration = seconds / double(state.iterations());
    state.counters["MB/s"] =
        benchmark::Counter(double(state.iterations()) * double(*bytes) / 1e6, benchmark::Counter::kIsRate);
    state.counters["KB"] = double(*bytes) / 1024.0;
    if (is_peer) {
        peer_seconds()[pair] = per_iteration;
    } else if (auto it = peer_seconds().find(pair); it != peer_seconds().end()) {
        state.counters["vs_opencv"] = it->second / per_iteration;
    }
}

[[maybe_unused]] std::vector<uint8_t> ours(bool jpeg) {
    ColourBuffer& p = photo();
    ImageBytes b;
    const int16_t s = jpeg ? jpeg_encode(p.plane(0), p.plane(1), p.plane(2), kPhotoSide, kPhotoSide, 90, &b)
                           : png_encode(p.plane(0), p.plane(1), p.plane(2), kPhotoSide, kPhotoSide, &b);
    std::vector<uint8_t> out =
        s == 0 ? std::vector<uint8_t>(b.data, b.data + b.size) : std::vector<uint8_t>();
    image_bytes_release(&b);
    return out;
}

#ifdef VELTRA_IO_PEER
cv::Mat& photo_mat() {
    static cv::Mat m = [] {
        ColourBuffer& p = photo();
        cv::Mat bgr(kPhotoSide, kPhotoSide, CV_8UC3);
        for (int r = 0; r < kPhotoSide; ++r) {
            uint8_t* row = bgr.ptr<uint8_t>(r);
            for (int c = 0; c < kPhotoSide; ++c) {
                row[3 * c] = p.rows[2][r][c];
                row[3 * c + 1] = p.rows[1][r][c];
                row[3 * c + 2] = p.rows[0][r][c];
            }
        }
        return bgr;
    }();
    return m;
}

std::vector<uint8_t>& theirs(bool jpeg) {
    static std::vector<uint8_t> png, jpg;
    std::vector<uint8_t>& out = jpeg ? jpg : png;
    if (out.empty()) {
        std::vector<int> params;
        if (jpeg) params = {cv::IMWRITE_JPEG_QUALITY, 90};
        cv::imencode(jpeg ? ".jpg" : ".png", photo_mat(), out, params);
    }
    return out;
}

void opencv_decode(benchmark::State& state, bool jpeg) {
    const std::vector<uint8_t>& file = theirs(jpeg);
    const std::size_t bytes = file.size();
    timed_file(state, jpeg ? "jpeg_decode" : "png_decode", true, &bytes, [&] {
        cv::Mat m = cv::imdecode(file, cv::IMREAD_COLOR);
        benchmark::DoNotOptimize(m.data);
    });
}

void opencv_encode(benchmark::State& state, bool jpeg) {
    std::vector<uint8_t> out;
    std::vector<int> params;
    if (jpeg) params = {cv::IMWRITE_JPEG_QUALITY, 90};
    std::size_t bytes = 0;
    timed_file(state, jpeg ? "jpeg_encode" : "png_encode", true, &bytes, [&] {
        cv::imencode(jpeg ? ".jpg" : ".png", photo_mat(), out, params);
        bytes = out.size();
    });
}
#endif

void our_decode(benchmark::State& state, bool jpeg) {
#ifdef VELTRA_IO_PEER
    const std::vector<uint8_t> file = theirs(jpeg);
#else
    const std::vector<uint8_t> file = ours(jpeg);
#endif
    ColourBuffer out;
    const std::size_t bytes = file.size();
    const ImageFormat format = jpeg ? ImageFormat::Jpeg : ImageFormat::Png;
    timed_file(state, jpeg ? "jpeg_decode" : "png_decode", false, &bytes, [&] {
        DecodedImage img;
        ImageInfo info;
        if (image_decode(format, file.data(), file.size(), &img, &info) != 0)
            state.SkipWithError(info.reason);
        image_copy_window(img, out.plane(0), out.plane(1), out.plane(2), kPhotoSide, kPhotoSide);
        image_release(&img);
    });
    if (!jpeg && out.data[1] != photo().data[1]) state.SkipWithError("the PNG did not decode to its pixels");
}

void our_encode(benchmark::State& state, bool jpeg) {
    ColourBuffer& p = photo();
    std::size_t bytes = 0;
    timed_file(state, jpeg ? "jpeg_encode" : "png_encode", false, &bytes, [&] {
        ImageBytes b;
        const int16_t s =
            jpeg ? jpeg_encode(p.plane(0), p.plane(1), p.plane(2), kPhotoSide, kPhotoSide, 90, &b)
                 : png_encode(p.plane(0), p.plane(1), p.plane(2), kPhotoSide, kPhotoSide, &b);
        if (s != 0) state.SkipWithError("encoding failed");
        bytes = b.size;
        image_bytes_release(&b);
    });
}

void register_all() {
    using Fn = void (*)(benchmark::State&, bool);
    std::vector<std::pair<const char*, Fn>> runs;
#ifdef VELTRA_IO_PEER
    runs.push_back({"OpenCvDecode", opencv_decode});
#endif
    runs.push_back({"Decode", our_decode});
#ifdef VELTRA_IO_PEER
    runs.push_back({"OpenCvEncode", opencv_encode});
#endif
    runs.push_back({"Encode", our_encode});
    for (bool jpeg : {false, true})
        for (const auto& [name, fn] : runs)
            benchmark::RegisterBenchmark((std::string(jpeg ? "Jpeg" : "Png") + name).c_str(),
                                         [fn = fn, jpeg](benchmark::State& s) { fn(s, jpeg); })
                ->Unit(benchmark::kMillisecond);
}

const int kRegistered = (register_all(), 0);

}  // namespace

BENCHMARK_MAIN();
