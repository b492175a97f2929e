// The Filtering menu of Black and White: equalisation, rank and local filters, error metrics.
// One row per command, in menu order; see shell/commands.h for the row format.
#include "buffers/store.h"
#include "dialogs/params.h"
#include "shell/command_rows.h"
#include "shell/messages.h"

std::vector<CommandRow> filter_command_rows() {
    return {
        src_dst(312, "Choice2", CHOICE2IMAGE),
        pending(348),
        dialog_only(315, "CHOICE2WD", CHOICE2IMWD),
        src_dst_window(316, "Choice2WD"),
        pending(347),
        dialog_only(317, "CHOICE2WD", CHOICE2IMWD),
        src_dst_window(318, "Choice2WD"),
        dialog_only(319, "ORDER", ORDERDLG),
        dialog_only(396, "Input2Image", CHOICE2IMAGE),
        dialog_only(397, "INPUT4IMAGE", CHOICE3PARAM),
        dialog_only(398, "Input2Image", CHOICE2IMAGE),
    };
}
