// The File menu's open, save and dump commands: a file-name dialog (or a
// dialog with a name field), the buffer number and sizes, one reader or
// writer of io/, the refresh of the buffer read into.
//
// Statuses of the readers and writers are not reported to the user, except:
// the TGA and TIFF readers tell when the file is larger than the buffers (the
// TIFF reader has then read the top-left part), the TGA readers when the file
// is of a kind they do not take; the TIFF save refuses rows per strip of 0
// or less before it creates the file; the dump reports the size it wrote.
#include <cstdio>

#include "buffers/numbers.h"
#include "buffers/store.h"
#include "dialogs/file_dialogs.h"
#include "dialogs/params.h"
#include "display/float_window.h"
#include "io/raw.h"
#include "io/tga.h"
#include "io/tiff.h"
#include "shell/commands.h"
#include "shell/file_commands.h"
#include "shell/messages.h"

namespace {

constexpr const char* kMsgTgaKind =
    "This TGA file cannot be read.\nOnly uncompressed true-colour files (image type 2) of 8, 16, 24 or 32 "
    "bits per pixel are supported.";
// The file's rows and columns, then the rows and columns read.
constexpr const char* kMsgTiffLarger =
    "The file's dimensions are %u rows X %u columns.\nOnly its top-left %d X %d part was read.\nPlease "
    "allocate bigger image buffers to read all of it.";
constexpr const char* kMsgTiffKind =
    "This TIFF file cannot be read.\nOnly uncompressed files of one sample per pixel with 1, 2, 4 or 8 "
    "bits per sample are supported.";
constexpr const char* kMsgRowsPerStrip = "Rows/strip must be greater than 0.";

void hourglass() {
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
}
void arrow() {
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

bool run_dialog(HWND main, const char* name, DLGPROC proc) {
    return DialogBox(app_instance, name, main, proc) == 1;
}

// The block size typed in "FromBin" / "TOBIN" (745 columns, 747 rows), each
// within 0..its limit.
bool typed_block(int16_t col_limit, int16_t row_limit) {
    return convert_arg(integer_arg(bw_cols_text, &cmd_param, 0, col_limit)) &&
           convert_arg(integer_arg(bw_rows_text, &cmd_param2, 0, row_limit));
}

// After a TGA read: the file is larger than the buffers (its size is known
// from the header even when the read then failed), or of a kind the reader
// does not take.
void tell_tga_outcome(HWND main, int16_t status, int32_t height, int32_t width) {
    char text[160];
    if (image_rows < height || image_cols < width) {
        std::snprintf(text, sizeof text, kMsgTgaTooLarge, static_cast<int>(height), static_cast<int>(width));
        MessageBox(main, text, kAppTitle, MB_OK);
    } else if (status == kTgaNotSupported) {
        MessageBox(main, kMsgTgaKind, kAppTitle, MB_OK | MB_ICONINFORMATION);
    }
}

void save_colour_tga(HWND main, int16_t bits) {
    if (!run_dialog(main, "TSAVE", NEWTOFILE)) return;
    if (!convert_arg(color_arg(first_text, &cmd_color_src))) return;
    hourglass();
    tga_write(color_plane(cmd_color_src, 0), color_plane(cmd_color_src, 1), color_plane(cmd_color_src, 2),
              save_name, roi.r0, roi.c0, roi.r1, roi.c1, bits);
    arrow();
}

}  // namespace

void open_bin_command(HWND main) {
    if (!run_dialog(main, "Open", OPENDLG) || !run_dialog(main, "FromBin", FROMDISKBIN)) return;
    if (!convert_arg(bw_arg(first_text, &cmd_src)) || !typed_block(image_cols, image_rows)) return;
    hourglass();
    raw_image_read(open_name, bw_table[cmd_src], 0, 0, cmd_param2, cmd_param);
    refresh_buffer_windows(cmd_src, kGreyKind);
    arrow();
}

void open_float_command(HWND main) {
    if (!run_dialog(main, "Open", OPENDLG) || !run_dialog(main, "FromBin", FROMDISKBIN)) return;
    // Within the float buffer's own size, which may be smaller than the image size.
    if (!convert_arg(float_arg(first_text, &cmd_src)) || !typed_block(float_cols, float_rows)) return;
    hourglass();
    float_matrix_read(open_name, float_table[cmd_src], 0, 0, cmd_param2, cmd_param);
    refresh_float_windows(cmd_src);
    arrow();
}

void open_tga_grey_command(HWND main) {
    if (!run_dialog(main, "Open", OPENDLG) || !run_dialog(main, "Choice1", CHOICE1IMAGE)) return;
    if (!convert_arg(bw_arg(first_text, &cmd_src))) return;
    hourglass();
    int32_t height = 0, width = 0;
    uint8_t** m = bw_table[cmd_src];
    const int16_t status = tga_read(open_name, m, m, m, 0, 0, image_rows, image_cols, &height, &width);
    tell_tga_outcome(main, status, height, width);
    refresh_buffer_windows(cmd_src, kGreyKind);
    arrow();
}

void open_tga_colour_command(HWND main) {
    if (!run_dialog(main, "Open", OPENDLG) || !run_dialog(main, "Choice1", CHOICE1IMAGE)) return;
    if (!convert_arg(color_arg(first_text, &cmd_color_src))) return;
    hourglass();
    int32_t height = 0, width = 0;
    const int16_t c = cmd_color_src;
    const int16_t status = tga_read(open_name, color_plane(c, 0), color_plane(c, 1), color_plane(c, 2), 0, 0,
                                    image_rows, image_cols, &height, &width);
    tell_tga_outcome(main, status, height, width);
    refresh_buffer_windows(c, kColourKind);
    arrow();
}

void open_tiff_command(HWND main) {
    if (!run_dialog(main, "Open", OPENDLG) || !run_dialog(main, "Choice1", CHOICE1IMAGE)) return;
    if (!convert_arg(bw_arg(first_text, &cmd_src))) return;
    hourglass();
    if (FILE* f = std::fopen(open_name, "rb")) {
        int16_t rows = 0, cols = 0;
        uint32_t file_rows = 0, file_cols = 0;
        const int16_t status = tiff_read(f, bw_table[cmd_src], 0, 0, &rows, &cols, &file_rows, &file_cols);
        std::fclose(f);
        // The top-left window has been read; tell how much more the file holds.
        if (status == 0 &&
            (file_rows > static_cast<uint32_t>(rows) || file_cols > static_cast<uint32_t>(cols))) {
            char text[300];
            std::snprintf(text, sizeof text, kMsgTiffLarger, static_cast<unsigned>(file_rows),
                          static_cast<unsigned>(file_cols), rows, cols);
            MessageBox(main, text, kAppTitle, MB_OK | MB_ICONINFORMATION);
        } else if (status == kTiffCompressed || status == kTiffNotOneSample || status == kTiffBadBits) {
            MessageBox(main, kMsgTiffKind, kAppTitle, MB_OK | MB_ICONINFORMATION);
        }
    }
    refresh_buffer_windows(cmd_src, kGreyKind);
    arrow();
}

void save_bin_command(HWND main) {
    if (!run_dialog(main, "TOBIN", TODISKBIN)) return;
    if (!convert_arg(bw_arg(first_text, &cmd_src)) || !typed_block(image_cols, image_rows)) return;
    hourglass();
    raw_image_write(bw_table[cmd_src], save_name, 0, 0, cmd_param2, cmd_param);
    arrow();
}

void save_float_command(HWND main) {
    if (!run_dialog(main, "TOBIN", TODISKBIN)) return;
    if (!convert_arg(float_arg(first_text, &cmd_src)) || !typed_block(float_cols, float_rows)) return;
    hourglass();
    float_matrix_write(float_table[cmd_src], save_name, 0, 0, cmd_param2, cmd_param);
    arrow();
}

void save_tga_grey_command(HWND main) {
    if (!run_dialog(main, "TSAVE", NEWTOFILE)) return;
    if (!convert_arg(bw_arg(first_text, &cmd_src))) return;
    hourglass();
    uint8_t** m = bw_table[cmd_src];
    tga_write(m, m, m, save_name, roi.r0, roi.c0, roi.r1, roi.c1, 8);
    arrow();
}

void save_tga_16_command(HWND main) {
    save_colour_tga(main, 16);
}
void save_tga_24_command(HWND main) {
    save_colour_tga(main, 24);
}
void save_tga_32_command(HWND main) {
    save_colour_tga(main, 32);
}

void save_tiff_command(HWND main) {
    if (!run_dialog(main, "SAVETIFF", SAVETIFFDLG)) return;
    if (!convert_arg(bw_arg(first_text, &cmd_src))) return;
    const int16_t order = text_to_int16(tiff_order_text);
    const int16_t bits = text_to_int16(tiff_bits_text);
    const int16_t rows_per_strip = text_to_int16(tiff_rows_text);
    // Refused before the file is created: the strip count is the region's
    // rows divided by it.
    if (rows_per_strip <= 0) {
        MessageBox(main, kMsgRowsPerStrip, kAppTitle, MB_OK | MB_ICONINFORMATION);
        return;
    }
    hourglass();
    if (FILE* f = std::fopen(save_name, "wb")) {
        // tiff_write closes the file on every return.
        tiff_write(bw_table[cmd_src], f, roi.r0, roi.c0, roi.r1, roi.c1, order, bits, rows_per_strip,
                   kTiffDescription, kTiffModel, tiff_artist_name());
    }
    arrow();
}

void dump_image_command(HWND main) {
    if (!run_dialog(main, "Dumpbuff", TODISKDUMP)) return;
    if (!convert_arg(bw_arg(first_text, &cmd_src))) return;
    hourglass();
    image_dump(bw_table[cmd_src], save_name, roi.r0, roi.c0, roi.r1, roi.c1);
    arrow();
    char text[80];
    std::snprintf(text, sizeof text, kMsgDumpDimensions, roi.c1 - roi.c0, roi.r1 - roi.r0);
    MessageBox(main, text, kAppTitle, MB_OK);
}

void dump_vector_command(HWND main) {
    if (!run_dialog(main, "DumpSignal", TODISKDUMP)) return;
    if (!convert_arg(integer_arg(first_text, &cmd_src, 0, 1))) return;
    hourglass();
    vector_dump(vectors[cmd_src], save_name);
    arrow();
}
