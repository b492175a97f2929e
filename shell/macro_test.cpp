// Macros in the program started in-process: a session recorded while the
// test plays the user and replayed in a fresh program, and the lines that
// cannot be carried out.
#include "shell/macro.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "buffers/store.h"
#include "dialogs/file_dialogs.h"
#include "display/buffer_window.h"
#include "ops/segmentation/regions.h"
#include "platform/script.h"
#include "resources/resources.h"
#include "shell/commands.h"
#include "shell/program_fixture.h"

namespace {

std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class MacroTest : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        display_reset();
        write_par("buffers=6", "image size=32,48");
    }
    void TearDown() override {
        macro_record_stop();
        ProgramTest::TearDown();
        display_reset();
    }

    // The program as at start-up with a pattern in buffer 0, so the
    // operations have something to work on.
    HWND start_with_pattern() {
        HWND w = start();
        for (int r = 0; r < image_rows; ++r)
            for (int c = 0; c < image_cols; ++c)
                bw_table[0][r][c] = static_cast<uint8_t>((r * 7 + c * 3) & 0xFF);
        return w;
    }
    // Stops the program and starts a fresh one in the same directory.
    HWND restart() {
        veltra_stop();
        display_reset();
        platform_shutdown();
        platform_init(PlatformMode::Scripted, 0, nullptr);
        script::clear_queues();
        script::clear_record();
        return start_with_pattern();
    }
    void choose(UINT id) { EXPECT_TRUE(script::choose_menu(main_window, id)) << id; }
    HWND display(int buffer) {
        answer(script::dialog("Choice1").type(701, std::to_string(buffer)).ok());
        const int16_t before = next_slot;
        choose(332);
        return next_slot > before ? buffer_slot_window(next_slot) : nullptr;
    }
    std::vector<std::vector<uint8_t>> all_buffers() {
        std::vector<std::vector<uint8_t>> out;
        for (int b = 0; b < bw_count; ++b) {
            std::vector<uint8_t> px;
            for (int r = 0; r < image_rows; ++r)
                px.insert(px.end(), bw_table[b][r], bw_table[b][r] + image_cols);
            out.push_back(std::move(px));
        }
        return out;
    }
    MacroResult run_macro(const std::string& text) {
        return macro_run_text(main_window, "m.mac", text, MacroOutput::Quiet);
    }
};

TEST_F(MacroTest, RecordedSessionReplaysToTheSameBuffersAndMessages) {
    start_with_pattern();
    const std::string path = (dir_ / "session.mac").string();
    ASSERT_EQ(macro_record_start(path.c_str()), 0);

    HWND w = display(0);
    ASSERT_NE(w, nullptr);
    script::right_drag(w, 4, 5, 20, 18);  // region rows 5..18, columns 4..20
    answer(script::dialog("Threshold").type(701, "0").type(703, "1").type(705, "100").ok());
    choose(334);
    choose(213);  // write pixel: the next left click writes white
    script::click(w, 3, 2);
    script::mouse(main_window, WM_RBUTTONDOWN, 5, 5);  // whole image again
    script::mouse(main_window, WM_RBUTTONUP, 5, 5);
    // Region grow: seeds clicked while its second dialog is open.
    answer(script::dialog("REGIONGROW1").type(701, "0").type(703, "2").type(705, "30").ok());
    answer(script::dialog("REGIONGROW2").click("BW Buffer # 0", 10, 10).click("BW Buffer # 0", 12, 14).ok());
    choose(392);
    choose(216);  // Status: a message box
    HWND second = display(0);
    ASSERT_NE(second, nullptr);
    script::close(second);
    script::right_drag(w, 1, 1, 6, 3);
    answer(script::dialog("Dumpbuff").type(701, "0").type(601, "dump.txt").ok());
    choose(341);
    macro_record_stop();

    const std::string recorded = read_text(path);
    for (const char* expected : {"menu 332 \"&Display\"", "dialog Choice1 701=0 ok", "roi 5 4 19 21",
                                 "dialog Threshold 701=0 703=1 705=100 ok", "click \"BW Buffer # 0\" 3 2",
                                 "roi all", "dialog REGIONGROW2\n  click \"BW Buffer # 0\" 10 10\n",
                                 "message ok", "close \"BW Buffer # 0\"@4", "roi 1 1 4 7"})
        EXPECT_NE(recorded.find(expected), std::string::npos) << expected << "\nin:\n" << recorded;

    const auto buffers = all_buffers();
    const auto texts = message_texts();
    const std::string dump = read_text(dir_ / "dump.txt");
    // The two seeds grown over buffer 0 (the region was the whole image again).
    {
        std::vector<uint8_t> src = buffers[0], grown(src.size());
        grown[10 * image_cols + 10] = 1;
        grown[14 * image_cols + 12] = 2;
        std::vector<uint8_t*> s, g;
        for (int r = 0; r < image_rows; ++r) {
            s.push_back(src.data() + r * image_cols);
            g.push_back(grown.data() + r * image_cols);
        }
        ASSERT_EQ(image_region_grow(s.data(), g.data(), 0, 0, image_rows, image_cols, 2, 30), 0);
        EXPECT_TRUE(buffers[2] == grown);
        EXPECT_GT(std::count_if(grown.begin(), grown.end(), [](uint8_t v) { return v != 0; }), 100);
    }
    EXPECT_EQ(buffers[0][2 * image_cols + 3], 255);
    std::filesystem::remove(dir_ / "dump.txt");

    restart();
    const MacroResult r = macro_run_file(main_window, path, MacroOutput::Quiet);
    EXPECT_EQ(r.reason, "");
    EXPECT_EQ(r.line, 0);
    EXPECT_TRUE(all_buffers() == buffers);
    EXPECT_EQ(message_texts(), texts);
    EXPECT_EQ(read_text(dir_ / "dump.txt"), dump);
    // The first window, and those the threshold and the region growing
    // opened on their destinations (slots 2 and 3; the second window of
    // buffer 0 was slot 4).
    EXPECT_EQ(open_windows, 3);
}

TEST_F(MacroTest, FieldTextsAreQuotedAndCancelIsRecorded) {
    start();
    const std::string path = (dir_ / "steps.mac").string();
    ASSERT_EQ(macro_record_start(path.c_str()), 0);
    answer(script::dialog("Threshold").type(701, "0").type(705, "a b\"c").cancel());
    choose(334);
    macro_record_stop();
    EXPECT_EQ(read_text(path), "menu 334 \"&Threshold\"\ndialog Threshold 701=0 705=\"a b\\\"c\" cancel\n");
}

TEST_F(MacroTest, FieldsTheUserLeftAsProposedAreRecordedWithTheirText) {
    start_with_pattern();
    answer(script::dialog("Choice2").type(701, "0").type(703, "3").ok());
    choose(302);  // Copy 0 to 3: the next dialogs propose 3
    const std::string path = (dir_ / "proposed.mac").string();
    ASSERT_EQ(macro_record_start(path.c_str()), 0);
    answer(script::dialog("Choice1").ok());
    choose(332);
    macro_record_stop();
    EXPECT_EQ(read_text(path), "menu 332 \"&Display\"\ndialog Choice1 701=3 ok\n");

    // A fresh program proposes 0, but the macro shows buffer 3 as the user saw.
    restart();
    EXPECT_EQ(macro_run_file(main_window, path, MacroOutput::Quiet).reason, "");
    EXPECT_NE(script::find_window("BW Buffer # 3"), nullptr);
}

TEST_F(MacroTest, NothingRecordedAfterStopAndStopIsHarmlessTwice) {
    start();
    const std::string path = (dir_ / "short.mac").string();
    ASSERT_EQ(macro_record_start(path.c_str()), 0);
    choose(216);
    macro_record_stop();
    macro_record_stop();
    choose(216);
    EXPECT_EQ(read_text(path), "menu 216 \"Stat&us\"\nmessage ok\n");
    EXPECT_EQ(macro_record_start((dir_ / "no such dir" / "x.mac").string().c_str()), -300);
    EXPECT_FALSE(macro_recording());
}

TEST_F(MacroTest, LinesOfAnOpenDialogAreInTheFileAsTheyHappen) {
    start_with_pattern();
    ASSERT_NE(display(0), nullptr);
    const std::string path = (dir_ / "open.mac").string();
    ASSERT_EQ(macro_record_start(path.c_str()), 0);
    // What the file holds while the seed dialog is still open, read when a
    // step after the two clicks fails: all a program dying there would leave.
    std::string seen;
    script::set_error_handler([&](const std::string&) { seen = read_text(path); });
    answer(script::dialog("REGIONGROW1").type(701, "0").type(703, "2").type(705, "30").ok());
    answer(script::dialog("REGIONGROW2")
               .click("BW Buffer # 0", 10, 10)
               .click("BW Buffer # 0", 12, 14)
               .mouse("no such window", WM_LBUTTONDOWN, 0, 0)
               .ok());
    choose(392);
    script::set_error_handler(nullptr);
    macro_record_stop();
    const std::string lines =
        "menu 392 \"Region G&row\"\n"
        "dialog REGIONGROW1 701=0 703=2 705=30 ok\n"
        "dialog REGIONGROW2\n"
        "  click \"BW Buffer # 0\" 10 10\n"
        "  click \"BW Buffer # 0\" 12 14\n";
    EXPECT_EQ(seen, lines);
    EXPECT_EQ(read_text(path), lines + "ok\n");
}

TEST_F(MacroTest, WindowClosedFromItsSystemMenuIsRecordedAsClosed) {
    start();
    HWND w = display(0);
    ASSERT_NE(w, nullptr);
    const std::string path = (dir_ / "sys.mac").string();
    ASSERT_EQ(macro_record_start(path.c_str()), 0);
    EXPECT_TRUE(script::choose_menu(w, SC_CLOSE));
    macro_record_stop();
    EXPECT_EQ(open_windows, 0);
    EXPECT_EQ(read_text(path), "close \"BW Buffer # 0\"\n");
}

struct FailCase {
    const char* name;
    const char* macro;
    int line;
    std::vector<const char*> reason;  // every one appears in the reason
};

class MacroFailureTest : public MacroTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(MacroFailureTest, StopsAtTheLineWithItsReason) {
    start();
    const FailCase& c = GetParam();
    const MacroResult r = run_macro(c.macro);
    EXPECT_EQ(r.line, c.line) << r.reason;
    for (const char* part : c.reason) EXPECT_NE(r.reason.find(part), std::string::npos) << r.reason;
}

const FailCase kFailures[] = {
    {"UnknownMenuCommand", "menu 216\nmenu 9999\n", 2, {"unknown menu command 9999"}},
    {"UnknownAction", "# comment\n\nmenu 216\nfrobnicate 3\n", 4, {"unknown action \"frobnicate\""}},
    {"WrongTemplate",
     "menu 316 \"M&edian\"\ndialog Choice2 701=0 703=1 ok\n",
     2,
     {"\"Choice2\"", "\"Choice2WD\""}},
    {"MissingAnswer", "menu 334\n", 1, {"missing answer", "Threshold"}},
    {"RoiFields", "roi 1 2 3\n", 1, {"malformed line", "roi"}},
    {"RoiOutside", "roi 0 0 33 10\n", 1, {"does not lie inside", "32 x 48"}},
    {"NoWindow", "click \"BW Buffer # 3\" 1 1\n", 1, {"no window \"BW Buffer # 3\""}},
    {"ItemText", "menu 216 \"&Exit\"\n", 1, {"\"Stat&us\"", "\"&Exit\""}},
    {"Grayed", "menu 941\n", 1, {"grayed"}},
    {"UnusedDialogLine", "menu 216\ndialog Choice1 701=0 ok\n", 2, {"opened no such dialog", "Choice1"}},
    {"DialogOpenAtEnd", "menu 334\ndialog Threshold 701=0\n", 2, {"still open at the end"}},
    {"NoSuchField", "menu 334\ndialog Threshold 701=0 999=4 ok\n", 2, {"no field 999"}},
    {"StepsAfterTheDialogEnded",
     "menu 334\ndialog Threshold 701=0 cancel 703=1 ok\n",
     2,
     {"dialog \"Threshold\" ended before the rest of its steps"}},
    {"StepOnContinuationLine",
     "menu 392\ndialog REGIONGROW1 701=0 703=2 705=30 ok\ndialog REGIONGROW2\n  click \"BW Buffer # 7\" 1 "
     "1\nok\n",
     4,
     {"no window \"BW Buffer # 7\""}},
    {"ActionInsideDialog",
     "menu 334\ndialog Threshold 701=0\nmenu 216\n",
     3,
     {"\"menu\" cannot run", "line 2"}},
    {"UnclosedQuote", "menu 216 \"Stat&us\n", 1, {"quote is not closed"}},
    {"MessageAnswer", "menu 216\nmessage maybe\n", 2, {"ok, cancel, yes or no"}},
    {"BadStep", "menu 334\ndialog Threshold 701=0 frob ok\n", 2, {"\"frob\" is no dialog step"}},
    {"AnswerWithoutAction", "dialog Choice1 701=0 ok\n", 1, {"no action above it"}},
    {"SharedTitle",
     "menu 332\ndialog Choice1 701=0 ok\nmenu 332\ndialog Choice1 701=0 ok\nclick \"BW Buffer # 0\" 1 1\n",
     5,
     {"several windows", "\"BW Buffer # 0\"@"}},
};

INSTANTIATE_TEST_SUITE_P(Lines, MacroFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MacroTest, LinesAfterTheFailingOneDoNotRun) {
    start();
    const MacroResult r = run_macro(
        "menu 341\ndialog Dumpbuff 701=0 601=a.txt ok\nmenu 9999\nmenu 341\ndialog Dumpbuff 701=0 601=b.txt "
        "ok\n");
    EXPECT_EQ(r.line, 3);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "a.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "b.txt"));
}

TEST_F(MacroTest, ReplayFeatures) {
    start_with_pattern();
    // A slot names one of two windows of one buffer; a message line answers
    // the box of its action; unnamed fields keep what the procedure put there.
    const MacroResult r = run_macro(
        "menu 332\ndialog Choice1 701=0 ok\nmenu 332\ndialog choice1 ok   # 701 keeps 0\n"
        "close \"BW Buffer # 0\"@1\n"
        "drag \"BW Buffer # 0\" 2 3 5 4\n"
        "menu 216\nmessage cancel\n");
    EXPECT_EQ(r.reason, "");
    EXPECT_EQ(open_windows, 1);
    EXPECT_EQ(buffer_slot_window(1), nullptr);
    EXPECT_EQ(roi.r0, 3);
    EXPECT_EQ(roi.c0, 2);
    EXPECT_EQ(roi.r1, 5);
    EXPECT_EQ(roi.c1, 6);
    ASSERT_FALSE(script::messages().empty());
    EXPECT_NE(script::messages().back().text.find("BW Images: 48X32"), std::string::npos)
        << script::messages().back().text;
}

TEST_F(MacroTest, MessageLinesAnswerTheBoxesOfTheirActionInOrder) {
    write_par("buffers=6", "image size=16,16");
    start();
    // Each convolution asks before it overwrites the last two float buffers:
    // the first is cancelled, the second confirmed by its own line, the
    // third by the OK every unanswered box gets.
    const char* convolve = "menu 357\ndialog CONVO 701=0 703=1 705=0 ok\n";
    const MacroResult r = run_macro(std::string("menu 211\ndialog BUFFERS 104=3 ok\n") + convolve +
                                    "message cancel\n" + convolve + "message ok\n" + convolve);
    EXPECT_EQ(r.reason, "");
    std::vector<int> answers;
    for (const auto& m : script::messages()) answers.push_back(m.answer);
    EXPECT_EQ(answers, (std::vector<int>{IDCANCEL, IDOK, IDOK}));
}

TEST_F(MacroTest, ByteOrderMarkAndWindowsLineEndsAreRead) {
    start();
    const MacroResult r = run_macro("\xEF\xBB\xBFmenu 216 \"Stat&us\"\r\nmessage ok\r\nmenu 9999\r\n");
    EXPECT_EQ(r.line, 3);
    EXPECT_EQ(r.reason, "unknown menu command 9999");
    EXPECT_EQ(script::messages().size(), 1u);
}

TEST_F(MacroTest, MissingFileIsReportedWithoutALine) {
    start();
    const MacroResult r = macro_run_file(main_window, (dir_ / "absent.mac").string(), MacroOutput::Quiet);
    EXPECT_EQ(r.line, 0);
    EXPECT_NE(r.reason.find("cannot open the macro"), std::string::npos);
}

// Variables are replaced field by field: a value with blanks, quotes, "#"
// and commas stays one field; "$${" is a plain "${".
struct VariableCase {
    const char* name;
    const char* field;   // the text after "601=" of a dump line
    const char* file;    // the file the dump must write, or null
    const char* reason;  // a part of the reason when the line cannot run
};

class MacroVariableTest : public MacroTest, public ::testing::WithParamInterface<VariableCase> {
  protected:
    void TearDown() override {
        macro_set_variables({});
        MacroTest::TearDown();
    }
};

TEST_P(MacroVariableTest, ReplacedInTheFieldOrNamedAsTheReason) {
    const VariableCase& c = GetParam();
    std::filesystem::create_directories(dir_ / "sub dir");
    std::filesystem::create_directories(dir_ / "out,put");
    macro_set_variables({{"in", "sub dir/x \"q\" #1.raw"},
                         {"name", "x \"q\" #1"},
                         {"dir", "sub dir"},
                         {"out", "out,put"},
                         {"n", "7"}});
    start();
    const MacroResult r =
        run_macro(std::string("menu 216\nmenu 341\ndialog Dumpbuff 701=0 601=") + c.field + " ok\n");
    if (c.file != nullptr) {
        EXPECT_EQ(r.reason, "");
        EXPECT_TRUE(std::filesystem::exists(dir_ / c.file)) << c.file;
    } else {
        EXPECT_EQ(r.line, 3);
        EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
    }
}

const VariableCase kVariableCases[] = {
    {"OutNameAndNumber", "${out}/${name}-${n}.txt", "out,put/x \"q\" #1-7.txt", nullptr},
    {"Folder", "${dir}/copy.txt", "sub dir/copy.txt", nullptr},
    {"InputInQuotes", "\"${in}.txt\"", "sub dir/x \"q\" #1.raw.txt", nullptr},
    {"Twice", "${n}${n}.txt", "77.txt", nullptr},
    {"Escaped", "$${out}.txt", "${out}.txt", nullptr},
    {"DollarAlone", "$n.txt", "$n.txt", nullptr},
    {"Unknown", "${size}.txt", nullptr, "unknown variable ${size}"},
    {"NotClosed", "${name.txt", nullptr, "has no closing \"}\""},
};

INSTANTIATE_TEST_SUITE_P(Fields, MacroVariableTest, ::testing::ValuesIn(kVariableCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Outside a run over files only ${out} has a value, "." unless set.
TEST_F(MacroTest, OnlyOutHasAValueOutsideARunOverFiles) {
    macro_set_variables({});
    start();
    EXPECT_EQ(run_macro("menu 341\ndialog Dumpbuff 701=0 601=${out}/a.txt ok\n").reason, "");
    EXPECT_TRUE(std::filesystem::exists(dir_ / "a.txt"));
    const MacroResult r = run_macro("menu 341\ndialog Dumpbuff 701=0 601=${name}.txt ok\n");
    EXPECT_EQ(r.line, 2);
    EXPECT_NE(r.reason.find("${name} has no value"), std::string::npos) << r.reason;
}

// In a run over files a command that tells it cannot be carried out stops
// the run at its line, with the box's text as the reason; elsewhere the box
// is shown and the run goes on.
TEST_F(MacroTest, ToldFailuresStopARunOverFilesAtTheirLine) {
    write_bytes(dir_ / "short.raw", std::string(10, '\1'));
    const struct {
        const char* lines;
        const char* reason;
    } cases[] = {
        {"menu 200\ndialog Open 601=absent.raw ok\ndialog FromBin 701=0 745=48 747=32 ok\n",
         "absent.raw cannot be opened"},
        {"menu 200\ndialog Open 601=short.raw ok\ndialog FromBin 701=0 745=48 747=32 ok\n",
         "short.raw holds only 10 of the 1536 bytes"},
        {"menu 302\ndialog Choice2 701=0 703=45 ok\n", "Destination Image: 45"},
        {"menu 399\ndialog Choice2 701=0 703=1 ok\n", "Image is not Binary"},
        {"menu 203\ndialog TOBIN 701=0 745=48 747=32 601=no/such/folder.raw ok\n", "cannot be saved"},
        {"menu 357\ndialog CONVO 701=0 703=1 705=0 ok\n", "Make them now?"},
        {"menu 211\ndialog BUFFERS 101=99 ok\n", "grey-level buffers must be 0 to"},
    };
    start_with_pattern();
    for (bool stop : {true, false}) {
        macro_stop_at_failures(stop);
        for (const auto& c : cases) {
            const MacroResult r = run_macro(std::string("menu 216\n") + c.lines + "menu 216\n");
            if (stop) {
                EXPECT_EQ(r.line, 2) << c.lines << r.reason;
                EXPECT_EQ(r.reason.rfind("the command failed: \"", 0), 0u) << r.reason;
                EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
            } else {
                EXPECT_EQ(r.reason, "") << c.lines;
            }
        }
    }
    macro_stop_at_failures(false);
}

}  // namespace

namespace {

TEST_F(MacroTest, FileMenuRecordsStopsAndRuns) {
    start_with_pattern();
    EXPECT_FALSE(script::choose_menu(main_window, 941));  // grayed while not recording
    // The save dialog of the file commands: a name without "." takes the
    // default extension.
    answer(script::dialog("TSAVE").type(601, "session").ok());
    choose(940);
    EXPECT_TRUE(macro_recording());
    answer(script::dialog("Threshold").type(701, "0").type(703, "3").type(705, "60").ok());
    choose(334);
    choose(941);
    EXPECT_FALSE(macro_recording());
    EXPECT_FALSE(script::choose_menu(main_window, 941));
    EXPECT_EQ(read_text(dir_ / "session.txt"),
              "menu 334 \"&Threshold\"\ndialog Threshold 701=0 703=3 705=60 ok\n");
    const auto buffers = all_buffers();

    // Cancelling the name records nothing.
    answer(script::dialog("TSAVE").cancel());
    choose(940);
    EXPECT_FALSE(macro_recording());
    EXPECT_FALSE(script::choose_menu(main_window, 941));

    // "&Record..." while recording: cancelled, the recording goes on (and
    // takes in nothing of the dialog); a new file ends it and starts the next.
    answer(script::dialog("TSAVE").type(601, "first.mac").ok());
    choose(940);
    answer(script::dialog("TSAVE").cancel());
    choose(940);
    EXPECT_TRUE(macro_recording());
    choose(216);
    answer(script::dialog("TSAVE").type(601, "second.mac").ok());
    choose(940);
    EXPECT_TRUE(macro_recording());
    choose(941);
    EXPECT_EQ(read_text(dir_ / "first.mac"), "menu 216 \"Stat&us\"\nmessage ok\n");
    EXPECT_EQ(read_text(dir_ / "second.mac"), "");

    // A recording the program starts itself offers Stop too.
    ASSERT_EQ(macro_record_start((dir_ / "api.mac").string().c_str()), 0);
    EXPECT_TRUE(script::choose_menu(main_window, 941));
    EXPECT_FALSE(macro_recording());
    EXPECT_FALSE(script::choose_menu(main_window, 941));

    restart();
    answer(script::dialog("Open").type(601, "session.txt").ok());
    choose(942);
    EXPECT_TRUE(all_buffers() == buffers);

    // A run that stops says where, in a box of the program.
    write_file("bad.mac", {"menu 216", "menu 9999"});
    script::clear_record();
    answer(script::dialog("Open").type(601, "bad.mac").ok());
    choose(942);
    ASSERT_FALSE(script::messages().empty());
    EXPECT_EQ(script::messages().back().text, "bad.mac:2: unknown menu command 9999");
}

}  // namespace

namespace {

TEST_F(MacroTest, OpenDialogListingAndPickReplayAsTheUserTookThem) {
    start_with_pattern();
    std::filesystem::create_directory(dir_ / "imgs");
    {
        std::ofstream raw(dir_ / "imgs" / "a.raw", std::ios::binary);
        for (int i = 0; i < 24 * 4; ++i) raw.put(static_cast<char>(i * 5));
    }
    const std::string path = (dir_ / "open.mac").string();
    ASSERT_EQ(macro_record_start(path.c_str()), 0);
    // A listing request, an empty name (a box, the dialog stays open), then
    // the file picked from the list by its place.
    answer(script::dialog("Open").type(601, "imgs/*.raw").ok().type(601, "").ok().select(604, 0).ok());
    answer(script::dialog("FromBin").type(701, "1").type(745, "24").type(747, "4").ok());
    choose(200);
    macro_record_stop();
    EXPECT_EQ(read_text(path),
              "menu 200 \"&Bin\"\n"
              "dialog Open 601=imgs/*.raw ok 601=\"\" message:ok ok select:604=a.raw 601=a.raw ok\n"
              "dialog FromBin 701=1 745=24 747=4 ok\n");
    const auto buffers = all_buffers();
    EXPECT_EQ(buffers[1][1], 5);
    EXPECT_EQ(std::filesystem::current_path(), dir_);  // no dialog changes it

    restart();
    file_dialog_texts_reset();
    const MacroResult r = macro_run_file(main_window, path, MacroOutput::Quiet);
    EXPECT_EQ(r.reason, "");
    EXPECT_TRUE(all_buffers() == buffers);
    EXPECT_EQ(std::filesystem::current_path(), dir_);
    ASSERT_FALSE(script::messages().empty());
    EXPECT_EQ(script::messages().front().text, "No filename specified.");
}

}  // namespace

namespace {

TEST_F(MacroTest, AMacroRunningItselfStops) {
    start();
    write_file("self.mac", {"menu 942", "dialog Open 601=self.mac ok"});
    const MacroResult r = macro_run_file(main_window, "self.mac", MacroOutput::Quiet);
    // The innermost run fails; every run around it stops with its reason.
    EXPECT_EQ(r.reason, "macros run from macros nest deeper than 8");
    EXPECT_EQ(r.line, 1);
    EXPECT_EQ(r.file, "self.mac");

    // From the menu, one box tells where the innermost macro stopped.
    write_file("outer.mac", {"menu 216", "menu 942", "dialog Open 601=inner.mac ok", "menu 216"});
    write_file("inner.mac", {"", "menu 7777"});
    script::clear_record();
    answer(script::dialog("Open").type(601, "outer.mac").ok());
    choose(942);
    ASSERT_EQ(script::messages().size(), 2u);  // the first Status, then the failure
    EXPECT_EQ(script::messages().back().text, "inner.mac:2: unknown menu command 7777");
}

}  // namespace

namespace {

// Macro files come from users and other programs: any text, run in the
// program, ends with every line carried out or a reason, never a crash or a
// memory fault (the sanitizer build runs this too). Most lines are commands
// with a line for their own dialog, its fields typed at random (in range, out
// of range, not numbers); the rest are regions, clicks, drags and closes of
// windows that may not exist, box answers, dialog lines for other templates
// and stray words. File names stay plain so nothing is written outside the
// test's folder.
class RandomMacro {
  public:
    explicit RandomMacro(uint32_t seed) : gen_(seed) {
        for (const auto* table : {&command_table(), &color_command_table()})
            for (const CommandRow& row : *table) commands_.emplace_back(row.id, row.dialog ? row.dialog : "");
        for (int id : {0, 9999, 65536, -4}) commands_.emplace_back(id, "");
        for (const DialogResource& d : veltra_resources().dialogs) {
            templates_.push_back(d.name);
            for (const ControlResource& c : d.controls)
                if (c.kind == ControlKind::Edit) fields_[lower(d.name)].push_back(std::to_string(c.id));
        }
    }

    std::string text() {
        std::string t;
        for (int i = 0, n = 1 + int(gen_() % 8); i < n; ++i) t.append(line()).append("\n");
        return t;
    }

  private:
    static std::string lower(std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
    template <typename V>
    const typename V::value_type& pick(const V& v) {
        return v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(gen_)];
    }
    std::string number() { return std::to_string(std::uniform_int_distribution<int>(-2, 52)(gen_)); }
    // A dialog line for `name` with up to four of its fields typed.
    std::string dialog(const std::string& name) {
        static const std::vector<std::string> values = {
            "0",    "1",   "2",    "3",   "5",    "-1",    "255", "256",    "99999",
            "\"\"", "abc", "1e30", "nan", "-0.5", "a.txt", "*.*", "x*.raw", "\"two words\""};
        std::string l = "dialog " + name;
        const auto it = fields_.find(lower(name));
        if (it != fields_.end() && !it->second.empty())
            for (int i = 0, n = int(gen_() % 5); i < n; ++i)
                l.append(" ").append(pick(it->second)).append("=").append(pick(values));
        return l.append(gen_() % 4 ? " ok" : " cancel");
    }
    std::string line() {
        static const std::vector<std::string> windows = {"\"BW Buffer # 0\"",    "\"BW Buffer # 1\"@2",
                                                         "\"Color Buffer # 0\"", "\"Float Buffer # 0\"",
                                                         "\"COORDINATES\"",      "nowhere"};
        static const std::vector<std::string> words = {
            "ok",      "cancel",    "all",          "...",          "end",        "\"", "#",
            "press:1", "check:720", "select:604=0", "double:604=0", "message:ok", "=",  "701="};
        const int kind = int(gen_() % 40);
        if (kind < 28) {
            const auto& [id, name] = pick(commands_);
            std::string l = "menu " + std::to_string(id);
            return name.empty() || gen_() % 6 == 0 ? l : l + "\n" + dialog(name);
        }
        if (kind < 32) {
            if (gen_() % 4 == 0) return "roi all";
            std::string l = "roi";
            for (int i = 0; i < 4; ++i) l.append(" ").append(number());
            return l;
        }
        if (kind < 36) {
            static const char* const actions[] = {"click", "drag", "close"};
            const char* action = actions[gen_() % 3];
            std::string l = std::string(action) + " " + pick(windows);
            const int coordinates = action[0] == 'c' && action[1] == 'l' && action[2] == 'o' ? 0
                                    : action[0] == 'd'                                       ? 4
                                                                                             : 2;
            for (int i = 0; i < coordinates; ++i) l.append(" ").append(number());
            return l;
        }
        if (kind < 38) return gen_() % 2 ? "message ok" : "message cancel";
        if (kind == 38) return dialog(pick(templates_));
        std::string l;
        for (int i = 0, n = 1 + int(gen_() % 4); i < n; ++i) l.append(pick(words)).append(" ");
        return l;
    }

    std::mt19937 gen_;
    std::vector<std::pair<int, std::string>> commands_;
    std::vector<std::string> templates_;
    std::map<std::string, std::vector<std::string>> fields_;
};

TEST_F(MacroTest, RandomMacrosRunOrStopWithAReason) {
    RandomMacro random(20261223);
    start_with_pattern();
    for (int m = 0; m < 2000; ++m) {
        if (main_window == nullptr || !IsWindow(main_window)) restart();
        const std::string text = random.text();
        const MacroResult r = macro_run_text(main_window, "random.mac", text, MacroOutput::Quiet);
        EXPECT_TRUE(r.reason.empty() || r.line >= 0) << text;
        std::filesystem::current_path(dir_);
    }
}

}  // namespace
