/*
 * Tests the TGA reader and writer through real files in a scratch directory. Most cases build a
 * file byte by byte from tga_header, or have tga_write make one, read it into planes filled with a
 * known value, and compare every pixel, so that writes outside the picture show as well as wrong
 * ones inside. The last two tests exchange files with ImageMagick in both directions and are
 * skipped where it is not installed.
 */
#include "io/tga.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "io/test_files.h"
#include "ops/test_matrix.h"

namespace {

using Image = TestMatrix<uint8_t>;

// Builds the 18 header bytes with the two-byte fields low byte first. Bytes not set stay zero,
// among them the descriptor, so the files are bottom-up unless a test changes byte 17.
std::vector<uint8_t> tga_header(int type, int w, int h, int bits, int id_len = 0, int map_type = 0,
                                int map_len = 0, int map_entry_bits = 0) {
    std::vector<uint8_t> hd(18, 0);
    hd[0] = uint8_t(id_len);
    hd[1] = uint8_t(map_type);
    hd[2] = uint8_t(type);
    hd[5] = uint8_t(map_len & 255);
    hd[6] = uint8_t(map_len >> 8);
    hd[7] = uint8_t(map_entry_bits);
    hd[12] = uint8_t(w & 255);
    hd[13] = uint8_t(w >> 8);
    hd[14] = uint8_t(h & 255);
    hd[15] = uint8_t(h >> 8);
    hd[16] = uint8_t(bits);
    return hd;
}

// The fill value v marks pixels the reader has not touched; comparing with a copy taken before a
// call shows that nothing was written.
struct Planes {
    Image r, g, b;
    Planes(int rows, int cols, uint8_t v) : r(rows, cols, v), g(rows, cols, v), b(rows, cols, v) {}
    bool operator==(const Planes& o) const { return r == o.r && g == o.g && b == o.b; }
};

// googletest makes a new fixture for each test, so each has its own directory, removed at its end.
// height and width start at -1, which the reader does not store, but they keep their values
// between the reads of one test.
class TgaFiles : public ::testing::Test {
  protected:
    ScratchDir tmp;
    int32_t height = -1, width = -1;
    // The limits are the planes' own dimensions, so a picture that does not fit at (dr, dc) must
    // be refused rather than written past the edge.
    int16_t read(const std::string& name, Planes& p, int dr = 0, int dc = 0) {
        return tga_read(name.c_str(), p.r.rows_ptr(), p.g.rows_ptr(), p.b.rows_ptr(), int16_t(dr),
                        int16_t(dc), int16_t(p.r.rows), int16_t(p.r.cols), &height, &width);
    }
};

TEST_F(TgaFiles, TwentyFourBitRowsComeOutTopDown) {
    // A 3 x 2 image: the file's first row is the bottom row, pixels B, G, R.
    std::vector<uint8_t> f = tga_header(2, 3, 2, 24);
    // 2 rows of 3 pixels of 3 bytes, all different, so that swapped colours, columns or rows
    // cannot go unseen.
    for (uint8_t v = 0; v < 18; ++v) f.push_back(v);
    const std::string name = tmp.path("a.tga");
    ASSERT_TRUE(write_all(name, f));
    // At offset (1, 2) the picture covers rows 1 and 2 and columns 2 to 4; the rest must keep 77.
    Planes p(4, 5, 77);
    ASSERT_EQ(read(name, p, 1, 2), 0);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(width, 3);
    Planes want(4, 5, 77);
    for (int k = 0; k < 2; ++k)        // file row k
        for (int j = 0; j < 3; ++j) {  // pixel j
            // File row 0 goes to row 2 of the planes. For k = 1, j = 2 the pixel is at row 1,
            // column 4 and base is 15: blue 15, green 16, red 17.
            const int r = 1 + (1 - k), c = 2 + j, base = (k * 3 + j) * 3;
            want.b[r][c] = uint8_t(base);
            want.g[r][c] = uint8_t(base + 1);
            want.r[r][c] = uint8_t(base + 2);
        }
    EXPECT_EQ(p.r, want.r);
    EXPECT_EQ(p.g, want.g);
    EXPECT_EQ(p.b, want.b);

    // A grey-level read passes one matrix three times and keeps blue.
    Image grey(4, 5, 77);
    ASSERT_EQ(tga_read(name.c_str(), grey.rows_ptr(), grey.rows_ptr(), grey.rows_ptr(), 1, 2, 4, 5, &height,
                       &width),
              0);
    EXPECT_EQ(grey, want.b);
}

// The region has 10 rows (3 to 12) and 20 columns (5 to 24), so 200 pixels, each of bits / 8 bytes
// after the 18 of the header.
TEST_F(TgaFiles, WrittenSizesAndHeader) {
    Image img(16, 32, 9);
    struct Case {
        int bits;
        std::size_t size;
    } cases[] = {{8, 18 + 200}, {16, 18 + 400}, {24, 18 + 600}, {32, 18 + 800}};
    for (const Case& k : cases) {
        const std::string name = tmp.path(std::to_string(k.bits) + "w.tga");
        ASSERT_EQ(tga_write(img.rows_ptr(), img.rows_ptr(), img.rows_ptr(), name.c_str(), 3, 5, 13, 25,
                            int16_t(k.bits)),
                  0);
        std::vector<uint8_t> f = read_all(name);
        ASSERT_EQ(f.size(), k.size) << k.bits;
        std::vector<uint8_t> want = tga_header(2, 20, 10, k.bits);
        want[17] = 8;
        EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 18), want) << k.bits;
    }
    const std::string bad = tmp.path("w15.tga");
    // The depth is refused before the file is opened, which is why none may exist afterwards.
    EXPECT_EQ(tga_write(img.rows_ptr(), img.rows_ptr(), img.rows_ptr(), bad.c_str(), 0, 0, 2, 2, 15), -90);
    EXPECT_FALSE(std::filesystem::exists(bad));
}

// Writes a part of the source, 4 x 5 pixels from (1, 2), and reads it back at (0, 0), so pixel (r,
// c) is compared with source pixel (r + 1, c + 2). Everything outside the 4 x 5 must keep 200.
TEST_F(TgaFiles, RoundTripsKeepWhatEachDepthHolds) {
    Planes src(6, 7, 0);
    src.r.generate([](int r, int c) { return 37 * r + 11 * c; });
    src.g.generate([](int r, int c) { return 255 - 29 * r - c; });
    src.b.generate([](int r, int c) { return (r * c * 13) & 255; });
    for (int bits : {8, 16, 24, 32}) {
        const std::string name = tmp.path("rt.tga");
        ASSERT_EQ(tga_write(src.r.rows_ptr(), src.g.rows_ptr(), src.b.rows_ptr(), name.c_str(), 1, 2, 5, 7,
                            int16_t(bits)),
                  0);
        Planes back(6, 7, 200);
        ASSERT_EQ(read(name, back), 0) << bits;
        EXPECT_EQ(height, 4);
        EXPECT_EQ(width, 5);
        // Five bits per colour survive at 16 bits, so the low three of each sample come back as
        // zero.
        const uint8_t mask = bits == 16 ? 0xF8 : 0xFF;
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 7; ++c) {
                const bool inside = r < 4 && c < 5;
                EXPECT_EQ(back.r[r][c], inside ? src.r[r + 1][c + 2] & mask : 200) << bits << " " << r << c;
                // An 8-bit file fills the first plane only; green and blue keep 200 even inside
                // the picture.
                const bool colour = inside && bits != 8;
                EXPECT_EQ(back.g[r][c], colour ? src.g[r + 1][c + 2] & mask : 200) << bits << " " << r << c;
                EXPECT_EQ(back.b[r][c], colour ? src.b[r + 1][c + 2] & mask : 200) << bits << " " << r << c;
            }
    }
}

TEST_F(TgaFiles, SixteenBitPacking) {
    Planes p(1, 1, 0);
    p.r[0][0] = 200, p.g[0][0] = 100, p.b[0][0] = 50;
    const std::string name = tmp.path("c16.tga");
    ASSERT_EQ(tga_write(p.r.rows_ptr(), p.g.rows_ptr(), p.b.rows_ptr(), name.c_str(), 0, 0, 1, 1, 16), 0);
    std::vector<uint8_t> f = read_all(name);
    ASSERT_EQ(f.size(), 20u);
    // R = 25, G = 12, B = 6 in 5 bits: 0 11001 01100 00110.
    EXPECT_EQ(f[18], 0x86);
    // The word is 0x6586, stored low byte first.
    EXPECT_EQ(f[19], 0x65);
    Planes back(1, 1, 0);
    ASSERT_EQ(read(name, back), 0);
    EXPECT_EQ(back.r[0][0], 200);
    // 100 and 50 lose their low three bits and come back as 96 and 48, while 200 is a multiple of
    // 8 and returns whole.
    EXPECT_EQ(back.g[0][0], 96);
    EXPECT_EQ(back.b[0][0], 48);
}

TEST_F(TgaFiles, FileLargerThanTheLimitsIsReportedAndNotRead) {
    const std::string name = tmp.path("big.tga");
    std::vector<uint8_t> f = tga_header(2, 40, 300, 8);
    // All the pixels are present, so the refusal can come only from the 300 rows against 256, not
    // from the length of the file.
    f.resize(18 + 40 * 300, 1);
    ASSERT_TRUE(write_all(name, f));
    Planes p(256, 256, 5);
    const Planes before = p;
    EXPECT_EQ(read(name, p), -22);
    EXPECT_EQ(height, 300);
    EXPECT_EQ(width, 40);
    EXPECT_TRUE(p == before);
    // The offset counts too: 40 columns at dc = 217 leave 256 columns.
    f = tga_header(2, 40, 10, 8);
    f.resize(18 + 400, 1);
    ASSERT_TRUE(write_all(name, f));
    EXPECT_EQ(read(name, p, 0, 217), -22);
    // 246 + 10 and 216 + 40 both make exactly 256: a picture that touches the limits is accepted.
    EXPECT_EQ(read(name, p, 246, 216), 0);
}

// Each case must be refused with its status, the planes untouched and the size reported. One
// fixture serves all cases, so the zeros expected of the short files prove that the 3 and 7 of the
// case before were cleared.
TEST_F(TgaFiles, UnsupportedFilesReportTheirSize) {
    struct Case {
        const char* what;
        std::vector<uint8_t> header;
        int32_t h, w;
        int16_t status = -30;
    } cases[] = {
        {"run-length type 10", tga_header(10, 7, 3, 24), 3, 7},
        {"grey type 3", tga_header(3, 7, 3, 8), 3, 7},
        {"colour-mapped type 1", tga_header(1, 7, 3, 8, 0, 1, 256, 24), 3, 7},
        {"depth 15", tga_header(2, 7, 3, 15), 3, 7},
        {"depth 0", tga_header(2, 7, 3, 0), 3, 7},
        {"header of 17 bytes", std::vector<uint8_t>(17, 2), 0, 0, -31},
        {"empty file", {}, 0, 0, -31},
    };
    for (const Case& k : cases) {
        const std::string name = tmp.path("u.tga");
        std::vector<uint8_t> f = k.header;
        // A 7 x 3 picture of 24 bits needs 63 bytes, so 100 bytes of filler keep the type and
        // depth cases from failing for shortness.
        f.resize(f.size() + 100, 3);
        // Filler would complete a header that is meant to be too short, so these cases are written
        // as they are.
        if (k.header.size() < 18) f = k.header;
        ASSERT_TRUE(write_all(name, f));
        Planes p(8, 8, 5);
        const Planes before = p;
        EXPECT_EQ(read(name, p), k.status) << k.what;
        EXPECT_EQ(height, k.h) << k.what;
        EXPECT_EQ(width, k.w) << k.what;
        EXPECT_TRUE(p == before) << k.what;
    }
}

TEST_F(TgaFiles, ArgumentChecks) {
    Image a(4, 4);
    const std::string name = tmp.path("x.tga");
    // A header without its one pixel is enough, since the calls that name this file are to be
    // refused on their arguments before it is opened.
    ASSERT_TRUE(write_all(name, tga_header(2, 1, 1, 8)));
    EXPECT_EQ(tga_read(name.c_str(), a.rows_ptr(), nullptr, a.rows_ptr(), 0, 0, 4, 4, &height, &width), -1);
    EXPECT_EQ(tga_read(name.c_str(), a.rows_ptr(), a.rows_ptr(), a.rows_ptr(), 0, 0, -1, 4, &height, &width),
              -21);
    EXPECT_EQ(tga_read(name.c_str(), a.rows_ptr(), a.rows_ptr(), a.rows_ptr(), 0, -1, 4, 4, &height, &width),
              -21);
    const std::string missing = tmp.path("missing.tga");
    EXPECT_EQ(
        tga_read(missing.c_str(), a.rows_ptr(), a.rows_ptr(), a.rows_ptr(), 0, 0, 4, 4, &height, &width),
        -300);
    EXPECT_EQ(tga_write(a.rows_ptr(), a.rows_ptr(), nullptr, name.c_str(), 0, 0, 1, 1, 24), -1);
    // r0 = 2 lies beyond r1 = 1; the next call has a negative r0.
    EXPECT_EQ(tga_write(a.rows_ptr(), a.rows_ptr(), a.rows_ptr(), name.c_str(), 2, 0, 1, 1, 24), -21);
    EXPECT_EQ(tga_write(a.rows_ptr(), a.rows_ptr(), a.rows_ptr(), name.c_str(), -1, 0, 1, 1, 24), -21);
    // The directory "no" does not exist, and opening a file for writing does not create
    // directories.
    EXPECT_EQ(
        tga_write(a.rows_ptr(), a.rows_ptr(), a.rows_ptr(), tmp.path("no/dir.tga").c_str(), 0, 0, 1, 1, 24),
        -300);
}

TEST_F(TgaFiles, IdentificationFieldAndColourMapAreSkipped) {
    // 2 x 1, 24 bits, a 5-byte identification field and a colour map of 3
    // 15-bit entries (2 bytes each) before the pixels.
    std::vector<uint8_t> f = tga_header(2, 2, 1, 24, 5, 1, 3, 15);
    // 5 bytes of identification and 3 * 2 of colour map. A reader that skipped too little would
    // deliver 0xEE as a pixel.
    for (int i = 0; i < 5 + 6; ++i) f.push_back(0xEE);
    for (uint8_t v : {1, 2, 3, 4, 5, 6}) f.push_back(v);
    const std::string name = tmp.path("id.tga");
    ASSERT_TRUE(write_all(name, f));
    Planes p(1, 2, 0);
    ASSERT_EQ(read(name, p), 0);
    // Pixels are stored B, G, R, so red is the third byte of each: 3 and 6.
    EXPECT_EQ(p.r, Image({{3, 6}}));
    EXPECT_EQ(p.g, Image({{2, 5}}));
    EXPECT_EQ(p.b, Image({{1, 4}}));
}

TEST_F(TgaFiles, FileEndingEarlyIsRefusedBeforeAnyPixel) {
    // 2 columns, 3 rows, 8 bits: the bottom row, then half of the middle one.
    std::vector<uint8_t> f = tga_header(2, 2, 3, 8);
    // The file has 21 bytes where 18 + 6 = 24 are needed; even the complete bottom row must not
    // reach the planes.
    for (uint8_t v : {10, 11, 20}) f.push_back(v);
    const std::string name = tmp.path("short.tga");
    ASSERT_TRUE(write_all(name, f));
    Planes p(3, 2, 9);
    EXPECT_EQ(read(name, p), -31);
    EXPECT_EQ(height, 3);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(p.r, Image(3, 2, 9));
    // The rest of the pixels make it whole.
    f.push_back(21);
    f.push_back(30);
    f.push_back(31);
    ASSERT_TRUE(write_all(name, f));
    ASSERT_EQ(read(name, p), 0);
    EXPECT_EQ(p.r, Image({{30, 31}, {20, 21}, {10, 11}}));
}

// Bit 5 of the image descriptor: the file's first row is the image's top.
// The other bits (the attribute bits, bit 4 for right-to-left) leave the
// rows as they are.
TEST_F(TgaFiles, DescriptorBitFiveReadsTheRowsTopFirst) {
    // 0x28 and 0x20 have bit 5 set and 0x08 and 0x18 do not, so the six bytes, the same in each
    // case, come out in two row orders.
    struct Case {
        uint8_t descriptor;
        Image want;
    } cases[] = {{0x28, Image({{10, 11}, {20, 21}, {30, 31}})},
                 {0x20, Image({{10, 11}, {20, 21}, {30, 31}})},
                 {0x08, Image({{30, 31}, {20, 21}, {10, 11}})},
                 {0x18, Image({{30, 31}, {20, 21}, {10, 11}})}};
    for (const Case& k : cases) {
        std::vector<uint8_t> f = tga_header(2, 2, 3, 8);
        f[17] = k.descriptor;
        for (uint8_t v : {10, 11, 20, 21, 30, 31}) f.push_back(v);
        const std::string name = tmp.path("origin.tga");
        ASSERT_TRUE(write_all(name, f));
        Planes p(3, 2, 0);
        ASSERT_EQ(read(name, p), 0) << int(k.descriptor);
        EXPECT_EQ(p.r, k.want) << int(k.descriptor);
    }
}

// Every header byte truncated or with one bit flipped: the reader must not
// crash or touch memory outside the planes (the sanitizer build checks),
// and a failed read leaves the planes as they were.
TEST_F(TgaFiles, DamagedHeadersAreHarmless) {
    Planes src(5, 4, 0);
    src.r.generate([](int r, int c) { return r * 4 + c; });
    const std::string good = tmp.path("good.tga");
    ASSERT_EQ(tga_write(src.r.rows_ptr(), src.r.rows_ptr(), src.r.rows_ptr(), good.c_str(), 0, 0, 5, 4, 32),
              0);
    const std::vector<uint8_t> base = read_all(good);
    std::vector<std::vector<uint8_t>> damaged;
    // The good file has 18 + 5 * 4 * 4 = 98 bytes, so this makes 14 cut files of 0 to 91 bytes.
    // Those of 0, 7 and 14 bytes end inside the header, the others inside the pixels.
    for (std::size_t n = 0; n < base.size(); n += 7)
        damaged.emplace_back(base.begin(), base.begin() + long(n));
    for (int byte = 0; byte < 18; ++byte)
        for (int bit = 0; bit < 8; ++bit) {
            std::vector<uint8_t> f = base;
            f[std::size_t(byte)] ^= uint8_t(1 << bit);
            damaged.push_back(f);
        }
    const std::string name = tmp.path("bad.tga");
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        ASSERT_TRUE(write_all(name, damaged[i]));
        // At offset (1, 1) the undamaged picture of 5 rows and 4 columns fits 6 x 6 with no row
        // and one column to spare, so a slightly larger size already meets a limit.
        Planes p(6, 6, 123);
        const Planes before = p;
        const int16_t s = read(name, p, 1, 1);
        // Which status comes depends on the bit. Width 4 turned into 12 is over the limit (-22),
        // width 5 fits but needs more pixels than there are (-31), depth 32 turned into 40 is not
        // read (-30), and a flipped attribute bit changes nothing (0).
        EXPECT_TRUE(s == 0 || s == -30 || s == -31 || s == -22) << i << " " << s;
        if (s != 0) {
            EXPECT_TRUE(p == before) << i;
        }
    }
}

// ImageMagick as a peer for the colour depths it shares with us. Version 6
// keeps a TGA file's rows in file order and records the origin as an
// orientation property, so "-auto-orient" makes it honour the header's
// bottom-left origin on reading, and "-flip" gives it a bottom-up file with
// the top row at the end on writing.
constexpr const char* kConvert = "/usr/bin/convert";

TEST_F(TgaFiles, ImageMagickReadsOurColourFiles) {
    if (!executable(kConvert)) GTEST_SKIP() << "ImageMagick is not installed";
    Planes src(9, 11, 0);
    // The three formulas stay within 0..255 for 9 x 11 pixels (the largest red is 23 * 8 + 7 * 10
    // = 254) and differ from each other, so a swapped colour or a shifted row shows.
    src.r.generate([](int r, int c) { return 23 * r + 7 * c; });
    src.g.generate([](int r, int c) { return 255 - 3 * r * c; });
    src.b.generate([](int r, int c) { return (r ^ c) * 17; });
    for (int bits : {24, 32}) {
        const std::string name = tmp.path(std::to_string(bits) + "ours.tga");
        const std::string out = tmp.path("ours.rgb");
        ASSERT_EQ(tga_write(src.r.rows_ptr(), src.g.rows_ptr(), src.b.rows_ptr(), name.c_str(), 1, 2, 8, 11,
                            int16_t(bits)),
                  0);
        // The "rgb:" form is bare R, G, B bytes without a header, top row first once the
        // orientation is applied. The region of 7 rows and 9 columns thus gives 189 bytes.
        ASSERT_EQ(run_program({kConvert, name, "-auto-orient", "-depth", "8", "rgb:" + out}), 0) << bits;
        std::vector<uint8_t> rgb = read_all(out);
        ASSERT_EQ(rgb.size(), 7u * 9 * 3) << bits;
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 9; ++c) {
                const std::size_t at = (std::size_t(r) * 9 + c) * 3;
                EXPECT_EQ(rgb[at], src.r[r + 1][c + 2]) << bits << " " << r << "," << c;
                EXPECT_EQ(rgb[at + 1], src.g[r + 1][c + 2]) << bits << " " << r << "," << c;
                EXPECT_EQ(rgb[at + 2], src.b[r + 1][c + 2]) << bits << " " << r << "," << c;
            }
    }
}

// Bottom-left files (ImageMagick's rows flipped, with descriptor 0) and
// top-left ones ("-orient TopLeft": descriptor bit 5) read as ImageMagick
// itself reads them.
TEST_F(TgaFiles, WeReadImageMagickFiles) {
    if (!executable(kConvert)) GTEST_SKIP() << "ImageMagick is not installed";
    const int w = 13, h = 6;
    std::vector<uint8_t> rgb;
    // The values wrap at 256, which does no harm: neighbouring rows, columns and colours still
    // differ, so a flipped or mirrored picture cannot pass for the right one.
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            for (int k = 0; k < 3; ++k) rgb.push_back(uint8_t(r * 40 + c * 3 + k * 90));
    const std::string in = tmp.path("in.rgb"), name = tmp.path("theirs.tga"), back = tmp.path("back.rgb");
    ASSERT_TRUE(write_all(in, rgb));
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    for (const char* origin : {"-flip", "-orient"}) {
        std::vector<std::string> make = {kConvert, "-size", size, "-depth", "8", "rgb:" + in};
        if (std::string(origin) == "-flip")
            make.push_back("-flip");
        else
            make.insert(make.end(), {"-orient", "TopLeft"});
        // tga_read takes image type 2 only, so compression is switched off; the checks of bytes 2
        // and 16 below confirm that the file has the form this test is about.
        make.insert(make.end(), {"-compress", "None", name});
        ASSERT_EQ(run_program(make), 0) << origin;
        std::vector<uint8_t> f = read_all(name);
        ASSERT_GE(f.size(), 18u);
        ASSERT_EQ(f[2], 2);
        ASSERT_EQ(f[16], 24);
        EXPECT_EQ(f[17] & 0x20, std::string(origin) == "-flip" ? 0 : 0x20) << origin;
        // ImageMagick first reads its own file back. If that fails, the options of the command are
        // at fault and not our reader.
        ASSERT_EQ(run_program({kConvert, name, "-auto-orient", "-depth", "8", "rgb:" + back}), 0) << origin;
        EXPECT_EQ(read_all(back), rgb) << origin << ": ImageMagick sees the picture it was given";
        // 6 x 13 pixels at offset (1, 2) reach row 6 and column 14, inside the 8 x 16 planes, so
        // the offsets are tested along with the row order.
        Planes p(8, 16, 0);
        ASSERT_EQ(read(name, p, 1, 2), 0);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                const std::size_t at = (std::size_t(r) * w + c) * 3;
                EXPECT_EQ(p.r[r + 1][c + 2], rgb[at]) << origin << " " << r << "," << c;
                EXPECT_EQ(p.g[r + 1][c + 2], rgb[at + 1]) << origin << " " << r << "," << c;
                EXPECT_EQ(p.b[r + 1][c + 2], rgb[at + 2]) << origin << " " << r << "," << c;
            }
    }
}

}  // namespace
