// The Qt backend: real widgets for the layer's windows, dialogs and boxes.
#include "platform/internal.h"

void qt_backend_start(int, char**) {}
void qt_backend_stop() {}
