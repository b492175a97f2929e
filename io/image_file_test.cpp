// The image files of everyday formats: round trips, files ImageMagick
// writes and reads, damaged files, memory running out.
#include "io/image_file.h"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "io/jpeg.h"
#include "io/png.h"
#include "io/pnm.h"
#include "io/test_files.h"
#include "io/test_pictures.h"
#include "io/tga.h"
#include "io/tiff_lib.h"
#include "ops/test_matrix.h"
#include "ops/work_memory.h"

namespace {

// Used both as argv[0] of each conversion and as the file have_convert probes, so the tests that
// compare with ImageMagick skip where this exact path holds no executable.
constexpr const char* kConvert = "/usr/bin/convert";

// The weights add up to 1000, so white gives (255000 + 500) / 1000 = 255 and the result always
// fits 8 bits; the 500 rounds to nearest. For (10, 20, 30) the sum is 18150, with the 500 it is
// 18650, and the luma is 18. It must stay in step with the formula image_copy_window promises, as
// the window test expects equality.
uint8_t luma(int r, int g, int b) {
    return uint8_t((299 * r + 587 * g + 114 * b + 500) / 1000);
}

// Reading a file as the commands do: load, sniff, decode, copy the window.
struct Read {
    // The status of the first step that failed, or 0. When loading fails, format is still Unknown
    // and info still empty.
    int16_t status = 0;
    ImageFormat format = ImageFormat::Unknown;
    ImageInfo info;
};

// The size of `out` sets the window, so a caller wanting the whole image must size its planes to
// match. `colour` describes the buffer and not the file: a colour file may be read into a grey
// buffer and the other way round.
Read read_into(const std::string& path, Planes& out, bool colour) {
    Read r;
    ImageBytes bytes;
    r.status = image_file_load(path.c_str(), &bytes);
    if (r.status != 0) return r;
    r.format = image_format_of(bytes.data, bytes.size);
    DecodedImage img;
    r.status = image_decode(r.format, bytes.data, bytes.size, &img, &r.info);
    // Released before the status is looked at, so the loaded file is given back on both paths. The
    // decoded pixels are work memory of their own and outlive it. After a failed decode there is
    // no image to release, hence the plain return that follows.
    image_bytes_release(&bytes);
    if (r.status != 0) return r;
    // Null second and third planes are what tells image_copy_window that the target is a
    // grey-level buffer. Planes 1 and 2 of `out` then keep their old contents, which callers must
    // allow for when they compare.
    uint8_t** g = colour ? out.p[1].rows_ptr() : nullptr;
    uint8_t** b = colour ? out.p[2].rows_ptr() : nullptr;
    r.status =
        image_copy_window(img, out.p[0].rows_ptr(), g, b, int16_t(out.p[0].rows), int16_t(out.p[0].cols));
    image_release(&img);
    return r;
}

// The same convention as read_into: for grey only plane 0 is handed over, whatever planes 1 and 2
// hold.
int16_t write_from(ImageFormat f, Planes& in, bool colour, const std::string& path, int quality = 90) {
    return image_write(f, in.p[0].rows_ptr(), colour ? in.p[1].rows_ptr() : nullptr,
                       colour ? in.p[2].rows_ptr() : nullptr, int16_t(in.p[0].rows), int16_t(in.p[0].cols),
                       int16_t(quality), path.c_str());
}

// Averages over the first `planes` planes. Grey callers pass 1, since the other planes were never
// written and would distort the mean. Both arguments must have the same size, as the index runs
// over the data of `a` alone; with no samples the result is 0 instead of a division by zero.
double mean_error(const Planes& a, const Planes& b, int planes) {
    double sum = 0;
    std::size_t n = 0;
    for (int k = 0; k < planes; ++k)
        for (std::size_t i = 0; i < a.p[k].data.size(); ++i, ++n)
            sum += std::abs(a.p[k].data[i] - b.p[k].data[i]);
    return n ? sum / double(n) : 0;
}

// ImageMagick's pixels of a file, 8 bits: "gray" or "rgb" samples.
Bytes magick_pixels(const std::string& file, bool colour, const ScratchDir& tmp) {
    const std::string out = tmp.path("magick.raw");
    // The same name serves every call within a test, so an earlier result is removed first and
    // cannot be taken for this one.
    std::remove(out.c_str());
    // The rgb: and gray: prefixes ask for bare samples without a header, so a 23 x 37 picture
    // gives 2553 bytes in colour and 851 in grey. A failed run returns no bytes, which the callers
    // see as a wrong size or a mismatch.
    if (run_program({kConvert, file, "-depth", "8", std::string(colour ? "rgb:" : "gray:") + out}) != 0)
        return {};
    return read_all(out);
}

// A binary PGM or PPM of the planes, `maxval` 255 or 65535 (v * 257).
Bytes netpbm(const Planes& p, bool colour, int maxval) {
    // Netpbm headers give the width before the height, so 23 rows of 37 pixels start "P6", "37
    // 23", "255".
    const std::string head = std::string(colour ? "P6" : "P5") + "\n" + std::to_string(p.p[0].cols) + " " +
                             std::to_string(p.p[0].rows) + "\n" + std::to_string(maxval) + "\n";
    Bytes out(head.begin(), head.end());
    for (uint8_t v : interleaved(p, colour)) {
        if (maxval > 255) {
            // With both bytes equal the order of high and low byte cannot matter. The value also
            // comes back exactly from sample_16_to_8: v * 257 * 255 is v * 65535, and the added
            // 32767 is too small to reach the next step. The 8-bit and 16-bit sources thus stand
            // for the same picture.
            out.push_back(v);  // v * 257: the same byte twice
            out.push_back(v);
        } else {
            out.push_back(v);
        }
    }
    return out;
}

// The ancillary chunks of a PNG file (a type whose first letter is lower case).
int png_ancillary_chunks(const Bytes& b) {
    int n = 0;
    // Chunks start after the 8-byte signature. Each has 4 bytes of length, 4 of type, the data and
    // 4 of CRC, hence the step of 12 + length; the loop condition keeps the length and type bytes
    // inside the file.
    for (std::size_t at = 8; at + 12 <= b.size();) {
        const std::size_t length =
            std::size_t(b[at]) << 24 | std::size_t(b[at + 1]) << 16 | std::size_t(b[at + 2]) << 8 | b[at + 3];
        // Bit 0x20 is what separates lower from upper case in ASCII: 'g' (0x67) of gAMA has it,
        // 'I' (0x49) of IHDR has not.
        if ((b[at + 4] & 0x20) != 0) ++n;
        at += 12 + length;
    }
    return n;
}

bool have_convert() {
    return executable(kConvert);
}

class ImageFiles : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for every test, so names such as "round" or "ours.png" are
    // reused within one test but not shared between tests.
    ScratchDir tmp;
};

// ---- Round trips

TEST_F(ImageFiles, PngAndPnmRoundTripsAreExact) {
    struct Size {
        int rows, cols;
    };
    // The two oblong sizes, 3 x 7 and 7 x 3, show up rows and columns that were swapped. A side of
    // 257 no longer fits one byte, so the header's size fields need their second byte.
    for (ImageFormat f : {ImageFormat::Png, ImageFormat::Pnm})
        for (bool colour : {false, true})
            for (Size s : {Size{1, 1}, Size{3, 7}, Size{7, 3}, Size{257, 129}}) {
                SCOPED_TRACE(testing::Message()
                             << int(f) << (colour ? " colour " : " grey ") << s.rows << "x" << s.cols);
                Planes in = noise(s.rows, s.cols, unsigned(s.rows * 31 + s.cols));
                // Only plane 0 goes into a grey file. Giving `in` here and `out` below the same
                // fresh planes 1 and 2 lets the comparison of whole Planes at the end judge plane
                // 0 alone.
                if (!colour) in.p[1] = in.p[2] = Image(s.rows, s.cols);
                // The name has no extension, so the reader can tell the format by the first bytes
                // only.
                const std::string path = tmp.path("round");
                ASSERT_EQ(write_from(f, in, colour, path), 0);
                // Filled with 7 beforehand, so that samples the reader failed to write do not pass
                // for decoded black.
                Planes out(s.rows, s.cols, 7);
                const Read r = read_into(path, out, colour);
                ASSERT_EQ(r.status, 0) << r.info.reason;
                EXPECT_EQ(r.format, f);
                EXPECT_EQ(r.info.channels, colour ? 3 : 1);
                if (!colour) out.p[1] = out.p[2] = Image(s.rows, s.cols);
                EXPECT_TRUE(out == in);
            }
}

TEST_F(ImageFiles, JpegRoundTripsStayClose) {
    // Mean absolute error per sample at quality 90 (colour with 4:2:0
    // chroma) and at quality 100.
    struct Case {
        bool colour;
        int quality;
        double bound;
    };
    for (Case k : {Case{false, 90, 2.0}, Case{true, 90, 2.5}, Case{false, 100, 0.6}, Case{true, 100, 2.0}})
        for (auto [rows, cols] : {std::pair{1, 1}, std::pair{3, 7}, std::pair{257, 129}}) {
            SCOPED_TRACE(testing::Message()
                         << (k.colour ? "colour " : "grey ") << k.quality << " " << rows << "x" << cols);
            // A photo-like picture and not noise, because JPEG discards fine detail first and
            // noise would not stay within these bounds.
            Planes in = photo(rows, cols, 5);
            const std::string path = tmp.path("round.jpg");
            ASSERT_EQ(write_from(ImageFormat::Jpeg, in, k.colour, path, k.quality), 0);
            Planes out(rows, cols);
            const Read r = read_into(path, out, k.colour);
            ASSERT_EQ(r.status, 0) << r.info.reason;
            EXPECT_EQ(r.format, ImageFormat::Jpeg);
            EXPECT_EQ(r.info.channels, k.colour ? 3 : 1);
            EXPECT_LE(mean_error(in, out, k.colour ? 3 : 1), k.bound);
        }
}

TEST_F(ImageFiles, TheWindowCopiedIsTheTopLeftAndTheRestStays) {
    // A 3 x 4 colour image and a 3 x 4 grey one, interleaved as decoders give them.
    Planes pic = noise(3, 4, 8);
    Bytes rgb = interleaved(pic, true), grey = interleaved(pic, false);
    // The steps are 3 bytes a pixel, 12 a row and 1 a channel, so the green of pixel (1, 2) is at
    // 1 * 12 + 2 * 3 + 1 = 19. Both images borrow the memory of the byte vectors above, so they
    // must never go to image_release.
    DecodedImage colour{rgb.data(), 4, 3, 3, 3, 12, 1};
    DecodedImage mono{grey.data(), 4, 3, 1, 1, 4, 0};
    struct Case {
        const char* name;
        DecodedImage* img;
        bool into_colour;
        int rows, cols;
    };
    // The buffers are smaller than the image both ways, larger both ways, or larger one way and
    // smaller the other (5 x 3, 2 x 6), so the limits on rows and on columns are tested apart.
    for (Case k : {Case{"colour into colour, smaller buffers", &colour, true, 2, 3},
                   Case{"colour into colour, larger buffers", &colour, true, 5, 6},
                   Case{"colour into grey as luma", &colour, false, 5, 3},
                   Case{"grey into colour", &mono, true, 2, 6}, Case{"grey into grey", &mono, false, 4, 4}}) {
        SCOPED_TRACE(k.name);
        // 200 marks samples the copy must not touch.
        Planes out(k.rows, k.cols, 200);
        ASSERT_EQ(image_copy_window(
                      *k.img, out.p[0].rows_ptr(), k.into_colour ? out.p[1].rows_ptr() : nullptr,
                      k.into_colour ? out.p[2].rows_ptr() : nullptr, int16_t(k.rows), int16_t(k.cols)),
                  0);
        for (int plane = 0; plane < 3; ++plane)
            for (int r = 0; r < k.rows; ++r)
                for (int c = 0; c < k.cols; ++c) {
                    int want = 200;
                    // A sample changes only inside the 3 x 4 image and in a plane that was handed
                    // over. In the 5 x 6 buffer, pixel (3, 0) lies below the image and keeps 200;
                    // in a grey copy planes 1 and 2 keep it everywhere.
                    if (r < 3 && c < 4 && (plane == 0 || k.into_colour)) {
                        // Tested before the kind of buffer, because a grey image puts the same
                        // value of plane 0 into all three planes.
                        if (k.img == &mono)
                            want = pic.p[0][r][c];
                        else if (k.into_colour)
                            want = pic.p[plane][r][c];
                        else
                            want = luma(pic.p[0][r][c], pic.p[1][r][c], pic.p[2][r][c]);
                    }
                    ASSERT_EQ(out.p[plane][r][c], want) << plane << " " << r << " " << c;
                }
    }
    // A second plane without a third is neither a grey nor a colour buffer and must be refused, as
    // must a null first plane.
    Planes out(2, 2);
    EXPECT_EQ(image_copy_window(colour, out.p[0].rows_ptr(), out.p[1].rows_ptr(), nullptr, 2, 2),
              kNullMatrix);
    EXPECT_EQ(image_copy_window(colour, nullptr, nullptr, nullptr, 2, 2), kNullMatrix);
}

// ---- ImageMagick as the peer

TEST_F(ImageFiles, FilesImageMagickWritesReadWithItsPixels) {
    if (!have_convert()) GTEST_SKIP() << "no ImageMagick";
    // The pictures ImageMagick converts: ours in 8 and 16 bits.
    Planes pic = photo(23, 37, 11);
    write_all(tmp.path("src8.ppm"), netpbm(pic, true, 255));
    write_all(tmp.path("src16.ppm"), netpbm(pic, true, 65535));
    write_all(tmp.path("src8.pgm"), netpbm(pic, false, 255));
    write_all(tmp.path("src16.pgm"), netpbm(pic, false, 65535));
    struct Case {
        const char* name;
        // The first entry names a source in the scratch directory and gets its full path; the rest
        // go to ImageMagick as they stand, except one ending in a colon.
        std::vector<std::string> args;  // source, options; the output is added
        const char* out;
        // Serves three ends: which samples are asked of ImageMagick, which planes are read into,
        // and how many channels the reader must report. A new case must therefore match the kind
        // the file really has.
        bool colour;
    };
    const std::vector<Case> cases = {
        {"png 1-bit grey",
         {"src8.pgm", "-threshold", "50%", "-define", "png:bit-depth=1", "-define", "png:color-type=0"},
         "g1.png",
         false},
        {"png 2-bit grey",
         {"src8.pgm", "-depth", "2", "-define", "png:bit-depth=2", "-define", "png:color-type=0"},
         "g2.png",
         false},
        {"png 4-bit grey",
         {"src8.pgm", "-depth", "4", "-define", "png:bit-depth=4", "-define", "png:color-type=0"},
         "g4.png",
         false},
        {"png 8-bit grey", {"src8.pgm", "-define", "png:color-type=0"}, "g8.png", false},
        {"png 16-bit grey", {"src16.pgm", "-define", "png:color-type=0", "-depth", "16"}, "g16.png", false},
        {"png grey and alpha",
         {"src8.pgm", "-alpha", "set", "-channel", "A", "-evaluate", "set", "40%", "+channel", "-define",
          "png:color-type=4"},
         "ga.png",
         false},
        {"png palette", {"src8.ppm", "-colors", "20", "png8:"}, "pal.png", true},
        {"png RGB", {"src8.ppm"}, "rgb.png", true},
        {"png 16-bit RGB", {"src16.ppm", "-depth", "16"}, "rgb16.png", true},
        {"png RGBA",
         {"src8.ppm", "-alpha", "set", "-channel", "A", "-evaluate", "set", "40%", "+channel", "-define",
          "png:color-type=6"},
         "rgba.png",
         true},
        {"png 16-bit RGBA",
         {"src16.ppm", "-alpha", "set", "-channel", "A", "-evaluate", "set", "70%", "+channel", "-depth",
          "16"},
         "rgba16.png",
         true},
        {"png interlaced", {"src8.ppm", "-interlace", "PNG"}, "adam7.png", true},
        {"png interlaced grey",
         {"src16.pgm", "-interlace", "PNG", "-depth", "16", "-define", "png:color-type=0"},
         "adam7g.png",
         false},
        {"plain pgm", {"src8.pgm", "-compress", "none"}, "plain.pgm", false},
        {"pgm", {"src8.pgm"}, "binary.pgm", false},
        {"16-bit pgm", {"src16.pgm", "-depth", "16"}, "wide.pgm", false},
        {"plain ppm", {"src8.ppm", "-compress", "none"}, "plain.ppm", true},
        {"ppm", {"src8.ppm"}, "binary.ppm", true},
        {"16-bit ppm", {"src16.ppm", "-depth", "16"}, "wide.ppm", true},
        {"tiff lzw", {"src8.ppm", "-compress", "LZW"}, "lzw.tif", true},
        {"tiff deflate grey", {"src8.pgm", "-compress", "Zip"}, "zip.tif", false},
        {"tiff 16-bit grey", {"src16.pgm", "-depth", "16"}, "g16.tif", false},
        {"tiff 16-bit RGB deflate", {"src16.ppm", "-depth", "16", "-compress", "Zip"}, "rgb16.tif", true},
        {"tiff packbits", {"src8.ppm", "-compress", "RLE"}, "rle.tif", true},
        {"tiff tiles", {"src8.ppm", "-define", "tiff:tile-geometry=16x16"}, "tiles.tif", true},
        {"tiff separate planes", {"src8.ppm", "-interlace", "Plane", "-compress", "LZW"}, "planes.tif", true},
        {"tiff jpeg", {"src8.ppm", "-compress", "JPEG"}, "jpeg.tif", true},
        {"jpeg grey", {"src8.pgm", "-quality", "85"}, "grey.jpg", false},
        {"jpeg colour", {"src8.ppm", "-quality", "85"}, "colour.jpg", true},
        {"jpeg progressive", {"src8.ppm", "-interlace", "JPEG"}, "prog.jpg", true},
        {"jpeg 4:2:2", {"src8.ppm", "-sampling-factor", "2x1"}, "s422.jpg", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<std::string> argv = {kConvert, tmp.path(k.args[0])};
        for (std::size_t i = 1; i < k.args.size(); ++i) {
            const std::string& a = k.args[i];
            if (!a.empty() && a.back() == ':') continue;  // an output prefix
            argv.push_back(a);
        }
        const std::string& last = k.args.back();
        // A format prefix has to be joined to the output name, as in "png8:" followed by the path,
        // so the loop above leaves it out and it is put back here. It is recognised only as the
        // last argument.
        const std::string prefix = !last.empty() && last.back() == ':' ? last : "";
        const std::string file = tmp.path(k.out);
        argv.push_back(prefix + file);
        ASSERT_EQ(run_program(argv), 0);
        const Bytes want = magick_pixels(file, k.colour, tmp);
        // Checked before the pixels, so that a failed conversion, which gives no bytes, is not
        // reported as a fault of our reader.
        ASSERT_EQ(want.size(), std::size_t(23 * 37 * (k.colour ? 3 : 1)));
        Planes out(23, 37);
        // The counter runs on over all reads, so only its growth across this one read says which
        // path was taken.
        const std::size_t fast_before = png_fast_path_reads();
        const Read r = read_into(file, out, k.colour);
        ASSERT_EQ(r.status, 0) << r.info.reason;
        EXPECT_EQ(r.info.channels, k.colour ? 3 : 1);
        // Equality is asked for JPEG files as well: our decoder must agree with ImageMagick's to
        // the last bit, and a change in how it rounds or upsamples chroma fails here.
        EXPECT_EQ(interleaved(out, k.colour), want);
        // ImageMagick's 8-bit grey, grey and alpha, RGB and RGBA files carry
        // gamma, chromaticities, background, time and text chunks: the fast
        // path reads them all the same.
        const Bytes bytes = read_all(file);
        // In a PNG file byte 24 is the bit depth, 25 the colour type (3 is a palette) and 28 the
        // interlace method: 8 bytes of signature, 8 of length and type, then two 4-byte sides come
        // before them. The size check keeps these reads inside the file.
        const bool png_8bit_plain = r.format == ImageFormat::Png && bytes.size() > 28 && bytes[24] == 8 &&
                                    bytes[25] != 3 && bytes[28] == 0;
        if (png_8bit_plain) {
            EXPECT_GT(png_ancillary_chunks(bytes), 0);
        }
        // The general path would give the same pixels, so only this count reveals a plain file
        // that slipped off the fast path. Palette, interlaced and non-8-bit files, and the other
        // formats, must leave it unchanged.
        EXPECT_EQ(png_fast_path_reads() - fast_before, png_8bit_plain ? 1u : 0u);
    }
}

TEST_F(ImageFiles, ImageMagickReadsOurFilesWithOurPixels) {
    if (!have_convert()) GTEST_SKIP() << "no ImageMagick";
    Planes pic = noise(19, 26, 3);
    for (ImageFormat f : {ImageFormat::Png, ImageFormat::Pnm, ImageFormat::Jpeg})
        for (bool colour : {false, true}) {
            SCOPED_TRACE(testing::Message() << int(f) << (colour ? " colour" : " grey"));
            const std::string file = tmp.path(f == ImageFormat::Png    ? "ours.png"
                                              : f == ImageFormat::Jpeg ? "ours.jpg"
                                              : colour                 ? "ours.ppm"
                                                                       : "ours.pgm");
            ASSERT_EQ(write_from(f, pic, colour, file), 0);
            Planes ours(19, 26);
            if (f == ImageFormat::Jpeg) {
                // For JPEG the test is that both decoders agree on our file; how near it is to the
                // original picture is left to the round-trip test.
                ASSERT_EQ(read_into(file, ours, colour).status, 0);  // a lossy file: our decode of it
            } else {
                ours = pic;
            }
            EXPECT_EQ(magick_pixels(file, colour, tmp), interleaved(ours, colour));
        }
    // Our PNG writer's other forms: coded blocks (the noise above is stored),
    // several blocks, data over several IDAT chunks (ImageMagick takes no
    // rows of more than 16000 pixels, so none wider than a chunk here).
    struct Pic {
        const char* name;
        Planes planes;
    };
    // Noise hardly compresses, so the last picture stays long: in grey its 6 rows of 16000
    // samples, each with a filter byte, make 96006 bytes before compression.
    std::vector<Pic> pics = {{"photo", photo(37, 45, 5)},
                             {"several blocks", photo(300, 1000, 6)},
                             {"several chunks", noise(6, 16000, 7)}};
    for (Pic& k : pics)
        for (bool colour : {false, true}) {
            SCOPED_TRACE(testing::Message() << k.name << (colour ? " colour" : " grey"));
            const std::string file = tmp.path("ours.png");
            ASSERT_EQ(write_from(ImageFormat::Png, k.planes, colour, file), 0);
            // A conversion that fails gives no bytes and so fails here as well.
            EXPECT_TRUE(magick_pixels(file, colour, tmp) == interleaved(k.planes, colour));
        }
}

// ---- Damaged files

Bytes encoded(ImageFormat f, bool colour, int rows = 16, int cols = 20) {
    Planes pic = photo(rows, cols, 9);
    ImageBytes b;
    uint8_t** g = colour ? pic.p[1].rows_ptr() : nullptr;
    uint8_t** bl = colour ? pic.p[2].rows_ptr() : nullptr;
    int16_t s = f == ImageFormat::Png
                    ? png_encode(pic.p[0].rows_ptr(), g, bl, int16_t(rows), int16_t(cols), &b)
                : f == ImageFormat::Jpeg
                    ? jpeg_encode(pic.p[0].rows_ptr(), g, bl, int16_t(rows), int16_t(cols), 90, &b)
                    : pnm_encode(pic.p[0].rows_ptr(), g, bl, int16_t(rows), int16_t(cols), &b);
    Bytes out = s == 0 ? Bytes(b.data, b.data + b.size) : Bytes();
    image_bytes_release(&b);
    return out;
}

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
void put_be32(uint8_t* p, uint32_t v) {
    // Most significant byte first, as PNG wants it: 100000 (0x186A0) is stored as 00 01 86 A0.
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

// The offset of the first PNG chunk of a type.
std::size_t png_chunk(const Bytes& b, const char* type) {
    // The offset returned is that of the length field, so the data start 8 bytes later and the CRC
    // follows them. As the first chunk is at 8, 0 can stand for "not found".
    for (std::size_t at = 8; at + 8 <= b.size(); at += 12 + be32(&b[at]))
        if (std::memcmp(&b[at + 4], type, 4) == 0) return at;
    return 0;
}

// The CRC of PNG chunks.
uint32_t crc32(const uint8_t* p, std::size_t n) {
    // The bit-by-bit form of the common CRC-32: it starts from all ones, shifts right with the
    // reversed polynomial and inverts at the end. It takes the chunk's type and data, without the
    // length.
    uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

// The PNG with a new IHDR size and its CRC made right again.
Bytes png_sized(Bytes b, uint32_t w, uint32_t h) {
    put_be32(&b[16], w);
    put_be32(&b[20], h);
    // IHDR's type is at byte 12 and its 13 data bytes follow, so the CRC covers 17 bytes and is
    // stored at 29. It comes after both sides are set; with the old CRC the reader would tell of a
    // bad checksum before the size could be judged.
    put_be32(&b[29], crc32(&b[12], 17));
    return b;
}

Bytes cut(Bytes b, std::size_t n) {
    // Never lengthens: the 21-byte TGA file below "cut" to 40 stays whole. It is short by its own
    // header, which asks for 4 x 4 pixels of 3 bytes, 48 in all, where 3 follow.
    b.resize(n < b.size() ? n : b.size());
    return b;
}
Bytes with(Bytes b, std::size_t at, uint8_t v) {
    // The offset must lie inside the file. The array is a copy, so one good file can serve many
    // cases.
    b[at] = v;
    return b;
}
Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// A CMYK JPEG, through TurboJPEG.
Bytes cmyk_jpeg();

// A JPEG whose frame header claims another size.
Bytes jpeg_sized(Bytes b, int w, int h) {
    for (std::size_t i = 2; i + 9 < b.size(); ++i)
        if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) {
            b[i + 5] = uint8_t(h >> 8);
            b[i + 6] = uint8_t(h);
            b[i + 7] = uint8_t(w >> 8);
            b[i + 8] = uint8_t(w);
            break;
        }
    return b;
}

// The offset of the first byte of JPEG entropy-coded data (after SOS).
std::size_t jpeg_scan(const Bytes& b) {
    // The length after the SOS marker counts its own two bytes, so the coded data start at i + 2 +
    // length. With three components the length is 12 and the data start 14 bytes after the marker.
    // 0 means that no scan was found.
    for (std::size_t i = 2; i + 4 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xDA) return i + 2 + (std::size_t(b[i + 2]) << 8 | b[i + 3]);
    return 0;
}

// A little TIFF written by libtiff: one strip, tags as given.
Bytes libtiff_file(const ScratchDir& tmp, uint32_t w, uint32_t h, uint16_t bits, uint16_t samples,
                   uint16_t format, uint16_t photometric, uint16_t compression) {
    // Every call writes to this one path; the callers keep the returned bytes and not the file.
    const std::string path = tmp.path("made.tif");
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) return {};
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, format);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
    // One row serves for all of them. The extra byte covers samples that do not end on a whole
    // byte; the product is taken in std::size_t, so a wide row does not overflow.
    std::vector<uint8_t> row(std::size_t(w) * samples * bits / 8 + 1, 0x35);
    for (uint32_t r = 0; r < h; ++r) TIFFWriteScanline(t, row.data(), r, 0);
    // Closing writes out the strip and the directory, so the file is complete only after this and
    // can be read back.
    TIFFClose(t);
    return read_all(path);
}

TEST_F(ImageFiles, DamagedFilesAreToldAndGiveNothing) {
    const Bytes png = encoded(ImageFormat::Png, true, 40, 50);
    const Bytes jpg = encoded(ImageFormat::Jpeg, true, 40, 50);
    const Bytes ppm = encoded(ImageFormat::Pnm, true);
    ASSERT_FALSE(png.empty() || jpg.empty() || ppm.empty());
    const std::size_t idat = png_chunk(png, "IDAT"), scan = jpeg_scan(jpg);
    // 0 is the helpers' "not found"; the offsets built on it below would damage the wrong bytes.
    ASSERT_TRUE(idat > 0 && scan > 0);
    struct Case {
        const char* name;
        ImageFormat format;
        Bytes file;
        int16_t status;
        const char* reason;  // a part of the reason told
    };
    // With L = be32(&png[idat]) the data lie from idat + 8 to idat + 7 + L and the CRC starts at
    // idat + 8 + L. Keeping idat + 7 + L bytes thus drops exactly the last data byte, and changing
    // the byte at idat + 8 + L breaks the checksum while the data stay good.
    const std::vector<Case> cases = {
        {"png empty", ImageFormat::Png, {}, kImageDamaged, "empty"},
        {"png cut in its signature", ImageFormat::Png, cut(png, 5), kImageDamaged, ""},
        {"png cut in its header", ImageFormat::Png, cut(png, 20), kImageDamaged, ""},
        {"png cut before its data", ImageFormat::Png, cut(png, idat + 4), kImageDamaged, ""},
        {"png cut in its data", ImageFormat::Png, cut(png, idat + 8 + be32(&png[idat]) / 2), kImageDamaged,
         ""},
        {"png cut at its data's last byte", ImageFormat::Png, cut(png, idat + 7 + be32(&png[idat])),
         kImageDamaged, ""},
        {"png cut in its end chunk", ImageFormat::Png, cut(png, png.size() - 6), kImageDamaged, ""},
        {"png bad signature", ImageFormat::Png, with(png, 1, 'Q'), kImageDamaged, "signature"},
        {"png header CRC", ImageFormat::Png, with(png, 30, uint8_t(png[30] ^ 1)), kImageDamaged, "checksum"},
        {"png data CRC", ImageFormat::Png,
         with(png, idat + 8 + be32(&png[idat]), uint8_t(png[idat + 8 + be32(&png[idat])] ^ 0x40)),
         kImageDamaged, "checksum"},
        {"png data damaged", ImageFormat::Png, with(png, idat + 20, uint8_t(png[idat + 20] ^ 0xFF)),
         kImageDamaged, ""},
        {"png 100000 x 100000", ImageFormat::Png, png_sized(png, 100000, 100000), kImageTooLarge, ""},
        {"png 32768 wide", ImageFormat::Png, png_sized(png, 32768, 1), kImageTooLarge, ""},
        {"jpeg empty", ImageFormat::Jpeg, {}, kImageDamaged, "empty"},
        {"jpeg cut after its start", ImageFormat::Jpeg, cut(jpg, 2), kImageDamaged, ""},
        {"jpeg cut in its header", ImageFormat::Jpeg, cut(jpg, scan / 2), kImageDamaged, ""},
        {"jpeg cut in its scan", ImageFormat::Jpeg, cut(jpg, scan + (jpg.size() - scan) / 2), kImageDamaged,
         "premature end"},
        {"jpeg cut before its end", ImageFormat::Jpeg, cut(jpg, jpg.size() - 40), kImageDamaged, ""},
        {"jpeg bad start", ImageFormat::Jpeg, with(jpg, 1, 0xD9), kImageDamaged, ""},
        {"jpeg 65000 x 65000", ImageFormat::Jpeg, jpeg_sized(jpg, 65000, 65000), kImageTooLarge, ""},
        {"jpeg cmyk", ImageFormat::Jpeg, cmyk_jpeg(), kImageNotSupported, "CMYK"},
        {"pnm empty", ImageFormat::Pnm, {}, kImageDamaged, "empty"},
        {"pnm cut in its header", ImageFormat::Pnm, text("P6\n20 "), kImageDamaged, "ends in its header"},
        {"pnm cut after its header", ImageFormat::Pnm, text("P5\n2 2\n255"), kImageDamaged,
         "after its header"},
        {"pnm cut in its pixels", ImageFormat::Pnm, cut(ppm, ppm.size() - 1), kImageDamaged,
         "before its last pixel"},
        {"pnm bad magic", ImageFormat::Pnm, text("P7\n2 2\n255\nabcd"), kImageDamaged, "magic number"},
        {"pnm maxval 0", ImageFormat::Pnm, text("P5\n2 2\n0\nabcd"), kImageDamaged, "maxval is 0"},
        {"pnm maxval 65536", ImageFormat::Pnm, text("P5\n2 2\n65536\nabcd"), kImageDamaged,
         "maxval is 65536"},
        {"pnm width not a number", ImageFormat::Pnm, text("P5\nx2 2\n255\nabcd"), kImageDamaged,
         "width is not a number"},
        {"pnm maxval not a number", ImageFormat::Pnm, text("P5 2 2 25x5\nabcd"), kImageDamaged,
         "maxval is not a number"},
        {"pnm plain sample not a number", ImageFormat::Pnm, text("P2 2 2 255 1 2 x 4"), kImageDamaged,
         "sample 3 is not a number"},
        {"pnm plain cut", ImageFormat::Pnm, text("P3 1 1 255 1 2"), kImageDamaged, "before its last pixel"},
        {"pnm 100000 x 100000", ImageFormat::Pnm, text("P5 100000 100000 255\n"), kImageTooLarge, ""},
        {"pnm no pixels", ImageFormat::Pnm, text("P5 0 4 255\n"), kImageTooLarge, ""},
        {"pbm", ImageFormat::Pnm, text("P4 8 1\n\x55"), kImageNotSupported, "PBM"},
        {"tiff empty", ImageFormat::Tiff, {}, kImageDamaged, "empty"},
        {"tiff not a tiff", ImageFormat::Tiff, text("II*\0garbage"), kImageDamaged, ""},
        {"tiff cut", ImageFormat::Tiff,
         cut(libtiff_file(tmp, 40, 30, 8, 3, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, COMPRESSION_LZW), 60),
         kImageDamaged, ""},
        {"tiff 100000 x 100000", ImageFormat::Tiff,
         libtiff_file(tmp, 100000, 1, 8, 1, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE),
         kImageTooLarge, ""},
        {"tiff float samples", ImageFormat::Tiff,
         libtiff_file(tmp, 4, 4, 32, 1, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE),
         kImageNotSupported, "floating-point"},
        {"tga cut", ImageFormat::Tga,
         cut(Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0, 1, 2, 3}, 40), kImageDamaged,
         "ends before"},
        {"tga run-length", ImageFormat::Tga, Bytes{0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0},
         kImageNotSupported, "type 2"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ImageInfo info;
        const int16_t header = image_info(k.format, k.file.data(), k.file.size(), &info);
        DecodedImage img;
        // An address that must be neither read nor released: it shows that image_decode itself
        // empties `out` when it fails, whatever the caller left there.
        img.pixels = reinterpret_cast<uint8_t*>(1);  // must come back empty
        const int16_t status = image_decode(k.format, k.file.data(), k.file.size(), &img, &info);
        EXPECT_EQ(status, k.status);
        EXPECT_TRUE(img.pixels == nullptr && img.width == 0);
        // Damage in the pixels cannot be seen from the header, so image_info may succeed where
        // decoding fails; but once it refuses a file, decoding must give the same code.
        if (header != 0) {
            EXPECT_EQ(header, status);  // what the header shows is told at once
        }
        std::string reason = info.reason, want = k.reason;
        // Part of the wording comes from libraries, so case is ignored. The cast is needed because
        // tolower is undefined for negative char values.
        for (char& c : reason) c = char(std::tolower(static_cast<unsigned char>(c)));
        for (char& c : want) c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_NE(reason.find(want), std::string::npos) << info.reason;
        // These two codes promise the user an explanation; a size that is refused may come without
        // one.
        if (status == kImageDamaged || status == kImageNotSupported) {
            EXPECT_NE(info.reason[0], '\0');
        }
    }
}

Bytes cmyk_jpeg() {
    tjhandle h = tjInitCompress();
    std::vector<uint8_t> px(8 * 8 * 4, 100);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    Bytes b;
    // A pitch of 0 means rows without gaps. With `out` null TurboJPEG allocates the buffer itself,
    // so the bytes are copied before tjFree gives it back.
    if (tjCompress2(h, px.data(), 8, 0, 8, TJPF_CMYK, &out, &size, TJSAMP_444, 90, 0) == 0)
        b.assign(out, out + size);
    tjFree(out);
    tjDestroy(h);
    return b;
}

// Work memory that runs out at each allocation in turn: every reader and
// writer says so (-10) and gives nothing; ASan sees that nothing leaks.
int g_allowed = 0;
bool refuse_when_used_up() {
    // With 2 allowed, two calls answer false and the third true. The count goes on below zero, so
    // all later requests are refused too and a reader cannot recover by trying again.
    return g_allowed-- <= 0;
}

TEST_F(ImageFiles, WorkMemoryRunningOutAtAnyAllocation) {
    Planes pic = photo(21, 18, 4);
    struct Case {
        const char* name;
        ImageFormat format;
        Bytes file;
    };
    // Built before the hook is set, since the encoders need work memory themselves.
    const std::vector<Case> cases = {
        {"png", ImageFormat::Png, encoded(ImageFormat::Png, true)},
        {"grey png", ImageFormat::Png, encoded(ImageFormat::Png, false)},
        {"jpeg", ImageFormat::Jpeg, encoded(ImageFormat::Jpeg, true)},
        {"ppm", ImageFormat::Pnm, encoded(ImageFormat::Pnm, true)},
        {"plain pgm", ImageFormat::Pnm, text("P2 2 1 65535 1 65535")},
        {"tiff", ImageFormat::Tiff,
         libtiff_file(tmp, 9, 5, 8, 3, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, COMPRESSION_LZW)},
        {"tga", ImageFormat::Tga, Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 1, 2, 3}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each round lets one more allocation through and so fails at the next one, until decoding
        // succeeds; by then every allocation on the way has been refused once.
        for (int allowed = 0;; ++allowed) {
            g_allowed = allowed;
            set_work_memory_hooks({refuse_when_used_up, nullptr});
            DecodedImage img;
            ImageInfo info;
            const int16_t s = image_decode(k.format, k.file.data(), k.file.size(), &img, &info);
            // Taken off before anything is checked, so that an assertion that ends the test does
            // not leave the hook in place for later tests.
            set_work_memory_hooks({});
            if (s == 0) {
                image_release(&img);
                break;
            }
            ASSERT_EQ(s, kNoWorkMemory) << allowed << " " << info.reason;
            ASSERT_TRUE(img.pixels == nullptr);
        }
    }
    for (ImageFormat f : {ImageFormat::Png, ImageFormat::Jpeg, ImageFormat::Pnm})
        for (bool colour : {false, true}) {
            SCOPED_TRACE(testing::Message() << int(f) << colour);
            const std::string path = tmp.path("out");
            for (int allowed = 0;; ++allowed) {
                // The success that ends one format's loop leaves a file here, which would
                // otherwise make the next format's first refusal look as if it had written
                // something.
                std::remove(path.c_str());
                g_allowed = allowed;
                set_work_memory_hooks({refuse_when_used_up, nullptr});
                const int16_t s = write_from(f, pic, colour, path);
                set_work_memory_hooks({});
                if (s == 0) break;
                ASSERT_EQ(s, kNoWorkMemory) << allowed;
                // Nothing may have reached the path when memory ran out, not even the beginning of
                // an image.
                ASSERT_TRUE(read_all(path).empty());
            }
        }
}

}  // namespace
