// The LZW and Huffman codecs on a 1024 x 1024 smooth picture with mild
// noise and on random bytes (reported only), files in memory, one thread:
//   LZW encode and decode (A = 256, N = 4096) beside libtiff's LZW on the
//   same pixels (one strip, TIFFWriteEncodedStrip / TIFFReadEncodedStrip);
//   the Huffman save path (histogram, tree, words, book, encode) beside zlib
//   deflate with Z_HUFFMAN_ONLY, and the open path (book, decode) beside
//   inflate of zlib's output.
// Each reports "MB/s" of pixels, the stream's size ("bytes") and, for ours,
// "vs_libtiff" or "vs_zlib": the peer's time over ours (above 1: faster).
// The peer of each pair runs first.
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "io/huffman.h"
#include "io/lzw.h"

namespace {

// One byte per pixel, so this 1,048,576 serves as the pixel count, as the MB/s numerator and, cast
// to an integer, as the buffer length given to zlib.
constexpr double kBytes = double(kSide) * kSide;

// A smooth picture with mild noise: two slow waves and a gradient, then
// -2..2 of noise.
Image smooth_picture() {
    // The seed is fixed, so each run of the program draws the same noise and the stream sizes stay
    // comparable between runs.
    std::mt19937 rng(4);
    Image img(kSide, kSide);
    img.generate([&](int r, int c) {
        const double v = 128 + 70 * std::sin(r / 90.0) * std::cos(c / 130.0) + (r + c) / 40.0;
        // The remainder 0..4 becomes an int before 2 is taken off, since in the generator's
        // unsigned type a remainder of 0 or 1 would wrap. The formula stays within about 56 to 251
        // on this side, so the clamp acts only if the constants or the side change.
        return std::clamp(int(v) + int(rng() % 5) - 2, 0, 255);
    });
    return img;
}

Image& picture(bool smooth) {
    // Both pictures are made on the first call, whichever is asked for, and then shared, so a peer
    // and our codec work on the same pixels. Callers fetch the reference before their timed loop,
    // which keeps this cost out of the figures.
    static Image s = smooth_picture();
    static Image r = random_image(9);
    return smooth ? s : r;
}

std::string image_name(bool smooth) {
    return smooth ? "smooth" : "random";
}

// Reports MB/s and, for ours, the ratio to the pair's peer under `ratio`.
template <typename F>
void timed_pair(benchmark::State& state, const std::string& pair, bool is_peer, const char* ratio, F body) {
    const auto t0 = std::chrono::steady_clock::now();
    // The clock spans the whole loop and is divided by the iterations, so whatever body opens,
    // allocates or frees counts as codec time. Setup belongs before the call, checks after it.
    for (auto _ : state) body();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double per_iteration = seconds / double(state.iterations());
    // The library divides a rate counter by its own measured time, which is CPU time here because
    // these benchmarks are not registered with UseRealTime. The ratio below uses the wall clock
    // instead.
    state.counters["MB/s"] =
        benchmark::Counter(double(state.iterations()) * kBytes / 1e6, benchmark::Counter::kIsRate);
    if (is_peer) {
        // Assignment overwrites, so when the library repeats a benchmark with more iterations, the
        // last run's time is the one kept.
        peer_seconds()[pair] = per_iteration;
    } else if (auto it = peer_seconds().find(pair); it != peer_seconds().end()) {
        // With a peer at 6 ms and ours at 4 ms this gives 1.5. If the peer has not run, for
        // example because a filter left it out, the counter is simply absent.
        state.counters[ratio] = it->second / per_iteration;
    }
}

// ---- Files in memory

// A block that fmemopen writes into, large enough for any stream here.
struct MemoryOut {
    // 3,149,824 bytes, three per pixel and some slack. fmemopen cannot grow its buffer, so this
    // must stay above the longest stream written.
    std::vector<char> block = std::vector<char>(3 * std::size_t(kBytes) + 4096);
    long used = 0;
    FILE* open() { return fmemopen(block.data(), block.size(), "wb"); }
    void close(FILE* f) {
        // The position is the stream's length and has to be taken while the file is open. The
        // close then flushes the buffered bytes into block, so read() is valid only after close().
        used = std::ftell(f);
        std::fclose(f);
    }
    // Only the bytes of the last stream are exposed, not the rest of the block, so the reader
    // meets end of file where the writer stopped.
    FILE* read() { return fmemopen(block.data(), std::size_t(used), "rb"); }
};

// A growing memory file for libtiff's client interface.
struct TiffMemory {
    std::vector<uint8_t> data;
    uint64_t pos = 0;

    static tmsize_t read(thandle_t h, void* buf, tmsize_t n) {
        auto* m = static_cast<TiffMemory*>(h);
        // A read near the end is cut short: with 100 bytes held and pos at 90, a request for 20
        // returns 10. A position beyond the end returns 0.
        const uint64_t left = m->pos < m->data.size() ? m->data.size() - m->pos : 0;
        const auto take = std::min<uint64_t>(left, uint64_t(n));
        std::memcpy(buf, m->data.data() + m->pos, take);
        m->pos += take;
        return tmsize_t(take);
    }
    static tmsize_t write(thandle_t h, void* buf, tmsize_t n) {
        auto* m = static_cast<TiffMemory*>(h);
        // Grows only when the write passes the end. Writes at an earlier position replace bytes in
        // place, which libtiff needs to go back and fill in the directory offset in the header.
        if (m->pos + uint64_t(n) > m->data.size()) m->data.resize(m->pos + uint64_t(n));
        std::memcpy(m->data.data() + m->pos, buf, std::size_t(n));
        m->pos += uint64_t(n);
        return n;
    }
    static toff_t seek(thandle_t h, toff_t off, int whence) {
        auto* m = static_cast<TiffMemory*>(h);
        const uint64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : m->data.size();
        // toff_t is unsigned, so a backward seek arrives as a wrapped value and the sum wraps
        // back: pos 100 with an offset of -20 gives 80.
        m->pos = base + off;
        return m->pos;
    }
    // Nothing is released here: the bytes stay in data after TIFFClose, ready to be measured or
    // opened again.
    static int close(thandle_t) { return 0; }
    static toff_t size(thandle_t h) { return static_cast<TiffMemory*>(h)->data.size(); }
    // Returning 0 tells libtiff that the file cannot be mapped, so it goes through read and seek.
    static int map(thandle_t, void**, toff_t*) { return 0; }
    static void unmap(thandle_t, void*, toff_t) {}

    TIFF* open(const char* mode) {
        pos = 0;
        // libtiff keeps this pointer as its file handle, so the object must stay in place until
        // TIFFClose.
        return TIFFClientOpen("memory", mode, this, read, write, seek, close, size, map, unmap);
    }
};

void libtiff_write(TiffMemory& file, Image& img) {
    // Clearing drops the old file but keeps the vector's capacity, so later iterations hardly pay
    // for growth.
    file.data.clear();
    TIFF* t = file.open("wm");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(img.cols));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(img.rows));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    // All rows in one strip, so that strip 0 below takes the whole image in a single call.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(img.rows));
    TIFFWriteEncodedStrip(t, 0, img.data.data(), tmsize_t(img.data.size()));
    // The close also writes the directory, so the file is complete, and its size final, only after
    // it.
    TIFFClose(t);
}

// ---- LZW

void libtiff_lzw_encode(benchmark::State& state, bool smooth) {
    Image& img = picture(smooth);
    TiffMemory file;
    timed_pair(state, "lzw_encode_" + image_name(smooth), true, "", [&] { libtiff_write(file, img); });
    // This is the whole TIFF file with header and directory, whereas lzw_encode reports its bare
    // stream.
    state.counters["bytes"] = double(file.data.size());
}

void lzw_encode(benchmark::State& state, bool smooth) {
    set_bench_limits();
    Image& img = picture(smooth);
    MemoryOut out;
    timed_pair(state, "lzw_encode_" + image_name(smooth), false, "vs_libtiff", [&] {
        FILE* f = out.open();
        benchmark::DoNotOptimize(lzw_encode_image(img.rows_ptr(), f, 256, 4096, kSide, kSide));
        out.close(f);
    });
    state.counters["bytes"] = double(out.used);
}

void libtiff_lzw_decode(benchmark::State& state, bool smooth) {
    Image& img = picture(smooth);
    TiffMemory file;
    libtiff_write(file, img);
    Image back(kSide, kSide);
    timed_pair(state, "lzw_decode_" + image_name(smooth), true, "", [&] {
        TIFF* t = file.open("rm");
        benchmark::DoNotOptimize(TIFFReadEncodedStrip(t, 0, back.data.data(), tmsize_t(back.data.size())));
        TIFFClose(t);
    });
    // Checked once after the loop, on what the last iteration left in back, so the comparison is
    // not timed.
    if (back != img) state.SkipWithError("libtiff's strip did not decode");
}

void lzw_decode(benchmark::State& state, bool smooth) {
    set_bench_limits();
    Image& img = picture(smooth);
    MemoryOut stream;
    FILE* f = stream.open();
    lzw_encode_image(img.rows_ptr(), f, 256, 4096, kSide, kSide);
    stream.close(f);
    Image back(kSide, kSide);
    timed_pair(state, "lzw_decode_" + image_name(smooth), false, "vs_libtiff", [&] {
        FILE* in = stream.read();
        benchmark::DoNotOptimize(lzw_decode_image(in, back.rows_ptr(), 256, 4096, kSide, kSide));
        std::fclose(in);
    });
    if (back != img) state.SkipWithError("our stream did not decode");
}

// ---- Huffman

// The save path: probabilities, tree, words, book, stream.
void huffman_save(Image& img, MemoryOut& book, MemoryOut& stream) {
    float p[256];
    huffman_block_probabilities(img.rows_ptr(), kSide, kSide, p);
    HuffmanNode *root = nullptr, *leaves = nullptr;
    huffman_build_tree(p, &root, &leaves, 256);
    // All entries start null, so a symbol that is given no word keeps a null pointer.
    char* words[256] = {};
    huffman_make_codes(root, words);
    FILE* b = book.open();
    huffman_write_codebook(b, words, 256);
    book.close(b);
    // The words and the tree can go before encoding, because the encoder takes its codes from the
    // written book, not from these.
    huffman_free_codes(words, 256);
    huffman_free_tree(root, leaves);
    // The book is reopened from its start for the encoder. Its bytes stay in the caller's
    // MemoryOut, where huffman_open_path reads them again.
    b = book.read();
    FILE* f = stream.open();
    huffman_encode_image(b, img.rows_ptr(), f, kSide, kSide, 256);
    stream.close(f);
    std::fclose(b);
}

void zlib_deflate(benchmark::State& state, bool smooth) {
    Image& img = picture(smooth);
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_HUFFMAN_ONLY);
    // The bound depends on the parameters set by deflateInit2, so it comes after it. A buffer of
    // this size lets one deflate call with Z_FINISH complete the stream.
    std::vector<uint8_t> out(deflateBound(&z, uLong(kBytes)));
    timed_pair(state, "huffman_save_" + image_name(smooth), true, "", [&] {
        // Reset reuses the state allocated once above and zeroes total_out, so the size reported
        // after the loop is that of one stream, not a sum over iterations.
        deflateReset(&z);
        z.next_in = img.data.data();
        z.avail_in = uInt(kBytes);
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        benchmark::DoNotOptimize(deflate(&z, Z_FINISH));
    });
    state.counters["bytes"] = double(z.total_out);
    deflateEnd(&z);
}

void huffman_save_path(benchmark::State& state, bool smooth) {
    set_bench_limits();
    Image& img = picture(smooth);
    MemoryOut book, stream;
    timed_pair(state, "huffman_save_" + image_name(smooth), false, "vs_zlib",
               [&] { huffman_save(img, book, stream); });
    // Only the encoded pixels are counted; the code book's length is in book.used and is not
    // added.
    state.counters["bytes"] = double(stream.used);
}

void zlib_inflate(benchmark::State& state, bool smooth) {
    Image& img = picture(smooth);
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_HUFFMAN_ONLY);
    std::vector<uint8_t> packed(deflateBound(&z, uLong(kBytes)));
    z.next_in = img.data.data();
    z.avail_in = uInt(kBytes);
    z.next_out = packed.data();
    z.avail_out = uInt(packed.size());
    deflate(&z, Z_FINISH);
    const uLong packed_size = z.total_out;
    deflateEnd(&z);
    Image back(kSide, kSide);
    z_stream u{};
    inflateInit2(&u, 15);
    timed_pair(state, "huffman_open_" + image_name(smooth), true, "", [&] {
        inflateReset(&u);
        // inflate advances these pointers and counts down the sizes, so all four are set again on
        // each pass.
        u.next_in = packed.data();
        u.avail_in = uInt(packed_size);
        u.next_out = back.data.data();
        u.avail_out = uInt(kBytes);
        benchmark::DoNotOptimize(inflate(&u, Z_FINISH));
    });
    inflateEnd(&u);
    if (back != img) state.SkipWithError("zlib's stream did not inflate");
}

void huffman_open_path(benchmark::State& state, bool smooth) {
    set_bench_limits();
    Image& img = picture(smooth);
    MemoryOut book, stream;
    huffman_save(img, book, stream);
    Image back(kSide, kSide);
    timed_pair(state, "huffman_open_" + image_name(smooth), false, "vs_zlib", [&] {
        FILE* b = book.read();
        HuffmanNode *root = nullptr, *leaves = nullptr;
        // Reading the book and rebuilding the tree is timed too, as inflate likewise has to read
        // its code tables from the stream.
        huffman_read_codebook(b, &leaves, &root, 256);
        std::fclose(b);
        FILE* in = stream.read();
        benchmark::DoNotOptimize(huffman_decode_image(in, back.rows_ptr(), root, kSide, kSide));
        std::fclose(in);
        // The tree is rebuilt on every pass, so it is freed on every pass, and only after the
        // decoder has finished with root.
        huffman_free_tree(root, leaves);
    });
    if (back != img) state.SkipWithError("our stream did not decode");
}

void register_all() {
    using Fn = void (*)(benchmark::State&, bool);
    // The order matters: each peer stands directly before our codec of the same pair, so its time
    // is already recorded when ours looks it up.
    const std::pair<const char*, Fn> runs[] = {
        {"LibtiffLzwEncode", libtiff_lzw_encode},
        {"LzwEncode", lzw_encode},
        {"LibtiffLzwDecode", libtiff_lzw_decode},
        {"LzwDecode", lzw_decode},
        {"ZlibHuffmanDeflate", zlib_deflate},
        {"HuffmanSave", huffman_save_path},
        {"ZlibInflate", zlib_inflate},
        {"HuffmanOpen", huffman_open_path},
    };
    for (bool smooth : {true, false})
        for (const auto& [name, fn] : runs)
            benchmark::RegisterBenchmark((std::string(name) + "/" + image_name(smooth)).c_str(),
                                         [fn = fn, smooth](benchmark::State& s) { fn(s, smooth); })
                ->Unit(benchmark::kMillisecond);
}

// The comma expression runs the registration during static initialisation, before main starts the
// benchmarks, and yields 0 for the constant.
const int kRegistered = (register_all(), 0);

}  // namespace

BENCHMARK_MAIN();
