// Menus as data: the menu bar built from a menu resource, the system menu,
// and the check and gray states of their items.
#include <algorithm>
#include <cctype>

#include "platform/internal.h"

namespace {

// Copies a resource node and, by recursion, everything below it. Only a node with no text, no id
// and no children becomes a separator.
MenuItem from_node(const MenuNode& n) {
    MenuItem it;
    it.text = n.text;
    it.id = n.id;
    it.state = n.grayed ? MF_GRAYED : 0;
    it.separator = n.text.empty() && n.id == 0 && n.items.empty();
    it.shortcuts = n.shortcuts;
    for (const MenuNode& c : n.items) it.items.push_back(from_node(c));
    return it;
}

// Searches depth first and returns the first match. The pointer leads into the vector, so adding
// items to that vector or clearing it can leave it dangling.
MenuItem* find_in(std::vector<MenuItem>& items, UINT id) {
    for (MenuItem& it : items) {
        // Pop-ups and separators never match by id; a pop-up is only searched for the items inside
        // it.
        if (!it.separator && it.items.empty() && it.id == id) return &it;
        if (MenuItem* m = find_in(it.items, id)) return m;
    }
    return nullptr;
}

void standard_system_items(HMENU m) {
    // Clearing first also drops appended items and any check or gray state, which is what
    // GetSystemMenu relies on to revert.
    m->top.clear();
    const struct {
        const char* text;
        UINT id;
    } items[] = {{"&Restore", SC_RESTORE},
                 {"&Move", SC_MOVE},
                 {"&Size", SC_SIZE},
                 {"Mi&nimize", SC_MINIMIZE},
                 {"Ma&ximize", SC_MAXIMIZE},
                 {"", 0},
                 {"&Close", SC_CLOSE},
                 {"", 0},
                 {"S&witch To...", SC_NEXTWINDOW}};
    for (const auto& i : items) {
        MenuItem it;
        it.text = i.text;
        it.id = i.id;
        it.separator = i.id == 0;
        m->top.push_back(it);
    }
}

// Ignores case, so "ctrl+z" matches "Ctrl+Z", but spacing and key order must agree. The sizes are
// compared first because std::equal would otherwise read past a shorter b.
bool same_keys(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Stops at the first item with these keys even if it is grayed; menu_shortcut then refuses it and
// looks no further.
MenuItem* find_shortcut(std::vector<MenuItem>& items, const std::string& keys) {
    for (MenuItem& it : items) {
        for (const std::string& k : it.shortcuts)
            if (it.items.empty() && same_keys(k, keys)) return &it;
        if (MenuItem* m = find_shortcut(it.items, keys)) return m;
    }
    return nullptr;
}

// Tells the backend only while the owner is live. A menu without an owner changes silently, and so
// does any menu while the hook is null.
void menu_changed(HMENU m) {
    PlatformState& s = platform_state();
    if (m && m->owner && s.live.count(m->owner) && s.hooks.menu_changed) s.hooks.menu_changed(m->owner);
}

}  // namespace

// The caller gets ownership of the record and releases it with free_menu. The backend is not told
// of the new menu here.
HMENU build_menu(const MenuResource& res, HWND owner) {
    auto* m = new MenuRec();
    m->owner = owner;
    for (const MenuNode& n : res.top) m->top.push_back(from_node(n));
    return m;
}

HMENU build_system_menu(HWND owner) {
    auto* m = new MenuRec();
    m->owner = owner;
    m->system = true;
    standard_system_items(m);
    return m;
}

void free_menu(HMENU m) {
    delete m;
}

MenuItem* find_menu_item(HMENU m, UINT id) {
    return m ? find_in(m->top, id) : nullptr;
}

HMENU GetMenu(HWND hwnd) {
    // The live set is asked before the handle is followed, so a destroyed window gives null.
    if (!hwnd || !platform_state().live.count(hwnd)) return nullptr;
    return hwnd->menu;
}

int CheckMenuItem(HMENU menu, UINT id, UINT flags) {
    MenuItem* it = find_menu_item(menu, id);
    if (!it) return -1;
    int prev = static_cast<int>(it->state & MF_CHECKED);
    // Only the check bit changes, so a grayed item stays grayed. Checking an unchecked item
    // returns 0, and -1 is kept for an item not found.
    it->state = (it->state & ~MF_CHECKED) | (flags & MF_CHECKED);
    menu_changed(menu);
    return prev;
}

int EnableMenuItem(HMENU menu, UINT id, UINT flags) {
    MenuItem* it = find_menu_item(menu, id);
    if (!it) return -1;
    int prev = static_cast<int>(it->state & (MF_GRAYED | MF_DISABLED));
    it->state = (it->state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    menu_changed(menu);
    return prev;
}

int GetMenuState(HMENU menu, UINT id, UINT) {
    MenuItem* it = find_menu_item(menu, id);
    if (!it) return -1;
    return static_cast<int>(it->state);
}

// Replaces id, text and the whole state: a check mark is lost unless `flags` has MF_CHECKED again.
// The shortcuts stay, and the old id no longer finds the item.
BOOL ModifyMenu(HMENU menu, UINT id, UINT flags, UINT new_id, const char* text) {
    MenuItem* it = find_menu_item(menu, id);
    if (!it) return FALSE;
    it->id = new_id;
    it->text = text != nullptr ? text : "";
    it->state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    menu_changed(menu);
    return TRUE;
}

int GetMenuString(HMENU menu, UINT id, char* out, int max, UINT) {
    MenuItem* it = find_menu_item(menu, id);
    if (!it || out == nullptr || max <= 0) return 0;
    // `max` counts the terminator: with max 5, "&Restore" is cut to "&Res" and 4 is returned.
    const size_t n = std::min(it->text.size(), static_cast<size_t>(max - 1));
    it->text.copy(out, n);
    out[n] = '\0';
    return static_cast<int>(n);
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    if (!hwnd || !platform_state().live.count(hwnd)) return nullptr;
    // Built on first request, then kept in the window record so that later calls return the same
    // handle.
    if (!hwnd->sysmenu) hwnd->sysmenu = build_system_menu(hwnd);
    if (revert) {
        // The items are reset in place, so a handle obtained earlier stays valid although this
        // call returns null.
        standard_system_items(hwnd->sysmenu);
        menu_changed(hwnd->sysmenu);
        return nullptr;
    }
    return hwnd->sysmenu;
}

bool menu_shortcut(HWND window, const std::string& keys) {
    PlatformState& s = platform_state();
    // The climb from here stops at the nearest window with a menu, preferring the owner to the
    // parent at each step.
    HWND w = window;
    while (w && s.live.count(w) && !w->menu) w = w->owner ? w->owner : w->parent;
    if (!w || !s.live.count(w) || !w->enabled) return false;
    MenuItem* item = find_shortcut(w->menu->top, keys);
    if (!item || (item->state & (MF_GRAYED | MF_DISABLED))) return false;
    // The id is copied first because the observer's callback could change the menu and leave
    // `item` dangling.
    const UINT id = item->id;
    if (s.observer.menu_command) s.observer.menu_command(w, id);
    PostMessage(w, WM_COMMAND, id, 0);
    return true;
}

// Adds at the end of the top level. A separator takes neither id nor text, and its state stays 0.
BOOL AppendMenu(HMENU menu, UINT flags, UINT id, const char* text) {
    if (!menu) return FALSE;
    MenuItem it;
    it.separator = (flags & MF_SEPARATOR) != 0;
    if (!it.separator) {
        it.id = id;
        it.text = text ? text : "";
        it.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    }
    menu->top.push_back(std::move(it));
    menu_changed(menu);
    return TRUE;
}

// Draws nothing itself: it only passes the change on, and a window without a menu is ignored by
// menu_changed.
void DrawMenuBar(HWND hwnd) {
    if (hwnd && platform_state().live.count(hwnd)) menu_changed(hwnd->menu);
}
