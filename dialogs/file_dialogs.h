// File-name dialogs with a directory list: the open dialog ("Open",
// OPENDLG) and the save dialog with a buffer number ("TSAVE", NEWTOFILE).
//
// Both show the files of the current directory that match the current
// pattern, the subdirectories (in brackets) and the path of the current
// directory, and let the user type a name, a wildcard pattern or a path:
//   - a text with "*" or "?" is a listing request: its directory part (up to
//     the last "/") becomes the directory to list, the rest the pattern, an
//     extension in the pattern without wildcards the default extension
//     (*.raw -> ".raw"); the list is refilled and the dialog stays open;
//   - any other non-empty text is the chosen name, completed with the default
//     extension when its last path component has no ".";
//   - an empty text shows "No filename specified." (no title, stop icon) and
//     the dialog stays open.
// A click in the list puts the entry into the name field (a directory
// followed by the pattern); a double click on a file chooses it, on a
// directory enters it.
//
// Each of the two dialogs remembers its folder, the directory it listed
// last (at first the program's current directory, which no dialog changes):
// a directory typed or entered is taken in that folder, an absolute one as
// it is, and becomes the folder. A chosen name is taken in the folder too:
// handed on as typed when it is absolute or the folder is the current
// directory, else in full. So a later save with a plain name in another
// dialog still lands in the current directory.
//
// The pattern and the default extension persist for the whole run: typing
// *.raw once makes every later file dialog list .raw files and give chosen
// names the extension .raw.
//
// Texts (sizes include the terminator):
//   open_name          the name chosen in the open dialog
//   save_name          the name chosen in a save dialog (dialogs/params.h)
//   file_pattern        14  "*.*" at start; put into the name field by every
//                           listing (a longer pattern is cut)
//   default_extension   14  ".txt" at start
//   directory_spec     the directory last typed, taken in the folder by the next listing
//   list_text          work text: listing requests and list selections
// The names and the directory take kFileNameMax characters (dialogs/params.h):
// a longer name, with its default extension, is refused with a message and
// the dialog stays open; nothing is ever cut to fit.
// Controls of both templates: 601 name field, 603 current directory, 604 list;
// "TSAVE" adds 701, the buffer number.
#pragma once

#include "dialogs/params.h"
#include "platform/win.h"

constexpr int kOpenNameSize = kFileNameSize;
constexpr int kPatternSize = 14;  // 13 characters
constexpr int kDirectorySpecSize = kFileNameSize;
constexpr int kListTextSize = kFileNameSize + kPatternSize;
constexpr int kFileNameLimit = kFileNameSize;  // read limit of the name field (terminator included)

constexpr int kFileNameField = 601;
constexpr int kDirectoryText = 603;
constexpr int kFileList = 604;

extern char open_name[kOpenNameSize];
extern char file_pattern[kPatternSize];
extern char default_extension[kPatternSize];
extern char directory_spec[kDirectorySpecSize];
extern char list_text[kListTextSize];

// Restores the texts above to their values at program start.
void file_dialog_texts_reset();

// Refills the list box 604 and the path text 603 from the dialog's folder,
// directory_spec and file_pattern (the directory listed becomes the
// folder, directory_spec is emptied), and puts file_pattern into the name
// field.
void list_directory(HWND dialog);
// The folder of the open dialog (save false) or the save dialog; empty
// before it was first opened.
const char* file_dialog_folder(bool save);

// Splits `input` at its last "/": `directory` (at least kListTextSize bytes)
// receives the text up to and including it, `pattern` (kPatternSize bytes)
// the text after it, cut to 13 characters. Without a "/", the whole input
// is the pattern and the directory is empty.
void split_path(HWND dialog, char* directory, char* pattern, const char* input);

// When `pattern` has a "." and the text from its first "." on holds no "*"
// and no "?", that text (cut to 13 characters) becomes `extension`
// (kPatternSize bytes).
void take_extension(char* extension, const char* pattern);

// Appends `extension` to `name` (a buffer of `size` bytes, cut there) when
// the name's last path component holds no ".".
void add_default_extension(char* name, const char* extension, int size);

// The open dialog listing the files that match `patterns` (several,
// separated by ";", such as kImageFilePatterns) rather than the current
// pattern, until the user types a pattern of his own (which then persists
// as any typed pattern does); the name field starts at "*.*" as always, so
// OK on it lists every file. True when a name was chosen (open_name).
constexpr const char* kImageFilePatterns = "*.png;*.jpg;*.jpeg;*.pgm;*.ppm;*.pnm";
bool open_dialog_listing(HWND owner, const char* patterns);

// End with 1 when a name was chosen (open_name, or save_name and first_text
// for NEWTOFILE), 0 on Cancel. The open dialog's name field starts as "*.*"
// (whatever the pattern listed), the save dialog's empty.
BOOL OPENDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL NEWTOFILE(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
