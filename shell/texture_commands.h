// The Texture commands of the Analysis menu: grey-level difference
// histogram, co-occurrence matrix and run-length matrix with their
// parameters, and the angular-radial distribution of the power spectrum.
//
// The matrix commands remember the buffer they filled; their parameter
// commands read it (and refuse with a message before any dialog while there
// is none, or when the buffer has been freed, reallocated or made smaller
// since). Each command works on the region of interest, except the
// angular-radial one, which transforms the whole image.
#pragma once

#include "platform/win.h"

void grey_difference_command(HWND main);           // 815 "&Gray Level Dif. Histogram"
void difference_parameters_command(HWND main);     // 816 "Gray Lev. Dif. Hist. Para&meters"
void run_length_command(HWND main);                // 817 "&Run-Length"
void run_length_parameters_command(HWND main);     // 818 "Run-&Length Parameters"
void co_occurrence_command(HWND main);             // 819 "&Co-occurrence"
void co_occurrence_parameters_command(HWND main);  // 820 "Co-&occurrence Parameters"
void angular_radial_command(HWND main);            // 821 "&Angular-Radial"

// The dialog procedure of "CORRGLCM" in 820: opens with the mean and the
// standard deviation of the row marginal of the remembered matrix ("%g"),
// and reads "Histogram Mean:" (701) and "Histogram Standard Deviation:"
// (703) into texts of its own, 15 characters each.
BOOL CORRGLCMDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Forgets the remembered matrices (between runs of the program in one process).
void texture_commands_reset();
