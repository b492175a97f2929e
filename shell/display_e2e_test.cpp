// Buffer windows and the colour and point commands end to end: the program
// started in-process on the scripted window layer, driven by menu commands,
// dialog answers and mouse input as a user gives them.
#include <cstdlib>
#include <string>

#include "display/buffer_window.h"
#include "display/placement.h"
#include "display/results.h"
#include "shell/program_fixture.h"

namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;

// Repeats one byte in the red, green and blue channels: grey(200) is 0xC8C8C8. The level has to
// lie in 0..255, since a larger one would carry into the next channel.
uint32_t grey(int v) {
    return static_cast<uint32_t>(v) * 0x010101u;
}

// Writes the matrix directly and asks no window to repaint. A test that checks pixels therefore
// fills before the window opens, or runs a command afterwards that refreshes it.
void fill(int16_t buffer, uint8_t v) {
    for (int r = 0; r < image_rows; ++r)
        for (int c = 0; c < image_cols; ++c) bw_table[buffer][r][c] = v;
}

// Drives commands as a user would. The helpers register the dialog answer first and send the menu
// command second, because the command opens its dialog while it runs. They do not check that the
// command was carried out; the tests read that from the matrices, the windows or the recorded
// messages.
class DisplayTest : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        display_reset();
    }
    void TearDown() override {
        ProgramTest::TearDown();
        display_reset();  // later tests of this process get slot numbers again
        // The environment belongs to the process, so a 4-bit display set by one test would
        // otherwise still apply to the next.
        unsetenv("VELTRA_DISPLAY_BITS");
    }

    // "&Display" of the Black and White menu; the window, or null.
    HWND display(int buffer) {
        answer(script::dialog("Choice1").type(701, std::to_string(buffer)).ok());
        // Success is read from the window count, not from next_slot, because a refused request can
        // advance next_slot too. When the count has risen, next_slot is the slot of the window
        // just opened.
        const int before = open_windows;
        command(332);
        return open_windows > before ? slot_window[next_slot] : nullptr;
    }
    // The number typed is that of a colour buffer, which stands for three consecutive planes: 0 is
    // buffers 0 to 2 and 1 is buffers 3 to 5. Command 463 opens a colour window as well and can be
    // passed as id.
    HWND display_colour(int colour, UINT id = 461) {
        answer(script::dialog("Choice1").type(701, std::to_string(colour)).ok());
        const int before = open_windows;
        command(id);
        return open_windows > before ? slot_window[next_slot] : nullptr;
    }
    // Types the given fields, presses OK and runs the command. The fields are numbered as in the
    // dialog, so the same number can mean a source in one dialog and a destination in another.
    void run(UINT id, const char* dialog, std::initializer_list<std::pair<int, const char*>> fields) {
        script::DialogAnswer a = script::dialog(dialog);
        for (const auto& [field, text] : fields) a.type(field, text);
        answer(a.ok());
        command(id);
    }
    // Changes the number of buffers. With cols null, field 102 is not typed into, so the test asks
    // for no new image width.
    void buffers(const char* count, const char* cols = nullptr) {
        script::DialogAnswer a = script::dialog("BUFFERS").type(101, count);
        if (cols != nullptr) a.type(102, cols);
        answer(a.ok());
        command(211);
    }
};

TEST_F(DisplayTest, ThresholdedBufferShowsBlackAndWhite) {
    start();
    for (int r = 0; r < image_rows; ++r)
        for (int c = 0; c < image_cols; ++c) bw_table[0][r][c] = c < 100 ? 200 : 50;
    // With the threshold at 128, the columns below 100 hold 200 and become 1, and the others hold
    // 50 and become 0.
    run(334, "Threshold", {{701, "0"}, {703, "1"}, {705, "128"}});
    EXPECT_EQ(bw_table[1][0][0], 1);
    EXPECT_EQ(bw_table[1][0][150], 0);

    HWND w = display(1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(script::window_title(w), "BW Buffer # 1");
    // A buffer of only 0 and 1 is shown at full contrast, so the stored 1 appears as white and not
    // as the nearly black grey(1). The pixel is asked for as x, y, whereas bw_table is indexed row
    // first.
    EXPECT_EQ(script::surface_pixel(w, 10, 10), kWhite);
    EXPECT_EQ(script::surface_pixel(w, 150, 10), kBlack);

    // The source is not binary: a grey ramp, one level per pixel value.
    HWND g = display(0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(script::surface_pixel(g, 10, 10), grey(200));
    EXPECT_EQ(script::surface_pixel(g, 150, 10), grey(50));
}

TEST_F(DisplayTest, RightDragSetsTheRegionForTheNextCommand) {
    start();
    HWND w = display(0);
    ASSERT_NE(w, nullptr);
    const uint32_t before = script::surface_pixel(w, 3, 5);
    // While the button is held the band shows inverted between anchor and mouse.
    script::mouse(w, WM_RBUTTONDOWN, 10, 20, MK_RBUTTON);
    // The band now runs from the anchor (10, 20) to (6, 9). Along y = 15, x = 10 and x = 6 lie on
    // its vertical edges and are inverted from black to white, while x = 8 lies between them and
    // keeps its colour.
    script::mouse(w, WM_MOUSEMOVE, 6, 9, MK_RBUTTON);
    EXPECT_EQ(script::surface_pixel(w, 10, 15), kWhite);
    EXPECT_EQ(script::surface_pixel(w, 6, 15), kWhite);
    EXPECT_EQ(script::surface_pixel(w, 8, 15), kBlack);
    script::mouse(w, WM_MOUSEMOVE, 3, 5, MK_RBUTTON);
    EXPECT_EQ(script::surface_pixel(w, 6, 15), kBlack);  // the previous band is erased
    EXPECT_EQ(script::surface_pixel(w, 3, 15), kWhite);
    script::mouse(w, WM_RBUTTONUP, 3, 5);
    // The region is half-open, and both the pressed and the released pixel belong to it. Columns 3
    // to 10 give c0 = 3 and c1 = 11; rows 5 to 20 give r0 = 5 and r1 = 21. The drag went up and to
    // the left, so the corners are also put in order.
    EXPECT_EQ(roi.c0, 3);
    EXPECT_EQ(roi.c1, 11);
    EXPECT_EQ(roi.r0, 5);
    EXPECT_EQ(roi.r1, 21);
    // The region stays outlined (inverted) in the window it was dragged in,
    // across repaints, on its border only.
    auto outlined = [&](HWND win) {
        const uint32_t in = script::surface_pixel(win, 5, 10);  // inside, off the border
        // The complement also sets the byte above the three colour channels, so it is masked to 24
        // bits before the comparison. The two points are opposite corners of the outline, (3, 5)
        // and (10, 20).
        return script::surface_pixel(win, 3, 5) == (~before & 0xFFFFFFu) &&
               script::surface_pixel(win, 10, 20) == (~before & 0xFFFFFFu) && in == before;
    };
    EXPECT_TRUE(outlined(w));
    SendMessage(w, WM_PAINT, 0, 0);
    EXPECT_TRUE(outlined(w));
    HWND other = display(1);
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(outlined(other)) << "only the window it was dragged in";

    fill(0, 100);
    fill(1, 100);
    // Adds buffers 0 and 1 into 2. Inside the region 100 + 100 gives 200; outside it the
    // destination keeps its 0, although both sources hold 100 everywhere.
    run(303, "Choice3", {{701, "0"}, {703, "1"}, {705, "2"}});
    for (int r = 0; r < image_rows; ++r)
        for (int c = 0; c < image_cols; ++c) {
            const bool inside = r >= 5 && r < 21 && c >= 3 && c < 11;
            // ASSERT stops at the first wrong pixel, which keeps a failure from being reported
            // once for every pixel of the image.
            ASSERT_EQ(bw_table[2][r][c], inside ? 200 : 0) << r << "," << c;
        }

    // A right click on the main window makes it the whole image again, and
    // the outline goes.
    script::mouse(main_window, WM_RBUTTONDOWN, 600, 600);
    EXPECT_EQ(roi.r0, 0);
    EXPECT_EQ(roi.c0, 0);
    EXPECT_EQ(roi.r1, image_rows);
    EXPECT_EQ(roi.c1, image_cols);
    // Buffer 0 is uniform, so a former border pixel and an inner pixel can only be equal once the
    // inversion has been undone.
    EXPECT_EQ(script::surface_pixel(w, 3, 5), script::surface_pixel(w, 5, 10));
}

TEST_F(DisplayTest, DragThatLeavesTheWindowStopsAtItsLastPixel) {
    start();
    HWND w = display(0);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(script::choose_menu(main_window, 212));
    script::mouse(w, WM_RBUTTONDOWN, 200, 100, MK_RBUTTON);
    script::mouse(w, WM_MOUSEMOVE, 900, -40, MK_RBUTTON);  // captured: outside the window
    // The position (900, -40) is limited to the image before it is used: column 255 and row 0 in
    // an image 256 columns wide.
    EXPECT_EQ(script::texts(readout_window).back().text, " X=0255  Y=0000  B1=000  B2=000  B3=000");
    script::mouse(w, WM_RBUTTONUP, 900, -40);
    EXPECT_EQ(roi.c0, 200);
    EXPECT_EQ(roi.c1, image_cols);
    EXPECT_EQ(roi.r0, 0);
    // The press was on row 100, which belongs to the region, so its exclusive end is 101.
    EXPECT_EQ(roi.r1, 101);

    // A right press outside the image starts nothing.
    roi_reset();
    // Column image_cols is the first one past the image, as the last pixel is image_cols - 1. Had
    // a drag started on row 3 and ended there, r1 would be 4 and not image_rows.
    script::mouse(w, WM_RBUTTONDOWN, image_cols, 3);
    script::mouse(w, WM_RBUTTONUP, 4, 3);
    EXPECT_EQ(roi.c1, image_cols);
    EXPECT_EQ(roi.r1, image_rows);
}

TEST_F(DisplayTest, NinthWindowDoesNotOpenAndSlotsAreNotReused) {
    start();
    // Taken before the first window opens, so that the same figure after the last one closes shows
    // that nothing allocated for the windows is left.
    const long live = platform_memory_stats().live;
    HWND first = nullptr;
    for (int k = 0; k < 8; ++k) {
        // The remainder keeps the number within buffers 0 to 5, so the last two windows show
        // buffers 0 and 1 a second time.
        HWND w = display(k % 6);
        ASSERT_NE(w, nullptr) << k;
        if (k == 0) first = w;
    }
    EXPECT_EQ(display(0), nullptr);
    EXPECT_EQ(open_windows, 8);
    EXPECT_EQ(next_slot, 9);  // the refused request used up its slot

    script::close(first);
    EXPECT_FALSE(IsWindow(first));
    HWND again = display(2);
    ASSERT_NE(again, nullptr);
    // The word at offset 4 holds the slot number. The first eight windows took slots 1 to 8 and
    // the refused request took 9, so this one gets 10 even though slot 1 has been closed. The word
    // at offset 0 holds the buffer shown.
    EXPECT_EQ(GetWindowWord(again, 4), 10);
    EXPECT_EQ(GetWindowWord(again, 0), 2);
    EXPECT_EQ(GetWindowWord(again, 2), 902);

    // Closing frees the palette blocks and the places in the window lists.
    for (HWND w : script::windows())
        if (script::window_class(w) == "child") script::close(w);
    EXPECT_EQ(open_windows, 0);
    EXPECT_EQ(platform_memory_stats().live, live);
    // 255 marks an empty place in the lists of windows. There are six places in a row, and all of
    // them have to be empty again once every window is closed.
    for (int n = 0; n < bw_window_list_rows; ++n)
        for (int k = 0; k < 6; ++k) ASSERT_EQ(bw_window_list[n][k], 255);
}

TEST_F(DisplayTest, SeventhWindowOfABufferIsShownButNotRefreshed) {
    start();
    fill(0, 50);
    HWND w[7];
    for (HWND& h : w) {
        h = display(0);
        ASSERT_NE(h, nullptr);
    }
    EXPECT_EQ(script::surface_pixel(w[6], 0, 0), grey(50));
    // Sets the whole of buffer 0 to 9. The refresh goes through the six listed places of the
    // buffer; the seventh window has none and goes on showing the 50 it was opened with.
    run(301, "ChoiceImPar", {{701, "0"}, {703, "9"}});
    for (int k = 0; k < 6; ++k) EXPECT_EQ(script::surface_pixel(w[k], 0, 0), grey(9)) << k;
    EXPECT_EQ(script::surface_pixel(w[6], 0, 0), grey(50));
}

// Every window is closed before the next is requested, so the limit of eight open windows is never
// met and only the supply of slot numbers runs out. Past slot 99 both kinds of window are refused,
// without a message.
TEST_F(DisplayTest, OneRunOpensAtMost99Windows) {
    start();
    for (int k = 1; k <= 99; ++k) {
        HWND w = display(k % 6);
        ASSERT_NE(w, nullptr) << k;
        EXPECT_EQ(GetWindowWord(w, 4), k);
        script::close(w);
    }
    EXPECT_EQ(display(0), nullptr);
    EXPECT_EQ(display_colour(0), nullptr);
    EXPECT_EQ(open_windows, 0);
    EXPECT_TRUE(script::messages().empty());
}

TEST_F(DisplayTest, WindowsOpenInTheFreeCellsOfAGridOverTheMainWindow) {
    start();
    HWND a = display(0);
    HWND b = display(1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    RECT ra, rb, client;
    GetWindowRect(a, &ra);
    GetWindowRect(b, &rb);
    POINT origin{0, 0};
    // GetWindowRect reports screen coordinates, so the client origin of the main window has to be
    // converted before the two can be compared.
    ClientToScreen(main_window, &origin);
    EXPECT_EQ(ra.left, origin.x + kPlacementGap);
    EXPECT_EQ(ra.top, origin.y + kPlacementGap);
    EXPECT_EQ(rb.left, ra.right + kPlacementGap);  // the next cell to the right
    EXPECT_EQ(rb.top, ra.top);
    // A window closed leaves its cell free for the next one.
    script::close(a);
    HWND c = display(2);
    RECT rc;
    GetWindowRect(c, &rc);
    EXPECT_EQ(rc.left, ra.left);
    EXPECT_EQ(rc.top, ra.top);
    // The first window has been closed, so its handle must not be used in the checks below; the
    // live window that took its cell replaces it.
    a = c;
    EXPECT_EQ(GetParent(a), main_window);  // owned, not a child window

    // The message sent when a menu is about to open comes first, as the states read below are the
    // ones the window shows at that moment.
    SendMessage(a, WM_INITMENU, 0, 0);
    HMENU sys = GetSystemMenu(a, FALSE);
    for (UINT item : {SC_MAXIMIZE, SC_SIZE, SC_NEXTWINDOW, SC_MINIMIZE})
        EXPECT_EQ(GetMenuState(sys, item, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED) << item;
    EXPECT_EQ(GetMenuState(sys, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, 0);
    GetClientRect(a, &client);
    EXPECT_EQ(client.right - client.left, image_cols);
    EXPECT_EQ(client.bottom - client.top, image_rows);
}

// No wider than the area the windows go in, the window scrolls over the image.
TEST_F(DisplayTest, ImageWiderThanTheAreaOpensScrolledInTheGrid) {
    // The file has to exist before start(). It asks for three buffers of 64 rows and 1500 columns.
    write_par("buffers=3", "image size=64,1500");
    start();
    ASSERT_GT(image_cols, screen_width);
    // The values run from 2 to 201, so the image never looks binary, and neighbouring columns
    // differ, so a scroll position wrong by one pixel would show.
    for (int r = 0; r < image_rows; ++r)
        for (int c = 0; c < image_cols; ++c) bw_table[0][r][c] = static_cast<uint8_t>(c % 200 + 2);
    HWND a = display(0);
    HWND b = display(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    RECT ra, rb;
    GetWindowRect(a, &ra);
    GetWindowRect(b, &rb);
    EXPECT_EQ(rb.left, ra.left);  // the grid has one column: the next row
    EXPECT_EQ(rb.top, ra.bottom + kPlacementGap);
    const RECT area = display_work_area(main_window);
    EXPECT_LE(ra.right - ra.left, area.right - area.left);
    const int width = script::surface_width(a);
    EXPECT_EQ(script::surface_pixel(a, width - 1, 3), grey((width - 1) % 200 + 2));
    // Scrolls to the right end. The last visible column is then 1499, with the value 1499 % 200 +
    // 2 = 101, and the first visible one is 1500 minus the width of the window.
    script::scroll(a, SB_HORZ, SB_BOTTOM);
    EXPECT_EQ(script::surface_pixel(a, width - 1, 3), grey(1499 % 200 + 2));
    EXPECT_EQ(script::surface_pixel(a, 0, 3), grey((1500 - width) % 200 + 2));
}

TEST_F(DisplayTest, SixteenColourDisplayDividesGreyLevelsBySixteen) {
    // Has to be set before start(), so that the program comes up with the 16-entry palette checked
    // next.
    setenv("VELTRA_DISPLAY_BITS", "4", 1);
    start();
    ASSERT_EQ(palette_size, 16);
    fill(0, 200);
    bw_table[0][0][0] = 7;  // not a binary image
    HWND w = display(0);
    ASSERT_NE(w, nullptr);
    const LOGPALETTE* block = slot_palette_block[GetWindowWord(w, 4)];
    const PALETTEENTRY* e = block->palPalEntry;
    EXPECT_EQ(block->palNumEntries, 16);
    // Level 200 falls in entry 200 / 16 = 12, and that entry has the grey 12 * 16 = 192. The
    // window therefore shows 192, while the matrix still holds 200.
    EXPECT_EQ(e[12].peRed, 192);
    EXPECT_EQ(e[12].peBlue, 192);
    EXPECT_EQ(script::surface_pixel(w, 20, 20), grey(192));
}

TEST_F(DisplayTest, ReadoutFollowsTheMouse) {
    start();
    EXPECT_FALSE(script::choose_menu(main_window, 212));  // grayed without a buffer window
    bw_table[0][9][7] = 42;
    HWND w = display(0);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(script::choose_menu(main_window, 212));
    ASSERT_NE(readout_window, nullptr);
    // The mouse position is x = 7, y = 9, which reads bw_table[0][9][7]. A grey-level window fills
    // only B1; B2 and B3 stay 000.
    script::move(w, 7, 9);
    // back() on an empty list is undefined, so the test has to stop here if nothing was written.
    ASSERT_FALSE(script::texts(readout_window).empty());
    EXPECT_EQ(script::texts(readout_window).back().text, " X=0007  Y=0009  B1=042  B2=000  B3=000");
    EXPECT_EQ(script::texts(readout_window).back().x, 5);
    EXPECT_EQ(script::texts(readout_window).back().y, 2);

    // Over the main window, on the frame of a buffer window or out of it, the
    // mouse is over no image: the read-out is empty.
    auto blank = [] {
        for (int y = 0; y < script::surface_height(readout_window); ++y)
            for (int x = 0; x < script::surface_width(readout_window); ++x)
                if (script::surface_pixel(readout_window, x, y) != kWhite) return false;
        return true;
    };
    EXPECT_FALSE(blank());
    script::move(main_window, 700, 500);
    EXPECT_TRUE(blank());
    for (UINT away : {WM_NCMOUSEMOVE, WM_MOUSELEAVE}) {
        // Fills the read-out again in each pass, so that it can only have been emptied by the
        // message that follows.
        script::move(w, 7, 9);
        EXPECT_FALSE(blank());
        script::mouse(w, away, 7, 9);
        EXPECT_TRUE(blank()) << away;
    }

    // A colour window reports the three planes.
    bw_table[3][1][2] = 10;
    bw_table[4][1][2] = 20;
    bw_table[5][1][2] = 30;
    // Colour buffer 1 consists of buffers 3, 4 and 5, which appear as B1, B2 and B3 in that order.
    HWND c = display_colour(1);
    ASSERT_NE(c, nullptr);
    script::move(c, 2, 1);
    EXPECT_EQ(script::texts(readout_window).back().text, " X=0002  Y=0001  B1=010  B2=020  B3=030");

    script::close(c);
    script::close(w);
    // With the last buffer window closed, the read-out and write-pixel commands are grayed again,
    // as they have nothing to act on.
    EXPECT_EQ(GetMenuState(main_menu, 212, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(GetMenuState(main_menu, 213, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
}

TEST_F(DisplayTest, WritePixelSetsOnePixelWhite) {
    start();
    HWND w = display(1);
    HWND c = display_colour(1);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(c, nullptr);
    // Arms a single click. The click at x = 4, y = 6 writes 255 to row 6, column 4 and disarms the
    // command, so the next click leaves its pixel alone.
    ASSERT_TRUE(script::choose_menu(main_window, 213));
    script::click(w, 4, 6);
    EXPECT_EQ(bw_table[1][6][4], 255);
    EXPECT_EQ(script::surface_pixel(w, 4, 6), kWhite);
    EXPECT_EQ(write_armed, 0);
    script::click(w, 5, 6);  // no longer armed
    EXPECT_EQ(bw_table[1][6][5], 0);

    ASSERT_TRUE(script::choose_menu(main_window, 213));
    script::click(c, 8, 2);
    // In a colour window the click writes 255 to all three planes, which makes the pixel white and
    // not a single primary colour.
    for (int p = 3; p < 6; ++p) EXPECT_EQ(bw_table[p][2][8], 255) << p;
    EXPECT_EQ(script::surface_pixel(c, 8, 2), kWhite);
}

TEST_F(DisplayTest, ColourAddRepaintsTheColourWindowsAndThePlaneWindowsOfItsDestination) {
    start();
    for (int p = 0; p < 3; ++p) fill(static_cast<int16_t>(p), 10);
    for (int p = 3; p < 6; ++p) fill(static_cast<int16_t>(p), 100);
    HWND colour = display_colour(0);
    HWND plane = display(1);
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(script::window_title(colour), "Color Buffer # 0");
    EXPECT_EQ(script::surface_pixel(colour, 5, 5), grey(10));

    // Adds colour buffers 0 and 1 into 0, so each plane becomes 10 + 100 = 110. The destination is
    // also a source, and buffer 1, shown in the grey-level window, is its middle plane.
    run(403, "Choice3", {{701, "0"}, {703, "1"}, {705, "0"}});
    for (int p = 0; p < 3; ++p) EXPECT_EQ(bw_table[p][5][5], 110) << p;
    EXPECT_EQ(script::surface_pixel(colour, 5, 5), grey(110));
    EXPECT_EQ(script::surface_pixel(plane, 5, 5), grey(110));  // the green plane's window too
}

TEST_F(DisplayTest, ColourBasicRowsRunOnEachPlane) {
    start();
    for (int p = 0; p < 6; ++p) fill(static_cast<int16_t>(p), static_cast<uint8_t>(10 * (p + 1)));
    // The steps build on each other. The planes of colour buffer 0 start at 10, 20, 30 and are
    // copied to 1; adding 5 gives 15, 25, 35 in 0; doubling gives 30, 50, 70 in 1; subtracting 0
    // from 1 leaves 15, 25, 35 in 1; the last command clears 1. Changing one step changes the
    // numbers expected after it.
    run(402, "Choice2", {{701, "0"}, {703, "1"}});
    for (int p = 0; p < 3; ++p) EXPECT_EQ(bw_table[3 + p][0][0], 10 * (p + 1)) << p;
    run(410, "AddMult", {{701, "1"}, {703, "0"}, {705, "5"}});
    for (int p = 0; p < 3; ++p) EXPECT_EQ(bw_table[p][0][0], 10 * (p + 1) + 5) << p;
    run(411, "AddMult", {{701, "0"}, {703, "1"}, {705, "2"}});
    for (int p = 0; p < 3; ++p) EXPECT_EQ(bw_table[3 + p][0][0], 2 * (10 * (p + 1) + 5)) << p;
    run(405, "Choice3", {{701, "1"}, {703, "0"}, {705, "1"}});
    for (int p = 0; p < 3; ++p) EXPECT_EQ(bw_table[3 + p][0][0], 10 * (p + 1) + 5) << p;
    run(401, "Choice1", {{701, "1"}});
    for (int p = 3; p < 6; ++p) EXPECT_EQ(bw_table[p][0][0], 0) << p;
    // An invalid colour number ends the command after its dialog.
    run(401, "Choice1", {{701, "2"}});
    EXPECT_EQ(bw_table[0][0][0], 15);
}

TEST_F(DisplayTest, ColourCommandsRefuseWithoutColourBuffersBeforeTheirDialog) {
    start();
    // A colour buffer needs three planes, so two buffers leave none.
    buffers("2");
    ASSERT_EQ(bw_count, 2);
    struct Case {
        UINT id;
        const char* message;
    };
    const Case cases[] = {
        {433, "Not enough memory for color proccessing"}, {435, "Not enough memory for color analysis"},
        {437, "Not enough memory for color analysis"},    {458, "Not enough memory for color analysis"},
        {530, "Not enough memory for color proccessing"}, {531, "Not enough memory for color proccessing"},
        {461, "Not enough memory for color display"},     {463, "Not enough memory for color display"},
    };
    for (const Case& c : cases) {
        // Clears what earlier cases recorded, so that the counts below belong to this command
        // alone. No dialog answer is registered, since the refusal has to come before any dialog.
        script::clear_record();
        command(c.id);
        ASSERT_EQ(script::messages().size(), 1u) << c.id;
        EXPECT_EQ(script::messages()[0].text, c.message) << c.id;
        EXPECT_EQ(script::messages()[0].title, "VELTRA for Windows") << c.id;
        // The icon is kept in bits 4 to 7 of the message box type; the mask removes the button and
        // other flags.
        EXPECT_EQ(script::messages()[0].type & 0xF0, MB_ICONINFORMATION) << c.id;
        EXPECT_TRUE(script::dialogs().empty()) << c.id;
    }
    EXPECT_TRUE(script::errors().empty());
    EXPECT_EQ(open_windows, 0);

    // Colour Copy opens its dialog and then finds no colour buffer.
    script::clear_record();
    fill(0, 9);
    run(402, "Choice2", {{701, "0"}, {703, "0"}});
    EXPECT_EQ(script::dialogs().size(), 1u);
    EXPECT_EQ(message_texts(), std::vector<std::string>{"Source Image: 0\nThere are no color buffers."});
}

// A command's destination that no window shows gets one, as "&Display"
// would open it; "autodisplay=0" in "veltra.par" keeps it without.
TEST_F(DisplayTest, ADestinationWithoutAWindowGetsOne) {
    auto titles = [] {
        std::vector<std::string> out;
        for (HWND w : script::windows())
            if (script::window_class(w) == "child") out.push_back(script::window_title(w));
        return out;
    };
    for (bool automatic : {true, false}) {
        SCOPED_TRACE(automatic);
        // Both passes use the same sizes and differ only in the autodisplay line. The file is
        // written anew before each start().
        write_par("buffers=7", "image size=16,16", "window=15,15",
                  "vector=512\n" + std::string(automatic ? "" : "autodisplay=0"));
        start();
        fill(0, 9);
        run(302, "Choice2", {{701, "0"}, {703, "1"}});  // Copy 0 to 1
        run(302, "Choice2", {{701, "0"}, {703, "1"}});  // shown already: no second window
        run(402, "Choice2", {{701, "0"}, {703, "1"}});  // colour Copy 0 to 1
        // Buffer 4 is the middle plane of colour buffer 1 (3, 4, 5), whose window the colour copy
        // has just opened. That window counts as showing it, so no grey-level one is added.
        run(302, "Choice2", {{701, "0"}, {703, "4"}});  // a plane of colour buffer 1, shown already
        if (automatic) {
            EXPECT_EQ(titles(), (std::vector<std::string>{"BW Buffer # 1", "Color Buffer # 1"}));
            EXPECT_EQ(script::surface_pixel(slot_window[1], 3, 3), grey(9));
        } else {
            EXPECT_TRUE(titles().empty());
        }
        EXPECT_TRUE(script::messages().empty());
        // The next pass calls start() again within the same test, so the program is stopped, the
        // slot numbers are reset and the scripted platform is brought up afresh, in that order.
        veltra_stop();
        display_reset();
        platform_shutdown();
        platform_init(PlatformMode::Scripted, 0, nullptr);
    }
}

// "Open > &Bin" proposes the buffers' size in its size fields.
TEST_F(DisplayTest, OpenBinProposesTheBufferSize) {
    // The parameter file names no sizes, so the buffers get the default of 256 by 256, which the
    // dialog should then propose.
    write_file("veltra.par", {"no sizes here"});
    start();
    write_file("a.raw", {"x"});
    // The command opens two dialogs, first the file choice and then the size dialog, and both
    // answers have to be registered before it runs.
    answer(script::dialog("Open").type(601, "a.raw").ok());
    answer(script::dialog("FromBin").type(701, "0").ok());
    command(200);
    EXPECT_EQ(last_dialog_field(745), "256");
    EXPECT_EQ(last_dialog_field(747), "256");
}

TEST_F(DisplayTest, PointCommandChecksBeforeTheCall) {
    start();
    fill(0, 77);
    run(301, "ChoiceImPar", {{701, "0"}, {703, "256"}});  // value beyond 255: nothing happens
    EXPECT_EQ(bw_table[0][0][0], 77);
    run(301, "ChoiceImPar", {{701, "0"}, {703, "255"}});
    EXPECT_EQ(bw_table[0][0][0], 255);
    // Buffer 0 holds 255 throughout, so a threshold that was really applied would set the
    // destination to 1. The 0 shows that -1 was refused.
    run(334, "Threshold", {{701, "0"}, {703, "1"}, {705, "-1"}});
    EXPECT_EQ(bw_table[1][0][0], 0);
    fill(0, 100);
    run(336, "Clip", {{701, "0"}, {703, "1"}, {806, "50"}, {807, "40"}});  // reaches the routine: -41
    EXPECT_EQ(bw_table[1][0][0], 0);
    run(336, "Clip", {{701, "0"}, {703, "1"}, {806, "0"}, {807, "256"}});
    EXPECT_EQ(bw_table[1][0][0], 0);
    // A valid range limits 100 to 60. This shows that the command does write its destination, so
    // the zeros before it come from the refused values.
    run(336, "Clip", {{701, "0"}, {703, "1"}, {806, "0"}, {807, "60"}});
    EXPECT_EQ(bw_table[1][0][0], 60);
}

TEST_F(DisplayTest, PointCommandsCallTheirRoutine) {
    start();
    fill(0, 200);
    fill(1, 100);
    struct Case {
        UINT id;
        const char* dialog;
        std::initializer_list<std::pair<int, const char*>> fields;
        int16_t dst;
        int expected;
    };
    // In bits, 200 is 11001000 and 100 is 01100100, so AND gives 64, OR 236 and XOR 172. Results
    // below zero stop at 0: 100 - 200 and 200 - 300 both give 0. The inverse of 200 is 255 - 200 =
    // 55, and the even mix is 100 + 50 = 150.
    const Case cases[] = {
        {302, "Choice2", {{701, "0"}, {703, "2"}}, 2, 200},
        {304, "Choice3", {{701, "0"}, {703, "1"}, {705, "2"}}, 2, 200 & 100},
        {305, "Choice3", {{701, "1"}, {703, "0"}, {705, "2"}}, 2, 0},
        {306, "Choice3", {{701, "0"}, {703, "1"}, {705, "2"}}, 2, 200 | 100},
        {307, "Choice3", {{701, "0"}, {703, "1"}, {705, "2"}}, 2, 200 ^ 100},
        {310, "AddMult", {{701, "0"}, {703, "2"}, {705, "-300"}}, 2, 0},
        {311, "AddMult", {{701, "1"}, {703, "2"}, {705, "0.5"}}, 2, 50},
        {313, "Choice2", {{701, "0"}, {703, "2"}}, 2, 55},
        {343, "Choice2", {{701, "0"}, {703, "2"}}, 2, 0},
        {390, "MIX", {{701, "0"}, {703, "1"}, {705, "2"}, {806, "0.5"}, {807, "0.5"}}, 2, 150},
    };
    for (const Case& c : cases) {
        // None of the expected results is 7, so a command that leaves its destination untouched
        // cannot pass.
        fill(c.dst, 7);
        run(c.id, c.dialog, c.fields);
        EXPECT_EQ(bw_table[c.dst][3][4], c.expected) << c.id;
    }
    // OverMix: a binary mask picks the second source where it is 1.
    fill(3, 0);
    bw_table[3][3][4] = 1;
    // Fields 701 and 703 name the sources, 806 the mask and 807 the destination. At row 3, column
    // 4 the mask is 1 and the 100 of buffer 1 is taken; elsewhere the 200 of buffer 0 is.
    run(337, "Choice4", {{701, "0"}, {703, "1"}, {806, "3"}, {807, "4"}});
    EXPECT_EQ(bw_table[4][3][4], 100);
    EXPECT_EQ(bw_table[4][0][0], 200);
    EXPECT_TRUE(script::errors().empty());
}

TEST_F(DisplayTest, ShrinkingTheBuffersClosesEveryWindowOfALostBuffer) {
    start();
    ASSERT_EQ(bw_count, 6);
    HWND keep = display(0);
    HWND keep_colour = display_colour(0);
    HWND lost[6];
    for (HWND& w : lost) {
        w = display(4);
        ASSERT_NE(w, nullptr);
    }
    ASSERT_EQ(open_windows, 8);
    // Six of buffer 4 are listed; open a seventh after freeing one place.
    script::close(keep_colour);
    // Closing the colour window made room under the limit of eight. This window is the seventh of
    // buffer 4 and has no place among the six listed, so closing only the listed windows would
    // leave it open on a freed matrix.
    HWND seventh = display(4);
    ASSERT_NE(seventh, nullptr);
    ASSERT_EQ(open_windows, 8);

    buffers("4");
    ASSERT_EQ(bw_count, 4);
    for (HWND w : lost) EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(IsWindow(seventh));
    EXPECT_TRUE(IsWindow(keep));
    EXPECT_EQ(open_windows, 1);

    // Nothing left reads the freed buffers: refresh, read-out, write-pixel.
    refresh_buffer_windows(4, kGreyKind);
    refresh_buffer_windows(1, kColourKind);
    ASSERT_TRUE(script::choose_menu(main_window, 212));
    script::move(keep, 3, 3);
    ASSERT_TRUE(script::choose_menu(main_window, 213));
    script::click(keep, 3, 3);
    EXPECT_EQ(bw_table[0][3][3], 255);
}

TEST_F(DisplayTest, ColourWindowsOfABrokenColourBufferClose) {
    start();
    HWND c0 = display_colour(0, 463);
    HWND c1 = display_colour(1);
    HWND g5 = display(5);
    HWND g2 = display(2);
    ASSERT_NE(c1, nullptr);
    // Five buffers keep 0 to 4, so only buffer 5 goes. Colour buffer 1 needs it and closes
    // although 3 and 4 remain, while the windows on colour buffer 0 and on buffer 2 stay.
    buffers("5");  // colour buffer 1 loses its blue plane
    EXPECT_TRUE(IsWindow(c0));
    EXPECT_FALSE(IsWindow(c1));
    EXPECT_FALSE(IsWindow(g5));
    EXPECT_TRUE(IsWindow(g2));
    EXPECT_EQ(open_windows, 2);
}

TEST_F(DisplayTest, NewImageSizeClosesEveryWindow) {
    start();
    HWND windows[8];
    for (int k = 0; k < 8; ++k) {
        // Seven windows of one buffer and a colour window reach the limit of eight and include one
        // that is not in the buffer's list.
        windows[k] = k < 7 ? display(3) : display_colour(1);
        ASSERT_NE(windows[k], nullptr) << k;
    }
    ASSERT_TRUE(script::choose_menu(main_window, 212));  // read-out on across the change
    // The number of buffers stays at six, so the windows close because of the new width alone.
    buffers("6", "300");
    ASSERT_EQ(image_cols, 300);
    for (HWND w : windows) EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(open_windows, 0);
    EXPECT_EQ(roi.c1, 300);

    // A new window shows the new size; the read-out and write-pixel use the
    // new matrices, reaching their last column.
    fill(0, 40);
    HWND w = display(0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(script::surface_width(w), 300);
    EXPECT_EQ(script::surface_pixel(w, 299, 255), grey(40));
    script::move(w, 299, 255);
    ASSERT_FALSE(script::texts(readout_window).empty());
    EXPECT_EQ(script::texts(readout_window).back().text, " X=0299  Y=0255  B1=040  B2=000  B3=000");
    ASSERT_TRUE(script::choose_menu(main_window, 213));
    script::click(w, 299, 255);
    EXPECT_EQ(bw_table[0][255][299], 255);
    EXPECT_EQ(script::surface_pixel(w, 299, 255), kWhite);
}

TEST_F(DisplayTest, SeedAndPointPicking) {
    start();
    HWND src = display(0);
    HWND other = display(1);
    ASSERT_NE(src, nullptr);
    // Sets by hand the state of a command that waits for clicks in its source window, so the test
    // needs no dialog.
    cmd_src = 0;
    cmd_dst = 2;
    pick_mode = PickMode::Seeds;
    pick_count = 0;
    roi = {10, 10, 20, 20};
    script::click(other, 12, 12);  // not the source buffer
    script::click(src, 5, 5);      // outside the region
    // Seeds are numbered from 1 in the order of the clicks and stored in the destination at row y,
    // column x. This one puts 1 at row 13, column 12.
    script::click(src, 12, 13);
    script::click(src, 15, 16);
    EXPECT_EQ(pick_count, 2);
    EXPECT_EQ(bw_table[2][13][12], 1);
    EXPECT_EQ(bw_table[2][16][15], 2);
    EXPECT_EQ(bw_table[2][5][5], 0);
    EXPECT_EQ(script::surface_pixel(src, 12, 13), kWhite);
    // The colour window of colour buffer 0 is not grey-level buffer 0.
    HWND colour = display_colour(0);
    ASSERT_NE(colour, nullptr);
    pick_mode = PickMode::Seeds;
    // The point lies inside the region and the mode is set again just before, so only the kind of
    // window can be the reason that the click is ignored.
    script::click(colour, 14, 14);
    EXPECT_EQ(pick_count, 2);
    EXPECT_EQ(bw_table[2][14][14], 0);
    // Seed labels are 8-bit: clicks after the 255th change nothing.
    pick_count = 254;
    script::click(src, 11, 11);
    script::click(src, 17, 17);
    EXPECT_EQ(pick_count, 255);
    EXPECT_EQ(bw_table[2][11][11], 255);
    EXPECT_EQ(bw_table[2][17][17], 0);
    EXPECT_NE(script::surface_pixel(src, 17, 17), kWhite);

    pick_mode = PickMode::OnePoint;
    // The region still covers only 10 to 19 in both directions, so this shows that picking a
    // point, unlike a seed, is not confined to it. One click completes the mode and ends it.
    script::click(src, 30, 40);
    EXPECT_EQ(picked_points[0].row, 40);
    EXPECT_EQ(picked_points[0].col, 30);
    EXPECT_EQ(pick_mode, PickMode::None);

    pick_mode = PickMode::TwoPoints;
    pick_count = 0;
    script::click(src, 1, 2);
    script::click(src, 3, 4);
    // A third click still raises the count, but must not overwrite either of the two points
    // already stored.
    script::click(src, 5, 6);
    EXPECT_EQ(pick_count, 3);
    EXPECT_EQ(picked_points[0].row, 2);
    EXPECT_EQ(picked_points[0].col, 1);
    EXPECT_EQ(picked_points[1].row, 4);
    EXPECT_EQ(picked_points[1].col, 3);
    pick_mode = PickMode::None;
}

}  // namespace
