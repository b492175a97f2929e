// The command table: one row per menu command, and the runner that performs
// the command shape for every row.
//
// The shape of a command:
//   1. refusals that come before the dialog (e.g. a colour command while no
//      colour buffer exists) show their message and end the command;
//   2. the modal dialog (template and procedure of the row); Cancel ends it;
//   3. the row's arguments are converted in order from their shared texts
//      and checked right after each conversion; the first invalid value ends
//      the command with a message naming its field (the values converted so
//      far stay in the operands); then the row's checks in order: each shows
//      its message (sizes, binary images) or, without one, ends the command
//      silently;
//   4. the history saves the buffers the row writes (shell/history.h),
//      hourglass, the row's call with matrices from the buffer tables (for a
//      colour row, the per-plane call for planes 0, 1, 2), the refresh of the
//      destination, arrow;
//   5. the results the call left in result_values, in a box or a result dialog,
//      and the row's report (a box with what the call found), if any.
// A row whose call is not built yet runs its dialog and its checks and then
// does nothing. Commands wired differently (several dialogs, confirmations,
// the store's commands) name a function of their own in `special`, which then
// does the whole command.
//
// What a command writes is declared by its row, so that Undo can take every
// command back: the refreshed destination (grey-level or colour) counts, and
// a row that writes anything else (float or integer buffers, or whatever a
// `special` function writes) names it in `writes`:
//   writing(special(360, fft_command), [] { return Writes{float_out(cmd_dst), float_out(cmd_third)}; })
// A `special` function shows the hourglass (shell/command_steps.h) once its
// operands are set and before it writes: that is when the history saves
// what `writes` names.
//
// To wire an operation, fill in `call` (or `per_plane`) of its row:
//   {.id = 313, .dialog = "Choice2", .proc = CHOICE2IMAGE,
//    .args = {bw_arg(first_text, &cmd_src), bw_arg(second_text, &cmd_dst)},
//    .call = [] { image_neg(bw_table[cmd_src], bw_table[cmd_dst], roi.r0, roi.c0, roi.r1, roi.c1); },
//    .refresh = refresh_grey(&cmd_dst)},
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "buffers/store.h"
#include "platform/win.h"

// How one dialog text becomes an operand.
enum class ArgKind : uint8_t {
    BwNumber,     // grey-level buffer, 0..bw_count-1
    ColorNumber,  // colour buffer, 0..color_count-1
    FloatNumber,  // float buffer, 0..float_count-1
    IntNumber,    // integer buffer, 0..int_count-1
    Integer,      // 16-bit integer, optionally within [lo, hi]
    Real,         // 32-bit real, optionally within [lo, hi]
};

struct CommandArg {
    ArgKind kind;
    const char* text;            // the shared text it is converted from
    int16_t* operand = nullptr;  // integer kinds
    float* real = nullptr;       // ArgKind::Real
    bool ranged = false;
    double lo = 0, hi = 0;
    const int16_t* hi_ref = nullptr;  // an upper bound read when converting (a setting of the run)
    // A float or integer destination: a number beyond the buffers there are
    // offers to make them (offer_buffers in buffers/store.h).
    bool made_on_demand = false;
    // What such buffers must be to serve the command with buffer `number`;
    // null: of the kind's size (the grey-level size while it has none).
    BufferNeed (*needs)(int16_t number) = nullptr;
};

CommandArg bw_arg(const char* text, int16_t* operand);
CommandArg color_arg(const char* text, int16_t* operand);
CommandArg float_arg(const char* text, int16_t* operand);
CommandArg int_arg(const char* text, int16_t* operand);
// Destinations the command writes: a buffer number beyond those there are
// is told with the offer to make them.
CommandArg float_dst_arg(const char* text, int16_t* operand, BufferNeed (*needs)(int16_t) = nullptr);
CommandArg int_dst_arg(const char* text, int16_t* operand, BufferNeed (*needs)(int16_t) = nullptr);
CommandArg integer_arg(const char* text, int16_t* operand);
CommandArg integer_arg(const char* text, int16_t* operand, int16_t lo, int16_t hi);
// A window width or height: 1 to the limit the run has (window_max_cols or
// window_max_rows).
CommandArg window_arg(const char* text, int16_t* operand, const int16_t* limit);
CommandArg real_arg(const char* text, float* value);
CommandArg real_arg(const char* text, float* value, double lo, double hi);

// Converts and checks one argument; false when the value is invalid: a text
// that is not a number, a buffer number outside the buffers that exist, a
// value outside its range. Then one message box names the field of the
// dialog just answered and what it takes ("Image Number: 45\nThere are
// grey-level buffers 0 to 13."), and the command ends with nothing changed.
// A batch run prints the box and goes on.
bool convert_arg(const CommandArg& arg);
// The message for an invalid value typed into `text`, as convert_arg shows it.
std::string invalid_value_message(const CommandArg& arg, const std::string& template_name);

struct CommandRefresh {
    int16_t kind = 0;                 // 902 grey-level, 1 colour, 0 none
    const int16_t* number = nullptr;  // the operand naming the destination
};
CommandRefresh refresh_grey(const int16_t* number);
CommandRefresh refresh_colour(const int16_t* number);

// A buffer a command writes: grey-level buffer `number`, the three planes of
// colour buffer `number`, float or integer buffer `number`.
struct WrittenBuffer {
    enum class Kind : uint8_t { Grey, Colour, Float, Int };
    Kind kind;
    int16_t number;
    bool operator==(const WrittenBuffer&) const = default;
};
using Writes = std::vector<WrittenBuffer>;
inline WrittenBuffer grey_out(int16_t number) {
    return {WrittenBuffer::Kind::Grey, number};
}
inline WrittenBuffer colour_out(int16_t number) {
    return {WrittenBuffer::Kind::Colour, number};
}
inline WrittenBuffer float_out(int16_t number) {
    return {WrittenBuffer::Kind::Float, number};
}
inline WrittenBuffer int_out(int16_t number) {
    return {WrittenBuffer::Kind::Int, number};
}

// A refusal: when `refused()` holds, `message` is shown in a box of type
// `box` and the command ends; a refusal without a message ends it silently.
struct CommandPrecheck {
    bool (*refused)() = nullptr;
    const char* message = nullptr;
    UINT box = MB_OK | MB_ICONINFORMATION;
    // Float or integer buffers the command writes: when set, the message
    // offers to make them, and the command goes on once they are there.
    BufferNeed (*needs)() = nullptr;
};

struct CommandRow {
    uint16_t id;
    const char* dialog = nullptr;  // template name; null: no dialog
    DLGPROC proc = nullptr;
    std::vector<CommandArg> args = {};
    void (*call)() = nullptr;            // the operation, with the operands set
    void (*per_plane)(int p) = nullptr;  // colour commands: the operation on plane p
    CommandRefresh refresh = {};
    CommandPrecheck precheck = {};             // checked before the dialog
    std::vector<CommandPrecheck> checks = {};  // checked in order after the arguments
    void (*special)(HWND main) = nullptr;      // a command wired by a function of its own
    // The buffers the command writes besides the refreshed destination, with
    // its operands set (see above); null: none.
    Writes (*writes)() = nullptr;
    // Results shown once the arrow is back: result_values[0..6] formatted
    // into a box (each value as a double, "%f"), or a result dialog.
    const char* result_box = nullptr;
    const char* result_dialog = nullptr;
    DLGPROC result_proc = nullptr;
    void (*report)(HWND main) = nullptr;  // after the refresh: shows what the call found
};

// Grey-level, file, help and store commands, in id order grouped by menu.
const std::vector<CommandRow>& command_table();
// Colour commands (shell/color_commands.cpp).
const std::vector<CommandRow>& color_command_table();

// The row of a command number in either table, or null.
const CommandRow* find_command_row(uint16_t id);
// Every buffer the row declares it writes, with the operands as they are
// now: the refreshed destination, then `writes`.
Writes declared_writes(const CommandRow& row);

// Performs the command shape for one row. Memory that runs out during the
// command (an allocation of the window layer, of an operation's work storage
// or of the FFT engine failing, or a std::bad_alloc escaping the command)
// ends it with "Not enough memory for this command", once, unless the
// command told the user itself; the program goes on.
void run_command(HWND main, const CommandRow& row);
// How many commands have ended for want of memory since the start.
long commands_out_of_memory();
// Tells the user that memory ran out ("Not enough memory for this command").
void tell_out_of_memory(HWND main);
// Tells why a command cannot do what it was asked (a file that cannot be
// opened or read, an invalid value, a refusal), in a box of type `box`, and
// counts it (note_command_failure, buffers/store.h).
void tell_failure(HWND main, const char* text, UINT box = MB_OK | MB_ICONEXCLAMATION);

// The end of a command that wrote grey-level buffer `number` (kind 902) or
// colour buffer `number` (kind 1): every window showing it repaints, and
// when none shows it one opens for it (unless "veltra.par" says
// "autodisplay=0"), so the result is seen at once.
void show_result(int16_t number, int16_t kind);

// Runs the grey-level, file, help or store command of that number, if any.
void dispatch_grey_command(HWND main, uint16_t id);
// Runs the colour command of that number, if any; every other number is ignored.
void dispatch_color_command(HWND main, uint16_t id);
