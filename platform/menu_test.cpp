/*
 * Runs the layer's menu calls against a main window whose menu is built from a resource table in
 * the fixture. The window procedure notes the command ids and menu openings it receives in
 * file-level variables, which SetUp clears before each test. The tests change item states or
 * texts, choose items by id or by shortcut, and then compare the returned result with that record,
 * so a refused choice must also leave no command behind.
 */
#include <vector>

#include "platform/test_fixture.h"

namespace {

std::vector<UINT> commands;
int initmenus = 0;

LRESULT menu_proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND) commands.push_back(LOWORD(wParam));
    if (msg == WM_SYSCOMMAND) commands.push_back(static_cast<UINT>(wParam));
    if (msg == WM_INITMENU) {
        ++initmenus;
        EnableMenuItem(GetMenu(h), 30, MF_GRAYED);  // grayed as the menu opens
    }
    // Answering here keeps DefWindowProc from acting on system commands, so choosing SC_MINIMIZE
    // is recorded without the default action.
    if (msg == WM_SYSCOMMAND) return 0;
    return DefWindowProc(h, msg, wParam, lParam);
}

class Menus : public ScriptedLayer {
  protected:
    void SetUp() override {
        ScriptedLayer::SetUp();
        commands.clear();
        initmenus = 0;
        MenuResource m;
        m.name = "MainMenu";
        auto item = [](const char* text, uint16_t id, bool grayed = false) {
            MenuNode n;
            n.text = text;
            n.id = id;
            n.grayed = grayed;
            return n;
        };
        auto popup = [](const char* text, std::vector<MenuNode> items) {
            MenuNode n;
            n.text = text;
            n.items = std::move(items);
            return n;
        };
        MenuNode undo = item("&Undo", 40, true);
        undo.shortcuts = {"Ctrl+Z"};
        MenuNode redo = item("&Redo", 41);
        redo.shortcuts = {"Ctrl+Y", "Ctrl+Shift+Z"};
        m.top = {
            popup("&File", {item("&Open...", 10), MenuNode{}, item("E&xit", 11)}),
            popup("&Edit", {undo, redo}),
            popup("&Options",
                  {item("&Zoom", 20), item("&Later", 21, true), popup("&More", {item("&Deep", 30)})}),
        };
        table.menus.push_back(m);
        platform_set_resources(&table);
        WNDCLASS wc;
        wc.lpfnWndProc = menu_proc;
        // Spelled differently from the resource's "MainMenu" on purpose of the check: the menu
        // must be found whatever the case of its name.
        wc.lpszMenuName = "MAINMENU";
        wc.lpszClassName = "menu";
        RegisterClass(&wc);
        main = CreateWindow("menu", "Main", WS_OVERLAPPEDWINDOW | WS_MAXIMIZE, 0, 0, 0, 0, nullptr, nullptr,
                            nullptr, nullptr);
    }
    // The platform is handed this table's address, so it is a member that lasts for the whole test
    // and not a local of SetUp.
    ResourceTable table;
    HWND main = nullptr;
};

}  // namespace

TEST_F(Menus, CheckGrayAndEnable) {
    HMENU m = GetMenu(main);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GetMenuState(m, 21, MF_BYCOMMAND), static_cast<int>(MF_GRAYED)) << "initially grayed";
    // Both calls return the state before the change: 0 for the unchecked item, then MF_CHECKED
    // when the mark is taken off again. An unknown id gives -1.
    EXPECT_EQ(CheckMenuItem(m, 20, MF_CHECKED), 0);
    EXPECT_EQ(CheckMenuItem(m, 20, MF_UNCHECKED), static_cast<int>(MF_CHECKED));
    EXPECT_EQ(EnableMenuItem(m, 10, MF_GRAYED), 0);
    EXPECT_EQ(GetMenuState(m, 10, MF_BYCOMMAND), static_cast<int>(MF_GRAYED));
    EXPECT_EQ(CheckMenuItem(m, 99, MF_CHECKED), -1);
    EXPECT_EQ(EnableMenuItem(m, 99, MF_GRAYED), -1);

    EXPECT_FALSE(script::choose_menu(main, 10)) << "grayed";
    EXPECT_FALSE(script::choose_menu(main, 21));
    EXPECT_FALSE(script::choose_menu(main, 99));
    EXPECT_TRUE(commands.empty());
    EnableMenuItem(m, 10, MF_ENABLED);
    EXPECT_FALSE(script::choose_menu(main, 30)) << "grayed by WM_INITMENU as the menu opens";
    // Four choices have been tried, but only the one of item 30 counts: items already grayed, or
    // not in the menu, are turned down before WM_INITMENU is sent.
    EXPECT_EQ(initmenus, 1);
    EXPECT_TRUE(script::choose_menu(main, 10));
    EXPECT_EQ(commands, std::vector<UINT>{10});
    EXPECT_EQ(initmenus, 2);
}

TEST_F(Menus, MaximizedMainWindowAndSystemMenu) {
    RECT r;
    GetClientRect(main, &r);
    // The window was created with size 0 x 0, so this 1022 by 747 client area comes from
    // WS_MAXIMIZE alone.
    EXPECT_EQ(r.right, 1024 - 2);
    EXPECT_EQ(r.bottom, 768 - 21);
    HMENU sys = GetSystemMenu(main, FALSE);
    ASSERT_NE(sys, nullptr);
    for (UINT id : {SC_SIZE, SC_MAXIMIZE, SC_MINIMIZE, SC_CLOSE, SC_NEXTWINDOW})
        EXPECT_EQ(GetMenuState(sys, id, MF_BYCOMMAND), 0) << std::hex << id;
    EnableMenuItem(sys, SC_SIZE, MF_GRAYED);
    EXPECT_FALSE(script::choose_menu(main, SC_SIZE));
    EXPECT_TRUE(script::choose_menu(main, SC_MINIMIZE));
    EXPECT_EQ(commands, std::vector<UINT>{SC_MINIMIZE});
    // TRUE restores the default system menu, which undoes the graying of SC_SIZE. The menu is
    // fetched again afterwards instead of being read through sys.
    GetSystemMenu(main, TRUE);
    EXPECT_EQ(GetMenuState(GetSystemMenu(main, FALSE), SC_SIZE, MF_BYCOMMAND), 0);
}

// Texts change as the program goes; shortcuts choose items from any window
// the menu serves, except grayed ones and while the window is disabled.
TEST_F(Menus, TextsAndShortcuts) {
    HMENU m = GetMenu(main);
    // Room for 15 characters and the terminator, so the 21-character text set below comes back
    // cut.
    char text[16];
    EXPECT_EQ(GetMenuString(m, 40, text, sizeof text, MF_BYCOMMAND), 5);
    EXPECT_STREQ(text, "&Undo");
    EXPECT_TRUE(ModifyMenu(m, 40, MF_BYCOMMAND | MF_STRING, 40, "&Undo Median and more"));
    EXPECT_EQ(GetMenuString(m, 40, text, sizeof text, MF_BYCOMMAND), 15) << "cut to the room given";
    EXPECT_STREQ(text, "&Undo Median an");
    EXPECT_EQ(GetMenuState(m, 40, MF_BYCOMMAND), 0) << "enabled by the new flags";
    EXPECT_FALSE(ModifyMenu(m, 99, MF_BYCOMMAND, 99, "x"));
    EXPECT_EQ(GetMenuString(m, 99, text, sizeof text, MF_BYCOMMAND), 0);

    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "plain";
    RegisterClass(&wc);
    HWND owned = CreateWindow("plain", "Owned", WS_CAPTION, 0, 0, 50, 50, main, nullptr, nullptr, nullptr);
    ASSERT_EQ(GetMenu(owned), nullptr);
    EXPECT_TRUE(script::shortcut(main, "Ctrl+Z"));
    // This is the second shortcut of item 41, so the whole list has to be searched and not just
    // its first entry.
    EXPECT_TRUE(script::shortcut(owned, "ctrl+shift+z")) << "the owner's menu, keys in any case";
    EXPECT_FALSE(script::shortcut(main, "Ctrl+X"));
    ModifyMenu(m, 41, MF_BYCOMMAND | MF_GRAYED, 41, "&Redo");
    EXPECT_FALSE(script::shortcut(main, "Ctrl+Y")) << "grayed";
    EnableWindow(main, FALSE);
    // Item 40 is still enabled at this point, so only the disabled main window can explain the
    // refusal.
    EXPECT_FALSE(script::shortcut(owned, "Ctrl+Z")) << "a modal dialog is open";
    EnableWindow(main, TRUE);
    // Pending messages are delivered before the record is read; the refused shortcuts must have
    // added nothing to it.
    script::pump();
    EXPECT_EQ(commands, (std::vector<UINT>{40, 41}));
}
