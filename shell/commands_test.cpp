/*
 * Drives the program's menu commands through scripted dialogs and checks the image store, the
 * operands, the windows and the messages they leave behind. A test starts the program, queues the
 * answer a dialog will receive, sends the command by number, and then reads the program's global
 * variables and the recorded messages. A parameter file takes effect only if it is written before
 * start(). The store tests also swap in a display hook that records closing requests. The last
 * tests compare the command tables with the menu and cancel the first dialog of each row that has
 * one.
 */
#include "shell/commands.h"

#include <cstring>
#include <functional>
#include <set>

#include "ops/limits.h"
#include "resources/resources.h"
#include "shell/mainwnd.h"
#include "shell/program_fixture.h"

namespace {

// ---- Buffers, Status, Exit, Dos Prompt

struct ClosedRange {
    // Both ends are included: shrinking from 6 grey-level buffers to 2 is recorded as {902, 2, 5}.
    // Kind 902 stands for grey-level buffers and kind 1 for colour buffers.
    int16_t kind, first, last;
    // The defaulted comparison lets EXPECT_EQ compare whole vectors, so the order of the closing
    // requests is checked as well as their content.
    bool operator==(const ClosedRange&) const = default;
};
// Global because the hook is a plain function with no object to write to. SetUp empties it so that
// one test's requests do not show up in the next.
std::vector<ClosedRange> closed;
void record_close(int16_t kind, int16_t first, int16_t last) {
    closed.push_back({kind, first, last});
}

class StoreCommands : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        closed.clear();
    }
    // The saved hooks go back only after the base fixture has finished, so a closing request made
    // during its clean-up still lands in record_close. What is restored is what start() saved, so
    // a test using this fixture has to call start().
    void TearDown() override {
        ProgramTest::TearDown();
        set_display_hooks(saved_hooks_);
    }
    // Start-up installs the display's hooks; the closing hook is then
    // replaced by one that records what the store asks to close.
    HWND start() {
        HWND w = ProgramTest::start();
        saved_hooks_ = display_hooks();
        // Work on a copy: the other hooks stay as start-up installed them, and saved_hooks_ keeps
        // the original closing hook for TearDown.
        DisplayHooks hooks = saved_hooks_;
        hooks.close_buffer_windows = record_close;
        set_display_hooks(hooks);
        return w;
    }
    DisplayHooks saved_hooks_;
    // Gives each buffer its own first and last pixel, so a buffer that was swapped, moved or
    // cleared can be told apart. Buffer 5, for example, holds 6 at [0][0] and 105 at [255][255].
    // The image must be at least 256 by 256 pixels, or the second write falls outside the buffer.
    void mark_buffers() {
        for (int n = 0; n < bw_count; ++n) {
            bw_table[n][0][0] = static_cast<uint8_t>(n + 1);
            bw_table[n][255][255] = static_cast<uint8_t>(n + 100);
        }
    }
    // Runs the BUFFERS dialog once: the caller fills in fields, and OK is added here. A field that
    // is not typed keeps the value the dialog proposes, so typing only the column count leaves the
    // rows and the buffer counts alone.
    void buffers_dialog(std::function<void(script::DialogAnswer&)> steps) {
        script::DialogAnswer a = script::dialog("BUFFERS");
        steps(a);
        a.ok();
        // The answer has to be queued before the command is sent, because the dialog runs and ends
        // inside command().
        answer(a);
        command(211);
    }
    std::string status() {
        char text[256];
        status_text(text, sizeof text);
        return text;
    }
};

TEST_F(StoreCommands, GrowingKeepsTheBuffersAndAddsZeroedOnes) {
    start();
    mark_buffers();
    // Keeps the row table of buffer 0. Finding the same pointer afterwards shows that growing left
    // the existing buffer in place instead of allocating a new one and copying into it.
    uint8_t** first = bw_table[0];
    buffers_dialog([](script::DialogAnswer& a) { a.type(101, "9"); });
    EXPECT_EQ(bw_count, 9);
    // A colour buffer is three consecutive grey-level buffers, so 9 of them make 3 colours, where
    // the initial 6 made 2.
    EXPECT_EQ(color_count, 3);
    EXPECT_STREQ(bw_count_text, "9");
    EXPECT_EQ(bw_table[0], first);
    for (int n = 0; n < 6; ++n) {
        EXPECT_EQ(bw_table[n][0][0], n + 1);
        EXPECT_EQ(bw_table[n][255][255], n + 100);
    }
    // Checks all pixels of the three new buffers; memory that was allocated but not cleared would
    // show stale values here.
    for (int n = 6; n < 9; ++n)
        for (int r = 0; r < 256; ++r)
            for (int c = 0; c < 256; ++c) ASSERT_EQ(bw_table[n][r][c], 0);
    EXPECT_TRUE(closed.empty());
    EXPECT_TRUE(script::messages().empty());
}

TEST_F(StoreCommands, ShrinkingClosesTheWindowsOfLostBuffersAndColours) {
    start();
    buffers_dialog([](script::DialogAnswer& a) { a.type(101, "2"); });
    EXPECT_EQ(bw_count, 2);
    EXPECT_EQ(bw_table[2], nullptr);
    EXPECT_EQ(color_count, 0);
    EXPECT_EQ(color_available, 0);
    // Grey-level buffers 2 to 5 are gone. Both colours go too: colour 0 needs buffers 0 to 2 and
    // colour 1 needs 3 to 5, and only 0 and 1 remain. The grey-level windows are closed before the
    // colour ones.
    EXPECT_EQ(closed, (std::vector<ClosedRange>{{902, 2, 5}, {1, 0, 1}}));
}

TEST_F(StoreCommands, CountsBeyondTheirLimitsAreToldAndChangeNothing) {
    start();
    // One value above the range of 0 to 14 and one below it. Both must leave the six buffers of
    // start-up untouched.
    for (const char* field_count : {"40", "-1"}) {
        buffers_dialog([&](script::DialogAnswer& a) { a.type(101, field_count); });
        EXPECT_EQ(bw_count, 6) << field_count;
    }
    // A refused count stays in its field, as typed.
    buffers_dialog([](script::DialogAnswer& a) { a.type(101, "6").type(104, "31"); });
    // The float limit is 30, so 31 is the first count refused. The grey-level count typed beside
    // it is the current 6, so the only new message is about the float buffers.
    EXPECT_EQ(float_count, 0);
    EXPECT_EQ(message_texts(), (std::vector<std::string>{
                                   "The number of grey-level buffers must be 0 to 14.\n40 was asked for.",
                                   "The number of grey-level buffers must be 0 to 14.\n-1 was asked for.",
                                   "The number of float buffers must be 0 to 30.\n31 was asked for."}));
}

TEST_F(StoreCommands, ChangingTheSizeRenewsEveryBufferAndResetsTheRegion) {
    write_par("buffers=15", "size=256,256");
    start();
    mark_buffers();
    // The region is given as first row, first column, end row, end column. It is set to something
    // other than the whole image so that the reset further down can be seen.
    roi = {10, 20, 30, 40};
    buffers_dialog([](script::DialogAnswer& a) { a.type(102, "512"); });
    EXPECT_EQ(image_cols, 512);
    EXPECT_EQ(image_rows, 256);
    EXPECT_EQ(bw_count, 6);
    EXPECT_EQ(bw_table[0][0][0], 0);
    // The last pixel of the last buffer at the new width: reading it as 0 covers both the
    // allocation size and the clearing.
    EXPECT_EQ(bw_table[5][255][511], 0);
    EXPECT_EQ(roi.r0, 0);
    EXPECT_EQ(roi.c0, 0);
    EXPECT_EQ(roi.r1, 256);
    EXPECT_EQ(roi.c1, 512);
    // The bitmap headers and the operation limits hold their own copy of the image width. If one
    // of them were left at 256, drawing or processing would work with the wrong row length.
    EXPECT_EQ(dib_header_8->bmiHeader.biWidth, 512);
    EXPECT_EQ(dib_header_24->bmiHeader.biWidth, 512);
    EXPECT_EQ(operation_limits().cols, 512);
    // The ranges cover all possible numbers, not just the six buffers that exist: the limit of 14
    // grey-level buffers gives 0 to 13, and 14 / 3 gives four whole colours, 0 to 3.
    EXPECT_EQ(closed, (std::vector<ClosedRange>{{902, 0, 13}, {1, 0, 3}}));
    // The first 22 characters are the first line with its line break, which leaves the memory
    // figure out of the comparison.
    EXPECT_EQ(status().substr(0, 22), " 6 BW Images: 512X256\n");
}

// One refused entry of the BUFFERS dialog: the field number and the text typed into it. A second
// field is typed only when text2 is not null.
struct Refusal {
    const char* name;
    int field;
    const char* text;
    int field2 = 0;
    const char* text2 = nullptr;
};

// WithParamInterface adds only the parameter access; the googletest base class comes in once,
// through StoreCommands. That is why TestWithParam is not used here.
class RefusedSizes : public StoreCommands, public ::testing::WithParamInterface<Refusal> {};

// A size the store cannot use is refused with a message before anything is
// closed or freed, so no image is lost.
TEST_P(RefusedSizes, NothingChanges) {
    start();
    mark_buffers();
    // The pointer shows that buffer 0 was not freed and made again, and the mark of 105 checked
    // below shows that the pixels of buffer 5 survived.
    uint8_t** first = bw_table[0];
    const Refusal& c = GetParam();
    buffers_dialog([&](script::DialogAnswer& a) {
        a.type(c.field, c.text);
        if (c.text2 != nullptr) a.type(c.field2, c.text2);
    });
    // Exactly one message: the refusal has to come before the question about clearing the buffers,
    // which would be a second one.
    ASSERT_EQ(script::messages().size(), 1u);
    EXPECT_EQ(script::messages()[0].title, "VELTRA for Windows");
    EXPECT_EQ(bw_count, 6);
    EXPECT_EQ(bw_table[0], first);
    EXPECT_EQ(bw_table[5][255][255], 105);
    EXPECT_EQ(image_cols, 256);
    EXPECT_EQ(image_rows, 256);
    EXPECT_EQ(float_count, 0);
    EXPECT_EQ(int_count, 0);
    EXPECT_TRUE(closed.empty());
}

// The sizes sit at or past the edges of the valid range: 0 and -4 are too small, and 32768 is one
// more than a signed 16-bit number can hold. The two count cases fail because without a parameter
// file the float and integer sizes start at 0 by 0. The lambda supplies the test names, which
// googletest requires to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedSizes,
                         ::testing::Values(Refusal{"ZeroColumns", 102, "0"},
                                           Refusal{"NegativeRows", 103, "-4"},
                                           Refusal{"ColumnsBeyond16Bits", 102, "70000"},
                                           Refusal{"RowsBeyond16Bits", 103, "32768"},
                                           Refusal{"FloatCountWithoutSize", 104, "2"},
                                           Refusal{"IntegerCountWithoutSize", 107, "1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreCommands, FloatAndIntegerBuffersOfATypedSize) {
    start();
    buffers_dialog([](script::DialogAnswer& a) {
        a.type(104, "2").type(105, "256").type(106, "256").type(107, "1").type(108, "16").type(109, "8");
    });
    EXPECT_TRUE(script::messages().empty());
    EXPECT_EQ(float_count, 2);
    EXPECT_EQ(int_count, 1);
    EXPECT_EQ(float_table[1][255][255], 0.0f);
    // Width 16 and height 8 were typed, so the last pixel is row 7, column 15; the row index comes
    // first.
    EXPECT_EQ(int_table[0][7][15], 0);
    EXPECT_EQ(status(),
              " 6 BW Images: 256X256\n or 2 Color Images: 256X256\n 2 Float Buffers: 256X256\n 1 Integer "
              "Buffers: 16X8\n Memory in use: 913 KB");
    // Shrinking to zero keeps the size.
    buffers_dialog([](script::DialogAnswer& a) { a.type(104, "0"); });
    // The float size survives a count of 0, so a later count can be typed without giving the size
    // again.
    EXPECT_EQ(float_count, 0);
    EXPECT_EQ(float_cols, 256);
}

// Growing under memory exhaustion stops at the first buffer that cannot be
// had; the count, its text and a message tell how many exist, and nothing
// leaks. (The first failure of each kind is in the table of out_of_memory_test.)
TEST_F(StoreCommands, GrowingStopsAtTheFirstFailedAllocation) {
    start();
    // Taken after start-up, so the later comparison counts only what the growing itself allocates.
    const long live = platform_memory_stats().live;
    // A buffer is one allocation: the second new one fails.
    platform_fail_allocation(2, true);
    buffers_dialog([](script::DialogAnswer& a) { a.type(101, "9"); });
    platform_fail_allocation(0);
    // Going from 6 to 9 needs three allocations. The first succeeds and makes buffer 6, the second
    // fails, and the count stops at 7. Since 7 / 3 is 2, no colour is gained.
    EXPECT_EQ(bw_count, 7);
    EXPECT_STREQ(bw_count_text, "7");
    EXPECT_EQ(color_count, 2);
    EXPECT_EQ(bw_table[7], nullptr);
    // One more live block than before: the buffer that was made. The failed attempts leave nothing
    // behind.
    EXPECT_EQ(platform_memory_stats().live, live + 1);

    // A new size: every buffer is renewed until memory runs out, once the
    // first two of the new size are had.
    platform_fail_allocation(3, true);
    buffers_dialog([](script::DialogAnswer& a) { a.type(102, "512"); });
    platform_fail_allocation(0);
    EXPECT_EQ(image_cols, 512);
    // The third allocation fails here, so two buffers of the new size exist. The 5 others of the
    // previous 7 are gone, and with fewer than three buffers there is no colour.
    EXPECT_EQ(bw_count, 2);
    EXPECT_STREQ(bw_count_text, "2");
    EXPECT_EQ(color_count, 0);
    EXPECT_EQ(color_available, 0);
    EXPECT_EQ(bw_table[2], nullptr);
    EXPECT_EQ(bw_table[1][255][511], 0);

    // Float buffers the same way.
    platform_fail_allocation(3, true);
    buffers_dialog([](script::DialogAnswer& a) { a.type(104, "3").type(105, "64").type(106, "64"); });
    platform_fail_allocation(0);
    EXPECT_EQ(float_count, 2);
    EXPECT_STREQ(float_count_text, "2");
    // The messages pile up over all three steps, in order. The second is the question asked before
    // the size change, and the 7 in the third is the count the first step had left.
    EXPECT_EQ(message_texts(),
              (std::vector<std::string>{
                  "Only 7 of the 9 grey-level buffers could be made:\nthere is not enough memory for more.",
                  "Changing the image size clears every buffer.\nGo on?",
                  "Only 2 of the 7 grey-level buffers could be made:\nthere is not enough memory for more.",
                  "Only 2 of the 3 float buffers could be made:\nthere is not enough memory for more."}));

    // After the three shortages, ending the program must bring the live blocks back to the level
    // from before it started, with no block freed a second time.
    command(210);
    veltra_stop();
    const MemoryStats s = platform_memory_stats();
    EXPECT_EQ(s.live, baseline_.live);
    EXPECT_EQ(s.stale_frees, 0);
}

TEST_F(StoreCommands, CancelChangesNothing) {
    start();
    // Queued directly and not through buffers_dialog(), which finishes its answer with OK.
    answer(script::dialog("BUFFERS").type(101, "9").cancel());
    command(211);
    EXPECT_EQ(bw_count, 6);
}

TEST_F(StoreCommands, StatusReportsCountsAndSizesColumnsFirst) {
    // The file gives rows first, 480 then 640, while the status text puts columns first, 640X480.
    // The float and integer buffers take the same size although none exist yet.
    write_par("buffers=15", "size=480,640");
    start();
    buffers_dialog([](script::DialogAnswer& a) { a.type(101, "7"); });
    command(216);
    ASSERT_EQ(script::messages().size(), 1u);
    // Seven buffers of 640 * 480 bytes are 2150400 bytes. Divided by 1048576 that is about 2.05,
    // shown with one decimal as 2.1 MB.
    EXPECT_EQ(script::messages()[0].text,
              " 7 BW Images: 640X480\n or 2 Color Images: 640X480\n 0 Float Buffers: 640X480\n 0 Integer "
              "Buffers: 640X480\n Memory in use: 2.1 MB");
    EXPECT_EQ(script::messages()[0].title, "VELTRA for Windows");
}

TEST_F(StoreCommands, StatusWithoutParameterFile) {
    start();
    command(216);
    ASSERT_EQ(script::messages().size(), 1u);
    // Six buffers of 65536 pixels are 384 KB. The 397 KB expected is higher, so the figure covers
    // more than the pixels alone.
    EXPECT_EQ(
        script::messages()[0].text,
        " 6 BW Images: 256X256\n or 2 Color Images: 256X256\n 0 Float Buffers: 0X0\n 0 Integer Buffers: 0X0\n"
        " Memory in use: 397 KB");
}

TEST_F(StoreCommands, ExitFreesEveryBufferOnceAndEndsTheProgram) {
    start();
    buffers_dialog([](script::DialogAnswer& a) {
        a.type(104, "1").type(105, "64").type(106, "64").type(107, "1").type(108, "8").type(109, "8");
    });
    command(210);
    EXPECT_EQ(bw_count, 0);
    EXPECT_EQ(float_count, 0);
    EXPECT_EQ(int_count, 0);
    EXPECT_EQ(main_window, nullptr);
    EXPECT_EQ(veltra_message_loop(), 0);
    // The print commands remove their own files: Exit deletes nothing.
    EXPECT_TRUE(script::launched_commands().empty());
    veltra_stop();
    const MemoryStats s = platform_memory_stats();
    EXPECT_EQ(s.live, baseline_.live);
    // The totals must match as well as the live count: each block handed out since counting began
    // has been given back.
    EXPECT_EQ(s.frees, s.allocations);
    EXPECT_EQ(s.stale_frees, 0) << "a block freed twice";
}

TEST_F(StoreCommands, ClosingTheMainWindowFreesEverythingAndEndsTheLoop) {
    start();
    buffers_dialog([](script::DialogAnswer& a) { a.type(104, "2").type(105, "8").type(106, "8"); });
    ASSERT_EQ(float_count, 2);
    // Closing the window must free the store just as the Exit command does, and let the message
    // loop return 0.
    script::close(main_window);
    EXPECT_EQ(bw_count, 0);
    EXPECT_EQ(float_count, 0);
    EXPECT_EQ(bw_table[0], nullptr);
    EXPECT_EQ(veltra_message_loop(), 0);
    EXPECT_TRUE(script::launched_commands().empty());
}

TEST_F(StoreCommands, DosPromptStartsTheCommandShell) {
    start();
    command(215);
    EXPECT_EQ(script::launched_commands(), std::vector<std::string>{"command.com"});
    EXPECT_EQ(bw_count, 6);
}

// ---- Refresh requests through the window lists

std::vector<HWND> probes;
std::vector<HWND> painted;
// Notes each paint in the order it arrives and passes the message on. The default procedure has to
// see WM_PAINT, because it marks the window as drawn; otherwise the same paint would stay pending.
LRESULT probe_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) painted.push_back(hwnd);
    return DefWindowProc(hwnd, message, wParam, lParam);
}
// Slots count from 1 and the vector from 0, so slot 2 is probes[1]. Slot 0 and slots past the end
// give null.
HWND probe_for_slot(int slot) {
    return slot >= 1 && slot <= static_cast<int>(probes.size()) ? probes[slot - 1] : nullptr;
}

TEST_F(StoreCommands, RefreshPaintsTheListedWindowsShowingTheBuffer) {
    start();
    WNDCLASS wc;
    wc.lpfnWndProc = probe_proc;
    wc.lpszClassName = "probe";
    ASSERT_NE(RegisterClass(&wc), 0);
    probes.clear();
    for (int i = 0; i < 8; ++i)
        probes.push_back(
            CreateWindow("probe", "probe", WS_CAPTION, 0, 0, 50, 50, main_window, nullptr, nullptr, nullptr));
    // Starts from the hooks now in force, so the closing recorder set by start() stays. TearDown
    // removes both replacements together.
    DisplayHooks hooks = display_hooks();
    hooks.slot_window = probe_for_slot;
    set_display_hooks(hooks);

    EXPECT_TRUE(window_list_add(1, 902, 2));
    EXPECT_TRUE(window_list_add(1, 902, 5));
    EXPECT_TRUE(window_list_add(0, 1, 3));
    // Creating the windows may already have painted them; only paints caused by the refresh
    // requests should count.
    painted.clear();
    // Buffer 1's windows, then those of colour buffer 0, whose green plane it is.
    refresh_buffer_windows(1, 902);
    // Slots 2 and 5 list buffer 1 itself and come first, in the order they were added. Slot 3
    // follows because colour 0 is made of buffers 0, 1 and 2.
    EXPECT_EQ(painted, (std::vector<HWND>{probes[1], probes[4], probes[2]}));
    painted.clear();
    // Buffer 4 would be a plane of colour 1, since 4 / 3 is 1, and neither of them has a listed
    // window.
    refresh_buffer_windows(4, 902);  // no window shows buffer 4 or colour buffer 1
    refresh_buffer_windows(1, 0);    // not a refresh kind
    refresh_buffer_windows(99, 902);
    EXPECT_TRUE(painted.empty());
    // Colour buffer 0's window, then those of its planes 0, 1 and 2.
    refresh_buffer_windows(0, 1);
    EXPECT_EQ(painted, (std::vector<HWND>{probes[2], probes[1], probes[4]}));

    // Six windows of one buffer are listed; a seventh is not.
    for (uint8_t slot = 6; slot <= 9; ++slot) EXPECT_TRUE(window_list_add(1, 902, slot));
    // Slots 2, 5, 6, 7, 8 and 9 fill the six places, so 10 is turned away. Removing 5 frees one
    // place, and the same request then succeeds. Slots 9 and 10 have no probe window, which the
    // list does not need.
    EXPECT_FALSE(window_list_add(1, 902, 10));
    window_list_remove(1, 902, 5);
    EXPECT_TRUE(window_list_add(1, 902, 10));
}

// ---- The command shape

class CommandShape : public ProgramTest {};

int calls = 0;
void count_call() {
    ++calls;
}

// A field that is no number, or names a buffer that does not exist: one
// message names the field and what it takes, and nothing is called.
TEST_F(CommandShape, AnInvalidValueNamesItsFieldAndChangesNothing) {
    start();
    // A row made up for this test: the dialog procedure puts the typed texts in first_text and
    // second_text, and each argument entry names such a text and the operand its number goes to.
    CommandRow row{.id = 1,
                   .dialog = "Choice2",
                   .proc = CHOICE2IMAGE,
                   .args = {bw_arg(first_text, &cmd_src), bw_arg(second_text, &cmd_dst)},
                   .call = count_call,
                   .refresh = refresh_grey(&cmd_dst)};
    const std::string there = "\nThere are grey-level buffers 0 to 5.";
    struct Case {
        const char* src;
        const char* dst;
        std::string message;  // empty: the call is made
    } cases[] = {
        {"0", "6", "Destination Image: 6" + there},
        {"0", "5", ""},
        {" 2 ", "+4", ""},  // blanks around a number and a sign are fine
        {"-1", "2", "Source Image: -1" + there},
        {"6", "0", "Source Image: 6" + there},
        {"", "1", "Source Image: (empty)" + there},
        {"3abc", "xyz", "Source Image: 3abc" + there},
        {"1", "2.5", "Destination Image: 2.5" + there},
        {"9999", "1", "Source Image: 9999" + there},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.src) + " -> " + c.dst);
        calls = 0;
        // message_texts() reports everything since the record was last cleared, so without this
        // each case would also see the messages of the cases before it.
        script::clear_record();
        answer(script::dialog("Choice2").type(701, c.src).type(703, c.dst).ok());
        run_command(main_window, row);
        EXPECT_EQ(calls, c.message.empty() ? 1 : 0);
        EXPECT_EQ(message_texts(),
                  c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
        if (!c.message.empty()) {
            EXPECT_EQ(script::messages()[0].title, "VELTRA for Windows");
        }
    }
    EXPECT_TRUE(script::errors().empty());

    // The values converted before the invalid one stay in the operands.
    answer(script::dialog("Choice2").type(701, "3").type(703, "9").ok());
    run_command(main_window, row);
    // The refused 9 is stored too: the number reaches its operand before its range is checked.
    // After a refusal the operands may therefore name buffers that do not exist.
    EXPECT_EQ(cmd_src, 3);
    EXPECT_EQ(cmd_dst, 9);
}

TEST_F(CommandShape, ParameterRangesAndReals) {
    start();
    // The arguments are checked in the order listed here, which need not be the order of the field
    // numbers: the real value from field 808 comes before the limits from 806 and 807.
    CommandRow row{.id = 1,
                   .dialog = "Impulsive",
                   .proc = CHOICEROTIM,
                   .args = {bw_arg(first_text, &cmd_src), bw_arg(second_text, &cmd_dst),
                            real_arg(real_text, &result_values[0], 0.0, 1.0),
                            integer_arg(impulse_min_text, &cmd_param, 0, 255),
                            integer_arg(impulse_max_text, &cmd_param2, 0, 255)},
                   .call = count_call};
    // The ends of a range are valid: 0, 255 and 1 are accepted, while 1.5, -1 and 256 are each one
    // wrong value among good ones and stop the call. The probability "1e-1" is a valid way to
    // write 0.1; that case fails on its maximum of 256.
    struct Case {
        const char* probability;
        const char* min;
        const char* max;
        int calls;
    } cases[] = {{"0.5", "0", "255", 1},
                 {"1.5", "0", "255", 0},
                 {"0.25", "-1", "255", 0},
                 {"1e-1", "0", "256", 0},
                 {"1", "10", "20", 1}};
    for (const Case& c : cases) {
        calls = 0;
        answer(script::dialog("Impulsive")
                   .type(701, "0")
                   .type(703, "1")
                   .type(808, c.probability)
                   .type(806, c.min)
                   .type(807, c.max)
                   .ok());
        run_command(main_window, row);
        EXPECT_EQ(calls, c.calls) << c.probability << " " << c.min << " " << c.max;
    }
    // The last case was accepted, so its values are the ones left in the operands.
    EXPECT_FLOAT_EQ(result_values[0], 1.0f);
    EXPECT_EQ(cmd_param2, 20);
}

TEST_F(CommandShape, ColourRowsCallThePlanesInTurn) {
    start();
    // Static, so the lambda below can use it without capturing anything.
    static std::vector<int> planes;
    planes.clear();
    CommandRow row{.id = 1,
                   .dialog = "Choice2",
                   .proc = CHOICE2IMAGE,
                   .args = {color_arg(first_text, &cmd_color_src), color_arg(second_text, &cmd_color_dst)},
                   .per_plane = [](int p) { planes.push_back(p); }};
    answer(script::dialog("Choice2").type(701, "1").type(703, "0").ok());
    run_command(main_window, row);
    EXPECT_EQ(planes, (std::vector<int>{0, 1, 2}));
    answer(script::dialog("Choice2").type(701, "2").type(703, "0").ok());  // only colours 0 and 1 exist
    run_command(main_window, row);
    // Still the three calls of the first run: colour 2 would need grey-level buffers 6 to 8, so no
    // plane is processed, not even the first.
    EXPECT_EQ(planes.size(), 3u);
}

TEST_F(CommandShape, ColourCommandsNeedingColourRefuseBeforeTheirDialog) {
    // The count in the file is one more than the grey-level buffers it gives here, and two are too
    // few for the three planes of a colour.
    write_par("buffers=3");  // two grey-level buffers, no colour buffer
    start();
    ASSERT_EQ(color_available, 0);
    command(433);  // colour "&Sharp"
    command(458);  // colour "&Sobel"
    command(461);  // colour "&Display"
    EXPECT_EQ(message_texts(), (std::vector<std::string>{"Not enough memory for color proccessing",
                                                         "Not enough memory for color analysis",
                                                         "Not enough memory for color display"}));
    // The refusal comes before a dialog opens, so these three commands need no queued answer.
    EXPECT_TRUE(script::dialogs().empty());
    for (const auto& m : script::messages()) EXPECT_EQ(m.type, MB_OK | MB_ICONINFORMATION);
    // Colour "C&opy" opens its dialog and then finds no valid colour number.
    answer(script::dialog("Choice2").type(701, "0").type(703, "0").ok());
    command(402);
    EXPECT_EQ(script::dialogs().size(), 1u);
    // The record was not cleared: three refusals from above plus the one from the colour copy.
    ASSERT_EQ(script::messages().size(), 4u);
    EXPECT_EQ(script::messages()[3].text, "Source Image: 0\nThere are no color buffers.");
}

// ---- Remembered texts of the parameter dialogs

TEST_F(CommandShape, TheNextDialogProposesTheLastDestination) {
    start();
    answer(script::dialog("Choice2").type(701, "2").type(703, "5").ok());
    command(302);
    // Nothing is typed here, so the field keeps what the dialog proposes, which is the 5 given as
    // destination of the previous command.
    answer(script::dialog("Choice1").ok());
    command(837);
    EXPECT_EQ(last_dialog_field(701), "5");
}

TEST_F(CommandShape, AFiveDigitEntryKeepsFourCharacters) {
    start();
    answer(script::dialog("Choice1").type(701, "12345").ok());
    command(837);
    // The fifth character is dropped without changing the rest, and the number is then read from
    // the shortened text, giving 1234.
    EXPECT_STREQ(first_text, "1234");
    EXPECT_EQ(cmd_src, 1234);
}

// ---- Main window

TEST_F(CommandShape, RightClickInTheMainWindowResetsTheRegion) {
    start();
    roi = {5, 6, 7, 8};
    script::mouse(main_window, WM_RBUTTONDOWN, 40, 40);
    EXPECT_EQ(roi.r0, 0);
    EXPECT_EQ(roi.c0, 0);
    EXPECT_EQ(roi.r1, 256);
    EXPECT_EQ(roi.c1, 256);
}

TEST_F(CommandShape, DisplayCoordTogglesTheReadoutWindow) {
    start();
    command(212);
    EXPECT_EQ(coords_on, 1);
    HWND readout = script::find_window("COORDINATES");
    ASSERT_NE(readout, nullptr);
    EXPECT_EQ(readout, readout_window);
    EXPECT_EQ(script::window_class(readout), "write");
    EXPECT_EQ(GetMenuState(main_menu, 212, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    // A status bar across the bottom of the main window's client area; over
    // the main window it shows nothing.
    RECT client, bar;
    // The client rectangle is relative to its own corner while the window rectangle is in screen
    // coordinates, so the origin is converted to the screen before the two are compared.
    GetClientRect(main_window, &client);
    GetWindowRect(readout, &bar);
    POINT origin{0, 0};
    ClientToScreen(main_window, &origin);
    EXPECT_EQ(bar.left, origin.x);
    EXPECT_EQ(bar.right, origin.x + client.right);
    EXPECT_EQ(bar.bottom, origin.y + client.bottom);
    script::move(main_window, 10, 10);
    EXPECT_TRUE(script::texts(readout).empty());

    command(212);
    EXPECT_EQ(coords_on, 0);
    EXPECT_EQ(readout_window, nullptr);
    EXPECT_EQ(script::find_window("COORDINATES"), nullptr);
    EXPECT_EQ(GetMenuState(main_menu, 212, MF_BYCOMMAND) & MF_CHECKED, 0);
}

TEST_F(CommandShape, WritePixelArmsTheNextClick) {
    start();
    command(213);
    command(213);
    // Choosing the command twice leaves one click armed: it neither switches off again nor counts
    // up.
    EXPECT_EQ(write_armed, 1);
}

TEST_F(CommandShape, AboutShowsItsDialog) {
    start();
    answer(script::dialog("AboutBox").ok());
    command(701);
    ASSERT_EQ(script::dialogs().size(), 1u);
    EXPECT_EQ(script::dialogs()[0].template_name, "AboutBox");
    EXPECT_TRUE(script::errors().empty());
}

// ---- The table as a whole

void collect_ids(const std::vector<MenuNode>& nodes, std::vector<uint16_t>& ids) {
    for (const MenuNode& n : nodes) {
        if (n.id != 0) ids.push_back(n.id);
        collect_ids(n.items, ids);
    }
}

std::vector<uint16_t> menu_ids() {
    // A missing menu gives an empty list, which the caller has to rule out first; a loop over no
    // ids would pass without checking anything.
    const MenuResource* menu = find_menu_resource(veltra_resources(), "MenuMenu");
    std::vector<uint16_t> ids;
    if (menu != nullptr) collect_ids(menu->top, ids);
    return ids;
}

TEST(CommandTable, EveryMenuCommandHasOneRowAndEveryRowAMenuItem) {
    const std::vector<uint16_t> ids = menu_ids();
    ASSERT_FALSE(ids.empty());
    std::set<uint16_t> in_menu(ids.begin(), ids.end());
    for (uint16_t id : ids) EXPECT_NE(find_command_row(id), nullptr) << id;
    std::set<uint16_t> rows;
    for (const auto* table : {&command_table(), &color_command_table()}) {
        for (const CommandRow& row : *table) {
            // One set serves both tables, so an id used once in each is caught as well as one
            // repeated within a table.
            EXPECT_TRUE(rows.insert(row.id).second) << "two rows for " << row.id;
            EXPECT_TRUE(in_menu.count(row.id)) << "no menu item for " << row.id;
            if (row.dialog != nullptr) {
                EXPECT_NE(find_dialog_resource(veltra_resources(), row.dialog), nullptr) << row.dialog;
                EXPECT_NE(row.proc, nullptr) << row.id;
            }
        }
    }
}

TEST(CommandTable, RowsAreInIdOrderWithinEachMenu) {
    // Sorts ids into groups whose numbers serve only to be compared with each other. Ids 341 and
    // 342 belong with those below 300, so the step from 342 to another id in the three hundreds is
    // not compared. 701 is left out on either side of a pair.
    auto menu_of = [](uint16_t id) { return id < 300 || id == 341 || id == 342 ? 0 : id >= 900 ? 3 : 1; };
    const std::vector<CommandRow>& t = command_table();
    for (size_t i = 1; i < t.size(); ++i) {
        if (menu_of(t[i].id) == menu_of(t[i - 1].id) && t[i].id != 701 && t[i - 1].id != 701) {
            EXPECT_LT(t[i - 1].id, t[i].id) << "after " << t[i - 1].id;
        }
    }
    const std::vector<CommandRow>& c = color_command_table();
    for (size_t i = 1; i < c.size(); ++i) EXPECT_LT(c[i - 1].id, c[i].id);
}

// Cancel in the first dialog of a command leaves the store, the region and
// the operands as they were, and shows nothing else.
TEST_F(CommandShape, CancelInTheFirstDialogOfEveryRowChangesNothing) {
    start();
    for (int n = 0; n < bw_count; ++n) bw_table[n][1][1] = static_cast<uint8_t>(n + 7);
    for (const auto* table : {&command_table(), &color_command_table()}) {
        for (const CommandRow& row : *table) {
            if (row.dialog == nullptr) continue;
            script::clear_record();
            // Four different values, none of them a number a fresh start would suggest, so a
            // command that writes one operand into another is noticed too.
            cmd_src = 11;
            cmd_dst = 12;
            cmd_color_src = 13;
            cmd_param = 14;
            answer(script::dialog(row.dialog).cancel());
            ASSERT_TRUE(script::choose_menu(main_window, row.id)) << row.id;
            // Exactly one dialog, and below no pending answer: the row opened the template it
            // names, and Cancel led to no second one.
            ASSERT_EQ(script::dialogs().size(), 1u) << row.id;
            EXPECT_EQ(script::dialogs()[0].result, 0) << row.id;
            EXPECT_TRUE(script::messages().empty()) << row.id;
            EXPECT_EQ(script::pending_dialogs(), 0u) << row.id;
            EXPECT_EQ(cmd_src, 11) << row.id;
            EXPECT_EQ(cmd_dst, 12) << row.id;
            EXPECT_EQ(cmd_color_src, 13) << row.id;
            EXPECT_EQ(cmd_param, 14) << row.id;
            EXPECT_EQ(bw_count, 6) << row.id;
            EXPECT_EQ(float_count, 0) << row.id;
            EXPECT_EQ(roi.r1, 256) << row.id;
            for (int n = 0; n < bw_count; ++n) ASSERT_EQ(bw_table[n][1][1], n + 7) << row.id;
        }
    }
    EXPECT_TRUE(script::errors().empty());
    EXPECT_NE(main_window, nullptr);
}

}  // namespace

namespace {

// ---- Region Grow: seed picking between its two dialogs

TEST_F(CommandShape, RegionGrowCancelledKeepsTheClearedDestinationWithItsSeeds) {
    start();
    // Fills the destination with 7 so that cleared pixels (0), seeds (1, 2) and untouched pixels
    // (7) can be told apart.
    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c) bw_table[1][r][c] = 7;
    // Buffer 0 has to be on the screen first, because the seeds are picked by clicking in its
    // window.
    answer(script::dialog("Choice1").type(701, "0").ok());
    command(332);
    ASSERT_NE(script::find_window("BW Buffer # 0"), nullptr);
    // The end row and column are not part of the region: pixel [19][19] is cleared and [20][20]
    // keeps its 7.
    roi = {0, 0, 20, 20};
    answer(script::dialog("REGIONGROW1").type(701, "0").type(703, "1").type(705, "100").ok());
    answer(script::dialog("REGIONGROW2")
               .click("BW Buffer # 0", 5, 6)
               .click("BW Buffer # 0", 30, 30)  // outside the region: no seed
               .click("BW Buffer # 0", 10, 2)
               .cancel());
    command(392);
    EXPECT_TRUE(script::errors().empty());
    // Clicks are given as x, y and buffers are indexed by row, column, so the click at 5, 6 marks
    // [6][5]. Seeds are numbered as they are accepted; the click at 30, 30 uses up no number, and
    // the next one becomes 2.
    EXPECT_EQ(bw_table[1][6][5], 1);
    EXPECT_EQ(bw_table[1][2][10], 2);
    EXPECT_EQ(bw_table[1][0][0], 0);
    EXPECT_EQ(bw_table[1][19][19], 0);
    EXPECT_EQ(bw_table[1][20][20], 7);
    EXPECT_EQ(bw_table[1][30][30], 7);
    EXPECT_EQ(pick_count, 2);
    EXPECT_EQ(pick_mode, PickMode::None);
}

TEST_F(CommandShape, RegionGrowThresholdOutsideTheGreyLevelsEndsSilently) {
    start();
    bw_table[1][0][0] = 7;
    answer(script::dialog("REGIONGROW1").type(701, "0").type(703, "1").type(705, "256").ok());
    command(392);
    // Grey levels end at 255, so 256 is refused before the destination is cleared and before the
    // second dialog opens.
    EXPECT_EQ(bw_table[1][0][0], 7);
    EXPECT_EQ(script::dialogs().size(), 1u);
    EXPECT_EQ(pick_mode, PickMode::None);
}

}  // namespace

namespace {

// ---- Checks with a message after the arguments

TEST_F(CommandShape, MatrixToImageNeedsTheGreyLevelSize) {
    start();
    // One float buffer of 16 by 16, against grey-level buffers of 256 by 256, sets up the
    // mismatch.
    answer(script::dialog("BUFFERS").type(104, "1").type(105, "16").type(106, "16").ok());
    command(211);
    bw_table[1][0][0] = 9;
    answer(script::dialog("MAT2IM").type(701, "0").type(703, "1").ok());
    command(839);
    EXPECT_EQ(message_texts(),
              std::vector<std::string>{"Float buffer dimensions must be\nequal to BW buffer dimensions"});
    EXPECT_EQ(script::messages()[0].type, MB_OK);
    EXPECT_EQ(bw_table[1][0][0], 9);
    // A float number beyond the float count is told, before the size check.
    answer(script::dialog("MAT2IM").type(701, "1").type(703, "1").ok());
    command(839);
    ASSERT_EQ(script::messages().size(), 2u);
    // The sizes still differ, yet only the number is reported: with one float buffer the single
    // valid number is 0, and the arguments are checked first.
    EXPECT_EQ(script::messages()[1].text, "Source Matrix: 1\nThere is only float buffer 0.");
}

TEST_F(CommandShape, PyramidNeedsABinarySquareImage) {
    // 128 rows by 256 columns: the image is not square in either run.
    write_par("buffers=15", "size=128,256");
    start();
    // A single pixel above 1 is enough to make the image non-binary. That check comes before the
    // one for a square image, so the first run reports only this; with the pixel at 1 the second
    // run gets as far as the shape.
    bw_table[0][3][3] = 2;
    answer(script::dialog("CHOICE2").type(701, "0").type(703, "1").ok());
    command(827);
    bw_table[0][3][3] = 1;
    answer(script::dialog("CHOICE2").type(701, "0").type(703, "1").ok());
    command(827);
    EXPECT_EQ(message_texts(), (std::vector<std::string>{"Image is not Binary", "The image must be square"}));
    for (const auto& m : script::messages()) EXPECT_EQ(m.type, MB_OK | MB_ICONINFORMATION);
}

}  // namespace
