// Files that cannot be written or read: every save command leaves an old
// file byte for byte as it was when the save fails and tells why, replaces
// it when the save succeeds, and leaves no temporary behind; every open
// command tells why a file cannot be read.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/macro.h"
#include "shell/program_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string replaced(std::string text, const std::string& name) {
    for (size_t at; (at = text.find("NAME")) != std::string::npos;) text.replace(at, 4, name);
    return text;
}

// One save command: its macro lines with NAME for the file.
struct SaveCommand {
    const char* name;
    const char* lines;
};

const SaveCommand kSaves[] = {
    {"Raw", "menu 203\ndialog TOBIN 701=0 745=8 747=8 601=NAME ok\n"},
    {"FloatMatrix", "menu 218\ndialog TOBIN 701=0 745=8 747=8 601=NAME ok\n"},
    {"TgaGrey", "menu 204\ndialog TSAVE 601=NAME 701=0 ok\n"},
    {"TgaColour16", "menu 205\ndialog TSAVE 601=NAME 701=0 ok\n"},
    {"TgaColour24", "menu 223\ndialog TSAVE 601=NAME 701=0 ok\n"},
    {"TgaColour32", "menu 206\ndialog TSAVE 601=NAME 701=0 ok\n"},
    {"Tiff", "menu 224\ndialog SAVETIFF 701=0 810=1 811=8 812=8 601=NAME ok\n"},
    {"Dump", "menu 341\ndialog Dumpbuff 701=0 601=NAME ok\n"},
    {"DumpVector", "menu 342\ndialog DumpSignal 701=0 601=NAME ok\n"},
    {"PrintStarToFile", "menu 221\ndialog PRINTSTAR 701=0 601=NAME ok\n"},
    {"PrintHpToFile", "menu 222\ndialog PRINTHP 701=0 703=300 601=NAME ok\n"},
    {"Lzw", "menu 229\ndialog TOBIN 701=0 745=8 747=8 601=NAME ok\n"},
    // A block whose stream outgrows the file-size limit before its book is written.
    {"Huffman", "menu 230\ndialog TOBIN 701=0 745=16 747=16 601=NAME ok\n"},
};

class SafeSaves : public ProgramTest, public ::testing::WithParamInterface<SaveCommand> {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        start();
        // Float buffers of the image size, and a binary picture for printing.
        ASSERT_EQ(run("menu 211\ndialog BUFFERS 104=1 105=256 106=256 ok\n"), "");
        for (int r = 0; r < 256; ++r)
            for (int c = 0; c < 256; ++c) bw_table[0][r][c] = static_cast<uint8_t>((r + c) & 1);
        roi = {0, 0, 8, 8};
        script::clear_record();
    }
    std::string run(const std::string& text) {
        return macro_run_text(main_window, "save", text, MacroOutput::Quiet).reason;
    }
    // Runs the save onto `target`; returns the messages shown, less the
    // question before an existing file is replaced (answered Yes).
    std::vector<std::string> save(const fs::path& target) {
        script::clear_record();
        EXPECT_EQ(run(replaced(GetParam().lines, target.string())), "");
        std::vector<std::string> shown;
        for (const std::string& m : message_texts())
            if (m != target.string() + " already exists.\nReplace it?") shown.push_back(m);
        return shown;
    }
    // No temporary of a save is left in `folder`.
    static void expect_no_temporary(const fs::path& folder) {
        for (const auto& e : fs::directory_iterator(folder))
            EXPECT_EQ(e.path().filename().string().find("veltra"), std::string::npos) << e.path();
    }
};

TEST_P(SafeSaves, AGoodSaveReplacesTheFile) {
    const fs::path target = dir_ / "old.out";
    write_bytes(target, "the old file");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const std::vector<std::string> shown = save(target);
    EXPECT_NE(read_bytes(target), "the old file");
    // The new file keeps the old one's permissions; a file that is new gets
    // what the umask leaves.
    EXPECT_EQ(fs::status(target).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const mode_t mask = umask(0);
    umask(mask);
    save(dir_ / "new.out");
    EXPECT_EQ(static_cast<mode_t>(fs::status(dir_ / "new.out").permissions()), 0666 & ~mask);
    EXPECT_FALSE(read_bytes(target).empty());
    for (const std::string& m : shown) EXPECT_EQ(m.find("cannot"), std::string::npos) << m;
    expect_no_temporary(dir_);
    // A link stays a link; the file it names is replaced.
    const fs::path linked = dir_ / "linked.out";
    write_bytes(target, "the old file");
    fs::create_symlink(target, linked);
    save(linked);
    EXPECT_TRUE(fs::is_symlink(linked));
    EXPECT_NE(read_bytes(target), "the old file");
    expect_no_temporary(dir_);
}

// A save that fails leaves the old file as it was and names the file and
// the reason.
TEST_P(SafeSaves, AFailedSaveLeavesTheOldFileAndSaysWhy) {
    struct Failure {
        const char* what;
        fs::path target;
        const char* reason;
        bool old_file;
    };
    fs::create_directory(dir_ / "locked");
    write_bytes(dir_ / "locked" / "old.out", "the old file");
    fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    write_bytes(dir_ / "big.out", "the old file");
    // A device is written as it is, not replaced: through a link, so that the
    // name has an extension and no dialog adds one.
    fs::create_symlink("/dev/full", dir_ / "full.out");
    std::vector<Failure> failures = {
        {"missing folder", dir_ / "no" / "such.out", "No such file or directory", false},
        {"full disk", dir_ / "full.out", "No space left on device", false},
        {"file size limit", dir_ / "big.out", "File too large", true},
    };
    // The superuser writes into read-only folders all the same.
    if (geteuid() != 0)
        failures.push_back({"read-only folder", dir_ / "locked" / "old.out", "Permission denied", true});
    for (const Failure& f : failures) {
        // A file-size limit of 12 bytes stands for a disk that is full
        // after the old file; writing past it fails instead of killing us.
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        const bool limited = std::string(f.what) == "file size limit";
        if (limited) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit small{12, before.rlim_max};
            setrlimit(RLIMIT_FSIZE, &small);
        }
        const std::vector<std::string> shown = save(f.target);
        if (limited) {
            setrlimit(RLIMIT_FSIZE, &before);
            signal(SIGXFSZ, SIG_DFL);
        }
        ASSERT_EQ(shown.size(), 1u) << f.what;
        EXPECT_EQ(shown[0], f.target.string() + " cannot be saved.\n" + f.reason + ".") << f.what;
        if (f.old_file) {
            EXPECT_EQ(read_bytes(f.target), "the old file") << f.what;
        }
        expect_no_temporary(dir_);
    }
    fs::permissions(dir_ / "locked", fs::perms::owner_all);
    expect_no_temporary(dir_ / "locked");
}

INSTANTIATE_TEST_SUITE_P(Commands, SafeSaves, ::testing::ValuesIn(kSaves),
                         [](const auto& info) { return std::string(info.param.name); });

using FileFailures = ProgramTest;

// Settings the TIFF writer does not take are refused before any file is
// touched.
TEST_F(FileFailures, TiffSettingsAreCheckedBeforeTheFile) {
    start();
    write_bytes(dir_ / "old.tif", "the old file");
    struct Setting {
        const char* order;
        const char* bits;
        const char* rows;
        const char* message;
    } settings[] = {{"2", "8", "8", "Format must be 0 (Motorola) or 1 (Intel)."},
                    {"1", "3", "8", "Bits/sample must be 1, 2, 4 or 8."},
                    {"1", "16", "8", "Bits/sample must be 1, 2, 4 or 8."},
                    {"1", "8", "0", "Rows/strip must be greater than 0."}};
    for (const Setting& s : settings) {
        script::clear_record();
        answer(script::dialog("SAVETIFF")
                   .type(701, "0")
                   .type(810, s.order)
                   .type(811, s.bits)
                   .type(812, s.rows)
                   .type(601, "old.tif")
                   .ok());
        command(224);
        EXPECT_EQ(message_texts(), std::vector<std::string>{s.message});
        EXPECT_EQ(read_bytes(dir_ / "old.tif"), "the old file");
    }
}

// The Huffman stream is saved only with its book: a book that cannot be
// saved leaves the old stream as it was.
TEST_F(FileFailures, AHuffmanStreamIsSavedOnlyWithItsBook) {
    start();
    write_bytes(dir_ / "old.huf", "the old stream");
    fs::create_directory(dir_ / "old.huf.cbk");
    answer(script::dialog("TOBIN").type(701, "0").type(745, "8").type(747, "8").type(601, "old.huf").ok());
    command(230);
    EXPECT_EQ(message_texts(), (std::vector<std::string>{"old.huf already exists.\nReplace it?",
                                                         "old.huf.cbk cannot be saved.\nIs a directory."}));
    EXPECT_EQ(read_bytes(dir_ / "old.huf"), "the old stream");
    for (const auto& e : fs::directory_iterator(dir_))
        EXPECT_EQ(e.path().filename().string().find(".veltra"), std::string::npos) << e.path();
}

// Files that cannot be read: each open tells why, in a box naming the file,
// and leaves the buffer as it was.
TEST_F(FileFailures, OpensTellWhyAFileCannotBeRead) {
    write_par("buffers=7", "size=4,4");
    start();
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = 4;
    tga[14] = 4;
    tga[16] = 8;
    write_bytes(dir_ / "cut.tga", tga + std::string(10, '\x7f'));
    write_bytes(dir_ / "header.tga", tga.substr(0, 9));
    write_bytes(dir_ / "text.tif", "no TIFF at all");
    write_bytes(dir_ / "cut.tif", std::string("II*\0\x08\0\0\0\x0c\0", 10));
    write_bytes(dir_ / "short.raw", std::string(6, '\x7f'));
    struct Open {
        const char* lines;
        std::string message;
    } opens[] = {
        {"menu 200\ndialog Open 601=none.raw ok\ndialog FromBin 701=0 745=4 747=4 ok\n",
         "none.raw cannot be opened.\nNo such file or directory."},
        {"menu 217\ndialog Open 601=none.flt ok\ndialog FromBin 701=0 745=4 747=4 ok\n",
         "none.flt cannot be opened.\nNo such file or directory."},
        {"menu 201\ndialog Open 601=none.tga ok\ndialog Choice1 701=0 ok\n",
         "none.tga cannot be opened.\nNo such file or directory."},
        {"menu 207\ndialog Open 601=none.tif ok\ndialog Choice1 701=0 ok\n",
         "none.tif cannot be opened.\nNo such file or directory."},
        {"menu 227\ndialog Open 601=none.lzw ok\ndialog FromBin 701=0 745=4 747=4 ok\n",
         "none.lzw cannot be opened.\nNo such file or directory."},
        {"menu 228\ndialog Open 601=none.huf ok\ndialog FromBin 701=0 745=4 747=4 ok\n",
         "none.huf cannot be opened.\nNo such file or directory."},
        {"menu 201\ndialog Open 601=cut.tga ok\ndialog Choice1 701=0 ok\n",
         "cut.tga cannot be read.\nThe file ends before its 4 rows of 4 pixels do."},
        {"menu 202\ndialog Open 601=header.tga ok\ndialog Choice1 701=0 ok\n",
         "header.tga cannot be read.\nThe file is shorter than a TGA header."},
        {"menu 207\ndialog Open 601=text.tif ok\ndialog Choice1 701=0 ok\n",
         "text.tif cannot be read.\nIt is not a TIFF file, or it is damaged or cut short: Not a TIFF or MDI "
         "file, bad magic number 28526 (0x6f6e)."},
        {"menu 207\ndialog Open 601=cut.tif ok\ndialog Choice1 701=0 ok\n",
         "cut.tif cannot be read.\nIt is not a TIFF file, or it is damaged or cut short: Can not read TIFF "
         "directory."},
        {"menu 200\ndialog Open 601=short.raw ok\ndialog FromBin 701=0 745=4 747=4 ok\n",
         "short.raw holds only 6 of the 16 bytes asked for:\nthe rest of the buffer is unchanged."},
    };
    ASSERT_EQ(macro_run_text(main_window, "floats", "menu 211\ndialog BUFFERS 104=1 ok\n", MacroOutput::Quiet)
                  .reason,
              "");
    for (const Open& o : opens) {
        for (int n = 0; n < 3; ++n) bw_table[n][3][3] = 9;
        script::clear_record();
        EXPECT_EQ(macro_run_text(main_window, "open", o.lines, MacroOutput::Quiet).reason, "") << o.message;
        EXPECT_EQ(message_texts(), std::vector<std::string>{o.message});
        for (int n = 0; n < 3; ++n) EXPECT_EQ(bw_table[n][3][3], 9) << o.message;
    }
    // The short raw file gave what it holds.
    EXPECT_EQ(bw_table[0][1][1], 0x7f);
}

}  // namespace
