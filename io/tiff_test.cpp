/*
 * Checks the TIFF writer and reader against each other and against exact byte positions. Images
 * with computable pixels are written to a scratch directory; the bytes are then compared with
 * offsets worked out by hand, or read back into a larger buffer whose fill value reveals stray
 * writes. The damage tests keep the bytes of one good file, alter a copy, and expect a given
 * status and an untouched image. The operation limits are global state that caps what may be
 * written and how large a window is read, so tests that change them set them back before the next
 * step that needs the usual ones.
 */
#include "io/tiff.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <regex>

#include "io/test_files.h"
#include "ops/test_matrix.h"

namespace {

using Image = TestMatrix<uint8_t>;

// Reads the numbers of a file image in its byte order.
struct Bytes {
    std::vector<uint8_t> b;
    // The byte order is taken from the first byte on every access, so the vector must not be
    // empty, and changing that byte changes how all later numbers are read.
    bool big() const { return b[0] == 'M'; }
    uint32_t u16(std::size_t at) const { return big() ? b[at] << 8 | b[at + 1] : b[at + 1] << 8 | b[at]; }
    // Built from two 16-bit halves: the bytes 08 00 00 00 of an II file give 0 << 16 | 8 = 8.
    uint32_t u32(std::size_t at) const {
        return big() ? u16(at) << 16 | u16(at + 2) : u16(at + 2) << 16 | u16(at);
    }
    void put16(std::size_t at, uint32_t v) {
        b[at + (big() ? 0 : 1)] = uint8_t(v >> 8);
        b[at + (big() ? 1 : 0)] = uint8_t(v);
    }
    // The high half goes first in an MM file and second in an II file: 0x00012345 at 8 in an II
    // file puts 0x0001 at 10 and 0x2345 at 8.
    void put32(std::size_t at, uint32_t v) {
        put16(at + (big() ? 0 : 2), v >> 16);
        put16(at + (big() ? 2 : 0), v & 0xFFFF);
    }
    // The offset of entry i of the first IFD, which this system writes at 8.
    static std::size_t entry(int i) { return 10 + 12 * std::size_t(i); }
    std::size_t find_tag(uint32_t tag) const {
        const std::size_t ifd = u32(4);
        for (uint32_t i = 0; i < u16(ifd); ++i)
            if (u16(ifd + 2 + 12 * i) == tag) return ifd + 2 + 12 * i;
        return 0;
    }
};

class TiffFiles : public ::testing::Test {
  protected:
    // The first two limits cap the rows and columns, matching the 256 x 256 buffers the tests read
    // into.
    void SetUp() override { set_operation_limits(256, 256, 15, 15, 256); }
    void TearDown() override { set_operation_limits(-1, -1, -1, -1, -1); }
    ScratchDir tmp;

    // The end row r1 and end column c1 are exclusive. A file that cannot be opened gives 1, which
    // differs from the zero and negative statuses the tests expect.
    int16_t write(Image& img, const std::string& name, int order, int bits, int per_strip, int r0, int c0,
                  int r1, int c1, const char* artist = "tester") {
        FILE* f = std::fopen(name.c_str(), "wb");
        if (!f) return 1;
        return tiff_write(img.rows_ptr(), f, int16_t(r0), int16_t(c0), int16_t(r1), int16_t(c1),
                          int16_t(order), int16_t(bits), int16_t(per_strip), kTiffDescription, kTiffModel,
                          artist);
    }
    int16_t write(Image& img, const std::string& name, int order, int bits, int per_strip) {
        return write(img, name, order, bits, per_strip, 0, 0, img.rows, img.cols);
    }
    // Kept between reads, so a test can check that a refused read leaves the values of the last
    // good one.
    int16_t rows = -1, cols = -1;
    int16_t read(const std::string& name, Image& img, int fr = 0, int fc = 0) {
        FILE* f = std::fopen(name.c_str(), "rb");
        if (!f) return 1;
        int16_t s = tiff_read(f, img.rows_ptr(), int16_t(fr), int16_t(fc), &rows, &cols);
        std::fclose(f);
        return s;
    }
};

// Pixels follow from their position, so a test can name the byte it expects: (3,5) is 21 + 15 =
// 36.
Image ramp(int rows, int cols) {
    Image img(rows, cols);
    img.generate([](int r, int c) { return (r * 7 + c * 3) & 255; });
    return img;
}

TEST_F(TiffFiles, SingleStripLayout) {
    Image img = ramp(256, 256);
    const std::string name = tmp.path("one.tif");
    ASSERT_EQ(write(img, name, 1, 8, 256), 0);
    Bytes f{read_all(name)};
    // The end of the IFD: 8 header bytes, 2 for the count, 22 x 12 for the entries and 4 for the
    // link make 278.
    ASSERT_GE(f.b.size(), 278u);
    EXPECT_EQ(f.b[0], 'I');
    EXPECT_EQ(f.b[1], 'I');
    EXPECT_EQ(f.u16(2), 42u);
    EXPECT_EQ(f.u32(4), 8u);
    EXPECT_EQ(f.u16(8), 22u);

    // The texts take 13 and 19 bytes with their terminators, so the date starts at 278 + 32 = 310.
    const std::string texts = std::string("VELTRA image") + '\0' + "VELTRA for Windows" + '\0';
    const std::size_t date_at = 278 + texts.size(), artist_at = date_at + 20;
    // The date takes 20 bytes and "tester" 7, which puts the two 8-byte resolutions at 337 and the
    // pixels at 353.
    const std::size_t rational_at = artist_at + 7, data_at = rational_at + 16;
    struct Want {
        uint32_t tag, type, count, value;
    } want[22] = {
        {254, 4, 1, 0},
        {256, 4, 1, 256},
        {257, 4, 1, 256},
        {258, 3, 1, 8},
        {259, 3, 1, 1},
        {262, 3, 1, 1},
        {266, 3, 1, 1},
        {270, 2, 13, 278},
        {272, 2, 19, 291},
        {273, 4, 1, uint32_t(data_at)},
        {274, 3, 1, 1},
        {277, 3, 1, 1},
        {278, 4, 1, 256},
        {279, 4, 1, 65536},
        {280, 3, 1, 0},
        {281, 3, 1, 255},
        {282, 5, 1, uint32_t(rational_at)},
        {283, 5, 1, uint32_t(rational_at + 8)},
        {284, 3, 1, 1},
        {296, 3, 1, 2},
        {306, 2, 20, uint32_t(date_at)},
        {315, 2, 7, uint32_t(artist_at)},
    };
    for (int i = 0; i < 22; ++i) {
        const std::size_t e = Bytes::entry(i);
        EXPECT_EQ(f.u16(e), want[i].tag) << i;
        EXPECT_EQ(f.u16(e + 2), want[i].type) << i;
        EXPECT_EQ(f.u32(e + 4), want[i].count) << i;
        // A short occupies the first two bytes of the four-byte value field, and the other two
        // must be zero.
        const uint32_t v = want[i].type == 3 ? f.u16(e + 8) : f.u32(e + 8);
        EXPECT_EQ(v, want[i].value) << i;
        if (want[i].type == 3) {
            EXPECT_EQ(f.u16(e + 10), 0u) << i;
        }
    }
    EXPECT_EQ(f.u32(Bytes::entry(22)), 0u);  // no further IFD
    EXPECT_EQ(std::string(f.b.begin() + 278, f.b.begin() + long(date_at)), texts);
    // The 19 characters have the form YYYY:MM:DD HH:MM:SS; the twentieth byte, checked below, is
    // the terminator.
    const std::string date(f.b.begin() + long(date_at), f.b.begin() + long(date_at) + 19);
    EXPECT_TRUE(
        std::regex_match(date, std::regex(R"(\d{4}:(0[1-9]|1[0-2]):[0-3]\d [0-2]\d:[0-5]\d:[0-6]\d)")))
        << date;
    EXPECT_EQ(f.b[date_at + 19], 0);
    EXPECT_EQ(std::string(f.b.begin() + long(artist_at), f.b.begin() + long(rational_at)),
              std::string("tester") + '\0');
    // Both resolutions are stored as the fraction 300/1.
    for (std::size_t r : {rational_at, rational_at + 8}) {
        EXPECT_EQ(f.u32(r), 300u);
        EXPECT_EQ(f.u32(r + 4), 1u);
    }
    // The file ends with the last pixel: 353 + 65536 bytes, with no padding.
    ASSERT_EQ(f.b.size(), data_at + 65536);
    EXPECT_EQ(f.b[data_at + 256 * 3 + 5], img[3][5]);

    // Rows per strip above the image's rows also gives one strip.
    ASSERT_EQ(write(img, name, 1, 8, 1000), 0);
    Bytes g{read_all(name)};
    // With a single strip the count is 1 and the entry holds the strip's offset itself.
    // RowsPerStrip still keeps the 1000 it was given.
    EXPECT_EQ(g.u32(Bytes::entry(9) + 4), 1u);
    EXPECT_EQ(g.u32(Bytes::entry(9) + 8), data_at);
    EXPECT_EQ(g.u32(Bytes::entry(12) + 8), 1000u);
}

TEST_F(TiffFiles, SeveralStripsWriteBothArraysBeforeTheData) {
    Image img = ramp(256, 256);
    const std::string name = tmp.path("three.tif");
    // The empty artist still takes one byte, its terminator, hence the + 1 in the sum below.
    ASSERT_EQ(write(img, name, 1, 8, 100, 0, 0, 256, 256, ""), 0);
    Bytes f{read_all(name)};
    const std::size_t rational_at = 278 + 13 + 19 + 20 + 1;
    // The resolutions are at 331, so the byte counts lie at 347, the offsets at 359 and the pixels
    // at 371. Each array has three 4-byte numbers.
    const std::size_t counts_at = rational_at + 16, offsets_at = counts_at + 12, data_at = offsets_at + 12;
    // With three strips the entries no longer hold the values but the offsets of the arrays.
    EXPECT_EQ(f.u32(Bytes::entry(13) + 4), 3u);
    EXPECT_EQ(f.u32(Bytes::entry(13) + 8), counts_at);
    EXPECT_EQ(f.u32(Bytes::entry(9) + 4), 3u);
    EXPECT_EQ(f.u32(Bytes::entry(9) + 8), offsets_at);
    EXPECT_EQ(f.u32(counts_at), 25600u);
    EXPECT_EQ(f.u32(counts_at + 4), 25600u);
    // The last strip has the remaining 256 - 200 = 56 rows: 56 x 256 = 14336 bytes.
    EXPECT_EQ(f.u32(counts_at + 8), 14336u);
    EXPECT_EQ(f.u32(offsets_at), data_at);
    EXPECT_EQ(f.u32(offsets_at + 4), data_at + 25600);
    EXPECT_EQ(f.u32(offsets_at + 8), data_at + 51200);
    ASSERT_EQ(f.b.size(), data_at + 65536);
    // Row 7 of the second strip is row 107 of the image.
    EXPECT_EQ(f.b[data_at + 25600 + 256 * 7 + 9], img[107][9]);
}

TEST_F(TiffFiles, MotorolaByteOrder) {
    Image img = ramp(3, 5);
    const std::string name = tmp.path("mm.tif");
    ASSERT_EQ(write(img, name, 0, 8, 2), 0);
    Bytes f{read_all(name)};
    EXPECT_EQ(std::vector<uint8_t>(f.b.begin(), f.b.begin() + 8),
              (std::vector<uint8_t>{'M', 'M', 0, 42, 0, 0, 0, 8}));
    EXPECT_EQ(f.b[8], 0);
    EXPECT_EQ(f.b[9], 22);
    const std::size_t bps = Bytes::entry(3);
    // The BitsPerSample entry byte by byte: tag 258 is 1, 2; type 3; count 1; and the value 8 in
    // the first two bytes of its field. A writer that stored it as a 32-bit number would put the 8
    // last.
    EXPECT_EQ(std::vector<uint8_t>(f.b.begin() + long(bps), f.b.begin() + long(bps) + 12),
              (std::vector<uint8_t>{1, 2, 0, 3, 0, 0, 0, 1, 0, 8, 0, 0}));
    Image back(256, 256, 99);
    ASSERT_EQ(read(name, back), 0);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(cols, 5);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c) EXPECT_EQ(back[r][c], img[r][c]);
    // The first row below and the first column to the right of the 3 x 5 image must keep the fill
    // value.
    EXPECT_EQ(back[3][0], 99);
    EXPECT_EQ(back[0][5], 99);
}

TEST_F(TiffFiles, SubBytePacking) {
    const std::string name = tmp.path("bits.tif");
    // Samples are packed from the high bits down, keeping only their low bits. At 2 bits, 3 0 1 2
    // 7 becomes 11 00 01 10 and 11 with six zero bits, which is C6 C0. At 1 bit the first eight
    // pixels 10110001 make B1.
    struct Case {
        int bits;
        Image img;
        std::vector<uint8_t> row0;
        uint32_t max_sample;
    } cases[] = {
        {4, Image({{1, 2}}), {0x12}, 15},
        {4, Image({{1, 2, 0x3F}}), {0x12, 0xF0}, 15},  // low 4 bits of 0x3F, then 4 zero bits
        {2, Image({{3, 0, 1, 2, 7}}), {0xC6, 0xC0}, 3},
        {1, Image({{1, 0, 1, 1, 0, 0, 0, 1, 1, 1}}), {0xB1, 0xC0}, 1},  // width 10: 2 bytes, 6 zero bits
        {8, Image({{0, 255, 17}}), {0, 255, 17}, 255},
    };
    for (Case& k : cases) {
        ASSERT_EQ(write(k.img, name, 1, k.bits, 1), 0);
        Bytes f{read_all(name)};
        // Each case has one row and so one strip, whose offset stands in the entry itself; the
        // packed row is all that follows it.
        const std::size_t data = f.u32(Bytes::entry(9) + 8);
        ASSERT_EQ(f.b.size(), data + k.row0.size()) << k.bits;
        EXPECT_EQ(std::vector<uint8_t>(f.b.begin() + long(data), f.b.end()), k.row0) << k.bits;
        EXPECT_EQ(f.u16(Bytes::entry(15) + 8), k.max_sample) << k.bits;
        Image back(256, 256, 99);
        ASSERT_EQ(read(name, back), 0);
        for (int c = 0; c < k.img.cols; ++c)
            EXPECT_EQ(back[0][c], k.img[0][c] & ((1 << k.bits) - 1)) << k.bits << " " << c;
    }
}

TEST_F(TiffFiles, RoundTripTable) {
    Image img = ramp(37, 29);
    // Replaces the ramp: the product r * c changes the step between pixels from row to row, so a
    // misplaced row is easier to notice.
    img.generate([](int r, int c) { return (r * 31 + c * 17 + r * c) & 255; });
    const std::string name = tmp.path("rt.tif");
    for (int order : {0, 1})
        for (int bits : {1, 2, 4, 8})
            for (int per_strip : {1, 5, 13, 14, 40}) {
                // Rows 3 to 32 and columns 2 to 26 are written, which is why 30 x 25 comes back
                // and the comparison adds 3 and 2.
                ASSERT_EQ(write(img, name, order, bits, per_strip, 3, 2, 33, 27), 0);
                Image back(256, 256, 200);
                ASSERT_EQ(read(name, back), 0) << order << bits << per_strip;
                ASSERT_EQ(rows, 30);
                ASSERT_EQ(cols, 25);
                for (int r = 0; r < 30; ++r)
                    for (int c = 0; c < 25; ++c)
                        ASSERT_EQ(back[r][c], img[r + 3][c + 2] & ((1 << bits) - 1))
                            << order << " " << bits << " " << per_strip << " " << r << "," << c;
                EXPECT_EQ(back[30][0], 200);
                // A window that starts inside a strip and inside a byte.
                Image part(256, 256, 200);
                // The smaller limits shrink the window to 11 x 9. Starting at (7,3), it begins in
                // row 2 of the second strip when strips have 5 rows, and at bit 12, the middle of
                // byte 1, when samples have 4 bits.
                set_operation_limits(11, 9, 15, 15, 256);
                ASSERT_EQ(read(name, part, 7, 3), 0);
                // Set back at once, because the next pass writes 30 x 25 pixels and reads into the
                // full buffer.
                set_operation_limits(256, 256, 15, 15, 256);
                EXPECT_EQ(rows, 11);
                EXPECT_EQ(cols, 9);
                for (int r = 0; r < 11; ++r)
                    for (int c = 0; c < 9; ++c)
                        ASSERT_EQ(part[r][c], img[r + 10][c + 5] & ((1 << bits) - 1))
                            << order << " " << bits << " " << per_strip << " " << r << "," << c;
            }
}

// FillOrder 2 puts a byte's first pixel in its least significant bits: the
// same image with every data byte's bits reversed reads back the same. Other
// values than 2 read the bytes as they are.
TEST_F(TiffFiles, FillOrderTwoReversesTheBitsOfEveryByte) {
    Image img = ramp(13, 21);
    img.generate([](int r, int c) { return (r * 37 + c * 11 + r * c) & 255; });
    const std::string name = tmp.path("fill.tif");
    for (int order : {0, 1})
        for (int bits : {1, 4, 8})
            for (int fill : {2, 3, 0}) {
                SCOPED_TRACE(testing::Message() << "order " << order << " bits " << bits << " fill " << fill);
                ASSERT_EQ(write(img, name, order, bits, 5), 0);
                Bytes f{read_all(name)};
                // Entry 6 is FillOrder. Its value is patched after writing, so the pixel data must
                // be altered here to match.
                const std::size_t fill_order = Bytes::entry(6);
                ASSERT_EQ(f.u16(fill_order), 266u);
                f.put16(fill_order + 8, uint32_t(fill));
                if (fill == 2) {
                    // Thirteen rows in strips of 5 make three strips, so both entries hold the
                    // offsets of arrays. With a single strip they would hold the values
                    // themselves, and this lookup would go wrong.
                    const std::size_t counts = f.u32(Bytes::entry(13) + 8),
                                      offsets = f.u32(Bytes::entry(9) + 8);
                    for (uint32_t k = 0; k < f.u32(Bytes::entry(9) + 4); ++k) {
                        const std::size_t at = f.u32(offsets + 4 * k), n = f.u32(counts + 4 * k);
                        for (std::size_t i = at; i < at + n; ++i) {
                            uint8_t v = f.b[i], reversed = 0;
                            // Bit 0 moves to bit 7, bit 1 to bit 6 and so on: 0x12 = 00010010
                            // becomes 01001000 = 0x48.
                            for (int bit = 0; bit < 8; ++bit)
                                reversed = uint8_t(reversed | ((v >> bit & 1) << (7 - bit)));
                            f.b[i] = reversed;
                        }
                    }
                }
                ASSERT_TRUE(write_all(name, f.b));
                // The whole image, and a window that starts inside a byte.
                for (int fc : {0, 3}) {
                    Image back(256, 256, 200);
                    // The column limit is the width left after the start, 21 - 3 = 18 for the
                    // second pass, so the window ends with the last pixel of the row.
                    set_operation_limits(13, int16_t(21 - fc), 15, 15, 256);
                    ASSERT_EQ(read(name, back, 0, fc), 0);
                    set_operation_limits(256, 256, 15, 15, 256);
                    for (int r = 0; r < 13; ++r)
                        for (int c = 0; c + fc < 21; ++c)
                            ASSERT_EQ(back[r][c], img[r][c + fc] & ((1 << bits) - 1)) << r << "," << c;
                }
            }
}

TEST_F(TiffFiles, LargerFileGivesTheTopLeftWindow) {
    // The limits apply to writing as well, so they are raised for the 512 x 512 file and lowered
    // again before it is read.
    set_operation_limits(512, 512, 15, 15, 256);
    Image big = ramp(512, 512);
    const std::string name = tmp.path("big.tif");
    ASSERT_EQ(write(big, name, 1, 8, 64), 0);
    set_operation_limits(256, 256, 15, 15, 256);
    Image img(256, 256, 1);
    FILE* f = std::fopen(name.c_str(), "rb");
    // These receive the size recorded in the file, 512 x 512, while rows and cols receive the size
    // of the window that was read.
    uint32_t file_rows = 0, file_cols = 0;
    ASSERT_EQ(tiff_read(f, img.rows_ptr(), 0, 0, &rows, &cols, &file_rows, &file_cols), 0);
    std::fclose(f);
    EXPECT_EQ(rows, 256);
    EXPECT_EQ(cols, 256);
    EXPECT_EQ(file_rows, 512u);
    EXPECT_EQ(file_cols, 512u);
    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c) ASSERT_EQ(img[r][c], big[r][c]);

    const Image before = img;
    // A start of 300 or -1 in either direction is refused, and rows keeps the 256 of the earlier
    // read. A start of 256 is accepted below: 256 + 256 = 512 ends exactly at the file's edge.
    for (auto [fr, fc] : {std::pair{300, 0}, {0, 300}, {-1, 0}, {0, -1}}) {
        EXPECT_EQ(read(name, img, fr, fc), -1007) << fr << "," << fc;
        EXPECT_EQ(rows, 256);
    }
    EXPECT_EQ(read(name, img, 256, 256), 0);
    EXPECT_EQ(img[0][0], big[256][256]);
    img = before;
    EXPECT_TRUE(img == before);
}

TEST_F(TiffFiles, WriterRefusals) {
    Image img = ramp(4, 4);
    const std::string name = tmp.path("w.tif");
    // The size shows how far the writer got before refusing: nothing is written for a bad byte
    // order or strip height, but the 8-byte header is already there when the bit depth is refused.
    struct Case {
        int order, bits, per_strip;
        int16_t status;
        std::size_t size;
    } cases[] = {
        {2, 8, 4, -1000, 0},  {-1, 8, 4, -1000, 0}, {1, 8, 0, -1007, 0},
        {1, 8, -5, -1007, 0}, {1, 3, 4, -1006, 8},  {0, 16, 4, -1006, 8},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(write(img, name, k.order, k.bits, k.per_strip), k.status)
            << k.order << k.bits << k.per_strip;
        EXPECT_EQ(read_all(name).size(), k.size) << k.order << k.bits << k.per_strip;
    }
    // The file left by the last case, written with order 0. The length 4 is passed explicitly
    // because the text contains a zero byte; the star is 42.
    EXPECT_EQ(as_text(read_all(name)).substr(0, 4), std::string("MM\0*", 4));
    // The end row 257 exceeds the limit of 256 rows set in SetUp.
    EXPECT_EQ(write(img, name, 1, 8, 4, 0, 0, 257, 4), -21);
    FILE* f = std::fopen(name.c_str(), "wb");
    EXPECT_EQ(tiff_write(nullptr, f, 0, 0, 1, 1, 1, 8, 1, "", "", ""), -1);
    EXPECT_EQ(tiff_write(img.rows_ptr(), nullptr, 0, 0, 1, 1, 1, 8, 1, "", "", ""), -300);
    EXPECT_EQ(tiff_read(nullptr, img.rows_ptr(), 0, 0, &rows, &cols), -300);
}

TEST_F(TiffFiles, ArtistNameFromTheEnvironment) {
    const char* user = std::getenv("USER");
    const char* logname = std::getenv("LOGNAME");
    // Copied before the variables change, because setenv and unsetenv may invalidate the pointers
    // getenv returned.
    const std::string saved_user = user ? user : "", saved_logname = logname ? logname : "";
    setenv("USER", "alice", 1);
    setenv("LOGNAME", "bob", 1);
    // USER takes precedence; LOGNAME counts when USER is unset, and "unknown" when neither is set.
    EXPECT_STREQ(tiff_artist_name(), "alice");
    unsetenv("USER");
    EXPECT_STREQ(tiff_artist_name(), "bob");
    unsetenv("LOGNAME");
    EXPECT_STREQ(tiff_artist_name(), "unknown");
    // A variable that was unset before the test needs no restoring, since both are unset at this
    // point.
    if (user) setenv("USER", saved_user.c_str(), 1);
    if (logname) setenv("LOGNAME", saved_logname.c_str(), 1);
}

// A valid little file and the ways it is damaged by hand.
class TiffDamage : public TiffFiles {
  protected:
    Bytes good;
    // The base SetUp must run first to set the limits for the write. The good file has 12 rows of
    // 5 bytes in strips of 5, 5 and 2 rows. Its byte counts are at 353, its offsets at 365 and its
    // pixels at 377, and it is 437 bytes long.
    void SetUp() override {
        TiffFiles::SetUp();
        Image img = ramp(12, 10);
        const std::string name = tmp.path("good.tif");
        ASSERT_EQ(write(img, name, 1, 4, 5), 0);
        good.b = read_all(name);
    }
    // Reads the bytes into a fresh image; a failed read must leave it as it was.
    int16_t read_bytes(const std::vector<uint8_t>& b) {
        const std::string name = tmp.path("bad.tif");
        EXPECT_TRUE(write_all(name, b));
        // The whole buffer is filled with 77 and compared afterwards, so a reader that stored some
        // rows before finding the damage is caught as well.
        Image img(256, 256, 77);
        const Image before = img;
        const int16_t s = read(name, img);
        if (s != 0) {
            EXPECT_TRUE(img == before) << s;
        }
        return s;
    }
};

TEST_F(TiffDamage, HandMadeHeaders) {
    // Taken from the undamaged file. The lambdas that change array elements capture them, which
    // stays valid because each copy has the same layout.
    const std::size_t strips_at = good.u32(Bytes::entry(9) + 8);
    const std::size_t counts_at = good.u32(Bytes::entry(13) + 8);
    // Each damage has its expected status: -1000 for the byte-order mark, -1001 for the number 42,
    // -1003 for an empty first IFD, -1004 to -1006 for compression, samples and bits, and -1002
    // for a broken structure. Two strips are too few because 12 rows at 5 per strip need 3. The
    // third strip has 10 bytes, so moving it to 9 before the end overruns by one. A width of 0 is
    // accepted.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        int16_t status;
    } cases[] = {
        {"no damage", [](Bytes&) {}, 0},
        {"empty", [](Bytes& f) { f.b.clear(); }, -1000},
        {"mark XX", [](Bytes& f) { f.b[0] = f.b[1] = 'X'; }, -1000},
        {"mark IM", [](Bytes& f) { f.b[1] = 'M'; }, -1000},
        {"3 bytes", [](Bytes& f) { f.b.resize(3); }, -1001},
        {"43", [](Bytes& f) { f.put16(2, 43); }, -1001},
        {"6 bytes", [](Bytes& f) { f.b.resize(6); }, -1002},
        {"IFD past the end", [](Bytes& f) { f.put32(4, 0xFFFFFFF0u); }, -1002},
        {"IFD at the last byte", [](Bytes& f) { f.put32(4, uint32_t(f.b.size() - 1)); }, -1002},
        {"no entries", [](Bytes& f) { f.put16(8, 0); }, -1003},
        {"no entries and nothing after", [](Bytes& f) { f.put16(8, 0), f.b.resize(10); }, -1003},
        {"entry count past the end", [](Bytes& f) { f.put16(8, 0xFFFF); }, -1002},
        {"cut inside the IFD", [](Bytes& f) { f.b.resize(100); }, -1002},
        {"compression 5", [](Bytes& f) { f.put16(Bytes::entry(4) + 8, 5); }, -1004},
        {"3 samples", [](Bytes& f) { f.put16(Bytes::entry(11) + 8, 3); }, -1005},
        {"3 bits", [](Bytes& f) { f.put16(Bytes::entry(3) + 8, 3); }, -1006},
        {"0 bits", [](Bytes& f) { f.put16(Bytes::entry(3) + 8, 0); }, -1006},
        {"width tag lost", [](Bytes& f) { f.put16(Bytes::entry(1), 999); }, -1002},
        {"strip offsets lost", [](Bytes& f) { f.put16(Bytes::entry(9), 999); }, -1002},
        {"no strip offsets", [](Bytes& f) { f.put32(Bytes::entry(9) + 4, 0); }, -1002},
        {"strip array past the end", [](Bytes& f) { f.put32(Bytes::entry(9) + 8, 0x7FFFFFF0u); }, -1002},
        {"strip count huge", [](Bytes& f) { f.put32(Bytes::entry(9) + 4, 0x40000000u); }, -1002},
        {"fewer strips than rows need", [](Bytes& f) { f.put32(Bytes::entry(9) + 4, 2); }, -1002},
        {"strip past the end", [&](Bytes& f) { f.put32(strips_at + 4, 0xFFFFFF00u); }, -1002},
        {"strip reaching past the end", [&](Bytes& f) { f.put32(strips_at + 8, uint32_t(f.b.size() - 9)); },
         -1002},
        {"byte count past the end", [&](Bytes& f) { f.put32(counts_at, 0xFFFFFFF0u); }, -1002},
        {"rows per strip 0", [](Bytes& f) { f.put32(Bytes::entry(12) + 8, 0); }, -1002},
        {"rows per strip 1", [](Bytes& f) { f.put32(Bytes::entry(12) + 8, 1); }, -1002},
        {"width huge", [](Bytes& f) { f.put32(Bytes::entry(1) + 8, 0xFFFFFFFFu); }, -1002},
        {"length huge", [](Bytes& f) { f.put32(Bytes::entry(2) + 8, 0xFFFFFFFFu); }, -1002},
        {"data cut", [](Bytes& f) { f.b.resize(f.b.size() - 1); }, -1002},
        {"next IFD past the end", [](Bytes& f) { f.put32(Bytes::entry(22), 0xFFFFFF00u); }, -1002},
        {"next IFD is the first", [](Bytes& f) { f.put32(Bytes::entry(22), 8); }, -1002},
        {"width 0", [](Bytes& f) { f.put32(Bytes::entry(1) + 8, 0); }, 0},
    };
    for (const Case& k : cases) {
        // Every case starts from a fresh copy, so damages do not add up.
        Bytes f = good;
        k.damage(f);
        EXPECT_EQ(read_bytes(f.b), k.status) << k.what;
    }
}

TEST_F(TiffDamage, TruncationsAndBitFlips) {
    // Every shorter length must fail, even one byte less, because the last strip ends with the
    // last byte of the file.
    for (std::size_t n = 0; n < good.b.size(); ++n) {
        const int16_t s = read_bytes(std::vector<uint8_t>(good.b.begin(), good.b.begin() + long(n)));
        EXPECT_NE(s, 0) << n;
    }
    // Two steps: the entry gives the offset of the array, and the array's first element gives the
    // offset of the first strip, 377.
    const std::size_t data_at = good.u32(good.u32(Bytes::entry(9) + 8));
    // Flips each bit before the pixels in turn, 377 x 8 = 3016 files. No status is expected, since
    // some flips, such as those in the texts, do no harm; read_bytes still checks that a failed
    // read leaves the image alone.
    for (std::size_t at = 0; at < data_at; ++at)
        for (int bit = 0; bit < 8; ++bit) {
            Bytes f = good;
            f.b[at] ^= uint8_t(1 << bit);
            read_bytes(f.b);
        }
}

TEST_F(TiffDamage, ChainOfIfdsIsFollowed) {
    // Append a second, empty IFD and link it from the first.
    Bytes f = good;
    // The second IFD starts at the old end of the file, 437. Its six zero bytes are an entry count
    // of 0 and a link of 0, which ends the chain.
    const uint32_t second = uint32_t(f.b.size());
    f.b.resize(f.b.size() + 6, 0);
    f.put32(Bytes::entry(22), second);
    // An IFD without entries is accepted here, later in the chain, whereas as the first one it
    // gives -1003.
    EXPECT_EQ(read_bytes(f.b), 0);
    // A second IFD that links back to itself.
    f.put32(second + 2, second);
    // With no entries, the link follows the two count bytes directly, hence second + 2. The reader
    // must notice the loop instead of following it for ever.
    EXPECT_EQ(read_bytes(f.b), -1002);
}

}  // namespace
