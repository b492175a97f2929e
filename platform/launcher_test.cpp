#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/internal.h"
#include "platform/script.h"
#include "platform/win.h"

TEST(Launcher, ScriptedModeRecordsCommandsInOrder) {
    platform_init(PlatformMode::Scripted, 0, nullptr);
    script::clear_record();
    EXPECT_GT(WinExec("del \\temp\\veltra.tmp", 0), 31u);
    const char* spawn[] = {"viewer", "a b.raw", nullptr};
    EXPECT_NE(platform_spawn(spawn), 0);
    script::set_run_status(3);
    const char* run[] = {"convert", "x", nullptr};
    EXPECT_EQ(platform_run(run), 3);
    script::set_run_status(0);
    std::vector<std::string> want = {"del \\temp\\veltra.tmp", "viewer a b.raw", "convert x"};
    EXPECT_EQ(script::launched_commands(), want);
    script::clear_record();
    EXPECT_TRUE(script::launched_commands().empty());
    platform_shutdown();
}

TEST(Launcher, TempPathFollowsTmpdir) {
    const char* old = std::getenv("TMPDIR");
    std::string saved = old ? old : "";
    setenv("TMPDIR", "/var/tmp/", 1);
    EXPECT_STREQ(platform_temp_path("veltra.tmp"), "/var/tmp/veltra.tmp");
    unsetenv("TMPDIR");
    EXPECT_STREQ(platform_temp_path("veltra.tmp"), "/tmp/veltra.tmp");
    if (old) setenv("TMPDIR", saved.c_str(), 1);
}

// Outside scripted mode programs run without a shell: shell syntax in an
// argument stays a plain argument, and "del" is a program like any other,
// never a deletion of its own.
TEST(Launcher, RealRunWithoutShell) {
    char dir[] = "/tmp/veltra_launch_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const char* old = std::getenv("TMPDIR");
    std::string saved = old ? old : "";
    setenv("TMPDIR", dir, 1);
    std::string file = std::string(dir) + "/veltra.tmp";
    std::ofstream(file) << "x";
    // The launcher acts for real only outside scripted mode; the Qt backend is
    // not needed for it, so the mode is set without starting a display.
    platform_state().mode = PlatformMode::Interactive;
    WinExec("del \\temp\\veltra.tmp", 0);
    EXPECT_TRUE(std::ifstream(file).good());
    std::remove(file.c_str());

    const char* sh[] = {"test", "-e", "; touch /tmp", nullptr};
    EXPECT_EQ(platform_run(sh), 1);  // the argument is a file name, which does not exist
    const char* ok[] = {"true", nullptr};
    EXPECT_EQ(platform_run(ok), 0);
    const char* missing[] = {"/nonexistent/program", nullptr};
    EXPECT_EQ(platform_run(missing), -1);
    platform_state().mode = PlatformMode::Scripted;
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    rmdir(dir);
}
