// Buffer windows: creation and placement, the window procedure of class
// "child", painting through one-line DIBs, the right-button region drag, the
// coordinate read-out, pixel writing and point picking.
#include "display/buffer_window.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "buffers/store.h"
#include "display/float_window.h"
#include "display/placement.h"
#include "display/results.h"
#include "display/view.h"
#include "display/view_paint.h"
#include "ops/point/arith.h"

int16_t next_slot = 0;
int16_t open_windows = 0;
HWND slot_window[kMaxSlots + 1] = {};
HLOCAL slot_palette[kMaxSlots + 1] = {};
LOGPALETTE* slot_palette_block[kMaxSlots + 1] = {};

namespace {

constexpr int kWordBuffer = 0;
constexpr int kWordKind = 2;
constexpr int kWordSlot = 4;
constexpr int kWordOverlay = 6;
constexpr UINT kReadoutItem = 212;
constexpr UINT kWritePixelItem = 213;
constexpr COLORREF kWhite = 0x00FFFFFF;
constexpr int16_t kMaxSeeds = 255;  // seed labels are 8-bit

// The right-button drag; one at a time, in the window that holds the capture.
// Its points are image pixels; below 1:1 each stands for the square of
// `span` x `span` image pixels its screen pixel shows, which the region
// takes whole.
struct Drag {
    int16_t active = 0;
    int16_t ax = 0, ay = 0;  // anchor
    int16_t cx = 0, cy = 0;  // current point
    int16_t span = 1;
    HWND window = nullptr;
};
Drag drag;

// Each slot's view of its image, its title at 1:1, and the colours of its
// last paint of the whole window (kept for the paints of what scrolling
// uncovers).
ImageView slot_view[kMaxSlots + 1];
char slot_title[kMaxSlots + 1][48];
ViewColours slot_colours[kMaxSlots + 1];
bool slot_colours_made[kMaxSlots + 1];

int16_t word(HWND hwnd, int offset) {
    return static_cast<int16_t>(GetWindowWord(hwnd, offset));
}

// Grey-level windows, with or without an overlay, show grey-level buffers.
bool grey_window_kind(int16_t kind) {
    return kind == kGreyKind || kind == kOverlayKind;
}

// The window list a window of that kind is in.
int16_t list_kind(int16_t kind) {
    return grey_window_kind(kind) ? kGreyKind : kColourKind;
}

bool region_bad(int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    return r0 < 0 || c0 < 0 || r1 < r0 || c1 < c0 || r1 > image_rows || c1 > image_cols;
}

bool inside_image(int x, int y) {
    return x >= 0 && y >= 0 && x < image_cols && y < image_rows;
}

// The three planes of a colour buffer, or null planes when it does not exist.
struct Planes {
    uint8_t** p[3];
};
Planes planes_of(int16_t colour) {
    Planes out{};
    if (!color_number_valid(colour)) return out;
    for (int16_t k = 0; k < 3; ++k) out.p[k] = color_plane(colour, k);
    return out;
}

uint8_t** gray_of(int16_t number) {
    return bw_number_valid(number) ? bw_buffer(number) : nullptr;
}

PALETTEENTRY* entries(LOGPALETTE* block) {
    return block->palPalEntry;
}

void prepare_block(LOGPALETTE* block) {
    block->palVersion = 0x300;
    block->palNumEntries = static_cast<WORD>(palette_size);
}

// ---- The one mapping between a window and its image
//
// Mouse positions come in through image_point and everything drawn over
// the image goes out through window_point, both through the window's view
// (display/view.h).
struct Point {
    int x, y;
};

// The slot of a buffer window, or 0.
int16_t slot_of(HWND hwnd) {
    const int16_t slot = static_cast<int16_t>(GetWindowWord(hwnd, 4));
    return slot >= 1 && slot <= kMaxSlots && slot_window[slot] == hwnd ? slot : 0;
}

const ImageView& view_of(HWND hwnd) {
    static const ImageView actual_size{};
    const int16_t slot = slot_of(hwnd);
    return slot != 0 ? slot_view[slot] : actual_size;
}

Point image_point(HWND hwnd, int x, int y) {
    const ImageView& v = view_of(hwnd);
    if (slot_of(hwnd) == 0) return {x, y};
    return {view_image_col(v, x), view_image_row(v, y)};
}
Point window_point(HWND hwnd, int col, int row) {
    const ImageView& v = view_of(hwnd);
    if (slot_of(hwnd) == 0) return {col, row};
    return {view_client_x(v, col), view_client_y(v, row)};
}
// Screen pixels across one image pixel.
int pixel_size(HWND hwnd) {
    return view_pixel_size(view_of(hwnd));
}
// Image pixels across one screen pixel.
int16_t block_size(HWND hwnd) {
    return static_cast<int16_t>(view_block_size(view_of(hwnd)));
}

// Inverts the closed rectangle around image pixels (c0, r0) to (c1, r1),
// both inside it (R2_NOT): drawn twice, it leaves the window as it was. The
// DC of a paint, or one of the window's own when `paint_dc` is null.
void invert_rectangle(HWND hwnd, HDC paint_dc, int c0, int r0, int c1, int r1) {
    HDC dc = paint_dc != nullptr ? paint_dc : GetDC(hwnd);
    if (dc == nullptr) return;
    RECT client;
    GetClientRect(hwnd, &client);
    // Sides beyond the client area are kept just outside it, so that no
    // line runs on far past what shows.
    auto keep_x = [&](int x) { return std::clamp(x, -1, static_cast<int>(client.right)); };
    auto keep_y = [&](int y) { return std::clamp(y, -1, static_cast<int>(client.bottom)); };
    const Point a = window_point(hwnd, c0, r0), b = window_point(hwnd, c1, r1);
    const int size = pixel_size(hwnd);
    const int left = keep_x(a.x), top = keep_y(a.y);
    const int right = keep_x(b.x + size - 1), bottom = keep_y(b.y + size - 1);
    const int old = SetROP2(dc, R2_NOT);
    MoveTo(dc, left, top);
    LineTo(dc, left, bottom);
    LineTo(dc, right, bottom);
    LineTo(dc, right, top);
    LineTo(dc, left, top);
    SetROP2(dc, old);
    if (paint_dc == nullptr) ReleaseDC(hwnd, dc);
}

// The region a drag from the anchor to the current point sets: the squares
// both stand for, whole, within the image.
Roi drag_region() {
    const auto hi = [](int16_t a, int16_t b, int16_t span, int16_t limit) {
        return static_cast<int16_t>(std::min<int>(limit, std::max(a, b) + span));
    };
    return Roi{std::min(drag.ay, drag.cy), std::min(drag.ax, drag.cx),
               hi(drag.ay, drag.cy, drag.span, image_rows), hi(drag.ax, drag.cx, drag.span, image_cols)};
}

// The rubber band of the drag, around the region it would set.
void draw_band(HWND hwnd, HDC paint_dc = nullptr) {
    const Roi r = drag_region();
    invert_rectangle(hwnd, paint_dc, r.c0, r.r0, r.c1 - 1, r.r1 - 1);
}

// Every screen pixel that shows image pixel (col, row) becomes white.
void set_screen_white(HWND hwnd, int col, int row) {
    HDC dc = GetDC(hwnd);
    if (dc == nullptr) return;
    const Point p = window_point(hwnd, col, row);
    const int size = pixel_size(hwnd);
    for (int y = p.y; y < p.y + size; ++y)
        for (int x = p.x; x < p.x + size; ++x) SetPixel(dc, x, y, kWhite);
    ReleaseDC(hwnd, dc);
}

// ---- The region's outline
//
// The region of interest a drag set stays outlined in the window it was
// dragged in, redrawn with every paint, until the region changes (another
// drag, a reset to the whole image).
HWND outline_window = nullptr;
Roi outlined{};

bool same_region(const Roi& a, const Roi& b) {
    return a.r0 == b.r0 && a.c0 == b.c0 && a.r1 == b.r1 && a.c1 == b.c1;
}

bool outline_shown(HWND hwnd) {
    return hwnd == outline_window && same_region(roi, outlined) &&
           !(roi.r0 == 0 && roi.c0 == 0 && roi.r1 == image_rows && roi.c1 == image_cols);
}

void draw_outline(HWND hwnd, HDC paint_dc = nullptr) {
    if (outline_shown(hwnd)) invert_rectangle(hwnd, paint_dc, roi.c0, roi.r0, roi.c1 - 1, roi.r1 - 1);
}

void report_position(HWND hwnd, int x, int y) {
    if (coords_on != 1) return;
    int b[3] = {0, 0, 0};
    if (inside_image(x, y)) {
        const int16_t number = word(hwnd, kWordBuffer);
        const int16_t kind = word(hwnd, kWordKind);
        if (grey_window_kind(kind)) {
            if (uint8_t** m = gray_of(number)) b[0] = m[y][x];
            if (kind == kOverlayKind)
                if (uint8_t** m = gray_of(word(hwnd, kWordOverlay))) b[1] = m[y][x];
        } else {
            const Planes pl = planes_of(number);
            for (int k = 0; k < 3; ++k)
                if (pl.p[k] != nullptr) b[k] = pl.p[k][y][x];
        }
    }
    readout_write(x, y, b[0], b[1], b[2]);
}

void mouse_move(HWND hwnd, int x, int y) {
    if (drag.active == 1 && drag.window == hwnd) {
        x = std::clamp(x, 0, image_cols - 1);
        y = std::clamp(y, 0, image_rows - 1);
        if (x != drag.cx || y != drag.cy) {
            draw_band(hwnd);
            drag.cx = static_cast<int16_t>(x);
            drag.cy = static_cast<int16_t>(y);
            draw_band(hwnd);
        }
    }
    report_position(hwnd, x, y);
}

// A drag starts at image pixel (x, y); `span` is the side of the square the
// pixel stands for (1 for a point given in image pixels).
void right_down(HWND hwnd, int x, int y, int16_t span) {
    if (!inside_image(x, y)) return;
    drag.active = 1;
    drag.window = hwnd;
    drag.ax = drag.cx = static_cast<int16_t>(x);
    drag.ay = drag.cy = static_cast<int16_t>(y);
    drag.span = span;
    SetCapture(hwnd);
}

void right_up(HWND hwnd) {
    if (drag.active != 1 || drag.window != hwnd) return;
    draw_band(hwnd);
    // The region applies to every buffer, not only to this window's.
    roi = drag_region();
    ReleaseCapture();
    drag.active = 0;
    drag.window = nullptr;
    // The outline moves here from wherever it was.
    HWND before = outline_window;
    outline_window = hwnd;
    outlined = roi;
    if (before != nullptr && before != hwnd && IsWindow(before)) SendMessage(before, WM_PAINT, 0, 0);
    draw_outline(hwnd);
}

void left_down(HWND hwnd, int x, int y) {
    if (!inside_image(x, y)) return;
    const int16_t number = word(hwnd, kWordBuffer);
    const bool gray = grey_window_kind(word(hwnd, kWordKind));
    if (write_armed == 1) {
        write_armed = 0;
        set_screen_white(hwnd, x, y);
        // The written pixel can be taken back like a command.
        buffer_change_begin(kWritePixelItem, number, gray ? kGreyKind : kColourKind);
        if (gray) {
            if (uint8_t** m = gray_of(number)) m[y][x] = 255;
        } else {
            // A colour window writes white: all three planes.
            const Planes pl = planes_of(number);
            for (uint8_t** p : pl.p)
                if (p != nullptr) p[y][x] = 255;
        }
        // Every other window showing the pixel shows it too.
        refresh_buffer_windows(number, gray ? kGreyKind : kColourKind);
        buffer_change_end();
        set_screen_white(hwnd, x, y);
        return;
    }
    if (number != cmd_src) return;
    switch (pick_mode) {
        case PickMode::Seeds:
            // Seeds come from the grey-level window of the source, inside the
            // region; labels are 8-bit, so clicks after the 255th are ignored.
            if (gray && pick_count < kMaxSeeds && x >= roi.c0 && x < roi.c1 && y >= roi.r0 && y < roi.r1) {
                ++pick_count;
                if (uint8_t** m = gray_of(cmd_dst)) {
                    // Part of the command that picks the seeds.
                    buffer_change_begin(0, cmd_dst, kGreyKind);
                    m[y][x] = static_cast<uint8_t>(pick_count & 0xFF);
                    refresh_buffer_windows(cmd_dst, kGreyKind);
                    buffer_change_end();
                }
                // The clicked window marks the seed in white, whatever its
                // buffer now holds there.
                set_screen_white(hwnd, x, y);
            }
            break;
        case PickMode::OnePoint:
            // Points, like seeds, are pixels of the grey-level source.
            if (!gray) break;
            set_screen_white(hwnd, x, y);
            picked_points[0] = {static_cast<int16_t>(y), static_cast<int16_t>(x)};
            pick_mode = PickMode::None;
            break;
        case PickMode::TwoPoints:
            if (!gray) break;
            ++pick_count;
            set_screen_white(hwnd, x, y);
            if (pick_count == 1 || pick_count == 2)
                picked_points[pick_count - 1] = {static_cast<int16_t>(y), static_cast<int16_t>(x)};
            break;
        case PickMode::None:
            break;
    }
}

// A mouse message given in image pixels, as a macro replays it.
void image_mouse(HWND hwnd, UINT message, int col, int row) {
    switch (message) {
        case WM_MOUSEMOVE:
            mouse_move(hwnd, col, row);
            break;
        case WM_LBUTTONDOWN:
            left_down(hwnd, col, row);
            break;
        case WM_RBUTTONDOWN:
            right_down(hwnd, col, row, 1);
            break;
        case WM_RBUTTONUP:
            right_up(hwnd);
            break;
        default:
            break;
    }
}

void set_menu_items(UINT flags) {
    if (main_menu == nullptr) return;
    EnableMenuItem(main_menu, kWritePixelItem, MF_BYCOMMAND | flags);
    EnableMenuItem(main_menu, kReadoutItem, MF_BYCOMMAND | flags);
}

void window_destroyed(HWND hwnd) {
    const int16_t slot = word(hwnd, kWordSlot);
    const int16_t kind = word(hwnd, kWordKind);
    if (slot >= 1 && slot <= kMaxSlots && slot_window[slot] == hwnd) {
        if (slot_palette[slot] != 0) {
            LocalUnlock(slot_palette[slot]);
            LocalFree(slot_palette[slot]);
        }
        slot_palette[slot] = 0;
        slot_palette_block[slot] = nullptr;
        slot_window[slot] = nullptr;
        if (open_windows == 1 && main_menu != nullptr) {
            EnableMenuItem(main_menu, kWritePixelItem, MF_BYCOMMAND | MF_GRAYED);
            // Float windows report coordinates too, so the read-out stays
            // usable while one of them is open.
            if (!any_float_window_open()) EnableMenuItem(main_menu, kReadoutItem, MF_BYCOMMAND | MF_GRAYED);
        }
        if (open_windows > 0) --open_windows;
        if (main_window != nullptr) SetActiveWindow(main_window);
        window_list_remove(word(hwnd, kWordBuffer), list_kind(kind), static_cast<uint8_t>(slot));
        if (kind == kOverlayKind)
            window_list_remove(word(hwnd, kWordOverlay), kGreyKind, static_cast<uint8_t>(slot));
    }
    if (drag.window == hwnd) {
        drag.active = 0;
        drag.window = nullptr;
        if (GetCapture() == hwnd) ReleaseCapture();
    }
    if (outline_window == hwnd) outline_window = nullptr;
}

// ---- Colours
//
// The colours a window's pixels take, made once per paint of the whole
// window: the logical palette of the Part's rules is made, realised in the
// DC and every value's colour looked up in it (GetNearestColor).

// The palette of `block` realised in the DC while `fill` reads the colours
// the display shows for its entries.
template <typename Fill>
void with_palette(HDC dc, LOGPALETTE* block, Fill fill) {
    HPALETTE pal = CreatePalette(block);
    HPALETTE old = SelectPalette(dc, pal, FALSE);
    RealizePalette(dc);
    fill();
    SelectPalette(dc, old, FALSE);
    DeleteObject(pal);
}

uint32_t shown(HDC dc, int r, int g, int b) {
    const COLORREF c = GetNearestColor(dc, RGB(r, g, b));
    return (uint32_t{GetRValue(c)} << 16) | (uint32_t{GetGValue(c)} << 8) | GetBValue(c);
}

uint32_t shown_entry(HDC dc, const PALETTEENTRY& e) {
    return shown(dc, e.peRed, e.peGreen, e.peBlue);
}

// A grey-level window: black and white when the region is binary, else the
// grey ramp of the palette (index = value / divisor).
void grey_colours(HDC dc, LOGPALETTE* block, uint8_t** m, int16_t r0, int16_t c0, int16_t r1, int16_t c1,
                  ViewColours& k) {
    prepare_block(block);
    PALETTEENTRY* e = entries(block);
    int divisor = 1;
    if (image_check_binary(m, r0, c0, r1, c1) == 0) {
        e[0] = {0, 0, 0, 0};
        e[1] = {255, 255, 255, 0};
    } else {
        for (int32_t i = 0; i < palette_size; ++i) {
            const auto g = static_cast<BYTE>((i * 256) / palette_size);
            e[i] = {g, g, g, 0};
        }
        divisor = static_cast<int>(256 / palette_size);
    }
    k.mode = ViewColours::Mode::Grey;
    with_palette(dc, block, [&] {
        for (int v = 0; v < 256; ++v)
            k.lut[v] = shown_entry(dc, e[(v / divisor) % std::max<int32_t>(1, palette_size)]);
    });
}

// A colour window: the colours as they are, unless the display has 256
// colours: then the fixed 3-3-2 palette (mode 0) or the adaptive one of
// equalised levels over the region (mode 1).
void colour_colours(HDC dc, LOGPALETTE* block, int16_t mode, uint8_t** red, uint8_t** green, uint8_t** blue,
                    int16_t r0, int16_t c0, int16_t r1, int16_t c1, ViewColours& k) {
    prepare_block(block);
    if (device_colors != 256) {
        k.mode = ViewColours::Mode::Rgb;
        return;
    }
    PALETTEENTRY* e = entries(block);
    k.mode = ViewColours::Mode::IndexedRgb;
    if (mode == 0) {
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j)
                for (int q = 0; q < 4; ++q)
                    e[32 * i + 4 * j + q] = {static_cast<BYTE>(32 * i + 16), static_cast<BYTE>(32 * j + 16),
                                             static_cast<BYTE>(64 * q + 32), 0};
        for (int v = 0; v < 256; ++v) {
            k.ri[v] = static_cast<uint8_t>(v & 0xE0);
            k.gi[v] = static_cast<uint8_t>((v >> 3) & 0xFC);
            k.bi[v] = static_cast<uint8_t>(v >> 6);
        }
    } else {
        int16_t rt[7], rr[7], gt[6], gr[6], bt[6], br[6];
        equalized_levels(red, 7, rt, rr, r0, c0, r1, c1);
        equalized_levels(green, 6, gt, gr, r0, c0, r1, c1);
        equalized_levels(blue, 6, bt, br, r0, c0, r1, c1);
        for (int i = 0; i < 7; ++i)
            for (int j = 0; j < 6; ++j)
                for (int q = 0; q < 6; ++q)
                    e[36 * i + 6 * j + q] = {static_cast<BYTE>(rr[i]), static_cast<BYTE>(gr[j]),
                                             static_cast<BYTE>(br[q]), 0};
        // A value's level is the largest whose threshold it reaches.
        auto level = [](int v, const int16_t* t, int top) {
            int i = top;
            while (i > 0 && v < t[i]) --i;
            return i;
        };
        for (int v = 0; v < 256; ++v) {
            k.ri[v] = static_cast<uint8_t>(36 * level(v, rt, 6));
            k.gi[v] = static_cast<uint8_t>(6 * level(v, gt, 5));
            k.bi[v] = static_cast<uint8_t>(level(v, bt, 5));
        }
    }
    with_palette(dc, block, [&] {
        for (int i = 0; i < 256; ++i) k.lut[i] = shown_entry(dc, e[i]);
    });
}

// The overlay window: greys (black and white when the buffer is binary) and
// pure red where the overlay is not 0, whatever the display.
void overlay_colours(HDC dc, uint8_t** source, ViewColours& k) {
    const bool binary = image_check_binary(source, 0, 0, image_rows, image_cols) == 0;
    k.mode = ViewColours::Mode::Overlay;
    for (int v = 0; v < 256; ++v) {
        const int g = binary ? (v != 0 ? 255 : 0) : v;
        k.lut[v] = shown(dc, g, g, g);
    }
    k.mark = shown(dc, 255, 0, 0);
}

// Writes the client rectangle of the view with the colours; on a display
// that shows fewer colours than it is given, each colour as it shows.
void paint_through(HDC dc, const ImageView& v, const RECT& rect, uint8_t** const planes[3],
                   const ViewColours& k) {
    int width = 0, height = 0, stride = 0;
    uint32_t* bits = GetSurfaceBits(dc, &width, &height, &stride);
    if (bits == nullptr) return;
    paint_view(bits, width, height, stride, v, rect, planes, k, 0xFFFFFF);
    if (k.mode != ViewColours::Mode::Rgb || GetDeviceCaps(dc, BITSPIXEL) >= 24) return;
    for (int32_t y = std::max<int32_t>(0, rect.top); y < std::min<int32_t>(height, rect.bottom); ++y) {
        uint32_t* row = bits + static_cast<size_t>(y) * stride;
        for (int32_t x = std::max<int32_t>(0, rect.left); x < std::min<int32_t>(width, rect.right); ++x)
            row[x] = shown(dc, (row[x] >> 16) & 0xFF, (row[x] >> 8) & 0xFF, row[x] & 0xFF);
    }
}

// The view of the Part's paint routines: 1:1, each row r of the region
// drawn from client (x, y + r), its column c at x + c - c0.
ImageView placed_view(int16_t x, int16_t y, int16_t c0) {
    ImageView v;
    v.image_w = image_cols;
    v.image_h = image_rows;
    v.scroll_x = c0 - x;
    v.scroll_y = -y;
    return v;
}

void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    const int16_t slot = slot_of(hwnd);
    const int16_t number = word(hwnd, kWordBuffer);
    const int16_t kind = word(hwnd, kWordKind);
    LOGPALETTE* block = slot != 0 ? slot_palette_block[slot] : nullptr;
    if (dc == nullptr || slot == 0 || block == nullptr) {
        EndPaint(hwnd, &ps);
        return;
    }
    uint8_t** planes[3] = {};
    if (grey_window_kind(kind)) {
        planes[0] = gray_of(number);
        if (kind == kOverlayKind) planes[1] = gray_of(word(hwnd, kWordOverlay));
    } else {
        const Planes pl = planes_of(number);
        for (int p = 0; p < 3; ++p) planes[p] = pl.p[p];
    }
    const bool have = planes[0] != nullptr && (kind == kGreyKind || planes[1] != nullptr) &&
                      (grey_window_kind(kind) || planes[2] != nullptr);
    // The colours come from the whole image; a paint of only what scrolling
    // uncovered keeps those of the last whole paint.
    RECT client;
    GetClientRect(hwnd, &client);
    const RECT& r = ps.rcPaint;
    const bool whole = r.left <= 0 && r.top <= 0 && r.right >= client.right && r.bottom >= client.bottom;
    if (have && (whole || !slot_colours_made[slot])) {
        ViewColours& k = slot_colours[slot];
        if (kind == kGreyKind)
            grey_colours(dc, block, planes[0], 0, 0, image_rows, image_cols, k);
        else if (kind == kOverlayKind)
            overlay_colours(dc, planes[0], k);
        else
            colour_colours(dc, block, kind == kColourKind ? 1 : 0, planes[0], planes[1], planes[2], 0, 0,
                           image_rows, image_cols, k);
        slot_colours_made[slot] = true;
    }
    if (have) paint_through(dc, slot_view[slot], r, planes, slot_colours[slot]);
    draw_outline(hwnd, dc);
    if (drag.active == 1 && drag.window == hwnd) draw_band(hwnd, dc);
    EndPaint(hwnd, &ps);
}

}  // namespace

void gray_sizing_commands(HWND hwnd) {
    HMENU sys = GetSystemMenu(hwnd, FALSE);
    for (UINT item : {SC_MAXIMIZE, SC_SIZE, SC_NEXTWINDOW, SC_MINIMIZE})
        EnableMenuItem(sys, item, MF_BYCOMMAND | MF_GRAYED);
}

POINT buffer_window_image_point(HWND hwnd, int x, int y) {
    const Point p = image_point(hwnd, x, y);
    return POINT{std::clamp(p.x, 0, std::max(0, image_cols - 1)),
                 std::clamp(p.y, 0, std::max(0, image_rows - 1))};
}

bool buffer_window_drag_corners(HWND hwnd, POINT* from, POINT* to) {
    if (drag.active != 1 || drag.window != hwnd || from == nullptr || to == nullptr) return false;
    const Roi r = drag_region();
    const bool right = drag.cx >= drag.ax, down = drag.cy >= drag.ay;
    *from = POINT{right ? r.c0 : r.c1 - 1, down ? r.r0 : r.r1 - 1};
    *to = POINT{right ? r.c1 - 1 : r.c0, down ? r.r1 - 1 : r.r0};
    return true;
}

HWND buffer_slot_window(int slot) {
    if (slot < 1 || slot > kMaxSlots) return nullptr;
    HWND w = slot_window[slot];
    return w != nullptr && IsWindow(w) ? w : nullptr;
}

void close_buffer_windows(int16_t kind, int16_t first, int16_t last) {
    for (int slot = 1; slot <= kMaxSlots; ++slot) {
        HWND w = buffer_slot_window(slot);
        if (w == nullptr) continue;
        const int16_t wkind = word(w, kWordKind);
        const bool same_kind = list_kind(kind) == list_kind(wkind);
        auto shown = [&](int16_t number) { return number >= first && number <= last; };
        // An overlay window goes with either of its buffers.
        if (same_kind &&
            (shown(word(w, kWordBuffer)) || (wkind == kOverlayKind && shown(word(w, kWordOverlay)))))
            DestroyWindow(w);
    }
}

void show_buffer(HWND main, int16_t number, int16_t kind) {
    const bool grey = kind == kGreyKind;
    if (grey ? !bw_number_valid(number) : !color_number_valid(number)) return;
    for (int slot = 1; slot <= kMaxSlots; ++slot) {
        HWND w = buffer_slot_window(slot);
        if (w == nullptr) continue;
        const int16_t n = word(w, kWordBuffer);
        // An overlay window shows its source buffer.
        const bool colour_window = !grey_window_kind(word(w, kWordKind));
        if (grey && !colour_window && n == number) return;
        if (colour_window && n == (grey ? number / 3 : number)) return;
    }
    // Checked here: a display that cannot open still uses up a slot.
    if (open_windows >= kMaxOpenWindows || next_slot >= kMaxSlots) return;
    open_buffer_window(main, number, grey ? kGreyKind : kColourKind);
}

bool buffer_shown(int16_t number, int16_t kind) {
    const bool grey = kind == kGreyKind;
    for (int slot = 1; slot <= kMaxSlots; ++slot) {
        HWND w = buffer_slot_window(slot);
        if (w == nullptr) continue;
        const int16_t n = word(w, kWordBuffer);
        if (word(w, kWordKind) != kGreyKind) {
            if (n == (grey ? number / 3 : number)) return true;
        } else if (grey ? n == number : n / 3 == number) {
            return true;
        }
    }
    return false;
}

void region_outline_update() {
    HWND w = outline_window;
    if (w == nullptr || same_region(roi, outlined)) return;
    outline_window = nullptr;
    if (IsWindow(w)) SendMessage(w, WM_PAINT, 0, 0);
}

void display_install() {
    DisplayHooks hooks;
    hooks.slot_window = buffer_slot_window;
    hooks.close_buffer_windows = close_buffer_windows;
    hooks.child_window_proc = CHILDWNDPROC;
    set_display_hooks(hooks);
}

void display_reset() {
    if (open_windows != 0) return;
    next_slot = 0;
    for (int s = 0; s <= kMaxSlots; ++s) {
        slot_window[s] = nullptr;
        slot_palette[s] = 0;
        slot_palette_block[s] = nullptr;
    }
    drag = Drag{};
    outline_window = nullptr;
}

namespace {

// A buffer window of any kind; overlay is the overlay buffer of kind 903.
void open_window(HWND main, int16_t number, int16_t kind, int16_t overlay) {
    if (next_slot <= kMaxSlots) ++next_slot;  // used up even when nothing opens
    if (open_windows > kMaxOpenWindows - 1 || next_slot > kMaxSlots) return;
    const int16_t slot = next_slot;

    char title[40];
    if (kind == kOverlayKind)
        std::snprintf(title, sizeof title, "BW Buffer #%2d + #%2d", number, overlay);
    else
        std::snprintf(title, sizeof title, kind == kGreyKind ? "BW Buffer #%2d" : "Color Buffer #%2d",
                      number);

    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    const UINT bytes = device_colors > 256 ? 1032u : static_cast<UINT>(4 * device_colors + 8);
    slot_palette[slot] = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, bytes);
    if (slot_palette[slot] == 0) {
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        return;
    }
    slot_palette_block[slot] = static_cast<LOGPALETTE*>(LocalLock(slot_palette[slot]));
    if (slot_palette_block[slot] == nullptr) {
        LocalFree(slot_palette[slot]);
        slot_palette[slot] = 0;
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        return;
    }

    // The image at 1:1 from its top-left, in a window no larger than the
    // area the windows go in, at the first free cell of the grid over the
    // main window (display/placement.h).
    ImageView& view = slot_view[slot];
    view = ImageView{};
    view.image_w = image_cols;
    view.image_h = image_rows;
    slot_colours_made[slot] = false;
    std::snprintf(slot_title[slot], sizeof slot_title[slot], "%s", title);
    DWORD style = 0;
    POINT at{0, 0};
    const POINT frame = view_place_window(main, WS_CAPTION | WS_SYSMENU, view, &style, &at);

    HWND w = CreateWindow("child", title, style, at.x, at.y, frame.x, frame.y, main, nullptr, app_instance,
                          nullptr);
    if (w == nullptr) {
        LocalUnlock(slot_palette[slot]);
        LocalFree(slot_palette[slot]);
        slot_palette[slot] = 0;
        slot_palette_block[slot] = nullptr;
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        return;
    }
    slot_window[slot] = w;
    ++open_windows;
    // A seventh window of one buffer is shown but not listed (not refreshed).
    window_list_add(number, list_kind(kind), static_cast<uint8_t>(slot));
    if (kind == kOverlayKind && overlay != number)
        window_list_add(overlay, kGreyKind, static_cast<uint8_t>(slot));
    SetWindowWord(w, kWordBuffer, static_cast<WORD>(number));
    SetWindowWord(w, kWordKind, static_cast<WORD>(kind));
    SetWindowWord(w, kWordSlot, static_cast<WORD>(slot));
    SetWindowWord(w, kWordOverlay, static_cast<WORD>(overlay));
    view_add_menu_items(w);
    view_show_scroll_position(w, view);
    ShowWindow(w, SW_SHOWNORMAL);
    UpdateWindow(w);
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

}  // namespace

void open_buffer_window(HWND main, int16_t number, int16_t kind) {
    open_window(main, number, kind, 0);
}

void open_overlay_window(HWND main, int16_t source, int16_t overlay) {
    open_window(main, source, kOverlayKind, overlay);
}

void overlay_row_24(const uint8_t* source, const uint8_t* overlay, int count, bool binary, uint8_t* out) {
    for (int c = 0; c < count; ++c, out += 3) {
        if (overlay[c] != 0) {
            out[0] = 0;
            out[1] = 0;
            out[2] = 255;
            continue;
        }
        const uint8_t v = binary ? (source[c] != 0 ? 255 : 0) : source[c];
        out[0] = out[1] = out[2] = v;
    }
}

LRESULT CHILDWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const int x = GET_X_LPARAM(lParam);
    const int y = GET_Y_LPARAM(lParam);
    if (const int16_t slot = slot_of(hwnd))
        if (view_message(hwnd, slot_view[slot], slot_title[slot], message, wParam, lParam)) return 0;
    switch (message) {
        case kImageMouseMessage:
            image_mouse(hwnd, static_cast<UINT>(wParam), x, y);
            return 0;
        case WM_CREATE:
            set_menu_items(MF_ENABLED);
            break;
        case WM_DESTROY:
            window_destroyed(hwnd);
            break;
        case WM_PAINT:
            paint(hwnd);
            break;
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_INITMENU:
            gray_sizing_commands(hwnd);
            break;
        case WM_NCMOUSEMOVE:
        case WM_MOUSELEAVE:
            // On the frame, or out of the window: over no image.
            if (coords_on == 1) readout_clear();
            return 0;
        case WM_MOUSEMOVE:
            mouse_move(hwnd, image_point(hwnd, x, y).x, image_point(hwnd, x, y).y);
            return 0;
        case WM_LBUTTONDOWN:
            left_down(hwnd, image_point(hwnd, x, y).x, image_point(hwnd, x, y).y);
            break;
        case WM_RBUTTONDOWN:
            right_down(hwnd, image_point(hwnd, x, y).x, image_point(hwnd, x, y).y, block_size(hwnd));
            break;
        case WM_RBUTTONUP:
            right_up(hwnd);
            break;
        case WM_SIZE:
            return 0;
        default:
            break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

int16_t paint_gray_window(HWND hwnd, LOGPALETTE* block, uint8_t** m, int16_t x, int16_t y, int16_t r0,
                          int16_t c0, int16_t r1, int16_t c1) {
    if (m == nullptr || block == nullptr) return kNullMatrix;
    if (region_bad(r0, c0, r1, c1)) return kBadRegion;
    HDC dc = GetDC(hwnd);
    if (dc == nullptr) return kOk;
    ViewColours k;
    grey_colours(dc, block, m, r0, c0, r1, c1, k);
    uint8_t** const planes[3] = {m, nullptr, nullptr};
    paint_through(dc, placed_view(x, y, c0), RECT{x, y + r0, x + c1 - c0, y + r1}, planes, k);
    ReleaseDC(hwnd, dc);
    return kOk;
}

int16_t equalized_levels(uint8_t** plane, int16_t levels, int16_t* thresholds, int16_t* representatives,
                         int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (levels < 1) return kValueOutsideSet;
    if (plane == nullptr || thresholds == nullptr || representatives == nullptr) return kNullMatrix;
    if (region_bad(r0, c0, r1, c1)) return kBadRegion;
    uint32_t count[256] = {};
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c) ++count[plane[r][c]];
    for (int v = 1; v < 256; ++v) count[v] += count[v - 1];

    const double share = static_cast<double>(c1 - c0) * static_cast<double>(r1 - r0) / levels;
    thresholds[0] = 0;
    int i = 1;
    for (int a = 1; i < levels && a < 256; ++a) {
        if (static_cast<double>(count[a]) >= share * i) thresholds[i++] = static_cast<int16_t>(a);
    }
    for (; i < levels; ++i) thresholds[i] = 256;  // unreachable levels

    for (int j = 0; j < levels; ++j) {
        const int lo = thresholds[j];
        const int hi = j + 1 < levels ? thresholds[j + 1] : 255;
        if (lo > 255)
            representatives[j] = 255;
        else
            representatives[j] = static_cast<int16_t>((lo + std::min(hi, 255)) / 2);
    }
    return representatives[levels - 1];
}

int16_t paint_color_window(HWND hwnd, LOGPALETTE* block, int16_t mode, uint8_t** red, uint8_t** green,
                           uint8_t** blue, int16_t x, int16_t y, int16_t r0, int16_t c0, int16_t r1,
                           int16_t c1) {
    if (red == nullptr || green == nullptr || blue == nullptr || block == nullptr) return kNullMatrix;
    if (region_bad(r0, c0, r1, c1)) return kBadRegion;
    if (mode != 0 && mode != 1) return kValueOutsideSet;
    HDC dc = GetDC(hwnd);
    if (dc == nullptr) return kOk;
    ViewColours k;
    colour_colours(dc, block, mode, red, green, blue, r0, c0, r1, c1, k);
    uint8_t** const planes[3] = {red, green, blue};
    paint_through(dc, placed_view(x, y, c0), RECT{x, y + r0, x + c1 - c0, y + r1}, planes, k);
    ReleaseDC(hwnd, dc);
    return kOk;
}
