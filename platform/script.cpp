// Scripted input and observation: the answer queues, the records of what the
// program showed, and input injected as a user would give it.
#include "platform/script.h"

#include <QImage>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/internal.h"

namespace {

// Looks the handle up among the live windows without dereferencing it, so a handle kept after its
// window was destroyed is simply false.
bool valid(HWND w) {
    return w && platform_state().live.count(w) != 0;
}

// A window counts as enabled only if its parents are too, up to the top.
bool enabled_chain(HWND w) {
    for (; w; w = w->parent)
        if (!w->enabled) return false;
    return true;
}

// One state for all windows, kept between calls: a press without its release leaves the bit set
// for later moves.
WPARAM buttons = 0;  // mouse buttons held down, as the injected input left them

}  // namespace

// Common path for mouse messages: picks the target, updates the held buttons, tells the observer
// about user input and then calls the window procedure through SendMessage.
void deliver_mouse(HWND window, UINT message, int x, int y, WPARAM keys, bool from_user) {
    PlatformState& s = platform_state();
    if (!valid(window)) return;
    HWND target = window;
    // Captured input is moved to the capturing window's coordinates by way of the screen. With
    // client origins at (100,50) and (80,20), the point (5,7) becomes (105,57) and then (25,37).
    // This branch skips the enabled check.
    if (s.capture && valid(s.capture) && s.capture != window) {
        POINT p{x, y};
        ClientToScreen(window, &p);
        ScreenToClient(s.capture, &p);
        target = s.capture;
        x = p.x;
        y = p.y;
    } else if (!enabled_chain(window)) {
        return;  // a disabled window takes no mouse input
    }
    // Updated before the key state is filled in, so a press reports its own button as down and a
    // release reports it as up.
    switch (message) {
        case WM_LBUTTONDOWN:
            buttons |= MK_LBUTTON;
            break;
        case WM_LBUTTONUP:
            buttons &= ~MK_LBUTTON;
            break;
        case WM_RBUTTONDOWN:
            buttons |= MK_RBUTTON;
            break;
        case WM_RBUTTONUP:
            buttons &= ~MK_RBUTTON;
            break;
        default:
            break;
    }
    // Zero stands for "use the tracked buttons"; any other value is passed on as given.
    if (!keys) keys = buttons;
    // Called before the message is sent, because the procedure may destroy the window. The
    // observer gets the final target and the converted coordinates.
    if (from_user && s.observer.mouse) s.observer.mouse(target, message, x, y);
    // Each coordinate is packed into 16 bits; negative ones, common when dragging outside a
    // capturing window, are recovered by GET_X_LPARAM and GET_Y_LPARAM.
    SendMessage(target, message, keys, MAKELPARAM(x, y));
}

namespace script {

// ---- Dialog answers --------------------------------------------------------

namespace {
Step make(Step::Kind k) {
    Step s;
    s.kind = k;
    return s;
}
}  // namespace

// Like the other builders, this only appends a step and returns the answer itself, so calls chain
// and the steps keep the order they were written in.
DialogAnswer& DialogAnswer::type(int id, std::string text) {
    Step s = make(Step::Kind::Type);
    s.id = id;
    s.text = std::move(text);
    steps.push_back(std::move(s));
    return *this;
}
DialogAnswer& DialogAnswer::select(int id, int index) {
    Step s = make(Step::Kind::Select);
    s.id = id;
    s.index = index;
    steps.push_back(std::move(s));
    return *this;
}
DialogAnswer& DialogAnswer::select_text(int id, std::string text) {
    Step s = make(Step::Kind::SelectText);
    s.id = id;
    s.text = std::move(text);
    steps.push_back(std::move(s));
    return *this;
}
DialogAnswer& DialogAnswer::double_click(int id, int index) {
    Step s = make(Step::Kind::DoubleClick);
    s.id = id;
    s.index = index;
    steps.push_back(std::move(s));
    return *this;
}
DialogAnswer& DialogAnswer::double_click_text(int id, std::string text) {
    Step s = make(Step::Kind::DoubleClick);
    s.id = id;
    // Marks that the row is picked by text; double_click uses the same kind with a real index and
    // no text.
    s.index = -1;
    s.text = std::move(text);
    steps.push_back(std::move(s));
    return *this;
}
DialogAnswer& DialogAnswer::press(int id) {
    Step s = make(Step::Kind::Press);
    s.id = id;
    steps.push_back(std::move(s));
    return *this;
}
DialogAnswer& DialogAnswer::check(int id, bool on) {
    Step s = make(Step::Kind::Check);
    s.id = id;
    // The wanted state travels in the index field, 1 for on and 0 for off.
    s.index = on ? 1 : 0;
    steps.push_back(std::move(s));
    return *this;
}
// Adds two steps. The name is copied into the first and moved only into the second; moving it
// earlier would leave the release without a window.
DialogAnswer& DialogAnswer::click(std::string window, int x, int y) {
    mouse(window, WM_LBUTTONDOWN, x, y);
    return mouse(std::move(window), WM_LBUTTONUP, x, y);
}
DialogAnswer& DialogAnswer::mouse(std::string window, UINT message, int x, int y) {
    Step s = make(Step::Kind::Mouse);
    s.window = std::move(window);
    s.message = message;
    s.x = x;
    s.y = y;
    steps.push_back(std::move(s));
    return *this;
}
DialogAnswer& DialogAnswer::send(std::string window, UINT message, WPARAM wparam, LPARAM lparam) {
    Step s = make(Step::Kind::Send);
    s.window = std::move(window);
    s.message = message;
    s.wparam = wparam;
    s.lparam = lparam;
    steps.push_back(std::move(s));
    return *this;
}
// Takes its place among this dialog's steps, whereas queue_message_answer fills a separate queue.
DialogAnswer& DialogAnswer::answer_message(int result) {
    Step s = make(Step::Kind::Message);
    s.index = result;
    steps.push_back(std::move(s));
    return *this;
}

DialogAnswer dialog(std::string template_name) {
    DialogAnswer a;
    a.template_name = std::move(template_name);
    return a;
}

void queue_dialog(DialogAnswer answer) {
    platform_state().dialog_answers.push_back(std::move(answer));
}
void queue_message_answer(int result) {
    platform_state().message_answers.push_back(result);
}

// Also drops message answers taken from dialog steps, so nothing unused reaches the next script.
void clear_queues() {
    PlatformState& s = platform_state();
    s.dialog_answers.clear();
    s.message_answers.clear();
    s.step_message_answers.clear();
}

size_t pending_dialogs() {
    return platform_state().dialog_answers.size();
}

void set_error_handler(std::function<void(const std::string&)> handler) {
    platform_state().error_handler = std::move(handler);
}
// Refers to the live list: later errors appear in it and clear_record empties it.
// launched_commands returns a copy instead.
const std::vector<std::string>& errors() {
    return platform_state().errors;
}

// ---- Records ---------------------------------------------------------------

const std::vector<ShownMessage>& messages() {
    return platform_state().messages;
}
const std::vector<ShownDialog>& dialogs() {
    return platform_state().dialogs;
}
std::vector<std::string> launched_commands() {
    return platform_state().launched;
}
void set_run_status(int status) {
    platform_state().run_status = status;
}
void set_run_observer(std::function<void(const std::vector<std::string>& argv)> observer) {
    platform_state().run_observer = std::move(observer);
}

// Leaves the answer queues, the observers, the error handler and the run status as they are.
void clear_record() {
    PlatformState& s = platform_state();
    s.messages.clear();
    s.dialogs.clear();
    s.launched.clear();
    s.errors.clear();
}

void set_observer(Observer observer) {
    platform_state().observer = std::move(observer);
}

// ---- Windows ---------------------------------------------------------------

namespace {

// A title without the note in parentheses a window adds at its end (a
// buffer window's zoom): the name scripts know the window by.
std::string base_title(const std::string& title) {
    if (title.empty() || title.back() != ')') return title;
    // Cuts at the last " (", so "Buffer 1 (2:1)" becomes "Buffer 1". A title that starts with " ("
    // is kept whole, since cutting it would leave nothing.
    const size_t at = title.rfind(" (");
    return at == std::string::npos || at == 0 ? title : title.substr(0, at);
}

// Accepts the full title as well, so a script may include the note if it matches exactly.
bool named(HWND w, const std::string& title) {
    return w->title == title || base_title(w->title) == title;
}

}  // namespace

// Occurrence counts from zero among matching windows only, in the layer's window order: 1 gives
// the second match. Controls are passed over.
HWND find_window(const std::string& title, int occurrence) {
    int seen = 0;
    for (HWND w : platform_state().windows) {
        if (w->is_control || !named(w, title)) continue;
        if (seen++ == occurrence) return w;
    }
    return nullptr;
}

std::vector<HWND> windows() {
    std::vector<HWND> out;
    for (HWND w : platform_state().windows)
        if (!w->is_control) out.push_back(w);
    return out;
}

// Reads the names window_name produces: a title, or title@number when several windows share one.
// The title may stand in double quotes.
HWND resolve_window(const std::string& name) {
    size_t at = name.rfind('@');
    // Wants one to four characters after the "@": "A@1234" passes (1 + 6 > 6), "A@12345" does not
    // (7 > 7). Four digits also stay within a WORD.
    bool slotted = at != std::string::npos && at + 1 < name.size() && at + 6 > name.size();
    // Without an "@", at + 1 wraps round to 0, but slotted is already false and the loop does not
    // start.
    for (size_t i = at + 1; slotted && i < name.size(); ++i)
        slotted = std::isdigit(static_cast<unsigned char>(name[i])) != 0;
    if (slotted) {
        std::string title = name.substr(0, at);
        if (title.size() >= 2 && title.front() == '"' && title.back() == '"')
            title = title.substr(1, title.size() - 2);
        WORD slot = static_cast<WORD>(std::atoi(name.c_str() + at + 1));
        for (HWND w : platform_state().windows)
            if (!w->is_control && named(w, title) && GetWindowWord(w, 4) == slot) return w;
        // A title that itself ends in "@digits" still names its window.
    }
    // Reached for plain names and also when no window had the number asked for.
    std::string title = name;
    if (title.size() >= 2 && title.front() == '"' && title.back() == '"')
        title = title.substr(1, title.size() - 2);
    return find_window(title);
}

// Titles are compared without their notes, so "Buffer 1 (1:1)" and "Buffer 1 (2:1)" share a name
// and both get the number that resolve_window looks for.
std::string window_name(HWND hwnd) {
    if (!valid(hwnd)) return std::string();
    const std::string name = base_title(hwnd->title);
    int same = 0;
    for (HWND w : platform_state().windows)
        if (!w->is_control && base_title(w->title) == name) ++same;
    if (same <= 1) return name;
    return name + "@" + std::to_string(GetWindowWord(hwnd, 4));
}

std::string window_base_title(HWND hwnd) {
    return valid(hwnd) ? base_title(hwnd->title) : std::string();
}

std::string window_title(HWND hwnd) {
    return valid(hwnd) ? hwnd->title : std::string();
}

std::string window_class(HWND hwnd) {
    if (!valid(hwnd)) return std::string();
    // Windows without a registered class get a made-up name; the "#" sets it apart from ordinary
    // class names.
    if (hwnd->cls) return hwnd->cls->name;
    return hwnd->is_dialog ? "#dialog" : "#control";
}

// ---- Input -----------------------------------------------------------------

bool choose_menu(HWND window, UINT id) {
    if (!valid(window) || !enabled_chain(window)) return false;
    bool system = false;
    // The window's own menu comes first; the system menu is tried only if the id is not there, and
    // that decides which message is sent.
    MenuItem* item = find_menu_item(window->menu, id);
    if (!item) {
        item = find_menu_item(GetSystemMenu(window, FALSE), id);
        system = item != nullptr;
    }
    if (!item || (item->state & (MF_GRAYED | MF_DISABLED))) return false;
    SendMessage(window, WM_INITMENU, 0, 0);
    // The procedure may have destroyed the window, and its menus are read next.
    if (!valid(window)) return false;
    // The procedure may have changed the menu while it was being opened.
    item = system ? find_menu_item(window->sysmenu, id) : find_menu_item(window->menu, id);
    if (!item || (item->state & (MF_GRAYED | MF_DISABLED))) return false;
    PlatformState& s = platform_state();
    // Told only once all checks have passed, and before the command, which may close the window.
    if (s.observer.menu_command) s.observer.menu_command(window, id);
    if (system)
        SendMessage(window, WM_SYSCOMMAND, id, 0);
    else
        SendMessage(window, WM_COMMAND, id, 0);
    return true;
}

bool shortcut(HWND window, const std::string& keys) {
    return valid(window) && menu_shortcut(window, keys);
}

void mouse(HWND window, UINT message, int x, int y, WPARAM keys) {
    deliver_mouse(window, message, x, y, keys, true);
}

bool drop_files(HWND window, const std::vector<std::string>& paths) {
    return deliver_drop(window, paths, false);
}

// If the press destroys the window, the release is dropped by the check in deliver_mouse.
void click(HWND window, int x, int y) {
    mouse(window, WM_LBUTTONDOWN, x, y);
    mouse(window, WM_LBUTTONUP, x, y);
}

// The move passes no keys, so it carries MK_RBUTTON from the press, as a real drag would.
void right_drag(HWND window, int x0, int y0, int x1, int y1) {
    mouse(window, WM_RBUTTONDOWN, x0, y0);
    mouse(window, WM_MOUSEMOVE, x1, y1);
    mouse(window, WM_RBUTTONUP, x1, y1);
}

void move(HWND window, int x, int y) {
    mouse(window, WM_MOUSEMOVE, x, y);
}

// Goes straight to the window: no capture, enabled check or observer. The delta sits in the high
// word, so -120 is stored as 0xFF88 and read back as signed. The point is passed on unconverted.
void wheel(HWND window, int x, int y, int delta, WPARAM keys, bool sideways) {
    if (!valid(window)) return;
    SendMessage(window, sideways ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL,
                MAKEWPARAM(static_cast<int>(keys), delta), MAKELPARAM(x, y));
}

// The modifiers travel in lParam, where Windows itself puts the repeat count and scan code.
void key(HWND window, WPARAM vk, WPARAM modifiers) {
    if (valid(window)) SendMessage(window, WM_KEYDOWN, vk, static_cast<LPARAM>(modifiers));
}

// The position is passed whole in lParam, not in the high word of wParam as Windows does. Any bar
// other than SB_HORZ counts as vertical.
void scroll(HWND window, int bar, WORD action, int position) {
    if (valid(window))
        SendMessage(window, bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL, action, static_cast<LPARAM>(position));
}

void close(HWND window) {
    if (!valid(window)) return;
    PlatformState& s = platform_state();
    // Reported first, since the handle may be dead after WM_CLOSE. The program can also refuse and
    // keep the window.
    if (s.observer.user_closed) s.observer.user_closed(window);
    SendMessage(window, WM_CLOSE, 0, 0);
}

// ---- Surfaces --------------------------------------------------------------

int surface_width(HWND hwnd) {
    return valid(hwnd) ? hwnd->cw : 0;
}
int surface_height(HWND hwnd) {
    return valid(hwnd) ? hwnd->ch : 0;
}

// Outside the surface the result is 0, the same as a black pixel, so check the size first where
// that matters.
uint32_t surface_pixel(HWND hwnd, int x, int y) {
    if (!valid(hwnd) || x < 0 || y < 0 || x >= hwnd->cw || y >= hwnd->ch) return 0;
    return hwnd->surface[static_cast<size_t>(y) * hwnd->cw + x] & 0xFFFFFFu;
}

bool save_surface(HWND hwnd, const std::string& path) {
    if (!valid(hwnd)) return false;
    int w = hwnd->cw, h = hwnd->ch;
    // Only an all-lower or all-upper extension selects PPM; any other path is written as PNG,
    // whatever its ending.
    bool ppm = path.size() >= 4 && (path.compare(path.size() - 4, 4, ".ppm") == 0 ||
                                    path.compare(path.size() - 4, 4, ".PPM") == 0);
    if (ppm) {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        std::fprintf(f, "P6\n%d %d\n255\n", w, h);
        std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                uint32_t p = hwnd->surface[static_cast<size_t>(y) * w + x];
                // PPM wants red, green, blue in byte order: 0x112233 is written as 11 22 33.
                row[3 * x] = (p >> 16) & 0xFF;
                row[3 * x + 1] = (p >> 8) & 0xFF;
                row[3 * x + 2] = p & 0xFF;
            }
            if (w > 0 && std::fwrite(row.data(), 1, row.size(), f) != row.size()) {
                std::fclose(f);
                return false;
            }
        }
        // Closing flushes buffered data, so a full disk may show up only here.
        return std::fclose(f) == 0;
    }
    if (w <= 0 || h <= 0) return false;
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        // Fetched for each row from QImage, which owns the layout. The top byte is set to 0xFF, as
        // Format_RGB32 expects.
        auto* line = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) line[x] = 0xFF000000u | hwnd->surface[static_cast<size_t>(y) * w + x];
    }
    return img.save(QString::fromStdString(path), "PNG");
}

// The shared empty list gives a dead handle something to refer to, as the result is a reference.
const std::vector<DrawnText>& texts(HWND hwnd) {
    static const std::vector<DrawnText> none;
    return valid(hwnd) ? hwnd->texts : none;
}

void clear_texts(HWND hwnd) {
    if (valid(hwnd)) hwnd->texts.clear();
}

void pump() {
    dispatch_pending();
}

// The wait hook, if set, runs first, so messages it leaves pending are dispatched in the same
// call.
void settle() {
    if (const auto& wait = platform_state().hooks.settle) wait();
    dispatch_pending();
}

void set_idle_driver(std::function<bool()> driver) {
    platform_state().idle_driver = std::move(driver);
}

}  // namespace script

// ---- Mouse capture ---------------------------------------------------------

HWND SetCapture(HWND hwnd) {
    // An invalid or null handle ends the capture. The stored window may be destroyed later, which
    // is why deliver_mouse checks it again before use.
    PlatformState& s = platform_state();
    HWND prev = s.capture;
    s.capture = valid(hwnd) ? hwnd : nullptr;
    return prev;
}

void ReleaseCapture() {
    platform_state().capture = nullptr;
}
HWND GetCapture() {
    return platform_state().capture;
}
