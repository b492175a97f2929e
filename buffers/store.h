// The buffer store and the session state shared by the shell, the display and
// the dialogs.
//
// Everything here is plain global state of the one running program. The user
// names buffers by number only:
//   - grey-level buffer n (0 <= n < bw_count) is bw_table[n], Y rows x X columns;
//   - colour buffer c (0 <= c < color_count) is grey-level buffers 3c (red),
//     3c+1 (green) and 3c+2 (blue); color_count = bw_count / 3;
//   - float buffer n is float_table[n] (float_rows x float_cols), integer buffer
//     n is int_table[n] (int_rows x int_cols);
//   - vectors 0 and 1 hold vector_length reals each.
// An entry beyond the count of its kind is null. The store owns every buffer
// from its allocation until the Buffers command reallocates it, Exit frees it
// or the main window is destroyed; each free empties the entry and lowers the
// count first, so nothing is ever freed twice.
//
// Display windows are tied to buffers by the window lists: row n of
// bw_window_list (colour: color_window_list) holds the slot numbers (1..99) of
// up to six windows showing buffer n, 255 marking a free cell. The slot table
// itself belongs to the display, which registers DisplayHooks so the store
// can reach the windows of a slot and close the windows of buffers it frees.
#pragma once

#include <cstdint>
#include <string>

#include "buffers/matrix.h"
#include "platform/win.h"

constexpr int kMaxBuffers = 30;
constexpr int kWindowsPerBuffer = 6;
constexpr uint8_t kFreeWindowCell = 255;
constexpr int16_t kGreyKind = 902;  // refresh kind of a grey-level buffer
constexpr int16_t kColourKind = 1;  // refresh kind of a colour buffer
constexpr int kCountTextSize = 16;  // count texts are read with limit 5, sizes with 10
constexpr const char* kAppTitle = "VELTRA for Windows";

// ---- Settings (start-up values; "veltra.par" and the Buffers command change them)

extern int16_t image_cols;              // X, columns of every grey-level buffer (256)
extern int16_t image_rows;              // Y, rows of every grey-level buffer (256)
extern int16_t float_cols, float_rows;  // 0 until "veltra.par" or the Buffers dialog sets them
extern int16_t int_cols, int_rows;
extern int16_t bw_max;                            // largest number of grey-level buffers (14, at most 30)
extern int16_t color_max;                         // largest number of colour buffers (5)
extern int16_t window_max_rows, window_max_cols;  // moving-window limits (15 x 15)
extern int16_t vector_length;                     // reals per vector (512, at least 256)
// 1: a command whose destination no window shows opens one for it, as
// "&Display" would; 0 (the "veltra.par" line "autodisplay=0"): it does not.
extern uint8_t auto_display;

// ---- Tables and counts

extern uint8_t** bw_table[kMaxBuffers];
extern float** float_table[kMaxBuffers];
extern int16_t** int_table[kMaxBuffers];
extern BufferRecord bw_records[kMaxBuffers];
extern BufferRecord float_records[kMaxBuffers];
extern BufferRecord int_records[kMaxBuffers];
extern int16_t bw_count, float_count, int_count, color_count;
extern int16_t color_available;  // 1 while color_count > 0

// The nine texts of the Buffers dialog: counts and sizes as decimal text.
// After a successful Buffers command they show the values in force; after a
// refused one they keep what the user typed.
extern char bw_count_text[kCountTextSize], bw_cols_text[kCountTextSize], bw_rows_text[kCountTextSize];
extern char float_count_text[kCountTextSize], float_cols_text[kCountTextSize],
    float_rows_text[kCountTextSize];
extern char int_count_text[kCountTextSize], int_cols_text[kCountTextSize], int_rows_text[kCountTextSize];

// ---- Changes not yet saved
//
// A grey-level or float buffer has changed when a command wrote it since it
// was made, last read from a file or last written to one. The refresh of a
// command's destination marks it (refresh_buffer_windows, and the float
// windows' refresh); the open and save commands mark what they read or wrote
// as saved. "&Exit" asks before it loses a change.

extern bool bw_changed[kMaxBuffers];
extern bool float_changed[kMaxBuffers];
// Grey-level buffer `number` (kind 902) or the three planes of colour
// buffer `number` (kind 1).
void set_buffer_changed(int16_t number, int16_t kind, bool changed);
void set_float_changed(int16_t number, bool changed);
bool any_buffer_changed();
// True when nothing is lost by ending the program now, or when the user
// says to go on: "&Exit" and closing the main window ask this first.
bool exit_confirmed(HWND main);

// ---- Changes made outside commands
//
// A buffer window that changes pixels by itself (a write-pixel click, a seed
// picked into a destination) brackets the change with these, so that the
// history can take it back like a command: `command` is the menu command the
// change belongs to (213 "&Write pixel"), `number` and `kind` (902 grey-level,
// 1 colour) the buffer it changes. Changes made while a command runs belong
// to that command. Nothing happens while no history is installed.
struct ChangeHooks {
    void (*begin)(uint16_t command, int16_t number, int16_t kind) = nullptr;
    void (*end)() = nullptr;
};
void set_change_hooks(const ChangeHooks& hooks);
void buffer_change_begin(uint16_t command, int16_t number, int16_t kind);
void buffer_change_end();

// ---- Vectors and window-coefficient matrices

extern float* vectors[2];  // vector 0 and vector 1
// The user window last read from "win_uc.par" / "win_f.par": window_max_rows x
// window_max_cols matrices whose top-left window_rows x window_cols corner is
// filled. Null until a window file has been read.
extern uint8_t** byte_window;
extern float** float_window;
extern int16_t window_cols, window_rows;  // also the window size typed in dialogs (806, 807)

// ---- Window lists

extern uint8_t** bw_window_list;     // bw_max rows x 6
extern uint8_t** color_window_list;  // color_max rows x 6
extern int16_t bw_window_list_rows, color_window_list_rows;

// ---- Region of interest: rows r0..r1-1, columns c0..c1-1

struct Roi {
    int16_t r0, c0, r1, c1;
};
extern Roi roi;
void roi_reset();  // the whole image: (0, 0, Y, X)

// ---- Display measurements and bitmap headers (taken once at start-up)

extern int16_t screen_width, screen_height;
extern int16_t border_width, border_height, caption_height;
extern uint8_t windows_per_row;
extern int32_t device_colors;  // 2^(bits per pixel x planes)
extern int32_t palette_size;   // device_colors, at most 256
// One 8-bit palette-indexed scan line of X pixels with an identity colour
// table of palette_size indices (DIB_PAL_COLORS), and one 24-bit scan line
// (DIB_RGB_COLORS). Null when their allocation failed.
extern BITMAPINFO* dib_header_8;
extern BITMAPINFO* dib_header_24;
extern HLOCAL dib_header_8_block, dib_header_24_block;  // their fixed local blocks

// ---- Command operands (set by the dispatchers, read by the buffer windows)

extern int16_t cmd_src, cmd_dst, cmd_third, cmd_fourth;
extern int16_t cmd_color_src, cmd_color_dst, cmd_color_third;
extern int16_t cmd_param, cmd_param2;
extern float result_values[7];

// ---- Point picking by left clicks in the window of buffer cmd_src

enum class PickMode : uint8_t { None, Seeds, OnePoint, TwoPoints };
struct PickedPoint {
    int16_t row, col;
};
extern PickMode pick_mode;
extern int16_t pick_count;
extern PickedPoint picked_points[2];

// ---- Toggles of the File menu

extern uint8_t coords_on;    // the coordinate read-out is shown
extern uint8_t write_armed;  // the next left click in a buffer window writes 255
extern HWND readout_window;  // "COORDINATES" while coords_on is 1

// ---- The program's windows

extern HINSTANCE app_instance;
extern HWND main_window;
extern HMENU main_menu;

// ---- Access

uint8_t** bw_buffer(int16_t n);
float** float_buffer(int16_t n);
int16_t** int_buffer(int16_t n);
uint8_t** color_plane(int16_t c, int16_t p);  // p: 0 red, 1 green, 2 blue
// True when n names an existing buffer of that kind.
bool bw_number_valid(int16_t n);
bool color_number_valid(int16_t n);
bool float_number_valid(int16_t n);
bool int_number_valid(int16_t n);

// ---- Display hooks

struct DisplayHooks {
    // The window of a slot (1..99), or null.
    HWND (*slot_window)(int slot) = nullptr;
    // Close every window showing a buffer first..last of the kind (902:
    // grey-level windows, 1: colour windows of either palette), found through
    // all slots, not only the window lists.
    void (*close_buffer_windows)(int16_t kind, int16_t first, int16_t last) = nullptr;
    // The window procedure of class "child" (buffer windows), registered at
    // start-up; the default window procedure while no display is linked in.
    WNDPROC child_window_proc = nullptr;
};
void set_display_hooks(const DisplayHooks& hooks);
const DisplayHooks& display_hooks();
// Closes every window showing a float buffer first..last; the float
// windows register it when their class is registered. The Buffers command
// calls it before it frees or resizes float buffers.
void set_float_window_closer(void (*close)(int16_t first, int16_t last));

// Sends WM_PAINT (synchronously) to every window that shows a pixel of buffer
// `number`: for kind 902 the windows listed for grey-level buffer `number` and
// those of the colour buffer it is a plane of; for kind 1 the windows of
// colour buffer `number` and those of its three planes. Other kinds and
// numbers outside the lists do nothing.
void refresh_buffer_windows(int16_t number, int16_t kind);

// Records `slot` in the first free cell of the buffer's list row; false when
// the row is full (the window is then shown but not refreshed).
bool window_list_add(int16_t number, int16_t kind, uint8_t slot);
// Frees every cell of the buffer's list row that holds `slot`.
void window_list_remove(int16_t number, int16_t kind, uint8_t slot);

// ---- Life cycle

// Allocates both window lists (bw_max x 6, color_max x 6), all cells free.
// False when an allocation failed (the lists are then absent).
bool window_lists_create();
// Grows the grey-level table to `count` buffers (stops at the first failed
// allocation); returns the number that exist afterwards.
int16_t bw_buffers_grow(int16_t count);

// ---- Memory of the buffers
//
// A buffer takes buffer_bytes of its size (buffers/matrix.h) and its pages
// are written when it is made, so what the buffers hold is memory really in
// use. New buffers may take the memory available less kMemoryReserve, kept
// for the operations' work storage, the windows and the dialogs.
constexpr uint64_t kMemoryReserve = uint64_t{256} << 20;
// The bytes every buffer of the store takes.
uint64_t buffer_memory_in_use();
// The bytes new buffers may take now.
uint64_t buffer_memory_free();
// How many of `count` more buffers of rows x cols elements of `element`
// bytes the memory can hold now.
int32_t buffers_affordable(int32_t count, int32_t rows, int32_t cols, size_t element);
// A number of bytes as the messages show it: "512 KB", "48.0 MB", "1.5 GB".
void memory_text(char* out, int size, uint64_t bytes);
// Frees every buffer of every kind (grey-level, float, integer, in that order,
// each 0..count-1), emptying each entry as it goes.
void free_all_buffers();
// Sets the count texts from the counts and color_count/color_available from bw_count.
void store_update_counts();
// Frees everything the store holds (buffers, vectors, window matrices, lists,
// headers) and restores every setting, operand and toggle to its value before
// start-up (the display hooks stay registered). Used when the program ends
// and between tests.
void store_reset();

// ---- The store's commands (File menu)

void buffers_command(HWND main);  // 211 "Bu&ffers"
// A new size rows x cols for the grey-level (and so the colour) buffers,
// with every count and the float and integer buffers kept, through the
// same checks, messages and steps as "Bu&ffers": a size that cannot be
// used or allocated is told and the old buffers stay with their contents.
// Its question before the buffers are cleared is asked only when a buffer
// holds changes not yet saved (the caller has asked about the new size).
// True when the buffers now have that size.
bool buffers_resize_grey(HWND main, int16_t rows, int16_t cols);
void status_command(HWND main);      // 216 "Stat&us"
void exit_command(HWND main);        // 210 "&Exit"
void dos_prompt_command(HWND main);  // 215 "Dos Pro&mpt"

// The Buffers command after its dialog: the nine texts as they stand are
// checked and carried out, with every message of the command. `ask_size`:
// a new grey-level size asks before the buffers are cleared.
void buffers_apply(HWND main, bool ask_size = true);

// ---- Float and integer buffers a command needs
//
// `count` buffers of the kind, of rows x cols exactly or at least.
struct BufferNeed {
    bool integer;  // integer buffers, else float
    int16_t count;
    int16_t rows, cols;
    bool exact_size;
};
bool buffers_meet(const BufferNeed& need);
// A command that finds them missing or too small: its message `text` with
// "Make them now?" (Yes or No, No the default, which an unanswered box in a
// macro takes). Yes makes them through the Buffers command, with its checks
// and messages: as many as there are and at least two, of the size the
// kind has when it holds the need, else of the size asked for. True when
// the buffers are there afterwards and the command may go on.
bool offer_buffers(HWND main, const char* text, UINT icon, const BufferNeed& need);

// ---- Failures told
//
// A command that cannot do what it was asked tells the user why and counts
// it here (an offer of buffers declined counts too), so that a batch run over
// files can stop a file's run at that line (shell/macro.h,
// macro_stop_at_failures). `text` is what the user was told.
void note_command_failure(const char* text);
// How many failures were told since the program began, and the last one's text.
long command_failures();
const std::string& last_command_failure();

// The text of the Status box for the current counts and sizes.
void status_text(char* out, int size);
