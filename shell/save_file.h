// Saving a file so that a failed save never costs the file that was there.
//
// Every save command (raw images and float matrices, TGA, TIFF, the text
// dumps, list files, print to file) checks its settings first and then
// writes through save_file:
//   1. an existing target that is not a regular file (a device such as a
//      printer port or /dev/full, a pipe) is written directly;
//   2. otherwise the writer writes a private temporary file (mkstemp) in the
//      target's folder (a symbolic link's target's folder), which gets the
//      permissions the target has, or a new file's under the umask;
//   3. the temporary is flushed to the disk and renamed over the target only
//      when the writer reported every byte written; on any failure it is
//      removed and the target is untouched.
// A failure to create, write, flush or rename is told in a box naming the
// file and the reason ("FILE cannot be saved.\nREASON."). Memory running out
// is told as such. Any other status of the writer (a setting or an image it
// refuses) is returned without a message: the command tells the user.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/win.h"

// Before a regular file is replaced, the user is asked "FILE already
// exists.\nReplace it?" (Yes/No; a batch run's unanswered box is Yes); No
// keeps it and save_file returns kFileKept without writing.
constexpr int16_t kFileKept = 1;

// Writes one file at `path` (which it opens for binary writing itself) and
// returns an io status: 0, -300 cannot open, -301 a write failed, -10 no work
// memory, or a refusal of its own.
using FileWriter = std::function<int16_t(const char* path)>;

// Saves `name` through `write` as above; returns the writer's status,
// kFileKept when the user kept the file, or -300 / -301 for a failure around
// it (the temporary, the flush, the rename).
int16_t save_file(HWND main, const char* name, const FileWriter& write);

// True when no regular file `path` exists, or when the user answers the
// question above with Yes. The macro recorder's file, which is not saved
// through save_file, asks it too.
bool replace_confirmed(HWND main, const char* path);

// Tells that `name` cannot be opened, with the reason that `error` (an errno
// value) gives ("FILE cannot be opened.\nREASON.").
void tell_cannot_open(HWND main, const char* name, int error);
