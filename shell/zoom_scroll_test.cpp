// Buffer windows on an image larger than the screen, end to end on the
// scripted layer: no window is larger than the area the windows go in; at
// every zoom and scroll position a drag sets the region in image pixels, the
// read-out and "&Write pixel" hit the pixel under the mouse; macros record
// image pixels and replay to the same region at another zoom.
#include <cstdio>
#include <string>
#include <vector>

#include "display/buffer_window.h"
#include "display/placement.h"
#include "display/results.h"
#include "display/view.h"
#include "shell/macro.h"
#include "shell/program_fixture.h"

namespace {

constexpr int kRows = 3000, kCols = 4000;

uint8_t pattern(int r, int c) {
    return static_cast<uint8_t>((r * 7 + c * 13) % 251);
}

// The image column (row) client column x shows at `zoom`, scrolled to
// `scroll`, as the zoom defines it.
int shown(int zoom, int scroll, int x) {
    return zoom >= 0 ? (x + scroll) >> zoom : (x + scroll) << -zoom;
}

class ZoomScroll : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        display_reset();
        write_file("veltra.par", {"heading", "buffers=7", "size=3000,4000", "heading", "window=15,15",
                                  "heading", "vector=512", "autodisplay=0"});
        start();
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) bw_table[0][r][c] = pattern(r, c);
    }
    void TearDown() override {
        ProgramTest::TearDown();
        display_reset();
    }
    HWND display(int buffer) {
        answer(script::dialog("Choice1").type(701, std::to_string(buffer)).ok());
        command(332);
        return script::find_window("BW Buffer # " + std::to_string(buffer));
    }
    static int scroll_pos(HWND w, int bar) {
        SCROLLINFO info;
        GetScrollInfo(w, bar, &info);
        return info.nPos;
    }
};

enum class How { Menu, Keys, Wheel, Fit };

struct ZoomCase {
    const char* name;
    How how;
    int zoom;     // reached by `steps` of the input (Fit: the zoom it finds)
    bool to_end;  // scrolled to the bottom-right
};

const ZoomCase kZooms[] = {
    {"ActualSizeAtTheEnd", How::Keys, 0, true},           {"QuarterByTheMenu", How::Menu, -2, true},
    {"FitShowsTheWholeImage", How::Fit, -3, false},       {"FourByTheWheel", How::Wheel, 2, true},
    {"SixteenByTheKeysInTheMiddle", How::Keys, 4, false},
};

class ZoomScrollCases : public ZoomScroll, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(ZoomScrollCases, TheMouseHitsThePixelUnderIt) {
    const ZoomCase& k = GetParam();
    HWND w = display(0);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(script::choose_menu(main_window, 212));  // the read-out
    RECT frame, area = display_work_area(main_window);
    GetWindowRect(w, &frame);
    EXPECT_LE(frame.right - frame.left, area.right - area.left);
    EXPECT_LE(frame.bottom - frame.top, area.bottom - area.top);

    // Zoom.
    RECT client;
    GetClientRect(w, &client);
    for (int step = 0; step < std::abs(k.zoom) && k.how != How::Fit; ++step) {
        const bool in = k.zoom > 0;
        if (k.how == How::Menu)
            ASSERT_TRUE(script::choose_menu(w, in ? kZoomInItem : kZoomOutItem));
        else if (k.how == How::Keys)
            script::key(w, in ? VK_OEM_PLUS : VK_OEM_MINUS, MK_CONTROL);
        else
            script::wheel(w, client.right / 2, client.bottom / 2, in ? WHEEL_DELTA : -WHEEL_DELTA,
                          MK_CONTROL);
    }
    if (k.how == How::Fit) {
        ASSERT_TRUE(script::choose_menu(w, kFitItem));
    }
    char note[16] = "";
    if (k.zoom != 0)
        std::snprintf(note, sizeof note, k.zoom > 0 ? " (%d:1)" : " (1:%d)", 1 << std::abs(k.zoom));
    EXPECT_EQ(script::window_title(w), std::string("BW Buffer # 0") + note);
    GetWindowRect(w, &frame);
    EXPECT_LE(frame.right - area.left, area.right - area.left);
    EXPECT_LE(frame.bottom - area.top, area.bottom - area.top);

    // Scroll.
    if (k.to_end) {
        script::key(w, VK_END);
    } else {
        script::scroll(w, SB_HORZ, SB_THUMBTRACK, 1234);
        script::scroll(w, SB_VERT, SB_PAGEDOWN);
        script::wheel(w, 5, 5, -WHEEL_DELTA);           // down
        script::wheel(w, 5, 5, WHEEL_DELTA, MK_SHIFT);  // left
    }
    GetClientRect(w, &client);
    const int cw = client.right, ch = client.bottom;
    const int sx = scroll_pos(w, SB_HORZ), sy = scroll_pos(w, SB_VERT);
    const auto col = [&](int x) { return shown(k.zoom, sx, x); };
    const auto row = [&](int y) { return shown(k.zoom, sy, y); };
    if (k.to_end) {
        // The last pixel shows at the bottom-right corner.
        EXPECT_EQ(col(cw - 1) >> std::max(0, -k.zoom), (kCols - 1) >> std::max(0, -k.zoom));
        EXPECT_EQ(row(ch - 1) >> std::max(0, -k.zoom), (kRows - 1) >> std::max(0, -k.zoom));
    }
    EXPECT_EQ(script::surface_pixel(w, cw - 1, ch - 1), pattern(row(ch - 1), col(cw - 1)) * 0x010101u);
    EXPECT_EQ(script::surface_pixel(w, 3, 2), pattern(row(2), col(3)) * 0x010101u);

    // The read-out tells the image pixel under the mouse.
    script::move(w, cw / 2, ch / 3);
    char text[80];
    std::snprintf(text, sizeof text, " X=%4.4d  Y=%4.4d  B1=%3.3d  B2=000  B3=000", col(cw / 2), row(ch / 3),
                  pattern(row(ch / 3), col(cw / 2)));
    ASSERT_FALSE(script::texts(readout_window).empty());
    EXPECT_EQ(script::texts(readout_window).back().text, text);

    // A drag sets the region of the image squares it went over.
    script::right_drag(w, cw - 4, ch - 3, 5, 6);
    const int square = k.zoom < 0 ? 1 << -k.zoom : 1;
    EXPECT_EQ(roi.c0, col(5));
    EXPECT_EQ(roi.r0, row(6));
    EXPECT_EQ(roi.c1, std::min(kCols, col(cw - 4) + square));
    EXPECT_EQ(roi.r1, std::min(kRows, row(ch - 3) + square));

    // "&Write pixel" writes the pixel under the mouse, and every screen
    // pixel showing it turns white.
    ASSERT_TRUE(script::choose_menu(main_window, 213));
    script::click(w, 7, 9);
    EXPECT_EQ(bw_table[0][row(9)][col(7)], 255);
    EXPECT_EQ(script::surface_pixel(w, 7, 9), 0xFFFFFFu);
    if (k.zoom > 0) {
        const int first_x = (col(7) << k.zoom) - sx, first_y = (row(9) << k.zoom) - sy;
        const int size = 1 << k.zoom;
        EXPECT_EQ(script::surface_pixel(w, first_x + size - 1, first_y + size - 1), 0xFFFFFFu);
        if (first_x + size < cw) {
            EXPECT_NE(script::surface_pixel(w, first_x + size, first_y), 0xFFFFFFu);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Zooms, ZoomScrollCases, ::testing::ValuesIn(kZooms),
                         [](const auto& info) { return std::string(info.param.name); });

// A macro recorded at 1:4 holds image pixels: replayed at 4:1, scrolled
// elsewhere, its drag sets the same region and its seeds land on the same
// pixels.
TEST_F(ZoomScroll, RecordedDragAndClicksReplayAtAnotherZoom) {
    HWND w = display(0);
    ASSERT_NE(w, nullptr);
    script::choose_menu(w, kZoomOutItem);
    script::choose_menu(w, kZoomOutItem);
    const std::string path = (dir_ / "zoomed.mac").string();
    ASSERT_EQ(macro_record_start(path.c_str()), 0);
    // A drag while the Dump dialog is open, from (30, 20) to (10, 5) on the
    // screen: the squares of image columns 40..123, rows 20..83.
    answer(script::dialog("Dumpbuff")
               .mouse("BW Buffer # 0", WM_RBUTTONDOWN, 30, 20)
               .mouse("BW Buffer # 0", WM_MOUSEMOVE, 10, 5)
               .mouse("BW Buffer # 0", WM_RBUTTONUP, 10, 5)
               .type(701, "0")
               .type(601, "dump.txt")
               .ok());
    ASSERT_TRUE(script::choose_menu(main_window, 341));
    const Roi dragged = roi;
    EXPECT_EQ(dragged.c0, 40);
    EXPECT_EQ(dragged.r0, 20);
    EXPECT_EQ(dragged.c1, 124);
    EXPECT_EQ(dragged.r1, 84);
    // Seeds clicked at 1:4 while the second dialog of Region Grow is open.
    answer(script::dialog("REGIONGROW1").type(701, "0").type(703, "2").type(705, "0").ok());
    answer(script::dialog("REGIONGROW2").click("BW Buffer # 0", 11, 12).click("BW Buffer # 0", 25, 18).ok());
    ASSERT_TRUE(script::choose_menu(main_window, 392));
    macro_record_stop();
    std::vector<uint8_t> grown;
    for (int r = 0; r < kRows; ++r) grown.insert(grown.end(), bw_table[2][r], bw_table[2][r] + kCols);
    const std::string recorded = read_bytes(path);
    for (const char* line : {"  drag \"BW Buffer # 0\" 123 83 40 20\n", "  click \"BW Buffer # 0\" 44 48\n",
                             "  click \"BW Buffer # 0\" 100 72\n"})
        EXPECT_NE(recorded.find(line), std::string::npos) << line << "in:\n" << recorded;

    // Another zoom, scrolled, a region and seeds cleared.
    for (int step = 0; step < 4; ++step) script::choose_menu(w, kZoomInItem);
    script::scroll(w, SB_HORZ, SB_THUMBTRACK, 3000);
    roi_reset();
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) bw_table[2][r][c] = 0;
    const MacroResult replay = macro_run_file(main_window, path, MacroOutput::Quiet);
    EXPECT_EQ(replay.reason, "") << replay.line;
    EXPECT_EQ(roi.c0, dragged.c0);
    EXPECT_EQ(roi.r0, dragged.r0);
    EXPECT_EQ(roi.c1, dragged.c1);
    EXPECT_EQ(roi.r1, dragged.r1);
    std::vector<uint8_t> again;
    for (int r = 0; r < kRows; ++r) again.insert(again.end(), bw_table[2][r], bw_table[2][r] + kCols);
    EXPECT_TRUE(again == grown) << "the seeds grew the same regions";
}

// A float window ("&Show Matrix") of a matrix larger than the screen maps
// the mouse through its view too: at 1:4, scrolled to the end, the read-out
// names the element under the mouse (here with the zero frequency in the
// middle) and the window shows it.
TEST_F(ZoomScroll, FloatWindowsScrollAndZoomAlike) {
    ASSERT_EQ(macro_run_text(main_window, "floats", "menu 211\ndialog BUFFERS 104=1 105=4000 106=3000 ok\n",
                             MacroOutput::Quiet)
                  .reason,
              "");
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) float_table[0][r][c] = float(pattern(r, c));
    float_table[0][0][0] = 0.0f;    // the values run 0 to 250, shown as they are
    float_table[0][1][0] = 255.0f;  // at most 255: the levels are the values
    answer(script::dialog("SHOWMATRIX").type(701, "0").check(720, false).check(721, true).ok());
    command(840);
    HWND w = script::find_window("Float Buffer # 0");
    ASSERT_NE(w, nullptr);
    RECT frame, area = display_work_area(main_window);
    GetWindowRect(w, &frame);
    EXPECT_LE(frame.right - frame.left, area.right - area.left);
    ASSERT_TRUE(script::choose_menu(main_window, 212));
    script::key(w, VK_OEM_MINUS, MK_CONTROL);
    script::key(w, VK_SUBTRACT, MK_CONTROL);
    EXPECT_EQ(script::window_title(w), "Float Buffer # 0 (1:4)");
    script::key(w, VK_END);
    RECT client;
    GetClientRect(w, &client);
    SCROLLINFO h, v;
    GetScrollInfo(w, SB_HORZ, &h);
    GetScrollInfo(w, SB_VERT, &v);
    const int x = client.right - 2, y = client.bottom / 2;
    // The display position, then the element it shows: half the matrix on.
    const int i = shown(-2, v.nPos, y), j = shown(-2, h.nPos, x);
    const int row = (i + kRows / 2) % kRows, col = (j + kCols / 2) % kCols;
    script::move(w, x, y);
    const std::string text = script::texts(readout_window).back().text;
    char want[40];
    std::snprintf(want, sizeof want, " X=%4.4d  Y=%4.4d  V=%-14g", col, row,
                  double(float_table[0][row][col]));
    EXPECT_EQ(text, want);
    const uint32_t level = uint32_t(float_table[0][row][col] + 0.5f);
    EXPECT_EQ(script::surface_pixel(w, x, y), level * 0x010101u);
}

}  // namespace
