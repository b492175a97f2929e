// The File menu (opening, saving, printing, dumps, the store and the macro
// commands) and Help. One row per command, in menu order; see shell/commands.h
// for the row format.
#include "buffers/store.h"
#include "dialogs/params.h"
#include "shell/command_rows.h"
#include "shell/mainwnd.h"
#include "shell/messages.h"

std::vector<CommandRow> file_command_rows() {
  return {
      pending(200), // "&Bin" (Open): the open dialog, then "FromBin"
      pending(207), // "&Tiff" (Open)
      pending(201), // "&BW" (Open / Tga): the open dialog, then "Choice1"
      pending(202), // "&Color" (Open / Tga)
      pending(217), // "&Float matrix" (Open): the open dialog, then "FromBin"
      dialog_only(203, "TOBIN", TODISKBIN),
      dialog_only(224, "SAVETIFF", SAVETIFFDLG),
      pending(204), // "&BW" (Save / Tga): the save dialog with a buffer number
      pending(205), // "&Color 16"
      pending(223), // "&Color 24"
      pending(206), // "&Color 32"
      dialog_only(218, "TOBIN", TODISKBIN),
      special(212, toggle_readout),
      special(213, arm_write_pixel),
      dialog_only(219, "Choice1", CHOICE1IMAGE),
      dialog_only(220, "PRINTHP1", PRINTHP),
      dialog_only(221, "PRINTSTAR", TOFILE),
      dialog_only(222, "PRINTHP", PRINTHP),
      {.id = 341,
       .dialog = "Dumpbuff",
       .proc = TODISKDUMP,
       .args = {bw_arg(first_text, &cmd_src)}},
      {.id = 342,
       .dialog = "DumpSignal",
       .proc = TODISKDUMP,
       .args = {integer_arg(first_text, &cmd_src, 0, 1)}},
      special(211, buffers_command, "BUFFERS", BUFFERDIALOG),
      special(216, status_command),
      special(215, dos_prompt_command),
      pending(940),
      pending(941),
      pending(942),
      special(210, exit_command),
      special(701, about_command),
  };
}
