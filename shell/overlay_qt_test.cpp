// "&Overlay and display" under the Qt backend (offscreen): what the window's
// widget shows, and that it shows the change when either buffer changes.
#include <QApplication>
#include <QImage>
#include <QWidget>

#include "display/buffer_window.h"
#include "platform/internal.h"
#include "shell/program_fixture.h"

namespace {

class OverlayQtTest : public QtProgramTest {
  protected:
    void SetUp() override {
        QtProgramTest::SetUp();
        write_par("buffers=10", "image size=32,48");
        display_reset();
    }
    void TearDown() override {
        QtProgramTest::TearDown();
        display_reset();
    }

    // The image as the window's widget shows it.
    static QImage shown(HWND w) {
        QApplication::processEvents();
        return static_cast<QWidget*>(w->native)->grab().toImage();
    }
};

TEST_F(OverlayQtTest, TheWidgetShowsGreyAndRedAndFollowsBothBuffers) {
    ASSERT_NE(start(), nullptr);
    for (int r = 0; r < image_rows; ++r)
        for (int c = 0; c < image_cols; ++c) {
            bw_table[0][r][c] = static_cast<uint8_t>(4 * c + 20);
            bw_table[1][r][c] = r == 10 && c >= 5 && c < 40 ? 1 : 0;
        }
    answer(script::dialog("OVERDISP").type(701, "0").type(703, "1").ok());
    command(353);
    HWND w = slot_window[next_slot];
    ASSERT_NE(w, nullptr);
    // The widget is the window's client area, the image at its origin.
    auto at = [](const QImage& img, int row, int col) { return img.pixel(col, row); };
    QImage img = shown(w);
    EXPECT_EQ(at(img, 10, 20), qRgb(255, 0, 0));
    EXPECT_EQ(at(img, 12, 20), qRgb(100, 100, 100));

    // Clearing the overlay buffer takes the red away; clearing the source
    // makes it black; the line comes back with a new overlay.
    answer(script::dialog("ChoiceImPar").type(701, "1").type(703, "0").ok());
    command(301);
    img = shown(w);
    EXPECT_EQ(at(img, 10, 20), qRgb(100, 100, 100));
    answer(script::dialog("ChoiceImPar").type(701, "0").type(703, "0").ok());
    command(301);
    answer(script::dialog("ChoiceImPar").type(701, "1").type(703, "7").ok());
    command(301);
    img = shown(w);
    EXPECT_EQ(at(img, 12, 20), qRgb(255, 0, 0));
    EXPECT_EQ(script::window_title(w), "BW Buffer # 0 + # 1");
}

}  // namespace
