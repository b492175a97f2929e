// Macros: the recorder (observer of the window layer writing one line per
// user action), the line reader and the runner (each line turned into
// scripted input: menu choices, queued dialog and message answers, mouse
// input), and the batch and replay entries of the program.
#include "shell/macro.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <sstream>
#include <vector>

#include "buffers/store.h"
#include "dialogs/file_dialogs.h"
#include "dialogs/params.h"
#include "display/buffer_window.h"
#include "display/results.h"
#include "platform/script.h"
#include "resources/resources.h"
#include "shell/commands.h"
#include "shell/history.h"
#include "shell/save_file.h"
#include "shell/startup.h"

namespace {

constexpr UINT kRecordItem = 940;
constexpr UINT kStopItem = 941;
constexpr uint16_t kGreyDisplay = 332;
constexpr uint16_t kColourDisplay = 461;
constexpr uint16_t kColourPreview = 463;
constexpr int kUnansweredBoxes = 64;  // more than one action raises
constexpr int kMaxNestedRuns = 8;

// ---- Texts ------------------------------------------------------------------

bool needs_quotes(const std::string& s) {
    if (s.empty()) return true;
    for (char c : s)
        if (c == ' ' || c == '\t' || c == '"' || c == '#' || c == '\\' || c == '\n' || c == '\r') return true;
    return false;
}

// A text in double quotes; line breaks become \n so the text stays on one line.
// A text of the macro echoed in an error, cut after 200 characters so that
// a huge line does not flood the output.
std::string echo(const std::string& text) {
    constexpr size_t kEchoLimit = 200;
    return text.size() <= kEchoLimit ? text : text.substr(0, kEchoLimit) + "...";
}

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string field_text(const std::string& s) {
    return needs_quotes(s) ? quoted(s) : s;
}

// A window as a macro names it: its quoted title (without the zoom a buffer
// window's title shows), with "@slot" when another window has the same.
std::string macro_window_name(HWND w) {
    const std::string title = script::window_base_title(w);
    const std::string name = script::window_name(w);
    std::string out = quoted(title);
    if (name.size() > title.size()) out += name.substr(title.size());
    return out;
}

// Click and drag lines give image pixels of a buffer window, whatever its
// zoom or scroll position; of any other window, client pixels.
bool buffer_window(HWND w) {
    return script::window_class(w) == "child";
}
LPARAM image_pixel(int x, int y) {
    return MAKELPARAM(x, y);
}
void replay_click(HWND w, int x, int y) {
    if (!buffer_window(w)) {
        script::click(w, x, y);
        return;
    }
    SendMessage(w, kImageMouseMessage, WM_LBUTTONDOWN, image_pixel(x, y));
    SendMessage(w, kImageMouseMessage, WM_LBUTTONUP, image_pixel(x, y));
}
void replay_drag(HWND w, int x0, int y0, int x1, int y1) {
    if (!buffer_window(w)) {
        script::right_drag(w, x0, y0, x1, y1);
        return;
    }
    SendMessage(w, kImageMouseMessage, WM_RBUTTONDOWN, image_pixel(x0, y0));
    SendMessage(w, kImageMouseMessage, WM_MOUSEMOVE, image_pixel(x1, y1));
    SendMessage(w, kImageMouseMessage, WM_RBUTTONUP, image_pixel(x1, y1));
}
// The same as steps of an open dialog; a name no window has yet is taken
// for a buffer window's.
void click_steps(script::DialogAnswer& a, const std::string& name, bool click, const std::vector<int>& v) {
    HWND w = script::resolve_window(name);
    if (w != nullptr && !buffer_window(w)) {
        if (click) {
            a.click(name, v[0], v[1]);
        } else {
            a.mouse(name, WM_RBUTTONDOWN, v[0], v[1]);
            a.mouse(name, WM_MOUSEMOVE, v[2], v[3]);
            a.mouse(name, WM_RBUTTONUP, v[2], v[3]);
        }
        return;
    }
    if (click) {
        a.send(name, kImageMouseMessage, WM_LBUTTONDOWN, image_pixel(v[0], v[1]));
        a.send(name, kImageMouseMessage, WM_LBUTTONUP, image_pixel(v[0], v[1]));
    } else {
        a.send(name, kImageMouseMessage, WM_RBUTTONDOWN, image_pixel(v[0], v[1]));
        a.send(name, kImageMouseMessage, WM_MOUSEMOVE, image_pixel(v[2], v[3]));
        a.send(name, kImageMouseMessage, WM_RBUTTONUP, image_pixel(v[2], v[3]));
    }
}

// The item text of a menu command in the program's menu, or null.
const std::string* menu_item_text(UINT id) {
    return id <= 0xFFFF ? veltra_menu_text(static_cast<uint16_t>(id)) : nullptr;
}

std::string without_ampersands(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != '&') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// ---- Line reader ------------------------------------------------------------

struct MacroLine {
    int number = 0;
    std::vector<std::string> tokens;  // quotes removed, escapes resolved
    std::string error;                // why the line cannot be read
};

// Splits a line into blank-separated fields. Quotes may cover part of a
// field ("BW Buffer # 0"@3, 601="a b"); "#" outside quotes ends the line.
MacroLine read_line(int number, const std::string& text) {
    MacroLine line;
    line.number = number;
    std::string cur;
    bool in_field = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            in_field = true;
            ++i;
            bool closed = false;
            for (; i < text.size(); ++i) {
                c = text[i];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && i + 1 < text.size()) {
                    char e = text[++i];
                    cur += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
                } else {
                    cur += c;
                }
            }
            if (!closed) {
                line.error = "malformed line: a quote is not closed";
                return line;
            }
        } else if (c == '#') {
            break;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            if (in_field) line.tokens.push_back(cur);
            cur.clear();
            in_field = false;
        } else {
            cur += c;
            in_field = true;
        }
    }
    if (in_field) line.tokens.push_back(cur);
    return line;
}

// ---- Variables -----------------------------------------------------------------

constexpr const char* kVariableNames[] = {"in", "name", "dir", "out", "n"};

std::vector<std::pair<std::string, std::string>> variables = {{"out", "."}};

// Replaces every "${NAME}" of a field by its value ("$${" is a plain "${");
// false with `error` set when a variable is unknown or has no value.
bool substitute(std::string& field, std::string* error) {
    if (field.find('$') == std::string::npos) return true;
    std::string out;
    for (size_t i = 0; i < field.size();) {
        if (field.compare(i, 3, "$${") == 0) {
            out += "${";
            i += 3;
            continue;
        }
        if (field.compare(i, 2, "${") != 0) {
            out += field[i++];
            continue;
        }
        const size_t close = field.find('}', i + 2);
        if (close == std::string::npos) {
            *error = "malformed line: \"" + echo(field.substr(i)) + "\" has no closing \"}\"";
            return false;
        }
        const std::string name = field.substr(i + 2, close - i - 2);
        const auto value =
            std::find_if(variables.begin(), variables.end(), [&](const auto& v) { return v.first == name; });
        if (value == variables.end()) {
            const bool known = std::find(std::begin(kVariableNames), std::end(kVariableNames), name) !=
                               std::end(kVariableNames);
            *error =
                known ? "${" + name + "} has no value: it is set for each file of a run over files (--each)"
                      : "unknown variable ${" + echo(name) +
                            "}: the variables are ${in}, ${name}, ${dir}, ${out} and ${n}";
            return false;
        }
        out += value->second;
        i = close + 1;
    }
    field = std::move(out);
    return true;
}

std::vector<MacroLine> read_lines(const std::string& text) {
    std::vector<MacroLine> out;
    // A byte order mark, as some editors write it, is no part of the first line.
    const bool bom = text.rfind("\xEF\xBB\xBF", 0) == 0;
    std::istringstream in(bom ? text.substr(3) : text);
    std::string s;
    int number = 0;
    while (std::getline(in, s)) {
        MacroLine line = read_line(++number, s);
        // The fields are complete before variables are replaced, so a value
        // with blanks, quotes or "#" is one field as it stands.
        for (std::string& t : line.tokens)
            if (line.error.empty()) substitute(t, &line.error);
        if (!line.tokens.empty() || !line.error.empty()) out.push_back(std::move(line));
    }
    return out;
}

bool parse_int(const std::string& s, int* out) {
    if (s.empty()) return false;
    const char* b = s.data();
    const char* e = b + s.size();
    if (*b == '+') ++b;
    auto [p, ec] = std::from_chars(b, e, *out);
    return ec == std::errc() && p == e;
}

// ---- Dialog steps -------------------------------------------------------------

bool is_step_token(const std::string& t) {
    if (t == "ok" || t == "cancel" || t == "end" || t == "...") return true;
    for (const char* prefix : {"press:", "select:", "double:", "check:", "message:"})
        if (t.rfind(prefix, 0) == 0) return true;
    size_t eq = t.find('=');
    int id = 0;
    return eq != std::string::npos && parse_int(t.substr(0, eq), &id);
}

// "ID=TEXT" after a prefix: the control and the text.
bool split_field(const std::string& t, size_t from, int* id, std::string* text) {
    size_t eq = t.find('=', from);
    if (eq == std::string::npos) return false;
    if (!parse_int(t.substr(from, eq - from), id)) return false;
    *text = t.substr(eq + 1);
    return true;
}

bool parse_answer(const std::string& t, int* answer) {
    if (t == "ok")
        *answer = IDOK;
    else if (t == "cancel")
        *answer = IDCANCEL;
    else if (t == "yes")
        *answer = IDYES;
    else if (t == "no")
        *answer = IDNO;
    else
        return false;
    return true;
}

// How a macro writes the answer a box was given.
const char* answer_word(int answer) {
    switch (answer) {
        case IDCANCEL:
            return "cancel";
        case IDYES:
            return "yes";
        case IDNO:
            return "no";
        default:
            return "ok";
    }
}

// The answer being built for one dialog line and its continuation lines;
// `lines` has the macro line of every step.
struct PendingDialog {
    int line = 0;
    script::DialogAnswer answer;
    std::vector<int> lines;

    void add(script::Step step, int at_line) {
        answer.steps.push_back(std::move(step));
        lines.push_back(at_line);
    }
};

// Adds the step fields of a line; false with `error` set when one cannot be
// read. `open` tells whether the dialog stays open after this line.
bool add_step_tokens(PendingDialog& d, const MacroLine& line, size_t first, bool* open, std::string* error) {
    using K = script::Step::Kind;
    *open = true;
    for (size_t i = first; i < line.tokens.size(); ++i) {
        const std::string& t = line.tokens[i];
        script::Step st;
        int id = 0;
        std::string text;
        bool closing = false;
        bool last = i + 1 == line.tokens.size();
        if (t == "...") {
            if (!last) {
                *error = "malformed line: \"...\" must end the line";
                return false;
            }
            *open = true;
            return true;
        } else if (t == "ok" || t == "cancel") {
            st.kind = K::Press;
            st.id = t == "ok" ? IDOK : IDCANCEL;
            closing = true;
        } else if (t == "end") {
            if (!last) {
                *error = "malformed line: \"end\" must end the line";
                return false;
            }
            *open = false;
            return true;
        } else if (t.rfind("press:", 0) == 0) {
            if (!parse_int(t.substr(6), &id)) {
                *error = "malformed line: \"" + echo(t) + "\" needs a button number";
                return false;
            }
            st.kind = K::Press;
            st.id = id;
            closing = true;
        } else if (t.rfind("select:", 0) == 0 || t.rfind("double:", 0) == 0) {
            if (!split_field(t, 7, &id, &text)) {
                *error = "malformed line: \"" + echo(t) + "\" needs a list box number and an entry";
                return false;
            }
            st.kind = t[0] == 's' ? K::SelectText : K::DoubleClick;
            st.id = id;
            st.index = -1;
            st.text = text;
            closing = st.kind == K::DoubleClick;
        } else if (t.rfind("check:", 0) == 0) {
            if (!split_field(t, 6, &id, &text) || (text != "0" && text != "1")) {
                *error = "malformed line: \"" + echo(t) + "\" needs a check box number and 0 or 1";
                return false;
            }
            st.kind = K::Check;
            st.id = id;
            st.index = text == "1" ? 1 : 0;
        } else if (t.rfind("message:", 0) == 0) {
            int answer = 0;
            if (!parse_answer(t.substr(8), &answer)) {
                *error = "malformed line: \"" + echo(t) + "\": a message is answered ok, cancel, yes or no";
                return false;
            }
            st.kind = K::Message;
            st.index = answer;
        } else if (split_field(t, 0, &id, &text)) {
            st.kind = K::Type;
            st.id = id;
            st.text = text;
        } else {
            *error = "malformed line: \"" + echo(t) + "\" is no dialog step";
            return false;
        }
        d.add(std::move(st), line.number);
        if (last) *open = !closing;
    }
    return true;
}

// ---- Runner -------------------------------------------------------------------

struct OpenDialog {
    int line;                // its dialog line, or the action's line when nothing was queued
    std::vector<int> lines;  // the line of each queued step
    int cursor = -1;         // the step being carried out
};

struct RunState {
    std::string name;
    MacroOutput output = MacroOutput::Quiet;
    int action_line = 0;
    std::deque<PendingDialog> queued;  // dialog answers not yet taken
    std::vector<OpenDialog> open;      // dialogs running, innermost last
    int error_line = 0;
    std::string error;
    std::string error_file;  // set when the failing line is in a macro this one ran
    int last_dialog_result = 0;
    RunState* outer = nullptr;
};

RunState* run = nullptr;

// ---- Recorder state -------------------------------------------------------------

// A dialog being recorded. Its steps gather into one line; a click or drag
// inside it goes on a line of its own at once, after the steps before it.
struct RecordedDialog {
    std::string name;
    struct Item {
        std::string text;
        bool closing = false;  // a button or double click
    };
    std::vector<Item> items;            // steps not yet written
    bool written = false;               // its first line is in the file
    std::map<int, std::string> fields;  // the text last recorded for each edit field
};

FILE* record_file = nullptr;
std::vector<RecordedDialog> record_dialogs;
bool roi_pending = false;
Roi roi_before{};
bool dialog_drag = false;
std::string dialog_drag_window;

void install_observer();

void write_record_line(const std::string& line) {
    if (!record_file) return;
    std::fputs(line.c_str(), record_file);
    std::fputc('\n', record_file);
    std::fflush(record_file);  // nothing is lost if the program dies
}

bool roi_whole() {
    return roi.r0 == 0 && roi.c0 == 0 && roi.r1 == image_rows && roi.c1 == image_cols;
}

// A right drag sets the region when the button comes up, after the layer
// told us of it; the region is written with the next action instead.
void flush_roi() {
    if (!roi_pending) return;
    roi_pending = false;
    if (roi.r0 == roi_before.r0 && roi.c0 == roi_before.c0 && roi.r1 == roi_before.r1 &&
        roi.c1 == roi_before.c1)
        return;
    if (roi_whole()) {
        write_record_line("roi all");
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "roi %d %d %d %d", roi.r0, roi.c0, roi.r1, roi.c1);
    write_record_line(text);
}

// While "&Record..." asks for the next file, the running recording takes nothing in.
bool record_paused = false;

bool recording_now() {
    return record_file != nullptr && run == nullptr && !record_paused;
}

// Writes the steps gathered since the dialog's last line: its first line
// ("dialog NAME ..."), or a line of steps below it. `open`: the dialog stays
// open (a click or drag line follows); otherwise it has ended.
void write_steps(RecordedDialog& d, bool open) {
    std::string line = d.written ? std::string() : "dialog " + field_text(d.name);
    bool last_closing = false;
    for (const RecordedDialog::Item& item : d.items) {
        if (!line.empty()) line += ' ';
        line += item.text;
        last_closing = item.closing;
    }
    d.items.clear();
    if (open) {
        if (line.empty()) return;  // nothing since the line above
        if (last_closing) line += " ...";
    } else if (!last_closing) {
        line += line.empty() ? "end" : " end";
    }
    write_record_line(line);
    d.written = true;
}

// A click or drag inside the open dialog, on its own line.
void write_dialog_line(const std::string& text) {
    write_steps(record_dialogs.back(), true);
    write_record_line("  " + text);
}

// The text of entry `index` of list box `id` in the dialog now open.
std::string list_entry(int id, int index) {
    char text[256] = "";
    HWND d = GetActiveWindow();
    if (d && SendDlgItemMessage(d, id, LB_GETTEXT, static_cast<WPARAM>(index),
                                reinterpret_cast<LPARAM>(text)) == LB_ERR)
        text[0] = 0;
    return text;
}

// Before a button (but Cancel) or a double click: the text of every edit field that the
// steps so far do not give, so that a replay sees what the user saw, texts
// the dialog proposed from earlier dialogs included.
void record_field_texts(RecordedDialog& d) {
    HWND dialog = GetActiveWindow();
    const DialogResource* tmpl = find_dialog_resource(veltra_resources(), d.name);
    if (dialog == nullptr || tmpl == nullptr) return;
    for (const ControlResource& c : tmpl->controls) {
        if (c.kind != ControlKind::Edit) continue;
        char text[256] = "";
        GetDlgItemText(dialog, c.id, text, sizeof text);
        const auto known = d.fields.find(c.id);
        if (known != d.fields.end() && known->second == text) continue;
        d.fields[c.id] = text;
        d.items.push_back({std::to_string(c.id) + "=" + field_text(text), false});
    }
}

void record_step(const script::Step& st) {
    using K = script::Step::Kind;
    if (record_dialogs.empty()) return;
    RecordedDialog& d = record_dialogs.back();
    RecordedDialog::Item item;
    const std::string id = std::to_string(st.id);
    switch (st.kind) {
        case K::Type:
            item.text = id + "=" + field_text(st.text);
            d.fields[st.id] = st.text;
            break;
        case K::Select:
            item.text = "select:" + id + "=" + field_text(list_entry(st.id, st.index));
            break;
        case K::SelectText:
            item.text = "select:" + id + "=" + field_text(st.text);
            break;
        case K::DoubleClick:
            item.text =
                "double:" + id + "=" + field_text(st.index >= 0 ? list_entry(st.id, st.index) : st.text);
            item.closing = true;
            record_field_texts(d);
            break;
        case K::Press:
            item.text = st.id == IDOK ? "ok" : st.id == IDCANCEL ? "cancel" : "press:" + id;
            item.closing = true;
            if (st.id != IDCANCEL) record_field_texts(d);  // Cancel reads no field
            break;
        case K::Check:
            item.text = "check:" + id + "=" + (st.index > 0 ? "1" : "0");
            break;
        case K::Mouse:
        case K::Message:
        case K::Send:
            return;  // reported again as mouse input and as the box itself
    }
    d.items.push_back(std::move(item));
}

void record_mouse(HWND w, UINT message, int x, int y) {
    const std::string cls = script::window_class(w);
    if (cls == "menu" && message == WM_RBUTTONDOWN && record_dialogs.empty()) {
        flush_roi();
        write_record_line("roi all");
        return;
    }
    if (cls != "child") return;
    const std::string name = macro_window_name(w);
    // Image pixels: the line replays at any zoom.
    const POINT at = buffer_window_image_point(w, x, y);
    if (!record_dialogs.empty()) {
        POINT from{}, to{};
        if (message == WM_LBUTTONDOWN) {
            write_dialog_line("click " + name + " " + std::to_string(at.x) + " " + std::to_string(at.y));
        } else if (message == WM_RBUTTONDOWN) {
            dialog_drag = true;
            dialog_drag_window = name;
        } else if (message == WM_RBUTTONUP && dialog_drag && buffer_window_drag_corners(w, &from, &to)) {
            // The corners of the region it sets, as it sets it at this zoom.
            dialog_drag = false;
            write_dialog_line("drag " + dialog_drag_window + " " + std::to_string(from.x) + " " +
                              std::to_string(from.y) + " " + std::to_string(to.x) + " " + std::to_string(to.y));
        }
        return;
    }
    if (message == WM_LBUTTONDOWN) {
        flush_roi();
        write_record_line("click " + name + " " + std::to_string(at.x) + " " + std::to_string(at.y));
    } else if (message == WM_RBUTTONDOWN) {
        flush_roi();
        roi_before = roi;
        roi_pending = true;
    }
}

void record_message(const script::ShownMessage& box) {
    const char* answer = answer_word(box.answer);
    if (!record_dialogs.empty()) {
        RecordedDialog& d = record_dialogs.back();
        if (d.written && d.items.empty()) {
            // The box came from the click or drag line just written: a
            // message line below it answers it.
            write_record_line(std::string("  message ") + answer);
            return;
        }
        // The box came from the step just taken (or from the dialog opening):
        // its answer goes before it.
        RecordedDialog::Item item;
        item.text = std::string("message:") + answer;
        const size_t at = d.items.empty() ? 0 : d.items.size() - 1;
        d.items.insert(d.items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
        return;
    }
    flush_roi();
    write_record_line(std::string("message ") + answer);
}

// ---- Runner's view of the layer ---------------------------------------------------

void run_error(int line, const std::string& reason) {
    if (!run || !run->error.empty()) return;
    run->error_line = line;
    run->error = reason;
}

void on_script_error(const std::string& text) {
    if (!run) return;
    int line = run->action_line;
    if (!run->open.empty()) {
        const OpenDialog& d = run->open.back();
        line = d.line;
        if (d.cursor >= 0 && d.cursor < static_cast<int>(d.lines.size()))
            line = d.lines[static_cast<size_t>(d.cursor)];
        if (text.find("still open") != std::string::npos && !d.lines.empty()) line = d.lines.back();
        if (text.rfind("missing answer", 0) == 0) line = run->action_line;
    }
    run_error(line, text);
}

MacroSinks sinks;
bool stop_at_failures = false;

void print_line(const std::string& line) {
    if (sinks.out) {
        sinks.out(line);
        return;
    }
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void print_error(const std::string& line) {
    if (sinks.err) {
        sinks.err(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

// The line of the macro the batch run started with that is being carried
// out: the outermost run's action.
int top_action_line() {
    const RunState* r = run;
    while (r != nullptr && r->outer != nullptr) r = r->outer;
    return r != nullptr ? r->action_line : 0;
}

void add_row(const std::string& title, const std::string& label, const std::string& value) {
    if (sinks.row) sinks.row(MacroResultRow{top_action_line(), title, label, value});
}

void print_box(const script::ShownMessage& box) {
    print_line("message " + quoted(box.title) + " " + quoted(box.text) + " " + answer_word(box.answer));
    add_row(box.title, "", box.text);
}

void print_result_dialog(const std::string& name) {
    const std::vector<ResultLine> report = last_result_report();
    if (report.empty()) return;
    const DialogResource* tmpl = find_dialog_resource(veltra_resources(), name);
    const std::string title = tmpl ? tmpl->caption : name;
    std::string line = "result ";
    line += quoted(title);
    for (const ResultLine& r : report) {
        line += ' ';
        line += quoted(r.label);
        line += ' ';
        line += field_text(r.text);
    }
    print_line(line);
    for (const ResultLine& r : report) add_row(title, r.label, r.text);
}

// ---- The observer -------------------------------------------------------------------

void on_user_closed(HWND w);

void on_menu(HWND w, UINT id) {
    if (!recording_now()) return;
    if (id >= SC_SIZE) {
        // A window's system menu: its Close is the user closing the window.
        if (id == SC_CLOSE) on_user_closed(w);
        return;
    }
    flush_roi();
    if (id == kRecordItem || id == kStopItem || !record_dialogs.empty()) return;
    std::string line = "menu " + std::to_string(id);
    if (const std::string* text = menu_item_text(id)) line += " " + quoted(*text);
    write_record_line(line);
}

void on_dialog_opened(const std::string& name) {
    if (run) {
        OpenDialog d{run->action_line, {}, -1};
        if (!run->queued.empty()) {
            d.line = run->queued.front().line;
            d.lines = std::move(run->queued.front().lines);
            run->queued.pop_front();
        } else if (platform_mode() == PlatformMode::Interactive) {
            // No line for it: the user answers this dialog, and the boxes
            // of the rest of the action are the user's too.
            script::clear_queues();
        }
        run->open.push_back(std::move(d));
    }
    if (recording_now()) {
        flush_roi();
        record_dialogs.push_back(RecordedDialog{name, {}, false, {}});
    }
}

void on_dialog_step(const script::Step& st) {
    if (run && !run->open.empty()) ++run->open.back().cursor;
    if (recording_now()) record_step(st);
}

void on_dialog_closed(const std::string& name, int result) {
    if (run) {
        if (!run->open.empty()) {
            // Steps after the one that ended the dialog cannot be carried out.
            const OpenDialog& d = run->open.back();
            const size_t next = static_cast<size_t>(d.cursor + 1);
            if (next < d.lines.size())
                run_error(d.lines[next], "dialog \"" + name + "\" ended before the rest of its steps");
            run->open.pop_back();
        }
        run->last_dialog_result = result;
        if (run->output == MacroOutput::Console) print_result_dialog(name);
    }
    if (recording_now() && !record_dialogs.empty()) {
        write_steps(record_dialogs.back(), false);
        record_dialogs.pop_back();
        dialog_drag = false;
    }
}

void on_message(const script::ShownMessage& box) {
    if (run && run->output == MacroOutput::Console) print_box(box);
    if (recording_now()) record_message(box);
}

void on_mouse(HWND w, UINT message, int x, int y) {
    if (recording_now()) record_mouse(w, message, x, y);
}

void on_user_closed(HWND w) {
    if (!recording_now()) return;
    flush_roi();
    if (w == main_window) {
        macro_record_stop();  // the program ends
        return;
    }
    if (!record_dialogs.empty()) return;  // closes while a dialog is open are not replayable
    write_record_line("close " + macro_window_name(w));
}

// The batch runner prints start-up boxes before any macro runs.
bool batch_console = false;

void install_observer() {
    if (record_file == nullptr && run == nullptr && !batch_console) {
        script::set_observer({});
        return;
    }
    script::Observer o;
    o.menu_command = on_menu;
    o.dialog_opened = on_dialog_opened;
    o.dialog_step = on_dialog_step;
    o.dialog_closed = on_dialog_closed;
    o.message_shown = [](const script::ShownMessage& box) {
        if (batch_console && !run) print_box(box);
        on_message(box);
    };
    o.mouse = on_mouse;
    o.user_closed = on_user_closed;
    script::set_observer(std::move(o));
}

// ---- Carrying out lines ---------------------------------------------------------

bool has_slot(const std::string& name) {
    size_t at = name.rfind('@');
    if (at == std::string::npos || at + 1 >= name.size()) return false;
    for (size_t i = at + 1; i < name.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// The window a line names; null with `error` set when there is none or the
// title alone does not tell which.
HWND named_window(const std::string& name, std::string* error) {
    HWND w = script::resolve_window(name);
    if (!w) {
        const size_t at = name.rfind('@');
        *error = "no window " +
                 (has_slot(name) ? quoted(echo(name.substr(0, at))) + name.substr(at) : quoted(echo(name)));
        return nullptr;
    }
    if (!has_slot(name)) {
        int same = 0;
        for (HWND o : script::windows())
            if (script::window_title(o) == name) ++same;
        if (same > 1) {
            *error = "several windows are titled \"" + echo(name) + "\": name one with its slot, as \"" +
                     echo(name) + "\"@" + std::to_string(GetWindowWord(w, 4));
            return nullptr;
        }
    }
    return w;
}

bool parse_point_args(const MacroLine& line, size_t count, std::vector<int>* out, std::string* error) {
    if (line.tokens.size() != count + 2) {
        *error =
            "malformed line: " + line.tokens[0] + " needs a window and " + std::to_string(count) + " numbers";
        return false;
    }
    out->resize(count);
    for (size_t i = 0; i < count; ++i)
        if (!parse_int(line.tokens[i + 2], &(*out)[i])) {
            *error = "malformed line: \"" + echo(line.tokens[i + 2]) + "\" is no number";
            return false;
        }
    return true;
}

// Reads the dialog starting at lines[i] and the lines it stays open for.
// Returns the index after its last line; sets `error`/`error_line` on failure.
size_t read_dialog(const std::vector<MacroLine>& lines, size_t i, PendingDialog* d, std::string* error,
                   int* error_line) {
    const MacroLine& first = lines[i];
    *error_line = first.number;
    if (first.tokens.size() < 2 || is_step_token(first.tokens[1])) {
        *error = "malformed line: dialog needs a template name";
        return i;
    }
    d->line = first.number;
    d->answer = script::dialog(first.tokens[1]);
    bool open = true;
    if (!add_step_tokens(*d, first, 2, &open, error)) return i;
    size_t k = i + 1;
    size_t prev_first_step = 0;  // where the steps of the line above begin
    while (open) {
        if (k >= lines.size()) {
            *error = "dialog \"" + echo(first.tokens[1]) + "\" is still open at the end of the macro";
            return k;
        }
        const MacroLine& line = lines[k];
        *error_line = line.number;
        if (!line.error.empty()) {
            *error = line.error;
            return k;
        }
        const std::string& kw = line.tokens[0];
        const size_t before = d->answer.steps.size();
        std::vector<int> v;
        if (kw == "click" || kw == "drag") {
            const bool click = kw == "click";
            if (!parse_point_args(line, click ? 2 : 4, &v, error)) return k;
            const std::string& w = line.tokens[1];
            script::DialogAnswer tmp;
            click_steps(tmp, w, click, v);
            for (script::Step& st : tmp.steps) d->add(std::move(st), line.number);
        } else if (kw == "message") {
            int answer = 0;
            if (line.tokens.size() != 2 || !parse_answer(line.tokens[1], &answer)) {
                *error = "malformed line: message is answered ok, cancel, yes or no";
                return k;
            }
            script::Step st;
            st.kind = script::Step::Kind::Message;
            st.index = answer;
            d->answer.steps.insert(d->answer.steps.begin() + static_cast<std::ptrdiff_t>(prev_first_step),
                                   st);
            d->lines.insert(d->lines.begin() + static_cast<std::ptrdiff_t>(prev_first_step), line.number);
            ++k;
            continue;  // the line above keeps its place for further message lines
        } else if (is_step_token(kw)) {
            if (!add_step_tokens(*d, line, 0, &open, error)) return k;
        } else {
            *error = "\"" + echo(kw) + "\" cannot run while dialog \"" + echo(first.tokens[1]) +
                     "\" of line " + std::to_string(first.number) + " is open";
            return k;
        }
        prev_first_step = before;
        ++k;
    }
    return k;
}

// Carries out one action line; false with the run's error set.
bool run_action(HWND main, const MacroLine& line) {
    const std::string& kw = line.tokens[0];
    std::string error;
    std::vector<int> v;
    if (main_window == nullptr || main != main_window) {
        run_error(line.number, "the program has ended");
        return false;
    }
    if (kw == "menu") {
        int id = 0;
        if (line.tokens.size() < 2 || line.tokens.size() > 3 || !parse_int(line.tokens[1], &id) || id < 0 ||
            id > 0xFFFF) {
            run_error(line.number, "malformed line: menu needs a command number and at most its item text");
            return false;
        }
        const int state = GetMenuState(GetMenu(main), static_cast<UINT>(id), MF_BYCOMMAND);
        const std::string* item = menu_item_text(static_cast<UINT>(id));
        if (state == -1 || item == nullptr) {
            run_error(line.number, "unknown menu command " + std::to_string(id));
            return false;
        }
        if (line.tokens.size() == 3 && line.tokens[2] != *item &&
            without_ampersands(line.tokens[2]) != without_ampersands(*item)) {
            run_error(line.number, "menu command " + std::to_string(id) + " is " + quoted(*item) + ", not " +
                                       quoted(echo(line.tokens[2])));
            return false;
        }
        const bool display = id == kGreyDisplay || id == kColourDisplay || id == kColourPreview;
        const int16_t slots_before = next_slot;
        const int16_t open_before = open_windows;
        const long out_of_memory_before = commands_out_of_memory();
        run->last_dialog_result = 0;
        if (!script::choose_menu(main, static_cast<UINT>(id))) {
            const std::string why = history_grayed_reason(static_cast<UINT>(id));
            run_error(line.number, "menu command " + std::to_string(id) + " " + quoted(*item) + " is grayed" +
                                       (why.empty() ? "" : ": " + why));
            return false;
        }
        // A display that reached the window code but opened nothing was
        // stopped by the window limits (a slot is used up all the same),
        // unless it ran out of memory, which it has told.
        const bool tried = next_slot != slots_before || slots_before > kMaxSlots;
        if (display && tried && open_windows == open_before && run->last_dialog_result == IDOK &&
            run->error.empty() && commands_out_of_memory() == out_of_memory_before) {
            print_error(run->name + ":" + std::to_string(line.number) + ": no window opened: " +
                        (open_before >= kMaxOpenWindows ? "8 buffer windows are open"
                                                        : "99 buffer windows were opened in this run"));
        }
        return true;
    }
    if (kw == "roi") {
        if (line.tokens.size() == 2 && line.tokens[1] == "all") {
            roi_reset();
            region_outline_update();
            return true;
        }
        if (line.tokens.size() != 5) {
            run_error(line.number, "malformed line: roi needs r0 c0 r1 c1 or \"all\"");
            return false;
        }
        v.resize(4);
        for (size_t i = 0; i < 4; ++i)
            if (!parse_int(line.tokens[i + 1], &v[i])) {
                run_error(line.number, "malformed line: \"" + echo(line.tokens[i + 1]) + "\" is no number");
                return false;
            }
        if (v[0] < 0 || v[1] < 0 || v[2] <= v[0] || v[3] <= v[1] || v[2] > image_rows || v[3] > image_cols) {
            run_error(line.number, "region " + std::to_string(v[0]) + " " + std::to_string(v[1]) + " " +
                                       std::to_string(v[2]) + " " + std::to_string(v[3]) +
                                       " does not lie inside the " + std::to_string(image_rows) + " x " +
                                       std::to_string(image_cols) + " image");
            return false;
        }
        roi = Roi{static_cast<int16_t>(v[0]), static_cast<int16_t>(v[1]), static_cast<int16_t>(v[2]),
                  static_cast<int16_t>(v[3])};
        region_outline_update();
        return true;
    }
    if (kw == "click" || kw == "drag") {
        const bool click = kw == "click";
        if (!parse_point_args(line, click ? 2 : 4, &v, &error)) {
            run_error(line.number, error);
            return false;
        }
        HWND w = named_window(line.tokens[1], &error);
        if (!w) {
            run_error(line.number, error);
            return false;
        }
        if (click)
            replay_click(w, v[0], v[1]);
        else
            replay_drag(w, v[0], v[1], v[2], v[3]);
        return true;
    }
    if (kw == "close") {
        if (line.tokens.size() != 2) {
            run_error(line.number, "malformed line: close needs a window");
            return false;
        }
        HWND w = named_window(line.tokens[1], &error);
        if (!w) {
            run_error(line.number, error);
            return false;
        }
        script::close(w);
        return true;
    }
    if (kw == "dialog" || kw == "message" || is_step_token(kw)) {
        run_error(line.number, "\"" + echo(kw) + "\" line with no action above it to answer");
        return false;
    }
    run_error(line.number, "unknown action \"" + echo(kw) + "\"");
    return false;
}

MacroResult run_lines(HWND main, const std::string& name, const std::vector<MacroLine>& lines,
                      MacroOutput output) {
    int depth = 0;
    for (const RunState* r = run; r != nullptr; r = r->outer) ++depth;
    if (depth >= kMaxNestedRuns) {
        // A macro that runs itself (through "&Run...") would never end.
        return MacroResult{
            1, "macros run from macros nest deeper than " + std::to_string(kMaxNestedRuns), {}};
    }
    RunState state;
    state.name = name;
    state.output = output;
    state.outer = run;
    run = &state;
    install_observer();
    script::set_error_handler(on_script_error);
    script::clear_queues();

    for (size_t i = 0; i < lines.size() && state.error.empty();) {
        const MacroLine& line = lines[i];
        // Memory running out in the runner itself (a command's own
        // shortage is told by the command) stops the run at this line.
        try {
            if (!line.error.empty()) {
                run_error(line.number, line.error);
                break;
            }
            // Dialog and message lines below the action are its answers.
            size_t j = i + 1;
            std::vector<int> message_answers;
            state.queued.clear();
            while (j < lines.size() && state.error.empty()) {
                const MacroLine& next = lines[j];
                if (!next.error.empty()) {
                    if (!next.tokens.empty() && (next.tokens[0] == "dialog" || next.tokens[0] == "message"))
                        run_error(next.number, next.error);
                    break;
                }
                if (next.tokens[0] == "dialog") {
                    PendingDialog d;
                    std::string error;
                    int error_line = 0;
                    size_t after = read_dialog(lines, j, &d, &error, &error_line);
                    if (!error.empty()) {
                        run_error(error_line, error);
                        break;
                    }
                    state.queued.push_back(std::move(d));
                    j = after;
                } else if (next.tokens[0] == "message") {
                    int answer = 0;
                    if (next.tokens.size() != 2 || !parse_answer(next.tokens[1], &answer)) {
                        run_error(next.number, "malformed line: message is answered ok, cancel, yes or no");
                        break;
                    }
                    message_answers.push_back(answer);
                    ++j;
                } else {
                    break;
                }
            }
            if (!state.error.empty()) break;
            for (const PendingDialog& d : state.queued) script::queue_dialog(d.answer);
            for (int a : message_answers) script::queue_message_answer(a);
            // Boxes with no message line take their default button (OK, or
            // No where a box asks before making something), in the
            // interactive program too (where an empty queue would ask the user).
            for (int k = 0; k < kUnansweredBoxes; ++k) script::queue_message_answer(script::kDefaultButton);
            state.action_line = line.number;
            state.open.clear();
            // A command that ran out of memory ended before the dialogs it
            // would have opened; the run goes on with the next action.
            const long out_of_memory_before = commands_out_of_memory();
            const long failures_before = command_failures();
            if (sinks.line) sinks.line(name, line.number);
            if (run_action(main, line)) script::pump();
            if (stop_at_failures && state.error.empty() && command_failures() != failures_before)
                run_error(line.number, "the command failed: " + quoted(echo(last_command_failure())));
            // A command that cannot be undone is told once per run.
            const std::string notice = output == MacroOutput::Console ? history_take_notice() : "";
            if (!notice.empty()) {
                print_error(name + ":" + std::to_string(line.number) + ": " + notice);
            }
            if (state.error.empty() && !state.queued.empty() &&
                commands_out_of_memory() == out_of_memory_before)
                run_error(state.queued.front().line, "dialog line for \"" +
                                                         echo(state.queued.front().answer.template_name) +
                                                         "\" but the action above opened no such dialog");
            script::clear_queues();
            i = j;
        } catch (const std::bad_alloc&) {
            script::clear_queues();
            run_error(line.number, "not enough memory to carry out the line");
        }
    }

    MacroResult result{state.error_line, state.error, state.error_file};
    script::clear_queues();
    script::set_error_handler(state.outer ? std::function<void(const std::string&)>(on_script_error)
                                          : std::function<void(const std::string&)>());
    run = state.outer;
    install_observer();
    return result;
}

bool read_file_text(const std::string& path, std::string* text, std::string* error) {
    if (std::filesystem::is_directory(path)) {
        *error = "cannot open the macro: it is a directory";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = std::string("cannot open the macro: ") + std::strerror(errno);
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    *text = s.str();
    return true;
}

// "&Stop Recording" is offered only while recording, however it started.
void set_stop_item(UINT state) {
    if (main_window != nullptr) EnableMenuItem(GetMenu(main_window), kStopItem, MF_BYCOMMAND | state);
}

void show_failure(HWND main, const std::string& name, const MacroResult& r) {
    const std::string text = macro_failure_text(name, r);
    print_error(text);
    if (!batch_console && main_window != nullptr)
        MessageBox(main, text.c_str(), kAppTitle, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

// ---- Recording ----

int16_t macro_record_start(const char* path) {
    macro_record_stop();
    if (path == nullptr || *path == 0) return -300;
    record_file = std::fopen(path, "w");
    if (record_file == nullptr) return -300;
    record_dialogs.clear();
    roi_pending = false;
    dialog_drag = false;
    install_observer();
    set_stop_item(MF_ENABLED);
    return 0;
}

void macro_record_stop() {
    if (record_file == nullptr) return;
    flush_roi();
    std::fclose(record_file);
    record_file = nullptr;
    record_dialogs.clear();
    install_observer();
    set_stop_item(MF_GRAYED);
}

bool macro_recording() {
    return record_file != nullptr;
}

// ---- Replay ----

MacroResult macro_run_text(HWND main, const std::string& name, const std::string& text, MacroOutput output) {
    return run_lines(main, name, read_lines(text), output);
}

MacroResult macro_run_file(HWND main, const std::string& path, MacroOutput output) {
    std::string text, error;
    if (!read_file_text(path, &text, &error)) return MacroResult{0, error, {}};
    return macro_run_text(main, path, text, output);
}

void macro_set_variables(std::vector<std::pair<std::string, std::string>> values) {
    variables = std::move(values);
    const bool has_out =
        std::any_of(variables.begin(), variables.end(), [](const auto& v) { return v.first == "out"; });
    if (!has_out) variables.emplace_back("out", ".");
}

void macro_set_sinks(MacroSinks s) {
    sinks = std::move(s);
}

void macro_stop_at_failures(bool on) {
    stop_at_failures = on;
}

std::string macro_quoted(const std::string& text) {
    return quoted(text);
}

std::string macro_failure_text(const std::string& name, const MacroResult& r) {
    const std::string& where = r.file.empty() ? name : r.file;
    return r.line > 0 ? where + ":" + std::to_string(r.line) + ": " + r.reason : where + ": " + r.reason;
}

MacroResult macro_batch_run(const std::string& name, const std::string& text, bool* started) {
    batch_console = true;
    install_observer();
    HWND main = veltra_start();
    *started = main != nullptr;
    MacroResult r;
    if (main != nullptr) {
        r = macro_run_text(main, name, text, MacroOutput::Console);
        macro_record_stop();
    }
    veltra_stop();
    batch_console = false;
    install_observer();
    return r;
}

int veltra_batch(const char* path) {
    std::string text, error;
    if (!read_file_text(path, &text, &error)) {
        std::fprintf(stderr, "%s: %s\n", path, error.c_str());
        return 1;
    }
    parameter_notes_on_stderr(true);
    bool started = false;
    const MacroResult r = macro_batch_run(path, text, &started);
    parameter_notes_on_stderr(false);
    if (!started) {
        print_error(std::string(path) + ": the program could not start: " + veltra_start_failure());
        return 1;
    }
    if (r.line > 0 || !r.reason.empty()) print_error(macro_failure_text(path, r));
    return r.reason.empty() ? 0 : 2;
}

int veltra_replay(const char* path) {
    HWND main = veltra_start();
    if (main == nullptr) {
        std::fprintf(stderr, "veltra: the program cannot start: %s\n", veltra_start_failure());
        return 1;
    }
    script::settle();
    const MacroResult r = macro_run_file(main, path, MacroOutput::Quiet);
    if (!r.reason.empty()) show_failure(main, path, r);
    const int code = veltra_message_loop();
    macro_record_stop();
    veltra_stop();
    return code;
}

// ---- The File menu's macro commands ----

void macro_record_command(HWND main) {
    // The save dialog of the file commands: listing, wildcards and the
    // default extension work as for a saved image. A recording running
    // goes on unless a new file is chosen (the dialog is not part of it).
    record_paused = true;
    const bool chosen = DialogBox(app_instance, "TSAVE", main, NEWTOFILE) == TRUE && save_name[0] != 0 &&
                        replace_confirmed(main, save_name);
    record_paused = false;
    if (!chosen) return;
    if (macro_record_start(save_name) != 0) {
        const std::string text =
            std::string("Cannot create the macro file ") + save_name + ":\n" + std::strerror(errno) + ".";
        MessageBox(main, text.c_str(), kAppTitle, MB_OK | MB_ICONEXCLAMATION);
    }
}

void macro_stop_command(HWND) {
    macro_record_stop();
}

void macro_run_command(HWND main) {
    if (DialogBox(app_instance, "Open", main, OPENDLG) != TRUE || open_name[0] == 0) return;
    const std::string name = open_name;
    const MacroResult r =
        macro_run_file(main, name, batch_console ? MacroOutput::Console : MacroOutput::Quiet);
    if (r.reason.empty()) return;
    if (run != nullptr) {
        // Run from a macro: that macro stops here too, and its failure names
        // the line of the macro that could not go on.
        if (run->error.empty()) {
            run->error_line = r.line;
            run->error = r.reason;
            run->error_file = r.file.empty() ? name : r.file;
        }
        return;
    }
    show_failure(main, name, r);
}
