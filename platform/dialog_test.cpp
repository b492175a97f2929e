/*
 * Drives modal dialogs, list boxes, directory lists and message boxes through queued script
 * answers, with no user present. The dialogs come from a small resource table built in memory.
 * Because DialogBox returns only after the dialog has ended, a script is queued before the call,
 * and the dialog procedures copy what they see into variables at file scope that the tests check
 * afterwards. The fixture builds the table and an owner window anew for each test.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/test_fixture.h"

namespace {

// A parameter dialog: a labelled field, a label the procedure fills, one it
// leaves alone, OK and Cancel.
ResourceTable make_table() {
    ResourceTable t;
    DialogResource d;
    d.name = "PARAMDLG";
    d.caption = "Parameters";
    // The id 0xFFFF on the first label keeps its text out of the recorded fields, unlike labels
    // 102 and 103.
    d.controls = {
        {ControlKind::Static, 0xFFFF, "Window size:"}, {ControlKind::Edit, 101, "3"},
        {ControlKind::Static, 102, "to be replaced"},  {ControlKind::Static, 103, "kept as is"},
        {ControlKind::CheckBox, 104, "Clip"},          {ControlKind::DefButton, IDOK, "OK"},
        {ControlKind::Button, IDCANCEL, "Cancel"},
    };
    t.dialogs.push_back(d);
    DialogResource o;
    o.name = "OPENDLG";
    o.caption = "Open";
    o.controls = {
        {ControlKind::Edit, 200, "*.raw"},         {ControlKind::Static, 603, ""},
        {ControlKind::ListBox, 201, ""},           {ControlKind::DefButton, IDOK, "OK"},
        {ControlKind::Button, IDCANCEL, "Cancel"},
    };
    // Has to stay the second entry, because the directory test changes its first field through
    // dialogs[1].controls[0].
    t.dialogs.push_back(o);
    return t;
}

// What param_proc read while the dialog was open, kept for checks after its controls are gone.
struct Seen {
    std::string initial_field, initial_kept;
    std::string read;  // field 101 read with limit 5
    // Stays -1 until OK is pressed, which tells a box never read from one that is not checked.
    int checked = -1;
    int box = 0;
} seen;

// OK ends the dialog with 77, a value distinct from 0 for Cancel and -1 for a dialog that could
// not be made. If the field says "bad", OK raises a message box instead and leaves the dialog
// open.
BOOL param_proc(HWND d, UINT msg, WPARAM wParam, LPARAM) {
    char buf[64];
    switch (msg) {
        case WM_INITDIALOG:
            GetDlgItemText(d, 101, buf, sizeof buf);
            seen.initial_field = buf;
            GetDlgItemText(d, 103, buf, sizeof buf);
            seen.initial_kept = buf;
            SetDlgItemText(d, 102, "filled");
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                // The limit counts the terminator, so "123456" arrives as "1234" although buf has
                // room for more.
                GetDlgItemText(d, 101, buf, 5);
                seen.read = buf;
                seen.checked = static_cast<int>(IsDlgButtonChecked(d, 104));
                if (seen.read == "bad") {
                    // The title is null on purpose, so that the recorded null_title can be
                    // checked.
                    seen.box = MessageBox(d, "Bad value.", nullptr, MB_OKCANCEL | MB_ICONSTOP);
                    return TRUE;  // stays open
                }
                EndDialog(d, 77);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(d, 0);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

// Gives each test a fresh table, a registered "plain" window class and an owner window whose
// procedure logs the titles of clicked windows.
class Dialogs : public ScriptedLayer {
  protected:
    void SetUp() override {
        ScriptedLayer::SetUp();
        // seen outlives a test, so values from the one before have to be wiped.
        seen = Seen{};
        table = make_table();
        // The layer is handed the address of the member, so a test can edit table between two
        // DialogBox calls and the next dialog shows the change.
        platform_set_resources(&table);
        WNDCLASS wc;
        wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_LBUTTONDOWN) clicks.push_back(script::window_title(h));
            return DefWindowProc(h, m, w, l);
        };
        wc.lpszClassName = "plain";
        RegisterClass(&wc);
        owner = CreateWindow("plain", "Owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                             nullptr);
        clicks.clear();
    }
    ResourceTable table;
    HWND owner = nullptr;
    // Static because the window procedure is a lambda without captures, which can reach no member
    // of the fixture object.
    static inline std::vector<std::string> clicks;
};

}  // namespace

TEST_F(Dialogs, InitialTextsLimitAndResult) {
    // The name in small letters shows that an answer finds its dialog whatever the case.
    script::queue_dialog(script::dialog("paramdlg").type(101, "123456").check(104, true).ok());
    EXPECT_EQ(DialogBox(nullptr, "PARAMDLG", owner, param_proc), 77);
    EXPECT_EQ(seen.initial_field, "3");
    EXPECT_EQ(seen.initial_kept, "kept as is");
    EXPECT_EQ(seen.read, "1234") << "a limit of 5 keeps 4 characters";
    EXPECT_EQ(seen.checked, 1);
    EXPECT_TRUE(script::errors().empty());
    ASSERT_EQ(script::dialogs().size(), 1u);
    const script::ShownDialog& d = script::dialogs()[0];
    EXPECT_EQ(d.template_name, "PARAMDLG");
    EXPECT_EQ(d.result, 77);
    // Field 101 keeps all six characters, as the limit of 5 applied only to the procedure's read.
    // The label with the id 0xFFFF does not appear.
    std::vector<std::pair<int, std::string>> fields = {{101, "123456"}, {102, "filled"}, {103, "kept as is"}};
    EXPECT_EQ(d.fields, fields);
    EXPECT_TRUE(IsWindowEnabled(owner)) << "the owner is enabled again";
    EXPECT_EQ(script::windows(), std::vector<HWND>{owner}) << "the dialog and its controls are gone";
}

TEST_F(Dialogs, CancelReturnsZeroAndTheOwnerIsDisabledMeanwhile) {
    bool owner_enabled = true;
    script::Observer o;
    // DialogBox blocks until the end, so the owner's state is sampled from the observer, which
    // runs while the dialog is open.
    o.dialog_step = [&](const script::Step&) { owner_enabled = IsWindowEnabled(owner); };
    script::set_observer(o);
    script::queue_dialog(script::dialog("PARAMDLG").cancel());
    EXPECT_EQ(DialogBox(nullptr, "PARAMDLG", owner, param_proc), 0);
    EXPECT_FALSE(owner_enabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    // An unknown template is refused before any answer is looked for, so none needs to be queued.
    EXPECT_EQ(DialogBox(nullptr, "NOSUCH", owner, param_proc), -1);
}

TEST_F(Dialogs, ScriptErrorsNameTheDialogs) {
    struct Case {
        bool queue;
        script::DialogAnswer answer;
        std::string error;
    };
    // Three ways a script can fail a dialog: the answer names another one, the steps run out
    // before it is closed, or nothing is queued.
    const Case cases[] = {
        {true, script::dialog("OPENDLG").ok(),
         "dialog answer for \"OPENDLG\" but dialog \"PARAMDLG\" was opened"},
        {true, script::dialog("PARAMDLG").type(101, "2"),
         "dialog \"PARAMDLG\" still open when its steps ran out"},
        {false, {}, "missing answer for dialog \"PARAMDLG\""},
    };
    for (const Case& c : cases) {
        // The record would otherwise carry errors from one case to the next, and the count of 1
        // below would fail.
        script::clear_record();
        std::vector<std::string> handled;
        // Set again in each round because it refers to that round's own handled.
        script::set_error_handler([&](const std::string& e) { handled.push_back(e); });
        if (c.queue) script::queue_dialog(c.answer);
        EXPECT_EQ(DialogBox(nullptr, "PARAMDLG", owner, param_proc), 0) << "ends as if cancelled";
        ASSERT_EQ(script::errors().size(), 1u) << c.error;
        EXPECT_EQ(script::errors()[0], c.error);
        EXPECT_EQ(handled, std::vector<std::string>{c.error});
        // An answer with the wrong name is used up as well and not kept for a later dialog.
        EXPECT_EQ(script::pending_dialogs(), 0u);
    }
}

TEST_F(Dialogs, MessageBoxesInsideAndOutsideADialog) {
    // OK twice: the first press raises a box and keeps the dialog open.
    script::queue_dialog(
        script::dialog("PARAMDLG").type(101, "bad").answer_message(IDCANCEL).ok().type(101, "5").ok());
    // answer_message stands before ok() because the box opens inside that press and needs its
    // answer then. The dialog stays open, the field changes to "5", and the second press ends it
    // with 77.
    EXPECT_EQ(DialogBox(nullptr, "PARAMDLG", owner, param_proc), 77);
    EXPECT_EQ(seen.box, IDCANCEL);
    ASSERT_EQ(script::messages().size(), 1u);
    EXPECT_EQ(script::messages()[0].text, "Bad value.");
    EXPECT_TRUE(script::messages()[0].null_title);
    EXPECT_EQ(script::messages()[0].type, MB_OKCANCEL | MB_ICONSTOP);

    // Outside a dialog the answer comes from the general message queue.
    script::queue_message_answer(IDCANCEL);
    EXPECT_EQ(MessageBox(owner, "Sure?", "Title", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBox(owner, "Done.", "Title", MB_OK), IDOK) << "nothing queued: OK";
    // Messages add up over the test: index 0 is the box from the dialog, so "Sure?" is index 1.
    EXPECT_EQ(script::messages()[1].title, "Title");
    EXPECT_FALSE(script::messages()[1].null_title);
}

TEST_F(Dialogs, ClickInAnotherWindowReachesItWhileADialogIsOpen) {
    // DialogBox disables only the owner, so this second window still takes clicks during the
    // dialog.
    HWND buffer = CreateWindow("plain", "Buffer 1", WS_OVERLAPPEDWINDOW, 400, 0, 100, 100, owner, nullptr,
                               nullptr, nullptr);
    script::queue_dialog(script::dialog("PARAMDLG").click("Buffer 1", 5, 6).click("Owner", 1, 1).ok());
    EXPECT_EQ(DialogBox(nullptr, "PARAMDLG", owner, param_proc), 77);
    EXPECT_EQ(clicks, std::vector<std::string>{"Buffer 1"}) << "the disabled owner gets no click";
    EXPECT_TRUE(script::errors().empty());
    // A click on an unknown window is a failed step: it is reported, and ok() still closes the
    // dialog.
    script::queue_dialog(script::dialog("PARAMDLG").click("Nobody", 5, 6).ok());
    DialogBox(nullptr, "PARAMDLG", owner, param_proc);
    ASSERT_FALSE(script::errors().empty());
    EXPECT_NE(script::errors()[0].find("Nobody"), std::string::npos);
    (void)buffer;
}

namespace {

// Filled by open_proc while the dialog exists, since its list and labels are gone once DialogBox
// returns.
std::vector<std::string> listed;
std::string path_text, spec_left, selected;
BOOL selected_dir = FALSE;

// On opening, lists the directory named in field 200 and copies the entries, the path text and the
// remaining pattern out. A double click stores the selected entry and ends the dialog with 1.
BOOL open_proc(HWND d, UINT msg, WPARAM wParam, LPARAM) {
    // DlgDirList writes up to 128 bytes back into this buffer.
    char spec[128];
    if (msg == WM_INITDIALOG) {
        GetDlgItemText(d, 200, spec, sizeof spec);
        DlgDirList(d, spec, 201, 603, DDL_DIRECTORY | DDL_DRIVES);
        spec_left = spec;
        int n = static_cast<int>(SendDlgItemMessage(d, 201, LB_GETCOUNT, 0, 0));
        listed.clear();
        for (int i = 0; i < n; ++i) {
            // LB_GETTEXT takes no size and may write 255 characters and a terminator.
            char buf[256];
            SendDlgItemMessage(d, 201, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
            listed.emplace_back(buf);
        }
        char p[256];
        GetDlgItemText(d, 603, p, sizeof p);
        path_text = p;
        return TRUE;
    }
    if (msg == WM_COMMAND && HIWORD(wParam) == LBN_DBLCLK) {
        char out[128];
        selected_dir = DlgDirSelect(d, out, 201);
        selected = out;
        EndDialog(d, 1);
        return TRUE;
    }
    if (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL) EndDialog(d, 0);
    return msg == WM_COMMAND;
}

}  // namespace

TEST_F(Dialogs, DirectoryListOfATemporaryDirectory) {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // A writable array, because mkdtemp puts the real name in place of the Xs.
    char dir[] = "/tmp/veltra_dirlist_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string base = dir;
    // "c.RAWX" shows that a pattern has to fit to the end of the name: "*.raw" leaves its X over.
    for (const char* f : {"b.raw", "a.raw", "notes.txt", "c.RAWX"}) std::ofstream(base + "/" + f) << "x";
    mkdir((base + "/sub").c_str(), 0700);
    mkdir((base + "/img.raw").c_str(), 0700);  // a directory is listed as one even when it matches

    table.dialogs[1].controls[0].text = base + "/*.raw";
    script::queue_dialog(script::dialog("OPENDLG").double_click_text(201, "[sub]"));
    EXPECT_EQ(DialogBox(nullptr, "OPENDLG", owner, open_proc), 1);
    // Sorted files first, then the way up, then the directories in brackets. "[img.raw]" stands
    // among the directories although its name fits the pattern.
    std::vector<std::string> want = {"a.raw", "b.raw", "[..]", "[img.raw]", "[sub]"};
    EXPECT_EQ(listed, want);
    EXPECT_EQ(spec_left, "*.raw");
    char real[PATH_MAX];
    // The temporary directory may be reached through a symbolic link, so the expected path is
    // resolved in the same way as the one shown.
    ASSERT_NE(realpath(base.c_str(), real), nullptr);
    EXPECT_EQ(path_text, std::string(real)) << "the path text shows the listed directory";
    char now[PATH_MAX];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_STREQ(now, cwd) << "listing changes no directory";
    EXPECT_TRUE(selected_dir);
    EXPECT_EQ(selected, "sub/");

    // A relative pattern is taken from the current directory.
    ASSERT_EQ(chdir(base.c_str()), 0);
    table.dialogs[1].controls[0].text = "sub/*.raw";
    script::queue_dialog(script::dialog("OPENDLG").double_click_text(201, "[..]"));
    DialogBox(nullptr, "OPENDLG", owner, open_proc);
    // sub is empty, so only the entry for its parent is left.
    EXPECT_EQ(listed, std::vector<std::string>{"[..]"});
    EXPECT_EQ(selected, "../");

    // A file name without wildcards is a pattern that matches only itself, so "a.raw" is the one
    // file and sits at index 0, ahead of the directories.
    table.dialogs[1].controls[0].text = base + "/a.raw";
    script::queue_dialog(script::dialog("OPENDLG").double_click(201, 0));
    DialogBox(nullptr, "OPENDLG", owner, open_proc);
    EXPECT_FALSE(selected_dir);
    EXPECT_EQ(selected, "a.raw");

    // Goes back first, since the current directory is about to be removed and later tests need the
    // old one.
    ASSERT_EQ(chdir(cwd), 0);
    // rmdir takes only empty directories, so the files and both subdirectories go before dir
    // itself.
    for (const char* f : {"b.raw", "a.raw", "notes.txt", "c.RAWX"}) std::remove((base + "/" + f).c_str());
    rmdir((base + "/sub").c_str());
    rmdir((base + "/img.raw").c_str());
    rmdir(dir);

    char missing[128] = "/nonexistent_dir_for_test/*.raw";
    // The missing directory is noticed before any control is looked up, so the null dialog does
    // not matter.
    EXPECT_EQ(DlgDirList(nullptr, missing, 0, 0, DDL_DIRECTORY), 0);
}

TEST_F(Dialogs, ListBoxMessages) {
    HWND list = nullptr;
    // The dialog procedure is a lambda without captures, so that it converts to a plain function
    // pointer; it reaches the test's variables through statics.
    static HWND* out = &list;
    script::queue_dialog(script::dialog("OPENDLG").select(201, 1).cancel());
    // -2 is neither an index nor LB_ERR, so it shows whether the handler ran at all.
    static int sel_seen = -2;
    DialogBox(nullptr, "OPENDLG", owner, [](HWND d, UINT msg, WPARAM wParam, LPARAM) -> BOOL {
        if (msg == WM_INITDIALOG) {
            *out = GetDlgItem(d, 201);
            for (const char* s : {"one", "two", "three"})
                SendDlgItemMessage(d, 201, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
            EXPECT_EQ(SendDlgItemMessage(d, 201, LB_GETCURSEL, 0, 0), LB_ERR);
            // Only the indexes 0 to 2 exist, so 5 is refused and leaves nothing selected.
            EXPECT_EQ(SendDlgItemMessage(d, 201, LB_SETCURSEL, 5, 0), LB_ERR);
            // Entry 2 is selected here so that the 1 seen later can only come from the script's
            // select step.
            EXPECT_EQ(SendDlgItemMessage(d, 201, LB_SETCURSEL, 2, 0), 2);
            return TRUE;
        }
        if (msg == WM_COMMAND && HIWORD(wParam) == LBN_SELCHANGE)
            sel_seen = static_cast<int>(SendDlgItemMessage(d, 201, LB_GETCURSEL, 0, 0));
        if (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL) EndDialog(d, 0);
        return TRUE;
    });
    EXPECT_NE(list, nullptr);
    // The handler already saw the new index, as the selection is stored before LBN_SELCHANGE is
    // sent.
    EXPECT_EQ(sel_seen, 1);
}
