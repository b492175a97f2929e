// The program as a person uses it, under the Qt backend (offscreen): what
// the scripted layer cannot see — sizes of the real widgets, what they show,
// focus and keys.
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

#include "dialogs/params.h"
#include "display/buffer_window.h"
#include "display/float_window.h"
#include "display/placement.h"
#include "display/results.h"
#include "io/image_file.h"
#include "platform/internal.h"
#include "resources/resources.h"
#include "shell/program_fixture.h"

namespace {

QWidget* widget(HWND w) {
    return w != nullptr ? static_cast<QWidget*>(w->native) : nullptr;
}

// The dialog the program has open, or null.
QDialog* open_dialog() {
    HWND d = GetActiveWindow();
    if (d == nullptr || !d->is_dialog || d->ended) return nullptr;
    return qobject_cast<QDialog*>(widget(d));
}

// Runs `inspect` on the dialog once it is up (from the event loop the dialog
// runs), then ends it as the Escape key would. The caller keeps the timer
// until the dialog has run.
[[nodiscard]] std::unique_ptr<QTimer> when_dialog_opens(std::function<void(QDialog*)> inspect) {
    auto poll = std::make_unique<QTimer>();
    QTimer* p = poll.get();
    QObject::connect(p, &QTimer::timeout, p, [p, inspect] {
        QDialog* dlg = open_dialog();
        if (dlg == nullptr) return;
        p->stop();
        inspect(dlg);
        if (open_dialog() == dlg) dlg->reject();
    });
    p->start(5);
    return poll;
}

BOOL closing_procedure(HWND d, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(d, LOWORD(wParam) == IDOK ? 1 : 0);
        return 1;
    }
    return 0;
}

// One key pressed and released where the keyboard focus is.
struct Key {
    int key;
    QString text = {};
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};
const Key kTab{Qt::Key_Tab};
const Key kEnter{Qt::Key_Return, "\r"};
const Key kEscape{Qt::Key_Escape};
const Key kDown{Qt::Key_Down};
std::vector<Key> typed(const QString& text) {
    std::vector<Key> keys;
    for (QChar c : text) keys.push_back({0, QString(c)});
    return keys;
}

void press(QWidget* w, const Key& k) {
    QKeyEvent down(QEvent::KeyPress, k.key, k.modifiers, k.text);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, k.key, k.modifiers, k.text);
    QApplication::sendEvent(w, &up);
}

// The control of the open dialog the keyboard focus is in: its id, or -1.
int focused_control(QDialog* dlg) {
    HWND d = GetActiveWindow();
    for (HWND c : d->controls)
        if (widget(c) == dlg->focusWidget()) return c->ctl_id;
    return -1;
}

// Answers the next message box the user sees with `button`; its text goes
// into `text`.
[[nodiscard]] std::unique_ptr<QTimer> when_box_opens(QMessageBox::StandardButton button, std::string* text) {
    auto poll = std::make_unique<QTimer>();
    QTimer* p = poll.get();
    QObject::connect(p, &QTimer::timeout, p, [p, button, text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        p->stop();
        *text = box->text().toStdString();
        if (QAbstractButton* b = box->button(button))
            b->click();
        else
            ADD_FAILURE() << "the box has no such button: " << *text;
    });
    p->start(5);
    return poll;
}

class DesktopTest : public QtProgramTest {
  protected:
    void SetUp() override {
        QtProgramTest::SetUp();
        write_par("buffers=10", "image size=32,48");
    }
};

// Every template opens at its size; its controls lie inside it, in their
// rectangles; a label and its field (or value) share a row, the label first.
TEST_F(DesktopTest, EveryTemplateShowsAtItsSizeWithItsControlsInside) {
    ASSERT_NE(start(), nullptr);
    for (const DialogResource& t : veltra_resources().dialogs) {
        SCOPED_TRACE(t.name);
        bool seen = false;
        auto poll = when_dialog_opens([&](QDialog* dlg) {
            seen = true;
            EXPECT_EQ(dlg->size(), QSize(2 * t.w, 2 * t.h));
            HWND d = GetActiveWindow();
            ASSERT_EQ(d->controls.size(), t.controls.size());
            for (size_t i = 0; i < t.controls.size(); ++i) {
                const ControlResource& c = t.controls[i];
                QWidget* w = widget(d->controls[i]);
                ASSERT_NE(w, nullptr);
                EXPECT_EQ(w->geometry(), QRect(2 * c.x, 2 * c.y, 2 * c.w, 2 * c.h)) << "control " << i;
                EXPECT_TRUE(dlg->rect().contains(w->geometry())) << "control " << i << " " << c.text;
                if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
                    EXPECT_LE(label->sizeHint().width(), label->width()) << "label cut: " << c.text;
                }
                const bool pair = c.kind == ControlKind::Static && i + 1 < t.controls.size() &&
                                  (t.controls[i + 1].kind == ControlKind::Edit ||
                                   (c.id == 0xFFFF && t.controls[i + 1].kind == ControlKind::Static &&
                                    t.controls[i + 1].id != 0xFFFF && t.controls[i + 1].id != 603));
                if (pair) {
                    QWidget* field = widget(d->controls[i + 1]);
                    EXPECT_LE(std::abs(field->geometry().center().y() - w->geometry().center().y()), 2)
                        << c.text;
                    EXPECT_GT(field->geometry().left(), w->geometry().right()) << c.text;
                }
            }
        });
        DialogBox(app_instance, t.name.c_str(), main_window, closing_procedure);
        EXPECT_TRUE(seen);
    }
}

// "&Histogram" of a ramp: the plot's bars are on the screen.
TEST_F(DesktopTest, HistogramPlotShowsItsBars) {
    ASSERT_NE(start(), nullptr);
    for (int r = 0; r < image_rows; ++r)
        for (int c = 0; c < image_cols; ++c) bw_table[0][r][c] = static_cast<uint8_t>((r * 48 + c) % 200);
    int dark = 0;
    QSize shown;
    auto poll = when_dialog_opens([&](QDialog* dlg) {
        QApplication::processEvents();
        shown = dlg->size();
        const QImage img = dlg->grab().toImage();
        // Bars stand on the axis at y = 200, one column per element from x = 10.
        for (int x = 11; x < 210; ++x)
            for (int y = 150; y < 200; ++y) dark += qGray(img.pixel(x, y)) < 64 ? 1 : 0;
    });
    answer(script::dialog("Choice1").type(701, "0").ok());
    command(333);
    EXPECT_GE(shown.width(), 310);
    EXPECT_GE(shown.height(), 215);
    // 200 levels over 1536 pixels: every bar of elements 0..199 is 7 or 8
    // pixels, all of them 199 or 174 pixels tall.
    EXPECT_GT(dark, 190 * 40) << "the plot shows no bars";
}

// The keyboard in a dialog: the first field's proposal is selected, so
// typing replaces it; Enter presses the focused button, else OK; Escape
// cancels.
TEST_F(DesktopTest, EnterPressesTheFocusedButtonAndTypingReplacesTheProposal) {
    ASSERT_NE(start(), nullptr);
    struct Case {
        std::vector<Key> keys;
        int result;
        const char* first;  // first_text afterwards
    };
    const Case cases[] = {
        {{{0, "4"}, kEnter}, 1, "4"},                      // "4" over the proposed "5"
        {{{0, "4"}, kTab, kTab, kTab, kEnter}, 0, "old"},  // Tab to Cancel, Enter
        {{{0, "4"}, kTab, kTab, kEnter}, 1, "4"},          // Tab to OK, Enter
        {{{0, "4"}, kEscape}, 0, "old"},
    };
    for (const Case& c : cases) {
        std::strcpy(remembered_source, "5");
        std::strcpy(first_text, "old");
        std::vector<int> focus;
        auto poll = when_dialog_opens([&](QDialog* dlg) {
            for (const Key& k : c.keys) {
                focus.push_back(focused_control(dlg));
                press(dlg->focusWidget() != nullptr ? dlg->focusWidget() : dlg, k);
                if (open_dialog() != dlg) return;
            }
        });
        EXPECT_EQ(DialogBox(app_instance, "Choice2", main_window, CHOICE2IMAGE), c.result);
        EXPECT_STREQ(first_text, c.first);
        ASSERT_FALSE(focus.empty());
        EXPECT_EQ(focus[0], 701) << "the first field has the focus";
    }
}

// Tab in the save dialog visits every field in template order and leaves
// the typed name alone when it passes the list; the arrow keys in the list
// do choose an entry.
TEST_F(DesktopTest, TabInTheSaveDialogKeepsTheTypedName) {
    ASSERT_NE(start(), nullptr);
    std::vector<int> order;
    QString name_after_tabs, name_after_down;
    auto poll = when_dialog_opens([&](QDialog* dlg) {
        HWND d = GetActiveWindow();
        for (const Key& k : typed("mine.tga")) press(dlg->focusWidget(), k);
        for (int i = 0; i < 5; ++i) {
            order.push_back(focused_control(dlg));
            press(dlg->focusWidget(), kTab);
        }
        order.push_back(focused_control(dlg));
        auto* name = qobject_cast<QLineEdit*>(widget(GetDlgItem(d, 601)));
        name_after_tabs = name->text();
        EXPECT_EQ(qobject_cast<QListWidget*>(widget(GetDlgItem(d, 604)))->currentRow(), -1);
        // Back to the list: Down picks its first entry, which the name field shows.
        press(dlg->focusWidget(), kTab);
        press(dlg->focusWidget(), kDown);
        name_after_down = name->text();
        // The name typed again, then Enter from the field: OK.
        name->setFocus();
        name->selectAll();
        for (const Key& k : typed("mine.tga")) press(dlg->focusWidget(), k);
        press(dlg->focusWidget(), kEnter);
    });
    command(204);  // "&BW" of Save Tga
    EXPECT_EQ(order, (std::vector<int>{601, 604, 701, IDOK, IDCANCEL, 601}));
    EXPECT_EQ(name_after_tabs, "mine.tga");
    EXPECT_NE(name_after_down, "mine.tga") << "the arrow key chose an entry";
    EXPECT_TRUE(std::filesystem::exists(dir_ / "mine.tga"));
    EXPECT_EQ(std::filesystem::file_size(dir_ / "veltra.par"), 76u) << "the first file of the list was kept";
}

// The questions before something is lost, answered either way by the user.
TEST_F(DesktopTest, QuestionsBeforeALossGoEitherWay) {
    struct Case {
        const char* name;
        std::vector<script::DialogAnswer> dialogs;
        UINT command;
        QMessageBox::StandardButton button;
        const char* question;
        std::function<bool(const std::filesystem::path&)> outcome;
    };
    auto raw_size = [](const std::filesystem::path& dir) {
        return std::filesystem::file_size(dir / "old.raw");
    };
    const script::DialogAnswer save =
        script::dialog("TOBIN").type(701, "0").type(745, "8").type(747, "8").type(601, "old.raw").ok();
    const script::DialogAnswer resize = script::dialog("BUFFERS").type(102, "64").ok();
    const char* replace = "old.raw already exists.\nReplace it?";
    const char* clears = "Changing the image size clears every buffer.\nGo on?";
    const char* exits =
        "Some buffers changed since they were last opened or saved.\nExit without saving them?";
    const Case cases[] = {
        {"ReplaceYes", {save}, 203, QMessageBox::Yes, replace, [&](auto& d) { return raw_size(d) == 64; }},
        {"ReplaceNo", {save}, 203, QMessageBox::No, replace, [&](auto& d) { return raw_size(d) == 4; }},
        {"SizeOk", {resize}, 211, QMessageBox::Ok, clears, [](auto&) { return image_cols == 64; }},
        {"SizeCancel",
         {resize},
         211,
         QMessageBox::Cancel,
         clears,
         [](auto&) { return image_cols == 48 && bw_table[0][0][0] == 7; }},
        {"ExitNo", {}, 210, QMessageBox::No, exits, [](auto&) { return main_window != nullptr; }},
        {"ExitYes", {}, 210, QMessageBox::Yes, exits, [](auto&) { return main_window == nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(start(), nullptr);
        std::ofstream(dir_ / "old.raw") << "keep";
        answer(script::dialog("ChoiceImPar").type(701, "0").type(703, "7").ok());
        command(301);  // "&Clear" to 7: buffer 0 changed
        for (const script::DialogAnswer& a : c.dialogs) answer(a);
        std::string asked;
        auto poll = when_box_opens(c.button, &asked);
        command(c.command);
        script::pump();
        EXPECT_EQ(asked, c.question);
        EXPECT_TRUE(c.outcome(dir_));
        poll.reset();
        veltra_stop();
        platform_shutdown();
        platform_init(PlatformMode::Interactive, 0, nullptr);
    }
}

// Exit asks nothing when every buffer is as it was read or saved.
TEST_F(DesktopTest, ExitWithNothingChangedAsksNothing) {
    ASSERT_NE(start(), nullptr);
    write_file("a.raw", {std::string(32 * 48 - 1, 'x')});
    answer(script::dialog("Open").type(601, "a.raw").ok());
    answer(script::dialog("FromBin").type(701, "0").type(745, "48").type(747, "32").ok());
    command(200);
    answer(script::dialog("TOBIN").type(701, "1").type(745, "48").type(747, "32").type(601, "b.raw").ok());
    command(203);
    command(210);
    EXPECT_EQ(main_window, nullptr);
    EXPECT_TRUE(script::messages().empty()) << script::messages().front().text;
}

// The keyboard reaches the main window's menus from a buffer window, and
// Ctrl+Tab goes round the program's windows.
TEST_F(DesktopTest, MenusAndWindowsByKeyboardFromABufferWindow) {
    ASSERT_NE(start(), nullptr);
    for (int n = 0; n < 2; ++n) {
        answer(script::dialog("Choice1").type(701, std::to_string(n)).ok());
        command(332);
    }
    HWND first = script::find_window("BW Buffer # 0");
    HWND second = script::find_window("BW Buffer # 1");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    QMenuBar* bar = qobject_cast<QMainWindow*>(widget(main_window)->window())->menuBar();
    auto menu = [&](const QString& title) -> QMenu* {
        for (QAction* a : bar->actions())
            if (a->text() == title) return a->menu();
        return nullptr;
    };
    ASSERT_NE(menu("&File"), nullptr);
    // A buffer window offers only its close box: nothing to minimise (which
    // would hide the program with it) or to maximise (its size is fixed).
    const Qt::WindowFlags flags = widget(first)->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(widget(first)->minimumSize(), widget(first)->maximumSize());

    press(widget(first), {Qt::Key_F, "f", Qt::AltModifier});
    QApplication::processEvents();
    EXPECT_TRUE(menu("&File")->isVisible()) << "Alt+F opens File";
    EXPECT_EQ(GetActiveWindow(), main_window);
    menu("&File")->hide();
    press(widget(second), {Qt::Key_C, "c", Qt::AltModifier});
    QApplication::processEvents();
    EXPECT_TRUE(menu("&Color")->isVisible()) << "Alt+C opens Color";
    menu("&Color")->hide();
    press(widget(first), {Qt::Key_F10});
    QApplication::processEvents();
    EXPECT_TRUE(menu("&File")->isVisible()) << "F10 opens the first menu";
    menu("&File")->hide();

    // Ctrl+Tab: the main window, then the buffer windows in the order they
    // opened, then round again; Ctrl+Shift+Tab back.
    SetActiveWindow(main_window);
    std::vector<HWND> visited;
    for (int i = 0; i < 3; ++i) {
        press(widget(GetActiveWindow())->window(), {Qt::Key_Tab, "", Qt::ControlModifier});
        visited.push_back(GetActiveWindow());
    }
    EXPECT_EQ(visited, (std::vector<HWND>{first, second, main_window}));
    press(widget(main_window)->window(), {Qt::Key_Backtab, "", Qt::ControlModifier | Qt::ShiftModifier});
    EXPECT_EQ(GetActiveWindow(), second);
}

// Nine windows fill the grid over the main window left to right, then down;
// a closed window's cell is taken by the next; Cascade, Tile and Close All.
TEST_F(DesktopTest, WindowsFillTheGridAndTheWindowMenuArrangesThem) {
    write_par("buffers=10", "image size=100,100");
    ASSERT_NE(start(), nullptr);
    answer(script::dialog("BUFFERS").type(101, "9").type(104, "1").type(105, "100").type(106, "100").ok());
    command(211);
    ASSERT_EQ(float_count, 1);
    for (int n = 0; n < 8; ++n) {
        answer(script::dialog("Choice1").type(701, std::to_string(n)).ok());
        command(332);
    }
    open_float_window(main_window, 0, 0);
    std::vector<HWND> windows;
    for (int slot = 1; slot <= 8; ++slot) windows.push_back(slot_window[slot]);
    windows.push_back(float_window_at(1));
    ASSERT_EQ(std::count(windows.begin(), windows.end(), nullptr), 0);
    script::settle();

    POINT origin{0, 0};
    ClientToScreen(main_window, &origin);
    RECT client;
    GetClientRect(main_window, &client);
    const int frame_w = 2 * border_width + 100, frame_h = 100 + caption_height + border_height;
    const int cols = (client.right - kPlacementGap) / (frame_w + kPlacementGap);
    ASSERT_GE(cols, 2);
    ASSERT_LT(cols, 9) << "the screen is too wide to show the second row";
    auto cell = [&](int i) {
        return POINT{origin.x + kPlacementGap + (i % cols) * (frame_w + kPlacementGap),
                     origin.y + kPlacementGap + (i / cols) * (frame_h + kPlacementGap)};
    };
    auto at = [](HWND w) {
        RECT r;
        GetWindowRect(w, &r);
        return POINT{r.left, r.top};
    };
    auto same = [](POINT a, POINT b) { return a.x == b.x && a.y == b.y; };
    for (size_t i = 0; i < windows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(same(at(windows[i]), cell(static_cast<int>(i))));
        // The widget's client area sits inside the frame the layer placed.
        const QPoint shown = widget(windows[i])->mapToGlobal(QPoint(0, 0));
        EXPECT_EQ(shown, QPoint(cell(static_cast<int>(i)).x + border_width,
                                cell(static_cast<int>(i)).y + caption_height));
    }

    script::close(windows[3]);
    answer(script::dialog("Choice1").type(701, "8").ok());
    command(332);
    HWND again = slot_window[next_slot];
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(same(at(again), cell(3)));

    command(kCascadeCommand);
    std::vector<HWND> order;  // buffer windows by slot, then the float window
    for (int slot = 1; slot <= next_slot; ++slot)
        if (buffer_slot_window(slot) != nullptr) order.push_back(buffer_slot_window(slot));
    order.push_back(float_window_at(1));
    for (size_t i = 0; i < order.size(); ++i) {
        const POINT step{origin.x + kPlacementGap + static_cast<int>(i) * kCascadeStep,
                         origin.y + kPlacementGap + static_cast<int>(i) * kCascadeStep};
        EXPECT_TRUE(same(at(order[i]), step)) << "cascade " << i;
    }
    command(kTileCommand);
    for (size_t i = 0; i < order.size(); ++i) EXPECT_TRUE(same(at(order[i]), cell(static_cast<int>(i)))) << i;
    command(kCloseAllCommand);
    EXPECT_EQ(open_windows, 0);
    EXPECT_EQ(float_window_at(1), nullptr);
}

// The read-out is a status bar inside the main window, whatever its width,
// empty while the mouse is over no image.
TEST_F(DesktopTest, ReadoutIsAStatusBarInsideTheMainWindowAtEveryWidth) {
    ASSERT_NE(start(), nullptr);
    answer(script::dialog("Choice1").type(701, "0").ok());
    command(332);
    HWND image = script::find_window("BW Buffer # 0");
    ASSERT_NE(image, nullptr);
    command(212);
    ASSERT_NE(readout_window, nullptr);
    auto* frame = qobject_cast<QMainWindow*>(widget(main_window)->window());
    QWidget* client = widget(main_window);
    QWidget* bar = widget(readout_window);
    EXPECT_EQ(bar->parentWidget(), client);
    frame->showNormal();
    for (int width : {800, 1000, 1400}) {
        SCOPED_TRACE(width);
        frame->resize(width, 600);
        QApplication::processEvents();
        ASSERT_EQ(client->width(), width);
        EXPECT_EQ(bar->geometry(), QRect(0, client->height() - kReadoutHeight, width, kReadoutHeight));
        EXPECT_TRUE(client->rect().contains(bar->geometry()));
        bw_table[0][3][4] = 77;
        script::move(image, 4, 3);
        EXPECT_EQ(script::texts(readout_window).back().text, " X=0004  Y=0003  B1=077  B2=000  B3=000");
        const QImage shown = bar->grab().toImage();
        int ink = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) ink += qGray(shown.pixel(x, y)) < 64 ? 1 : 0;
        EXPECT_GT(ink, 50) << "the values are on the screen";
        script::move(main_window, 300, 200);
        const QImage empty = bar->grab(bar->rect().adjusted(2, 2, -2, -2)).toImage();
        int left = 0;
        for (int y = 0; y < empty.height(); ++y)
            for (int x = 0; x < empty.width(); ++x) left += qGray(empty.pixel(x, y)) < 64 ? 1 : 0;
        EXPECT_EQ(left, 0) << "over no image the read-out is empty";
    }
}

// Undo and Redo from the keyboard in any window of the program: their items
// name the command, with the shortcut beside them.
TEST_F(DesktopTest, UndoAndRedoFromTheKeyboardInAnyWindow) {
    ASSERT_NE(start(), nullptr);
    for (int r = 0; r < image_rows; ++r)
        for (int c = 0; c < image_cols; ++c) bw_table[0][r][c] = static_cast<uint8_t>(r * 5 + c);
    answer(script::dialog("Choice1").type(701, "0").ok());
    command(332);
    answer(script::dialog("Choice2").type(701, "0").type(703, "0").ok());
    command(313);
    ASSERT_EQ(bw_table[0][2][3], 255 - 13);
    HWND window = script::find_window("BW Buffer # 0");
    ASSERT_NE(window, nullptr);
    QMenuBar* bar = qobject_cast<QMainWindow*>(widget(main_window)->window())->menuBar();
    auto action = [&](const QString& starts) -> QAction* {
        for (QAction* top : bar->actions())
            if (top->menu() != nullptr && top->text() == "&Edit")
                for (QAction* a : top->menu()->actions())
                    if (a->text().startsWith(starts)) return a;
        return nullptr;
    };
    ASSERT_NE(action("&Undo"), nullptr);
    EXPECT_EQ(action("&Undo")->text(), "&Undo Neg\tCtrl+Z");
    EXPECT_TRUE(action("&Undo")->isEnabled());
    EXPECT_FALSE(action("&Redo")->isEnabled());

    auto key = [](HWND w, int k, Qt::KeyboardModifiers mods) {
        press(widget(w)->window(), {k, "", mods});
        script::pump();
    };
    key(window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(bw_table[0][2][3], 13) << "Ctrl+Z in the buffer window";
    EXPECT_EQ(action("&Redo")->text(), "&Redo Neg\tCtrl+Y");
    EXPECT_TRUE(action("&Redo")->isEnabled());
    key(window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(bw_table[0][2][3], 13) << "nothing more to undo";
    key(main_window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(bw_table[0][2][3], 255 - 13) << "Ctrl+Shift+Z in the main window";
    key(main_window, Qt::Key_Z, Qt::ControlModifier);
    key(window, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(bw_table[0][2][3], 255 - 13) << "Ctrl+Y in the buffer window";
    EXPECT_EQ(action("&Undo")->text(), "&Undo Neg\tCtrl+Z");
}

// Files dragged from another program and dropped on the main window (or on
// a buffer window) open; the question about a larger image offers Yes, No
// and Cancel, No pressed by Enter.
TEST_F(DesktopTest, FilesDroppedOnTheWindowsOpenAndTheResizeQuestionDefaultsToNo) {
    ASSERT_NE(start(), nullptr);
    std::vector<uint8_t> px(20 * 30 * 3);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 7);
    std::vector<uint8_t*> r, g, b;
    for (int y = 0; y < 20; ++y) {
        r.push_back(px.data() + y * 90);
        g.push_back(px.data() + y * 90 + 30);
        b.push_back(px.data() + y * 90 + 60);
    }
    const std::string small = (dir_ / "small.png").string(), large = (dir_ / "large.png").string();
    ASSERT_EQ(image_write(ImageFormat::Png, r.data(), g.data(), b.data(), 20, 30, 90, small.c_str()), 0);
    ASSERT_EQ(image_write(ImageFormat::Png, r.data(), nullptr, nullptr, 20, 30, 90, large.c_str()), 0);

    auto drop_on = [](QWidget* target, const std::string& file) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
        QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        script::pump();
    };
    drop_on(widget(main_window)->window(), small);
    EXPECT_EQ(bw_table[0][1][2], px[90 + 2]);
    EXPECT_EQ(bw_table[2][19][29], px[19 * 90 + 60 + 29]);
    EXPECT_TRUE(buffer_shown(0, kColourKind));

    // On the colour window just opened: the grey image goes to the first
    // grey-level buffer no window shows, 3 (0 to 2 are the colour window's).
    HWND colour = script::find_window("Color Buffer # 0");
    ASSERT_NE(colour, nullptr);
    drop_on(widget(colour)->window(), large);
    EXPECT_EQ(bw_table[3][19][29], px[19 * 90 + 29]);
    EXPECT_TRUE(buffer_shown(3, kGreyKind));

    // Buffers smaller than the image: the question.
    ASSERT_TRUE(buffers_resize_grey(main_window, 16, 24));
    bool three_buttons = false, no_default = false;
    std::string asked;
    auto poll = std::make_unique<QTimer>();
    QTimer* p = poll.get();
    QObject::connect(p, &QTimer::timeout, p, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        p->stop();
        asked = box->text().toStdString();
        three_buttons = box->buttons().size() == 3 && box->button(QMessageBox::Cancel) != nullptr;
        no_default = box->defaultButton() == box->button(QMessageBox::No);
        press(box->defaultButton(), kEnter);
        if (QApplication::activeModalWidget() == box) box->defaultButton()->click();
    });
    p->start(5);
    drop_on(widget(main_window)->window(), large);
    poll.reset();
    EXPECT_EQ(asked,
              "The image is 30 \u00D7 20; the buffers are 24 \u00D7 16. Resize all buffers to 30 \u00D7 20?");
    EXPECT_TRUE(three_buttons);
    EXPECT_TRUE(no_default);
    EXPECT_EQ(image_rows, 16);
    EXPECT_EQ(bw_table[0][15][23],
              px[15 * 90 + 23]);  // No: the top-left part in buffer 0 (no window shows it now)
}

}  // namespace
