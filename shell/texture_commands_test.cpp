// The Texture commands end to end in scripted mode: each chosen from the
// menu with its dialogs answered as a user would, its buffers, vectors and
// result dialogs compared with the routines called directly on copies.
#include "shell/texture_commands.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "display/float_window.h"
#include "ops/point/convert.h"
#include "ops/segmentation/angular_radial.h"
#include "ops/segmentation/run_length.h"
#include "ops/segmentation/texture.h"
#include "ops/test_matrix.h"
#include "ops/transforms/fft.h"
#include "shell/program_fixture.h"

namespace {

using Image = TestMatrix<uint8_t>;
using Floats = TestMatrix<float>;
using Counts = TestMatrix<int16_t>;

// A region away from every border, so a command that ignored it would show.
constexpr Roi kRegion{11, 6, 243, 250};

// Prints one value as the program's dialogs do. The 64 bytes are enough for any finite float with
// "%f", whose longest form has 39 digits before the point and 6 after it.
std::string formatted(const char* format, double v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// Does not start the program in a SetUp of its own: several tests first write a parameter file
// with the buffer count or image size, which has to be there before start().
class TextureCommands : public ProgramTest {
  protected:
    // Spreads the levels evenly over 0 to 255: 16 levels are 255 / 15 = 17 apart, 4 levels are 85
    // apart, and 256 levels give every value. At least two levels are needed, since one would
    // divide by 0.
    void fill_random(int16_t n, unsigned seed, int levels = 256) {
        std::mt19937 gen(seed);
        for (int r = 0; r < image_rows; ++r)
            for (int c = 0; c < image_cols; ++c)
                bw_table[n][r][c] = uint8_t(gen() % levels * (255 / (levels - 1)));
    }
    void fill(int16_t n, uint8_t v) {
        for (int r = 0; r < image_rows; ++r)
            for (int c = 0; c < image_cols; ++c) bw_table[n][r][c] = v;
    }
    // Copies the top left rows x cols of a float buffer so that it can be compared as a whole. The
    // buffer must be at least that large; nothing here checks it.
    Floats float_copy(int16_t n, int rows, int cols) {
        Floats m(rows, cols);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) m[r][c] = float_table[n][r][c];
        return m;
    }
    // The Buffers command: float and integer counts with their sizes (empty:
    // the size in force).
    void buffers(const std::string& floats, const std::string& ints, const std::string& float_cols = "",
                 const std::string& float_rows = "", const std::string& int_cols = "",
                 const std::string& int_rows = "") {
        // The answer counts as one more dialog in script::dialogs(), which the totals expected by
        // the tests include.
        script::DialogAnswer a = script::dialog("BUFFERS").type(104, floats).type(107, ints);
        // Columns and rows go together: only the column text is tested, so giving columns without
        // rows would type an empty row field.
        if (!float_cols.empty()) a.type(105, float_cols).type(106, float_rows);
        if (!int_cols.empty()) a.type(108, int_cols).type(109, int_rows);
        answer(a.ok());
        command(211);
    }
    std::string read_all(const std::string& name) {
        // Binary mode keeps raw floats and "\r\n" byte for byte, which the comparisons with saved
        // files rely on.
        std::ifstream in(dir_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The fields of the last dialog against values printed with "%f".
    void expect_shown(const std::vector<int>& fields, const std::vector<float>& values) {
        // The two lists run in parallel with result_values: position i is the index of the value,
        // while fields[i] is the control that shows it. The value is compared exactly and its text
        // as rounded by "%f".
        for (size_t i = 0; i < fields.size(); ++i) {
            EXPECT_EQ(result_values[i], values[i]) << i;
            EXPECT_EQ(last_dialog_field(fields[i]), formatted("%f", values[i])) << fields[i];
        }
    }
};

// Follows the histogram from the menu into vectors[0] and from there into the parameter dialog,
// then checks that refused input leaves the vector alone. Dialogs and messages are counted from
// the start of the test.
TEST_F(TextureCommands, DifferenceHistogramAndItsParameters) {
    start();
    fill_random(2, 5);
    roi = kRegion;
    // As long as the program's vector and filled with 0, because the comparison covers all
    // vector_length elements, including those the routine may leave untouched.
    std::vector<float> h(size_t(vector_length), 0.0f);
    Image img = copy_of(2);
    // The displacement -3, 2 is x, then y, matching fields 806 and 807 below.
    ASSERT_EQ(grey_difference_histogram(img.rows_ptr(), h.data(), -3, 2, roi.r0, roi.c0, roi.r1, roi.c1), 0);

    answer(script::dialog("GRAYHIST").type(701, "2").type(806, "-3").type(807, "2").ok());
    answer(script::dialog("SignDlg").ok());
    command(815);
    ASSERT_EQ(script::dialogs().size(), 2u);
    EXPECT_EQ(script::dialogs()[1].template_name, "SignDlg");
    EXPECT_EQ(std::vector<float>(vectors[0], vectors[0] + vector_length), h);

    answer(script::dialog("DISPLAYPARAM2").ok());
    command(816);
    ASSERT_EQ(script::dialogs().size(), 3u);
    EXPECT_EQ(script::dialogs()[2].template_name, "DISPLAYPARAM2");
    // The order follows the indices at which the command stores them: contrast in
    // result_values[0], angular second moment in 1, entropy in 2, mean in 3.
    expect_shown({701, 703, 705, 711}, {gldh_contrast(h.data()), gldh_angular_second_moment(h.data()),
                                        gldh_entropy(h.data()), gldh_mean(h.data())});

    // A displacement as wide as the region: a message, the vector kept, no plot.
    answer(script::dialog("GRAYHIST").type(701, "2").type(806, "244").type(807, "0").ok());
    command(815);
    // The region spans columns 6 to 250, that is 244, so an x displacement of 244 is the smallest
    // one refused.
    EXPECT_EQ(message_texts(), std::vector<std::string>{"The displacement must be smaller than the region"});
    // Only the input dialog was added to the three before it; a plot would have made five.
    EXPECT_EQ(script::dialogs().size(), 4u);
    EXPECT_EQ(std::vector<float>(vectors[0], vectors[0] + vector_length), h);
    // A number that is no buffer is told, naming the field.
    answer(script::dialog("GRAYHIST").type(701, "40").type(806, "1").type(807, "0").ok());
    command(815);
    EXPECT_EQ(script::dialogs().size(), 5u);
    ASSERT_EQ(script::messages().size(), 2u);
    // Just the beginning is compared, as the highest buffer number that follows depends on how
    // many buffers the program has. A result of 0 from rfind means the text starts with it.
    EXPECT_EQ(script::messages()[1].text.rfind("Source Image: 40\nThere are grey-level buffers 0 to ", 0), 0u)
        << script::messages()[1].text;

    // A constant region: one difference, no entropy (not "-0.000000").
    fill(2, 9);
    answer(script::dialog("GRAYHIST").type(701, "2").type(806, "1").type(807, "1").ok());
    answer(script::dialog("SignDlg").ok());
    command(815);
    answer(script::dialog("DISPLAYPARAM2").ok());
    command(816);
    // All the weight is on a single difference, so the sum of squares is 1 * 1 = 1 and the entropy
    // is -(1 * ln 1), which the command turns from -0 into 0 by adding 0.
    EXPECT_EQ(last_dialog_field(703), "1.000000");
    EXPECT_EQ(last_dialog_field(705), "0.000000");
    EXPECT_TRUE(script::errors().empty()) << script::errors().front();
}

// Takes the matrix through its life: refused before it exists, built and shown in a window, read
// by the parameter dialog, kept through refusals, and forgotten once the float buffers are made
// anew.
TEST_F(TextureCommands, CoOccurrenceMatrixAndItsParameters) {
    write_par("buffers=7");
    start();
    command(820);
    EXPECT_EQ(message_texts(), std::vector<std::string>{"Build a co-occurrence matrix first"});
    // The refusal comes before CORRGLCM opens, so no answer is queued for it.
    EXPECT_TRUE(script::dialogs().empty());
    buffers("2", "0");
    // Stops here on failure, because float_table[1] is read directly below.
    ASSERT_EQ(float_count, 2);
    answer(script::dialog("SHOWMATRIX").type(701, "1").ok());
    command(840);
    HWND window = script::find_window("Float Buffer # 1");
    ASSERT_NE(window, nullptr);
    // The pixel has to be black now for the white one below to prove that the command repainted
    // the window.
    ASSERT_EQ(script::surface_pixel(window, 0, 0), 0x000000u);

    // A constant image: all pairs at (0, 0); the window repaints.
    fill(0, 0);
    roi = kRegion;
    answer(script::dialog("COOCCURR").type(701, "0").type(703, "1").type(806, "1").type(807, "0").ok());
    command(819);
    // Every pair falls on one element, which therefore holds the whole probability, 1.
    EXPECT_EQ(float_table[1][0][0], 1.0f);
    EXPECT_EQ(script::surface_pixel(window, 0, 0), 0xFFFFFFu);
    // The one message is still the refusal at the start; building the matrix added none.
    EXPECT_TRUE(script::messages().size() == 1u);

    fill_random(0, 8, 16);
    Image img = copy_of(0);
    Floats P(256, 256);
    // The direct call and the typed fields use the same displacement, x -2 and y 3, and the same
    // region, so the matrices must agree element for element.
    ASSERT_EQ(co_occurrence_matrix(img.rows_ptr(), P.rows_ptr(), -2, 3, roi.r0, roi.c0, roi.r1, roi.c1), 0);
    answer(script::dialog("COOCCURR").type(701, "0").type(703, "1").type(806, "-2").type(807, "3").ok());
    command(819);
    ASSERT_EQ(float_copy(1, 256, 256), P);

    // The dialog proposes the marginal's mean and deviation; OK takes them.
    double mean = 0, deviation = 0;
    glcm_row_marginal(P.rows_ptr(), &mean, &deviation);
    answer(script::dialog("CORRGLCM").ok());
    answer(script::dialog("DISPLAYPARAM4").ok());
    command(820);
    // The six are BUFFERS, SHOWMATRIX, COOCCURR twice, CORRGLCM and DISPLAYPARAM4, which puts
    // CORRGLCM at index 4.
    ASSERT_EQ(script::dialogs().size(), 6u);
    EXPECT_EQ(script::dialogs()[4].template_name, "CORRGLCM");
    EXPECT_EQ(script::dialogs()[4].fields,
              (std::vector<std::pair<int, std::string>>{{701, formatted("%g", mean)},
                                                        {703, formatted("%g", deviation)}}));
    // The proposed numbers pass through "%g" text with six significant digits before the command
    // reads them back. The expected correlation must take the same detour, or the exact comparison
    // would fail on the lost digits.
    const float proposed_mean = std::stof(formatted("%g", mean));
    const float proposed_sd = std::stof(formatted("%g", deviation));
    // The command passes the deviation squared as the divisor, so the direct call needs the square
    // too.
    const float proposed_var = proposed_sd * proposed_sd;
    EXPECT_EQ(result_values[4], glcm_correlation(P.rows_ptr(), &proposed_mean, &proposed_var));
    EXPECT_NEAR(result_values[4], 0.0f, 0.05f);  // random levels hardly correlate

    // Typed values of more than four characters are read whole.
    const float typed_mean = 127.53f, typed_sd = 73.125f, typed_var = typed_sd * typed_sd;
    answer(script::dialog("CORRGLCM").type(701, "127.53").type(703, "73.125").ok());
    answer(script::dialog("DISPLAYPARAM4").ok());
    command(820);
    float out[5];
    glcm_parameters(P.rows_ptr(), &typed_mean, &typed_var, out);
    expect_shown({701, 703, 705, 711, 713}, {out[0], out[1], out[2], out[3], out[4]});
    EXPECT_TRUE(script::messages().size() == 1u);

    // Refusals: a deviation of 0, a displacement too large (P kept).
    answer(script::dialog("CORRGLCM").type(701, "100").type(703, "0").ok());
    command(820);
    // The region spans rows 11 to 243, that is 232, so a y displacement of -232 is refused: the
    // size counts, not the sign.
    answer(script::dialog("COOCCURR").type(701, "0").type(703, "1").type(806, "0").type(807, "-232").ok());
    command(819);
    EXPECT_EQ(message_texts(),
              (std::vector<std::string>{"Build a co-occurrence matrix first",
                                        "The standard deviation must not be 0",
                                        "The displacement must be smaller than the region"}));
    // Neither the zero deviation nor the refused displacement may have touched the matrix.
    EXPECT_EQ(float_copy(1, 256, 256), P);

    // Float buffers below 256 x 256 cannot hold P; the matrix they held is gone.
    buffers("2", "0", "256", "128");
    // Drops the messages so far, so that the list below starts with the offer to make larger
    // buffers.
    script::clear_record();
    answer(script::dialog("COOCCURR").type(701, "0").type(703, "1").type(806, "1").type(807, "0").ok());
    command(819);
    // With 128 rows the renewed buffers are below the 256 that the matrix needs, and the offer was
    // not taken up, so the parameters are refused as they were at the start.
    command(820);
    EXPECT_EQ(message_texts(),
              (std::vector<std::string>{"The float buffers must be at least\n256 rows by 256 columns\n\nMake "
                                        "them now? The float buffers there are now are renewed.",
                                        "Build a co-occurrence matrix first"}));
    // The question has no icon here, since the co-occurrence command passes 0 for it; No is the
    // default button.
    EXPECT_EQ(script::messages()[0].type, UINT(MB_YESNO | MB_DEFBUTTON2));
    EXPECT_TRUE(script::errors().empty()) << script::errors().front();
}

// Goes through the same stages as the co-occurrence test, with two differences: a bad orientation
// must keep the old matrix, and counts too large for 16 bits must still give a usable one.
TEST_F(TextureCommands, RunLengthMatrixAndItsParameters) {
    write_par("buffers=7");
    start();
    command(818);
    EXPECT_EQ(message_texts(), std::vector<std::string>{"Build a run-length matrix first"});
    buffers("0", "1");
    ASSERT_EQ(int_count, 1);
    // Four levels, 0, 85, 170 and 255, make equal neighbours common enough for runs longer than
    // one pixel.
    fill_random(1, 3, 4);
    roi = kRegion;
    Image img = copy_of(1);
    Counts M(256, 256);
    ASSERT_EQ(run_length_matrix(img.rows_ptr(), M.rows_ptr(), 45, roi.r0, roi.c0, roi.r1, roi.c1), 0);
    answer(script::dialog("RUNLENGTH").type(701, "1").type(703, "0").type(705, "45").ok());
    command(817);
    Counts got(256, 256);
    // Reads the program's matrix into a copy that can be compared as a whole; it has to be
    // generated again after each command.
    got.generate([](int r, int c) { return int_table[0][r][c]; });
    ASSERT_EQ(got, M);
    EXPECT_EQ(script::messages().size(), 1u);

    answer(script::dialog("DISPLAYPARAM3").ok());
    command(818);
    double stats[6];
    rl_parameters(M.rows_ptr(), stats);
    std::vector<float> want;
    // The routine returns doubles, and the command narrows them to float before storing them, so
    // the expected values are narrowed in the same way.
    for (double s : stats) want.push_back(float(s));
    expect_shown({701, 703, 705, 711, 713, 715}, want);

    // An orientation outside the four: a message, the matrix kept.
    answer(script::dialog("RUNLENGTH").type(701, "1").type(703, "0").type(705, "30").ok());
    command(817);
    got.generate([](int r, int c) { return int_table[0][r][c]; });
    // The refused orientation must leave the counts of the 45 degree matrix as they were.
    EXPECT_EQ(got, M);

    // A checkerboard over the whole image: counts held, the matrix kept and
    // its parameters shown.
    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c) bw_table[1][r][c] = uint8_t((r + c) % 2);
    roi_reset();
    answer(script::dialog("RUNLENGTH").type(701, "1").type(703, "0").type(705, "0").ok());
    command(817);
    // Along the rows of a checkerboard every run has length 1. Levels 0 and 1 each have 65536 / 2
    // = 32768 runs, one more than an int16_t can hold, so both counts stop at 32767.
    EXPECT_EQ(int_table[0][0][0], 32767);
    EXPECT_EQ(int_table[0][1][0], 32767);
    answer(script::dialog("DISPLAYPARAM3").ok());
    // A matrix with held counts is still remembered, unlike one refused for its orientation, so
    // the parameters open without a message of their own.
    command(818);
    // Twice 32767: the parameters are worked out from the held counts, not from the true 65536
    // runs.
    EXPECT_EQ(last_dialog_field(701), "65534.000000");
    EXPECT_EQ(message_texts(),
              (std::vector<std::string>{"Build a run-length matrix first",
                                        "The run orientation must be 0, 45, 90 or 135",
                                        "Some run counts exceed 32767 and are held at 32767:\nthe run-length "
                                        "parameters are approximate"}));

    // Integer buffers of fewer than 256 rows cannot hold M; the one that did is gone.
    buffers("0", "1", "", "", "256", "128");
    script::clear_record();
    answer(script::dialog("RUNLENGTH").type(701, "1").type(703, "0").type(705, "0").ok());
    command(817);
    // The smaller integer buffers replaced the one that was remembered, and the offer to enlarge
    // them was not accepted, so there is no matrix to read.
    command(818);
    EXPECT_EQ(message_texts(), (std::vector<std::string>{
                                   "The integer buffers must be at least\n256 rows by 256 columns\n\nMake "
                                   "them now? The integer buffers there are now are renewed.",
                                   "Build a run-length matrix first"}));
    EXPECT_TRUE(script::errors().empty()) << script::errors().front();
}

// 821 on a 64 x 64 image: the centred power spectrum stays in float #1 and
// is saved with 218, the rings and sectors are dumped with 342.
TEST_F(TextureCommands, AngularRadialOfThePowerSpectrum) {
    // The image size is set in the parameter file because it must be in force when the program
    // starts; 64 x 64 is square and a power of 2, as the command requires.
    write_par("buffers=7", "image size=64,64");
    start();
    buffers("3", "0");
    fill_random(1, 21);
    answer(script::dialog("SHOWMATRIX").type(701, "2").ok());
    command(840);
    HWND window = script::find_window("Float Buffer # 2");
    ASSERT_NE(window, nullptr);

    Image img = copy_of(1);
    // The imaginary part is expected to start at 0, as the command fills its own with 0 before the
    // transform.
    Floats re(64, 64), im(64, 64);
    image_to_float(img.rows_ptr(), re.rows_ptr(), 0, 0, 0, 0, 64, 64);
    // Transforms in place, with the same pair as input and output, just as the command does;
    // power_spectrum then works on that result.
    ASSERT_EQ(fft2d(re.rows_ptr(), im.rows_ptr(), re.rows_ptr(), im.rows_ptr(), 0, 0, 0, 0, 0, 64, 64), 0);
    power_spectrum(re.rows_ptr(), im.rows_ptr(), 64, 64);
    std::vector<float> radial(static_cast<size_t>(vector_length)),
        angular(static_cast<size_t>(vector_length));
    // The 256 has to agree with the sector limit the command passes, or the angular vector would
    // be divided differently.
    ASSERT_EQ(angular_radial_distribution(re.rows_ptr(), radial.data(), angular.data(), 64, 64, 256), 0);

    // A tiny region, so that a command which kept to it would give a quite different spectrum.
    roi = {3, 3, 9, 9};  // the whole image is transformed
    answer(script::dialog("PSRTHETA").type(701, "1").type(703, "2").type(705, "0").ok());
    answer(script::dialog("SignDlg").ok());
    command(821);
    ASSERT_EQ(script::dialogs().size(), 4u);  // Buffers, SHOWMATRIX, PSRTHETA, SignDlg
    EXPECT_EQ(script::dialogs()[3].template_name, "SignDlg");
    // Field 703 chose float buffer 2 for the spectrum; buffer 0 from field 705 served as the
    // imaginary part.
    EXPECT_EQ(float_copy(2, 64, 64), re);
    EXPECT_EQ(std::vector<float>(vectors[0], vectors[0] + vector_length), radial);
    EXPECT_EQ(std::vector<float>(vectors[1], vectors[1] + vector_length), angular);
    // The zero frequency is in the middle, the brightest element.
    EXPECT_EQ(script::surface_pixel(window, 32, 32), 0xFFFFFFu);

    answer(
        script::dialog("TOBIN").type(701, "2").type(745, "64").type(747, "64").type(601, "power.flt").ok());
    command(218);
    const std::string saved = read_all("power.flt");
    // The file holds the bare floats, row after row, with nothing before or after them, so its
    // size is that of 64 x 64 elements.
    ASSERT_EQ(saved.size(), sizeof(float) * 64 * 64);
    EXPECT_EQ(std::memcmp(saved.data(), re.data.data(), saved.size()), 0);
    answer(script::dialog("DumpSignal").type(701, "1").type(601, "sectors.txt").ok());
    command(342);
    std::string dump;
    for (int i = 0; i < vector_length; ++i) {
        char line[64];
        // The line break comes before each entry, so the dump starts with an empty line and has no
        // break at its end. Entry 0 begins "\r\n   0".
        std::snprintf(line, sizeof line, "\r\n %3d %10.3f", i, double(angular[size_t(i)]));
        dump += line;
    }
    EXPECT_EQ(read_all("sectors.txt"), dump);
    EXPECT_TRUE(script::messages().empty());
}

// Each case passes the checks that come before its own, so the table also fixes their order:
// different buffers, buffer size, square image, power of 2.
TEST_F(TextureCommands, AngularRadialRefusals) {
    // One refusal: the image size for the parameter file, the float buffer size (empty keeps the
    // one in force), the two destinations typed, and the message with its box type.
    struct Case {
        const char* size;
        std::string float_cols, float_rows;
        const char* first;
        const char* second;
        const char* message;
        UINT box;
    } cases[] = {
        {"image size=64,64", "", "", "0", "0", "Float buffers #1 and #2 must differ",
         MB_OK | MB_ICONINFORMATION},
        {"image size=64,64", "32", "64", "0", "1",
         "At least two float buffers, having the same \n  size with the BW buffers, are needed \n for this "
         "operation\n\nMake them now? The float buffers there are now are renewed.",
         MB_YESNO | MB_DEFBUTTON2 | MB_ICONINFORMATION},
        {"image size=64,128", "", "", "0", "1", "The image must be square", MB_OK | MB_ICONINFORMATION},
        {"image size=48,48", "", "", "0", "1", "One of the dimensions is not a power of 2", MB_OK},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.message);
        write_par("buffers=7", k.size);
        start();
        buffers("2", "0", k.float_cols, k.float_rows);
        // Values the command would overwrite are planted in the vectors and in float buffer 0, so
        // that a refusal arriving after work had begun would show.
        for (float* v : vectors)
            for (int i = 0; i < vector_length; ++i) v[i] = -1.0f;
        float_table[0][1][1] = 5.0f;
        answer(script::dialog("PSRTHETA").type(701, "0").type(703, k.first).type(705, k.second).ok());
        command(821);
        ASSERT_EQ(message_texts(), std::vector<std::string>{k.message});
        // The power of 2 case is a plain box without the information icon, so the type is part of
        // each case.
        EXPECT_EQ(script::messages()[0].type, k.box);
        EXPECT_EQ(script::dialogs().size(), 2u);  // Buffers and PSRTHETA, no plot
        EXPECT_EQ(vectors[0][3], -1.0f);
        EXPECT_EQ(vectors[1][3], -1.0f);
        EXPECT_EQ(float_table[0][1][1], 5.0f);
        // The image size is read when the program starts, so each case needs a fresh one. Ending
        // on SetUp leaves the fixture ready for the TearDown that the test framework calls itself.
        TearDown();
        SetUp();
    }
}

}  // namespace
