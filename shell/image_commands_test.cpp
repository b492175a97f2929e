// The image commands end to end on the scripted layer: opens into grey and
// colour buffers, files that cannot be read, the resize question, saves,
// macros, dropped files and `veltra FILE`.
#include "shell/image_commands.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/buffer_window.h"
#include "io/image_file.h"
#include "io/jpeg.h"
#include "io/test_files.h"
#include "io/tga.h"
#include "ops/test_matrix.h"
#include "shell/macro.h"
#include "shell/program_fixture.h"

namespace {

namespace fs = std::filesystem;
using Image = TestMatrix<uint8_t>;

// Runs the image commands against a scripted program and compares the buffers, the messages and
// the written files with what they should be. A test queues its dialog and message-box answers
// first and then runs the command, because the command takes them as its boxes come up. Picture
// supplies random planes that serve both as the content of the files and as the expected pixels.
// The fixture sets the buffers to 9, so an area that a command must leave alone is recognised by
// that value. Colour buffer N is the same memory as grey-level buffers 3N to 3N+2, which is why
// colour results are checked through bw_table.
constexpr const char* kConvert = "/usr/bin/convert";
// Compared letter for letter with the box shown when color_count is 0, so the spelling here has to
// follow the program's own text.
constexpr const char* kNoColour = "Not enough memory for color proccessing";

// The three planes of a picture; a grey picture uses the first.
struct Picture {
    // Filled in all three planes even when only a grey file is written, so one Picture can be the
    // source of a grey and a colour file of the same test.
    Image p[3];
    // The planes take consecutive seeds (seed 1 gives 1, 2 and 3), so that swapped planes do not
    // pass for right ones. A size of 0 x 0 makes a picture without pixels, which holds() uses to
    // ask for an untouched buffer.
    Picture(int rows, int cols, unsigned seed) {
        for (int k = 0; k < 3; ++k) p[k] = random_bytes(rows, cols, seed + unsigned(k));
    }
    int rows() const { return p[0].rows; }
    int cols() const { return p[0].cols; }
    // Writes it in `format` (grey or colour) through our own writers.
    void write(const fs::path& path, ImageFormat format, bool colour) {
        // Null second and third planes make image_write produce a grey image. The 95 is the
        // quality, which matters to JPEG files. A failed ASSERT leaves only this method, not the
        // test that called it.
        ASSERT_EQ(image_write(format, p[0].rows_ptr(), colour ? p[1].rows_ptr() : nullptr,
                              colour ? p[2].rows_ptr() : nullptr, int16_t(rows()), int16_t(cols()), 95,
                              path.c_str()),
                  0);
    }
    // Integer luma with weights that add up to 1000; the 500 rounds to the nearest value. Red 100
    // with no green or blue gives 29900 + 500 = 30400, and so 30 rather than the 29 plain division
    // would give. Tests compare it exactly, so it must round as the image reader does.
    uint8_t luma(int r, int c) const {
        return uint8_t((299 * p[0].at(r, c) + 587 * p[1].at(r, c) + 114 * p[2].at(r, c) + 500) / 1000);
    }
};

// Fixture that hands each test a started program. A test that needs other parameters stops this
// program and starts a second one, whose buffers then do not hold 9 unless it fills them itself.
class ImageCommands : public ProgramTest {
  protected:
    // 6 grey-level buffers (2 colour ones) of 30 rows x 40 columns, every
    // pixel 9.
    void SetUp() override {
        ProgramTest::SetUp();
        // The parameters must be written before start(), and the buffers can be filled only after
        // it, when bw_table, image_rows and image_cols describe them.
        write_par("buffers=9", "size=30,40");
        start();
        fill_buffers(9);
        // Drops whatever start-up left in the record, so that message_texts() and the list of
        // dialogs speak of the test's own commands.
        script::clear_record();
    }
    // Goes by the current image_rows and image_cols, so it also works after a resize. Filling the
    // grey-level buffers fills the colour ones too, as they share the planes.
    static void fill_buffers(uint8_t v) {
        for (int b = 0; b < bw_count; ++b)
            for (int r = 0; r < image_rows; ++r)
                for (int c = 0; c < image_cols; ++c) bw_table[b][r][c] = v;
    }
    // Every pixel of every buffer equals v.
    static bool buffers_all(uint8_t v) {
        // Covers the colour buffers as well, since their planes are among the bw_count grey-level
        // buffers.
        for (int b = 0; b < bw_count; ++b)
            for (int r = 0; r < image_rows; ++r)
                for (int c = 0; c < image_cols; ++c)
                    if (bw_table[b][r][c] != v) return false;
        return true;
    }
    // Queues the file name (field 601) and the buffer number (field 701) in the order in which the
    // open commands show their two dialogs. The number is a string so that text such as "x" can be
    // typed too.
    void open_with(UINT command, const std::string& file, const std::string& number) {
        answer(script::dialog("Open").type(601, file).ok());
        answer(script::dialog("Choice1").type(701, number).ok());
        // The parameter hides the fixture's method of the same name, hence the this->.
        this->command(command);
    }
    // Buffer b holds plane k of the picture in its top-left corner (luma
    // when `luma`) and 9 elsewhere.
    static ::testing::AssertionResult holds(int b, const Picture& pic, int k, bool luma = false) {
        // Walks the buffer, not the picture, so a picture larger than the buffer is compared only
        // in its top-left part. The first differing pixel is reported with its place.
        for (int r = 0; r < image_rows; ++r)
            for (int c = 0; c < image_cols; ++c) {
                // For a 20 x 25 picture in a 30 x 40 buffer, pixel (19, 24) must come from the
                // picture, while (19, 25) and (20, 0) must still be 9.
                const bool inside = r < pic.rows() && c < pic.cols();
                // With `luma` set the plane number k plays no part, as all three planes go into
                // the value.
                const int want = !inside ? 9 : luma ? pic.luma(r, c) : pic.p[k].at(r, c);
                if (bw_table[b][r][c] != want)
                    return ::testing::AssertionFailure()
                           << "buffer " << b << " (" << r << ", " << c << "): " << int(bw_table[b][r][c])
                           << " not " << want;
            }
        return ::testing::AssertionSuccess();
    }
};

// ---- Opening

TEST_F(ImageCommands, GreyFilesGoToGreyBuffersAndColourFilesToColourBuffers) {
    // Smaller than the 30 x 40 buffers in both directions, so no resize question comes up and the
    // border shows whether anything outside the image was written.
    Picture pic(20, 25, 1);
    pic.write(dir_ / "grey.png", ImageFormat::Png, false);
    pic.write(dir_ / "colour.png", ImageFormat::Png, true);
    pic.write(dir_ / "colour.ppm", ImageFormat::Pnm, true);
    pic.write(dir_ / "grey.pgm", ImageFormat::Pnm, false);
    ASSERT_EQ(tga_write(pic.p[0].rows_ptr(), pic.p[1].rows_ptr(), pic.p[2].rows_ptr(),
                        (dir_ / "colour.tga").c_str(), 0, 0, 20, 25, 24),
              0);
    // The converter is optional: without it the LZW cases are left out and the rest of the test
    // still runs.
    const bool magick = executable(kConvert);
    if (magick) {
        // Made from the PPM file, which is exact, with a compression that loses nothing, so the
        // TIFF file can be compared pixel for pixel with the same picture.
        ASSERT_EQ(run_program({kConvert, (dir_ / "colour.ppm").string(), "-compress", "LZW",
                               (dir_ / "lzw.tif").string()}),
                  0);
    }
    struct Case {
        const char* file;
        UINT command;
        const char* number;
        bool colour;  // into colour buffer `number`
        bool luma;    // a colour file into a grey-level buffer
    };
    // The number counts buffers of the kind the image goes into: "1" for a colour read means
    // grey-level buffers 3 to 5, while "3" with command 231 is grey-level buffer 3 alone.
    std::vector<Case> cases = {
        {"grey.png", 225, "2", false, false},  {"colour.png", 225, "1", true, false},
        {"colour.ppm", 225, "0", true, false}, {"grey.pgm", 225, "5", false, false},
        {"colour.tga", 225, "1", true, false}, {"colour.png", 231, "3", false, true},
        {"grey.png", 231, "4", false, false},  {"colour.ppm", 231, "0", false, true},
    };
    if (magick) {
        cases.push_back({"lzw.tif", 207, "1", true, false});  // our reader refuses LZW: libtiff reads it
        cases.push_back({"lzw.tif", 225, "0", true, false});
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.file) + " " + std::to_string(k.command));
        // Wipes the previous case's image; otherwise its pixels would count as stray writes of
        // this one.
        fill_buffers(9);
        script::clear_record();
        open_with(k.command, k.file, k.number);
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(message_texts().empty()) << message_texts().front();
        const int n = std::stoi(k.number);
        for (int b = 0; b < bw_count; ++b) {
            // For colour buffer 1, b = 3, 4 and 5 give b / 3 == 1 and must hold planes 0, 1 and 2.
            // A buffer that is not the target is compared with a picture without pixels, which
            // requires 9 everywhere.
            if (k.colour && b / 3 == n)
                EXPECT_TRUE(holds(b, pic, b % 3));
            else if (!k.colour && b == n)
                EXPECT_TRUE(holds(b, pic, 0, k.luma));
            else
                EXPECT_TRUE(holds(b, Picture(0, 0, 0), 0)) << "buffer " << b << " is not the one read";
        }
        EXPECT_TRUE(buffer_shown(int16_t(n), k.colour ? kColourKind : kGreyKind));
        EXPECT_FALSE(any_buffer_changed()) << "a buffer just read holds nothing to save";
    }
}

TEST_F(ImageCommands, JpegFilesComeAsTheirDecoderGivesThem) {
    // JPEG loses detail, so the random planes themselves cannot be the expected result. The file
    // is decoded directly as well, and the command must give the very same pixels.
    Picture pic(20, 25, 2);
    pic.write(dir_ / "c.jpg", ImageFormat::Jpeg, true);
    ImageBytes bytes;
    ASSERT_EQ(image_file_load((dir_ / "c.jpg").c_str(), &bytes), 0);
    DecodedImage img;
    ImageInfo info;
    ASSERT_EQ(jpeg_decode(bytes.data, bytes.size, &img, &info), 0);
    image_bytes_release(&bytes);
    // Only the size matters here: the random content is overwritten by the decoded planes on the
    // next step.
    Picture want(20, 25, 0);
    ASSERT_EQ(
        image_copy_window(img, want.p[0].rows_ptr(), want.p[1].rows_ptr(), want.p[2].rows_ptr(), 20, 25), 0);
    image_release(&img);
    open_with(225, "c.jpg", "1");
    // Colour buffer 1 starts at grey-level buffer 3.
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(holds(3 + k, want, k));
}

TEST_F(ImageCommands, FilesThatCannotBeReadAreToldAndChangeNoBuffer) {
    Picture pic(20, 25, 3);
    pic.write(dir_ / "good.png", ImageFormat::Png, true);
    pic.write(dir_ / "good.jpg", ImageFormat::Jpeg, true);
    const std::string png = read_bytes(dir_ / "good.png"), jpg = read_bytes(dir_ / "good.jpg");
    // Both cut files keep their first bytes, so their format is still recognised and the message
    // gives the decoder's reason rather than calling the file unknown.
    write_bytes(dir_ / "cut.png", png.substr(0, png.size() / 2));
    write_bytes(dir_ / "cut.jpg", jpg.substr(0, jpg.size() - 200));
    write_bytes(dir_ / "zero.pgm", "P5 2 2 0\nabcd");
    write_bytes(dir_ / "notes.txt", "menu 316\n");
    // A header with no pixels after it: the size is refused from the header alone, before any
    // pixel data is looked for.
    write_bytes(dir_ / "huge.pgm", "P5 100000 100000 255\n");
    write_bytes(dir_ / "empty.png", "");
    struct Case {
        const char* file;
        UINT command;
        const char* number;
        std::string message;
    };
    // The same good.png is refused for different reasons. As a colour image, number 2 is beyond
    // colour buffers 0 to 1; as grey, "x" is no number. Command 207 insists on TIFF whatever the
    // first bytes say, so the PNG signature is read as a TIFF magic number: bytes 0x89 0x50, low
    // byte first, are 0x5089 = 20617.
    const Case cases[] = {
        {"cut.png", 225, "0",
         "cut.png cannot be read.\nIt is not a PNG file, or it is damaged or cut short: end of stream."},
        {"cut.jpg", 225, "0",
         "cut.jpg cannot be read.\nIt is not a JPEG file, or it is damaged or cut short: Premature end of "
         "JPEG "
         "file."},
        {"zero.pgm", 231, "0",
         "zero.pgm cannot be read.\nIt is not a PGM or PPM file, or it is damaged or cut short: its maxval "
         "is 0; "
         "it must be 1 to 65535."},
        {"notes.txt", 225, "0",
         "notes.txt cannot be read.\nIt is not a PNG, JPEG, PGM, PPM, TIFF or TGA file."},
        {"empty.png", 225, "0",
         "empty.png cannot be read.\nIt is not a PNG, JPEG, PGM, PPM, TIFF or TGA file."},
        {"huge.pgm", 225, "0",
         "huge.pgm cannot be read.\nIts image is 100000 \u00D7 100000 pixels; images of up to 32767 \u00D7 "
         "32767 "
         "pixels are read."},
        {"none.png", 231, "0", "none.png cannot be opened.\nNo such file or directory."},
        {"good.png", 225, "2", "Image Number: 2\nThere are color buffers 0 to 1."},
        {"good.png", 231, "x", "Image Number: x\nThere are grey-level buffers 0 to 5."},
        {"good.png", 207, "0",
         "good.png cannot be read.\nIt is not a TIFF file, or it is damaged or cut short: Not a TIFF or MDI "
         "file, "
         "bad magic number 20617 (0x5089)."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        script::clear_record();
        open_with(k.command, k.file, k.number);
        // Comparing the whole list also rules out a second box after the first.
        EXPECT_EQ(message_texts(), std::vector<std::string>{k.message});
        // The buffers are not refilled between cases, so a write by one case would show up in the
        // cases after it too.
        EXPECT_TRUE(buffers_all(9));
    }
}

TEST_F(ImageCommands, AColourFileNeedsColourBuffers) {
    // The fixture has already started a program that has colour buffers. It has to be stopped and
    // the platform set up afresh before new parameters can take effect.
    veltra_stop();
    platform_shutdown();
    platform_init(PlatformMode::Scripted, 0, nullptr);
    write_par("buffers=3", "size=30,40");  // two grey-level buffers: no colour buffer
    start();
    Picture pic(5, 5, 4);
    pic.write(dir_ / "c.png", ImageFormat::Png, true);
    script::clear_record();
    open_with(225, "c.png", "0");
    EXPECT_EQ(message_texts(), std::vector<std::string>{kNoColour});
    // These buffers were not filled with 9 after the restart; they start at 0, so a 0 here means
    // the refused read wrote nothing to this pixel.
    EXPECT_EQ(bw_table[0][0][0], 0);
    // As grey it goes in.
    open_with(231, "c.png", "1");
    // The last pixel of the 5 x 5 picture, so the read must have reached the far corner.
    EXPECT_EQ(bw_table[1][4][4], pic.luma(4, 4));
}

// ---- Images larger than the buffers

TEST_F(ImageCommands, TheResizeQuestion) {
    // Larger than the buffers in both directions. Picture takes rows first, while the question
    // names the width first: 45 rows by 60 columns is told as 60 × 45.
    Picture pic(45, 60, 5);
    pic.write(dir_ / "big.png", ImageFormat::Png, true);
    const std::string question =
        "The image is 60 \u00D7 45; the buffers are 40 \u00D7 30. Resize all buffers to 60 \u00D7 45?";
    const std::string clears = "Changing the image size clears every buffer.\nGo on?";
    // Built with the number of buffers as it is now; a later check makes sure that no case changes
    // that number.
    const std::string kept = "There is not enough memory for " + std::to_string(bw_count) +
                             " grey-level buffers of 60X45:\nthe buffers are kept as they were.";
    struct Case {
        const char* name;
        int answer;        // 0: none
        bool changed;      // a buffer holds changes not saved
        bool no_memory;    // the new buffers cannot be had
        int rows, cols;    // the buffers' size afterwards
        const char* read;  // "all", "window", "nothing"
        std::vector<std::string> messages;
    };
    // One answer at most is queued for each case, although "yes after changes" meets two boxes;
    // that case expects the resize to go ahead all the same.
    const Case cases[] = {
        {"yes", IDYES, false, false, 45, 60, "all", {question}},
        {"ok stands for yes", IDOK, false, false, 45, 60, "all", {question}},
        {"yes after changes", IDYES, true, false, 45, 60, "all", {question, clears}},
        {"no", IDNO, false, false, 30, 40, "window", {question}},
        {"unanswered", 0, false, false, 30, 40, "window", {question}},
        {"cancel", IDCANCEL, false, false, 30, 40, "nothing", {question}},
        {"yes without memory", IDYES, false, true, 30, 40, "nothing", {question, kept}},
    };
    const int16_t count = bw_count;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fill_buffers(9);
        // Sets the mark or clears it, so a case does not inherit the mark of the one before.
        set_buffer_changed(0, kGreyKind, k.changed);
        script::clear_record();
        // With nothing queued the box takes its default button, which is No, hence the same
        // outcome as the "no" case.
        if (k.answer != 0) script::queue_message_answer(k.answer);
        answer(script::dialog("Open").type(601, "big.png").ok());
        answer(script::dialog("Choice1").type(701, "1").ok());
        // Switched on after the answers are queued and off again straight after the command, so
        // that neither the preparation nor the checks run with failing allocations.
        if (k.no_memory) platform_fail_allocation(1, true);
        command(225);
        platform_fail_allocation(0);
        EXPECT_EQ(message_texts(), k.messages);
        EXPECT_EQ(image_rows, k.rows);
        EXPECT_EQ(image_cols, k.cols);
        EXPECT_EQ(bw_count, count);
        const std::string read = k.read;
        // Stands for a cancelled question and a failed resize alike: old size and old content, in
        // all buffers.
        if (read == "nothing") {
            EXPECT_TRUE(buffers_all(9));
            continue;
        }
        // Planes 3..5 hold the picture's top-left corner (all of it after
        // a resize); the other buffers are 9, or new and empty.
        for (int b = 0; b < bw_count; ++b)
            for (int r = 0; r < image_rows; ++r)
                for (int c = 0; c < image_cols; ++c) {
                    // Buffer 4, for example, is plane 1 of colour buffer 1 and must hold pic.p[1].
                    // For another buffer, 0 is expected after a resize and 9 when the size was
                    // kept.
                    const int want = b / 3 == 1 ? pic.p[b % 3].at(r, c) : read == "all" ? 0 : 9;
                    // ASSERT stops at the first wrong pixel; EXPECT could report up to 6 x 45 x 60
                    // = 16200 of them.
                    ASSERT_EQ(bw_table[b][r][c], want) << b << " " << r << " " << c;
                }
        EXPECT_TRUE(buffer_shown(1, kColourKind));
        // Back to the old size for the next case.
        if (image_rows != 30) {
            // Needed for the cases that follow: in buffers of 45 x 60 the picture would fit and no
            // question would be asked.
            ASSERT_TRUE(buffers_resize_grey(main_window, 30, 40));
        }
    }
}

TEST_F(ImageCommands, LargerTgaFilesAskToo) {
    // A TGA side may reach 65535, beyond what a buffer can have: told, not asked.
    std::string wide(18, '\0');
    wide[2] = 2;                                                // uncompressed true colour
    // The width is stored low byte first: 40000 is 64 + 156 * 256.
    wide[12] = char(40000 & 255), wide[13] = char(40000 >> 8);  // 40000 columns
    wide[14] = 1;                                               // 1 row
    // Bits per pixel. At one byte each, the 40000 bytes appended below are the complete row, so
    // the width is the only thing left to refuse.
    wide[16] = 8;
    write_bytes(dir_ / "wide.tga", wide + std::string(40000, '\x7F'));
    open_with(201, "wide.tga", "0");
    EXPECT_EQ(message_texts(), std::vector<std::string>{
                                   "wide.tga cannot be read.\nIts image is 40000 \u00D7 1 pixels; images of "
                                   "up to 32767 \u00D7 32767 pixels are read."});
    EXPECT_TRUE(buffers_all(9));
    EXPECT_EQ(image_cols, 40);
    // Lets the count at the end of the test cover the two opens below only.
    script::clear_record();

    // One column wider and three rows higher than the buffers, so the question comes up although
    // little is cut off.
    Picture pic(33, 41, 6);
    ASSERT_EQ(tga_write(pic.p[0].rows_ptr(), pic.p[1].rows_ptr(), pic.p[2].rows_ptr(),
                        (dir_ / "big.tga").c_str(), 0, 0, 33, 41, 24),
              0);
    // "&BW" of a colour file holds its blue; No reads the top-left part.
    script::queue_message_answer(IDNO);
    open_with(201, "big.tga", "0");
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 40; ++c) ASSERT_EQ(bw_table[0][r][c], pic.p[2].at(r, c));
    // Yes: the whole file in colour buffer 1 at the file's size.
    script::queue_message_answer(IDYES);
    // The buffers still have 30 rows and 40 columns, because the first question was answered No,
    // so the same file asks again.
    open_with(202, "big.tga", "1");
    ASSERT_EQ(image_rows, 33);
    ASSERT_EQ(image_cols, 41);
    for (int k = 0; k < 3; ++k)
        for (int r = 0; r < 33; ++r)
            for (int c = 0; c < 41; ++c) ASSERT_EQ(bw_table[3 + k][r][c], pic.p[k].at(r, c));
    // One question for each of the two opens, and no other message.
    EXPECT_EQ(message_texts().size(), 2u);
}

// ---- Saving

TEST_F(ImageCommands, SavesWriteTheWholeBufferInTheFormatItsNameNames) {
    // A smooth ramp instead of random bytes, so that JPEG changes it little. The largest value is
    // 29 * 3 + 39 * 2 + 50 = 215, so nothing wraps in a byte, and the b * 10 tells the buffers
    // apart.
    for (int b = 0; b < bw_count; ++b)
        for (int r = 0; r < 30; ++r)
            for (int c = 0; c < 40; ++c) bw_table[b][r][c] = uint8_t(r * 3 + c * 2 + b * 10);
    roi = {2, 3, 10, 12};  // the whole buffer is saved whatever the region
    struct Case {
        UINT command;
        const char* number;
        const char* name;
        const char* quality;
        std::string message;  // empty: saved
    };
    const std::string grey_names = "\nA grey-level image is saved as .png, .jpg, .jpeg, .pgm or .pnm.";
    const std::string colour_names = "\nA colour image is saved as .png, .jpg, .jpeg, .ppm or .pnm.";
    // The buffer number is checked first, then the name, then the quality, and the quality for
    // JPEG names only. That is why q0.png is saved with quality 0 while q.jpg is refused. The
    // extension counts in any case of letters, as g.PNM shows, and .pnm suits both kinds.
    const Case cases[] = {
        {226, "3", "g.png", "90", ""},
        {226, "3", "g.pgm", "90", ""},
        {226, "3", "g.PNM", "90", ""},
        {226, "3", "g.jpg", "75", ""},
        {226, "3", "q0.png", "0", ""},  // the quality matters to JPEG files only
        {232, "1", "c.png", "90", ""},
        {232, "1", "c.ppm", "90", ""},
        {232, "1", "c.pnm", "90", ""},
        {232, "1", "c.jpeg", "100", ""},
        {226, "3", "g.ppm", "90", "g.ppm cannot be saved." + grey_names},
        {226, "3", "g.bmp", "90", "g.bmp cannot be saved." + grey_names},
        {232, "1", "c.pgm", "90", "c.pgm cannot be saved." + colour_names},
        {232, "1", "noextension", "90", "noextension cannot be saved." + colour_names},
        {226, "3", "q.jpg", "0", "JPEG quality: 0\nIt takes a whole number from 1 to 100."},
        {232, "1", "q.jpg", "101", "JPEG quality: 101\nIt takes a whole number from 1 to 100."},
        {232, "1", "q.jpg", "abc", "JPEG quality: abc\nIt takes a whole number from 1 to 100."},
        {232, "2", "c.png", "90", "Buffer Number: 2\nThere are color buffers 0 to 1."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        script::clear_record();
        // Names are used more than once: the last case would otherwise find the c.png written by
        // an earlier one and its check that no file exists would fail.
        fs::remove(dir_ / k.name);
        answer(script::dialog("SAVEIMAGE").type(701, k.number).type(705, k.quality).type(601, k.name).ok());
        command(k.command);
        if (!k.message.empty()) {
            EXPECT_EQ(message_texts(), std::vector<std::string>{k.message});
            EXPECT_FALSE(fs::exists(dir_ / k.name));
            continue;
        }
        EXPECT_TRUE(message_texts().empty()) << message_texts().front();
        const bool colour = k.command == 232;
        const int n = std::stoi(k.number);
        ImageBytes bytes;
        ASSERT_EQ(image_file_load((dir_ / k.name).c_str(), &bytes), 0);
        const ImageFormat f = image_format_of(bytes.data, bytes.size);
        // The written bytes, not just the name, must be of the format the extension stands for.
        EXPECT_EQ(f, image_format_for_name(k.name));
        DecodedImage img;
        ImageInfo info;
        ASSERT_EQ(image_decode(f, bytes.data, bytes.size, &img, &info), 0);
        image_bytes_release(&bytes);
        EXPECT_EQ(info.width, 40);
        EXPECT_EQ(info.height, 30);
        EXPECT_EQ(info.channels, colour ? 3 : 1);
        Picture back(30, 40, 0);
        ASSERT_EQ(image_copy_window(img, back.p[0].rows_ptr(), colour ? back.p[1].rows_ptr() : nullptr,
                                    colour ? back.p[2].rows_ptr() : nullptr, 30, 40),
                  0);
        image_release(&img);
        // Sum of the absolute differences over all samples; for colour buffer 1 the planes are
        // compared with grey-level buffers 3 to 5.
        double error = 0;
        for (int k2 = 0; k2 < (colour ? 3 : 1); ++k2)
            for (int r = 0; r < 30; ++r)
                for (int c = 0; c < 40; ++c)
                    error += std::abs(back.p[k2].at(r, c) - bw_table[colour ? 3 * n + k2 : n][r][c]);
        // JPEG may be off by less than 3 grey levels on average, a sum below 10800 for the 3600
        // samples of a colour image. The other formats must give back each sample unchanged.
        if (f == ImageFormat::Jpeg)
            EXPECT_LT(error / (30 * 40 * (colour ? 3 : 1)), 3.0);
        else
            EXPECT_EQ(error, 0);
    }
}

// ---- Macros and batch runs

TEST_F(ImageCommands, RecordedImageCommandsReplayInABatchRun) {
    Picture pic(45, 60, 7);
    pic.write(dir_ / "in.png", ImageFormat::Png, true);
    const std::string path = (dir_ / "session.mac").string();
    ASSERT_EQ(macro_record_start(path.c_str()), 0);
    answer(script::dialog("Open").type(601, "in.png").ok());
    answer(script::dialog("Choice1").type(701, "1").ok());
    // One answer is enough for both opens: after the Yes the buffers are 45 x 60, so the second
    // read of the same file fits and asks nothing.
    script::queue_message_answer(IDYES);
    ASSERT_TRUE(script::choose_menu(main_window, 225));
    answer(script::dialog("Open").type(601, "in.png").ok());
    // Grey-level buffer 0 lies outside colour buffer 1 (grey-level buffers 3 to 5), so the second
    // read leaves the colour image intact for the save that follows.
    answer(script::dialog("Choice1").type(701, "0").ok());
    ASSERT_TRUE(script::choose_menu(main_window, 231));
    answer(script::dialog("SAVEIMAGE").type(701, "1").type(705, "90").type(601, "out.ppm").ok());
    ASSERT_TRUE(script::choose_menu(main_window, 232));
    answer(script::dialog("SAVEIMAGE").type(701, "0").type(705, "80").type(601, "out.jpg").ok());
    ASSERT_TRUE(script::choose_menu(main_window, 226));
    macro_record_stop();
    const std::string recorded = read_bytes(path);
    // Looks for the lines anywhere in the recording; their order is not checked here, but the
    // replay below depends on it.
    for (const char* line : {"menu 225 \"&Image...\"", "dialog Open 601=in.png ok", "dialog Choice1 701=1 ok",
                             "message yes", "menu 231 \"Image as &Grey...\"", "menu 232 \"Color I&mage...\"",
                             "dialog SAVEIMAGE 701=1 705=90 601=out.ppm ok", "menu 226 \"&Image...\""})
        EXPECT_NE(recorded.find(line), std::string::npos) << line << " in\n" << recorded;
    const std::string ppm = read_bytes(dir_ / "out.ppm"), jpg = read_bytes(dir_ / "out.jpg");
    ASSERT_FALSE(ppm.empty() || jpg.empty());
    // The results stay in memory and the files go, so files found after the batch run can only be
    // the ones it wrote.
    fs::remove(dir_ / "out.ppm");
    fs::remove(dir_ / "out.jpg");

    // The same in a batch run of the program, from buffers of the old size.
    const std::string out = (dir_ / "batch.out").string();
    ASSERT_EQ(run_program({VELTRA_BINARY, "--batch", path}, out), 0) << read_bytes(out);
    EXPECT_EQ(read_bytes(dir_ / "out.ppm"), ppm);
    EXPECT_EQ(read_bytes(dir_ / "out.jpg"), jpg);
    EXPECT_NE(read_bytes(out).find("Resize all buffers to 60 \u00D7 45?\" yes"), std::string::npos)
        << read_bytes(out);

    // Without the "message yes" line the box is answered No: the batch run
    // keeps the buffers' size and saves the top-left corner.
    std::string unanswered = recorded;
    // "message yes" and its line end are 12 characters, so the whole line goes and no empty one is
    // left behind.
    unanswered.erase(unanswered.find("message yes\n"), 12);
    write_bytes(dir_ / "no.mac", unanswered);
    fs::remove(dir_ / "out.ppm");
    ASSERT_EQ(run_program({VELTRA_BINARY, "--batch", (dir_ / "no.mac").string()}, out), 0) << read_bytes(out);
    EXPECT_NE(read_bytes(out).find("Resize all buffers to 60 \u00D7 45?\" no"), std::string::npos)
        << read_bytes(out);
    // The PPM header for 40 columns by 30 rows takes 3 + 6 + 4 = 13 bytes; it shows that the
    // buffers kept their old size.
    EXPECT_EQ(read_bytes(dir_ / "out.ppm").substr(0, 13), "P6\n40 30\n255\n");
}

// ---- Dropped files and the command line

TEST_F(ImageCommands, DroppedFilesOpenInBuffersNoWindowShows) {
    Picture pic(10, 12, 8);
    pic.write(dir_ / "a.png", ImageFormat::Png, false);
    pic.write(dir_ / "b.pgm", ImageFormat::Pnm, false);
    pic.write(dir_ / "c.jpg", ImageFormat::Jpeg, true);
    // The same plane is passed three times, so the grey file holds plane 0 whichever of them the
    // writer takes.
    ASSERT_EQ(tga_write(pic.p[0].rows_ptr(), pic.p[0].rows_ptr(), pic.p[0].rows_ptr(),
                        (dir_ / "d.tga").c_str(), 0, 0, 10, 12, 8),
              0);
    // Sixteen equal bytes that match no image format, under an extension that names none, so the
    // file is opened as a raw image.
    write_bytes(dir_ / "e.raw", std::string(16, '\x11'));
    const std::string a = (dir_ / "a.png").string(), b = (dir_ / "b.pgm").string(),
                      c = (dir_ / "c.jpg").string(), d = (dir_ / "d.tga").string();
    // One drop of three files, then another of one: grey-level buffers 0 and
    // 1, colour buffer 1 (colour buffer 0 has planes 0 and 1 shown), then
    // grey-level buffer 2, which no window shows.
    ASSERT_TRUE(script::drop_files(main_window, {a, b, c}));
    ASSERT_TRUE(script::drop_files(main_window, {d}));
    EXPECT_TRUE(script::errors().empty()) << script::errors().front();
    EXPECT_TRUE(message_texts().empty()) << message_texts().front();
    EXPECT_TRUE(holds(0, pic, 0));
    EXPECT_TRUE(holds(1, pic, 0));
    EXPECT_TRUE(holds(2, pic, 0));
    // JPEG values are not exact, so it is only checked that the corner pixel of each plane no
    // longer has the fill value.
    for (int p = 3; p < 6; ++p) EXPECT_NE(bw_table[p][0][0], 9) << p;
    for (int n : {0, 1, 2}) EXPECT_TRUE(buffer_shown(int16_t(n), kGreyKind)) << n;
    EXPECT_TRUE(buffer_shown(1, kColourKind));
    std::vector<std::string> opened;
    for (const auto& shown : script::dialogs()) opened.push_back(shown.template_name);
    // Four files with two dialogs each. The drop answers these itself, and the test has queued no
    // answers.
    EXPECT_EQ(opened, (std::vector<std::string>{"Open", "Choice1", "Open", "Choice1", "Open", "Choice1",
                                                "Open", "Choice1"}));
    // A raw file asks for its size as "&Bin" does (no answer is queued here).
    script::clear_record();
    ASSERT_TRUE(script::drop_files(main_window, {(dir_ / "e.raw").string()}));
    // ASSERT, because the two lines after it index into the list.
    ASSERT_EQ(script::dialogs().size(), 2u);
    EXPECT_EQ(script::dialogs()[0].template_name, "Open");
    EXPECT_EQ(script::dialogs()[1].template_name, "FromBin");
}

TEST_F(ImageCommands, ADroppedFileShowsItsWindowWithoutAutodisplay) {
    veltra_stop();
    platform_shutdown();
    platform_init(PlatformMode::Scripted, 0, nullptr);
    write_file("veltra.par", {"heading", "buffers=9", "size=30,40", "heading", "window=15,15", "heading",
                              "vector=512", "autodisplay=0"});
    start();
    Picture pic(4, 4, 9);
    pic.write(dir_ / "a.png", ImageFormat::Png, true);
    // The ordinary open is the counterpart: with autodisplay=0 it reads the image but opens no
    // window. Colour buffer 0 therefore still counts as unshown, and the drop below picks it
    // again.
    open_with(225, "a.png", "0");
    EXPECT_FALSE(buffer_shown(0, kColourKind));
    ASSERT_TRUE(script::drop_files(main_window, {(dir_ / "a.png").string()}));
    EXPECT_TRUE(buffer_shown(0, kColourKind));
}

TEST_F(ImageCommands, ADropWhileRecordingIsRecordedAsItsCommand) {
    Picture pic(4, 4, 10);
    pic.write(dir_ / "a.ppm", ImageFormat::Pnm, true);
    const std::string path = (dir_ / "drop.mac").string();
    ASSERT_EQ(macro_record_start(path.c_str()), 0);
    ASSERT_TRUE(script::drop_files(main_window, {(dir_ / "a.ppm").string()}));
    macro_record_stop();
    const std::string recorded = read_bytes(path);
    // The whole recording is compared, so the drop may leave no line of its own. The file appears
    // with its full path, as it was dropped, and the image fits the buffers, so there is no
    // message line.
    EXPECT_EQ(recorded, "menu 225 \"&Image...\"\ndialog Open 601=" + (dir_ / "a.ppm").string() +
                            " ok\ndialog Choice1 701=0 ok\n");
}

TEST_F(ImageCommands, TheCommandLineOpensImagesAndReplaysEverythingElse) {
    Picture pic(4, 4, 11);
    pic.write(dir_ / "a.png", ImageFormat::Png, true);
    pic.write(dir_ / "b.jpg", ImageFormat::Jpeg, false);
    pic.write(dir_ / "c.pgm", ImageFormat::Pnm, false);
    ASSERT_EQ(tga_write(pic.p[0].rows_ptr(), pic.p[0].rows_ptr(), pic.p[0].rows_ptr(),
                        (dir_ / "d.tga").c_str(), 0, 0, 4, 4, 8),
              0);
    // The TIFF sample comes from the program's own save command, written from grey-level buffer 0.
    answer(script::dialog("SAVETIFF").type(701, "0").type(812, "30").type(601, "e.tif").ok());
    command(224);
    write_bytes(dir_ / "m.vmc", "menu 216\n");
    // Has "P2" in its name and a text starting with P, yet is no PGM file: the content decides,
    // and the letter P alone is not enough.
    write_bytes(dir_ / "P2.vmc", "Pause\n");
    // TGA files have no signature at the start, so a run of zero bytes checks that the header test
    // does not accept just anything.
    write_bytes(dir_ / "raw.bin", std::string(64, '\0'));
    for (const char* f : {"a.png", "b.jpg", "c.pgm", "d.tga", "e.tif"})
        EXPECT_TRUE(file_is_image((dir_ / f).c_str())) << f;
    // missing.png has an image's extension but cannot be opened, which gives false as well.
    for (const char* f : {"m.vmc", "P2.vmc", "raw.bin", "missing.png"})
        EXPECT_FALSE(file_is_image((dir_ / f).c_str())) << f;
}

}  // namespace
