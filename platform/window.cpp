// Window classes, windows and the message queue.
#include "platform/internal.h"

BOOL DestroyWindow(HWND hwnd) {
    PlatformState& s = platform_state();
    if (!s.live.count(hwnd)) return FALSE;
    return TRUE;
}
