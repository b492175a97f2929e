// The window-system layer: windows, messages, menus, modal dialogs, message
// boxes, painting on retained surfaces, palettes, cursors, memory blocks and a
// command launcher, as a small C-style API of our own.
//
// Names and constant values follow the classic desktop API where callers name
// them; the behaviour is what the shell, the display and the dialogs rely on.
// Two backends run the same calls: the Qt backend for the interactive program
// and the scripted (headless) backend for tests and batch runs (script.h).
//
// Coordinates: x is the column, y the row, both in client pixels. Mouse
// messages pack them into lParam as signed 16-bit values (low word x, high
// word y), so a drag that leaves a window to the left or top gives negatives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/resource.h"

// ---- Basic types -----------------------------------------------------------

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using BOOL = int16_t;
using ATOM = uint16_t;
using WPARAM = uint32_t;  // WM_COMMAND: low word id, high word notification
// Pointer-sized, so that messages such as LB_GETTEXT can carry a pointer.
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using COLORREF = uint32_t;  // 0x00BBGGRR

struct WindowRec;
struct MenuRec;
struct DcRec;
struct GdiObjectRec;
using HWND = WindowRec*;
using HMENU = MenuRec*;
using HDC = DcRec*;
using HGDIOBJ = GdiObjectRec*;
using HPALETTE = GdiObjectRec*;
using HBRUSH = GdiObjectRec*;
using HCURSOR = const void*;
using HICON = const void*;
using HINSTANCE = const void*;
using HGLOBAL = uint32_t;  // 0 = no block
using HLOCAL = uint32_t;   // 0 = no block

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);

inline WORD LOWORD(uint32_t v) {
    return static_cast<WORD>(v & 0xFFFF);
}
inline WORD HIWORD(uint32_t v) {
    return static_cast<WORD>((v >> 16) & 0xFFFF);
}
inline int16_t GET_X_LPARAM(LPARAM lp) {
    return static_cast<int16_t>(LOWORD(static_cast<uint32_t>(lp)));
}
inline int16_t GET_Y_LPARAM(LPARAM lp) {
    return static_cast<int16_t>(HIWORD(static_cast<uint32_t>(lp)));
}
inline LPARAM MAKELPARAM(int lo, int hi) {
    return static_cast<LPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16) |
                               static_cast<uint16_t>(lo));
}
inline WPARAM MAKEWPARAM(int lo, int hi) {
    return static_cast<WPARAM>(MAKELPARAM(lo, hi));
}
inline COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
inline BYTE GetRValue(COLORREF c) {
    return static_cast<BYTE>(c & 0xFF);
}
inline BYTE GetGValue(COLORREF c) {
    return static_cast<BYTE>((c >> 8) & 0xFF);
}
inline BYTE GetBValue(COLORREF c) {
    return static_cast<BYTE>((c >> 16) & 0xFF);
}

struct POINT {
    int32_t x, y;
};
struct RECT {
    int32_t left, top, right, bottom;
};
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
};

// ---- Start-up --------------------------------------------------------------

enum class PlatformMode { Interactive, Scripted };

// Chooses the backend. Interactive starts Qt (argc/argv go to it); Scripted
// needs no display. Call once before anything else; platform_shutdown at the end.
void platform_init(PlatformMode mode, int argc, char** argv);
void platform_shutdown();
PlatformMode platform_mode();

// The menu and dialog templates (kept by reference; must outlive the layer).
void platform_set_resources(const ResourceTable* table);
const ResourceTable* platform_resources();

// ---- Window classes and windows --------------------------------------------

constexpr UINT CS_NONE = 0;

struct WNDCLASS {
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    int cbClsExtra = 0;
    int cbWndExtra = 0;  // extra window bytes (GetWindowWord offsets 0, 2, 4 ...)
    HINSTANCE hInstance = nullptr;
    const char* lpszIconName = nullptr;  // icon resource name or null
    HCURSOR hCursor = nullptr;
    HBRUSH hbrBackground = nullptr;      // erase colour of the client area
    const char* lpszMenuName = nullptr;  // menu resource name or null
    const char* lpszClassName = nullptr;
};

ATOM RegisterClass(const WNDCLASS* wc);
// Test hook: make the n-th (1-based) RegisterClass from now fail; 0 turns it off.
void platform_fail_register_class(int n);

constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// Creates a window of a registered class. The size is the outer frame: a
// window with WS_CAPTION has a client area of (w - 2*SM_CXBORDER) x
// (h - SM_CYCAPTION - SM_CYBORDER); with WS_DLGFRAME and no caption
// (w - 2*SM_CXBORDER) x (h - 2*SM_CYBORDER). A vertical scroll bar
// (WS_VSCROLL) takes SM_CXVSCROLL of the width, a horizontal one
// (WS_HSCROLL) SM_CYHSCROLL of the height. A top-level window (no WS_CHILD)
// with a parent is owned by it; a WS_CHILD window sits inside the parent's
// client area at (x, y) and `menu` is its child identifier. Sends WM_CREATE
// (and WM_SIZE) before it returns. Null on failure, also when the memory
// cannot hold the window's surface (the procedure then hears nothing).
HWND CreateWindow(const char* class_name, const char* title, DWORD style, int x, int y, int w, int h,
                  HWND parent, HMENU menu, HINSTANCE instance, void* param);
// Sends WM_DESTROY to owned and child windows first, then to this window,
// before it returns; the handle is invalid afterwards.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOW = 5;
BOOL ShowWindow(HWND hwnd, int cmd);
// Paints synchronously (WM_PAINT through the procedure) before it returns,
// when part of the window is invalid.
void UpdateWindow(HWND hwnd);
// Marks the rectangle (null: the whole client area) invalid; with erase the
// area is filled with the class background when painting begins. A WM_PAINT
// follows from the message loop (or from UpdateWindow).
void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
// Moves and sizes the window: the outer frame as in CreateWindow (screen
// coordinates for a top-level window, the parent's client coordinates for a
// child). Sends WM_SIZE when the client size changed, then WM_MOVE; with
// `repaint` the whole client area is invalidated.
BOOL MoveWindow(HWND hwnd, int x, int y, int w, int h, BOOL repaint);
void GetClientRect(HWND hwnd, RECT* rect);
// Moves the client area's pixels by (dx, dy) and marks what they uncover
// invalid (null rectangles: the whole client area); a WM_PAINT follows.
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* rect, const RECT* clip);
void GetWindowRect(HWND hwnd, RECT* rect);  // screen coordinates of the frame
void ClientToScreen(HWND hwnd, POINT* pt);
void ScreenToClient(HWND hwnd, POINT* pt);
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
HWND GetParent(HWND hwnd);  // the parent of a child, the owner of a top-level window
void SetWindowText(HWND hwnd, const char* text);
int GetWindowText(HWND hwnd, char* out, int max);  // limit includes the terminator

// Extra window bytes: 16-bit words at byte offsets 0, 2, 4, ...
WORD GetWindowWord(HWND hwnd, int offset);
WORD SetWindowWord(HWND hwnd, int offset, WORD value);  // returns the previous value

// ---- Messages --------------------------------------------------------------

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_INITMENU = 0x0116;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSEHWHEEL = 0x020E;
constexpr UINT WM_MOUSELEAVE = 0x02A3;  // the mouse left the client area (sent by the interactive backend)
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_USER = 0x0400;

constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

// WM_MOUSEWHEEL (the wheel turned) and WM_MOUSEHWHEEL (tilted sideways):
// the low word of wParam holds MK_ flags of the buttons and of Shift and
// Ctrl, the high word the signed turn in WHEEL_DELTA steps (positive: away
// from the user, or to the right); lParam the mouse position in client
// coordinates, as for the other mouse messages.
constexpr int WHEEL_DELTA = 120;

// WM_KEYDOWN: wParam the virtual key, lParam the MK_SHIFT and MK_CONTROL
// flags of the modifiers held.
constexpr WPARAM VK_SPACE = 0x20;
constexpr WPARAM VK_PRIOR = 0x21;  // Page Up
constexpr WPARAM VK_NEXT = 0x22;   // Page Down
constexpr WPARAM VK_END = 0x23;
constexpr WPARAM VK_HOME = 0x24;
constexpr WPARAM VK_LEFT = 0x25;
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_RIGHT = 0x27;
constexpr WPARAM VK_DOWN = 0x28;
constexpr WPARAM VK_ADD = 0x6B;       // + of the keypad
constexpr WPARAM VK_SUBTRACT = 0x6D;  // - of the keypad
constexpr WPARAM VK_OEM_PLUS = 0xBB;  // the + (=) key
constexpr WPARAM VK_OEM_MINUS = 0xBD;

// ---- Scroll bars -----------------------------------------------------------
//
// A window with WS_HSCROLL or WS_VSCROLL shows a scroll bar of that side
// beside its client area. The window keeps its range, page and position;
// the user's actions arrive as WM_HSCROLL / WM_VSCROLL with the action in
// the low word of wParam, and for SB_THUMBTRACK and SB_THUMBPOSITION the
// position dragged to in lParam (the whole 32-bit position). The window
// decides the new position and sets it with SetScrollInfo.
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr WORD SB_LINEUP = 0;  // also left
constexpr WORD SB_LINEDOWN = 1;
constexpr WORD SB_PAGEUP = 2;
constexpr WORD SB_PAGEDOWN = 3;
constexpr WORD SB_THUMBPOSITION = 4;
constexpr WORD SB_THUMBTRACK = 5;
constexpr WORD SB_TOP = 6;
constexpr WORD SB_BOTTOM = 7;
constexpr WORD SB_ENDSCROLL = 8;
constexpr UINT SIF_RANGE = 0x1;
constexpr UINT SIF_PAGE = 0x2;
constexpr UINT SIF_POS = 0x4;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS;
struct SCROLLINFO {
    UINT fMask = SIF_ALL;
    int nMin = 0, nMax = 0;  // the range, nMax included
    UINT nPage = 0;          // what the client area shows of it
    int nPos = 0;            // from nMin to nMax - nPage + 1
};
// Sets what fMask names and returns the position, kept within the range.
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info);
// Adds or removes the scroll bar (its WS_ style): the frame keeps its size
// and the client area gives up or takes back the bar's room (WM_SIZE).
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);

constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// Calls the window procedure directly and returns its result.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Waits for the next message for any window of the program (hwnd, min and
// max filters are accepted and ignored when 0). Returns 0 for WM_QUIT (its
// wParam holds the exit code), else nonzero. Invalid windows produce WM_PAINT
// when nothing else is waiting. In scripted mode, an empty queue asks the
// script driver for more input (script.h); when it has none, GetMessage
// returns 0 with wParam 0.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT min, UINT max);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
void PostQuitMessage(int exit_code);
// Default handling: WM_CLOSE destroys the window, WM_PAINT validates it,
// WM_SYSCOMMAND SC_CLOSE sends WM_CLOSE, everything else returns 0.
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- Menus -----------------------------------------------------------------

constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_SEPARATOR = 0x0800;

constexpr UINT SC_SIZE = 0xF000;
constexpr UINT SC_MOVE = 0xF010;
constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_MAXIMIZE = 0xF030;
constexpr UINT SC_NEXTWINDOW = 0xF040;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT SC_RESTORE = 0xF120;

HMENU GetMenu(HWND hwnd);  // the menu bar built from the class's menu resource
// Both return the previous state (MF_CHECKED / MF_GRAYED bits) or -1 when
// there is no such item. A grayed item sends no WM_COMMAND.
int CheckMenuItem(HMENU menu, UINT id, UINT flags);
int EnableMenuItem(HMENU menu, UINT id, UINT flags);
int GetMenuState(HMENU menu, UINT id, UINT flags);
// Replaces command item `id` (MF_BYCOMMAND): command number new_id, the text
// `text` and the state in `flags` (MF_STRING with MF_GRAYED, MF_CHECKED);
// its shortcuts stay. FALSE when there is no such item.
BOOL ModifyMenu(HMENU menu, UINT id, UINT flags, UINT new_id, const char* text);
// The text of command item `id` into `out` (at most max - 1 characters and
// the terminator): its length, or 0 when there is no such item.
int GetMenuString(HMENU menu, UINT id, char* out, int max, UINT flags);
// The window's system menu with SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE,
// SC_MAXIMIZE, SC_CLOSE and SC_NEXTWINDOW. Graying SC_SIZE and SC_MAXIMIZE
// makes the window fixed-size. revert TRUE restores the standard items.
// Items a window adds (AppendMenu) send WM_SYSCOMMAND with their id. The
// interactive backend opens it with Alt+Space, Shift+F10, the menu key or
// the middle mouse button.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
// Adds an item (MF_STRING with its id and text, or MF_SEPARATOR) at the end.
BOOL AppendMenu(HMENU menu, UINT flags, UINT id, const char* text);
void DrawMenuBar(HWND hwnd);

// ---- Modal dialogs ---------------------------------------------------------

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

constexpr UINT EM_SETSEL = WM_USER + 1;
constexpr UINT EM_LIMITTEXT = WM_USER + 21;
constexpr UINT LB_ADDSTRING = WM_USER + 1 + 0x100;
constexpr UINT LB_RESETCONTENT = WM_USER + 5 + 0x100;
constexpr UINT LB_SETCURSEL = WM_USER + 7 + 0x100;
constexpr UINT LB_GETCURSEL = WM_USER + 9 + 0x100;
constexpr UINT LB_GETTEXT = WM_USER + 10 + 0x100;  // lParam: char* out (256 bytes)
constexpr UINT LB_GETCOUNT = WM_USER + 12 + 0x100;
constexpr UINT BM_GETCHECK = WM_USER + 0 + 0x200;
constexpr UINT BM_SETCHECK = WM_USER + 1 + 0x200;
constexpr int LB_ERR = -1;
constexpr WORD LBN_SELCHANGE = 1;
constexpr WORD LBN_DBLCLK = 2;
constexpr WORD BN_CLICKED = 0;

// Runs the dialog built from the named template (case-insensitive) modally:
// the owner is disabled while it runs, other top-level windows keep getting
// mouse input. The procedure receives WM_INITDIALOG, then WM_COMMAND with the
// control id in the low word of wParam and the notification in the high word.
// Returns the value given to EndDialog, or -1 when the template is unknown
// or the memory cannot hold the dialog (its procedure then never runs).
int DialogBox(HINSTANCE instance, const char* template_name, HWND owner, DLGPROC proc);
BOOL EndDialog(HWND dialog, int result);
HWND GetDlgItem(HWND dialog, int id);
// Copies at most max - 1 characters and the terminator; returns the count.
int GetDlgItemText(HWND dialog, int id, char* out, int max);
void SetDlgItemText(HWND dialog, int id, const char* text);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
void CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
HWND SetFocus(HWND hwnd);

// Directory lists. DlgDirList fills list box `list_id` with the entries of the
// directory in `path_spec` ("dir/pattern" or "pattern") that match the
// pattern (DOS wildcards * and ?, letters in either case, several patterns
// separated by ";"), then "[..]" and the subdirectories in brackets
// ("[name]"); writes
// the listed directory into static `static_id` (when not 0); and leaves the
// bare pattern in path_spec
// (at least 128 bytes). Returns nonzero on success, 0 when the directory
// cannot be listed. attrs: DDL_DIRECTORY | DDL_DRIVES (drives are not shown
// on this system).
constexpr UINT DDL_DIRECTORY = 0x0010;
constexpr UINT DDL_DRIVES = 0x4000;
constexpr UINT DDL_EXCLUSIVE = 0x8000;
int DlgDirList(HWND dialog, char* path_spec, int list_id, int static_id, UINT attrs);
// Copies the selected entry into out (at least NAME_MAX + 2 bytes, so that no
// name is cut): a file name as it is, a directory as "name/" (brackets
// removed). Returns nonzero when the selection is a directory, 0 for a file
// (out is empty when nothing is selected).
BOOL DlgDirSelect(HWND dialog, char* out, int list_id);

// ---- Message boxes ---------------------------------------------------------

constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
// The button Enter presses and an unanswered scripted box takes: the first
// (OK or Yes) unless one of these says another.
constexpr UINT MB_DEFBUTTON1 = 0x0000;
constexpr UINT MB_DEFBUTTON2 = 0x0100;
constexpr UINT MB_DEFBUTTON3 = 0x0200;
constexpr UINT MB_ICONHAND = 0x0010;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONINFORMATION = 0x0040;
constexpr UINT MB_ICONASTERISK = MB_ICONINFORMATION;

// Returns IDOK or IDCANCEL, for an MB_YESNO box IDYES or IDNO, for an
// MB_YESNOCANCEL box IDYES, IDNO or IDCANCEL. A scripted answer fits itself
// to the box: IDOK is Yes and IDCANCEL No in a Yes/No box, IDOK is Yes in a
// Yes/No/Cancel box, IDYES is OK and IDNO Cancel in an OK/Cancel box; a box
// answered with script::kDefaultButton (or with nothing queued in scripted
// mode) takes its default button. A null title shows the layer's default
// title "Error".
int MessageBox(HWND owner, const char* text, const char* title, UINT type);

// ---- Files dropped on a window ------------------------------------------------

// Files the user drags from another program and drops on a window that
// accepts them (or on a window it owns) arrive as WM_DROPFILES, its lParam
// the HDROP (pointer-sized, so not in the 32-bit wParam); the procedure
// reads the names with DragQueryFile and hands the HDROP back with
// DragFinish (DefWindowProc does that for a window that takes no drops).
struct DropRec;
using HDROP = DropRec*;
constexpr UINT WM_DROPFILES = 0x0233;
void DragAcceptFiles(HWND hwnd, BOOL accept);
// Index 0xFFFFFFFF: the number of files. Otherwise the length of file
// `index`'s name, copied into out (size bytes, cut there) when out is given.
UINT DragQueryFile(HDROP drop, UINT index, char* out, UINT size);
void DragFinish(HDROP drop);

// ---- Cursors ---------------------------------------------------------------

extern const char* const IDC_ARROW;
extern const char* const IDC_WAIT;
HCURSOR LoadCursor(HINSTANCE instance, const char* name);
HCURSOR SetCursor(HCURSOR cursor);  // returns the previous cursor
HCURSOR GetCursor();

// ---- Painting --------------------------------------------------------------

// The DC of BeginPaint draws only inside rcPaint (the part that was
// invalid, or the whole client area); GetDC's draws anywhere.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);       // erases first when requested
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);  // validates the window
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);

struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);
// A header followed by its colour table: with DIB_PAL_COLORS, biClrUsed
// 16-bit indices into the selected logical palette.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    uint16_t bmiColors[1];
};
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;
constexpr uint32_t BI_RGB = 0;

// Draws `scans` scan lines of a bottom-up DIB (biHeight 1 here: one line) at
// (x, y), w pixels wide. 8-bit pixels are colour-table entries, which with
// DIB_PAL_COLORS index the realised logical palette of the DC; 24-bit pixels
// are blue, green, red bytes (DIB_RGB_COLORS). Returns the lines drawn.
int SetDIBitsToDevice(HDC hdc, int x, int y, int w, int h, int src_x, int src_y, UINT start_scan, UINT scans,
                      const void* bits, const BITMAPINFO* info, UINT usage);

struct PALETTEENTRY {
    BYTE peRed, peGreen, peBlue, peFlags;
};
struct LOGPALETTE {
    WORD palVersion;  // 0x300
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
};
HPALETTE CreatePalette(const LOGPALETTE* palette);
HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL background);
UINT RealizePalette(HDC hdc);
BOOL DeleteObject(HGDIOBJ object);

constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
// BITSPIXEL is 24 and PLANES 1 on a direct-colour display; the environment
// variable VELTRA_DISPLAY_BITS = 4 or 8 emulates a 16- or 256-colour palette
// display (surfaces then show only the palette's colours, quantised as that
// display would).
int GetDeviceCaps(HDC hdc, int index);

constexpr int R2_NOT = 6;
constexpr int R2_COPYPEN = 13;
int SetROP2(HDC hdc, int mode);  // returns the previous mode
// Lines use a one-pixel black pen; with R2_NOT every pixel is inverted, so a
// figure drawn twice leaves the surface as it was. LineTo draws from the
// current position up to, not including, the end point, which becomes current.
POINT MoveTo(HDC hdc, int x, int y);
BOOL LineTo(HDC hdc, int x, int y);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC hdc, int x, int y);
// The colour the display shows for `color` (on a palette display the
// nearest of the colours it has, the DC's realised palette among them).
COLORREF GetNearestColor(HDC hdc, COLORREF color);
// The retained pixels of the DC's window for painting many at once: rows of
// *width 0x00RRGGBB pixels (already quantised as GetNearestColor does),
// *stride pixels apart, *height rows; null when there are none. What is
// written shows once the DC is released (ReleaseDC, EndPaint).
uint32_t* GetSurfaceBits(HDC hdc, int* width, int* height, int* stride);
// Fixed-pitch text in black on the background, the top-left at (x, y).
BOOL TextOut(HDC hdc, int x, int y, const char* text, int len);

constexpr int WHITE_BRUSH = 0;
constexpr int BLACK_BRUSH = 4;
HGDIOBJ GetStockObject(int index);

// ---- Mouse capture ---------------------------------------------------------

// While a window holds the capture, mouse moves and button messages outside
// it still reach it, with client coordinates outside its client area.
HWND SetCapture(HWND hwnd);
void ReleaseCapture();
HWND GetCapture();

// ---- System metrics --------------------------------------------------------

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
// Scripted mode: 1024 x 768, borders 1, caption 20, scroll bars 16.
// Interactive: the screen's.
int GetSystemMetrics(int index);

// ---- Memory ----------------------------------------------------------------

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_DISCARDABLE = 0x0100;
constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_MOVEABLE = 0x0002;
constexpr UINT LMEM_ZEROINIT = 0x0040;

// Blocks keep one address while locked (in fact always). A request of 0 bytes
// gets 1 byte. Every failure is reported as 0 / null, also a block larger
// than the memory available (platform_memory_available). GMEM_ZEROINIT
// blocks are zero without being written: a large block takes memory only as
// its pages are first used.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);  // 0 on success
DWORD GlobalCompact(DWORD wanted);  // largest free block; nothing to compact here
HLOCAL LocalAlloc(UINT flags, UINT bytes);
void* LocalLock(HLOCAL block);
BOOL LocalUnlock(HLOCAL block);
HLOCAL LocalFree(HLOCAL block);  // 0 on success
// The far heap of vectors and small matrices: plain allocation through the
// same failure hook and counters.
void* far_alloc(size_t bytes);
void far_free(void* p);

// What an allocation is for. Blocks are the global, local and far blocks
// above; surfaces the retained pixels of windows and dialogs; work the
// storage the operations and file routines take for one call; history the
// buffer contents the undo history keeps. Work and history storage are
// announced through platform_allocation_refused / platform_allocation_failed.
enum class MemoryUse : uint8_t { Blocks, Surfaces, Work, History, Any };

// Test hooks. The counters cover the blocks; failures are counted for every use.
struct MemoryStats {
    long allocations;  // successful allocations since the last reset
    long frees;
    long live;  // allocated and not yet freed
    long failed;
    long stale_frees;  // GlobalFree / LocalFree of a handle that holds no block (freed twice)
};
// Makes the n-th (1-based) allocation of that use from now fail, and every
// one after it when `and_after` is true; n = 0 turns the hook off. Any counts
// the allocations of every use together.
void platform_fail_allocation(long n, bool and_after = false, MemoryUse use = MemoryUse::Blocks);
MemoryStats platform_memory_stats();
void platform_reset_memory_stats();

// For allocations made outside the layer (operations' work storage): whether
// the failure hook refuses this one (a refusal counts as a failure), and the
// report of one that failed by itself.
bool platform_allocation_refused(MemoryUse use);
void platform_allocation_failed(MemoryUse use);
// Failures since the user was last told: every failed or refused allocation
// of any use adds one. The command runner tells the user once per command
// ("Not enough memory for this command") and a command that tells about its
// own failure says so through platform_allocation_failures_told.
long platform_untold_allocation_failures();
void platform_allocation_failures_told();

// The bytes of memory the program may still take without the system running
// short: the memory the system reports available (free, and caches it can
// give back). platform_set_memory_available pretends a figure (tests); 0
// gives the real one again.
uint64_t platform_memory_available();
void platform_set_memory_available(uint64_t bytes);

// ---- Command launcher ------------------------------------------------------

// Starts a command line hidden, without waiting. Never through a shell with
// user text. "command.com" is translated: it opens the user's terminal
// emulator ($TERMINAL, else x-terminal-emulator, else nothing). Scripted mode
// records the command line instead of running it.
// Returns a value above 31 on success.
UINT WinExec(const char* command_line, UINT show);
// Starts a program (argv[0] looked up on PATH) with the given arguments and
// no shell, without waiting; 0 when it cannot be started. Recorded, not run,
// in scripted mode.
int platform_spawn(const char* const* argv);
// Runs a program the same way and waits for it: its exit status, or -1 when
// it cannot be started. Scripted mode records it and returns the status the
// script set (script::set_run_status, 0 by default).
int platform_run(const char* const* argv);
// The system's temporary directory joined with `name`.
const char* platform_temp_path(const char* name);
