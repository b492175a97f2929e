// Steps the File menu's open and save commands share: those of every
// command wired by a function of its own (shell/command_steps.h: the modal
// dialog, the hourglass and the arrow), and a box naming the file.
#pragma once

#include <cstdio>
#include <string>

#include "buffers/store.h"
#include "platform/win.h"
#include "shell/command_steps.h"

// A message with the file's name (and numbers) put into `format`.
template <typename... Args>
void tell_file(HWND main, const char* format, const char* name, Args... args) {
    const int n = std::snprintf(nullptr, 0, format, name, args...);
    std::string text(static_cast<size_t>(n > 0 ? n : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, format, name, args...);
    tell_failure(main, text.c_str(), MB_OK | MB_ICONINFORMATION);
}
