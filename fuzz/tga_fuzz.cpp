// libFuzzer target for tga_read: the input is the file. The bytes go into
// an anonymous memory file opened through its /proc path, so the reader
// runs exactly as on a disk file. A read that fails must leave the planes
// untouched. The bytes are also read as the image commands read them
// (fuzz/image_fuzz.h).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz/image_fuzz.h"
#include "io/tga.h"

namespace {

constexpr int kRows = 48, kCols = 40;

struct Plane {
    std::vector<uint8_t> data = std::vector<uint8_t>(kRows * kCols, 0x5A);
    std::vector<uint8_t*> rows;
    Plane() {
        for (int r = 0; r < kRows; ++r) rows.push_back(data.data() + r * kCols);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memfd_create("tga_fuzz", 0);
    if (fd < 0) return 0;
    if (size > 0 && write(fd, data, size) != ssize_t(size)) {
        close(fd);
        return 0;
    }
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);

    Plane r, g, b;
    const std::vector<uint8_t> before = r.data;
    int32_t height = 0, width = 0;
    // Distinct planes, then one plane three times as a grey-level read does.
    int16_t s =
        tga_read(path, r.rows.data(), g.rows.data(), b.rows.data(), 2, 3, kRows, kCols, &height, &width);
    if (s != 0 && (r.data != before || g.data != before || b.data != before)) __builtin_trap();
    Plane grey;
    s = tga_read(path, grey.rows.data(), grey.rows.data(), grey.rows.data(), 0, 0, kRows, kCols, &height,
                 &width);
    if (s != 0 && grey.data != before) __builtin_trap();
    close(fd);
    // The same file read from memory as the image commands read it.
    return image_fuzz::run(ImageFormat::Tga, data, size);
}
