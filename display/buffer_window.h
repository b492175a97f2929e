// Buffer windows: one top-level window per displayed grey-level or colour
// buffer, painted one scan line at a time, and the user's pointing device
// (region dragging, coordinate read-out, pixel writing, point picking).
//
// Every window has a slot number 1..99 taken from next_slot, which only ever
// grows: one run of the program opens at most 99 buffer windows, at most 8 of
// them at a time. Window words of class "child":
//   offset 0  buffer number (grey-level for kinds 902 and 903, colour otherwise)
//   offset 2  kind: 902 grey-level, 903 grey-level with an overlay, 1 colour
//             with adaptive palette, 0 colour with the fixed 3-3-2 palette
//   offset 4  slot number
//   offset 6  the overlay's grey-level buffer number (kind 903)
//
// An overlay window ("&Overlay and display") shows its buffer as a
// grey-level window does and every pixel where the overlay buffer is not 0
// in pure red. It is listed with both buffers, so a change of either
// repaints it and freeing either closes it; its read-out gives the buffer's
// pixel as B1 and the overlay's as B2, and a written pixel goes to the
// buffer.
//
//   routine              statuses
//   paint_gray_window    0; -1 null matrix or palette block; -21 bad region
//   paint_color_window   0; -1 null plane or palette block; -21 bad region;
//                        -90 mode other than 0 and 1
//   equalized_levels     the last representative; -90 levels < 1; -1 null
//                        plane or output array; -21 bad region
// A painted region is bad when r0 < 0, c0 < 0, r1 < r0, c1 < c0, or when it
// reaches past the Y x X image (rows r1 > Y or columns c1 > X).
#pragma once

#include <cstdint>

#include "platform/win.h"

constexpr int kMaxSlots = 99;
constexpr int kMaxOpenWindows = 8;
constexpr int16_t kFixedPaletteKind = 0;  // colour "Pre&view"
constexpr int16_t kOverlayKind = 903;     // "&Overlay and display"
// A mouse message in image pixels: wParam the mouse message (WM_MOUSEMOVE,
// WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_RBUTTONUP), lParam MAKELPARAM(column,
// row). The window does what the mouse on that pixel does at any zoom;
// macros replay their click and drag lines so.
constexpr UINT kImageMouseMessage = WM_USER + 0x500;

extern int16_t next_slot;     // last slot number handed out
extern int16_t open_windows;  // buffer windows that exist
extern HWND slot_window[kMaxSlots + 1];
extern HLOCAL slot_palette[kMaxSlots + 1];
extern LOGPALETTE* slot_palette_block[kMaxSlots + 1];

// Opens a window on grey-level buffer `number` (kind 902) or colour buffer
// `number` (kind 1: adaptive palette, kind 0: fixed palette). The caller has
// checked the number (and, for the colour kinds, refused with "Not enough
// memory for color display" before its dialog when fewer than 3 grey-level
// buffers exist). Ends silently at the window limits or when the palette
// block cannot be had.
void open_buffer_window(HWND main, int16_t number, int16_t kind);

// Opens an overlay window on grey-level buffer `source` with grey-level
// buffer `overlay` (numbers checked by the caller), titled
// "BW Buffer #%2d + #%2d"; the limits and failures of open_buffer_window.
void open_overlay_window(HWND main, int16_t source, int16_t overlay);

// One scan line of an overlay window as 24-bit pixels (blue, green, red):
// count pixels of the source row in grey, or black and white when binary
// (0 black, 1 white), and pure red wherever the overlay row is not 0.
void overlay_row_24(const uint8_t* source, const uint8_t* overlay, int count, bool binary, uint8_t* out);

LRESULT CHILDWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

int16_t paint_gray_window(HWND hwnd, LOGPALETTE* block, uint8_t** m, int16_t x, int16_t y, int16_t r0,
                          int16_t c0, int16_t r1, int16_t c1);
int16_t paint_color_window(HWND hwnd, LOGPALETTE* block, int16_t mode, uint8_t** red, uint8_t** green,
                           uint8_t** blue, int16_t x, int16_t y, int16_t r0, int16_t c0, int16_t r1,
                           int16_t c1);
// Histogram-equalised quantisation of one plane over the region into
// `levels` levels: thresholds[0..levels-1] (strictly increasing grey levels
// at the 1/levels, 2/levels, ... points of the distribution) and their
// representatives. Levels the distribution leaves unassigned by grey level
// 255 get threshold 256 (no pixel reaches them) and representative 255.
int16_t equalized_levels(uint8_t** plane, int16_t levels, int16_t* thresholds, int16_t* representatives,
                         int16_t r0, int16_t c0, int16_t r1, int16_t c1);

// Closes every window showing buffers first..last of the kind (902 grey-level
// windows; 1 colour windows of either palette), found by walking all slots:
// a seventh window of one buffer is in no window list.
void close_buffer_windows(int16_t kind, int16_t first, int16_t last);
// Opens a window on grey-level buffer `number` (kind 902) or colour buffer
// `number` (kind 1) when none shows any of its pixels (a grey-level buffer
// is shown by the window of the colour buffer it is a plane of), as
// "&Display" would; nothing at the window limits.
void show_buffer(HWND main, int16_t number, int16_t kind);
// True when an open window shows a pixel of grey-level buffer `number`
// (its own window, or the window of the colour buffer it is a plane of) or
// of colour buffer `number` (its window, or a window of one of its planes).
bool buffer_shown(int16_t number, int16_t kind);
// The region of interest a right-button drag set stays outlined in the
// window it was dragged in; call this when the region changed otherwise (a
// right click in the main window, a macro's "roi" line): the outline goes.
void region_outline_update();
// The window of a slot, or null.
HWND buffer_slot_window(int slot);
// For macros, which record image pixels: the pixel under client point (x, y)
// of a buffer window, kept within the image.
POINT buffer_window_image_point(HWND hwnd, int x, int y);
// The region the drag on in the window would set now, as the image pixels
// of two opposite corners, the anchor's first: a drag between them at any
// zoom sets the same region. False when no drag of the window is on.
bool buffer_window_drag_corners(HWND hwnd, POINT* from, POINT* to);
// Grays the system-menu commands a window of fixed size offers none of:
// maximize, size, next window and minimize.
void gray_sizing_commands(HWND hwnd);

// Registers the display with the buffer store (slot lookup, closing, the
// "child" window procedure). Start-up calls it before registering the
// "child" class; callable again without harm.
void display_install();
// Forgets the slots and the drag of a previous run in this process (tests
// start the program many times). Only when no buffer window exists.
void display_reset();
