// The main window (class "menu"), the command dispatcher and the File-menu
// toggles; the read-out window (class "write") belongs to the display.
#pragma once

#include <cstdint>

#include "display/results.h"  // WRITEWNDPROC, readout_write
#include "platform/win.h"

LRESULT MENUWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Offers the command to the colour dispatcher, then runs the grey-level,
// file, help or store command of that number; other numbers do nothing.
void dispatch_command(HWND main, uint16_t id);

void toggle_readout(HWND main);   // 212 "&Display Coord."
void arm_write_pixel(HWND main);  // 213 "&Write pixel"
void about_command(HWND main);    // 701 "&About ..."
