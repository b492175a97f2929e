// Macros: a plain-text record of what the user did, replayed in the open
// program or in a batch run without a display.
//
// The format, one action per line; "#" starts a comment (outside quotes),
// blank lines are ignored, fields are separated by blanks and texts with
// blanks go in double quotes (\" \\ and \n inside quotes):
//
//   menu 316 "M&edian"         a menu command; the item text is checked when given
//   dialog Choice2WD 701=0 703=1 806=5 807=5 ok
//   roi 10 20 138 148          r0 c0 r1 c1, as a right-button drag sets it
//   roi all                    a right click in the main window
//   click "BW Buffer # 0" 40 60   left click on the image pixel of column 40, row 60
//   drag "BW Buffer # 0" 10 10 50 60   right-button drag from pixel (x0, y0) to (x1, y1)
// (image pixels of a buffer window, whatever its zoom and scroll position;
// a window is named by its title without the zoom)
//   close "BW Buffer # 0"@3    a window the user closed; @slot where titles repeat
//   message ok                 answers the box raised by the action above: ok, cancel,
//                              or yes and no (a box that asks Yes or No)
//
// A dialog line holds the steps taken in the dialog, in order:
//   ID=TEXT         the field's text when a button was pressed
//   ok  cancel  press:ID      a button
//   select:ID=TEXT  double:ID=TEXT   a list-box pick (a double click)
//   check:ID=0|1    a check box
//   message:ok|cancel|yes|no  answers the box the next step raises
//   end             the dialog ended by itself (no more steps)
// A dialog line whose last step is a button, a double click or "end" holds
// the whole dialog. Otherwise (or when the line ends with "...") the dialog
// stays open while the lines below run: step lines, click, drag and message
// lines, until a line ending with a button, a double click or "end". A
// step left over when the dialog has ended (a button that closed it, then
// more steps) cannot be carried out.
//
// Dialog and message lines belong to the action above them: the runner reads
// them ahead and queues them before it carries out the action. A box with no
// message line takes its default button: OK (Yes), but No for a box that
// offers to make buffers or to resize them for a larger image; a dialog
// with no dialog line is an error.
//
// Variables: every field of every line is taken with each "${NAME}" replaced
// by the variable's value before the line runs ("$${" stands for "${"):
//   ${in}    the input file's path, as given      ${name}  its name without folder and extension
//   ${dir}   its folder ("." when it has none)    ${out}   the output folder ("." unless set)
//   ${n}     its place in the list of files, from 1
// A line naming another variable, or one that has no value in this run (the
// input file's variables outside a run over files), cannot be carried out.
// Values are taken as they are: a path with blanks, quotes or "#" stays one field.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win.h"

// ---- Recording ----

// Starts appending the user's actions to `path` (created or emptied) and
// offers "&Stop Recording" in the menu. 0, or -300 when the file cannot be
// opened (a recording running before is stopped either way).
int16_t macro_record_start(const char* path);
// Stops recording, closes the file and grays "&Stop Recording"; nothing
// when not recording.
void macro_record_stop();
bool macro_recording();

// ---- Replay ----

enum class MacroOutput : uint8_t {
    Quiet,    // the interactive program: errors in a message box
    Console,  // batch: boxes and result dialogs on stdout, errors on stderr
};

struct MacroResult {
    int line = 0;        // the line that could not be carried out, 0 when all ran
    std::string reason;  // why, empty when all ran
    std::string file;    // the macro that line is in when it is one this macro ran
                         // through "&Run...", else empty
};

// Carries out every line of the macro file at `path` in the program whose
// main window is `main`, stopping at the first line that cannot be carried
// out. A missing file is reported as line 0 with its reason.
MacroResult macro_run_file(HWND main, const std::string& path, MacroOutput output);
// The same for macro text already read; `name` is used in messages.
MacroResult macro_run_text(HWND main, const std::string& name, const std::string& text, MacroOutput output);

// `veltra --batch FILE`: the program on the scripted window layer, the macro,
// then stop. Exit status 0 when every line ran, 2 when a line could not be
// carried out ("FILE:LINE: reason" on stderr), 1 when the program could not
// start or the file cannot be read. Standard output has one line per box and
// per result dialog, texts quoted as in a macro (line breaks as \n):
//   message "VELTRA for Windows" " Output image dimensions : 3X3" ok
//   result "Histogram Parameters" "Mean Value........." 12.500000 ...
// A display command stopped by the window limits is named on stderr
// ("FILE:LINE: no window opened: ...") and the run goes on.
int veltra_batch(const char* path);
// `veltra FILE`: the interactive program replays the macro once its main
// window is shown, then runs as usual; the program's exit code. A dialog with
// no dialog line is left to the user there, with the boxes that follow it in
// the same action; a line that cannot be carried out stops the replay with a
// box naming it.
int veltra_replay(const char* path);

// ---- Runs over files (shell/batch_files.h) ----

// The values of the variables for the macros run from now on; names left
// out have no value, except `out`, which is "." unless given.
void macro_set_variables(std::vector<std::pair<std::string, std::string>> values);

// One value a batch run printed: a field of a result dialog, or a box (an
// empty label, its text as the value). `line` is the line of the macro the
// run started with that was being carried out (0 before the first line).
struct MacroResultRow {
    int line = 0;
    std::string title, label, value;
};
// Where a batch run's output goes. Members left empty: output lines on
// standard output, error lines on standard error, rows and lines dropped.
struct MacroSinks {
    std::function<void(const std::string&)> out;  // a line of the output (no line break)
    std::function<void(const std::string&)> err;  // a line for standard error (no line break)
    std::function<void(const MacroResultRow&)> row;
    // An action line is about to be carried out: the macro it is in and its number.
    std::function<void(const std::string& macro, int line)> line;
};
void macro_set_sinks(MacroSinks sinks);
// On: a line whose command told that it could not be carried out (a file
// that cannot be opened or read, an invalid value, a refusal, memory running
// out) stops the run there, with the box's text as the reason.
void macro_stop_at_failures(bool on);

// The body of `veltra --batch`: the program started on the scripted window
// layer, the macro text run, the program stopped. `started` is false when
// the program could not start (veltra_start_failure tells why; nothing ran).
MacroResult macro_batch_run(const std::string& name, const std::string& text, bool* started);
// "NAME:LINE: reason" (or "NAME: reason" without a line), where NAME is the
// macro the failing line is in.
std::string macro_failure_text(const std::string& name, const MacroResult& r);
// A text in double quotes as the batch output writes it (\" \\ \n \r escaped).
std::string macro_quoted(const std::string& text);

// ---- The File menu's macro commands ----

void macro_record_command(HWND main);  // 940 "&Record...": the file from the save dialog "TSAVE"
void macro_stop_command(HWND main);    // 941 "&Stop Recording", grayed while not recording
void macro_run_command(HWND main);     // 942 "&Run...": the file from the open dialog "Open"
