// The main window (class "menu"), the command dispatcher, the File-menu
// toggles and the coordinate read-out window (class "write").
#pragma once

#include <cstdint>

#include "platform/win.h"

LRESULT MENUWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The read-out window: paints nothing; its text is written by the mouse
// handlers of the main window and the buffer windows.
LRESULT WRITEWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Offers the command to the colour dispatcher, then runs the grey-level,
// file, help or store command of that number; other numbers do nothing.
void dispatch_command(HWND main, uint16_t id);

void toggle_readout(HWND main);   // 212 "&Display Coord."
void arm_write_pixel(HWND main);  // 213 "&Write pixel"
void about_command(HWND main);    // 701 "&About ..."

// Writes " X=%4.4d  Y=%4.4d  B1=%3.3d  B2=%3.3d  B3=%3.3d" at (5, 2) of the
// read-out window, when it exists.
void readout_write(int x, int y, int b1, int b2, int b3);
