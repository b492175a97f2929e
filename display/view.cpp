// The view of an image in a window: the mapping between client and image
// pixels, the window's size and scroll bars, scrolling and zooming.
#include "display/view.h"

#include <algorithm>
#include <cstdio>

#include "buffers/store.h"
#include "display/placement.h"
#include "display/results.h"

namespace {

// Both steps are in screen pixels, so the distance covered in the image halves with each zoom step
// in.
constexpr int32_t kLineStep = 24;   // screen pixels per arrow key or scroll-bar arrow
constexpr int32_t kWheelStep = 48;  // screen pixels per notch of the wheel

// Division rounding down, for client points left of or above the view.
int64_t floor_div(int64_t a, int64_t b) {
    const int64_t q = a / b;
    // C++ division cuts towards zero, so -1 / 4 is 0. The correction makes it -1, which keeps a
    // point just left of the image out of column 0.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// A zoom of z magnifies by 2^z, and a negative one shrinks. Shrinking rounds up so that a partial
// block at the edge keeps its pixel: 5 pixels at zoom -1 become (5 + 1) >> 1 = 3. When enlarging,
// n times 2^zoom must fit an int32_t.
int32_t magnified(int32_t n, int zoom) {
    if (zoom >= 0) return n << zoom;
    const int32_t k = -zoom;
    return (n + (int32_t{1} << k) - 1) >> k;
}

// Adding the scroll turns a client coordinate into a view coordinate, which the zoom then divides
// or multiplies. With scroll 10, client 5 is image pixel 15 / 4 = 3 at zoom 2. At zoom -1 it is
// 30, the first of the two pixels sharing that spot.
int32_t to_image(int32_t client, int32_t scroll, int zoom) {
    const int64_t at = static_cast<int64_t>(client) + scroll;
    const int64_t image = zoom >= 0 ? floor_div(at, int64_t{1} << zoom) : at * (int64_t{1} << -zoom);
    // The limit of half the int32_t range leaves callers room to add or subtract offsets without
    // overflow.
    return static_cast<int32_t>(std::clamp<int64_t>(image, INT32_MIN / 2, INT32_MAX / 2));
}

// The inverse of to_image up to rounding: at zoom 2 and scroll 10, image pixel 3 starts at client
// 12 - 10 = 2. When shrunk, the pixels of one block share a client pixel: at zoom -1, 30 and 31
// both land on 15 - 10 = 5.
int32_t to_client(int32_t image, int32_t scroll, int zoom) {
    const int64_t at = zoom >= 0 ? static_cast<int64_t>(image) * (int64_t{1} << zoom)
                                 : floor_div(image, int64_t{1} << -zoom);
    return static_cast<int32_t>(std::clamp<int64_t>(at - scroll, INT32_MIN / 2, INT32_MAX / 2));
}

// Zero when the view fits the client area, which also gives std::clamp the ordered bounds it
// needs.
int32_t largest_scroll_x(const ImageView& v) {
    return std::max(0, view_width(v) - v.client_w);
}
int32_t largest_scroll_y(const ImageView& v) {
    return std::max(0, view_height(v) - v.client_h);
}

// To be run after a change of the client size, the zoom or the image size, since each can move the
// largest scroll below the current one.
void clamp_scroll(ImageView& v) {
    v.scroll_x = std::clamp(v.scroll_x, 0, largest_scroll_x(v));
    v.scroll_y = std::clamp(v.scroll_y, 0, largest_scroll_y(v));
}

void set_scroll_bars_of(HWND hwnd, const ImageView& v) {
    SCROLLINFO h;
    h.nMin = 0;
    // nMax is inclusive, and a scroll bar stops its thumb at nMax - nPage + 1. For a view of 1000
    // in a client of 400 that is 999 - 400 + 1 = 600, the same limit as largest_scroll_x.
    h.nMax = std::max(0, view_width(v) - 1);
    h.nPage = static_cast<UINT>(std::max(0, v.client_w));
    h.nPos = v.scroll_x;
    SetScrollInfo(hwnd, SB_HORZ, &h, TRUE);
    SCROLLINFO s;
    s.nMin = 0;
    s.nMax = std::max(0, view_height(v) - 1);
    s.nPage = static_cast<UINT>(std::max(0, v.client_h));
    s.nPos = v.scroll_y;
    SetScrollInfo(hwnd, SB_VERT, &s, TRUE);
}

void retitle(HWND hwnd, const ImageView& v, const char* base_title) {
    // A window without a base title keeps the title it has.
    if (base_title == nullptr) return;
    const std::string title = base_title + view_zoom_note(v);
    SetWindowText(hwnd, title.c_str());
}

// The new scroll position of one scroll bar action.
int32_t scrolled(WORD action, LPARAM position, int32_t now, int32_t page, int32_t largest) {
    switch (action) {
        case SB_LINEUP:
            return now - kLineStep;
        case SB_LINEDOWN:
            return now + kLineStep;
        case SB_PAGEUP:
            // A page leaves one line step of the old view visible as a guide: a 400 pixel client
            // moves by 376. The max keeps a very small client moving by at least a line. The
            // result may lie out of range, as view_scroll_to clamps it.
            return now - std::max(kLineStep, page - kLineStep);
        case SB_PAGEDOWN:
            return now + std::max(kLineStep, page - kLineStep);
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            return static_cast<int32_t>(position);
        case SB_TOP:
            return 0;
        case SB_BOTTOM:
            return largest;
        default:
            // Other actions, such as the end of a scroll, keep the position, and view_scroll_to
            // then does nothing.
            return now;
    }
}

bool control_held(WPARAM flags) {
    return (flags & MK_CONTROL) != 0;
}

bool key_message(HWND hwnd, ImageView& v, const char* base_title, WPARAM vk, LPARAM modifiers) {
    const auto mods = static_cast<WPARAM>(modifiers);
    // Keyboard zoom has no mouse point to hold still, so it holds the centre of the client area.
    const int32_t cx = v.client_w / 2, cy = v.client_h / 2;
    if (control_held(mods)) {
        if (vk == VK_OEM_PLUS || vk == VK_ADD) {
            view_set_zoom(hwnd, v, base_title, v.zoom + 1, cx, cy);
        } else if (vk == VK_OEM_MINUS || vk == VK_SUBTRACT) {
            view_set_zoom(hwnd, v, base_title, v.zoom - 1, cx, cy);
        } else if (vk == '0' || vk == 0x60) {  // 0, or 0 of the keypad
            view_set_zoom(hwnd, v, base_title, 0, cx, cy);
        } else {
            // With Ctrl held, other keys are left to the window, so Ctrl with an arrow does not
            // scroll.
            return false;
        }
        return true;
    }
    int32_t x = v.scroll_x, y = v.scroll_y;
    switch (vk) {
        case VK_LEFT:
            x -= kLineStep;
            break;
        case VK_RIGHT:
            x += kLineStep;
            break;
        case VK_UP:
            y -= kLineStep;
            break;
        case VK_DOWN:
            y += kLineStep;
            break;
        case VK_PRIOR:
            y -= std::max(kLineStep, v.client_h - kLineStep);
            break;
        case VK_NEXT:
            y += std::max(kLineStep, v.client_h - kLineStep);
            break;
        case VK_HOME:
            x = y = 0;
            break;
        case VK_END:
            x = largest_scroll_x(v);
            y = largest_scroll_y(v);
            break;
        default:
            return false;
    }
    // The targets above may be negative or too large; view_scroll_to brings them into range. A
    // recognised key counts as handled even when the view is already at its edge.
    view_scroll_to(hwnd, v, x, y);
    return true;
}

// Ctrl+wheel zooms a step per notch (turns of less than a notch add up);
// otherwise the wheel scrolls, sideways with Shift or when tilted.
bool wheel_message(HWND hwnd, ImageView& v, const char* base_title, UINT message, WPARAM wParam,
                   LPARAM lParam) {
    const WPARAM keys = LOWORD(static_cast<uint32_t>(wParam));
    // The cast to int16_t restores the sign: a high word of 0xFF88 is -120, one notch towards the
    // user.
    const int delta = static_cast<int16_t>(HIWORD(static_cast<uint32_t>(wParam)));
    if (message == WM_MOUSEWHEEL && control_held(keys)) {
        // Kept between messages and shared by all windows that use this function. Three turns of
        // 40 add up to 120 and give one zoom step, and a single turn of 240 gives two.
        static int rest = 0;
        rest += delta;
        while (rest >= WHEEL_DELTA || rest <= -WHEEL_DELTA) {
            const int step = rest > 0 ? 1 : -1;
            rest -= step * WHEEL_DELTA;
            view_set_zoom(hwnd, v, base_title, v.zoom + step, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        }
        return true;
    }
    // A notch of 120 moves 48 pixels and a turn of 40 moves 16. Unlike zooming, a turn too small
    // for one pixel is dropped.
    const int32_t pixels = delta * kWheelStep / WHEEL_DELTA;
    if (message == WM_MOUSEHWHEEL)
        view_scroll_to(hwnd, v, v.scroll_x + pixels, v.scroll_y);
    else if ((keys & MK_SHIFT) != 0)
        view_scroll_to(hwnd, v, v.scroll_x - pixels, v.scroll_y);
    else
        view_scroll_to(hwnd, v, v.scroll_x, v.scroll_y - pixels);
    return true;
}

}  // namespace

int32_t view_width(const ImageView& v) {
    return magnified(v.image_w, v.zoom);
}
int32_t view_height(const ImageView& v) {
    return magnified(v.image_h, v.zoom);
}

// The result is not limited to the image: a point beside it gives a negative column or one at or
// past image_w, so callers have to check before they read a pixel.
int32_t view_image_col(const ImageView& v, int32_t x) {
    return to_image(x, v.scroll_x, v.zoom);
}
int32_t view_image_row(const ImageView& v, int32_t y) {
    return to_image(y, v.scroll_y, v.zoom);
}
// The start of a column in client pixels, which may lie outside the client area when the column is
// scrolled out of sight.
int32_t view_client_x(const ImageView& v, int32_t col) {
    return to_client(col, v.scroll_x, v.zoom);
}
int32_t view_client_y(const ImageView& v, int32_t row) {
    return to_client(row, v.scroll_y, v.zoom);
}

// Client pixels per image pixel along one side, while view_block_size is image pixels per client
// pixel. At least one of them is 1: zoom 3 gives 8 and 1, zoom -2 gives 1 and 4.
int32_t view_pixel_size(const ImageView& v) {
    return v.zoom > 0 ? int32_t{1} << v.zoom : 1;
}
int32_t view_block_size(const ImageView& v) {
    return v.zoom < 0 ? int32_t{1} << -v.zoom : 1;
}

std::string view_zoom_note(const ImageView& v) {
    if (v.zoom == 0) return {};
    char note[16];
    // Zoom 2 reads " (4:1)" and zoom -1 " (1:2)". The leading space lets retitle append the note
    // directly.
    std::snprintf(note, sizeof note, v.zoom > 0 ? " (%d:1)" : " (1:%d)", 1 << std::abs(v.zoom));
    return note;
}

int view_fit_zoom(const ImageView& v, int32_t width, int32_t height) {
    // Tries the strongest magnification first, so a small image is enlarged. An image of 1000 x
    // 600 in 600 x 400 gets -1, as 500 x 300 fits. kMinZoom is the answer even when the image is
    // still too large there, and the window then needs scroll bars.
    for (int z = kMaxZoom; z > kMinZoom; --z)
        if (magnified(v.image_w, z) <= width && magnified(v.image_h, z) <= height) return z;
    return kMinZoom;
}

POINT view_largest_frame(HWND main, const POINT* at) {
    if (main != nullptr && IsWindow(main)) {
        RECT a = display_work_area(main);
        // The read-out's status bar keeps its room whether it is shown or
        // not, so that no window covers it once it is.
        if (readout_window == nullptr || !IsWindowVisible(readout_window))
            a.bottom = std::max(a.top, a.bottom - kReadoutHeight);
        POINT most{std::max<int32_t>(1, a.right - a.left - 2 * kPlacementGap),
                   std::max<int32_t>(1, a.bottom - a.top - 2 * kPlacementGap)};
        if (at != nullptr) {
            // A window that does not fit from where it is gets no smaller
            // than a useful size.
            constexpr int32_t kSmallest = 128;
            // In an area from 0 to 1000, a window at x = 500 may be 1000 - 6 - 500 = 494 wide. At
            // x = 950 only 44 would be left, so it gets 128.
            most.x = std::min(most.x, std::max(kSmallest, a.right - kPlacementGap - at->x));
            most.y = std::min(most.y, std::max(kSmallest, a.bottom - kPlacementGap - at->y));
        }
        return most;
    }
    // Without a main window the whole screen is the limit.
    return POINT{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// Works in two passes because size and place depend on each other: a free cell can be sought only
// for a known frame, and the room to the right and below is known only once the place is. The
// second pass may shrink the frame but leaves the place as it is. Both passes store the client
// size in v.
POINT view_place_window(HWND main, DWORD style, ImageView& v, DWORD* style_out, POINT* at) {
    POINT frame = view_frame_size(view_largest_frame(main), style, v, style_out);
    *at = main != nullptr ? place_window(main, frame.x, frame.y) : POINT{0, 0};
    const POINT room = view_largest_frame(main, at);
    if (frame.x > room.x || frame.y > room.y) frame = view_frame_size(room, style, v, style_out);
    return frame;
}

POINT view_frame_size(POINT largest, DWORD style, ImageView& v, DWORD* style_out) {
    const int bx = GetSystemMetrics(SM_CXBORDER), by = GetSystemMetrics(SM_CYBORDER);
    const int caption = GetSystemMetrics(SM_CYCAPTION);
    const int bar_w = GetSystemMetrics(SM_CXVSCROLL), bar_h = GetSystemMetrics(SM_CYHSCROLL);
    const int32_t most_w = std::max<int32_t>(1, largest.x - 2 * bx);
    const int32_t most_h = std::max<int32_t>(1, largest.y - caption - by);
    const int32_t vw = view_width(v), vh = view_height(v);
    // Each scroll bar takes room from the other direction, so one can make the other necessary.
    // With 400 x 300 available, bars of 17 and a view of 390 x 500, the vertical bar leaves 383
    // columns, too few for 390, so the horizontal bar appears as well.
    bool across = vw > most_w, down = vh > most_h;
    if (across && !down) down = vh > most_h - bar_h;
    if (down && !across) across = vw > most_w - bar_w;
    v.client_w = std::max<int32_t>(1, std::min(vw, most_w - (down ? bar_w : 0)));
    v.client_h = std::max<int32_t>(1, std::min(vh, most_h - (across ? bar_h : 0)));
    // The client size has just changed, so the old scroll may now be too far.
    clamp_scroll(v);
    if (style_out != nullptr)
        *style_out =
            (style & ~(WS_HSCROLL | WS_VSCROLL)) | (across ? WS_HSCROLL : 0) | (down ? WS_VSCROLL : 0);
    // Adds back the borders, caption and bars taken off above, so the frame stays within largest
    // unless the one pixel minimum of the client area applies.
    return POINT{v.client_w + 2 * bx + (down ? bar_w : 0), v.client_h + caption + by + (across ? bar_h : 0)};
}

void view_show_scroll_position(HWND hwnd, const ImageView& v) {
    set_scroll_bars_of(hwnd, v);
}

void view_add_menu_items(HWND hwnd) {
    // FALSE returns the window's own copy of the system menu, to which the items are appended.
    // Call this once per window, or the items appear twice. Their ids need their low four bits
    // clear, because view_message masks those off before comparing.
    HMENU sys = GetSystemMenu(hwnd, FALSE);
    AppendMenu(sys, MF_SEPARATOR, 0, nullptr);
    AppendMenu(sys, MF_STRING, kZoomInItem, "Zoom &In");
    AppendMenu(sys, MF_STRING, kZoomOutItem, "Zoom &Out");
    AppendMenu(sys, MF_STRING, kFitItem, "&Fit");
    AppendMenu(sys, MF_STRING, kActualSizeItem, "&Actual Size");
}

void view_fit_window(HWND hwnd, ImageView& v) {
    DWORD style = 0;
    // The new size is worked out on a copy, because ShowScrollBar and MoveWindow can send WM_SIZE,
    // and view_message then overwrites the client size and clamps the scroll in the window's own
    // view.
    ImageView sized = v;
    RECT at;
    GetWindowRect(hwnd, &at);
    // The corner stays where it is; the window grows or shrinks to the right and down.
    const POINT corner{at.left, at.top};
    const POINT frame =
        view_frame_size(view_largest_frame(GetParent(hwnd), &corner), WS_CAPTION | WS_SYSMENU, sized, &style);
    ShowScrollBar(hwnd, SB_HORZ, (style & WS_HSCROLL) != 0 ? TRUE : FALSE);
    ShowScrollBar(hwnd, SB_VERT, (style & WS_VSCROLL) != 0 ? TRUE : FALSE);
    // Restored after the scroll bars have changed, so that a clamp against a passing client size
    // does not lose the position chosen by view_set_zoom.
    v.scroll_x = sized.scroll_x;
    v.scroll_y = sized.scroll_y;
    MoveWindow(hwnd, at.left, at.top, frame.x, frame.y, FALSE);
    // Set here as well, since a MoveWindow that leaves the size unchanged need not send WM_SIZE.
    v.client_w = sized.client_w;
    v.client_h = sized.client_h;
    clamp_scroll(v);
    set_scroll_bars_of(hwnd, v);
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
}

void view_set_zoom(HWND hwnd, ImageView& v, const char* base_title, int zoom, int32_t ax, int32_t ay) {
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    // At a zoom limit nothing is rescaled, retitled or repainted.
    if (zoom == v.zoom) return;
    // The view point under the anchor, at the new zoom.
    auto rescaled = [&](int32_t anchor, int32_t scroll) {
        const int64_t at = static_cast<int64_t>(anchor) + scroll;
        const int shift = zoom - v.zoom;
        const int64_t moved = shift >= 0 ? at * (int64_t{1} << shift) : floor_div(at, int64_t{1} << -shift);
        // Keeps the image spot under the anchor in place: with anchor 100 and scroll 50, going
        // from zoom 0 to 1 moves view point 150 to 300, so the scroll becomes 200. Going to -1
        // gives 75 - 100, which is held at 0. The true upper limit is applied later, in
        // view_fit_window.
        return static_cast<int32_t>(std::clamp<int64_t>(moved - anchor, 0, INT32_MAX / 2));
    };
    // Both axes must be rescaled before v.zoom changes, because the lambda takes the shift from
    // the old zoom.
    v.scroll_x = rescaled(ax, v.scroll_x);
    v.scroll_y = rescaled(ay, v.scroll_y);
    v.zoom = zoom;
    retitle(hwnd, v, base_title);
    view_fit_window(hwnd, v);
}

void view_scroll_to(HWND hwnd, ImageView& v, int32_t x, int32_t y) {
    const int32_t nx = std::clamp(x, 0, largest_scroll_x(v));
    const int32_t ny = std::clamp(y, 0, largest_scroll_y(v));
    if (nx == v.scroll_x && ny == v.scroll_y) return;
    // Old minus new, as the picture moves against the scroll: going from 0 to 24 shifts it 24
    // pixels left.
    const int32_t dx = v.scroll_x - nx, dy = v.scroll_y - ny;
    v.scroll_x = nx;
    v.scroll_y = ny;
    set_scroll_bars_of(hwnd, v);
    // The pixels still visible are moved and the uncovered strip becomes invalid; UpdateWindow
    // paints it at once. The view must hold the new scroll by then, or the strip would be drawn
    // from the old position.
    ScrollWindow(hwnd, dx, dy, nullptr, nullptr);
    UpdateWindow(hwnd);
}

// Returns true when the message is dealt with; on false the window goes on with its own handling.
bool view_message(HWND hwnd, ImageView& v, const char* base_title, UINT message, WPARAM wParam,
                  LPARAM lParam) {
    switch (message) {
        case WM_SIZE:
            v.client_w = LOWORD(static_cast<uint32_t>(lParam));
            v.client_h = HIWORD(static_cast<uint32_t>(lParam));
            clamp_scroll(v);
            set_scroll_bars_of(hwnd, v);
            return true;
        case WM_HSCROLL:
            view_scroll_to(hwnd, v,
                           scrolled(LOWORD(wParam), lParam, v.scroll_x, v.client_w, largest_scroll_x(v)),
                           v.scroll_y);
            return true;
        case WM_VSCROLL:
            view_scroll_to(hwnd, v, v.scroll_x,
                           scrolled(LOWORD(wParam), lParam, v.scroll_y, v.client_h, largest_scroll_y(v)));
            return true;
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL:
            return wheel_message(hwnd, v, base_title, message, wParam, lParam);
        case WM_KEYDOWN:
            return key_message(hwnd, v, base_title, wParam, lParam);
        case WM_INITMENU: {
            // The window goes on with its own items.
            HMENU sys = GetSystemMenu(hwnd, FALSE);
            EnableMenuItem(sys, kZoomInItem, MF_BYCOMMAND | (v.zoom < kMaxZoom ? MF_ENABLED : MF_GRAYED));
            EnableMenuItem(sys, kZoomOutItem, MF_BYCOMMAND | (v.zoom > kMinZoom ? MF_ENABLED : MF_GRAYED));
            return false;
        }
        case WM_SYSCOMMAND: {
            // Windows uses the low four bits of a system command itself, so they are masked off
            // before the comparison.
            const auto item = static_cast<UINT>(wParam & 0xFFF0);
            const int32_t cx = v.client_w / 2, cy = v.client_h / 2;
            if (item == kZoomInItem) {
                view_set_zoom(hwnd, v, base_title, v.zoom + 1, cx, cy);
            } else if (item == kZoomOutItem) {
                view_set_zoom(hwnd, v, base_title, v.zoom - 1, cx, cy);
            } else if (item == kFitItem) {
                RECT at;
                GetWindowRect(hwnd, &at);
                const POINT corner{at.left, at.top};
                const POINT largest = view_largest_frame(GetParent(hwnd), &corner);
                // The borders and caption come off as in view_frame_size, so that the zoom is
                // chosen for the client area and not for the frame.
                const int32_t w = largest.x - 2 * GetSystemMetrics(SM_CXBORDER);
                const int32_t h = largest.y - GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYBORDER);
                view_set_zoom(hwnd, v, base_title, view_fit_zoom(v, w, h), 0, 0);
            } else if (item == kActualSizeItem) {
                view_set_zoom(hwnd, v, base_title, 0, cx, cy);
            } else {
                return false;
            }
            return true;
        }
        default:
            return false;
    }
}
