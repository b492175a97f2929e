// The signal plot, the parameter result dialogs and the read-out window.
#include "display/results.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "buffers/store.h"
#include "platform/script.h"

namespace {

constexpr int kAxisY = 200;  // the horizontal axis, and the foot of every bar
constexpr int kAxisX = 10;   // the vertical axis, and the column of bar 0
constexpr int kBars = 255;   // elements 0..254
// One less than kAxisY, so the line of the largest element ends at y = 1, inside the window.
constexpr float kTallest = 199.0f;

// LineTo leaves out the end point: a line from x = 10 to x = 300 inks columns 10 to 299.
void line(HDC dc, int x0, int y0, int x1, int y1) {
    MoveTo(dc, x0, y0);
    LineTo(dc, x1, y1);
}

void plot_vector(HWND dialog) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dialog, &ps);
    const float* v = vectors[0];
    // Starting at zero means negative elements never raise the scale. The search covers the whole
    // vector, so an element past the last bar can still set the scale and shrink the visible bars.
    float m = 0.0f;
    if (v != nullptr)
        for (int16_t i = 0; i < vector_length; ++i)
            if (v[i] > m) m = v[i];
    // With no positive element the scale would be zero and the division below would fail, so the
    // values are then plotted against 1.
    if (m == 0.0f) m = 1.0f;

    line(dc, kAxisX, kAxisY, 300, kAxisY);
    line(dc, kAxisX, kAxisY, kAxisX, 0);
    for (int k = 0; k < 10; ++k) {
        // Bar i stands in column i + kAxisX, so tick k marks element 30 * k. The ticks on the
        // vertical axis are 20 pixels apart, counted from the top of the window.
        const int tx = 30 * k + kAxisX;
        line(dc, tx, kAxisY, tx, kAxisY + 5);
        line(dc, kAxisX, 20 * k, kAxisX - 5, 20 * k);
    }
    const int bars = vector_length < kBars ? vector_length : kBars;
    for (int i = 0; v != nullptr && i < bars; ++i) {
        const float scaled = v[i] * kTallest / m;
        // The cast cuts towards zero: 5 against a largest element of 10 gives 99.5 and a height of
        // 99. A negative element gives a negative height, and its line runs down from the axis.
        const int h = static_cast<int>(scaled);
        if (h != 0) line(dc, i + kAxisX, kAxisY, i + kAxisX, kAxisY - h);
    }
    EndPaint(dialog, &ps);
}

// The position of a layout in layouts() is the number the dialog procedures pass to
// parameter_dialog, so reordering the table would print the wrong values. Names and labels are
// string literals, so copied fields keep valid pointers.
struct Layout {
    const char* name;
    std::vector<ResultField> fields;
};

const std::vector<Layout>& layouts() {
    // Built once, on the first call, and shared by the dialogs and the reports. The last number of
    // an entry indexes result_values, and the first is the control that receives the text.
    static const std::vector<Layout> all = {
        {"DISPLAYPARAM1",
         {{701, "Mean Value.........", 0},
          {703, "Variance..............", 1},
          {705, "Skewness.............", 2},
          {711, "Kurtosis...............", 3},
          {713, "Entropy................", 4}}},
        {"DISPLAYPARAM2",
         {{701, "Contrast.........................", 0},
          {703, "Ang. Sec. Mom. ....", 1},
          {705, "Entropy........................", 2},
          {711, "Mean Value...........", 3}}},
        {"DISPLAYPARAM3",
         {{701, "Double Sum........", 0},
          {703, "Short Run Emph.", 1},
          {705, "Long Run Emph.", 2},
          {711, "Grey Lev. Distr.", 3},
          {713, "Run-Length Distr.", 4},
          {715, "Run Percentages", 5}}},
        {"DISPLAYPARAM4",
         {{701, "Contract....................", 0},
          {703, "Ang. Sec. Moment", 1},
          {705, "Inv. Dif. Moment...", 2},
          {711, "Entropy.................", 3},
          {713, "Correlation..............", 4}}},
        {"DISPLAYPARAM5",
         {{701, "Area...........................", 0},
          {703, "Center of Grav. X", 1},
          {705, "Center of Grav. Y", 2},
          {711, "Orientation............", 3},
          {713, "Eccentricity 1......", 4},
          {715, "Eccentricity 2......", 5},
          {809, "Spread....................", 6}}},
        {"DISPLAYPARAM6",
         {{701, "Perimeter....................", 0},
          {703, "Bending Energy.......", 1},
          {705, "Norm. B. Energy......", 2},
          {711, "Compactness............", 3},
          {713, "Norm. Compactness", 4}}},
    };
    return all;
}

// The shared body of the six parameter dialogs: print the values on
// opening, end with 1 on OK and 0 on Cancel.
BOOL parameter_dialog(int which, HWND dialog, UINT message, WPARAM wParam) {
    switch (message) {
        case WM_INITDIALOG:
            for (const ResultField& f : layouts()[static_cast<size_t>(which)].fields) {
                char text[64];
                // "%f" prints six decimals, so 1e-7 shows as 0.000000. The largest float needs 39
                // digits, a point and six decimals, 47 characters with a sign, which fits the 64
                // byte buffer.
                std::snprintf(text, sizeof text, "%f", static_cast<double>(result_values[f.value]));
                SetDlgItemText(dialog, f.id, text);
            }
            return 0;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                EndDialog(dialog, 1);
                return 1;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, 0);
                return 1;
            }
            return 0;
        default:
            return 0;
    }
}

}  // namespace

BOOL SIGNDISP(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    switch (message) {
        // Returning 1 reports the paint as done. plot_vector has already validated the window
        // through BeginPaint and EndPaint.
        case WM_PAINT:
            plot_vector(dialog);
            return 1;
        case WM_INITDIALOG:
            return 1;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                EndDialog(dialog, 0);
                return 1;
            }
            return 0;
        default:
            return 0;
    }
}

// A dialog procedure has no parameter for the layout, so six thin procedures supply it: this one
// passes 0 for the template DISPLAYPARAM1, and DISPLAYPARAM6 passes 5.
BOOL DISPLAYPARAM(HWND d, UINT m, WPARAM w, LPARAM) {
    return parameter_dialog(0, d, m, w);
}
BOOL DISPLAYPARAM2(HWND d, UINT m, WPARAM w, LPARAM) {
    return parameter_dialog(1, d, m, w);
}
BOOL DISPLAYPARAM3(HWND d, UINT m, WPARAM w, LPARAM) {
    return parameter_dialog(2, d, m, w);
}
BOOL DISPLAYPARAM4(HWND d, UINT m, WPARAM w, LPARAM) {
    return parameter_dialog(3, d, m, w);
}
BOOL DISPLAYPARAM5(HWND d, UINT m, WPARAM w, LPARAM) {
    return parameter_dialog(4, d, m, w);
}
BOOL DISPLAYPARAM6(HWND d, UINT m, WPARAM w, LPARAM) {
    return parameter_dialog(5, d, m, w);
}

LRESULT WRITEWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MOVE || message == WM_PAINT) {
        PAINTSTRUCT ps;
        // Nothing is drawn between the two calls. BeginPaint carries out a pending background
        // erase, which is how readout_clear removes the text.
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

void readout_write(int x, int y, int b1, int b2, int b3) {
    if (readout_window == nullptr) return;
    char text[80];
    // Zero padding keeps the text at 39 characters for coordinates 0 to 9999 and values 0 to 999,
    // so a new line covers the previous one. Five ints of 11 characters plus 22 fixed ones make
    // 77, so the buffer holds any input and n is the true length.
    const int n =
        std::snprintf(text, sizeof text, " X=%4.4d  Y=%4.4d  B1=%3.3d  B2=%3.3d  B3=%3.3d", x, y, b1, b2, b3);
    HDC dc = GetDC(readout_window);
    if (dc == nullptr) return;
    TextOut(dc, 5, 2, text, n);
    ReleaseDC(readout_window, dc);
}

void readout_clear() {
    if (readout_window == nullptr || !IsWindow(readout_window)) return;
    // TRUE asks for the background to be erased, and UpdateWindow makes that happen at once
    // instead of when the queue is next idle.
    InvalidateRect(readout_window, nullptr, TRUE);
    UpdateWindow(readout_window);
}

void readout_place(HWND main) {
    if (readout_window == nullptr || !IsWindow(readout_window) || main == nullptr) return;
    RECT client;
    GetClientRect(main, &client);
    // The position is in client coordinates of the main window: a client height of 600 puts the
    // bar at y = 576. In a client area lower than the bar it stays at 0.
    MoveWindow(readout_window, 0, std::max(0, static_cast<int>(client.bottom) - kReadoutHeight),
               static_cast<int>(client.right), kReadoutHeight, TRUE);
}

std::vector<ResultField> result_fields(const std::string& template_name) {
    for (const Layout& l : layouts())
        if (strcasecmp(l.name, template_name.c_str()) == 0) return l.fields;
    return {};
}

std::vector<ResultLine> result_report(const std::string& template_name,
                                      const std::vector<std::pair<int, std::string>>& fields) {
    std::vector<ResultLine> out;
    // The layout decides the order of the report, whatever the order of the recorded fields. A
    // control without a recorded text is left out, and of two records with the same id the first
    // counts.
    for (const ResultField& f : result_fields(template_name)) {
        for (const auto& [id, text] : fields) {
            if (id == f.id) {
                out.push_back({f.label, text});
                break;
            }
        }
    }
    return out;
}

std::vector<ResultLine> last_result_report() {
    const auto& shown = script::dialogs();
    // back() needs at least one record, so an empty history is answered first. A last dialog with
    // another template yields an empty report through result_fields.
    if (shown.empty()) return {};
    return result_report(shown.back().template_name, shown.back().fields);
}
