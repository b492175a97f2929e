// libtiff as a peer: it reads the files we write, without a warning, and we
// read the uncompressed files it writes; its LZW strips and our LZW streams
// are one and the same.
#ifdef VELTRA_HAVE_LIBTIFF

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdarg>
#include <random>
#include <string>
#include <vector>

#include "io/codec_test_streams.h"
#include "io/lzw.h"
#include "io/test_files.h"
#include "io/tiff.h"
#include "ops/test_matrix.h"

namespace {

using Image = TestMatrix<uint8_t>;

// Both handlers append here because libtiff calls a plain function pointer with no place for a
// fixture. SetUp empties it, and TearDown expects it to be still empty.
std::string g_complaints;

// Serves as warning and error handler alike, so a mere warning fails a test too. The module may be
// null, and a message longer than 511 characters is cut by vsnprintf.
void complain(const char* module, const char* fmt, va_list ap) {
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    g_complaints += std::string(module ? module : "") + ": " + text + "\n";
}

class TiffPeer : public ::testing::Test {
  protected:
    void SetUp() override {
        set_operation_limits(256, 256, 15, 15, 256);
        g_complaints.clear();
        // libtiff's handlers are process-wide, so the previous ones are kept here and put back in
        // TearDown; otherwise later tests would go on writing into g_complaints.
        old_warning = TIFFSetWarningHandler(complain);
        old_error = TIFFSetErrorHandler(complain);
    }
    void TearDown() override {
        TIFFSetWarningHandler(old_warning);
        TIFFSetErrorHandler(old_error);
        EXPECT_EQ(g_complaints, "") << "libtiff warned or failed";
        set_operation_limits(-1, -1, -1, -1, -1);
    }
    TIFFErrorHandler old_warning = nullptr, old_error = nullptr;
    ScratchDir tmp;
};

// Neighbouring pixels differ in their low bits too, so a shifted row or column shows at 1 bit per
// sample as well. Pixel (2,3) is 58 + 39 + (2 ^ 3 = 1) = 98, of which a 4-bit file keeps 98 & 15 =
// 2.
Image pattern(int rows, int cols) {
    Image img(rows, cols);
    img.generate([](int r, int c) { return (r * 29 + c * 13 + (r ^ c)) & 255; });
    return img;
}

TEST_F(TiffPeer, LibtiffReadsOurFiles) {
    Image img = pattern(41, 37);
    const std::string name = tmp.path("ours.tif");
    for (int order : {0, 1})
        for (int bits : {1, 2, 4, 8})
            for (int per_strip : {1, 7, 41, 500}) {
                SCOPED_TRACE(testing::Message()
                             << "order " << order << " bits " << bits << " strip " << per_strip);
                FILE* f = std::fopen(name.c_str(), "wb");
                // The end row and end column are exclusive: rows 2 to 40 and columns 3 to 35 make
                // 39 rows of 33 pixels. Both sizes are odd, so strips and packed bytes end partly
                // filled.
                ASSERT_EQ(tiff_write(img.rows_ptr(), f, 2, 3, 41, 36, int16_t(order), int16_t(bits),
                                     int16_t(per_strip), kTiffDescription, kTiffModel, "peer"),
                          0);
                // "c": no strip chopping, so libtiff reports the strips as written.
                TIFF* t = TIFFOpen(name.c_str(), "rc");
                ASSERT_NE(t, nullptr);
                uint32_t w = 0, h = 0, rps = 0;
                uint16_t bps = 0, spp = 0, comp = 0, photo = 0;
                char* artist = nullptr;
                char* desc = nullptr;
                char* when = nullptr;
                EXPECT_TRUE(TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w));
                EXPECT_TRUE(TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h));
                EXPECT_TRUE(TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bps));
                EXPECT_TRUE(TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &spp));
                EXPECT_TRUE(TIFFGetField(t, TIFFTAG_COMPRESSION, &comp));
                EXPECT_TRUE(TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photo));
                EXPECT_TRUE(TIFFGetField(t, TIFFTAG_ROWSPERSTRIP, &rps));
                EXPECT_TRUE(TIFFGetField(t, TIFFTAG_ARTIST, &artist));
                EXPECT_TRUE(TIFFGetField(t, TIFFTAG_IMAGEDESCRIPTION, &desc));
                EXPECT_TRUE(TIFFGetField(t, TIFFTAG_DATETIME, &when));
                EXPECT_EQ(w, 33u);
                EXPECT_EQ(h, 39u);
                EXPECT_EQ(bps, bits);
                EXPECT_EQ(spp, 1);
                EXPECT_EQ(comp, COMPRESSION_NONE);
                EXPECT_EQ(photo, PHOTOMETRIC_MINISBLACK);
                // The tag holds the number the caller gave, even 500 for an image of 39 rows.
                EXPECT_EQ(rps, uint32_t(per_strip));
                EXPECT_STREQ(artist, "peer");
                EXPECT_STREQ(desc, "VELTRA image");
                // The strip count is rounded up: 7 rows per strip give (39 + 6) / 7 = 6 strips,
                // the last with 4 rows, and 500 give (39 + 499) / 500 = 1.
                EXPECT_EQ(TIFFNumberOfStrips(t), (39u + per_strip - 1) / per_strip);
                // Order 0 is the big-endian file (MM), order 1 the little-endian one (II).
                EXPECT_EQ(TIFFIsBigEndian(t) != 0, order == 0);
                std::vector<uint8_t> line(std::size_t(TIFFScanlineSize(t)));
                for (uint32_t r = 0; r < h; ++r) {
                    ASSERT_EQ(TIFFReadScanline(t, line.data(), r, 0), 1);
                    for (uint32_t c = 0; c < w; ++c) {
                        const uint32_t bit = c * bits;
                        // The first pixel of a byte lies in its high bits. With 2 bits, pixel 5
                        // starts at bit 10: byte 1, shifted right by 8 - 2 - 2 = 4, then masked
                        // with 3.
                        const int v = (line[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
                        // File pixel (0,0) is image pixel (2,3), the corner of the window. The
                        // writer keeps the low bits of a pixel and does not scale it.
                        ASSERT_EQ(v, img[int(r) + 2][int(c) + 3] & ((1 << bits) - 1)) << r << "," << c;
                    }
                }
                EXPECT_FALSE(TIFFReadDirectory(t));  // a single image
                TIFFClose(t);
            }
}

// Writes img with libtiff, uncompressed, in the given byte order ("b" or "l")
// and fill order (2: libtiff reverses every byte's bits on the way out).
void libtiff_write(const std::string& name, const Image& img, int bits, int per_strip, const char* order,
                   int fill = FILLORDER_MSB2LSB) {
    // The mode becomes "wb" or "wl"; to libtiff the letter means big- or little-endian here, not
    // binary as it does to fopen.
    TIFF* t = TIFFOpen(name.c_str(), (std::string("w") + order).c_str());
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(img.cols));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(img.rows));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(per_strip));
    TIFFSetField(t, TIFFTAG_FILLORDER, uint16_t(fill));
    // Rows are padded to whole bytes: 21 pixels take (21 + 7) / 8 = 3 bytes at 1 bit and (84 + 7)
    // / 8 = 11 bytes at 4 bits.
    std::vector<uint8_t> line(std::size_t((img.cols * bits + 7) / 8));
    for (int r = 0; r < img.rows; ++r) {
        // The pixels are ORed in below, so bits of the previous row would remain without this.
        std::fill(line.begin(), line.end(), 0);
        for (int c = 0; c < img.cols; ++c) {
            const int bit = c * bits;
            // Packs with the first pixel in the high bits, whatever the fill order: at 4 bits
            // pixel 0 is shifted by 4 and pixel 1 by 0. The reversal for fill order 2 is left to
            // libtiff.
            line[std::size_t(bit / 8)] |= uint8_t((img[r][c] & ((1 << bits) - 1)) << (8 - bits - bit % 8));
        }
        ASSERT_EQ(TIFFWriteScanline(t, line.data(), uint32_t(r), 0), 1);
    }
    // The directory with the strip offsets is written on closing, so the file can be read only
    // after this.
    TIFFClose(t);
}

TEST_F(TiffPeer, WeReadLibtiffFiles) {
    const std::string name = tmp.path("theirs.tif");
    struct Case {
        int bits, rows, cols, per_strip;
        const char* order;
        // The default lets the rows above that name no fill order stand for the usual one, high
        // bits first.
        int fill = FILLORDER_MSB2LSB;
    } cases[] = {
        {8, 30, 21, 30, "l"},
        {8, 30, 21, 30, "b"},
        {8, 30, 21, 4, "l"},
        {8, 30, 21, 4, "b"},
        {1, 19, 21, 19, "l"},
        {1, 19, 21, 19, "b"},
        {1, 19, 21, 3, "l"},
        {1, 19, 21, 3, "b"},
        {8, 300, 270, 17, "l"},  // larger than the buffers: the top-left window
        {1, 19, 21, 3, "l", FILLORDER_LSB2MSB},
        {4, 19, 21, 3, "b", FILLORDER_LSB2MSB},
        {8, 30, 21, 4, "l", FILLORDER_LSB2MSB},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message()
                     << k.bits << " bits, " << k.rows << "x" << k.cols << ", " << k.per_strip
                     << " rows per strip, " << k.order << ", fill order " << k.fill);
        Image src = pattern(k.rows, k.cols);
        libtiff_write(name, src, k.bits, k.per_strip, k.order, k.fill);
        // The buffer is larger than most of the images and filled with 3, so that a write outside
        // the image shows. In the 1-bit cases 3 cannot even be a sample.
        Image img(256, 256, 3);
        FILE* f = std::fopen(name.c_str(), "rb");
        int16_t rows = 0, cols = 0;
        ASSERT_EQ(tiff_read(f, img.rows_ptr(), 0, 0, &rows, &cols), 0);
        std::fclose(f);
        // The limits set in SetUp cap the window: the 300 x 270 file yields 256 x 256, the smaller
        // ones their full size.
        const int want_rows = std::min(k.rows, 256), want_cols = std::min(k.cols, 256);
        EXPECT_EQ(rows, want_rows);
        EXPECT_EQ(cols, want_cols);
        for (int r = 0; r < 256; ++r)
            for (int c = 0; c < 256; ++c) {
                // Inside the window the low bits of the source pixel are expected; outside it the
                // fill value 3 must have survived.
                const int want = r < want_rows && c < want_cols ? src[r][c] & ((1 << k.bits) - 1) : 3;
                ASSERT_EQ(img[r][c], want) << r << "," << c;
            }
    }
}

// The samples libtiff reads from a file (every byte's bits in the usual
// order whatever the file's FillOrder), or an empty image when it cannot.
Image libtiff_read(const std::string& name) {
    TIFF* t = TIFFOpen(name.c_str(), "r");
    if (t == nullptr) return Image(0, 0);
    uint32_t w = 0, h = 0;
    uint16_t bits = 1;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    // The defaulted getter supplies the standard's value of 1 when the file has no BitsPerSample
    // tag.
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    Image img{int(h), int(w)};
    std::vector<uint8_t> line(std::size_t(TIFFScanlineSize(t)));
    for (uint32_t r = 0; r < h; ++r) {
        if (TIFFReadScanline(t, line.data(), r, 0) != 1) {
            TIFFClose(t);
            // An empty image stands for failure; the caller notices it by comparing the row count
            // with 23.
            return Image(0, 0);
        }
        for (uint32_t c = 0; c < w; ++c) {
            const uint32_t bit = c * bits;
            img[int(r)][int(c)] = uint8_t((line[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1));
        }
    }
    TIFFClose(t);
    return img;
}

// Files of libtiff's own tools with FillOrder 2: raw2tiff writes its input
// that way by default (8 bits), and tiffcp -f lsb2msb turns a 1- or 4-bit
// file into one. We read each as libtiff reads it.
TEST_F(TiffPeer, WeReadTheToolsFillOrderTwoFiles) {
    const char* raw2tiff = "/usr/bin/raw2tiff";
    const char* tiffcp = "/usr/bin/tiffcp";
    if (!executable(raw2tiff) || !executable(tiffcp)) GTEST_SKIP() << "libtiff's tools are not installed";
    const Image src = pattern(23, 17);
    // raw2tiff takes bare samples without a header, row after row, so the size has to be passed to
    // it as -w 17 and -l 23.
    std::vector<uint8_t> raw;
    for (int r = 0; r < src.rows; ++r)
        for (int c = 0; c < src.cols; ++c) raw.push_back(src[r][c]);
    ASSERT_TRUE(write_all(tmp.path("in.raw"), raw));
    ASSERT_EQ(run_program({raw2tiff, "-w", "17", "-l", "23", "-c", "none", "-r", "5", tmp.path("in.raw"),
                           tmp.path("raw2tiff.tif")}),
              0);
    std::vector<std::string> files = {"raw2tiff.tif"};
    // The 8-bit case comes from raw2tiff above. These two are written in the usual order first,
    // and tiffcp then converts them.
    for (int bits : {1, 4}) {
        const std::string plain = "plain" + std::to_string(bits) + ".tif";
        const std::string lsb = "lsb" + std::to_string(bits) + ".tif";
        libtiff_write(tmp.path(plain), src, bits, 5, "l");
        ASSERT_EQ(run_program({tiffcp, "-f", "lsb2msb", "-c", "none", tmp.path(plain), tmp.path(lsb)}), 0);
        files.push_back(lsb);
    }
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        TIFF* t = TIFFOpen(tmp.path(file).c_str(), "r");
        ASSERT_NE(t, nullptr);
        uint16_t fill = 0;
        TIFFGetFieldDefaulted(t, TIFFTAG_FILLORDER, &fill);
        // Makes sure the tool really wrote FillOrder 2; with an ordinary file the comparison below
        // would pass without testing the reversal.
        EXPECT_EQ(fill, FILLORDER_LSB2MSB);
        TIFFClose(t);
        const Image want = libtiff_read(tmp.path(file));
        ASSERT_EQ(want.rows, 23);
        Image img(256, 256, 3);
        FILE* f = std::fopen(tmp.path(file).c_str(), "rb");
        int16_t rows = 0, cols = 0;
        ASSERT_EQ(tiff_read(f, img.rows_ptr(), 0, 0, &rows, &cols), 0);
        std::fclose(f);
        ASSERT_EQ(rows, 23);
        ASSERT_EQ(cols, 17);
        for (int r = 0; r < 23; ++r)
            for (int c = 0; c < 17; ++c) ASSERT_EQ(img[r][c], want[r][c]) << r << "," << c;
    }
}

// libtiff's LZW as a peer: with A = 256 and a dictionary of 4093 codes our
// streams are TIFF LZW strips (Compression 5), byte for byte while libtiff
// does not clear early on its own, and either side decodes the other's.
class LzwPeer : public TiffPeer {
  protected:
    void SetUp() override {
        TiffPeer::SetUp();
        // Must follow the base SetUp, which sets 256 x 256: the pictures below have up to 1024
        // rows and columns. The inherited TearDown resets the limits.
        set_operation_limits(1024, 1024, -1, -1, -1);
    }

    // Opens a one-strip 8-bit TIFF for writing with LZW compression.
    TIFF* create(const Image& img) {
        TIFF* t = TIFFOpen(name.c_str(), "w");
        EXPECT_NE(t, nullptr);
        if (!t) return nullptr;
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(img.cols));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(img.rows));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // As many rows per strip as the image has, so strip 0 is the whole picture and one LZW
        // stream covers it.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(img.rows));
        return t;
    }

    // libtiff's compressed strip of the image.
    std::vector<uint8_t> libtiff_strip(Image& img) {
        TIFF* t = create(img);
        if (!t) return {};
        EXPECT_GE(TIFFWriteEncodedStrip(t, 0, img.data.data(), tmsize_t(img.data.size())), 0);
        TIFFClose(t);
        t = TIFFOpen(name.c_str(), "r");
        EXPECT_NE(t, nullptr);
        if (!t) return {};
        // This is the compressed length recorded in the file, so the vector holds the LZW bytes
        // and no padding that would upset the comparison.
        std::vector<uint8_t> raw(std::size_t(TIFFRawStripSize(t, 0)));
        EXPECT_EQ(TIFFReadRawStrip(t, 0, raw.data(), tmsize_t(raw.size())), tmsize_t(raw.size()));
        TIFFClose(t);
        return raw;
    }

    // The scratch directory is a member of the base class and so already exists when this
    // initializer runs.
    std::string name = tmp.path("lzw.tif");
};

std::vector<uint8_t> lzw_stream(Image& img, int dictionary) {
    FILE* f = std::tmpfile();
    EXPECT_EQ(lzw_encode_image(img.rows_ptr(), f, 256, dictionary, int16_t(img.rows), int16_t(img.cols)), 0);
    return contents_and_close(f);
}

// Random pixels of `spread` values, or a smooth picture with mild noise.
Image noisy_picture(int rows, int cols, int spread, unsigned seed) {
    std::mt19937 rng(seed);
    Image img(rows, cols);
    if (spread > 0)
        img.generate([&](int, int) { return rng() % unsigned(spread); });
    else
        img.generate([&](int r, int c) { return (r / 3 + c / 5 + rng() % 4) & 255; });
    return img;
}

TEST_F(LzwPeer, OurStreamIsLibtiffsStrip) {
    struct Case {
        int rows, cols, spread;
    } cases[] = {{1, 1, 256},  {1, 4, 1},    {37, 41, 256}, {99, 100, 256},
                 {64, 150, 0}, {80, 120, 4}, {9, 1024, 256}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.rows << "x" << k.cols << " spread " << k.spread);
        Image img = noisy_picture(k.rows, k.cols, k.spread, unsigned(k.rows * k.cols));
        EXPECT_EQ(lzw_stream(img, 4093), libtiff_strip(img));
    }
}

TEST_F(LzwPeer, LibtiffDecodesOurStreams) {
    // The 125100 pixels fill the dictionary repeatedly, so the streams contain resets as well.
    // Only the decoded pixels are compared here, not the bytes.
    for (int spread : {256, 0, 2}) {
        SCOPED_TRACE(spread);
        Image img = noisy_picture(300, 417, spread, 7);
        const std::vector<uint8_t> stream = lzw_stream(img, 4093);
        TIFF* t = create(img);
        ASSERT_NE(t, nullptr);
        // The raw call stores our bytes untouched under the header made by create(), which
        // declares LZW. The cast is needed because libtiff's parameter is not const.
        ASSERT_EQ(TIFFWriteRawStrip(t, 0, const_cast<uint8_t*>(stream.data()), tmsize_t(stream.size())),
                  tmsize_t(stream.size()));
        TIFFClose(t);
        t = TIFFOpen(name.c_str(), "r");
        ASSERT_NE(t, nullptr);
        Image back(300, 417);
        // The return value is the number of decoded bytes, so a stream that ends early fails here
        // even before the pixels are compared.
        EXPECT_EQ(TIFFReadEncodedStrip(t, 0, back.data.data(), tmsize_t(back.data.size())),
                  tmsize_t(back.data.size()));
        TIFFClose(t);
        EXPECT_EQ(back, img);
    }
}

TEST_F(LzwPeer, WeDecodeLibtiffsStrip) {
    for (int spread : {0, 256}) {
        SCOPED_TRACE(spread);
        Image img = noisy_picture(1024, 1024, spread, 3);
        const std::vector<uint8_t> strip = libtiff_strip(img);
        Image back(1024, 1024);
        FILE* f = file_holding(strip);
        // The decoder gets 4096 codes, all that 12 bits can number, instead of the encoder's 4093.
        // It must follow libtiff's clear codes wherever they come in this picture of 1048576
        // pixels.
        EXPECT_EQ(lzw_decode_image(f, back.rows_ptr(), 256, 4096, 1024, 1024), 0);
        std::fclose(f);
        EXPECT_EQ(back, img);
    }
}

}  // namespace

#endif
