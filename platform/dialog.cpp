// Modal dialogs from templates, their controls, directory lists and message
// boxes. A dialog is carried out either by the scripted answer queue (the
// steps a user would take) or, in the interactive program with nothing
// queued, by the user through the backend.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <new>

#include "platform/internal.h"

namespace {

// A handle counts only while it is in the live set, so a pointer to a destroyed window is looked
// up but not dereferenced. Code below tests again after sending messages, because a handler may
// have destroyed the window.
bool valid(HWND w) {
    return w && platform_state().live.count(w) != 0;
}

// Bytes are compared through tolower, so "paramdlg" equals "PARAMDLG". The length test comes first
// and keeps b[i] in range.
bool same_name(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Gives the first live control with this id in template order; where ids repeat, the later ones
// are not reached. Null for a dead dialog or an unknown id.
HWND control(HWND dialog, int id) {
    if (!valid(dialog)) return nullptr;
    for (HWND c : dialog->controls)
        if (valid(c) && c->ctl_id == id) return c;
    return nullptr;
}

// Tells the backend about a control. Callers store the new state first, so that the hook reads
// current values.
void control_changed(HWND c) {
    auto& h = platform_state().hooks.dialog_control_changed;
    if (h && valid(c)) h(c);
}

// d must be live, as it is dereferenced without a check.
std::string dialog_name(HWND d) {
    return d->tmpl ? d->tmpl->name : d->title;
}

// Ends a dialog the script could not carry out, the way Cancel would.
void cancel_dialog(HWND d) {
    if (!valid(d) || d->ended) return;
    // The procedure gets the command a Cancel button would send and may end the dialog with a
    // result of its own. If it does not, the lines below end the dialog with 0, so no dialog is
    // left open.
    SendMessage(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    if (valid(d) && !d->ended) {
        d->ended = true;
        d->result = 0;
    }
}

// An exact match anywhere wins over one that differs in case: with the items "A.raw" and "a.raw",
// the text "a.raw" gives 1, not 0. Returns -1 when neither pass finds the text.
int list_index_of(HWND c, const std::string& text) {
    for (size_t i = 0; i < c->items.size(); ++i)
        if (c->items[i] == text) return static_cast<int>(i);
    for (size_t i = 0; i < c->items.size(); ++i)
        if (same_name(c->items[i], text)) return static_cast<int>(i);
    return -1;
}

// A text of the script echoed in an error, cut after 200 characters.
std::string echo(const std::string& text) {
    constexpr size_t kEchoLimit = 200;
    return text.size() <= kEchoLimit ? text : text.substr(0, kEchoLimit) + "...";
}

// `lead` and the echoed text in quotes.
std::string quoted_after(const char* lead, const std::string& text) {
    std::string out = lead;
    out += '"';
    out += echo(text);
    out += '"';
    return out;
}

// Returns false so that run_step can report and fail in one statement.
bool fail_step(HWND d, const std::string& what) {
    report_script_error("dialog \"" + dialog_name(d) + "\": " + what);
    return false;
}

// Carries out one step on the open dialog; false when it cannot be done.
bool run_step(HWND d, const script::Step& st) {
    using K = script::Step::Kind;
    PlatformState& s = platform_state();
    // The observer hears of a step before it is tried, so it also sees the steps that fail.
    if (s.observer.dialog_step) s.observer.dialog_step(st);
    switch (st.kind) {
        case K::Type: {
            HWND c = control(d, st.id);
            if (!c) return fail_step(d, "no field " + std::to_string(st.id));
            std::string t = st.text;
            // A limit of 0 or less means no limit. With a limit of 3, "12345" is stored as "123".
            if (c->limit > 0 && static_cast<int>(t.size()) > c->limit)
                t.resize(static_cast<size_t>(c->limit));
            // Typing replaces the whole text and sends the procedure no command; it finds the new
            // text when it next reads the field.
            c->title = t;
            control_changed(c);
            return true;
        }
        case K::Select:
        case K::SelectText:
        case K::DoubleClick: {
            HWND c = control(d, st.id);
            if (!c || c->kind != ControlKind::ListBox)
                return fail_step(d, "no list box " + std::to_string(st.id));
            int index = st.index;
            // SelectText goes by the entry's text, and so does a DoubleClick with a negative
            // index. A text that is not found gives -1, which the range check below turns into a
            // failed step.
            if (st.kind == K::SelectText || (st.kind == K::DoubleClick && index < 0))
                index = list_index_of(c, st.text);
            if (index < 0 || index >= static_cast<int>(c->items.size()))
                return fail_step(
                    d, st.text.empty()
                           ? "list box " + std::to_string(st.id) + " has no entry " + std::to_string(st.index)
                           : quoted_after(("list box " + std::to_string(st.id) + " has no entry ").c_str(),
                                          st.text));
            // The selection is stored before LBN_SELCHANGE goes out, so a handler that asks for
            // LB_GETCURSEL or calls DlgDirSelect gets the new entry.
            c->cursel = index;
            control_changed(c);
            SendMessage(d, WM_COMMAND, MAKEWPARAM(st.id, LBN_SELCHANGE), 0);
            // The LBN_SELCHANGE handler may have ended or destroyed the dialog, so the double
            // click follows only while it is open.
            if (st.kind == K::DoubleClick && valid(d) && !d->ended)
                SendMessage(d, WM_COMMAND, MAKEWPARAM(st.id, LBN_DBLCLK), 0);
            return true;
        }
        case K::Press:
            // OK and Cancel can be pressed even if the template has no such button; another id
            // must belong to a control.
            if (st.id != IDOK && st.id != IDCANCEL && !control(d, st.id))
                return fail_step(d, "no button " + std::to_string(st.id));
            SendMessage(d, WM_COMMAND, MAKEWPARAM(st.id, BN_CLICKED), 0);
            return true;
        case K::Check: {
            HWND c = control(d, st.id);
            if (!c) return fail_step(d, "no check box " + std::to_string(st.id));
            // The box is set to the wanted state, not toggled, and before the click is sent, so
            // the procedure reads the new state.
            c->check = st.index > 0 ? 1 : 0;
            control_changed(c);
            SendMessage(d, WM_COMMAND, MAKEWPARAM(st.id, BN_CLICKED), 0);
            return true;
        }
        case K::Mouse: {
            HWND w = script::resolve_window(st.window);
            if (!w) return fail_step(d, quoted_after("no window ", st.window));
            deliver_mouse(w, st.message, st.x, st.y, 0, true);
            return true;
        }
        case K::Message:
            // The answer waits here for a MessageBox raised by a later step, so it has to come
            // before the step that raises the box.
            s.step_message_answers.push_back(st.index);
            return true;
        case K::Send: {
            HWND w = script::resolve_window(st.window);
            if (!w) return fail_step(d, quoted_after("no window ", st.window));
            SendMessage(w, st.message, st.wparam, st.lparam);
            return true;
        }
    }
    return true;
}

// Has to run before the dialog is destroyed, as it reads the final texts from the live controls.
// Labels with the id 0xFFFF are left out, as are check boxes, buttons and lists.
void record_dialog(HWND d) {
    script::ShownDialog rec;
    rec.template_name = dialog_name(d);
    rec.result = d->result;
    for (HWND c : d->controls)
        if (valid(c) && (c->kind == ControlKind::Edit || c->kind == ControlKind::Static) &&
            c->ctl_id != 0xFFFF)
            rec.fields.emplace_back(c->ctl_id, c->title);
    platform_state().dialogs.push_back(std::move(rec));
}

}  // namespace

// Dialog units to pixels, as a system font of 8 x 16 pixels gives them: a
// quarter of the character width across, an eighth of its height down.
int dlu_x(int v) {
    // 8 / 4 = 2 pixels a unit, so 100 units are 200 pixels.
    return v * 2;
}
// 16 / 8 = 2 pixels a unit, the same factor as across.
int dlu_y(int v) {
    return v * 2;
}

void report_script_error(const std::string& text) {
    PlatformState& s = platform_state();
    // The error is stored before the handler runs, so it is kept even if the handler throws.
    s.errors.push_back(text);
    if (s.error_handler) s.error_handler(text);
}

namespace {
// Runs the dialog made by DialogBox to its end; close_dialog takes it away.
template <typename Close>
int run_dialog_box(HWND d, const DialogResource* tmpl, Close& close_dialog);
}  // namespace

// Returns -1 when no dialog could be made, otherwise the result stored by EndDialog, or 0 if the
// dialog was cancelled from here or its window vanished. The call blocks until the dialog has
// ended. The resource table must stay in place meanwhile, because d->tmpl points into it.
int DialogBox(HINSTANCE, const char* template_name, HWND owner, DLGPROC proc) {
    PlatformState& s = platform_state();
    if (!template_name || !s.resources) return -1;
    const DialogResource* tmpl = find_dialog_resource(*s.resources, template_name);
    if (!tmpl) return -1;
    // A dead owner is treated as none, so that the code below may dereference it.
    if (owner && !valid(owner)) owner = nullptr;

    // The template gives the client area; the frame adds the caption and borders.
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    int l, t, r, b;
    frame_insets(style, &l, &t, &r, &b);
    // A size of 0 in the template gives a client area of 360 by 240 pixels. A width of 100 units
    // gives 200 pixels plus the left and right insets.
    int w = (tmpl->w ? dlu_x(tmpl->w) : 360) + l + r;
    int h = (tmpl->h ? dlu_y(tmpl->h) : 240) + t + b;
    // The whole frame is centred: on a screen 1024 wide, a frame of 424 starts at (1024 - 424) / 2
    // = 300.
    HWND d = window_create_record(owner, style, tmpl->caption, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
                                  (GetSystemMetrics(SM_CYSCREEN) - h) / 2, w, h);
    if (!d) return -1;
    d->is_dialog = true;
    d->tmpl = tmpl;
    d->dlgproc = proc;
    // A dialog the memory cannot hold (its controls, or the backend's
    // widgets) is not shown at all: its procedure never hears of it.
    bool made = true;
    try {
        // With the room reserved, push_back below cannot run out of memory and leave a control
        // made but not listed.
        d->controls.reserve(tmpl->controls.size());
        for (const ControlResource& cr : tmpl->controls) {
            HWND c = window_create_record(d, WS_CHILD | WS_VISIBLE, cr.text, dlu_x(cr.x), dlu_y(cr.y),
                                          dlu_x(cr.w), dlu_y(cr.h));
            if (!c) {
                made = false;
                break;
            }
            c->is_control = true;
            c->kind = cr.kind;
            c->ctl_id = cr.id;
            c->enabled = !cr.disabled;
            d->controls.push_back(c);
        }
        // The backend is told once the controls are all in the list, so it can build its widgets
        // from the complete dialog.
        if (made && s.hooks.window_created) s.hooks.window_created(d);
    } catch (const std::bad_alloc&) {
        platform_allocation_failed(MemoryUse::Surfaces);
        made = false;
    }
    if (!made) {
        // The mark is set first, because d must not be touched after DestroyWindow.
        d->create_failed = true;
        DestroyWindow(d);
        return -1;
    }

    // Remembered so that an owner that was already disabled is not enabled when the dialog closes.
    bool owner_enabled = owner && owner->enabled;
    if (owner) EnableWindow(owner, FALSE);
    HWND prev_active = s.active;
    s.active = d;
    // Marks how far the queue reached on entry. If it held 0 answers, the steps added two and one
    // box came, close_dialog cuts the one left over.
    size_t answers_before = s.step_message_answers.size();

    // Whatever escapes the dialog (memory running out in its procedure)
    // takes the dialog away and gives the owner back before it goes on.
    auto close_dialog = [&] {
        if (s.step_message_answers.size() > answers_before)
            s.step_message_answers.resize(answers_before);  // answers for boxes that never came
        // The procedure may have destroyed the dialog, the owner or the window active before, so
        // each is tested. If the earlier active window is gone, the owner becomes the active one.
        if (valid(d)) DestroyWindow(d);
        if (owner && valid(owner)) EnableWindow(owner, owner_enabled ? TRUE : FALSE);
        if (valid(prev_active))
            s.active = prev_active;
        else if (owner && valid(owner))
            s.active = owner;
    };
    try {
        // On a normal end run_dialog_box calls close_dialog itself; the handler below serves
        // exceptions only.
        return run_dialog_box(d, tmpl, close_dialog);
    } catch (...) {
        close_dialog();
        throw;
    }
}

namespace {

// Takes the queued answer, lets the procedure set the dialog up, gives the focus and paints, then
// has the steps or the backend work the dialog, and last records and closes it. The procedure may
// end or destroy the dialog in any message, even WM_INITDIALOG, so the stages test for a live and
// open dialog first.
template <typename Close>
int run_dialog_box(HWND d, const DialogResource* tmpl, Close& close_dialog) {
    PlatformState& s = platform_state();
    bool have_answer = !s.dialog_answers.empty();
    script::DialogAnswer answer;
    if (have_answer) {
        // The answer leaves the queue before WM_INITDIALOG is sent, so that a dialog opened from
        // inside the procedure takes the next answer and not this one.
        answer = std::move(s.dialog_answers.front());
        s.dialog_answers.pop_front();
    }
    if (s.observer.dialog_opened) s.observer.dialog_opened(tmpl->name);

    SendMessage(d, WM_INITDIALOG, 0, 0);
    // Unless the procedure chose a control, the first edit field takes the
    // focus with its text selected, so typing replaces what it proposes.
    if (valid(d) && !d->ended && !(valid(s.focus) && s.focus->parent == d)) {
        for (HWND c : d->controls)
            if (valid(c) && c->kind == ControlKind::Edit && c->enabled) {
                SetFocus(c);
                break;
            }
    }
    // A dialog that draws (the signal plot) shows its picture before the
    // first step is taken.
    if (valid(d) && !d->ended) {
        // The whole client area is marked invalid so that UpdateWindow has something to paint.
        d->invalid = d->erase = true;
        d->invalid_rect = RECT{0, 0, d->cw, d->ch};
        UpdateWindow(d);
    }
    if (valid(d) && !d->ended) {
        // A queued answer goes before the user even in interactive mode. With neither an answer
        // nor a backend nobody could close the dialog, so it is reported and cancelled.
        if (have_answer) {
            // An answer for another dialog is already off the queue, so it is used up here and
            // does not wait for the dialog it names.
            if (!same_name(answer.template_name, tmpl->name)) {
                report_script_error("dialog answer for \"" + echo(answer.template_name) + "\" but dialog \"" +
                                    tmpl->name + "\" was opened");
                cancel_dialog(d);
            } else {
                for (const script::Step& st : answer.steps) {
                    if (!valid(d) || d->ended) break;
                    // A failed step is reported by run_step but does not stop the steps after it.
                    run_step(d, st);
                    if (valid(d) && !d->ended) dispatch_pending();
                }
                if (valid(d) && !d->ended) {
                    report_script_error("dialog \"" + tmpl->name + "\" still open when its steps ran out");
                    cancel_dialog(d);
                }
            }
        } else if (s.mode == PlatformMode::Interactive && s.hooks.run_dialog) {
            s.hooks.run_dialog(d);
        } else {
            report_script_error("missing answer for dialog \"" + tmpl->name + "\"");
            cancel_dialog(d);
        }
    }
    int result = 0;
    // If the procedure destroyed the window, there is nothing left to read: the result is 0 and no
    // dialog is recorded.
    if (valid(d)) {
        result = d->result;
        record_dialog(d);
    }
    // The name comes from tmpl because d may be gone by now.
    if (s.observer.dialog_closed) s.observer.dialog_closed(tmpl->name, result);
    close_dialog();
    return result;
}

}  // namespace

// Only marks the dialog. The window stays until run_dialog_box sees the flag, so a procedure may
// still read its controls after this call. A second call overwrites the result.
BOOL EndDialog(HWND dialog, int result) {
    if (!valid(dialog) || !dialog->is_dialog) return FALSE;
    dialog->ended = true;
    dialog->result = result;
    return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
    return control(dialog, id);
}

int GetDlgItemText(HWND dialog, int id, char* out, int max) {
    HWND c = control(dialog, id);
    if (!c) {
        // The caller gets an empty string for a missing control, provided there is room for the
        // terminator.
        if (out && max > 0) out[0] = 0;
        return 0;
    }
    return GetWindowText(c, out, max);
}

void SetDlgItemText(HWND dialog, int id, const char* text) {
    HWND c = control(dialog, id);
    if (c) SetWindowText(c, text);
}

// Answers straight from the control's record, without a window procedure, and passes changes of
// entries, selection and check state to the backend.
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND c = control(dialog, id);
    // List messages report LB_ERR for a missing control, since 0 would be a valid index or count.
    // The test relies on the numeric order of the LB_ constants.
    if (!c) return msg >= LB_ADDSTRING && msg <= LB_GETCOUNT ? LB_ERR : 0;
    switch (msg) {
        case EM_SETSEL:
            return 1;
        case EM_LIMITTEXT:
            // Text already in the field is not cut; run_step applies the limit when it types.
            c->limit = static_cast<int>(wParam);
            return 1;
        case LB_ADDSTRING: {
            const char* text = reinterpret_cast<const char*>(lParam);
            c->items.emplace_back(text ? text : "");
            control_changed(c);
            return static_cast<LRESULT>(c->items.size() - 1);
        }
        case LB_RESETCONTENT:
            c->items.clear();
            c->cursel = -1;
            control_changed(c);
            return 0;
        case LB_SETCURSEL: {
            // The low word is read as a signed number: 0xFFFF becomes -1, which clears the
            // selection and returns LB_ERR.
            int i = static_cast<int>(static_cast<int16_t>(LOWORD(wParam)));
            if (i < 0 || i >= static_cast<int>(c->items.size())) {
                c->cursel = -1;
                control_changed(c);
                return LB_ERR;
            }
            c->cursel = i;
            control_changed(c);
            return i;
        }
        case LB_GETCURSEL:
            return c->cursel >= 0 ? c->cursel : LB_ERR;
        case LB_GETTEXT: {
            int i = static_cast<int>(wParam);
            char* out = reinterpret_cast<char*>(lParam);
            if (i < 0 || i >= static_cast<int>(c->items.size()) || !out) return LB_ERR;
            const std::string& t = c->items[static_cast<size_t>(i)];
            // The message carries no buffer size, so out must hold 256 bytes: an entry of 300
            // characters is cut to 255 and a terminator follows.
            size_t n = std::min<size_t>(t.size(), 255);
            std::memcpy(out, t.data(), n);
            out[n] = 0;
            return static_cast<LRESULT>(n);
        }
        case LB_GETCOUNT:
            return static_cast<LRESULT>(c->items.size());
        case BM_GETCHECK:
            return c->check;
        case BM_SETCHECK:
            c->check = wParam ? 1 : 0;
            control_changed(c);
            return 0;
        default:
            return 0;
    }
}

void CheckDlgButton(HWND dialog, int id, UINT check) {
    SendDlgItemMessage(dialog, id, BM_SETCHECK, check, 0);
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND c = control(dialog, id);
    return c ? static_cast<UINT>(c->check) : 0;
}

// Null takes the focus away, while a dead handle changes nothing. Both return the earlier focus.
HWND SetFocus(HWND hwnd) {
    PlatformState& s = platform_state();
    HWND prev = s.focus;
    if (hwnd && !valid(hwnd)) return prev;
    s.focus = hwnd;
    if (hwnd && hwnd->is_control) control_changed(hwnd);
    return prev;
}

// ---- Directory lists -------------------------------------------------------

namespace {

bool same_letter(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// DOS-style matching of one pattern: * and ?, letters in either case (a
// camera's IMG_0001.JPG is one of *.jpg), and "*.*" matches every name.
bool wildcard_match_one(const char* pat, const char* name) {
    // Handled apart because the loop would insist on a dot, and "README" has to match too.
    if (std::strcmp(pat, "*.*") == 0) return true;
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pat == '?' || (*pat != '*' && same_letter(*pat, *name))) {
            ++pat;
            ++name;
        } else if (*pat == '*') {
            // The star matches nothing at first; its place and the current character are kept for
            // a later retry.
            star = pat++;
            resume = name;
        } else if (star) {
            // The star takes one more character and matching starts again just behind it. For
            // "*.raw" and "a.b.raw" the first dot fits, 'b' fails against 'r', and the retries go
            // on until the last dot lines up.
            pat = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pat == '*') ++pat;
    // The name is used up, so only stars may be left in the pattern: "a*" matches "a", but "a?"
    // does not.
    return *pat == 0;
}

// Patterns separated by ";" ("*.png;*.jpg"): a name matching any of them.
bool wildcard_match(const char* patterns, const char* name) {
    std::string all = patterns;
    size_t start = 0;
    while (true) {
        const size_t end = all.find(';', start);
        const std::string one = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Empty pieces are passed over, so "*.png;" has one pattern and an empty list matches
        // nothing.
        if (!one.empty() && wildcard_match_one(one.c_str(), name)) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

bool has_wildcard(const std::string& s) {
    return s.find_first_of("*?") != std::string::npos;
}

bool is_directory(const std::string& path) {
    struct stat st;
    // stat follows symbolic links, so a link to a directory counts as one. A path that cannot be
    // examined does not.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Lists a directory into list_id, puts its full path into static_id and leaves only the pattern in
// path_spec. An id of 0 skips that control. Returns 0, with the controls and path_spec untouched,
// when the directory cannot be opened. The current directory stays as it was.
int DlgDirList(HWND dialog, char* path_spec, int list_id, int static_id, UINT attrs) {
    if (!path_spec) return 0;
    std::string spec = path_spec;
    std::replace(spec.begin(), spec.end(), '\\', '/');
    std::string dir, pattern;
    size_t slash = spec.rfind('/');
    if (slash == std::string::npos) {
        pattern = spec;
    } else {
        dir = spec.substr(0, slash + 1);
        pattern = spec.substr(slash + 1);
    }
    // A last part that names a directory is entered: "imgs/sub" lists everything in "imgs/sub/".
    // The name of a file stays a pattern that matches just that name.
    if (!pattern.empty() && !has_wildcard(pattern) && is_directory(dir + pattern)) {
        dir += pattern + "/";
        pattern.clear();
    }
    if (pattern.empty()) pattern = "*.*";

    std::string list_dir = dir.empty() ? "." : dir;
    DIR* dp = opendir(list_dir.c_str());
    if (!dp) return 0;
    std::vector<std::string> files, dirs;
    // Names with a leading dot, directories included, appear only if the pattern starts with one.
    bool show_hidden = pattern[0] == '.';
    while (dirent* e = readdir(dp)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (name[0] == '.' && !show_hidden) continue;
        // Directories are listed whatever the pattern is, so that the user can move through them.
        bool isdir = is_directory(list_dir + "/" + name);
        if (isdir)
            dirs.push_back(name);
        else if (wildcard_match(pattern.c_str(), name.c_str()))
            files.push_back(name);
    }
    closedir(dp);
    // The directory as the system names it, for the path text and to tell the root.
    char real[PATH_MAX];
    const std::string shown = realpath(list_dir.c_str(), real) != nullptr ? std::string(real) : list_dir;
    // readdir promises no order. The sort goes by bytes, which puts capitals before small letters.
    std::sort(files.begin(), files.end());
    std::sort(dirs.begin(), dirs.end());

    if (list_id) {
        HWND c = control(dialog, list_id);
        if (c) {
            c->items.clear();
            c->cursel = -1;
            // Files come first, then "[..]", then the directories; both flags together leave the
            // files out. The brackets are what DlgDirSelect recognises a directory by.
            if (!((attrs & DDL_EXCLUSIVE) && (attrs & DDL_DIRECTORY))) c->items = files;
            if (attrs & DDL_DIRECTORY) {
                // The root has no parent to go to.
                if (shown != "/") c->items.push_back("[..]");
                for (const std::string& d : dirs) c->items.push_back("[" + d + "]");
            }
            control_changed(c);
        }
    }
    if (static_id) SetDlgItemText(dialog, static_id, shown.c_str());
    // path_spec must have room for 128 bytes even with a short pattern, because strncpy fills up
    // to 127 with zeros. It adds no terminator to a longer pattern, so the next line does.
    std::strncpy(path_spec, pattern.c_str(), 127);
    path_spec[std::min<size_t>(pattern.size(), 127)] = 0;
    return 1;
}

// Turns the selected entry into a piece of a path: "[sub]" gives "sub/" and TRUE, "a.raw" gives
// "a.raw" and FALSE. With nothing selected the result is FALSE as well, but out is empty.
BOOL DlgDirSelect(HWND dialog, char* out, int list_id) {
    if (!out) return FALSE;
    out[0] = 0;
    HWND c = control(dialog, list_id);
    if (!c || c->cursel < 0 || c->cursel >= static_cast<int>(c->items.size())) return FALSE;
    std::string t = c->items[static_cast<size_t>(c->cursel)];
    BOOL isdir = FALSE;
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
        t = t.substr(1, t.size() - 2) + "/";
        isdir = TRUE;
    }
    // out needs NAME_MAX + 2 bytes: the longest name, the added slash and the terminator.
    size_t n = std::min<size_t>(t.size(), NAME_MAX + 1);
    std::memcpy(out, t.data(), n);
    out[n] = 0;
    return isdir;
}

// ---- Message boxes ---------------------------------------------------------

int MessageBox(HWND owner, const char* text, const char* title, UINT type) {
    PlatformState& s = platform_state();
    script::ShownMessage box;
    box.text = text ? text : "";
    // Kept apart because box.title is empty both for a null title and for "".
    box.null_title = title == nullptr;
    box.title = title ? title : "";
    box.type = type;
    int answer = script::kDefaultButton;
    // Answers queued by the steps of a dialog go first, then the general queue, then the user. If
    // none applies, kDefaultButton stays and is settled below.
    if (!s.step_message_answers.empty()) {
        answer = s.step_message_answers.front();
        s.step_message_answers.pop_front();
    } else if (!s.message_answers.empty()) {
        answer = s.message_answers.front();
        s.message_answers.pop_front();
    } else if (s.mode == PlatformMode::Interactive && s.hooks.message_box) {
        answer =
            s.hooks.message_box(valid(owner) ? owner : nullptr, box.text, title ? box.title : "Error", type);
    }
    // Button 1 unless a flag says otherwise; it matters only while the answer is still
    // kDefaultButton.
    const int default_button = (type & MB_DEFBUTTON3) ? 3 : (type & MB_DEFBUTTON2) ? 2 : 1;
    // The low four bits hold the set of buttons. Each case below turns the answer into a button
    // that the box really has.
    switch (type & 0x000F) {
        case MB_OK:  // a box with one button can only say OK
            answer = IDOK;
            break;
        case MB_YESNO:
            if (answer == script::kDefaultButton) answer = default_button == 1 ? IDYES : IDNO;
            // Cancel counts as No, and anything else but No as Yes, so a queued IDOK gives IDYES.
            answer = answer == IDNO || answer == IDCANCEL ? IDNO : IDYES;
            break;
        case MB_YESNOCANCEL:
            if (answer == script::kDefaultButton)
                answer = default_button == 1 ? IDYES : default_button == 2 ? IDNO : IDCANCEL;
            answer = answer == IDNO || answer == IDCANCEL ? answer : IDYES;
            break;
        default:
            // Other sets, MB_OKCANCEL among them, are answered with OK or Cancel: IDNO becomes
            // IDCANCEL and IDYES becomes IDOK.
            if (answer == script::kDefaultButton) answer = default_button == 1 ? IDOK : IDCANCEL;
            answer = answer == IDCANCEL || answer == IDNO ? IDCANCEL : IDOK;
            break;
    }
    box.answer = answer;
    // Recorded only now, so the entry holds the button finally returned.
    s.messages.push_back(box);
    if (s.observer.message_shown) s.observer.message_shown(box);
    return answer;
}
