// The resource table the shell hands to the window layer.
#include "resources/resources.h"

// Builds the resource table from the menu, dialog and icon parts on the first call and returns the
// same object afterwards; menu texts are then looked up by command number in that table.
const ResourceTable& veltra_resources() {
    static const ResourceTable table = [] {
        ResourceTable t;
        t.menus.push_back(veltra_menu());
        t.dialogs = veltra_dialogs();
        t.icons.push_back(veltra_icon());
        return t;
    }();
    return table;
}

namespace {

// Searches depth first; a pop-up's own id is never compared, so only leaves match.
const MenuNode* find_item(const std::vector<MenuNode>& items, uint16_t id) {
    for (const MenuNode& n : items) {
        if (!n.items.empty()) {
            if (const MenuNode* found = find_item(n.items, id)) return found;
        } else if (n.id == id) {
            return &n;
        }
    }
    return nullptr;
}

}  // namespace

const std::string* veltra_menu_text(uint16_t id) {
    const ResourceTable& table = veltra_resources();
    if (table.menus.empty()) return nullptr;
    const MenuNode* n = find_item(table.menus.front().top, id);
    return n ? &n->text : nullptr;
}
