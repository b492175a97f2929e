// The Basic menu of Black and White, and its display items.
// One row per command, in menu order; see shell/commands.h for the row format.
#include "buffers/store.h"
#include "dialogs/params.h"
#include "display/buffer_window.h"
#include "ops/point/arith.h"
#include "ops/point/convert.h"
#include "ops/point/halftone.h"
#include "ops/point/rotate.h"
#include "shell/command_rows.h"
#include "shell/messages.h"
#include "shell/transform_commands.h"

// Builds the table that ties each command number to the code run for it, and for most rows to a
// dialog and the variables its fields fill. The lambdas capture nothing: they read cmd_src,
// cmd_dst, cmd_param, result_values and the region roi when they are called, so the fields must be
// stored before the call. The rows reuse these shared variables, so one variable means different
// things in different commands. The refresh entries hold the address of a buffer number, not its
// value, and so follow the choice made in the dialog.
std::vector<CommandRow> basic_command_rows() {
    return {
        {.id = 301,
         .dialog = "ChoiceImPar",
         .proc = CHOICE2IMAGE,
         .args = {bw_arg(first_text, &cmd_src), integer_arg(second_text, &cmd_param, 0, 255)},
         .call = [] { image_clear(bw_table[cmd_src], cmd_param, roi.r0, roi.c0, roi.r1, roi.c1); },
         .refresh = refresh_grey(&cmd_src)},
        src_dst(
            302, "Choice2", CHOICE2IMAGE,
            [] { image_copy(bw_table[cmd_src], bw_table[cmd_dst], 0, 0, roi.r0, roi.c0, roi.r1, roi.c1); }),
        {.id = 336,
         .dialog = "Clip",
         .proc = CHOICE2IMWD,
         .args = {bw_arg(first_text, &cmd_src), bw_arg(second_text, &cmd_dst),
                  integer_arg(x_text, &cmd_param, 0, 255), integer_arg(y_text, &cmd_param2, 0, 255)},
         .call =
             [] {
                 // cmd_param and cmd_param2 are the fields declared with the range 0 to 255, and
                 // they go to the routine in the order they stand in the dialog. The second buffer
                 // is the one refreshed.
                 image_clip(bw_table[cmd_src], bw_table[cmd_dst], cmd_param, cmd_param2, roi.r0, roi.c0,
                            roi.r1, roi.c1);
             },
         .refresh = refresh_grey(&cmd_dst)},
        {.id = 390,
         .dialog = "MIX",
         .proc = CHOICE3IMWD,
         .args = {bw_arg(first_text, &cmd_src), bw_arg(second_text, &cmd_dst), bw_arg(third_text, &cmd_third),
                  real_arg(x_text, &result_values[0]), real_arg(y_text, &result_values[1])},
         .call =
             [] {
                 // Takes two inputs and writes to the third buffer, which is why the refresh
                 // follows cmd_third here and not cmd_dst. The two real fields use
                 // result_values[0] and [1]; slot 0 is also the real field of commands 311 and
                 // 344.
                 image_mix(bw_table[cmd_src], bw_table[cmd_dst], bw_table[cmd_third], result_values[0],
                           result_values[1], roi.r0, roi.c0, roi.r1, roi.c1);
             },
         .refresh = refresh_grey(&cmd_third)},
        {.id = 337,
         .dialog = "Choice4",
         .proc = CHOICE2IMWD,
         .args = {bw_arg(first_text, &cmd_src), bw_arg(second_text, &cmd_dst), bw_arg(x_text, &cmd_third),
                  bw_arg(y_text, &cmd_fourth)},
         .call =
             [] {
                 // All four fields are buffer numbers, also the two under x_text and y_text, which
                 // in the rows above label numeric fields. The refresh follows cmd_fourth, so a
                 // change in the order of these arguments must keep the result in that place.
                 image_overmix(bw_table[cmd_src], bw_table[cmd_dst], bw_table[cmd_third],
                               bw_table[cmd_fourth], roi.r0, roi.c0, roi.r1, roi.c1);
             },
         .refresh = refresh_grey(&cmd_fourth)},
        // The level count is passed as typed; the routine refuses one outside 4..16.
        src_dst_param(338, "Halftone", integer_arg(third_text, &cmd_param),
                      [] {
                          image_halftone(bw_table[cmd_src], bw_table[cmd_dst], cmd_param, roi.r0, roi.c0,
                                         roi.r1, roi.c1);
                      }),
        // Ordered dither; sizes outside 2..16 have no threshold matrix.
        refusing(
            src_dst_param(339, "DITHER", integer_arg(third_text, &cmd_param),
                          [] {
                              // The test that goes with this call lets 2 and 16 through and stops
                              // 1 and 17 with kMsgDitherSize, so the limits belong to the row and
                              // not to the field, which is declared without a range.
                              image_dither(bw_table[cmd_src], bw_table[cmd_dst], cmd_param, roi.r0, roi.c0,
                                           roi.r1, roi.c1);
                          }),
            [] { return cmd_param < 2 || cmd_param > 16; }, kMsgDitherSize),
        three_images(303,
                     [] {
                         // Commands 303 to 307 differ in their number and pixel routine alone;
                         // three_images supplies the rest of the row. Each passes the buffers in
                         // the order cmd_src, cmd_dst, cmd_third, then the region.
                         image_add(bw_table[cmd_src], bw_table[cmd_dst], bw_table[cmd_third], roi.r0, roi.c0,
                                   roi.r1, roi.c1);
                     }),
        three_images(304,
                     [] {
                         image_and(bw_table[cmd_src], bw_table[cmd_dst], bw_table[cmd_third], roi.r0, roi.c0,
                                   roi.r1, roi.c1);
                     }),
        three_images(305,
                     [] {
                         image_diff(bw_table[cmd_src], bw_table[cmd_dst], bw_table[cmd_third], roi.r0, roi.c0,
                                    roi.r1, roi.c1);
                     }),
        three_images(306,
                     [] {
                         image_or(bw_table[cmd_src], bw_table[cmd_dst], bw_table[cmd_third], roi.r0, roi.c0,
                                  roi.r1, roi.c1);
                     }),
        three_images(307,
                     [] {
                         image_xor(bw_table[cmd_src], bw_table[cmd_dst], bw_table[cmd_third], roi.r0, roi.c0,
                                   roi.r1, roi.c1);
                     }),
        src_dst(343, "Choice2", CHOICE2IMAGE,
                [] { image_not(bw_table[cmd_src], bw_table[cmd_dst], roi.r0, roi.c0, roi.r1, roi.c1); }),
        src_dst_param(310, "AddMult", integer_arg(third_text, &cmd_param),
                      [] {
                          // The constant is an integer field without a declared range, unlike the
                          // 0 to 255 fields of commands 301 and 336.
                          image_addc(bw_table[cmd_src], bw_table[cmd_dst], cmd_param, roi.r0, roi.c0, roi.r1,
                                     roi.c1);
                      }),
        src_dst_param(311, "AddMult", real_arg(third_text, &result_values[0]),
                      [] {
                          // Uses the same "AddMult" dialog as command 310, but the field is bound
                          // as a real number, so a factor such as 0.5 keeps its fraction.
                          image_multc(bw_table[cmd_src], bw_table[cmd_dst], result_values[0], roi.r0, roi.c0,
                                      roi.r1, roi.c1);
                      }),
        {.id = 344,
         .dialog = "Rotate",
         .proc = CHOICEROTIM1,
         .args = {bw_arg(first_text, &cmd_src), bw_arg(second_text, &cmd_dst),
                  real_arg(real_text, &result_values[0])},
         // Both centres are the middle of the current region, so the region
         // turns about its own centre.
         .call =
             [] {
                 // Half the extent is added to the first row, and the integer division drops a
                 // half: rows 0 to 255 give 127, rows 10 to 20 give 15. The cast is needed because
                 // the arithmetic is done in int.
                 const auto cr = static_cast<int16_t>(roi.r0 + (roi.r1 - roi.r0) / 2);
                 const auto cc = static_cast<int16_t>(roi.c0 + (roi.c1 - roi.c0) / 2);
                 // The one pair (cr, cc) is passed twice, once for each centre; two different
                 // pairs would shift the picture as well as turn it.
                 image_rotate(bw_table[cmd_src], bw_table[cmd_dst], result_values[0], cr, cc, cr, cc, roi.r0,
                              roi.c0, roi.r1, roi.c1);
             },
         .refresh = refresh_grey(&cmd_dst)},
        {.id = 839,
         .dialog = "MAT2IM",
         .proc = CHOICE2IMAGE,
         .args = {float_arg(first_text, &cmd_src), bw_arg(second_text, &cmd_dst)},
         .call = [] { matrix_to_image(float_table[cmd_src], bw_table[cmd_dst]); },
         .refresh = refresh_grey(&cmd_dst),
         .checks = {{[] { return float_rows != image_rows || float_cols != image_cols; }, kMsgMatrixSize,
                     MB_OK}}},
        special(840, show_matrix_command),
        one_image(
            332, "Choice1", [] { open_buffer_window(main_window, cmd_src, kGreyKind); }, false),
        // The source (701) shown with the overlay's (703) nonzero pixels in red.
        {.id = 353,
         .dialog = "OVERDISP",
         .proc = CHOICE2IMAGE,
         .args = {bw_arg(first_text, &cmd_src), bw_arg(second_text, &cmd_dst)},
         .call = [] { open_overlay_window(main_window, cmd_src, cmd_dst); }},
    };
}
