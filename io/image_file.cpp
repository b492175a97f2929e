// Images in the everyday formats: what the formats share (see image_file.h).
#include "io/image_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "io/jpeg.h"
#include "io/png.h"
#include "io/pnm.h"
#include "io/sample_rows.h"
#include "io/tga.h"
#include "io/tiff_lib.h"
#include "io/written.h"
#include "ops/work_memory.h"

void image_release(DecodedImage* image) {
    if (image == nullptr) return;
    work_free(image->pixels);
    *image = DecodedImage{};
}

void image_bytes_release(ImageBytes* bytes) {
    if (bytes == nullptr) return;
    work_free(bytes->data);
    *bytes = ImageBytes{};
}

// Describes rows without gaps between them: with width 5 and step 4 a row takes 20 bytes. A plane
// step of 1 puts a pixel's samples side by side. The pixels are not copied; the result holds the
// pointer it was given.
DecodedImage interleaved_image(uint8_t* pixels, int32_t width, int32_t height, int16_t channels,
                               std::size_t step) {
    DecodedImage img;
    img.pixels = pixels;
    img.width = width;
    img.height = height;
    img.channels = channels;
    img.pixel_step = step;
    img.row_step = std::size_t(width) * step;
    img.plane_step = 1;
    return img;
}

int16_t planes_checked(uint8_t** first, uint8_t** second, uint8_t** third, int16_t rows, int16_t cols,
                       bool* colour) {
    *colour = second != nullptr || third != nullptr;
    // Either first alone (grey) or all three (colour). Giving just one of second and third counts
    // as colour, so a half filled set is refused rather than taken as grey.
    if (first == nullptr || (*colour && (second == nullptr || third == nullptr))) return kNullMatrix;
    if (rows < 1 || cols < 1) return kBadRegion;
    return kOk;
}

void image_reason(ImageInfo* info, const char* format, ...) {
    if (info == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(info->reason, sizeof info->reason, format, args);
    va_end(args);
    // The messages end the sentence themselves.
    std::size_t n = std::strlen(info->reason);
    // Takes full stops, line breaks and spaces off the end, in whatever order they come; a text
    // made of these alone becomes empty.
    while (n > 0 && (info->reason[n - 1] == '.' || info->reason[n - 1] == '\n' || info->reason[n - 1] == ' '))
        info->reason[--n] = '\0';
}

// The 64-bit arguments let a reader check sizes from a header before narrowing them. A side below
// 1 gets the same status as one above kImageMaxSide.
int16_t image_size_acceptable(int64_t width, int64_t height) {
    if (width >= 1 && height >= 1 && width <= kImageMaxSide && height <= kImageMaxSide) return kOk;
    return kImageTooLarge;
}

namespace {

bool is_blank(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Low byte first: 0x2C, 0x01 gives 0x012C = 300.
unsigned le16(const uint8_t* p) {
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}

// A TGA header as TGA files have them: no colour map or one of type 1, an
// image type TGA defines, a depth TGA uses, a size, no interleaving.
bool plausible_tga(const uint8_t* h, std::size_t size) {
    if (size < 18) return false;
    const int map = h[1], type = h[2], bits = h[16];
    if (map > 1) return false;
    if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) return false;
    if (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32) return false;
    // Types 1 and 9 are the colour-mapped ones, so they need a map and the others must have none.
    if ((type == 1 || type == 9) != (map == 1)) return false;
    return le16(h + 12) > 0 && le16(h + 14) > 0 && (h[17] & 0xC0) == 0;
}

// Letters of name alone are folded, so ext has to be given in lower case: Photo.JPG matches .jpg.
// The length check keeps n - e from wrapping around.
bool ends_with(const char* name, const char* ext) {
    const std::size_t n = std::strlen(name), e = std::strlen(ext);
    if (n < e) return false;
    for (std::size_t i = 0; i < e; ++i) {
        char c = name[n - e + i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != ext[i]) return false;
    }
    return true;
}

}  // namespace

// Each test looks at size before reading bytes, so a short or empty head falls through to Unknown.
ImageFormat image_format_of(const uint8_t* head, std::size_t size) {
    if (head == nullptr) return ImageFormat::Unknown;
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size >= 8 && std::memcmp(head, kPng, 8) == 0) return ImageFormat::Png;
    if (size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return ImageFormat::Jpeg;
    if (size >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' && is_blank(head[2]))
        return ImageFormat::Pnm;
    if (size >= 4 && ((head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
                      (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42)))
        return ImageFormat::Tiff;
    // TGA has no signature at its start, so this guess from plausible header fields comes after
    // the formats that have one.
    if (plausible_tga(head, size)) return ImageFormat::Tga;
    return ImageFormat::Unknown;
}

ImageFormat image_format_for_name(const char* name) {
    if (name == nullptr) return ImageFormat::Unknown;
    if (ends_with(name, ".png")) return ImageFormat::Png;
    if (ends_with(name, ".jpg") || ends_with(name, ".jpeg")) return ImageFormat::Jpeg;
    if (ends_with(name, ".pgm") || ends_with(name, ".ppm") || ends_with(name, ".pnm"))
        return ImageFormat::Pnm;
    if (ends_with(name, ".tif") || ends_with(name, ".tiff")) return ImageFormat::Tiff;
    if (ends_with(name, ".tga")) return ImageFormat::Tga;
    return ImageFormat::Unknown;
}

int16_t image_file_load(const char* path, ImageBytes* out) {
    *out = ImageBytes{};
    FILE* f = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (f == nullptr) return kCannotOpenFile;
    struct stat st {};
    // A regular file is read in one go; anything else (a pipe) as far as it goes.
    std::size_t capacity = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) ? std::size_t(st.st_size) : 0;
    // The extra byte makes the first read of a regular file come up short, which ends the loop:
    // 1000 bytes go into 1001 without growing. Pipes and files of size 0 start at 65536.
    capacity = capacity > 0 ? capacity + 1 : 65536;
    uint8_t* data = work_array<uint8_t>(capacity);
    std::size_t size = 0;
    while (data != nullptr) {
        size += std::fread(data + size, 1, capacity - size, f);
        if (size < capacity) break;
        // The buffer is full, so more may follow: 65536 becomes 131072. If no memory is left, the
        // old block is still freed and the null pointer ends the loop.
        uint8_t* bigger = work_array<uint8_t>(capacity * 2);
        if (bigger != nullptr) std::memcpy(bigger, data, size);
        work_free(data);
        data = bigger;
        capacity *= 2;
    }
    const bool failed = std::ferror(f) != 0;
    // Saved because fclose and work_free may change errno before the caller sees it.
    const int error = errno;
    std::fclose(f);
    if (data == nullptr) return kNoWorkMemory;
    if (failed) {
        work_free(data);
        errno = error;  // a folder: EISDIR
        return kCannotOpenFile;
    }
    // The caller now owns the block and gives it back with image_bytes_release. An empty file is a
    // success with size 0.
    out->data = data;
    out->size = size;
    return kOk;
}

int16_t image_info(ImageFormat format, const uint8_t* data, std::size_t size, ImageInfo* info) {
    *info = ImageInfo{};
    // No default label, so compilers can warn when a format is added to the enum but not here.
    switch (format) {
        case ImageFormat::Png:
            return png_info(data, size, info);
        case ImageFormat::Jpeg:
            return jpeg_info(data, size, info);
        case ImageFormat::Pnm:
            return pnm_info(data, size, info);
        case ImageFormat::Tiff:
            return tiff_lib_info(data, size, info);
        case ImageFormat::Tga:
            return tga_info(data, size, info);
        case ImageFormat::Unknown:
            break;
    }
    return kImageUnknownFormat;
}

// Both results are reset first, so an image still held in out must be released before the call or
// its pixels are lost. Neither out nor info may be null.
int16_t image_decode(ImageFormat format, const uint8_t* data, std::size_t size, DecodedImage* out,
                     ImageInfo* info) {
    *out = DecodedImage{};
    *info = ImageInfo{};
    switch (format) {
        case ImageFormat::Png:
            return png_decode(data, size, out, info);
        case ImageFormat::Jpeg:
            return jpeg_decode(data, size, out, info);
        case ImageFormat::Pnm:
            return pnm_decode(data, size, out, info);
        case ImageFormat::Tiff:
            return tiff_lib_decode(data, size, out, info);
        case ImageFormat::Tga:
            return tga_decode(data, size, out, info);
        case ImageFormat::Unknown:
            break;
    }
    return kImageUnknownFormat;
}

namespace {

// The weights add up to 1000 and the 500 rounds to nearest: pure red 255 gives 76745 / 1000 = 76,
// and white stays 255, so the result fits a byte.
inline uint8_t luma(unsigned r, unsigned g, unsigned b) {
    return uint8_t((299 * r + 587 * g + 114 * b + 500) / 1000);
}

}  // namespace

int16_t image_copy_window(const DecodedImage& image, uint8_t** first, uint8_t** second, uint8_t** third,
                          int16_t rows, int16_t cols) {
    const bool colour_out = second != nullptr || third != nullptr;
    if (first == nullptr || (colour_out && (second == nullptr || third == nullptr))) return kNullMatrix;
    // Just the overlap of window and image is copied: with a 10 x 10 window and an image of 4 rows
    // and 6 columns, the cells beyond row 3 and column 5 keep their values.
    const int n_rows = rows < image.height ? rows : int(image.height);
    const int n_cols = cols < image.width ? cols : int(image.width);
    if (n_rows <= 0 || n_cols <= 0 || image.pixels == nullptr) return kOk;
    // Sample k of pixel j lies at row + k * pl + j * ps. Interleaved RGB has ps 3 and pl 1;
    // separate planes have ps 1 and pl as the distance between them.
    const std::size_t ps = image.pixel_step, pl = image.plane_step;
    uint8_t** out[3] = {first, second, third};
    for (int r = 0; r < n_rows; ++r) {
        const uint8_t* row = image.pixels + std::size_t(r) * image.row_step;
        if (image.channels == 1) {
            // Grey goes into all three planes when colour is asked for.
            for (int k = 0; k < (colour_out ? 3 : 1); ++k) {
                if (ps == 1) {
                    std::memcpy(out[k][r], row, std::size_t(n_cols));
                } else {
                    for (int j = 0; j < n_cols; ++j) out[k][r][j] = row[std::size_t(j) * ps];
                }
            }
        } else if (colour_out) {
            if (ps == 3 && pl == 1) {
                split_rgb_row(row, n_cols, first[r], second[r], third[r]);
            } else {
                for (int k = 0; k < 3; ++k) {
                    const uint8_t* in = row + std::size_t(k) * pl;
                    if (ps == 1) {
                        std::memcpy(out[k][r], in, std::size_t(n_cols));
                    } else {
                        for (int j = 0; j < n_cols; ++j) out[k][r][j] = in[std::size_t(j) * ps];
                    }
                }
            }
        } else {
            uint8_t* o = first[r];
            for (int j = 0; j < n_cols; ++j) {
                const uint8_t* px = row + std::size_t(j) * ps;
                o[j] = luma(px[0], px[pl], px[2 * pl]);
            }
        }
    }
    return kOk;
}

void image_interleave_row(uint8_t** first, uint8_t** second, uint8_t** third, int r, int cols, uint8_t* out) {
    // Only second is tested, so the planes must have passed a check like planes_checked: third is
    // taken to be there whenever second is.
    if (second == nullptr) {
        std::memcpy(out, first[r], std::size_t(cols));
        return;
    }
    join_rgb_row(first[r], second[r], third[r], cols, out);
}

int16_t image_write(ImageFormat format, uint8_t** first, uint8_t** second, uint8_t** third, int16_t rows,
                    int16_t cols, int16_t quality, const char* path) {
    if (format != ImageFormat::Png && format != ImageFormat::Jpeg && format != ImageFormat::Pnm)
        return kValueOutsideSet;
    // Quality counts for JPEG alone; the other formats take any value.
    if (format == ImageFormat::Jpeg && (quality < 1 || quality > 100)) return kValueOutsideSet;
    ImageBytes bytes;
    // Encoding into memory comes before fopen, whose wb mode empties an existing file: a failed
    // encode leaves the old one as it was.
    int16_t status = format == ImageFormat::Png ? png_encode(first, second, third, rows, cols, &bytes)
                     : format == ImageFormat::Jpeg
                         ? jpeg_encode(first, second, third, rows, cols, quality, &bytes)
                         : pnm_encode(first, second, third, rows, cols, &bytes);
    if (status != kOk) return status;
    FILE* f = path != nullptr ? std::fopen(path, "wb") : nullptr;
    if (f == nullptr) {
        image_bytes_release(&bytes);
        return kCannotOpenFile;
    }
    std::fwrite(bytes.data, 1, bytes.size, f);
    image_bytes_release(&bytes);
    return close_written(f);
}
