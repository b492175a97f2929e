// Result displays: the signal plot of vector 0 ("SignDlg"), the six
// parameter dialogs that print result_values with "%f", and the coordinate
// read-out window "COORDINATES" (class "write"), a status bar inside the main
// window.
//
// The plot and the dialogs are modal and hold no state: they read vector 0 or
// result_values when they paint or open. The read-out window draws nothing by
// itself; its text is written by the mouse handlers of the buffer windows
// through readout_write, and emptied when the mouse is over no image (the
// main window's client area, a window's frame, out of a window). The
// retained surface shows the last text again when the window is uncovered.
#pragma once

#include <string>
#include <vector>

#include "platform/win.h"

BOOL SIGNDISP(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL DISPLAYPARAM(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL DISPLAYPARAM2(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL DISPLAYPARAM3(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL DISPLAYPARAM4(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL DISPLAYPARAM5(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL DISPLAYPARAM6(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

LRESULT WRITEWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Writes " X=%4.4d  Y=%4.4d  B1=%3.3d  B2=%3.3d  B3=%3.3d" at (5, 2) of the
// read-out window, when it exists.
void readout_write(int x, int y, int b1, int b2, int b3);
// Empties the read-out: the mouse is over no image.
void readout_clear();

// The read-out is a status bar across the bottom of the main window's client
// area, this tall (its frame included), whatever the main window's size.
constexpr int kReadoutHeight = 24;
// Puts the read-out window, when it exists, along the bottom of `main`.
void readout_place(HWND main);

// One printed value of a parameter dialog: its field, its label in the
// template and the index of the result value it shows.
struct ResultField {
    int id;
    const char* label;
    int value;
};
// The fields of a parameter dialog template ("DISPLAYPARAM1" ..
// "DISPLAYPARAM6", case-insensitive); empty for any other name.
std::vector<ResultField> result_fields(const std::string& template_name);

// What a parameter dialog showed, as "label value" pairs in field order:
// read from the record the scripted layer keeps of every dialog (field texts
// at the moment it ended), so tests and batch runs can read the results.
struct ResultLine {
    std::string label;
    std::string text;
};
std::vector<ResultLine> result_report(const std::string& template_name,
                                      const std::vector<std::pair<int, std::string>>& fields);
// The report of the last parameter dialog the program showed (empty when the
// last dialog was none of them). The layer records a dialog before it tells
// the observer's dialog_closed, so a batch runner can print the report there.
std::vector<ResultLine> last_result_report();
