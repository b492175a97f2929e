// The steps that commands wired by functions of their own share: the
// dialog, the numbers, a message, the cursors.
#pragma once

#include <initializer_list>

#include "buffers/store.h"
#include "platform/win.h"
#include "shell/commands.h"
#include "shell/history.h"

// Runs the modal dialog; true when it ended with OK.
inline bool run_dialog(HWND main, const char* name, DLGPROC proc) {
    return DialogBox(app_instance, name, main, proc) == 1;
}

// Converts the numbers in order; false at the first invalid one.
inline bool convert_all(std::initializer_list<CommandArg> args) {
    for (const CommandArg& a : args)
        if (!convert_arg(a)) return false;
    return true;
}

// A message box of the program's title.
inline void say(HWND main, const char* text, UINT box = MB_OK) {
    MessageBox(main, text, kAppTitle, box);
}
// A box of the program's title telling why the command cannot go on.
inline void refuse(HWND main, const char* text, UINT box = MB_OK) {
    tell_failure(main, text, box);
}

// The command's work begins, its operands set: the history saves what the
// command's row declares it writes (shell/history.h), then the wait cursor.
inline void hourglass() {
    history_save_declared();
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
}
inline void arrow() {
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
}
