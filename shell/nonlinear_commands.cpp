// The Non-linear filtering menu of Black and White: median and order-statistics filters, morphology and
// others. One row per command, in menu order; see shell/commands.h for the row format.
#include "buffers/store.h"
#include "dialogs/params.h"
#include "ops/contract.h"
#include "ops/filters/morphology.h"
#include "ops/filters/nonlinear.h"
#include "ops/point/arith.h"
#include "shell/command_rows.h"
#include "shell/messages.h"

namespace {

// Looks the buffer up at each call, so a row that is built once still reaches whichever buffer
// cmd_src names when its command runs. The functions in the rows below capture nothing and rely on
// this late reading of the shared command variables.
uint8_t** source() {
    return bw_table[cmd_src];
}
uint8_t** destination() {
    return bw_table[cmd_dst];
}

// The binary morphology and the skeleton refuse a source that is not 0/1
// over the region, saying so.
CommandRow binary(CommandRow row) {
    // image_check_binary gives 0 for a region of 0s and 1s, so a nonzero result refuses the row.
    // The check reads cmd_src and roi when it is called, so both must be settled by then.
    return refusing(
        row, [] { return image_check_binary(source(), roi.r0, roi.c0, roi.r1, roi.c1) != 0; }, kMsgNotBinary);
}

// Binary opening and closing leave their first step in the temporary.
Writes temporary_written() {
    // Handed to writing() as a function and not as a value: cmd_third is read when the function is
    // called, not while the table is being built, when no temporary has been chosen yet.
    return {grey_out(cmd_third)};
}

// True means refuse, the sense that refusing() takes. One unsuitable side is enough: a region of
// 20 rows by 32 columns is refused for its 20 rows.
bool region_not_power_of_two() {
    // A power of two has a single bit set, so clearing its lowest set bit leaves 0: 128 & 127 is
    // 0, but 20 & 19 is 16. The test n > 0 is needed because 0 & -1 is also 0 and an empty region
    // would pass; a side of 1 passes.
    auto power = [](int n) { return n > 0 && (n & (n - 1)) == 0; };
    return !power(roi.r1 - roi.r0) || !power(roi.c1 - roi.c0);
}

// "Optimal L-filter": the command shape, then the message when the source's
// windows admit no design (nothing is written then).
int16_t optimal_status = kOk;

// Needs its own function because the outcome is known only after the routine has run, too late for
// a check made beforehand. The row's function leaves the status in optimal_status, and this
// function reads it once run_command has returned.
void optimal_l_command(HWND main) {
    // Built on the first call and kept. Reuse is sound because the row holds pointers to the
    // shared variables and a function that reads them afresh, not the values of one run.
    static const CommandRow row =
        src_dst_params_window(382, "OPTIMALL", CHOICE3IMWD, {bw_arg(third_text, &cmd_third)}, [] {
            // The third buffer is the reference image and is read, not written; the coefficients
            // go to vectors[0], replacing what was there.
            optimal_status = image_optimal_l_filter(source(), bw_table[cmd_third], destination(), vectors[0],
                                                    window_rows, window_cols, roi.r0, roi.c0, roi.r1, roi.c1);
        });
    // Cleared before each run: if the row's function is not reached, a kSingularSystem left by an
    // earlier run would otherwise bring up the message again.
    optimal_status = kOk;
    run_command(main, row);
    // Only the singular case is reported here; any other status passes without a message from this
    // function.
    if (optimal_status == kSingularSystem) tell_failure(main, kMsgOptimalLFilter, MB_OK | MB_ICONINFORMATION);
}

}  // namespace

// Builds the whole table afresh at each call. The parameters of a row travel through shared
// variables: the argument list names the text field and the variable it fills, and the function
// below it reads that same variable, so the two must be changed together.
std::vector<CommandRow> nonlinear_command_rows() {
    return {
        // Median filters.
        src_dst_params_window(367, "ADAPTWEI", ADAPTWEI,
                              {integer_arg(third_text, &cmd_param), real_arg(extra_text1, &result_values[0])},
                              [] {
                                  // The third field arrives as an integer in cmd_param and the
                                  // extra field as a real in result_values[0], which serves as an
                                  // input here.
                                  image_adaptive_weighted_median(source(), destination(), cmd_param,
                                                                 result_values[0], window_rows, window_cols,
                                                                 roi.r0, roi.c0, roi.r1, roi.c1);
                              }),
        src_dst_params_window(378, "WMEDIAN", ORDERDLG, {integer_arg(third_text, &cmd_param)},
                              [] {
                                  // cmd_param is shared by many rows and filled from a different
                                  // field in some of them, so its value means something only
                                  // within the run of one command.
                                  image_weighted_median(source(), destination(), cmd_param, window_rows,
                                                        window_cols, roi.r0, roi.c0, roi.r1, roi.c1);
                              }),
        src_dst_window(379, "Choice2WD",
                       [] {
                           image_max_median(source(), destination(), window_rows, window_cols, roi.r0, roi.c0,
                                            roi.r1, roi.c1);
                       }),
        src_dst_window(380, "Choice2WD",
                       [] {
                           image_hybrid_median(source(), destination(), window_rows, window_cols, roi.r0,
                                               roi.c0, roi.r1, roi.c1);
                       }),
        src_dst_window(381, "Choice2WD",
                       [] {
                           image_multistage_median(source(), destination(), window_rows, window_cols, roi.r0,
                                                   roi.c0, roi.r1, roi.c1);
                       }),
        src_dst_window(384, "Choice2WD",
                       [] {
                           image_separable_median(source(), destination(), window_rows, window_cols, roi.r0,
                                                  roi.c0, roi.r1, roi.c1);
                       }),
        // Order statistics filters.
        src_dst_params_window(368, "ATRIMMED", ORDERDLG, {integer_arg(third_text, &cmd_param)},
                              [] {
                                  image_alpha_trimmed_mean(source(), destination(), cmd_param, window_rows,
                                                           window_cols, roi.r0, roi.c0, roi.r1, roi.c1);
                              }),
        // The window is n x n, n from the third field.
        [] {
            // Built in a function called on the spot, because src_dst takes no extra arguments:
            // they are appended to the finished row. No window_rows or window_cols is used; the
            // one typed number in cmd_param gives both sides.
            CommandRow row = src_dst(366, "ADAPTL", CHOICE3PARAM, [] {
                image_adaptive_l_filter(source(), destination(), result_values[0], cmd_param, roi.r0, roi.c0,
                                        roi.r1, roi.c1);
            });
            row.args.push_back(window_arg(third_text, &cmd_param, &window_max_rows));
            row.args.push_back(real_arg(extra_text3, &result_values[0]));
            return row;
        }(),
        special(382, optimal_l_command, "OPTIMALL", CHOICE3IMWD),
        // Morphology.
        src_dst_window(345, "Choice2WD",
                       [] {
                           // Window rows come before columns here and in the other windowed
                           // routines; swapping them would go unnoticed with square windows only.
                           image_erode(source(), destination(), window_rows, window_cols, roi.r0, roi.c0,
                                       roi.r1, roi.c1);
                       }),
        src_dst_window(346, "Choice2WD",
                       [] {
                           image_dilate(source(), destination(), window_rows, window_cols, roi.r0, roi.c0,
                                        roi.r1, roi.c1);
                       }),
        src_dst_window(369, "OPENCLOSE",
                       [] {
                           image_open(source(), destination(), window_rows, window_cols, roi.r0, roi.c0,
                                      roi.r1, roi.c1);
                       }),
        src_dst_window(370, "OPENCLOSE",
                       [] {
                           image_close(source(), destination(), window_rows, window_cols, roi.r0, roi.c0,
                                       roi.r1, roi.c1);
                       }),
        binary(src_dst_window(371, "BERODEDILATE",
                              [] {
                                  // The routine may count on a source of 0s and 1s over the
                                  // region, since binary() wraps the row and refuses the others.
                                  image_binary_erode(source(), destination(), window_rows, window_cols,
                                                     roi.r0, roi.c0, roi.r1, roi.c1);
                              })),
        binary(src_dst_window(372, "BERODEDILATE",
                              [] {
                                  image_binary_dilate(source(), destination(), window_rows, window_cols,
                                                      roi.r0, roi.c0, roi.r1, roi.c1);
                              })),
        // The temporary (705) receives the first step; both are refreshed.
        writing(binary(src_dst_params_window(
                    373, "IMOPENCLOSE", CHOICE3IMWD, {bw_arg(third_text, &cmd_third)},
                    [] {
                        image_binary_open(source(), bw_table[cmd_third], destination(), window_rows,
                                          window_cols, roi.r0, roi.c0, roi.r1, roi.c1);
                        // The temporary is neither the row's source nor its destination, so its
                        // windows are refreshed here, after the routine has filled it.
                        refresh_buffer_windows(cmd_third, kGreyKind);
                    })),
                temporary_written),
        writing(binary(src_dst_params_window(
                    374, "IMOPENCLOSE", CHOICE3IMWD, {bw_arg(third_text, &cmd_third)},
                    [] {
                        image_binary_close(source(), bw_table[cmd_third], destination(), window_rows,
                                           window_cols, roi.r0, roi.c0, roi.r1, roi.c1);
                        refresh_buffer_windows(cmd_third, kGreyKind);
                    })),
                temporary_written),
        binary(src_dst(
            399, "Choice2", CHOICE2IMAGE,
            [] { image_skeleton(source(), destination(), nullptr, roi.r0, roi.c0, roi.r1, roi.c1); })),
        src_dst_window(813, "Choice2WD",
                       [] {
                           image_top_hat(source(), destination(), window_rows, window_cols, roi.r0, roi.c0,
                                         roi.r1, roi.c1);
                       }),
        // Other filters.
        src_dst_window(375, "Choice2WD",
                       [] {
                           image_harmonic_mean(source(), destination(), window_rows, window_cols, roi.r0,
                                               roi.c0, roi.r1, roi.c1);
                       }),
        // Gains, cut-off and sharpness from 910..913; the region's sides
        // must be powers of two.
        refusing(
            [] {
                // refusing() wraps the finished row, so the four values must be appended inside
                // this function, before the row is returned.
                CommandRow row = src_dst(376, "HOMOMORPH", SAMDLG, [] {
                    image_homomorphic_filter(source(), destination(), result_values[0], result_values[1],
                                             result_values[2], result_values[3], roi.r0, roi.c0, roi.r1,
                                             roi.c1);
                });
                // Each field is tied to its slot here, and the routine takes slots 0 to 3 in this
                // order. The pairs must all deduce to one type, or the braced list would not
                // compile.
                for (auto [text, value] :
                     {std::pair{extra_text1, &result_values[0]}, std::pair{extra_text2, &result_values[1]},
                      std::pair{extra_text3, &result_values[2]}, std::pair{sam_bt_text, &result_values[3]}})
                    row.args.push_back(real_arg(text, value));
                return row;
            }(),
            region_not_power_of_two, kMsgNotPowerOfTwo),
        src_dst_params_window(377, "LOCALAD", CHOICE3IMWD, {real_arg(third_text, &result_values[0])},
                              [] {
                                  image_local_adaptive(source(), destination(), result_values[0], window_rows,
                                                       window_cols, roi.r0, roi.c0, roi.r1, roi.c1);
                              }),
        // T, ca, cb, cc, bt reals; Min and Max integers.
        src_dst_params_window(
            383, "SAM", SAMDLG,
            {real_arg(third_text, &result_values[0]), real_arg(extra_text1, &result_values[1]),
             real_arg(extra_text2, &result_values[2]), real_arg(extra_text3, &result_values[3]),
             real_arg(sam_bt_text, &result_values[4]), integer_arg(sam_min_text, &cmd_param),
             integer_arg(sam_max_text, &cmd_param2)},
            [] {
                // Filled by position, so the order must follow the members of SamParameters. The
                // slots are shifted against the homomorphic row: extra_text1 fills
                // result_values[0] there but result_values[1] here, because the third field takes
                // slot 0.
                const SamParameters sam{result_values[0], result_values[1], result_values[2],
                                        result_values[3], result_values[4], cmd_param,
                                        cmd_param2};
                image_sam_filter(source(), destination(), sam, window_rows, window_cols, roi.r0, roi.c0,
                                 roi.r1, roi.c1);
            }),
    };
}
