// The paint path of image windows: the visible part of an image, through its
// view (display/view.h), into a window's retained pixels.
//
// Only the client rectangle asked for is converted, row by row: a look-up
// row gives the image column of every client column at the view's zoom, a
// client row whose image row is the one above it is a copy of that row, and
// each pixel's colour comes from tables made once per paint, so no pixel is
// converted twice in one row and nothing of the image outside the rectangle
// is read.
#pragma once

#include <cstdint>

#include "display/view.h"

struct ViewColours {
    enum class Mode : uint8_t {
        Grey,        // planes[0]; the colour of value v is lut[v]
        Rgb,         // planes[0..2] red, green, blue, shown as they are
        IndexedRgb,  // the colour is lut[ri[red] + gi[green] + bi[blue]]
        Overlay,     // planes[0] as Grey, mark where planes[1] is not 0
    };
    Mode mode = Mode::Grey;
    uint32_t lut[256] = {};  // 0x00RRGGBB
    uint8_t ri[256] = {}, gi[256] = {}, bi[256] = {};
    uint32_t mark = 0xFF0000;
};

// Writes the client rectangle `rect` of view `v` into `bits` (`width` x
// `height` pixels, rows `stride` apart): every pixel of the rectangle that
// shows the image, the rest of it with `background`. The rectangle is kept
// within the bits.
void paint_view(uint32_t* bits, int32_t width, int32_t height, int32_t stride, const ImageView& v, RECT rect,
                uint8_t** const planes[3], const ViewColours& colours, uint32_t background);
