// The interactive backend under Qt's offscreen platform: real widgets for the
// same calls the scripted tests make.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/script.h"
#include "platform/win.h"

namespace {

// The ids tie the table to main_proc: 10 opens the dialog and 12 destroys the window, while 11
// starts grayed so that a test can trigger an item that must do nothing.
ResourceTable make_table() {
    ResourceTable t;
    MenuResource m;
    m.name = "MainMenu";
    MenuNode file;
    file.text = "&File";
    for (auto [text, id, grayed] :
         {std::tuple{"&Open...", 10, false}, {"&Later", 11, true}, {"E&xit", 12, false}}) {
        MenuNode n;
        n.text = text;
        n.id = static_cast<uint16_t>(id);
        n.grayed = grayed;
        file.items.push_back(n);
    }
    m.top.push_back(file);
    t.menus.push_back(m);
    DialogResource d;
    d.name = "ASK";
    d.caption = "Ask";
    // Field 101 starts as "abc"; ask_proc reads it back on OK, so the text it finds shows whether
    // anything was typed over it.
    d.controls = {
        {ControlKind::Static, 0xFFFF, "Value:"},
        {ControlKind::Edit, 101, "abc"},
        {ControlKind::DefButton, IDOK, "OK"},
        {ControlKind::Button, IDCANCEL, "Cancel"},
    };
    t.dialogs.push_back(d);
    return t;
}

// What the window procedures saw. They are plain functions with no access to the fixture, so they
// write to this one global, which SetUp resets before each test.
struct Record {
    // Differs from both values ask_proc gives EndDialog (9 and 0), so a dialog that never ran can
    // be told from one that ended.
    int dialog_result = -99;
    std::string field;
    int box = 0;
    std::vector<std::string> clicks;  // "title x,y"
} rec;

// OK ends the dialog with 9 and not with IDOK (1), so a test that sees 9 knows the result came
// through EndDialog and not from the button's id.
BOOL ask_proc(HWND d, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) {
        char buf[32];
        GetDlgItemText(d, 101, buf, sizeof buf);
        rec.field = buf;
        EndDialog(d, 9);
        return TRUE;
    }
    if (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        EndDialog(d, 0);
        return TRUE;
    }
    if (msg == WM_INITDIALOG) {
        SetWindowText(d, "Ask");  // a procedure may retitle its dialog
        return TRUE;
    }
    return FALSE;
}

// Serves both window classes, so the click record carries the window's title to tell them apart.
LRESULT main_proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_COMMAND:
            if (LOWORD(wParam) == 10) {
                // DialogBox returns only once ask_proc has ended the dialog, so the message box
                // always follows it.
                rec.dialog_result = DialogBox(nullptr, "ASK", h, ask_proc);
                rec.box = MessageBox(h, "Proceed?", "Question", MB_OKCANCEL | MB_ICONQUESTION);
                // Posted, not sent: the window is destroyed from the message loop, after this
                // command's handler has returned, and whatever the message box answered.
                PostMessage(h, WM_COMMAND, 12, 0);
            }
            if (LOWORD(wParam) == 12) DestroyWindow(h);
            return 0;
        case WM_LBUTTONDOWN:
            rec.clicks.push_back(script::window_title(h) + " " + std::to_string(GET_X_LPARAM(lParam)) + "," +
                                 std::to_string(GET_Y_LPARAM(lParam)));
            return 0;
        case WM_DESTROY:
            // A window with a parent can go without ending the program; otherwise the 3 comes back
            // as wParam of WM_QUIT.
            if (!GetParent(h)) PostQuitMessage(3);
            return 0;
        default:
            return DefWindowProc(h, msg, wParam, lParam);
    }
}

class QtBackend : public ::testing::Test {
  protected:
    void SetUp() override {
        // Qt reads this variable when its application object is constructed, so it has to be set
        // before the layer starts.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        platform_init(PlatformMode::Interactive, 0, nullptr);
        script::clear_queues();
        script::clear_record();
        rec = Record{};
        table = make_table();
        // The layer gets the address of a fixture member; TearDown replaces it with null while the
        // table still exists.
        platform_set_resources(&table);
        WNDCLASS wc;
        wc.lpfnWndProc = main_proc;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszMenuName = "MainMenu";
        wc.lpszClassName = "menu";
        ASSERT_NE(RegisterClass(&wc), 0);
        // The second class reuses the structure: same procedure and brush, but no menu.
        wc.lpszMenuName = nullptr;
        wc.lpszClassName = "buffer";
        ASSERT_NE(RegisterClass(&wc), 0);
        main = CreateWindow("menu", "Main", WS_OVERLAPPEDWINDOW | WS_MAXIMIZE, 0, 0, 0, 0, nullptr, nullptr,
                            nullptr, nullptr);
        ASSERT_NE(main, nullptr);
        ShowWindow(main, SW_SHOWMAXIMIZED);
        UpdateWindow(main);
    }
    void TearDown() override {
        platform_shutdown();
        platform_set_resources(nullptr);
    }
    // Only declared here, because the body needs the window record from platform/internal.h,
    // included further down.
    static QWidget* widget(HWND w);
    ResourceTable table;
    HWND main = nullptr;
};

}  // namespace

// The widget the layer made for a window: the internal record keeps it.
#include "platform/internal.h"
QWidget* QtBackend::widget(HWND w) {
    return static_cast<QWidget*>(w->native);
}

namespace {

// Looks one level below the menu bar and compares the whole text, access mark included: "&Open..."
// is found, "Open..." gives null.
QAction* find_action(QMenuBar* bar, const QString& text) {
    for (QAction* top : bar->actions())
        if (top->menu())
            for (QAction* a : top->menu()->actions())
                if (a->text() == text) return a;
    return nullptr;
}

// sendEvent delivers directly instead of queueing, so both events have been handled when this
// returns.
void send_click(QWidget* w, QPoint p) {
    QPointF local(p), global(w->mapToGlobal(p));
    QMouseEvent down(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
    // Qt's button state for a release leaves out the button just let go, hence NoButton here and
    // LeftButton for the press.
    QMouseEvent up(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &up);
}

}  // namespace

TEST_F(QtBackend, MenuBarDialogMessageBoxAndTheLoop) {
    // The window's own widget sits inside a frame; window() climbs to the top-level widget, which
    // has the menu bar.
    auto* frame = qobject_cast<QMainWindow*>(widget(main)->window());
    ASSERT_NE(frame, nullptr);
    QMenuBar* bar = frame->menuBar();
    ASSERT_EQ(bar->actions().size(), 1);
    EXPECT_EQ(bar->actions()[0]->text(), "&File");
    QAction* open = find_action(bar, "&Open...");
    QAction* later = find_action(bar, "&Later");
    ASSERT_NE(open, nullptr);
    ASSERT_NE(later, nullptr);
    EXPECT_TRUE(open->isEnabled());
    EXPECT_FALSE(later->isEnabled()) << "grayed in the resource";
    CheckMenuItem(GetMenu(main), 10, MF_CHECKED);
    EXPECT_TRUE(open->isChecked());
    CheckMenuItem(GetMenu(main), 10, MF_UNCHECKED);
    EXPECT_FALSE(open->isChecked());

    // Both answers must be queued before the command runs, since main_proc waits for a result from
    // the dialog and then from the message box.
    script::queue_dialog(script::dialog("ask").type(101, "typed").ok());
    script::queue_message_answer(IDCANCEL);
    later->trigger();  // disabled: nothing happens
    open->trigger();
    MSG m;
    // Ends the loop after 9999 dispatched messages if WM_QUIT does not come, so the check below
    // fails instead of the loop running on.
    int guard = 0;
    while (GetMessage(&m, nullptr, 0, 0) && ++guard < 10000) DispatchMessage(&m);
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_EQ(rec.dialog_result, 9);
    EXPECT_EQ(rec.field, "typed");
    EXPECT_EQ(rec.box, IDCANCEL);
    ASSERT_EQ(script::messages().size(), 1u);
    EXPECT_EQ(script::messages()[0].text, "Proceed?");
    EXPECT_TRUE(script::errors().empty());
    EXPECT_FALSE(IsWindow(main));
}

TEST_F(QtBackend, OtherWindowsTakeClicksWhileADialogIsOpen) {
    HWND buffer = CreateWindow("buffer", "Buffer 1", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 50,
                               50, 66, 61, main, nullptr, nullptr, nullptr);
    ASSERT_NE(buffer, nullptr);
    // CreateWindow takes the outer size: the frame uses 2 across and 21 down, so 66 x 61 leaves 64
    // x 40.
    EXPECT_EQ(widget(buffer)->size(), QSize(64, 40));

    // A user dialog: the clicks arrive as real Qt events while it runs.
    bool dialog_seen = false;
    // The timer fires once an event loop runs, which is the one inside DialogBox; this is how the
    // test acts while that call blocks. The captured locals are still alive then.
    QTimer::singleShot(0, [&] {
        send_click(widget(buffer), QPoint(5, 7));
        send_click(widget(main), QPoint(5, 7));  // the owner is disabled: dropped
        HWND d = script::find_window("Ask");
        // A failed ASSERT leaves only the lambda, so dialog_seen is set after these checks and
        // tested outside.
        ASSERT_NE(d, nullptr);
        auto* dlg = qobject_cast<QDialog*>(static_cast<QWidget*>(d->native));
        ASSERT_NE(dlg, nullptr);
        dialog_seen = true;
        // Qt modality would block the buffer window as well; only the owner is meant to be shut
        // off.
        EXPECT_FALSE(dlg->isModal());
        for (QLineEdit* e : dlg->findChildren<QLineEdit*>()) EXPECT_EQ(e->text(), "abc");
        for (QPushButton* b : dlg->findChildren<QPushButton*>())
            if (b->text() == "OK") b->click();
    });
    EXPECT_EQ(DialogBox(nullptr, "ASK", main, ask_proc), 9);
    EXPECT_TRUE(dialog_seen);
    EXPECT_EQ(rec.field, "abc");
    EXPECT_EQ(rec.clicks, std::vector<std::string>{"Buffer 1 5,7"});
    EXPECT_TRUE(IsWindowEnabled(main));

    // A queued answer is carried out on the real dialog the same way.
    rec.clicks.clear();
    script::queue_dialog(script::dialog("ASK").click("Buffer 1", 3, 4).cancel());
    EXPECT_EQ(DialogBox(nullptr, "ASK", main, ask_proc), 0);
    EXPECT_EQ(rec.clicks, std::vector<std::string>{"Buffer 1 3,4"});
    EXPECT_TRUE(script::errors().empty());
}

TEST_F(QtBackend, ChildWindowsSitInsideAndFixedWindowsKeepTheirSize) {
    // For a child window the menu argument carries its id, here 5, hence the cast from a number.
    HWND readout = CreateWindow("buffer", "COORDINATES", WS_CHILD | WS_VISIBLE | WS_DLGFRAME, 100, 0, 355, 30,
                                main, reinterpret_cast<HMENU>(static_cast<intptr_t>(5)), nullptr, nullptr);
    ASSERT_NE(readout, nullptr);
    QWidget* w = widget(readout);
    EXPECT_EQ(w->parentWidget(), widget(main)) << "inside the main window's client area";
    EXPECT_EQ(w->geometry(), QRect(100, 0, 355, 30));
    HDC dc = GetDC(readout);
    TextOut(dc, 5, 2, "X=0001", 6);
    ReleaseDC(readout, dc);
    // The class brush is white, so a pixel other than 0xFFFFFF counts as text.
    bool dark = false;
    for (int y = 0; y < script::surface_height(readout); ++y)
        for (int x = 0; x < script::surface_width(readout); ++x)
            dark = dark || script::surface_pixel(readout, x, y) != 0xFFFFFFu;
    EXPECT_TRUE(dark) << "the text is drawn on the surface";

    HWND buffer = CreateWindow("buffer", "Buffer 2", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 102, 121, main,
                               nullptr, nullptr, nullptr);
    // Graying these two system commands fixes the size: minimum and maximum both become the 100 x
    // 100 client area.
    HMENU sys = GetSystemMenu(buffer, FALSE);
    EnableMenuItem(sys, SC_SIZE, MF_GRAYED);
    EnableMenuItem(sys, SC_MAXIMIZE, MF_GRAYED);
    EXPECT_EQ(widget(buffer)->minimumSize(), QSize(100, 100));
    EXPECT_EQ(widget(buffer)->maximumSize(), QSize(100, 100));
}
