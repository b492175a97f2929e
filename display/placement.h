// Where the display windows go: buffer and float windows open in the first
// free cell of a grid over the main window's client area, and the "&Window"
// menu tiles, cascades or closes them all.
//
// The grid's cells are the size of the window being placed (its frame) and
// a gap, counted from the top-left of the main window's client area, left
// to right, then down; the bottom of the area that the status bar of the
// coordinate read-out takes is left out. A cell is free when no buffer or
// float window overlaps it. When no cell is free, the window cascades from
// the top-left, one step per window already open.
//
//   routine           does
//   place_window      the screen position of a new window's frame
//   tile_windows      every buffer window (by slot), then every float window
//                     (by place), into the cells in order; cascades what
//                     does not fit
//   cascade_windows   the same windows one cascade step apart
//   close_windows     closes every buffer and float window
#pragma once

#include "platform/win.h"

constexpr int kPlacementGap = 6;        // between cells, and from the area's edge
constexpr int kCascadeStep = 24;        // down and right for each further window
constexpr UINT kTileCommand = 960;      // "&Tile"
constexpr UINT kCascadeCommand = 961;   // "&Cascade"
constexpr UINT kCloseAllCommand = 962;  // "Close &All"

// The screen area the display windows go in: the main window's client
// area without the status bar. No window is made larger than it.
RECT display_work_area(HWND main);
// The position (screen coordinates) for the frame, `width` x `height`, of a
// new window, given the windows open now.
POINT place_window(HWND main, int width, int height);
void tile_windows(HWND main);
void cascade_windows(HWND main);
void close_windows(HWND main);
