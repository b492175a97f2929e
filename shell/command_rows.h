// Row makers for the common command shapes, and the rows of each menu.
//
// Each menu's rows live in a file of their own (shell/<menu>_commands.cpp);
// the command table is their concatenation. A maker takes the call, null
// until the operation is wired.
#pragma once

#include <cstdint>
#include <vector>

#include "buffers/store.h"
#include "dialogs/params.h"
#include "shell/commands.h"

using Call = void (*)();

// Source and destination grey-level buffers (701, 703); refresh the destination.
inline CommandRow src_dst(uint16_t id, const char* dialog, DLGPROC proc, Call call = nullptr) {
    return {.id = id,
            .dialog = dialog,
            .proc = proc,
            .args = {bw_arg(first_text, &cmd_src), bw_arg(second_text, &cmd_dst)},
            .call = call,
            .refresh = refresh_grey(&cmd_dst)};
}

// Sources a and b (701, 703) and destination (705); refresh the destination.
inline CommandRow three_images(uint16_t id, Call call = nullptr) {
    return {
        .id = id,
        .dialog = "Choice3",
        .proc = CHOICE3IMAGE,
        .args = {bw_arg(first_text, &cmd_src), bw_arg(second_text, &cmd_dst), bw_arg(third_text, &cmd_third)},
        .call = call,
        .refresh = refresh_grey(&cmd_third)};
}

// Source, destination and a parameter from the third field.
inline CommandRow src_dst_param(uint16_t id, const char* dialog, CommandArg param, Call call = nullptr) {
    CommandRow row = src_dst(id, dialog, CHOICE3IMAGE, call);
    row.args.push_back(param);
    return row;
}

// Source, destination, the given parameters, then the window size (806
// width, 807 height).
inline CommandRow src_dst_params_window(uint16_t id, const char* dialog, DLGPROC proc,
                                        std::vector<CommandArg> params, Call call = nullptr) {
    CommandRow row = src_dst(id, dialog, proc, call);
    row.args.insert(row.args.end(), params.begin(), params.end());
    row.args.push_back(window_arg(x_text, &window_cols, &window_max_cols));
    row.args.push_back(window_arg(y_text, &window_rows, &window_max_rows));
    return row;
}

// Source, destination and the window size (806 width, 807 height).
inline CommandRow src_dst_window(uint16_t id, const char* dialog, Call call = nullptr) {
    return src_dst_params_window(id, dialog, CHOICE2IMWD, {}, call);
}

// One grey-level buffer from the first field; refresh it.
inline CommandRow one_image(uint16_t id, const char* dialog, Call call = nullptr, bool refresh = true) {
    return {.id = id,
            .dialog = dialog,
            .proc = CHOICE1IMAGE,
            .args = {bw_arg(first_text, &cmd_src)},
            .call = call,
            .refresh = refresh ? refresh_grey(&cmd_src) : CommandRefresh{}};
}

// One grey-level buffer (701) and parameters, for a measure: nothing is
// refreshed, the results are shown by the row (with_result_box,
// with_result_dialog).
inline CommandRow measure(uint16_t id, const char* dialog, DLGPROC proc, std::vector<CommandArg> params,
                          Call call) {
    CommandRow row = one_image(id, dialog, call, false);
    row.proc = proc;
    row.args.insert(row.args.end(), params.begin(), params.end());
    return row;
}

// The row, showing result_values in a box with `format` after its call.
inline CommandRow with_result_box(CommandRow row, const char* format) {
    row.result_box = format;
    return row;
}

// The row, showing a result dialog after its call.
inline CommandRow with_result_dialog(CommandRow row, const char* dialog, DLGPROC proc) {
    row.result_dialog = dialog;
    row.result_proc = proc;
    return row;
}

// A command whose wiring (operands, checks, call) comes with its operation;
// until then it runs the dialog whose fields fit it.
inline CommandRow dialog_only(uint16_t id, const char* dialog, DLGPROC proc) {
    return {.id = id, .dialog = dialog, .proc = proc};
}

// A command with no dialog of its own yet.
inline CommandRow pending(uint16_t id) {
    return {.id = id};
}

// The row, refused with a message when `refused` holds after its arguments
// (after the checks it has already).
inline CommandRow refusing(CommandRow row, bool (*refused)(), const char* message) {
    row.checks.push_back({refused, message});
    return row;
}

// The row, ending silently when `refused` holds after its arguments (before
// the checks it has already).
inline CommandRow ending_when(CommandRow row, bool (*refused)()) {
    row.checks.insert(row.checks.begin(), {refused, nullptr});
    return row;
}

// The row, showing what its call found once the destination is repainted.
inline CommandRow reporting(CommandRow row, void (*report)(HWND)) {
    row.report = report;
    return row;
}

inline CommandRow special(uint16_t id, void (*fn)(HWND), const char* dialog = nullptr,
                          DLGPROC proc = nullptr) {
    return {.id = id, .dialog = dialog, .proc = proc, .special = fn};
}

// The row, declaring what it writes besides its refreshed destination (see
// shell/commands.h): every `special` row that writes buffers, and every row
// that writes float or integer buffers.
inline CommandRow writing(CommandRow row, Writes (*writes)()) {
    row.writes = writes;
    return row;
}

std::vector<CommandRow> file_command_rows();
std::vector<CommandRow> basic_command_rows();
std::vector<CommandRow> processing_command_rows();
std::vector<CommandRow> analysis_command_rows();
std::vector<CommandRow> transform_command_rows();
std::vector<CommandRow> filter_command_rows();
std::vector<CommandRow> nonlinear_command_rows();
std::vector<CommandRow> edit_command_rows();
