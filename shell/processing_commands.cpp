// The Processing menu of Black and White: negative, sharpening, decimation, zoom, noise.
// One row per command, in menu order; see shell/commands.h for the row format.
#include "buffers/store.h"
#include "dialogs/params.h"
#include "ops/point/arith.h"
#include "shell/command_rows.h"
#include "shell/messages.h"

std::vector<CommandRow> processing_command_rows() {
    return {
        src_dst(313, "Choice2", CHOICE2IMAGE,
                [] { image_neg(bw_table[cmd_src], bw_table[cmd_dst], roi.r0, roi.c0, roi.r1, roi.c1); }),
        src_dst(314, "Choice2", CHOICE2IMAGE),
        src_dst_param(308, "Decimate", integer_arg(third_text, &cmd_param)),
        src_dst_param(309, "Zoom", integer_arg(third_text, &cmd_param)),
        src_dst_param(321, "Gauss", real_arg(third_text, &result_values[0])),
        dialog_only(322, "LAPLACE", CHOICE3IMAGE),
        dialog_only(323, "UNIFORM", CHOICE3IMAGE),
        dialog_only(324, "Gauss", CHOICE3IMAGE),
        dialog_only(325, "UNIFORM", CHOICE3IMAGE),
        {.id = 391,
         .dialog = "Impulsive",
         .proc = CHOICEROTIM,
         .args = {bw_arg(first_text, &cmd_src), bw_arg(second_text, &cmd_dst),
                  real_arg(real_text, &result_values[0], 0.0, 1.0),
                  integer_arg(impulse_min_text, &cmd_param, 0, 255),
                  integer_arg(impulse_max_text, &cmd_param2, 0, 255)},
         .refresh = refresh_grey(&cmd_dst)},
    };
}
