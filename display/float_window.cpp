// Float windows: creation, the window procedure of class "floatview", the
// mapping of reals to grey levels, painting through one-line 24-bit DIBs and
// the value read-out.
#include "display/float_window.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "buffers/store.h"
#include "display/buffer_window.h"
#include "display/placement.h"
#include "display/results.h"

namespace {

constexpr int kWordBuffer = 0;
constexpr int kWordFlags = 2;
constexpr int kWordPlace = 4;
constexpr UINT kReadoutItem = 212;

HWND places[kMaxFloatWindows + 1] = {};

int16_t word(HWND hwnd, int offset) {
    return static_cast<int16_t>(GetWindowWord(hwnd, offset));
}

float** matrix_of(int16_t number) {
    return float_number_valid(number) ? float_buffer(number) : nullptr;
}

int open_count() {
    int n = 0;
    for (int p = 1; p <= kMaxFloatWindows; ++p)
        if (places[p] != nullptr) ++n;
    return n;
}

// The real that is mapped linearly: the element itself, or ln(1 + |v|).
double shown_value(float v, uint16_t flags) {
    if ((flags & kFloatViewLog) != 0) return std::log1p(std::fabs(static_cast<double>(v)));
    return v;
}

void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    float** m = matrix_of(word(hwnd, kWordBuffer));
    const int rows = float_rows, cols = float_cols;
    if (m != nullptr && rows > 0 && cols > 0 && dc != nullptr) {
        const size_t n = static_cast<size_t>(rows) * static_cast<size_t>(cols);
        uint8_t* levels = new (std::nothrow) uint8_t[n];
        uint8_t* line = new (std::nothrow) uint8_t[3 * static_cast<size_t>(cols)];
        if (levels != nullptr && line != nullptr &&
            float_view_levels(m, rows, cols, static_cast<uint16_t>(word(hwnd, kWordFlags)), levels) == 0) {
            BITMAPINFO header{};
            header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            header.bmiHeader.biWidth = cols;
            header.bmiHeader.biHeight = 1;
            header.bmiHeader.biPlanes = 1;
            header.bmiHeader.biBitCount = 24;
            for (int r = 0; r < rows; ++r) {
                const uint8_t* g = levels + static_cast<size_t>(r) * cols;
                for (int c = 0; c < cols; ++c) line[3 * c] = line[3 * c + 1] = line[3 * c + 2] = g[c];
                SetDIBitsToDevice(dc, 0, r, cols, 1, 0, 0, 0, 1, line, &header, DIB_RGB_COLORS);
            }
        }
        delete[] line;
        delete[] levels;
    }
    EndPaint(hwnd, &ps);
}

void report_value(HWND hwnd, int x, int y) {
    if (coords_on != 1 || readout_window == nullptr) return;
    float** m = matrix_of(word(hwnd, kWordBuffer));
    if (m == nullptr || x < 0 || y < 0 || x >= float_cols || y >= float_rows) return;
    const auto flags = static_cast<uint16_t>(word(hwnd, kWordFlags));
    const int row = float_view_element(y, float_rows, flags);
    const int col = float_view_element(x, float_cols, flags);
    char text[80];
    // Padded so a shorter value overwrites the whole of a longer one.
    const int n = std::snprintf(text, sizeof text, " X=%4.4d  Y=%4.4d  V=%-14g", col, row,
                                static_cast<double>(m[row][col]));
    HDC dc = GetDC(readout_window);
    if (dc == nullptr) return;
    TextOut(dc, 5, 2, text, n);
    ReleaseDC(readout_window, dc);
}

void window_destroyed(HWND hwnd) {
    const int place = word(hwnd, kWordPlace);
    if (place >= 1 && place <= kMaxFloatWindows && places[place] == hwnd) places[place] = nullptr;
    // The read-out item stays usable while any buffer or float window exists.
    if (open_count() == 0 && open_windows == 0 && main_menu != nullptr)
        EnableMenuItem(main_menu, kReadoutItem, MF_BYCOMMAND | MF_GRAYED);
    if (main_window != nullptr) SetActiveWindow(main_window);
}

}  // namespace

BOOL register_float_window_class(HINSTANCE instance) {
    set_float_window_closer(close_float_windows);
    for (HWND& w : places) w = nullptr;
    WNDCLASS wc;
    wc.style = CS_NONE;
    wc.lpfnWndProc = FLOATWNDPROC;
    wc.cbWndExtra = 6;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "floatview";
    return RegisterClass(&wc) != 0 ? TRUE : FALSE;
}

int float_view_element(int i, int n, uint16_t flags) {
    if ((flags & kFloatViewCentred) == 0 || n <= 0) return i;
    return (i + n / 2) % n;
}

int16_t float_view_levels(float** m, int rows, int cols, uint16_t flags, uint8_t* out) {
    if (m == nullptr || out == nullptr) return -1;
    double lo = 0, hi = 0;
    bool any = false;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            if (!std::isfinite(m[r][c])) continue;
            const double v = shown_value(m[r][c], flags);
            if (!any || v < lo) lo = v;
            if (!any || v > hi) hi = v;
            any = true;
        }
    }
    const double scale = hi > lo ? 255.0 / (hi - lo) : 0.0;
    for (int i = 0; i < rows; ++i) {
        const float* row = m[float_view_element(i, rows, flags)];
        uint8_t* o = out + static_cast<size_t>(i) * cols;
        for (int j = 0; j < cols; ++j) {
            const float e = row[float_view_element(j, cols, flags)];
            if (std::isnan(e)) {
                o[j] = 0;
            } else if (std::isinf(e)) {
                // The log view shows both infinities as the largest magnitude.
                o[j] = e > 0 || (flags & kFloatViewLog) != 0 ? 255 : 0;
            } else {
                const double g = (shown_value(e, flags) - lo) * scale + 0.5;
                o[j] = static_cast<uint8_t>(g < 0 ? 0 : g > 255 ? 255 : g);
            }
        }
    }
    return 0;
}

bool any_float_window_open() {
    return open_count() > 0;
}

HWND float_window_at(int place) {
    if (place < 1 || place > kMaxFloatWindows) return nullptr;
    HWND w = places[place];
    return w != nullptr && IsWindow(w) ? w : nullptr;
}

void open_float_window(HWND main, int16_t number, uint16_t flags) {
    int place = 1;
    while (place <= kMaxFloatWindows && float_window_at(place) != nullptr) ++place;
    if (place > kMaxFloatWindows) return;

    char title[32];
    std::snprintf(title, sizeof title, "Float Buffer #%2d", number);
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    const int frame_w = 2 * border_width + float_cols;
    const int frame_h = float_rows + caption_height + border_height;
    const POINT at = main != nullptr ? place_window(main, frame_w, frame_h) : POINT{0, 0};
    HWND w = CreateWindow("floatview", title, WS_CAPTION | WS_SYSMENU, at.x, at.y, frame_w, frame_h, main,
                          nullptr, app_instance, nullptr);
    if (w == nullptr) {
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        return;
    }
    places[place] = w;
    SetWindowWord(w, kWordBuffer, static_cast<WORD>(number));
    SetWindowWord(w, kWordFlags, flags);
    SetWindowWord(w, kWordPlace, static_cast<WORD>(place));
    ShowWindow(w, SW_SHOWNORMAL);
    UpdateWindow(w);
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

void refresh_float_windows(int16_t number) {
    set_float_changed(number, true);
    for (int p = 1; p <= kMaxFloatWindows; ++p) {
        HWND w = float_window_at(p);
        if (w != nullptr && word(w, kWordBuffer) == number) SendMessage(w, WM_PAINT, 0, 0);
    }
}

void close_float_windows(int16_t first, int16_t last) {
    for (int p = 1; p <= kMaxFloatWindows; ++p) {
        HWND w = float_window_at(p);
        if (w == nullptr) continue;
        const int16_t number = word(w, kWordBuffer);
        if (number >= first && number <= last) DestroyWindow(w);
    }
}

LRESULT FLOATWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            if (main_menu != nullptr) EnableMenuItem(main_menu, kReadoutItem, MF_BYCOMMAND | MF_ENABLED);
            break;
        case WM_DESTROY:
            window_destroyed(hwnd);
            break;
        case WM_PAINT:
            paint(hwnd);
            return 0;
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_INITMENU:
            gray_sizing_commands(hwnd);
            break;
        case WM_MOUSEMOVE:
            report_value(hwnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return 0;
        case WM_NCMOUSEMOVE:
        case WM_MOUSELEAVE:
            if (coords_on == 1) readout_clear();
            return 0;
        case WM_SIZE:
            return 0;
        default:
            break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}
