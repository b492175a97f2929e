// The resource table the shell hands to the window layer.
#include "resources/resources.h"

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
