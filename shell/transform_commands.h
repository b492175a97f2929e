// Commands of the Transforms menu wired by functions of their own (float
// buffer checks, confirmations and messages between the dialog and the
// call), and "&Show Matrix" of the Black and White menu.
#pragma once

#include <cstdint>

#include "platform/win.h"

void fft_command(HWND main);             // 360 "2-D &FFT"
void inverse_fft_command(HWND main);     // 362 "&Inverse 2-D FFT"
void periodogram_command(HWND main);     // 359 "&Periodogram"
void convolution_command(HWND main);     // 357 "&Convolution"
void correlation_command(HWND main);     // 358 "Co&rrelation"
void ar_psd_command(HWND main);          // 355 "&AR PSD"
void blackman_tukey_command(HWND main);  // 356 "&Blackman Tukey PSD"
void dct_command(HWND main);             // 364 "&DCT"
void inverse_dct_command(HWND main);     // 365 "In&verse DCT"
void show_matrix_command(HWND main);     // 840 "&Show Matrix"

// The dialog procedure of "SHOWMATRIX": the float buffer (701) into
// show_matrix_text, the check boxes "Logarithmic scale" (720) and "Zero
// frequency in the centre" (721) into show_matrix_flags. Each opening
// proposes what was chosen last.
BOOL SHOWMATRIXDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
extern char show_matrix_text[16];
extern uint16_t show_matrix_flags;
// Forgets the last choice (between runs of the program in one process).
void show_matrix_reset();
