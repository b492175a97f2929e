// The open and save dialogs with a directory list, and the path helpers they
// share.
#include "dialogs/file_dialogs.h"

#include <cstring>

#include "dialogs/params.h"

char open_name[kOpenNameSize];
char file_pattern[kPatternSize] = "*.*";
char default_extension[kPatternSize] = ".txt";
char directory_spec[kDirectorySpecSize];
char list_text[kListTextSize];

namespace {

constexpr const char* kNoFileName = "No filename specified.";
constexpr UINT kListAttributes = DDL_DIRECTORY | DDL_DRIVES;

// Copies at most size - 1 characters of `in` and the terminator.
void copy_cut(char* out, const char* in, size_t size) {
    size_t n = std::strlen(in);
    if (n > size - 1) n = size - 1;
    std::memmove(out, in, n);
    out[n] = '\0';
}

// Appends `in` to the text in `out` (a buffer of `size` bytes), cut there.
void append_cut(char* out, const char* in, size_t size) {
    size_t used = std::strlen(out);
    if (used + 1 < size) copy_cut(out + used, in, size - used);
}

bool has_wildcard(const char* text) {
    return std::strpbrk(text, "*?") != nullptr;
}

void select_name_field(HWND dialog) {
    SendDlgItemMessage(dialog, kFileNameField, EM_SETSEL, 0, MAKELPARAM(0, 32767));
    SetFocus(GetDlgItem(dialog, kFileNameField));
}

// A click in the list: the entry goes into the name field, a directory
// followed by the current pattern, so that choosing it lists its files.
void take_selection(HWND dialog) {
    if (DlgDirSelect(dialog, list_text, kFileList)) append_cut(list_text, file_pattern, kListTextSize);
    SetDlgItemText(dialog, kFileNameField, list_text);
    select_name_field(dialog);
}

// OK with the name field's text in `name` (a buffer of `size` bytes): a
// wildcard lists again and keeps the dialog open; a name ends the dialog;
// an empty text is refused.
BOOL choose(HWND dialog, char* name, int size) {
    if (!file_name_acceptable(dialog, name)) return 1;
    if (has_wildcard(name)) {
        split_path(dialog, list_text, file_pattern, name);
        if (list_text[0] != '\0') copy_cut(directory_spec, list_text, kDirectorySpecSize);
        take_extension(default_extension, file_pattern);
        list_directory(dialog);
        return 1;
    }
    if (name[0] != '\0') {
        // The default extension must fit as well.
        char completed[kFileNameSize + kPatternSize];
        copy_cut(completed, name, sizeof completed);
        add_default_extension(completed, default_extension, sizeof completed);
        if (!file_name_acceptable(dialog, completed)) return 1;
        add_default_extension(name, default_extension, size);
        EndDialog(dialog, 1);
        return 1;
    }
    MessageBox(dialog, kNoFileName, nullptr, MB_OK | MB_ICONSTOP);
    return 1;
}

// What the two procedures share; `ok` reads the fields and chooses.
BOOL file_dialog(HWND dialog, UINT message, WPARAM wParam, BOOL (*ok)(HWND)) {
    if (message != WM_COMMAND) return 0;
    switch (LOWORD(wParam)) {
        case IDOK:
            return ok(dialog);
        case IDCANCEL:
            EndDialog(dialog, 0);
            return 0;
        case kFileList:
            if (HIWORD(wParam) == LBN_SELCHANGE) {
                take_selection(dialog);
                return 1;
            }
            if (HIWORD(wParam) == LBN_DBLCLK) {
                // The click before the double click normally put the entry
                // into the name field already; take it again so the double
                // click alone is enough.
                take_selection(dialog);
                return ok(dialog);
            }
            return 1;
        default:
            return 0;
    }
}

BOOL open_ok(HWND dialog) {
    GetDlgItemText(dialog, kFileNameField, open_name, kFileNameLimit);
    return choose(dialog, open_name, kOpenNameSize);
}

BOOL save_ok(HWND dialog) {
    GetDlgItemText(dialog, kFileNameField, save_name, kFileNameLimit);
    GetDlgItemText(dialog, 701, first_text, kNumberLimit);
    return choose(dialog, save_name, kSaveNameSize);
}

}  // namespace

void file_dialog_texts_reset() {
    open_name[0] = '\0';
    std::strcpy(file_pattern, "*.*");
    std::strcpy(default_extension, ".txt");
    directory_spec[0] = '\0';
    list_text[0] = '\0';
}

void list_directory(HWND dialog) {
    copy_cut(list_text, directory_spec, kListTextSize);
    append_cut(list_text, file_pattern, kListTextSize);
    const bool listed = DlgDirList(dialog, list_text, kFileList, kDirectoryText, kListAttributes) != 0;
    if (!listed) {
        // The directory cannot be listed: show the pattern's files of the
        // current directory instead.
        copy_cut(list_text, file_pattern, kListTextSize);
        DlgDirList(dialog, list_text, kFileList, kDirectoryText, kListAttributes);
    }
    // The listed directory is now the current one. A relative step (or one
    // through "..") must not be applied again by the next listing, and a
    // directory that cannot be listed is not tried again.
    if (!listed || directory_spec[0] != '/' || std::strstr(directory_spec, "..") != nullptr)
        directory_spec[0] = '\0';
    SetDlgItemText(dialog, kFileNameField, file_pattern);
}

void split_path(HWND, char* directory, char* pattern, const char* input) {
    const char* slash = std::strrchr(input, '/');
    if (slash == nullptr) {
        copy_cut(pattern, input, kPatternSize);
        directory[0] = '\0';
        return;
    }
    // The pattern first: `input` may be the directory buffer itself.
    char tail[kPatternSize];
    copy_cut(tail, slash + 1, kPatternSize);
    const size_t n = static_cast<size_t>(slash - input) + 1;
    copy_cut(directory, input, n + 1 < kListTextSize ? n + 1 : kListTextSize);
    copy_cut(pattern, tail, kPatternSize);
}

void take_extension(char* extension, const char* pattern) {
    const char* dot = std::strchr(pattern, '.');
    if (dot == nullptr || has_wildcard(dot)) return;
    copy_cut(extension, dot, kPatternSize);
}

void add_default_extension(char* name, const char* extension, int size) {
    if (size <= 0) return;
    const char* slash = std::strrchr(name, '/');
    const char* last = slash != nullptr ? slash + 1 : name;
    if (std::strchr(last, '.') == nullptr) append_cut(name, extension, static_cast<size_t>(size));
}

BOOL OPENDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        // The list shows the current pattern's files; the name field always
        // starts at "*.*", so OK on it lists everything again.
        list_directory(dialog);
        SetDlgItemText(dialog, kFileNameField, "*.*");
        select_name_field(dialog);
        return 0;
    }
    return file_dialog(dialog, message, wParam, open_ok);
}

BOOL NEWTOFILE(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        list_directory(dialog);
        save_name[0] = '\0';
        SetDlgItemText(dialog, kFileNameField, save_name);
        SetDlgItemText(dialog, 701, remembered_source);
        select_name_field(dialog);
        return 0;
    }
    return file_dialog(dialog, message, wParam, save_ok);
}
