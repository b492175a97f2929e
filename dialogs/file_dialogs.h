// File-name dialogs with directory lists: the open dialog ("Open", OPENDLG)
// and the save dialog with a buffer number ("TSAVE", NEWTOFILE), with the
// texts they keep between uses (open_name, file_pattern, default_extension,
// directory_spec) and their helpers list_directory, split_path,
// take_extension and add_default_extension.
//
// Not built yet: the File commands that need a file name run their parameter
// dialog only until these procedures exist (dialogs/file_dialogs.cpp).
#pragma once

#include "platform/win.h"
