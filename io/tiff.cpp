// Uncompressed single-plane TIFF files (see tiff.h).
#include "io/tiff.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <unordered_set>
#include <vector>

#include "io/written.h"
#include "ops/work_memory.h"

const char* tiff_artist_name() {
    for (const char* var : {"USER", "LOGNAME"}) {
        const char* v = std::getenv(var);
        if (v && *v) return v;
    }
    return "unknown";
}

namespace {

enum : uint16_t {
    kByte = 1,
    kAscii = 2,
    kShort = 3,
    kLong = 4,
    kRational = 5,
};

constexpr int kEntries = 22;
constexpr uint32_t kIfdOffset = 8;
constexpr uint32_t kTextsOffset = kIfdOffset + 2 + kEntries * 12 + 4;  // 278

bool bits_supported(int b) {
    return b == 1 || b == 2 || b == 4 || b == 8;
}

// Every byte with its eight bits in the opposite order.
constexpr auto kReversedBits = [] {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v)
        for (int b = 0; b < 8; ++b)
            if (v >> b & 1) t[std::size_t(v)] |= uint8_t(0x80 >> b);
    return t;
}();

// Writes numbers in the file's byte order into a byte buffer.
struct Packer {
    unsigned char* p;
    bool big;
    void u16(uint32_t v) {
        if (big) {
            *p++ = uint8_t(v >> 8);
            *p++ = uint8_t(v);
        } else {
            *p++ = uint8_t(v);
            *p++ = uint8_t(v >> 8);
        }
    }
    void u32(uint32_t v) {
        if (big) {
            u16(v >> 16);
            u16(v & 0xFFFF);
        } else {
            u16(v & 0xFFFF);
            u16(v >> 16);
        }
    }
    void bytes(const char* s, std::size_t n) {
        std::memcpy(p, s, n);
        p += n;
    }
    // A SHORT value sits in the first two bytes of the 4-byte field.
    void entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        u16(tag);
        u16(type);
        u32(count);
        if (type == kShort) {
            u16(value);
            u16(0);
        } else {
            u32(value);
        }
    }
};

void date_time_text(char out[20]) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local) || std::strftime(out, 20, "%Y:%m:%d %H:%M:%S", &local) != 19)
        std::memcpy(out, "1970:01:01 00:00:00", 20);
}

}  // namespace

int16_t tiff_write(uint8_t** image, FILE* file, int16_t r0, int16_t c0, int16_t r1, int16_t c1,
                   int16_t byte_order, int16_t bits, int16_t rows_per_strip, const char* description,
                   const char* model, const char* artist) {
    if (!file) return kCannotOpenFile;
    auto done = [file](int16_t status) {
        std::fclose(file);
        return status;
    };
    if (!image) return done(kNullMatrix);
    if (region_invalid(r0, c0, r1, c1)) return done(kBadRegion);
    if (byte_order != 0 && byte_order != 1) return done(kTiffBadByteOrder);
    // Zero or negative rows per strip would leave the strip count undefined.
    if (rows_per_strip <= 0) return done(kTiffBadWindow);

    const bool big = byte_order == 0;
    unsigned char head[8];
    Packer hp{head, big};
    hp.bytes(big ? "MM" : "II", 2);
    hp.u16(42);
    hp.u32(kIfdOffset);
    std::fwrite(head, 1, 8, file);
    if (!bits_supported(bits)) return done(kTiffBadBits);

    const uint32_t w = uint32_t(c1 - c0), h = uint32_t(r1 - r0), b = uint32_t(bits);
    const uint32_t per_strip = uint32_t(rows_per_strip);
    const uint32_t strips = (h + per_strip - 1) / per_strip;
    const uint32_t row_bytes = (w * b + 7) / 8;

    const char* texts[4] = {description ? description : "", model ? model : "", nullptr,
                            artist ? artist : ""};
    char date[20];
    date_time_text(date);
    texts[2] = date;
    uint32_t text_at[4], text_len[4];
    uint32_t at = kTextsOffset;
    for (int i = 0; i < 4; ++i) {
        text_at[i] = at;
        text_len[i] = uint32_t(std::strlen(texts[i])) + 1;
        at += text_len[i];
    }
    const uint32_t xres_at = at, yres_at = at + 8;
    at += 16;
    uint32_t counts_at = 0, offsets_at = 0;
    if (strips > 1) {
        counts_at = at;
        offsets_at = at + 4 * strips;
        at += 8 * strips;
    }
    const uint32_t data_at = at;
    auto strip_rows = [&](uint32_t k) { return k + 1 < strips ? per_strip : h - k * per_strip; };

    // Everything from the IFD to the first strip, built in one record.
    const std::size_t record_bytes = data_at - kIfdOffset;
    unsigned char* record = work_array<unsigned char>(record_bytes);
    if (!record) return done(kTiffBadIfd);
    Packer p{record, big};
    p.u16(kEntries);
    p.entry(254, kLong, 1, 0);
    p.entry(256, kLong, 1, w);
    p.entry(257, kLong, 1, h);
    p.entry(258, kShort, 1, b);
    p.entry(259, kShort, 1, 1);
    p.entry(262, kShort, 1, 1);
    p.entry(266, kShort, 1, 1);
    p.entry(270, kAscii, text_len[0], text_at[0]);
    p.entry(272, kAscii, text_len[1], text_at[1]);
    p.entry(273, kLong, strips, strips > 1 ? offsets_at : data_at);
    p.entry(274, kShort, 1, 1);
    p.entry(277, kShort, 1, 1);
    p.entry(278, kLong, 1, per_strip);
    p.entry(279, kLong, strips, strips > 1 ? counts_at : row_bytes * h);
    p.entry(280, kShort, 1, 0);
    p.entry(281, kShort, 1, (1u << b) - 1);
    p.entry(282, kRational, 1, xres_at);
    p.entry(283, kRational, 1, yres_at);
    p.entry(284, kShort, 1, 1);
    p.entry(296, kShort, 1, 2);
    p.entry(306, kAscii, 20, text_at[2]);
    p.entry(315, kAscii, text_len[3], text_at[3]);
    p.u32(0);
    for (int i = 0; i < 4; ++i) p.bytes(texts[i], text_len[i]);
    for (int i = 0; i < 2; ++i) {
        p.u32(300);
        p.u32(1);
    }
    if (strips > 1) {
        for (uint32_t k = 0; k < strips; ++k) p.u32(strip_rows(k) * row_bytes);
        for (uint32_t k = 0; k < strips; ++k) p.u32(data_at + k * per_strip * row_bytes);
    }
    std::fwrite(record, 1, record_bytes, file);
    work_free(record);

    unsigned char* row = work_array<unsigned char>(row_bytes + 1);
    if (!row) return done(kNoWorkMemory);
    const unsigned mask = (1u << b) - 1;
    // The strips follow one another, so the rows go out in image order.
    for (int r = r0; r < r1; ++r) {
        std::memset(row, 0, row_bytes);
        for (uint32_t j = 0; j < w; ++j) {
            const uint32_t bit = j * b;
            row[bit / 8] |= uint8_t((image[r][c0 + int(j)] & mask) << (8 - b - bit % 8));
        }
        if (std::fwrite(row, 1, row_bytes, file) != row_bytes) break;
    }
    work_free(row);
    return close_written(file);
}

namespace {

// Reads numbers at absolute offsets of the file, never past its end.
struct Source {
    FILE* f;
    uint64_t size;
    bool big;

    bool read(uint64_t off, void* out, std::size_t n) const {
        if (off > size || n > size - off) return false;
        if (std::fseek(f, long(off), SEEK_SET) != 0) return false;
        return std::fread(out, 1, n, f) == n;
    }
    uint32_t u16(const unsigned char* p) const {
        return big ? uint32_t(p[0]) << 8 | p[1] : uint32_t(p[1]) << 8 | p[0];
    }
    uint32_t u32(const unsigned char* p) const {
        return big ? u16(p) << 16 | u16(p + 2) : u16(p + 2) << 16 | u16(p);
    }
};

struct Entry {
    bool present = false;
    uint32_t type = 0, count = 0;
    unsigned char field[4] = {0, 0, 0, 0};
};

// The value of a one-element entry: SHORT from the first two bytes of the
// field, BYTE from the first, anything else from all four.
uint32_t entry_value(const Source& src, const Entry& e) {
    if (e.type == kShort) return src.u16(e.field);
    if (e.type == kByte) return e.field[0];
    return src.u32(e.field);
}

// An array of SHORT or LONG values, in the field itself when it fits there.
bool entry_array(const Source& src, const Entry& e, std::vector<uint32_t>& out) {
    const std::size_t elem = e.type == kShort ? 2 : 4;
    const uint64_t bytes = uint64_t(e.count) * elem;
    if (bytes > src.size) return false;
    std::vector<unsigned char> raw(std::size_t(bytes > 4 ? bytes : 4));
    if (bytes <= 4)
        std::memcpy(raw.data(), e.field, 4);
    else if (!src.read(src.u32(e.field), raw.data(), std::size_t(bytes)))
        return false;
    out.resize(e.count);
    for (uint32_t i = 0; i < e.count; ++i)
        out[i] = elem == 2 ? src.u16(raw.data() + 2 * i) : src.u32(raw.data() + 4 * i);
    return true;
}

// Reads the IFD at off: fills the wanted entries (when given) and the next
// IFD's offset. Returns 0, -1002 when it lies outside the file.
int16_t read_ifd(const Source& src, uint64_t off, uint32_t& entries, uint32_t& next,
                 const uint16_t* tags = nullptr, Entry* wanted = nullptr, int n_wanted = 0) {
    unsigned char b[12];
    if (!src.read(off, b, 2)) return kTiffBadIfd;
    entries = src.u16(b);
    if (off + 2 + uint64_t(entries) * 12 + 4 > src.size) return kTiffBadIfd;
    for (uint32_t i = 0; i < entries; ++i) {
        if (!src.read(off + 2 + uint64_t(i) * 12, b, 12)) return kTiffBadIfd;
        const uint32_t tag = src.u16(b);
        for (int k = 0; k < n_wanted; ++k) {
            if (tags[k] != tag || wanted[k].present) continue;
            wanted[k].present = true;
            wanted[k].type = src.u16(b + 2);
            wanted[k].count = src.u32(b + 4);
            std::memcpy(wanted[k].field, b + 8, 4);
        }
    }
    if (!src.read(off + 2 + uint64_t(entries) * 12, b, 4)) return kTiffBadIfd;
    next = src.u32(b);
    return kOk;
}

}  // namespace

namespace {

// With `pixels` false every check is made and nothing is read into `image`.
int16_t read_image(FILE* file, uint8_t** image, int16_t fr, int16_t fc, int16_t* rows, int16_t* cols,
                   uint32_t* file_rows, uint32_t* file_cols, bool pixels = true) {
    if (!image && pixels) return kNullMatrix;
    if (!file) return kCannotOpenFile;
    if (std::fseek(file, 0, SEEK_END) != 0) return kTiffBadByteOrder;
    const long end = std::ftell(file);
    if (end < 0) return kTiffBadByteOrder;
    Source src{file, uint64_t(end), false};

    unsigned char head[8];
    if (!src.read(0, head, 2)) return kTiffBadByteOrder;
    if (head[0] == 'M' && head[1] == 'M')
        src.big = true;
    else if (!(head[0] == 'I' && head[1] == 'I'))
        return kTiffBadByteOrder;
    if (!src.read(2, head + 2, 2) || src.u16(head + 2) != 42) return kTiffNot42;
    if (!src.read(4, head + 4, 4)) return kTiffBadIfd;
    const uint32_t first_ifd = src.u32(head + 4);

    enum {
        kWidth,
        kLength,
        kBits,
        kCompression,
        kFillOrder,
        kOffsets,
        kSamples,
        kRowsPerStrip,
        kCounts,
        kWanted
    };
    static const uint16_t tags[kWanted] = {256, 257, 258, 259, 266, 273, 277, 278, 279};
    Entry e[kWanted];
    uint32_t entries = 0, next = 0;
    // An entry count of 0 is told as such, also when the file ends after it.
    if (!src.read(first_ifd, head, 2)) return kTiffBadIfd;
    if (src.u16(head) == 0) return kTiffNoEntries;
    if (int16_t s = read_ifd(src, first_ifd, entries, next, tags, e, kWanted)) return s;
    if (!e[kWidth].present || !e[kLength].present || !e[kOffsets].present) return kTiffBadIfd;

    // Absent tags take the TIFF defaults.
    const uint32_t compression = e[kCompression].present ? entry_value(src, e[kCompression]) : 1;
    const uint32_t samples = e[kSamples].present ? entry_value(src, e[kSamples]) : 1;
    const uint32_t bits = e[kBits].present ? entry_value(src, e[kBits]) : 1;
    // FillOrder 2: the first pixel of a byte sits in its least significant
    // bits, so every byte is read with its bits reversed. Any other value is
    // the usual order.
    const bool reversed = e[kFillOrder].present && entry_value(src, e[kFillOrder]) == 2;
    if (compression != 1) return kTiffCompressed;
    if (samples != 1) return kTiffNotOneSample;
    if (!bits_supported(int(bits))) return kTiffBadBits;

    const uint32_t width = entry_value(src, e[kWidth]);
    const uint32_t length = entry_value(src, e[kLength]);
    const uint32_t per_strip = e[kRowsPerStrip].present ? entry_value(src, e[kRowsPerStrip]) : length;
    if (per_strip == 0 && length > 0) return kTiffBadIfd;

    std::vector<uint32_t> offsets, counts;
    if (e[kOffsets].count == 0 || !entry_array(src, e[kOffsets], offsets)) return kTiffBadIfd;
    if (e[kCounts].present && !entry_array(src, e[kCounts], counts)) return kTiffBadIfd;

    const OperationLimits& lim = operation_limits();
    const int16_t n_rows = int16_t(length < uint32_t(lim.rows) ? length : uint32_t(lim.rows));
    const int16_t n_cols = int16_t(width < uint32_t(lim.cols) ? width : uint32_t(lim.cols));
    if (rows) *rows = n_rows;
    if (cols) *cols = n_cols;
    if (file_rows) *file_rows = length;
    if (file_cols) *file_cols = width;
    if (fr < 0 || fc < 0 || uint64_t(fr) + n_rows > length || uint64_t(fc) + n_cols > width)
        return kTiffBadWindow;

    // Every row to be read, and every strip it comes from, must lie inside
    // the file before a single pixel is written.
    const uint64_t row_bytes = (uint64_t(width) * bits + 7) / 8;
    for (int i = 0; i < n_rows; ++i) {
        const uint64_t row = uint64_t(fr) + i;
        const uint64_t strip = row / per_strip;
        if (strip >= offsets.size()) return kTiffBadIfd;
        const uint64_t at = offsets[strip] + (row % per_strip) * row_bytes;
        if (at + row_bytes > src.size) return kTiffBadIfd;
        if (strip < counts.size() && uint64_t(offsets[strip]) + counts[strip] > src.size) return kTiffBadIfd;
    }

    // Further images are not read, but a broken chain marks a damaged file.
    std::unordered_set<uint32_t> seen{first_ifd};
    for (uint32_t off = next; off != 0;) {
        if (!seen.insert(off).second) return kTiffBadIfd;
        uint32_t n = 0;
        if (int16_t s = read_ifd(src, off, n, off)) return s;
    }

    if (n_rows == 0 || n_cols == 0 || !pixels) return kOk;
    // Only the bytes that hold columns fc .. fc + cols - 1 are read.
    const uint64_t first_byte = uint64_t(fc) * bits / 8;
    const uint64_t span = (uint64_t(fc + n_cols) * bits + 7) / 8 - first_byte;
    unsigned char* buf = work_array<unsigned char>(std::size_t(span));
    if (!buf) return kNoWorkMemory;
    const unsigned mask = (1u << bits) - 1;
    for (int i = 0; i < n_rows; ++i) {
        const uint64_t row = uint64_t(fr) + i;
        const uint64_t at = offsets[row / per_strip] + (row % per_strip) * row_bytes + first_byte;
        if (!src.read(at, buf, std::size_t(span))) {
            work_free(buf);
            return kTiffBadIfd;
        }
        if (reversed)
            for (uint64_t k = 0; k < span; ++k) buf[k] = kReversedBits[buf[k]];
        for (int j = 0; j < n_cols; ++j) {
            const uint64_t bit = (uint64_t(fc) + j) * bits - first_byte * 8;
            image[i][j] = uint8_t((buf[bit / 8] >> (8 - bits - bit % 8)) & mask);
        }
    }
    work_free(buf);
    return kOk;
}

}  // namespace

int16_t tiff_read(FILE* file, uint8_t** image, int16_t fr, int16_t fc, int16_t* rows, int16_t* cols,
                  uint32_t* file_rows, uint32_t* file_cols) {
    // The strip arrays and the walk of the IFD chain grow with the file.
    try {
        return read_image(file, image, fr, fc, rows, cols, file_rows, file_cols);
    } catch (const std::bad_alloc&) {
        work_memory_failed();
        return kNoWorkMemory;
    }
}

int16_t tiff_read_size(FILE* file, uint32_t* file_rows, uint32_t* file_cols) {
    try {
        int16_t rows = 0, cols = 0;
        return read_image(file, nullptr, 0, 0, &rows, &cols, file_rows, file_cols, false);
    } catch (const std::bad_alloc&) {
        work_memory_failed();
        return kNoWorkMemory;
    }
}
