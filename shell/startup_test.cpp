/*
 * Runs the program in-process on the scripted window layer and compares the globals, message boxes
 * and standard error it leaves with the settings and allocation failures fed to it. Most tests
 * write start-up files into the test folder, start the program, then read the workspace globals
 * directly, since start-up's results live there. Tests that start more than once go through stop,
 * platform_shutdown and platform_init between the starts. The out-of-memory tests for the
 * workspace first count the allocations of a full start, then place a failure at a position
 * counted back from that total. The last group calls the two window-coefficient readers after a
 * normal start.
 */
#include "shell/startup.h"

#include <cstdlib>
#include <cstring>

#include "dialogs/file_dialogs.h"
#include "display/buffer_window.h"
#include "ops/filters/noise.h"
#include "ops/limits.h"
#include "ops/parallel.h"
#include "shell/history.h"
#include "shell/program_fixture.h"

namespace {

using StartupTest = ProgramTest;

TEST_F(StartupTest, WithoutParameterFileTheDefaultsApply) {
    HWND main = start();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(script::window_title(main), "VELTRA  for  Windows");
    EXPECT_EQ(script::window_class(main), "menu");
    EXPECT_EQ(image_cols, 256);
    EXPECT_EQ(image_rows, 256);
    EXPECT_EQ(bw_max, 14);
    // The default 5 stands on its own. With a buffers line the value follows bw_max instead:
    // buffers=15 gives bw_max 14 and color_max 14 / 3 = 4, as the Typical case below expects.
    EXPECT_EQ(color_max, 5);
    // Six grey-level buffers exist after start although bw_max is 14. The limit and the number
    // allocated at start are separate values, and colour images are counted in threes: 6 / 3 = 2.
    EXPECT_EQ(bw_count, 6);
    EXPECT_EQ(color_count, 2);
    EXPECT_EQ(color_available, 1);
    EXPECT_EQ(vector_length, 512);
    EXPECT_EQ(window_max_rows, 15);
    EXPECT_EQ(window_max_cols, 15);
    EXPECT_EQ(float_cols, 0);
    EXPECT_EQ(int_rows, 0);
    EXPECT_STREQ(bw_count_text, "6");
    EXPECT_STREQ(float_count_text, "0");
    EXPECT_STREQ(int_count_text, "0");
    EXPECT_STREQ(bw_cols_text, "");  // the size texts start empty without the file
    EXPECT_STREQ(float_rows_text, "");
    EXPECT_EQ(roi.r0, 0);
    EXPECT_EQ(roi.c0, 0);
    EXPECT_EQ(roi.r1, 256);
    EXPECT_EQ(roi.c1, 256);
    // The table is filled from index 0 without gaps, so slots 0 to 5 are set and slot 6, the first
    // beyond bw_count, stays null.
    for (int n = 0; n < 6; ++n) EXPECT_NE(bw_table[n], nullptr) << n;
    EXPECT_EQ(bw_table[6], nullptr);
    ASSERT_NE(vectors[0], nullptr);
    ASSERT_NE(vectors[1], nullptr);
    // Index 511 is the last element of a 512-element vector, so this checks both that the length
    // was honoured and that the memory was zeroed to its end.
    EXPECT_EQ(vectors[0][511], 0.0f);
    EXPECT_EQ(vectors[1][0], 0.0f);
    // The operations read their limits through this structure, so it has to agree with the
    // workspace globals checked above.
    const OperationLimits& lim = operation_limits();
    EXPECT_EQ(lim.rows, 256);
    EXPECT_EQ(lim.cols, 256);
    EXPECT_EQ(lim.window_rows, 15);
    EXPECT_EQ(lim.vector_length, 512);
    EXPECT_TRUE(script::messages().empty());
    EXPECT_NE(main_menu, nullptr);
}

TEST_F(StartupTest, DisplayMeasurementsAndBitmapHeaders) {
    start();
    // The scripted screen: 1024 wide, borders 1, caption 20.
    EXPECT_EQ(screen_width, 1024);
    EXPECT_EQ(border_width, 1);
    EXPECT_EQ(caption_height, 20);
    // Each window takes its image width plus a border on both sides, here 256 + 2 = 258 pixels.
    // (1024 - 130) / 258 = 894 / 258, which integer division cuts to 3 windows in a row.
    EXPECT_EQ(windows_per_row, (1024 - 130) / (2 + 256));
    EXPECT_GE(device_colors, 2);
    // An 8-bit pixel can select at most 256 entries, so a display with more colours still gets a
    // palette of 256.
    EXPECT_EQ(palette_size, device_colors <= 256 ? device_colors : 256);
    ASSERT_NE(dib_header_8, nullptr);
    ASSERT_NE(dib_header_24, nullptr);
    const BITMAPINFOHEADER& h8 = dib_header_8->bmiHeader;
    EXPECT_EQ(h8.biSize, 40u);
    EXPECT_EQ(h8.biWidth, 256);
    // The header describes a single row of pixels, image_cols wide, rather than a whole image.
    EXPECT_EQ(h8.biHeight, 1);
    EXPECT_EQ(h8.biPlanes, 1);
    EXPECT_EQ(h8.biBitCount, 8);
    EXPECT_EQ(h8.biClrUsed, static_cast<uint32_t>(palette_size));
    // Each colour entry holds its own index instead of a colour value, so pixel value n refers to
    // palette entry n. ASSERT stops at the first wrong entry instead of reporting up to 256 of
    // them.
    for (int i = 0; i < palette_size; ++i) ASSERT_EQ(dib_header_8->bmiColors[i], i);
    EXPECT_EQ(dib_header_24->bmiHeader.biBitCount, 24);
    EXPECT_EQ(dib_header_24->bmiHeader.biClrUsed, 0u);
}

// One parameter file and the settings it must lead to. The cases fill this by position, so a
// change in the order of the fields silently shifts the expected numbers, eight of which share one
// type.
struct ParCase {
    const char* name;
    std::vector<std::string> lines;
    // Rows come before columns here, for the image and for the window, in the same order as the
    // "size=480,640" and "w=5,7" values in the file.
    int16_t bw_max, color_max, bw_count, rows, cols, window_rows, window_cols, vector_length;
    std::vector<int> noted = {};  // the lines told as not used as written
};

class ParameterFile : public ProgramTest, public ::testing::WithParamInterface<ParCase> {};

// Checks the settings twice over: the globals must match the case, and the values derived from
// them (colour count, operation limits, region of interest) must follow. A setting that fell back
// to its default therefore has to do so everywhere.
TEST_P(ParameterFile, SettingsFollowTheFile) {
    const ParCase& c = GetParam();
    write_file("veltra.par", c.lines);
    ASSERT_NE(start(), nullptr);
    EXPECT_EQ(bw_max, c.bw_max);
    EXPECT_EQ(color_max, c.color_max);
    EXPECT_EQ(bw_count, c.bw_count);
    // Holds for partial starts too: buffers=4 gives bw_max 3, so three buffers are allocated and 3
    // / 3 = 1 colour image is counted.
    EXPECT_EQ(color_count, c.bw_count / 3);
    EXPECT_EQ(image_rows, c.rows);
    EXPECT_EQ(image_cols, c.cols);
    EXPECT_EQ(window_max_rows, c.window_rows);
    EXPECT_EQ(window_max_cols, c.window_cols);
    EXPECT_EQ(vector_length, c.vector_length);
    EXPECT_EQ(operation_limits().vector_length, c.vector_length);
    EXPECT_EQ(roi.r1, c.rows);
    EXPECT_EQ(roi.c1, c.cols);
    std::vector<int> noted;
    // Collects the line numbers in the order they were noted. Comparing the whole list catches a
    // missing note, an extra one and a wrong order alike.
    for (const ParameterNote& n : parameter_file_notes()) noted.push_back(n.line);
    EXPECT_EQ(noted, c.noted);
    // Told once, in one box.
    ASSERT_EQ(script::messages().size(), c.noted.empty() ? 0u : 1u);
    // Without notes there is no box, and messages()[0] would read past the end of an empty list.
    if (!c.noted.empty()) {
        // rfind with position 0 can match at the start of the text and nowhere else, so a result
        // of 0 means the box begins with this heading. The rest of the text is left open because
        // it differs from case to case.
        EXPECT_EQ(
            script::messages()[0].text.rfind("Some lines of veltra.par were not used as written:\nline ", 0),
            0u);
    }
}

std::vector<std::string> par(const std::string& l2, const std::string& l3, const std::string& l5,
                             const std::string& l7) {
    return {"VELTRA parameters", l2, l3, "windows", l5, "vectors", l7};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterFile,
    ::testing::Values(ParCase{"Typical", par("buffers=15", "size=256,256", "w=15,15", "v=512"), 14, 4, 6, 256,
                              256, 15, 15, 512},
                      ParCase{"FourBuffers", par("buffers=4", "size=256,256", "w=15,15", "v=512"), 3, 1, 3,
                              256, 256, 15, 15, 512},
                      ParCase{"RowsThenColumns", par("b=15", "image size=480,640", "w=15,15", "v=512"), 14, 4,
                              6, 480, 640, 15, 15, 512},
                      ParCase{"NeverMoreThanThirtyBuffers",
                              par("b=99", "s=16,16", "w=15,15", "v=512"),
                              30,
                              10,
                              6,
                              16,
                              16,
                              15,
                              15,
                              512,
                              {2}},
                      ParCase{"BufferCountBelowOneKeepsDefault",
                              par("b=1", "s=256,256", "w=15,15", "v=512"),
                              14,
                              5,
                              6,
                              256,
                              256,
                              15,
                              15,
                              512,
                              {2}},
                      ParCase{"SizeWithoutCommaKeepsDefault",
                              par("b=15", "size=480 640", "w=15,15", "v=512"),
                              14,
                              4,
                              6,
                              256,
                              256,
                              15,
                              15,
                              512,
                              {3}},
                      ParCase{"ZeroSizeKeepsDefault",
                              par("b=15", "size=0,640", "w=15,15", "v=512"),
                              14,
                              4,
                              6,
                              256,
                              256,
                              15,
                              15,
                              512,
                              {3}},
                      ParCase{"SizeBeyond16BitsKeepsDefault",
                              par("b=15", "size=1000,32768", "w=15,15", "v=512"),
                              14,
                              4,
                              6,
                              256,
                              256,
                              15,
                              15,
                              512,
                              {3}},
                      ParCase{"WindowLimits", par("b=15", "s=256,256", "window=5,7", "v=512"), 14, 4, 6, 256,
                              256, 5, 7, 512},
                      ParCase{"ZeroWindowLimitKeepsDefault",
                              par("b=15", "s=256,256", "window=0,7", "v=512"),
                              14,
                              4,
                              6,
                              256,
                              256,
                              15,
                              15,
                              512,
                              {5}},
                      ParCase{"ShortVectorRaisedTo256",
                              par("b=15", "s=256,256", "w=15,15", "v=100"),
                              14,
                              4,
                              6,
                              256,
                              256,
                              15,
                              15,
                              256,
                              {7}},
                      ParCase{"NegativeVectorRaisedTo256",
                              par("b=15", "s=256,256", "w=15,15", "v=-5"),
                              14,
                              4,
                              6,
                              256,
                              256,
                              15,
                              15,
                              256,
                              {7}},
                      ParCase{"MalformedVectorKeepsDefault",
                              par("b=15", "s=256,256", "w=15,15", "vector"),
                              14,
                              4,
                              6,
                              256,
                              256,
                              15,
                              15,
                              512,
                              {7}},
                      ParCase{"LongVector", par("b=15", "s=256,256", "w=15,15", "v=1024"), 14, 4, 6, 256, 256,
                              15, 15, 1024},
                      ParCase{"TruncatedFile", {"heading", "buffers=9"}, 8, 2, 6, 256, 256, 15, 15, 512},
                      // An 85-character line 2 is read as two lines: "=" and its number sit
                      // in the second piece, which the reader takes for line 3.
                      ParCase{"LongLineIsReadInPieces",
                              par(std::string(79, 'x') + "b=4", "size=480,640", "w=15,15", "v=512"),
                              14,
                              5,
                              6,
                              256,
                              256,
                              15,
                              15,
                              512,
                              {2, 3, 5, 7}}),
    [](const auto& info) { return std::string(info.param.name); });

// One size line sets the size of all three image kinds, as numbers and as the texts for them. The
// first number is the rows, so "480,640" gives 480 rows and 640 columns. The count of float images
// stays 0, because the line sets their size without creating one.
TEST_F(StartupTest, ParameterFileSetsTheSizeTextsAndOtherKinds) {
    write_par("buffers=15", "image size=480,640");
    start();
    EXPECT_STREQ(bw_cols_text, "640");
    EXPECT_STREQ(bw_rows_text, "480");
    EXPECT_STREQ(float_cols_text, "640");
    EXPECT_STREQ(int_rows_text, "480");
    EXPECT_EQ(float_cols, 640);
    EXPECT_EQ(int_rows, 480);
    EXPECT_EQ(float_count, 0);
}

// "history_mb=N" after the seven lines: the megabytes the undo history may
// hold, 0 for none; without a usable number, 256.
// "history_mb=N" after the seven lines: the megabytes the undo history may
// hold, 0 for none; a line without a usable number keeps 256 and is told.
TEST_F(StartupTest, HistoryMbAfterTheSevenLines) {
    const struct {
        const char* line;
        // size_t makes the shift below run in the wide type. 40000 << 20 is 41943040000 bytes,
        // which does not fit in 32 bits.
        size_t megabytes;
        bool told;
    } cases[] = {{"", 256, false},
                 {"history_mb=64", 64, false},
                 {"history_mb = 0", 0, false},
                 {"history_mb=-3", 256, true},
                 {"history_mb", 256, true},
                 {"history_mb=40000", 40000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The setting under test is the eighth line, hence the 8 expected in the note. The empty
        // string leaves that line blank, which must give the default without a note.
        write_file("veltra.par", {"h", "buffers=15", "size=64,64", "h", "w=15,15", "h", "v=512", c.line});
        script::clear_record();
        ASSERT_NE(veltra_start(), nullptr);
        EXPECT_EQ(history_limit_bytes(), c.megabytes << 20);
        const std::vector<ParameterNote>& notes = parameter_file_notes();
        ASSERT_EQ(notes.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_EQ(notes[0].line, 8);
            EXPECT_EQ(notes[0].text, c.line);
            EXPECT_EQ(notes[0].reason, "history_mb takes the megabytes of undo, 0 or more; 256 is used");
        }
        // Each case needs its own start, because the parameter file is read during start-up. The
        // platform is brought up again in scripted mode so the next round begins with freshly
        // registered classes.
        veltra_stop();
        platform_shutdown();
        platform_init(PlatformMode::Scripted, 0, nullptr);
    }
}

// "threads=N" after the seven lines: the threads the operations run on (1
// keeps them on one, 0 takes every core); a line without a usable number
// keeps every core and is told. VELTRA_THREADS in the environment comes
// first; a value that is no number of threads is left alone.
TEST_F(StartupTest, ThreadsFromTheFileAndTheEnvironment) {
    // The expected count for "every core" is asked of the machine, so the cases hold on whatever
    // computer runs them.
    const int all = machine_thread_count();
    const struct {
        const char* line;
        const char* environment;  // null: not set
        int threads;
        bool told;
    } cases[] = {{"", nullptr, all, false},
                 {"threads=1", nullptr, 1, false},
                 {"threads = 3", nullptr, 3, false},
                 {"threads=0", nullptr, all, false},
                 {"threads=-2", nullptr, all, true},
                 {"threads", nullptr, all, true},
                 {"threads=5000", nullptr, all, true},
                 {"threads=3", "2", 2, false},
                 {"", "1", 1, false},
                 {"threads=3", "many", 3, false},
                 {"", "0", all, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " / " + (c.environment ? c.environment : "-"));
        write_file("veltra.par", {"h", "buffers=15", "size=64,64", "h", "w=15,15", "h", "v=512", c.line});
        // A null environment entry removes the variable instead of leaving it alone. Otherwise a
        // value from the previous case, or from the shell that launched the tests, would override
        // the file's line.
        if (c.environment != nullptr)
            ::setenv("VELTRA_THREADS", c.environment, 1);
        else
            ::unsetenv("VELTRA_THREADS");
        script::clear_record();
        ASSERT_NE(veltra_start(), nullptr);
        EXPECT_EQ(thread_count(), c.threads);
        const std::vector<ParameterNote>& notes = parameter_file_notes();
        ASSERT_EQ(notes.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_EQ(notes[0].line, 8);
            EXPECT_EQ(notes[0].reason,
                      "threads takes the number of threads, 0 (every core) to 1024; every core is used");
        }
        veltra_stop();
        platform_shutdown();
        platform_init(PlatformMode::Scripted, 0, nullptr);
    }
    ::unsetenv("VELTRA_THREADS");
    // Both the variable and the thread count belong to the process, so they are put back for the
    // tests that follow.
    set_thread_count(0);
}

TEST_F(StartupTest, MemoryForOneBufferOnlyEndsWithTheTwoErrorBoxes) {
    // Count what a full start takes, then allow everything up to and
    // including the first grey-level buffer (one block).
    ASSERT_NE(veltra_start(), nullptr);
    // Read before veltra_stop, while the total covers the start alone. The six grey-level buffers
    // are the last six blocks of it, which lets the tests address a buffer by counting back from
    // the end.
    const long full = platform_memory_stats().allocations;
    veltra_stop();
    platform_shutdown();
    platform_init(PlatformMode::Scripted, 0, nullptr);
    script::clear_record();
    const long per_buffer = 1;
    platform_reset_memory_stats();
    const long live_before = platform_memory_stats().live;
    // Picks the second buffer as the one to fail. With a full count of 100, the buffers are
    // allocations 95 to 100 and the formula gives 100 - 6 + 1 + 1 = 96.
    platform_fail_allocation(full - 6 * per_buffer + per_buffer + 1, true);

    testing::internal::CaptureStderr();
    // Calls veltra_main and not veltra_start, because the exit code and the line on standard error
    // come from there. The message loop is never reached, so the call returns by itself.
    EXPECT_EQ(veltra_main(0, nullptr), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "veltra: the program cannot start: not enough memory for the vectors and the first two image "
              "buffers\n");
    // Zero turns the failure off again before the checks below, and for whatever is allocated
    // later.
    platform_fail_allocation(0);
    ASSERT_EQ(script::messages().size(), 2u);
    // The boxes appear from the inside out: the workspace first names its own reason, then
    // start-up reports that initialization failed.
    EXPECT_EQ(script::messages()[0].text, "less than two buffers allocated");
    EXPECT_EQ(script::messages()[0].title, "error");
    EXPECT_EQ(script::messages()[1].text, "Error during initialization");
    EXPECT_EQ(script::messages()[1].title, "error");
    // A failed start has to give back what it had allocated, including the vectors and the one
    // buffer it did get.
    EXPECT_EQ(platform_memory_stats().live, live_before);
    EXPECT_EQ(main_window, nullptr);
}

TEST_F(StartupTest, TwoBuffersAreEnough) {
    ASSERT_NE(veltra_start(), nullptr);
    const long full = platform_memory_stats().allocations;
    veltra_stop();
    platform_shutdown();
    platform_init(PlatformMode::Scripted, 0, nullptr);
    platform_reset_memory_stats();
    // Now the third buffer is the first to fail: with a full count of 100 this is allocation 97.
    // Two buffers are the least the program accepts, so it starts quietly with a lower count.
    platform_fail_allocation(full - 6 + 2 + 1, true);
    ASSERT_NE(veltra_start(), nullptr);
    platform_fail_allocation(0);
    EXPECT_EQ(bw_count, 2);
    // 2 / 3 is 0, so no colour image fits and color_available is 0 as well.
    EXPECT_EQ(color_count, 0);
    EXPECT_EQ(color_available, 0);
    EXPECT_STREQ(bw_count_text, "2");
    EXPECT_TRUE(script::messages().empty());
}

// The failure falls before the six buffers are tried, so the box about too few buffers must not
// appear and the general one stands alone.
TEST_F(StartupTest, VectorFailureShowsOnlyTheInitializationError) {
    ASSERT_NE(veltra_start(), nullptr);
    const long full = platform_memory_stats().allocations;
    veltra_stop();
    platform_shutdown();
    platform_init(PlatformMode::Scripted, 0, nullptr);
    script::clear_record();
    platform_reset_memory_stats();
    platform_fail_allocation(full - 6 * 3, true);  // vector 1
    testing::internal::CaptureStderr();
    EXPECT_EQ(veltra_main(0, nullptr), 1);
    // Called to end the capture; the text itself is not checked here.
    testing::internal::GetCapturedStderr();
    platform_fail_allocation(0);
    EXPECT_EQ(message_texts(), std::vector<std::string>{"Error during initialization"});
}

TEST_F(StartupTest, NoMemoryForTheMainWindowEndsWithTheInitializationError) {
    const long live = platform_memory_stats().live;
    // Restricts the failure to surface memory and lets the first such request fail, which is the
    // one the main window needs. Ordinary allocations still succeed.
    platform_fail_allocation(1, true, MemoryUse::Surfaces);
    testing::internal::CaptureStderr();
    EXPECT_EQ(veltra_main(0, nullptr), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "veltra: the program cannot start: not enough memory for the main window\n");
    platform_fail_allocation(0);
    EXPECT_EQ(message_texts(), std::vector<std::string>{"Error during initialization"});
    EXPECT_TRUE(script::windows().empty());
    EXPECT_EQ(platform_memory_stats().live, live);
}

TEST_F(StartupTest, FailedClassRegistrationEndsWithoutABox) {
    platform_fail_register_class(2);
    testing::internal::CaptureStderr();
    EXPECT_EQ(veltra_main(0, nullptr), 1);
    // Searches for a phrase instead of comparing the whole line, so the wording around it may
    // change. Standard error is the one place this failure is told, since no box is shown.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("window classes"), std::string::npos);
    platform_fail_register_class(0);
    EXPECT_TRUE(script::messages().empty());
    EXPECT_TRUE(script::windows().empty());
}

TEST_F(StartupTest, ASecondStartInTheProcessBeginsAfresh) {
    // Start-up installs the display itself, whatever the hooks held before.
    set_display_hooks(DisplayHooks{});
    start();
    // The first number drawn after a start is kept to compare with the one after the second start.
    // They are equal only if start-up puts the generator back to the same state.
    const float first_draw = random_uniform();
    // The buffer is indexed row first, while surface_pixel below takes x first, so [4][3] is the
    // pixel at (3, 4). Grey 200 appears as 200 * 0x010101 = 0xC8C8C8, the same value in all three
    // colour bytes.
    bw_table[0][4][3] = 200;
    // The dialog's answer has to be in place before the command runs, because the command opens
    // the dialog.
    answer(script::dialog("Choice1").type(701, "0").ok());
    command(332);
    ASSERT_EQ(open_windows, 1);
    EXPECT_EQ(next_slot, 1);
    EXPECT_EQ(script::surface_pixel(slot_window[1], 3, 4), 200u * 0x010101u);
    // Changes two strings that a second start must reset, so that leftovers from the first run
    // would show in the checks below.
    std::strcpy(file_pattern, "*.raw");
    std::strcpy(directory_spec, "images/");

    veltra_stop();
    platform_shutdown();
    platform_init(PlatformMode::Scripted, 0, nullptr);
    script::clear_record();
    start();
    EXPECT_EQ(random_uniform(), first_draw);
    EXPECT_EQ(next_slot, 0);
    EXPECT_STREQ(file_pattern, "*.*");
    EXPECT_STREQ(directory_spec, "");
    answer(script::dialog("Choice1").type(701, "0").ok());
    command(332);
    EXPECT_EQ(next_slot, 1);
    EXPECT_EQ(open_windows, 1);
    EXPECT_TRUE(script::errors().empty());
}

// Frozen start-up files are read as they were, whatever is written after.
TEST_F(StartupTest, FrozenStartUpFilesStayAsTheyWere) {
    write_par("buffers=6", "image size=16,24");
    write_file("win_f.par", {"2", "1", "0.5", "2"});
    // From here the three files written below must go unseen. The 16 by 24 size and bw_max 5 (6 -
    // 1) expected after the start come from the kept copy; the newer file would give 32 by 48 and
    // 8.
    startup_files_freeze();
    write_par("buffers=9", "image size=32,48");
    write_file("win_f.par", {"1", "1", "7"});
    write_file("win_uc.par", {"1", "1", "7"});
    start();
    EXPECT_EQ(image_rows, 16);
    EXPECT_EQ(image_cols, 24);
    EXPECT_EQ(bw_max, 5);
    ASSERT_EQ(read_float_window(), 0);
    EXPECT_EQ(window_cols, 2);
    EXPECT_EQ(float_window[0][1], 2.0f);
    EXPECT_EQ(read_byte_window(), -1);  // missing when frozen
    // The kept copies belong to the process, so they are dropped before the test ends. The file
    // written above is then found, and the same read succeeds.
    startup_files_unfreeze();
    EXPECT_EQ(read_byte_window(), 0);
}

// ---- Window-coefficient files

using WindowFileTest = ProgramTest;

// These files give the columns first and then the rows, the reverse of the size line in
// veltra.par. They hold nothing after the two sizes, so the 15 by 15 case also shows that missing
// coefficients are no reason to refuse a file.
TEST_F(WindowFileTest, SizeLinesOutsideZeroToFifteenAreRefused) {
    start();
    struct Case {
        const char* cols;
        const char* rows;
        int16_t result;
    } cases[] = {{"16", "3", -1}, {"3", "16", -1}, {"-1", "3", -1}, {"15", "15", 0}, {"0", "0", 0}};
    for (const Case& c : cases) {
        write_file("win_uc.par", {c.cols, c.rows});
        EXPECT_EQ(read_byte_window(), c.result) << c.cols << " x " << c.rows;
        write_file("win_f.par", {c.cols, c.rows});
        EXPECT_EQ(read_float_window(), c.result) << c.cols << " x " << c.rows;
    }
    std::filesystem::remove(dir_ / "win_uc.par");
    EXPECT_EQ(read_byte_window(), -1);
}

TEST_F(WindowFileTest, ValuesFillTheTopLeftCornerRowByRow) {
    start();
    write_file("win_uc.par", {"3", "2", "1", "2", "3", "4", "5", "300"});
    ASSERT_EQ(read_byte_window(), 0);
    EXPECT_EQ(window_cols, 3);
    EXPECT_EQ(window_rows, 2);
    ASSERT_NE(byte_window, nullptr);
    EXPECT_EQ(byte_window[0][0], 1);
    EXPECT_EQ(byte_window[0][2], 3);
    EXPECT_EQ(byte_window[1][0], 4);
    // Too large a value is cut and not refused: 300 & 0xFF is 44.
    EXPECT_EQ(byte_window[1][2], 300 & 0xFF);  // the low 8 bits
    // The matrix reaches to the window limits whatever size the file gives, and the elements
    // outside the 2 by 3 corner are zero.
    EXPECT_EQ(byte_window[14][14], 0);

    write_file("win_f.par", {"2", "1", "0.5", "-1.25e1"});
    ASSERT_EQ(read_float_window(), 0);
    EXPECT_EQ(float_window[0][0], 0.5f);
    EXPECT_EQ(float_window[0][1], -12.5f);
}

// The limits come from the parameter file, so they must be written before the start. Seven columns
// or six rows are refused although both lie within 0 to 15, while 5 by 5, exactly at the limit, is
// accepted.
TEST_F(WindowFileTest, AWindowLargerThanTheLimitsIsRefused) {
    write_par("buffers=15", "size=256,256", "window=5,5");
    start();
    write_file("win_uc.par", {"7", "3", "1"});
    EXPECT_EQ(read_byte_window(), -1);
    write_file("win_f.par", {"3", "6", "1"});
    EXPECT_EQ(read_float_window(), -1);
    write_file("win_f.par", {"5", "5", "1"});
    EXPECT_EQ(read_float_window(), 0);
}

TEST_F(WindowFileTest, EachReadReplacesThePreviousMatrix) {
    start();
    write_file("win_uc.par", {"2", "2", "1", "2", "3", "4"});
    ASSERT_EQ(read_byte_window(), 0);
    // Taken with one matrix already in place. The second read must release it when it brings in
    // its own, so the number of live blocks may not grow.
    const long live = platform_memory_stats().live;
    ASSERT_EQ(read_byte_window(), 0);
    EXPECT_EQ(platform_memory_stats().live, live);
    // A refused file keeps the matrix and size in force.
    uint8_t** kept = byte_window;
    write_file("win_uc.par", {"16", "2"});
    EXPECT_EQ(read_byte_window(), -1);
    EXPECT_EQ(byte_window, kept);
    EXPECT_EQ(window_cols, 2);
}

}  // namespace
