// JPEG files through TurboJPEG (see jpeg.h).
#include "io/jpeg.h"

#include <turbojpeg.h>

#include <strings.h>
#include <cstring>

#include "io/sample_rows.h"
#include "ops/work_memory.h"

namespace {

// Owns one TurboJPEG instance for the length of a call, so each early return after its
// construction destroys it. The init functions give null on failure, hence the test in the
// destructor; users check h before compressing or decompressing.
struct Handle {
    tjhandle h;
    explicit Handle(tjhandle handle) : h(handle) {}
    ~Handle() {
        if (h != nullptr) tjDestroy(h);
    }
    // A copy would destroy the same instance twice.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

// Must run while the instance is alive, since the message is read from it. The text goes through
// "%s" so that a percent sign in it is not taken as a format.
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
    // Set only after the colour space has passed, so jpeg_decode can size its pixels from it: 1
    // byte for grey, 3 otherwise.
    info->channels = *colorspace == TJCS_GRAY ? 1 : 3;
    return kOk;
}

// A warning libjpeg gave while decoding: data missing or corrupt makes the
// image unusable, bytes between the data and a marker do not.
bool warning_spoils_image(const char* text) {
    if (text == nullptr) return true;
    // Tested first because libjpeg words this warning "Corrupt JPEG data: ... extraneous bytes
    // before marker", which the "corrupt" test below would reject.
    if (strcasestr(text, "extraneous bytes") != nullptr) return false;
    return strcasestr(text, "premature end") != nullptr || strcasestr(text, "corrupt") != nullptr;
}

}  // namespace

// Parses the header alone, so damage further into the data goes unnoticed here; jpeg_decode can
// still refuse the same file.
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
    // Widened before multiplying: 40000 x 30000 x 3 is 3,600,000,000 bytes, more than a 32-bit int
    // holds.
    const std::size_t w = std::size_t(info->width), h = std::size_t(info->height);
    const int channels = info->channels;
    uint8_t* pixels = work_array<uint8_t>(w * h * std::size_t(channels));
    if (pixels == nullptr) return kNoWorkMemory;
    // A nonzero return covers warnings as well as fatal errors, so the error code and then the
    // text decide whether the pixels are kept. Pitch 0 means rows packed without padding, as the
    // allocation assumes.
    if (tjDecompress2(d.h, data, static_cast<unsigned long>(size), pixels, int(w), 0, int(h),
                      channels == 1 ? TJPF_GRAY : TJPF_RGB, TJFLAG_LIMITSCANS) != 0 &&
        (tjGetErrorCode(d.h) == TJERR_FATAL || warning_spoils_image(tjGetErrorStr2(d.h)))) {
        work_free(pixels);
        return library_status(d.h, info);
    }
    *out = interleaved_image(pixels, int32_t(w), int32_t(h), int16_t(channels), std::size_t(channels));
    return kOk;
}

// Checks the arguments, allocates a worst-case output buffer, then compresses by one of two paths.
// On every failure the buffer is freed and out stays empty.
int16_t jpeg_encode(uint8_t** first, uint8_t** second, uint8_t** third, int16_t rows, int16_t cols,
                    int16_t quality, ImageBytes* out) {
    *out = ImageBytes{};
    if (quality < 1 || quality > 100) return kValueOutsideSet;
    bool colour = false;
    if (int16_t s = planes_checked(first, second, third, rows, cols, &colour)) return s;
    Handle c(tjInitCompress());
    if (c.h == nullptr) return kNoWorkMemory;
    const int subsamp = colour ? TJSAMP_420 : TJSAMP_GRAY;
    unsigned long capacity = tjBufSize(cols, rows, subsamp);
    // tjBufSize reports failure as -1 converted to unsigned long, which must not be used as a
    // size.
    uint8_t* jpeg = capacity != static_cast<unsigned long>(-1) ? work_array<uint8_t>(capacity) : nullptr;
    if (jpeg == nullptr) return kNoWorkMemory;
    // Goes in as the room available and comes back as the bytes written.
    unsigned long size = capacity;
    ImageInfo info;
    int failed = 0;
    if (colour) {
        // A colour image goes in as the YCbCr planes of a 4:2:0 file, made
        // here from the buffer's planes: no interleaved copy of the image,
        // and libjpeg skips its own conversion.
        const int yw = tjPlaneWidth(0, cols, subsamp), yh = tjPlaneHeight(0, rows, subsamp);
        const int cw = tjPlaneWidth(1, cols, subsamp), ch = tjPlaneHeight(1, rows, subsamp);
        // One block holds Y, then Cb, then Cr. For 5 columns and 3 rows, yw = 6, yh = 4, cw = 3
        // and ch = 2: 24 + 2 * 6 = 36 bytes, with cb at 24 and cr at 30.
        WorkArray<uint8_t> planes(std::size_t(yw) * std::size_t(yh) + 2 * std::size_t(cw) * std::size_t(ch));
        if (!planes) {
            work_free(jpeg);
            return kNoWorkMemory;
        }
        uint8_t* y = planes.get();
        uint8_t* cb = y + std::size_t(yw) * std::size_t(yh);
        uint8_t* cr = cb + std::size_t(cw) * std::size_t(ch);
        // Rows and columns past the image (to even sizes) repeat its last.
        for (int r = 0; r < yh; ++r) {
            const int from = r < rows ? r : rows - 1;
            // Hides the parameter out inside this loop.
            uint8_t* out = y + std::size_t(r) * std::size_t(yw);
            rgb_to_y_row(first[from], second[from], third[from], cols, out);
            // One column is enough, as 4:2:0 rounds the width up to a multiple of 2.
            if (yw > cols) out[cols] = out[cols - 1];
        }
        for (int r = 0; r < ch; ++r) {
            // The two image rows behind one chroma row. With 3 rows, r = 1 gives a = 2 and b = 2,
            // so the last row is paired with itself.
            const int a = 2 * r < rows ? 2 * r : rows - 1, b = 2 * r + 1 < rows ? 2 * r + 1 : a;
            rgb_to_cbcr_rows(first[a], second[a], third[a], first[b], second[b], third[b], cols,
                             cb + std::size_t(r) * std::size_t(cw), cr + std::size_t(r) * std::size_t(cw));
        }
        const unsigned char* sources[3] = {y, cb, cr};
        const int strides[3] = {yw, cw, cw};
        // TJFLAG_NOREALLOC keeps the library from replacing the buffer, so jpeg remains work
        // memory that work_free can release.
        failed = tjCompressFromYUVPlanes(c.h, sources, cols, strides, rows, subsamp, &jpeg, &size, quality,
                                         TJFLAG_NOREALLOC);
    } else {
        // TurboJPEG takes a grey image as one block: rows that follow one
        // another in memory are passed as they are, others gathered first.
        const std::size_t row_bytes = std::size_t(cols);
        bool contiguous = true;
        for (int r = 1; r < rows && contiguous; ++r)
            contiguous = first[r] == first[0] + std::size_t(r) * row_bytes;
        // One byte when nothing is gathered, so the test below means a failed allocation in both
        // cases.
        WorkArray<uint8_t> gathered(contiguous ? 1 : row_bytes * std::size_t(rows));
        if (!gathered) {
            work_free(jpeg);
            return kNoWorkMemory;
        }
        const uint8_t* src = first[0];
        if (!contiguous) {
            for (int r = 0; r < rows; ++r)
                std::memcpy(gathered.get() + std::size_t(r) * row_bytes, first[r], row_bytes);
            src = gathered.get();
        }
        failed =
            tjCompress2(c.h, src, cols, 0, rows, TJPF_GRAY, &jpeg, &size, subsamp, quality, TJFLAG_NOREALLOC);
    }
    if (failed != 0) {
        work_free(jpeg);
        // The caller passes no ImageInfo, so the reason ends in the local one and only the status
        // gets out.
        return library_status(c.h, &info);
    }
    // The caller now owns the buffer; size is the compressed length, not the capacity.
    out->data = jpeg;
    out->size = size;
    return kOk;
}
