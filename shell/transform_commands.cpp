// The Transforms menu of Black and White: FFT, convolution, correlation, spectra, DCT.
// One row per command, in menu order; see shell/commands.h for the row format.
#include "buffers/store.h"
#include "dialogs/params.h"
#include "shell/command_rows.h"
#include "shell/messages.h"

std::vector<CommandRow> transform_command_rows() {
    return {
        {.id = 357,
         .dialog = "CONVO",
         .proc = CHOICE3IMAGE,
         .args = {bw_arg(first_text, &cmd_src), bw_arg(second_text, &cmd_dst),
                  float_arg(third_text, &cmd_third)}},
        dialog_only(358, "CONVO", CHOICE3IMAGE),
        dialog_only(360, "FFT2D", CHOICE3IMAGE),
        dialog_only(362, "IFFT2D", CHOICE3IMAGE),
        src_dst(359, "Choice2", CHOICE2IMAGE),
        dialog_only(355, "ARPSD", CHOICE3IMWD),
        pending(356),
        dialog_only(364, "DCT", CHOICE3IMAGE),
        dialog_only(365, "IDCT", CHOICE3IMAGE),
    };
}
