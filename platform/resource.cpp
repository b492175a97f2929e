// Case-insensitive lookups in the resource table.
#include "platform/resource.h"

#include <cctype>

namespace {

// Equal lengths are settled first, so the loop can index both strings. The casts matter because
// tolower is undefined for negative char values.
bool same_name(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

// The first match wins. The pointer refers into the table and goes stale when its dialogs vector
// is changed.
const DialogResource* find_dialog_resource(const ResourceTable& table, const std::string& name) {
    for (const DialogResource& d : table.dialogs)
        if (same_name(d.name, name)) return &d;
    return nullptr;
}

const MenuResource* find_menu_resource(const ResourceTable& table, const std::string& name) {
    for (const MenuResource& m : table.menus)
        if (same_name(m.name, name)) return &m;
    return nullptr;
}
