// The File menu's print commands: a binary image (0 prints a dot, 1 leaves
// the paper white) over the current region, as an ESC/P dot-matrix stream or
// a PCL laser stream with the cursor at x = 0, y = 0.
//
// "Print to File" writes the stream to the named file. "&Print" writes the
// same stream to veltra.tmp in the system's temporary directory (the file
// Exit removes) and hands it to the print spooler as raw printer data,
// `lp -o raw <file>`, started without a shell.
//
// Told to the user, each in a box titled "VELTRA for Windows" with the
// information icon: a region that is not binary (nothing is written), a
// temporary file that cannot be created, a spooler that is not installed or
// that refuses the job. Other statuses are not shown.
#include <cstdio>
#include <string>

#include "buffers/store.h"
#include "dialogs/params.h"
#include "io/print.h"
#include "shell/commands.h"
#include "shell/file_commands.h"
#include "shell/messages.h"

namespace {

constexpr const char* kPrintFileName = "veltra.tmp";
constexpr const char* kMsgPrintFile = "The print file %s cannot be created.";
constexpr const char* kMsgNoSpooler =
    "The print spooler cannot be started.\nInstall a print system that provides the lp command (such as "
    "CUPS) to print.";
constexpr const char* kMsgSpoolerRefused = "The print spooler refused the job (lp exit status %d).";

bool run_dialog(HWND main, const char* name, DLGPROC proc) {
    return DialogBox(app_instance, name, main, proc) == 1;
}

void tell(HWND main, const char* text) {
    MessageBox(main, text, kAppTitle, MB_OK | MB_ICONINFORMATION);
}

int16_t dot_matrix_stream(const char* name) {
    return dot_matrix_print_file(bw_table[cmd_src], name, roi.r0, roi.c0, roi.r1, roi.c1);
}

// The resolution is in cmd_param.
int16_t laser_stream(const char* name) {
    return laser_print_file(bw_table[cmd_src], name, cmd_param, 0, 0, roi.r0, roi.c0, roi.r1, roi.c1);
}

int16_t write_stream(int16_t (*stream)(const char*), const char* name) {
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    const int16_t status = stream(name);
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    return status;
}

// Hands the file to the spooler as raw printer data and tells when it fails.
void spool(HWND main, const char* path) {
    const char* argv[] = {"lp", "-o", "raw", path, nullptr};
    const int status = platform_run(argv);
    if (status == 0) return;
    if (status == -1 || status == 127) {  // 127: the child found no lp to run
        tell(main, kMsgNoSpooler);
        return;
    }
    char text[100];
    std::snprintf(text, sizeof text, kMsgSpoolerRefused, status);
    tell(main, text);
}

void print_to_file(HWND main, int16_t (*stream)(const char*)) {
    if (write_stream(stream, save_name) == kNotBinary) tell(main, kMsgNotBinary);
}

void print_to_printer(HWND main, int16_t (*stream)(const char*)) {
    // A copy: the layer's text is overwritten by its next call.
    const std::string temp = platform_temp_path(kPrintFileName);
    const char* path = temp.c_str();
    const int16_t status = write_stream(stream, path);
    if (status == kNotBinary) {
        tell(main, kMsgNotBinary);
    } else if (status == kCannotOpenFile) {
        char text[512];
        std::snprintf(text, sizeof text, kMsgPrintFile, path);
        tell(main, text);
    } else if (status == 0) {
        spool(main, path);
    }
}

}  // namespace

void print_star_command(HWND main) {
    if (!run_dialog(main, "Choice1", CHOICE1IMAGE) || !convert_arg(bw_arg(first_text, &cmd_src))) return;
    print_to_printer(main, dot_matrix_stream);
}

void print_hp_command(HWND main) {
    if (!run_dialog(main, "PRINTHP1", PRINTHP) || !convert_arg(bw_arg(first_text, &cmd_src)) ||
        !convert_arg(integer_arg(second_text, &cmd_param)))
        return;
    print_to_printer(main, laser_stream);
}

void print_star_file_command(HWND main) {
    if (!run_dialog(main, "PRINTSTAR", TOFILE) || !convert_arg(bw_arg(first_text, &cmd_src))) return;
    print_to_file(main, dot_matrix_stream);
}

void print_hp_file_command(HWND main) {
    if (!run_dialog(main, "PRINTHP", PRINTHP) || !convert_arg(bw_arg(first_text, &cmd_src)) ||
        !convert_arg(integer_arg(second_text, &cmd_param)))
        return;
    print_to_file(main, laser_stream);
}
