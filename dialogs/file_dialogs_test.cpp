/*
 * Drives the open and save dialogs through scripted answers and checks the lists shown, the texts
 * left behind and the names handed on, then calls the path helpers directly. The fixture builds a
 * small directory tree, makes it the current directory and resets the global dialog texts, since
 * pattern, extension and folders outlive a dialog. An observer stores the list box content before
 * each scripted step, so seen_[i] is what step i found, and the effect of a step shows in the next
 * entry. Within a test the order of the runs matters: a later dialog starts from the folder and
 * pattern an earlier one left.
 */
#include "dialogs/file_dialogs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/params.h"
#include "platform/script.h"
#include "platform/win.h"
#include "resources/resources.h"

namespace {

namespace fs = std::filesystem;

// Reads the list box entry by entry in display order, so the comparisons in the tests check the
// sorting as well as the content. A count of zero or the error value -1 gives an empty vector.
std::vector<std::string> list_items(HWND dialog) {
    std::vector<std::string> items;
    const auto n = SendDlgItemMessage(dialog, kFileList, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i) {
        // LB_GETTEXT is given no buffer size, so an entry must stay below 256 bytes. The buffer is
        // cleared for each entry, so a read that fills in nothing gives an empty text, not the
        // previous entry again.
        char text[256] = {};
        SendDlgItemMessage(dialog, kFileList, LB_GETTEXT, static_cast<WPARAM>(i),
                           reinterpret_cast<LPARAM>(text));
        items.emplace_back(text);
    }
    return items;
}

// A scripted layer with the program's templates, in a fresh temporary
// directory holding images/{a.raw, b.raw, c.txt, sub/} and top.raw.
class FileDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = fs::current_path();
        // mkdtemp writes the generated name over the six X characters, so this has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/veltra-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // getcwd reports a path with symbolic links resolved. Without canonical, a /tmp that is a
        // link would make the path comparisons with root_ fail.
        root_ = fs::canonical(pattern);
        fs::create_directories(root_ / "images" / "sub");
        for (const char* f : {"images/a.raw", "images/b.raw", "images/c.txt", "top.raw", "notes"})
            std::ofstream(root_ / f) << "x";
        // Has to come before the first dialog: an empty folder is filled from the current
        // directory when it is first needed, and then kept.
        fs::current_path(root_);
        platform_init(PlatformMode::Scripted, 0, nullptr);
        platform_set_resources(&veltra_resources());
        script::clear_queues();
        script::clear_record();
        dialog_texts_reset();
        file_dialog_texts_reset();
        // Before every step, what the list box shows.
        script::Observer watch;
        watch.dialog_step = [this](const script::Step&) { seen_.push_back(list_items(GetActiveWindow())); };
        script::set_observer(watch);
    }
    void TearDown() override {
        // The observer's lambda holds this fixture's pointer, so it is removed before the fixture
        // goes away.
        script::set_observer({});
        script::clear_queues();
        platform_shutdown();
        platform_set_resources(nullptr);
        // Leaves the temporary directory before it is deleted, so the next test does not start in
        // a directory that no longer exists.
        fs::current_path(previous_);
        fs::remove_all(root_);
    }

    // Runs one dialog to its end with the queued answer and returns the value given to EndDialog.
    // seen_ is emptied first, so its indexes count the steps of this run alone.
    int run(const char* name, DLGPROC proc, script::DialogAnswer answer) {
        seen_.clear();
        script::queue_dialog(std::move(answer));
        const int result = DialogBox(nullptr, name, nullptr, proc);
        // The streamed part is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(script::errors().empty()) << script::errors().front();
        return result;
    }
    // Text of a control as recorded for the latest dialog, which must exist. The marker returned
    // for an absent control keeps it apart from a control whose text is empty.
    static std::string field(int id) {
        for (const auto& [f, text] : script::dialogs().back().fields)
            if (f == id) return text;
        return "<no field>";
    }

    fs::path root_, previous_;
    std::vector<std::vector<std::string>> seen_;
};

TEST_F(FileDialogTest, OpensWithThePatternAndTheCurrentDirectory) {
    EXPECT_EQ(run("Open", OPENDLG, script::dialog("Open").cancel()), 0);
    ASSERT_EQ(seen_.size(), 1u);
    // "notes" has no dot and is still matched by "*.*". Subdirectories come after the files, in
    // brackets.
    EXPECT_EQ(seen_[0], (std::vector<std::string>{"notes", "top.raw", "[..]", "[images]"}));
    EXPECT_EQ(field(kFileNameField), "*.*");
    EXPECT_EQ(field(kDirectoryText), root_.string());
}

TEST_F(FileDialogTest, AbsoluteWildcardListsThatDirectoryAndAdoptsTheExtension) {
    const std::string typed = (root_ / "images").string() + "/*.raw";
    EXPECT_EQ(run("Open", OPENDLG, script::dialog("Open").type(kFileNameField, typed).ok().cancel()), 0);
    ASSERT_EQ(seen_.size(), 3u);  // before typing, before OK, before Cancel
    EXPECT_EQ(seen_[2], (std::vector<std::string>{"a.raw", "b.raw", "[..]", "[sub]"}));
    EXPECT_EQ(field(kFileNameField), "*.raw");
    EXPECT_EQ(field(kDirectoryText), (root_ / "images").string());
    EXPECT_STREQ(file_pattern, "*.raw");
    EXPECT_STREQ(default_extension, ".raw");
    EXPECT_EQ(std::string(file_dialog_folder(false)), (root_ / "images").string());

    // The pattern, the folder and the extension hold for the next dialog,
    // whose name field still starts at "*.*"; a name is taken in the folder.
    EXPECT_EQ(run("Open", OPENDLG, script::dialog("Open").type(kFileNameField, "pic").ok()), 1);
    EXPECT_EQ(seen_[0], (std::vector<std::string>{"a.raw", "b.raw", "[..]", "[sub]"}));
    // "pic" has no dot and gets the adopted ".raw". The folder is now images while the current
    // directory is still the root, so the name is handed on in full.
    EXPECT_EQ(std::string(open_name), (root_ / "images" / "pic.raw").string());
    EXPECT_EQ(fs::current_path(), root_) << "no dialog changes the program's directory";
    EXPECT_EQ(run("Open", OPENDLG, script::dialog("Open").cancel()), 0);
    EXPECT_EQ(field(kFileNameField), "*.*");
    EXPECT_STREQ(file_pattern, "*.raw");
}

TEST_F(FileDialogTest, RelativeDirectoryIsAppliedOnceAndEachDialogKeepsItsFolder) {
    EXPECT_EQ(run("Open", OPENDLG, script::dialog("Open").type(kFileNameField, "images/*.raw").ok().cancel()),
              0);
    EXPECT_EQ(seen_[2], (std::vector<std::string>{"a.raw", "b.raw", "[..]", "[sub]"}));
    // The listing empties directory_spec once it is applied. Left at "images/", it would be taken
    // below images by the next listing, giving images/images.
    EXPECT_STREQ(directory_spec, "");
    EXPECT_EQ(fs::current_path(), root_);
    // The next open dialog lists its folder, not images/images.
    EXPECT_EQ(run("Open", OPENDLG, script::dialog("Open").cancel()), 0);
    EXPECT_EQ(seen_[0], (std::vector<std::string>{"a.raw", "b.raw", "[..]", "[sub]"}));
    // The save dialog has a folder of its own: the current directory, where a
    // plain name is saved.
    EXPECT_EQ(run("TSAVE", NEWTOFILE, script::dialog("TSAVE").type(kFileNameField, "out.raw").ok()), 1);
    // Only the folder is separate: the pattern "*.raw" typed in the open dialog applies here too,
    // so "notes" is missing from the list.
    EXPECT_EQ(seen_[0], (std::vector<std::string>{"top.raw", "[..]", "[images]"}));
    EXPECT_STREQ(save_name, "out.raw");
    EXPECT_EQ(std::string(file_dialog_folder(true)), root_.string());
    EXPECT_EQ(std::string(file_dialog_folder(false)), (root_ / "images").string());
}

TEST_F(FileDialogTest, ChosenNames) {
    struct Case {
        const char* typed;
        const char* chosen;
    };
    // The folder stays the current directory in these cases, so relative names come back as typed,
    // with "../" kept and not resolved. The directory "a.d" does not exist and the name is still
    // accepted.
    const Case cases[] = {
        {"pic", "pic.txt"},          // no dot: the default extension
        {"pic.raw", "pic.raw"},      // a dot: as typed
        {"../pic", "../pic.txt"},    // the dots of a directory step do not count
        {"a.d/pic", "a.d/pic.txt"},  // nor those of a directory name
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run("Open", OPENDLG, script::dialog("Open").type(kFileNameField, c.typed).ok()), 1)
            << c.typed;
        EXPECT_STREQ(open_name, c.chosen) << c.typed;
    }
    // "*.*" lists everything and leaves the extension as it was.
    std::strcpy(default_extension, ".raw");
    // The text from the first dot of "*.*" is ".*", which holds a wildcard, so take_extension
    // leaves ".raw" in place.
    EXPECT_EQ(run("Open", OPENDLG, script::dialog("Open").type(kFileNameField, "*.*").ok().cancel()), 0);
    EXPECT_STREQ(default_extension, ".raw");
    EXPECT_STREQ(file_pattern, "*.*");
}

TEST_F(FileDialogTest, EmptyNameIsRefusedAndTheDialogStaysOpen) {
    // One dialog run covers both attempts: the empty text is refused before any default extension
    // is added, so it cannot turn into ".txt", and the second OK ends the same dialog.
    EXPECT_EQ(run("Open", OPENDLG,
                  script::dialog("Open").type(kFileNameField, "").ok().type(kFileNameField, "x.raw").ok()),
              1);
    ASSERT_EQ(script::messages().size(), 1u);
    const script::ShownMessage& box = script::messages()[0];
    EXPECT_EQ(box.text, "No filename specified.");
    EXPECT_TRUE(box.null_title);
    EXPECT_EQ(box.type, MB_OK | MB_ICONSTOP);
    EXPECT_STREQ(open_name, "x.raw");
}

TEST_F(FileDialogTest, DoubleClickOpensAFileAndEntersADirectory) {
    EXPECT_EQ(run("Open", OPENDLG, script::dialog("Open").double_click_text(kFileList, "top.raw")), 1);
    EXPECT_STREQ(open_name, "top.raw");

    EXPECT_EQ(run("Open", OPENDLG, script::dialog("Open").double_click_text(kFileList, "[images]").cancel()),
              0);
    EXPECT_EQ(seen_[1], (std::vector<std::string>{"a.raw", "b.raw", "c.txt", "[..]", "[sub]"}));
    EXPECT_EQ(field(kFileNameField), "*.*");
    EXPECT_EQ(std::string(file_dialog_folder(false)), (root_ / "images").string());
    EXPECT_STREQ(directory_spec, "");

    // And back up again, then into images and a file there.
    EXPECT_EQ(run("Open", OPENDLG,
                  script::dialog("Open")
                      .double_click_text(kFileList, "[..]")
                      .double_click_text(kFileList, "[images]")
                      .double_click_text(kFileList, "b.raw")),
              1);
    EXPECT_EQ(std::string(open_name), (root_ / "images" / "b.raw").string());
    EXPECT_EQ(fs::current_path(), root_);
}

TEST_F(FileDialogTest, ClickPutsTheEntryIntoTheNameField) {
    // Set directly, without a listing, so default_extension stays ".txt"; only the pattern matters
    // for a click.
    std::strcpy(file_pattern, "*.raw");
    run("Open", OPENDLG, script::dialog("Open").select_text(kFileList, "[images]").cancel());
    EXPECT_EQ(field(kFileNameField), "images/*.raw");
    run("Open", OPENDLG, script::dialog("Open").select_text(kFileList, "top.raw").cancel());
    EXPECT_EQ(field(kFileNameField), "top.raw");
}

// The image commands' dialog lists several patterns, letters in either
// case, in every directory entered, until a pattern is typed.
TEST_F(FileDialogTest, ImagePatternsListEveryImageFileInEitherCase) {
    for (const char* f : {"images/IMG_1.JPG", "images/p.png", "images/q.jpeg", "images/g.pgm", "images/c.PPM",
                          "images/n.pnm", "images/sub/deep.png"})
        std::ofstream(root_ / f) << "x";
    // open_dialog_listing starts the dialog itself, so run() is bypassed and its clearing of seen_
    // has to be done here.
    seen_.clear();
    script::queue_dialog(script::dialog("Open")
                             .double_click_text(kFileList, "[images]")
                             .double_click_text(kFileList, "[sub]")
                             .type(kFileNameField, "../*.raw")
                             .ok()
                             .cancel());
    EXPECT_FALSE(open_dialog_listing(nullptr, kImageFilePatterns));
    ASSERT_EQ(seen_.size(), 5u);
    EXPECT_EQ(seen_[0], (std::vector<std::string>{"[..]", "[images]"}));
    // Capitals sort before small letters, which puts "IMG_1.JPG" and "c.PPM" ahead of "g.pgm".
    EXPECT_EQ(seen_[1], (std::vector<std::string>{"IMG_1.JPG", "c.PPM", "g.pgm", "n.pnm", "p.png", "q.jpeg",
                                                  "[..]", "[sub]"}));
    // Entering a directory keeps the whole pattern list because choose recognises it after the
    // last "/". Passed through split_path, it would be cut to 13 characters, "*.png;*.jpg;*".
    EXPECT_EQ(seen_[2], (std::vector<std::string>{"deep.png", "[..]"}));
    EXPECT_EQ(seen_[4], (std::vector<std::string>{"a.raw", "b.raw", "[..]", "[sub]"}));
    EXPECT_STREQ(file_pattern, "*.raw");
    // The next open dialog lists the pattern typed, not the image patterns.
    EXPECT_EQ(run("Open", OPENDLG, script::dialog("Open").cancel()), 0);
    EXPECT_EQ(seen_[0], (std::vector<std::string>{"a.raw", "b.raw", "[..]", "[sub]"}));
    // And a chosen name is handed on.
    script::queue_dialog(script::dialog("Open").type(kFileNameField, "p.png").ok());
    EXPECT_TRUE(open_dialog_listing(nullptr, kImageFilePatterns));
    EXPECT_EQ(std::string(open_name), (root_ / "images" / "p.png").string());
}

TEST_F(FileDialogTest, LongPatternsAreCut) {
    run("Open", OPENDLG, script::dialog("Open").type(kFileNameField, "*.abcdefghijklmnop").ok().cancel());
    // The cut keeps 13 characters: "*." and the eleven letters a to k. The extension is taken from
    // the pattern already cut, so it ends at k too.
    EXPECT_STREQ(file_pattern, "*.abcdefghijk");
    EXPECT_STREQ(default_extension, ".abcdefghijk");
    EXPECT_EQ(seen_[2], (std::vector<std::string>{"[..]", "[images]"}));
}

TEST_F(FileDialogTest, DirectoryThatCannotBeListedFallsBackToTheCurrentOne) {
    run("Open", OPENDLG, script::dialog("Open").type(kFileNameField, "/no/such/dir/*.raw").ok().cancel());
    // The typed pattern is adopted before the listing is tried, so the fallback shows the old
    // folder filtered by "*.raw".
    EXPECT_EQ(seen_[2], (std::vector<std::string>{"top.raw", "[..]", "[images]"}));
    EXPECT_STREQ(directory_spec, "");
    EXPECT_EQ(fs::current_path(), root_);
}

TEST_F(FileDialogTest, SaveDialogStartsEmptyAndReadsTheBufferNumber) {
    // Leftovers from an earlier save: the dialog must clear the name when it opens, while the
    // remembered source is shown in field 701.
    std::strcpy(save_name, "old");
    std::strcpy(remembered_source, "4");
    EXPECT_EQ(run("TSAVE", NEWTOFILE, script::dialog("TSAVE").cancel()), 0);
    EXPECT_EQ(field(kFileNameField), "");
    EXPECT_EQ(field(701), "4");

    // The first OK moves the save folder to images and adopts ".raw", the second is refused for
    // its empty text, and the third completes "out" using both.
    EXPECT_EQ(run("TSAVE", NEWTOFILE,
                  script::dialog("TSAVE")
                      .type(kFileNameField, "images/*.raw")
                      .ok()
                      .type(kFileNameField, "")
                      .ok()
                      .type(kFileNameField, "out")
                      .type(701, "123456")
                      .ok()),
              1);
    EXPECT_EQ(std::string(save_name), (root_ / "images" / "out.raw").string());
    // The limit counts the terminator, so four of the six digits typed are kept.
    EXPECT_STREQ(first_text, "1234");  // read limit 5
    EXPECT_EQ(fs::current_path(), root_);
    ASSERT_EQ(script::messages().size(), 1u);
    EXPECT_EQ(script::messages()[0].text, "No filename specified.");
}

TEST(FilePathHelpers, SplitPath) {
    struct Case {
        const char* input;
        const char* directory;
        const char* pattern;
    };
    const Case cases[] = {
        {"/tmp/x/images/*.raw", "/tmp/x/images/", "*.raw"},
        {"*.raw", "", "*.raw"},
        {"images/", "images/", ""},
        {"/", "/", ""},
        {"a/b/*.abcdefghijklmnop", "a/b/", "*.abcdefghijk"},
    };
    for (const Case& c : cases) {
        // Both buffers start with junk, so the empty results in the table prove that split_path
        // writes them. The directory buffer needs kListTextSize bytes, the bound split_path cuts
        // to.
        char directory[kListTextSize] = "junk";
        char pattern[kPatternSize] = "junk";
        split_path(nullptr, directory, pattern, c.input);
        EXPECT_STREQ(directory, c.directory) << c.input;
        EXPECT_STREQ(pattern, c.pattern) << c.input;
    }
}

TEST(FilePathHelpers, TakeExtension) {
    struct Case {
        const char* pattern;
        const char* extension;
    };
    // Rows expecting ".txt" are those where the starting value must survive: no dot, or a wildcard
    // after it. A wildcard before the dot, as in "p?.tga", does not matter, and "a.b.c" counts
    // from its first dot. The last row keeps the dot and twelve letters, 13 characters.
    const Case cases[] = {
        {"*.raw", ".raw"},
        {"*.*", ".txt"},
        {"*.r?w", ".txt"},
        {"*", ".txt"},
        {"p?.tga", ".tga"},
        {"a.b.c", ".b.c"},
        {"x.abcdefghijklmnop", ".abcdefghijkl"},
    };
    for (const Case& c : cases) {
        char extension[kPatternSize] = ".txt";
        take_extension(extension, c.pattern);
        EXPECT_STREQ(extension, c.extension) << c.pattern;
    }
}

TEST(FilePathHelpers, AddDefaultExtensionStaysInsideTheBuffer) {
    char name[8] = "abcde";
    add_default_extension(name, ".raw", sizeof name);
    // Five characters are used and one byte is kept for the terminator, which leaves room for two
    // characters of ".raw".
    EXPECT_STREQ(name, "abcde.r");
    char full[8] = "abcdefg";
    add_default_extension(full, ".raw", sizeof full);
    // Seven characters and the terminator already fill the buffer, so nothing is appended.
    EXPECT_STREQ(full, "abcdefg");
}

}  // namespace
