// Float windows: one top-level window per shown float buffer, class
// "floatview", so the user can look at transforms, spectra and estimates.
//
// A float buffer holds any reals, so the window maps them to grey levels at
// each paint: linearly from the smallest to the largest finite element, or
// logarithmically (ln(1 + |v|) mapped the same way), and optionally with the
// quadrants swapped so that the zero frequency of a transform sits at row
// float_rows / 2, column float_cols / 2. A matrix whose finite elements are
// all equal shows black; NaN and -inf show black, +inf white.
//
// With the coordinate read-out on, a mouse move reports the row and column of
// the element under the mouse (after the quadrant swap, so the zero frequency
// reads X=0000 Y=0000) and its value, " X=%4.4d  Y=%4.4d  V=%g".
//
// Window words of class "floatview":
//   offset 0  float buffer number
//   offset 2  view flags (kFloatViewLog, kFloatViewCentred)
//   offset 4  the window's place 1..kMaxFloatWindows
// At most kMaxFloatWindows exist at a time; a further open does nothing.
// The windows repaint through refresh_float_windows and close when the
// Buffers command frees or resizes their buffers.
#pragma once

#include <cstdint>

#include "platform/win.h"

constexpr int kMaxFloatWindows = 8;
constexpr uint16_t kFloatViewLog = 1;
constexpr uint16_t kFloatViewCentred = 2;

// Registers the class "floatview" and tells the buffer store how to close
// float windows. Once per start of the window layer.
BOOL register_float_window_class(HINSTANCE instance);

// Opens a window on float buffer `number` (checked by the caller) with the
// view flags. Ends silently at the window limit.
void open_float_window(HWND main, int16_t number, uint16_t flags);

LRESULT FLOATWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Repaints every window showing float buffer `number`, which a command has
// changed (the store marks it so).
void refresh_float_windows(int16_t number);
// Closes every window showing a float buffer first..last.
void close_float_windows(int16_t first, int16_t last);
// The window in place 1..kMaxFloatWindows, or null.
HWND float_window_at(int place);
// Whether any float window is open.
bool any_float_window_open();

// The grey level of each element of a rows x cols matrix as the window shows
// it, row by row into out (rows * cols bytes), display position (i, j)
// holding element element_of(i, j). -1 null matrix or output.
int16_t float_view_levels(float** m, int rows, int cols, uint16_t flags, uint8_t* out);
// The element row (or column) shown at display row (or column) i of n.
int float_view_element(int i, int n, uint16_t flags);
