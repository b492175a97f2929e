// Program entry: the options, the window layer's backend, then the workbench.
//   veltra                the interactive program
//   veltra FILE           the interactive program replaying the macro FILE
//   veltra --batch FILE   the macro FILE without a display (exit 0, 1 or 2)
#include <cstdio>
#include <cstring>

#include "platform/win.h"
#include "shell/fft_wisdom.h"
#include "shell/macro.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--batch") == 0) {
        if (argc != 3) {
            std::fprintf(stderr, "usage: %s --batch MACRO\n", argv[0]);
            return 1;
        }
        platform_init(PlatformMode::Scripted, argc, argv);
        fft_wisdom_begin();
        const int code = veltra_batch(argv[2]);
        fft_wisdom_end();
        platform_shutdown();
        return code;
    }
    platform_init(PlatformMode::Interactive, argc, argv);
    fft_wisdom_begin();
    const int code = argc >= 2 ? veltra_replay(argv[1]) : veltra_main(argc, argv);
    fft_wisdom_end();
    platform_shutdown();
    return code;
}
