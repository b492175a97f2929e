// Scripted input and observation of the window layer.
//
// Tests and batch runs drive the program through this API: they queue the
// answers of the dialogs the program will open (the steps a user would take
// in them), answer message boxes, inject mouse input into windows, choose menu
// items, and read back what the program showed: message boxes, window
// surfaces, the texts drawn. The same answer queue works under the Qt backend,
// so a recorded macro replays in the interactive program.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/win.h"

namespace script {

// One thing a user does while a dialog is open.
struct Step {
    enum class Kind {
        Type,         // replace field `id`'s text by `text` (as typed: the read limit applies later)
        Select,       // select entry `index` of list box `id` (sends LBN_SELCHANGE)
        SelectText,   // select the list box entry whose text is `text`
        DoubleClick,  // select entry `index` (or `text` when index < 0) and send LBN_DBLCLK
        Press,        // press button `id` (1 OK, 2 Cancel, ...): WM_COMMAND id
        Check,        // set check box `id` to `index` (0 or 1)
        Mouse,        // send mouse message `message` at (x, y) to `window` (title, optionally @slot)
        Message,  // answer the next message box the dialog raises with `index` (IDOK, IDCANCEL, IDYES, IDNO)
        Send,     // send `message` with `wparam` and `lparam` to `window` (a message of that window's own)
    };
    Kind kind;
    int id = 0;
    std::string text;
    int index = -1;
    UINT message = 0;
    int x = 0, y = 0;
    std::string window;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
};

// Steps for one dialog, expected to be opened from template `template_name`.
struct DialogAnswer {
    std::string template_name;
    std::vector<Step> steps;

    DialogAnswer& type(int id, std::string text);
    DialogAnswer& select(int id, int index);
    DialogAnswer& select_text(int id, std::string text);
    DialogAnswer& double_click(int id, int index);
    DialogAnswer& double_click_text(int id, std::string text);
    DialogAnswer& press(int id);
    DialogAnswer& ok() { return press(IDOK); }
    DialogAnswer& cancel() { return press(IDCANCEL); }
    DialogAnswer& check(int id, bool on);
    DialogAnswer& click(std::string window, int x, int y);  // left button down and up
    DialogAnswer& mouse(std::string window, UINT message, int x, int y);
    DialogAnswer& send(std::string window, UINT message, WPARAM wparam, LPARAM lparam);
    DialogAnswer& answer_message(int result);
};
DialogAnswer dialog(std::string template_name);

// Queues the answer of the next dialog the program opens. DialogBox takes the
// next queued answer: a different template name (compared without regard to
// case) is an error naming both; a dialog still open when its steps run out
// is an error naming it; a dialog with no queued answer in scripted mode is
// an error too ("missing answer"). Errors are reported through the error
// handler (below) and the dialog then ends as if cancelled.
void queue_dialog(DialogAnswer answer);
// Queues the answer (IDOK, IDCANCEL, IDYES, IDNO, or kDefaultButton) of the
// next message box; boxes with nothing queued take their default button
// (OK or Yes unless the box names another, MB_DEFBUTTON2 or 3).
constexpr int kDefaultButton = 0;
void queue_message_answer(int result);
void clear_queues();
size_t pending_dialogs();

// Errors of the scripted input: a dialog answer for the wrong template, a
// dialog left open, a missing answer, a window that does not exist. The
// default handler records them (errors()); a batch runner installs its own.
void set_error_handler(std::function<void(const std::string&)> handler);
const std::vector<std::string>& errors();

// What the program showed.
struct ShownMessage {
    std::string text;
    std::string title;  // "" when shown with a null title
    bool null_title;
    UINT type;
    int answer;
};
const std::vector<ShownMessage>& messages();
struct ShownDialog {
    std::string template_name;
    int result;
    // Field texts at the moment the dialog ended, by control id.
    std::vector<std::pair<int, std::string>> fields;
};
const std::vector<ShownDialog>& dialogs();
std::vector<std::string> launched_commands();  // WinExec / platform_spawn / platform_run, in order
void set_run_status(int status);               // what platform_run returns in scripted mode
// Called with the arguments of every platform_run in scripted mode before it
// returns, while the files it names still exist (empty: none).
void set_run_observer(std::function<void(const std::vector<std::string>& argv)> observer);
void clear_record();  // forgets messages, dialogs, launched commands and errors

// Observers, called as things happen (used by the macro recorder and by
// result-value reporting). Any may be empty.
struct Observer {
    std::function<void(HWND main, UINT id)> menu_command;        // a user menu choice
    std::function<void(const std::string& name)> dialog_opened;  // a dialog started
    std::function<void(const Step& step)> dialog_step;           // a user step inside it
    std::function<void(const std::string& name, int result)> dialog_closed;
    std::function<void(const ShownMessage& box)> message_shown;
    std::function<void(HWND window, UINT message, int x, int y)> mouse;  // user mouse input
    std::function<void(HWND window)> user_closed;                        // closed by the user
};
void set_observer(Observer observer);

// Windows.
// Finds a top-level or child window by its title; `occurrence` picks among
// windows of the same title in creation order. Null when there is none. A
// title that ends in a note in parentheses (a buffer window's zoom, " (1:4)")
// is found by the title without it too.
HWND find_window(const std::string& title, int occurrence = 0);
std::vector<HWND> windows();  // every window that exists, in creation order
// Windows by the names scripts use: a title, or "title@slot" where several
// windows share a title; the slot is the window word at byte offset 4 (the
// slot number of a buffer window). Null when no window has that name.
HWND resolve_window(const std::string& name);
// The name resolve_window finds this window by: its title without a note in
// parentheses, with "@slot" added when another window has the same.
std::string window_name(HWND hwnd);
std::string window_base_title(HWND hwnd);
std::string window_title(HWND hwnd);
std::string window_class(HWND hwnd);

// Input as a user gives it. choose_menu sends WM_INITMENU and then WM_COMMAND
// to the window owning the menu, unless the item is grayed or missing
// (returns false then). Mouse input goes through the capture like real input.
bool choose_menu(HWND window, UINT id);
void mouse(HWND window, UINT message, int x, int y, WPARAM keys = 0);
void click(HWND window, int x, int y);                         // left down + up
void right_drag(HWND window, int x0, int y0, int x1, int y1);  // down, one move, up
void move(HWND window, int x, int y);
// The wheel turned by `delta` (WHEEL_DELTA a notch) with the mouse at (x, y)
// and the MK_ flags `keys`; sideways: tilted (WM_MOUSEHWHEEL).
void wheel(HWND window, int x, int y, int delta, WPARAM keys = 0, bool sideways = false);
// A key pressed with the MK_SHIFT / MK_CONTROL modifiers.
void key(HWND window, WPARAM vk, WPARAM modifiers = 0);
// A scroll bar action (SB_LINEDOWN ...; SB_THUMBTRACK to `position`).
void scroll(HWND window, int bar, WORD action, int position = 0);
void close(HWND window);  // the system menu's Close: WM_CLOSE
// A key combination ("Ctrl+Z") pressed in the window: the menu item it is a
// shortcut of is chosen, WM_COMMAND posted (pump to carry it out). False
// when it chooses nothing (no such shortcut, the item grayed, a modal dialog
// open).
bool shortcut(HWND window, const std::string& keys);
// Files dropped on the window, as a user drags them there: WM_DROPFILES to
// it or to the window owning it that accepts files (sent, so the drop is
// handled when this returns). False when no window takes them.
bool drop_files(HWND window, const std::vector<std::string>& paths);

// Surfaces: the retained client area of a window as 0x00RRGGBB pixels.
int surface_width(HWND hwnd);
int surface_height(HWND hwnd);
uint32_t surface_pixel(HWND hwnd, int x, int y);
bool save_surface(HWND hwnd, const std::string& path);  // PNG (or PPM when the name ends .ppm)
struct DrawnText {
    int x, y;
    std::string text;
};
// Every TextOut on the window since it was created (or last cleared), in order.
const std::vector<DrawnText>& texts(HWND hwnd);
void clear_texts(HWND hwnd);

// Runs the message loop until the queue holds nothing but paints, then
// paints what is invalid (so a test can look at the surfaces).
void pump();
// Waits until the window system has shown and placed the windows shown so
// far (at most two seconds; at once on the scripted layer), then pumps, so
// windows opened next are placed from where the program really is.
void settle();

// The idle driver: when GetMessage finds the queue empty in scripted mode it
// calls this; the driver may inject input or post messages and returns true,
// or returns false when it has nothing more (GetMessage then returns 0).
void set_idle_driver(std::function<bool()> driver);

}  // namespace script
