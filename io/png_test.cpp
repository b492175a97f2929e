// Our PNG writer: row filters against the plain procedure, and files taken
// apart chunk by chunk, their CRCs checked and their data inflated by zlib (a
// test-only peer) and unfiltered here, beside libspng's decode of them.
#include "io/png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "io/png_filter.h"
#include "io/test_pictures.h"

namespace {

constexpr std::size_t kIdatLimit = 1 << 16;

int paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The prediction of byte i of a row (a left, b above, c above left).
int predicted(int filter, const uint8_t* row, const uint8_t* up, std::size_t i, int bpp) {
    const int a = i >= std::size_t(bpp) ? row[i - bpp] : 0, b = up[i];
    const int c = i >= std::size_t(bpp) ? up[i - bpp] : 0;
    switch (filter) {
        case 1:
            return a;
        case 2:
            return b;
        case 3:
            return (a + b) / 2;
        case 4:
            return paeth(a, b, c);
        default:
            return 0;
    }
}

TEST(PngFilter, RowsAsThePlainProcedureAtEveryLength) {
    std::mt19937 rng(2);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 1; n <= 80; ++n) lengths.push_back(n);
    for (std::size_t n : {255, 256, 257, 1000, 6144}) lengths.push_back(n);
    for (int f = 0; f <= 4; ++f)
        for (int bpp : {1, 3})
            for (std::size_t n : lengths) {
                if (n % std::size_t(bpp)) continue;
                SCOPED_TRACE(testing::Message() << "filter " << f << ", " << bpp << " bytes a pixel, " << n);
                Bytes row(n), up(n), out(n + 1, 0xEE);
                for (std::size_t i = 0; i < n; ++i) {
                    row[i] = uint8_t(rng());
                    up[i] = i % 5 == 0 ? uint8_t(rng()) : uint8_t(row[i] + rng() % 7);  // near and far
                }
                png_filter_row(PngFilter(f), row.data(), up.data(), n, bpp, out.data());
                ASSERT_EQ(out[0], f);
                for (std::size_t i = 0; i < n; ++i)
                    ASSERT_EQ(out[i + 1], uint8_t(row[i] - predicted(f, row.data(), up.data(), i, bpp))) << i;
            }
}

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// A file taken apart: IHDR's fields and every IDAT's data joined, each
// chunk's CRC checked by zlib and the layout checked on the way.
struct Parsed {
    uint32_t width = 0, height = 0;
    int depth = 0, colour_type = 0, tail = 0;  // tail: compression, filter, interlace summed
    Bytes idat;
    int idat_chunks = 0;
    std::size_t largest_idat = 0;
};

void parse(const Bytes& f, Parsed* out) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_GE(f.size(), 8u);
    ASSERT_EQ(std::memcmp(f.data(), signature, 8), 0);
    std::vector<std::string> types;
    for (std::size_t at = 8; at < f.size();) {
        ASSERT_LE(at + 12, f.size());
        const uint32_t n = be32(&f[at]);
        ASSERT_LE(at + 12 + n, f.size());
        const std::string type(reinterpret_cast<const char*>(&f[at + 4]), 4);
        ASSERT_EQ(be32(&f[at + 8 + n]), uint32_t(crc32(0, &f[at + 4], n + 4))) << type;
        const uint8_t* d = &f[at + 8];
        if (type == "IHDR") {
            ASSERT_EQ(n, 13u);
            out->width = be32(d);
            out->height = be32(d + 4);
            out->depth = d[8];
            out->colour_type = d[9];
            out->tail = d[10] + d[11] + d[12];
        } else if (type == "IDAT") {
            ASSERT_GT(n, 0u);
            ASSERT_EQ(types.back() == "IDAT" || types.back() == "IHDR", true);  // consecutive
            out->idat.insert(out->idat.end(), d, d + n);
            ++out->idat_chunks;
            out->largest_idat = std::max<std::size_t>(out->largest_idat, n);
        }
        types.push_back(type);
        at += 12 + n;
    }
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types.front(), "IHDR");
    EXPECT_EQ(types.back(), "IEND");
    EXPECT_EQ(be32(&f[f.size() - 12]), 0u);
}

// The pixels of the filtered rows, by the plain procedure; false at an
// unknown filter type.
bool unfiltered(const Bytes& raw, int rows, int cols, int bpp, Bytes* pixels) {
    const std::size_t rb = std::size_t(cols) * std::size_t(bpp);
    if (raw.size() != std::size_t(rows) * (rb + 1)) return false;
    pixels->assign(std::size_t(rows) * rb, 0);
    const Bytes zero(rb, 0);
    for (int r = 0; r < rows; ++r) {
        const uint8_t* in = &raw[std::size_t(r) * (rb + 1)];
        if (in[0] > 4) return false;
        uint8_t* row = &(*pixels)[std::size_t(r) * rb];
        const uint8_t* up = r ? row - rb : zero.data();
        for (std::size_t i = 0; i < rb; ++i) row[i] = uint8_t(in[i + 1] + predicted(in[0], row, up, i, bpp));
    }
    return true;
}

Bytes encoded(Planes& pic, bool colour, int filter = -1) {
    ImageBytes b;
    uint8_t** g = colour ? pic.p[1].rows_ptr() : nullptr;
    uint8_t** bl = colour ? pic.p[2].rows_ptr() : nullptr;
    const int16_t rows = int16_t(pic.p[0].rows), cols = int16_t(pic.p[0].cols);
    const int16_t s =
        filter < 0 ? png_encode(pic.p[0].rows_ptr(), g, bl, rows, cols, &b)
                   : png_encode_filtered(pic.p[0].rows_ptr(), g, bl, rows, cols, PngFilter(filter), &b);
    Bytes out = s == 0 ? Bytes(b.data, b.data + b.size) : Bytes();
    image_bytes_release(&b);
    return out;
}

// A file of ours checked through: its chunks and header, zlib's inflate
// of its data unfiltered to the picture's pixels (every row with `filter`
// unless it is -1), and libspng's decode of the file.
void expect_file_of(const Bytes& file, const Planes& pic, bool colour, int filter, Parsed* p) {
    const int rows = pic.p[0].rows, cols = pic.p[0].cols, bpp = colour ? 3 : 1;
    ASSERT_FALSE(file.empty());
    parse(file, p);
    if (testing::Test::HasFatalFailure()) return;
    EXPECT_EQ(p->width, uint32_t(cols));
    EXPECT_EQ(p->height, uint32_t(rows));
    EXPECT_EQ(p->depth, 8);
    EXPECT_EQ(p->colour_type, colour ? 2 : 0);
    EXPECT_EQ(p->tail, 0);

    const std::size_t line = std::size_t(cols) * std::size_t(bpp) + 1;
    Bytes raw(std::size_t(rows) * line + 1);
    uLongf got = uLongf(raw.size());
    ASSERT_EQ(uncompress(raw.data(), &got, p->idat.data(), uLong(p->idat.size())), Z_OK);
    raw.resize(got);
    Bytes pixels;
    ASSERT_TRUE(unfiltered(raw, rows, cols, bpp, &pixels));
    EXPECT_TRUE(pixels == interleaved(pic, colour));
    if (filter >= 0) {
        for (int r = 0; r < rows; ++r) EXPECT_EQ(raw[std::size_t(r) * line], filter);
    }

    DecodedImage img;
    ImageInfo info;
    ASSERT_EQ(png_decode(file.data(), file.size(), &img, &info), 0) << info.reason;
    Planes back(rows, cols);
    ASSERT_EQ(image_copy_window(img, back.p[0].rows_ptr(), colour ? back.p[1].rows_ptr() : nullptr,
                                colour ? back.p[2].rows_ptr() : nullptr, int16_t(rows), int16_t(cols)),
              0);
    image_release(&img);
    EXPECT_TRUE(interleaved(back, colour) == interleaved(pic, colour));
}

TEST(PngWrite, FilesInflateAndUnfilterToTheirPixels) {
    struct Case {
        const char* name;
        Planes pic;
        int filter;          // -1: the writer's own
        double most_of_raw;  // the file at most this part of the pixels' bytes (plus 100)
        int least_idat_chunks;
    };
    Planes striped(40, 50);
    for (int k = 0; k < 3; ++k)
        striped.p[k].generate([&](int r, int c) { return (r / 4 + c / 3 + k) % 2 ? 255 : 0; });
    // Noise in the top half (stored blocks), a photograph below (coded
    // ones), and a block holding some of each.
    Planes half_noise = photo(1200, 500, 9);
    const Planes top = noise(600, 500, 10);
    for (int k = 0; k < 3; ++k)
        for (int r = 0; r < 600; ++r)
            for (int c = 0; c < 500; ++c) half_noise.p[k][r][c] = top.p[k][r][c];
    std::vector<Case> cases = {
        {"1 x 1", photo(1, 1, 1), -1, 100, 1},
        {"3 x 7", photo(3, 7, 2), -1, 100, 1},
        {"257 x 129", photo(257, 129, 3), -1, 0.7, 1},
        {"constant 0", Planes(64, 64, 0), -1, 0.13, 1},
        {"constant 255", Planes(40, 50, 255), -1, 0.13, 1},
        {"constant 0, no filter: one byte value", Planes(64, 64, 0), 0, 0.13, 1},
        {"two values", striped, -1, 0.3, 1},
        {"noise: stored", noise(300, 300, 4), -1, 1.003, 2},
        {"rows wider than a chunk", noise(3, 30000, 5), -1, 1.003, 2},
        {"many blocks", photo(700, 1000, 6), -1, 0.7, 4},
        // Grey rows of 1024 bytes with their type byte: 256 of them fill a
        // block exactly; colour rows of 4096 bytes: 64 of them.
        {"grey block less a row", photo(255, 1023, 11), -1, 0.7, 1},
        {"grey block full", photo(256, 1023, 12), -1, 0.7, 1},
        {"grey block and a row", photo(257, 1023, 13), -1, 0.7, 1},
        {"colour block full", photo(64, 1365, 14), -1, 0.7, 1},
        {"colour block and a row", photo(65, 1365, 15), -1, 0.7, 1},
        {"stored blocks, then coded ones", half_noise, -1, 0.9, 4},
        {"filter None", photo(61, 67, 7), 0, 1.0, 1},
        {"filter Sub", photo(61, 67, 7), 1, 0.7, 1},
        {"filter Up", photo(61, 67, 7), 2, 0.7, 1},
        {"filter Average", photo(61, 67, 7), 3, 0.7, 1},
        {"filter Paeth", photo(61, 67, 7), 4, 0.7, 1},
    };
    for (Case& k : cases)
        for (bool colour : {false, true}) {
            SCOPED_TRACE(testing::Message() << k.name << (colour ? ", colour" : ", grey"));
            const int rows = k.pic.p[0].rows, cols = k.pic.p[0].cols, bpp = colour ? 3 : 1;
            const Bytes file = encoded(k.pic, colour, k.filter);
            Parsed p;
            expect_file_of(file, k.pic, colour, k.filter, &p);
            if (HasFatalFailure()) return;
            EXPECT_LE(p.largest_idat, kIdatLimit);
            if (colour) {
                EXPECT_GE(p.idat_chunks, k.least_idat_chunks);
            }
            const std::size_t raw_size = std::size_t(rows) * (std::size_t(cols) * bpp + 1);
            EXPECT_LE(double(file.size()), k.most_of_raw * double(raw_size) + 100) << file.size();
        }
}

// Every small size, each filter: the first pixel and the vector tails of
// each row, one-row and one-column pictures.
TEST(PngWrite, EverySmallSizeWithEachFilter) {
    for (int rows = 1; rows <= 4; ++rows)
        for (int cols = 1; cols <= 35; ++cols) {
            Planes pic = photo(rows, cols, unsigned(rows * 100 + cols));
            for (int filter = -1; filter <= 4; ++filter)
                for (bool colour : {false, true}) {
                    SCOPED_TRACE(testing::Message() << rows << " x " << cols << ", filter " << filter
                                                    << (colour ? ", colour" : ", grey"));
                    Parsed p;
                    expect_file_of(encoded(pic, colour, filter), pic, colour, filter, &p);
                    if (HasFatalFailure()) return;
                }
        }
}

// ---- Reading files made here: any filter on any row, the four 8-bit
// kinds the reader decodes itself, several data chunks, chunks of other
// kinds around the data, a small window, and a wrong Adler-32 (which only
// libspng reads), all to the same pixels.

Bytes png_chunk(const char* type, const Bytes& data) {
    Bytes c(12 + data.size());
    const uint32_t n = uint32_t(data.size());
    for (int i = 0; i < 4; ++i) c[i] = uint8_t(n >> (24 - 8 * i));
    std::memcpy(&c[4], type, 4);
    std::copy(data.begin(), data.end(), c.begin() + 8);
    const uint32_t crc = uint32_t(crc32(0, &c[4], n + 4));
    for (int i = 0; i < 4; ++i) c[8 + n + i] = uint8_t(crc >> (24 - 8 * i));
    return c;
}

struct MadeFile {
    int samples = 3;             // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA
    std::size_t idat_bytes = 0;  // data bytes of each IDAT chunk; 0: one chunk
    int window_bits = 15;
    bool bad_adler = false;
    const char* before = nullptr;  // a chunk between the header and the data
    const char* after = nullptr;   // one between the data and the end
    int header_rows = 0;           // the rows IHDR claims, when not the rows made
    int filter_of_row_1 = -1;      // a filter type of row 1 other than the cycle's
    // Whole chunks (png_chunk) after the header, after the first data
    // chunk, and after the data.
    std::vector<Bytes> chunks_before{}, chunks_between{}, chunks_after{};
    // A window the stream's header declares smaller than the one it was
    // made with (and the picture's second half a copy of its first, so
    // that distances reach beyond it); 0: the window made with.
    int declared_window_bits = 0;
};

// rows x cols random pixels (x samples), the filter of row r cycling
// through the five from `first_filter`; `pixels` gets what a reader gives.
Bytes made_png(const MadeFile& m, int rows, int cols, unsigned seed, int first_filter, Bytes* pixels) {
    std::mt19937 rng(seed);
    const int bpp = m.samples;
    const std::size_t rb = std::size_t(cols) * std::size_t(bpp);
    Bytes image(std::size_t(rows) * rb), raw, zero(rb, 0);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = i % 7 == 0 ? uint8_t(rng()) : uint8_t(i ? image[i - 1] + rng() % 5 : 0);
    if (m.declared_window_bits)
        for (std::size_t i = image.size() / 2; i < image.size(); ++i) image[i] = image[i - image.size() / 2];
    for (int r = 0; r < rows; ++r) {
        const int f = (first_filter + r) % 5;
        const uint8_t* row = &image[std::size_t(r) * rb];
        const uint8_t* up = r ? row - rb : zero.data();
        raw.push_back(uint8_t(f));
        for (std::size_t i = 0; i < rb; ++i) raw.push_back(uint8_t(row[i] - predicted(f, row, up, i, bpp)));
    }
    if (m.filter_of_row_1 >= 0) raw[rb + 1] = uint8_t(m.filter_of_row_1);
    pixels->clear();
    const int kept = bpp <= 2 ? 1 : 3;
    for (std::size_t p = 0; p < image.size(); p += std::size_t(bpp))
        pixels->insert(pixels->end(), &image[p], &image[p] + kept);

    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, m.window_bits, 8, Z_DEFAULT_STRATEGY);
    Bytes stream(deflateBound(&z, uLong(raw.size())));
    z.next_in = raw.data();
    z.avail_in = uInt(raw.size());
    z.next_out = stream.data();
    z.avail_out = uInt(stream.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    stream.resize(z.total_out);
    deflateEnd(&z);
    if (m.bad_adler) stream.back() ^= 1;
    if (m.declared_window_bits) {
        stream[0] = uint8_t((m.declared_window_bits - 8) << 4 | 8);
        stream[1] = uint8_t(stream[1] & 0xE0);
        stream[1] = uint8_t(stream[1] | (31 - (stream[0] << 8 | stream[1]) % 31) % 31);
    }

    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto add = [&](const char* type, const Bytes& data) {
        const Bytes c = png_chunk(type, data);
        file.insert(file.end(), c.begin(), c.end());
    };
    Bytes ihdr(13, 0);
    for (int i = 0; i < 4; ++i) {
        ihdr[i] = uint8_t(uint32_t(cols) >> (24 - 8 * i));
        ihdr[4 + i] = uint8_t(uint32_t(m.header_rows ? m.header_rows : rows) >> (24 - 8 * i));
    }
    ihdr[8] = 8;
    ihdr[9] = uint8_t(bpp == 1 ? 0 : bpp == 2 ? 4 : bpp == 3 ? 2 : 6);
    add("IHDR", ihdr);
    auto add_all = [&](const std::vector<Bytes>& chunks) {
        for (const Bytes& c : chunks) file.insert(file.end(), c.begin(), c.end());
    };
    if (m.before) add(m.before, Bytes{'V', 'e', 'l'});
    add_all(m.chunks_before);
    const std::size_t step = m.idat_bytes ? m.idat_bytes : stream.size();
    for (std::size_t at = 0; at < stream.size(); at += step) {
        add("IDAT",
            Bytes(stream.begin() + long(at), stream.begin() + long(std::min(stream.size(), at + step))));
        if (at == 0) add_all(m.chunks_between);
    }
    if (m.after) add(m.after, Bytes{'V', 'e', 'l'});
    add_all(m.chunks_after);
    add("IEND", {});
    return file;
}

TEST(PngRead, EveryFilterKindAndChunkingToItsPixels) {
    struct Form {
        const char* name;
        MadeFile m;
    };
    std::vector<Form> forms;
    for (int samples = 1; samples <= 4; ++samples) {
        forms.push_back({"one data chunk", {samples}});
        forms.push_back({"data chunks of 7 bytes", {samples, 7}});
    }
    forms.push_back({"RGB, a text chunk before the data", {3, 0, 15, false, "tEXt"}});
    forms.push_back({"RGBA, a chunk of its own after the data", {4, 0, 15, false, nullptr, "veLt"}});
    forms.push_back({"grey, a 512-byte window", {1, 0, 9}});
    {
        MadeFile far;
        far.declared_window_bits = 8;
        forms.push_back({"RGB, a 256-byte window declared, distances beyond it", far});
    }
    forms.push_back({"grey and alpha, wrong Adler-32", {2, 0, 15, true}});
    const int sizes[][2] = {{1, 1}, {1, 5}, {5, 1}, {3, 7}, {6, 35}, {40, 33}, {7, 300}};
    unsigned seed = 1;
    for (const Form& f : forms)
        for (const auto& size : sizes)
            for (int first_filter = 0; first_filter < 5; first_filter += (size[0] >= 5 ? 5 : 1)) {
                SCOPED_TRACE(testing::Message() << f.name << ", " << f.m.samples << " samples, " << size[0]
                                                << " x " << size[1] << ", first filter " << first_filter);
                Bytes want;
                const Bytes file = made_png(f.m, size[0], size[1], seed++, first_filter, &want);
                DecodedImage img;
                ImageInfo info;
                ASSERT_EQ(png_decode(file.data(), file.size(), &img, &info), 0) << info.reason;
                const bool colour = f.m.samples >= 3;
                EXPECT_EQ(info.channels, colour ? 3 : 1);
                Planes back(size[0], size[1]);
                ASSERT_EQ(image_copy_window(
                              img, back.p[0].rows_ptr(), colour ? back.p[1].rows_ptr() : nullptr,
                              colour ? back.p[2].rows_ptr() : nullptr, int16_t(size[0]), int16_t(size[1])),
                          0);
                image_release(&img);
                EXPECT_TRUE(interleaved(back, colour) == want);
            }
}

Bytes be32_bytes(std::initializer_list<uint32_t> values) {
    Bytes out;
    for (uint32_t v : values)
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (24 - 8 * i)));
    return out;
}

Bytes text_bytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// A zlib stream of n zero bytes.
Bytes zeros_deflated(std::size_t n) {
    z_stream z{};
    deflateInit(&z, 1);
    const Bytes block(1 << 20, 0);
    Bytes out(1 << 16);
    Bytes stream;
    for (std::size_t left = n;;) {
        const std::size_t take = std::min(left, block.size());
        z.next_in = const_cast<uint8_t*>(block.data());
        z.avail_in = uInt(take);
        left -= take;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int e;
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            e = deflate(&z, flush);
            stream.insert(stream.end(), out.data(), out.data() + (out.size() - z.avail_out));
        } while (z.avail_out == 0);
        if (flush == Z_FINISH) {
            EXPECT_EQ(e, Z_STREAM_END);
            break;
        }
    }
    deflateEnd(&z);
    return stream;
}

// Ancillary chunks around the data (what ImageMagick, browsers and cameras
// write; well-formed or not) and a suggested palette in a colour file: the
// fast path skips them. Every file reads as libspng reads it: the same file
// with a wrong Adler-32 of its data, which only libspng takes (it skips
// that checksum), gives the same status and pixels; files of other chunks,
// or of an ancillary chunk with a bad CRC, are left to libspng.
TEST(PngRead, AncillaryChunksAreSkippedAsLibspngSkipsThem) {
    const auto chunk = [](const char* type, const Bytes& data) { return png_chunk(type, data); };
    const auto crc_broken = [](Bytes c) {
        c.back() ^= 1;
        return c;
    };
    const Bytes gama = chunk("gAMA", be32_bytes({45455}));
    const Bytes chrm = chunk("cHRM", be32_bytes({31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000}));
    const Bytes srgb = chunk("sRGB", {0});
    const Bytes phys = chunk("pHYs", Bytes{0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1});
    const Bytes time = chunk("tIME", Bytes{0x07, 0xEA, 12, 25, 23, 5, 0});
    const Bytes text = chunk("tEXt", text_bytes(std::string("date:create\0", 12) + "2026-12-25T23:05:00"));
    const Bytes bkgd_rgb = chunk("bKGD", Bytes{0, 255, 0, 255, 0, 255});
    const Bytes palette = chunk("PLTE", Bytes{1, 2, 3, 4, 5, 6});
    Bytes profile = text_bytes(std::string("icc\0\0", 5)), profile_data = zeros_deflated(400);
    profile.insert(profile.end(), profile_data.begin(), profile_data.end());
    Bytes ztxt = text_bytes(std::string("Comment\0\0", 9)), ztxt_data = zeros_deflated(10);
    ztxt.insert(ztxt.end(), ztxt_data.begin(), ztxt_data.end());
    // A text of 65 MiB, 66 KiB in the file: beyond what libspng holds.
    Bytes bomb = text_bytes(std::string("Comment\0\0", 9)), bomb_data = zeros_deflated(std::size_t(65) << 20);
    bomb.insert(bomb.end(), bomb_data.begin(), bomb_data.end());

    struct Case {
        const char* name;
        int samples;
        std::vector<Bytes> before, between, after;
        int16_t status;       // of both reads
        bool fast;            // read by the fast path
        int16_t libspng = 0;  // libspng's status, where it differs
    };
    const std::vector<Case> cases = {
        {"ImageMagick's", 3, {gama, chrm, bkgd_rgb, time}, {}, {text, text}, 0, true},
        {"a browser's", 4, {srgb, gama, phys}, {}, {}, 0, true},
        {"a camera's: profile, Exif, international text",
         3,
         {chunk("iCCP", profile), chunk("eXIf", Bytes{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0})},
         {},
         {chunk("iTXt", text_bytes(std::string("Title\0\0\0en\0Titel\0a picture", 26)))},
         0,
         true},
        {"grey: transparency, significant bits, compressed text, a chunk of its own of no data",
         1,
         {chunk("tRNS", Bytes{0, 7}), chunk("sBIT", {5}), chunk("bKGD", Bytes{0, 9})},
         {},
         {chunk("zTXt", ztxt), chunk("prVt", {})},
         0,
         true},
        {"grey and alpha: colour space, time after the data", 2, {srgb}, {}, {time}, 0, true},
        {"RGB: a suggested palette, its histogram, transparency",
         3,
         {palette, chunk("hIST", Bytes{0, 1, 0, 2}), chunk("tRNS", Bytes{0, 1, 0, 2, 0, 3})},
         {},
         {},
         0,
         true},
        {"RGBA: a palette of 256 entries, then a transparency it may not have",
         4,
         {chunk("PLTE", Bytes(768, 5)), chunk("tRNS", Bytes{0, 1, 0, 2, 0, 3})},
         {},
         {},
         0,
         true},
        // Malformed ancillary chunks: libspng drops each one and reads the
        // image.
        {"sRGB of 2 bytes, of intent 7; gAMA of 0, repeated",
         3,
         {chunk("sRGB", {0, 0}), chunk("sRGB", {7}), chunk("gAMA", be32_bytes({0})), gama, gama},
         {},
         {},
         0,
         true},
        {"pHYs of 8 bytes, of unit 5; tIME of month 13, of 6 bytes; cHRM of 31 bytes",
         1,
         {chunk("pHYs", Bytes(8, 1)), chunk("pHYs", Bytes{0, 0, 1, 0, 0, 0, 1, 0, 5}),
          chunk("cHRM", Bytes(31, 1))},
         {},
         {chunk("tIME", Bytes{0x07, 0xEA, 13, 25, 23, 5, 0}), chunk("tIME", Bytes(6, 1))},
         0,
         true},
        {"broken profile and text streams, a text of no keyword, an empty one",
         3,
         {chunk("iCCP", text_bytes(std::string("icc\0\0junk", 9))),
          chunk("zTXt", text_bytes(std::string("Comment\0\0junk", 13))),
          chunk("tEXt", text_bytes(std::string("\0x", 2))), chunk("tEXt", {})},
         {},
         {},
         0,
         true},
        {"gAMA after the palette and after the data, bKGD of 2 bytes in RGB",
         3,
         {palette, gama, chunk("bKGD", Bytes{0, 1})},
         {},
         {gama},
         0,
         true},
        {"a text inflating to 65 MiB", 3, {chunk("zTXt", bomb)}, {}, {}, 0, true, kImageDamaged},
        // Left to libspng.
        {"a text chunk of a bad CRC: skipped", 3, {crc_broken(text)}, {}, {}, 0, false},
        {"gAMA of a bad CRC after the data: skipped", 1, {}, {}, {crc_broken(gama)}, 0, false},
        {"a chunk type not of letters", 3, {chunk("pr1t", {1})}, {}, {}, 0, false},
        {"a palette in a grey file", 1, {chunk("PLTE", {1, 2, 3})}, {}, {}, 0, false},
        {"a palette after the data", 3, {}, {}, {palette}, 0, false},
        {"two palettes", 3, {palette, palette}, {}, {}, 0, false},
        {"a palette after the background", 3, {bkgd_rgb, palette}, {}, {}, kImageDamaged, false},
        {"a palette of 4 bytes", 3, {chunk("PLTE", {1, 2, 3, 4})}, {}, {}, kImageDamaged, false},
        {"a palette of 257 entries", 4, {chunk("PLTE", Bytes(771, 1))}, {}, {}, kImageDamaged, false},
        {"an empty palette", 3, {chunk("PLTE", {})}, {}, {}, kImageDamaged, false},
        {"a text between data chunks", 3, {}, {text}, {}, kImageDamaged, false},
        {"a critical chunk of its own", 3, {chunk("VeLt", {1})}, {}, {}, kImageDamaged, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Bytes want, want_too;
        MadeFile m;
        m.samples = k.samples;
        m.idat_bytes = k.between.empty() ? 0 : 40;
        m.chunks_before = k.before;
        m.chunks_between = k.between;
        m.chunks_after = k.after;
        const Bytes file = made_png(m, 9, 13, 4, 0, &want);
        m.bad_adler = true;
        const Bytes libspngs = made_png(m, 9, 13, 4, 0, &want_too);
        ASSERT_TRUE(want == want_too);
        for (bool by_libspng : {false, true}) {
            SCOPED_TRACE(by_libspng ? "a wrong Adler-32: libspng's read" : "as made");
            const Bytes& f = by_libspng ? libspngs : file;
            const int16_t status = by_libspng && k.libspng != 0 ? k.libspng : k.status;
            const std::size_t fast_before = png_fast_path_reads();
            DecodedImage img;
            ImageInfo info;
            ASSERT_EQ(png_decode(f.data(), f.size(), &img, &info), status) << info.reason;
            EXPECT_EQ(png_fast_path_reads() - fast_before, k.fast && !by_libspng ? 1u : 0u);
            if (status != 0) {
                EXPECT_NE(info.reason[0], '\0');
                EXPECT_EQ(img.pixels, nullptr);
                continue;
            }
            const bool colour = k.samples >= 3;
            Planes back(9, 13);
            ASSERT_EQ(image_copy_window(img, back.p[0].rows_ptr(), colour ? back.p[1].rows_ptr() : nullptr,
                                        colour ? back.p[2].rows_ptr() : nullptr, 9, 13),
                      0);
            image_release(&img);
            EXPECT_TRUE(interleaved(back, colour) == want);
        }
    }
}

// Data that are not exactly the rows. Too few bytes, or a row of an unknown
// filter, are damage, told in libspng's words, nothing given; data going on
// past the last row are ignored, as libspng always has.
TEST(PngRead, DataNotExactlyTheRows) {
    struct Case {
        const char* name;
        MadeFile m;
        int16_t status;
    };
    const Case cases[] = {
        {"a row short", {3, 0, 15, false, nullptr, nullptr, 9}, kImageDamaged},
        {"a row more: the header's rows", {3, 0, 15, false, nullptr, nullptr, 7}, 0},
        {"filter type 5", {3, 0, 15, false, nullptr, nullptr, 0, 5}, kImageDamaged},
        {"filter type 255, grey", {1, 0, 15, false, nullptr, nullptr, 0, 255}, kImageDamaged},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Bytes want;
        const Bytes file = made_png(k.m, 8, 21, 3, 0, &want);
        DecodedImage img;
        ImageInfo info;
        ASSERT_EQ(png_decode(file.data(), file.size(), &img, &info), k.status) << info.reason;
        if (k.status != 0) {
            EXPECT_NE(info.reason[0], '\0');
            EXPECT_EQ(img.pixels, nullptr);
            continue;
        }
        const int rows = k.m.header_rows;
        Planes back(rows, 21);
        ASSERT_EQ(image_copy_window(img, back.p[0].rows_ptr(), back.p[1].rows_ptr(), back.p[2].rows_ptr(),
                                    int16_t(rows), 21),
                  0);
        image_release(&img);
        want.resize(std::size_t(rows) * 21 * 3);
        EXPECT_TRUE(interleaved(back, true) == want);
    }
}

// The same pixels give the same bytes (nothing depends on the memory's contents).
TEST(PngWrite, SamePixelsSameBytes) {
    Planes a = photo(90, 70, 8), b = photo(90, 70, 8);
    EXPECT_TRUE(encoded(a, true) == encoded(b, true));
}

}  // namespace
