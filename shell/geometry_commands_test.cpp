// Rotation, decimation, zoom, halftone, dither, "Matrix to Image" and the
// colour-representation commands end to end: each command chosen from the
// menu with its dialog answered as a user would, its result compared with the
// routine called directly on copies of the same buffers.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "display/buffer_window.h"
#include "display/float_window.h"
#include "io/tga.h"
#include "ops/colour/colorimetric.h"
#include "ops/colour/models.h"
#include "ops/point/convert.h"
#include "ops/point/halftone.h"
#include "ops/point/resample.h"
#include "ops/point/rotate.h"
#include "ops/test_matrix.h"
#include "shell/macro.h"
#include "shell/program_fixture.h"

namespace {

using Image = TestMatrix<uint8_t>;
using Floats = TestMatrix<float>;
using Fields = std::vector<std::pair<int, std::string>>;

// A region away from every border, so a command that ignored it would show.
constexpr Roi kRegion{11, 6, 243, 250};

// The fixed seed makes every run see the same picture, and each pixel takes the low eight bits of
// one draw. Buffers given different seeds hold different noise, so a command that read or wrote
// the wrong one would show in the comparison.
void fill_random(int16_t buffer, uint32_t seed) {
    std::mt19937 gen(seed);
    for (int r = 0; r < image_rows; ++r)
        for (int c = 0; c < image_cols; ++c) bw_table[buffer][r][c] = static_cast<uint8_t>(gen() & 0xFF);
}

// Colour buffer n is grey-level buffers 3n to 3n + 2, so colour 1 is buffers 3, 4 and 5. The
// planes get seed, seed + 1 and seed + 2: three different pictures, so that exchanged planes would
// be noticed.
void fill_random_colour(int16_t colour, uint32_t seed) {
    for (int16_t p = 0; p < 3; ++p) fill_random(static_cast<int16_t>(3 * colour + p), seed + uint32_t(p));
}

// The copy takes the size the float buffers have at this moment, so the wanted buffer must exist
// before the call, and a copy made before the buffers are resized no longer matches one made
// after.
Floats float_copy_of(int16_t buffer) {
    Floats m(float_rows, float_cols);
    for (int r = 0; r < float_rows; ++r)
        for (int c = 0; c < float_cols; ++c) m[r][c] = float_table[buffer][r][c];
    return m;
}

// Bit for bit, so that equal NaNs compare equal too.
bool same_bits(const Floats& a, const Floats& b) {
    // The sizes are compared first because memcmp takes its length from a alone and would read
    // past the end of a smaller b. Comparing bits also tells 0.0 from -0.0, which == on floats
    // would not.
    return a.rows == b.rows && a.cols == b.cols &&
           std::memcmp(a.data.data(), b.data.data(), a.data.size() * sizeof(float)) == 0;
}

// Three planes owned by the test, apart from the program's buffers. Indexing yields the row
// pointers that the routines take, so a routine called on a Colour writes into the copy and leaves
// bw_table alone.
struct Colour {
    Image planes[3];
    uint8_t** operator[](int p) { return planes[p].rows_ptr(); }
    bool operator==(const Colour& o) const {
        return planes[0] == o.planes[0] && planes[1] == o.planes[1] && planes[2] == o.planes[2];
    }
};
// A snapshot: later commands change the program's planes but not this copy.
Colour colour_copy_of(int16_t colour) {
    Colour c;
    for (int16_t p = 0; p < 3; ++p) c.planes[p] = copy_of(static_cast<int16_t>(3 * colour + p));
    return c;
}

// The float counterpart of Colour, for the three components a conversion writes or reads.
struct FloatPlanes {
    Floats planes[3];
    float** operator[](int p) { return planes[p].rows_ptr(); }
};
// Here first is the number of a float buffer, not of a group of three: first = 2 copies buffers 2,
// 3 and 4, and all three must exist.
FloatPlanes float_planes_of(int16_t first) {
    FloatPlanes f;
    for (int16_t p = 0; p < 3; ++p) f.planes[p] = float_copy_of(static_cast<int16_t>(first + p));
    return f;
}
// Compares the float buffers as they are now with the expected planes over their whole area, so a
// value written outside the region counts as a difference too.
bool float_planes_equal(int16_t first, const FloatPlanes& expected) {
    for (int16_t p = 0; p < 3; ++p)
        if (!same_bits(float_copy_of(static_cast<int16_t>(first + p)), expected.planes[p])) return false;
    return true;
}

// Starts the program for each test and supplies the steps they share. The usual pattern is to fill
// buffers, copy them, call the routine on the copies, run the command, then compare the buffers
// with the copies.
class GeometryCommands : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        start();
        // Colour buffers 0 and 1 take grey-level buffers 0 to 5. A fatal failure here keeps the
        // test body from running and indexing planes that are not there.
        ASSERT_GE(bw_count, 6);
    }

    // Runs one menu command that asks a single dialog; fields pairs each control number with the
    // text typed into it. The command has finished when this returns, so callers compare the
    // buffers straight away.
    void run(UINT id, const char* dialog, const Fields& fields) {
        script::DialogAnswer a = script::dialog(dialog);
        for (const auto& [field, text] : fields) a.type(field, text);
        // The answer is handed over before the command is sent, because the dialog opens and is
        // answered while the command runs.
        answer(a.ok());
        command(id);
    }

    // Float buffers through the Buffers command, as a user sets them up.
    void make_float_buffers(int count, int cols, int rows) {
        // The dialog is given columns before rows, the same order as this helper's parameters,
        // whereas regions and pixel indices put rows first.
        answer(script::dialog("BUFFERS")
                   .type(104, std::to_string(count))
                   .type(105, std::to_string(cols))
                   .type(106, std::to_string(rows))
                   .ok());
        command(211);
        // A fatal assertion leaves only this helper, not the test that called it.
        ASSERT_EQ(float_count, count);
        ASSERT_EQ(float_cols, cols);
        ASSERT_EQ(float_rows, rows);
    }

    void expect_no_message() {
        // The text after << is evaluated only when the expectation fails, that is when the list
        // has an element, so front() is never called on an empty list.
        EXPECT_TRUE(script::messages().empty()) << script::messages().front().text;
        EXPECT_TRUE(script::errors().empty()) << script::errors().front();
    }
    void expect_one_message(const std::string& text) {
        // The count has to be fatal: the next lines index the first message, which would not exist
        // if none had been shown.
        ASSERT_EQ(script::messages().size(), 1u);
        EXPECT_EQ(script::messages()[0].text, text);
        EXPECT_EQ(script::messages()[0].title, "VELTRA for Windows");
        EXPECT_TRUE(script::errors().empty()) << script::errors().front();
    }
};

// ---- Grey-level geometry

TEST_F(GeometryCommands, RotateTurnsTheRegionAboutItsCentre) {
    // The centre is r0 + trunc((r1 - r0) / 2), c0 + trunc((c1 - c0) / 2):
    // regions of odd height or width tell truncation from rounding.
    struct Case {
        Roi region;
        const char* angle;
        float degrees;
        int16_t cr, cc;
    };
    // The first case has even extents: 11 + 232 / 2 = 127 and 6 + 244 / 2 = 128. The one-row
    // region gives 40 + trunc(0.5) = 40 and 3 + trunc(98.5) = 101, where rounding would give 41 or
    // 102.
    const Case cases[] = {
        {kRegion, "30", 30.0f, 127, 128},
        {{11, 6, 244, 251}, "30", 30.0f, 127, 128},  // 233 x 245: 116.5 and 122.5 truncated
        {{40, 3, 41, 200}, "-12.5", -12.5f, 40, 101},
        {{0, 0, 256, 256}, "45", 45.0f, 128, 128},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.angle);
        roi = k.region;
        fill_random(0, 1);
        fill_random(1, 2);
        // The expected picture starts as the destination's old contents, not as a blank one, so
        // pixels the rotation should leave alone are compared as well.
        Image src = copy_of(0), expected = copy_of(1);
        image_rotate(src.rows_ptr(), expected.rows_ptr(), k.degrees, k.cr, k.cc, k.cr, k.cc, k.region.r0,
                     k.region.c0, k.region.r1, k.region.c1);
        // The record gathers messages from all earlier commands, so it is emptied for each case to
        // keep one case's message from failing the next.
        script::clear_record();
        run(344, "Rotate", {{701, "0"}, {703, "1"}, {808, k.angle}});
        expect_no_message();
        EXPECT_EQ(copy_of(1), expected);
        EXPECT_EQ(copy_of(0), src);

        // Into its own buffer, the picture is the one another buffer receives.
        fill_random(1, 2);
        // Buffer 1 is refilled because the first rotation overwrote it. The direct call reads one
        // copy and writes another; the command, with source and destination the same, must match
        // it, which fails if it reads pixels it has already rotated.
        Image original = copy_of(1), separate = copy_of(1);
        image_rotate(original.rows_ptr(), separate.rows_ptr(), k.degrees, k.cr, k.cc, k.cr, k.cc, k.region.r0,
                     k.region.c0, k.region.r1, k.region.c1);
        run(344, "Rotate", {{701, "1"}, {703, "1"}, {808, k.angle}});
        expect_no_message();
        EXPECT_EQ(copy_of(1), separate);
    }
}

TEST_F(GeometryCommands, DecimateAndZoomWriteFromTheTopLeftCorner) {
    roi = kRegion;
    fill_random(0, 3);
    fill_random(1, 4);
    // One copy of buffer 0 serves as the source for both halves of the test, since both commands
    // read that buffer and write elsewhere.
    Image src = copy_of(0), decimated = copy_of(1);
    image_decimate(src.rows_ptr(), decimated.rows_ptr(), 3, 0, 0, kRegion.r0, kRegion.c0, kRegion.r1,
                   kRegion.c1);
    run(308, "Decimate", {{701, "0"}, {703, "1"}, {705, "3"}});
    expect_no_message();
    EXPECT_EQ(copy_of(1), decimated);

    // The region is 100 x 120 here because its enlargement must fit the image: by 2 it becomes 200
    // x 240, within 256 x 256.
    roi = {20, 30, 120, 150};
    fill_random(2, 5);
    Image zoomed = copy_of(2);
    image_zoom(src.rows_ptr(), zoomed.rows_ptr(), 2, 0, 0, 20, 30, 120, 150);
    run(309, "Zoom", {{701, "0"}, {703, "2"}, {705, "2"}});
    expect_no_message();
    EXPECT_EQ(copy_of(2), zoomed);
    // A check that does not depend on image_zoom being right: the region's last pixel (119, 149)
    // covers rows 198 to 199 and columns 238 to 239, as (119 - 20) x 2 + 1 = 199 and (149 - 30) x
    // 2 + 1 = 239.
    EXPECT_EQ(zoomed[199][239], src[119][149]);
}

// The grey-level command 308 and the colour command 408 share the dialog name and must give the
// same refusal. Destination 1 means buffer 1 for the first and buffers 3 to 5 for the second, so
// each has its own snapshot.
TEST_F(GeometryCommands, DecimationFactorBelowOneIsRefused) {
    fill_random(0, 6);
    fill_random(1, 7);
    fill_random_colour(1, 8);
    Image before = copy_of(1);
    Colour colour_before = colour_copy_of(1);
    for (const char* factor : {"0", "-2"}) {
        SCOPED_TRACE(factor);
        script::clear_record();
        run(308, "Decimate", {{701, "0"}, {703, "1"}, {705, factor}});
        expect_one_message("The decimation factor must be 1 or more");
        EXPECT_EQ(copy_of(1), before);

        // expect_one_message wants exactly one message, so the refusal of the grey-level command
        // has to be cleared before the colour one runs.
        script::clear_record();
        run(408, "Decimate", {{701, "0"}, {703, "1"}, {705, factor}});
        expect_one_message("The decimation factor must be 1 or more");
        EXPECT_TRUE(colour_copy_of(1) == colour_before);
    }
}

TEST_F(GeometryCommands, HalftoneAndDither) {
    roi = kRegion;
    fill_random(0, 9);
    fill_random(1, 10);
    Image src = copy_of(0), halftone = copy_of(1);
    image_halftone(src.rows_ptr(), halftone.rows_ptr(), 9, kRegion.r0, kRegion.c0, kRegion.r1, kRegion.c1);
    run(338, "Halftone", {{701, "0"}, {703, "1"}, {705, "9"}});
    expect_no_message();
    EXPECT_EQ(copy_of(1), halftone);

    // Taken after the halftone, because the dither is written over buffer 1 as the halftone left
    // it; outside the region those pixels must survive.
    Image dither = copy_of(1);
    image_dither(src.rows_ptr(), dither.rows_ptr(), 4, kRegion.r0, kRegion.c0, kRegion.r1, kRegion.c1);
    run(339, "DITHER", {{701, "0"}, {703, "1"}, {705, "4"}});
    expect_no_message();
    EXPECT_EQ(copy_of(1), dither);
}

// The zoom factor and the level count reach their routines as typed: one
// the routine does not take changes nothing and shows no message.
TEST_F(GeometryCommands, ZoomFactorAndLevelCountArePassedAsTyped) {
    struct Case {
        UINT id;
        const char* dialog;
        const char* value;
    };
    // The factors and level counts listed are ones that must leave the destination as it was. The
    // factor 3 depends on the region still being the one the program starts with, so this test
    // does not set roi.
    const Case cases[] = {
        {309, "Zoom", "0"},     {309, "Zoom", "-2"},     {309, "Zoom", "3"},  // 3 x 256 rows leave the frame
        {338, "Halftone", "3"}, {338, "Halftone", "17"}, {338, "Halftone", "-4"},
    };
    fill_random(0, 40);
    fill_random(1, 41);
    // One snapshot is enough for all the cases, because none of them may write.
    const Image before = copy_of(1);
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.dialog) + " " + k.value);
        script::clear_record();
        run(k.id, k.dialog, {{701, "0"}, {703, "1"}, {705, k.value}});
        expect_no_message();
        EXPECT_EQ(copy_of(1), before);
    }
}

TEST_F(GeometryCommands, DitherSizeOutsideTwoToSixteenIsRefused) {
    fill_random(0, 11);
    fill_random(1, 12);
    Image before = copy_of(1);
    // The sizes just outside the range, 1 and 17, catch a limit that is off by one.
    for (const char* size : {"1", "0", "17"}) {
        SCOPED_TRACE(size);
        script::clear_record();
        run(339, "DITHER", {{701, "0"}, {703, "1"}, {705, size}});
        expect_one_message("The matrix size must be 2 to 16");
        EXPECT_EQ(copy_of(1), before);
    }
    // The limits themselves are accepted.
    script::clear_record();
    // Only that something was written is checked here. It also shows that the refusals above came
    // from the size and not from the buffers, which are the same.
    run(339, "DITHER", {{701, "0"}, {703, "1"}, {705, "16"}});
    expect_no_message();
    EXPECT_NE(copy_of(1), before);
}

// ---- Matrix to Image

TEST_F(GeometryCommands, MatrixToImageScalesAFloatBuffer) {
    // Two buffers are made and the second is used, so a command that took the first whatever was
    // typed would give another picture.
    make_float_buffers(2, 256, 256);
    std::mt19937 gen(13);
    // The values lie on both sides of the range 0 to 255, so copying them into bytes without
    // scaling would not give the expected picture.
    std::uniform_real_distribution<float> values(-40.0f, 900.0f);
    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c) float_table[1][r][c] = values(gen);
    Floats matrix = float_copy_of(1);
    fill_random(2, 14);
    Image expected = copy_of(2);
    matrix_to_image(matrix.rows_ptr(), expected.rows_ptr());
    roi = kRegion;  // the whole image is scaled whatever the region
    run(839, "MAT2IM", {{701, "1"}, {703, "2"}});
    expect_no_message();
    EXPECT_EQ(copy_of(2), expected);
}

TEST_F(GeometryCommands, MatrixToImageRefusesFloatBuffersOfAnotherSize) {
    // The width matches and only the height is halved, so the refusal cannot come from a check of
    // the columns alone.
    make_float_buffers(1, 256, 128);
    fill_random(2, 15);
    Image before = copy_of(2);
    run(839, "MAT2IM", {{701, "0"}, {703, "2"}});
    expect_one_message("Float buffer dimensions must be\nequal to BW buffer dimensions");
    EXPECT_EQ(copy_of(2), before);
}

// ---- Colour geometry

TEST_F(GeometryCommands, ColourDecimateAndZoomEachPlane) {
    roi = kRegion;
    fill_random_colour(0, 16);
    fill_random_colour(1, 19);
    // The destination's copy carries on through both commands: the zoom below is applied to it on
    // top of the decimated picture, just as the command finds the real buffer.
    Colour src = colour_copy_of(0), expected = colour_copy_of(1);
    for (int p = 0; p < 3; ++p)
        image_decimate(src[p], expected[p], 2, 0, 0, kRegion.r0, kRegion.c0, kRegion.r1, kRegion.c1);
    run(408, "Decimate", {{701, "0"}, {703, "1"}, {705, "2"}});
    expect_no_message();
    EXPECT_TRUE(colour_copy_of(1) == expected);
    EXPECT_TRUE(colour_copy_of(0) == src);

    // 100 x 80 enlarged by 2 is 200 x 160, which fits. The copy in src is still the right source,
    // as the check just above shows.
    roi = {0, 0, 100, 80};
    for (int p = 0; p < 3; ++p) image_zoom(src[p], expected[p], 2, 0, 0, 0, 0, 100, 80);
    run(409, "Zoom", {{701, "0"}, {703, "1"}, {705, "2"}});
    expect_no_message();
    EXPECT_TRUE(colour_copy_of(1) == expected);
}

// ---- Colour representations

using ColourToColour = int16_t (*)(uint8_t**, uint8_t**, uint8_t**, uint8_t**, uint8_t**, uint8_t**, int16_t,
                                   int16_t, int16_t, int16_t);
using ColourToFloats = int16_t (*)(uint8_t**, uint8_t**, uint8_t**, float**, float**, float**, int16_t,
                                   int16_t, int16_t, int16_t);
using FloatsToColour = int16_t (*)(float**, float**, float**, uint8_t**, uint8_t**, uint8_t**, int16_t,
                                   int16_t, int16_t, int16_t);

// A menu command with the routine it should have the same effect as. The test loops add the
// buffers, region and dialog, so a new conversion of this kind needs only a new row in its table.
struct ColourCase {
    UINT id;
    ColourToColour routine;
};
struct ToFloatCase {
    UINT id;
    ColourToFloats routine;
};
// An inverse conversion with the forward one that gives it inputs of the right kind.
struct FromFloatCase {
    UINT id;
    FloatsToColour routine;
    ColourToFloats forward;
};

const ColourCase kColourCases[] = {
    {510, cie_rgb_to_xyz}, {511, xyz_to_cie_rgb}, {526, ntsc_rgb_to_xyz}, {527, xyz_to_ntsc_rgb},
    {528, rgb_to_yiq},     {529, yiq_to_rgb},     {530, rgb_to_cmy},      {531, cmy_to_rgb},
};
// The routines here write floats, so every destination is three consecutive float buffers instead
// of a colour buffer.
const ToFloatCase kToFloatCases[] = {
    {512, xyz_to_xyy}, {515, xyz_to_uvy}, {516, xyz_to_uvw}, {518, xyz_to_uvw_star}, {520, xyz_to_sthetaw},
    {522, xyz_to_lab}, {524, xyz_to_luv}, {534, rgb_to_hsi}, {536, rgb_to_hsv},      {538, rgb_to_hls},
};
// The pairs are written out because the numbering is not regular: most inverses follow their
// forward command, such as 512 and 513, but 514 is the inverse of 515.
const FromFloatCase kFromFloatCases[] = {
    {513, xyy_to_xyz, xyz_to_xyy},         {514, uvy_to_xyz, xyz_to_uvy},
    {517, uvw_to_xyz, xyz_to_uvw},         {519, uvw_star_to_xyz, xyz_to_uvw_star},
    {521, sthetaw_to_xyz, xyz_to_sthetaw}, {523, lab_to_xyz, xyz_to_lab},
    {525, luv_to_xyz, xyz_to_luv},         {535, hsi_to_rgb, rgb_to_hsi},
    {537, hsv_to_rgb, rgb_to_hsv},         {539, hls_to_rgb, rgb_to_hls},
};

// The command number also seeds the noise, so each conversion gets its own picture. The
// destination starts with different noise, and both its pixels outside the region and the whole
// source must come through unchanged.
TEST_F(GeometryCommands, EightBitConversionsTakeSourceAndDestinationColourBuffers) {
    roi = kRegion;
    for (const ColourCase& k : kColourCases) {
        SCOPED_TRACE(k.id);
        script::clear_record();
        fill_random_colour(0, k.id);
        fill_random_colour(1, k.id + 7);
        Colour src = colour_copy_of(0), expected = colour_copy_of(1);
        k.routine(src[0], src[1], src[2], expected[0], expected[1], expected[2], kRegion.r0, kRegion.c0,
                  kRegion.r1, kRegion.c1);
        run(k.id, "Choice2", {{701, "0"}, {703, "1"}});
        expect_no_message();
        EXPECT_TRUE(colour_copy_of(1) == expected);
        EXPECT_TRUE(colour_copy_of(0) == src);
    }
}

TEST_F(GeometryCommands, ConversionsIntoFloatBuffersFillThreeFromTheFirstNamed) {
    // With five buffers, starting at 2 fills 2, 3 and 4, the last there are, and leaves buffer 1
    // just before them to show a write that starts too early.
    make_float_buffers(5, 256, 256);
    roi = kRegion;
    for (const ToFloatCase& k : kToFloatCases) {
        SCOPED_TRACE(k.id);
        script::clear_record();
        fill_random_colour(1, k.id);
        Colour src = colour_copy_of(1);
        // Read again for every case, because the buffers still hold what the previous conversion
        // wrote, and outside the region that must remain.
        FloatPlanes expected = float_planes_of(2);
        k.routine(src[0], src[1], src[2], expected[0], expected[1], expected[2], kRegion.r0, kRegion.c0,
                  kRegion.r1, kRegion.c1);
        Floats untouched = float_copy_of(1);
        run(k.id, "ColorToFloat", {{701, "1"}, {703, "2"}});
        expect_no_message();
        EXPECT_TRUE(float_planes_equal(2, expected));
        EXPECT_TRUE(same_bits(float_copy_of(1), untouched));
        EXPECT_TRUE(colour_copy_of(1) == src);
    }
}

TEST_F(GeometryCommands, ConversionsFromFloatBuffersReadThreeFromTheFirstNamed) {
    make_float_buffers(4, 256, 256);
    roi = kRegion;
    for (const FromFloatCase& k : kFromFloatCases) {
        SCOPED_TRACE(k.id);
        script::clear_record();
        fill_random_colour(0, k.id);
        Colour src = colour_copy_of(0);
        // The forward routine writes straight into the program's float buffers, over the whole
        // image, to give the inverse values of the kind it expects; random floats could lie
        // outside the range of such a representation.
        k.forward(src[0], src[1], src[2], float_table[1], float_table[2], float_table[3], 0, 0, 256, 256);
        // Must come after the forward routine has filled the buffers: this copy is the input of
        // the direct call and also the proof, at the end, that the command only read them.
        FloatPlanes floats = float_planes_of(1);
        // The source planes used seeds id to id + 2, so id + 3 gives the destination three
        // pictures that none of them has.
        fill_random_colour(1, k.id + 3);
        Colour expected = colour_copy_of(1);
        k.routine(floats[0], floats[1], floats[2], expected[0], expected[1], expected[2], kRegion.r0,
                  kRegion.c0, kRegion.r1, kRegion.c1);
        run(k.id, "FloatToColor", {{701, "1"}, {703, "1"}});
        expect_no_message();
        EXPECT_TRUE(colour_copy_of(1) == expected);
        EXPECT_TRUE(float_planes_equal(1, floats));
    }
}

// The region is not set, so the conversion covers the whole image, as the direct calls do with 0,
// 0, 256, 256.
TEST_F(GeometryCommands, HsvIntoFloatBuffersAndBack) {
    make_float_buffers(3, 256, 256);
    fill_random_colour(0, 20);
    Colour rgb = colour_copy_of(0);
    FloatPlanes hsv = float_planes_of(0);
    rgb_to_hsv(rgb[0], rgb[1], rgb[2], hsv[0], hsv[1], hsv[2], 0, 0, 256, 256);
    run(536, "ColorToFloat", {{701, "0"}, {703, "0"}});
    expect_no_message();
    EXPECT_TRUE(float_planes_equal(0, hsv));

    run(537, "FloatToColor", {{701, "0"}, {703, "1"}});
    expect_no_message();
    Colour back = colour_copy_of(1), expected = colour_copy_of(1);
    hsv_to_rgb(hsv[0], hsv[1], hsv[2], expected[0], expected[1], expected[2], 0, 0, 256, 256);
    EXPECT_TRUE(back == expected);
    // The largest difference between the first picture and the one that went to HSV and back. The
    // final bytes are rounded from floats, so one grey level of difference is allowed. The
    // subtraction is done in int, so it can be negative before abs.
    int worst = 0;
    for (int p = 0; p < 3; ++p)
        for (int r = 0; r < 256; ++r)
            for (int c = 0; c < 256; ++c) worst = std::max(worst, std::abs(back[p][r][c] - rgb[p][r][c]));
    EXPECT_LE(worst, 1);
}

// One way of lacking suitable float buffers: how many to make and of what size, the region, the
// first buffer typed in the dialog, and the message expected without the offer that may follow it.
struct MissingFloats {
    const char* name;
    int count, cols, rows;
    Roi region;
    const char* first;
    const char* message;
};

// The test library finds this by argument-dependent lookup and prints the name when a case fails.
// It must stay in the same namespace as the struct.
void PrintTo(const MissingFloats& k, std::ostream* os) {
    *os << k.name;
}

class FloatSideRefusals : public GeometryCommands, public ::testing::WithParamInterface<MissingFloats> {};

TEST_P(FloatSideRefusals, ShowWhatIsMissingAndChangeNothing) {
    const MissingFloats& k = GetParam();
    // With count 0 the Buffers command is not run, so the program keeps the state in which it has
    // no float buffers, and the loops over float_count have nothing to compare.
    if (k.count > 0) make_float_buffers(k.count, k.cols, k.rows);
    roi = k.region;
    fill_random_colour(0, 21);
    fill_random_colour(1, 22);
    Colour before = colour_copy_of(1);
    std::vector<Floats> floats_before;
    for (int16_t n = 0; n < float_count; ++n) floats_before.push_back(float_copy_of(n));

    // Into floats, the conversion offers to make them (answered No): of the
    // image size, so those there are are renewed when they are smaller.
    run(536, "ColorToFloat", {{701, "0"}, {703, k.first}});
    // Too few buffers of full size can be added to, so the extra sentence is expected only where
    // buffers exist and are too small: for 128 x 100, but not for two of 256 x 256 nor for none at
    // all.
    const bool renewed = k.count > 0 && (k.cols < 256 || k.rows < 256);
    expect_one_message(k.message + std::string("\n\nMake them now?") +
                       (renewed ? " The float buffers there are now are renewed." : ""));
    // In the other direction the floats are the source, and new buffers would hold nothing to
    // convert, so the message is expected without the offer.
    script::clear_record();
    run(537, "FloatToColor", {{701, k.first}, {703, "1"}});
    expect_one_message(k.message);

    EXPECT_TRUE(colour_copy_of(1) == before);
    for (int16_t n = 0; n < float_count; ++n)
        EXPECT_TRUE(same_bits(float_copy_of(n), floats_before[size_t(n)]));
}

// The size in the messages is columns x rows, taken from the region's far edge and not its extent.
// The region {10, 20, 101, 90} needs 90 x 101, so 128 x 100 is one row short though the region has
// only 91 rows. {10, 20, 101, 129} is one column too wide for 128 x 200. With first buffer 1 and
// three buffers, 0 to 2, number 3 is missing.
INSTANTIATE_TEST_SUITE_P(, FloatSideRefusals,
                         ::testing::Values(MissingFloats{"NoFloatBuffers",
                                                         0,
                                                         0,
                                                         0,
                                                         {0, 0, 256, 256},
                                                         "0",
                                                         "Needs float buffers 0 to 2 of at least 256 x 256"},
                                           MissingFloats{"TwoOfThree",
                                                         2,
                                                         256,
                                                         256,
                                                         {0, 0, 256, 256},
                                                         "0",
                                                         "Needs float buffers 0 to 2 of at least 256 x 256"},
                                           MissingFloats{"ThirdBeyondTheLast",
                                                         3,
                                                         256,
                                                         256,
                                                         {0, 0, 256, 256},
                                                         "1",
                                                         "Needs float buffers 1 to 3 of at least 256 x 256"},
                                           MissingFloats{"SmallerThanTheRegion",
                                                         3,
                                                         128,
                                                         100,
                                                         {10, 20, 101, 90},
                                                         "0",
                                                         "Needs float buffers 0 to 2 of at least 90 x 101"},
                                           MissingFloats{"NarrowerThanTheRegion",
                                                         3,
                                                         128,
                                                         200,
                                                         {10, 20, 101, 129},
                                                         "0",
                                                         "Needs float buffers 0 to 2 of at least 129 x 101"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The accepted side of the same limit: the region ends at row 100 and column 128, exactly the
// buffer size. Ends are exclusive, so the last pixel is (99, 127), and the buffers need not be as
// large as the image.
TEST_F(GeometryCommands, FloatBuffersSmallerThanTheImageServeARegionInside) {
    make_float_buffers(3, 128, 100);
    roi = {10, 20, 100, 128};
    fill_random_colour(0, 23);
    Colour src = colour_copy_of(0);
    FloatPlanes expected = float_planes_of(0);
    rgb_to_hls(src[0], src[1], src[2], expected[0], expected[1], expected[2], 10, 20, 100, 128);
    run(538, "ColorToFloat", {{701, "0"}, {703, "0"}});
    expect_no_message();
    EXPECT_TRUE(float_planes_equal(0, expected));
}

// Derived from ProgramTest directly, because GeometryCommands starts the program in SetUp and
// demands six buffers, while this test has to write its settings before the start.
class ConversionsWithoutColour : public ProgramTest {};

TEST_F(ConversionsWithoutColour, CmyRefusesTheOtherConversionsFindNoNumber) {
    write_par("buffers=3");  // two grey-level buffers
    start();
    ASSERT_EQ(color_available, 0);
    // These two are refused before any dialog opens, which is why no answer is prepared and the
    // list of dialogs must still be empty afterwards.
    command(530);
    command(531);
    EXPECT_EQ(message_texts(), (std::vector<std::string>{"Not enough memory for color proccessing",
                                                         "Not enough memory for color proccessing"}));
    EXPECT_TRUE(script::dialogs().empty());
    fill_random(0, 26);
    Image before = copy_of(0);
    answer(script::dialog("Choice2").type(701, "0").type(703, "0").ok());
    command(510);
    EXPECT_EQ(script::dialogs().size(), 1u);
    // The record is not cleared in this test, so the two refusals above still count and the
    // message of command 510 is the third.
    ASSERT_EQ(script::messages().size(), 3u);
    EXPECT_EQ(script::messages()[2].text, "Source Image: 0\nThere are no color buffers.");
    // Buffer 0 would be the first plane of colour buffer 0 if there were one, so a conversion that
    // went ahead would show here.
    EXPECT_EQ(copy_of(0), before);
    EXPECT_TRUE(script::errors().empty()) << script::errors().front();
}

// ---- Fill with HLS colour

TEST_F(GeometryCommands, HlsFillPaintsTheRegionOfTheDestination) {
    struct Case {
        const char *hue, *lightness, *saturation;
        // Lightness and saturation are typed in percent and passed as fractions, 50 becoming 0.5;
        // the hue stays in degrees. Where the saturation is 0 the hue passed is -1 whatever was
        // typed.
        float h, l, s;  // as hls_to_rgb takes them
    };
    // The grey of lightness 60 must stay last, since the two checks after the loop read the
    // picture it leaves.
    const Case cases[] = {
        {"120", "50", "100", 120.0f, 0.5f, 1.0f},
        {"99.5", "30", "40", 99.5f, 0.3f, 0.4f},
        {"0", "100", "100", 0.0f, 1.0f, 1.0f},
        {"359", "0", "0", -1.0f, 0.0f, 0.0f},
        // No saturation: the grey of that lightness, whatever the hue.
        {"75", "60", "0", -1.0f, 0.6f, 0.0f},
    };
    roi = {30, 40, 90, 200};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.hue) + " " + k.lightness + " " + k.saturation);
        script::clear_record();
        fill_random_colour(1, 24);
        Colour expected = colour_copy_of(1);
        // A fill has one colour, so the routine is run on a single pixel held in 1 x 1 matrices,
        // and the resulting bytes are then spread over the region by the test itself.
        Floats h(1, 1, k.h), l(1, 1, k.l), s(1, 1, k.s);
        Image r(1, 1), g(1, 1), b(1, 1);
        hls_to_rgb(h.rows_ptr(), l.rows_ptr(), s.rows_ptr(), r.rows_ptr(), g.rows_ptr(), b.rows_ptr(), 0, 0,
                   1, 1);
        const uint8_t rgb[3] = {r[0][0], g[0][0], b[0][0]};
        // The loop limits repeat the region set above and must change with it. Pixels outside keep
        // their noise in the expected picture.
        for (int p = 0; p < 3; ++p)
            for (int row = 30; row < 90; ++row)
                for (int col = 40; col < 200; ++col) expected.planes[p][row][col] = rgb[p];
        run(532, "HLSDLG", {{703, "1"}, {705, k.hue}, {806, k.lightness}, {807, k.saturation}});
        expect_no_message();
        EXPECT_TRUE(colour_copy_of(1) == expected);
    }
    // Grey 60 %: 0.6 x 255 = 153.
    EXPECT_EQ(bw_table[3][30][40], 153);
    // The two checks take opposite corners of the region in the first and third planes: (30, 40)
    // is its first pixel and (89, 199) its last, the ends 90 and 200 being exclusive.
    EXPECT_EQ(bw_table[5][89][199], 153);
}

TEST_F(GeometryCommands, HlsFillRefusesValuesOutsideTheirRanges) {
    struct Case {
        const char *hue, *lightness, *saturation;
    };
    // Hue 360 is refused although 359 is accepted, while 100 is accepted for the other two. The
    // value -0.5 would become 0 and pass if the text were cut to a whole number before the check.
    const Case cases[] = {
        {"360", "50", "50"}, {"-1", "50", "50"},  {"-0.5", "50", "50"}, {"10", "101", "50"},
        {"10", "-1", "50"},  {"10", "50", "101"}, {"10", "50", "-3"},
    };
    fill_random_colour(1, 25);
    Colour before = colour_copy_of(1);
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.hue) + " " + k.lightness + " " + k.saturation);
        script::clear_record();
        run(532, "HLSDLG", {{703, "1"}, {705, k.hue}, {806, k.lightness}, {807, k.saturation}});
        expect_one_message("Hue must be in [0,360), lightness and saturation in [0,100]");
        EXPECT_TRUE(colour_copy_of(1) == before);
    }
}

// ---- Which windows a command repaints

std::vector<uint32_t> surface(HWND w) {
    // Takes the pixels row by row from what the window shows now, without asking it to paint, so
    // an old picture is returned as it stands.
    std::vector<uint32_t> pixels;
    for (int y = 0; y < script::surface_height(w); ++y)
        for (int x = 0; x < script::surface_width(w); ++x) pixels.push_back(script::surface_pixel(w, x, y));
    return pixels;
}

// Nothing is for commands that write to no buffer with a window to watch; only the freshness of
// the other windows is then checked.
enum class Shown { Grey, Colour, Floats, Nothing };

struct RepaintCase {
    const char* name;
    UINT id;
    std::vector<std::pair<const char*, Fields>> dialogs;  // answered in order
    Shown shown;               // the destination: grey-level 1, colour 1, float buffers 0..2, or none
    void (*then)() = nullptr;  // what the user does after choosing the command
    // What the user did before the windows were opened (the command that
    // Undo takes back).
    const char* before = nullptr;
};

void PrintTo(const RepaintCase& k, std::ostream* os) {
    *os << k.name;
}

// Every window that exists shows what a fresh paint of it would show.
void expect_every_window_fresh() {
    // A window that missed its repaint still holds old pixels, and the paint sent here changes
    // them, which is what the comparison catches. The call leaves all these windows freshly
    // painted, so it must come right after the command: a second call would find nothing.
    for (HWND w : script::windows()) {
        const std::string cls = script::window_class(w);
        if (cls != "child" && cls != "floatview") continue;
        SCOPED_TRACE(script::window_name(w));
        const std::vector<uint32_t> shown = surface(w);
        SendMessage(w, WM_PAINT, 0, 0);
        EXPECT_TRUE(surface(w) == shown) << "the window shows an old picture";
    }
}

class RepaintedWindows : public GeometryCommands, public ::testing::WithParamInterface<RepaintCase> {
  protected:
    void SetUp() override {
        // The reset comes before the base class starts the program and again after it has been
        // taken down, so that each case begins with fresh display state.
        display_reset();
        GeometryCommands::SetUp();
    }
    void TearDown() override {
        GeometryCommands::TearDown();
        display_reset();
    }
    // A window on the buffer as the user opens one: "&Display" for a
    // grey-level buffer, "Pre&view" (the fixed palette, so that a window
    // opened later paints the same buffer alike) for a colour buffer.
    HWND open(Shown kind, int16_t number) {
        if (kind == Shown::Floats) {
            // Float windows are not counted in open_windows, so success is told from the number of
            // all windows, and the new one is the last in the list. A null result means that none
            // was opened, which callers must check.
            const size_t before = script::windows().size();
            open_float_window(main_window, number, 0);
            return script::windows().size() > before ? script::windows().back() : nullptr;
        }
        answer(script::dialog("Choice1").type(701, std::to_string(number)).ok());
        // The count is taken before the command and compared after it; only if it rose is the
        // window of next_slot the one just opened, and otherwise that slot could hold an older
        // window.
        const int before = open_windows;
        command(kind == Shown::Grey ? 332 : 463);
        return open_windows > before ? slot_window[next_slot] : nullptr;
    }
};

// Each family of commands that writes, with windows of both kinds open on
// the buffers it writes: the destination's windows show the new picture, as
// a window opened afterwards does, and no window is left showing an old one
// (a colour buffer is three grey-level buffers, each with windows of its own).
TEST_P(RepaintedWindows, EveryWindowShowsTheNewPicture) {
    const RepaintCase& k = GetParam();
    make_float_buffers(3, 256, 256);
    fill_random_colour(0, 31);
    fill_random_colour(1, 32);
    Colour rgb = colour_copy_of(0);
    FloatPlanes hsv = float_planes_of(0);
    rgb_to_hsv(rgb[0], rgb[1], rgb[2], hsv[0], hsv[1], hsv[2], 0, 0, 256, 256);
    // The HSV planes of colour buffer 0 become the contents of float buffers 0 to 2, giving both
    // the conversion from floats and the matrix command a defined source. Rows are copied singly,
    // 256 floats each, as wide as the buffers just made.
    for (int16_t p = 0; p < 3; ++p)
        for (int r = 0; r < 256; ++r) std::memcpy(float_table[p][r], hsv.planes[p][r], 256 * sizeof(float));
    // A colour file the open command reads into colour buffer 1.
    fill_random_colour(1, 77);
    ASSERT_EQ(tga_write(bw_table[3], bw_table[4], bw_table[5], "colour.tga", 0, 0, 256, 256, 24), 0);
    // The earlier picture is put back after saving, so that opening the file really changes colour
    // buffer 1; otherwise the windows would look the same before and after.
    fill_random_colour(1, 32);
    if (k.before != nullptr) {
        // Runs before any window is opened, so the windows first show the result of the earlier
        // command, and Undo or Redo then has to change them. An empty reason is the macro's report
        // that nothing stopped it.
        const MacroResult r = macro_run_text(main_window, "before", k.before, MacroOutput::Quiet);
        ASSERT_EQ(r.reason, "");
    }

    const int count = k.shown == Shown::Floats ? 3 : k.shown == Shown::Nothing ? 0 : 1;
    const int16_t first = k.shown == Shown::Floats ? 0 : 1;
    std::vector<HWND> windows;
    for (int n = 0; n < count; ++n) {
        windows.push_back(open(k.shown, static_cast<int16_t>(first + n)));
        ASSERT_NE(windows.back(), nullptr);
    }
    // Grey-level windows on a plane of each colour buffer, colour windows on
    // the colour buffers of grey-level buffers 1 and 3.
    for (auto [kind, number] :
         {std::pair{Shown::Grey, 1}, {Shown::Grey, 3}, {Shown::Colour, 0}, {Shown::Colour, 1}}) {
        // Skips the window already opened as the destination. The others overlap it: grey-level
        // buffer 1 is a plane of colour 0, and buffer 3 is a plane of colour 1, so writing one
        // kind must also repaint windows of the other.
        if (kind != k.shown || number != first) {
            ASSERT_NE(open(kind, static_cast<int16_t>(number)), nullptr);
        }
    }
    // Taken after all the windows are open and before the command, to prove later that the picture
    // changed.
    std::vector<std::vector<uint32_t>> before;
    for (HWND w : windows) before.push_back(surface(w));

    script::clear_record();
    // The region has 109 rows and 121 columns, so the zoom gives 218 x 242, inside the image.
    roi = {11, 6, 120, 127};  // small enough for the zoom by 2
    // All answers are queued before the command is sent, since one command can ask several dialogs
    // in turn, as opening a colour file asks for the name and then the buffer.
    for (const auto& [name, fields] : k.dialogs) {
        script::DialogAnswer a = script::dialog(name);
        for (const auto& [field, text] : fields) a.type(field, text);
        answer(a.ok());
    }
    command(k.id);
    // Writing a pixel needs this step: choosing the command alone writes nothing until the window
    // is clicked.
    if (k.then != nullptr) k.then();
    expect_no_message();
    expect_every_window_fresh();

    for (int n = 0; n < count; ++n) {
        SCOPED_TRACE(n);
        HWND fresh = open(k.shown, static_cast<int16_t>(first + n));
        ASSERT_NE(fresh, nullptr);
        const std::vector<uint32_t> now = surface(windows[size_t(n)]);
        // Without this a command that did nothing would pass, because an unchanged window also
        // agrees with a new one.
        EXPECT_NE(now, before[size_t(n)]);  // the command changed what is shown
        // The forced paint in expect_every_window_fresh has already refreshed this window, so what
        // is tested here is that it agrees with one opened after the command, not whether the
        // repaint came in time.
        EXPECT_EQ(now, surface(fresh));
        script::close(fresh);
    }
}

// The left click that writes a white pixel, in the grey-level window of buffer 1.
void click_in_buffer_1() {
    // Finds the window by its title, so it works only when the case has opened one on grey-level
    // buffer 1, which a case with a grey-level destination does.
    for (HWND w : script::windows())
        if (script::window_title(w) == "BW Buffer # 1") {
            script::click(w, 20, 30);
            return;
        }
    // Reached only when no title matched; without it the case would fail later with a less telling
    // message about an unchanged picture.
    ADD_FAILURE() << "no window on buffer 1";
}

// The Undo cases run a command beforehand and then choose 950; the Redo case also undoes it
// beforehand, so that 951 has something to bring back. The names become part of the test names and
// so must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    , RepaintedWindows,
    ::testing::Values(
        RepaintCase{"Rotate", 344, {{"Rotate", {{701, "0"}, {703, "1"}, {808, "30"}}}}, Shown::Grey},
        RepaintCase{"Decimate", 308, {{"Decimate", {{701, "0"}, {703, "1"}, {705, "2"}}}}, Shown::Grey},
        RepaintCase{"Zoom", 309, {{"Zoom", {{701, "0"}, {703, "1"}, {705, "2"}}}}, Shown::Grey},
        RepaintCase{"Halftone", 338, {{"Halftone", {{701, "0"}, {703, "1"}, {705, "9"}}}}, Shown::Grey},
        RepaintCase{"Dither", 339, {{"DITHER", {{701, "0"}, {703, "1"}, {705, "4"}}}}, Shown::Grey},
        RepaintCase{"MatrixToImage", 839, {{"MAT2IM", {{701, "0"}, {703, "1"}}}}, Shown::Grey},
        RepaintCase{"WritePixel", 213, {}, Shown::Grey, click_in_buffer_1},
        RepaintCase{
            "ColourDecimate", 408, {{"Decimate", {{701, "0"}, {703, "1"}, {705, "2"}}}}, Shown::Colour},
        RepaintCase{"ColourZoom", 409, {{"Zoom", {{701, "0"}, {703, "1"}, {705, "2"}}}}, Shown::Colour},
        RepaintCase{"Colour510", 510, {{"Choice2", {{701, "0"}, {703, "1"}}}}, Shown::Colour},
        RepaintCase{"Colour531", 531, {{"Choice2", {{701, "0"}, {703, "1"}}}}, Shown::Colour},
        RepaintCase{"FloatToColour", 537, {{"FloatToColor", {{701, "0"}, {703, "1"}}}}, Shown::Colour},
        RepaintCase{"HlsFill",
                    532,
                    {{"HLSDLG", {{703, "1"}, {705, "200"}, {806, "40"}, {807, "70"}}}},
                    Shown::Colour},
        RepaintCase{"ColourTgaOpen",
                    202,
                    {{"Open", {{601, "colour.tga"}}}, {"Choice1", {{701, "1"}}}},
                    Shown::Colour},
        RepaintCase{"ColourToFloat", 534, {{"ColorToFloat", {{701, "1"}, {703, "0"}}}}, Shown::Floats},
        RepaintCase{"MoreBuffers", 211, {{"BUFFERS", {{101, "9"}}}}, Shown::Nothing},
        // Undo and Redo repaint what they give back, in windows of both kinds.
        RepaintCase{
            "UndoColour510", 950, {}, Shown::Colour, nullptr, "menu 510\ndialog Choice2 701=0 703=1 ok\n"},
        RepaintCase{"RedoRotate",
                    951,
                    {},
                    Shown::Grey,
                    nullptr,
                    "menu 344\ndialog Rotate 701=0 703=1 808=30 ok\nmenu 950\n"},
        RepaintCase{"UndoColourToFloat",
                    950,
                    {},
                    Shown::Floats,
                    nullptr,
                    "menu 534\ndialog ColorToFloat 701=1 703=0 ok\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
