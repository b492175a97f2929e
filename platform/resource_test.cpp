/*
 * Checks that a lookup returns the table's own entry, compared by address, whatever the name's
 * case, and null for a shortened name or another kind's name.
 */
#include <gtest/gtest.h>

#include "platform/resource.h"

TEST(Resources, LookupIgnoresCase) {
    ResourceTable t;
    t.menus.push_back(MenuResource{"MenuMenu", {}});
    t.dialogs.push_back(DialogResource{"OpenFile", "Open", {}, 0, 0});
    t.dialogs.push_back(DialogResource{"RegionGrow2", "Grow", {}, 0, 0});
    EXPECT_EQ(find_menu_resource(t, "MENUMENU"), &t.menus[0]);
    EXPECT_EQ(find_dialog_resource(t, "regiongrow2"), &t.dialogs[1]);
    EXPECT_EQ(find_dialog_resource(t, "openfil"), nullptr);
    EXPECT_EQ(find_menu_resource(t, "OpenFile"), nullptr);
}
