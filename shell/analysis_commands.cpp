// The Analysis menu of Black and White: histograms, edge detection, segmentation, texture, shape, pyramid,
// thinning. One row per command, in menu order; see shell/commands.h for the row format.
#include "buffers/store.h"
#include "dialogs/params.h"
#include "ops/point/arith.h"
#include "shell/command_rows.h"
#include "shell/messages.h"

namespace {

// "Region G&row": source, destination and threshold, then the destination
// is cleared over the region and the user clicks seed points in the window
// of the source while "REGIONGROW2" is open; each click labels its pixel of
// the destination 1, 2, ... (the buffer windows do that while pick_mode is
// Seeds). OK grows the regions from the seeds over the whole image; Cancel
// keeps the cleared destination with the labels clicked so far.
void region_grow_command(HWND main) {
    if (DialogBox(app_instance, "REGIONGROW1", main, CHOICE3IMAGE) != 1) return;
    if (!convert_arg(bw_arg(first_text, &cmd_src)) || !convert_arg(bw_arg(second_text, &cmd_dst)) ||
        !convert_arg(integer_arg(third_text, &cmd_param, 0, 255)))
        return;
    image_clear(bw_table[cmd_dst], 0, roi.r0, roi.c0, roi.r1, roi.c1);
    pick_mode = PickMode::Seeds;
    pick_count = 0;
    const int result = DialogBox(app_instance, "REGIONGROW2", main, MESSAGE);
    pick_mode = PickMode::None;
    if (result != 1) return;
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    // The growing itself (from the pick_count seeds, threshold cmd_param,
    // over 0, 0, Y, X) is called here once the segmentation routine exists.
    refresh_buffer_windows(cmd_dst, kGreyKind);
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

}  // namespace

std::vector<CommandRow> analysis_command_rows() {
    return {
        one_image(333, "Choice1", nullptr, false),  // then the plot of vector 0
        one_image(354, "Choice1", nullptr, false),
        one_image(814, "CHOICE1", nullptr, false),  // then the histogram parameters
        dialog_only(326, "CHOICE2", CHOICE2IMAGE),
        dialog_only(327, "CHOICE2", CHOICE2IMAGE),
        dialog_only(328, "CHOICE2", CHOICE2IMAGE),
        src_dst(329, "Choice2", CHOICE2IMAGE),
        dialog_only(320, "CHOICE2WD", CHOICE2IMWD),
        dialog_only(349, "COMPASS", CHOICE3IMAGE),
        src_dst_param(330, "Linedetect", integer_arg(third_text, &cmd_param)),
        src_dst(331, "Choice2", CHOICE2IMAGE),
        dialog_only(385, "HOUGH", ORDERDLG),
        dialog_only(387, "EDGEFOL", CHOICE3IMWD),
        dialog_only(388, "EDGEFOL", CHOICE3IMWD),
        dialog_only(389, "EDGEFOL", CHOICE3IMWD),
        src_dst_param(334, "Threshold", integer_arg(third_text, &cmd_param, 0, 255),
                      [] {
                          image_threshold(bw_table[cmd_src], bw_table[cmd_dst], cmd_param, roi.r0, roi.c0,
                                          roi.r1, roi.c1);
                      }),
        dialog_only(352, "COUNT", CHOICE2IMAGE),
        src_dst_param(351, "Segmentation", integer_arg(third_text, &cmd_param)),
        special(392, region_grow_command, "REGIONGROW1", CHOICE3IMAGE),
        dialog_only(393, "REGIONMERGE", CHOICE2IMWD),
        pending(394),
        dialog_only(395, "REGIONMERGE", CHOICE2IMWD),
        dialog_only(815, "GRAYHIST", CHOICE1IMWD),
        pending(816),
        dialog_only(817, "RUNLENGTH", CHOICE3IMAGE),
        pending(818),
        dialog_only(819, "COOCCURR", CHOICE2IMWD),
        dialog_only(820, "CORRGLCM", CHOICE2IMAGE),
        dialog_only(821, "PSRTHETA", CHOICE3IMAGE),
        dialog_only(350, "FINDCH", CHOICE1IMWD),
        dialog_only(831, "MOMENT", CHOICE1IMWD),
        pending(832),
        pending(833),
        dialog_only(834, "SAVELIST", TODISKDUMP),
        pending(822),
        {.id = 827,
         .dialog = "CHOICE2",
         .proc = CHOICE2IMAGE,
         .args = {bw_arg(first_text, &cmd_src), bw_arg(second_text, &cmd_dst)},
         .refresh = refresh_grey(&cmd_dst),
         .checks = {{[] {
                         return image_check_binary(bw_table[cmd_src], roi.r0, roi.c0, roi.r1, roi.c1) != 0;
                     },
                     kMsgNotBinary},
                    {[] { return image_rows != image_cols; }, kMsgNotSquare}}},
        one_image(837, "CHOICE1"),
        dialog_only(838, "CHOICE1", CHOICE1IMAGE),
    };
}
