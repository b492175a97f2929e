// A buffer window larger than the screen under the Qt backend (offscreen):
// what the scripted layer cannot see, the real widget's size, its scroll
// bars, the wheel and the keys, and what the widget shows.
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "display/placement.h"
#include "display/view.h"
#include "platform/internal.h"
#include "shell/program_fixture.h"

namespace {

uint8_t pattern(int r, int c) {
    return static_cast<uint8_t>((r * 3 + c * 5) % 251);
}

QWidget* widget(HWND w) {
    return w != nullptr ? static_cast<QWidget*>(w->native) : nullptr;
}

QScrollBar* bar(QWidget* w, Qt::Orientation o) {
    for (QScrollBar* b : w->findChildren<QScrollBar*>())
        if (b->orientation() == o) return b;
    return nullptr;
}

class ZoomQt : public QtProgramTest {
  protected:
    void SetUp() override {
        QtProgramTest::SetUp();
        write_file("veltra.par", {"heading", "buffers=4", "size=1500,2000", "heading", "window=15,15",
                                  "heading", "vector=512", "autodisplay=0"});
    }
};

TEST_F(ZoomQt, ScrollBarsWheelAndKeysOfALargeImage) {
    ASSERT_NE(start(), nullptr);
    for (int r = 0; r < image_rows; ++r)
        for (int c = 0; c < image_cols; ++c) bw_table[0][r][c] = pattern(r, c);
    answer(script::dialog("Choice1").type(701, "0").ok());
    command(332);
    script::settle();
    HWND w = script::find_window("BW Buffer # 0");
    ASSERT_NE(w, nullptr);
    QWidget* top = widget(w);
    ASSERT_NE(top, nullptr);
    const RECT area = display_work_area(main_window);
    EXPECT_LE(top->width(), area.right - area.left);
    EXPECT_LE(top->height(), area.bottom - area.top);
    QScrollBar* across = bar(top, Qt::Horizontal);
    QScrollBar* down = bar(top, Qt::Vertical);
    ASSERT_NE(across, nullptr);
    ASSERT_NE(down, nullptr);
    EXPECT_TRUE(across->isVisible());
    EXPECT_TRUE(down->isVisible());
    // The client area and the bars fill the widget.
    EXPECT_EQ(top->width(), w->cw + down->width());
    EXPECT_EQ(top->height(), w->ch + across->height());

    // The wheel scrolls down, and the bar follows.
    QWheelEvent turn(QPointF(20, 20), top->mapToGlobal(QPointF(20, 20)), QPoint(),
                     QPoint(0, -2 * WHEEL_DELTA), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(top, &turn);
    EXPECT_GT(w->scroll[SB_VERT].nPos, 0);
    EXPECT_EQ(down->value(), w->scroll[SB_VERT].nPos);
    // Dragging the bar's thumb scrolls across.
    across->setSliderPosition(300);
    across->triggerAction(QAbstractSlider::SliderMove);
    EXPECT_EQ(w->scroll[SB_HORZ].nPos, 300);
    QApplication::processEvents();
    const int sy = w->scroll[SB_VERT].nPos;
    const QImage shown = top->grab().toImage();
    EXPECT_EQ(qGray(shown.pixel(10, 10)), pattern(sy + 10, 300 + 10));

    // Ctrl+minus twice: 1:4, the whole image in a smaller window, no bars.
    for (int i = 0; i < 2; ++i) {
        QKeyEvent minus(QEvent::KeyPress, Qt::Key_Minus, Qt::ControlModifier, "-");
        QApplication::sendEvent(top, &minus);
    }
    QApplication::processEvents();
    EXPECT_EQ(top->windowTitle(), "BW Buffer # 0 (1:4)");
    EXPECT_EQ(top->size(), QSize(500, 375));
    EXPECT_FALSE(across->isVisible());
    EXPECT_FALSE(down->isVisible());
    const QImage whole = top->grab().toImage();
    EXPECT_EQ(qGray(whole.pixel(499, 374)), pattern(1496, 1996));
}

}  // namespace
