// Steps the File menu's open and save commands share: a modal dialog by its
// template's name, the hourglass and the arrow around the work, and a box
// naming the file.
#pragma once

#include <cstdio>
#include <string>

#include "buffers/store.h"
#include "platform/win.h"

inline bool run_dialog(HWND main, const char* name, DLGPROC proc) {
    return DialogBox(app_instance, name, main, proc) == 1;
}

inline void hourglass() {
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
}
inline void arrow() {
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

// A message with the file's name (and numbers) put into `format`.
template <typename... Args>
void tell_file(HWND main, const char* format, const char* name, Args... args) {
    const int n = std::snprintf(nullptr, 0, format, name, args...);
    std::string text(static_cast<size_t>(n > 0 ? n : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, format, name, args...);
    MessageBox(main, text.c_str(), kAppTitle, MB_OK | MB_ICONINFORMATION);
}
