// PNG files: read through libspng, written by our own chunk and deflate
// writers (see png.h).
#include "io/png.h"

#include <libdeflate.h>
#include <spng.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "io/checksums.h"
#include "io/deflate.h"
#include "ops/work_memory.h"

namespace {

// libspng's storage is work memory too, so that it fails as every work
// array does when memory runs out. zlib, inside libspng, reports a failed
// allocation as a broken stream; the failure is remembered so that it is
// told as memory running out.
thread_local bool allocation_failed = false;

void* noted(void* p) {
    if (p == nullptr) allocation_failed = true;
    return p;
}
void* png_malloc(std::size_t n) {
    return noted(work_alloc(n));
}
void* png_realloc(void* p, std::size_t n) {
    if (work_memory_refused()) return noted(nullptr);
    void* q = std::realloc(p, n != 0 ? n : 1);
    if (q == nullptr) work_memory_failed();
    return noted(q);
}
void* png_calloc(std::size_t count, std::size_t n) {
    if (n != 0 && count > SIZE_MAX / n) return noted(nullptr);
    void* p = work_alloc(count * n);
    if (p != nullptr) std::memset(p, 0, count * n);
    return noted(p);
}
void png_free(void* p) {
    work_free(p);
}
spng_alloc work_allocator = {png_malloc, png_realloc, png_calloc, png_free};

// Chunks libspng keeps (text, profiles) are small in real files; a larger
// one marks a damaged or hostile file.
constexpr std::size_t kChunkLimit = std::size_t(1) << 26;

struct Context {
    spng_ctx* ctx;
    explicit Context(int flags) : ctx((allocation_failed = false, spng_ctx_new2(&work_allocator, flags))) {}
    ~Context() { spng_ctx_free(ctx); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
};

int16_t library_status(int error, ImageInfo* info) {
    if (error == SPNG_EMEM || allocation_failed) return kNoWorkMemory;
    image_reason(info, "%s", spng_strerror(error));
    return kImageDamaged;
}

// The image the header announces: its size and kind, and whether a palette
// image is grey.
struct Header {
    spng_ihdr ihdr{};
    bool grey = false;
};

int16_t read_header(spng_ctx* ctx, const uint8_t* data, std::size_t size, Header* h, ImageInfo* info) {
    if (ctx == nullptr) return kNoWorkMemory;
    if (data == nullptr || size == 0) {
        image_reason(info, "the file is empty");
        return kImageDamaged;
    }
    spng_set_chunk_limits(ctx, kChunkLimit, kChunkLimit);
    int e = spng_set_png_buffer(ctx, data, size);
    if (e == 0) e = spng_get_ihdr(ctx, &h->ihdr);
    if (e != 0) return library_status(e, info);
    info->width = int32_t(h->ihdr.width > uint32_t(INT32_MAX) ? INT32_MAX : h->ihdr.width);
    info->height = int32_t(h->ihdr.height > uint32_t(INT32_MAX) ? INT32_MAX : h->ihdr.height);
    if (int16_t s = image_size_acceptable(h->ihdr.width, h->ihdr.height)) return s;
    const int type = h->ihdr.color_type;
    h->grey = type == SPNG_COLOR_TYPE_GRAYSCALE || type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
    if (type == SPNG_COLOR_TYPE_INDEXED) {
        spng_plte plte{};
        e = spng_get_plte(ctx, &plte);
        if (e != 0) return library_status(e, info);
        h->grey = true;
        for (uint32_t i = 0; i < plte.n_entries; ++i) {
            const spng_plte_entry& p = plte.entries[i];
            if (p.red != p.green || p.green != p.blue) h->grey = false;
        }
    }
    info->channels = h->grey ? 1 : 3;
    return kOk;
}

// Samples per pixel as the file stores them.
int stored_samples(int color_type) {
    switch (color_type) {
        case SPNG_COLOR_TYPE_TRUECOLOR:
            return 3;
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
            return 2;
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
            return 4;
        default:
            return 1;
    }
}

// ---- The fast path of the reader
//
// Most files are 8-bit grey, grey and alpha, RGB or RGBA, not interlaced,
// with their header, data and end chunks and, around them, ancillary
// chunks (colour space, gamma, resolution, text, time, Exif, ...) that this
// reader has no use for. Those are read here: every chunk's CRC checked,
// the data chunks' bytes inflated in one go by libdeflate into a block of
// exactly the size the rows take, the rows unfiltered in place. This path
// only takes a file libspng reads too, with the same pixels: anything else
// it finds (another kind of image, another critical chunk, data chunks not
// in one run, a bad CRC, a damaged or cut-short file, a stream that is not
// exactly the rows) it leaves to libspng, which then reads the file, or
// tells what is wrong with it, as it always has.
//
// The ancillary chunks are skipped unread, whatever they hold. libspng
// does the same with one it finds malformed (a wrong length, a value out
// of range, a broken text or profile stream, one out of its place or
// repeated: it drops the chunk and reads the image), and applies none of
// them to our pixels (no gamma, profile or transparency); it only refuses
// a file whose text, profile or Exif exceed its limits of 64 MiB (a
// compressed text or profile that inflates past them), which this path
// reads, as not one of them is needed for the picture.
enum class Fast : uint8_t { Done, Declined, NoMemory };

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// A chunk at `at`: its data's length and type, once its length, its bytes
// and its CRC have been found good.
struct Chunk {
    std::size_t length = 0;
    const uint8_t* type = nullptr;
    const uint8_t* data = nullptr;
};

bool chunk_at(const uint8_t* file, std::size_t size, std::size_t at, Chunk* c) {
    if (size - at < 12) return false;
    const uint32_t n = be32(file + at);
    if (n > 0x7FFFFFFFu || size - at - 12 < n) return false;
    c->length = n;
    c->type = file + at + 4;
    c->data = file + at + 8;
    return crc32_update(0, c->type, std::size_t(n) + 4) == be32(c->data + n);
}

bool chunk_is(const Chunk& c, const char* type) {
    return std::memcmp(c.type, type, 4) == 0;
}

bool letter(uint8_t b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// An ancillary chunk: a type of four letters, the first one lower case.
bool ancillary(const Chunk& c) {
    return letter(c.type[0]) && letter(c.type[1]) && letter(c.type[2]) && letter(c.type[3]) &&
           (c.type[0] & 0x20) != 0;
}

std::atomic<std::size_t> fast_reads{0};

Fast fast_decode(const uint8_t* file, std::size_t size, DecodedImage* out, ImageInfo* info) {
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file == nullptr || size < 8 || std::memcmp(file, kPng, 8) != 0) return Fast::Declined;
    Chunk c;
    std::size_t at = 8;
    if (!chunk_at(file, size, at, &c) || !chunk_is(c, "IHDR") || c.length != 13) return Fast::Declined;
    const uint32_t width = be32(c.data), height = be32(c.data + 4);
    const int depth = c.data[8], type = c.data[9];
    if (image_size_acceptable(width, height) != kOk || depth != 8 || c.data[10] != 0 || c.data[11] != 0 ||
        c.data[12] != 0)
        return Fast::Declined;
    const int samples = type == 0 ? 1 : type == 4 ? 2 : type == 2 ? 3 : type == 6 ? 4 : 0;
    if (samples == 0) return Fast::Declined;
    at += 25;

    // The chunks up to the end chunk, nothing after it: the data chunks
    // one after another, ancillary chunks anywhere else. A colour image may
    // carry a suggested palette before its data; libspng wants it of 1 to
    // 256 entries and before any background, transparency or histogram
    // chunk, and takes it once, so only such a one is skipped here.
    enum { Before, InData, After } data = Before;
    bool palette = false, palette_too_late = false;
    const uint8_t* stream = nullptr;
    std::size_t stream_bytes = 0, idat_count = 0, idat_first = 0;
    for (;;) {
        const std::size_t chunk_start = at;
        if (!chunk_at(file, size, at, &c)) return Fast::Declined;
        at += 12 + c.length;
        if (chunk_is(c, "IEND")) break;
        if (chunk_is(c, "IDAT")) {
            if (data == After || c.length == 0) return Fast::Declined;
            if (idat_count++ == 0) {
                stream = c.data;
                idat_first = chunk_start;
            }
            stream_bytes += c.length;
            data = InData;
            continue;
        }
        if (data == InData) data = After;
        if (ancillary(c)) {
            if (chunk_is(c, "bKGD") || chunk_is(c, "tRNS") || chunk_is(c, "hIST")) palette_too_late = true;
            continue;
        }
        if (chunk_is(c, "PLTE") && samples >= 3 && data == Before && !palette && !palette_too_late &&
            c.length % 3 == 0 && c.length >= 3 && c.length <= 768) {
            palette = true;
            continue;
        }
        return Fast::Declined;
    }
    if (idat_count == 0 || c.length != 0 || at != size) return Fast::Declined;
    // A zlib stream of deflate, a window of at most 32 KiB, no preset
    // dictionary. libpng declares a smaller window when the rows take less
    // (ImageMagick's and browsers' small files); zlib, under libspng, as
    // libdeflate here, then still takes any distance back into the bytes
    // inflated so far, up to 32 KiB, so both read such a stream alike.
    if (stream_bytes < 2 || (stream[0] & 0x0F) != 8 || (stream[0] >> 4) > 7 || (stream[1] & 0x20) != 0 ||
        (unsigned(stream[0]) << 8 | stream[1]) % 31 != 0)
        return Fast::Declined;

    // Several data chunks: their bytes side by side first.
    WorkArray<uint8_t> joined(idat_count > 1 ? stream_bytes : 1);
    if (!joined) return Fast::NoMemory;
    if (idat_count > 1) {
        std::size_t fill = 0;
        for (std::size_t p = idat_first; fill < stream_bytes;) {
            const std::size_t n = be32(file + p);
            std::memcpy(joined.get() + fill, file + p + 8, n);
            fill += n;
            p += 12 + n;
        }
        stream = joined.get();
    }

    const std::size_t row_bytes = std::size_t(width) * std::size_t(samples), line = row_bytes + 1;
    const std::size_t rows_bytes = std::size_t(height) * line;
    uint8_t* pixels = work_array<uint8_t>(rows_bytes);
    WorkArray<uint8_t> zero(row_bytes);
    if (pixels == nullptr || !zero) {
        work_free(pixels);
        return Fast::NoMemory;
    }
    if (work_memory_refused()) {
        work_free(pixels);
        return Fast::NoMemory;
    }
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    if (d == nullptr) {
        work_memory_failed();
        work_free(pixels);
        return Fast::NoMemory;
    }
    // Exactly the rows' bytes, the whole stream used, its Adler-32 right.
    std::size_t used = 0;
    const libdeflate_result r =
        libdeflate_zlib_decompress_ex(d, stream, stream_bytes, pixels, rows_bytes, &used, nullptr);
    libdeflate_free_decompressor(d);
    bool good = r == LIBDEFLATE_SUCCESS && used == stream_bytes;
    for (std::size_t i = 0; good && i < height; ++i) good = pixels[i * line] <= 4;
    if (!good) {
        work_free(pixels);
        return Fast::Declined;
    }
    // Row i's bytes move to i * row_bytes as they are restored: always at or
    // before where they were, and after the row above.
    std::memset(zero.get(), 0, row_bytes);
    const uint8_t* up = zero.get();
    for (std::size_t i = 0; i < height; ++i) {
        uint8_t* restored = pixels + i * row_bytes;
        png_unfilter_row(pixels[i * line], pixels + i * line + 1, up, row_bytes, samples, restored);
        up = restored;
    }
    info->width = int32_t(width);
    info->height = int32_t(height);
    info->channels = samples <= 2 ? 1 : 3;
    *out = interleaved_image(pixels, int32_t(width), int32_t(height), info->channels, std::size_t(samples));
    fast_reads.fetch_add(1, std::memory_order_relaxed);
    return Fast::Done;
}

}  // namespace

std::size_t png_fast_path_reads() {
    return fast_reads.load(std::memory_order_relaxed);
}

int16_t png_info(const uint8_t* data, std::size_t size, ImageInfo* info) {
    Context c(0);
    Header h;
    return read_header(c.ctx, data, size, &h, info);
}

int16_t png_decode(const uint8_t* data, std::size_t size, DecodedImage* out, ImageInfo* info) {
    *out = DecodedImage{};
    switch (fast_decode(data, size, out, info)) {
        case Fast::Done:
            return kOk;
        case Fast::NoMemory:
            return kNoWorkMemory;
        case Fast::Declined:
            break;
    }
    // The chunks' CRCs are checked, so the compressed stream's own checksum
    // (Adler-32) adds nothing but time.
    Context c(SPNG_CTX_IGNORE_ADLER32);
    Header h;
    if (int16_t s = read_header(c.ctx, data, size, &h, info)) return s;
    const spng_ihdr& ihdr = h.ihdr;
    const int type = ihdr.color_type;
    // Grey of up to 8 bits is spread over 0..255 by libspng, a palette
    // expanded; everything else is taken as stored and narrowed here.
    int format = SPNG_FMT_PNG;
    int samples = stored_samples(type);
    if (type == SPNG_COLOR_TYPE_GRAYSCALE && ihdr.bit_depth <= 8) {
        format = SPNG_FMT_G8;
        samples = 1;
    } else if (type == SPNG_COLOR_TYPE_INDEXED) {
        format = SPNG_FMT_RGB8;
        samples = 3;
    }
    std::size_t bytes = 0;
    int e = spng_decoded_image_size(c.ctx, format, &bytes);
    if (e != 0) return library_status(e, info);
    uint8_t* pixels = work_array<uint8_t>(bytes);
    if (pixels == nullptr) return kNoWorkMemory;
    e = spng_decode_image(c.ctx, pixels, bytes, format, 0);
    // The chunks after the pixels too, up to the end chunk: a damaged
    // checksum of the last data chunk, or a file cut short, shows there.
    if (e == 0) e = spng_decode_chunks(c.ctx);
    if (e != 0) {
        work_free(pixels);
        return library_status(e, info);
    }
    const std::size_t w = ihdr.width, hgt = ihdr.height;
    if (ihdr.bit_depth == 16) {
        // Host-order 16-bit samples, narrowed in place (each 8-bit sample
        // lands at or before the bytes it came from).
        const uint16_t* in = reinterpret_cast<const uint16_t*>(pixels);
        const std::size_t n = w * hgt * std::size_t(samples);
        for (std::size_t i = 0; i < n; ++i) pixels[i] = sample_16_to_8(in[i]);
    }
    *out = interleaved_image(pixels, int32_t(w), int32_t(hgt), h.grey ? 1 : 3, std::size_t(samples));
    return kOk;
}

// ---- Writing

namespace {

// Data bytes of an IDAT chunk at most: readers need not hold a whole chunk,
// and 12 bytes of length, type and CRC every 64 KiB are nothing.
constexpr std::size_t kIdatBytes = std::size_t(1) << 16;
// Filtered bytes of a deflate block (whole rows, at least one): a code of
// its own every 256 KiB follows a picture's changes at a cost of some 60
// bytes of code lengths each, and the block stays in the processor's cache
// between filtering, counting and coding.
constexpr std::size_t kBlockBytes = std::size_t(1) << 18;

// The filter of every row: Paeth. All five filters take about the same
// time here (filtering is a tenth of it; counting and coding the bytes,
// most of the rest, cost the same whatever the bytes), so the size
// decides: of seven photographs, Paeth's files were the smallest of six,
// 4 to 29 per cent smaller than Up's, and 1 per cent behind Average's on
// the seventh (None: half again as large as any).
constexpr PngFilter kPngFilter = PngFilter::Paeth;

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kNoChunk = SIZE_MAX;

void put_be32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// The file being written, in one block of work memory large enough for it.
struct PngOut {
    uint8_t* base;
    std::size_t size = 0;
    std::size_t idat = kNoChunk;  // where the open IDAT chunk starts
};

// A chunk from its type and data: length, type, data, CRC of type and data.
void put_chunk(PngOut& o, const char* type, const uint8_t* data, uint32_t n) {
    uint8_t* p = o.base + o.size;
    put_be32(p, n);
    std::memcpy(p + 4, type, 4);
    if (n > 0) std::memcpy(p + 8, data, n);
    put_be32(p + 8 + n, crc32_update(0, p + 4, std::size_t(n) + 4));
    o.size += 12 + std::size_t(n);
}

void close_idat(PngOut& o) {
    if (o.idat == kNoChunk) return;
    const std::size_t n = o.size - o.idat - 8;
    put_be32(o.base + o.idat, uint32_t(n));
    put_be32(o.base + o.size, crc32_update(0, o.base + o.idat + 4, n + 4));
    o.size += 4;
    o.idat = kNoChunk;
}

// Bytes of the compressed stream, into IDAT chunks of kIdatBytes each
// (the last one shorter).
void put_idat(PngOut& o, const uint8_t* p, std::size_t n) {
    while (n > 0) {
        if (o.idat == kNoChunk) {
            o.idat = o.size;
            std::memcpy(o.base + o.size + 4, "IDAT", 4);
            o.size += 8;
        }
        const std::size_t take = std::min(n, kIdatBytes - (o.size - o.idat - 8));
        std::memcpy(o.base + o.size, p, take);
        o.size += take;
        p += take;
        n -= take;
        if (o.size - o.idat - 8 == kIdatBytes) close_idat(o);
    }
}

}  // namespace

int16_t png_encode_filtered(uint8_t** first, uint8_t** second, uint8_t** third, int16_t rows, int16_t cols,
                            PngFilter filter, ImageBytes* out) {
    *out = ImageBytes{};
    bool colour = false;
    if (int16_t s = planes_checked(first, second, third, rows, cols, &colour)) return s;
    const int bpp = colour ? 3 : 1;
    const std::size_t row_bytes = std::size_t(cols) * std::size_t(bpp), line = row_bytes + 1;
    const std::size_t data_bytes = std::size_t(rows) * line;
    const std::size_t block_room = std::max(kBlockBytes, line);
    // A block ends only when the next row does not fit, so two blocks in a
    // row hold more than block_room bytes: at most 2 * data / room + 1.
    const std::size_t blocks = 2 * (data_bytes / block_room) + 1;
    const std::size_t stream_bound = 2 + data_bytes + 5 * (data_bytes / 65535 + blocks) + blocks + 5;
    const std::size_t file_bound =
        sizeof kSignature + 25 + 12 * (stream_bound / kIdatBytes + 1) + stream_bound + 12;
    const std::size_t stage_room = zlib_block_bound(block_room) + kZlibStartBytes + kZlibFinishBytes;

    WorkArray<uint8_t> block(block_room), stage(stage_room), zero(row_bytes), raw(colour ? 2 * row_bytes : 1);
    if (!block || !stage || !zero || !raw) return kNoWorkMemory;
    PngOut o{work_array<uint8_t>(file_bound)};
    if (o.base == nullptr) return kNoWorkMemory;
    std::memset(zero.get(), 0, row_bytes);

    std::memcpy(o.base, kSignature, sizeof kSignature);
    o.size = sizeof kSignature;
    uint8_t ihdr[13];
    put_be32(ihdr, uint32_t(cols));
    put_be32(ihdr + 4, uint32_t(rows));
    ihdr[8] = 8;                         // bits a sample
    ihdr[9] = colour ? 2 : 0;            // RGB or grey
    ihdr[10] = ihdr[11] = ihdr[12] = 0;  // deflate, adaptive filtering, not interlaced
    put_chunk(o, "IHDR", ihdr, sizeof ihdr);

    ZlibStream z;
    put_idat(o, stage.get(), std::size_t(zlib_start(&z, stage.get()) - stage.get()));
    std::size_t fill = 0;
    const uint8_t* above = zero.get();
    for (int r = 0; r < rows; ++r) {
        const uint8_t* row = first[r];
        if (colour) {
            uint8_t* joined = raw.get() + (r & 1) * row_bytes;
            image_interleave_row(first, second, third, r, cols, joined);
            row = joined;
        }
        if (fill + line > block_room) {
            put_idat(o, stage.get(),
                     std::size_t(zlib_block(&z, block.get(), fill, false, stage.get()) - stage.get()));
            fill = 0;
        }
        png_filter_row(filter, row, above, row_bytes, bpp, block.get() + fill);
        fill += line;
        above = row;
    }
    uint8_t* end = zlib_block(&z, block.get(), fill, true, stage.get());
    end = zlib_finish(&z, end);
    put_idat(o, stage.get(), std::size_t(end - stage.get()));
    close_idat(o);
    put_chunk(o, "IEND", nullptr, 0);
    out->data = o.base;
    out->size = o.size;
    return kOk;
}

int16_t png_encode(uint8_t** first, uint8_t** second, uint8_t** third, int16_t rows, int16_t cols,
                   ImageBytes* out) {
    return png_encode_filtered(first, second, third, rows, cols, kPngFilter, out);
}
