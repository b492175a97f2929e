// Program entry: the options, the window layer's backend, then the workbench.
//   veltra                the interactive program
//   veltra FILE           the interactive program opening the image FILE (a PNG,
//                         JPEG, PGM/PPM, TIFF or TGA file, told by its first
//                         bytes) or else replaying the macro FILE
//   veltra --batch FILE   the macro FILE without a display (exit 0, 1 or 2),
//                         once or once per file (shell/batch_files.h)
#include <cstdio>
#include <cstring>

#include "platform/win.h"
#include "shell/batch_files.h"
#include "shell/fft_wisdom.h"
#include "shell/image_commands.h"
#include "shell/macro.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--batch") == 0) return veltra_batch_main(argc, argv);
    platform_init(PlatformMode::Interactive, argc, argv);
    fft_wisdom_begin();
    const int code = argc < 2                 ? veltra_main(argc, argv)
                     : file_is_image(argv[1]) ? veltra_open_image(argv[1])
                                              : veltra_replay(argv[1]);
    fft_wisdom_end();
    platform_shutdown();
    return code;
}
