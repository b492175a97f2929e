// The main window procedure, the dispatcher and the File-menu toggles.
#include "shell/mainwnd.h"

#include <algorithm>

#include "buffers/store.h"
#include "dialogs/params.h"
#include "display/buffer_window.h"
#include "display/results.h"
#include "shell/commands.h"
#include "shell/image_commands.h"

namespace {

constexpr UINT kReadoutItem = 212;
constexpr int kReadoutChildId = 5;

}  // namespace

void dispatch_command(HWND main, uint16_t id) {
    dispatch_color_command(main, id);
    dispatch_grey_command(main, id);
}

void toggle_readout(HWND main) {
    if (coords_on == 1) {
        coords_on = 0;
        CheckMenuItem(main_menu, kReadoutItem, MF_BYCOMMAND | MF_UNCHECKED);
        if (readout_window != nullptr) DestroyWindow(readout_window);
        readout_window = nullptr;
        return;
    }
    coords_on = 1;
    CheckMenuItem(main_menu, kReadoutItem, MF_BYCOMMAND | MF_CHECKED);
    // A status bar along the bottom of the client area, where it stays
    // however wide the main window is (WM_SIZE places it again).
    RECT client;
    GetClientRect(main, &client);
    readout_window = CreateWindow(
        "write", "COORDINATES", WS_CHILD | WS_VISIBLE | WS_DLGFRAME, 0,
        std::max(0, static_cast<int>(client.bottom) - kReadoutHeight), client.right, kReadoutHeight, main,
        reinterpret_cast<HMENU>(static_cast<intptr_t>(kReadoutChildId)), app_instance, nullptr);
    if (readout_window != nullptr) {
        ShowWindow(readout_window, SW_SHOWNORMAL);
        UpdateWindow(readout_window);
        return;
    }
    // Without memory for the window the read-out stays off.
    coords_on = 0;
    CheckMenuItem(main_menu, kReadoutItem, MF_BYCOMMAND | MF_UNCHECKED);
}

void arm_write_pixel(HWND /*main*/) {
    write_armed = 1;
}

void about_command(HWND main) {
    DialogBox(app_instance, "AboutBox", main, ABOUT);
}

LRESULT MENUWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            dispatch_command(hwnd, LOWORD(wParam));
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_SIZE:
            if (lParam != 0) InvalidateRect(hwnd, nullptr, TRUE);
            readout_place(hwnd);
            return 0;
        case WM_MOUSEMOVE:
        case WM_NCMOUSEMOVE:
            // Over the main window the mouse is over no image.
            if (coords_on == 1) readout_clear();
            return 0;
        case WM_DROPFILES:
            open_dropped_files(hwnd, reinterpret_cast<HDROP>(lParam));
            return 0;
        case WM_RBUTTONDOWN:
            roi_reset();
            region_outline_update();
            return 0;
        case WM_CLOSE:
            // Closing the main window ends the program, as "&Exit" does.
            if (exit_confirmed(hwnd)) DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            // Exit may have freed the buffers already; each free empties its
            // entry, so nothing is freed twice.
            free_all_buffers();
            readout_window = nullptr;
            coords_on = 0;
            if (hwnd == main_window) {
                main_window = nullptr;
                PostQuitMessage(0);
            }
            return 0;
        default:
            return DefWindowProc(hwnd, message, wParam, lParam);
    }
}
