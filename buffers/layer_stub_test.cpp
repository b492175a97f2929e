// Weak stand-ins for window-layer calls the store links against, used only
// while the layer's window backend is not linked in; the real definitions
// take precedence when present.
#include "platform/win.h"

#define WEAK __attribute__((weak))
WEAK extern const char* const IDC_ARROW;
const char* const IDC_ARROW = "arrow";
WEAK extern const char* const IDC_WAIT;
const char* const IDC_WAIT = "wait";
WEAK BOOL DestroyWindow(HWND) {
    return 1;
}
WEAK int DialogBox(HINSTANCE, const char*, HWND, DLGPROC) {
    return -1;
}
WEAK BOOL EndDialog(HWND, int) {
    return 1;
}
WEAK int GetDlgItemText(HWND, int, char* out, int) {
    return out[0] = 0;
}
WEAK HCURSOR LoadCursor(HINSTANCE, const char* name) {
    return name;
}
WEAK int MessageBox(HWND, const char*, const char*, UINT) {
    return IDOK;
}
WEAK LRESULT SendMessage(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}
WEAK HCURSOR SetCursor(HCURSOR c) {
    return c;
}
WEAK void SetDlgItemText(HWND, int, const char*) {}
WEAK UINT WinExec(const char*, UINT) {
    return 32;
}
