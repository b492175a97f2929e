// The Buffers dialog ("BUFFERS"): counts and sizes of the three buffer kinds.
//
// It fills its nine fields from the store's count and size texts on opening
// and copies them back on OK (counts read with limit 5, sizes with limit 10);
// it checks nothing, the Buffers command does. It lives with the store, whose
// command runs it, and is listed with the other parameter dialogs in
// dialogs/params.h.
#pragma once

#include "platform/win.h"

BOOL BUFFERDIALOG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
