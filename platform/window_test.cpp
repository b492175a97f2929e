/*
 * Tests the window layer behind the Win32-style calls: class registration, client geometry, window
 * words, the message queue and loop, destruction, painting, mouse capture and the names scripts
 * use for windows. SetUp runs before each test, empties the shared log and registers the class
 * "child", whose procedure is logging_proc. Tests then create windows, mostly through make, and
 * compare return values and the logged "title:message" strings. Creating a window already logs
 * messages, so tests interested in later ones clear the log first.
 */
#include <string>
#include <vector>

#include "platform/test_fixture.h"

namespace {

// Every message a test procedure received, as "title:message".
std::vector<std::string> log;

// Records a chosen set of messages and hands nearly everything to DefWindowProc, so the tests see
// default behaviour. The title is read while the message is being handled, which means it must
// still be available during WM_DESTROY.
LRESULT logging_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Messages outside this filter still reach DefWindowProc but leave no trace, so the expected
    // logs need not list them. A new test that waits for another system message has to add it
    // here.
    if (msg == WM_CREATE || msg == WM_DESTROY || msg == WM_SIZE || msg == WM_PAINT || msg >= WM_USER ||
        msg == WM_LBUTTONDOWN || msg == WM_MOUSEMOVE || msg == WM_RBUTTONUP || msg == WM_COMMAND)
        log.push_back(script::window_title(hwnd) + ":" + std::to_string(msg));
    // Gives SendMessage a result that depends on both parameters: 3 and 4 return 7. A result of 0
    // can then show that the procedure was not reached.
    if (msg == WM_USER + 1) return static_cast<LRESULT>(wParam + lParam);
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

class Windows : public ScriptedLayer {
  protected:
    void SetUp() override {
        ScriptedLayer::SetUp();
        // The log is a global shared by the tests, so entries from the previous one would
        // otherwise show up in this one's comparisons.
        log.clear();
        WNDCLASS wc;
        wc.lpfnWndProc = logging_proc;
        // Six bytes hold three 16-bit words, at offsets 0, 2 and 4; offset 6 is the first one
        // outside.
        wc.cbWndExtra = 6;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = "child";
        ASSERT_NE(RegisterClass(&wc), 0);
    }
    // The default outer size of 102 by 71 leaves a client area of 100 by 50 once a caption of 20
    // and borders of 1 are taken off. The position (10, 20) is the base of the coordinates
    // expected in the geometry and capture tests.
    HWND make(const char* title, DWORD style, HWND parent = nullptr, int w = 102, int h = 71) {
        return CreateWindow("child", title, style, 10, 20, w, h, parent, nullptr, nullptr, nullptr);
    }
};

}  // namespace

TEST_F(Windows, ClassRegistration) {
    WNDCLASS wc;
    wc.lpfnWndProc = logging_proc;
    wc.lpszClassName = "CHILD";
    EXPECT_EQ(RegisterClass(&wc), 0) << "names are compared without regard to case";
    wc.lpszClassName = nullptr;
    EXPECT_EQ(RegisterClass(&wc), 0);
    wc.lpszClassName = "other";
    // Makes one registration fail on request. The same structure succeeds on the second try, which
    // shows that the failure came from this call and is used up.
    platform_fail_register_class(1);
    EXPECT_EQ(RegisterClass(&wc), 0);
    EXPECT_NE(RegisterClass(&wc), 0);
    EXPECT_EQ(CreateWindow("missing", "x", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    HWND w = CreateWindow("Child", "x", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(script::window_class(w), "child");
}

TEST_F(Windows, OuterSizeGivesTheClientArea) {
    struct Case {
        DWORD style;
        int cw, ch;
    };
    const Case cases[] = {
        {WS_OVERLAPPEDWINDOW, 100, 50},     // caption 20, borders 1
        {WS_POPUP | WS_DLGFRAME, 100, 69},  // borders all round
        {WS_POPUP, 102, 71},                // no frame
        {WS_CAPTION | WS_SYSMENU, 100, 50},
    };
    for (const Case& c : cases) {
        HWND w = make("w", c.style);
        RECT r;
        GetClientRect(w, &r);
        EXPECT_EQ(r.right, c.cw) << std::hex << c.style;
        EXPECT_EQ(r.bottom, c.ch) << std::hex << c.style;
        // The drawing surface has to match the client area, not the outer size passed to make.
        EXPECT_EQ(script::surface_width(w), c.cw);
        EXPECT_EQ(script::surface_height(w), c.ch);
        DestroyWindow(w);
    }
    // The client area sits inside the frame: caption above, one border at the left.
    HWND w = make("w", WS_OVERLAPPEDWINDOW);
    // The window is at (10, 20). Adding the left border gives x = 11, and adding the caption gives
    // y = 40.
    POINT p{0, 0};
    ClientToScreen(w, &p);
    EXPECT_EQ(p.x, 11);
    EXPECT_EQ(p.y, 40);
    HWND c =
        CreateWindow("child", "c", WS_CHILD, 5, 6, 30, 20, w, reinterpret_cast<HMENU>(7), nullptr, nullptr);
    // A child is placed relative to its parent's client origin, and this one has no frame: (11,
    // 40) plus (5, 6) gives (16, 46).
    POINT q{0, 0};
    ClientToScreen(c, &q);
    EXPECT_EQ(q.x, 16);
    EXPECT_EQ(q.y, 46);
    EXPECT_EQ(GetParent(c), w);
}

TEST_F(Windows, CreationMessagesAndWindowWords) {
    HWND w = make("a", WS_OVERLAPPEDWINDOW);
    ASSERT_NE(w, nullptr);
    std::vector<std::string> want = {"a:1", "a:5"};  // WM_CREATE, then WM_SIZE
    EXPECT_EQ(log, want);
    for (int off : {0, 2, 4}) EXPECT_EQ(GetWindowWord(w, off), 0);
    // SetWindowWord returns the previous value, hence 0 here and 0xBEEF when the same word is set
    // again below.
    EXPECT_EQ(SetWindowWord(w, 2, 0xBEEF), 0);
    EXPECT_EQ(SetWindowWord(w, 4, 7), 0);
    EXPECT_EQ(GetWindowWord(w, 2), 0xBEEF);
    EXPECT_EQ(SetWindowWord(w, 2, 1), 0xBEEF);
    EXPECT_EQ(GetWindowWord(w, 4), 7);
    EXPECT_EQ(GetWindowWord(w, 6), 0) << "past the class's extra bytes";
    HWND v = make("b", WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(GetWindowWord(v, 2), 0) << "each window has its own words";
}

TEST_F(Windows, SendMessageIsSynchronousAndPostMessageWaitsForTheLoop) {
    HWND w = make("a", WS_OVERLAPPEDWINDOW);
    log.clear();
    // Posted before the SendMessage call, yet absent from the log until DispatchMessage runs.
    PostMessage(w, WM_USER + 2, 0, 0);
    EXPECT_EQ(SendMessage(w, WM_USER + 1, 3, 4), 7);
    EXPECT_EQ(log, std::vector<std::string>{"a:1025"});
    // The quit request is made while a posted message is still queued. GetMessage must hand out
    // that message first and report WM_QUIT, with the code in wParam, on the next call.
    PostQuitMessage(5);
    MSG m;
    ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, WM_USER + 2u);
    DispatchMessage(&m);
    EXPECT_FALSE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 5u);
    std::vector<std::string> want = {"a:1025", "a:1026"};
    EXPECT_EQ(log, want);
}

TEST_F(Windows, MessageLoopEndsWithTheQuitCode) {
    HWND w = make("a", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    int ticks = 0;
    // The driver is asked for input when the queue runs dry. Its first two calls each post a
    // message and the third posts the quit; returning true means the loop should go on.
    script::set_idle_driver([&] {
        if (++ticks == 3) {
            PostQuitMessage(42);
            return true;
        }
        PostMessage(w, WM_USER + 3, 0, 0);
        return true;
    });
    MSG m;
    int dispatched = 0;
    while (GetMessage(&m, nullptr, 0, 0)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
        ++dispatched;
    }
    EXPECT_EQ(static_cast<int>(m.wParam), 42);
    EXPECT_EQ(dispatched, 3);  // the first paint and two posted messages

    // With no driver input left the loop ends with code 0.
    script::set_idle_driver([] { return false; });
    EXPECT_FALSE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(m.wParam, 0u);
}

TEST_F(Windows, DestroyTakesOwnedAndChildWindowsFirst) {
    // Builds a small tree: main owns "owned" and has "child", while "grand" is a child of "owned".
    // The log must show each window's dependants destroyed before the window itself.
    HWND main = make("main", WS_OVERLAPPEDWINDOW);
    HWND owned = make("owned", WS_OVERLAPPEDWINDOW, main);
    HWND child = CreateWindow("child", "child", WS_CHILD, 0, 0, 10, 10, main, nullptr, nullptr, nullptr);
    HWND grandchild = CreateWindow("child", "grand", WS_CHILD, 0, 0, 5, 5, owned, nullptr, nullptr, nullptr);
    HWND other = make("other", WS_OVERLAPPEDWINDOW);
    PostMessage(owned, WM_USER + 4, 0, 0);
    log.clear();
    EXPECT_TRUE(DestroyWindow(main));
    std::vector<std::string> want = {"child:2", "grand:2", "owned:2", "main:2"};
    EXPECT_EQ(log, want);
    for (HWND w : {main, owned, child, grandchild}) EXPECT_FALSE(IsWindow(w));
    EXPECT_TRUE(IsWindow(other));
    EXPECT_FALSE(DestroyWindow(main));
    // A live window would answer 1 + 1 = 2 here.
    EXPECT_EQ(SendMessage(main, WM_USER + 1, 1, 1), 0) << "a dead handle reaches nobody";
    // The message posted to the destroyed window is gone with it.
    script::set_idle_driver([] { return false; });
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
    for (const std::string& s : log) EXPECT_NE(s, "owned:1028");
    EXPECT_EQ(script::windows(), std::vector<HWND>{other});
}

TEST_F(Windows, CloseThroughDefWindowProcDestroys) {
    HWND w = make("a", WS_OVERLAPPEDWINDOW);
    log.clear();
    // logging_proc has no case for closing, so the destruction has to come from the default
    // handling. The log shows just message 2, WM_DESTROY.
    script::close(w);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(log, std::vector<std::string>{"a:2"});
    HWND v = make("b", WS_OVERLAPPEDWINDOW);
    SendMessage(v, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(v));
}

TEST_F(Windows, UpdateWindowPaintsBeforeItReturns) {
    HWND w = make("a", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    log.clear();
    // logging_proc draws nothing itself; passing WM_PAINT to DefWindowProc is what marks the
    // window valid, so the second UpdateWindow finds no work.
    UpdateWindow(w);
    EXPECT_EQ(log, std::vector<std::string>{"a:15"});
    UpdateWindow(w);  // valid now: nothing to paint
    EXPECT_EQ(log.size(), 1u);
    InvalidateRect(w, nullptr, TRUE);
    script::pump();
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(Windows, FindWindowByTitleAndOccurrence) {
    HWND a = make("same", WS_OVERLAPPEDWINDOW);
    HWND b = make("same", WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(script::find_window("same"), a);
    EXPECT_EQ(script::find_window("same", 1), b);
    EXPECT_EQ(script::find_window("same", 2), nullptr);
    SetWindowText(b, "renamed");
    EXPECT_EQ(script::find_window("renamed"), b);
    char buf[5];
    // A buffer of 5 holds four characters and the terminating zero, and the return value leaves
    // out the zero.
    EXPECT_EQ(GetWindowText(b, buf, 5), 4);
    EXPECT_STREQ(buf, "rena");
}

TEST_F(Windows, CaptureKeepsTheMouseOutsideTheWindow) {
    HWND a = make("a", WS_POPUP);  // at (10, 20), no frame
    HWND b = CreateWindow("child", "b", WS_POPUP, 200, 20, 50, 50, nullptr, nullptr, nullptr, nullptr);
    std::vector<POINT> seen;
    script::Observer o;
    o.mouse = [&](HWND w, UINT, int x, int y) {
        EXPECT_EQ(w, a);
        seen.push_back(POINT{x, y});
    };
    script::set_observer(o);
    SetCapture(a);
    EXPECT_EQ(GetCapture(), a);
    log.clear();
    // The point (0, 0) of b is at x = 200 on the screen and a starts at x = 10, so the captured
    // message carries x = 190. Both windows are at y = 20, which gives y = 0.
    script::move(b, 0, 0);  // 190 pixels to the right of a's client origin
    script::mouse(a, WM_MOUSEMOVE, -5, -3);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].x, 190);
    EXPECT_EQ(seen[0].y, 0);
    EXPECT_EQ(seen[1].x, -5);
    std::vector<std::string> want = {"a:512", "a:512"};
    EXPECT_EQ(log, want);
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Windows, NegativeCoordinatesSurviveThePacking) {
    // Each coordinate is cut to 16 bits, -7 becoming 0xFFF9, and must be sign-extended when it is
    // read back.
    LPARAM lp = MAKELPARAM(-7, -300);
    EXPECT_EQ(GET_X_LPARAM(lp), -7);
    EXPECT_EQ(GET_Y_LPARAM(lp), -300);
}

TEST_F(Windows, ManyWindowsComeAndGo) {
    HWND main = make("main", WS_OVERLAPPEDWINDOW);
    for (int i = 0; i < 500; ++i) {
        HWND w = make("w", WS_OVERLAPPEDWINDOW, main, 300, 300);
        ASSERT_NE(w, nullptr);
        if (i % 2) DestroyWindow(w);
    }
    // The odd passes destroy their window, so 250 owned windows remain, plus main.
    EXPECT_EQ(script::windows().size(), 251u);
    DestroyWindow(main);
    EXPECT_TRUE(script::windows().empty());
}

TEST_F(Windows, ScriptNamesAddTheSlotWhereTitlesRepeat) {
    HWND a = make("BW Buffer # 0", WS_OVERLAPPEDWINDOW);
    HWND lone = make("Lone", WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(script::window_name(a), "BW Buffer # 0");
    HWND b = make("BW Buffer # 0", WS_OVERLAPPEDWINDOW);
    // The word at offset 4 supplies the slot that window_name appends after "@" once two windows
    // share a title. Before b existed, a's name was the bare title.
    SetWindowWord(a, 4, 2);
    SetWindowWord(b, 4, 3);
    EXPECT_EQ(script::window_name(a), "BW Buffer # 0@2");
    EXPECT_EQ(script::window_name(b), "BW Buffer # 0@3");
    EXPECT_EQ(script::resolve_window("BW Buffer # 0@3"), b);
    EXPECT_EQ(script::resolve_window("\"BW Buffer # 0\"@2"), a);
    EXPECT_EQ(script::resolve_window("BW Buffer # 0@9"), nullptr) << "the slot is required to match";
    // Without a slot, a repeated title resolves to the window created first.
    EXPECT_EQ(script::resolve_window("BW Buffer # 0"), a);
    EXPECT_EQ(script::resolve_window("Lone"), lone);
    EXPECT_EQ(script::resolve_window("Nobody"), nullptr);
}

TEST_F(Windows, CursorsAndScriptedMetrics) {
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
    ASSERT_NE(arrow, nullptr);
    ASSERT_NE(wait, nullptr);
    EXPECT_NE(arrow, wait);
    SetCursor(arrow);
    EXPECT_EQ(SetCursor(wait), arrow);
    EXPECT_EQ(GetCursor(), wait);
    EXPECT_EQ(LoadCursor(nullptr, "IDC_NONE"), nullptr);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    // These border and caption sizes are the same ones the client area test counts on.
    EXPECT_EQ(GetSystemMetrics(SM_CXBORDER), 1);
    EXPECT_EQ(GetSystemMetrics(SM_CYBORDER), 1);
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 20);
}
