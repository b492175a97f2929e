// libtiff's LZW as a peer: with A = 256 and a dictionary of 4093 codes our
// streams are TIFF LZW strips (Compression 5), byte for byte while libtiff
// does not clear early on its own, and either side decodes the other's.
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
#include "ops/test_matrix.h"

namespace {

using Image = TestMatrix<uint8_t>;

// Checks our LZW routines against libtiff in three ways: equal compressed bytes, libtiff reading
// our stream, and our decoder reading libtiff's. Each test builds its pixels with picture() and
// passes them through a temporary file on our side and a one-strip TIFF in the fixture's scratch
// directory on libtiff's. What libtiff reports meanwhile gathers in g_complaints, which has to be
// empty at TearDown, so a mere warning fails a test whose pixels match.
std::string g_complaints;

// A message longer than 511 characters is cut, and a null module becomes an empty prefix because
// std::string must not be built from a null pointer.
void complain(const char* module, const char* fmt, va_list ap) {
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    g_complaints += std::string(module ? module : "") + ": " + text + "\n";
}

class LzwPeer : public ::testing::Test {
  protected:
    void SetUp() override {
        // Blocks of up to 1024 x 1024 pass the size check, exactly the largest image used here.
        set_operation_limits(1024, 1024, -1, -1, -1);
        g_complaints.clear();
        // libtiff keeps these handlers for the whole process, so the previous ones are saved for
        // TearDown to put back.
        old_warning = TIFFSetWarningHandler(complain);
        old_error = TIFFSetErrorHandler(complain);
    }
    void TearDown() override {
        TIFFSetWarningHandler(old_warning);
        TIFFSetErrorHandler(old_error);
        EXPECT_EQ(g_complaints, "") << "libtiff warned or failed";
        set_operation_limits(-1, -1, -1, -1, -1);
    }

    // Opens a one-strip 8-bit TIFF for writing with LZW compression.
    TIFF* create(const Image& img) {
        // Mode "w" empties the file, so each call replaces the previous image under the same name.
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
        // One strip spans all rows, so strip 0 is a single LZW stream of the whole image.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(img.rows));
        return t;
    }

    // libtiff's compressed strip of the image.
    std::vector<uint8_t> libtiff_strip(Image& img) {
        TIFF* t = create(img);
        if (!t) return {};
        EXPECT_GE(TIFFWriteEncodedStrip(t, 0, img.data.data(), tmsize_t(img.data.size())), 0);
        // Closing writes the directory, without which the file could not be opened for reading.
        TIFFClose(t);
        t = TIFFOpen(name.c_str(), "r");
        EXPECT_NE(t, nullptr);
        if (!t) return {};
        std::vector<uint8_t> raw(std::size_t(TIFFRawStripSize(t, 0)));
        EXPECT_EQ(TIFFReadRawStrip(t, 0, raw.data(), tmsize_t(raw.size())), tmsize_t(raw.size()));
        TIFFClose(t);
        return raw;
    }

    ScratchDir tmp;
    // Initialised from tmp, so it has to stay declared after it.
    std::string name = tmp.path("lzw.tif");
    TIFFErrorHandler old_warning = nullptr, old_error = nullptr;
};

std::vector<uint8_t> ours(Image& img, int dictionary) {
    FILE* f = std::tmpfile();
    EXPECT_EQ(lzw_encode_image(img.rows_ptr(), f, 256, dictionary, int16_t(img.rows), int16_t(img.cols)), 0);
    return contents_and_close(f);
}

// Random pixels of `spread` values, or a smooth picture with mild noise.
Image picture(int rows, int cols, int spread, unsigned seed) {
    std::mt19937 rng(seed);
    Image img(rows, cols);
    // A spread of 1 gives all zeros; 0 selects the smooth picture, whose sums wrap at 256: 341 +
    // 204 + 3 = 548 becomes 36.
    if (spread > 0)
        img.generate([&](int, int) { return rng() % unsigned(spread); });
    else
        img.generate([&](int r, int c) { return (r / 3 + c / 5 + rng() % 4) & 255; });
    return img;
}

TEST_F(LzwPeer, OurStreamIsLibtiffsStrip) {
    // All cases stay below 10,000 pixels (99 x 100 is the largest), since libtiff may clear early
    // once it has taken that many bytes.
    struct Case {
        int rows, cols, spread;
    } cases[] = {{1, 1, 256},  {1, 4, 1},    {37, 41, 256}, {99, 100, 256},
                 {64, 150, 0}, {80, 120, 4}, {9, 1024, 256}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.rows << "x" << k.cols << " spread " << k.spread);
        Image img = picture(k.rows, k.cols, k.spread, unsigned(k.rows * k.cols));
        EXPECT_EQ(ours(img, 4093), libtiff_strip(img));
    }
}

TEST_F(LzwPeer, LibtiffDecodesOurStreams) {
    for (int spread : {256, 0, 2}) {
        SCOPED_TRACE(spread);
        Image img = picture(300, 417, spread, 7);
        const std::vector<uint8_t> stream = ours(img, 4093);
        TIFF* t = create(img);
        ASSERT_NE(t, nullptr);
        // The raw call stores our bytes uncompressed by libtiff; the cast is there only because
        // its parameter is not const.
        ASSERT_EQ(TIFFWriteRawStrip(t, 0, const_cast<uint8_t*>(stream.data()), tmsize_t(stream.size())),
                  tmsize_t(stream.size()));
        TIFFClose(t);
        t = TIFFOpen(name.c_str(), "r");
        ASSERT_NE(t, nullptr);
        Image back(300, 417);
        EXPECT_EQ(TIFFReadEncodedStrip(t, 0, back.data.data(), tmsize_t(back.data.size())),
                  tmsize_t(back.data.size()));
        TIFFClose(t);
        EXPECT_EQ(back, img);
    }
}

TEST_F(LzwPeer, WeDecodeLibtiffsStrip) {
    for (int spread : {0, 256}) {
        SCOPED_TRACE(spread);
        Image img = picture(1024, 1024, spread, 3);
        const std::vector<uint8_t> strip = libtiff_strip(img);
        Image back(1024, 1024);
        FILE* f = file_holding(strip);
        // Clears arrive as codes in the stream, so 4096 need not match libtiff's own limit. Status
        // 0 also requires the end code, not just all the pixels.
        EXPECT_EQ(lzw_decode_image(f, back.rows_ptr(), 256, 4096, 1024, 1024), 0);
        std::fclose(f);
        EXPECT_EQ(back, img);
    }
}

}  // namespace

#endif
