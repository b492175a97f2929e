// The Qt backend: real widgets for the layer's windows, dialogs and message
// boxes. The core keeps every record (windows, surfaces, menus, controls);
// this file shows them and turns the user's input into the same messages the
// scripted input gives.
//
// Modality is ours, not Qt's: while a dialog runs, the core drops mouse input
// to disabled windows, and only the owner's menu bar is disabled in Qt. A Qt
// modal dialog (or disabling the owner widget, which would disable every
// window it owns) would also block the buffer windows, which must keep taking
// clicks while a dialog is open.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGridLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QThread>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <map>

#include "platform/internal.h"

namespace {

QApplication* app = nullptr;
bool own_app = false;
int app_argc = 1;
char app_name[] = "veltra";
char* app_argv_default[] = {app_name, nullptr};
char** app_argv = app_argv_default;

// Widgets of destroyed windows, deleted once no event handler of ours is
// running (a window may be destroyed from inside its own event handler).
std::vector<QPointer<QWidget>> graveyard;
int handler_depth = 0;
struct InHandler {
    InHandler() { ++handler_depth; }
    ~InHandler() { --handler_depth; }
};

bool alive(HWND w) {
    return w && platform_state().live.count(w) != 0;
}

void bury(QWidget* w) {
    if (!w) return;
    w->hide();
    graveyard.emplace_back(w);
}

void flush_graveyard() {
    if (handler_depth > 0) return;
    std::vector<QPointer<QWidget>> dead;
    dead.swap(graveyard);
    for (QPointer<QWidget>& w : dead)
        if (w) delete w.data();
}

// ---- Window widgets --------------------------------------------------------

// The room the scroll bars of a window's style take beside its client area.
int bar_width(HWND rec) {
    return rec && (rec->style & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0;
}
int bar_height(HWND rec) {
    return rec && (rec->style & WS_HSCROLL) ? GetSystemMetrics(SM_CYHSCROLL) : 0;
}
// A top-level window's widget: the client area and its scroll bars.
QSize outer_size(HWND rec) {
    return QSize(std::max(1, rec->cw + bar_width(rec)), std::max(1, rec->ch + bar_height(rec)));
}

void show_system_menu(HWND rec, const QPoint& global);

// A key of the layer (WM_KEYDOWN) for a Qt key, or 0.
WPARAM virtual_key(const QKeyEvent* e) {
    const bool keypad = (e->modifiers() & Qt::KeypadModifier) != 0;
    switch (e->key()) {
        case Qt::Key_Left:
            return VK_LEFT;
        case Qt::Key_Right:
            return VK_RIGHT;
        case Qt::Key_Up:
            return VK_UP;
        case Qt::Key_Down:
            return VK_DOWN;
        case Qt::Key_PageUp:
            return VK_PRIOR;
        case Qt::Key_PageDown:
            return VK_NEXT;
        case Qt::Key_Home:
            return VK_HOME;
        case Qt::Key_End:
            return VK_END;
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            return keypad ? VK_ADD : VK_OEM_PLUS;
        case Qt::Key_Minus:
            return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
        case Qt::Key_0:
            return '0';
        default:
            return 0;
    }
}

WPARAM modifier_flags(Qt::KeyboardModifiers m) {
    WPARAM f = 0;
    if (m & Qt::ShiftModifier) f |= MK_SHIFT;
    if (m & Qt::ControlModifier) f |= MK_CONTROL;
    return f;
}

class SurfaceWidget : public QWidget {
  public:
    SurfaceWidget(HWND rec, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), rec_(rec) {
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::ClickFocus);
    }
    HWND rec() const { return rec_; }
    void forget() { rec_ = nullptr; }
    QPoint inset() const {
        if (!rec_ || !rec_->parent) return QPoint(0, 0);
        int l, t, r, b;
        frame_insets(rec_->style, &l, &t, &r, &b);
        return QPoint(l, t);
    }

    // The scroll bars of the window's style, placed beside the client area,
    // their range, page and position the core's.
    void sync_scroll_bars() {
        if (!alive(rec_) || rec_->parent) return;
        sync_bar(hbar_, Qt::Horizontal, SB_HORZ, (rec_->style & WS_HSCROLL) != 0,
                 QRect(0, rec_->ch, rec_->cw, bar_height(rec_)));
        sync_bar(vbar_, Qt::Vertical, SB_VERT, (rec_->style & WS_VSCROLL) != 0,
                 QRect(rec_->cw, 0, bar_width(rec_), rec_->ch));
    }

  protected:
    // Only what is exposed is drawn from the retained pixels.
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        if (!alive(rec_)) return;
        QPoint in = inset();
        if (in != QPoint(0, 0)) p.fillRect(rect(), QColor(128, 128, 128));
        if (rec_->cw > 0 && rec_->ch > 0) {
            QImage img(reinterpret_cast<const uchar*>(rec_->surface.data()), rec_->cw, rec_->ch, rec_->cw * 4,
                       QImage::Format_RGB32);
            const QRect shown = e->rect().translated(-in).intersected(QRect(0, 0, rec_->cw, rec_->ch));
            if (!shown.isEmpty()) p.drawImage(shown.topLeft() + in, img, shown);
        }
        if (bar_width(rec_) > 0 && bar_height(rec_) > 0 && !rec_->parent)
            p.fillRect(QRect(rec_->cw, rec_->ch, bar_width(rec_), bar_height(rec_)),
                       palette().color(QPalette::Window));
    }
    void wheelEvent(QWheelEvent* e) override {
        InHandler h;
        if (!alive(rec_) || !rec_->enabled) return;
        const QPoint pos = e->position().toPoint() - inset();
        WPARAM keys = modifier_flags(e->modifiers());
        if (e->buttons() & Qt::LeftButton) keys |= MK_LBUTTON;
        if (e->buttons() & Qt::RightButton) keys |= MK_RBUTTON;
        const QPoint turn = e->angleDelta();
        HWND w = rec_;
        if (turn.y() != 0)
            SendMessage(w, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(keys), turn.y()),
                        MAKELPARAM(pos.x(), pos.y()));
        if (turn.x() != 0 && alive(w))
            SendMessage(w, WM_MOUSEHWHEEL, MAKEWPARAM(static_cast<int>(keys), -turn.x()),
                        MAKELPARAM(pos.x(), pos.y()));
        e->accept();
    }
    void resizeEvent(QResizeEvent*) override {
        InHandler h;
        if (!alive(rec_) || rec_->parent) return;
        int cw = width() - bar_width(rec_), ch = height() - bar_height(rec_);
        if (cw == rec_->cw && ch == rec_->ch) return;
        // Without memory for the larger surface the window keeps its
        // pixels at their old size.
        if (!window_resize_client(rec_, cw, ch)) return;
        HWND w = rec_;
        SendMessage(w, WM_SIZE, w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED, MAKELPARAM(cw, ch));
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) mouse(e, WM_LBUTTONDOWN);
        if (e->button() == Qt::RightButton) mouse(e, WM_RBUTTONDOWN);
        // The middle button opens the system menu of a window that has one.
        if (e->button() == Qt::MiddleButton && alive(rec_) && !rec_->parent && !rec_->menu)
            show_system_menu(rec_, e->globalPosition().toPoint());
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override { mousePressEvent(e); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) mouse(e, WM_LBUTTONUP);
        if (e->button() == Qt::RightButton) mouse(e, WM_RBUTTONUP);
    }
    void mouseMoveEvent(QMouseEvent* e) override { mouse(e, WM_MOUSEMOVE); }
    void leaveEvent(QEvent*) override {
        InHandler h;
        if (alive(rec_) && platform_state().capture == nullptr) SendMessage(rec_, WM_MOUSELEAVE, 0, 0);
    }

  private:
    void mouse(QMouseEvent* e, UINT message) {
        InHandler h;
        if (!alive(rec_)) return;
        WPARAM keys = 0;
        if (e->buttons() & Qt::LeftButton) keys |= MK_LBUTTON;
        if (e->buttons() & Qt::RightButton) keys |= MK_RBUTTON;
        HWND target = rec_;
        QPoint pos = e->position().toPoint() - inset();
        HWND cap = platform_state().capture;
        if (alive(cap) && cap != rec_ && cap->native) {
            auto* cw = static_cast<SurfaceWidget*>(cap->native);
            pos = cw->mapFromGlobal(e->globalPosition().toPoint()) - cw->inset();
            target = cap;
        }
        deliver_mouse(target, message, pos.x(), pos.y(), keys, true);
    }

    void sync_bar(QScrollBar*& bar, Qt::Orientation o, int which, bool shown, const QRect& at) {
        if (!shown) {
            if (bar) bar->hide();
            return;
        }
        if (!bar) {
            bar = new QScrollBar(o, this);
            QScrollBar* b = bar;
            QObject::connect(b, &QScrollBar::actionTriggered, b, [this, b, which](int action) {
                InHandler h;
                if (!alive(rec_)) return;
                WORD code = SB_ENDSCROLL;
                switch (action) {
                    case QAbstractSlider::SliderSingleStepAdd:
                        code = SB_LINEDOWN;
                        break;
                    case QAbstractSlider::SliderSingleStepSub:
                        code = SB_LINEUP;
                        break;
                    case QAbstractSlider::SliderPageStepAdd:
                        code = SB_PAGEDOWN;
                        break;
                    case QAbstractSlider::SliderPageStepSub:
                        code = SB_PAGEUP;
                        break;
                    case QAbstractSlider::SliderToMinimum:
                        code = SB_TOP;
                        break;
                    case QAbstractSlider::SliderToMaximum:
                        code = SB_BOTTOM;
                        break;
                    case QAbstractSlider::SliderMove:
                        code = SB_THUMBTRACK;
                        break;
                    default:
                        return;
                }
                HWND w = rec_;
                SendMessage(w, which == SB_HORZ ? WM_HSCROLL : WM_VSCROLL, code, b->sliderPosition());
                // The window decided where it went.
                if (alive(w)) b->setSliderPosition(w->scroll[which].nPos);
            });
        }
        const SCROLLINFO& info = rec_->scroll[which];
        QSignalBlocker quiet(bar);
        bar->setRange(info.nMin, std::max(info.nMin, info.nMax - static_cast<int>(info.nPage) + 1));
        bar->setPageStep(std::max(1, static_cast<int>(info.nPage)));
        bar->setSingleStep(24);
        bar->setValue(info.nPos);
        bar->setGeometry(at);
        bar->show();
    }

    HWND rec_;
    QScrollBar* hbar_ = nullptr;
    QScrollBar* vbar_ = nullptr;
};

// The top-level frame of a window: the surface itself, or a main window
// holding the menu bar and the surface.
struct Native {
    QWidget* top = nullptr;  // what is shown, moved and titled
    SurfaceWidget* surface = nullptr;
    QMenuBar* bar = nullptr;
    std::map<UINT, QAction*> actions;
    bool shown_once = false;
};
std::map<HWND, Native> natives;

// Local files a drag carries, by path.
std::vector<std::string> dragged_files(const QMimeData* data) {
    std::vector<std::string> files;
    if (data == nullptr || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
    return files;
}

// Whether `rec` or a window owning it accepts dropped files.
bool takes_drops(HWND rec) {
    for (HWND w = rec; alive(w); w = w->owner != nullptr ? w->owner : w->parent)
        if (w->accepts_files) return true;
    return false;
}

void drag_enter(HWND rec, QDragEnterEvent* e) {
    if (takes_drops(rec) && rec->enabled && !dragged_files(e->mimeData()).empty()) e->acceptProposedAction();
}

// The drop is handled from the message loop, after Qt's drop event: the
// command it starts may run dialogs.
void drop(HWND rec, QDropEvent* e) {
    std::vector<std::string> files = dragged_files(e->mimeData());
    if (!alive(rec) || !rec->enabled || files.empty()) return;
    if (deliver_drop(rec, files, true)) e->acceptProposedAction();
}

class MainFrame : public QMainWindow {
  public:
    explicit MainFrame(HWND rec, QWidget* parent) : QMainWindow(parent, Qt::Window), rec_(rec) {
        setAcceptDrops(true);
    }
    void forget() { rec_ = nullptr; }

  protected:
    void closeEvent(QCloseEvent* e) override;
    void moveEvent(QMoveEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override { drag_enter(rec_, e); }
    void dropEvent(QDropEvent* e) override { drop(rec_, e); }

  private:
    HWND rec_;
};

class TopFrame : public SurfaceWidget {
  public:
    TopFrame(HWND rec, QWidget* parent) : SurfaceWidget(rec, parent, Qt::Window) { setAcceptDrops(true); }

  protected:
    void closeEvent(QCloseEvent* e) override;
    void moveEvent(QMoveEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override { drag_enter(rec(), e); }
    void dropEvent(QDropEvent* e) override { drop(rec(), e); }
};

bool window_key(HWND rec, QKeyEvent* e);

void user_close(HWND rec) {
    InHandler h;
    if (!alive(rec) || !rec->enabled) return;
    PlatformState& s = platform_state();
    if (s.observer.user_closed) s.observer.user_closed(rec);
    SendMessage(rec, WM_CLOSE, 0, 0);
}

void track_move(HWND rec, QWidget* top) {
    if (!alive(rec)) return;
    // A window without a menu bar keeps the frame the layer assumes around
    // its client area (it was placed by its client area, see
    // on_window_changed), whatever the window manager's frame is.
    QPoint g = top->frameGeometry().topLeft();
    if (rec->menu == nullptr) {
        int l, t, r, b;
        frame_insets(rec->style, &l, &t, &r, &b);
        g = top->mapToGlobal(QPoint(0, 0)) - QPoint(l, t);
    }
    int w = rec->frame.right - rec->frame.left, hgt = rec->frame.bottom - rec->frame.top;
    if (g.x() == rec->frame.left && g.y() == rec->frame.top) return;
    rec->frame = RECT{g.x(), g.y(), g.x() + w, g.y() + hgt};
    InHandler h;
    POINT o{0, 0};
    ClientToScreen(rec, &o);
    SendMessage(rec, WM_MOVE, 0, MAKELPARAM(o.x, o.y));
}

void MainFrame::closeEvent(QCloseEvent* e) {
    e->ignore();
    user_close(rec_);
}
void MainFrame::moveEvent(QMoveEvent*) {
    track_move(rec_, this);
}
void MainFrame::keyPressEvent(QKeyEvent* e) {
    if (!window_key(rec_, e)) QMainWindow::keyPressEvent(e);
}
void TopFrame::keyPressEvent(QKeyEvent* e) {
    if (window_key(rec(), e)) return;
    HWND w = rec();
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const bool menu_key = e->key() == Qt::Key_Menu ||
                          (e->key() == Qt::Key_Space && mods == Qt::AltModifier) ||
                          (e->key() == Qt::Key_F10 && mods == Qt::ShiftModifier);
    if (menu_key && alive(w)) {
        show_system_menu(w, mapToGlobal(QPoint(0, 0)));
        return;
    }
    if (const WPARAM vk = virtual_key(e); vk != 0 && alive(w) && w->enabled) {
        InHandler h;
        SendMessage(w, WM_KEYDOWN, vk, static_cast<LPARAM>(modifier_flags(e->modifiers())));
        return;
    }
    SurfaceWidget::keyPressEvent(e);
}

// The window's system menu, as the core keeps it, at `global`; a choice
// goes to the window as WM_SYSCOMMAND. Moving, sizing and switching are the
// window manager's: its own menu and frame offer them, so they are left out.
void show_system_menu(HWND rec, const QPoint& global) {
    InHandler h;
    if (!alive(rec) || !rec->enabled) return;
    SendMessage(rec, WM_INITMENU, 0, 0);
    HMENU sys = alive(rec) ? GetSystemMenu(rec, FALSE) : nullptr;
    if (!sys) return;
    QMenu menu;
    bool separate = false;
    for (const MenuItem& it : sys->top) {
        const UINT id = it.id;
        if (it.separator) {
            separate = !menu.isEmpty();
            continue;
        }
        if (id == SC_RESTORE || id == SC_MOVE || id == SC_SIZE || id == SC_MINIMIZE || id == SC_MAXIMIZE ||
            id == SC_NEXTWINDOW)
            continue;
        if (separate) menu.addSeparator();
        separate = false;
        QAction* a = menu.addAction(QString::fromStdString(it.text));
        a->setData(static_cast<uint>(it.id));
        a->setEnabled((it.state & (MF_GRAYED | MF_DISABLED)) == 0);
    }
    QAction* chosen = menu.exec(global);
    if (chosen && alive(rec)) SendMessage(rec, WM_SYSCOMMAND, chosen->data().toUInt(), 0);
}
void TopFrame::closeEvent(QCloseEvent* e) {
    e->ignore();
    user_close(rec());
}
void TopFrame::moveEvent(QMoveEvent*) {
    track_move(rec(), this);
}

// ---- Menus -----------------------------------------------------------------

// An item's text, with its first shortcut in the menu's shortcut column
// (the layer matches the keys itself: window_key).
QString action_text(const MenuItem& it) {
    QString text = QString::fromStdString(it.text);
    if (!it.shortcuts.empty()) text += QLatin1Char('\t') + QString::fromStdString(it.shortcuts.front());
    return text;
}

void add_items(HWND rec, Native& n, QMenu* menu, const std::vector<MenuItem>& items) {
    for (const MenuItem& it : items) {
        if (it.separator) {
            menu->addSeparator();
        } else if (!it.items.empty()) {
            add_items(rec, n, menu->addMenu(QString::fromStdString(it.text)), it.items);
        } else {
            QAction* a = menu->addAction(action_text(it));
            UINT id = it.id;
            n.actions[id] = a;
            QObject::connect(a, &QAction::triggered, a, [rec, id] {
                InHandler h;
                if (!alive(rec) || !rec->enabled) return;
                MenuItem* item = find_menu_item(rec->menu, id);
                if (!item || (item->state & (MF_GRAYED | MF_DISABLED))) return;
                PlatformState& s = platform_state();
                if (s.observer.menu_command) s.observer.menu_command(rec, id);
                PostMessage(rec, WM_COMMAND, id, 0);
            });
        }
    }
}

void sync_menu(HWND rec) {
    auto it = natives.find(rec);
    if (it == natives.end()) return;
    Native& n = it->second;
    if (n.bar) n.bar->setEnabled(rec->enabled);
    for (auto& [id, a] : n.actions) {
        MenuItem* item = find_menu_item(rec->menu, id);
        if (!item) continue;
        bool checked = (item->state & MF_CHECKED) != 0;
        if (checked && !a->isCheckable()) a->setCheckable(true);
        a->setChecked(checked);
        a->setEnabled((item->state & (MF_GRAYED | MF_DISABLED)) == 0);
        const QString text = action_text(*item);
        if (a->text() != text) a->setText(text);
    }
    // A window whose system menu grays Size and Maximize keeps its size.
    if (rec->sysmenu && !rec->parent) {
        MenuItem* size = find_menu_item(rec->sysmenu, SC_SIZE);
        MenuItem* max = find_menu_item(rec->sysmenu, SC_MAXIMIZE);
        bool fixed = size && max && (size->state & MF_GRAYED) && (max->state & MF_GRAYED);
        if (fixed && n.surface) n.surface->setFixedSize(outer_size(rec));
    }
}

// ---- Windows ---------------------------------------------------------------

QWidget* widget_of(HWND w) {
    auto it = natives.find(w);
    return it == natives.end() ? nullptr : it->second.top;
}

void create_dialog(HWND d);

// The window whose menu bar serves `rec`: itself, or the window owning it.
HWND menu_window(HWND rec) {
    for (HWND w = rec; alive(w); w = w->owner) {
        auto it = natives.find(w);
        if (it != natives.end() && it->second.bar) return w;
    }
    return nullptr;
}

// The access letter of a menu text ("&File": f), or 0.
QChar access_letter(const QString& text) {
    const int at = text.indexOf('&');
    return at >= 0 && at + 1 < text.size() ? text[at + 1].toLower() : QChar();
}

// The program's windows the user moves between with Ctrl+Tab: the main
// window and the buffer windows that are shown, in the order they were made.
std::vector<HWND> switchable_windows() {
    std::vector<HWND> out;
    for (HWND w : platform_state().windows) {
        if (w->is_dialog || w->is_control || w->parent) continue;
        auto it = natives.find(w);
        if (it != natives.end() && it->second.top && it->second.top->isVisible()) out.push_back(w);
    }
    return out;
}

void bring_forward(HWND w) {
    QWidget* top = widget_of(w);
    if (!top) return;
    top->raise();
    top->activateWindow();
    platform_state().active = w;
}

// Keys every window of the program takes: Alt+letter and F10 open the main
// window's menus wherever the focus is, Ctrl+Tab and Ctrl+Shift+Tab move to
// the next or previous window, and the shortcuts of the main window's menu
// items (Ctrl+Z) choose them. False for any other key.
bool window_key(HWND rec, QKeyEvent* e) {
    if (!alive(rec)) return false;
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if ((mods & Qt::ControlModifier) && e->key() != Qt::Key_Control && e->key() != Qt::Key_Shift &&
        e->key() != Qt::Key_Alt) {
        // Shift+letter arrives as the letter; Backtab is Shift+Tab.
        const QKeyCombination keys(mods, static_cast<Qt::Key>(e->key()));
        const QString text = QKeySequence(keys).toString(QKeySequence::PortableText);
        InHandler h;
        if (menu_shortcut(rec, text.toStdString())) return true;
    }
    if ((e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) && (mods & Qt::ControlModifier)) {
        const std::vector<HWND> ws = switchable_windows();
        auto at = std::find(ws.begin(), ws.end(), rec);
        if (ws.size() < 2 || at == ws.end()) return true;
        const bool back = e->key() == Qt::Key_Backtab || (mods & Qt::ShiftModifier);
        const size_t i = static_cast<size_t>(at - ws.begin());
        bring_forward(ws[(i + (back ? ws.size() - 1 : 1)) % ws.size()]);
        return true;
    }
    const bool f10 = e->key() == Qt::Key_F10 && mods == Qt::NoModifier;
    const bool alt = mods == Qt::AltModifier && e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z;
    if (!f10 && !alt) return false;
    HWND main = menu_window(rec);
    if (!main || main == rec || !main->enabled) return false;  // the main window's own bar handles it
    QMenuBar* bar = natives[main].bar;
    const QChar letter = QChar(static_cast<char16_t>('a' + (e->key() - Qt::Key_A)));
    for (QAction* a : bar->actions()) {
        if (!a->menu() || !a->isEnabled()) continue;
        if (f10 || access_letter(a->text()) == letter) {
            bring_forward(main);
            bar->setActiveAction(a);
            return true;
        }
    }
    return false;
}

void make_window(HWND rec, Native& n);

// An owned window with no minimise box (the buffer and float windows, the
// dialogs and message boxes). A window manager that groups owned windows
// with their owner (openbox)
// minimises the whole program with any of them, and offers the box whatever
// the window's hints say, except to a tool bar: so on X11 the window is
// marked a tool bar beside its dialog type, which such window managers
// decorate with a title and a close box only.
void offer_no_minimise(QWidget* top) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    top->winId();
    QWindow* w = top->windowHandle();
    if (!w) return;
    constexpr int kToolbarType = 1 << 3;  // the X11 platform's window type "tool bar"
    w->setProperty("_q_xcb_wm_window_type", kToolbarType);
    // The platform reads the type when it makes the native window.
    w->destroy();
    w->create();
}

// A window the memory cannot hold throws std::bad_alloc to the core, which
// then refuses the window; nothing of it is left behind here.
void on_window_created(HWND rec) {
    if (rec->is_dialog) {
        create_dialog(rec);
        return;
    }
    if (rec->is_control) return;
    Native n;
    try {
        make_window(rec, n);
    } catch (const std::bad_alloc&) {
        natives.erase(rec);
        rec->native = nullptr;
        delete n.top;
        throw;
    }
}

void make_window(HWND rec, Native& n) {
    if (rec->parent) {
        auto* pw = static_cast<SurfaceWidget*>(rec->parent->native);
        n.surface = new SurfaceWidget(rec, pw, Qt::Widget);
        n.top = n.surface;
        n.surface->setGeometry(rec->frame.left, rec->frame.top, rec->frame.right - rec->frame.left,
                               rec->frame.bottom - rec->frame.top);
    } else {
        QWidget* owner = rec->owner ? widget_of(rec->owner) : nullptr;
        if (rec->menu) {
            auto* main = new MainFrame(rec, owner);
            n.surface = new SurfaceWidget(rec, main, Qt::Widget);
            main->setCentralWidget(n.surface);
            n.bar = main->menuBar();
            for (const MenuItem& top : rec->menu->top) {
                if (top.items.empty()) continue;
                QMenu* m = n.bar->addMenu(QString::fromStdString(top.text));
                add_items(rec, n, m, top.items);
                QObject::connect(m, &QMenu::aboutToShow, m, [rec] {
                    InHandler h;
                    if (!alive(rec)) return;
                    SendMessage(rec, WM_INITMENU, 0, 0);
                    sync_menu(rec);
                });
            }
            n.top = main;
        } else {
            n.surface = new TopFrame(rec, owner);
            n.top = n.surface;
            // An owned window stays above its owner, as a dialog does, when the
            // owner is activated (after every command); and it shows only what
            // its style asks for: a window without a sizing frame or maximize
            // box (the buffer windows) has a title and a close button.
            Qt::WindowFlags flags = (owner ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint |
                                    Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                    Qt::WindowCloseButtonHint;
            if (rec->style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
            if (rec->style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
            n.top->setWindowFlags(flags);
            if (owner && !(rec->style & WS_MINIMIZEBOX)) offer_no_minimise(n.top);
        }
        n.surface->resize(outer_size(rec));
        if (n.top != n.surface)
            n.top->resize(std::max(1, rec->cw), std::max(1, rec->ch) + n.bar->sizeHint().height());
        // Windows without a sizing frame keep the size they were made with.
        if (!(rec->style & WS_THICKFRAME) && !(rec->style & WS_MAXIMIZE))
            n.surface->setFixedSize(outer_size(rec));
        n.surface->sync_scroll_bars();
    }
    n.top->setWindowTitle(QString::fromStdString(rec->title));
    rec->native = n.surface;
    natives[rec] = n;
    sync_menu(rec);
}

void on_window_destroyed(HWND rec) {
    if (rec->is_control) {
        rec->native = nullptr;
        return;
    }
    auto it = natives.find(rec);
    if (it == natives.end()) return;
    Native n = it->second;
    natives.erase(it);
    rec->native = nullptr;
    if (n.surface) n.surface->forget();
    if (auto* m = dynamic_cast<MainFrame*>(n.top)) m->forget();
    // The core destroys owned windows and children first, so every widget
    // under this one is buried already.
    bury(n.top);
}

void on_window_changed(HWND rec) {
    if (rec->is_control) return;
    auto it = natives.find(rec);
    if (it == natives.end()) return;
    Native& n = it->second;
    QWidget* top = n.top;
    QString title = QString::fromStdString(rec->title);
    if (top->windowTitle() != title) top->setWindowTitle(title);
    if (n.bar) n.bar->setEnabled(rec->enabled);
    if (rec->is_dialog || !n.surface) return;  // a dialog lays itself out
    if (rec->parent) {
        top->setGeometry(rec->frame.left, rec->frame.top, rec->frame.right - rec->frame.left,
                         rec->frame.bottom - rec->frame.top);
    } else if (!rec->maximized && n.surface->size() != outer_size(rec) && rec->cw > 0 && rec->ch > 0) {
        if (n.surface->minimumSize() == n.surface->maximumSize())
            n.surface->setFixedSize(outer_size(rec));
        else
            n.surface->resize(outer_size(rec));
    }
    n.surface->sync_scroll_bars();
    // A top-level window without a menu bar is placed by its client area,
    // which the window manager then frames: the frame the layer assumed
    // (its insets) around the client area lands where the caller put it.
    if (!rec->parent && !n.bar && (rec->reposition || (rec->visible && !n.shown_once))) {
        int l, t, r, b;
        frame_insets(rec->style, &l, &t, &r, &b);
        top->setGeometry(QRect(QPoint(rec->frame.left + l, rec->frame.top + t), outer_size(rec)));
    }
    rec->reposition = false;
    if (rec->visible && !top->isVisible()) {
        if (!rec->parent && !n.shown_once && n.bar) top->move(rec->frame.left, rec->frame.top);
        n.shown_once = true;
        if (rec->maximized && !rec->parent)
            top->showMaximized();
        else
            top->show();
    } else if (!rec->visible && top->isVisible()) {
        top->hide();
    } else if (rec->maximized && !rec->parent && !top->isMaximized()) {
        top->showMaximized();
    }
    if (platform_state().active == rec && top->isVisible() && !rec->parent) {
        top->raise();
        top->activateWindow();
    }
}

void dialog_drawn(HWND d);

void on_surface_changed(HWND rec) {
    if (!rec->native) return;
    if (rec->is_dialog)
        dialog_drawn(rec);
    else
        static_cast<QWidget*>(rec->native)->update();
}

void on_cursor_changed(HWND) {
    static bool waiting = false;
    bool want = platform_state().cursor == IDC_WAIT;
    if (want && !waiting) QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!want && waiting) QApplication::restoreOverrideCursor();
    waiting = want;
}

// Handles events until every shown top-level window is exposed and has kept
// its place for a few polls (the window manager moves a maximized window
// after mapping it), or two seconds have passed.
void settle_windows() {
    QElapsedTimer clock;
    clock.start();
    std::map<QWidget*, QPoint> last;
    int steady = 0;
    while (clock.elapsed() < 2000 && steady < 3) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 30);
        bool ready = true;
        std::map<QWidget*, QPoint> now;
        for (const auto& [rec, n] : natives) {
            if (!n.top || !n.top->isVisible()) continue;
            if (!n.top->windowHandle() || !n.top->windowHandle()->isExposed()) ready = false;
            now[n.top] = n.top->mapToGlobal(QPoint(0, 0));
        }
        steady = ready && now == last ? steady + 1 : 0;
        last = std::move(now);
        QThread::msleep(10);
    }
}

void wait_events() {
    flush_graveyard();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
}

void on_draw_text(HWND rec, int x, int y, const std::string& text) {
    if (rec->cw <= 0 || rec->ch <= 0) return;
    QImage img(reinterpret_cast<uchar*>(rec->surface.data()), rec->cw, rec->ch, rec->cw * 4,
               QImage::Format_RGB32);
    QPainter p(&img);
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(13);
    p.setFont(f);
    QFontMetrics fm(f);
    QString s = QString::fromStdString(text);
    QRect r(x, y, fm.horizontalAdvance(s), fm.height());
    p.fillRect(r, Qt::white);
    p.setPen(Qt::black);
    p.drawText(x, y + fm.ascent(), s);
    p.end();
    for (uint32_t& px : rec->surface) px &= 0xFFFFFFu;
}

int on_system_metric(int index) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return -1;
    switch (index) {
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
            return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        case SM_CXSCREEN:
            return screen->geometry().width();
        case SM_CYSCREEN:
            return screen->geometry().height();
        default:
            return -1;
    }
}

// ---- Dialogs ---------------------------------------------------------------

void user_step(const script::Step& st) {
    PlatformState& s = platform_state();
    if (s.observer.dialog_step) s.observer.dialog_step(st);
}

// Texts the user typed since the last report, reported as Type steps before
// the button press that reads them.
void report_typed(HWND d) {
    for (HWND c : d->controls) {
        if (!alive(c) || c->kind != ControlKind::Edit || !c->native) continue;
        auto* e = static_cast<QLineEdit*>(c->native);
        if (!e->property("typed").toBool()) continue;
        e->setProperty("typed", false);
        script::Step st;
        st.kind = script::Step::Kind::Type;
        st.id = c->ctl_id;
        st.text = c->title;
        user_step(st);
    }
}

// Reports what the user did to control `id` of dialog `d` as a step, then
// tells the dialog procedure with the control's notification `code`.
void user_control_step(HWND d, script::Step::Kind kind, int id, int index, WORD code) {
    script::Step st;
    st.kind = kind;
    st.id = id;
    st.index = index;
    user_step(st);
    SendMessage(d, WM_COMMAND, MAKEWPARAM(id, code), 0);
}

class DialogFrame : public QDialog {
  public:
    // A modal dialog frame: a title and a close button, nothing to maximize.
    DialogFrame(HWND rec, QWidget* parent)
        : QDialog(parent,
                  Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
          rec_(rec) {}
    void forget() { rec_ = nullptr; }
    void press(int id) {
        InHandler h;
        if (!alive(rec_) || rec_->ended) return;
        report_typed(rec_);
        user_control_step(rec_, script::Step::Kind::Press, id, -1, BN_CLICKED);
    }
    // Escape and the close box cancel; a dialog with nothing to cancel (a
    // result display with only its OK button) is closed by them with OK.
    void reject() override { press(has_cancel() ? IDCANCEL : IDOK); }
    void accept() override { press(IDOK); }

    // The procedure drew on the dialog's client area (the signal plot).
    void drawn() {
        drawn_ = true;
        update();
    }

  protected:
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        reject();
    }
    void paintEvent(QPaintEvent* e) override {
        if (!drawn_ || !alive(rec_) || rec_->cw <= 0 || rec_->ch <= 0) {
            QDialog::paintEvent(e);
            return;
        }
        QPainter p(this);
        QImage img(reinterpret_cast<const uchar*>(rec_->surface.data()), rec_->cw, rec_->ch, rec_->cw * 4,
                   QImage::Format_RGB32);
        p.drawImage(0, 0, img);
    }

  private:
    bool has_cancel() const {
        if (!alive(rec_)) return true;
        for (HWND c : rec_->controls)
            if (alive(c) && c->ctl_id == IDCANCEL) return true;
        return false;
    }

    HWND rec_;
    bool drawn_ = false;
};

// An edit field whose whole text the layer can select for the user: the
// selection holds until the user types, clicks or leaves the field (the
// line edit's own deferred updates would otherwise drop it).
class FieldEdit : public QLineEdit {
  public:
    FieldEdit(const QString& initial, QWidget* parent) : QLineEdit(initial, parent) {
        QObject::connect(this, &QLineEdit::selectionChanged, this, [this] {
            if (pending_ && !hasSelectedText() && !text().isEmpty()) selectAll();
        });
    }
    void select_whole() {
        pending_ = true;
        selectAll();
    }

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        pending_ = false;
        QLineEdit::keyPressEvent(e);
    }
    void mousePressEvent(QMouseEvent* e) override {
        pending_ = false;
        QLineEdit::mousePressEvent(e);
    }
    void focusOutEvent(QFocusEvent* e) override {
        if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
            pending_ = false;
        QLineEdit::focusOutEvent(e);
    }

  private:
    bool pending_ = false;
};

// A list box that selects nothing when the focus enters it (Tab): only a
// click, the arrow keys or a double click choose an entry.
class ListBox : public QListWidget {
  public:
    explicit ListBox(QWidget* parent) : QListWidget(parent) {}

  protected:
    void focusInEvent(QFocusEvent* e) override {
        const bool none = currentRow() < 0;
        {
            QSignalBlocker quiet(this);
            QListWidget::focusInEvent(e);
            if (none && currentRow() >= 0) {
                setCurrentRow(-1);
                clearSelection();
            }
        }
        viewport()->update();
    }
};

void dialog_drawn(HWND d) {
    if (auto* f = dynamic_cast<DialogFrame*>(static_cast<QWidget*>(d->native))) f->drawn();
}

QPixmap icon_pixmap(const std::string& name) {
    const ResourceTable* t = platform_state().resources;
    if (!t) return QPixmap();
    for (const ResourceTable::Icon& ic : t->icons) {
        if (QString::fromStdString(ic.name).compare(QString::fromStdString(name), Qt::CaseInsensitive) != 0)
            continue;
        if (ic.size <= 0 || ic.pixels.size() < static_cast<size_t>(ic.size) * ic.size) return QPixmap();
        QImage img(ic.size, ic.size, QImage::Format_RGB32);
        for (int y = 0; y < ic.size; ++y)
            for (int x = 0; x < ic.size; ++x)
                img.setPixel(x, y, 0xFF000000u | ic.pixels[static_cast<size_t>(y) * ic.size + x]);
        return QPixmap::fromImage(img.scaled(ic.size * 2, ic.size * 2));
    }
    return QPixmap();
}

void sync_control(HWND c) {
    if (!alive(c) || !c->native) return;
    QSignalBlocker block(static_cast<QObject*>(c->native));
    switch (c->kind) {
        case ControlKind::Static:
            static_cast<QLabel*>(c->native)->setText(QString::fromStdString(c->title));
            break;
        case ControlKind::Edit: {
            auto* e = static_cast<FieldEdit*>(c->native);
            QString t = QString::fromStdString(c->title);
            if (e->text() != t) e->setText(t);
            if (c->limit > 0) e->setMaxLength(c->limit);
            if (platform_state().focus == c) {
                e->setFocus();
                e->select_whole();
            }
            break;
        }
        case ControlKind::ListBox: {
            auto* l = static_cast<QListWidget*>(c->native);
            bool same = l->count() == static_cast<int>(c->items.size());
            for (int i = 0; same && i < l->count(); ++i)
                same = l->item(i)->text() == QString::fromStdString(c->items[static_cast<size_t>(i)]);
            if (!same) {
                l->clear();
                for (const std::string& s : c->items) l->addItem(QString::fromStdString(s));
            }
            l->setCurrentRow(c->cursel);
            break;
        }
        case ControlKind::CheckBox:
            static_cast<QCheckBox*>(c->native)->setChecked(c->check != 0);
            break;
        case ControlKind::Button:
        case ControlKind::DefButton:
            static_cast<QPushButton*>(c->native)->setText(QString::fromStdString(c->title));
            break;
        case ControlKind::Icon:
            break;
    }
}

void fill_dialog(HWND d, DialogFrame* dlg);

// As for windows, a dialog the memory cannot hold leaves nothing behind.
void create_dialog(HWND d) {
    QWidget* owner = d->owner ? widget_of(d->owner) : nullptr;
    auto* dlg = new DialogFrame(d, owner);
    try {
        fill_dialog(d, dlg);
    } catch (const std::bad_alloc&) {
        for (HWND c : d->controls) c->native = nullptr;
        natives.erase(d);
        d->native = nullptr;
        delete dlg;
        throw;
    }
}

// A dialog shows its template: the client area of the template's size, each
// control at its rectangle, in template order for Tab.
void fill_dialog(HWND d, DialogFrame* dlg) {
    dlg->setWindowTitle(QString::fromStdString(d->title));
    dlg->setFixedSize(std::max(1, d->cw), std::max(1, d->ch));
    offer_no_minimise(dlg);
    QWidget* previous_focusable = nullptr;
    for (size_t i = 0; i < d->controls.size(); ++i) {
        HWND c = d->controls[i];
        QString text = QString::fromStdString(c->title);
        QWidget* w = nullptr;
        switch (c->kind) {
            case ControlKind::Static: {
                auto* l = new QLabel(text, dlg);
                l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                // A label names the field after it: its access letter goes there.
                if (i + 1 < d->controls.size() && d->controls[i + 1]->kind == ControlKind::Edit)
                    l->setProperty("buddy_next", true);
                w = l;
                break;
            }
            case ControlKind::Edit: {
                auto* e = new FieldEdit(text, dlg);
                QObject::connect(e, &QLineEdit::textEdited, e, [c, e](const QString& t) {
                    if (!alive(c)) return;
                    c->title = t.toStdString();
                    e->setProperty("typed", true);
                });
                if (i > 0) {
                    auto* label = qobject_cast<QLabel*>(static_cast<QWidget*>(d->controls[i - 1]->native));
                    if (label && label->property("buddy_next").toBool()) label->setBuddy(e);
                }
                w = e;
                break;
            }
            case ControlKind::ListBox: {
                auto* l = new ListBox(dlg);
                int id = c->ctl_id;
                QObject::connect(l, &QListWidget::currentRowChanged, l, [d, c, id](int row) {
                    InHandler h;
                    if (!alive(c) || row < 0) return;
                    c->cursel = row;
                    user_control_step(d, script::Step::Kind::Select, id, row, LBN_SELCHANGE);
                });
                QObject::connect(l, &QListWidget::itemDoubleClicked, l, [d, c, id, l](QListWidgetItem* item) {
                    InHandler h;
                    if (!alive(c) || !alive(d) || d->ended) return;
                    c->cursel = l->row(item);
                    user_control_step(d, script::Step::Kind::DoubleClick, id, c->cursel, LBN_DBLCLK);
                });
                w = l;
                break;
            }
            case ControlKind::CheckBox: {
                auto* b = new QCheckBox(text, dlg);
                int id = c->ctl_id;
                QObject::connect(b, &QCheckBox::toggled, b, [d, c, id](bool on) {
                    InHandler h;
                    if (!alive(c)) return;
                    c->check = on ? 1 : 0;
                    user_control_step(d, script::Step::Kind::Check, id, c->check, BN_CLICKED);
                });
                w = b;
                break;
            }
            case ControlKind::Icon: {
                auto* l = new QLabel(dlg);
                l->setPixmap(icon_pixmap(c->title));
                w = l;
                break;
            }
            case ControlKind::Button:
            case ControlKind::DefButton: {
                // Enter presses the focused button, else the default one.
                auto* b = new QPushButton(text, dlg);
                b->setAutoDefault(true);
                if (c->kind == ControlKind::DefButton) b->setDefault(true);
                int id = c->ctl_id;
                QObject::connect(b, &QPushButton::clicked, dlg, [dlg, id] { dlg->press(id); });
                w = b;
                break;
            }
        }
        w->setGeometry(c->frame.left, c->frame.top, c->frame.right - c->frame.left,
                       c->frame.bottom - c->frame.top);
        w->setEnabled(c->enabled);
        c->native = w;
        if (w->focusPolicy() & Qt::TabFocus) {
            if (previous_focusable) QWidget::setTabOrder(previous_focusable, w);
            previous_focusable = w;
        }
    }
    Native n;
    n.top = dlg;
    natives[d] = n;
    d->native = dlg;
    dlg->show();
    dlg->raise();
    dlg->activateWindow();
}

void on_dialog_destroyed_hook(HWND d) {
    auto it = natives.find(d);
    if (it == natives.end()) return;
    if (auto* f = dynamic_cast<DialogFrame*>(it->second.top)) f->forget();
}

void run_dialog(HWND d) {
    while (alive(d) && !d->ended) {
        dispatch_pending();
        if (!alive(d) || d->ended) break;
        wait_events();
    }
}

int message_box(HWND owner, const std::string& text, const std::string& title, UINT type) {
    QWidget* parent = owner ? widget_of(owner) : nullptr;
    QMessageBox box(parent);
    box.setWindowTitle(QString::fromStdString(title));
    box.setText(QString::fromStdString(text));
    switch (type & 0x00F0) {
        case MB_ICONHAND:
            box.setIcon(QMessageBox::Critical);
            break;
        case MB_ICONQUESTION:
            box.setIcon(QMessageBox::Question);
            break;
        case MB_ICONEXCLAMATION:
            box.setIcon(QMessageBox::Warning);
            break;
        case MB_ICONINFORMATION:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            break;
    }
    // The buttons in order; MB_DEFBUTTON2 or 3 names the one Enter presses.
    const int second = (type & MB_DEFBUTTON3) ? 2 : (type & MB_DEFBUTTON2) ? 1 : 0;
    if ((type & 0x000F) == MB_YESNO) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        box.setDefaultButton(second == 1 ? QMessageBox::No : QMessageBox::Yes);
    } else if ((type & 0x000F) == MB_YESNOCANCEL) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        const QMessageBox::StandardButton order[3] = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
        box.setDefaultButton(order[second]);
    } else if ((type & 0x000F) == MB_OKCANCEL) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        box.setDefaultButton(second == 1 ? QMessageBox::Cancel : QMessageBox::Ok);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
    }
    // A title and a close box, nothing to minimise or maximise; and wide
    // enough for the whole title, which the window manager cuts otherwise.
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const int title_w = QFontMetrics(QApplication::font()).horizontalAdvance(box.windowTitle()) + 120;
        grid->addItem(new QSpacerItem(title_w, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(),
                      0, 1, grid->columnCount());
    }
    offer_no_minimise(&box);
    InHandler h;
    switch (box.exec()) {
        case QMessageBox::Cancel:
            return IDCANCEL;
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        default:
            return IDOK;
    }
}

}  // namespace

void qt_backend_start(int argc, char** argv) {
    if (!QApplication::instance()) {
        if (argc > 0 && argv) {
            app_argc = argc;
            app_argv = argv;
        }
        app = new QApplication(app_argc, app_argv);
        own_app = true;
    }
    BackendHooks& h = platform_state().hooks;
    h.window_created = on_window_created;
    h.window_destroyed = [](HWND w) {
        if (w->is_dialog) on_dialog_destroyed_hook(w);
        on_window_destroyed(w);
    };
    h.window_changed = on_window_changed;
    h.surface_changed = on_surface_changed;
    h.menu_changed = sync_menu;
    h.cursor_changed = on_cursor_changed;
    h.wait_events = wait_events;
    h.poll_events = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
    h.settle = settle_windows;
    h.run_dialog = run_dialog;
    h.dialog_control_changed = sync_control;
    h.message_box = message_box;
    h.draw_text = on_draw_text;
    h.system_metric = on_system_metric;
    h.client_origin = [](HWND rec, POINT* out) {
        auto it = natives.find(rec);
        if (it == natives.end() || !it->second.surface || !it->second.top->isVisible()) return false;
        const QPoint g = it->second.surface->mapToGlobal(QPoint(0, 0));
        *out = POINT{g.x(), g.y()};
        return true;
    };
}

void qt_backend_stop() {
    platform_state().hooks = BackendHooks{};
    for (auto& [rec, n] : natives) bury(n.top);
    natives.clear();
    handler_depth = 0;
    flush_graveyard();
    if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    if (own_app) {
        delete app;
        app = nullptr;
        own_app = false;
    }
}
