// The File menu's open, save and dump commands: a file-name dialog (or a
// dialog with a name field), the buffer number and sizes, one reader or
// writer of io/, the refresh of the buffer read into.
//
// Statuses of the readers and writers are not reported to the user; only the
// TGA readers tell when the file is larger than the buffers, and the dump
// reports the size it wrote.
#include <cstdio>

#include "buffers/numbers.h"
#include "buffers/store.h"
#include "dialogs/file_dialogs.h"
#include "dialogs/params.h"
#include "io/print.h"
#include "io/raw.h"
#include "io/tga.h"
#include "io/tiff.h"
#include "shell/commands.h"
#include "shell/file_commands.h"
#include "shell/messages.h"

namespace {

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

void tell_tga_too_large(HWND main, int32_t height, int32_t width) {
    char text[160];
    std::snprintf(text, sizeof text, kMsgTgaTooLarge, static_cast<int>(height), static_cast<int>(width));
    MessageBox(main, text, kAppTitle, MB_OK);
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
    arrow();
}

void open_tga_grey_command(HWND main) {
    if (!run_dialog(main, "Open", OPENDLG) || !run_dialog(main, "Choice1", CHOICE1IMAGE)) return;
    if (!convert_arg(bw_arg(first_text, &cmd_src))) return;
    hourglass();
    int32_t height = 0, width = 0;
    uint8_t** m = bw_table[cmd_src];
    tga_read(open_name, m, m, m, 0, 0, image_rows, image_cols, &height, &width);
    if (image_rows < height || image_cols < width) tell_tga_too_large(main, height, width);
    refresh_buffer_windows(cmd_src, kGreyKind);
    arrow();
}

void open_tga_colour_command(HWND main) {
    if (!run_dialog(main, "Open", OPENDLG) || !run_dialog(main, "Choice1", CHOICE1IMAGE)) return;
    if (!convert_arg(color_arg(first_text, &cmd_color_src))) return;
    hourglass();
    int32_t height = 0, width = 0;
    const int16_t c = cmd_color_src;
    tga_read(open_name, color_plane(c, 0), color_plane(c, 1), color_plane(c, 2), 0, 0, image_rows, image_cols,
             &height, &width);
    if (image_rows < height || image_cols < width) tell_tga_too_large(main, height, width);
    refresh_buffer_windows(c, kColourKind);
    arrow();
}

void open_tiff_command(HWND main) {
    if (!run_dialog(main, "Open", OPENDLG) || !run_dialog(main, "Choice1", CHOICE1IMAGE)) return;
    if (!convert_arg(bw_arg(first_text, &cmd_src))) return;
    hourglass();
    if (FILE* f = std::fopen(open_name, "rb")) {
        int16_t rows = 0, cols = 0;
        tiff_read(f, bw_table[cmd_src], 0, 0, &rows, &cols);
        std::fclose(f);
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

// ---- Printing: the stream into a named file, or into the temporary file
// that is handed to the system's print command.

namespace {

constexpr int16_t kLaserX = 0;  // the raster starts at the top-left of the page
constexpr int16_t kLaserY = 0;

void send_to_printer(const char* path) {
    const char* argv[] = {"lp", path, nullptr};
    platform_spawn(argv);
}

}  // namespace

void print_star_file_command(HWND main) {
    if (!run_dialog(main, "PRINTSTAR", TOFILE)) return;
    if (!convert_arg(bw_arg(first_text, &cmd_src))) return;
    hourglass();
    dot_matrix_print_file(bw_table[cmd_src], save_name, roi.r0, roi.c0, roi.r1, roi.c1);
    arrow();
}

void print_hp_file_command(HWND main) {
    if (!run_dialog(main, "PRINTHP", PRINTHP)) return;
    if (!convert_arg(bw_arg(first_text, &cmd_src)) || !convert_arg(integer_arg(second_text, &cmd_param)))
        return;
    hourglass();
    laser_print_file(bw_table[cmd_src], save_name, cmd_param, kLaserY, kLaserX, roi.r0, roi.c0, roi.r1,
                     roi.c1);
    arrow();
}

void print_star_command(HWND main) {
    if (!run_dialog(main, "Choice1", CHOICE1IMAGE)) return;
    if (!convert_arg(bw_arg(first_text, &cmd_src))) return;
    hourglass();
    const char* path = platform_temp_path("veltra.tmp");
    if (dot_matrix_print_file(bw_table[cmd_src], path, roi.r0, roi.c0, roi.r1, roi.c1) == 0)
        send_to_printer(path);
    arrow();
}

void print_hp_command(HWND main) {
    if (!run_dialog(main, "PRINTHP1", PRINTHP)) return;
    if (!convert_arg(bw_arg(first_text, &cmd_src)) || !convert_arg(integer_arg(second_text, &cmd_param)))
        return;
    hourglass();
    const char* path = platform_temp_path("veltra.tmp");
    if (laser_print_file(bw_table[cmd_src], path, cmd_param, kLaserY, kLaserX, roi.r0, roi.c0, roi.r1,
                         roi.c1) == 0)
        send_to_printer(path);
    arrow();
}
