// PGM and PPM files (see pnm.h).
#include "io/pnm.h"

#include <cstdio>
#include <cstring>

#include "ops/work_memory.h"

namespace {

// The same six characters as isspace in the C locale, whatever locale is set.
bool is_blank(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The unread bytes, from p up to but not including end. It points into the caller's buffer and
// owns nothing.
struct Cursor {
    const uint8_t* p;
    const uint8_t* end;
    bool at_end() const { return p >= end; }
};

// Past white space and comments ("#" to the end of the line).
void skip_blanks(Cursor& c) {
    // A comment is left at its line end, which the next pass takes as white space, so runs of
    // comments and blank lines go in one call.
    while (c.p < c.end) {
        if (is_blank(*c.p)) {
            ++c.p;
        } else if (*c.p == '#') {
            while (c.p < c.end && *c.p != '\n' && *c.p != '\r') ++c.p;
        } else {
            break;
        }
    }
}

// End means nothing but white space and comments was left. NotNumber covers a sign, a letter or
// digits run together with other characters, such as "12x".
enum class Number { Read, End, NotNumber };

// A decimal number after white space and comments, held at kMax when it is
// larger (so that a huge width is told as too large, not as wrapped).
constexpr int64_t kMax = int64_t(1) << 40;
// Writes *value only when it returns Read, and then leaves the cursor on the byte right after the
// last digit, which read_header needs to find the raster.
Number read_number(Cursor& c, int64_t* value) {
    skip_blanks(c);
    if (c.at_end()) return Number::End;
    if (*c.p < '0' || *c.p > '9') return Number::NotNumber;
    int64_t v = 0;
    while (c.p < c.end && *c.p >= '0' && *c.p <= '9') {
        v = v * 10 + (*c.p - '0');
        // Holding v at each digit keeps the next v * 10 + 9 near 1.1e13, well inside int64_t,
        // however many digits follow.
        if (v > kMax) v = kMax;
        ++c.p;
    }
    // A number runs up to white space, a comment or the end of the file.
    if (c.p < c.end && !is_blank(*c.p) && *c.p != '#') return Number::NotNumber;
    *value = v;
    return Number::Read;
}

// The sizes are 64-bit so that a number held at kMax still fits. raster points into the file's
// bytes, which must outlive the header.
struct Header {
    bool plain = false;
    int channels = 0;
    int64_t width = 0, height = 0, maxval = 0;
    const uint8_t* raster = nullptr;  // the first sample
};

int16_t read_header(const uint8_t* data, std::size_t size, Header* h, ImageInfo* info) {
    if (data == nullptr || size == 0) {
        image_reason(info, "the file is empty");
        return kImageDamaged;
    }
    // P1 and P4 pass here so that they can be refused further down as a known but unsupported
    // kind, with their size filled in.
    if (size < 2 || data[0] != 'P' || data[1] < '1' || data[1] > '6') {
        image_reason(info, "it does not start with the magic number of a PGM or PPM file (P2, P3, P5 or P6)");
        return kImageDamaged;
    }
    const char kind = char(data[1]);
    Cursor c{data + 2, data + size};
    // Without this, "P512 8" would be read as a P5 file of width 12.
    if (c.at_end() || (!is_blank(*c.p) && *c.p != '#')) {
        image_reason(info, "its magic number is not followed by white space");
        return kImageDamaged;
    }
    const char* names[3] = {"width", "height", "maxval"};
    int64_t* fields[3] = {&h->width, &h->height, &h->maxval};
    // Bitmap headers have no maxval; reading a third number would take it from their pixels.
    const int n_fields = kind == '1' || kind == '4' ? 2 : 3;
    for (int i = 0; i < n_fields; ++i) {
        const Number n = read_number(c, fields[i]);
        if (n == Number::End) {
            image_reason(info, "the file ends in its header, before its %s", names[i]);
            return kImageDamaged;
        }
        if (n == Number::NotNumber) {
            image_reason(info, "its %s is not a number", names[i]);
            return kImageDamaged;
        }
    }
    // Set before the checks below, so a refused file still reports its size, held at INT32_MAX.
    info->width = int32_t(h->width > INT32_MAX ? INT32_MAX : h->width);
    info->height = int32_t(h->height > INT32_MAX ? INT32_MAX : h->height);
    // Must come before the maxval check, since maxval is still 0 for these kinds.
    if (kind == '1' || kind == '4') {
        image_reason(info, "it is a PBM (bitmap) file; only PGM and PPM files are read");
        return kImageNotSupported;
    }
    if (h->maxval < 1 || h->maxval > 65535) {
        image_reason(info, "its maxval is %lld; it must be 1 to 65535", static_cast<long long>(h->maxval));
        return kImageDamaged;
    }
    if (int16_t s = image_size_acceptable(h->width, h->height)) return s;
    // One white-space character ends the header.
    if (c.at_end()) {
        image_reason(info, "the file ends after its header, before its first pixel");
        return kImageDamaged;
    }
    // Just one byte is skipped: in a raw file the next one is already a sample, even if its value
    // is that of a space. The raster may equal the end of the data; pnm_decode finds the samples
    // missing.
    h->raster = c.p + 1;
    h->plain = kind == '2' || kind == '3';
    h->channels = kind == '3' || kind == '6' ? 3 : 1;
    info->channels = int16_t(h->channels);
    return kOk;
}

}  // namespace

int16_t pnm_info(const uint8_t* data, std::size_t size, ImageInfo* info) {
    Header h;
    return read_header(data, size, &h, info);
}

int16_t pnm_decode(const uint8_t* data, std::size_t size, DecodedImage* out, ImageInfo* info) {
    *out = DecodedImage{};
    Header h;
    if (int16_t s = read_header(data, size, &h, info)) return s;
    // Multiplied only once read_header has had the size accepted by image_size_acceptable.
    const std::size_t samples = std::size_t(h.width) * std::size_t(h.height) * std::size_t(h.channels);
    const uint8_t* end = data + size;
    const std::size_t wide = h.maxval > 255 ? 2 : 1;
    // Dividing the bytes left, not multiplying samples, avoids overflow and drops an odd last
    // byte: 7 bytes at 2 per sample hold 3 samples. Plain files have no fixed sample length, so
    // their end is found while reading.
    if (!h.plain && std::size_t(end - h.raster) / wide < samples) {
        image_reason(info, "the file ends before its last pixel");
        return kImageDamaged;
    }
    // Every sample value's 8-bit value, v above maxval as maxval.
    const std::size_t levels = std::size_t(h.maxval) + 1;
    WorkArray<uint8_t> scale(levels);
    uint8_t* pixels = work_array<uint8_t>(samples);
    if (!scale || pixels == nullptr) {
        work_free(pixels);
        return kNoWorkMemory;
    }
    const uint32_t m = uint32_t(h.maxval);
    // Adding m / 2 rounds to nearest: with maxval 100, 50 gives (12750 + 50) / 100 = 128. At
    // maxval 65535 the sum stays below 2^24, so 32 bits are enough.
    for (uint32_t v = 0; v <= m; ++v) scale[v] = uint8_t((v * 255 + m / 2) / m);
    auto level = [&](uint32_t v) { return scale[v > m ? m : v]; };

    // With maxval 255 the table maps each value to itself, so the bytes can be copied as they are.
    if (!h.plain && wide == 1 && m == 255) {
        std::memcpy(pixels, h.raster, samples);
    } else if (!h.plain) {
        // Two-byte samples have the high byte first: 1, 2 is 258.
        const uint8_t* in = h.raster;
        if (wide == 1)
            for (std::size_t i = 0; i < samples; ++i) pixels[i] = level(in[i]);
        else
            for (std::size_t i = 0; i < samples; ++i)
                pixels[i] = level(uint32_t(in[2 * i]) << 8 | in[2 * i + 1]);
    } else {
        Cursor c{h.raster, end};
        for (std::size_t i = 0; i < samples; ++i) {
            int64_t v = 0;
            const Number n = read_number(c, &v);
            if (n != Number::Read) {
                work_free(pixels);
                if (n == Number::End)
                    image_reason(info, "the file ends before its last pixel");
                else
                    image_reason(info, "sample %zu is not a number", i + 1);
                return kImageDamaged;
            }
            // Compared as 64-bit before narrowing; a value held at kMax (2^40) would become 0 as
            // uint32_t.
            pixels[i] = level(v > m ? m : uint32_t(v));
        }
    }
    *out = interleaved_image(pixels, int32_t(h.width), int32_t(h.height), int16_t(h.channels),
                             std::size_t(h.channels));
    return kOk;
}

// Writes a raw file, P6 for colour and P5 for grey, with maxval 255, so pnm_decode can copy its
// samples back unscaled. *out stays empty unless the whole file was built.
int16_t pnm_encode(uint8_t** first, uint8_t** second, uint8_t** third, int16_t rows, int16_t cols,
                   ImageBytes* out) {
    *out = ImageBytes{};
    bool colour = false;
    if (int16_t s = planes_checked(first, second, third, rows, cols, &colour)) return s;
    // Two 16-bit sizes take at most 6 characters each, so the header always fits.
    char header[48];
    const int head =
        std::snprintf(header, sizeof header, "P%c\n%d %d\n255\n", colour ? '6' : '5', cols, rows);
    const std::size_t row_bytes = std::size_t(cols) * (colour ? 3 : 1);
    // For 640 by 480 in colour, the header is 15 bytes and a row 1920, so 921615 bytes in all.
    const std::size_t size = std::size_t(head) + row_bytes * std::size_t(rows);
    uint8_t* bytes = work_array<uint8_t>(size);
    if (bytes == nullptr) return kNoWorkMemory;
    std::memcpy(bytes, header, std::size_t(head));
    for (int r = 0; r < rows; ++r)
        image_interleave_row(first, second, third, r, cols, bytes + head + std::size_t(r) * row_bytes);
    out->data = bytes;
    out->size = size;
    return kOk;
}
