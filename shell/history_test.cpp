// Undo and Redo: every command of both tables taken back and done again bit
// for bit, what leaves no entry, the memory limit, the Edit menu.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "display/buffer_window.h"
#include "ops/filters/noise.h"
#include "ops/parallel.h"
#include "resources/resources.h"
#include "shell/commands.h"
#include "shell/history.h"
#include "shell/macro.h"
#include "shell/program_fixture.h"

namespace {

// ---- The buffers' contents and marks at one moment

struct Contents {
    std::vector<std::string> grey, floats, ints;
    std::vector<bool> grey_marks, float_marks;
    bool operator==(const Contents&) const = default;
};

template <typename T>
std::string bytes_of(T** m, int rows, int cols) {
    std::string out;
    for (int r = 0; r < rows; ++r)
        out.append(reinterpret_cast<const char*>(m[r]), static_cast<size_t>(cols) * sizeof(T));
    return out;
}

Contents contents_now() {
    Contents c;
    for (int n = 0; n < bw_count; ++n) {
        c.grey.push_back(bytes_of(bw_table[n], image_rows, image_cols));
        c.grey_marks.push_back(bw_changed[n]);
    }
    for (int n = 0; n < float_count; ++n) {
        c.floats.push_back(bytes_of(float_table[n], float_rows, float_cols));
        c.float_marks.push_back(float_changed[n]);
    }
    for (int n = 0; n < int_count; ++n) c.ints.push_back(bytes_of(int_table[n], int_rows, int_cols));
    return c;
}

// A short stand-in for the contents, kept for the whole chain (without the
// marks, which saves change and Undo does not take back).
size_t fingerprint(const Contents& c) {
    size_t h = 0;
    auto mix = [&h](size_t v) { h = h * 1000003u ^ v; };
    for (const auto* side : {&c.grey, &c.floats, &c.ints})
        for (const std::string& s : *side) mix(std::hash<std::string>{}(s));
    return h;
}

using Kind = WrittenBuffer::Kind;

std::vector<WrittenBuffer> differing(const Contents& a, const Contents& b) {
    std::vector<WrittenBuffer> out;
    auto side = [&out](const std::vector<std::string>& x, const std::vector<std::string>& y, Kind k) {
        for (size_t n = 0; n < std::min(x.size(), y.size()); ++n)
            if (x[n] != y[n]) out.push_back({k, static_cast<int16_t>(n)});
    };
    side(a.grey, b.grey, Kind::Grey);
    side(a.floats, b.floats, Kind::Float);
    side(a.ints, b.ints, Kind::Int);
    return out;
}

std::string described(const WrittenBuffer& w) {
    const char* kind = w.kind == Kind::Grey ? "grey-level" : w.kind == Kind::Float ? "float" : "integer";
    return std::string(kind) + " buffer " + std::to_string(w.number);
}

std::string out_maker(const WrittenBuffer& w) {
    return w.kind == Kind::Grey ? "grey_out" : w.kind == Kind::Float ? "float_out" : "int_out";
}

// The operands holding the buffer's number, to name it in a declaration.
std::string operands_naming(const WrittenBuffer& w) {
    const std::pair<const char*, int16_t> operands[] = {{"cmd_src", cmd_src},     {"cmd_dst", cmd_dst},
                                                        {"cmd_third", cmd_third}, {"cmd_fourth", cmd_fourth},
                                                        {"cmd_param", cmd_param}, {"cmd_param2", cmd_param2}};
    std::string out;
    for (const auto& [name, value] : operands)
        if (value == w.number) out += std::string(out.empty() ? "" : " or ") + name;
    if (w.kind == Kind::Grey)
        for (const auto& [name, value] : {std::pair<const char*, int16_t>{"cmd_color_src", cmd_color_src},
                                          {"cmd_color_dst", cmd_color_dst},
                                          {"cmd_color_third", cmd_color_third}})
            if (value == w.number / 3)
                out += std::string(out.empty() ? "" : " or ") + "a plane of colour buffer " + name +
                       " (colour_out(" + name + "))";
    return out.empty() ? std::to_string(w.number) : out;
}

std::string command_text(uint16_t id) {
    const std::string* text = veltra_menu_text(id);
    return std::to_string(id) + " " + (text != nullptr ? "\"" + *text + "\"" : "(no menu item)");
}

// ---- How the chain runs each command

// The lines after "menu ID" that answer a command.
struct Answers {
    uint16_t id;
    const char* lines;
};

// Commands wired by functions of their own, and rows the generated answers
// do not fit. Every other row is answered with its template's edit fields
// filled from kFieldValues. The buffers: 256 x 256, 18 grey-level (6
// colour), 4 float, 2 integer; grey-level buffers 8, 10 and 11 binary; a window
// on grey-level buffer 0. The grey-level commands write buffers 1 to 11,
// the colour commands colour buffers 3 to 5 (grey-level 9 to 17).
const Answers kAnswers[] = {
    {200, "dialog Open 601=in.raw ok\ndialog FromBin 701=2 745=256 747=256 ok"},
    {201, "dialog Open 601=grey.tga ok\ndialog Choice1 701=3 ok"},
    {202, "dialog Open 601=colour.tga ok\ndialog Choice1 701=1 ok"},
    {203, "dialog TOBIN 701=0 745=16 747=16 601=out.raw ok"},
    {204, "dialog TSAVE 601=out1.tga 701=0 ok"},
    {205, "dialog TSAVE 601=out2.tga 701=0 ok"},
    {206, "dialog TSAVE 601=out3.tga 701=0 ok"},
    {207, "dialog Open 601=in.tif ok\ndialog Choice1 701=6 ok"},
    {212, ""},
    {213, "click \"BW Buffer # 0\" 5 6"},
    {215, ""},
    {216, ""},
    {217, "dialog Open 601=in.flt ok\ndialog FromBin 701=2 745=256 747=256 ok"},
    {218, "dialog TOBIN 701=0 745=16 747=16 601=out.flt ok"},
    {219, "dialog Choice1 701=0 ok"},
    {220, "dialog PRINTHP1 701=0 703=300 ok"},
    {221, "dialog PRINTSTAR 701=0 601=out.prn ok"},
    {222, "dialog PRINTHP 701=0 703=300 601=out.pcl ok"},
    {223, "dialog TSAVE 601=out4.tga 701=0 ok"},
    {224, "dialog SAVETIFF 701=0 810=1 811=8 812=8 601=out.tif ok"},
    {227, "dialog Open 601=in.lzw ok\ndialog FromBin 701=5 745=16 747=16 ok"},
    {228, "dialog Open 601=in.huf ok\ndialog FromBin 701=9 745=16 747=16 ok"},
    {225, "dialog Open 601=colour.png ok\ndialog Choice1 701=4 ok"},
    {226, "dialog SAVEIMAGE 701=0 705=90 601=out.png ok"},
    {229, "dialog TOBIN 701=0 745=16 747=16 601=out.lzw ok"},
    {230, "dialog TOBIN 701=0 745=16 747=16 601=out.huf ok"},
    {231, "dialog Open 601=colour.png ok\ndialog Choice1 701=4 ok"},
    {232, "dialog SAVEIMAGE 701=1 705=80 601=out.jpg ok"},
    {301, "dialog ChoiceImPar 701=5 703=1 ok"},
    {332, "dialog Choice1 701=7 ok"},
    {333, "dialog Choice1 701=0 ok\ndialog SignDlg ok"},
    {330, "dialog Linedetect 701=0 703=1 705=45 ok"},
    {337, "dialog Choice4 701=0 703=1 806=8 807=5 ok"},
    {338, "dialog Halftone 701=0 703=1 705=4 ok"},
    {341, "dialog Dumpbuff 701=0 601=out.txt ok"},
    {342, "dialog DumpSignal 701=0 601=vector.txt ok"},
    {349, "dialog COMPASS 701=0 703=1 705=135 ok"},
    {352, "dialog COUNT 701=10 703=1 ok"},
    {366, "dialog ADAPTL 701=0 703=1 705=3 809=0.5 ok"},
    {371, "dialog BERODEDILATE 701=8 703=1 806=3 807=3 ok"},
    {372, "dialog BERODEDILATE 701=8 703=1 806=3 807=3 ok"},
    {373, "dialog IMOPENCLOSE 701=8 703=1 705=2 806=3 807=3 ok"},
    {374, "dialog IMOPENCLOSE 701=8 703=1 705=2 806=3 807=3 ok"},
    {376, "dialog HOMOMORPH 701=0 703=1 910=0.5 911=2 912=10 913=1 ok"},
    {382, "dialog OPTIMALL 701=0 703=1 705=2 806=3 807=3 ok"},
    {399, "dialog Choice2 701=8 703=1 ok"},
    {354, "dialog Choice1 701=0 ok\ndialog SignDlg ok"},
    {355, "dialog ARPSD 701=0 703=2 705=1 806=1 807=1 ok"},
    {356, "dialog BTPSD 701=0 703=2 806=2 807=2 ok"},
    {357, "dialog CONVO 701=0 703=1 705=0 ok"},
    {358, "dialog CONVO 701=2 703=3 705=1 ok"},
    {359, "dialog Choice2 701=0 703=7 ok"},
    {360, "dialog FFT2D 701=2 703=0 705=1 ok"},
    {362, "dialog IFFT2D 701=0 703=1 705=7 ok"},
    {364, "dialog DCT 701=0 703=3 705=8 ok"},
    {365, "dialog IDCT 701=3 703=5 705=8 ok"},
    {387,
     "dialog EDGEFOL 701=0 703=1 705=10 806=10 807=1 ok\ndialog EDGEFOL2\n  click \"BW Buffer # 0\" 60 50\n  "
     "ok"},
    {388,
     "dialog EDGEFOL 701=0 703=2 705=10 806=10 807=1 ok\ndialog EDGEFOL2\n  click \"BW Buffer # 0\" 60 50\n  "
     "click \"BW Buffer # 0\" 80 70\n  ok"},
    {389,
     "dialog EDGEFOL 701=0 703=3 705=10 806=10 807=1 ok\ndialog EDGEFOL2\n  click \"BW Buffer # 0\" 60 50\n  "
     "click \"BW Buffer # 0\" 80 70\n  ok"},
    {392,
     "dialog REGIONGROW1 701=0 703=4 705=10 ok\ndialog REGIONGROW2\n  click \"BW Buffer # 0\" 30 40\n  ok"},
    {396, "dialog Input2Image 701=0 703=1 ok"},
    {397, "dialog INPUT4IMAGE 701=0 703=1 705=2 809=3 ok"},
    {398, "dialog Input2Image 701=0 703=1 ok"},
    {701, "dialog AboutBox ok"},
    {814, "dialog CHOICE1 701=0 ok\ndialog DISPLAYPARAM1 ok"},
    {815, "dialog GRAYHIST 701=0 806=1 807=0 ok\ndialog SignDlg ok"},
    {816, "dialog DISPLAYPARAM2 ok"},
    {817, "dialog RUNLENGTH 701=0 703=1 705=0 ok"},
    {818, "dialog DISPLAYPARAM3 ok"},
    {819, "dialog COOCCURR 701=0 703=2 806=1 807=0 ok"},
    {820, "dialog CORRGLCM ok\ndialog DISPLAYPARAM4 ok"},
    {821, "dialog PSRTHETA 701=0 703=0 705=1 ok\ndialog SignDlg ok"},
    {822, "dialog SAVELIST 701=8 601=chain.lst ok"},
    {827, "dialog CHOICE2 701=8 703=9 ok"},
    {833, "dialog Choice1 701=8 ok\ndialog DISPLAYPARAM6 ok"},
    {834, "dialog SAVELIST 701=8 601=turtle.lst ok"},
    {837, "dialog CHOICE1 701=8 ok"},
    {838, "dialog CHOICE1 701=11 ok"},
    {840, "dialog SHOWMATRIX 701=0 ok"},
    {940, "dialog TSAVE 601=record.mac ok"},
    {401, "dialog Choice1 701=3 ok"},
    {409, "dialog Zoom 701=4 703=5 705=2 ok"},
    {459, "dialog Linedetect 701=4 703=5 705=90 ok"},
    {514, "dialog FloatToColor 701=0 703=3 ok"},
    {525, "dialog FloatToColor 701=1 703=3 ok"},
    {531, "dialog Choice2 701=5 703=3 ok"},
    {941, ""},
    {942, "dialog Open 601=inner.mac ok"},
    {960, ""},
    {961, ""},
    {962, ""},
};

// What a generated answer types into each edit field, by field number: in
// the grey-level table, and where the colour table differs (its float
// conversions take float buffers 0..2 or 1..3).
const std::map<int, const char*> kFieldValues = {
    {701, "0"}, {703, "1"}, {705, "2"}, {806, "3"}, {807, "3"}, {808, "0.5"},
};
const std::map<std::pair<std::string, int>, const char*> kColourFieldValues = {
    {{"", 701}, "4"},
    {{"", 703}, "5"},
    {{"", 705}, "3"},
    {{"ColorToFloat", 703}, "1"},
    {{"FloatToColor", 701}, "0"},
};

std::string field_value(const std::string& dialog, int id, bool colour) {
    if (colour) {
        for (const std::string& d : {dialog, std::string()}) {
            const auto v = kColourFieldValues.find({d, id});
            if (v != kColourFieldValues.end()) return v->second;
        }
    }
    const auto v = kFieldValues.find(id);
    return v != kFieldValues.end() ? v->second : "1";
}

// Rows the chain leaves out: the end of the program, a change of the
// buffers' sizes (which empties the history, tried on its own below), and
// Undo and Redo themselves.
const uint16_t kLeftOut[] = {210, 211, kUndoItem, kRedoItem};

const Answers* answers_of(uint16_t id) {
    for (const Answers& a : kAnswers)
        if (a.id == id) return &a;
    return nullptr;
}

std::string generated_lines(const CommandRow& row, bool colour) {
    std::ostringstream lines;
    if (row.dialog != nullptr) {
        lines << "dialog " << row.dialog;
        if (const DialogResource* d = find_dialog_resource(veltra_resources(), row.dialog))
            for (const ControlResource& c : d->controls)
                if (c.kind == ControlKind::Edit)
                    lines << ' ' << c.id << '=' << field_value(row.dialog, c.id, colour);
        lines << " ok\n";
    }
    if (row.result_dialog != nullptr) lines << "dialog " << row.result_dialog << " ok\n";
    return lines.str();
}

bool declares_something(const CommandRow& row) {
    return row.refresh.number != nullptr || row.writes != nullptr;
}

std::string messages_shown() {
    std::string out;
    for (const auto& m : script::messages()) out += "\n  box: " + m.text;
    return out;
}

class EveryCommand : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        write_par("buffers=19");
        write_file("win_f.par", {"3", "3", "1", "2", "1", "2", "4", "2", "1", "2", "1"});
        write_file("inner.mac", {"menu 313", "dialog Choice2 701=0 703=5 ok"});
        start();
        random_reset();
        run_setup("menu 211\ndialog BUFFERS 101=18 104=4 107=2 ok\n");
        ASSERT_EQ(bw_count, 18);
        ASSERT_EQ(float_count, 4);
        ASSERT_EQ(int_count, 2);
        // Slopes with a little noise, so that no detector saturates, and
        // rectangles of 1 in 0 in the binary buffers.
        std::mt19937 gen(2024);
        for (int n = 0; n < bw_count; ++n)
            for (int r = 0; r < image_rows; ++r)
                for (int c = 0; c < image_cols; ++c)
                    bw_table[n][r][c] =
                        n == 8 || n == 10 || n == 11
                            ? (r % 40 < 25 + n && c % 50 < 30 ? 1 : 0)
                            : static_cast<uint8_t>((r * (n + 1) + c * (9 - n % 5)) / 4 % 200 + gen() % 40);
        for (int n = 0; n < float_count; ++n)
            for (int r = 0; r < float_rows; ++r)
                for (int c = 0; c < float_cols; ++c)
                    float_table[n][r][c] =
                        static_cast<float>((r + c * (n + 2)) % 300) + float(gen() % 100) / 7;
        for (int n = 0; n < int_count; ++n)
            for (int r = 0; r < int_rows; ++r)
                for (int c = 0; c < int_cols; ++c) int_table[n][r][c] = static_cast<int16_t>(gen() % 500);
        // The files the opens read, written from buffer 7 and float buffer 3.
        run_setup(
            "menu 203\ndialog TOBIN 701=7 745=256 747=256 601=in.raw ok\n"
            "menu 204\ndialog TSAVE 601=grey.tga 701=7 ok\n"
            "menu 223\ndialog TSAVE 601=colour.tga 701=2 ok\n"
            "menu 224\ndialog SAVETIFF 701=7 810=1 811=8 812=8 601=in.tif ok\n"
            "menu 218\ndialog TOBIN 701=3 745=256 747=256 601=in.flt ok\n"
            "menu 229\ndialog TOBIN 701=7 745=16 747=16 601=in.lzw ok\n"
            "menu 230\ndialog TOBIN 701=7 745=16 747=16 601=in.huf ok\n"
            "menu 232\ndialog SAVEIMAGE 701=2 705=90 601=colour.png ok\n"
            "menu 332\ndialog Choice1 701=0 ok\n");
        ASSERT_EQ(history_undo_count(), 0u);
        history_take_saved();
        // A region away from the borders, small enough for a zoom by 2, its
        // sides powers of two.
        roi = {16, 8, 144, 136};
    }

    void run_setup(const std::string& macro) {
        const MacroResult r = macro_run_text(main_window, "setup", macro, MacroOutput::Quiet);
        ASSERT_EQ(r.reason, "") << "line " << r.line;
    }

    // Runs one step of the chain and holds it to its row: every buffer it
    // changed was saved by the history first, Undo gives back the buffers
    // as they were, Redo as the command left them.
    void step(const CommandRow& row, const std::string& lines) {
        const uint16_t id = row.id;
        const std::string macro = "menu " + std::to_string(id) + "\n" + lines + "\n";
        SCOPED_TRACE("command " + command_text(id) + "\n" + macro + "roi " + std::to_string(roi.r0) + " " +
                     std::to_string(roi.c0) + " " + std::to_string(roi.r1) + " " + std::to_string(roi.c1));
        const Contents before = contents_now();
        const size_t entries = history_undo_count();
        script::clear_record();
        history_take_saved();
        const MacroResult r = macro_run_text(main_window, "chain", macro, MacroOutput::Quiet);
        ASSERT_EQ(r.reason, "") << "line " << r.line << messages_shown();
        const std::vector<WrittenBuffer> saved = history_take_saved();
        const Contents after = contents_now();
        const std::vector<WrittenBuffer> changed = differing(before, after);

        auto was_saved = [&saved](const WrittenBuffer& w) {
            return std::find(saved.begin(), saved.end(), w) != saved.end();
        };
        for (const WrittenBuffer& w : changed) {
            if (was_saved(w)) continue;
            const std::string out = out_maker(w) + "(" + operands_naming(w) + ")";
            ADD_FAILURE() << "command " << command_text(id) << " wrote " << described(w)
                          << ", which its row does not declare, so Undo cannot take it back. Declare it "
                          << (row.writes != nullptr
                                  ? "by adding " + out + " to the Writes its row's writing(...) returns"
                                  : "by wrapping its row: writing(<the row>, [] { return Writes{" + out +
                                        "}; })")
                          << " (shell/command_rows.h)"
                          << (row.special != nullptr
                                  ? ", and show the hourglass (or call history_save_declared()) before its "
                                    "function writes it."
                                  : ".");
        }
        if (changed.empty()) {
            EXPECT_EQ(history_undo_count(), entries) << "a command that changed nothing left an entry";
            if (declares_something(row))
                ADD_FAILURE() << "command " << command_text(id)
                              << " declares buffers it writes, but with these answers it wrote none, so it "
                                 "cannot be held to its row: give it answers under which it writes in "
                                 "kAnswers (shell/history_test.cpp)."
                              << messages_shown();
            return;
        }
        ASSERT_EQ(history_undo_count(), entries + 1) << "one entry per command";
        history_.push_back(fingerprint(before));
        ASSERT_TRUE(script::choose_menu(main_window, kUndoItem));
        const Contents undone = contents_now();
        for (const WrittenBuffer& w : differing(before, undone))
            if (was_saved(w))
                ADD_FAILURE()
                    << "Undo of command " << command_text(id) << " did not give back " << described(w)
                    << ": the history saved it after the command had written it. Show the hourglass "
                       "(shell/command_steps.h) or call history_save_declared() before the command "
                       "writes.";
        EXPECT_TRUE(undone.grey_marks == before.grey_marks && undone.float_marks == before.float_marks)
            << "Undo gives back the marks of changes not saved";
        ASSERT_TRUE(script::choose_menu(main_window, kRedoItem));
        EXPECT_TRUE(contents_now() == after) << "Redo gives back what the command wrote";
    }

    std::vector<size_t> history_;  // the state before each entry, oldest first
};

// Every row of both tables once, in a chain on random buffers; then the whole
// chain undone to the start and done again, the buffers checked at each step.
TEST_F(EveryCommand, IsUndoneAndRedoneBitForBitAndWritesOnlyWhatItsRowDeclares) {
    std::vector<uint16_t> left_out;
    for (const auto* table : {&command_table(), &color_command_table()}) {
        for (const CommandRow& row : *table) {
            if (std::find(std::begin(kLeftOut), std::end(kLeftOut), row.id) != std::end(kLeftOut)) {
                left_out.push_back(row.id);
                continue;
            }
            const Answers* a = answers_of(row.id);
            const bool wired = row.special != nullptr || row.call != nullptr || row.per_plane != nullptr;
            if (!wired) continue;  // its dialog only: nothing to undo yet
            if (a == nullptr && row.special != nullptr) {
                ADD_FAILURE()
                    << "command " << command_text(row.id)
                    << " is wired by a function of its own: add the lines that answer its dialogs to "
                       "kAnswers (shell/history_test.cpp), and declare what it writes in its row "
                       "(writing(...), shell/command_rows.h).";
                continue;
            }
            step(row, a != nullptr ? a->lines : generated_lines(row, table == &color_command_table()));
            if (HasFatalFailure()) return;
        }
    }
    EXPECT_EQ(left_out.size(), std::size(kLeftOut));
    ASSERT_GE(history_.size(), 20u);
    ASSERT_EQ(history_undo_count(), history_.size()) << "no entry was dropped on the way";

    const size_t last = fingerprint(contents_now());
    std::vector<size_t> redone;
    for (size_t k = history_.size(); k-- > 0;) {
        redone.push_back(fingerprint(contents_now()));
        ASSERT_TRUE(script::choose_menu(main_window, kUndoItem)) << k;
        ASSERT_EQ(fingerprint(contents_now()), history_[k]) << "undoing entry " << k;
    }
    EXPECT_FALSE(script::choose_menu(main_window, kUndoItem)) << "nothing more to undo";
    for (size_t k = 0; k < history_.size(); ++k) {
        ASSERT_TRUE(script::choose_menu(main_window, kRedoItem)) << k;
        ASSERT_EQ(fingerprint(contents_now()), redone[history_.size() - 1 - k]) << "redoing entry " << k;
    }
    EXPECT_EQ(fingerprint(contents_now()), last);
    EXPECT_TRUE(script::errors().empty());
}

}  // namespace

namespace {

// ---- The history's own rules

constexpr const char* kNegative = "menu 313\ndialog Choice2 701=0 703=N ok\n";
constexpr const char* kMedian = "menu 316\ndialog Choice2WD 701=0 703=N 806=3 807=3 ok\n";

// The macro with its destination N made buffer n.
std::string with_buffer(const char* macro, int n) {
    const std::string m = macro;
    const size_t at = m.find("=N");
    std::ostringstream out;
    out << m.substr(0, at + 1) << n << m.substr(at + 2);
    return out.str();
}

std::string item_text(UINT id) {
    char text[128] = "";
    GetMenuString(main_menu, id, text, sizeof text, MF_BYCOMMAND);
    return text;
}

bool item_on(UINT id) {
    return (GetMenuState(main_menu, id, MF_BYCOMMAND) & MF_GRAYED) == 0;
}

class History : public ProgramTest {
  protected:
    // veltra.par with `extra` after its seven lines.
    void start_with(const std::string& size, const std::string& extra) {
        write_file("veltra.par", {"heading", "buffers=7", "image size=" + size, "heading", "window=15,15",
                                  "heading", "vector=512", extra});
        start();
    }
    void run(const std::string& macro) {
        const MacroResult r = macro_run_text(main_window, "test", macro, MacroOutput::Quiet);
        ASSERT_EQ(r.reason, "") << "line " << r.line << ":\n" << macro;
    }
    std::string refused(const std::string& macro) {
        return macro_run_text(main_window, "test", macro, MacroOutput::Quiet).reason;
    }
    void fill(int16_t n, uint32_t seed) {
        std::mt19937 gen(seed);
        for (int r = 0; r < image_rows; ++r)
            for (int c = 0; c < image_cols; ++c) bw_table[n][r][c] = static_cast<uint8_t>(gen());
    }
};

TEST_F(History, TheEditMenuNamesTheCommandUndoneAndRedone) {
    start();
    fill(0, 1);
    EXPECT_EQ(item_text(kUndoItem), "&Undo");
    EXPECT_EQ(item_text(kRedoItem), "&Redo");
    EXPECT_FALSE(item_on(kUndoItem));
    EXPECT_FALSE(item_on(kRedoItem));
    EXPECT_EQ(refused("menu 950\n"), "menu command 950 \"&Undo\" is grayed: there is nothing to undo");

    run(with_buffer(kMedian, 1));
    EXPECT_EQ(item_text(kUndoItem), "&Undo Median");
    EXPECT_TRUE(item_on(kUndoItem));
    EXPECT_FALSE(item_on(kRedoItem));
    // Undo as a macro (and the recorder) names it: the item's own text. The
    // region of interest stays as it is.
    roi = {5, 6, 50, 60};
    ASSERT_EQ(macro_record_start("undo.mac"), 0);
    ASSERT_TRUE(script::choose_menu(main_window, kUndoItem));
    macro_record_stop();
    EXPECT_TRUE(roi.r0 == 5 && roi.c0 == 6 && roi.r1 == 50 && roi.c1 == 60);
    EXPECT_EQ(read_bytes(dir_ / "undo.mac"), "menu 950 \"&Undo\"\n");
    EXPECT_EQ(item_text(kUndoItem), "&Undo");
    EXPECT_EQ(item_text(kRedoItem), "&Redo Median");
    EXPECT_FALSE(item_on(kUndoItem));
    EXPECT_TRUE(item_on(kRedoItem));

    // A new command that changes a buffer leaves nothing to redo.
    run(with_buffer(kNegative, 2));
    EXPECT_EQ(item_text(kUndoItem), "&Undo Neg");
    EXPECT_EQ(item_text(kRedoItem), "&Redo");
    EXPECT_EQ(refused("menu 951 \"&Redo\"\n"),
              "menu command 951 \"&Redo\" is grayed: there is nothing to redo");
    run("menu 950 \"&Undo\"\nmenu 951 \"&Redo\"\n");
    EXPECT_EQ(item_text(kUndoItem), "&Undo Neg");
}

// A Cancel, a refused command, a command that wrote what was there and the
// commands that write no buffer leave the history as it was, Redo side too.
TEST_F(History, WhatChangesNoBufferLeavesNoEntry) {
    start();
    fill(0, 2);
    const struct {
        const char* name;
        const char* macro;
    } cases[] = {
        {"Cancel", "menu 316\ndialog Choice2WD cancel\n"},
        {"InvalidBuffer", "menu 316\ndialog Choice2WD 701=0 703=40 806=3 807=3 ok\n"},
        {"RefusedByItsCheck", "menu 339\ndialog DITHER 701=0 703=4 705=1 ok\n"},
        {"RefusedWithoutFloatBuffers", "menu 360\ndialog FFT2D 701=0 703=0 705=1 ok\n"},
        {"TheSameValues", "menu 301\ndialog ChoiceImPar 701=5 703=0 ok\n"},
        {"Save", "menu 203\ndialog TOBIN 701=0 745=8 747=8 601=a.raw ok\n"},
        {"Measure", "menu 814\ndialog CHOICE1 701=0 ok\ndialog DISPLAYPARAM1 ok\n"},
        {"Status", "menu 216\n"},
    };
    run(with_buffer(kNegative, 2) + with_buffer(kMedian, 3) + "menu 950\n");
    ASSERT_EQ(history_undo_count(), 1u);
    ASSERT_EQ(history_redo_count(), 1u);
    const size_t bytes = history_bytes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run(c.macro);
        EXPECT_EQ(history_undo_count(), 1u);
        EXPECT_EQ(history_redo_count(), 1u);
        EXPECT_EQ(history_bytes(), bytes);
        EXPECT_EQ(item_text(kRedoItem), "&Redo Median");
    }
}

// Many entries of 64 KiB each under history_mb=1: the oldest go, the
// newest 16 stay, both sides counted.
TEST_F(History, KeepsToHistoryMbDroppingTheOldest) {
    start_with("256,256", "history_mb=1");
    ASSERT_EQ(history_limit_bytes(), size_t{1} << 20);
    fill(0, 3);
    for (int k = 0; k < 30; ++k) {
        run(with_buffer(k % 2 == 0 ? kNegative : kMedian, 1 + k % 5));
        ASSERT_LE(history_bytes(), history_limit_bytes()) << k;
    }
    EXPECT_EQ(history_undo_count(), 16u);
    EXPECT_EQ(history_bytes(), size_t{16} * 256 * 256);
    for (int k = 0; k < 16; ++k) ASSERT_TRUE(script::choose_menu(main_window, kUndoItem)) << k;
    EXPECT_FALSE(item_on(kUndoItem));
    EXPECT_EQ(history_redo_count(), 16u);
    EXPECT_LE(history_bytes(), history_limit_bytes());
}

// An entry larger than history_mb is not kept, and what came before cannot
// be undone after it: the history empties and says why, once per run.
TEST_F(History, AnEntryLargerThanTheLimitEmptiesTheHistoryAndSaysWhy) {
    start_with("720,720", "history_mb=1");  // 506 KiB a grey-level buffer
    fill(0, 4);
    run(with_buffer(kNegative, 1));
    ASSERT_EQ(history_undo_count(), 1u);
    EXPECT_EQ(history_take_notice(), "");
    run("menu 402\ndialog Choice2 701=0 703=1 ok\n");  // three planes
    EXPECT_EQ(history_undo_count(), 0u);
    EXPECT_EQ(history_redo_count(), 0u);
    EXPECT_EQ(history_bytes(), 0u);
    EXPECT_FALSE(item_on(kUndoItem));
    EXPECT_EQ(item_text(kUndoItem), "&Undo (Copy writes more than history_mb=1 can hold)");
    EXPECT_EQ(refused("menu 950\n"),
              "menu command 950 \"&Undo\" is grayed: Copy writes more than history_mb=1 can hold");
    EXPECT_EQ(
        history_take_notice(),
        "Copy cannot be undone: it writes more than the 1 MB the history holds (history_mb in veltra.par)");
    run("menu 402\ndialog Choice2 701=1 703=0 ok\n");
    EXPECT_EQ(history_take_notice(), "") << "told once per run";
    run(with_buffer(kNegative, 2));
    EXPECT_EQ(item_text(kUndoItem), "&Undo Neg");
}

TEST_F(History, HistoryMbZeroKeepsNothing) {
    start_with("256,256", "history_mb=0");
    fill(0, 5);
    run(with_buffer(kNegative, 1));
    EXPECT_EQ(history_undo_count(), 0u);
    EXPECT_EQ(history_bytes(), 0u);
    EXPECT_EQ(refused("menu 950\n"),
              "menu command 950 \"&Undo\" is grayed: the history is off (history_mb=0 in veltra.par)");
}

// New counts or sizes of buffers: the old contents no longer fit them.
TEST_F(History, BuffersThatChangeEmptyTheHistory) {
    start();
    fill(0, 6);
    run(with_buffer(kNegative, 1) + with_buffer(kMedian, 2) + "menu 950\n");
    run("menu 211\ndialog BUFFERS ok\n");  // nothing changed
    EXPECT_EQ(history_undo_count(), 1u);
    EXPECT_EQ(history_redo_count(), 1u);
    run("menu 211\ndialog BUFFERS 104=1 105=8 106=8 ok\n");
    EXPECT_EQ(history_undo_count(), 0u);
    EXPECT_EQ(history_redo_count(), 0u);
    EXPECT_EQ(history_bytes(), 0u);
    EXPECT_FALSE(item_on(kUndoItem));
    EXPECT_FALSE(item_on(kRedoItem));
}

// Memory for the saved contents runs out: older entries are given up
// first; when even that is not enough the command still runs, the user is
// not told of a failed command, and nothing before it can be undone.
TEST_F(History, ShortOfMemoryOlderEntriesGoThenTheCommandRunsUnsaved) {
    start();
    fill(0, 7);
    run(with_buffer(kNegative, 1) + with_buffer(kNegative, 2));
    platform_fail_allocation(1, false, MemoryUse::History);
    run(with_buffer(kMedian, 3));
    EXPECT_EQ(history_undo_count(), 2u) << "the oldest entry made room";
    EXPECT_EQ(item_text(kUndoItem), "&Undo Median");

    const uint8_t before = bw_table[4][10][10];
    platform_fail_allocation(1, true, MemoryUse::History);
    script::clear_record();
    run(with_buffer(kMedian, 4));
    platform_fail_allocation(0);
    EXPECT_NE(bw_table[4][10][10], before);
    EXPECT_TRUE(script::messages().empty()) << script::messages().front().text;
    EXPECT_EQ(platform_untold_allocation_failures(), 0);
    EXPECT_EQ(history_undo_count(), 0u);
    EXPECT_EQ(history_bytes(), 0u);
    EXPECT_EQ(item_text(kUndoItem), "&Undo (not enough memory to keep Median)");
    run(with_buffer(kNegative, 5));
    EXPECT_EQ(item_text(kUndoItem), "&Undo Neg");
}

// A buffer read from its file and then changed: Undo gives back its mark
// too, so Exit asks only when a change would be lost.
TEST_F(History, UndoGivesBackWhetherABufferChangedSinceItWasRead) {
    start();
    fill(0, 8);
    run("menu 203\ndialog TOBIN 701=0 745=256 747=256 601=zero.raw ok\n"
        "menu 200\ndialog Open 601=zero.raw ok\ndialog FromBin 701=0 745=256 747=256 ok\n");
    ASSERT_FALSE(any_buffer_changed());
    run(with_buffer(kNegative, 0));
    EXPECT_TRUE(any_buffer_changed());
    run("menu 950\n");
    EXPECT_FALSE(any_buffer_changed());
    run("menu 951\n");
    EXPECT_TRUE(any_buffer_changed());
}

// A write-pixel click is taken back like a command, and its windows show it.
TEST_F(History, AWrittenPixelIsUndoneAndRedone) {
    start();
    fill(0, 9);
    bw_table[0][4][3] = 17;
    run("menu 332\ndialog Choice1 701=0 ok\nmenu 213\nclick \"BW Buffer # 0\" 3 4\n");
    HWND w = script::find_window("BW Buffer # 0");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(bw_table[0][4][3], 255);
    EXPECT_EQ(item_text(kUndoItem), "&Undo Write pixel");
    const uint32_t white = script::surface_pixel(w, 3, 4);
    run("menu 950\n");
    EXPECT_EQ(bw_table[0][4][3], 17);
    EXPECT_NE(script::surface_pixel(w, 3, 4), white) << "the window shows the pixel as it was";
    run("menu 951\n");
    EXPECT_EQ(bw_table[0][4][3], 255);
    EXPECT_EQ(script::surface_pixel(w, 3, 4), white);
}

// A macro run from the menu leaves the entries of what it did, in order:
// a written pixel, then a command over the same buffer.
TEST_F(History, AMacroRunFromTheMenuLeavesItsStepsInOrder) {
    start();
    fill(0, 10);
    const Contents before = contents_now();
    write_file("inner.mac",
               {"menu 213", "click \"BW Buffer # 0\" 3 4", "menu 313", "dialog Choice2 701=0 703=0 ok"});
    run("menu 332\ndialog Choice1 701=0 ok\nmenu 942\ndialog Open 601=inner.mac ok\n");
    EXPECT_EQ(history_undo_count(), 2u);
    EXPECT_EQ(item_text(kUndoItem), "&Undo Neg");
    run("menu 950\n");
    EXPECT_EQ(item_text(kUndoItem), "&Undo Write pixel");
    run("menu 950\n");
    EXPECT_TRUE(contents_now() == before);
}

// Buffers of 8 MiB and more are copied aside, compared and exchanged in
// bands on the operations' threads: on one thread or four, a change in the
// last row alone is found, the same values again leave no entry, and Undo
// and Redo give the contents back bit for bit.
TEST_F(History, LargeBuffersInBandsOnAnyNumberOfThreads) {
    start_with("2048,4096", "");
    fill(0, 11);
    const auto both = [] {
        return bytes_of(bw_table[1], image_rows, image_cols) + bytes_of(bw_table[2], image_rows, image_cols);
    };
    for (int threads : {1, 4}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        set_thread_count(threads);
        const size_t entries = history_undo_count();
        const std::string before = both();
        run(with_buffer(kNegative, 1));
        roi = {static_cast<int16_t>(image_rows - 1), 0, image_rows, image_cols};
        run(with_buffer(kNegative, 2));
        roi_reset();
        run(with_buffer(kNegative, 1));
        EXPECT_EQ(history_undo_count(), entries + 2);
        EXPECT_EQ(item_text(kUndoItem), "&Undo Neg");
        const std::string after = both();
        ASSERT_NE(after, before);
        run("menu 950\nmenu 950\n");
        EXPECT_TRUE(both() == before);
        run("menu 951\nmenu 951\n");
        EXPECT_TRUE(both() == after);
        run("menu 950\nmenu 950\n");
    }
    set_thread_count(0);
}

}  // namespace
