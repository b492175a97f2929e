// The Processing menu of Black and White: negative, sharpening, decimation, zoom, noise.
// One row per command, in menu order; see shell/commands.h for the row format.
#include "buffers/store.h"
#include "dialogs/params.h"
#include "ops/filters/local.h"
#include "ops/filters/noise.h"
#include "ops/point/arith.h"
#include "ops/point/resample.h"
#include "shell/command_rows.h"
#include "shell/messages.h"

// Builds the table of menu commands that each read one grey buffer and write another over the
// current region. A row ties a command number and a dialog to typed fields, which are converted
// into shared variables (cmd_src, cmd_dst, cmd_param, cmd_param2, result_values[0]), and to a
// lambda that reads them back. The lambdas capture nothing, so the fields must be converted before
// the call runs. bw_table and roi are likewise read at call time, so a row built early still uses
// the current buffers and region.
std::vector<CommandRow> processing_command_rows() {
    return {
        src_dst(313, "Choice2", CHOICE2IMAGE,
                [] { image_neg(bw_table[cmd_src], bw_table[cmd_dst], roi.r0, roi.c0, roi.r1, roi.c1); }),
        src_dst(314, "Choice2", CHOICE2IMAGE,
                [] { image_sharpen(bw_table[cmd_src], bw_table[cmd_dst], roi.r0, roi.c0, roi.r1, roi.c1); }),
        // A decimation factor below 1 has no result; it is refused before the
        // routine runs. The zoom writes nothing for such a factor by itself.
        refusing(
            src_dst_param(308, "Decimate", integer_arg(third_text, &cmd_param),
                          [] {
                              // The refusal test reads the same cmd_param that the dialog field
                              // fills, so it makes sense only after conversion: 1 passes, 0 and -2
                              // are refused.
                              image_decimate(bw_table[cmd_src], bw_table[cmd_dst], cmd_param, 0, 0, roi.r0,
                                             roi.c0, roi.r1, roi.c1);
                          }),
            [] { return cmd_param < 1; }, kMsgDecimationFactor),
        src_dst_param(309, "Zoom", integer_arg(third_text, &cmd_param),
                      [] {
                          // Takes its arguments in the same order as the decimation, but without
                          // the refusing wrapper, so a factor of 0 still reaches this call.
                          image_zoom(bw_table[cmd_src], bw_table[cmd_dst], cmd_param, 0, 0, roi.r0, roi.c0,
                                     roi.r1, roi.c1);
                      }),
        // The noise parameter is passed as typed; the routines check it.
        src_dst_param(321, "Gauss", real_arg(third_text, &result_values[0]),
                      [] {
                          // A real number goes through result_values[0] because cmd_param holds
                          // whole numbers. The other noise rows share that slot.
                          image_add_gauss(bw_table[cmd_src], bw_table[cmd_dst], result_values[0], roi.r0,
                                          roi.c0, roi.r1, roi.c1);
                      }),
        src_dst_param(322, "LAPLACE", real_arg(third_text, &result_values[0]),
                      [] {
                          image_add_laplace(bw_table[cmd_src], bw_table[cmd_dst], result_values[0], roi.r0,
                                            roi.c0, roi.r1, roi.c1);
                      }),
        src_dst_param(323, "UNIFORM", real_arg(third_text, &result_values[0]),
                      [] {
                          image_add_uniform(bw_table[cmd_src], bw_table[cmd_dst], result_values[0], roi.r0,
                                            roi.c0, roi.r1, roi.c1);
                      }),
        src_dst_param(324, "Gauss", real_arg(third_text, &result_values[0]),
                      [] {
                          // Shares the "Gauss" dialog with command 321; only the routine called
                          // differs, so a change to that template affects both.
                          image_mult_gauss(bw_table[cmd_src], bw_table[cmd_dst], result_values[0], roi.r0,
                                           roi.c0, roi.r1, roi.c1);
                      }),
        src_dst_param(325, "UNIFORM", real_arg(third_text, &result_values[0]),
                      [] {
                          // Shares the "UNIFORM" dialog with command 323 in the same way.
                          image_mult_uniform(bw_table[cmd_src], bw_table[cmd_dst], result_values[0], roi.r0,
                                             roi.c0, roi.r1, roi.c1);
                      }),
        {.id = 391,
         .dialog = "Impulsive",
         .proc = CHOICEROTIM,
         .args = {bw_arg(first_text, &cmd_src), bw_arg(second_text, &cmd_dst),
                  real_arg(real_text, &result_values[0], 0.0, 1.0),
                  integer_arg(impulse_min_text, &cmd_param, 0, 255),
                  integer_arg(impulse_max_text, &cmd_param2, 0, 255)},
         .call =
             [] {
                 // This row is written out in full because it needs three parameters. The 0..255
                 // limits keep both values within a uint8_t pixel. The refresh takes the address
                 // of cmd_dst, since the buffer number is not yet typed when the row is built.
                 image_add_impulsive(bw_table[cmd_src], bw_table[cmd_dst], result_values[0], cmd_param,
                                     cmd_param2, roi.r0, roi.c0, roi.r1, roi.c1);
             },
         .refresh = refresh_grey(&cmd_dst)},
    };
}
