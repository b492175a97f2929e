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
// 1: faster). The peer of each pair runs first. PngDecodeWithChunks reads
// the same PNG with the ancillary chunks browsers and ImageMagick write.
//
// PNG encode has two more peers: libspng over zlib at the fastest settings
// it has (the Up filter, level 1, Huffman coding only; what our writer
// replaced), and our writer with each of the five filters
// (PngEncodeFilter/...), which is how its filter was chosen. Our rows give
// "size_vs_opencv" and "size_vs_libspng": our file's size over theirs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <spng.h>
#include <zlib.h>

#include <map>

#include "bench/bench_common.h"
#include "io/checksums.h"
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

// The file sizes of the peers, by name.
std::map<std::string, double>& peer_bytes() {
    static std::map<std::string, double> m;
    return m;
}

template <typename F>
void timed_file(benchmark::State& state, const std::string& pair, bool is_peer, const std::size_t* bytes,
                F body) {
    // One run before the clock starts: the picture and OpenCV's copy of it
    // are made on first use, which would otherwise be timed with whichever
    // benchmark runs first (as when a filter picks only some).
    body();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) body();
    if (state.iterations() == 0) return;  // skipped with an error in the first run
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double per_iteration = seconds / double(state.iterations());
    state.counters["MB/s"] =
        benchmark::Counter(double(state.iterations()) * double(*bytes) / 1e6, benchmark::Counter::kIsRate);
    state.counters["KB"] = double(*bytes) / 1024.0;
    if (is_peer) {
        peer_seconds()[pair] = per_iteration;
        peer_bytes()[pair] = double(*bytes);
    } else if (auto it = peer_seconds().find(pair); it != peer_seconds().end()) {
        state.counters["vs_opencv"] = it->second / per_iteration;
        state.counters["size_vs_opencv"] = double(*bytes) / peer_bytes()[pair];
        if (auto spng = peer_bytes().find("png_encode_libspng");
            pair == "png_encode" && spng != peer_bytes().end())
            state.counters["size_vs_libspng"] = double(*bytes) / spng->second;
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

// The same PNG as a browser or ImageMagick would carry it: colour space,
// gamma, chromaticities, resolution after the header, a text after the
// data. Its "vs_opencv" is against OpenCV's decode of the plain file.
void our_png_decode_with_chunks(benchmark::State& state) {
#ifdef VELTRA_IO_PEER
    const std::vector<uint8_t> plain = theirs(false);
#else
    const std::vector<uint8_t> plain = ours(false);
#endif
    auto chunk = [](const char* type, std::vector<uint8_t> data) {
        std::vector<uint8_t> c(12 + data.size());
        const uint32_t n = uint32_t(data.size());
        for (int i = 0; i < 4; ++i) c[i] = uint8_t(n >> (24 - 8 * i));
        std::memcpy(&c[4], type, 4);
        std::copy(data.begin(), data.end(), c.begin() + 8);
        const uint32_t crc = crc32_update(0, &c[4], std::size_t(n) + 4);
        for (int i = 0; i < 4; ++i) c[8 + n + i] = uint8_t(crc >> (24 - 8 * i));
        return c;
    };
    std::vector<uint8_t> file(plain.begin(), plain.begin() + 33);  // signature, IHDR
    for (const auto& c :
         {chunk("sRGB", {0}), chunk("gAMA", {0, 0, 0xB1, 0x8F}), chunk("cHRM", std::vector<uint8_t>(32, 1)),
          chunk("pHYs", {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1})})
        file.insert(file.end(), c.begin(), c.end());
    file.insert(file.end(), plain.begin() + 33, plain.end() - 12);
    const auto text = chunk("tEXt", {'d', 'a', 't', 'e', 0, '2', '0', '2', '6'});
    file.insert(file.end(), text.begin(), text.end());
    file.insert(file.end(), plain.end() - 12, plain.end());  // IEND
    ColourBuffer out;
    const std::size_t bytes = file.size();
    const std::size_t fast_before = png_fast_path_reads();
    timed_file(state, "png_decode", false, &bytes, [&] {
        DecodedImage img;
        ImageInfo info;
        if (image_decode(ImageFormat::Png, file.data(), file.size(), &img, &info) != 0)
            state.SkipWithError(info.reason);
        image_copy_window(img, out.plane(0), out.plane(1), out.plane(2), kPhotoSide, kPhotoSide);
        image_release(&img);
    });
    if (out.data[1] != photo().data[1]) state.SkipWithError("the PNG did not decode to its pixels");
    state.counters["fast_path"] =
        double(png_fast_path_reads() - fast_before) / double(state.iterations() + 1);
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

// The writer ours replaced: libspng over zlib at level 1, Huffman coding
// only, every row with the Up filter, rows handed over one at a time.
std::size_t libspng_encode(ColourBuffer& p, std::vector<uint8_t>& row) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_ihdr ihdr{};
    ihdr.width = ihdr.height = kPhotoSide;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    int e = spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    if (e == 0) e = spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP);
    if (e == 0) e = spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 1);
    if (e == 0) e = spng_set_option(ctx, SPNG_IMG_COMPRESSION_STRATEGY, Z_HUFFMAN_ONLY);
    if (e == 0) e = spng_set_ihdr(ctx, &ihdr);
    if (e == 0)
        e = spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    for (int r = 0; r < kPhotoSide && e == 0; ++r) {
        image_interleave_row(p.plane(0), p.plane(1), p.plane(2), r, kPhotoSide, row.data());
        e = spng_encode_row(ctx, row.data(), row.size());
        if (e == SPNG_EOI && r == kPhotoSide - 1) e = 0;
    }
    std::size_t size = 0;
    void* png = e == 0 ? spng_get_png_buffer(ctx, &size, &e) : nullptr;
    std::free(png);
    spng_ctx_free(ctx);
    return png != nullptr ? size : 0;
}

void libspng_png_encode(benchmark::State& state) {
    ColourBuffer& p = photo();
    std::vector<uint8_t> row(std::size_t(kPhotoSide) * 3);
    std::size_t bytes = 0;
    timed_file(state, "png_encode_libspng", true, &bytes, [&] {
        bytes = libspng_encode(p, row);
        if (bytes == 0) state.SkipWithError("libspng failed");
    });
#ifdef VELTRA_IO_PEER
    if (auto it = peer_seconds().find("png_encode"); it != peer_seconds().end())
        state.counters["vs_opencv"] = it->second / peer_seconds()["png_encode_libspng"];
#endif
}

void our_png_encode_filtered(benchmark::State& state, PngFilter filter) {
    ColourBuffer& p = photo();
    std::size_t bytes = 0;
    timed_file(state, "png_encode", false, &bytes, [&] {
        ImageBytes b;
        if (png_encode_filtered(p.plane(0), p.plane(1), p.plane(2), kPhotoSide, kPhotoSide, filter, &b) != 0)
            state.SkipWithError("encoding failed");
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
        for (const auto& [name, fn] : runs) {
            if (!jpeg && fn == our_encode)
                benchmark::RegisterBenchmark("PngLibspngEncode", libspng_png_encode)
                    ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((std::string(jpeg ? "Jpeg" : "Png") + name).c_str(),
                                         [fn = fn, jpeg](benchmark::State& s) { fn(s, jpeg); })
                ->Unit(benchmark::kMillisecond);
            if (!jpeg && fn == our_decode)
                benchmark::RegisterBenchmark("PngDecodeWithChunks", our_png_decode_with_chunks)
                    ->Unit(benchmark::kMillisecond);
            if (!jpeg && fn == our_encode) {
                const char* names[] = {"None", "Sub", "Up", "Average", "Paeth"};
                for (int f = 0; f < 5; ++f)
                    benchmark::RegisterBenchmark(
                        (std::string("PngEncodeFilter/") + names[f]).c_str(),
                        [f](benchmark::State& s) { our_png_encode_filtered(s, PngFilter(f)); })
                        ->Unit(benchmark::kMillisecond);
            }
        }
}

const int kRegistered = (register_all(), 0);

}  // namespace

BENCHMARK_MAIN();
