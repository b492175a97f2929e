// Window classes, windows and the message queue.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/internal.h"

namespace {

// Keeps window classes, windows and queued messages in one shared platform state and drives window
// procedures from it. A class is registered first, a window is then built from it as a record with
// its own pixel surface, and messages reach its procedure either directly or through the queue and
// the dispatch loop. Handles are raw record pointers checked against a set of live windows,
// because a procedure may destroy its own window during a call. Optional hooks tell a backend
// about changes, so the code also runs with no backend attached.
bool same_name(const std::string& a, const char* b) {
    if (!b) return false;
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Matches without regard to case and gives null for an unknown or null name. Windows keep the
// returned pointer; it survives later registrations because the list holds owning pointers, not
// the records themselves.
ClassRec* find_class(const char* name) {
    for (auto& c : platform_state().classes)
        if (same_name(c->name, name)) return c.get();
    return nullptr;
}

// Looks the pointer up without dereferencing it, so a handle to a destroyed window can be tested
// too. Repeat the test after anything that runs a window procedure.
bool valid(HWND w) {
    return w && platform_state().live.count(w) != 0;
}

void changed(HWND w) {
    auto& h = platform_state().hooks.window_changed;
    if (h) h(w);
}

// Screen position of the client area's top-left corner.
POINT client_origin(HWND w) {
    // Only a top-level window asks the hook for its real position. When the hook is absent or
    // declines, the position is worked out from the frame and its insets.
    POINT real;
    const auto& placed = platform_state().hooks.client_origin;
    if (!w->parent && placed && placed(w, &real)) return real;
    int l, t, r, b;
    frame_insets(w->style, &l, &t, &r, &b);
    POINT p{w->frame.left + l, w->frame.top + t};
    // A child's frame is relative to its parent's client area, so the origins add up along the
    // chain. With a parent frame at (100, 50), insets of 1 and 20, and a borderless child at (10,
    // 10), the child's origin is (111, 80).
    if (w->parent) {
        POINT q = client_origin(w->parent);
        p.x += q.x;
        p.y += q.y;
    }
    return p;
}

// Counts the default placements so that new windows cascade in steps of 20 pixels, starting over
// after ten.
int default_position_step = 0;

}  // namespace

// Gives the thickness of the non-client area on each side. Client sizes are worked out as the
// frame minus these values, so a style change has to be followed by a new client size.
void frame_insets(DWORD style, int* left, int* top, int* right, int* bottom) {
    int bx = GetSystemMetrics(SM_CXBORDER), by = GetSystemMetrics(SM_CYBORDER);
    // WS_CAPTION combines several bits, so the whole mask is compared. It is tested before the
    // plain borders because a captioned style would match that branch as well.
    if ((style & WS_CAPTION) == WS_CAPTION) {
        *left = *right = bx;
        *top = GetSystemMetrics(SM_CYCAPTION);
        *bottom = by;
    } else if (style & (WS_DLGFRAME | WS_BORDER | WS_THICKFRAME)) {
        *left = *right = bx;
        *top = *bottom = by;
    } else {
        *left = *right = *top = *bottom = 0;
    }
    // Scroll bars come on top of the chosen border, at the right and bottom edges only, so they
    // never move the client origin.
    if (style & WS_VSCROLL) *right += GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL) *bottom += GetSystemMetrics(SM_CYHSCROLL);
}

// White stands in when there is no window, class or brush. That includes the first surface of a
// new window, which is made before CreateWindow assigns the class.
COLORREF class_background(HWND w) {
    if (w && w->cls && w->cls->wc.hbrBackground) return w->cls->wc.hbrBackground->color;
    return RGB(255, 255, 255);
}

// COLORREF keeps red in its low byte while the surface keeps it in the third. RGB(255, 128, 0) is
// 0x0080FF as a COLORREF and becomes 0xFF8000 here.
static uint32_t to_rgb(COLORREF c) {
    return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) |
           GetBValue(c);
}

// Right and bottom are exclusive: RECT{0, 0, 10, 5} covers columns 0 to 9 of rows 0 to 4. Rows are
// stored one after another, each cw pixels long.
void fill_surface(HWND w, const RECT& r, COLORREF c) {
    uint32_t v = to_rgb(c);
    int x0 = std::max(0, r.left), y0 = std::max(0, r.top);
    int x1 = std::min(w->cw, r.right), y1 = std::min(w->ch, r.bottom);
    for (int y = y0; y < y1; ++y)
        std::fill(w->surface.begin() + static_cast<size_t>(y) * w->cw + x0,
                  w->surface.begin() + static_cast<size_t>(y) * w->cw + x1, v);
}

void surface_set(HWND w, int x, int y, uint32_t rgb) {
    // Pixels outside the client area are dropped silently, so callers may draw past the edges.
    if (x < 0 || y < 0 || x >= w->cw || y >= w->ch) return;
    // The top byte is cleared to keep the same 0xRRGGBB form that to_rgb produces.
    w->surface[static_cast<size_t>(y) * w->cw + x] = rgb & 0xFFFFFFu;
}

// Builds the new surface aside and swaps it in only once it is complete. On false, the size,
// pixels and paint state are all unchanged.
bool window_resize_client(HWND w, int cw, int ch) {
    cw = std::max(0, cw);
    ch = std::max(0, ch);
    // The surface length is compared too, so matching dimensions alone do not skip the work when
    // the buffer does not fit them.
    if (cw == w->cw && ch == w->ch && w->surface.size() == static_cast<size_t>(cw) * ch) return true;
    // A surface the memory cannot hold leaves the window as it was.
    std::vector<uint32_t> next;
    if (platform_allocation_refused(MemoryUse::Surfaces)) return false;
    try {
        // The new surface starts out in the background colour, which is what shows in any area
        // gained by growing.
        next.assign(static_cast<size_t>(cw) * ch, to_rgb(class_background(w)));
    } catch (const std::bad_alloc&) {
        platform_allocation_failed(MemoryUse::Surfaces);
        return false;
    }
    // Keeps the overlapping top-left part. Going from 100x50 to 80x60 copies 50 rows of 80 pixels
    // and leaves rows 50 to 59 as background.
    for (int y = 0; y < std::min(ch, w->ch); ++y)
        std::copy_n(w->surface.begin() + static_cast<size_t>(y) * w->cw, std::min(cw, w->cw),
                    next.begin() + static_cast<size_t>(y) * cw);
    w->surface.swap(next);
    w->cw = cw;
    w->ch = ch;
    // The whole client area needs a repaint after a resize, including the part that was copied.
    w->invalid = true;
    w->erase = true;
    w->invalid_rect = RECT{0, 0, cw, ch};
    return true;
}

// Makes a window record without a class and sends no messages. It returns null when memory fails,
// and the window is then in none of the shared lists.
HWND window_create_record(HWND parent_or_owner, DWORD style, const std::string& title, int x, int y, int w,
                          int h) {
    PlatformState& s = platform_state();
    std::unique_ptr<WindowRec> rec;
    try {
        rec = std::make_unique<WindowRec>();
        rec->title = title;
    } catch (const std::bad_alloc&) {
        platform_allocation_failed(MemoryUse::Surfaces);
        return nullptr;
    }
    HWND hw = rec.get();
    hw->style = style;
    // The same argument becomes the parent of a child window or the owner of a top-level one. A
    // parent shifts coordinates; an owner does not, but both take this window with them when
    // destroyed.
    if (style & WS_CHILD)
        hw->parent = parent_or_owner;
    else
        hw->owner = parent_or_owner;
    // A default x replaces y as well, whatever was passed for it. The first windows land at (0,
    // 0), (20, 20) and so on up to (180, 180).
    if (x == CW_USEDEFAULT) {
        x = y = 20 * (default_position_step % 10);
        ++default_position_step;
    }
    // A default width replaces the height too, giving three quarters of the screen each way.
    if (w == CW_USEDEFAULT) {
        w = GetSystemMetrics(SM_CXSCREEN) * 3 / 4;
        h = GetSystemMetrics(SM_CYSCREEN) * 3 / 4;
    }
    hw->frame = RECT{x, y, x + std::max(0, w), y + std::max(0, h)};
    int l, t, r, b;
    frame_insets(style, &l, &t, &r, &b);
    if (!window_resize_client(hw, w - l - r, h - t - b)) return nullptr;
    // The resize above may have marked the window for painting. That is undone here, and
    // CreateWindow marks it again only if the window is visible.
    hw->invalid = false;
    hw->erase = false;
    hw->visible = (style & WS_VISIBLE) != 0;
    hw->enabled = (style & WS_DISABLED) == 0;
    // Everything that can run out of memory happens before the lists change, so the two push_back
    // calls below have room and cannot leave a half-registered window.
    try {
        s.windows.reserve(s.windows.size() + 1);
        s.husks.reserve(s.husks.size() + 1);
        s.live.insert(hw);
    } catch (const std::bad_alloc&) {
        s.live.erase(hw);
        platform_allocation_failed(MemoryUse::Surfaces);
        return nullptr;
    }
    hw->serial = s.next_serial++;
    s.windows.push_back(hw);
    // The husks list owns the record; windows and live only point to it. DestroyWindow leaves the
    // record here, so old handles still point to existing memory.
    s.husks.push_back(std::move(rec));
    return hw;
}

ATOM RegisterClass(const WNDCLASS* wc) {
    PlatformState& s = platform_state();
    // The countdown runs before the arguments are checked, so invalid calls count as well. A value
    // of 1 fails the next call, 2 the one after it.
    if (s.fail_register > 0 && --s.fail_register == 0) return 0;
    if (!wc || !wc->lpszClassName || !*wc->lpszClassName || !wc->lpfnWndProc) return 0;
    if (find_class(wc->lpszClassName)) return 0;  // already registered
    auto c = std::make_unique<ClassRec>();
    c->name = wc->lpszClassName;
    c->wc = *wc;
    if (wc->lpszIconName) c->icon_name = wc->lpszIconName;
    if (wc->lpszMenuName) c->menu_name = wc->lpszMenuName;
    // The copied structure still points at the caller's strings, so it is redirected to the copies
    // held in the record. Do this after the names are stored, and do not move the record
    // afterwards.
    c->wc.lpszClassName = c->name.c_str();
    // A missing name stays null instead of becoming an empty string; CreateWindow relies on that
    // to tell whether the class has a menu.
    c->wc.lpszIconName = wc->lpszIconName ? c->icon_name.c_str() : nullptr;
    c->wc.lpszMenuName = wc->lpszMenuName ? c->menu_name.c_str() : nullptr;
    s.classes.push_back(std::move(c));
    // The atom follows from the number of classes, so the first one registered gets 0xC001. Zero
    // is kept for failure.
    return static_cast<ATOM>(0xC000 + s.classes.size());
}

// Arms a failure of the n-th RegisterClass call from now; zero or a negative number disarms it.
void platform_fail_register_class(int n) {
    platform_state().fail_register = n > 0 ? n : 0;
}

HWND CreateWindow(const char* class_name, const char* title, DWORD style, int x, int y, int w, int h,
                  HWND parent, HMENU menu, HINSTANCE, void*) {
    PlatformState& s = platform_state();
    ClassRec* cls = find_class(class_name);
    if (!cls) return nullptr;
    if (parent && !valid(parent)) return nullptr;
    if ((style & WS_CHILD) && !parent) return nullptr;
    // The full-screen size is put in place before the record is made, so the surface is allocated
    // once at its final size.
    if (style & WS_MAXIMIZE && !(style & WS_CHILD)) {
        x = y = 0;
        w = GetSystemMetrics(SM_CXSCREEN);
        h = GetSystemMetrics(SM_CYSCREEN);
    }
    HWND hw = window_create_record(parent, style, title ? title : "", x, y, w, h);
    if (!hw) return nullptr;
    hw->cls = cls;
    hw->maximized = (style & WS_MAXIMIZE) != 0;
    // For a child the menu argument carries its numeric id. For a top-level window it is a real
    // menu, and setting its owner lets DestroyWindow free it.
    if (style & WS_CHILD) {
        hw->child_id = static_cast<int>(reinterpret_cast<uintptr_t>(menu));
    } else if (menu) {
        hw->menu = menu;
        menu->owner = hw;
    }
    // Memory failing for the menu, the window words or the backend's window
    // ends the creation as a refusal by WM_CREATE would: the procedure never
    // heard of the window.
    bool made = true;
    try {
        // The class menu is used only for a top-level window that was given no menu of its own,
        // and only when resources are loaded.
        if (!(style & WS_CHILD) && !menu && cls->wc.lpszMenuName && s.resources) {
            if (const MenuResource* m = find_menu_resource(*s.resources, cls->menu_name))
                hw->menu = build_menu(*m, hw);
        }
        // cbWndExtra counts bytes while the storage is in 16-bit words, so odd sizes round up: 5
        // bytes give 3 words. A negative size counts as zero.
        hw->words.assign(static_cast<size_t>((std::max(0, cls->wc.cbWndExtra) + 1) / 2), 0);
        if (s.hooks.window_created) s.hooks.window_created(hw);
    } catch (const std::bad_alloc&) {
        platform_allocation_failed(MemoryUse::Surfaces);
        made = false;
    }
    // When made is false, WM_CREATE is not sent at all. Setting create_failed first makes
    // DestroyWindow leave out WM_DESTROY.
    if (!made || SendMessage(hw, WM_CREATE, 0, 0) == -1) {
        hw->create_failed = true;
        DestroyWindow(hw);
        return nullptr;
    }
    // The procedure may have destroyed the window while handling WM_CREATE, and the same goes for
    // WM_SIZE below.
    if (!valid(hw)) return nullptr;
    SendMessage(hw, WM_SIZE, hw->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED, MAKELPARAM(hw->cw, hw->ch));
    if (!valid(hw)) return nullptr;
    if (hw->visible) {
        hw->invalid = hw->erase = true;
        hw->invalid_rect = RECT{0, 0, hw->cw, hw->ch};
        if (!(style & WS_CHILD)) s.active = hw;
        changed(hw);
    }
    return hw;
}

// Tears down the dependents, then notifies the procedure, then removes the window from the shared
// state. The window is still valid during WM_DESTROY and the backend hook, so both can use the
// handle.
BOOL DestroyWindow(HWND hwnd) {
    PlatformState& s = platform_state();
    if (!valid(hwnd)) return FALSE;
    // A procedure that destroys its window again from inside WM_DESTROY gets FALSE here instead of
    // starting a second teardown.
    if (hwnd->destroying) return FALSE;
    bool silent = hwnd->create_failed;  // WM_CREATE refused: the window never came to life
    hwnd->destroying = true;
    // Owned and child windows go first, newest first.
    for (;;) {
        // The search starts over after each destroyed window, since procedures can change the list
        // and make an iterator stale. Windows already being destroyed are passed over, or the loop
        // would not end.
        HWND dep = nullptr;
        for (auto it = s.windows.rbegin(); it != s.windows.rend(); ++it)
            if (((*it)->parent == hwnd || (*it)->owner == hwnd) && !(*it)->destroying) {
                dep = *it;
                break;
            }
        if (!dep) break;
        DestroyWindow(dep);
    }
    if (s.capture == hwnd) s.capture = nullptr;
    if (!silent) SendMessage(hwnd, WM_DESTROY, 0, 0);
    if (!valid(hwnd)) return TRUE;
    // Dependents created while WM_DESTROY ran are taken along as well.
    for (;;) {
        HWND dep = nullptr;
        // There is no break, so the last match wins, which is again the newest window.
        for (HWND c : s.windows)
            if ((c->parent == hwnd || c->owner == hwnd) && !c->destroying) dep = c;
        if (!dep) break;
        DestroyWindow(dep);
    }
    if (s.hooks.window_destroyed) s.hooks.window_destroyed(hwnd);
    // Capture is cleared a second time because the WM_DESTROY handler may have taken it again.
    if (s.capture == hwnd) s.capture = nullptr;
    if (s.focus == hwnd) s.focus = nullptr;
    // Activation passes to the owner if that is still live; otherwise no window is active.
    if (s.active == hwnd) s.active = hwnd->owner && valid(hwnd->owner) ? hwnd->owner : nullptr;
    s.live.erase(hwnd);
    s.windows.erase(std::find(s.windows.begin(), s.windows.end(), hwnd));
    // Messages still queued for this window are removed so that the loop does not hand them out
    // later.
    s.queue.erase(
        std::remove_if(s.queue.begin(), s.queue.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
        s.queue.end());
    // The menu is freed only while it still names this window as its owner, so one that now
    // belongs elsewhere is left alone.
    if (hwnd->menu && hwnd->menu->owner == hwnd) free_menu(hwnd->menu);
    if (hwnd->sysmenu) free_menu(hwnd->sysmenu);
    hwnd->menu = hwnd->sysmenu = nullptr;
    hwnd->alive = false;
    // Swapping with an empty vector gives the memory back, which clear() would not. It matters
    // because the record itself remains in husks.
    std::vector<uint32_t>().swap(hwnd->surface);
    std::vector<script::DrawnText>().swap(hwnd->texts);
    hwnd->controls.clear();
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    return valid(hwnd) ? TRUE : FALSE;
}

// The result is whether the window was visible before the call, not whether the call worked.
BOOL ShowWindow(HWND hwnd, int cmd) {
    if (!valid(hwnd)) return FALSE;
    BOOL was = hwnd->visible ? TRUE : FALSE;
    if (cmd == SW_HIDE) {
        hwnd->visible = false;
        changed(hwnd);
        return was;
    }
    hwnd->visible = true;
    // Only windows without a parent are maximized. A child given this command is just shown at its
    // present size.
    if (cmd == SW_SHOWMAXIMIZED && !hwnd->parent) {
        hwnd->maximized = true;
        hwnd->frame = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        int l, t, r, b;
        frame_insets(hwnd->style, &l, &t, &r, &b);
        int cw = hwnd->frame.right - l - r, ch = hwnd->frame.bottom - t - b;
        // Without memory for the larger surface the window keeps its size.
        if ((cw != hwnd->cw || ch != hwnd->ch) && window_resize_client(hwnd, cw, ch)) {
            changed(hwnd);
            SendMessage(hwnd, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(cw, ch));
            if (!valid(hwnd)) return was;
        }
    }
    if (!hwnd->parent && cmd != SW_SHOWMINIMIZED) platform_state().active = hwnd;
    hwnd->invalid = hwnd->erase = true;
    hwnd->invalid_rect = RECT{0, 0, hwnd->cw, hwnd->ch};
    changed(hwnd);
    return was;
}

// Paints at once by sending WM_PAINT past the queue. The flags are cleared afterwards even if the
// procedure did not paint, so the loop does not ask again.
void UpdateWindow(HWND hwnd) {
    if (!valid(hwnd) || !hwnd->invalid) return;
    SendMessage(hwnd, WM_PAINT, 0, 0);
    if (valid(hwnd)) hwnd->invalid = hwnd->erase = false;
}

void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    if (!valid(hwnd)) return;
    RECT r = rect ? *rect : RECT{0, 0, hwnd->cw, hwnd->ch};
    r.left = std::max(0, r.left);
    r.top = std::max(0, r.top);
    r.right = std::min(hwnd->cw, r.right);
    r.bottom = std::min(hwnd->ch, r.bottom);
    if (r.right <= r.left || r.bottom <= r.top) {
        if (!rect) hwnd->invalid = true;  // an empty window still gets its paint
        return;
    }
    // One rectangle stands for all pending damage, so it grows to enclose both: {0, 0, 10, 10} and
    // {50, 50, 60, 60} become {0, 0, 60, 60}.
    if (hwnd->invalid) {
        hwnd->invalid_rect.left = std::min(hwnd->invalid_rect.left, r.left);
        hwnd->invalid_rect.top = std::min(hwnd->invalid_rect.top, r.top);
        hwnd->invalid_rect.right = std::max(hwnd->invalid_rect.right, r.right);
        hwnd->invalid_rect.bottom = std::max(hwnd->invalid_rect.bottom, r.bottom);
    } else {
        hwnd->invalid_rect = r;
    }
    hwnd->invalid = true;
    // An erase request sticks until the paint; a later call with FALSE does not cancel it.
    if (erase) hwnd->erase = true;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int w, int h, BOOL repaint) {
    if (!valid(hwnd)) return FALSE;
    w = std::max(0, w);
    h = std::max(0, h);
    hwnd->frame = RECT{x, y, x + w, y + h};
    int l, t, r, b;
    frame_insets(hwnd->style, &l, &t, &r, &b);
    // Clamped the same way as in window_resize_client, so a frame smaller than its borders
    // compares equal to an empty client area and sends no WM_SIZE.
    const int cw = std::max(0, w - l - r), ch = std::max(0, h - t - b);
    const bool resized = cw != hwnd->cw || ch != hwnd->ch;
    if (resized) window_resize_client(hwnd, cw, ch);
    // Set before the hook runs, so the backend can tell a requested move from other changes.
    hwnd->reposition = true;
    changed(hwnd);
    if (resized) SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cw, ch));
    if (!valid(hwnd)) return TRUE;
    POINT o{0, 0};
    // WM_MOVE carries the client corner: screen coordinates for a top-level window, which may come
    // from the backend, and parent coordinates for a child.
    if (!hwnd->parent) ClientToScreen(hwnd, &o);
    SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(hwnd->parent ? x + l : o.x, hwnd->parent ? y + t : o.y));
    if (repaint && valid(hwnd)) InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT*, const RECT*) {
    if (!valid(hwnd)) return FALSE;
    const int w = hwnd->cw, h = hwnd->ch;
    if (dx == 0 && dy == 0) return TRUE;
    // Scrolling by the full width or height leaves no pixel worth keeping, so the whole client
    // area is repainted instead.
    if (std::abs(dx) >= w || std::abs(dy) >= h) {
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    }
    // Rows move whole; within a row the pixels move by dx.
    const int span = w - std::abs(dx);
    // With w = 100 and dx = -30, span is 70 and columns 30 to 99 move to columns 0 to 69.
    const int src_x = dx < 0 ? -dx : 0, dst_x = dx > 0 ? dx : 0;
    uint32_t* px = hwnd->surface.data();
    auto move_row = [&](int from, int to) {
        // Source and target overlap within one row when dy is zero, hence memmove and not memcpy.
        std::memmove(px + static_cast<size_t>(to) * w + dst_x, px + static_cast<size_t>(from) * w + src_x,
                     static_cast<size_t>(span) * sizeof(uint32_t));
    };
    // The row order keeps source rows from being overwritten before they are read. Moving down by
    // 2 in 10 rows starts with row 7 into row 9; moving up starts with row 2 into row 0.
    if (dy > 0) {
        for (int y = h - 1; y >= dy; --y) move_row(y - dy, y);
    } else {
        for (int y = 0; y < h + dy; ++y) move_row(y - dy, y);
    }
    // The strips left behind still hold old pixels and are marked for painting. After a diagonal
    // scroll the two strips merge into the whole client area.
    RECT uncovered;
    if (dx != 0) {
        uncovered = dx > 0 ? RECT{0, 0, dx, h} : RECT{w + dx, 0, w, h};
        InvalidateRect(hwnd, &uncovered, FALSE);
    }
    if (dy != 0) {
        uncovered = dy > 0 ? RECT{0, 0, w, dy} : RECT{0, h + dy, w, h};
        InvalidateRect(hwnd, &uncovered, FALSE);
    }
    auto& touched = platform_state().hooks.surface_changed;
    if (touched) touched(hwnd);
    return TRUE;
}

namespace {

// The bar value doubles as the array index, so anything but the two standard bars is refused. The
// result points into the window record, and changes through it take effect directly.
SCROLLINFO* scroll_of(HWND hwnd, int bar) {
    if (!valid(hwnd) || (bar != SB_HORZ && bar != SB_VERT)) return nullptr;
    return &hwnd->scroll[bar];
}

}  // namespace

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL) {
    SCROLLINFO* s = scroll_of(hwnd, bar);
    if (!s || !info) return 0;
    if (info->fMask & SIF_RANGE) {
        s->nMin = info->nMin;
        s->nMax = std::max(info->nMin, info->nMax);
    }
    if (info->fMask & SIF_PAGE) s->nPage = info->nPage;
    if (info->fMask & SIF_POS) s->nPos = info->nPos;
    // The last position still shows a full page: a range of 0 to 99 with a page of 10 stops at 90.
    // A page larger than the range pins the position to nMin.
    const long top = std::max<long>(s->nMin, static_cast<long>(s->nMax) - static_cast<long>(s->nPage) + 1);
    // The clamp runs whatever the mask says, so changing just the range or page can also move the
    // position. The caller gets the position that resulted.
    s->nPos = static_cast<int>(std::clamp<long>(s->nPos, s->nMin, top));
    changed(hwnd);
    return s->nPos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
    SCROLLINFO* s = scroll_of(hwnd, bar);
    if (!s || !info) return FALSE;
    // All fields are copied whatever was asked for, and the caller's mask is put back so the
    // structure can be used again.
    const UINT mask = info->fMask;
    *info = *s;
    info->fMask = mask;
    return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
    if (!scroll_of(hwnd, bar)) return FALSE;
    const DWORD bit = bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
    const DWORD style = show ? (hwnd->style | bit) : (hwnd->style & ~bit);
    if (style == hwnd->style) return TRUE;
    hwnd->style = style;
    int l, t, r, b;
    frame_insets(hwnd->style, &l, &t, &r, &b);
    // The frame stays where it is, so a bar that appears takes its room from the client area and
    // one that goes gives it back.
    const int cw = std::max(0, static_cast<int>(hwnd->frame.right - hwnd->frame.left) - l - r);
    const int ch = std::max(0, static_cast<int>(hwnd->frame.bottom - hwnd->frame.top) - t - b);
    window_resize_client(hwnd, cw, ch);
    changed(hwnd);
    // Reports the size the window really has, which is still the old one if the resize ran out of
    // memory.
    SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(hwnd->cw, hwnd->ch));
    return TRUE;
}

void GetClientRect(HWND hwnd, RECT* rect) {
    if (!rect) return;
    *rect = valid(hwnd) ? RECT{0, 0, hwnd->cw, hwnd->ch} : RECT{0, 0, 0, 0};
}

void GetWindowRect(HWND hwnd, RECT* rect) {
    if (!rect) return;
    if (!valid(hwnd)) {
        *rect = RECT{0, 0, 0, 0};
        return;
    }
    *rect = hwnd->frame;
    // A child's frame is stored relative to its parent's client area and has to be shifted to
    // screen coordinates.
    if (hwnd->parent) {
        POINT o = client_origin(hwnd->parent);
        rect->left += o.x;
        rect->right += o.x;
        rect->top += o.y;
        rect->bottom += o.y;
    }
}

// The point is left untouched for a dead window; ScreenToClient is the exact inverse.
void ClientToScreen(HWND hwnd, POINT* pt) {
    if (!valid(hwnd) || !pt) return;
    POINT o = client_origin(hwnd);
    pt->x += o.x;
    pt->y += o.y;
}

void ScreenToClient(HWND hwnd, POINT* pt) {
    if (!valid(hwnd) || !pt) return;
    POINT o = client_origin(hwnd);
    pt->x -= o.x;
    pt->y -= o.y;
}

// Activates the top-level window above a child. The previous active window is returned even when
// the handle is invalid and nothing changes.
HWND SetActiveWindow(HWND hwnd) {
    PlatformState& s = platform_state();
    HWND prev = s.active;
    if (!valid(hwnd)) return prev;
    while (hwnd->parent) hwnd = hwnd->parent;
    s.active = hwnd;
    changed(hwnd);
    return prev;
}

HWND GetActiveWindow() {
    return platform_state().active;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    if (!valid(hwnd)) return FALSE;
    BOOL was_disabled = hwnd->enabled ? FALSE : TRUE;
    hwnd->enabled = enable != FALSE;
    // A disabled window must not go on holding the mouse capture.
    if (!hwnd->enabled && platform_state().capture == hwnd) platform_state().capture = nullptr;
    changed(hwnd);
    return was_disabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    return valid(hwnd) && hwnd->enabled ? TRUE : FALSE;
}
BOOL IsWindowVisible(HWND hwnd) {
    return valid(hwnd) && hwnd->visible ? TRUE : FALSE;
}

HWND GetParent(HWND hwnd) {
    if (!valid(hwnd)) return nullptr;
    return hwnd->parent ? hwnd->parent : hwnd->owner;
}

void SetWindowText(HWND hwnd, const char* text) {
    if (!valid(hwnd)) return;
    hwnd->title = text ? text : "";
    PlatformState& s = platform_state();
    // A control is reported through the dialog hook instead of the window hook.
    if (hwnd->is_control) {
        if (s.hooks.dialog_control_changed) s.hooks.dialog_control_changed(hwnd);
    } else {
        changed(hwnd);
    }
}

int GetWindowText(HWND hwnd, char* out, int max) {
    if (!out || max <= 0) return 0;
    if (!valid(hwnd)) {
        out[0] = 0;
        return 0;
    }
    // One byte is reserved for the terminator: with max = 5, the title "Window" comes back as
    // "Wind" and the result is 4.
    int n = std::min(static_cast<int>(hwnd->title.size()), max - 1);
    std::memcpy(out, hwnd->title.data(), static_cast<size_t>(n));
    out[n] = 0;
    return n;
}

// Offsets are in bytes and must be even, so offset 4 reads words[2]. A refused offset gives 0,
// which looks the same as a stored zero.
WORD GetWindowWord(HWND hwnd, int offset) {
    if (!valid(hwnd) || offset < 0 || offset % 2 || static_cast<size_t>(offset / 2) >= hwnd->words.size())
        return 0;
    return hwnd->words[static_cast<size_t>(offset / 2)];
}

WORD SetWindowWord(HWND hwnd, int offset, WORD value) {
    if (!valid(hwnd) || offset < 0 || offset % 2 || static_cast<size_t>(offset / 2) >= hwnd->words.size())
        return 0;
    WORD prev = hwnd->words[static_cast<size_t>(offset / 2)];
    hwnd->words[static_cast<size_t>(offset / 2)] = value;
    return prev;
}

// ---- Messages --------------------------------------------------------------

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!valid(hwnd)) return 0;
    if (hwnd->is_dialog) {
        DLGPROC p = hwnd->dlgproc;
        BOOL handled = p ? p(hwnd, msg, wParam, lParam) : FALSE;
        // A dialog that leaves WM_CLOSE unhandled is sent a Cancel command, so it closes by its
        // usual Cancel path. Validity is checked again because the procedure has just run.
        if (!handled && msg == WM_CLOSE && valid(hwnd)) SendMessage(hwnd, WM_COMMAND, IDCANCEL, 0);
        return handled;
    }
    // Controls have no procedure of their own here; the message is routed through the parent
    // dialog by control id.
    if (hwnd->is_control) return SendDlgItemMessage(hwnd->parent, hwnd->ctl_id, msg, wParam, lParam);
    WNDPROC p = hwnd->cls ? hwnd->cls->wc.lpfnWndProc : nullptr;
    if (!p) return DefWindowProc(hwnd, msg, wParam, lParam);
    return p(hwnd, msg, wParam, lParam);
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // A null window is accepted for messages meant for the loop itself; DispatchMessage ignores
    // those.
    if (hwnd && !valid(hwnd)) return FALSE;
    platform_state().queue.push_back(MSG{hwnd, msg, wParam, lParam});
    // The quit flag, not the queue entry, is what later delivers the quit; take_message skips the
    // entry.
    if (msg == WM_QUIT) {
        platform_state().quit = true;
        platform_state().quit_code = static_cast<int>(wParam);
    }
    return TRUE;
}

namespace {

// Goes through windows in creation order, so the oldest one waiting gets its paint first.
HWND first_invalid() {
    for (HWND w : platform_state().windows)
        if (w->invalid && !w->is_control) return w;
    return nullptr;
}

// Takes the next message without waiting; false when there is none.
bool take_message(MSG* msg, bool take_quit) {
    // Posted messages come first, then quit, then painting. Paints therefore wait until the queue
    // is empty, and a quit waits for messages posted before it.
    PlatformState& s = platform_state();
    for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
        if (it->message == WM_QUIT) continue;
        *msg = *it;
        s.queue.erase(it);
        return true;
    }
    if (s.quit) {
        // The flag stays set for a caller that does not want the quit, so the next GetMessage
        // still finds it.
        if (!take_quit) return false;
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(s.quit_code), 0};
        s.quit = false;
        s.queue.erase(
            std::remove_if(s.queue.begin(), s.queue.end(), [](const MSG& m) { return m.message == WM_QUIT; }),
            s.queue.end());
        return true;
    }
    // The paint message is made up on the spot and the window stays invalid, so the same window is
    // returned again until something clears its flag.
    if (HWND w = first_invalid()) {
        *msg = MSG{w, WM_PAINT, 0, 0};
        return true;
    }
    return false;
}

}  // namespace

BOOL GetMessage(MSG* msg, HWND, UINT, UINT) {
    PlatformState& s = platform_state();
    MSG m{};
    for (;;) {
        if (take_message(&m, true)) break;
        // In interactive mode the backend waits for events and the queue is then looked at again.
        if (s.mode == PlatformMode::Interactive && s.hooks.wait_events) {
            s.hooks.wait_events();
            continue;
        }
        // Without a waiting backend, the idle driver can supply more work. Once it reports none, a
        // quit with code 0 is returned, so the caller's loop ends instead of hanging.
        if (s.idle_driver && s.idle_driver()) continue;
        m = MSG{nullptr, WM_QUIT, 0, 0};
        break;
    }
    if (msg) *msg = m;
    return m.message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG*) {
    return FALSE;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg || !msg->hwnd) return 0;
    HWND w = msg->hwnd;
    if (!valid(w)) {
        // Files dropped on a window that is gone: nobody takes them.
        if (msg->message == WM_DROPFILES) DragFinish(reinterpret_cast<HDROP>(msg->lParam));
        return 0;
    }
    LRESULT r = SendMessage(w, msg->message, msg->wParam, msg->lParam);
    // A procedure that ignores WM_PAINT must not be asked again forever.
    if (msg->message == WM_PAINT && valid(w) && w->invalid) {
        w->invalid = false;
        w->erase = false;
    }
    return r;
}

// Nothing is queued here, so messages already posted are still handed out before GetMessage
// returns FALSE.
void PostQuitMessage(int exit_code) {
    PlatformState& s = platform_state();
    s.quit = true;
    s.quit_code = exit_code;
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Comes before the validity check so that the file list is released even when the window is
    // gone.
    if (msg == WM_DROPFILES) DragFinish(reinterpret_cast<HDROP>(lParam));
    if (!valid(hwnd)) return 0;
    switch (msg) {
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_SYSCOMMAND:
            // Windows uses the low four bits of a system command internally, so they are masked
            // off before comparing.
            switch (wParam & 0xFFF0) {
                case SC_CLOSE:
                    // Goes through the window's own procedure, which can decline to close; only
                    // the default WM_CLOSE handling destroys the window.
                    SendMessage(hwnd, WM_CLOSE, 0, 0);
                    break;
                case SC_MAXIMIZE:
                    ShowWindow(hwnd, SW_SHOWMAXIMIZED);
                    break;
                case SC_MINIMIZE:
                    ShowWindow(hwnd, SW_SHOWMINIMIZED);
                    break;
                default:
                    break;
            }
            return 0;
        default:
            return 0;
    }
}

void dispatch_pending() {
    MSG m;
    // The limit lets the call return even if handlers keep posting new messages. A pending quit is
    // left for the outer loop.
    for (int guard = 0; guard < 100000; ++guard) {
        if (!take_message(&m, false)) return;
        DispatchMessage(&m);
    }
}

// ---- Files dropped on a window ---------------------------------------------

void DragAcceptFiles(HWND hwnd, BOOL accept) {
    if (valid(hwnd)) hwnd->accepts_files = accept != FALSE;
}

UINT DragQueryFile(HDROP drop, UINT index, char* out, UINT size) {
    if (drop == nullptr) return 0;
    // This index asks for the number of files instead of a name.
    if (index == 0xFFFFFFFFu) return static_cast<UINT>(drop->files.size());
    if (index >= drop->files.size()) return 0;
    const std::string& name = drop->files[index];
    if (out != nullptr && size > 0) {
        // A short buffer gets a cut but terminated name, while the result is still the full
        // length. For "photo.txt" and size 4, the buffer holds "pho" and the call returns 9.
        const size_t n = std::min<size_t>(name.size(), size - 1);
        std::memcpy(out, name.data(), n);
        out[n] = '\0';
    }
    return static_cast<UINT>(name.size());
}

// Frees the list, so a drop handle may be finished only once and not used afterwards. Null is
// harmless.
void DragFinish(HDROP drop) {
    delete drop;
}

bool deliver_drop(HWND window, const std::vector<std::string>& files, bool post) {
    HWND target = window;
    // Looks for a window that accepts files, starting with the target itself and going up by owner
    // first, then parent. If the chain runs out, nothing is allocated and the result is false.
    while (valid(target) && !target->accepts_files)
        target = target->owner != nullptr ? target->owner : target->parent;
    if (!valid(target) || files.empty()) return false;
    // Ownership passes to whoever handles WM_DROPFILES, which must call DragFinish. DefWindowProc
    // does so for procedures that pass the message on, and DispatchMessage for windows that have
    // died meanwhile.
    HDROP drop = new DropRec{files};
    const LPARAM lp = reinterpret_cast<LPARAM>(drop);
    if (post)
        PostMessage(target, WM_DROPFILES, 0, lp);
    else
        SendMessage(target, WM_DROPFILES, 0, lp);
    return true;
}
