/*
 * Checks which cache directory the wisdom path is built from, and that the exit step creates that
 * directory and leaves a file which loads again. Both tests steer the path through environment
 * variables alone, set by a scoped guard that puts the former values back. The second test points
 * the cache at a temporary folder, so its wisdom goes there and not into the user's cache.
 */
#include "shell/fft_wisdom.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "ops/transforms/fft.h"

namespace {

// Sets or clears an environment variable for one test and restores it.
class EnvVar {
  public:
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    // Holds no value when the variable was unset before; the destructor needs this to tell unset
    // from set to an empty string.
    std::optional<std::string> old_;
};

TEST(FftWisdomPath, CacheDirectoryChoice) {
    struct Case {
        const char* xdg;
        const char* home;
        std::string want;
    };
    const Case cases[] = {
        {"/var/cache/u", "/home/u", "/var/cache/u/veltra/fftw-wisdom"},
        {nullptr, "/home/u", "/home/u/.cache/veltra/fftw-wisdom"},
        {"", "/home/u", "/home/u/.cache/veltra/fftw-wisdom"},
        {"relative/cache", "/home/u", "/home/u/.cache/veltra/fftw-wisdom"},
        {nullptr, nullptr, ""},
    };
    for (const Case& k : cases) {
        // Both guards live for one round of the loop, so each case starts from the original
        // environment.
        EnvVar xdg("XDG_CACHE_HOME", k.xdg);
        EnvVar home("HOME", k.home);
        EXPECT_EQ(fft_wisdom_path(), k.want) << (k.xdg ? k.xdg : "(unset)");
    }
}

TEST(FftWisdomPath, SavedAtExitIntoANewDirectoryAndReadBack) {
    char pattern[] = "/tmp/veltra-wisdom-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    {
        EnvVar xdg("XDG_CACHE_HOME", dir.c_str());
        fft_wisdom_end();
        const std::filesystem::path file = dir / "veltra" / "fftw-wisdom";
        EXPECT_TRUE(std::filesystem::is_regular_file(file));
        EXPECT_EQ(fft_wisdom_load(file.c_str()), 0);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
