// The structural-analysis commands end to end: Hough, Pyramid, thinning and
// the shape measures, each chosen from the menu with its dialog answered as a
// user would, compared with its routine called directly on copies of the
// same buffers.
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "display/results.h"
#include "ops/edges/hough.h"
#include "ops/structure/moments.h"
#include "ops/structure/pyramid.h"
#include "ops/structure/thinning.h"
#include "ops/test_matrix.h"
#include "shell/program_fixture.h"

namespace {

using Image = TestMatrix<uint8_t>;

// Overwrites the whole image of the buffer with 0 and 1, about one pixel in one_in being 1: with
// 5, a draw of 10 gives 10 % 5 == 0 and so a 1, a draw of 11 gives 0. The fixed seed makes the
// picture the same on each run.
void fill_binary(int16_t buffer, uint32_t seed, int one_in = 2) {
    std::mt19937 gen(seed);
    for (int r = 0; r < image_rows; ++r)
        for (int c = 0; c < image_cols; ++c) bw_table[buffer][r][c] = gen() % uint32_t(one_in) == 0 ? 1 : 0;
}

// Pads the values to seven so that one call serves formats with one to seven conversions; snprintf
// ignores arguments the format does not use. More than seven values would be cut off.
std::string formatted(const char* format, std::vector<float> v) {
    v.resize(7);
    char text[512];
    std::snprintf(text, sizeof text, format, double(v[0]), double(v[1]), double(v[2]), double(v[3]),
                  double(v[4]), double(v[5]), double(v[6]));
    return text;
}

// Discs and a bar of 1s on 0.
Image blobs() {
    // The three shapes do not touch: the disc centres are about 114 apart against radii of 40 and
    // 55, and the bar starts at column 120, to the right of the upper disc in its rows.
    Image m(256, 256);
    m.generate([](int r, int c) {
        return std::hypot(r - 80, c - 90) < 40 || std::hypot(r - 170, c - 160) < 55 ||
               (r >= 30 && r < 42 && c >= 120 && c < 250);
    });
    return m;
}

// Starts the program afresh for each test and requires four grey-level buffers, because the tests
// address numbers 0 to 3.
class StructureCommands : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        start();
        ASSERT_GE(bw_count, 4);
    }
    // Queues the filled-in dialog before issuing the command, since the dialog opens and is
    // answered while the command runs. It serves commands with a single dialog; one that opens a
    // second needs its answers queued separately.
    void run(UINT id, const char* dialog, const std::vector<std::pair<int, std::string>>& fields) {
        script::DialogAnswer a = script::dialog(dialog);
        for (const auto& [field, text] : fields) a.type(field, text);
        answer(a.ok());
        command(id);
    }
};

// Compares the command with image_or_pyramid over all 256 x 256 pixels, first into another buffer,
// then in place, and last checks the refusal of a region that is not binary.
TEST_F(StructureCommands, PyramidPacksEveryLevelOfTheWholeImage) {
    fill_binary(0, 1, 5);
    // Outside the region the image need not be binary: only the test looks at the region.
    bw_table[0][200][200] = 255;
    // The 255 at (200, 200) lies outside rows and columns 0 to 100, so the binary test passes
    // although the routine still reads that pixel.
    roi = {0, 0, 100, 100};
    // Copied after the 255 is planted, so the direct call sees exactly what the command will see.
    Image src = copy_of(0), want(256, 256);
    image_or_pyramid(src.rows_ptr(), want.rows_ptr(), 256, 256);
    run(827, "CHOICE2", {{701, "0"}, {703, "1"}});
    EXPECT_EQ(copy_of(1), want);
    // Into its own buffer: the same picture.
    run(827, "CHOICE2", {{701, "0"}, {703, "0"}});
    EXPECT_EQ(copy_of(0), want);
    EXPECT_TRUE(script::messages().empty());
    // A region holding 255 is refused and the destination kept.
    bw_table[2][0][0] = 7;
    roi_reset();
    bw_table[0][9][9] = 255;
    run(827, "CHOICE2", {{701, "0"}, {703, "2"}});
    // The 7 planted in the corner is a marker: had the refused command written the destination
    // there, it would be gone.
    EXPECT_EQ(bw_table[2][0][0], 7);
    ASSERT_EQ(script::messages().size(), 1u);
    EXPECT_EQ(script::messages()[0].text, "Image is not Binary");
    EXPECT_EQ(script::messages()[0].title, "VELTRA for Windows");
}

TEST_F(StructureCommands, HoughDrawsTheSourcePixelsOnStrongLines) {
    // Two lines and some noise; the region is not used.
    Image src(256, 256);
    std::mt19937 gen(4);
    // The sloping line uses integer division and stays inside the image: at row 255 it is at
    // column 765 / 4 + 20 = 211. Noise adds about one pixel in 200.
    src.generate([&](int r, int c) { return r == 40 || c == 3 * r / 4 + 20 || gen() % 200 == 0; });
    put(0, src);
    // A small region that cuts off most of both lines; the expected picture is built from the full
    // 256 x 256, so a command that kept to the region would fail.
    roi = {100, 100, 120, 120};
    const int angles = 181, bins = 725;
    std::vector<float> a(angles), b(angles);
    TestMatrix<int32_t> acc(angles, bins);
    Image want(256, 256), copy = src;
    // The order matters: accumulating and drawing both read the tables a and b, and drawing needs
    // the accumulator after the threshold has been applied to it in place.
    hough_tables(a.data(), b.data(), angles);
    hough_accumulate(copy.rows_ptr(), acc.rows_ptr(), angles, bins, 256, 256, a.data(), b.data());
    hough_threshold(acc.rows_ptr(), angles, bins, 120);
    hough_draw_lines(copy.rows_ptr(), want.rows_ptr(), acc.rows_ptr(), 256, 256, angles, bins, a.data(),
                     b.data());
    // Guards against an empty comparison: one full line has 256 pixels, so the expected picture
    // must hold more than the horizontal line alone.
    ASSERT_GT(std::count(want.data.begin(), want.data.end(), 1), 256);

    run(385, "HOUGH", {{701, "0"}, {703, "1"}, {807, "181"}, {806, "725"}, {705, "120"}});
    EXPECT_EQ(copy_of(1), want);
    // Source and destination are the same buffer here, and the result must not differ from the one
    // written to buffer 1.
    run(385, "HOUGH", {{701, "0"}, {703, "0"}, {807, "181"}, {806, "725"}, {705, "120"}});
    EXPECT_EQ(copy_of(0), want);
    // Fewer than two angles or bins: a message names the field, nothing happens.
    put(0, src);
    EXPECT_TRUE(script::messages().empty());
    // Each bad pair is tried into buffer 2 and then in place, which makes four messages: 0 and 1
    // for the angle count, 2 and 3 for the bin count.
    for (const auto& [angles_text, bins_text] : {std::pair{"1", "725"}, std::pair{"181", "1"}}) {
        run(385, "HOUGH", {{701, "0"}, {703, "2"}, {807, angles_text}, {806, bins_text}, {705, "120"}});
        // Nothing in this test has written buffer 2 before, so it must still be all 0.
        EXPECT_EQ(copy_of(2), Image(256, 256));
        run(385, "HOUGH", {{701, "0"}, {703, "0"}, {807, angles_text}, {806, bins_text}, {705, "120"}});
        EXPECT_EQ(copy_of(0), src);
    }
    ASSERT_EQ(message_texts().size(), 4u);
    EXPECT_EQ(message_texts()[0], "Int. Buffer size (Y): 1\nIt takes a whole number from 2 to 32767.");
    EXPECT_EQ(message_texts()[2], "Int. Buffer size (X): 1\nIt takes a whole number from 2 to 32767.");
}

TEST_F(StructureCommands, ThinningWorksInPlaceOverTheRegion) {
    const Image img = blobs();
    for (UINT id : {837u, 838u}) {
        // Put back for each command, because the one before has thinned buffer 3 in place.
        put(3, img);
        roi = {20, 50, 240, 256};
        Image want = img;
        if (id == 837)
            image_thin_one_pass(want.rows_ptr(), roi.r0, roi.c0, roi.r1, roi.c1);
        else
            image_thin_two_pass(want.rows_ptr(), roi.r0, roi.c0, roi.r1, roi.c1);
        // If thinning left the picture as it was, a command that did nothing would pass the
        // comparison below.
        ASSERT_NE(want, img);
        run(id, "CHOICE1", {{701, "3"}});
        EXPECT_EQ(copy_of(3), want) << id;
    }
}

// Runs three measuring commands on one image and region, checking both the text shown and the
// unrounded numbers in result_values. Messages are not cleared in between, so the expected counts
// run on from 1 to 2 to 4.
TEST_F(StructureCommands, ShapeMeasuresAreShown) {
    Image img = blobs();
    img[100][10] = 200;  // above the threshold, not a moment pixel
    put(2, img);
    roi = {10, 20, 250, 240};
    const Roi g = roi;

    // "&Find char.": five values in a box.
    std::vector<float> r(5);
    // The 0 after the image is the threshold, the same value typed into field 806 below.
    image_find_characteristics(img.rows_ptr(), 0, &r[0], &r[1], &r[2], &r[3], &r[4], g.r0, g.c0, g.r1, g.c1);
    run(350, "FINDCH", {{701, "2"}, {806, "0"}});
    ASSERT_EQ(script::messages().size(), 1u);
    EXPECT_EQ(script::messages()[0].text,
              formatted("Area : %f\nCenter of Grav. X : %f\nCenter of Grav. Y : %f\n"
                        "Orientation : %f\nMass : %f",
                        r));
    EXPECT_EQ(script::messages()[0].title, "VELTRA for Windows");
    for (int k = 0; k < 5; ++k) EXPECT_EQ(result_values[k], r[k]) << k;

    // "Central Moment": about the centroid of the 1s of the region.
    const double m00 = image_central_moment(img.rows_ptr(), 0, 0, g.r0, g.c0, g.r1, g.c1, 0, 0);
    // Moments taken about (0, 0) give the centroid when the first-order ones are divided by m00;
    // the centroid then serves as the origin for mu21.
    const double xc = image_central_moment(img.rows_ptr(), 1, 0, g.r0, g.c0, g.r1, g.c1, 0, 0) / m00;
    const double yc = image_central_moment(img.rows_ptr(), 0, 1, g.r0, g.c0, g.r1, g.c1, 0, 0) / m00;
    const float mu21 = float(image_central_moment(img.rows_ptr(), 2, 1, g.r0, g.c0, g.r1, g.c1, xc, yc));
    run(831, "MOMENT", {{701, "2"}, {806, "2"}, {807, "1"}});
    ASSERT_EQ(script::messages().size(), 2u);
    EXPECT_EQ(script::messages()[1].text, formatted("Central Moment : %f", {mu21}));
    EXPECT_EQ(result_values[0], mu21);
    // Indices outside 0..16 end the command with a message naming the field.
    run(831, "MOMENT", {{701, "2"}, {806, "17"}, {807, "1"}});
    run(831, "MOMENT", {{701, "2"}, {806, "2"}, {807, "-1"}});
    ASSERT_EQ(script::messages().size(), 4u);
    EXPECT_EQ(script::messages()[2].text, "Index p: 17\nIt takes a whole number from 0 to 16.");
    EXPECT_EQ(script::messages()[3].text, "Index q: -1\nIt takes a whole number from 0 to 16.");

    // "Moment Features": seven values in DISPLAYPARAM5.
    std::vector<float> f(7);
    image_moment_features(img.rows_ptr(), g.r0, g.c0, g.r1, g.c1, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5],
                          &f[6]);
    // Two dialogs open in turn, the choice of image and then the results, so both answers are
    // queued in that order before the command.
    answer(script::dialog("Choice1").type(701, "2").ok());
    answer(script::dialog("DISPLAYPARAM5").ok());
    command(832);
    const std::vector<ResultLine> report = last_result_report();
    const char* labels[] = {"Area...........................", "Center of Grav. X",    "Center of Grav. Y",
                            "Orientation............",         "Eccentricity 1......", "Eccentricity 2......",
                            "Spread...................."};
    // Must stop the test on failure, as the loop indexes seven lines.
    ASSERT_EQ(report.size(), 7u);
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(report[size_t(k)].label, labels[k]);
        // The text is compared as rounded by "%f", the stored value exactly.
        EXPECT_EQ(report[size_t(k)].text, formatted("%f", {f[size_t(k)]})) << k;
        EXPECT_EQ(result_values[k], f[size_t(k)]) << k;
    }
    EXPECT_TRUE(script::errors().empty());
}

}  // namespace
