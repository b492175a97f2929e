// The wisdom file between runs: its path, the read at start-up and the write at exit.
#include "shell/fft_wisdom.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "ops/transforms/fft.h"

namespace {

constexpr const char* kWisdomDir = "veltra";
constexpr const char* kWisdomFile = "fftw-wisdom";

// FFTW ends the program when an allocation of its own fails (reading or
// writing the wisdom makes its planner): the wisdom is read and written only
// when the memory has room to spare, else the program goes without it.
bool room_for_fftw() {
    constexpr size_t kRoom = size_t{4} << 20;
    void* room = std::malloc(kRoom);
    if (room == nullptr) return false;
    std::free(room);
    return true;
}

}  // namespace

std::string fft_wisdom_path() {
    std::filesystem::path base;
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // The base directory specification ignores relative paths.
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0') return {};
        base = std::filesystem::path(home) / ".cache";
    }
    return (base / kWisdomDir / kWisdomFile).string();
}

void fft_wisdom_begin() {
    const std::string path = fft_wisdom_path();
    if (!path.empty() && room_for_fftw()) fft_wisdom_load(path.c_str());  // -300: no wisdom yet
    fft_set_measured_planning(true);
}

void fft_wisdom_end() {
    const std::string path = fft_wisdom_path();
    if (!path.empty() && room_for_fftw()) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        if (!ec) fft_wisdom_save(path.c_str());
    }
    fft_release_plans();
}
