// Memory running out during a command: the window layer's failure hook makes
// one allocation (a surface, a dialog, an operation's work array, the FFT
// engine's storage or plan, buffer blocks) fail, and the command ends with
// its message while every buffer and window stays as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ops/transforms/fft.h"
#include "shell/macro.h"
#include "shell/program_fixture.h"

namespace {

constexpr const char* kNoMemory = "Not enough memory for this command";

struct MemoryCase {
    const char* name;
    const char* setup;  // macro lines run before the hook is set
    MemoryUse use;
    long nth;  // the allocation of that use that fails, and every one after it
    const char* action;
    const char* message;
    int16_t bw_count = 6;         // afterwards
    long new_blocks = 0;          // blocks still held afterwards, beyond those before
    const char* asked = nullptr;  // a question the command asks before
};

class OutOfMemory : public ProgramTest, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(OutOfMemory, TheCommandEndsWithItsMessageAndNothingIsLost) {
    const MemoryCase& c = GetParam();
    start();
    // Plans and the kept work array are made afresh, so the FFT's storage
    // is asked for in this test.
    fft_release_plans();
    ASSERT_EQ(macro_run_text(main_window, "setup", c.setup, MacroOutput::Quiet).reason, "");
    for (int n = 0; n < bw_count; ++n)
        for (int r = 0; r < 256; r += 51) bw_table[n][r][r] = static_cast<uint8_t>(n * 10 + r / 51 + 1);
    const size_t windows = script::windows().size();
    const long live = platform_memory_stats().live;
    script::clear_record();

    platform_fail_allocation(c.nth, true, c.use);
    const MacroResult r = macro_run_text(main_window, c.name, c.action, MacroOutput::Quiet);
    platform_fail_allocation(0);

    EXPECT_EQ(r.reason, "") << "the run goes on after the message";
    std::vector<std::string> told{c.message};
    if (c.asked != nullptr) told.insert(told.begin(), c.asked);
    EXPECT_EQ(message_texts(), told);
    EXPECT_EQ(platform_untold_allocation_failures(), 0);
    EXPECT_EQ(script::windows().size(), windows);
    EXPECT_EQ(platform_memory_stats().live, live + c.new_blocks);
    EXPECT_EQ(image_cols, 256);
    ASSERT_EQ(bw_count, c.bw_count);
    for (int n = 0; n < 6; ++n)
        for (int r = 0; r < 256; r += 51)
            EXPECT_EQ(bw_table[n][r][r], n * 10 + r / 51 + 1) << "buffer " << n << " row " << r;
    // The program goes on: the same command works once memory is there.
    script::clear_record();
    EXPECT_EQ(macro_run_text(main_window, c.name, c.action, MacroOutput::Quiet).reason, "");
    EXPECT_EQ(platform_untold_allocation_failures(), 0);
}

constexpr const char* kFloats = "menu 211\ndialog BUFFERS 104=2 105=256 106=256 ok\n";
constexpr const char* kFft = "menu 360\ndialog FFT2D 701=0 703=0 705=1 ok\n";
constexpr const char* kSourceWindow = "menu 332\ndialog Choice1 701=0 ok\n";
constexpr const char* kEdgeSearch =
    "menu 389\ndialog EDGEFOL 701=0 703=1 705=0 806=3 807=3 ok\ndialog EDGEFOL2\n"
    "  click \"BW Buffer # 0\" 51 51\n  click \"BW Buffer # 0\" 200 100\nok\n";

// The dialogs of these templates have no control of a size of their own, so
// a dialog takes one surface.
const MemoryCase kMemoryCases[] = {
    {"BufferWindowSurface", "", MemoryUse::Surfaces, 2, "menu 332\ndialog Choice1 701=0 ok\n", kNoMemory},
    {"Dialog", "", MemoryUse::Surfaces, 1, "menu 316\ndialog Choice2WD 701=0 703=1 806=3 807=3 ok\n",
     kNoMemory},
    {"MedianWorkArray", "", MemoryUse::Work, 1, "menu 316\ndialog Choice2WD 701=1 703=1 806=3 807=3 ok\n",
     kNoMemory},
    {"RawSaveRowBuffer", "", MemoryUse::Work, 1, "menu 203\ndialog TOBIN 701=0 745=8 747=8 601=a.raw ok\n",
     "a.raw cannot be saved.\nThere is not enough memory."},
    {"FftWorkArray", kFloats, MemoryUse::Work, 1, kFft, kNoMemory},
    {"FftPlan", kFloats, MemoryUse::Work, 2, kFft, kNoMemory},
    {"DctBlocksWorkArray", kFloats, MemoryUse::Work, 1, "menu 364\ndialog DCT 701=0 703=0 705=8 ok\n",
     kNoMemory},
    {"DctBlocksPlan", kFloats, MemoryUse::Work, 3, "menu 364\ndialog DCT 701=0 703=0 705=32 ok\n", kNoMemory},
    {"CoOccurrenceCounts", kFloats, MemoryUse::Work, 1,
     "menu 819\ndialog COOCCURR 701=0 703=0 806=1 807=0 ok\n", kNoMemory},
    {"RunLengthCounts", "menu 211\ndialog BUFFERS 107=1 108=256 109=256 ok\n", MemoryUse::Work, 1,
     "menu 817\ndialog RUNLENGTH 701=0 703=0 705=90 ok\n", kNoMemory},
    // Commands that clear their destination before the routine put it back.
    {"CountItemsRuns", "", MemoryUse::Work, 2, "roi 0 0 1 256\nmenu 352\ndialog COUNT 701=0 703=1 ok\n",
     kNoMemory},
    {"RegionGrowSpans", "menu 332\ndialog Choice1 701=0 ok\n", MemoryUse::Work, 2,
     "menu 392\ndialog REGIONGROW1 701=0 703=1 705=10 ok\ndialog REGIONGROW2\n  click \"BW Buffer # 0\" 100 "
     "90\nok\n",
     kNoMemory},
    {"SplitMergeLeaves", "", MemoryUse::Work, 3,
     "menu 395\ndialog REGIONMERGE 701=0 703=1 806=10 807=100 ok\n", kNoMemory},
    // Edge following: the working copy of the source, then the path stack.
    {"EdgeSearchCopy", kSourceWindow, MemoryUse::Work, 1, kEdgeSearch, kNoMemory},
    {"EdgeSearchStack", kSourceWindow, MemoryUse::Work, 3, kEdgeSearch, kNoMemory},
    {"ChainCodeList", "", MemoryUse::Work, 1, "menu 822\ndialog SAVELIST 701=0 601=t.txt ok\n", kNoMemory},
    // A buffer is one block: the second new one fails.
    {"BuffersGrowth", "", MemoryUse::Blocks, 2, "menu 211\ndialog BUFFERS 101=9 ok\n",
     "Only 7 of the 9 grey-level buffers could be made:\nthere is not enough memory for more.", 7, 1},
    // Without the first two of the new size, the old buffers stay.
    {"BuffersNewSize", "", MemoryUse::Blocks, 2, "menu 211\ndialog BUFFERS 102=512 ok\n",
     "There is not enough memory for 6 grey-level buffers of 512X256:\nthe buffers are kept as they were.", 6,
     0, "Changing the image size clears every buffer.\nGo on?"},
};

INSTANTIATE_TEST_SUITE_P(Cases, OutOfMemory, ::testing::ValuesIn(kMemoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
