// The command table of the File, Black and White and Help menus, and the
// runner shared with the colour table.
#include "shell/commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "shell/command_rows.h"
#include "shell/history.h"

#include "buffers/numbers.h"
#include "buffers/store.h"
#include "dialogs/params.h"
#include "display/buffer_window.h"
#include "ops/point/arith.h"
#include "ops/point/convert.h"
#include "platform/script.h"
#include "resources/resources.h"
#include "shell/mainwnd.h"
#include "shell/messages.h"

// Turns menu command rows into running commands. A row is plain data: its arguments point at
// shared dialog texts and at shared operand variables, so the dialog fills the texts, convert_arg
// writes the operands from them, and the checks, the call and the refresh then read those same
// operands. run_command brackets run_row with the history and the memory-failure accounting, so
// run_row can return early at any step. The order is fixed: operands before checks, history before
// the call, refresh after it.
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
CommandArg float_dst_arg(const char* text, int16_t* operand, BufferNeed (*needs)(int16_t)) {
    CommandArg a = float_arg(text, operand);
    a.made_on_demand = true;
    a.needs = needs;
    return a;
}
CommandArg int_dst_arg(const char* text, int16_t* operand, BufferNeed (*needs)(int16_t)) {
    CommandArg a = int_arg(text, operand);
    a.made_on_demand = true;
    a.needs = needs;
    return a;
}
CommandArg integer_arg(const char* text, int16_t* operand) {
    return {ArgKind::Integer, text, operand};
}
CommandArg integer_arg(const char* text, int16_t* operand, int16_t lo, int16_t hi) {
    // The bounds are kept as doubles because real arguments share the same fields; every 16-bit
    // value is exact in a double, so the comparisons lose nothing.
    return {ArgKind::Integer, text, operand, nullptr, true, static_cast<double>(lo), static_cast<double>(hi)};
}
CommandArg real_arg(const char* text, float* value) {
    return {ArgKind::Real, text, nullptr, value};
}
CommandArg real_arg(const char* text, float* value, double lo, double hi) {
    return {ArgKind::Real, text, nullptr, value, true, lo, hi};
}

CommandRefresh refresh_grey(const int16_t* number) {
    // Keeps the address, not the number: rows are built once, long before the user picks a
    // destination, and the number is read through the pointer when the command runs.
    return {kGreyKind, number};
}
CommandRefresh refresh_colour(const int16_t* number) {
    return {kColourKind, number};
}

CommandArg window_arg(const char* text, int16_t* operand, const int16_t* limit) {
    // The upper bound of 1 is overridden by hi_ref, which upper_bound reads at each conversion, so
    // a limit set after the table was built still applies. The variable behind `limit` must live
    // as long as the row.
    CommandArg a{ArgKind::Integer, text, operand, nullptr, true, 1, 1};
    a.hi_ref = limit;
    return a;
}

namespace {

// The fields a shared text is read from, in the templates that have them.
struct TextFields {
    // Matched by address, not by content, so this has to be the shared text array itself.
    const char* text;
    std::vector<int> ids;
};

const std::vector<TextFields>& text_fields() {
    // One id may serve several texts (806 is listed for x_text and for impulse_min_text). That
    // does no harm, since the lookup goes from the text to its ids and then searches only the one
    // template.
    static const std::vector<TextFields> all = {
        {first_text, {701}},
        {second_text, {703}},
        {third_text, {705}},
        {x_text, {806}},
        {y_text, {807}},
        {real_text, {808}},
        {extra_text1, {711, 910}},
        {extra_text2, {911}},
        {extra_text3, {809, 912}},
        {impulse_min_text, {806}},
        {impulse_max_text, {807}},
        {sam_bt_text, {913}},
        {sam_min_text, {914}},
        {sam_max_text, {915}},
        {tiff_order_text, {810}},
        {tiff_bits_text, {811}},
        {tiff_rows_text, {812}},
        {jpeg_quality_text, {705}},
        {bw_cols_text, {745, 102}},
        {bw_rows_text, {747, 103}},
    };
    return all;
}

// The label the template shows beside the field `text` is read from, without
// its access mark and with a colon; empty when the template has no such field.
std::string field_label(const char* text, const std::string& template_name) {
    const DialogResource* d = find_dialog_resource(veltra_resources(), template_name);
    if (d == nullptr) return {};
    for (const TextFields& f : text_fields()) {
        if (f.text != text) continue;
        // The ids are tried in the order listed, and the first one that has a label in this
        // template wins.
        for (int id : f.ids) {
            // Starts at 1 because the label is taken to be the static control directly before the
            // field in template order. A field with another kind of control before it is passed
            // over.
            for (size_t i = 1; i < d->controls.size(); ++i) {
                if (d->controls[i].id != id || d->controls[i - 1].kind != ControlKind::Static) continue;
                std::string label;
                for (char c : d->controls[i - 1].text)
                    if (c != '&') label += c;
                while (!label.empty() && label.back() == ' ') label.pop_back();
                // A label "&Image Number " becomes "Image Number:", and one that already ends in a
                // colon does not get a second.
                if (!label.empty() && label.back() != ':') label += ':';
                return label;
            }
        }
    }
    return {};
}

std::string buffers_there(const char* kind, int16_t count) {
    char text[80];
    // Numbers start at 0, so the highest one is count - 1: with 4 buffers the text reads "0 to 3".
    // A single buffer gets its own wording instead of "0 to 0".
    if (count <= 0)
        std::snprintf(text, sizeof text, "There are no %s buffers.", kind);
    else if (count == 1)
        std::snprintf(text, sizeof text, "There is only %s buffer 0.", kind);
    else
        std::snprintf(text, sizeof text, "There are %s buffers 0 to %d.", kind, count - 1);
    return text;
}

double upper_bound(const CommandArg& arg) {
    // A live limit takes precedence over the fixed `hi`. Both the check and the message go through
    // here, so the range the user is told is the range enforced.
    return arg.hi_ref != nullptr ? *arg.hi_ref : arg.hi;
}

// What the field takes.
std::string what_it_takes(const CommandArg& arg) {
    char text[80];
    switch (arg.kind) {
        case ArgKind::BwNumber:
            return buffers_there("grey-level", bw_count);
        case ArgKind::ColorNumber:
            return buffers_there("color", color_count);
        case ArgKind::FloatNumber:
            return buffers_there("float", float_count);
        case ArgKind::IntNumber:
            return buffers_there("integer", int_count);
        case ArgKind::Integer:
            if (!arg.ranged) return "It takes a whole number.";
            std::snprintf(text, sizeof text, "It takes a whole number from %d to %d.",
                          static_cast<int>(arg.lo), static_cast<int>(upper_bound(arg)));
            return text;
        case ArgKind::Real:
            if (!arg.ranged) return "It takes a number.";
            std::snprintf(text, sizeof text, "It takes a number from %g to %g.", arg.lo, upper_bound(arg));
            return text;
    }
    return {};
}

// The template of the dialog whose fields are being converted: the last one
// the program showed.
std::string answered_dialog() {
    const auto& shown = script::dialogs();
    return shown.empty() ? std::string() : shown.back().template_name;
}

// A float or integer destination beyond the buffers there are: the message
// offers to make buffers up to it, of the kind's size (the grey-level size
// while the kind has none).
bool offer_destinations(const CommandArg& arg, int16_t number) {
    // Anything but an integer buffer is treated as float, so only float and integer destinations
    // may be marked made_on_demand.
    const bool integer = arg.kind == ArgKind::IntNumber;
    int16_t rows = integer ? int_rows : float_rows;
    int16_t cols = integer ? int_cols : float_cols;
    if (rows <= 0 || cols <= 0) {
        rows = image_rows;
        cols = image_cols;
    }
    const std::string text = invalid_value_message(arg, answered_dialog());
    // Buffer `number` exists only once there are number + 1 of them: asking for buffer 5 needs 6.
    // The caller has already kept the number within 0 to kMaxBuffers - 1.
    const BufferNeed need = arg.needs != nullptr
                                ? arg.needs(number)
                                : BufferNeed{integer, static_cast<int16_t>(number + 1), rows, cols, false};
    // The answer becomes the result of convert_arg. The operand is already set by then, so an
    // accepted offer lets the command go on with the number typed.
    return offer_buffers(main_window, text.c_str(), MB_ICONEXCLAMATION, need);
}

// Always returns false, so that a conversion can show the message and fail in one return
// statement.
bool tell_invalid(const CommandArg& arg) {
    const std::string text = invalid_value_message(arg, answered_dialog());
    tell_failure(main_window, text.c_str());
    return false;
}

}  // namespace

void show_result(int16_t number, int16_t kind) {
    // Windows already open are repainted even when no new one may be opened.
    refresh_buffer_windows(number, kind);
    // A command that ran out of memory wrote nothing worth a new window.
    if (auto_display == 1 && main_window != nullptr && platform_untold_allocation_failures() == 0)
        show_buffer(main_window, number, kind);
}

std::string invalid_value_message(const CommandArg& arg, const std::string& template_name) {
    std::string typed = arg.text != nullptr ? arg.text : "";
    if (typed.find_first_not_of(" \t") == std::string::npos) typed = "(empty)";
    // Looks the field up with the original pointer; the copy in `typed` would match no entry, as
    // field_label compares addresses.
    const std::string label = field_label(arg.text, template_name);
    return (label.empty() ? typed : label + " " + typed) + "\n" + what_it_takes(arg);
}

bool convert_arg(const CommandArg& arg) {
    if (arg.kind == ArgKind::Real) {
        const float v = text_to_real(arg.text);
        // The operand is written before the check, so a refused value stays in it.
        if (arg.real != nullptr) *arg.real = v;
        // The finiteness test is needed besides the range: a NaN compares false with both bounds
        // and would pass as in range.
        if (!text_is_real(arg.text) || !std::isfinite(v) ||
            (arg.ranged && (v < arg.lo || v > upper_bound(arg))))
            return tell_invalid(arg);
        return true;
    }
    // The 32-bit value is read as well so that a number too large for the operand is noticed:
    // 65538 cut to 16 bits would be 2, a plausible buffer number.
    const int32_t wide = text_to_int32(arg.text);
    const int16_t v = text_to_int16(arg.text);
    if (arg.operand != nullptr) *arg.operand = v;
    if (!text_is_integer(arg.text) || wide < INT16_MIN || wide > INT16_MAX) return tell_invalid(arg);
    bool valid = true;
    switch (arg.kind) {
        case ArgKind::BwNumber:
            valid = bw_number_valid(v);
            break;
        case ArgKind::ColorNumber:
            valid = color_number_valid(v);
            break;
        case ArgKind::FloatNumber:
            valid = float_number_valid(v);
            break;
        case ArgKind::IntNumber:
            valid = int_number_valid(v);
            break;
        // Only whole numbers arrive here, since reals returned above. Without a range, every
        // 16-bit value is accepted.
        default:
            valid = !arg.ranged || (v >= arg.lo && v <= upper_bound(arg));
            break;
    }
    // Only a number that could exist leads to an offer; a negative one, or one from kMaxBuffers
    // up, gets the plain refusal below.
    if (!valid && arg.made_on_demand && v >= 0 && v < kMaxBuffers) return offer_destinations(arg, v);
    // The message is shown only when `valid` is false, because || stops at a true left side.
    return valid || tell_invalid(arg);
}

namespace {

long out_of_memory_count = 0;

void run_row(HWND main, const CommandRow& row) {
    // A special function replaces all the steps below, including the history save, which it
    // triggers itself through hourglass.
    if (row.special != nullptr) {
        row.special(main);
        return;
    }
    if (row.precheck.refused != nullptr && row.precheck.refused()) {
        tell_failure(main, row.precheck.message, row.precheck.box);
        return;
    }
    // Only a result of 1 goes on; Cancel and a dialog that could not be created both end the
    // command here.
    if (row.dialog != nullptr && DialogBox(app_instance, row.dialog, main, row.proc) != 1) return;
    for (const CommandArg& arg : row.args)
        if (!convert_arg(arg)) return;
    // Runs after all the conversions because the checks read the operands. Each check may rely on
    // the earlier ones having passed.
    for (const CommandPrecheck& check : row.checks) {
        if (!check.refused()) continue;
        if (check.needs == nullptr) {
            if (check.message != nullptr) tell_failure(main, check.message, check.box);
            return;
        }
        // A declined offer counts as a failure told (offer_buffers).
        if (!offer_buffers(main, check.message, check.box & ~0x000Fu, check.needs())) return;
        // Asked again after the buffers were made, since the condition may still hold, for
        // instance for a reason other than the missing buffers. The call must not run then.
        if (check.refused()) {
            note_command_failure(check.message != nullptr ? check.message : "");
            return;
        }
    }
    if (row.call == nullptr && row.per_plane == nullptr) return;  // operation not wired yet

    // Has to stand between the conversions and the call: the declared writes are worked out from
    // the operands, and the call overwrites the contents to be saved.
    history_save_declared();
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    if (row.call != nullptr) row.call();
    if (row.per_plane != nullptr)
        for (int p = 0; p < 3; ++p) row.per_plane(p);
    // A row without a refresh has a null number. The operand is read after the call, so a call
    // that changes it also changes which buffer is shown.
    if (row.refresh.number != nullptr) show_result(*row.refresh.number, row.refresh.kind);
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    if (row.result_box != nullptr) {
        char text[512];
        // The format may use up to seven floating-point conversions, filled from r[0] on. One with
        // two of them shows r[0] and r[1], and the unused arguments are ignored.
        const float* r = result_values;
        std::snprintf(text, sizeof text, row.result_box, double(r[0]), double(r[1]), double(r[2]),
                      double(r[3]), double(r[4]), double(r[5]), double(r[6]));
        MessageBox(main, text, kAppTitle, MB_OK | MB_ICONINFORMATION);
    }
    if (row.result_dialog != nullptr) DialogBox(app_instance, row.result_dialog, main, row.result_proc);
    if (row.report != nullptr) row.report(main);
}

}  // namespace

void tell_out_of_memory(HWND main) {
    // Marks the failures as told first, so that run_command finds none left at its end and does
    // not show a second box when a command has already called this.
    platform_allocation_failures_told();
    ++out_of_memory_count;
    // An exception leaves run_row before its own arrow line, so the wait cursor is put back here.
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    tell_failure(main, kMsgNoMemory);
}

void tell_failure(HWND main, const char* text, UINT box) {
    note_command_failure(text);
    MessageBox(main, text, kAppTitle, box);
}

void run_command(HWND main, const CommandRow& row) {
    // Clears failures left over from before, so that this command is not blamed for them.
    platform_allocation_failures_told();
    history_command_begin(row);
    try {
        run_row(main, row);
    } catch (const std::bad_alloc&) {
        // Turns the exception into a counted failure, so both ways of running out of memory meet
        // in the single test at the end.
        platform_allocation_failed(MemoryUse::Any);
    }
    // What the command got to write before memory ran out can be undone too.
    history_command_end();
    if (platform_untold_allocation_failures() > 0) tell_out_of_memory(main);
}

long commands_out_of_memory() {
    return out_of_memory_count;
}

namespace {

std::vector<CommandRow> make_command_table() {
    std::vector<CommandRow> table;
    for (auto rows :
         {file_command_rows, edit_command_rows, basic_command_rows, processing_command_rows,
          analysis_command_rows, transform_command_rows, filter_command_rows, nonlinear_command_rows}) {
        // Held in a named vector so that both move iterators below refer to the same rows; two
        // separate calls would give two unrelated vectors.
        std::vector<CommandRow> part = rows();
        table.insert(table.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }
    // Each menu's file lists its rows in menu order; the table itself is kept
    // in command-number order.
    std::sort(table.begin(), table.end(),
              [](const CommandRow& a, const CommandRow& b) { return a.id < b.id; });
    // The sort does not preserve the order of equal ids, so an id used by two rows would leave it
    // open which one a search finds first.
    return table;
}

}  // namespace

const std::vector<CommandRow>& command_table() {
    // Built on the first call and never changed afterwards, so references and row pointers into it
    // stay valid.
    static const std::vector<CommandRow> table = make_command_table();
    return table;
}

// The numbers are those in the operands at the moment of the call, so before the conversions it
// would name the buffers of an earlier command. A buffer both refreshed and listed in `writes`
// appears twice.
Writes declared_writes(const CommandRow& row) {
    Writes out;
    if (row.refresh.number != nullptr) {
        const int16_t n = *row.refresh.number;
        if (row.refresh.kind == kGreyKind) out.push_back(grey_out(n));
        if (row.refresh.kind == kColourKind) out.push_back(colour_out(n));
    }
    if (row.writes != nullptr)
        for (const WrittenBuffer& w : row.writes()) out.push_back(w);
    return out;
}

const CommandRow* find_command_row(uint16_t id) {
    // The colour table is searched first, so its row wins if an id is in both.
    for (const auto* table : {&color_command_table(), &command_table()})
        for (const CommandRow& row : *table)
            if (row.id == id) return &row;
    return nullptr;
}

void dispatch_grey_command(HWND main, uint16_t id) {
    for (const CommandRow& row : command_table()) {
        // Stops at the first match, so at most one row runs; an id not in the table does nothing.
        if (row.id == id) {
            run_command(main, row);
            return;
        }
    }
}
