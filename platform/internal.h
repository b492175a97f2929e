// Internal state of the window layer shared by its source files: the window,
// menu, device-context and GDI object records, the message queue, the scripted
// input queues and the hooks through which the Qt backend follows the core.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/resource.h"
#include "platform/script.h"
#include "platform/win.h"

struct ClassRec {
    std::string name;
    WNDCLASS wc;
    std::string icon_name;
    std::string menu_name;
};

struct MenuItem {
    std::string text;
    UINT id = 0;
    UINT state = 0;  // MF_GRAYED | MF_CHECKED
    bool separator = false;
    std::vector<MenuItem> items;  // a pop-up when not empty
    std::vector<std::string> shortcuts;
};

struct MenuRec {
    std::vector<MenuItem> top;
    HWND owner = nullptr;
    bool system = false;
    void* native = nullptr;  // backend data
};

struct GdiObjectRec {
    enum class Kind { Brush, Palette } kind;
    bool stock = false;
    COLORREF color = 0;
    std::vector<PALETTEENTRY> entries;
};

struct DcRec {
    HWND window = nullptr;
    bool paint = false;
    HPALETTE palette = nullptr;
    bool realized = false;
    int rop = R2_COPYPEN;
    POINT pos{0, 0};
    bool clipped = false;  // a paint DC draws only inside `clip`
    RECT clip{};
};

// Whether the DC may draw the client pixel (x, y).
inline bool dc_draws(const DcRec* dc, int x, int y) {
    return !dc->clipped || (x >= dc->clip.left && x < dc->clip.right && y >= dc->clip.top && y < dc->clip.bottom);
}

struct WindowRec {
    bool alive = true;
    uint64_t serial = 0;
    ClassRec* cls = nullptr;  // null for dialogs and their controls
    std::string title;
    DWORD style = 0;
    RECT frame{};           // top-level: screen coordinates; child: parent client coordinates
    int cw = 0, ch = 0;     // client size
    HWND parent = nullptr;  // WS_CHILD windows
    HWND owner = nullptr;   // owned top-level windows
    std::vector<WORD> words;
    std::vector<uint32_t> surface;  // cw * ch pixels 0x00RRGGBB
    SCROLLINFO scroll[2];           // SB_HORZ, SB_VERT
    bool invalid = false;
    bool erase = false;
    RECT invalid_rect{};
    bool enabled = true;
    bool visible = false;
    bool maximized = false;
    bool destroying = false;
    bool create_failed = false;
    bool reposition = false;     // MoveWindow placed it: the backend moves what it shows
    bool accepts_files = false;  // DragAcceptFiles
    HMENU menu = nullptr;
    HMENU sysmenu = nullptr;
    int child_id = 0;
    std::vector<script::DrawnText> texts;

    // Dialogs.
    bool is_dialog = false;
    const DialogResource* tmpl = nullptr;
    DLGPROC dlgproc = nullptr;
    bool ended = false;
    int result = 0;
    std::vector<HWND> controls;

    // Dialog controls.
    bool is_control = false;
    ControlKind kind = ControlKind::Static;
    int ctl_id = 0;
    std::vector<std::string> items;  // list box entries
    int cursel = -1;
    int check = 0;
    int limit = 0;  // EM_LIMITTEXT, 0 = none

    void* native = nullptr;  // backend widget
};

// What the Qt backend does when the core changes something visible. Each
// pointer may be null (scripted mode leaves them all null).
struct BackendHooks {
    std::function<void(HWND)> window_created;
    std::function<void(HWND)> window_destroyed;
    std::function<void(HWND)> window_changed;  // title, geometry, visibility, enabled state
    std::function<void(HWND)> surface_changed;
    std::function<void(HWND)> menu_changed;
    std::function<void(HWND)> cursor_changed;
    // Waits for outside events (the real event loop); returns at once when
    // there are none to wait for.
    std::function<void()> wait_events;
    std::function<void()> poll_events;  // handles what is waiting, never blocks
    std::function<void()> settle;       // until the window system has placed the shown windows
    // Runs a dialog with the user (no scripted answer): returns when ended.
    std::function<void(HWND)> run_dialog;
    std::function<void(HWND)> dialog_control_changed;  // text, list or check of a control
    std::function<int(HWND owner, const std::string& text, const std::string& title, UINT type)> message_box;
    std::function<void(HWND, int x, int y, const std::string&)> draw_text;  // null: built-in font
    std::function<int(int)> system_metric;                                  // -1: default
    // The screen position of a top-level window's client area as the window
    // system placed it (below the menu bar, inside the decorations); false
    // while the backend does not know it.
    std::function<bool(HWND, POINT*)> client_origin;
};

struct PlatformState {
    PlatformMode mode = PlatformMode::Scripted;
    const ResourceTable* resources = nullptr;
    std::vector<std::unique_ptr<ClassRec>> classes;
    int fail_register = 0;

    std::vector<HWND> windows;  // live, creation order
    std::unordered_set<HWND> live;
    std::vector<std::unique_ptr<WindowRec>> husks;  // destroyed records, kept so handles stay unique
    uint64_t next_serial = 1;
    HWND active = nullptr;
    HWND capture = nullptr;
    HWND focus = nullptr;

    std::deque<MSG> queue;
    bool quit = false;
    int quit_code = 0;

    HCURSOR cursor = nullptr;

    // Scripted input.
    std::deque<script::DialogAnswer> dialog_answers;
    std::deque<int> message_answers;
    std::deque<int> step_message_answers;  // from Message steps of the open dialog
    std::function<void(const std::string&)> error_handler;
    std::vector<std::string> errors;
    std::vector<script::ShownMessage> messages;
    std::vector<script::ShownDialog> dialogs;
    std::vector<std::string> launched;
    int run_status = 0;
    std::function<void(const std::vector<std::string>&)> run_observer;
    script::Observer observer;
    std::function<bool()> idle_driver;

    BackendHooks hooks;
};

PlatformState& platform_state();

struct DropRec {
    std::vector<std::string> files;
};
// Delivers files dropped on `window` to it or to the first window it is
// owned by that accepts files: sent at once, or posted (from the backend's
// event handlers). False when no such window accepts them.
bool deliver_drop(HWND window, const std::vector<std::string>& files, bool post);

// Core helpers used across the layer's files.
void report_script_error(const std::string& text);
// Null when the memory cannot hold the record or its surface.
HWND window_create_record(HWND parent_or_owner, DWORD style, const std::string& title, int x, int y, int w,
                          int h);
// False when the memory cannot hold the new surface: the window keeps its
// size and pixels.
bool window_resize_client(HWND w, int cw, int ch);
void frame_insets(DWORD style, int* left, int* top, int* right, int* bottom);
COLORREF class_background(HWND w);
void fill_surface(HWND w, const RECT& r, COLORREF c);
void surface_set(HWND w, int x, int y, uint32_t rgb);
HMENU build_menu(const MenuResource& res, HWND owner);
HMENU build_system_menu(HWND owner);
void free_menu(HMENU m);
MenuItem* find_menu_item(HMENU m, UINT id);
// A key combination ("Ctrl+Z", see MenuNode::shortcuts) pressed in `window`:
// the command item of the menu serving the window (its own or its owner's)
// that has it, chosen as a user would (the observer hears of it, WM_COMMAND is
// posted). False when no such item is there, it is grayed, or the window
// serving it is disabled (a modal dialog is open).
bool menu_shortcut(HWND window, const std::string& keys);
void dispatch_pending();  // posted messages, then paints, leaving WM_QUIT in place
void deliver_mouse(HWND window, UINT message, int x, int y, WPARAM keys, bool from_user);
int display_bits();
// Dialog units to pixels (the template sizes and control rectangles).
int dlu_x(int v);
int dlu_y(int v);
std::string launch_text(const char* const* argv);
