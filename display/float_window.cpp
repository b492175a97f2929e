// Float windows: creation, the window procedure of class "floatview", the
// mapping of reals to grey levels, painting through one-line 24-bit DIBs and
// the value read-out.
#include "display/float_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "buffers/store.h"
#include "display/buffer_window.h"
#include "display/placement.h"
#include "display/results.h"
#include "display/view.h"

namespace {

// Shows float matrices as grey pictures, one window per place, with places numbered from 1.
// Opening a window takes the lowest free place, resets its view and grey mapping, and records
// buffer number, flags and place in the window's words, from which the later messages find their
// data. A client pixel goes through the view to a display position, through float_view_element to
// a matrix element, and through level_of to a grey. The window procedure offers a message to the
// view first, and destroying a window frees its place.
constexpr int kWordBuffer = 0;
constexpr int kWordFlags = 2;
constexpr int kWordPlace = 4;
constexpr UINT kReadoutItem = 212;

// Index 0 stays unused, because place 0 means "no place" to the callers of place_of.
HWND places[kMaxFloatWindows + 1] = {};

// Each place's view, its title at 1:1, and the grey mapping of its last
// paint of the whole window (kept for what scrolling uncovers).
struct Mapping {
    bool made = false;
    double lo = 0, scale = 0;
    uint32_t grey[256] = {};  // the colour the display shows for each level
};
ImageView place_view[kMaxFloatWindows + 1];
char place_title[kMaxFloatWindows + 1][40];
Mapping place_mapping[kMaxFloatWindows + 1];

// The place word counts only when the table points back at the same window. While CreateWindow is
// still running the word is 0, so early messages bypass the view and an early paint draws nothing.
int place_of(HWND hwnd) {
    const int place = static_cast<int16_t>(GetWindowWord(hwnd, kWordPlace));
    return place >= 1 && place <= kMaxFloatWindows && places[place] == hwnd ? place : 0;
}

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

// The smallest shown value of the finite elements and the scale that maps
// the largest to 255 (0 when all are equal or none is finite).
void value_range(float** m, int rows, int cols, uint16_t flags, double* lo_out, double* scale_out) {
    double lo = 0, hi = 0;
    bool any = false;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            // One infinity or NaN would spoil the range for the whole picture, so these are left
            // out here and get their level in level_of.
            if (!std::isfinite(m[r][c])) continue;
            const double v = shown_value(m[r][c], flags);
            // The first finite element sets both ends. Otherwise a matrix of negative values would
            // keep 0 as its largest.
            if (!any || v < lo) lo = v;
            if (!any || v > hi) hi = v;
            any = true;
        }
    }
    *lo_out = lo;
    *scale_out = hi > lo ? 255.0 / (hi - lo) : 0.0;
}

// With a range of -1 to 3 the scale is 255 / 4 = 63.75, so 1 gives 2 * 63.75 + 0.5 = 128. With
// scale 0 every finite element gives 0.5, hence level 0, black.
uint8_t level_of(float e, uint16_t flags, double lo, double scale) {
    if (std::isnan(e)) return 0;
    // The log view shows both infinities as the largest magnitude.
    if (std::isinf(e)) return e > 0 || (flags & kFloatViewLog) != 0 ? 255 : 0;
    const double g = (shown_value(e, flags) - lo) * scale + 0.5;
    // Clamped before the cast, as converting an out-of-range double to a byte is undefined. A
    // value can lie outside the range when the kept mapping is older than the element.
    return static_cast<uint8_t>(g < 0 ? 0 : g > 255 ? 255 : g);
}

// Converts only the client rectangle to paint: every pixel's element
// through the view, its grey level through the mapping of the last whole
// paint (made anew when the whole window is painted).
void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    const int place = place_of(hwnd);
    float** m = matrix_of(word(hwnd, kWordBuffer));
    const int rows = float_rows, cols = float_cols;
    int width = 0, height = 0, stride = 0;
    uint32_t* bits = dc != nullptr ? GetSurfaceBits(dc, &width, &height, &stride) : nullptr;
    if (place == 0 || m == nullptr || rows <= 0 || cols <= 0 || bits == nullptr) {
        // BeginPaint needs its EndPaint even when there is nothing to draw; without it the window
        // would stay invalid and be asked to paint again.
        EndPaint(hwnd, &ps);
        return;
    }
    const auto flags = static_cast<uint16_t>(word(hwnd, kWordFlags));
    const ImageView& v = place_view[place];
    Mapping& k = place_mapping[place];
    const RECT& r = ps.rcPaint;
    // A partial paint keeps the old range, so a strip uncovered by scrolling matches the greys
    // already beside it.
    if (!k.made || (r.left <= 0 && r.top <= 0 && r.right >= width && r.bottom >= height)) {
        value_range(m, rows, cols, flags, &k.lo, &k.scale);
        for (int g = 0; g < 256; ++g) {
            // The nearest colours are looked up once per level rather than per pixel, and repacked
            // because a COLORREF has red in its low byte while the surface has it above green and
            // blue.
            const COLORREF c = GetNearestColor(dc, RGB(g, g, g));
            k.grey[g] = (uint32_t{GetRValue(c)} << 16) | (uint32_t{GetGValue(c)} << 8) | GetBValue(c);
        }
        k.made = true;
    }
    const int32_t x0 = std::max<int32_t>(0, r.left), x1 = std::min<int32_t>(width, r.right);
    const int32_t y0 = std::max<int32_t>(0, r.top), y1 = std::min<int32_t>(height, r.bottom);
    // An empty paint rectangle would make the difference negative, which as a size_t would be a
    // huge length.
    std::vector<int32_t> element_cols(static_cast<size_t>(std::max(0, x1 - x0)));
    for (int32_t x = x0; x < x1; ++x) {
        const int32_t j = view_image_col(v, x);
        // Column lookups are the same for all rows, so they are done once; -1 marks a column
        // beyond the image, painted white below.
        element_cols[static_cast<size_t>(x - x0)] =
            j >= 0 && j < cols ? float_view_element(j, cols, flags) : -1;
    }
    for (int32_t y = y0; y < y1; ++y) {
        // The stride counts pixels, not bytes, since bits points at 32-bit values.
        uint32_t* out = bits + static_cast<size_t>(y) * stride;
        const int32_t i = view_image_row(v, y);
        const float* row = i >= 0 && i < rows ? m[float_view_element(i, rows, flags)] : nullptr;
        for (int32_t x = x0; x < x1; ++x) {
            const int32_t c = element_cols[static_cast<size_t>(x - x0)];
            out[x] = row != nullptr && c >= 0 ? k.grey[level_of(row[c], flags, k.lo, k.scale)] : 0xFFFFFFu;
        }
    }
    EndPaint(hwnd, &ps);
}

// Reports the matrix element, not the display position: in a centred view of 8 columns the
// leftmost column reads X=0004. Outside the image it returns without drawing, so the previous text
// stays.
void report_value(HWND hwnd, int cx, int cy) {
    if (coords_on != 1 || readout_window == nullptr) return;
    const int place = place_of(hwnd);
    if (place == 0) return;
    // The display position under the mouse, through the window's view.
    const int x = view_image_col(place_view[place], cx), y = view_image_row(place_view[place], cy);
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
    // The place is freed before open_count is asked, or the last window would still count itself
    // and the menu item would stay enabled. Comparing the handle keeps a window that never got its
    // place from freeing another's.
    if (place >= 1 && place <= kMaxFloatWindows && places[place] == hwnd) places[place] = nullptr;
    // The read-out item stays usable while any buffer or float window exists.
    if (open_count() == 0 && open_windows == 0 && main_menu != nullptr)
        EnableMenuItem(main_menu, kReadoutItem, MF_BYCOMMAND | MF_GRAYED);
    if (main_window != nullptr) SetActiveWindow(main_window);
}

}  // namespace

BOOL register_float_window_class(HINSTANCE instance) {
    set_float_window_closer(close_float_windows);
    // Handles left from an earlier start in the same process would otherwise make places look
    // taken.
    for (HWND& w : places) w = nullptr;
    WNDCLASS wc;
    wc.style = CS_NONE;
    wc.lpfnWndProc = FLOATWNDPROC;
    // Three 16-bit words at offsets 0, 2 and 4; a further word needs more room here.
    wc.cbWndExtra = 6;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "floatview";
    return RegisterClass(&wc) != 0 ? TRUE : FALSE;
}

// Maps a display position to an element, rotating by half the length: with n = 8 position 0 shows
// element 4 and position 4 shows element 0. It is its own inverse only for even n (with n = 5, 0
// goes to 2 and 2 to 4), so it must not be used to go from element to position. A length of 0
// returns early, before the remainder would divide by it.
int float_view_element(int i, int n, uint16_t flags) {
    if ((flags & kFloatViewCentred) == 0 || n <= 0) return i;
    return (i + n / 2) % n;
}

// Gives the levels of the picture at 1:1 without a window, using the same range and rounding as
// painting. The caller provides rows * cols bytes in out, filled row by row; an empty matrix
// writes nothing and still returns 0.
int16_t float_view_levels(float** m, int rows, int cols, uint16_t flags, uint8_t* out) {
    if (m == nullptr || out == nullptr) return -1;
    double lo = 0, scale = 0;
    value_range(m, rows, cols, flags, &lo, &scale);
    for (int i = 0; i < rows; ++i) {
        const float* row = m[float_view_element(i, rows, flags)];
        uint8_t* o = out + static_cast<size_t>(i) * cols;
        for (int j = 0; j < cols; ++j)
            o[j] = level_of(row[float_view_element(j, cols, flags)], flags, lo, scale);
    }
    return 0;
}

bool any_float_window_open() {
    return open_count() > 0;
}

HWND float_window_at(int place) {
    if (place < 1 || place > kMaxFloatWindows) return nullptr;
    HWND w = places[place];
    // A handle whose window is gone counts as a free place.
    return w != nullptr && IsWindow(w) ? w : nullptr;
}

void open_float_window(HWND main, int16_t number, uint16_t flags) {
    int place = 1;
    while (place <= kMaxFloatWindows && float_window_at(place) != nullptr) ++place;
    // With all places taken the request ends silently, before the cursor is changed.
    if (place > kMaxFloatWindows) return;

    char title[32];
    std::snprintf(title, sizeof title, "Float Buffer #%2d", number);
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    // As a buffer window: 1:1 from the top-left, no larger than the area the
    // windows go in, scrolled and zoomed through its view.
    ImageView& view = place_view[place];
    // The place's data outlives its window, so the zoom, scroll position and mapping of an earlier
    // window are dropped here. The image size must be in the view before the frame is computed
    // from it.
    view = ImageView{};
    view.image_w = float_cols;
    view.image_h = float_rows;
    place_mapping[place] = Mapping{};
    std::snprintf(place_title[place], sizeof place_title[place], "%s", title);
    DWORD style = 0;
    POINT at{0, 0};
    const POINT frame = view_place_window(main, WS_CAPTION | WS_SYSMENU, view, &style, &at);
    HWND w = CreateWindow("floatview", title, style, at.x, at.y, frame.x, frame.y, main, nullptr,
                          app_instance, nullptr);
    // The place has not been entered in the table yet, so a failed creation leaves it free.
    if (w == nullptr) {
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        return;
    }
    // The table entry and the words must be in place before the window is shown: the first paint
    // finds its view and buffer through them and would otherwise draw nothing.
    places[place] = w;
    SetWindowWord(w, kWordBuffer, static_cast<WORD>(number));
    SetWindowWord(w, kWordFlags, flags);
    SetWindowWord(w, kWordPlace, static_cast<WORD>(place));
    view_add_menu_items(w);
    view_show_scroll_position(w, view);
    ShowWindow(w, SW_SHOWNORMAL);
    UpdateWindow(w);
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

void refresh_float_windows(int16_t number) {
    // The buffer is marked as changed even when no window shows it.
    set_float_changed(number, true);
    for (int p = 1; p <= kMaxFloatWindows; ++p) {
        HWND w = float_window_at(p);
        if (w == nullptr || word(w, kWordBuffer) != number) continue;
        // Dropping the mapping makes the next paint measure the range again even if it covers just
        // part of the window.
        place_mapping[p].made = false;  // the values changed
        SendMessage(w, WM_PAINT, 0, 0);
    }
}

void close_float_windows(int16_t first, int16_t last) {
    for (int p = 1; p <= kMaxFloatWindows; ++p) {
        HWND w = float_window_at(p);
        if (w == nullptr) continue;
        const int16_t number = word(w, kWordBuffer);
        // DestroyWindow runs the WM_DESTROY handling before it returns, which clears this place;
        // the loop goes by place number, so it carries on unharmed.
        if (number >= first && number <= last) DestroyWindow(w);
    }
}

LRESULT FLOATWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The view comes first, and what it handles goes no further. A window without a place yet, as
    // during WM_CREATE, goes straight to the switch.
    if (const int place = place_of(hwnd))
        if (view_message(hwnd, place_view[place], place_title[place], message, wParam, lParam)) return 0;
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
            // Leaves the switch rather than returning, so the default procedure still sees the
            // message after the commands are grayed.
            break;
        case WM_MOUSEMOVE:
            report_value(hwnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return 0;
        case WM_NCMOUSEMOVE:
        case WM_MOUSELEAVE:
            // Leaving the client area wipes the read-out, so no value stays there for a pixel the
            // mouse has left.
            if (coords_on == 1) readout_clear();
            return 0;
        case WM_SIZE:
            return 0;
        default:
            break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}
