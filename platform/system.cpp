// Start-up and shutdown of the layer, the resource table, cursors and the
// system metrics.
#include <cstdlib>
#include <cstring>

#include "platform/internal.h"

// Implemented by the Qt backend.
void qt_backend_start(int argc, char** argv);
void qt_backend_stop();

// The state is allocated on first use and never deleted, so it stays valid even for code that runs
// during static destruction.
PlatformState& platform_state() {
    static PlatformState* s = new PlatformState();
    return *s;
}

void platform_init(PlatformMode mode, int argc, char** argv) {
    // The mode is stored before the backend starts, so start-up code that asks platform_mode()
    // already sees Interactive.
    PlatformState& s = platform_state();
    s.mode = mode;
    if (mode == PlatformMode::Interactive) qt_backend_start(argc, argv);
}

void platform_shutdown() {
    PlatformState& s = platform_state();
    // Top-level windows first; each takes its children and owned windows along.
    while (!s.windows.empty()) {
        HWND w = s.windows.front();
        // The search restarts on each pass because DestroyWindow can remove several entries from
        // the list. If every window left has a parent or owner, the front one is taken.
        for (HWND c : s.windows)
            if (!c->parent && !c->owner) {
                w = c;
                break;
            }
        DestroyWindow(w);
    }
    // The backend stops after the last window is gone and while its hooks are still set; the mode
    // tested here is reset only at the end.
    if (s.mode == PlatformMode::Interactive) qt_backend_stop();
    s.hooks = BackendHooks{};
    s.run_observer = nullptr;
    s.husks.clear();
    s.classes.clear();
    s.queue.clear();
    s.quit = false;
    s.quit_code = 0;
    s.active = s.capture = s.focus = nullptr;
    s.mode = PlatformMode::Scripted;
}

PlatformMode platform_mode() {
    return platform_state().mode;
}

void platform_set_resources(const ResourceTable* table) {
    platform_state().resources = table;
}
const ResourceTable* platform_resources() {
    return platform_state().resources;
}

// ---- Cursors ---------------------------------------------------------------

namespace {
const char arrow_name[] = "IDC_ARROW";
const char wait_name[] = "IDC_WAIT";
}  // namespace

const char* const IDC_ARROW = arrow_name;
const char* const IDC_WAIT = wait_name;

HCURSOR LoadCursor(HINSTANCE, const char* name) {
    if (!name) return nullptr;
    // A name equal in text yields the same pointer as the constant, so cursor handles can be
    // compared by address.
    if (name == IDC_ARROW || std::strcmp(name, arrow_name) == 0) return IDC_ARROW;
    if (name == IDC_WAIT || std::strcmp(name, wait_name) == 0) return IDC_WAIT;
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    PlatformState& s = platform_state();
    HCURSOR prev = s.cursor;
    s.cursor = cursor;
    // Called after the new cursor is stored, so a hook that reads GetCursor() gets the new one.
    if (s.hooks.cursor_changed) s.hooks.cursor_changed(nullptr);
    return prev;
}

HCURSOR GetCursor() {
    return platform_state().cursor;
}

// ---- System metrics --------------------------------------------------------

int GetSystemMetrics(int index) {
    PlatformState& s = platform_state();
    if (s.hooks.system_metric) {
        int v = s.hooks.system_metric(index);
        // A negative value means the hook has no answer and the fixed figures below apply; 0
        // counts as an answer.
        if (v >= 0) return v;
    }
    switch (index) {
        case SM_CXSCREEN:
            return 1024;
        case SM_CYSCREEN:
            return 768;
        case SM_CXBORDER:
        case SM_CYBORDER:
            return 1;
        case SM_CYCAPTION:
            return 20;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
            return 16;
        default:
            return 0;
    }
}

int display_bits() {
    const char* v = std::getenv("VELTRA_DISPLAY_BITS");
    if (!v) return 24;
    int b = std::atoi(v);
    // "8" gives 8, while "16" or text that is no number (atoi gives 0) falls back to 24.
    return (b == 4 || b == 8) ? b : 24;
}
