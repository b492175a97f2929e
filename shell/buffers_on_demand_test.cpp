// Float and integer buffers a command needs and does not find: its message
// asks "Make them now?"; Yes makes them through the Buffers command and the
// command runs, No (and a box a macro leaves unanswered) ends it as before.
#include <gtest/gtest.h>

#include <string>

#include "shell/macro.h"
#include "shell/program_fixture.h"

namespace {

struct OnDemandCase {
    const char* name;
    const char* setup;  // macro lines before (the Buffers command)
    const char* action;
    const char* answer;  // "message yes", "message no" or "" (unanswered)
    const char* question_start;
    // Afterwards.
    int16_t floats, float_rows, float_cols;
    int16_t ints, int_rows, int_cols;
    bool ran;  // the command did its work
};

// Buffer 0 holds a 1 at (5, 7) and 2 at (0, 0); everything else is 0.
bool command_ran(const OnDemandCase& c) {
    const std::string action = c.action;
    if (action.rfind("menu 360", 0) == 0)  // the transform's zero frequency is the sum
        return float_count >= 2 && float_table[0][0][0] == 3.0f;
    if (action.rfind("menu 819", 0) == 0)  // the co-occurrence of (0, 0) with (0, 1)
        return float_count >= 1 && float_table[0][2][0] > 0.0f;
    if (action.rfind("menu 817", 0) == 0) {  // some runs counted
        long runs = 0;
        for (int g = 0; int_count >= 1 && g < 3; ++g)
            for (int n = 0; n < int_cols; ++n) runs += int_table[0][g][n];
        return runs > 0;
    }
    if (action.rfind("menu 536", 0) == 0)  // HSV: the value of the pixel at (0, 0)
        return float_count >= 3 && float_table[2][0][0] > 0.0f;
    if (action.rfind("menu 217", 0) == 0)  // the file's first real
        return float_count >= 4 && float_table[3][0][0] == 1.5f;
    return false;
}

constexpr const char* kFft = "menu 360\ndialog FFT2D 701=0 703=0 705=1 ok\n";

const OnDemandCase kCases[] = {
    {"FftYes", "", kFft, "message yes", "At least two float buffers", 2, 256, 256, 0, 0, 0, true},
    {"FftNo", "", kFft, "message no", "At least two float buffers", 0, 256, 256, 0, 0, 0, false},
    {"FftUnanswered", "", kFft, "", "At least two float buffers", 0, 256, 256, 0, 0, 0, false},
    // Float buffers of another size are renewed at the grey-level size.
    {"FftRenewsSmallerFloats", "menu 211\ndialog BUFFERS 104=3 105=64 106=32 ok\n", kFft, "message yes",
     "At least two float buffers", 3, 256, 256, 0, 0, 0, true},
    {"CoOccurrenceTooSmall", "menu 211\ndialog BUFFERS 104=1 105=128 106=128 ok\n",
     "menu 819\ndialog COOCCURR 701=0 703=0 806=1 807=0 ok\n", "message yes",
     "The float buffers must be at least", 2, 256, 256, 0, 0, 0, true},
    {"RunLengthIntegers", "", "menu 817\ndialog RUNLENGTH 701=0 703=0 705=0 ok\n", "message yes",
     "Integer Matrix: 0\nThere are no integer buffers.", 0, 256, 256, 2, 256, 256, true},
    {"ConversionIntoFloats", "", "menu 536\ndialog ColorToFloat 701=0 703=0 ok\n", "message yes",
     "Needs float buffers 0 to 2", 3, 256, 256, 0, 0, 0, true},
    // A float destination beyond those there are: buffers up to it.
    {"OpenFloatMatrix", "", "menu 217\ndialog Open 601=m.flt ok\ndialog FromBin 701=3 745=2 747=1 ok\n",
     "message yes", "", 4, 256, 256, 0, 0, 0, true},
};

class BuffersOnDemand : public ProgramTest, public ::testing::WithParamInterface<OnDemandCase> {};

TEST_P(BuffersOnDemand, TheCommandOffersToMakeThem) {
    const OnDemandCase& c = GetParam();
    const float reals[2] = {1.5f, -2.0f};
    write_bytes(dir_ / "m.flt", std::string(reinterpret_cast<const char*>(reals), sizeof reals));
    start();
    if (*c.setup != '\0') {
        ASSERT_EQ(macro_run_text(main_window, "setup", c.setup, MacroOutput::Quiet).reason, "");
    }
    bw_table[0][5][7] = 1;
    bw_table[0][0][0] = 2;
    script::clear_record();

    std::string action = c.action;
    // The box belongs to the dialog's action: its answer follows the
    // dialog line that raises it.
    if (*c.answer != '\0') action += std::string(c.answer) + "\n";
    const MacroResult r = macro_run_text(main_window, c.name, action, MacroOutput::Quiet);
    EXPECT_EQ(r.reason, "") << "line " << r.line;
    ASSERT_FALSE(script::messages().empty());
    const script::ShownMessage& asked = script::messages()[0];
    EXPECT_EQ(asked.type & 0x0F0F, UINT(MB_YESNO | MB_DEFBUTTON2));
    EXPECT_EQ(asked.text.substr(0, std::string(c.question_start).size()), c.question_start) << asked.text;
    EXPECT_NE(asked.text.find("\n\nMake them now?"), std::string::npos) << asked.text;
    EXPECT_EQ(float_count, c.floats);
    if (c.floats > 0) {
        EXPECT_EQ(float_rows, c.float_rows);
        EXPECT_EQ(float_cols, c.float_cols);
    }
    EXPECT_EQ(int_count, c.ints);
    if (c.ints > 0) {
        EXPECT_EQ(int_rows, c.int_rows);
        EXPECT_EQ(int_cols, c.int_cols);
    }
    EXPECT_EQ(command_ran(c), c.ran);
    EXPECT_EQ(bw_count, 6);
}

INSTANTIATE_TEST_SUITE_P(Cases, BuffersOnDemand, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Yes goes through the Buffers command's checks: buffers the memory cannot
// hold are refused with its message, and the command ends.
TEST_F(BuffersOnDemand, MemoryRefusesWhatYesAsks) {
    write_par("buffers=15", "size=3000,4000");
    start();
    platform_set_memory_available((uint64_t{20} << 20) + kMemoryReserve);
    const MacroResult r =
        macro_run_text(main_window, "fft", std::string(kFft) + "message yes\n", MacroOutput::Quiet);
    platform_set_memory_available(0);
    EXPECT_EQ(r.reason, "");
    ASSERT_EQ(script::messages().size(), 2u);
    EXPECT_EQ(script::messages()[1].text.substr(0, 59),
              "There is not enough memory for 2 float buffers of 4000X3000");
    EXPECT_EQ(float_count, 0);
}

}  // namespace
