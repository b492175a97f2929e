// The command table of the File, Black and White and Help menus, and the
// runner shared with the colour table.
#include "shell/commands.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "shell/command_rows.h"

#include "buffers/numbers.h"
#include "buffers/store.h"
#include "dialogs/params.h"
#include "display/buffer_window.h"
#include "ops/point/arith.h"
#include "ops/point/convert.h"
#include "shell/mainwnd.h"
#include "shell/messages.h"

CommandArg bw_arg(const char* text, int16_t* operand) {
    return {ArgKind::BwNumber, text, operand};
}
CommandArg color_arg(const char* text, int16_t* operand) {
    return {ArgKind::ColorNumber, text, operand};
}
CommandArg float_arg(const char* text, int16_t* operand) {
    return {ArgKind::FloatNumber, text, operand};
}
CommandArg int_arg(const char* text, int16_t* operand) {
    return {ArgKind::IntNumber, text, operand};
}
CommandArg integer_arg(const char* text, int16_t* operand) {
    return {ArgKind::Integer, text, operand};
}
CommandArg integer_arg(const char* text, int16_t* operand, int16_t lo, int16_t hi) {
    return {ArgKind::Integer, text, operand, nullptr, true, static_cast<double>(lo), static_cast<double>(hi)};
}
CommandArg real_arg(const char* text, float* value) {
    return {ArgKind::Real, text, nullptr, value};
}
CommandArg real_arg(const char* text, float* value, double lo, double hi) {
    return {ArgKind::Real, text, nullptr, value, true, lo, hi};
}

CommandRefresh refresh_grey(const int16_t* number) {
    return {kGreyKind, number};
}
CommandRefresh refresh_colour(const int16_t* number) {
    return {kColourKind, number};
}

bool convert_arg(const CommandArg& arg) {
    if (arg.kind == ArgKind::Real) {
        const float v = text_to_real(arg.text);
        if (arg.real != nullptr) *arg.real = v;
        return !arg.ranged || (v >= arg.lo && v <= arg.hi);
    }
    const int16_t v = text_to_int16(arg.text);
    if (arg.operand != nullptr) *arg.operand = v;
    switch (arg.kind) {
        case ArgKind::BwNumber:
            return bw_number_valid(v);
        case ArgKind::ColorNumber:
            return color_number_valid(v);
        case ArgKind::FloatNumber:
            return float_number_valid(v);
        case ArgKind::IntNumber:
            return int_number_valid(v);
        default:
            return !arg.ranged || (v >= arg.lo && v <= arg.hi);
    }
}

namespace {

long out_of_memory_count = 0;

void run_row(HWND main, const CommandRow& row) {
    if (row.special != nullptr) {
        row.special(main);
        return;
    }
    if (row.precheck.refused != nullptr && row.precheck.refused()) {
        MessageBox(main, row.precheck.message, kAppTitle, row.precheck.box);
        return;
    }
    if (row.dialog != nullptr && DialogBox(app_instance, row.dialog, main, row.proc) != 1) return;
    for (const CommandArg& arg : row.args)
        if (!convert_arg(arg)) return;
    for (const CommandPrecheck& check : row.checks) {
        if (check.refused()) {
            MessageBox(main, check.message, kAppTitle, check.box);
            return;
        }
    }
    if (row.call == nullptr && row.per_plane == nullptr) return;  // operation not wired yet

    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    if (row.call != nullptr) row.call();
    if (row.per_plane != nullptr)
        for (int p = 0; p < 3; ++p) row.per_plane(p);
    if (row.refresh.number != nullptr) refresh_buffer_windows(*row.refresh.number, row.refresh.kind);
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    if (row.result_box != nullptr) {
        char text[512];
        const float* r = result_values;
        std::snprintf(text, sizeof text, row.result_box, double(r[0]), double(r[1]), double(r[2]),
                      double(r[3]), double(r[4]), double(r[5]), double(r[6]));
        MessageBox(main, text, kAppTitle, MB_OK | MB_ICONINFORMATION);
    }
    if (row.result_dialog != nullptr) DialogBox(app_instance, row.result_dialog, main, row.result_proc);
}

}  // namespace

void tell_out_of_memory(HWND main) {
    platform_allocation_failures_told();
    ++out_of_memory_count;
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    MessageBox(main, kMsgNoMemory, kAppTitle, MB_OK | MB_ICONEXCLAMATION);
}

void run_command(HWND main, const CommandRow& row) {
    platform_allocation_failures_told();
    try {
        run_row(main, row);
    } catch (const std::bad_alloc&) {
        platform_allocation_failed(MemoryUse::Any);
    }
    if (platform_untold_allocation_failures() > 0) tell_out_of_memory(main);
}

long commands_out_of_memory() {
    return out_of_memory_count;
}

namespace {

std::vector<CommandRow> make_command_table() {
    std::vector<CommandRow> table;
    for (auto rows : {file_command_rows, basic_command_rows, processing_command_rows, analysis_command_rows,
                      transform_command_rows, filter_command_rows, nonlinear_command_rows}) {
        std::vector<CommandRow> part = rows();
        table.insert(table.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }
    // Each menu's file lists its rows in menu order; the table itself is kept
    // in command-number order.
    std::sort(table.begin(), table.end(),
              [](const CommandRow& a, const CommandRow& b) { return a.id < b.id; });
    return table;
}

}  // namespace

const std::vector<CommandRow>& command_table() {
    static const std::vector<CommandRow> table = make_command_table();
    return table;
}

const CommandRow* find_command_row(uint16_t id) {
    for (const auto* table : {&color_command_table(), &command_table()})
        for (const CommandRow& row : *table)
            if (row.id == id) return &row;
    return nullptr;
}

void dispatch_grey_command(HWND main, uint16_t id) {
    for (const CommandRow& row : command_table()) {
        if (row.id == id) {
            run_command(main, row);
            return;
        }
    }
}
