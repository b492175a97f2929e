// The histogram, metric, noise, rank and local filter, detector and
// histogram-parameter commands end to end: each command chosen from the menu
// with its dialog answered as a user would, its result compared with the
// routine called directly on copies of the same buffers.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "display/buffer_window.h"
#include "display/results.h"
#include "ops/edges/detectors.h"
#include "ops/filters/histogram.h"
#include "ops/filters/local.h"
#include "ops/filters/noise.h"
#include "ops/filters/rank.h"
#include "ops/segmentation/histogram_params.h"
#include "ops/test_matrix.h"
#include "shell/program_fixture.h"

namespace {

using Image = TestMatrix<uint8_t>;
using Fields = std::vector<std::pair<int, std::string>>;
using Routine = std::function<void(uint8_t** src, uint8_t** dst)>;

// A region away from every border, so a command that ignored it would show.
constexpr Roi kRegion{11, 6, 243, 250};

// The seed fixes the picture, since std::mt19937 gives the same sequence wherever it runs, so a
// failing case can be repeated. The whole buffer is filled, not just kRegion, and the low eight
// bits of each draw give a grey level from 0 to 255.
void fill_random(int16_t buffer, uint32_t seed) {
    std::mt19937 gen(seed);
    for (int r = 0; r < image_rows; ++r)
        for (int c = 0; c < image_cols; ++c) bw_table[buffer][r][c] = static_cast<uint8_t>(gen() & 0xFF);
}

void fill(int16_t buffer, uint8_t v) {
    for (int r = 0; r < image_rows; ++r)
        for (int c = 0; c < image_cols; ++c) bw_table[buffer][r][c] = v;
}

// The expected images start as copies of the destination buffer and then go through the routine,
// so this comparison also catches a command that writes outside kRegion.
bool equals(int16_t buffer, const Image& m) {
    return copy_of(buffer) == m;
}

// Uses the same buffer size and the same conversion to double as metric_command, so the text can
// be compared character for character with what the message box shows. Text beyond 63 characters
// would be cut in both places.
std::string formatted(const char* format, float v) {
    char text[64];
    std::snprintf(text, sizeof text, format, static_cast<double>(v));
    return text;
}

class FilterCommands : public ProgramTest {
  protected:
    // roi is set last, once the program is running, so the commands work on the same limits that
    // the direct routine calls take from kRegion. A derived fixture that needs something done
    // before the program starts must do it before calling this.
    void SetUp() override {
        ProgramTest::SetUp();
        // The random source starts afresh with the program.
        random_reset();
        start();
        // The colour tests fill buffers 0 to 5, which are two colour images of three planes each.
        // ASSERT_GE ends the set-up here when there are fewer, because the tests index bw_table
        // without checking.
        ASSERT_GE(bw_count, 6);
        roi = kRegion;
    }

    // The answer must be queued before the command is issued, because the command asks for its
    // dialog while it runs. The fields are typed in the order given and the dialog is then closed
    // with OK.
    void run(UINT id, const char* dialog, const Fields& fields) {
        script::DialogAnswer a = script::dialog(dialog);
        for (const auto& [field, text] : fields) a.type(field, text);
        answer(a.ok());
        command(id);
    }

    // The file gives the width before the height, the reverse of the routines, which take rows
    // first. Nine significant digits are enough to bring a float back exactly, so the window the
    // command reads equals the values here bit for bit. A 3 by 4 window becomes the lines "3" and
    // "4" and then twelve coefficients.
    void write_float_window(int cols, int rows, const std::vector<float>& values) {
        std::vector<std::string> lines = {std::to_string(cols), std::to_string(rows)};
        for (float v : values) lines.push_back(formatted("%.9g", v));
        write_file("win_f.par", lines);
    }
};

// ---- Grey-level commands

struct GreyCase {
    // Besides selecting the command, the id serves as the seed of the pictures, so each case works
    // on pixels of its own.
    UINT id;
    const char* dialog;
    Fields fields;  // besides source (701) and destination (703)
    // The same work done by a direct call, with the typed parameters written out again as numbers.
    // It is null in the cases of InvalidParametersChangeNothing, which never call it.
    Routine routine;
};

// At namespace scope the lambdas below can use it without a capture. The direct calls read their
// limits here and not from roi, so they do not depend on what a command does to roi.
const Roi& r = kRegion;

// The window sizes typed are unequal in each row that has them, so a command that swapped width
// and height would give another picture: 315 types 3 and 5 and expects 5 rows by 3 columns. The
// noise rows draw from the shared random source, so a caller must call random_reset before the
// direct call and again before the command. colour_cases looks its rows up here by id.
std::vector<GreyCase> grey_cases() {
    return {
        {312,
         "Choice2",
         {},
         [](uint8_t** s, uint8_t** d) {
             // Local vectors stand in for vectors[0] and vectors[1], which the command uses, so
             // working out the expected image leaves the program's own vectors alone. The order
             // matters: the equalisation maps grey levels through the cumulative form, which is
             // made from the histogram.
             std::vector<float> h(static_cast<size_t>(vector_length)), c(h.size());
             image_histogram(s, h.data(), r.r0, r.c0, r.r1, r.c1);
             histogram_cdf(h.data(), c.data());
             image_equalize(s, d, c.data(), r.r0, r.c0, r.r1, r.c1);
         }},
        {314, "Choice2", {}, [](uint8_t** s, uint8_t** d) { image_sharpen(s, d, r.r0, r.c0, r.r1, r.c1); }},
        // Window Size X (806) is the width, Window Size Y (807) the height.
        {315,
         "CHOICE2WD",
         {{806, "3"}, {807, "5"}},
         [](uint8_t** s, uint8_t** d) { image_max_filter(s, d, 5, 3, r.r0, r.c0, r.r1, r.c1); }},
        {316,
         "Choice2WD",
         {{806, "5"}, {807, "3"}},
         [](uint8_t** s, uint8_t** d) { image_median_filter(s, d, 3, 5, r.r0, r.c0, r.r1, r.c1); }},
        {317,
         "CHOICE2WD",
         {{806, "7"}, {807, "4"}},
         [](uint8_t** s, uint8_t** d) { image_min_filter(s, d, 4, 7, r.r0, r.c0, r.r1, r.c1); }},
        {318,
         "Choice2WD",
         {{806, "4"}, {807, "6"}},
         [](uint8_t** s, uint8_t** d) { image_moving_average(s, d, 6, 4, r.r0, r.c0, r.r1, r.c1); }},
        {319,
         "ORDER",
         {{806, "3"}, {807, "5"}, {705, "4"}},
         [](uint8_t** s, uint8_t** d) { image_order_filter(s, d, 4, 5, 3, r.r0, r.c0, r.r1, r.c1); }},
        {321,
         "Gauss",
         {{705, "12.5"}},
         [](uint8_t** s, uint8_t** d) { image_add_gauss(s, d, 12.5f, r.r0, r.c0, r.r1, r.c1); }},
        {322,
         "LAPLACE",
         {{705, "3"}},
         [](uint8_t** s, uint8_t** d) { image_add_laplace(s, d, 3.0f, r.r0, r.c0, r.r1, r.c1); }},
        {323,
         "UNIFORM",
         {{705, "40"}},
         [](uint8_t** s, uint8_t** d) { image_add_uniform(s, d, 40.0f, r.r0, r.c0, r.r1, r.c1); }},
        {324,
         "GAUSS",
         {{705, "0.2"}},
         [](uint8_t** s, uint8_t** d) { image_mult_gauss(s, d, 0.2f, r.r0, r.c0, r.r1, r.c1); }},
        {325,
         "UNIFORM",
         {{705, "0.5"}},
         [](uint8_t** s, uint8_t** d) { image_mult_uniform(s, d, 0.5f, r.r0, r.c0, r.r1, r.c1); }},
        {391,
         "Impulsive",
         {{808, "0.3"}, {806, "10"}, {807, "240"}},
         [](uint8_t** s, uint8_t** d) { image_add_impulsive(s, d, 0.3f, 10, 240, r.r0, r.c0, r.r1, r.c1); }},
        {326, "CHOICE2", {}, [](uint8_t** s, uint8_t** d) { image_laplace(s, d, r.r0, r.c0, r.r1, r.c1); }},
        {327, "CHOICE2", {}, [](uint8_t** s, uint8_t** d) { image_prewitt(s, d, r.r0, r.c0, r.r1, r.c1); }},
        {328, "CHOICE2", {}, [](uint8_t** s, uint8_t** d) { image_roberts(s, d, r.r0, r.c0, r.r1, r.c1); }},
        {329, "Choice2", {}, [](uint8_t** s, uint8_t** d) { image_sobel(s, d, r.r0, r.c0, r.r1, r.c1); }},
        {320,
         "CHOICE2WD",
         {{806, "3"}, {807, "6"}},
         [](uint8_t** s, uint8_t** d) { image_range(s, d, 6, 3, r.r0, r.c0, r.r1, r.c1); }},
        {349,
         "COMPASS",
         {{705, "45"}},
         [](uint8_t** s, uint8_t** d) { image_compass(s, d, 45, r.r0, r.c0, r.r1, r.c1); }},
        {330,
         "Linedetect",
         {{705, "135"}},
         [](uint8_t** s, uint8_t** d) { image_line_detect(s, d, 135, r.r0, r.c0, r.r1, r.c1); }},
        {331,
         "Choice2",
         {},
         [](uint8_t** s, uint8_t** d) { image_point_detect(s, d, r.r0, r.c0, r.r1, r.c1); }},
    };
}

// Each case works out the expected image on copies first, then runs the command on the real
// buffers filled with the same pixels.
TEST_F(FilterCommands, GreyCommandsGiveTheirRoutinesResult) {
    for (const GreyCase& c : grey_cases()) {
        // Distinct buffers, then the source as its own destination (the
        // routines then read pixels they already replaced).
        for (const char* dst : {"1", "0"}) {
            SCOPED_TRACE(std::to_string(c.id) + " into " + dst);
            fill_random(0, c.id);
            fill_random(1, c.id + 1000);
            Image src = copy_of(0);
            // Starting from the destination's present pixels keeps what lies outside kRegion in
            // the expected image, where the routine writes nothing.
            Image expected = dst[0] == '1' ? copy_of(1) : copy_of(0);
            random_reset();
            // With destination "0" the routine gets the same rows twice, as the command does.
            // Working from a separate source copy would give another result for the filters that
            // read neighbouring pixels, since they would not meet the ones already replaced.
            c.routine(src.rows_ptr(), dst[0] == '1' ? expected.rows_ptr() : src.rows_ptr());
            // The in-place call left its result in src, so it becomes the expected image. From
            // here on src no longer holds the original pixels, which is why the source is checked
            // only when the buffers are distinct.
            if (dst[0] == '0') expected = src;

            Fields fields = {{701, "0"}, {703, dst}};
            fields.insert(fields.end(), c.fields.begin(), c.fields.end());
            // Second reset: the direct call above has used up random numbers, and the command has
            // to draw the same ones from the start.
            random_reset();
            run(c.id, c.dialog, fields);
            EXPECT_TRUE(equals(dst[0] == '1' ? 1 : 0, expected));
            if (dst[0] == '1') {
                EXPECT_TRUE(equals(0, src));
            }
        }
    }
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(script::errors().empty()) << script::errors().front();
    EXPECT_TRUE(script::messages().empty());
}

TEST_F(FilterCommands, InvalidParametersChangeNothing) {
    // The typed values reach the routines unchecked, they refuse them; a
    // value outside the range its field takes (a window size beyond the
    // window limits, a probability above 1) is refused with a message first.
    const std::vector<GreyCase> cases = {
        {316, "Choice2WD", {{806, "2"}, {807, "3"}}, nullptr},
        {316, "Choice2WD", {{806, "3"}, {807, "16"}}, nullptr},
        {316, "Choice2WD", {{806, "0"}, {807, "3"}}, nullptr},
        {319, "ORDER", {{806, "3"}, {807, "3"}, {705, "10"}}, nullptr},
        {321, "Gauss", {{705, "0"}}, nullptr},
        {323, "UNIFORM", {{705, "-1"}}, nullptr},
        {349, "COMPASS", {{705, "30"}}, nullptr},
        {330, "Linedetect", {{705, "30"}}, nullptr},
        // Impulsive noise is not called with a probability outside 0..1.
        {391, "Impulsive", {{808, "1.5"}, {806, "0"}, {807, "255"}}, nullptr},
        {391, "Impulsive", {{808, "0.5"}, {806, "0"}, {807, "256"}}, nullptr},
    };
    // A random source against a flat destination makes a refusal visible: a filter that ran after
    // all would leave pixels other than 77.
    fill_random(0, 1);
    fill(1, 77);
    for (const GreyCase& c : cases) {
        SCOPED_TRACE(c.id);
        Fields fields = {{701, "0"}, {703, "1"}};
        fields.insert(fields.end(), c.fields.begin(), c.fields.end());
        run(c.id, c.dialog, fields);
        // Holds after each case, so buffer 1 needs no refilling and the first case to write into
        // it is the one reported.
        EXPECT_TRUE(equals(1, Image(image_rows, image_cols, 77)));
    }
    // Four of the ten cases give a message: the height of 16, the width of 0, the probability of
    // 1.5 and the impulse value of 256, in the order they run. The other six, such as rank 10 in a
    // 3 by 3 window with its 9 values, leave the destination alone without a message.
    EXPECT_EQ(message_texts(),
              (std::vector<std::string>{"Window Size Y: 16\nIt takes a whole number from 1 to 15.",
                                        "Window Size X: 0\nIt takes a whole number from 1 to 15.",
                                        "Noise probability: 1.5\nIt takes a number from 0 to 1.",
                                        "Max. impulse value: 256\nIt takes a whole number from 0 to 255."}));
}

// Equalisation has a side effect that is checked here: the histogram of the source stays in vector
// 0 and its cumulative form in vector 1. Exact float comparison is right because both sides come
// from the same routines on the same pixels.
TEST_F(FilterCommands, HisteqLeavesTheHistogramAndItsCumulativeForm) {
    fill_random(0, 5);
    std::vector<float> h(static_cast<size_t>(vector_length)), c(h.size());
    image_histogram(bw_table[0], h.data(), r.r0, r.c0, r.r1, r.c1);
    histogram_cdf(h.data(), c.data());
    run(312, "Choice2", {{701, "0"}, {703, "1"}});
    EXPECT_EQ(std::vector<float>(vectors[0], vectors[0] + vector_length), h);
    EXPECT_EQ(std::vector<float>(vectors[1], vectors[1] + vector_length), c);
}

TEST_F(FilterCommands, GaussNoiseFollowsTheRunsOneSequence) {
    fill(0, 128);
    // The copies are taken before the commands run, so first and second hold the old contents of
    // buffers 1 and 2 outside the region.
    Image src = copy_of(0), first = copy_of(1), second = copy_of(2);
    run(321, "Gauss", {{701, "0"}, {703, "1"}, {705, "10"}});
    run(321, "Gauss", {{701, "0"}, {703, "2"}, {705, "10"}});
    // The first command after start-up draws the first numbers of the
    // sequence, so every run gives this image; the next one draws on.
    random_reset();
    image_add_gauss(src.rows_ptr(), first.rows_ptr(), 10.0f, r.r0, r.c0, r.r1, r.c1);
    // No reset between the two calls: the second goes on where the first stopped, just as the
    // second command must.
    image_add_gauss(src.rows_ptr(), second.rows_ptr(), 10.0f, r.r0, r.c0, r.r1, r.c1);
    EXPECT_TRUE(equals(1, first));
    EXPECT_TRUE(equals(2, second));
    // Without this the comparisons above would also pass if the random source gave the same
    // numbers each time.
    EXPECT_FALSE(first == second);
}

// ---- Float window filters

TEST_F(FilterCommands, ConvolutionAndLFilterUseTheWindowFile) {
    // 3 columns, 4 rows, read row by row.
    const std::vector<float> values = {0.5f, -1.0f,  0.25f, 1.0f,  2.0f,  -0.5f,
                                       0.0f, 0.125f, 1.5f,  -2.0f, 0.75f, 0.3f};
    write_float_window(3, 4, values);
    fill_random(0, 21);
    fill_random(1, 22);

    TestMatrix<float> mask(4, 3);
    // Row-by-row order as in the file: value 7, which is 0.125, goes to row 7 / 3 = 2 and column 7
    // % 3 = 1.
    for (int i = 0; i < 12; ++i) mask[i / 3][i % 3] = values[static_cast<size_t>(i)];
    Image src = copy_of(0), convolved = copy_of(1);
    image_mask_convolve(src.rows_ptr(), convolved.rows_ptr(), mask.rows_ptr(), 4, 3, r.r0, r.c0, r.r1, r.c1);
    run(348, "Choice2", {{701, "0"}, {703, "1"}});
    EXPECT_TRUE(equals(1, convolved));

    // The L-filter weights the m-th smallest of the 12 values by value m.
    std::vector<float> coef(values.size());
    // The changed coefficients also show that the file is read anew for each command: with the
    // window left over from the convolution, the L-filter would use weights four times as large.
    // Dividing by 4 is exact in binary, so nothing is lost on the way through the file.
    for (size_t i = 0; i < values.size(); ++i) coef[i] = values[i] / 4.0f;
    write_float_window(3, 4, coef);
    Image filtered = copy_of(2);
    image_l_filter(src.rows_ptr(), filtered.rows_ptr(), coef.data(), 4, 3, r.r0, r.c0, r.r1, r.c1);
    run(347, "Choice2", {{701, "0"}, {703, "2"}});
    EXPECT_TRUE(equals(2, filtered));
    EXPECT_TRUE(script::messages().empty());
}

TEST_F(FilterCommands, AMissingOrInvalidWindowFileIsNamed) {
    fill_random(0, 3);
    fill(1, 9);
    struct Case {
        const char* what;
        std::vector<std::string> lines;  // empty: no file
    } cases[] = {{"missing", {}}, {"too wide", {"16", "3", "1"}}, {"negative", {"3", "-1"}}};
    // Each kind of bad file is tried with both commands that need the window. The dialog gets
    // valid buffer numbers, so the file is the one thing left to object to.
    for (const Case& c : cases) {
        for (UINT id : {348u, 347u}) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(id));
            // Takes away the file of the previous round, so the "missing" case really has none.
            // Removing a file that does not exist is not an error for std::filesystem.
            std::filesystem::remove(dir_ / "win_f.par");
            if (!c.lines.empty()) write_file("win_f.par", c.lines);
            // Clears the messages of the previous round, so the count of one below belongs to this
            // command alone.
            script::clear_record();
            run(id, "Choice2", {{701, "0"}, {703, "1"}});
            ASSERT_EQ(script::messages().size(), 1u);
            EXPECT_NE(script::messages()[0].text.find("win_f.par"), std::string::npos);
            EXPECT_EQ(script::messages()[0].title, "VELTRA for Windows");
            EXPECT_TRUE(equals(1, Image(image_rows, image_cols, 9)));
        }
    }
}

// ---- Colour commands

struct ColourCase {
    UINT id;
    const char* dialog;
    Fields fields;
    Routine routine;  // one plane
};

// Pairs each colour command with the grey-level command that has the same dialog, fields and
// routine, so the parameters are written down once. A pair whose grey id has no row in grey_cases
// is dropped without notice. The grey commands 391 and 349 have no partner here.
std::vector<ColourCase> colour_cases() {
    std::vector<ColourCase> out;
    const std::pair<UINT, UINT> same[] = {{433, 314}, {434, 315}, {435, 316}, {436, 317}, {437, 318},
                                          {438, 319}, {439, 320}, {440, 321}, {441, 322}, {442, 323},
                                          {443, 324}, {444, 325}, {455, 326}, {456, 327}, {457, 328},
                                          {458, 329}, {459, 330}, {460, 331}, {431, 312}};
    const std::vector<GreyCase> grey = grey_cases();
    for (const auto& [colour, bw] : same)
        for (const GreyCase& g : grey)
            if (g.id == bw) out.push_back({colour, g.dialog, g.fields, g.routine});
    return out;
}

TEST_F(FilterCommands, ColourCommandsRunTheRoutineOnEachPlane) {
    const std::vector<ColourCase> cases = colour_cases();
    // Guards against pairs dropped in colour_cases: 21 grey rows less the two without a colour
    // partner leave 19.
    ASSERT_EQ(cases.size(), 19u);
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.id);
        // Colour image n occupies the grey-level buffers 3n to 3n + 2, so image 0 is buffers 0 to
        // 2 and image 1 is buffers 3 to 5. Each of the six gets its own seed, so a mix-up of
        // planes shows.
        for (int16_t b = 0; b < 6; ++b) fill_random(b, c.id * 10 + b);
        std::vector<Image> src, expected;
        for (int16_t p = 0; p < 3; ++p) {
            src.push_back(copy_of(p));
            expected.push_back(copy_of(static_cast<int16_t>(3 + p)));
        }
        random_reset();
        // One reset serves three planes: the noise routines draw on from plane to plane. A command
        // that restarted the sequence for each plane, or took the planes in another order, would
        // not match.
        for (size_t p = 0; p < 3; ++p) c.routine(src[p].rows_ptr(), expected[p].rows_ptr());

        Fields fields = {{701, "0"}, {703, "1"}};
        fields.insert(fields.end(), c.fields.begin(), c.fields.end());
        random_reset();
        run(c.id, c.dialog, fields);
        for (int16_t p = 0; p < 3; ++p) {
            EXPECT_TRUE(equals(static_cast<int16_t>(3 + p), expected[static_cast<size_t>(p)]))
                << "plane " << p;
            EXPECT_TRUE(equals(p, src[static_cast<size_t>(p)])) << "source plane " << p;
        }
    }
    EXPECT_TRUE(script::errors().empty()) << script::errors().front();
    EXPECT_TRUE(script::messages().empty());
}

// Typing 3 as the width and 5 as the height must reach the routine as 5 rows by 3 columns on each
// plane.
TEST_F(FilterCommands, ColourMedianTakesHeightFromWindowSizeY) {
    for (int16_t b = 0; b < 3; ++b) fill_random(b, 40 + b);
    std::vector<Image> expected;
    for (int16_t p = 0; p < 3; ++p) {
        Image src = copy_of(p);
        expected.push_back(copy_of(static_cast<int16_t>(3 + p)));
        image_median_filter(src.rows_ptr(), expected.back().rows_ptr(), 5, 3, r.r0, r.c0, r.r1, r.c1);
    }
    run(435, "Choice2WD", {{701, "0"}, {703, "1"}, {806, "3"}, {807, "5"}});
    for (int16_t p = 0; p < 3; ++p) EXPECT_TRUE(equals(static_cast<int16_t>(3 + p), expected[size_t(p)]));
    // A 5 x 3 window gives a different picture.
    Image src = copy_of(0), other = copy_of(3);
    // other starts from the command's own result, so outside the region the two are equal and a
    // difference can come only from the shape of the window.
    image_median_filter(src.rows_ptr(), other.rows_ptr(), 3, 5, r.r0, r.c0, r.r1, r.c1);
    EXPECT_FALSE(equals(3, other));
}

// ---- Repainting

class FilterRepaint : public FilterCommands {
  protected:
    // The display is reset before the program starts, and TearDown mirrors this by resetting it
    // after the base class has finished.
    void SetUp() override {
        display_reset();
        FilterCommands::SetUp();
    }
    void TearDown() override {
        FilterCommands::TearDown();
        display_reset();
    }

    // A window of grey-level buffer n (kind 902) or colour buffer n (kind 1), or null.
    HWND open(int16_t n, int16_t kind) {
        // Success is judged by the count of open windows going up. Only then is the slot entry
        // read, so a refused window gives null and not the handle of an earlier one.
        const int before = open_windows;
        open_buffer_window(main_window, n, kind);
        return open_windows > before ? slot_window[next_slot] : nullptr;
    }

    // True when window w shows what a window opened now on the same buffer
    // shows, that is, it was repainted after the buffer last changed.
    bool shows_current(HWND w, int16_t n, int16_t kind) {
        // Compares with a freshly opened window, so no knowledge of how a picture is drawn is
        // needed. It returns false when the second window cannot be opened, so that counts as a
        // failure and not as a match.
        HWND fresh = open(n, kind);
        if (fresh == nullptr) return false;
        bool same = true;
        // A coarse grid of every 7th row and every 5th column, 37 by 52 points on a surface of 256
        // by 256. That is enough here, because two random pictures differ almost everywhere, and
        // it stops at the first difference.
        for (int y = 0; y < surface_height(fresh) && same; y += 7)
            for (int x = 0; x < surface_width(fresh) && same; x += 5)
                same = script::surface_pixel(w, x, y) == script::surface_pixel(fresh, x, y);
        // Closed before returning, as the test calls this 40 times and windows would otherwise
        // pile up.
        script::close(fresh);
        return same;
    }
    // Limited to the image, so a surface larger than the picture is compared only where there is
    // picture. The cast gives std::min two arguments of one type.
    static int surface_height(HWND w) { return std::min(script::surface_height(w), int(image_rows)); }
    static int surface_width(HWND w) { return std::min(script::surface_width(w), int(image_cols)); }
};

TEST_F(FilterRepaint, CommandsRepaintTheWindowsOfTheirDestination) {
    // Both windows are opened once, before the commands, and stay open throughout, so each later
    // match needs a repaint and cannot come from opening the window.
    HWND grey_window = open(1, kGreyKind);
    HWND colour_window = open(1, kColourKind);
    ASSERT_NE(grey_window, nullptr);
    ASSERT_NE(colour_window, nullptr);
    for (const GreyCase& c : grey_cases()) {
        SCOPED_TRACE(c.id);
        fill_random(0, c.id);
        fill_random(1, c.id + 1);  // behind the program's back: the window shows the old picture
        Fields fields = {{701, "0"}, {703, "1"}};
        fields.insert(fields.end(), c.fields.begin(), c.fields.end());
        run(c.id, c.dialog, fields);
        EXPECT_TRUE(shows_current(grey_window, 1, kGreyKind));
    }
    for (const ColourCase& c : colour_cases()) {
        SCOPED_TRACE(c.id);
        // Puts new pixels under the colour window without telling the display. There is no
        // random_reset in this test, since the window is compared with the buffer and not with an
        // image worked out beforehand.
        for (int16_t b = 0; b < 6; ++b) fill_random(b, c.id * 10 + b);
        Fields fields = {{701, "0"}, {703, "1"}};
        fields.insert(fields.end(), c.fields.begin(), c.fields.end());
        run(c.id, c.dialog, fields);
        EXPECT_TRUE(shows_current(colour_window, 1, kColourKind));
    }
    EXPECT_TRUE(script::errors().empty()) << script::errors().front();
}

// Derives from ProgramTest directly because the set-up of FilterCommands starts the program and
// requires six buffers, whereas this test has to write its parameter file before the start.
class WithoutColourBuffers : public ProgramTest {};

TEST_F(WithoutColourBuffers, ColourFiltersRefuseOrFindNoNumber) {
    write_par("buffers=3");  // two grey-level buffers
    start();
    ASSERT_EQ(color_available, 0);
    // No dialog answers are queued for these four, as they must refuse before asking anything. The
    // check for an empty dialog list below confirms it.
    for (UINT id : {433u, 435u, 437u, 458u}) command(id);
    EXPECT_EQ(message_texts(),
              (std::vector<std::string>{
                  "Not enough memory for color proccessing", "Not enough memory for color analysis",
                  "Not enough memory for color analysis", "Not enough memory for color analysis"}));
    EXPECT_TRUE(script::dialogs().empty());
    // The others open their dialog and find no colour number valid.
    answer(script::dialog("CHOICE2WD").type(701, "0").type(703, "0").ok());
    command(434);
    answer(script::dialog("Gauss").type(701, "0").type(703, "0").type(705, "5").ok());
    command(440);
    EXPECT_EQ(script::dialogs().size(), 2u);
    // Four refusals from the loop and one message from each of the two dialogs, so index 5 is the
    // message of command 440.
    ASSERT_EQ(script::messages().size(), 6u);
    EXPECT_EQ(script::messages()[5].text, "Source Image: 0\nThere are no color buffers.");
    EXPECT_TRUE(script::errors().empty()) << script::errors().front();
}

// ---- Metrics

TEST_F(FilterCommands, MetricsShowTheirValue) {
    for (int16_t b = 0; b < 4; ++b) fill_random(b, 60 + b);
    float norm = 0, ratio = 0, snr = 0;
    ASSERT_EQ(image_l2_error_norm(bw_table[0], bw_table[1], &norm, r.r0, r.c0, r.r1, r.c1), 0);
    // The buffers are given out of order, 2, 0, 3 and 1, so a command that mixed up its operands
    // would get another ratio. The same order is typed below into fields 701, 703, 705 and 809.
    ASSERT_EQ(image_l2_error_ratio(bw_table[2], bw_table[0], bw_table[3], bw_table[1], &ratio, r.r0, r.c0,
                                   r.r1, r.c1),
              0);
    ASSERT_EQ(image_snr(bw_table[1], bw_table[3], &snr, r.r0, r.c0, r.r1, r.c1), 0);

    run(396, "Input2Image", {{701, "0"}, {703, "1"}});
    // Checked right after its own command, because each metric writes to the same result value and
    // the next one replaces it.
    EXPECT_EQ(result_values[0], norm);
    run(397, "INPUT4IMAGE", {{701, "2"}, {703, "0"}, {705, "3"}, {809, "1"}});
    EXPECT_EQ(result_values[0], ratio);
    run(398, "Input2Image", {{701, "1"}, {703, "3"}});
    EXPECT_EQ(result_values[0], snr);

    EXPECT_EQ(message_texts(), (std::vector<std::string>{formatted("L2 Error Norm : %f", norm),
                                                         formatted("L2 Error Ratio : %f", ratio),
                                                         formatted("SNR : %f", snr)}));
    for (const auto& m : script::messages()) EXPECT_EQ(m.title, "VELTRA for Windows");
}

TEST_F(FilterCommands, MetricsWithoutAValueSaySo) {
    fill(0, 10);
    fill(1, 9);
    fill(2, 0);
    run(398, "Input2Image", {{701, "0"}, {703, "0"}});  // no error energy
    run(398, "Input2Image", {{701, "2"}, {703, "1"}});  // no signal energy
    // The second pair is identical, so it has no error to compare with. The next command has the
    // identical pair first, and either way the ratio counts as undefined.
    run(397, "INPUT4IMAGE", {{701, "0"}, {703, "1"}, {705, "1"}, {809, "1"}});
    run(397, "INPUT4IMAGE", {{701, "0"}, {703, "0"}, {705, "0"}, {809, "1"}});
    // Identical images have no error: the norm is 0.
    run(396, "Input2Image", {{701, "1"}, {703, "1"}});
    EXPECT_EQ(
        message_texts(),
        (std::vector<std::string>{
            "The SNR cannot be computed for these images", "The SNR cannot be computed for these images",
            "The L2 error ratio cannot be computed for these images",
            "The L2 error ratio cannot be computed for these images", "L2 Error Norm : 0.000000"}));
    // An invalid buffer number ends the command with a message naming it.
    script::clear_record();
    // Buffers 0, 1 and 2 exist, so only the fourth operand can be refused. metric_command converts
    // its operands in order and returns at the first failure, before computing, hence the single
    // message.
    run(397, "INPUT4IMAGE", {{701, "0"}, {703, "1"}, {705, "2"}, {809, "99"}});
    EXPECT_EQ(message_texts().size(), 1u);
    // rfind with position 0 tests whether the text starts this way. The end is left open because
    // it depends on how many buffers the program has.
    EXPECT_EQ(message_texts()[0].rfind("Source Image (Pair 2): 99\nThere are grey-level buffers 0 to ", 0),
              0u)
        << message_texts()[0];
}

// ---- Histogram plot and parameters

TEST_F(FilterCommands, HistogramCommandsPlotVectorZero) {
    fill_random(4, 80);
    std::vector<float> h(static_cast<size_t>(vector_length)), c(h.size());
    image_histogram(bw_table[4], h.data(), r.r0, r.c0, r.r1, r.c1);
    histogram_cdf(h.data(), c.data());

    // Two answers are queued in the order the command asks: the buffer number, then the plot
    // window.
    answer(script::dialog("Choice1").type(701, "4").ok());
    answer(script::dialog("SignDlg").ok());
    command(333);
    ASSERT_EQ(script::dialogs().size(), 2u);
    EXPECT_EQ(script::dialogs()[1].template_name, "SignDlg");
    EXPECT_EQ(script::dialogs()[1].result, 0);
    EXPECT_EQ(std::vector<float>(vectors[0], vectors[0] + vector_length), h);

    answer(script::dialog("Choice1").type(701, "4").ok());
    answer(script::dialog("SignDlg").ok());
    command(354);
    EXPECT_EQ(script::dialogs().size(), 4u);
    // The cumulative command puts its curve into vector 0 as well, replacing the histogram there,
    // since the plot shows vector 0.
    EXPECT_EQ(std::vector<float>(vectors[0], vectors[0] + vector_length), c);
    EXPECT_EQ(std::vector<float>(vectors[1], vectors[1] + vector_length), c);

    // Cancel, or a number that is no buffer: no histogram, no plot.
    for (float* v : vectors)
        for (int16_t i = 0; i < vector_length; ++i) v[i] = -1.0f;
    answer(script::dialog("Choice1").type(701, "4").cancel());
    command(333);
    answer(script::dialog("Choice1").type(701, "40").ok());
    command(354);
    // The count runs on from the four dialogs above, so six means each of the two commands opened
    // just its buffer dialog and no plot. The -1 written into the vectors beforehand shows that no
    // histogram was stored either.
    EXPECT_EQ(script::dialogs().size(), 6u);
    EXPECT_EQ(vectors[0][0], -1.0f);
    EXPECT_TRUE(script::errors().empty()) << script::errors().front();
}

TEST_F(FilterCommands, HistogramParametersAreShown) {
    fill_random(2, 90);
    std::vector<float> h(static_cast<size_t>(vector_length));
    image_histogram(bw_table[2], h.data(), r.r0, r.c0, r.r1, r.c1);
    // The order is the one the command uses for result values 0 to 4, and it matches the dialog
    // fields listed in the same order below: mean, variance, skewness, kurtosis and entropy.
    const float values[5] = {histogram_mean(h.data()), histogram_variance(h.data()),
                             histogram_skewness(h.data()), histogram_kurtosis(h.data()),
                             histogram_entropy(h.data())};

    answer(script::dialog("CHOICE1").type(701, "2").ok());
    answer(script::dialog("DISPLAYPARAM1").ok());
    command(814);
    ASSERT_EQ(script::dialogs().size(), 2u);
    EXPECT_EQ(script::dialogs()[1].template_name, "DISPLAYPARAM1");
    const int fields[5] = {701, 703, 705, 711, 713};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(result_values[i], values[i]) << i;
        EXPECT_EQ(last_dialog_field(fields[i]), formatted("%f", values[i])) << fields[i];
    }
    EXPECT_EQ(std::vector<float>(vectors[0], vectors[0] + vector_length), h);

    // One grey level: no spread, no entropy.
    fill(2, 100);
    answer(script::dialog("CHOICE1").type(701, "2").ok());
    answer(script::dialog("DISPLAYPARAM1").ok());
    command(814);
    // With a single grey level of 100 the mean is 100 and the variance 0. Skewness and kurtosis
    // are normally divided by a power of the spread, so this also checks that they come out as 0
    // and not as an undefined number.
    EXPECT_EQ(last_dialog_field(701), "100.000000");
    for (int f : {703, 705, 711, 713}) EXPECT_EQ(last_dialog_field(f), "0.000000") << f;
}

}  // namespace
