// The Transforms commands and "&Show Matrix" run end to end in scripted mode
// on 16 x 16 buffers.
#include "shell/transform_commands.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "display/buffer_window.h"
#include "display/float_window.h"
#include "ops/transforms/psd.h"
#include "shell/program_fixture.h"

namespace {

// Each test writes a parameter file, starts the program, queues answers for the dialogs and
// message boxes to come, and then issues menu commands by number. Results are read straight from
// the shared globals bw_table (grey levels) and float_table (float buffers), or from the scripted
// log of messages and windows. Answers must be queued before the command that uses them, and float
// buffers must be made before a transform can write to them. Expected values come from direct
// sums, closed formulas or the routine called directly. Tests that loop over start-ups call
// TearDown and SetUp themselves to get a fresh program.
constexpr int kSide = 16;
constexpr const char* kFftFloats =
    "At least two float buffers, having the same \n  size with the BW buffers, are needed \n for this "
    "operation";
constexpr const char* kPeriodogramFloats =
    "At least two float buffers, having the same \n size with the BW buffers, are needed \n for this "
    "operation";
constexpr const char* kThreeFloats = "At least 3 float buffers\nare needed for this operation";
constexpr const char* kNotFittable = "The model cannot be fitted\n to this image";

class TransformCommands : public ProgramTest {
  protected:
    // The size string gives rows first, then columns: "image size=5,7" makes 5 rows of 7. The
    // program reads the parameter file while starting, so the file has to be written before
    // start().
    void start_with(const std::string& size = "image size=16,16") {
        write_par("buffers=7", size);
        start();
    }
    // The Buffers command with `count` float buffers of the size in force
    // (or of cols x rows when given).
    void float_buffers(const std::string& count, const std::string& cols = "", const std::string& rows = "") {
        // Field 104 takes the count, 105 the columns and 106 the rows. An empty cols leaves both
        // size fields as the dialog has them, so rows given alone would be ignored.
        script::DialogAnswer a = script::dialog("BUFFERS").type(104, count);
        if (!cols.empty()) a.type(105, cols).type(106, rows);
        answer(a.ok());
        command(211);
    }
    void fill(int n, uint8_t value) {
        // The loops follow the program's current image size and not kSide, so this also works in
        // the tests that start with other sizes.
        for (int r = 0; r < image_rows; ++r)
            for (int c = 0; c < image_cols; ++c) bw_table[n][r][c] = value;
    }
    // This only queues the answer; the caller has to issue the matching command next. What the
    // three fields mean depends on the dialog: for FFT2D they are the grey-level source, the real
    // part and the imaginary part, for IFFT2D the real part, the imaginary part and the grey-level
    // result.
    void three(const char* dialog, const std::string& a, const std::string& b, const std::string& c) {
        answer(script::dialog(dialog).type(701, a).type(703, b).type(705, c).ok());
    }
    void show_matrix(const std::string& n, bool log, bool centred) {
        answer(script::dialog("SHOWMATRIX").type(701, n).check(720, log).check(721, centred).ok());
        command(840);
    }
    std::string read_all(const std::string& name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(TransformCommands, FftOfALoadedImageSavesItsRealPartAndInvertsExactly) {
    start_with();
    float_buffers("2");
    std::string pixels(kSide * kSide, '\0');
    // The i / 5 term keeps the rows from being plain shifted ramps. Byte 16, the first of row 1,
    // is (592 + 3) % 256 = 83, which differs from byte 0, so a wrong row length shows up in the
    // check after loading.
    for (int i = 0; i < kSide * kSide; ++i) pixels[i] = static_cast<char>((i * 37 + i / 5) % 256);
    {
        // The inner block closes the stream, which flushes the bytes to disk before the command
        // opens the file.
        std::ofstream out(dir_ / "img.raw", std::ios::binary);
        out << pixels;
    }
    // One command opens two dialogs in turn, so two answers are queued in that order: the file
    // name first, then the target buffer and the 16 x 16 size.
    answer(script::dialog("Open").type(601, "img.raw").ok());
    answer(script::dialog("FromBin").type(701, "0").type(745, "16").type(747, "16").ok());
    command(200);
    ASSERT_EQ(bw_table[0][1][0], static_cast<uint8_t>(pixels[16]));

    three("FFT2D", "0", "0", "1");
    command(360);
    // The zero frequency is the sum; (0, 1) against a direct sum in doubles.
    double sum = 0, re01 = 0, im01 = 0;
    // At frequency (0, 1) the row index drops out of the exponent, so the phase depends on c
    // alone. The minus sign fixes the forward convention, and the missing divisor shows that the
    // forward transform is not scaled. The tolerances grow with the sum because float error is
    // relative to the size of the terms.
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) {
            const double v = bw_table[0][r][c];
            sum += v;
            re01 += v * std::cos(-2 * M_PI * c / kSide);
            im01 += v * std::sin(-2 * M_PI * c / kSide);
        }
    EXPECT_NEAR(float_table[0][0][0], sum, 1e-3 * sum);
    EXPECT_NEAR(float_table[0][0][1], re01, 1e-5 * sum);
    EXPECT_NEAR(float_table[1][0][1], im01, 1e-5 * sum);

    answer(script::dialog("TOBIN").type(701, "0").type(745, "16").type(747, "16").type(601, "re.flt").ok());
    command(218);
    // The file must hold the raw floats and nothing else: 16 x 16 elements with no header. Its
    // rows are compared one at a time through the row pointers, so the test does not rely on the
    // matrix being one contiguous block, and the bytes must match exactly.
    const std::string saved = read_all("re.flt");
    ASSERT_EQ(saved.size(), sizeof(float) * kSide * kSide);
    for (int r = 0; r < kSide; ++r)
        EXPECT_EQ(
            std::memcmp(saved.data() + sizeof(float) * kSide * r, float_table[0][r], sizeof(float) * kSide),
            0)
            << r;

    three("IFFT2D", "0", "1", "2");
    command(362);
    // Equality can be exact although the transforms work in floats: rounding to the nearest level
    // removes errors far below half a level.
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) ASSERT_EQ(bw_table[2][r][c], bw_table[0][r][c]) << r << "," << c;
    EXPECT_TRUE(script::messages().empty());
}

// The inverse transform's real part is rounded to the nearest level and
// limited to 0..255; its imaginary part stays in its buffer. A zero-frequency
// term of v * R * C comes back as v everywhere.
TEST_F(TransformCommands, InverseFftRoundsAndLimitsTheRealPartAndKeepsTheImaginary) {
    // Truncating would give 12 for 12.7 and 254 for 254.6. Wrapping to a byte would give 44 for
    // 300 and 236 for -20 instead of the limits 255 and 0.
    const struct {
        float value;
        int level;
    } cases[] = {{12.7f, 13}, {12.3f, 12}, {254.6f, 255}, {300.0f, 255}, {-0.3f, 0}, {-20.0f, 0}};
    start_with();
    float_buffers("2");
    for (const auto& k : cases) {
        SCOPED_TRACE(k.value);
        // The inverse writes its result over its two source buffers. After one case they hold
        // constants in every element, which the next case would take for frequencies, so both are
        // cleared first.
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c) float_table[0][r][c] = float_table[1][r][c] = 0.0f;
        // The inverse divides by 16 * 16, so 12.7 goes in as 3251.2 and comes back as 12.7. The
        // imaginary term goes in as -384 and must come back as -1.5, apart from the real part.
        float_table[0][0][0] = k.value * kSide * kSide;
        float_table[1][0][0] = -1.5f * kSide * kSide;
        three("IFFT2D", "0", "1", "2");
        command(362);
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c) {
                ASSERT_EQ(bw_table[2][r][c], k.level) << r << "," << c;
                ASSERT_NEAR(float_table[0][r][c], k.value, 1e-4f) << r << "," << c;
                ASSERT_NEAR(float_table[1][r][c], -1.5f, 1e-6f) << r << "," << c;
            }
    }
}

TEST_F(TransformCommands, SameBufferForBothPartsHoldsTheImageUntransformed) {
    start_with();
    float_buffers("2");
    fill(0, 3);
    three("FFT2D", "0", "1", "1");
    command(360);
    // Element (5, 5) tells the two outcomes apart: the transform of a constant 3 would be 768 at
    // (0, 0) and 0 here, while the untransformed image has 3 here.
    EXPECT_EQ(float_table[1][5][5], 3.0f);
}

TEST_F(TransformCommands, FloatBufferRefusals) {
    struct Case {
        const char* name;
        std::string count, cols, rows;  // float buffers; empty sizes keep the grey-level size
        UINT id;
        const char* dialog;
        std::string message;
        UINT box;
    };
    // Refused with the offer to make the buffers (answered No), but where
    // the float buffers are the command's sources.
    const std::string make = "\n\nMake them now?";
    const std::string renew = "\n\nMake them now? The float buffers there are now are renewed.";
    // MB_DEFBUTTON2 makes No the default, so accepting the box without a choice does not free or
    // create buffers.
    const UINT ask = MB_YESNO | MB_DEFBUTTON2;
    const std::string small = "The float buffers must be at least\n16 rows by 16 columns";
    // Too few buffers gives the plain offer; enough buffers of the wrong size gives the one that
    // warns of renewal. The FFT and the periodogram want the same size as the image, so 32 x 32 is
    // refused as well as 8 x 16, while the other commands here ask for a minimum size.
    const Case cases[] = {
        {"fft, one float", "1", "", "", 360, "FFT2D", kFftFloats + make, ask | MB_ICONINFORMATION},
        {"fft, smaller floats", "2", "8", "16", 360, "FFT2D", kFftFloats + renew, ask | MB_ICONINFORMATION},
        {"inverse, one float", "1", "", "", 362, "IFFT2D", kFftFloats, MB_OK | MB_ICONINFORMATION},
        {"periodogram, larger floats", "2", "32", "32", 359, "Choice2", kPeriodogramFloats + renew,
         ask | MB_ICONINFORMATION},
        {"convolution, two floats", "2", "", "", 357, "CONVO", kThreeFloats + make, ask},
        {"correlation, two floats", "2", "", "", 358, "CONVO", kThreeFloats + make, ask},
        {"convolution, small floats", "3", "16", "8", 357, "CONVO", small + renew, ask},
        {"blackman tukey, small floats", "1", "8", "8", 356, "BTPSD", small + renew, ask},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        start_with();
        float_buffers(k.count, k.cols, k.rows);
        fill(0, 9);
        // The answer must name the dialog the command opens and fill that dialog's own fields.
        // IFFT2D gets float buffer 0 for both parts, the one float buffer its case has.
        if (std::string(k.dialog) == "BTPSD")
            answer(script::dialog("BTPSD").type(701, "0").type(703, "0").type(806, "2").type(807, "2").ok());
        else if (std::string(k.dialog) == "Choice2")
            answer(script::dialog("Choice2").type(701, "0").type(703, "1").ok());
        else if (std::string(k.dialog) == "IFFT2D")
            three("IFFT2D", "0", "0", "1");
        else
            three(k.dialog, "0", "0", "0");
        command(k.id);
        ASSERT_EQ(message_texts(), std::vector<std::string>{k.message});
        EXPECT_EQ(script::messages()[0].type, k.box);
        EXPECT_EQ(script::messages()[0].title, "VELTRA for Windows");
        // Buffer 1 is the destination of the periodogram and of the inverse FFT in these answers.
        // It was not filled, so a 0 here means the refused command left it alone.
        EXPECT_EQ(bw_table[1][8][8], 0);
        // gtest calls SetUp once before the test body and TearDown once after it. Ending each pass
        // with this pair gives the next case a fresh program and message log, and leaves one SetUp
        // open for gtest's own TearDown.
        TearDown();
        SetUp();
    }
}

TEST_F(TransformCommands, PeriodogramOfAConstantImageLightsTheCentreOnly) {
    start_with();
    float_buffers("2");
    fill(0, 10);
    // The destination starts at 77, so the zeros expected off the centre must have been written by
    // the command.
    fill(1, 77);
    answer(script::dialog("Choice2").type(701, "0").type(703, "1").ok());
    command(359);
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c)
            ASSERT_EQ(bw_table[1][r][c], r == 8 && c == 8 ? 255 : 0) << r << "," << c;
    // The float buffer keeps the spectrum unshifted, with its zero frequency of 2560 at (0, 0).
    // Only the grey-level picture has it moved to (8, 8).
    EXPECT_FLOAT_EQ(float_table[0][0][0], 10.0f * kSide * kSide);

    // An all-zero image has an all-zero spectrum.
    fill(0, 0);
    answer(script::dialog("Choice2").type(701, "0").type(703, "1").ok());
    command(359);
    // There is no peak to stretch to 255 here. The centre still held 255 from the run before, so 0
    // proves that the picture was written again.
    EXPECT_EQ(bw_table[1][8][8], 0);
}

TEST_F(TransformCommands, ConvolutionWithAnImpulseCopiesTheQuarterAndAsksFirst) {
    start_with();
    float_buffers("3");
    // r * 16 + c gives each of the 256 pixels its own value, so a copy from a wrong position
    // cannot pass unnoticed.
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) bw_table[0][r][c] = static_cast<uint8_t>(r * 16 + c);
    bw_table[1][1][2] = 1;  // shift down 1, right 2

    // Cancel in the confirmation changes nothing.
    float_table[0][0][0] = -5.0f;
    three("CONVO", "0", "1", "0");
    // The queued reply goes to the next message box and must be in place before the command. The
    // later run queues none, and there the box counts as accepted.
    script::queue_message_answer(IDCANCEL);
    command(357);
    ASSERT_EQ(message_texts(),
              std::vector<std::string>{"This operation will destroy \n the last two float buffers"});
    EXPECT_EQ(script::messages()[0].type, MB_OKCANCEL | MB_ICONINFORMATION);
    EXPECT_EQ(float_table[0][0][0], -5.0f);

    three("CONVO", "0", "1", "0");
    command(357);
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) {
            // The source quarter is 8 x 8, so shifted by (1, 2) it covers rows 1 to 8 and columns
            // 2 to 9. Element (8, 9) is source pixel (7, 7), or 7 * 16 + 7 = 119. The zeros around
            // it show that the quarter is padded and does not wrap.
            const bool inside = r >= 1 && r < 9 && c >= 2 && c < 10;
            const float want = inside ? static_cast<float>((r - 1) * 16 + (c - 2)) : 0.0f;
            ASSERT_NEAR(float_table[0][r][c], want, 1e-3) << r << "," << c;
        }
    // The sources went into the last two float buffers.
    EXPECT_EQ(float_table[2][1][2], 1.0f);
}

// A side that is not a power of two is reported before the size of the
// float buffers, whatever that size.
TEST_F(TransformCommands, ConvolutionAndCorrelationNeedPowerOfTwoSides) {
    struct Case {
        const char* name;
        const char* size;
        std::string cols, rows;  // float buffers; empty: the grey-level size
        UINT id;
    };
    const Case cases[] = {
        {"convolution, 12 columns", "image size=12,16", "", "", 357},
        {"convolution, 12 rows, small floats", "image size=16,12", "8", "8", 357},
        {"correlation, 12 rows", "image size=16,12", "", "", 358},
        {"correlation, 12 columns, small floats", "image size=12,16", "4", "16", 358},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        start_with(k.size);
        float_buffers("3", k.cols, k.rows);
        three("CONVO", "0", "1", "0");
        command(k.id);
        // Exactly one message is expected, so the refusal also comes before the question about
        // destroying the last two float buffers.
        EXPECT_EQ(message_texts(), std::vector<std::string>{"One of the dimensions is not a power of 2"});
        EXPECT_EQ(script::messages()[0].type, UINT(MB_OK));
        TearDown();
        SetUp();
    }
}

TEST_F(TransformCommands, CorrelationOfOneImageTwiceIsItsAutoCorrelation) {
    start_with();
    // The last two float buffers are overwritten as work space. With four of them, buffers 0 and 1
    // stay free for the results of the two runs.
    float_buffers("4");
    fill(2, 4);
    three("CONVO", "2", "2", "0");
    command(358);
    // A constant a over the 8 x 8 quarter: a^2 (R - |k|)(C - |l|) / (R C).
    EXPECT_NEAR(float_table[0][0][0], 16.0f, 1e-4);
    EXPECT_NEAR(float_table[0][2][0], 16.0f * 6 / 8, 1e-4);
    EXPECT_NEAR(float_table[0][15][1], 16.0f * 7 * 7 / 64, 1e-4);  // lags -1, 1
    EXPECT_NEAR(float_table[0][8][0], 0.0f, 1e-4);

    // Two different images: the copy one row lower peaks at lag -1 (row 2R - 1).
    fill(3, 0);
    fill(4, 0);
    // The single bright pixels sit at (3, 3) and (4, 3), so the peak also fixes the sign
    // convention: with the two images swapped it would move from row 15 to row 1.
    bw_table[3][3][3] = 100;
    bw_table[4][4][3] = 100;
    three("CONVO", "3", "4", "1");
    command(358);
    float best = -1;
    int best_r = -1, best_c = -1;
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c)
            if (float_table[1][r][c] > best) {
                best = float_table[1][r][c];
                best_r = r;
                best_c = c;
            }
    EXPECT_EQ(best_r, 15);
    EXPECT_EQ(best_c, 0);
}

// An image whose sides are not powers of two: "&FFT" transforms it, the
// inverse gives it back exactly, "&Periodogram" and both PSD estimates run;
// none says anything.
TEST_F(TransformCommands, FftPeriodogramAndPsdTakeAnySize) {
    // The sides are odd and differ from each other, so swapped rows and columns or a wrongly
    // rounded half would change the results below.
    start_with("image size=5,7");
    float_buffers("2");
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 7; ++c) bw_table[0][r][c] = static_cast<uint8_t>((r * 53 + c * 29 + r * c) % 256);
    three("FFT2D", "0", "0", "1");
    command(360);
    double sum = 0, re = 0, im = 0;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 7; ++c) {
            sum += bw_table[0][r][c];
            // This is frequency (1, 2): one cycle down the 5 rows and two across the 7 columns.
            // The factors 1.0 and 2.0 keep r / 5 and c / 7 from being integer divisions, which
            // would give 0.
            re += bw_table[0][r][c] * std::cos(-2 * M_PI * (1.0 * r / 5 + 2.0 * c / 7));
            im += bw_table[0][r][c] * std::sin(-2 * M_PI * (1.0 * r / 5 + 2.0 * c / 7));
        }
    EXPECT_NEAR(float_table[0][0][0], sum, 1e-3);
    EXPECT_NEAR(float_table[0][1][2], re, 1e-2);
    EXPECT_NEAR(float_table[1][1][2], im, 1e-2);
    three("IFFT2D", "0", "1", "2");
    command(362);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 7; ++c) EXPECT_EQ(bw_table[2][r][c], bw_table[0][r][c]) << r << "," << c;

    fill(3, 10);
    answer(script::dialog("Choice2").type(701, "3").type(703, "4").ok());
    command(359);
    // The zero frequency at row (i + R/2) mod R = 0, column (j + C/2) mod C = 0.
    EXPECT_EQ(bw_table[4][3][4], 255);
    // With halves rounded down to 2 and 3, the centre formula gives row 3 and column 4. Shifting
    // the other way would light (2, 3) instead. On even sides both shifts land on the same pixel,
    // so it takes an odd size to tell them apart.
    EXPECT_EQ(bw_table[4][2][3], 0);

    answer(script::dialog("ARPSD")
               .type(701, "0")
               .type(703, "0")
               .type(705, "1")
               .type(806, "1")
               .type(807, "1")
               .ok());
    command(355);
    EXPECT_TRUE(std::isfinite(float_table[0][4][6]));
    // The autoregressive estimate filled the whole 5 x 7 buffer, its last element included. The
    // mark replaces that value so that the next command can be shown to stop short of it.
    float_table[0][4][6] = -1.0f;
    answer(script::dialog("BTPSD").type(701, "0").type(703, "0").type(806, "1").type(807, "1").ok());
    command(356);
    // The 4 x 6 estimate of the 2 x 3 corner; the last row and column stay.
    EXPECT_TRUE(std::isfinite(float_table[0][3][5]));
    EXPECT_EQ(float_table[0][4][6], -1.0f);
    // gtest evaluates the streamed text only when the check fails, and then there is a first
    // message, so the index is valid.
    EXPECT_TRUE(script::messages().empty()) << script::messages()[0].text;
}

TEST_F(TransformCommands, ArPsdRefusesBadSizesAndAnAllZeroImage) {
    start_with();
    float_buffers("1");
    float_table[0][0][0] = -1.0f;
    // The parameters are the left, right and row window sizes, in fields 705, 806 and 807. They
    // stay strings so that a value such as "-1" reaches the dialog as typed.
    auto ar = [&](const char* nxl, const char* nxr, const char* ny) {
        answer(script::dialog("ARPSD")
                   .type(701, "0")
                   .type(703, "0")
                   .type(705, nxl)
                   .type(806, nxr)
                   .type(807, ny)
                   .ok());
        command(355);
    };
    const std::string sizes =
        "The window sizes must be 0 or more, and\n(Y + 1) x (X Left + X Right + 1) at most 512";
    ar("-1", "0", "0");
    // (30 + 1) x (10 + 10 + 1) = 651, above the limit of 512, though each size would pass by
    // itself.
    ar("10", "10", "30");  // 31 * 21 positions
    EXPECT_EQ(message_texts(), (std::vector<std::string>{sizes, sizes}));

    fill(0, 0);
    ar("1", "1", "1");
    // The log grows over the whole test: two size refusals and now this one. The count is asserted
    // first because the next line reads index 2.
    ASSERT_EQ(script::messages().size(), 3u);
    EXPECT_EQ(script::messages()[2].text, kNotFittable);
    EXPECT_EQ(float_table[0][0][0], -1.0f);

    // No unknowns: the spectrum is the mean square everywhere.
    fill(0, 3);
    // Zero windows leave (0 + 1) x (0 + 0 + 1) = 1 position, the pixel itself, so nothing has to
    // be solved and even a constant image works: 3 squared is 9. This is the first run to
    // overwrite the -1 set at the start.
    ar("0", "0", "0");
    EXPECT_EQ(script::messages().size(), 3u);
    EXPECT_NEAR(float_table[0][0][0], 9.0f, 1e-4);
    EXPECT_NEAR(float_table[0][7][11], 9.0f, 1e-4);

    // A non-zero constant is fitted.
    fill(0, 6);
    ar("1", "1", "1");
    EXPECT_EQ(script::messages().size(), 3u);
    EXPECT_TRUE(std::isfinite(float_table[0][3][3]));
}

TEST_F(TransformCommands, BlackmanTukeyWithUnitWindowsIsTheMeanSquare) {
    start_with();
    float_buffers("1");
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) bw_table[0][r][c] = static_cast<uint8_t>((r + c) % 2 == 0 ? 2 : 4);
    answer(script::dialog("BTPSD").type(701, "0").type(703, "0").type(806, "1").type(807, "1").ok());
    command(356);
    // Windows of 1 keep only lag zero, so the spectrum is flat at (4 + 16) / 2 = 10. The squared
    // mean would be 9, so the two cannot be confused. Index 15 shows that the full 16 x 16 result
    // is written although the source is the 8 x 8 quarter.
    for (int r : {0, 5, 15})
        for (int c : {0, 9, 15}) EXPECT_NEAR(float_table[0][r][c], 10.0f, 1e-4) << r << "," << c;

    answer(script::dialog("BTPSD").type(701, "0").type(703, "0").type(806, "0").type(807, "3").ok());
    command(356);
    EXPECT_EQ(message_texts(), std::vector<std::string>{"The window sizes must be 1 or more"});
}

// "&AR PSD" takes nxl from 705, nxr from 806 and ny from 807 over the whole
// image; "&Blackman Tukey PSD" takes wy from 807 and wx from 806 over the
// top-left quarter. The command's result is the routine's, called directly.
TEST_F(TransformCommands, PsdCommandsPassTheirFieldsInTheRoutinesOrder) {
    struct Case {
        const char* name;
        UINT id;
        const char *f705, *f806, *f807;
        // The lambdas capture nothing, so they convert to plain function pointers, and each has to
        // repeat its case's sizes as literals. The autoregressive routine takes them as rows,
        // right, left and the other as rows, columns, neither in the order of the field numbers.
        // Keep the strings and the literals in step when changing a case.
        int16_t (*direct)(uint8_t**, float**);
    };
    const Case cases[] = {
        {"ar, right", 355, "0", "2", "1",
         [](uint8_t** s, float** o) { return psd_autoregressive(s, o, 16, 16, 1, 2, 0); }},
        {"ar, left", 355, "2", "0", "1",
         [](uint8_t** s, float** o) { return psd_autoregressive(s, o, 16, 16, 1, 0, 2); }},
        {"ar, rows", 355, "1", "0", "2",
         [](uint8_t** s, float** o) { return psd_autoregressive(s, o, 16, 16, 2, 0, 1); }},
        {"bt, tall", 356, "", "1", "3",
         [](uint8_t** s, float** o) { return psd_blackman_tukey(s, o, 3, 1, 8, 8); }},
        {"bt, wide", 356, "", "4", "2",
         [](uint8_t** s, float** o) { return psd_blackman_tukey(s, o, 2, 4, 8, 8); }},
    };
    // One start serves all the cases: the commands leave the source image alone, and each case
    // overwrites both float buffers in full before they are compared.
    start_with();
    float_buffers("2");
    // A texture without symmetries, so that swapped sizes give other spectra.
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c)
            bw_table[0][r][c] = static_cast<uint8_t>((r * 37 + c * 11 + (r * c) % 7 + r * r * c) % 256);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        script::DialogAnswer a =
            script::dialog(k.id == 355 ? "ARPSD" : "BTPSD").type(701, "0").type(703, "0");
        if (k.id == 355) a.type(705, k.f705);
        answer(a.type(806, k.f806).type(807, k.f807).ok());
        command(k.id);
        // The direct result goes into buffer 1 beside the command's result in buffer 0. Both come
        // from the same routine on the same input, so the elements can be compared for exact
        // equality.
        ASSERT_EQ(k.direct(bw_table[0], float_table[1]), 0);
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c)
                ASSERT_EQ(float_table[0][r][c], float_table[1][r][c]) << r << "," << c;
    }
    EXPECT_TRUE(script::messages().empty());
}

// "&DCT" cuts the whole image into B x B blocks (partial ones at the bottom
// and right of a side that is not a multiple of B); "In&verse DCT" gives the
// image back exactly and leaves the coefficients as they were.
TEST_F(TransformCommands, DctThenInverseDctGiveTheImageBack) {
    struct Case {
        const char* size;
        int rows, cols;
        const char* block;
    };
    // Only 24 x 40 with B = 16 has partial blocks: 8 rows are left at the bottom and 8 columns at
    // the right. The others divide evenly, the last into a single block as large as the image.
    const Case cases[] = {{"image size=24,40", 24, 40, "8"},
                          {"image size=24,40", 24, 40, "16"},
                          {"image size=20,12", 20, 12, "4"},
                          {"image size=16,16", 16, 16, "16"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.size << " B " << k.block);
        start_with(k.size);
        float_buffers("2");
        for (int r = 0; r < k.rows; ++r)
            for (int c = 0; c < k.cols; ++c)
                bw_table[0][r][c] = static_cast<uint8_t>((r * 29 + c * c * 7) % 256);
        three("DCT", "0", "1", k.block);
        command(364);
        // The first coefficient of the first block is 4 times its sum.
        const int b = std::atoi(k.block);
        double sum = 0;
        for (int r = 0; r < b; ++r)
            for (int c = 0; c < b; ++c) sum += bw_table[0][r][c];
        EXPECT_NEAR(float_table[1][0][0], 4 * sum, 1e-5 * 4 * sum);

        // The coefficients are copied before the inverse runs, since its source buffer is
        // afterwards compared element by element to show that it was not used as work space.
        std::vector<float> coef;
        for (int r = 0; r < k.rows; ++r)
            coef.insert(coef.end(), float_table[1][r], float_table[1][r] + k.cols);
        // The inverse writes to grey-level buffer 1, so buffer 0 still holds the original for the
        // comparison.
        three("IDCT", "1", "1", k.block);
        command(365);
        for (int r = 0; r < k.rows; ++r)
            for (int c = 0; c < k.cols; ++c) {
                ASSERT_EQ(bw_table[1][r][c], bw_table[0][r][c]) << r << "," << c;
                ASSERT_EQ(float_table[1][r][c], coef[std::size_t(r) * k.cols + c]) << r << "," << c;
            }
        EXPECT_TRUE(script::messages().empty());
        TearDown();
        SetUp();
    }
}

TEST_F(TransformCommands, DctRefusalsWriteNothing) {
    const std::string block_size = "The block size must be a power of 2\nno larger than the image";
    struct Case {
        const char* name;
        std::string cols, rows;  // float buffers; empty: the grey-level size
        const char* block;
        std::string message;  // empty: the message naming the field
        const char* buffer = "0";
    };
    // The image has 16 rows and 32 columns, so a block of 32 fits the columns but not the rows and
    // is refused. The last case leaves its message empty because the text names the buffer field
    // and is put together in the loop.
    const Case cases[] = {
        {"small floats", "16", "8", "4", "The float buffers must be at least\n16 rows by 32 columns"},
        {"block 6", "", "", "6", block_size},
        {"block not a number", "", "", "x", "Block Size: x\nIt takes a whole number."},
        {"block -4", "", "", "-4", block_size},
        {"block above the rows", "", "", "32", block_size},
        {"no such float buffer", "", "", "4", "", "1"},
    };
    for (UINT id : {364u, 365u}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << id << " " << k.name);
            start_with("image size=16,32");
            float_buffers("1", k.cols, k.rows);
            fill(0, 9);
            fill(1, 5);
            float_table[0][0][0] = -3.0f;
            // The two dialogs take the float buffer in different places: the forward transform has
            // it second, as its result, and the inverse has it first, as its source.
            if (id == 364)
                three("DCT", "0", k.buffer, k.block);
            else
                three("IDCT", k.buffer, "1", k.block);
            command(id);
            const std::string no_buffer =
                std::string(id == 364 ? "Coefficients matrix: 1" : "Coefficients matrix: 1") +
                "\nThere is only float buffer 0.";
            // The forward transform writes its float buffer: it offers to make
            // it (answered No).
            std::string told = k.message.empty() ? no_buffer : k.message;
            if (id == 364 && k.message.empty()) told += "\n\nMake them now?";
            // A column count of "16" marks the case with small float buffers. The offer to renew
            // them is expected from the forward transform alone, since new buffers would lose the
            // coefficients the inverse is to read.
            if (id == 364 && k.cols == "16")
                told += "\n\nMake them now? The float buffers there are now are renewed.";
            EXPECT_EQ(message_texts(), std::vector<std::string>{told});
            // Both marks are checked for both commands, so a refused transform may not touch its
            // source either.
            EXPECT_EQ(float_table[0][0][0], -3.0f);
            EXPECT_EQ(bw_table[1][0][0], 5);
            TearDown();
            SetUp();
        }
    }
}

TEST_F(TransformCommands, ShowMatrixPaintsScalesCentresAndReadsOut) {
    start_with();
    float_buffers("2");
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) float_table[0][r][c] = 0.0f;
    // The values run from -100 to 100, so the linear view maps -100 to 0 and 100 to 255, and 50
    // falls at 150 / 200 of the range. surface_pixel takes x before y, so element (0, 2) is read
    // at x = 2, y = 0.
    float_table[0][0][0] = 100.0f;
    float_table[0][0][1] = 50.0f;
    float_table[0][0][2] = -100.0f;

    show_matrix("0", false, false);
    HWND linear = script::find_window("Float Buffer # 0");
    ASSERT_NE(linear, nullptr);
    EXPECT_EQ(script::window_class(linear), "floatview");
    EXPECT_EQ(script::surface_pixel(linear, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(script::surface_pixel(linear, 2, 0), 0x000000u);
    EXPECT_EQ(script::surface_pixel(linear, 1, 0), 0xBFBFBFu);  // 50: 191.25 rounded

    // Logarithmic and centred: |-100| is as bright as 100, zero frequency at (8, 8).
    show_matrix("0", true, true);
    // Both windows carry the same title because they show the same buffer; index 1 picks the
    // second match.
    HWND centred = script::find_window("Float Buffer # 0", 1);
    ASSERT_NE(centred, nullptr);
    EXPECT_EQ(script::surface_pixel(centred, 8, 8), 0xFFFFFFu);
    EXPECT_EQ(script::surface_pixel(centred, 10, 8), 0xFFFFFFu);
    EXPECT_EQ(script::surface_pixel(centred, 0, 0), 0x000000u);

    command(212);  // the read-out on
    ASSERT_NE(readout_window, nullptr);
    // Centring moves the elements by 8 rows and 8 columns, so the mouse at x = 9, y = 8 is over
    // element (0, 1). The read-out must give that index and the stored 50, not the displayed
    // position or the logarithm.
    script::move(centred, 9, 8);
    ASSERT_FALSE(script::texts(readout_window).empty());
    EXPECT_EQ(script::texts(readout_window).back().text.rfind(" X=0001  Y=0000  V=50", 0), 0u);

    // A command that writes the buffer repaints the windows on it.
    fill(0, 0);
    // The transform of the zero image fills float buffer 0 with zeros, so pixel (0, 0), white
    // until now, turns black only if the open window is repainted.
    three("FFT2D", "0", "0", "1");
    command(360);
    EXPECT_EQ(script::surface_pixel(linear, 0, 0), 0x000000u);

    // A float number beyond the count ends silently; the Buffers command
    // closes the windows of the floats it frees.
    const size_t windows = script::windows().size();
    show_matrix("2", false, false);
    EXPECT_EQ(script::windows().size(), windows);
    float_buffers("0");
    EXPECT_FALSE(IsWindow(linear));
    EXPECT_FALSE(IsWindow(centred));
}

TEST_F(TransformCommands, BuffersCommandClosesOnlyTheFreedFloatWindows) {
    start_with();
    float_buffers("3");
    show_matrix("0", false, false);
    show_matrix("2", false, false);
    // The handles are taken while both windows exist; after the Buffers command a closed one could
    // no longer be found by its title.
    HWND first = script::find_window("Float Buffer # 0");
    HWND last = script::find_window("Float Buffer # 2");
    float_buffers("2");
    EXPECT_TRUE(IsWindow(first));
    EXPECT_FALSE(IsWindow(last));
    // The count stays at 2 but the size changes, so buffer 0 is replaced too, and its window would
    // otherwise show a freed matrix.
    float_buffers("2", "8", "8");  // a new size frees them all
    EXPECT_FALSE(IsWindow(first));
}

TEST_F(TransformCommands, ReadoutItemStaysUsableWhileAFloatWindowIsOpen) {
    start_with();
    float_buffers("1");
    answer(script::dialog("Choice1").type(701, "0").ok());
    command(332);
    ASSERT_EQ(open_windows, 1);
    HWND image = slot_window[next_slot];
    show_matrix("0", false, false);
    HWND matrix = script::find_window("Float Buffer # 0");
    ASSERT_NE(matrix, nullptr);

    const auto grayed = [](UINT item) {
        return (GetMenuState(main_menu, item, MF_BYCOMMAND) & MF_GRAYED) != 0;
    };
    script::close(image);
    // The image window is gone, but the matrix window can still feed the read-out, so item 212
    // stays enabled until that one closes as well.
    EXPECT_FALSE(grayed(212));
    EXPECT_TRUE(grayed(213));  // writing a pixel needs a buffer window
    script::close(matrix);
    EXPECT_TRUE(grayed(212));
}

TEST(FloatViewLevels, ConstantAndNonFiniteElements) {
    float row0[3] = {7.0f, NAN, INFINITY};
    float row1[3] = {7.0f, -INFINITY, 7.0f};
    // The rows are separate arrays reached through pointers, while the levels come out packed row
    // after row. The finite elements are all 7, a range of zero width, and get level 0. NaN and
    // minus infinity also give 0 and plus infinity gives 255, without stretching the range.
    float* m[2] = {row0, row1};
    uint8_t out[6];
    ASSERT_EQ(float_view_levels(m, 2, 3, 0, out), 0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{0, 0, 255, 0, 0, 0}));
    EXPECT_EQ(float_view_levels(nullptr, 2, 3, 0, out), -1);
}

}  // namespace
