// PNG files through libspng (see png.h).
#include "io/png.h"

#include <spng.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>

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

}  // namespace

int16_t png_info(const uint8_t* data, std::size_t size, ImageInfo* info) {
    Context c(0);
    Header h;
    return read_header(c.ctx, data, size, &h, info);
}

int16_t png_decode(const uint8_t* data, std::size_t size, DecodedImage* out, ImageInfo* info) {
    *out = DecodedImage{};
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

int16_t png_encode(uint8_t** first, uint8_t** second, uint8_t** third, int16_t rows, int16_t cols,
                   ImageBytes* out) {
    *out = ImageBytes{};
    bool colour = false;
    if (int16_t s = planes_checked(first, second, third, rows, cols, &colour)) return s;
    Context c(SPNG_CTX_ENCODER);
    if (c.ctx == nullptr) return kNoWorkMemory;
    const std::size_t row_bytes = std::size_t(cols) * (colour ? 3 : 1);
    WorkArray<uint8_t> row(colour ? row_bytes : 1);
    if (!row) return kNoWorkMemory;
    ImageInfo info;
    spng_ihdr ihdr{};
    ihdr.width = uint32_t(cols);
    ihdr.height = uint32_t(rows);
    ihdr.bit_depth = 8;
    ihdr.color_type = colour ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_GRAYSCALE;
    int e = spng_set_option(c.ctx, SPNG_ENCODE_TO_BUFFER, 1);
    if (e == 0) e = spng_set_option(c.ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP);
    if (e == 0) e = spng_set_option(c.ctx, SPNG_IMG_COMPRESSION_LEVEL, 1);
    if (e == 0) e = spng_set_option(c.ctx, SPNG_IMG_COMPRESSION_STRATEGY, Z_HUFFMAN_ONLY);
    if (e == 0) e = spng_set_ihdr(c.ctx, &ihdr);
    if (e == 0)
        e = spng_encode_image(c.ctx, nullptr, 0, SPNG_FMT_PNG,
                              SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    for (int r = 0; r < rows && e == 0; ++r) {
        const uint8_t* src = first[r];
        if (colour) {
            image_interleave_row(first, second, third, r, cols, row.get());
            src = row.get();
        }
        e = spng_encode_row(c.ctx, src, row_bytes);
        if (e == SPNG_EOI && r == rows - 1) e = 0;
    }
    if (e != 0) return library_status(e, &info);
    std::size_t size = 0;
    void* png = spng_get_png_buffer(c.ctx, &size, &e);
    if (png == nullptr) return library_status(e != 0 ? e : SPNG_EMEM, &info);
    out->data = static_cast<uint8_t*>(png);
    out->size = size;
    return kOk;
}
