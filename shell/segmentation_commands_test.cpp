// The segmentation commands end to end: quantisation (grey-level and colour),
// region growing with its seeds clicked while "REGIONGROW2" is open, region
// merge, split and split-and-merge, and counting items, each chosen from the
// menu with its dialogs answered as a user would; results are compared with
// the routines called directly on copies of the same buffers.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "display/buffer_window.h"
#include "ops/contract.h"
#include "ops/segmentation/labelling.h"
#include "ops/segmentation/quadtree.h"
#include "ops/segmentation/regions.h"
#include "ops/test_matrix.h"
#include "shell/macro.h"
#include "shell/program_fixture.h"

namespace {

using Image = TestMatrix<uint8_t>;
using Fields = std::vector<std::pair<int, std::string>>;

// The ends are exclusive: the loops below run from r0 up to but not including r1, and likewise for
// columns. The bounds touch no image edge and differ between rows and columns, so a command that
// ignored the region would show in the comparisons.
constexpr Roi kRegion{9, 5, 200, 230};

// Smooth grey levels: broad bumps, so regions have some size.
Image smooth(unsigned seed) {
    std::mt19937 rng(seed);
    Image m(256, 256);
    // Each block of 32 rows by 64 columns has one base level plus noise of 0 to 5. Pixel (40, 70)
    // gets 40 + 25 + noise, so 65 to 70. The largest sum, 280 + 75 + 5 = 360, wraps to 104.
    m.generate([&](int r, int c) { return (r / 32 * 40 + c / 64 * 25 + int(rng() % 6)) % 256; });
    return m;
}

// Starts the program before each test and gives every test the same region. Expected results must
// be computed before the command runs, from copies of the buffers it is about to read and write.
class SegmentationCommands : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        start();
        // Start-up makes fewer than six buffers when memory is short, and the colour case needs
        // buffers 0 to 5.
        ASSERT_GE(bw_count, 6);
        // This has to follow start(), because initialising the workspace resets the region.
        roi = kRegion;
    }
    // The answer is queued before the command because SendMessage returns only after the command
    // has been handled, so its dialog has to find the answer waiting.
    void run(UINT id, const char* dialog, const Fields& fields) {
        script::DialogAnswer a = script::dialog(dialog);
        for (const auto& [field, text] : fields) a.type(field, text);
        answer(a.ok());
        command(id);
    }
    // Shows a buffer through the menu and finds its window by title. Numbers below 10 are padded
    // with a space, so 0 gives "BW Buffer # 0" and 10 gives "BW Buffer #10".
    HWND display(int buffer) {
        answer(script::dialog("Choice1").type(701, std::to_string(buffer)).ok());
        command(332);
        return script::find_window("BW Buffer #" + std::string(buffer < 10 ? " " : "") +
                                   std::to_string(buffer));
    }
};

TEST_F(SegmentationCommands, SegmentGreyAndColour) {
    put(0, smooth(1));
    // The destination starts at a constant 7 and the expected image is copied from it, so a write
    // outside the region would fail the comparison.
    put(1, Image(256, 256, 7));
    Image want = copy_of(1);
    Image src = copy_of(0);
    image_segment(src.rows_ptr(), want.rows_ptr(), 3, kRegion.r0, kRegion.c0, kRegion.r1, kRegion.c1);
    run(351, "Segmentation", {{701, "0"}, {703, "1"}, {705, "3"}});
    EXPECT_EQ(copy_of(1), want);
    // A number of regions outside 1..256 changes nothing.
    const Image before = copy_of(1);
    run(351, "Segmentation", {{701, "0"}, {703, "1"}, {705, "0"}});
    run(351, "Segmentation", {{701, "0"}, {703, "1"}, {705, "257"}});
    EXPECT_EQ(copy_of(1), before);
    // Counts out of range are refused silently, so neither 0 nor 257 may leave a message.
    EXPECT_TRUE(script::messages().empty());

    // Colour: each plane of colour 0 (buffers 0, 1, 2) into colour 1 (3, 4, 5).
    put(2, smooth(2));
    // Plane 1 is buffer 1, which still holds the grey result from above; the copies are therefore
    // taken now, just before the colour command.
    std::vector<Image> planes, expected;
    for (int16_t p = 0; p < 3; ++p) {
        planes.push_back(copy_of(p));
        expected.push_back(copy_of(int16_t(3 + p)));
        image_segment(planes[std::size_t(p)].rows_ptr(), expected[std::size_t(p)].rows_ptr(), 5, kRegion.r0,
                      kRegion.c0, kRegion.r1, kRegion.c1);
    }
    // Fields 701 and 703 hold colour numbers here, not buffer numbers: colour 1 means buffers 3, 4
    // and 5.
    run(472, "Segmentation", {{701, "0"}, {703, "1"}, {705, "5"}});
    for (int16_t p = 0; p < 3; ++p) EXPECT_EQ(copy_of(int16_t(3 + p)), expected[std::size_t(p)]) << p;
}

// Seeds are the clicks of a macro's "REGIONGROW2" dialog; OK grows them
// over the whole image.
TEST_F(SegmentationCommands, RegionGrowFromClickedSeeds) {
    put(0, smooth(3));
    put(2, Image(256, 256, 99));
    // The macro's clicks name this window by its title, so it must be open before the macro runs.
    ASSERT_NE(display(0), nullptr);
    const MacroResult r = macro_run_text(main_window, "grow.mac",
                                         "roi 9 5 200 230\n"
                                         "menu 392\n"
                                         "dialog REGIONGROW1 701=0 703=2 705=20 ok\n"
                                         "dialog REGIONGROW2\n"
                                         "  click \"BW Buffer # 0\" 40 30\n"
                                         "  click \"BW Buffer # 0\" 3 3\n"  // outside the region: no seed
                                         "  click \"BW Buffer # 0\" 200 150\n"
                                         "ok\n",
                                         MacroOutput::Quiet);
    ASSERT_EQ(r.reason, "");
    Image src = copy_of(0), want(256, 256, 99);
    // The region of the destination is cleared before the seeds are set, while pixels outside it
    // keep their 99.
    for (int y = kRegion.r0; y < kRegion.r1; ++y)
        for (int x = kRegion.c0; x < kRegion.c1; ++x) want[y][x] = 0;
    // Clicks give x before y, so "40 30" lands at row 30, column 40. The refused click at 3 3 uses
    // up no number, which makes the third click seed 2.
    want[30][40] = 1;
    want[150][200] = 2;
    image_region_grow(src.rows_ptr(), want.rows_ptr(), 0, 0, 256, 256, 2, 20);
    EXPECT_EQ(copy_of(2), want);
    // The seed's marker 1 must have been replaced by the growth; otherwise two routines that both
    // did nothing would compare equal.
    EXPECT_NE(want[30][40], 1);
    EXPECT_EQ(pick_mode, PickMode::None);
    EXPECT_NE(script::find_window("BW Buffer # 2"), nullptr);  // the result is shown
}

TEST_F(SegmentationCommands, RegionGrowIgnoresThe256thClick) {
    put(0, Image(256, 256, 50));
    ASSERT_NE(display(0), nullptr);
    // The whole image is the region, so no click is lost for falling outside it.
    roi = {0, 0, 256, 256};
    script::DialogAnswer clicks = script::dialog("REGIONGROW2");
    // The first 200 clicks fill row 20 from column 20, and the rest go on row 60, so no two share
    // a pixel. The 255th has k = 254 and lands at column 54 + 20 = 74.
    for (int k = 0; k < 256; ++k) clicks.click("BW Buffer # 0", k % 200 + 20, 20 + 40 * (k / 200));
    answer(script::dialog("REGIONGROW1").type(701, "0").type(703, "1").type(705, "0").ok());
    // Cancelling leaves the seed markers ungrown in the destination, where they can be read. This
    // answer is queued second because the dialogs open in that order.
    answer(clicks.cancel());
    command(392);
    // The count is the decisive check: a marker of 256 stored in a byte would also read as 0.
    EXPECT_EQ(pick_count, 255);
    EXPECT_EQ(bw_table[1][20][20], 1);
    EXPECT_EQ(bw_table[1][60][74], 255);  // the 255th
    EXPECT_EQ(bw_table[1][60][75], 0);    // the 256th
}

TEST_F(SegmentationCommands, RegionGrowIntoItsSourceIsRefused) {
    put(0, smooth(4));
    const Image before = copy_of(0);
    answer(script::dialog("REGIONGROW1").type(701, "0").type(703, "0").type(705, "20").ok());
    command(392);
    EXPECT_EQ(copy_of(0), before);
    EXPECT_EQ(script::dialogs().size(), 1u);  // no seed dialog
    EXPECT_EQ(pick_mode, PickMode::None);
    EXPECT_TRUE(script::messages().empty());
}

TEST_F(SegmentationCommands, RegionMergeSplitAndSplitMerge) {
    put(0, smooth(5));
    // Each direct call starts from this copy while the commands go on reading buffer 0, so a
    // command that altered its source could show up in a later comparison.
    const Image src_image = copy_of(0);
    const Roi g = kRegion;
    auto region_count = [](int n, bool limit = false) {
        return std::string(limit ? "Number of regions: " + std::to_string(n) +
                                       "\nThe maximum number of regions was reached"
                                 : "Number of regions: " + std::to_string(n));
    };

    // Region Merge: threshold 806, most regions 807.
    {
        Image src = src_image, want = copy_of(1);
        const int s = image_region_merge(src.rows_ptr(), want.rows_ptr(), g.r0, g.c0, g.r1, g.c1, 12, 40);
        run(393, "REGIONMERGE", {{701, "0"}, {703, "1"}, {806, "12"}, {807, "40"}});
        EXPECT_EQ(copy_of(1), want);
        ASSERT_EQ(script::messages().size(), 1u);
        EXPECT_EQ(script::messages()[0].text, region_count(s));
        EXPECT_EQ(script::messages()[0].title, "VELTRA for Windows");
    }
    // Region Split: the threshold in "Threshold".
    {
        Image src = src_image, want = copy_of(2);
        int32_t n = 0;
        image_region_split(src.rows_ptr(), want.rows_ptr(), g.r0, g.c0, g.r1, g.c1, &n, 10);
        run(394, "Threshold", {{701, "0"}, {703, "2"}, {705, "10"}});
        EXPECT_EQ(copy_of(2), want);
        // The record is not cleared between these blocks, so the merge's message is still at index
        // 0.
        ASSERT_EQ(script::messages().size(), 2u);
        EXPECT_EQ(script::messages()[1].text, region_count(n));
    }
    // Region Split Merge: the labelled form over a cleared destination.
    for (const int f : {500, 3}) {
        put(3, Image(256, 256, 77));
        Image src = src_image, want = copy_of(3);
        for (int r = g.r0; r < g.r1; ++r)
            for (int c = g.c0; c < g.c1; ++c) want[r][c] = 0;
        TestMatrix<int16_t> labels(256, 256);
        // One entry more than the limit keeps index f in range: 4 entries when f is 3.
        std::vector<uint8_t> means(std::size_t(f) + 1);
        int32_t n = 0;
        const int status =
            image_split_merge_labels(src.rows_ptr(), want.rows_ptr(), means.data(), labels.rows_ptr(), g.r0,
                                     g.c0, g.r1, g.c1, &n, 10, int16_t(f));
        // Clearing inside the loop lets each pass expect exactly one message.
        script::clear_record();
        run(395, "REGIONMERGE", {{701, "0"}, {703, "3"}, {806, "10"}, {807, std::to_string(f)}});
        EXPECT_EQ(copy_of(3), want) << f;
        ASSERT_EQ(script::messages().size(), 1u) << f;
        EXPECT_EQ(script::messages()[0].text, region_count(n, status == kTooManyRegions)) << f;
        // Makes sure the two limits exercise both outcomes: 500 is enough for this image and 3 is
        // not.
        EXPECT_EQ(status == kTooManyRegions, f == 3);
    }
    // Equal buffers end silently; split and merge refuses at most 0 regions.
    script::clear_record();
    put(4, Image(256, 256, 33));
    run(393, "REGIONMERGE", {{701, "4"}, {703, "4"}, {806, "12"}, {807, "40"}});
    run(395, "REGIONMERGE", {{701, "4"}, {703, "4"}, {806, "12"}, {807, "40"}});
    EXPECT_TRUE(script::messages().empty());
    run(395, "REGIONMERGE", {{701, "0"}, {703, "4"}, {806, "12"}, {807, "0"}});
    EXPECT_EQ(copy_of(4), Image(256, 256, 33));
    ASSERT_EQ(script::messages().size(), 1u);
    EXPECT_NE(script::messages()[0].text.find("Max No regions:"), std::string::npos)
        << script::messages()[0].text;
}

TEST_F(SegmentationCommands, CountItems) {
    Image bin(256, 256);
    // Three bars, 10 rows high and 10, 11 and 12 columns wide, start at rows 20, 50 and 80. Their
    // different areas, 100, 110 and 120 pixels, tell the entries of the size vector apart.
    for (int k = 0; k < 3; ++k)
        for (int r = 20 + 30 * k; r < 30 + 30 * k; ++r)
            for (int c = 40; c < 50 + k; ++c) bin[r][c] = 1;
    bin[5][5] = 1;  // outside the region
    put(0, bin);
    put(1, Image(256, 256, 200));
    ASSERT_NE(display(0), nullptr);
    run(352, "COUNT", {{701, "0"}, {703, "1"}});
    ASSERT_EQ(script::messages().size(), 1u);
    EXPECT_EQ(script::messages()[0].text, "Number of objects: 3");
    Image labels(256, 256, 200);
    for (int y = kRegion.r0; y < kRegion.r1; ++y)
        for (int x = kRegion.c0; x < kRegion.c1; ++x) labels[y][x] = 0;
    // Objects are numbered from the top down, starting at 1, over a region cleared to 0.
    for (int k = 0; k < 3; ++k)
        for (int r = 20 + 30 * k; r < 30 + 30 * k; ++r)
            for (int c = 40; c < 50 + k; ++c) labels[r][c] = uint8_t(k + 1);
    EXPECT_EQ(copy_of(1), labels);
    // Counting erases the objects it labels from the source; the pixel outside the region is
    // neither counted nor erased.
    Image consumed(256, 256);
    consumed[5][5] = 1;
    EXPECT_EQ(copy_of(0), consumed);
    // Vector 0 receives the pixel counts, with object 1 at index 0; the entry after the last
    // object is 0.
    EXPECT_EQ(vectors[0][0], 100.0f);
    EXPECT_EQ(vectors[0][2], 120.0f);
    EXPECT_EQ(vectors[0][3], 0.0f);

    // Not binary: a message and nothing changed; equal numbers end silently.
    bin[100][100] = 2;
    put(0, bin);
    run(352, "COUNT", {{701, "0"}, {703, "1"}});
    run(352, "COUNT", {{701, "1"}, {703, "1"}});
    // One message is from the first count and one from the refusal, so the run with equal numbers
    // added none.
    ASSERT_EQ(script::messages().size(), 2u);
    EXPECT_EQ(script::messages()[1].text, "Image is not Binary");
    EXPECT_EQ(copy_of(0), bin);
    EXPECT_EQ(copy_of(1), labels);

    // More than 255 objects: 255 are labelled, the rest stay in the source.
    Image dots(256, 256);
    // Rows and columns 10, 13, up to 199 give 64 x 64 = 4096 single pixels, all inside the region.
    // Two blank pixels between neighbours keep them separate objects, far more than the 255 labels
    // a byte can hold beside 0.
    for (int r = 10; r < 200; r += 3)
        for (int c = 10; c < 200; c += 3) dots[r][c] = 1;
    put(0, dots);
    script::clear_record();
    run(352, "COUNT", {{701, "0"}, {703, "1"}});
    ASSERT_EQ(script::messages().size(), 1u);
    EXPECT_EQ(script::messages()[0].text,
              "Number of objects: 255\nMore objects were left in the source image");
}

}  // namespace
