// Recording under the Qt backend: the user's menu choices, typing, button
// presses, mouse input in buffer windows, message-box answers and closed
// windows arrive as real Qt events and end up in the macro as in scripted mode.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <fstream>
#include <sstream>

#include "platform/internal.h"
#include "shell/macro.h"
#include "shell/program_fixture.h"

namespace {

QWidget* widget(HWND w) {
    return static_cast<QWidget*>(w->native);
}

// Walks depth first, so matches land in menu order. An item that opens a submenu is only descended
// into and never matched itself, and the text must be equal including its "&".
void find_actions(QMenu* menu, const QString& text, std::vector<QAction*>* out) {
    for (QAction* a : menu->actions()) {
        if (a->menu())
            find_actions(a->menu(), text, out);
        else if (a->text() == text)
            out->push_back(a);
    }
}

// The first item of that text in menu order.
QAction* menu_action(const QString& text) {
    // The native widget need not be the frame itself; window() climbs to the top-level window,
    // which owns the menu bar.
    auto* frame = qobject_cast<QMainWindow*>(widget(main_window)->window());
    if (!frame) return nullptr;
    std::vector<QAction*> found;
    for (QAction* top : frame->menuBar()->actions())
        if (top->menu()) find_actions(top->menu(), text, &found);
    return found.empty() ? nullptr : found.front();
}

// Types through key events, so the edit field reacts as it does to a keyboard. An empty text sends
// no keys and leaves the old content in place.
void type_into(QLineEdit* e, const QString& text) {
    e->setFocus();
    // With everything selected, the first typed character replaces the old text instead of being
    // added to it.
    e->selectAll();
    for (QChar c : text) {
        // The key code is 0 because QLineEdit inserts the event's text, not its key.
        QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(e, &down);
        QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(e, &up);
    }
}

// Chooses the menu item and, once its dialog is up, types `texts` into its
// edit fields in order and presses OK, as a user would.
void user_command(const QString& item, const std::vector<QString>& texts) {
    QAction* a = menu_action(item);
    ASSERT_NE(a, nullptr) << item.toStdString();
    // Queued before the trigger because a modal dialog runs its own event loop inside trigger();
    // code placed after that call would run too late to answer it. The texts are captured by
    // value, so the callback doesn't depend on the caller's list.
    QTimer::singleShot(0, [texts] {
        HWND d = GetActiveWindow();
        ASSERT_NE(d, nullptr);
        auto* dlg = static_cast<QWidget*>(d->native);
        ASSERT_NE(dlg, nullptr);
        const auto edits = dlg->findChildren<QLineEdit*>();
        ASSERT_GE(edits.size(), static_cast<qsizetype>(texts.size()));
        // A null QString skips its field and keeps the dialog's value there.
        for (size_t i = 0; i < texts.size(); ++i)
            if (!texts[i].isNull()) type_into(edits[static_cast<qsizetype>(i)], texts[i]);
        for (QPushButton* b : dlg->findChildren<QPushButton*>())
            if (b->text() == "OK") {
                b->click();
                return;
            }
        ADD_FAILURE() << "no OK button";
    });
    a->trigger();
    script::pump();
}

// Qt wants the button that caused the event and the buttons held after it: a press includes its
// own button in `held`, a release leaves it out, and a move has NoButton as its cause.
void mouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint p) {
    QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

class MacroQtTest : public QtProgramTest {
  protected:
    void SetUp() override {
        QtProgramTest::SetUp();
        write_par("buffers=6", "image size=32,48");
    }
    void TearDown() override {
        // Also covers a test that an assertion ended early; it does nothing when recording has
        // already stopped.
        macro_record_stop();
        QtProgramTest::TearDown();
    }
};

TEST_F(MacroQtTest, UserActionsAreRecorded) {
    ASSERT_NE(start(), nullptr);
    const std::string path = (dir_ / "qt.mac").string();
    ASSERT_EQ(macro_record_start(path.c_str()), 0);

    user_command("&Display", {"0"});
    HWND w = script::find_window("BW Buffer # 0");
    ASSERT_NE(w, nullptr);
    user_command("&Threshold", {"0", "1", "100"});

    QWidget* surface = widget(w);
    mouse(surface, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(3, 2));
    mouse(surface, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(3, 2));
    // The three right-button events become one line, "roi 5 4 19 21": rows come before columns,
    // and the end is one past the release point (20, 18), giving row 19 and column 21.
    mouse(surface, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, QPoint(4, 5));
    mouse(surface, QEvent::MouseMove, Qt::NoButton, Qt::RightButton, QPoint(20, 18));
    mouse(surface, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, QPoint(20, 18));

    // The Status box, answered by the user.
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->accept();
    });
    menu_action("Stat&us")->trigger();
    script::pump();

    surface->window()->close();
    script::pump();
    // Closes the file, so the whole text is there to be read below.
    macro_record_stop();

    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(),
              "menu 332 \"&Display\"\n"
              "dialog Choice1 701=0 ok\n"
              "menu 334 \"&Threshold\"\n"
              "dialog Threshold 701=0 703=1 705=100 ok\n"
              "click \"BW Buffer # 0\" 3 2\n"
              "roi 5 4 19 21\n"
              "menu 216 \"Stat&us\"\n"
              "message ok\n"
              "close \"BW Buffer # 0\"\n");
}

TEST_F(MacroQtTest, ADialogWithNoLineIsLeftToTheUserWithTheBoxesAfterIt) {
    ASSERT_NE(start(), nullptr);
    // The user answers the dump dialog the macro has no line for; the box
    // the dump then shows must reach the user too.
    int boxes = 0;
    // A repeating timer, because the dialog and then the box come up while macro_run_text is still
    // running, and each needs its own answer.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++boxes;
            box->accept();
            return;
        }
        HWND d = GetActiveWindow();
        // Passes over ticks where no live dialog is active, such as when the main window is active
        // or the dialog has already ended.
        if (d == nullptr || !d->is_dialog || d->ended || d->native == nullptr) return;
        auto* dlg = static_cast<QWidget*>(d->native);
        const auto edits = dlg->findChildren<QLineEdit*>();
        if (edits.size() < 2) return;
        type_into(edits[0], "0");
        type_into(edits[1], "d.txt");
        for (QPushButton* b : dlg->findChildren<QPushButton*>())
            if (b->text() == "OK") {
                b->click();
                return;
            }
    });
    poll.start(10);
    const MacroResult r = macro_run_text(main_window, "m.mac", "menu 341\n", MacroOutput::Quiet);
    poll.stop();
    EXPECT_EQ(r.reason, "");
    // Zero would mean the box never reached the user, for instance because the runner answered it
    // with its default button.
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "d.txt"));
}

}  // namespace
