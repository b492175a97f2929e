// JPEG files through TurboJPEG (see jpeg.h).
#include "io/jpeg.h"

#include <turbojpeg.h>

#include <strings.h>
#include <cstring>

#include "ops/work_memory.h"

namespace {

struct Handle {
    tjhandle h;
    explicit Handle(tjhandle handle) : h(handle) {}
    ~Handle() {
        if (h != nullptr) tjDestroy(h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

int16_t library_status(tjhandle h, ImageInfo* info) {
    image_reason(info, "%s", tjGetErrorStr2(h));
    return kImageDamaged;
}

// The header: size, kind; -1102 for the four-component colour spaces.
int16_t read_header(tjhandle h, const uint8_t* data, std::size_t size, ImageInfo* info, int* colorspace) {
    if (h == nullptr) return kNoWorkMemory;
    if (data == nullptr || size == 0) {
        image_reason(info, "the file is empty");
        return kImageDamaged;
    }
    int width = 0, height = 0, subsamp = 0;
    if (tjDecompressHeader3(h, data, static_cast<unsigned long>(size), &width, &height, &subsamp,
                            colorspace) != 0)
        return library_status(h, info);
    info->width = width;
    info->height = height;
    // A file that ends right after its start marker "decodes" to no image.
    if (width <= 0 || height <= 0) {
        image_reason(info, "the file ends before its image does");
        return kImageDamaged;
    }
    if (*colorspace == TJCS_CMYK || *colorspace == TJCS_YCCK) {
        image_reason(info, "it holds a CMYK image; only grey and colour (RGB) JPEG files are read");
        return kImageNotSupported;
    }
    if (int16_t s = image_size_acceptable(width, height)) return s;
    info->channels = *colorspace == TJCS_GRAY ? 1 : 3;
    return kOk;
}

// A warning libjpeg gave while decoding: data missing or corrupt makes the
// image unusable, bytes between the data and a marker do not.
bool warning_spoils_image(const char* text) {
    if (text == nullptr) return true;
    if (strcasestr(text, "extraneous bytes") != nullptr) return false;
    return strcasestr(text, "premature end") != nullptr || strcasestr(text, "corrupt") != nullptr;
}

}  // namespace

int16_t jpeg_info(const uint8_t* data, std::size_t size, ImageInfo* info) {
    Handle d(tjInitDecompress());
    int colorspace = 0;
    return read_header(d.h, data, size, info, &colorspace);
}

int16_t jpeg_decode(const uint8_t* data, std::size_t size, DecodedImage* out, ImageInfo* info) {
    *out = DecodedImage{};
    Handle d(tjInitDecompress());
    int colorspace = 0;
    if (int16_t s = read_header(d.h, data, size, info, &colorspace)) return s;
    const std::size_t w = std::size_t(info->width), h = std::size_t(info->height);
    const int channels = info->channels;
    uint8_t* pixels = work_array<uint8_t>(w * h * std::size_t(channels));
    if (pixels == nullptr) return kNoWorkMemory;
    if (tjDecompress2(d.h, data, static_cast<unsigned long>(size), pixels, int(w), 0, int(h),
                      channels == 1 ? TJPF_GRAY : TJPF_RGB, TJFLAG_LIMITSCANS) != 0 &&
        (tjGetErrorCode(d.h) == TJERR_FATAL || warning_spoils_image(tjGetErrorStr2(d.h)))) {
        work_free(pixels);
        return library_status(d.h, info);
    }
    out->pixels = pixels;
    out->width = int32_t(w);
    out->height = int32_t(h);
    out->channels = int16_t(channels);
    out->pixel_step = std::size_t(channels);
    out->row_step = w * std::size_t(channels);
    out->plane_step = 1;
    return kOk;
}

int16_t jpeg_encode(uint8_t** first, uint8_t** second, uint8_t** third, int16_t rows, int16_t cols,
                    int16_t quality, ImageBytes* out) {
    *out = ImageBytes{};
    if (quality < 1 || quality > 100) return kValueOutsideSet;
    const bool colour = second != nullptr || third != nullptr;
    if (first == nullptr || (colour && (second == nullptr || third == nullptr))) return kNullMatrix;
    if (rows < 1 || cols < 1) return kBadRegion;
    Handle c(tjInitCompress());
    if (c.h == nullptr) return kNoWorkMemory;
    const int channels = colour ? 3 : 1;
    const int subsamp = colour ? TJSAMP_420 : TJSAMP_GRAY;
    const std::size_t row_bytes = std::size_t(cols) * std::size_t(channels);
    // TurboJPEG takes the image as one block: rows that follow one another
    // in memory are passed as they are, anything else is gathered first.
    bool contiguous = !colour;
    for (int r = 1; r < rows && contiguous; ++r)
        contiguous = first[r] == first[0] + std::size_t(r) * row_bytes;
    WorkArray<uint8_t> gathered(contiguous ? 1 : row_bytes * std::size_t(rows));
    if (!gathered) return kNoWorkMemory;
    const uint8_t* src = first[0];
    if (!contiguous) {
        for (int r = 0; r < rows; ++r)
            image_interleave_row(first, second, third, r, cols, gathered.get() + std::size_t(r) * row_bytes);
        src = gathered.get();
    }
    unsigned long capacity = tjBufSize(cols, rows, subsamp);
    uint8_t* jpeg = capacity != static_cast<unsigned long>(-1) ? work_array<uint8_t>(capacity) : nullptr;
    if (jpeg == nullptr) return kNoWorkMemory;
    unsigned long size = capacity;
    ImageInfo info;
    if (tjCompress2(c.h, src, cols, 0, rows, colour ? TJPF_RGB : TJPF_GRAY, &jpeg, &size, subsamp, quality,
                    TJFLAG_NOREALLOC) != 0) {
        work_free(jpeg);
        return library_status(c.h, &info);
    }
    out->data = jpeg;
    out->size = size;
    return kOk;
}
