// Painting of grey-level and colour windows and the equalised quantisation
// of the adaptive palette.
#include "display/buffer_window.h"

#include <gtest/gtest.h>

#include "display/display_fixture.h"

namespace {

// Paints small images into a scripted window, reads single pixels back from its surface and
// compares them with colours packed here as 0xRRGGBB; the equalised levels are compared directly
// as arrays. The fixture supplies the window, a zeroed palette block and the current image size
// and colour count, which a test changes before it builds its image or paints. A pixel that still
// reads 0xFFFFFF is the white class background, so that value proves that nothing was painted
// there.
uint32_t rgb(int r, int g, int b) {
    return static_cast<uint32_t>((r << 16) | (g << 8) | b);
}

TEST_F(PaintTest, EqualizedLevelsOfADistribution) {
    // The ramp holds one pixel per grey level, so with 4 levels the first quarter (64 pixels) is
    // complete at level 63, the next at 127, then 191. A representative is the midpoint of its
    // threshold and the next one, rounded down, with 255 closing the last interval: (63 + 127) / 2
    // = 95 and (191 + 255) / 2 = 223. In the "all 0" case every point of the distribution falls at
    // 0, and the thresholds still have to increase strictly, which gives 0, 1, 2.
    struct Case {
        const char* name;
        uint8_t fill;  // a constant plane, or the ramp 0..255 when `ramp` is set
        bool ramp;
        int16_t levels;
        std::vector<int16_t> thresholds, representatives;
    };
    const Case cases[] = {
        {"ramp, 4 levels", 0, true, 4, {0, 63, 127, 191}, {31, 95, 159, 223}},
        {"ramp, 7 levels", 0, true, 7, {0, 36, 73, 109, 146, 182, 219}, {18, 54, 91, 127, 164, 200, 237}},
        {"ramp, 6 levels", 0, true, 6, {0, 42, 85, 127, 170, 213}, {21, 63, 106, 148, 191, 234}},
        {"ramp, 1 level", 0, true, 1, {0}, {127}},
        // Everything at 255: the scan ends before the later levels are reached.
        {"all 255", 255, false, 3, {0, 255, 256}, {127, 255, 255}},
        {"all 0", 0, false, 3, {0, 1, 2}, {0, 1, 128}},
    };
    for (const Case& c : cases) {
        Image im = c.ramp ? ramp() : image(c.fill);
        std::vector<int16_t> t(static_cast<size_t>(c.levels)), r(static_cast<size_t>(c.levels));
        const int16_t last = equalized_levels(im.m(), c.levels, t.data(), r.data(), 0, 0, 16, 16);
        EXPECT_EQ(t, c.thresholds) << c.name;
        EXPECT_EQ(r, c.representatives) << c.name;
        EXPECT_EQ(last, c.representatives.back()) << c.name;
    }
}

TEST_F(PaintTest, EqualizedLevelsStatuses) {
    Image im = ramp();
    int16_t t[4], r[4];
    EXPECT_EQ(equalized_levels(im.m(), 0, t, r, 0, 0, 16, 16), -90);
    // Both the level count and the plane are bad here: the level count is judged first, so -90
    // wins over -1.
    EXPECT_EQ(equalized_levels(nullptr, 0, t, r, 0, 0, 16, 16), -90);
    EXPECT_EQ(equalized_levels(im.m(), 4, nullptr, r, 0, 0, 16, 16), -1);
    EXPECT_EQ(equalized_levels(im.m(), 4, t, nullptr, 0, 0, 16, 16), -1);
    EXPECT_EQ(equalized_levels(nullptr, 4, t, r, 0, 0, 16, 16), -1);
    // The end row and column are exclusive: 16 is the last good value for 16 rows, and 17 reaches
    // past the image.
    EXPECT_EQ(equalized_levels(im.m(), 4, t, r, 0, 0, 17, 16), -21);
    EXPECT_EQ(equalized_levels(im.m(), 4, t, r, 3, 0, 2, 16), -21);
}

TEST_F(PaintTest, GrayWindowStatuses) {
    Image im = image(3);
    EXPECT_EQ(paint_gray_window(window_, block(), nullptr, 0, 0, 0, 0, 16, 16), -1);
    EXPECT_EQ(paint_gray_window(window_, nullptr, im.m(), 0, 0, 0, 0, 16, 16), -1);
    EXPECT_EQ(paint_gray_window(window_, block(), im.m(), 0, 0, -1, 0, 16, 16), -21);
    EXPECT_EQ(paint_gray_window(window_, block(), im.m(), 0, 0, 0, 5, 16, 4), -21);
    EXPECT_EQ(paint_gray_window(window_, block(), im.m(), 0, 0, 0, 0, 16, 17), -21);
    EXPECT_EQ(script::surface_pixel(window_, 0, 0), 0xFFFFFFu);  // nothing painted
    EXPECT_EQ(paint_gray_window(window_, block(), im.m(), 0, 0, 0, 0, 16, 16), 0);
    // The fixture zeroes the block, so the version and entry count found here were written by the
    // successful call.
    EXPECT_EQ(block()->palVersion, 0x300);
    EXPECT_EQ(block()->palNumEntries, 256);
    EXPECT_EQ(script::surface_pixel(window_, 0, 0), rgb(3, 3, 3));
}

TEST_F(PaintTest, GrayWindowPalettes) {
    // The whole image decides how it is shown: values 0 and 1 alone give black and white, while a
    // single 2 brings back the grey ramp, where 2 stays nearly black. With 16 colours a pixel is
    // divided by 16 and shown as 16 times the quotient, so 7 becomes 0.
    struct Case {
        int32_t colours;
        uint8_t background, dot;
        uint32_t shown_background, shown_dot;
    };
    const Case cases[] = {
        {256, 0, 1, rgb(0, 0, 0), rgb(255, 255, 255)},  // binary: black and white
        {16, 0, 1, rgb(0, 0, 0), rgb(255, 255, 255)},
        {256, 0, 2, rgb(0, 0, 0), rgb(2, 2, 2)},         // not binary: the grey ramp
        {16, 7, 200, rgb(0, 0, 0), rgb(192, 192, 192)},  // 200 / 16 = 12, grey 192
        {1 << 24, 1, 254, rgb(1, 1, 1), rgb(254, 254, 254)},
    };
    for (const Case& c : cases) {
        use_colours(c.colours);
        Image im = image(c.background);
        // Images are addressed by row and column, the surface by x and y, so this dot is read back
        // at (5, 4).
        im.at(4, 5) = c.dot;
        ASSERT_EQ(paint_gray_window(window_, block(), im.m(), 0, 0, 0, 0, 16, 16), 0);
        EXPECT_EQ(script::surface_pixel(window_, 0, 0), c.shown_background) << c.colours;
        EXPECT_EQ(script::surface_pixel(window_, 5, 4), c.shown_dot) << c.colours;
    }
    use_colours(16);
    Image im = image(200);
    im.at(0, 0) = 7;
    paint_gray_window(window_, block(), im.m(), 0, 0, 0, 0, 16, 16);
    EXPECT_EQ(block()->palNumEntries, 16);
    // Entry i of the 16-colour ramp is grey 16 * i, so the brightest entry is 240 rather than 255.
    EXPECT_EQ(entry(12).peGreen, 192);
    EXPECT_EQ(entry(15).peGreen, 240);
}

TEST_F(PaintTest, GrayWindowPaintsOnlyTheRegionAtItsOffset) {
    Image im = image(90);
    // Rows 2 to 4 and columns 3 to 6 are painted. The first painted column lands at x = 100
    // itself, while a row keeps its own number below y, so row 2 lands at 50 + 2 = 52. The pixels
    // just right of, below and above that 4 x 3 block must stay white.
    ASSERT_EQ(paint_gray_window(window_, block(), im.m(), 100, 50, 2, 3, 5, 7), 0);
    EXPECT_EQ(script::surface_pixel(window_, 100, 52), rgb(90, 90, 90));
    EXPECT_EQ(script::surface_pixel(window_, 103, 54), rgb(90, 90, 90));
    EXPECT_EQ(script::surface_pixel(window_, 104, 54), 0xFFFFFFu);
    EXPECT_EQ(script::surface_pixel(window_, 100, 55), 0xFFFFFFu);
    EXPECT_EQ(script::surface_pixel(window_, 100, 51), 0xFFFFFFu);
}

TEST_F(PaintTest, WideImageOnASixteenColourDisplay) {
    // Wider than the old fixed line of 1024 pixels.
    use_image(2, 1500);
    // The colour count is set after the image size because use_image clears the whole line header,
    // including its number of colours.
    use_colours(16);
    window_ = CreateWindow("canvas", "wide", WS_POPUP | WS_VISIBLE, 0, 0, 1500, 2, nullptr, nullptr, nullptr,
                           nullptr);
    Image im = image(7);
    // The last pixel of the last row shows that the full width was converted: 255 / 16 = 15, which
    // is grey 240.
    im.at(1, 1499) = 255;
    ASSERT_EQ(paint_gray_window(window_, block(), im.m(), 0, 0, 0, 0, 2, 1500), 0);
    EXPECT_EQ(script::surface_pixel(window_, 1499, 1), rgb(240, 240, 240));
}

TEST_F(PaintTest, ColourWindowStatuses) {
    Image r = image(1), g = image(2), b = image(3);
    EXPECT_EQ(paint_color_window(window_, block(), 0, nullptr, g.m(), b.m(), 0, 0, 0, 0, 16, 16), -1);
    EXPECT_EQ(paint_color_window(window_, block(), 0, r.m(), nullptr, b.m(), 0, 0, 0, 0, 16, 16), -1);
    EXPECT_EQ(paint_color_window(window_, block(), 0, r.m(), g.m(), nullptr, 0, 0, 0, 0, 16, 16), -1);
    EXPECT_EQ(paint_color_window(window_, block(), 1, r.m(), g.m(), b.m(), 0, 0, 0, -1, 16, 16), -21);
    EXPECT_EQ(paint_color_window(window_, block(), 2, r.m(), g.m(), b.m(), 0, 0, 0, 0, 16, 16), -90);
    EXPECT_EQ(paint_color_window(window_, block(), -1, r.m(), g.m(), b.m(), 0, 0, 0, 0, 16, 16), -90);
    // None of the refused calls may have painted before it found its bad argument.
    EXPECT_EQ(script::surface_pixel(window_, 0, 0), 0xFFFFFFu);
}

TEST_F(PaintTest, ColourWindowFixedPalette) {
    Image r = image(200), g = image(100), b = image(50);
    r.at(1, 1) = 255, g.at(1, 1) = 255, b.at(1, 1) = 255;
    // These values sit at the edges of their steps: 31 is still red step 0, 224 is the start of
    // green step 7 and 191 the end of blue step 2. A step shows its middle, so they come out as
    // 16, 7 * 32 + 16 = 240 and 2 * 64 + 32 = 160.
    r.at(2, 2) = 31, g.at(2, 2) = 224, b.at(2, 2) = 191;
    ASSERT_EQ(paint_color_window(window_, block(), 0, r.m(), g.m(), b.m(), 0, 0, 0, 0, 16, 16), 0);
    // (200, 100, 50) is index 192 | 12 | 0 = 204: red 6, green 3, blue 0.
    EXPECT_EQ(script::surface_pixel(window_, 0, 0), rgb(208, 112, 32));
    EXPECT_EQ(script::surface_pixel(window_, 1, 1), rgb(240, 240, 224));
    EXPECT_EQ(script::surface_pixel(window_, 2, 2), rgb(16, 240, 160));
    EXPECT_EQ(entry(204).peRed, 208);
    EXPECT_EQ(block()->palNumEntries, 256);
}

TEST_F(PaintTest, ColourWindowAdaptivePalette) {
    // Every plane the ramp 0..255: 7 red levels and 6 green and blue levels
    // at the sevenths and sixths of the distribution.
    Image r = ramp(), g = ramp(), b = ramp();
    ASSERT_EQ(paint_color_window(window_, block(), 1, r.m(), g.m(), b.m(), 0, 0, 0, 0, 16, 16), 0);
    EXPECT_EQ(script::surface_pixel(window_, 0, 0), rgb(18, 21, 21));
    EXPECT_EQ(script::surface_pixel(window_, 15, 15), rgb(237, 234, 234));
    // Row 6, column 4 holds 100. Red has thresholds 73 and 109 around it and shows 91; green and
    // blue have 85 and 127 and show 106.
    EXPECT_EQ(script::surface_pixel(window_, 4, 6), rgb(91, 106, 106));
    EXPECT_EQ(script::surface_pixel(window_, 5, 2), rgb(54, 21, 21));  // 37: red level 1, green and blue 0
}

TEST_F(PaintTest, ColourWindowOnADirectColourDisplay) {
    use_colours(1 << 24);
    Image r = image(200), g = image(100), b = image(50);
    ASSERT_EQ(paint_color_window(window_, block(), 1, r.m(), g.m(), b.m(), 0, 0, 0, 0, 16, 16), 0);
    EXPECT_EQ(script::surface_pixel(window_, 7, 7), rgb(200, 100, 50));
    use_colours(16);  // fewer colours: also the 24-bit lines, the display maps them
    // Painting at x = 20 keeps clear of the first picture in columns 0 to 15, so the pixel read at
    // x = 27 can come from this call alone.
    ASSERT_EQ(paint_color_window(window_, block(), 0, r.m(), g.m(), b.m(), 20, 0, 0, 0, 16, 16), 0);
    EXPECT_EQ(script::surface_pixel(window_, 27, 7), rgb(200, 100, 50));
}

}  // namespace
