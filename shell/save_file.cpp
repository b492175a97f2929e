// Saves through a private temporary file in the target's folder (see save_file.h).
#include "shell/save_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "buffers/store.h"
#include "ops/contract.h"
#include "shell/commands.h"

namespace {

constexpr const char* kMsgCannotSave = "%s cannot be saved.\n%s.";
constexpr const char* kMsgCannotOpen = "%s cannot be opened.\n%s.";
constexpr const char* kNoMemoryReason = "There is not enough memory";
constexpr const char* kUnknownReason = "The file could not be written";

void tell(HWND main, const char* format, const char* name, int error) {
    const char* reason = error != 0 ? std::strerror(error) : kUnknownReason;
    std::string text(std::strlen(format) + std::strlen(name) + std::strlen(reason), '\0');
    const int n = std::snprintf(text.data(), text.size() + 1, format, name, reason);
    text.resize(static_cast<size_t>(n > 0 ? n : 0));
    tell_failure(main, text.c_str());
}

// Tells a failure of the file itself and passes the status on.
int16_t told(HWND main, const char* name, int16_t status, int error) {
    if (status == kNoWorkMemory) {
        platform_allocation_failures_told();
        std::string text = std::string(name) + " cannot be saved.\n" + kNoMemoryReason + ".";
        tell_failure(main, text.c_str());
    } else if (status == kCannotOpenFile || status == kCannotWriteFile) {
        tell(main, kMsgCannotSave, name, error);
    }
    return status;
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The permissions a new file gets under the process's umask.
mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

int16_t save_file(HWND main, const char* name, const FileWriter& write) {
    if (name == nullptr || *name == '\0') return kCannotOpenFile;
    struct stat st;
    const bool exists = stat(name, &st) == 0;
    if (exists && S_ISREG(st.st_mode)) {
        // The question waits for the user under the arrow, not the hourglass.
        HCURSOR was = SetCursor(LoadCursor(nullptr, IDC_ARROW));
        const bool replace = replace_confirmed(main, name);
        SetCursor(was);
        if (!replace) return kFileKept;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe takes the bytes as they come.
        errno = 0;
        const int16_t status = write(name);
        return told(main, name, status, errno);
    }
    // A symbolic link stays a link: the file it names is replaced.
    std::string target = name;
    if (exists) {
        char resolved[PATH_MAX];
        if (realpath(name, resolved) != nullptr) target = resolved;
    }
    std::string temp = folder_of(target) + "/.veltra-save-XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return told(main, name, kCannotOpenFile, errno);
    fchmod(fd, exists ? (st.st_mode & 07777) : new_file_mode());
    // The writer opens the temporary through this process's own descriptor,
    // so nobody can slip another file in under its name.
    const std::string own = "/proc/self/fd/" + std::to_string(fd);
    errno = 0;
    int16_t status = write(access(own.c_str(), W_OK) == 0 ? own.c_str() : temp.c_str());
    int error = errno;
    if (status == kOk && fsync(fd) != 0) {
        status = kCannotWriteFile;
        error = errno;
    }
    close(fd);
    if (status == kOk && std::rename(temp.c_str(), target.c_str()) != 0) {
        status = kCannotWriteFile;
        error = errno;
    }
    if (status != kOk) unlink(temp.c_str());
    return told(main, name, status, error);
}

bool replace_confirmed(HWND main, const char* path) {
    struct stat st;
    if (path == nullptr || path[0] == '\0' || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return true;
    const std::string text = std::string(path) + " already exists.\nReplace it?";
    return MessageBox(main, text.c_str(), kAppTitle, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void tell_cannot_open(HWND main, const char* name, int error) {
    tell(main, kMsgCannotOpen, name, error);
}
