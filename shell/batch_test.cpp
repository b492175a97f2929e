// The built program run on macros: `veltra --batch FILE` with no display and
// no DISPLAY variable, its exit status and its two output streams, and
// `veltra FILE` replaying in the interactive program.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/program_fixture.h"

extern char** environ;

namespace {

struct ProgramRun {
    int status = -1;  // exit status, -1 when it did not exit by itself
    int signal = 0;   // the signal that ended it (SIGABRT for an uncaught exception)
    std::string out, err;
};

std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The whitespace-separated numbers of a text dump.
std::vector<int> numbers(const std::string& text) {
    std::istringstream in(text);
    std::vector<int> out;
    int v;
    while (in >> v) out.push_back(v);
    return out;
}

class BatchTest : public ProgramTest {
  protected:
    // Runs the program in the test's directory with `args`; `qt_platform`
    // empty: no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM at all.
    // `address_space` > 0 limits the program's address space (RLIMIT_AS) to
    // that many bytes.
    ProgramRun run(const std::vector<std::string>& args, const std::string& qt_platform = "",
                   rlim_t address_space = 0) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
                v.rfind("QT_QPA_PLATFORM=", 0) == 0 || v.rfind("XDG_CACHE_HOME=", 0) == 0)
                continue;
            env.push_back(v);
        }
        if (!qt_platform.empty()) env.push_back("QT_QPA_PLATFORM=" + qt_platform);
        // The program keeps its FFT plans in the cache directory: the test's
        // own folder, never the user's.
        env.push_back("XDG_CACHE_HOME=" + (dir_ / "cache").string());
        std::vector<char*> envp;
        for (std::string& v : env) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::vector<std::string> argv_s{VELTRA_BINARY};
        argv_s.insert(argv_s.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argv_s) argv.push_back(a.data());
        argv.push_back(nullptr);

        const std::string out = (dir_ / "stdout.txt").string(), err = (dir_ / "stderr.txt").string();
        pid_t pid = 0;
        ProgramRun r;
        if (address_space > 0) {
            pid = fork();
            if (pid == 0) {
                const rlimit limit{address_space, address_space};
                const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || setrlimit(RLIMIT_AS, &limit) != 0)
                    _exit(126);
                execve(argv[0], argv.data(), envp.data());
                _exit(127);
            }
            EXPECT_GT(pid, 0) << std::strerror(errno);
            if (pid <= 0) return r;
        } else {
            posix_spawn_file_actions_t fa;
            posix_spawn_file_actions_init(&fa);
            posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
            posix_spawn_file_actions_destroy(&fa);
            EXPECT_EQ(rc, 0) << std::strerror(rc);
            if (rc != 0) return r;
        }
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "the program did not end";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
        r.out = read_text(out);
        r.err = read_text(err);
        return r;
    }
    ProgramRun batch(const std::vector<std::string>& macro) {
        write_file("m.mac", macro);
        return run({"--batch", "m.mac"});
    }
    void SetUp() override {
        ProgramTest::SetUp();
        write_par("buffers=6", "image size=16,24");
    }
};

// Thresholded, displayed, a region dragged, the region dumped.
const std::vector<std::string> kDumpMacro = {
    "menu 332 \"&Display\"",
    "dialog Choice1 701=0 ok",
    "menu 213",
    "click \"BW Buffer # 0\" 5 3   # writes white at row 3, column 5",
    "menu 334 \"&Threshold\"",
    "dialog Threshold 701=0 703=1 705=128 ok",
    "drag \"BW Buffer # 0\" 4 2 6 4",
    "menu 341",
    "dialog Dumpbuff 701=1 601=out.txt ok",
};

TEST_F(BatchTest, ThresholdDisplayRegionAndDumpWithoutADisplay) {
    const ProgramRun r = batch(kDumpMacro);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Rows 2..4, columns 4..6: only (3, 5) reaches the threshold.
    EXPECT_EQ(numbers(read_text(dir_ / "out.txt")), (std::vector<int>{0, 0, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(r.out, "message \"VELTRA for Windows\" \" Output image dimensions : 3X3\" ok\n");
}

// The noise sequence starts afresh with every run of the program: the first
// "&Add Gauss" gives the same image each time, the second one other noise.
TEST_F(BatchTest, FirstGaussNoiseOfARunIsTheSameInEveryRun) {
    const std::vector<std::string> macro = {"menu 301", "dialog ChoiceImPar 701=0 703=128 ok",
                                            "menu 321", "dialog Gauss 701=0 703=1 705=20 ok",
                                            "menu 321", "dialog Gauss 701=0 703=2 705=20 ok",
                                            "menu 341", "dialog Dumpbuff 701=1 601=first.txt ok",
                                            "menu 341", "dialog Dumpbuff 701=2 601=second.txt ok"};
    std::vector<int> first[2], second[2];
    for (int run = 0; run < 2; ++run) {
        const ProgramRun r = batch(macro);
        ASSERT_EQ(r.status, 0) << r.err;
        first[run] = numbers(read_text(dir_ / "first.txt"));
        second[run] = numbers(read_text(dir_ / "second.txt"));
    }
    ASSERT_EQ(first[0].size(), 16u * 24u);
    EXPECT_EQ(first[0], first[1]);
    EXPECT_EQ(second[0], second[1]);
    EXPECT_NE(first[0], second[0]);
    EXPECT_NE(first[0], std::vector<int>(first[0].size(), 128));
}

TEST_F(BatchTest, BoxesPrintOneLineEachAndResultDialogsTheirValues) {
    const ProgramRun r =
        batch({"menu 216", "message ok", "menu 814", "dialog CHOICE1 701=0 ok", "dialog DISPLAYPARAM1 ok"});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
    EXPECT_EQ(r.out.find("message \"VELTRA for Windows\" \" 5 BW Images: 24X16\\n or 1 Color Images"), 0u)
        << r.out;
    // An all-zero image: every parameter 0, shown with "%f".
    EXPECT_NE(r.out.find("\nresult \"Histogram Parameters\" \"Mean Value.........\" 0.000000 "),
              std::string::npos)
        << r.out;
}

struct BatchFailure {
    const char* name;
    std::vector<std::string> macro;
    int status;
    std::vector<const char*> err;  // every one appears on stderr
};

class BatchFailureTest : public BatchTest, public ::testing::WithParamInterface<BatchFailure> {};

TEST_P(BatchFailureTest, ExitStatusAndReason) {
    const BatchFailure& c = GetParam();
    write_file("inner.mac", {"menu 216", "menu 7777"});  // a macro a case may run
    const ProgramRun r = batch(c.macro);
    EXPECT_EQ(r.status, c.status);
    for (const char* part : c.err) EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
    // Nothing is written after the failing line.
    EXPECT_TRUE(std::filesystem::exists(dir_ / "before.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "after.txt"));
}

const std::vector<std::string> kBefore = {"menu 341", "dialog Dumpbuff 701=0 601=before.txt ok"};
std::vector<std::string> around(std::vector<std::string> middle) {
    std::vector<std::string> m = kBefore;
    m.insert(m.end(), middle.begin(), middle.end());
    m.push_back("menu 341");
    m.push_back("dialog Dumpbuff 701=0 601=after.txt ok");
    return m;
}

const BatchFailure kBatchFailures[] = {
    {"OtherTemplate",
     around({"menu 316", "dialog Choice2 701=0 703=1 ok"}),
     2,
     {"m.mac:4: ", "\"Choice2\"", "\"Choice2WD\""}},
    {"UnknownCommand", around({"menu 7777"}), 2, {"m.mac:3: unknown menu command 7777"}},
    {"UnknownAction", around({"paint 1 2"}), 2, {"m.mac:3: unknown action \"paint\""}},
    {"Malformed", around({"roi 1 2"}), 2, {"m.mac:3: malformed line"}},
    {"MissingAnswer", around({"menu 334"}), 2, {"m.mac:3: missing answer for dialog \"Threshold\""}},
    {"NoWindow", around({"close \"BW Buffer # 4\""}), 2, {"m.mac:3: no window \"BW Buffer # 4\""}},
    {"InAMacroItRuns",
     around({"menu 942", "dialog Open 601=inner.mac ok"}),
     2,
     {"inner.mac:2: unknown menu command 7777"}},
};

INSTANTIATE_TEST_SUITE_P(Lines, BatchFailureTest, ::testing::ValuesIn(kBatchFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// Saving over a file asks; "message no" keeps the file, an unanswered box
// replaces it as before.
TEST_F(BatchTest, SavingOverAFileAsksAndAnUnansweredBoxReplacesIt) {
    write_file("kept.raw", {"keep"});
    write_file("replaced.raw", {"replace"});
    const ProgramRun r = batch({"menu 203", "dialog TOBIN 701=0 745=8 747=8 601=kept.raw ok", "message no",
                                "menu 203", "dialog TOBIN 701=0 745=8 747=8 601=replaced.raw ok"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::filesystem::file_size(dir_ / "kept.raw"), 5u);
    EXPECT_EQ(std::filesystem::file_size(dir_ / "replaced.raw"), 64u);
    EXPECT_EQ(r.out,
              "message \"VELTRA for Windows\" \"kept.raw already exists.\\nReplace it?\" no\n"
              "message \"VELTRA for Windows\" \"replaced.raw already exists.\\nReplace it?\" yes\n");
}

// An invalid value in a dialog: the box naming the field is printed and the
// run goes on.
TEST_F(BatchTest, AnInvalidValueIsToldAndTheRunGoesOn) {
    const ProgramRun r = batch(
        {"menu 302", "dialog Choice2 701=0 703=45 ok", "menu 341", "dialog Dumpbuff 701=0 601=d.txt ok"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("message \"VELTRA for Windows\" \"Destination Image: 45\\nThere are grey-level "
                          "buffers 0 to 4.\" ok\n",
                          0),
              0u)
        << r.out;
    EXPECT_TRUE(std::filesystem::exists(dir_ / "d.txt"));
}

// A huge malformed line is named with the first 200 characters of what it
// holds, not echoed in full.
TEST_F(BatchTest, AHugeMalformedLineIsEchoedCut) {
    const std::string huge(1 << 20, 'z');
    for (const std::string& line : {huge, "roi 1 2 3 " + huge, "menu 216 " + huge}) {
        const ProgramRun r = batch({"menu 216", line});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(std::string(200, 'z') + "..."), std::string::npos) << r.err.substr(0, 300);
        EXPECT_LT(r.err.size(), 500u) << r.err.substr(0, 300);
    }
}

// Lines of veltra.par that cannot be used are told once on standard error
// (a box in the program), and the run goes on with what is used instead.
TEST_F(BatchTest, ParameterLinesNotUsedAreToldOnStandardError) {
    write_par("buffers=99", "image size=16,x", "window=0,7", "vector=100000");
    const ProgramRun r = batch({"menu 216"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "veltra.par:2: the number must be 2 to 31; 31 is used (\"buffers=99\")\n"
              "veltra.par:3: no \"=ROWS,COLUMNS\"; the default, 256 x 256, is used (\"image size=16,x\")\n"
              "veltra.par:5: the window limits must be 1 to 32767; the default, 15 x 15, is used "
              "(\"window=0,7\")\n"
              "veltra.par:7: the vector length must be 256 to 32767; 32767 is used (\"vector=100000\")\n");
    EXPECT_EQ(r.out.find("message \"VELTRA for Windows\" \" 6 BW Images: 256X256"), 0u) << r.out;
}

TEST_F(BatchTest, MissingMacroFileFailsToStart) {
    const ProgramRun r = run({"--batch", "no-such.mac"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no-such.mac: cannot open the macro"), std::string::npos) << r.err;
}

TEST_F(BatchTest, StartUpErrorFailsToStart) {
    // One buffer only: the start-up error boxes, then status 1.
    write_par("buffers=2");
    const ProgramRun r = batch({"menu 216"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("less than two buffers allocated"), std::string::npos) << r.out;
}

// Under a real limit of the address space: start-up, then buffers until the
// memory is gone, then the commands after them. Nothing aborts; what cannot
// be had is told. (Sanitizers reserve more address space than any limit
// leaves, so the test runs in the plain builds only.)
TEST_F(BatchTest, ARealAddressSpaceLimitIsToldNeverAnAbort) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer cannot run in a limited address space";
#else
    // 31 lines of 756 x 768 pixels: nine full blocks each, up to 30 buffers.
    write_par("buffers=31", "image size=768,756");
    write_file("start.mac", {"menu 216"});
    // The smallest address space (to a megabyte) in which the program starts.
    rlim_t lo = 1 << 20, hi = rlim_t(1) << 34;
    ASSERT_EQ(run({"--batch", "start.mac"}, "", hi).status, 0);
    while (hi - lo > (1 << 20)) {
        const rlim_t mid = lo + (hi - lo) / 2;
        const ProgramRun r = run({"--batch", "start.mac"}, "", mid);
        EXPECT_EQ(r.signal, 0) << "start-up in " << mid << " bytes: " << r.err;
        (r.status == 0 ? hi : lo) = mid;
    }
    // Twelve megabytes more hold about twenty of the 24 buffers asked for.
    write_file("m.mac", {"menu 211", "dialog BUFFERS 101=30 ok", "menu 332", "dialog Choice1 701=0 ok",
                         "menu 203", "dialog TOBIN 701=0 745=756 747=768 601=a.raw ok", "menu 216"});
    const ProgramRun full = run({"--batch", "m.mac"}, "", hi + (12 << 20));
    EXPECT_EQ(full.signal, 0) << full.err;
    EXPECT_EQ(full.status, 0) << full.err;
    EXPECT_NE(full.out.find("\"Only "), std::string::npos) << full.out;
    EXPECT_NE(full.out.find(" of the 30 grey-level buffers could be made"), std::string::npos) << full.out;
    // The save either wrote every byte or told that it could not run.
    if (full.out.find("Not enough memory for this command") == std::string::npos) {
        EXPECT_EQ(std::filesystem::file_size(dir_ / "a.raw"), 756u * 768u) << full.out;
    }
#endif
}

TEST_F(BatchTest, DisplayAtTheWindowLimitsIsNamedButNoFailure) {
    std::vector<std::string> m;
    for (int i = 0; i < 9; ++i) {
        m.push_back("menu 332");
        m.push_back("dialog Choice1 701=0 ok");
    }
    const ProgramRun r = batch(m);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "m.mac:17: no window opened: 8 buffer windows are open\n");
}

TEST_F(BatchTest, InteractiveReplayEndsWithTheProgram) {
    std::vector<std::string> m = kDumpMacro;
    m.push_back("menu 210   # Exit");
    write_file("m.mac", m);
    const ProgramRun r = run({"m.mac"}, "offscreen");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(numbers(read_text(dir_ / "out.txt")), (std::vector<int>{0, 0, 0, 0, 1, 0, 0, 0, 0}));
}

// Undo and Redo lines replay alike in the interactive program and in a
// batch run: commands, a written pixel and the noise taken back and done
// again, the buffers saved at the end.
TEST_F(BatchTest, UndoAndRedoReplayToTheSameBuffersInTheProgramAndInBatch) {
    std::string pattern;
    for (int i = 0; i < 16 * 24; ++i) pattern += static_cast<char>(i * 7 % 251);
    write_bytes(dir_ / "in.raw", pattern);
    const std::vector<std::string> macro = {"menu 200",
                                            "dialog Open 601=in.raw ok",
                                            "dialog FromBin 701=0 745=24 747=16 ok",
                                            "menu 316",
                                            "dialog Choice2WD 701=0 703=1 806=3 807=3 ok",
                                            "menu 321",
                                            "dialog Gauss 701=0 703=2 705=20 ok",
                                            "menu 950 \"&Undo\"",
                                            "menu 321",
                                            "dialog Gauss 701=1 703=2 705=20 ok",
                                            "menu 332",
                                            "dialog Choice1 701=3 ok",
                                            "menu 213",
                                            "click \"BW Buffer # 3\" 5 3",
                                            "menu 313",
                                            "dialog Choice2 701=3 703=0 ok",
                                            "menu 950",
                                            "menu 950",
                                            "menu 951",
                                            "menu 203",
                                            "dialog TOBIN 701=0 745=24 747=16 601=out0.raw ok",
                                            "menu 203",
                                            "dialog TOBIN 701=1 745=24 747=16 601=out1.raw ok",
                                            "menu 203",
                                            "dialog TOBIN 701=2 745=24 747=16 601=out2.raw ok",
                                            "menu 203",
                                            "dialog TOBIN 701=3 745=24 747=16 601=out3.raw ok"};
    const ProgramRun b = batch(macro);
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(b.err, "");
    std::string batch_out[4];
    for (int n = 0; n < 4; ++n) {
        batch_out[n] = read_bytes(dir_ / ("out" + std::to_string(n) + ".raw"));
        std::filesystem::remove(dir_ / ("out" + std::to_string(n) + ".raw"));
    }
    EXPECT_EQ(batch_out[0], pattern) << "the negative into buffer 0 was undone";
    EXPECT_EQ(static_cast<uint8_t>(batch_out[3][3 * 24 + 5]), 255) << "the pixel was written again";

    std::vector<std::string> replayed = macro;
    replayed.push_back("menu 210");
    write_file("m.mac", replayed);
    const ProgramRun p = run({"m.mac"}, "offscreen");
    EXPECT_EQ(p.status, 0) << p.err;
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(read_bytes(dir_ / ("out" + std::to_string(n) + ".raw")), batch_out[n]) << "buffer " << n;
}

// A command the history cannot keep is told once on standard error, with
// the line of the macro; Undo then stops the run saying why.
TEST_F(BatchTest, ACommandTooLargeToUndoIsToldOnceAndUndoSaysWhy) {
    write_file("veltra.par", {"heading", "buffers=7", "size=720,720", "heading", "w=15,15", "heading",
                              "v=512", "history_mb=1"});
    const ProgramRun r = batch({"menu 402", "dialog Choice2 701=0 703=1 ok", "menu 402",
                                "dialog Choice2 701=1 703=0 ok", "menu 950"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "m.mac:1: Copy cannot be undone: it writes more than the 1 MB the history holds (history_mb in "
              "veltra.par)\n"
              "m.mac:5: menu command 950 \"&Undo\" is grayed: Copy writes more than history_mb=1 can hold\n");
}

}  // namespace
