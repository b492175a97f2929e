// Uncompressed true-colour TGA files (see tga.h).
#include "io/tga.h"

#include <cstdio>
#include <cstring>

#include "io/written.h"
#include "ops/work_memory.h"

namespace {

constexpr int kHeaderBytes = 18;

bool depth_supported(int bits) {
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Built from single bytes, so neither the alignment of p nor the byte order of the processor
// matters.
unsigned le16(const unsigned char* p) {
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}

// Stores the pixels of one file row into row r of the planes. Red goes
// first and blue last, so one matrix passed as all three planes ends up
// holding blue.
void unpack_row(const unsigned char* in, int bits, long pixels, uint8_t** p1, uint8_t** p2, uint8_t** p3,
                int r, int dc) {
    for (long j = 0; j < pixels; ++j) {
        const long c = dc + j;
        switch (bits) {
            case 8:
                // The other two planes are not touched at this depth; tga_decode relies on that
                // when it has only one plane.
                p1[r][c] = in[j];
                break;
            case 16: {
                const unsigned lo = in[2 * j], hi = in[2 * j + 1];
                // Bytes 0x86 0x65 give red 25, green (1 << 3) | 4 = 12 and blue 6, stored as 200,
                // 96 and 48. The mask 31 drops the top bit of the word.
                p1[r][c] = uint8_t(((hi >> 2) & 31) << 3);
                p2[r][c] = uint8_t((((hi & 3) << 3) | (lo >> 5)) << 3);
                p3[r][c] = uint8_t((lo & 31) << 3);
                break;
            }
            default: {
                const unsigned char* px = in + j * (bits / 8);
                p1[r][c] = px[2];
                p2[r][c] = px[1];
                p3[r][c] = px[0];
                break;
            }
        }
    }
}

// Packs columns c0 to c1 - 1 of row r; out must have room for (c1 - c0) * (bits / 8) bytes. At 8
// bits only the first plane is read.
void pack_row(unsigned char* out, int bits, uint8_t** p1, uint8_t** p2, uint8_t** p3, int r, int c0, int c1) {
    for (int c = c0; c < c1; ++c) {
        const unsigned R = p1[r][c];
        switch (bits) {
            case 8:
                *out++ = uint8_t(R);
                break;
            case 16: {
                // Green straddles the two bytes: of its five bits the low three go to the top of
                // the first byte and the high two to the bottom of the second. G = 100 is 12 in
                // five bits, so 4 << 5 and 1.
                const unsigned G = p2[r][c], B = p3[r][c];
                *out++ = uint8_t((((G >> 3) & 7) << 5) | (B >> 3));
                *out++ = uint8_t(((R >> 3) << 2) | (G >> 6));
                break;
            }
            default:
                *out++ = p3[r][c];
                *out++ = p2[r][c];
                *out++ = uint8_t(R);
                if (bits == 32) *out++ = 255;
                break;
        }
    }
}

}  // namespace

int16_t tga_read(const char* name, uint8_t** first, uint8_t** second, uint8_t** third, int16_t dr, int16_t dc,
                 int16_t row_limit, int16_t col_limit, int32_t* height, int32_t* width) {
    unsigned char* header = work_array<unsigned char>(kHeaderBytes);
    if (!header) return kNoWorkMemory;
    // Releases what is held and passes the status through. The successful end of the function
    // leaves through it too, with kOk; the row buffer is not covered and has to be freed before.
    auto fail = [&](int16_t status, FILE* f) {
        work_free(header);
        if (f) std::fclose(f);
        return status;
    };
    if (!first || !second || !third) return fail(kNullMatrix, nullptr);
    if (row_limit < 0 || col_limit < 0 || dr < 0 || dc < 0) return fail(kBadRegion, nullptr);
    FILE* f = name ? std::fopen(name, "rb") : nullptr;
    if (!f) return fail(kCannotOpenFile, nullptr);

    // Reached only once the file is open: a refused argument or a file that cannot be opened
    // leaves both values as the caller had them.
    if (height) *height = 0;
    if (width) *width = 0;
    if (std::fread(header, 1, kHeaderBytes, f) != kHeaderBytes) return fail(kTgaShort, f);
    const int type = header[2];
    const long w = long(le16(header + 12));
    const long h = long(le16(header + 14));
    const int bits = header[16];
    if (height) *height = int32_t(h);
    if (width) *width = int32_t(w);
    if (type != 2) return fail(kTgaNotSupported, f);
    // The sums are taken in long, so int16_t offsets cannot wrap. Offset 217 with 40 columns makes
    // 257 and is refused at a limit of 256.
    if (dc + w > col_limit || dr + h > row_limit) return fail(kBlockOutsideFrame, f);
    if (!depth_supported(bits)) return fail(kTgaNotSupported, f);

    // The pixels start after the identification field and the colour map,
    // whose sizes the header gives.
    long skip = header[0];
    // Map entries take whole bytes: 3 entries of 15 bits are 3 * ((15 + 7) / 8) = 6 bytes.
    if (header[1] != 0) skip += long(le16(header + 5)) * ((header[7] + 7) / 8);
    const int bpp = bits / 8;
    // A file that ends before its last pixel is refused before any is read
    // (a pipe, which has no size, is read as far as it goes).
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long size = std::ftell(f);
        // An 8-bit file of 2 x 3 pixels without extra fields needs 18 + 0 + 6 = 24 bytes, so one
        // of 21 is refused here, before a plane is written.
        if (size >= 0 && size < kHeaderBytes + skip + h * w * bpp) return fail(kTgaShort, f);
    }
    if (std::fseek(f, kHeaderBytes + skip, SEEK_SET) != 0) return fail(kTgaShort, f);

    // The extra byte keeps the request above zero when the width is 0.
    unsigned char* row = work_array<unsigned char>(std::size_t(w) * bpp + 1);
    if (!row) return fail(kNoWorkMemory, f);
    // Bit 5 of the image descriptor: the first row of the file is the top
    // of the image; otherwise its bottom.
    const bool top_first = (header[17] & 0x20) != 0;
    // k runs from h down to 1. With h = 3 and dr = 0 the file's rows land in rows 2, 1, 0, or in
    // 0, 1, 2 when the top comes first.
    for (long k = h; k >= 1; --k) {
        const std::size_t got = std::fread(row, 1, std::size_t(w) * bpp, f);
        const long r = top_first ? dr + (h - k) : dr + k - 1;
        unpack_row(row, bits, long(got) / bpp, first, second, third, int(r), dc);
        if (got < std::size_t(w) * bpp) break;
    }
    work_free(row);
    return fail(kOk, f);
}

// Writes rows r0 to r1 - 1 and columns c0 to c1 - 1. The depth and the region are checked before
// the file is opened, so a refused call neither creates nor truncates it.
int16_t tga_write(uint8_t** first, uint8_t** second, uint8_t** third, const char* name, int16_t r0,
                  int16_t c0, int16_t r1, int16_t c1, int16_t bits) {
    if (!depth_supported(bits)) return kValueOutsideSet;
    unsigned char* header = work_array<unsigned char>(kHeaderBytes);
    if (!header) return kNoWorkMemory;
    // The fields not set below must read as zero: they announce no identification field and no
    // colour map, and the pixels follow the header directly.
    std::memset(header, 0, kHeaderBytes);
    auto fail = [&](int16_t status, FILE* f) {
        work_free(header);
        if (f) std::fclose(f);
        return status;
    };
    if (!first || !second || !third) return fail(kNullMatrix, nullptr);
    if (r0 < 0 || c0 < 0 || r1 < r0 || c1 < c0) return fail(kBadRegion, nullptr);
    FILE* f = name ? std::fopen(name, "wb") : nullptr;
    if (!f) return fail(kCannotOpenFile, nullptr);

    const unsigned w = unsigned(c1 - c0), h = unsigned(r1 - r0);
    header[2] = 2;
    header[12] = uint8_t(w & 255);
    header[13] = uint8_t(w >> 8);
    header[14] = uint8_t(h & 255);
    header[15] = uint8_t(h >> 8);
    header[16] = uint8_t(bits);
    header[17] = 8;
    std::fwrite(header, 1, kHeaderBytes, f);

    const std::size_t row_bytes = std::size_t(w) * (bits / 8);
    unsigned char* row = work_array<unsigned char>(row_bytes + 1);
    if (!row) return fail(kNoWorkMemory, f);
    // Bottom row first, in step with bit 5 being clear in the descriptor above; change one and the
    // other must follow. With no columns row_bytes is 0, fwrite returns 0, and the header stands
    // alone.
    for (int r = r1 - 1; r >= r0; --r) {
        pack_row(row, bits, first, second, third, r, c0, c1);
        if (std::fwrite(row, 1, row_bytes, f) != row_bytes) break;
    }
    work_free(row);
    work_free(header);
    // The header is freed by hand because this exit does not go through fail: the status is the
    // one close_written gives.
    return close_written(f);
}

namespace {

struct MemoryHeader {
    long width = 0, height = 0, skip = 0;
    int bits = 0;
    bool top_first = false;
};

// Fills h and info from the header alone; the pixels are not checked for. The size goes into info
// before the type is judged, so a refusal for type or depth still reports it.
int16_t memory_header(const uint8_t* data, std::size_t size, MemoryHeader* h, ImageInfo* info) {
    if (data == nullptr || size < std::size_t(kHeaderBytes)) {
        image_reason(info, size == 0 ? "the file is empty" : "the file is shorter than a TGA header");
        return kImageDamaged;
    }
    h->width = long(le16(data + 12));
    h->height = long(le16(data + 14));
    h->bits = data[16];
    h->top_first = (data[17] & 0x20) != 0;
    h->skip = data[0];
    if (data[1] != 0) h->skip += long(le16(data + 5)) * ((data[7] + 7) / 8);
    info->width = int32_t(h->width);
    info->height = int32_t(h->height);
    if (data[2] != 2 || !depth_supported(h->bits)) {
        image_reason(info,
                     "only uncompressed true-colour files (image type 2) of 8, 16, 24 or 32 bits per pixel "
                     "are read");
        return kImageNotSupported;
    }
    if (int16_t s = image_size_acceptable(h->width, h->height)) return s;
    info->channels = h->bits == 8 ? 1 : 3;
    return kOk;
}

}  // namespace

int16_t tga_info(const uint8_t* data, std::size_t size, ImageInfo* info) {
    MemoryHeader h;
    return memory_header(data, size, &h, info);
}

// Resets out first and fills it only at the end, so a failed call leaves it in its default state.
// On success the pixel buffer is not freed here but handed over in out->pixels.
int16_t tga_decode(const uint8_t* data, std::size_t size, DecodedImage* out, ImageInfo* info) {
    *out = DecodedImage{};
    MemoryHeader h;
    if (int16_t s = memory_header(data, size, &h, info)) return s;
    const std::size_t bpp = std::size_t(h.bits / 8), w = std::size_t(h.width), n = std::size_t(h.height);
    // Tested before anything is allocated, so a short file announcing a huge picture costs no
    // memory, and the loop below stays inside data.
    if (size < std::size_t(kHeaderBytes + h.skip) + w * n * bpp) {
        image_reason(info, "the file ends before its %ld rows of %ld pixels do", h.height, h.width);
        return kImageDamaged;
    }
    const std::size_t planes = info->channels == 1 ? 1 : 3;
    uint8_t* pixels = work_array<uint8_t>(w * n * planes);
    WorkArray<uint8_t*> rows(n * planes);
    if (pixels == nullptr || !rows) {
        // When only the row table failed, pixels is already held and would leak.
        work_free(pixels);
        return kNoWorkMemory;
    }
    // Row pointers into the planes, so that the file reader's rows fit.
    for (std::size_t p = 0; p < planes; ++p)
        for (std::size_t r = 0; r < n; ++r) rows[p * n + r] = pixels + p * w * n + r * w;
    uint8_t** p1 = rows.get();
    // A grey image has just n row pointers, so the second and third planes must not point past
    // them; they repeat the first.
    uint8_t** p2 = planes == 3 ? rows.get() + n : p1;
    uint8_t** p3 = planes == 3 ? rows.get() + 2 * n : p1;
    const uint8_t* in = data + kHeaderBytes + h.skip;
    for (std::size_t k = 0; k < n; ++k, in += w * bpp) {
        // For a bottom-up file of n = 3 rows, k = 0, 1, 2 goes to rows 2, 1, 0.
        const std::size_t r = h.top_first ? k : n - 1 - k;
        unpack_row(in, h.bits, long(w), p1, p2, p3, int(r), 0);
    }
    out->pixels = pixels;
    out->width = int32_t(w);
    out->height = int32_t(n);
    out->channels = int16_t(planes);
    // The planes lie one after another: the sample of plane p, row r, column c is at p *
    // plane_step + r * row_step + c.
    out->pixel_step = 1;
    out->row_step = w;
    out->plane_step = w * n;
    return kOk;
}
