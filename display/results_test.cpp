// The signal plot of vector 0 and the parameter result dialogs.
#include "display/results.h"

#include <gtest/gtest.h>

#include <vector>

#include "buffers/store.h"
#include "display/display_fixture.h"
#include "resources/resources.h"

namespace {

// Black and white read the same whichever order the colour bytes have.
constexpr uint32_t kInk = 0x000000;
constexpr uint32_t kPaper = 0xFFFFFF;

// Points vectors[0] at a buffer the fixture owns. TearDown resets the pointer before that buffer
// goes away, so later tests cannot read freed memory.
class PlotTest : public PaintTest {
  protected:
    void SetUp() override {
        PaintTest::SetUp();
        // Longer than the 255 bars, so that tests can place elements that count for the scale but
        // have no bar.
        vector_length = 512;
        data_.assign(512, 0.0f);
        vectors[0] = data_.data();
    }
    void TearDown() override {
        vectors[0] = nullptr;
        PaintTest::TearDown();
    }
    // A failed ASSERT_EQ leaves this helper, not the test that called it.
    void plot() { ASSERT_EQ(SIGNDISP(window_, WM_PAINT, 0, 0), 1); }
    uint32_t at(int x, int y) { return script::surface_pixel(window_, x, y); }
    // Height of the bar of element i: the black run above the axis.
    int bar(int i) {
        int h = 0;
        while (h < 200 && at(i + 10, 199 - h) == kInk) ++h;
        // The lowest pixel of a bar lies on the axis at y = 200 and is not in the run, so one is
        // added: a height of 99 inks y = 102 to 200, a run of 98. A height of 1 is hidden in the
        // axis and reads 0.
        return h == 0 ? 0 : h + 1;
    }
    std::vector<float> data_;
};

TEST_F(PlotTest, AxesAndTicks) {
    // The paper checks pin the end point that LineTo leaves out: 300 for the horizontal axis, 205
    // and 5 for the ticks.
    plot();
    EXPECT_EQ(at(10, 200), kInk);
    EXPECT_EQ(at(299, 200), kInk);
    EXPECT_EQ(at(300, 200), kPaper);
    EXPECT_EQ(at(10, 1), kInk);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(at(30 * k + 10, 204), kInk) << k;
        EXPECT_EQ(at(30 * k + 10, 205), kPaper) << k;
        EXPECT_EQ(at(6, 20 * k), kInk) << k;
        EXPECT_EQ(at(5, 20 * k), kPaper) << k;
    }
}

TEST_F(PlotTest, ZeroVectorPlotsNoBars) {
    plot();
    // Starts at element 1 because column 10 of element 0 is the vertical axis and is black anyway.
    for (int i = 1; i < 255; ++i) ASSERT_EQ(at(i + 10, 199), kPaper) << i;
}

TEST_F(PlotTest, BarsScaleToTheLargestElement) {
    data_[1] = 10.0f;
    data_[100] = 5.0f;
    // Element 254 has the last bar; 1 x 199 / 10 = 19.9 is cut to 19.
    data_[254] = 1.0f;
    plot();
    EXPECT_EQ(bar(1), 199);  // reaches y = 1
    EXPECT_EQ(at(11, 0), kPaper);
    EXPECT_EQ(bar(100), 99);  // 5 x 199 / 10 = 99.5
    EXPECT_EQ(bar(254), 19);
    EXPECT_EQ(bar(50), 0);
}

TEST_F(PlotTest, LargestBinAt255ScalesButHasNoBar) {
    data_[255] = 100.0f;
    data_[40] = 50.0f;
    data_[500] = 20.0f;  // beyond the bars, still in the scale
    plot();
    EXPECT_EQ(bar(40), 99);
    // Column 265 is where element 255 would stand.
    for (int y = 150; y < 200; ++y) EXPECT_EQ(at(265, y), kPaper) << y;
}

TEST_F(PlotTest, LargestElementBeyondTheBarsScales) {
    data_[400] = 2.0f;
    data_[7] = 1.0f;
    plot();
    // 1 x 199 / 2 = 99.5, cut to 99.
    EXPECT_EQ(bar(7), 99);
}

TEST_F(PlotTest, NegativeValuesDoNotRaiseTheScale) {
    data_[3] = -400.0f;
    data_[4] = 0.5f;
    plot();
    // Had the magnitude of -400 counted, 0.5 would scale to less than one pixel.
    EXPECT_EQ(bar(4), 199);
}

TEST_F(PlotTest, DialogEndsOnOk) {
    platform_set_resources(&veltra_resources());
    // The answer must be queued before DialogBox, which is modal and returns when the dialog has
    // ended.
    script::queue_dialog(script::dialog("SignDlg").ok());
    EXPECT_EQ(DialogBox(nullptr, "SignDlg", nullptr, SIGNDISP), 0);
    EXPECT_TRUE(script::errors().empty());
}

class ParameterDialogTest : public ScriptedLayer {
  protected:
    void SetUp() override {
        ScriptedLayer::SetUp();
        platform_set_resources(&veltra_resources());
    }
    void TearDown() override {
        // result_values is global, so it is zeroed to keep one test's numbers out of the next.
        for (float& v : result_values) v = 0.0f;
        ScriptedLayer::TearDown();
    }
};

TEST_F(ParameterDialogTest, EachDialogPrintsItsValues) {
    struct Case {
        const char* name;
        DLGPROC proc;
        std::vector<int> ids;
    };
    const Case cases[] = {
        {"DISPLAYPARAM1", DISPLAYPARAM, {701, 703, 705, 711, 713}},
        {"DISPLAYPARAM2", DISPLAYPARAM2, {701, 703, 705, 711}},
        {"DISPLAYPARAM3", DISPLAYPARAM3, {701, 703, 705, 711, 713, 715}},
        {"DISPLAYPARAM4", DISPLAYPARAM4, {701, 703, 705, 711, 713}},
        {"DISPLAYPARAM5", DISPLAYPARAM5, {701, 703, 705, 711, 713, 715, 809}},
        {"DISPLAYPARAM6", DISPLAYPARAM6, {701, 703, 705, 711, 713}},
    };
    // Except for 1e-7 these are exact in binary, so the expected texts hold no rounding noise;
    // 1e-7 checks that a tiny value prints as zero.
    const float values[7] = {1.5f, -2.25f, 0.0f, 1234.5f, 1e-7f, 3.0f, 0.125f};
    const char* texts[7] = {"1.500000", "-2.250000", "0.000000", "1234.500000",
                            "0.000000", "3.000000",  "0.125000"};
    for (int i = 0; i < 7; ++i) result_values[i] = values[i];
    for (const Case& c : cases) {
        script::queue_dialog(script::dialog(c.name).ok());
        EXPECT_EQ(DialogBox(nullptr, c.name, nullptr, c.proc), 1) << c.name;
        const std::vector<ResultLine> report = last_result_report();
        ASSERT_EQ(report.size(), c.ids.size()) << c.name;
        for (size_t k = 0; k < c.ids.size(); ++k) {
            // Field k of each layout shows result value k, so one list of texts serves the six
            // dialogs.
            EXPECT_EQ(report[k].text, texts[k]) << c.name << " " << c.ids[k];
            EXPECT_EQ(report[k].label, result_fields(c.name)[k].label);
        }
    }
    EXPECT_TRUE(script::errors().empty());
}

TEST_F(ParameterDialogTest, LabelsAndCancel) {
    result_values[0] = 1.5f;
    script::queue_dialog(script::dialog("DISPLAYPARAM1").cancel());
    EXPECT_EQ(DialogBox(nullptr, "DISPLAYPARAM1", nullptr, DISPLAYPARAM), 0);
    const std::vector<ResultLine> report = last_result_report();
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report[0].label, "Mean Value.........");
    // The texts are set when the dialog opens, so a cancelled dialog reports them too.
    EXPECT_EQ(report[0].text, "1.500000");
    // The std::string makes this a comparison of characters; two const char pointers would be
    // compared as addresses.
    EXPECT_EQ(result_fields("displayparam5").back().label, std::string("Spread...................."));
    EXPECT_TRUE(result_fields("Choice1").empty());
}

}  // namespace
