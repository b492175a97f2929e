// Program start: window classes, the main window, the start-up files and the
// workspace, the display measurements, and the message loop.
//
// veltra_main is the whole program (main.cpp calls it after choosing the
// window layer's backend). Tests use veltra_start / veltra_stop to run the
// program in-process without the message loop.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win.h"

// Start, message loop, stop: the exit code. When start-up fails, 1 after
// its error boxes, with the reason on standard error.
int veltra_main(int argc, char** argv);
// Everything before the message loop. Returns the shown main window, or null
// when start-up failed (after its error boxes; nothing is left allocated;
// veltra_start_failure tells why).
HWND veltra_start();
// Why the last veltra_start failed, for standard error ("" after a start).
const char* veltra_start_failure();
// Runs the message loop until the quit message; returns its code. Memory
// running out while a message is handled is told to the user ("Not enough
// memory for this command") and the loop goes on.
int veltra_message_loop();
// Destroys the main window if it still exists and releases everything the
// program holds, restoring the state before start-up. The window classes are
// registered once per start of the window layer: call platform_shutdown (and
// platform_init) between a veltra_stop and the next veltra_start.
void veltra_stop();

BOOL register_menu_class(HINSTANCE instance);
BOOL register_child_class(HINSTANCE instance);
BOOL register_write_class(HINSTANCE instance);

// 0, or -1 when the vectors or the first two grey-level buffers cannot be had.
int16_t initialize_workspace();
// "veltra.par" in the current directory: 0, or -1 when it cannot be opened.
// Values that cannot be used keep their setting's default (or are brought
// into range); each such line is noted, and start-up tells the notes once,
// in a box or, when parameter_notes_on_stderr(true) was called (a batch run),
// on standard error.
int16_t read_main_parameters();
struct ParameterNote {
    int line;            // 1-based line of the file
    std::string text;    // as read (without its line break)
    std::string reason;  // why it was not used, and what is used instead
};
const std::vector<ParameterNote>& parameter_file_notes();
// Whether the last read_main_parameters found the operations' thread count
// given: a usable VELTRA_THREADS in the environment or "threads" line.
bool thread_count_given();
void parameter_notes_on_stderr(bool on);
// On: start-up tells no notes (a run over files tells them once, itself).
void parameter_notes_silent(bool on);
// A note as standard error has it: veltra.par:LINE: REASON ("TEXT").
std::string parameter_note_line(const ParameterNote& note);

// Keeps "veltra.par", "win_uc.par" and "win_f.par" as they are now: every
// later read of them, at start-up and by the commands, reads these copies,
// so that every run of a batch over files starts from the same files
// whatever the runs write. A file missing now stays missing.
void startup_files_freeze();
// The files are read from the folder again.
void startup_files_unfreeze();
// A start-up file opened for reading: the kept copy once frozen; null when
// it cannot be opened (or was missing when frozen).
FILE* open_startup_file(const char* name);
// "win_uc.par" / "win_f.par": 0, or -1 when the file cannot be opened or its
// size lines lie outside 0..15 or beyond the window limits.
int16_t read_byte_window();
int16_t read_float_window();
