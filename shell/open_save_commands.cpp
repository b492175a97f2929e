// The File menu's open, save and dump commands: a file-name dialog (or a
// dialog with a name field), the buffer number and sizes, one reader or
// writer of io/, the refresh of the buffer read into.
//
// Every failure is told in a box naming the file: a file that cannot be
// opened (with the system's reason), a file of a kind the reader does not
// take, a damaged or cut-short file (nothing is read from it), a raw file
// shorter than the size typed (what it holds is read), a file larger than
// the buffers (the TIFF reader has then read the top-left part). Saves check
// their settings before any file is touched and write through save_file, so
// a failed save leaves the old file as it was; the dump reports the size it
// wrote once every byte is written.
#include <cerrno>
#include <cstdio>
#include <string>

#include "buffers/numbers.h"
#include "buffers/store.h"
#include "dialogs/file_dialogs.h"
#include "dialogs/params.h"
#include "display/float_window.h"
#include "io/image_file.h"
#include "io/raw.h"
#include "io/tga.h"
#include "io/tiff.h"
#include "shell/commands.h"
#include "shell/file_command_steps.h"
#include "shell/file_commands.h"
#include "shell/image_commands.h"
#include "shell/messages.h"
#include "shell/save_file.h"

namespace {

constexpr const char* kMsgTgaKind =
    "%s cannot be read.\nOnly uncompressed true-colour files (image type 2) of 8, 16, 24 or 32 bits per "
    "pixel are supported.";
constexpr const char* kMsgTgaShort =
    "%s cannot be read.\nThe file ends before its %ld rows of %ld pixels do.";
constexpr const char* kMsgTgaNoHeader = "%s cannot be read.\nThe file is shorter than a TGA header.";
// The bytes (or reals) the file held, then those asked for.
constexpr const char* kMsgRawShort =
    "%s holds only %ld of the %ld %s asked for:\nthe rest of the buffer is unchanged.";
constexpr const char* kMsgRowsPerStrip = "Rows/strip must be greater than 0.";
constexpr const char* kMsgTiffOrder = "Format must be 0 (Motorola) or 1 (Intel).";
constexpr const char* kMsgTiffBits = "Bits/sample must be 1, 2, 4 or 8.";

// The block size typed in "FromBin" / "TOBIN" (745 columns, 747 rows), each
// within 0..its limit.
bool typed_block(int16_t col_limit, int16_t row_limit) {
    return convert_arg(integer_arg(bw_cols_text, &cmd_param, 1, col_limit)) &&
           convert_arg(integer_arg(bw_rows_text, &cmd_param2, 1, row_limit));
}

// After a raw or float read: the file that cannot be opened, or that held
// fewer elements than asked for.
void tell_raw_outcome(HWND main, int16_t status, int error, int32_t read, const char* unit) {
    if (status == kCannotOpenFile) {
        tell_cannot_open(main, open_name, error);
    } else if (status == kOk && read < int32_t(cmd_param) * cmd_param2) {
        tell_file(main, kMsgRawShort, open_name, static_cast<long>(read),
                  static_cast<long>(int32_t(cmd_param) * cmd_param2), unit);
    }
}

// After a TGA read that failed: the file cannot be opened or read.
void tell_tga_outcome(HWND main, int16_t status, int error, int32_t height, int32_t width) {
    if (status == kCannotOpenFile) {
        tell_cannot_open(main, open_name, error);
    } else if (status == kTgaNotSupported) {
        tell_file(main, kMsgTgaKind, open_name);
    } else if (status == kTgaShort && height == 0 && width == 0) {
        tell_file(main, kMsgTgaNoHeader, open_name);
    } else if (status == kTgaShort) {
        tell_file(main, kMsgTgaShort, open_name, static_cast<long>(height), static_cast<long>(width));
    }
}

void save_colour_tga(HWND main, int16_t bits) {
    if (!run_dialog(main, "TSAVE", NEWTOFILE)) return;
    if (!convert_arg(color_arg(first_text, &cmd_color_src))) return;
    hourglass();
    const int16_t status = save_file(main, save_name, [bits](const char* path) {
        return tga_write(color_plane(cmd_color_src, 0), color_plane(cmd_color_src, 1),
                         color_plane(cmd_color_src, 2), path, roi.r0, roi.c0, roi.r1, roi.c1, bits);
    });
    if (status == kOk) set_buffer_changed(cmd_color_src, kColourKind, false);
    arrow();
}

// A TGA file larger than the buffers: the user chooses to resize them
// (kImageTooLarge: the caller reads the file again) or to read its top-left
// part, which comes from the whole image decoded in memory; nothing is read
// otherwise (kBlockOutsideFrame). A depth the reader does not take is told
// before anything is asked. The planes are those tga_read was given: one
// matrix three times for "&BW" (which then holds the last plane of a colour
// file, its blue).
int16_t read_larger_tga(HWND main, uint8_t** p1, uint8_t** p2, uint8_t** p3, int32_t height, int32_t width) {
    ImageBytes bytes;
    int16_t status = image_file_load(open_name, &bytes);
    if (status == kCannotOpenFile) tell_cannot_open(main, open_name, errno);
    ImageInfo info;
    if (status == kOk && tga_info(bytes.data, bytes.size, &info) == kImageNotSupported) {
        tell_file(main, kMsgTgaKind, open_name);
        status = kTgaNotSupported;
    }
    const ImageFit fit = status == kOk ? fit_buffers_to(main, width, height) : ImageFit::Stop;
    DecodedImage img;
    if (fit == ImageFit::Window) {
        hourglass();
        status = image_decode(ImageFormat::Tga, bytes.data, bytes.size, &img, &info);
        if (status == kImageDamaged) tell_file(main, kMsgTgaShort, open_name, long(height), long(width));
    }
    image_bytes_release(&bytes);
    if (status != kOk) return status;
    if (fit == ImageFit::Fits) return kImageTooLarge;
    if (fit == ImageFit::Stop) return kBlockOutsideFrame;
    if (p1 == p2) {
        // One matrix: the file's last plane, as tga_read leaves it.
        DecodedImage plane = img;
        if (img.channels == 3) plane.pixels += 2 * img.plane_step;
        plane.channels = 1;
        status = image_copy_window(plane, p1, nullptr, nullptr, image_rows, image_cols);
    } else if (img.channels == 1) {
        // An 8-bit file into a colour buffer: its first plane, as tga_read leaves it.
        status = image_copy_window(img, p1, nullptr, nullptr, image_rows, image_cols);
    } else {
        status = image_copy_window(img, p1, p2, p3, image_rows, image_cols);
    }
    image_release(&img);
    return status;
}

}  // namespace

void open_bin_command(HWND main) {
    if (!run_dialog(main, "Open", OPENDLG) || !run_dialog(main, "FromBin", FROMDISKBIN)) return;
    if (!convert_arg(bw_arg(first_text, &cmd_src)) || !typed_block(image_cols, image_rows)) return;
    hourglass();
    int32_t read = 0;
    const int16_t status = raw_image_read(open_name, bw_table[cmd_src], 0, 0, cmd_param2, cmd_param, &read);
    const int error = errno;
    show_read(cmd_src, kGreyKind, status);
    arrow();
    tell_raw_outcome(main, status, error, read, "bytes");
}

void open_float_command(HWND main) {
    if (!run_dialog(main, "Open", OPENDLG) || !run_dialog(main, "FromBin", FROMDISKBIN)) return;
    // Within the float buffer's own size, which may be smaller than the image size.
    if (!convert_arg(float_dst_arg(first_text, &cmd_src)) || !typed_block(float_cols, float_rows)) return;
    hourglass();
    int32_t read = 0;
    const int16_t status =
        float_matrix_read(open_name, float_table[cmd_src], 0, 0, cmd_param2, cmd_param, &read);
    const int error = errno;
    refresh_float_windows(cmd_src);
    if (status == kOk) set_float_changed(cmd_src, false);
    arrow();
    tell_raw_outcome(main, status, error, read, "reals");
}

namespace {

// Reads open_name into the planes of buffer `number` (kind 902: one matrix
// three times; kind 1: the colour planes), asking first when the file is
// larger than the buffers.
void open_tga(HWND main, int16_t number, int16_t kind) {
    auto planes = [&](int p) {
        return kind == kGreyKind ? bw_table[number] : color_plane(number, int16_t(p));
    };
    hourglass();
    int32_t height = 0, width = 0;
    int16_t status =
        tga_read(open_name, planes(0), planes(1), planes(2), 0, 0, image_rows, image_cols, &height, &width);
    const int error = errno;
    if (status == kBlockOutsideFrame) {
        arrow();
        status = read_larger_tga(main, planes(0), planes(1), planes(2), height, width);
        // Cancel, a size the buffers cannot take, or a file told as unreadable.
        if (status == kBlockOutsideFrame || status == kTgaNotSupported || status == kCannotOpenFile ||
            status == kImageDamaged)
            return;
        if (status == kImageTooLarge) {
            // The buffers were made anew at the file's size (maybe fewer of them).
            const bool valid = kind == kGreyKind ? convert_arg(bw_arg(first_text, &cmd_src))
                                                 : convert_arg(color_arg(first_text, &cmd_color_src));
            if (!valid) return;
            number = kind == kGreyKind ? cmd_src : cmd_color_src;
            hourglass();
            status = tga_read(open_name, planes(0), planes(1), planes(2), 0, 0, image_rows, image_cols,
                              &height, &width);
            if (status != kOk) tell_tga_outcome(main, status, errno, height, width);
        }
    } else if (status != kOk) {
        tell_tga_outcome(main, status, error, height, width);
    }
    show_read(number, kind, status);
    arrow();
}

}  // namespace

void open_tga_grey_command(HWND main) {
    if (!run_dialog(main, "Open", OPENDLG) || !run_dialog(main, "Choice1", CHOICE1IMAGE)) return;
    if (!convert_arg(bw_arg(first_text, &cmd_src))) return;
    open_tga(main, cmd_src, kGreyKind);
}

void open_tga_colour_command(HWND main) {
    if (!run_dialog(main, "Open", OPENDLG) || !run_dialog(main, "Choice1", CHOICE1IMAGE)) return;
    if (!convert_arg(color_arg(first_text, &cmd_color_src))) return;
    open_tga(main, cmd_color_src, kColourKind);
}

void open_tiff_command(HWND main) {
    if (!run_dialog(main, "Open", OPENDLG) || !run_dialog(main, "Choice1", CHOICE1IMAGE)) return;
    read_tiff_file(main);
}

void save_bin_command(HWND main) {
    if (!run_dialog(main, "TOBIN", TODISKBIN)) return;
    if (!convert_arg(bw_arg(first_text, &cmd_src)) || !typed_block(image_cols, image_rows)) return;
    hourglass();
    const int16_t status = save_file(main, save_name, [](const char* path) {
        return raw_image_write(bw_table[cmd_src], path, 0, 0, cmd_param2, cmd_param);
    });
    if (status == kOk) set_buffer_changed(cmd_src, kGreyKind, false);
    arrow();
}

void save_float_command(HWND main) {
    if (!run_dialog(main, "TOBIN", TODISKBIN)) return;
    if (!convert_arg(float_arg(first_text, &cmd_src)) || !typed_block(float_cols, float_rows)) return;
    hourglass();
    const int16_t status = save_file(main, save_name, [](const char* path) {
        return float_matrix_write(float_table[cmd_src], path, 0, 0, cmd_param2, cmd_param);
    });
    if (status == kOk) set_float_changed(cmd_src, false);
    arrow();
}

void save_tga_grey_command(HWND main) {
    if (!run_dialog(main, "TSAVE", NEWTOFILE)) return;
    if (!convert_arg(bw_arg(first_text, &cmd_src))) return;
    hourglass();
    const int16_t status = save_file(main, save_name, [](const char* path) {
        uint8_t** m = bw_table[cmd_src];
        return tga_write(m, m, m, path, roi.r0, roi.c0, roi.r1, roi.c1, 8);
    });
    if (status == kOk) set_buffer_changed(cmd_src, kGreyKind, false);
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
    // Every setting is checked before the file is touched.
    const char* refusal = order != 0 && order != 1                           ? kMsgTiffOrder
                          : bits != 1 && bits != 2 && bits != 4 && bits != 8 ? kMsgTiffBits
                          : rows_per_strip <= 0                              ? kMsgRowsPerStrip
                                                                             : nullptr;
    if (refusal != nullptr) {
        tell_failure(main, refusal, MB_OK | MB_ICONINFORMATION);
        return;
    }
    hourglass();
    const int16_t status = save_file(main, save_name, [=](const char* path) -> int16_t {
        FILE* f = std::fopen(path, "wb");
        if (f == nullptr) return kCannotOpenFile;
        // tiff_write closes the file on every return.
        return tiff_write(bw_table[cmd_src], f, roi.r0, roi.c0, roi.r1, roi.c1, order, bits, rows_per_strip,
                          kTiffDescription, kTiffModel, tiff_artist_name());
    });
    if (status == kOk) set_buffer_changed(cmd_src, kGreyKind, false);
    arrow();
}

void dump_image_command(HWND main) {
    if (!run_dialog(main, "Dumpbuff", TODISKDUMP)) return;
    if (!convert_arg(bw_arg(first_text, &cmd_src))) return;
    hourglass();
    const int16_t status = save_file(main, save_name, [](const char* path) {
        return image_dump(bw_table[cmd_src], path, roi.r0, roi.c0, roi.r1, roi.c1);
    });
    arrow();
    if (status != kOk) return;
    char text[80];
    std::snprintf(text, sizeof text, kMsgDumpDimensions, roi.c1 - roi.c0, roi.r1 - roi.r0);
    MessageBox(main, text, kAppTitle, MB_OK);
}

void dump_vector_command(HWND main) {
    if (!run_dialog(main, "DumpSignal", TODISKDUMP)) return;
    if (!convert_arg(integer_arg(first_text, &cmd_src, 0, 1))) return;
    hourglass();
    save_file(main, save_name, [](const char* path) { return vector_dump(vectors[cmd_src], path); });
    arrow();
}
