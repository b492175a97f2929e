// The Buffers dialog procedure.
#include "buffers/buffer_dialog.h"

#include "buffers/store.h"

namespace {

// Limits follow GetDlgItemText's convention and include the terminating null, so 5 reads at most
// four characters and 10 at most nine.
constexpr int kCountLimit = 5;
constexpr int kSizeLimit = 10;

struct Field {
    int id;
    char* text;
    int limit;
};

// Loading and saving both walk this one table, so a field's id, store text and limit stay paired
// in both directions.
const Field kFields[] = {
    {101, bw_count_text, kCountLimit},    {102, bw_cols_text, kSizeLimit},
    {103, bw_rows_text, kSizeLimit},      {107, int_count_text, kCountLimit},
    {108, int_cols_text, kSizeLimit},     {109, int_rows_text, kSizeLimit},
    {104, float_count_text, kCountLimit}, {105, float_cols_text, kSizeLimit},
    {106, float_rows_text, kSizeLimit},
};

}  // namespace

BOOL BUFFERDIALOG(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    if (message == WM_INITDIALOG) {
        for (const Field& f : kFields) SetDlgItemText(dialog, f.id, f.text);
        return 0;
    }
    if (message != WM_COMMAND) return 0;
    switch (LOWORD(wParam)) {
        case IDOK:
            // Cancel does not reach this loop, so the store's texts then keep their values;
            // buffers_command applies them only on result 1.
            for (const Field& f : kFields) GetDlgItemText(dialog, f.id, f.text, f.limit);
            EndDialog(dialog, 1);
            return 1;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return 0;
        default:
            return 0;
    }
}
