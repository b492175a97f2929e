/*
 * Drives the dialog procedures through scripted dialogs and checks both directions of the data:
 * what the fields show on opening and what the shared texts hold afterwards. The fixture loads the
 * shared texts with recognisable marker values, so a field filled from the wrong text shows the
 * wrong letter. A table of cases runs through one parameterized test, and separate tests cover cut
 * numbers, refused names, Cancel and values passed from one dialog to the next. A script has to be
 * queued before DialogBox is called, and the recorded fields and messages are examined after it
 * returns.
 */
#include "dialogs/params.h"
#include "dialogs/file_dialogs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "buffers/store.h"
#include "platform/script.h"
#include "resources/resources.h"

namespace {

// Shared by the tests below. The texts are globals, so without the resets around each test the
// result would depend on which tests ran before.
class ParamDialogs : public ::testing::Test {
  protected:
    // The resets must precede the marker values, or they would wipe them. The parameterized test
    // also calls this in mid-test to return to the same starting point.
    void SetUp() override {
        platform_init(PlatformMode::Scripted, 0, nullptr);
        platform_set_resources(&veltra_resources());
        script::clear_queues();
        script::clear_record();
        store_reset();
        dialog_texts_reset();
        file_dialog_texts_reset();  // no folder left from another test
        // Every shared text starts with a value that names it.
        std::strcpy(remembered_source, "R");
        std::strcpy(first_text, "F");
        std::strcpy(second_text, "S");
        std::strcpy(third_text, "T");
        std::strcpy(x_text, "x");
        std::strcpy(y_text, "y");
        std::strcpy(real_text, "1.5");
        std::strcpy(impulse_min_text, "m");
        std::strcpy(impulse_max_text, "M");
        std::strcpy(save_name, "old");
        // These sizes differ on purpose from the 256 x 256 image size, so a case can tell a field
        // filled from these texts (640) from one filled from the current image size (256).
        std::strcpy(bw_cols_text, "640");
        std::strcpy(bw_rows_text, "480");
    }
    // Resets the globals again so that nothing typed here reaches a later test, and shuts the
    // platform down last, after the state that was set up on it.
    void TearDown() override {
        store_reset();
        dialog_texts_reset();
        script::clear_queues();
        platform_shutdown();
    }
    // Takes the fields of the last recorded dialog, or an empty map if none was recorded. Looking
    // up an absent id with [] gives an empty string, so a test that expects "" has to check for
    // the id first.
    static std::map<int, std::string> shown_fields() {
        std::map<int, std::string> out;
        if (!script::dialogs().empty())
            for (const auto& [id, text] : script::dialogs().back().fields) out[id] = text;
        return out;
    }
};

// One entry typed by the script. A field without such an entry keeps its opening text, which OK
// then reads back like typed input.
struct Typed {
    int id;
    std::string text;
};
// Holds the address of the shared array, not a copy, so the comparison sees what the array
// contains after the dialog has closed.
struct Expect {
    const char* text;  // the shared text
    std::string value;
};

// One row of the table. `name` becomes part of the test name, so it must be unique and made of
// letters, digits or underscores. `templ` is the dialog resource to open and `proc` the procedure
// under test, since several templates can share one procedure.
struct ProcCase {
    const char* name;
    const char* templ;
    DLGPROC proc;
    std::vector<std::pair<int, std::string>> filled;  // what the fields show on opening
    std::vector<Typed> typed;                         // then typed by the user before OK
    std::vector<Expect> after;                        // the shared texts after OK
    std::string remembered;                           // remembered_source after OK
};

// Adds the case parameter to the fixture, so SetUp and the marker values apply to each table row.
class Procedures : public ParamDialogs, public ::testing::WithParamInterface<ProcCase> {};

TEST_P(Procedures, FillReadAndRemember) {
    const ProcCase& c = GetParam();
    // The fields as filled: a first dialog closed with OK untouched. Opening
    // texts are constants or shared texts, so the second run opens alike.
    script::queue_dialog(script::dialog(c.templ).ok());
    // The 1 is the value the procedure passes to EndDialog on OK. The ASSERT form stops here on
    // failure, as the recorded fields would mean nothing.
    ASSERT_EQ(DialogBox(nullptr, c.templ, nullptr, c.proc), 1);
    const auto fields = shown_fields();
    for (const auto& [id, text] : c.filled) {
        // Several cases expect an empty field, so a missing field has to be told from an empty
        // one. It also keeps `at` below from throwing on an absent id.
        ASSERT_TRUE(fields.count(id)) << "field " << id;
        EXPECT_EQ(fields.at(id), text) << "field " << id;
    }
    // The first OK already copied the fields back: after Choice2, for example, `first_text` is "R"
    // and `remembered_source` is "S". Starting over restores the markers before the run that
    // types.
    SetUp();
    script::DialogAnswer a = script::dialog(c.templ);
    for (const Typed& t : c.typed) a.type(t.id, t.text);
    script::queue_dialog(a.ok());
    ASSERT_EQ(DialogBox(nullptr, c.templ, nullptr, c.proc), 1);
    // Lists just the texts of interest for the case. Some come from untouched fields: Choice2
    // types 5 into 703, yet `first_text` becomes "R" because 701 opened with it.
    for (const Expect& e : c.after) EXPECT_STREQ(e.text, e.value.c_str());
    EXPECT_STREQ(remembered_source, c.remembered.c_str());
    // Catches problems the script layer recorded during the second run; SetUp cleared the record
    // of the first.
    EXPECT_TRUE(script::errors().empty());
}

// Used twice in the PrintHp case: as the opening text of 703 and as the value that comes back in
// `second_text`.
const std::string k300 = "300";

// The last value of a row shows the remember rule. "R" means the dialog left `remembered_source`
// alone, "S" that it copied an untouched `second_text`, and a number that it copied a typed field.
// Some rows also test limits: 0.123456789 in field 808 comes back as 0.12345, seven characters,
// and a dump name of exactly kFileNameMax characters is accepted whole.
INSTANTIATE_TEST_SUITE_P(
    All, Procedures,
    ::testing::Values(
        ProcCase{"Choice1", "Choice1", CHOICE1IMAGE, {{701, "R"}}, {{701, "4"}}, {{first_text, "4"}}, "R"},
        ProcCase{"Choice2",
                 "Choice2",
                 CHOICE2IMAGE,
                 {{701, "R"}, {703, "S"}},
                 {{703, "5"}},
                 {{first_text, "R"}, {second_text, "5"}},
                 "5"},
        ProcCase{"Choice3FillsItsFirstFieldFromFirstText",
                 "Choice3",
                 CHOICE3IMAGE,
                 {{701, "F"}, {703, "S"}, {705, "T"}},
                 {{705, "12"}},
                 {{first_text, "F"}, {third_text, "12"}},
                 "12"},
        ProcCase{"Choice1Wd",
                 "CHOICE1WD",
                 CHOICE1IMWD,
                 {{701, "R"}, {806, ""}, {807, ""}},
                 {{806, "5"}, {807, "7"}},
                 {{x_text, "5"}, {y_text, "7"}},
                 "S"},
        ProcCase{"Choice2Wd",
                 "Choice2WD",
                 CHOICE2IMWD,
                 {{701, "R"}, {703, "S"}, {806, "3"}, {807, "3"}},
                 {{703, "2"}},
                 {{x_text, "3"}, {y_text, "3"}, {second_text, "2"}},
                 "2"},
        ProcCase{"Choice3Wd",
                 "MIX",
                 CHOICE3IMWD,
                 {{701, "R"}, {703, "S"}, {705, "T"}, {806, "3"}, {807, "3"}},
                 {},
                 {{third_text, "T"}, {x_text, "3"}},
                 "S"},
        ProcCase{"Order",
                 "ORDER",
                 ORDERDLG,
                 {{701, "R"}, {703, "S"}, {806, "3"}, {807, "3"}, {705, "1"}},
                 {},
                 {{third_text, "1"}, {y_text, "3"}},
                 "S"},
        ProcCase{"Choice3Param",
                 "ADAPTL",
                 CHOICE3PARAM,
                 {{701, "F"}, {703, "S"}, {705, "T"}, {809, "0"}},
                 {{809, "8"}},
                 {{extra_text3, "8"}},
                 "S"},
        ProcCase{"Impulsive",
                 "Impulsive",
                 CHOICEROTIM,
                 {{701, "R"}, {703, "S"}, {808, "1.5"}, {806, "m"}, {807, "M"}},
                 {{808, "0.123456789"}, {806, "10"}, {807, "20"}},
                 {{real_text, "0.12345"}, {impulse_min_text, "10"}, {impulse_max_text, "20"}},
                 "S"},
        ProcCase{"Rotate",
                 "Rotate",
                 CHOICEROTIM1,
                 {{701, "R"}, {703, "S"}, {808, "1.5"}},
                 {{808, "45"}},
                 {{real_text, "45"}},
                 "S"},
        ProcCase{"AdaptWei",
                 "ADAPTWEI",
                 ADAPTWEI,
                 {{701, "R"}, {703, "S"}, {705, ""}, {711, ""}, {806, "3"}, {807, "3"}},
                 {{705, "2"}, {711, "6"}},
                 {{third_text, "2"}, {extra_text1, "6"}},
                 "S"},
        ProcCase{"Sam",
                 "SAM",
                 SAMDLG,
                 {{701, "R"}, {703, "S"}, {806, "3"}, {807, "3"}},
                 {{705, "9"}, {910, "1"}, {911, "2"}, {912, "3"}, {913, "4"}, {914, "5"}, {915, "250"}},
                 {{third_text, "9"},
                  {extra_text1, "1"},
                  {extra_text2, "2"},
                  {extra_text3, "3"},
                  {sam_bt_text, "4"},
                  {sam_min_text, "5"},
                  {sam_max_text, "250"}},
                 "S"},
        // The size fields propose the buffers' size (256 x 256), whatever was typed before.
        ProcCase{"FromBin",
                 "FromBin",
                 FROMDISKBIN,
                 {{701, "R"}, {745, "256"}, {747, "256"}},
                 {{701, "3"}, {745, "128"}, {747, "128"}},
                 {{first_text, "3"}, {bw_cols_text, "128"}, {bw_rows_text, "128"}},
                 "3"},
        ProcCase{"ToBin",
                 "TOBIN",
                 TODISKBIN,
                 {{701, "R"}, {745, "640"}, {747, "480"}, {601, ""}},
                 {{601, "out.raw"}},
                 {{save_name, "out.raw"}},
                 "R"},
        ProcCase{"ToFile", "TOFILE", TOFILE, {{701, "R"}, {601, ""}}, {}, {{save_name, ""}}, "R"},
        ProcCase{"PrintHp",
                 "PRINTHP",
                 PRINTHP,
                 {{701, "R"}, {703, k300}, {601, ""}},
                 {{601, "page.pcl"}},
                 {{second_text, k300}, {save_name, "page.pcl"}},
                 "R"},
        ProcCase{"DumpNameOfTheLongestPath",
                 "Dumpbuff",
                 TODISKDUMP,
                 {{701, "R"}, {601, ""}},
                 {{601, std::string(kFileNameMax, 'd')}},
                 {{save_name, std::string(kFileNameMax, 'd')}},
                 "R"},
        ProcCase{"SaveTiff",
                 "SAVETIFF",
                 SAVETIFFDLG,
                 {{701, "R"}, {810, "1"}, {811, "8"}, {812, "256"}, {601, ""}},
                 {},
                 {{tiff_order_text, "1"}, {tiff_bits_text, "8"}, {tiff_rows_text, "256"}},
                 "R"}),
    [](const auto& info) { return std::string(info.param.name); });

// A name longer than a path can be is refused with a message and the dialog
// stays open for another; it is never cut to fit.
TEST_F(ParamDialogs, FileNamesLongerThanAPathAreRefusedNeverCut) {
    // With a maximum of 4095, `too_long` has 4096 characters, the shortest length to be refused.
    // `longest` has 4091, so adding ".raw" gives exactly 4095, the longest length accepted.
    const std::string too_long(kFileNameMax + 1, 'n'), longest(kFileNameMax - 4, 'n');
    struct NameDialog {
        const char* name;
        DLGPROC proc;
    } dialogs[] = {{"TOBIN", TODISKBIN},     {"TOFILE", TOFILE},        {"PRINTHP", PRINTHP},
                   {"Dumpbuff", TODISKDUMP}, {"SAVETIFF", SAVETIFFDLG}, {"TSAVE", NEWTOFILE},
                   {"Open", OPENDLG}};
    // The record is cleared on each round so that the message count below belongs to one dialog.
    for (const NameDialog& d : dialogs) {
        script::clear_record();
        // One script presses OK twice. The second name can be typed only if the refused OK left
        // the dialog open.
        script::queue_dialog(
            script::dialog(d.name).type(601, too_long).ok().type(601, longest + ".raw").ok());
        ASSERT_EQ(DialogBox(nullptr, d.name, nullptr, d.proc), 1) << d.name;
        // Exactly one message shows that the first name was refused and the second accepted. It
        // also guards the index on the next line.
        ASSERT_EQ(script::messages().size(), 1u) << d.name;
        EXPECT_EQ(script::messages()[0].text, "The file name is longer than 4095 characters.") << d.name;
        // OPENDLG stores its name in `open_name`, the others in `save_name`. Comparing the whole
        // string proves that nothing of the refused name remains and that the accepted one was not
        // shortened.
        EXPECT_EQ(std::string(d.proc == OPENDLG ? open_name : save_name), longest + ".raw") << d.name;
    }
    // The default extension counts: a name that fits only without it is refused.
    script::clear_record();
    // The typed name has 4094 characters and would fit alone, but the extension takes it over
    // 4095. The script then cancels, because the dialog is still open after the refusal.
    script::queue_dialog(script::dialog("Open").type(601, std::string(kFileNameMax - 1, 'n')).ok().cancel());
    EXPECT_EQ(DialogBox(nullptr, "Open", nullptr, OPENDLG), 0);
    ASSERT_EQ(script::messages().size(), 1u);
}

// The limit of five includes the terminator, so four digits remain. `remembered_source` is copied
// from the text already read, not from the field, and therefore gets the cut value as well.
TEST_F(ParamDialogs, AFiveDigitNumberKeepsItsFirstFourCharacters) {
    script::queue_dialog(script::dialog("Choice2").type(701, "12345").type(703, "98765").ok());
    ASSERT_EQ(DialogBox(nullptr, "Choice2", nullptr, CHOICE2IMAGE), 1);
    EXPECT_STREQ(first_text, "1234");
    EXPECT_STREQ(second_text, "9876");
    EXPECT_STREQ(remembered_source, "9876");
}

// The typed values stay in the dialog's fields, because the procedure copies them to the shared
// texts on OK and not while the user types.
TEST_F(ParamDialogs, CancelKeepsEveryText) {
    script::queue_dialog(script::dialog("Choice2").type(701, "4").type(703, "5").cancel());
    EXPECT_EQ(DialogBox(nullptr, "Choice2", nullptr, CHOICE2IMAGE), 0);
    EXPECT_STREQ(first_text, "F");
    EXPECT_STREQ(second_text, "S");
    EXPECT_STREQ(remembered_source, "R");
}

TEST_F(ParamDialogs, AThreeFieldDialogRemembersItsThirdFieldWhateverItMeans) {
    // Add Gauss with deviation 12: the next one- or two-field dialog proposes 12.
    script::queue_dialog(script::dialog("Gauss").type(701, "0").type(703, "1").type(705, "12").ok());
    ASSERT_EQ(DialogBox(nullptr, "Gauss", nullptr, CHOICE3IMAGE), 1);
    // The next three-field dialog proposes the numbers of this one.
    script::queue_dialog(script::dialog("Choice3").ok());
    ASSERT_EQ(DialogBox(nullptr, "Choice3", nullptr, CHOICE3IMAGE), 1);
    // These values come from `first_text`, `second_text` and `third_text`, left there by the Gauss
    // dialog. Had 701 used `remembered_source`, it would show 12 instead of 0.
    EXPECT_EQ(shown_fields()[701], "0");
    EXPECT_EQ(shown_fields()[703], "1");
    EXPECT_EQ(shown_fields()[705], "12");
    script::queue_dialog(script::dialog("Choice2").ok());
    ASSERT_EQ(DialogBox(nullptr, "Choice2", nullptr, CHOICE2IMAGE), 1);
    // The untouched Choice3 read 12 back into `third_text` and remembered it again, so the chain
    // survives a dialog in between.
    EXPECT_EQ(shown_fields()[701], "12");
}

// Both dialogs fill and read field 808 through `real_text`, so the number carries over although it
// means something different in each.
TEST_F(ParamDialogs, RotateAngleIsProposedAsImpulseProbability) {
    script::queue_dialog(script::dialog("Rotate").type(808, "45").ok());
    ASSERT_EQ(DialogBox(nullptr, "Rotate", nullptr, CHOICEROTIM1), 1);
    script::queue_dialog(script::dialog("Impulsive").ok());
    ASSERT_EQ(DialogBox(nullptr, "Impulsive", nullptr, CHOICEROTIM), 1);
    EXPECT_EQ(shown_fields()[808], "45");
}

TEST_F(ParamDialogs, BufferDialogShowsAndReadsTheNineTexts) {
    // SetUp gives these three count texts no marker values, so the test sets the ones it needs
    // itself.
    std::strcpy(bw_count_text, "6");
    std::strcpy(float_count_text, "0");
    std::strcpy(int_count_text, "0");
    script::queue_dialog(script::dialog("BUFFERS").type(101, "123456").type(102, "12345678901").ok());
    ASSERT_EQ(DialogBox(nullptr, "BUFFERS", nullptr, BUFFERDIALOG), 1);
    // Counts and sizes have different limits: 123456 is cut to four characters, while the eleven
    // digits typed as a size are cut to nine. The rows field was not typed into, so it returns its
    // opening text 480.
    EXPECT_STREQ(bw_count_text, "1234");
    EXPECT_STREQ(bw_cols_text, "123456789");
    EXPECT_STREQ(bw_rows_text, "480");
    script::queue_dialog(script::dialog("BUFFERS").ok());
    ASSERT_EQ(DialogBox(nullptr, "BUFFERS", nullptr, BUFFERDIALOG), 1);
    // The second dialog shows the cut value, which proves that it is filled from the shared text
    // and not from what was typed.
    EXPECT_EQ(shown_fields()[101], "1234");
    EXPECT_EQ(shown_fields()[104], "0");
    EXPECT_EQ(shown_fields()[107], "0");
}

// MESSAGE must return different results for OK and Cancel so that its caller can choose, while
// ABOUT ends with 0 even on OK.
TEST_F(ParamDialogs, MessageAndAboutEndAsTheirCommandsExpect) {
    script::queue_dialog(script::dialog("REGIONGROW2").ok());
    EXPECT_EQ(DialogBox(nullptr, "REGIONGROW2", nullptr, MESSAGE), 1);
    script::queue_dialog(script::dialog("REGIONGROW2").cancel());
    EXPECT_EQ(DialogBox(nullptr, "REGIONGROW2", nullptr, MESSAGE), 0);
    script::queue_dialog(script::dialog("AboutBox").ok());
    EXPECT_EQ(DialogBox(nullptr, "AboutBox", nullptr, ABOUT), 0);
    EXPECT_TRUE(script::errors().empty());
}

}  // namespace
