// Parameter dialogs: the shared argument texts and the dialog procedures that
// fill and read them.
//
// A procedure parses nothing. On WM_INITDIALOG it fills its edit fields from
// shared texts (or constant initial texts); on OK it copies the fields back
// into shared texts, each read with its limit (terminator included), ends the
// dialog with 1 and returns 1; on Cancel it ends the dialog with 0. The
// dispatcher converts and checks the texts afterwards. Because the texts are
// shared, a dialog proposes what was typed last into the same kind of field,
// and most procedures also copy one text into `remembered_source`, the
// proposal of the next dialog's first field (usually the destination just
// typed, so commands chain on the last result).
//
//   procedure      fills on opening                         reads on OK (-> text) remembers CHOICE1IMAGE 701
//   remembered                           701 first                                - CHOICE2IMAGE   701
//   remembered, 703 second               701 first, 703 second                    second CHOICE3IMAGE   701
//   first, 703 second, 705 third         701, 703, 705 third                      third (after ending)
//   CHOICE1IMWD    701 remembered, 806 "", 807 ""           701, 806 x, 807 y                        second
//   CHOICE2IMWD    701 rem., 703 second, 806 "3", 807 "3"   701, 703, 806 x, 807 y                   second
//   CHOICE3IMWD    701 rem., 703, 705 third, 806/807 "3"    701, 703, 705, 806, 807                  second
//   ORDERDLG       701 rem., 703, 806/807 "3", 705 "1"      701, 703, 806, 807, 705                  second
//   CHOICE3PARAM   701 first, 703, 705, 809 "0"             701, 703, 705, 809 extra3                second
//   (after ending) CHOICEROTIM    701 rem., 703, 808 real, 806/807 impulse 701, 703, 808 real, 806/807
//   impulse      second CHOICEROTIM1   701 rem., 703, 808 real                  701, 703, 808 real second
//   ADAPTWEI       701 rem., 703, 705 "", 711 "", 806/807 "3" 701, 703, 806, 807, 705 third, 711 extra1
//   second SAMDLG         701 rem., 703, 806/807 "3"               701, 703, 705, 910-912 extra1-3, 913-915
//   sam, 806, 807  second BUFFERDIALOG   the nine count and size texts            the same nine
//   (buffers/buffer_dialog.h)  - FROMDISKBIN    701 rem., 745 X, 747 Y (the size)         701 first, 745, 747
//   first TODISKBIN      save_name emptied; 701, 745, 747, 601    701, 745, 747, 601 save_name       -
//   TOFILE         save_name emptied; 701, 601              701, 601 save_name                 -
//   PRINTHP        save_name emptied; 701, 703 "300", 601   701, 703 second, 601 save_name     -
//   TODISKDUMP     save_name emptied; 701, 601              701, 601 save_name                 -
//   SAVETIFFDLG    save_name emptied; 701, 810 "1", 811 "8", 812 Y, 601   701, 810-812 tiff, 601 -
//   SAVEIMAGEDLG   save_name emptied; 701, 705 quality, 601      701, 705 quality, 601 save_name -
//   MESSAGE        nothing (OK ends with 1, Cancel with 0)
//   ABOUT          nothing, returns 1 to WM_INITDIALOG; OK ends with 0
//
// The file-name dialogs with directory lists are in dialogs/file_dialogs.h.
#pragma once

#include <climits>

#include "buffers/buffer_dialog.h"
#include "platform/win.h"

constexpr int kArgTextSize = 16;
constexpr int kRememberedSize = 10;
// File names take up to kFileNameMax characters (a path the system takes);
// the texts hold one more, so that a longer name is told and refused rather
// than cut ("The file name is longer than 4095 characters.").
constexpr int kFileNameMax = PATH_MAX - 1;
constexpr int kFileNameSize = kFileNameMax + 2;
constexpr int kSaveNameSize = kFileNameSize;
// False, after telling the user in a box owned by `dialog`, when `name` is
// longer than kFileNameMax characters (the dialog then stays open).
bool file_name_acceptable(HWND dialog, const char* name);

// Read limits of the fields (terminator included).
constexpr int kNumberLimit = 5;
constexpr int kRealLimit = 8;
constexpr int kSizeLimit = 10;

extern char remembered_source[kRememberedSize];  // initially "0"
extern char first_text[kArgTextSize];
extern char second_text[kArgTextSize];
extern char third_text[kArgTextSize];
extern char x_text[kArgTextSize];
extern char y_text[kArgTextSize];
extern char extra_text1[kArgTextSize];
extern char extra_text2[kArgTextSize];
extern char extra_text3[kArgTextSize];
extern char real_text[kArgTextSize];
extern char impulse_min_text[kArgTextSize];
extern char impulse_max_text[kArgTextSize];
extern char sam_bt_text[kArgTextSize];
extern char sam_min_text[kArgTextSize];
extern char sam_max_text[kArgTextSize];
extern char save_name[kSaveNameSize];
extern char tiff_order_text[kArgTextSize];
extern char tiff_bits_text[kArgTextSize];
extern char tiff_rows_text[kArgTextSize];
extern char jpeg_quality_text[kArgTextSize];  // "90" at start: the quality of a JPEG file saved

// Restores every shared text to its value at program start.
void dialog_texts_reset();

BOOL CHOICE1IMAGE(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CHOICE2IMAGE(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CHOICE3IMAGE(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CHOICE1IMWD(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CHOICE2IMWD(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CHOICE3IMWD(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL ORDERDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CHOICE3PARAM(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CHOICEROTIM(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CHOICEROTIM1(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL ADAPTWEI(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SAMDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL FROMDISKBIN(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL TODISKBIN(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL TOFILE(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PRINTHP(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL TODISKDUMP(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SAVETIFFDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SAVEIMAGEDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL MESSAGE(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL ABOUT(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
