// Closing a file that a routine of io/ has written.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "ops/contract.h"

// Closes the file; kOk only when every write reached it, else
// kCannotWriteFile with errno telling why (a full disk, an I/O error). The
// file is closed either way.
inline int16_t close_written(std::FILE* f) {
    const bool failed = std::ferror(f) != 0;
    const int write_error = errno;
    if (std::fclose(f) != 0) return kCannotWriteFile;
    if (failed) {
        errno = write_error;
        return kCannotWriteFile;
    }
    return kOk;
}
