// Program entry: the interactive window layer, then the workbench.
#include "platform/win.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
    platform_init(PlatformMode::Interactive, argc, argv);
    const int code = veltra_main(argc, argv);
    platform_shutdown();
    return code;
}
