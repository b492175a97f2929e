// The edge-following and Shape Analysis commands end to end: dialogs
// answered and points clicked as a user would, compared with the routines
// called directly on copies of the same buffers.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "display/results.h"
#include "io/raw.h"
#include "ops/edges/edge_follow.h"
#include "ops/structure/contours.h"
#include "ops/structure/moments.h"
#include "ops/test_matrix.h"
#include "shell/macro.h"
#include "shell/program_fixture.h"

namespace {

using Image = TestMatrix<uint8_t>;

// Two discs of 1s joined by a bar, and a disc apart.
Image shapes() {
    // The joined pair ends at row 89 and the disc apart begins at row 151, so a scan by rows meets
    // the joined pair first.
    Image m(256, 256);
    m.generate([](int r, int c) {
        return std::hypot(r - 60, c - 70) < 30 || std::hypot(r - 60, c - 170) < 25 ||
               (r >= 55 && r < 65 && c >= 70 && c < 170) || std::hypot(r - 190, c - 120) < 40;
    });
    return m;
}

// An edge map: a ring of strong edges with a gap, and weak noise.
Image edge_map() {
    Image m(256, 256);
    // The seed is fixed, so each call builds the same map and a test may call edge_map() again
    // instead of keeping a copy.
    std::mt19937 gen(3);
    m.generate([&](int r, int c) {
        const double d = std::hypot(r - 128, c - 128);
        // The gap takes out columns 121 to 135 below the centre. The points used later stay on the
        // ring: (68, 128) is 60 from the centre and (188, 140) about 61.2, just right of the gap.
        const bool ring = d > 58 && d < 62 && !(c > 120 && c < 136 && r > 128);
        // Ring pixels get 150 to 249 and the others 0 to 39, so a threshold of 100 separates them
        // and 254 is above every pixel.
        return ring ? 150 + int(gen() % 100) : int(gen() % 40);
    });
    return m;
}

// The expected text of a list file: the start position, one element a line, then -111 as the end
// mark, each line ended by CR LF. For example (3, 4, {5}) gives 3, 4, 5, -111. Callers pass the
// row before the column.
std::string list_file(int16_t first, int16_t second, const std::vector<long>& elements) {
    std::string s = std::to_string(first) + "\r\n" + std::to_string(second) + "\r\n";
    for (long e : elements) s += std::to_string(e) + "\r\n";
    return s + "-111\r\n";
}

class BoundaryCommands : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        start();
        // The tests use buffers 0 to 3. A fatal failure here keeps the test body from running on
        // missing buffers.
        ASSERT_GE(bw_count, 4);
    }
    // The window of buffer 0, for the clicks.
    void show_source() {
        // The answer is queued before the command, because the dialog opens and is answered while
        // command() runs.
        answer(script::dialog("Choice1").type(701, "0").ok());
        command(332);
        ASSERT_NE(script::find_window("BW Buffer # 0"), nullptr);
    }
    // Queues the first dialog alone, with source 0 and destination 1; the test queues EDGEFOL2 and
    // its clicks after it. The values are text, so a test can also type ones out of range, such as
    // "256" or "-1".
    void edge_dialog(const char* t, const char* td = "20", const char* k = "1") {
        answer(script::dialog("EDGEFOL")
                   .type(701, "0")
                   .type(703, "1")
                   .type(705, t)
                   .type(806, td)
                   .type(807, k)
                   .ok());
    }
};

TEST_F(BoundaryCommands, EdgeFollowingFromClickedPoints) {
    const Image src = edge_map();
    put(0, src);
    show_source();
    roi = {0, 0, 10, 10};  // not used: the followers use the whole image

    // 387: one click, the path image cleared first.
    {
        // The routine gets a writable copy, so src stays untouched for the later check that the
        // command left buffer 0 as it was.
        Image work = src, want(256, 256);
        edge_follow_simple(want.rows_ptr(), work.rows_ptr(), 68, 128, 100, 100, 1);
        // Makes sure the expected path is a real one; otherwise two nearly empty images could
        // agree and prove little.
        ASSERT_GT(std::count(want.data.begin(), want.data.end(), 1), 20);
        // The expected image holds no 9, so a destination pixel the command fails to clear shows
        // up as a difference.
        put(1, Image(256, 256, 9));
        edge_dialog("100", "100");
        // A click takes x before y, that is column 128 and row 68, while the routines above take
        // the row first.
        answer(script::dialog("EDGEFOL2").click("BW Buffer # 0", 128, 68).ok());
        command(387);
        EXPECT_EQ(copy_of(1), want);
        EXPECT_EQ(copy_of(0), src);
        EXPECT_EQ(pick_mode, PickMode::None);
    }
    // 388 and 389: start, then end, round the ring the long way.
    for (UINT id : {388u, 389u}) {
        Image work = src, want(256, 256);
        TripleStack path;
        const int16_t st =
            id == 388 ? edge_follow_heuristic(68, 128, src[68][128], 188, 140, work.rows_ptr(), 100, &path)
                      : edge_follow_min_cost(68, 128, src[68][128], 188, 140, work.rows_ptr(), 100, &path);
        ASSERT_EQ(st, kOk) << id;
        ASSERT_GT(path.count, 100u);
        // The path has to be drawn before its stack is freed; after that, want is all that is kept
        // of it.
        edge_path_draw(&path, want.rows_ptr());
        triple_stack_free(&path);
        put(1, Image(256, 256, 9));
        edge_dialog("100");
        answer(
            script::dialog("EDGEFOL2").click("BW Buffer # 0", 128, 68).click("BW Buffer # 0", 140, 188).ok());
        command(id);
        EXPECT_EQ(copy_of(1), want) << id;
        EXPECT_EQ(copy_of(0), src) << id;
        EXPECT_EQ(pick_mode, PickMode::None);
    }
    // A start with no neighbour above T: the start alone.
    put(1, Image(256, 256, 9));
    edge_dialog("254");
    answer(script::dialog("EDGEFOL2").click("BW Buffer # 0", 10, 10).click("BW Buffer # 0", 140, 188).ok());
    command(388);
    Image alone(256, 256);
    alone[10][10] = 1;
    EXPECT_EQ(copy_of(1), alone);
    EXPECT_TRUE(script::errors().empty());
    EXPECT_TRUE(script::messages().empty());
}

TEST_F(BoundaryCommands, EdgeFollowingEndsWithoutTheClicksItNeeds) {
    put(0, edge_map());
    show_source();
    put(1, Image(256, 256, 9));
    struct Case {
        UINT id;
        int clicks;
        bool ok;
    };
    // Command 387 needs one click, 388 and 389 need two. The first three cases press OK with too
    // few; the last two give enough clicks but cancel. In each the 9s must survive, so the
    // destination may not be cleared before the points are accepted.
    for (const Case& k : {Case{387, 0, true}, Case{388, 1, true}, Case{389, 0, true}, Case{387, 1, false},
                          Case{389, 2, false}}) {
        edge_dialog("100");
        script::DialogAnswer a = script::dialog("EDGEFOL2");
        for (int i = 0; i < k.clicks; ++i) a.click("BW Buffer # 0", 128, 68);
        answer(k.ok ? a.ok() : a.cancel());
        command(k.id);
        EXPECT_EQ(copy_of(1), Image(256, 256, 9)) << k.id << " " << k.clicks;
        EXPECT_EQ(pick_mode, PickMode::None);
    }
    // T outside 0..255: the command ends after its first dialog, naming the field.
    for (const char* t : {"256", "-1"}) {
        // The record is emptied for each value, so the counts below cover one command. A single
        // dialog shown means EDGEFOL2 never opened.
        script::clear_record();
        edge_dialog(t);
        command(389);
        EXPECT_EQ(script::dialogs().size(), 1u);
        ASSERT_EQ(script::messages().size(), 1u);
        EXPECT_NE(script::messages()[0].text.find("Threshold:"), std::string::npos)
            << script::messages()[0].text;
    }
    EXPECT_EQ(copy_of(1), Image(256, 256, 9));
    EXPECT_TRUE(script::errors().empty());
}

TEST_F(BoundaryCommands, EdgeFollowingFromAMacro) {
    const Image src = edge_map();
    put(0, src);
    Image work = src, want(256, 256);
    TripleStack path;
    ASSERT_EQ(edge_follow_min_cost(68, 128, src[68][128], 188, 140, work.rows_ptr(), 100, &path), kOk);
    edge_path_draw(&path, want.rows_ptr());
    triple_stack_free(&path);
    // The clicks stand on lines of their own between the dialog's name and its "ok", so this
    // answer spans several macro lines. The destination is buffer 2 here.
    const MacroResult r = macro_run_text(main_window, "m.mac",
                                         "menu 332\ndialog Choice1 701=0 ok\n"
                                         "menu 389\ndialog EDGEFOL 701=0 703=2 705=100 806=20 807=1 ok\n"
                                         "dialog EDGEFOL2\n"
                                         "  click \"BW Buffer # 0\" 128 68\n"
                                         "  click \"BW Buffer # 0\" 140 188\n"
                                         "ok\n",
                                         MacroOutput::Quiet);
    EXPECT_EQ(r.line, 0) << r.reason;
    EXPECT_EQ(copy_of(2), want);
}

TEST_F(BoundaryCommands, BoundaryFeaturesOfTheRegionsFirstObject) {
    put(2, shapes());
    roi = {20, 30, 250, 240};
    PointList list;
    Image img = shapes();
    ASSERT_EQ(boundary_point_list(img.rows_ptr(), &list, 20, 30, 250, 240), kOk);
    float f[5];
    const double area = image_central_moment(img.rows_ptr(), 0, 0, 20, 30, 250, 240, 0, 0);
    boundary_features(list.first, list.end, &f[0], &f[1], &f[2], &f[3], &f[4], area);
    list_free(&list);
    EXPECT_GT(f[0], 300.0f);

    answer(script::dialog("Choice1").type(701, "2").ok());
    answer(script::dialog("DISPLAYPARAM6").ok());
    command(833);
    const std::vector<ResultLine> report = last_result_report();
    const char* labels[] = {"Perimeter....................", "Bending Energy.......", "Norm. B. Energy......",
                            "Compactness............", "Norm. Compactness"};
    ASSERT_EQ(report.size(), 5u);
    for (int k = 0; k < 5; ++k) {
        char text[64];
        // The report is compared as text, so the expected value goes through the same "%f" with
        // six decimals; the numbers themselves are compared below through result_values.
        std::snprintf(text, sizeof text, "%f", double(f[k]));
        EXPECT_EQ(report[std::size_t(k)].label, labels[k]);
        EXPECT_EQ(report[std::size_t(k)].text, text) << k;
        EXPECT_EQ(result_values[k], f[k]) << k;
    }
    EXPECT_TRUE(script::messages().empty());
    EXPECT_EQ(copy_of(2), shapes());
}

TEST_F(BoundaryCommands, ListFilesOfTheBoundary) {
    Image img = shapes();
    // A search that ignored the region, which starts at row 20 and column 30, would begin at this
    // pixel and give another list.
    img[0][0] = 1;  // outside the region
    put(2, img);
    roi = {20, 30, 250, 240};

    // "Turtle Follow": the pixels stood on as 65536 row + column.
    PointList list;
    ASSERT_EQ(boundary_point_list(img.rows_ptr(), &list, 20, 30, 250, 240), kOk);
    std::vector<long> points;
    // list.end is the stop mark and not an element. Row 31, column 63 would be written as 65536 *
    // 31 + 63 = 2031679.
    for (const PointNode* n = list.first; n != list.end; n = n->next)
        points.push_back(65536L * point_row(n->value) + point_col(n->value));
    // The start is read from the first node, so this has to come before list_free.
    const int16_t r0 = point_row(list.first->value), c0 = point_col(list.first->value);
    list_free(&list);
    answer(script::dialog("SAVELIST").type(701, "2").type(601, "turtle.txt").ok());
    command(834);
    EXPECT_EQ(read_bytes(dir_ / "turtle.txt"), list_file(r0, c0, points));

    // "Chain Coding": any non-zero pixel is object.
    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c) img[r][c] *= 7;
    put(3, img);
    CodeList codes;
    int16_t sr, sc;
    ASSERT_EQ(boundary_chain_code(img.rows_ptr(), &codes, &sr, &sc, 1 << 20, 20, 30, 250, 240), kOk);
    std::vector<long> steps;
    for (const CodeNode* n = codes.first; n != codes.end; n = n->next) steps.push_back(n->value);
    list_free(&codes);
    answer(script::dialog("SAVELIST").type(701, "3").type(601, "chain.txt").ok());
    command(822);
    EXPECT_EQ(read_bytes(dir_ / "chain.txt"), list_file(sr, sc, steps));
    EXPECT_EQ(sr, r0);
    EXPECT_EQ(sc, c0);
    EXPECT_EQ(copy_of(3), img);
    EXPECT_TRUE(script::messages().empty());
    EXPECT_TRUE(script::errors().empty());
}

TEST_F(BoundaryCommands, RefusalsWriteNothing) {
    Image img = shapes();
    put(2, img);
    struct Case {
        UINT id;
        const char* dialog;
        Roi region;
        uint8_t extra;  // a value put in the region
        const char* message;
    };
    // Rows 100 to 140, columns 0 to 20 lie clear of all the shapes. The last two cases take the
    // whole image and plant a 2 or a 255 at (100, 10), so a value other than 0 and 1 is met; an
    // extra of 0 plants nothing.
    const Case cases[] = {
        {833, "Choice1", {100, 0, 140, 20}, 0, "There is no object in the region"},
        {834, "SAVELIST", {100, 0, 140, 20}, 0, "There is no object in the region"},
        {822, "SAVELIST", {100, 0, 140, 20}, 0, "There is no object in the region"},
        {833, "Choice1", {0, 0, 256, 256}, 2, "Image is not Binary"},
        {834, "SAVELIST", {0, 0, 256, 256}, 255, "Image is not Binary"},
    };
    for (const Case& k : cases) {
        script::clear_record();
        Image m = img;
        if (k.extra) m[100][10] = k.extra;
        put(2, m);
        roi = k.region;
        script::DialogAnswer a = script::dialog(k.dialog).type(701, "2");
        // The file name is typed just for the dialog that saves a list; none.txt must not exist
        // after any refusal.
        if (std::string(k.dialog) == "SAVELIST") a.type(601, "none.txt");
        answer(a.ok());
        command(k.id);
        ASSERT_EQ(script::messages().size(), 1u) << k.id;
        EXPECT_EQ(script::messages()[0].text, k.message) << k.id;
        EXPECT_EQ(script::messages()[0].title, "VELTRA for Windows");
        EXPECT_NE(script::messages()[0].type & MB_ICONINFORMATION, 0u);
        EXPECT_FALSE(std::filesystem::exists(dir_ / "none.txt")) << k.id;
        EXPECT_EQ(script::dialogs().size(), 1u) << k.id;  // no result dialog
        EXPECT_EQ(copy_of(2), m);
    }
    // Chain coding takes any values.
    script::clear_record();
    // Buffer 2 still holds the 255 planted by the last case, so command 822 accepts here the very
    // image that 834 has just refused.
    roi = {0, 0, 256, 256};
    answer(script::dialog("SAVELIST").type(701, "2").type(601, "chain.txt").ok());
    command(822);
    EXPECT_TRUE(script::messages().empty());
    EXPECT_TRUE(std::filesystem::exists(dir_ / "chain.txt"));
}

}  // namespace
