// The Non-linear filtering commands and "&Overlay and display" end to end:
// each command chosen from the menu with its dialog answered as a user
// would, its result compared with the routine called directly on copies of
// the same buffers; the refusals with their messages; the overlay window's
// surface, read-out, pixel writing and life with its two buffers.
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "display/buffer_window.h"
#include "display/results.h"
#include "ops/contract.h"
#include "ops/filters/morphology.h"
#include "ops/filters/nonlinear.h"
#include "ops/point/arith.h"
#include "ops/test_matrix.h"
#include "shell/program_fixture.h"

namespace {

using Image = TestMatrix<uint8_t>;
using Fields = std::vector<std::pair<int, std::string>>;
using Routine = std::function<void(uint8_t** src, uint8_t** dst)>;

// A region away from every border with sides that are powers of two, so a
// command that ignored it would show and the homomorphic filter runs.
constexpr Roi kRegion{16, 8, 144, 136};
// The direct calls take their bounds from this constant, while the commands read roi. SetUp gives
// both the same region, and without that the results could not be compared.
const Roi& r = kRegion;

// Fills the whole image, not just the region, so a write outside the region shows up in a
// comparison. The same seed gives the same pixels on every run. The default gives values 0 to 255;
// 2 levels give only 0s and 1s, as the binary commands need.
void fill_random(int16_t buffer, uint32_t seed, int levels = 256) {
    std::mt19937 gen(seed);
    for (int row = 0; row < image_rows; ++row)
        for (int c = 0; c < image_cols; ++c) bw_table[buffer][row][c] = static_cast<uint8_t>(gen() % levels);
}

class NonlinearCommands : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        display_reset();
        start();
        // The tests use buffers 0 to 5 by number, so with fewer than six they would index past the
        // ones that exist.
        ASSERT_GE(bw_count, 6);
        // Set after start(), so this is the region in force when a test begins.
        roi = kRegion;
    }
    void TearDown() override {
        ProgramTest::TearDown();
        display_reset();
    }
    // Chooses a command and answers its dialog with OK. The answer has to be queued before
    // command(id), because the dialog comes up while the command runs. Fields that are not listed
    // keep what the dialog shows.
    void run(UINT id, const char* dialog, const Fields& fields) {
        script::DialogAnswer a = script::dialog(dialog);
        for (const auto& [field, text] : fields) a.type(field, text);
        answer(a.ok());
        command(id);
    }
};

// Pairs what a user types with the direct call that must give the same pixels. The numbers are
// written twice, as text in fields and as constants in routine, and must be changed together. The
// routine gets only source and destination; a third buffer it takes from bw_table itself.
struct Case {
    UINT id;
    const char* dialog;
    Fields fields;  // besides source (701) and destination (703)
    Routine routine;
    bool binary = false;  // the source must hold 0s and 1s
};

std::vector<Case> cases() {
    // Static, so the function for 382 can use it without a capture and it still exists after
    // cases() has returned.
    static float vector[512];
    return {
        {367,
         "ADAPTWEI",
         {{806, "5"}, {807, "3"}, {705, "7"}, {711, "0.5"}},
         [](uint8_t** s, uint8_t** d) {
             // Field 806 is the number of columns and 807 the number of rows, while the routine
             // takes rows first: "5" and "3" become 3, 5. Windows with unequal sides, here and
             // below, would expose a swap that square ones hide.
             image_adaptive_weighted_median(s, d, 7, 0.5f, 3, 5, r.r0, r.c0, r.r1, r.c1);
         }},
        {378,
         "WMEDIAN",
         {{806, "3"}, {807, "5"}, {705, "3"}},
         [](uint8_t** s, uint8_t** d) { image_weighted_median(s, d, 3, 5, 3, r.r0, r.c0, r.r1, r.c1); }},
        {379,
         "Choice2WD",
         {{806, "5"}, {807, "5"}},
         [](uint8_t** s, uint8_t** d) { image_max_median(s, d, 5, 5, r.r0, r.c0, r.r1, r.c1); }},
        {380,
         "Choice2WD",
         {{806, "3"}, {807, "3"}},
         [](uint8_t** s, uint8_t** d) { image_hybrid_median(s, d, 3, 3, r.r0, r.c0, r.r1, r.c1); }},
        {381,
         "Choice2WD",
         {{806, "7"}, {807, "7"}},
         [](uint8_t** s, uint8_t** d) { image_multistage_median(s, d, 7, 7, r.r0, r.c0, r.r1, r.c1); }},
        {384,
         "Choice2WD",
         {{806, "6"}, {807, "3"}},
         [](uint8_t** s, uint8_t** d) { image_separable_median(s, d, 3, 6, r.r0, r.c0, r.r1, r.c1); }},
        {368,
         "ATRIMMED",
         {{806, "5"}, {807, "5"}, {705, "3"}},
         [](uint8_t** s, uint8_t** d) { image_alpha_trimmed_mean(s, d, 3, 5, 5, r.r0, r.c0, r.r1, r.c1); }},
        {366,
         "ADAPTL",
         {{705, "3"}, {809, "0.25"}},
         [](uint8_t** s, uint8_t** d) { image_adaptive_l_filter(s, d, 0.25f, 3, r.r0, r.c0, r.r1, r.c1); }},
        // The reference is buffer 2 (filled by the test), the coefficients go to vector 0.
        {382,
         "OPTIMALL",
         {{705, "2"}, {806, "3"}, {807, "3"}},
         [](uint8_t** s, uint8_t** d) {
             // The coefficients of the direct call go to a local array, so the program's
             // vectors[0] is written by the command alone.
             image_optimal_l_filter(s, bw_table[2], d, vector, 3, 3, r.r0, r.c0, r.r1, r.c1);
         }},
        {345,
         "Choice2WD",
         {{806, "4"}, {807, "3"}},
         [](uint8_t** s, uint8_t** d) { image_erode(s, d, 3, 4, r.r0, r.c0, r.r1, r.c1); }},
        {346,
         "Choice2WD",
         {{806, "3"}, {807, "6"}},
         [](uint8_t** s, uint8_t** d) { image_dilate(s, d, 6, 3, r.r0, r.c0, r.r1, r.c1); }},
        {369,
         "OPENCLOSE",
         {{806, "5"}, {807, "5"}},
         [](uint8_t** s, uint8_t** d) { image_open(s, d, 5, 5, r.r0, r.c0, r.r1, r.c1); }},
        {370,
         "OPENCLOSE",
         {{806, "3"}, {807, "4"}},
         [](uint8_t** s, uint8_t** d) { image_close(s, d, 4, 3, r.r0, r.c0, r.r1, r.c1); }},
        {371,
         "BERODEDILATE",
         {{806, "5"}, {807, "3"}},
         [](uint8_t** s, uint8_t** d) { image_binary_erode(s, d, 3, 5, r.r0, r.c0, r.r1, r.c1); },
         true},
        {372,
         "BERODEDILATE",
         {{806, "3"}, {807, "3"}},
         [](uint8_t** s, uint8_t** d) { image_binary_dilate(s, d, 3, 3, r.r0, r.c0, r.r1, r.c1); },
         true},
        // The temporary is buffer 3.
        {373,
         "IMOPENCLOSE",
         {{705, "3"}, {806, "3"}, {807, "3"}},
         [](uint8_t** s, uint8_t** d) { image_binary_open(s, bw_table[3], d, 3, 3, r.r0, r.c0, r.r1, r.c1); },
         true},
        {374,
         "IMOPENCLOSE",
         {{705, "3"}, {806, "5"}, {807, "4"}},
         [](uint8_t** s, uint8_t** d) {
             // bw_table[3] is looked up when the routine runs, at which time the test has put a
             // copy in its place.
             image_binary_close(s, bw_table[3], d, 4, 5, r.r0, r.c0, r.r1, r.c1);
         },
         true},
        {399,
         "Choice2",
         {},
         [](uint8_t** s, uint8_t** d) { image_skeleton(s, d, nullptr, r.r0, r.c0, r.r1, r.c1); },
         true},
        {813,
         "Choice2WD",
         {{806, "7"}, {807, "7"}},
         [](uint8_t** s, uint8_t** d) { image_top_hat(s, d, 7, 7, r.r0, r.c0, r.r1, r.c1); }},
        {375,
         "Choice2WD",
         {{806, "3"}, {807, "3"}},
         [](uint8_t** s, uint8_t** d) { image_harmonic_mean(s, d, 3, 3, r.r0, r.c0, r.r1, r.c1); }},
        {376,
         "HOMOMORPH",
         {{910, "0.5"}, {911, "2"}, {912, "16"}, {913, "1.5"}},
         [](uint8_t** s, uint8_t** d) {
             // The four constants follow fields 910 to 913 in order. The command accepts the
             // region because both its sides are 128.
             image_homomorphic_filter(s, d, 0.5f, 2.0f, 16.0f, 1.5f, r.r0, r.c0, r.r1, r.c1);
         }},
        {377,
         "LOCALAD",
         {{705, "92.5"}, {806, "5"}, {807, "5"}},
         [](uint8_t** s, uint8_t** d) { image_local_adaptive(s, d, 92.5f, 5, 5, r.r0, r.c0, r.r1, r.c1); }},
        {383,
         "SAM",
         {{806, "3"},
          {807, "3"},
          {705, "30"},
          {910, "0.75"},
          {911, "20"},
          {912, "5"},
          {913, "2"},
          {914, "10"},
          {915, "240"}},
         [](uint8_t** s, uint8_t** d) {
             // The first value comes from field 705 and the rest from 910 to 915 in order, the
             // last two as integers.
             image_sam_filter(s, d, {30.0f, 0.75f, 20.0f, 5.0f, 2.0f, 10, 240}, 3, 3, r.r0, r.c0, r.r1, r.c1);
         }},
    };
}

// Runs the routine on copies first and the command on the real buffers afterwards, then compares
// whole images. Since copies and buffers start out alike, the comparison also proves that the
// command left the pixels outside the region as the routine does.
TEST_F(NonlinearCommands, EachCommandGivesItsRoutinesResult) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.id);
        // Seeds built from the command number give each case its own pixels, the same on every
        // run. Only the source is limited to 0s and 1s for a binary case.
        fill_random(0, c.id, c.binary ? 2 : 256);
        // The destination starts with noise as well, so pixels that a command fails to write, or
        // writes beyond the region, differ from the expected image.
        fill_random(1, c.id + 1000);
        fill_random(2, c.id + 2000);
        fill_random(3, c.id + 3000);
        const Image src = copy_of(0);
        Image expected = copy_of(1), temporary = copy_of(3);
        // A second copy for the routine to read, so that src stays as the untouched record the
        // real source is checked against afterwards.
        Image in = src;
        // The routine on copies: buffer 3 stands for itself (the temporary).
        uint8_t** real_third = bw_table[3];
        // The routines for 373 and 374 write to bw_table[3] directly. Pointing that entry at the
        // copy keeps the real buffer 3 unchanged for the command and collects the expected
        // temporary.
        bw_table[3] = temporary.rows_ptr();
        c.routine(in.rows_ptr(), expected.rows_ptr());
        // Must come before the command runs; otherwise the command would write its first step into
        // the copy, and the comparison of buffer 3 would prove nothing.
        bw_table[3] = real_third;

        Fields fields = {{701, "0"}, {703, "1"}};
        fields.insert(fields.end(), c.fields.begin(), c.fields.end());
        run(c.id, c.dialog, fields);
        EXPECT_EQ(copy_of(1), expected);
        EXPECT_EQ(copy_of(0), src);
        // Only the binary opening and closing write a temporary, so buffer 3 is compared for these
        // two.
        if (c.id == 373 || c.id == 374) {
            EXPECT_EQ(copy_of(3), temporary);
        }
    }
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(script::messages().empty()) << script::messages().front().text;
}

TEST_F(NonlinearCommands, RefusalsSayWhyAndWriteNothing) {
    struct Refusal {
        UINT id;
        const char* dialog;
        Fields fields;
        const char* message;
    };
    // The message texts are spelled out instead of taken from the constants, so a changed wording
    // fails the test.
    const std::vector<Refusal> refusals = {
        {371, "BERODEDILATE", {{806, "3"}, {807, "3"}}, "Image is not Binary"},
        {374, "IMOPENCLOSE", {{705, "3"}, {806, "3"}, {807, "3"}}, "Image is not Binary"},
        {399, "Choice2", {}, "Image is not Binary"},
        // Buffer 4 is flat: its sorted windows are all alike.
        {382,
         "OPTIMALL",
         {{705, "2"}, {806, "3"}, {807, "3"}},
         "The optimal L-filter cannot be designed for these images"},
    };
    // With 256 levels the source holds values above 1, which is what the three binary commands
    // must refuse.
    fill_random(0, 7);
    for (int16_t n : {1, 3}) fill_random(n, 70 + n);
    // With every pixel at 90, each window sorts to nine equal values, and the least-squares system
    // for the coefficients is singular.
    for (int row = 0; row < image_rows; ++row)
        for (int c = 0; c < image_cols; ++c) bw_table[4][row][c] = 90;
    const Image dst = copy_of(1), temporary = copy_of(3);
    for (const Refusal& f : refusals) {
        SCOPED_TRACE(f.id);
        // Empties the record for each case, so that exactly one message is expected and not those
        // of earlier cases too.
        script::clear_record();
        // Only the L-filter takes the flat buffer 4 as its source; the others take the noise in
        // buffer 0.
        Fields fields = {{701, f.id == 382 ? "4" : "0"}, {703, "1"}};
        fields.insert(fields.end(), f.fields.begin(), f.fields.end());
        run(f.id, f.dialog, fields);
        EXPECT_EQ(message_texts(), std::vector<std::string>{f.message});
        EXPECT_EQ(copy_of(1), dst);
        // An unchanged temporary shows that 374 was refused before its first step, not between the
        // two.
        EXPECT_EQ(copy_of(3), temporary);
    }
    // A region whose sides are not powers of two: the transform's message.
    script::clear_record();
    // The sides are 20 and 32. Only the first is not a power of two, so this also shows that one
    // bad side is enough.
    roi = {10, 10, 30, 42};
    run(376, "HOMOMORPH", {{701, "0"}, {703, "1"}});
    EXPECT_EQ(message_texts(), std::vector<std::string>{"One of the dimensions is not a power of 2"});
    EXPECT_EQ(copy_of(1), dst);
}

TEST_F(NonlinearCommands, OptimalLFilterLeavesItsCoefficientsInVectorZero) {
    fill_random(0, 11);
    // The reference is the 3 x 3 median of the source: the filter is that median.
    run(316, "Choice2WD", {{701, "0"}, {703, "2"}, {806, "3"}, {807, "3"}});
    run(382, "OPTIMALL", {{701, "0"}, {703, "1"}, {705, "2"}, {806, "3"}, {807, "3"}});
    // A 3 x 3 window has nine sorted values, numbered 0 to 8, with the median at 4. The design
    // should therefore give weight 1 to that one and 0 to the rest, within the rounding of the
    // solution.
    for (int m = 0; m < 9; ++m) EXPECT_NEAR(vectors[0][m], m == 4 ? 1.0 : 0.0, 1e-6) << m;
    EXPECT_EQ(copy_of(1), copy_of(2));
}

// ---- "&Overlay and display"

uint32_t rgb(int red, int green, int blue) {
    // Red goes in the high byte, so rgb(255, 0, 0) is 0xFF0000. This is the reverse of the Win32
    // RGB macro, which puts red in the low byte.
    return static_cast<uint32_t>(red << 16 | green << 8 | blue);
}

class OverlayDisplay : public NonlinearCommands {
  protected:
    // Gives the new window, or null when the number of open windows did not grow. The count has to
    // be read before the command; next_slot is read after it, when it names the slot just taken.
    HWND overlay(int source, int over) {
        const int before = open_windows;
        run(353, "OVERDISP", {{701, std::to_string(source)}, {703, std::to_string(over)}});
        return open_windows > before ? slot_window[next_slot] : nullptr;
    }
    // The surface as the composition of the source and the overlay says.
    static void expect_composed(HWND w, int16_t source, int16_t over) {
        // Judged over the whole image and not over roi, and afresh at each call, so a source that
        // has become binary is expected in black and white.
        const bool binary = image_check_binary(bw_table[source], 0, 0, image_rows, image_cols) == 0;
        std::vector<uint8_t> line(3 * static_cast<size_t>(image_cols));
        // Every seventh row is enough to catch a wrong composition and keeps the test short.
        for (int row = 0; row < image_rows; row += 7) {
            overlay_row_24(bw_table[source][row], bw_table[over][row], image_cols, binary, line.data());
            for (int c = 0; c < image_cols; ++c) {
                const uint8_t* p = &line[3 * static_cast<size_t>(c)];
                // The row holds blue, green and red in that order, so p[2] is the red byte. A
                // failed ASSERT leaves only this function; the calling test goes on.
                ASSERT_EQ(script::surface_pixel(w, c, row), rgb(p[2], p[1], p[0])) << row << "," << c;
            }
        }
    }
};

TEST_F(OverlayDisplay, RowsShowTheSourceInGreyAndTheOverlayInRed) {
    const uint8_t src[] = {0, 1, 200, 255, 7};
    const uint8_t over[] = {0, 0, 3, 0, 1};
    uint8_t out[15];
    overlay_row_24(src, over, 5, false, out);
    // Where the overlay is not 0 the pixel is pure red, whatever the source holds: source 200
    // under overlay 3 gives 0, 0, 255. Elsewhere the source value is repeated three times.
    const std::vector<uint8_t> grey = {0, 0, 0, 1, 1, 1, 0, 0, 255, 255, 255, 255, 0, 0, 255};
    EXPECT_EQ(std::vector<uint8_t>(out, out + 15), grey);
    const uint8_t bin[] = {0, 1, 1, 0, 1};
    overlay_row_24(bin, over, 5, true, out);
    // In the binary case a source 1 becomes 255, so it shows as white instead of a nearly black
    // grey; the red pixels stay the same.
    const std::vector<uint8_t> black_white = {0, 0, 0, 255, 255, 255, 0, 0, 255, 0, 0, 0, 0, 0, 255};
    EXPECT_EQ(std::vector<uint8_t>(out, out + 15), black_white);
}

TEST_F(OverlayDisplay, WindowComposesBothBuffersAndFollowsTheirChanges) {
    fill_random(0, 21);
    fill_random(1, 22, 2);
    HWND w = overlay(0, 1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(script::window_title(w), "BW Buffer # 0 + # 1");
    expect_composed(w, 0, 1);

    // A command that changes either buffer repaints the window.
    roi_reset();
    // Buffer 0 is the destination here, so the window must follow a change to its source.
    run(301, "ChoiceImPar", {{701, "1"}, {703, "0"}});
    expect_composed(w, 0, 1);
    run(334, "Threshold", {{701, "0"}, {703, "0"}, {705, "128"}});
    expect_composed(w, 0, 1);  // a binary source shows black and white

    // The read-out gives both buffers' pixels; a written pixel goes to the source.
    bw_table[0][9][7] = 1;
    // Known values are stored directly at row 9, column 7. The mouse message below gives x before
    // y, hence 7, 9.
    bw_table[1][9][7] = 5;
    ASSERT_TRUE(script::choose_menu(main_window, 212));
    script::mouse(w, WM_MOUSEMOVE, 7, 9);
    EXPECT_EQ(script::texts(readout_window).back().text, " X=0007  Y=0009  B1=001  B2=005  B3=000");
    ASSERT_TRUE(script::choose_menu(main_window, 213));
    // The preceding menu command arms the writing of a pixel, and the click at x 20, y 30 then
    // stores 255 at row 30, column 20 of the source, leaving the overlay buffer alone.
    script::mouse(w, WM_LBUTTONDOWN, 20, 30, MK_LBUTTON);
    EXPECT_EQ(bw_table[0][30][20], 255);
    EXPECT_EQ(bw_table[1][30][20], 0);
}

TEST_F(OverlayDisplay, FreeingEitherBufferClosesTheWindow) {
    fill_random(0, 31);
    // The buffer about to go is the source in the first pair and the overlay in the second, so
    // both links to the window are tried.
    for (const auto& [source, over] : std::vector<std::pair<int, int>>{{4, 1}, {1, 5}}) {
        SCOPED_TRACE(source);
        HWND w = overlay(source, over);
        ASSERT_NE(w, nullptr);
        const int open = open_windows;
        // Fewer buffers: buffers 4 and 5 go, and with them the window.
        answer(script::dialog("BUFFERS").type(101, "4").ok());
        command(211);
        EXPECT_EQ(open_windows, open - 1);
        EXPECT_FALSE(IsWindow(w));
        // Brings the count back to six, because the second pair needs buffer 5.
        answer(script::dialog("BUFFERS").type(101, "6").ok());
        command(211);
    }
}

TEST_F(OverlayDisplay, KeepsTheWindowLimits) {
    std::vector<HWND> windows;
    // The sources run through 0, 1, 2 and again from 0, so several windows share a buffer and some
    // show buffer 1 over itself.
    for (int k = 0; k < kMaxOpenWindows; ++k) windows.push_back(overlay(k % 3, 1));
    for (HWND w : windows) ASSERT_NE(w, nullptr);
    // At the limit the command opens nothing, and overlay() reports this as null.
    EXPECT_EQ(overlay(0, 1), nullptr);
    // Closing one lets the next open, with a fresh slot.
    SendMessage(windows.back(), WM_CLOSE, 0, 0);
    // Read after the close and before the next opening: the new window must take the following
    // slot number, not the one that was given up.
    const int16_t used = next_slot;
    HWND w = overlay(2, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(next_slot, used + 1);
}

}  // namespace
