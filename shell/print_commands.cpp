// The File menu's print commands: a binary image (0 prints a dot, 1 leaves
// the paper white) over the current region, as an ESC/P dot-matrix stream or
// a PCL laser stream with the cursor at x = 0, y = 0.
//
// "Print to File" writes the stream to the named file through save_file, so
// a failed print leaves an old file as it was. "&Print" writes the same
// stream to a private file of its own (mkstemp, mode 0600) in the system's
// temporary directory ($TMPDIR, else /tmp), hands it to the print spooler as
// raw printer data, `lp -o raw <file>`, started without a shell, and removes
// it once lp has finished (lp keeps its own copy of the job). Two print
// commands, in one program or in two, never share a file, and no fixed name
// is ever opened or removed.
//
// Told to the user, each in a box titled "VELTRA for Windows" with the
// information icon: a region that is not binary (nothing is written), a
// print file that cannot be made or written, a spooler that is not
// installed or that refuses the job.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "buffers/store.h"
#include "dialogs/params.h"
#include "io/print.h"
#include "shell/commands.h"
#include "shell/file_commands.h"
#include "shell/messages.h"
#include "shell/save_file.h"

namespace {

constexpr const char* kPrintFileName = "veltra-print-XXXXXX";
constexpr const char* kMsgPrintFile = "The print file %s cannot be written.\n%s.";
constexpr const char* kMsgNoSpooler =
    "The print spooler cannot be started.\nInstall a print system that provides the lp command (such as "
    "CUPS) to print.";
constexpr const char* kMsgSpoolerRefused = "The print spooler refused the job (lp exit status %d).";

bool run_dialog(HWND main, const char* name, DLGPROC proc) {
    return DialogBox(app_instance, name, main, proc) == 1;
}

// Every box of these commands tells why printing did not happen.
void tell(HWND main, const char* text) {
    tell_failure(main, text, MB_OK | MB_ICONINFORMATION);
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
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    const int16_t status = save_file(main, save_name, stream);
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    if (status == kNotBinary) tell(main, kMsgNotBinary);
}

void tell_print_file(HWND main, const char* path, int error) {
    const char* reason = std::strerror(error);
    std::string text(std::strlen(kMsgPrintFile) + std::strlen(path) + std::strlen(reason), '\0');
    const int n = std::snprintf(text.data(), text.size() + 1, kMsgPrintFile, path, reason);
    text.resize(static_cast<size_t>(n > 0 ? n : 0));
    tell(main, text.c_str());
}

void print_to_printer(HWND main, int16_t (*stream)(const char*)) {
    // A copy: the layer's text is overwritten by its next call.
    std::string path = platform_temp_path(kPrintFileName);
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        tell_print_file(main, path.c_str(), errno);
        return;
    }
    // The stream goes through this process's own descriptor of the file.
    const std::string own = "/proc/self/fd/" + std::to_string(fd);
    errno = 0;
    const int16_t status = write_stream(stream, access(own.c_str(), W_OK) == 0 ? own.c_str() : path.c_str());
    const int error = errno;
    close(fd);
    if (status == kNotBinary)
        tell(main, kMsgNotBinary);
    else if (status == kCannotOpenFile || status == kCannotWriteFile)
        tell_print_file(main, path.c_str(), error);
    else if (status == kOk)
        spool(main, path.c_str());
    unlink(path.c_str());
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
