// Resource data the window layer builds menus and dialogs from.
//
// The program's menu and dialog templates live in resources/ as tables of
// these types; the shell hands the table to the layer at start-up
// (platform_set_resources) and the layer looks names up without regard to case.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One menu entry: a command item (id != 0), a pop-up (items not empty) or a
// separator (text empty, id 0, no items). "&" in a text marks the access letter.
struct MenuNode {
    std::string text;
    uint16_t id = 0;
    std::vector<MenuNode> items;
    bool grayed = false;  // initial state of a command item
    // Key combinations that choose a command item from any window the menu
    // serves, as "Ctrl+Z" or "Ctrl+Shift+Z" (modifiers Ctrl, Shift, Alt in
    // that order, then the key); the first is shown beside the item.
    std::vector<std::string> shortcuts;
};

struct MenuResource {
    std::string name;           // "MenuMenu"
    std::vector<MenuNode> top;  // the menu bar's pop-ups, left to right
};

enum class ControlKind : uint8_t {
    Static,     // a label; text is shown as is
    Edit,       // one-line edit field; text is its initial text
    Button,     // push button (1 OK, 2 Cancel, others)
    DefButton,  // default push button
    ListBox,    // list box (directory lists)
    CheckBox,   // two-state check box
    Icon,       // an icon by resource name (text)
};

struct ControlResource {
    ControlKind kind;
    uint16_t id;  // 0xFFFF for static texts nobody addresses
    std::string text;
    // Position and size in dialog units. All zero: the layer lays the control
    // out itself (labels beside the edit field that follows them, list boxes
    // on their own row, buttons at the bottom).
    int16_t x = 0, y = 0, w = 0, h = 0;
    bool disabled = false;
};

struct DialogResource {
    std::string name;     // template name, matched without regard to case
    std::string caption;  // window caption
    std::vector<ControlResource> controls;
    int16_t w = 0, h = 0;  // size in dialog units; 0 = computed from the controls
};

struct ResourceTable {
    std::vector<MenuResource> menus;
    std::vector<DialogResource> dialogs;
    // Icons by name: a square of RGB pixels (0xRRGGBB), `size` × `size`.
    struct Icon {
        std::string name;
        int size;
        std::vector<uint32_t> pixels;
    };
    std::vector<Icon> icons;
};

// Case-insensitive lookups; null when there is no such resource.
const DialogResource* find_dialog_resource(const ResourceTable& table, const std::string& name);
const MenuResource* find_menu_resource(const ResourceTable& table, const std::string& name);
