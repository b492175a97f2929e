// Buffers of any size up to 32767 x 32767: every kind allocates through
// "veltra.par" and through "Bu&ffers"; the command families run on them with
// the region at the far corner and give what they give on the same pixels cut
// into a small image; sizes the memory cannot hold are refused with nothing
// lost.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "shell/macro.h"
#include "shell/program_fixture.h"

namespace {

struct SizeCase {
    const char* name;
    int16_t rows, cols;              // grey-level (and colour) buffers
    int16_t float_rows, float_cols;  // float buffers
    int16_t int_rows, int_cols;      // integer buffers
};

const SizeCase kSizes[] = {
    {"OneByOne", 1, 1, 1, 1, 1, 1},
    // Past the old nine blocks of 64512 bytes, which held 756 rows of 762.
    {"JustPastTheOldLimit", 761, 762, 761, 762, 761, 762},
    {"Large", 3000, 4000, 2048, 2048, 1024, 2048},
};

std::string num(int v) {
    return std::to_string(v);
}

// A pixel that differs from its neighbours, so that a filter has work to do.
uint8_t pattern(int r, int c) {
    return static_cast<uint8_t>((r * 37 + c * 101 + (r * c) % 251) & 0xFF);
}

class LargeBuffers : public ProgramTest, public ::testing::WithParamInterface<SizeCase> {
  protected:
    // Without windows of their own for the commands' destinations: these
    // tests look at buffers only.
    void par(int rows, int cols) {
        write_file("veltra.par", {"heading", "buffers=15", "size=" + num(rows) + "," + num(cols), "heading",
                                  "window=15,15", "heading", "vector=512", "autodisplay=0"});
    }
    void run(const std::string& macro) {
        const MacroResult r = macro_run_text(main_window, "test", macro, MacroOutput::Quiet);
        ASSERT_EQ(r.reason, "") << "line " << r.line;
    }
    std::string float_and_int_buffers(const SizeCase& c) {
        return "menu 211\ndialog BUFFERS 104=2 105=" + num(c.float_cols) + " 106=" + num(c.float_rows) +
               " 107=2 108=" + num(c.int_cols) + " 109=" + num(c.int_rows) + " ok\n";
    }
    // Every buffer of every kind is there at its size, zero at its far corner.
    void expect_buffers(const SizeCase& c) {
        EXPECT_EQ(image_rows, c.rows);
        EXPECT_EQ(image_cols, c.cols);
        ASSERT_EQ(bw_count, 6);
        ASSERT_EQ(color_count, 2);
        ASSERT_EQ(float_count, 2);
        ASSERT_EQ(int_count, 2);
        EXPECT_EQ(float_rows, c.float_rows);
        EXPECT_EQ(float_cols, c.float_cols);
        EXPECT_EQ(int_rows, c.int_rows);
        EXPECT_EQ(int_cols, c.int_cols);
        for (int n = 0; n < 6; ++n) EXPECT_EQ(bw_table[n][c.rows - 1][c.cols - 1], 0);
        for (int n = 0; n < 2; ++n) {
            EXPECT_EQ(float_table[n][c.float_rows - 1][c.float_cols - 1], 0.0f);
            EXPECT_EQ(int_table[n][c.int_rows - 1][c.int_cols - 1], 0);
        }
        EXPECT_EQ(roi.r1, c.rows);
        EXPECT_EQ(roi.c1, c.cols);
        char status[256];
        status_text(status, sizeof status);
        const std::string grey = num(c.cols) + "X" + num(c.rows);
        EXPECT_EQ(std::string(status).substr(0, 15 + grey.size()), " 6 BW Images: " + grey + "\n");
    }
};

TEST_P(LargeBuffers, AllocateThroughTheParameterFile) {
    const SizeCase& c = GetParam();
    par(c.rows, c.cols);
    start();
    run(float_and_int_buffers(c));
    expect_buffers(c);
    EXPECT_TRUE(script::messages().empty());
}

TEST_P(LargeBuffers, AllocateThroughTheBuffersCommand) {
    const SizeCase& c = GetParam();
    start();
    run("menu 211\ndialog BUFFERS 101=6 102=" + num(c.cols) + " 103=" + num(c.rows) + " ok\nmessage ok\n" +
        float_and_int_buffers(c));
    expect_buffers(c);
}

// The families on the region at the far corner, against the same commands
// on a small image holding the pixels around that corner: a point
// operation, a filter, a colour conversion, a dump of the region, and TIFF
// and raw round trips of the whole buffer.
struct Outcome {
    std::vector<std::vector<uint8_t>> regions;  // buffers 0..5 over the region
    std::string dump;
};

Outcome run_families(int rows, int cols, int region_rows, int region_cols, int row_offset, int col_offset) {
    for (int n = 0; n < 6; ++n)
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                bw_table[n][r][c] = static_cast<uint8_t>(pattern(r + row_offset, c + col_offset) + 40 * n);
    const int r0 = rows - region_rows, c0 = cols - region_cols;
    const std::string macro = "roi " + num(r0) + " " + num(c0) + " " + num(rows) + " " + num(cols) + "\n" +
                              "menu 313\ndialog Choice2 701=0 703=1 ok\n"
                              "menu 316\ndialog Choice2WD 701=0 703=2 806=3 807=3 ok\n"
                              "menu 528\ndialog Choice2 701=0 703=1 ok\n"
                              "menu 341\ndialog Dumpbuff 701=3 601=corner.txt ok\nmessage ok\n"
                              "roi all\n"
                              "menu 224\ndialog SAVETIFF 701=4 810=1 811=8 812=64 601=whole.tif ok\n"
                              "menu 207\ndialog Open 601=whole.tif ok\ndialog Choice1 701=0 ok\n"
                              "menu 203\ndialog TOBIN 701=5 745=" +
                              num(cols) + " 747=" + num(rows) +
                              " 601=whole.raw ok\n"
                              "menu 200\ndialog Open 601=whole.raw ok\ndialog FromBin 701=1 745=" +
                              num(cols) + " 747=" + num(rows) + " ok\n";
    const MacroResult r = macro_run_text(main_window, "families", macro, MacroOutput::Quiet);
    EXPECT_EQ(r.reason, "") << "line " << r.line;
    // The round trips give back the whole buffer.
    long differ = 0;
    for (int row = 0; row < rows; ++row)
        for (int c = 0; c < cols; ++c)
            differ +=
                (bw_table[0][row][c] != bw_table[4][row][c]) + (bw_table[1][row][c] != bw_table[5][row][c]);
    std::string told;
    for (const auto& m : script::messages()) told += m.text + "|";
    EXPECT_EQ(differ, 0) << told;
    Outcome out;
    for (int n = 0; n < 6; ++n) {
        std::vector<uint8_t> px;
        for (int row = r0; row < rows; ++row)
            for (int c = c0; c < cols; ++c) px.push_back(bw_table[n][row][c]);
        out.regions.push_back(std::move(px));
    }
    out.dump = read_bytes("corner.txt");
    return out;
}

TEST_P(LargeBuffers, CommandFamiliesOnTheFarCornerMatchASmallImage) {
    const SizeCase& c = GetParam();
    const int region_rows = std::min<int>(c.rows, 40), region_cols = std::min<int>(c.cols, 50);
    // The median reads one pixel around the region.
    const int small_rows = std::min<int>(c.rows, region_rows + 2);
    const int small_cols = std::min<int>(c.cols, region_cols + 2);

    par(c.rows, c.cols);
    start();
    const Outcome large = run_families(c.rows, c.cols, region_rows, region_cols, 0, 0);
    ASSERT_FALSE(HasFailure());
    veltra_stop();
    platform_shutdown();
    platform_init(PlatformMode::Scripted, 0, nullptr);

    par(small_rows, small_cols);
    start();
    const Outcome small = run_families(small_rows, small_cols, region_rows, region_cols, c.rows - small_rows,
                                       c.cols - small_cols);
    for (int n = 0; n < 6; ++n) EXPECT_EQ(large.regions[n], small.regions[n]) << "buffer " << n;
    EXPECT_EQ(large.dump, small.dump);
    EXPECT_FALSE(large.dump.empty());
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeBuffers, ::testing::ValuesIn(kSizes),
                         [](const auto& info) { return std::string(info.param.name); });

class LargeTransforms : public LargeBuffers {};

// The FFT of a 2048 x 2048 image with one pixel set is the complex
// exponential of that pixel's place, also in the far corner.
TEST_F(LargeTransforms, FftOf2048x2048) {
    par(2048, 2048);
    start();
    run("menu 211\ndialog BUFFERS 104=2 ok\n");
    ASSERT_EQ(float_count, 2);
    bw_table[0][5][7] = 1;
    run("menu 360\ndialog FFT2D 701=0 703=0 705=1 ok\n");
    const double two_pi = 2.0 * M_PI;
    for (int u : {0, 1, 1000, 2047}) {
        for (int v : {0, 3, 2047}) {
            const double phase = two_pi * (5.0 * u + 7.0 * v) / 2048.0;
            EXPECT_NEAR(float_table[0][u][v], std::cos(phase), 1e-4) << u << "," << v;
            EXPECT_NEAR(float_table[1][u][v], -std::sin(phase), 1e-4) << u << "," << v;
        }
    }
}

// A size the memory cannot hold is refused before anything is freed: the
// buffers and their windows stay, and nothing is held afterwards.
struct RefusalCase {
    const char* name;
    const char* setup;   // a Buffers dialog run before, with the machine's memory
    uint64_t pretended;  // bytes available (beside the reserve); 0: the machine's own
    const char* dialog;
    const char* message_start;
};

const RefusalCase kRefusals[] = {
    {"GreyBeyondThePretendedMemory", nullptr, uint64_t{64} << 20, "101=6 102=4000 103=3000",
     "There is not enough memory for 6 grey-level buffers of 4000X3000:\nthey need 68.8 MB, and 64.4 MB can "
     "be had."},
    // The first two of a new size are made while the old ones still exist:
    // the memory the old ones free does not count for them.
    {"FirstTwoBesideTheOldOnes", "101=6 102=2000 103=3000", uint64_t{10} << 20, "101=2 102=2000 103=3001",
     "There is not enough memory for 2 grey-level buffers of 2000X3001:\nthey need 11.5 MB, and 10.0 MB can "
     "be had."},
    // Each kind beside what the kinds before it made.
    {"FloatsAfterGreyLevels", nullptr, uint64_t{79} << 20, "101=6 102=2000 103=3000 104=6 105=2000 106=1000",
     "There is not enough memory for 6 float buffers of 2000X1000:\nthey need 45.8 MB, and 44.9 MB can be "
     "had."},
    // Thirty float buffers of 32767 x 32767 take 120 GB: the machine's own memory.
    {"ThirtyLargestFloats", nullptr, 0, "104=30 105=32767 106=32767",
     "There is not enough memory for 30 float buffers of 32767X32767:\nthey need 120.0 GB"},
};

class RefusedMemory : public ProgramTest, public ::testing::WithParamInterface<RefusalCase> {
  protected:
    void TearDown() override {
        platform_set_memory_available(0);
        ProgramTest::TearDown();
    }
};

TEST_P(RefusedMemory, NothingIsLost) {
    const RefusalCase& c = GetParam();
    if (c.pretended == 0 && platform_memory_available() > (uint64_t{130} << 30))
        GTEST_SKIP() << "this machine holds 120 GB of buffers";
    start();
    std::string setup = "menu 332\ndialog Choice1 701=0 ok\n";
    if (c.setup != nullptr)
        setup = std::string("menu 211\ndialog BUFFERS ") + c.setup + " ok\nmessage ok\n" + setup;
    ASSERT_EQ(macro_run_text(main_window, "setup", setup, MacroOutput::Quiet).reason, "");
    bw_table[0][0][0] = 42;
    const int16_t cols = image_cols, rows = image_rows;
    uint8_t** first = bw_table[0];
    const size_t windows = script::windows().size();
    const long live = platform_memory_stats().live;
    script::clear_record();
    if (c.pretended != 0) platform_set_memory_available(c.pretended + kMemoryReserve);

    const MacroResult r =
        macro_run_text(main_window, "buffers", std::string("menu 211\ndialog BUFFERS ") + c.dialog + " ok\n",
                       MacroOutput::Quiet);
    EXPECT_EQ(r.reason, "");
    ASSERT_EQ(script::messages().size(), 1u) << "refused before the question of a new size";
    const std::string told = script::messages()[0].text;
    EXPECT_EQ(told.substr(0, std::string(c.message_start).size()), c.message_start) << told;
    EXPECT_NE(told.find("\nThe buffers are kept as they were."), std::string::npos) << told;
    EXPECT_EQ(bw_count, 6);
    EXPECT_EQ(float_count, 0);
    EXPECT_EQ(image_cols, cols);
    EXPECT_EQ(image_rows, rows);
    EXPECT_EQ(bw_table[0], first);
    EXPECT_EQ(bw_table[0][0][0], 42);
    EXPECT_EQ(script::windows().size(), windows);
    EXPECT_EQ(platform_memory_stats().live, live);
    EXPECT_EQ(platform_untold_allocation_failures(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedMemory, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// Start-up gives up a size whose first two buffers the memory cannot hold,
// says so, and starts with 256 x 256.
TEST_F(RefusedMemory, StartUpFallsBackToTheDefaultSize) {
    write_par("buffers=15", "size=3000,4000");
    platform_set_memory_available((uint64_t{20} << 20) + kMemoryReserve);
    start();
    platform_set_memory_available(0);
    EXPECT_EQ(image_rows, 256);
    EXPECT_EQ(image_cols, 256);
    EXPECT_EQ(float_cols, 256);
    EXPECT_STREQ(bw_cols_text, "256");
    EXPECT_EQ(bw_count, 6);
    ASSERT_EQ(script::messages().size(), 1u);
    EXPECT_EQ(
        script::messages()[0].text,
        "Some lines of veltra.par were not used as written:\nline 3 \"size=3000,4000\": there is not enough "
        "memory for 6 grey-level buffers of 3000 x 4000 (they need 68.8 MB, and 20.0 MB can be had); the "
        "default, 256 x 256, is used.");
}

}  // namespace
