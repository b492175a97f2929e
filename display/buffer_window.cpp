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
struct Drag {
    int16_t active = 0;
    int16_t ax = 0, ay = 0;  // anchor
    int16_t cx = 0, cy = 0;  // current point
    HWND window = nullptr;
};
Drag drag;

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
// One screen pixel per image pixel, the image's top-left at the client
// area's. Mouse positions come in through image_point and everything drawn
// over the image goes out through window_point, so a window that scrolled
// or zoomed would change these two only.
struct Point {
    int x, y;
};
Point image_point(HWND /*hwnd*/, int x, int y) {
    return {x, y};
}
Point window_point(HWND /*hwnd*/, int col, int row) {
    return {col, row};
}

// Inverts the closed rectangle with image corners (c0, r0) and (c1, r1), both
// on it (R2_NOT): drawn twice, it leaves the window as it was.
void invert_rectangle(HWND hwnd, int c0, int r0, int c1, int r1) {
    HDC dc = GetDC(hwnd);
    if (dc == nullptr) return;
    const Point a = window_point(hwnd, c0, r0), b = window_point(hwnd, c1, r1);
    const int old = SetROP2(dc, R2_NOT);
    MoveTo(dc, a.x, a.y);
    LineTo(dc, a.x, b.y);
    LineTo(dc, b.x, b.y);
    LineTo(dc, b.x, a.y);
    LineTo(dc, a.x, a.y);
    SetROP2(dc, old);
    ReleaseDC(hwnd, dc);
}

// The rubber band of the drag, anchor to current point.
void draw_band(HWND hwnd) {
    invert_rectangle(hwnd, drag.ax, drag.ay, drag.cx, drag.cy);
}

void set_screen_white(HWND hwnd, int x, int y) {
    HDC dc = GetDC(hwnd);
    if (dc == nullptr) return;
    const Point p = window_point(hwnd, x, y);
    SetPixel(dc, p.x, p.y, kWhite);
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

void draw_outline(HWND hwnd) {
    if (outline_shown(hwnd)) invert_rectangle(hwnd, roi.c0, roi.r0, roi.c1 - 1, roi.r1 - 1);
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

void right_down(HWND hwnd, int x, int y) {
    if (!inside_image(x, y)) return;
    drag.active = 1;
    drag.window = hwnd;
    drag.ax = drag.cx = static_cast<int16_t>(x);
    drag.ay = drag.cy = static_cast<int16_t>(y);
    SetCapture(hwnd);
}

void right_up(HWND hwnd) {
    if (drag.active != 1 || drag.window != hwnd) return;
    draw_band(hwnd);
    // The region applies to every buffer, not only to this window's.
    roi.c0 = std::min(drag.ax, drag.cx);
    roi.c1 = static_cast<int16_t>(std::max(drag.ax, drag.cx) + 1);
    roi.r0 = std::min(drag.ay, drag.cy);
    roi.r1 = static_cast<int16_t>(std::max(drag.ay, drag.cy) + 1);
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

// The overlay window: 24-bit lines whatever the display, so the red shows
// beside the greys.
void paint_overlay(HWND hwnd, int x, int y, uint8_t** source, uint8_t** overlay) {
    if (source == nullptr || overlay == nullptr || dib_header_24 == nullptr || image_cols <= 0) return;
    const bool binary = image_check_binary(source, 0, 0, image_rows, image_cols) == 0;
    uint8_t* line = new (std::nothrow) uint8_t[3 * static_cast<size_t>(image_cols)];
    if (line == nullptr) return;
    HDC dc = GetDC(hwnd);
    for (int r = 0; r < image_rows; ++r) {
        overlay_row_24(source[r], overlay[r], image_cols, binary, line);
        SetDIBitsToDevice(dc, x, y + r, image_cols, 1, 0, 0, 0, 1, line, dib_header_24, DIB_RGB_COLORS);
    }
    ReleaseDC(hwnd, dc);
    delete[] line;
}

void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    const int16_t slot = word(hwnd, kWordSlot);
    const int16_t number = word(hwnd, kWordBuffer);
    const int16_t kind = word(hwnd, kWordKind);
    LOGPALETTE* block = slot >= 1 && slot <= kMaxSlots ? slot_palette_block[slot] : nullptr;
    const Point at = window_point(hwnd, 0, 0);
    const auto x = static_cast<int16_t>(at.x), y = static_cast<int16_t>(at.y);
    if (kind == kGreyKind) {
        paint_gray_window(hwnd, block, gray_of(number), x, y, 0, 0, image_rows, image_cols);
    } else if (kind == kOverlayKind) {
        paint_overlay(hwnd, x, y, gray_of(number), gray_of(word(hwnd, kWordOverlay)));
    } else {
        const Planes pl = planes_of(number);
        paint_color_window(hwnd, block, kind == kColourKind ? 1 : 0, pl.p[0], pl.p[1], pl.p[2], x, y, 0, 0,
                           image_rows, image_cols);
    }
    draw_outline(hwnd);
    EndPaint(hwnd, &ps);
}

// One palette-indexed scan line drawn with the display's 8-bit header.
void draw_indices(HDC dc, int x, int y, int w, const uint8_t* line) {
    if (dib_header_8 == nullptr || w <= 0) return;
    SetDIBitsToDevice(dc, x, y, w, 1, 0, 0, 0, 1, line, dib_header_8, DIB_PAL_COLORS);
}

}  // namespace

void gray_sizing_commands(HWND hwnd) {
    HMENU sys = GetSystemMenu(hwnd, FALSE);
    for (UINT item : {SC_MAXIMIZE, SC_SIZE, SC_NEXTWINDOW, SC_MINIMIZE})
        EnableMenuItem(sys, item, MF_BYCOMMAND | MF_GRAYED);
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

    // The first free cell of the grid over the main window (display/placement.h).
    const int frame_w = 2 * border_width + image_cols;
    const int frame_h = image_rows + caption_height + border_height;
    const POINT at = main != nullptr ? place_window(main, frame_w, frame_h) : POINT{0, 0};

    HWND w = CreateWindow("child", title, WS_CAPTION | WS_SYSMENU, at.x, at.y, frame_w, frame_h, main,
                          nullptr, app_instance, nullptr);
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
    switch (message) {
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
            right_down(hwnd, image_point(hwnd, x, y).x, image_point(hwnd, x, y).y);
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

    HPALETTE pal = CreatePalette(block);
    HDC dc = GetDC(hwnd);
    HPALETTE old = SelectPalette(dc, pal, FALSE);
    RealizePalette(dc);
    const int w = c1 - c0;
    uint8_t* line = nullptr;
    if (divisor != 1 && w > 0) line = new (std::nothrow) uint8_t[static_cast<size_t>(w)];
    for (int r = r0; r < r1; ++r) {
        if (divisor == 1) {
            draw_indices(dc, x, y + r, w, m[r] + c0);
        } else if (line != nullptr) {
            for (int c = c0; c < c1; ++c) line[c - c0] = static_cast<uint8_t>(m[r][c] / divisor);
            draw_indices(dc, x, y + r, w, line);
        }
    }
    delete[] line;
    SelectPalette(dc, old, FALSE);
    ReleaseDC(hwnd, dc);
    DeleteObject(pal);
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
    prepare_block(block);
    const int w = c1 - c0;

    if (device_colors != 256) {
        // Fewer colours or a direct-colour display: 24-bit lines, the display
        // maps the colours.
        uint8_t* line = w > 0 ? new (std::nothrow) uint8_t[3 * static_cast<size_t>(w)] : nullptr;
        if (line != nullptr && dib_header_24 != nullptr) {
            for (int r = r0; r < r1; ++r) {
                for (int c = c0; c < c1; ++c) {
                    uint8_t* p = line + 3 * (c - c0);
                    p[0] = blue[r][c];
                    p[1] = green[r][c];
                    p[2] = red[r][c];
                }
                SetDIBitsToDevice(dc, x, y + r, w, 1, 0, 0, 0, 1, line, dib_header_24, DIB_RGB_COLORS);
            }
        }
        delete[] line;
        ReleaseDC(hwnd, dc);
        return kOk;
    }

    PALETTEENTRY* e = entries(block);
    int16_t rt[7], rr[7], gt[6], gr[6], bt[6], br[6];
    if (mode == 0) {
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j)
                for (int k = 0; k < 4; ++k)
                    e[32 * i + 4 * j + k] = {static_cast<BYTE>(32 * i + 16), static_cast<BYTE>(32 * j + 16),
                                             static_cast<BYTE>(64 * k + 32), 0};
    } else {
        equalized_levels(red, 7, rt, rr, r0, c0, r1, c1);
        equalized_levels(green, 6, gt, gr, r0, c0, r1, c1);
        equalized_levels(blue, 6, bt, br, r0, c0, r1, c1);
        for (int i = 0; i < 7; ++i)
            for (int j = 0; j < 6; ++j)
                for (int k = 0; k < 6; ++k)
                    e[36 * i + 6 * j + k] = {static_cast<BYTE>(rr[i]), static_cast<BYTE>(gr[j]),
                                             static_cast<BYTE>(br[k]), 0};
    }
    auto level = [](int v, const int16_t* t, int top) {
        int i = top;
        while (i > 0 && v < t[i]) --i;
        return i;
    };

    HPALETTE pal = CreatePalette(block);
    HPALETTE old = SelectPalette(dc, pal, FALSE);
    RealizePalette(dc);
    uint8_t* line = w > 0 ? new (std::nothrow) uint8_t[static_cast<size_t>(w)] : nullptr;
    if (line != nullptr) {
        for (int r = r0; r < r1; ++r) {
            for (int c = c0; c < c1; ++c) {
                const int rv = red[r][c], gv = green[r][c], bv = blue[r][c];
                int index;
                if (mode == 0)
                    index = (rv & 0xE0) | ((gv >> 3) & 0xFC) | (bv >> 6);
                else
                    index = 36 * level(rv, rt, 6) + 6 * level(gv, gt, 5) + level(bv, bt, 5);
                line[c - c0] = static_cast<uint8_t>(index);
            }
            draw_indices(dc, x, y + r, w, line);
        }
    }
    delete[] line;
    SelectPalette(dc, old, FALSE);
    DeleteObject(pal);
    ReleaseDC(hwnd, dc);
    return kOk;
}
