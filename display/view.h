// The view of an image in a window: its zoom and scroll position, the one
// mapping between the window's client pixels and the image's pixels, and
// what a window showing an image does with its scroll bars, the mouse wheel,
// the keys and the zoom items of its system menu.
//
// The zoom is a power of two from 1:16 to 16:1: at 2^z:1 (z >= 0) every
// image pixel covers a square of 2^z screen pixels; at 1:2^k every screen
// pixel shows the top-left pixel of a square of 2^k image pixels (nearest
// neighbour both ways). The view is the image so magnified; the window's
// client area shows the part of it from the scroll position on. A window is
// never larger than the area the display windows go in; when the view is
// larger, the window has scroll bars.
//
// The user's controls: the scroll bars; the wheel (up and down, Shift+wheel
// or a sideways tilt for left and right); Ctrl+wheel zooms about the mouse;
// Ctrl+plus and Ctrl+minus zoom about the middle, Ctrl+0 is 1:1; the arrow
// keys, Page Up, Page Down, Home and End scroll; and the system menu's "Zoom
// &In", "Zoom &Out", "&Fit" (the largest zoom showing the whole image) and
// "&Actual Size" (1:1). The title then ends with the zoom, " (1:4)" or
// " (4:1)", unless it is 1:1.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win.h"

constexpr int kMinZoom = -4;  // 1:16
constexpr int kMaxZoom = 4;   // 16:1
// The system menu items (WM_SYSCOMMAND).
constexpr UINT kZoomInItem = 0x0110;
constexpr UINT kZoomOutItem = 0x0120;
constexpr UINT kFitItem = 0x0130;
constexpr UINT kActualSizeItem = 0x0140;

struct ImageView {
    int32_t image_w = 0, image_h = 0;    // the image's columns and rows
    int zoom = 0;                        // log2 of screen pixels per image pixel
    int32_t scroll_x = 0, scroll_y = 0;  // the view pixel at the client area's top-left
    int32_t client_w = 0, client_h = 0;
};

// The view's size: the image magnified, in screen pixels.
int32_t view_width(const ImageView& v);
int32_t view_height(const ImageView& v);

// Window to image: the image column (row) shown at client column x (row y),
// also for points outside the client area and the image (callers clamp).
int32_t view_image_col(const ImageView& v, int32_t x);
int32_t view_image_row(const ImageView& v, int32_t y);
// Image to window: the first client column (row) showing image column col
// (row); below 1:1, the one showing the square col is in.
int32_t view_client_x(const ImageView& v, int32_t col);
int32_t view_client_y(const ImageView& v, int32_t row);
// The screen pixels across one image pixel (1 below 1:1), and the image
// pixels across one screen pixel (1 from 1:1 up).
int32_t view_pixel_size(const ImageView& v);
int32_t view_block_size(const ImageView& v);
// The note the title ends with: " (1:4)", " (4:1)"; empty at 1:1.
std::string view_zoom_note(const ImageView& v);
// The largest zoom at which the whole image fits in a client area of
// width x height (kMinZoom when none does).
int view_fit_zoom(const ImageView& v, int32_t width, int32_t height);

// ---- A window showing an image

// The largest frame a display window may have: the area they go in (the
// main window's client area without the status bar), or the screen; with
// `at`, the frame's top-left, no more than reaches from there to the area's
// far edges.
POINT view_largest_frame(HWND main, const POINT* at = nullptr);
// The frame of a window of `style` whose view is `v`: as large as the view
// (with the scroll bars it then needs), no larger than `largest`. Sets the
// view's client size and the style with its scroll bars.
POINT view_frame_size(POINT largest, DWORD style, ImageView& v, DWORD* style_out);
// Where a new window of the view goes (display/placement.h) and its frame
// there, which reaches no further than the area's edges.
POINT view_place_window(HWND main, DWORD style, ImageView& v, DWORD* style_out, POINT* at);
// Adds the zoom items to the window's system menu.
void view_add_menu_items(HWND hwnd);
// Sets the scroll bars' ranges and positions from the view.
void view_show_scroll_position(HWND hwnd, const ImageView& v);
// Sizes the window for its view (view_frame_size, the scroll bars and their
// ranges), keeps its top-left, and repaints it.
void view_fit_window(HWND hwnd, ImageView& v);
// The view's messages: the scroll bars, the wheel, the keys, the zoom items
// (and their graying on WM_INITMENU), and WM_SIZE. True when `message` was
// one of them; `base_title` is the window's title at 1:1.
bool view_message(HWND hwnd, ImageView& v, const char* base_title, UINT message, WPARAM wParam,
                  LPARAM lParam);
// Zooms to `zoom` keeping the image point under client (ax, ay) there as far
// as the window allows; retitles the window.
void view_set_zoom(HWND hwnd, ImageView& v, const char* base_title, int zoom, int32_t ax, int32_t ay);
// Scrolls to view position (x, y), kept within the view: the pixels that
// stay move, and only what they uncover is painted.
void view_scroll_to(HWND hwnd, ImageView& v, int32_t x, int32_t y);
