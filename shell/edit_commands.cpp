// The Edit menu: Undo and Redo of the history (shell/history.h).
// One row per command, in menu order; see shell/commands.h for the row format.
#include "shell/command_rows.h"
#include "shell/history.h"

std::vector<CommandRow> edit_command_rows() {
    return {
        special(kUndoItem, undo_command),
        special(kRedoItem, redo_command),
    };
}
