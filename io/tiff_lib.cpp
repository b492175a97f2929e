// TIFF files through libtiff (see tiff_lib.h).
#include "io/tiff_lib.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ops/work_memory.h"

namespace {

// ---- The file in memory, as libtiff reads it

struct Memory {
    // Borrowed, not copied: the caller's bytes must stay in place for as long as the TIFF handle
    // is open.
    const uint8_t* data;
    std::size_t size;
    // May lie past size after a seek; memory_read then returns 0 instead of touching data.
    std::size_t pos = 0;
};

// Copies what is left when fewer than n bytes remain and returns that shorter count, so libtiff
// sees the end of the data as a short read. With size 10 and pos 8, a request for 4 copies 2 and
// moves pos to 10.
tmsize_t memory_read(thandle_t h, void* out, tmsize_t n) {
    Memory* m = static_cast<Memory*>(h);
    if (n <= 0 || m->pos >= m->size) return 0;
    const std::size_t k = std::size_t(n) < m->size - m->pos ? std::size_t(n) : m->size - m->pos;
    std::memcpy(out, m->data + m->pos, k);
    m->pos += k;
    return tmsize_t(k);
}
// The handle is opened with "r", so there is nothing to write; the callback reports failure if it
// is called.
tmsize_t memory_write(thandle_t, void*, tmsize_t) {
    return -1;
}
toff_t memory_seek(thandle_t h, toff_t off, int whence) {
    Memory* m = static_cast<Memory*>(h);
    uint64_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->size : 0;
    // The offset is unsigned, so a sum that would wrap past 64 bits is refused and pos keeps its
    // old value. A target beyond the end is accepted.
    if (off > UINT64_MAX - base) return toff_t(-1);
    m->pos = std::size_t(base + off);
    return m->pos;
}
// The bytes belong to the caller, so closing releases nothing.
int memory_close(thandle_t) {
    return 0;
}
toff_t memory_size(thandle_t h) {
    return static_cast<Memory*>(h)->size;
}
// Hands libtiff the buffer itself as its file mapping, so it can read straight from data without
// memory_read. The const is cast away only to fit the callback's signature.
int memory_map(thandle_t h, void** base, toff_t* size) {
    Memory* m = static_cast<Memory*>(h);
    *base = const_cast<uint8_t*>(m->data);
    *size = m->size;
    return 1;
}
void memory_unmap(thandle_t, void*, toff_t) {}

// libtiff's first error message; warnings are dropped.
struct Errors {
    // Set at the first error and never cleared, so a check after any later libtiff call also
    // catches an error reported while opening.
    bool failed = false;
    char first[kImageReasonSize] = "";
};
// Later messages are usually consequences of the first, so only that one is kept, cut to the size
// of the buffer. Returning 1 tells libtiff the message is handled, which keeps it from its global
// error handler.
int on_error(TIFF*, void* user, const char* /*module*/, const char* format, va_list args) {
    Errors* e = static_cast<Errors*>(user);
    if (!e->failed) {
        e->failed = true;
        std::vsnprintf(e->first, sizeof e->first, format, args);
    }
    return 1;
}
int on_warning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// Holds the open handle together with what its callbacks point to. libtiff keeps the addresses of
// memory and errors until TIFFClose, so the object must not move, and copying is deleted. tif
// stays null when opening fails; open_file then finds out why.
struct File {
    Memory memory;
    Errors errors;
    TIFF* tif = nullptr;
    File(const uint8_t* data, std::size_t size) : memory{data, size} {
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        // Leaves tif null with no error recorded, which open_file reports as lack of memory.
        if (options == nullptr) return;
        TIFFOpenOptionsSetErrorHandlerExtR(options, on_error, &errors);
        TIFFOpenOptionsSetWarningHandlerExtR(options, on_warning, nullptr);
        tif = TIFFClientOpenExt("TIFF", "r", &memory, memory_read, memory_write, memory_seek, memory_close,
                                memory_size, memory_map, memory_unmap, options);
        // libtiff copies the handlers into the handle while opening, so the options are not needed
        // after this.
        TIFFOpenOptionsFree(options);
    }
    ~File() {
        if (tif != nullptr) TIFFClose(tif);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
};

// libtiff's own message, when there is one, takes precedence over `otherwise`. It goes through
// "%s" because it is finished text and may itself contain percent signs.
int16_t damaged(const File& f, ImageInfo* info, const char* otherwise) {
    image_reason(info, "%s", f.errors.failed && f.errors.first[0] != '\0' ? f.errors.first : otherwise);
    return kImageDamaged;
}

// ---- What the directory says

enum class Path { Samples, Rgba };

// The defaults hold for tags that are absent and have no value from libtiff. The struct owns map,
// so it is passed on by pointer or reference: two copies would each free the same block.
struct Layout {
    uint32_t width = 0, height = 0;
    uint16_t samples = 1, bits = 1, format = SAMPLEFORMAT_UINT, photometric = PHOTOMETRIC_MINISBLACK,
             planar = PLANARCONFIG_CONTIG;
    Path path = Path::Samples;
    int channels = 1;
    // A palette as 8-bit values (red, green and blue maps of 65536 entries
    // each, work memory), when the photometric interpretation is one.
    uint8_t* map = nullptr;
    ~Layout() { work_free(map); }
};

bool bits_read(uint16_t b) {
    return b == 1 || b == 2 || b == 4 || b == 8 || b == 16;
}

// Collects the tags, then chooses between unpacking the samples here (Path::Samples) and libtiff's
// RGBA conversion (Path::Rgba). It also settles the channel count, from which tiff_lib_decode
// sizes the pixel buffer, so nothing may change channels afterwards.
int16_t read_layout(File& f, Layout* l, ImageInfo* info) {
    TIFF* tif = f.tif;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l->width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l->height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l->samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l->bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l->format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l->planar);
    // Photometric has no default in TIFF, so a missing tag is guessed from the sample count: three
    // or more samples are taken as RGB, fewer as grey.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l->photometric))
        l->photometric = l->samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    // The size is stored before it is judged, so the caller can name it even when the image is
    // refused. Values above INT32_MAX are capped to fit the signed fields.
    info->width = int32_t(l->width > uint32_t(INT32_MAX) ? INT32_MAX : l->width);
    info->height = int32_t(l->height > uint32_t(INT32_MAX) ? INT32_MAX : l->height);
    if (int16_t s = image_size_acceptable(l->width, l->height)) return s;

    if (l->format != SAMPLEFORMAT_UINT && l->format != SAMPLEFORMAT_VOID) {
        image_reason(info, "its samples are %s; only unsigned whole numbers are read",
                     l->format == SAMPLEFORMAT_IEEEFP ? "floating-point numbers" : "signed or complex");
        return kImageNotSupported;
    }
    if (l->photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG &&
        l->planar == PLANARCONFIG_CONTIG) {
        // libjpeg turns the samples into RGB itself.
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        l->photometric = PHOTOMETRIC_RGB;
    }
    // RGB may carry extra samples such as alpha; put_block steps over them. Other kinds, such as
    // CMYK or YCbCr that is not handled above, go to the RGBA path.
    const bool samples_read =
        bits_read(l->bits) && l->planar != 0 &&
        (l->photometric == PHOTOMETRIC_MINISBLACK || l->photometric == PHOTOMETRIC_MINISWHITE ||
         (l->photometric == PHOTOMETRIC_RGB && l->samples >= 3) ||
         (l->photometric == PHOTOMETRIC_PALETTE && l->bits <= 16));
    if (l->samples < 1) return damaged(f, info, "it has no samples per pixel");
    if (samples_read) {
        l->path = Path::Samples;
        l->channels = l->photometric == PHOTOMETRIC_RGB ? 3 : 1;
        if (l->photometric == PHOTOMETRIC_PALETTE) {
            uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
            if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) || r == nullptr)
                return damaged(f, info, "its palette is missing");
            // Only the first 2^bits entries of each map are filled. With 4 bits that is 0 to 15,
            // and sample_at cannot return more than 15, so the rest is never looked up.
            const uint32_t n = 1u << l->bits;
            l->map = work_array<uint8_t>(3 * 65536);
            if (l->map == nullptr) return kNoWorkMemory;
            // A map of 8-bit values written into the 16-bit entries, as some
            // programs do: libtiff's own test.
            bool eight = true;
            // A single value of 256 or more in any of the three maps shows that the palette uses
            // the full 16-bit range, and then all entries are scaled down.
            for (uint32_t i = 0; i < n; ++i)
                if (r[i] >= 256 || g[i] >= 256 || b[i] >= 256) eight = false;
            bool grey = true;
            for (uint32_t i = 0; i < n; ++i) {
                uint8_t* m = l->map;
                m[i] = eight ? uint8_t(r[i]) : sample_16_to_8(r[i]);
                m[65536 + i] = eight ? uint8_t(g[i]) : sample_16_to_8(g[i]);
                m[2 * 65536 + i] = eight ? uint8_t(b[i]) : sample_16_to_8(b[i]);
                if (m[i] != m[65536 + i] || m[65536 + i] != m[2 * 65536 + i]) grey = false;
            }
            // A palette whose entries all have equal red, green and blue gives a one-channel
            // image; put_block then reads the first map only.
            l->channels = grey ? 1 : 3;
        }
    } else {
        // TIFFRGBAImageOK writes its reason here and expects room for 1024 characters.
        char why[1024] = "";
        if (l->bits > 16 || !TIFFRGBAImageOK(tif, why)) {
            if (l->bits > 16)
                image_reason(info, "it has %u bits per sample; 1, 2, 4, 8 and 16 bits are read", l->bits);
            else
                image_reason(info, "%s", why);
            return kImageNotSupported;
        }
        l->path = Path::Rgba;
        l->channels = 3;
    }
    info->channels = int16_t(l->channels);
    return kOk;
}

// Sorts out why a file did not open before any tag is read: no data, no memory, or an error from
// libtiff. A null handle without a recorded error counts as lack of memory.
int16_t open_file(File& f, Layout* l, ImageInfo* info) {
    if (f.memory.data == nullptr || f.memory.size == 0) {
        image_reason(info, "the file is empty");
        return kImageDamaged;
    }
    if (f.tif == nullptr) {
        if (!f.errors.failed) return kNoWorkMemory;
        return damaged(f, info, "it is not a TIFF file");
    }
    return read_layout(f, l, info);
}

// ---- Pixels

// Sample i of a row of packed samples of `bits` bits (16-bit samples come
// in the machine's byte order: libtiff has swapped them).
inline uint32_t sample_at(const uint8_t* row, std::size_t i, int bits) {
    switch (bits) {
        case 8:
            return row[i];
        case 16: {
            uint16_t v;
            // memcpy, because the row is a byte buffer and carries no promise of alignment for
            // 16-bit access.
            std::memcpy(&v, row + 2 * i, 2);
            return v;
        }
        default: {
            // The leftmost sample sits in the highest bits. For 2-bit samples and i = 5, bit is
            // 10, so byte 1 is shifted right by 8 - 2 - 2 = 4 and masked with 3.
            const std::size_t bit = i * std::size_t(bits);
            return (row[bit / 8] >> (8 - bits - int(bit % 8))) & ((1u << bits) - 1);
        }
    }
}

// Puts one block's rows (a strip or a tile) into the image: `n_rows` rows
// of `row_bytes` bytes from image row y0, column x0, `n_cols` pixels of
// `per_pixel` samples each; `plane` is the sample they hold when the planes
// are separate (-1: every sample of a pixel is there). `scale` gives every
// sample value's 8-bit value (MinIsWhite inverted).
void put_block(const Layout& l, const uint8_t* scale, uint8_t* pixels, const uint8_t* block,
               std::size_t row_bytes, uint32_t y0, uint32_t x0, uint32_t n_rows, uint32_t n_cols,
               int per_pixel, int plane) {
    const int ch = l.channels;
    // Tiles at the right and bottom edges reach past the image, and both loops cut them off there.
    // With width 100 and tiles 64 wide, the second tile starts at x0 = 64 and only 36 of its
    // columns are used.
    for (uint32_t i = 0; i < n_rows && y0 + i < l.height; ++i) {
        const uint8_t* row = block + std::size_t(i) * row_bytes;
        uint8_t* out = pixels + (std::size_t(y0 + i) * l.width + x0) * std::size_t(ch);
        for (uint32_t j = 0; j < n_cols && x0 + j < l.width; ++j, out += ch) {
            const std::size_t at = std::size_t(j) * std::size_t(per_pixel);
            // Palette samples are indices, so they bypass scale, and any inversion with it.
            if (l.map != nullptr) {
                const uint32_t v = sample_at(row, at, l.bits);
                for (int k = 0; k < ch; ++k) out[k] = l.map[std::size_t(k) * 65536 + v];
            } else if (plane >= 0) {
                // Fills one channel and leaves the others to the calls for the other planes; plane
                // must be below channels.
                out[plane] = scale[sample_at(row, at, l.bits)];
            } else {
                for (int k = 0; k < ch; ++k) out[k] = scale[sample_at(row, at + std::size_t(k), l.bits)];
            }
        }
    }
}

// Unpacks strips or tiles block by block through put_block. A failure can leave pixels partly
// filled, so the caller must discard the buffer.
int16_t read_samples(File& f, const Layout& l, uint8_t* pixels, ImageInfo* info) {
    TIFF* tif = f.tif;
    WorkArray<uint8_t> scale(65536);
    if (!scale) return kNoWorkMemory;
    const uint32_t top = (1u << l.bits) - 1;
    const bool invert = l.photometric == PHOTOMETRIC_MINISWHITE;
    for (uint32_t v = 0; v <= top; ++v) {
        const uint32_t s = invert ? top - v : v;
        // Spreads 0 to top over 0 to 255 with rounding. For 4 bits top is 15, and s = 5 gives
        // (1275 + 7) / 15 = 85; for 1 bit the results are 0 and 255.
        scale[v] = l.bits == 16 ? sample_16_to_8(s) : uint8_t((s * 255 + top / 2) / top);
    }
    // With separate planes only the planes of the samples used are read.
    const bool separate = l.planar == PLANARCONFIG_SEPARATE && l.samples > 1;
    const int planes = separate ? (l.map != nullptr ? 1 : l.channels) : 1;
    // The step from one pixel to the next within a row. Interleaved RGB with alpha has 4, of which
    // put_block uses the first 3.
    const int per_pixel = separate ? 1 : int(l.samples);
    auto put = [&](const uint8_t* block, std::size_t row_bytes, uint32_t y, uint32_t x, uint32_t rows,
                   uint32_t cols, int p) {
        put_block(l, scale.get(), pixels, block, row_bytes, y, x, rows, cols, per_pixel, separate ? p : -1);
    };
    if (TIFFIsTiled(tif)) {
        uint32_t tw = 0, tl = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tl);
        const tmsize_t size = TIFFTileSize(tif), row_bytes = TIFFTileRowSize(tif);
        if (tw == 0 || tl == 0 || size <= 0 || row_bytes <= 0)
            return damaged(f, info, "its tiles have no size");
        WorkArray<uint8_t> tile{std::size_t(size)};
        if (!tile) return kNoWorkMemory;
        for (int p = 0; p < planes; ++p)
            for (uint32_t y = 0; y < l.height; y += tl)
                for (uint32_t x = 0; x < l.width; x += tw) {
                    // The error flag is tested as well as the result, so an error that libtiff
                    // reports without failing the call still rejects the image.
                    if (TIFFReadTile(tif, tile.get(), x, y, 0, uint16_t(p)) < 0 || f.errors.failed)
                        return damaged(f, info, "a tile cannot be read");
                    // The full tile size is passed even at the edges, since put_block does the
                    // clipping.
                    put(tile.get(), std::size_t(row_bytes), y, x, tl, tw, p);
                }
        return kOk;
    }
    uint32_t per_strip = l.height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &per_strip);
    // When the tag is absent libtiff gives a huge default, meaning one strip for the whole image.
    // Capping it at the height keeps y + per_strip from wrapping.
    if (per_strip == 0 || per_strip > l.height) per_strip = l.height;
    const tmsize_t size = TIFFStripSize(tif), row_bytes = TIFFScanlineSize(tif);
    if (size <= 0 || row_bytes <= 0) return damaged(f, info, "its strips have no size");
    WorkArray<uint8_t> strip{std::size_t(size)};
    if (!strip) return kNoWorkMemory;
    for (int p = 0; p < planes; ++p)
        for (uint32_t y = 0; y < l.height; y += per_strip) {
            // The last strip may be shorter: height 10 with 4 rows per strip gives 4, 4 and 2.
            // Asking for just those rows lets a full-length last strip pass and a truncated one be
            // noticed.
            const uint32_t rows = l.height - y < per_strip ? l.height - y : per_strip;
            const tmsize_t want = tmsize_t(rows) * row_bytes;
            const tmsize_t got =
                TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y, uint16_t(p)), strip.get(), want);
            if (got < want || f.errors.failed) return damaged(f, info, "a strip ends before its last row");
            put(strip.get(), std::size_t(row_bytes), y, 0, rows, l.width, p);
        }
    return kOk;
}

// Lets libtiff convert the whole image at once, which takes four bytes per pixel on top of the
// output. The output has exactly 3 channels, as read_layout set for this path.
int16_t read_rgba(File& f, const Layout& l, uint8_t* pixels, ImageInfo* info) {
    const std::size_t n = std::size_t(l.width) * l.height;
    WorkArray<uint32_t> raster(n);
    if (!raster) return kNoWorkMemory;
    // Top-left orientation puts the top row first, so raster[i] is output pixel i; libtiff's plain
    // call would start at the bottom. The final 0 lets libtiff carry on after a bad block, which
    // is why the error flag is checked too.
    if (!TIFFReadRGBAImageOriented(f.tif, l.width, l.height, raster.get(), ORIENTATION_TOPLEFT, 0) ||
        f.errors.failed)
        return damaged(f, info, "its pixels cannot be read");
    // The alpha byte of each raster value is dropped.
    for (std::size_t i = 0; i < n; ++i) {
        const uint32_t v = raster[i];
        pixels[3 * i] = uint8_t(TIFFGetR(v));
        pixels[3 * i + 1] = uint8_t(TIFFGetG(v));
        pixels[3 * i + 2] = uint8_t(TIFFGetB(v));
    }
    return kOk;
}

}  // namespace

// Runs the same opening and tag checks as tiff_lib_decode but reads no pixels, so a file accepted
// here can still fail to decode if its pixel data is damaged.
int16_t tiff_lib_info(const uint8_t* data, std::size_t size, ImageInfo* info) {
    File f(data, size);
    Layout l;
    return open_file(f, &l, info);
}

int16_t tiff_lib_decode(const uint8_t* data, std::size_t size, DecodedImage* out, ImageInfo* info) {
    *out = DecodedImage{};
    File f(data, size);
    Layout l;
    // *out has already been reset, so on this and every later error return the caller finds an
    // empty image.
    if (int16_t s = open_file(f, &l, info)) return s;
    const std::size_t ch = std::size_t(l.channels);
    uint8_t* pixels = work_array<uint8_t>(std::size_t(l.width) * l.height * ch);
    if (pixels == nullptr) return kNoWorkMemory;
    const int16_t s = l.path == Path::Rgba ? read_rgba(f, l, pixels, info) : read_samples(f, l, pixels, info);
    if (s != kOk) {
        // Until decoding succeeds the buffer belongs to this function; afterwards it is handed to
        // interleaved_image and must not be freed here.
        work_free(pixels);
        return s;
    }
    *out = interleaved_image(pixels, int32_t(l.width), int32_t(l.height), int16_t(ch), ch);
    return kOk;
}
