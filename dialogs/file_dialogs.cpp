// The open and save dialogs with a directory list, and the path helpers they
// share.
#include "dialogs/file_dialogs.h"

#include <limits.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "buffers/store.h"
#include "dialogs/params.h"

char open_name[kOpenNameSize];
char file_pattern[kPatternSize] = "*.*";
char default_extension[kPatternSize] = ".txt";
char directory_spec[kDirectorySpecSize];
char list_text[kListTextSize];

namespace {

// Each dialog's folder, absolute; empty until it is first opened (then the
// program's current directory, which no dialog ever changes).
std::string open_folder, save_folder;
std::string* folder = &open_folder;  // the folder of the dialog that is open

// Patterns an open dialog lists instead of file_pattern (open_dialog_listing),
// until the user types a pattern of his own; empty otherwise.
std::string listing_patterns;

const char* listed_pattern() {
    return listing_patterns.empty() ? file_pattern : listing_patterns.c_str();
}

std::string current_directory() {
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) : std::string(".");
}

const std::string& folder_now() {
    if (folder->empty()) *folder = current_directory();
    return *folder;
}

// `path` in the open dialog's folder: an absolute path as it is, a relative
// one below the folder; "." and ".." steps taken out, no trailing "/".
std::string in_folder(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path p = path.empty()     ? fs::path(folder_now())
                       : path[0] == '/' ? fs::path(path)
                                        : fs::path(folder_now()) / path;
    std::string out = p.lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// How a chosen file is named to the commands: as typed when that names it
// (an absolute name, or a relative one while the folder is the current
// directory), else in full in the dialog's folder.
std::string chosen_name(const char* typed) {
    if (typed[0] == '/' || folder_now() == current_directory()) return typed;
    return in_folder(typed);
}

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
    if (DlgDirSelect(dialog, list_text, kFileList)) append_cut(list_text, listed_pattern(), kListTextSize);
    SetDlgItemText(dialog, kFileNameField, list_text);
    select_name_field(dialog);
}

// OK with the name field's text in `name` (a buffer of `size` bytes): a
// wildcard lists again and keeps the dialog open; a name ends the dialog;
// an empty text is refused.
BOOL choose(HWND dialog, char* name, int size) {
    if (!file_name_acceptable(dialog, name)) return 1;
    if (has_wildcard(name)) {
        const char* slash = std::strrchr(name, '/');
        if (!listing_patterns.empty() && listing_patterns == (slash != nullptr ? slash + 1 : name)) {
            // A directory picked in the list with the patterns it shows:
            // that directory, listed with them.
            const size_t n = slash != nullptr ? static_cast<size_t>(slash - name) + 1 : 0;
            copy_cut(directory_spec, std::string(name, n).c_str(), kDirectorySpecSize);
            list_directory(dialog);
            return 1;
        }
        listing_patterns.clear();
        split_path(dialog, list_text, file_pattern, name);
        if (list_text[0] != '\0') copy_cut(directory_spec, list_text, kDirectorySpecSize);
        take_extension(default_extension, file_pattern);
        list_directory(dialog);
        return 1;
    }
    if (name[0] != '\0') {
        // The default extension must fit as well, and the name is taken in
        // the dialog's folder.
        char completed[kFileNameSize + kPatternSize];
        copy_cut(completed, name, sizeof completed);
        add_default_extension(completed, default_extension, sizeof completed);
        const std::string chosen = chosen_name(completed);
        if (!file_name_acceptable(dialog, chosen.c_str())) return 1;
        copy_cut(name, chosen.c_str(), static_cast<size_t>(size));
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
    listing_patterns.clear();
    open_folder.clear();
    save_folder.clear();
    folder = &open_folder;
    open_name[0] = '\0';
    std::strcpy(file_pattern, "*.*");
    std::strcpy(default_extension, ".txt");
    directory_spec[0] = '\0';
    list_text[0] = '\0';
}

void list_directory(HWND dialog) {
    // The directory typed last is taken in the dialog's folder, which then
    // becomes the folder: a relative step is applied once.
    const std::string target = in_folder(directory_spec);
    copy_cut(list_text, (target == "/" ? target : target + "/").c_str(), kListTextSize);
    append_cut(list_text, listed_pattern(), kListTextSize);
    if (DlgDirList(dialog, list_text, kFileList, kDirectoryText, kListAttributes) != 0) {
        *folder = target;
    } else {
        // The directory cannot be listed: show the pattern's files of the
        // folder instead.
        copy_cut(list_text, (folder_now() + "/").c_str(), kListTextSize);
        append_cut(list_text, listed_pattern(), kListTextSize);
        DlgDirList(dialog, list_text, kFileList, kDirectoryText, kListAttributes);
    }
    directory_spec[0] = '\0';
    SetDlgItemText(dialog, kFileNameField, listed_pattern());
}

const char* file_dialog_folder(bool save) {
    const std::string& f = save ? save_folder : open_folder;
    return f.c_str();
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
    folder = &open_folder;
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
    folder = &save_folder;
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

bool open_dialog_listing(HWND owner, const char* patterns) {
    listing_patterns = patterns != nullptr ? patterns : "";
    const int chosen = DialogBox(app_instance, "Open", owner, OPENDLG);
    listing_patterns.clear();
    return chosen == 1;
}
