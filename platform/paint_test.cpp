/*
 * Checks the drawing calls by their effect on single pixels, mostly on a 16 x 12 window with a
 * white class background. A test draws through a device context and then reads the retained
 * surface back with the script functions. The display depth comes from an environment variable,
 * which the fixture removes before and after each test so that one test's setting does not reach
 * the next.
 */
#include <cstdlib>
#include <vector>

#include "platform/test_fixture.h"

namespace {

class Painting : public ScriptedLayer {
  protected:
    void SetUp() override {
        ScriptedLayer::SetUp();
        unsetenv("VELTRA_DISPLAY_BITS");
        WNDCLASS wc;
        wc.lpfnWndProc = DefWindowProc;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = "canvas";
        RegisterClass(&wc);
        w = CreateWindow("canvas", "c", WS_POPUP, 0, 0, 16, 12, nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        unsetenv("VELTRA_DISPLAY_BITS");
        ScriptedLayer::TearDown();
    }
    // A copy of the whole surface, row by row, for comparing the picture before and after a
    // drawing.
    std::vector<uint32_t> pixels() {
        std::vector<uint32_t> p;
        for (int y = 0; y < script::surface_height(w); ++y)
            for (int x = 0; x < script::surface_width(w); ++x) p.push_back(script::surface_pixel(w, x, y));
        return p;
    }
    HWND w = nullptr;
};

// A grey-ramp logical palette of n entries and the header of one 8-bit line
// whose colour table indexes it.
struct PaletteLine {
    // LOGPALETTE and BITMAPINFO both end in an array whose real length is known only at run time,
    // so byte vectors provide the room and the accessors view them as the structures.
    std::vector<uint8_t> storage;
    LOGPALETTE* pal() { return reinterpret_cast<LOGPALETTE*>(storage.data()); }
    std::vector<uint8_t> info_storage;
    BITMAPINFO* info() { return reinterpret_cast<BITMAPINFO*>(info_storage.data()); }
    PaletteLine(int n, int width) {
        storage.resize(sizeof(LOGPALETTE) + n * sizeof(PALETTEENTRY));
        pal()->palVersion = 0x300;
        pal()->palNumEntries = static_cast<WORD>(n);
        // Entry i is (16i, 8i, 255 - i). Up to 16 entries each component stays within a byte and
        // every entry is a different colour.
        for (int i = 0; i < n; ++i)
            pal()->palPalEntry[i] = PALETTEENTRY{static_cast<BYTE>(i * 16), static_cast<BYTE>(i * 8),
                                                 static_cast<BYTE>(255 - i), 0};
        info_storage.resize(sizeof(BITMAPINFOHEADER) + 256 * sizeof(uint16_t));
        BITMAPINFOHEADER& h = info()->bmiHeader;
        h = BITMAPINFOHEADER{40, width, 1, 1, 8, BI_RGB, 0, 0, 0, 256, 0};
        // The table runs backwards through the palette, so using a pixel value directly as a
        // palette index would show the wrong colour. With n = 16, value 2 leads to entry 13 and
        // value 16 starts again at entry 15.
        for (int i = 0; i < 256; ++i) info()->bmiColors[i] = static_cast<uint16_t>(n - 1 - (i % n));
    }
};

}  // namespace

TEST_F(Painting, PaletteScanLine) {
    PaletteLine pl(16, 4);
    HPALETTE pal = CreatePalette(pl.pal());
    HDC dc = GetDC(w);
    SelectPalette(dc, pal, FALSE);
    EXPECT_EQ(RealizePalette(dc), 16u);
    // Value 0 leads to entry 15, which is 0xF078F0, and value 15 to entry 0, which is 0x0000FF.
    const uint8_t line[4] = {0, 1, 15, 3};
    EXPECT_EQ(SetDIBitsToDevice(dc, 2, 5, 4, 1, 0, 0, 0, 1, line, pl.info(), DIB_PAL_COLORS), 1);
    ReleaseDC(w, dc);
    // Pixel value v -> colour-table entry v -> palette entry 15 - v.
    for (int i = 0; i < 4; ++i) {
        int e = 15 - line[i];
        uint32_t want =
            (static_cast<uint32_t>(e * 16) << 16) | (static_cast<uint32_t>(e * 8) << 8) | (255u - e);
        EXPECT_EQ(script::surface_pixel(w, 2 + i, 5), want) << i;
    }
    // The pixels on either side of the four drawn ones must still be the white background.
    EXPECT_EQ(script::surface_pixel(w, 1, 5), 0xFFFFFFu);
    EXPECT_EQ(script::surface_pixel(w, 6, 5), 0xFFFFFFu);
    DeleteObject(pal);
}

TEST_F(Painting, TrueColourScanLineAndClipping) {
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{40, 3, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // Three pixels take 9 bytes, and the last three bytes pad the row to a multiple of 4.
    const uint8_t line[12] = {0x10, 0x20, 0x30, 0x01, 0x02, 0x03, 0xFF, 0x00, 0x80, 0, 0, 0};  // B, G, R
    HDC dc = GetDC(w);
    // Starting at column 14 of a 16-pixel window, only columns 14 and 15 exist.
    SetDIBitsToDevice(dc, 14, 0, 3, 1, 0, 0, 0, 1, line, &info,
                      DIB_RGB_COLORS);  // the third pixel is off the edge
    ReleaseDC(w, dc);
    EXPECT_EQ(script::surface_pixel(w, 14, 0), 0x302010u);
    EXPECT_EQ(script::surface_pixel(w, 15, 0), 0x030201u);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 24);
    EXPECT_EQ(GetDeviceCaps(nullptr, PLANES), 1);
}

TEST_F(Painting, PaletteDisplayEmulation) {
    // The depth is read from the environment again by later calls, so it can change in the middle
    // of a test with the same context.
    setenv("VELTRA_DISPLAY_BITS", "4", 1);
    EXPECT_EQ(GetDeviceCaps(nullptr, BITSPIXEL), 4);
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{40, 1, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // The pixel is 0xF01010. Its squared distance to 0xFF0000 is 225 + 256 + 256 = 737, the
    // smallest among the 16 colours.
    const uint8_t line[4] = {0x10, 0x10, 0xF0, 0};  // nearly pure red
    HDC dc = GetDC(w);
    SetDIBitsToDevice(dc, 0, 0, 1, 1, 0, 0, 0, 1, line, &info, DIB_RGB_COLORS);
    EXPECT_EQ(script::surface_pixel(w, 0, 0), 0xFF0000u);
    setenv("VELTRA_DISPLAY_BITS", "8", 1);
    EXPECT_EQ(GetDeviceCaps(nullptr, BITSPIXEL), 8);
    PaletteLine pl(16, 1);
    HPALETTE pal = CreatePalette(pl.pal());
    SelectPalette(dc, pal, FALSE);
    RealizePalette(dc);
    // Value 2 leads to palette entry 13, which is (208, 104, 242). That is no static colour, so it
    // shows unchanged only because the palette was realized.
    const uint8_t idx[4] = {2, 0, 0, 0};
    SetDIBitsToDevice(dc, 1, 0, 1, 1, 0, 0, 0, 1, idx, pl.info(), DIB_PAL_COLORS);
    EXPECT_EQ(script::surface_pixel(w, 1, 0), (208u << 16) | (104u << 8) | 242u)
        << "palette colours show exactly";
    setenv("VELTRA_DISPLAY_BITS", "32", 1);
    EXPECT_EQ(GetDeviceCaps(nullptr, BITSPIXEL), 24) << "never 32";
    ReleaseDC(w, dc);
    DeleteObject(pal);
}

TEST_F(Painting, InvertedRectangleTwiceRestores) {
    HDC dc = GetDC(w);
    SetPixel(dc, 3, 3, RGB(10, 20, 30));
    // This pixel is a corner of the rectangle drawn below, while (3, 3) lies inside it, so both an
    // inverted and an untouched colour are checked.
    SetPixel(dc, 9, 2, RGB(200, 100, 0));
    std::vector<uint32_t> before = pixels();
    SetROP2(dc, R2_NOT);
    // Each line starts where the one before ended and the last returns to the start. As end points
    // are left out, every outline pixel is inverted exactly once.
    auto rect = [&] {
        MoveTo(dc, 2, 2);
        LineTo(dc, 9, 2);
        LineTo(dc, 9, 7);
        LineTo(dc, 2, 7);
        LineTo(dc, 2, 2);
    };
    rect();
    EXPECT_EQ(script::surface_pixel(w, 2, 2), 0x000000u) << "each corner inverted once";
    EXPECT_EQ(script::surface_pixel(w, 9, 7), 0x000000u);
    EXPECT_EQ(script::surface_pixel(w, 9, 2), 0x379BFFu) << "inverse of (200, 100, 0)";
    EXPECT_EQ(script::surface_pixel(w, 5, 5), 0xFFFFFFu) << "inside untouched";
    rect();
    EXPECT_EQ(pixels(), before);
    SetROP2(dc, R2_COPYPEN);
    MoveTo(dc, 0, 0);
    LineTo(dc, 3, 0);
    EXPECT_EQ(script::surface_pixel(w, 2, 0), 0u);
    EXPECT_EQ(script::surface_pixel(w, 3, 0), 0xFFFFFFu) << "the end point is not drawn";
    EXPECT_EQ(GetPixel(dc, 2, 0), RGB(0, 0, 0));
    ReleaseDC(w, dc);
}

TEST_F(Painting, TextStaysInsideItsPlace) {
    HWND t = CreateWindow("canvas", "t", WS_POPUP, 0, 0, 200, 60, nullptr, nullptr, nullptr, nullptr);
    HDC dc = GetDC(t);
    TextOut(dc, 30, 20, "X=12 Y=7", 8);
    ReleaseDC(t, dc);
    ASSERT_EQ(script::texts(t).size(), 1u);
    EXPECT_EQ(script::texts(t)[0].text, "X=12 Y=7");
    EXPECT_EQ(script::texts(t)[0].x, 30);
    EXPECT_EQ(script::texts(t)[0].y, 20);
    int dark = 0;
    // Eight characters of 8 x 16 pixels starting at (30, 20) may darken only columns 30 to 93 and
    // rows 20 to 35.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x) {
            if (script::surface_pixel(t, x, y) == 0xFFFFFFu) continue;
            ++dark;
            EXPECT_GE(x, 30);
            EXPECT_GE(y, 20);
            EXPECT_LT(x, 30 + 8 * 8);
            EXPECT_LT(y, 20 + 16);
        }
    // Without this, text that drew nothing at all would pass the checks in the loop.
    EXPECT_GT(dark, 0);
    script::clear_texts(t);
    EXPECT_TRUE(script::texts(t).empty());
}

TEST_F(Painting, InvalidatingErasesToTheClassBackground) {
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = "dark";
    RegisterClass(&wc);
    HWND d = CreateWindow("dark", "d", WS_POPUP | WS_VISIBLE, 0, 0, 4, 4, nullptr, nullptr, nullptr, nullptr);
    HDC dc = GetDC(d);
    // Turned white first, so that black afterwards shows the erase really happened.
    SetPixel(dc, 1, 1, RGB(255, 255, 255));
    ReleaseDC(d, dc);
    EXPECT_EQ(script::surface_pixel(d, 1, 1), 0xFFFFFFu);
    InvalidateRect(d, nullptr, TRUE);
    UpdateWindow(d);
    EXPECT_EQ(script::surface_pixel(d, 1, 1), 0u);
}

TEST_F(Painting, SurfaceSavedAsPpm) {
    HDC dc = GetDC(w);
    SetPixel(dc, 0, 0, RGB(1, 2, 3));
    ReleaseDC(w, dc);
    std::string path = std::string(platform_temp_path("veltra_surface_test.ppm"));
    ASSERT_TRUE(script::save_surface(w, path));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char head[16] = {};
    // The header is 13 bytes long and the first 11 end within "255". The next read therefore gets
    // the last "5", the newline and then the red and green of the first pixel.
    ASSERT_EQ(std::fread(head, 1, 11, f), 11u);
    EXPECT_STREQ(head, "P6\n16 12\n25");
    unsigned char px[4];
    std::fread(px, 1, 4, f);  // "5\n" then the first pixel
    EXPECT_EQ(px[2], 1);
    EXPECT_EQ(px[3], 2);
    std::fclose(f);
    std::remove(path.c_str());
    std::string png = std::string(platform_temp_path("veltra_surface_test.png"));
    EXPECT_TRUE(script::save_surface(w, png));
    std::remove(png.c_str());
}
