// The Non-linear filtering menu of Black and White: median and order-statistics filters, morphology and
// others. One row per command, in menu order; see shell/commands.h for the row format.
#include "buffers/store.h"
#include "dialogs/params.h"
#include "shell/command_rows.h"
#include "shell/messages.h"

std::vector<CommandRow> nonlinear_command_rows() {
    return {
        dialog_only(367, "ADAPTWEI", ADAPTWEI),
        pending(378),
        pending(379),
        pending(380),
        pending(381),
        pending(384),
        dialog_only(368, "ATRIMMED", ORDERDLG),
        dialog_only(366, "ADAPTL", CHOICE3PARAM),
        pending(382),
        dialog_only(345, "Choice2WD", CHOICE2IMWD),
        dialog_only(346, "Choice2WD", CHOICE2IMWD),
        dialog_only(369, "OPENCLOSE", CHOICE2IMWD),
        dialog_only(370, "OPENCLOSE", CHOICE2IMWD),
        dialog_only(371, "BERODEDILATE", CHOICE2IMWD),
        dialog_only(372, "BERODEDILATE", CHOICE2IMWD),
        dialog_only(373, "IMOPENCLOSE", CHOICE3IMWD),
        dialog_only(374, "IMOPENCLOSE", CHOICE3IMWD),
        pending(399),
        pending(813),
        pending(375),
        pending(376),
        dialog_only(377, "LOCALAD", CHOICE3IMWD),
        dialog_only(383, "SAM", SAMDLG),
    };
}
