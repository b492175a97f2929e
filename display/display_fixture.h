// Test fixture: the scripted window layer with a small workspace of the
// buffer store (image size, palette size, the 8-bit and 24-bit line headers)
// and one plain window to paint on.
#pragma once

#include <cstdlib>
#include <vector>

#include "buffers/store.h"
#include "ops/limits.h"
#include "platform/test_fixture.h"

// Sets up the globals that painting depends on (image size, colour count and the two line headers)
// and a 400 x 300 white window to paint on. SetUp allocates the headers before use_image and
// use_colours fill them, and use_colours must follow use_image, which resets the header fields.
// Images built by image() take the size set last, so a test changes the size first.
class PaintTest : public ScriptedLayer {
  protected:
    void SetUp() override {
        ScriptedLayer::SetUp();
        WNDCLASS wc;
        wc.lpfnWndProc = DefWindowProc;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = "canvas";
        RegisterClass(&wc);
        // The 8-bit header is followed by 256 two-byte palette indices instead of RGB colours.
        header8_.resize(sizeof(BITMAPINFOHEADER) + 2 * 256);
        header24_.resize(sizeof(BITMAPINFO));
        dib_header_8 = reinterpret_cast<BITMAPINFO*>(header8_.data());
        dib_header_24 = reinterpret_cast<BITMAPINFO*>(header24_.data());
        use_image(16, 16);
        use_colours(256);
        window_ = CreateWindow("canvas", "canvas", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                               nullptr, nullptr);
        // Room for the palette header and 256 entries of four bytes, the largest palette the tests
        // use.
        block_.assign(1032, 0);
    }
    void TearDown() override {
        // The globals point into vectors of this fixture and must not outlive them.
        dib_header_8 = nullptr;
        dib_header_24 = nullptr;
        store_reset();
        ScriptedLayer::TearDown();
    }

    void use_image(int rows, int cols) {
        image_rows = static_cast<int16_t>(rows);
        image_cols = static_cast<int16_t>(cols);
        set_operation_limits(image_rows, image_cols, 15, 15, 512);
        for (BITMAPINFO* h : {dib_header_8, dib_header_24}) {
            h->bmiHeader = BITMAPINFOHEADER{};
            h->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            h->bmiHeader.biWidth = cols;
            // The headers describe a single scan line, since an image is painted line by line.
            h->bmiHeader.biHeight = 1;
            h->bmiHeader.biPlanes = 1;
        }
        dib_header_8->bmiHeader.biBitCount = 8;
        dib_header_24->bmiHeader.biBitCount = 24;
    }
    // A display of `colours` colours (2^24 for direct colour).
    void use_colours(int32_t colours) {
        device_colors = colours;
        // A direct-colour display still gets 256 palette entries, which keeps the index loop
        // within the header.
        palette_size = colours <= 256 ? colours : 256;
        dib_header_8->bmiHeader.biClrUsed = static_cast<uint32_t>(palette_size);
        // The identity table makes a pixel byte v select entry v of the logical palette.
        for (int i = 0; i < palette_size; ++i) dib_header_8->bmiColors[i] = static_cast<uint16_t>(i);
    }

    LOGPALETTE* block() { return reinterpret_cast<LOGPALETTE*>(block_.data()); }
    const PALETTEENTRY& entry(int i) { return block()->palPalEntry[i]; }

    // An image of the current size, every pixel `v`.
    struct Image {
        std::vector<uint8_t> pixels;
        // Pointers into pixels: moving an Image keeps them good, but a copy would still point at
        // the pixels of its source.
        std::vector<uint8_t*> rows;
        uint8_t** m() { return rows.data(); }
        uint8_t& at(int r, int c) { return rows[static_cast<size_t>(r)][c]; }
    };
    static Image image(uint8_t v) {
        Image im;
        im.pixels.assign(static_cast<size_t>(image_rows) * image_cols, v);
        for (int r = 0; r < image_rows; ++r)
            im.rows.push_back(im.pixels.data() + static_cast<size_t>(r) * image_cols);
        return im;
    }
    // 16 x 16 with every value 0..255 once.
    static Image ramp() {
        Image im = image(0);
        for (int i = 0; i < 256; ++i) im.at(i / 16, i % 16) = static_cast<uint8_t>(i);
        return im;
    }

    HWND window_ = nullptr;
    std::vector<uint8_t> block_;
    std::vector<uint8_t> header8_, header24_;
};
