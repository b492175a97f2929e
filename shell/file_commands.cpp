// The File menu (opening, saving, printing, dumps, the store and the macro commands) and Help.
// One row per command, in menu order; see shell/commands.h for the row format.
#include "shell/file_commands.h"
#include "buffers/store.h"
#include "dialogs/file_dialogs.h"
#include "dialogs/params.h"
#include "display/placement.h"
#include "ops/point/arith.h"
#include "shell/command_rows.h"
#include "shell/image_commands.h"
#include "shell/macro.h"
#include "shell/mainwnd.h"
#include "shell/messages.h"

namespace {

// The opens read into the buffer of their first number.
Writes grey_read() {
    // The rows below pass this function uncalled, so cmd_src is read at the time of the call and
    // not when it is named in the table.
    return {grey_out(cmd_src)};
}
Writes colour_read() {
    // A colour number stands for three grey-level buffers: colour buffer 1 is grey-level buffers
    // 3, 4 and 5. This is why the colour open has a function and a number variable of its own.
    return {colour_out(cmd_color_src)};
}
Writes float_read() {
    return {float_out(cmd_src)};
}

}  // namespace

// Builds the list anew at each call. The open rows are wrapped in writing, with a function that
// names the buffers they fill; the save, print and dump rows, whose output is a file or the
// printer, have no such wrapper. The TIFF open (207) shares image_read_writes with 225 and 231,
// since its file may be grey or colour and grey_read would name only a grey-level buffer. The
// numbers do not ascend because the order is that of the menu, so a new row goes where its menu
// item stands.
std::vector<CommandRow> file_command_rows() {
    return {
        writing(special(225, open_image_command, "Open", OPENDLG), image_read_writes),
        writing(special(231, open_image_grey_command, "Open", OPENDLG), image_read_writes),
        writing(special(200, open_bin_command, "Open", OPENDLG), grey_read),
        writing(special(207, open_tiff_command, "Open", OPENDLG), image_read_writes),
        writing(special(201, open_tga_grey_command, "Open", OPENDLG), grey_read),
        writing(special(202, open_tga_colour_command, "Open", OPENDLG), colour_read),
        writing(special(217, open_float_command, "Open", OPENDLG), float_read),
        writing(special(227, open_lzw_command, "Open", OPENDLG), grey_read),
        writing(special(228, open_huffman_command, "Open", OPENDLG), grey_read),
        special(226, save_image_command, "SAVEIMAGE", SAVEIMAGEDLG),
        special(232, save_color_image_command, "SAVEIMAGE", SAVEIMAGEDLG),
        special(203, save_bin_command, "TOBIN", TODISKBIN),
        special(224, save_tiff_command, "SAVETIFF", SAVETIFFDLG),
        special(204, save_tga_grey_command, "TSAVE", NEWTOFILE),
        special(205, save_tga_16_command, "TSAVE", NEWTOFILE),
        special(223, save_tga_24_command, "TSAVE", NEWTOFILE),
        special(206, save_tga_32_command, "TSAVE", NEWTOFILE),
        special(218, save_float_command, "TOBIN", TODISKBIN),
        special(229, save_lzw_command, "TOBIN", TODISKBIN),
        special(230, save_huffman_command, "TOBIN", TODISKBIN),
        special(212, toggle_readout),
        special(213, arm_write_pixel),
        special(219, print_star_command, "Choice1", CHOICE1IMAGE),
        special(220, print_hp_command, "PRINTHP1", PRINTHP),
        special(221, print_star_file_command, "PRINTSTAR", TOFILE),
        special(222, print_hp_file_command, "PRINTHP", PRINTHP),
        special(341, dump_image_command, "Dumpbuff", TODISKDUMP),
        special(342, dump_vector_command, "DumpSignal", TODISKDUMP),
        special(211, buffers_command, "BUFFERS", BUFFERDIALOG),
        special(216, status_command),
        special(215, dos_prompt_command),
        special(940, macro_record_command, "TSAVE", NEWTOFILE),
        special(941, macro_stop_command),
        special(942, macro_run_command, "Open", OPENDLG),
        special(210, exit_command),
        special(960, tile_windows),
        special(961, cascade_windows),
        special(962, close_windows),
        special(701, about_command),
    };
}
