// The image files of everyday formats in the File menu, files dropped on the
// main window and `veltra FILE` (image_commands.cpp).
//
// Opening (225, 231, and the "&Tiff" and TGA commands' larger files): the
// file is read whole and its format taken from its first bytes (PNG, JPEG,
// PGM/PPM, TIFF, TGA); a grey image goes into grey-level buffer N, a colour
// image into colour buffer N (grey-level buffers 3N..3N+2), or, for "Image
// as &Grey", any image into grey-level buffer N (a colour one as its luma).
// A TIFF file goes to our own reader first (io/tiff.h) and to libtiff only
// when ours refuses it. An image larger than the buffers asks "The image is
// W × H; the buffers are X × Y. Resize all buffers to W × H?": Yes resizes
// the grey-level buffers through "Bu&ffers"' own steps and reads the whole
// image, No reads its top-left part, Cancel (and a size the buffers cannot
// take) reads nothing. No is the default answer, so an unanswered box in a
// batch run never resizes. A smaller image fills the top-left corner. A
// file that cannot be read is told with its name and the reason, and no
// buffer changes.
//
// Saving (226 grey-level, 232 colour; the "SAVEIMAGE" dialog): the whole
// buffer, in the format its name's extension names: .png, .jpg or .jpeg
// (at the quality typed, 1..100), .pgm (grey) or .ppm (colour), .pnm
// (either); any other name is refused with a message before a file is
// touched. The file is written through save_file.
#pragma once

#include <cstdint>

#include "platform/win.h"
#include "shell/commands.h"

void open_image_command(HWND main);        // 225 "&Image..." (Open)
void open_image_grey_command(HWND main);   // 231 "Image as &Grey..." (Open)
void save_image_command(HWND main);        // 226 "&Image..." (Save)
void save_color_image_command(HWND main);  // 232 "Color I&mage..." (Save)

// Reads open_name into the buffer first_text names, as "&Tiff" does: our
// reader, then libtiff; grey-level or colour as the file is.
void read_tiff_file(HWND main);

// What an image open writes, for its row (shell/commands.h): grey-level
// buffer cmd_src, or colour buffer cmd_color_src once the file is known to
// be a colour image read as such.
Writes image_read_writes();

// An image larger than the buffers: asks the question above. Fits: the
// buffers hold the image now (or held it already); Window: read the
// top-left part; Stop: read nothing. An image with a side beyond 32767 (a
// TGA file's may reach 65535) is told as too large for open_name, and
// gives Stop.
enum class ImageFit : uint8_t { Fits, Window, Stop };
ImageFit fit_buffers_to(HWND main, int32_t width, int32_t height);

// After a read into a buffer: its windows show what was read (one opens when
// none shows it), and a buffer read from its file holds nothing that needs
// saving. Files dropped on the main window use the last such read.
void show_read(int16_t number, int16_t kind, int16_t status);

// Files dropped on the main window, one after the other: each opens with the
// command its content (or, failing that, its extension) names — a PNG,
// JPEG or PGM/PPM file with "&Image...", a TIFF file with "&Tiff", a TGA
// file with "&BW" or "&Color" — into the first grey-level or colour buffer
// that no window shows (buffer 0 when every one is shown), and any other
// file as a raw image with "&Bin", whose size dialog the user answers. The
// commands run with their dialogs answered, so a recording holds them as if
// chosen from the menu. The buffer's window is shown.
void open_dropped_files(HWND main, HDROP drop);
// One such file.
void open_dropped_file(HWND main, const char* path);

// True when the file's first bytes are the signature of an image format
// read here (PNG, JPEG, PGM/PPM/PBM, TIFF) or a TGA header: `veltra FILE`
// then opens it rather than replaying it as a macro.
bool file_is_image(const char* path);
// `veltra FILE` for such a file: the interactive program, FILE opened as if
// dropped on it; the program's exit code.
int veltra_open_image(const char* path);
