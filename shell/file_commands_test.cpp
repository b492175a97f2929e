/*
 * Drives the File menu's commands from end to end: a test queues the answers to the dialogs, sends
 * a command number, then looks at the buffers, the files in the test's own folder and the recorded
 * messages. Answers must be queued before the command that uses them, in the order its dialogs
 * open. The first fixture covers single opens, saves and dumps; the second reads back files built
 * byte by byte or written by the program; the third extends it with a record of what the print
 * spooler is handed. TMPDIR points into the test folder until tear-down restores it.
 */
#include "shell/file_commands.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "dialogs/file_dialogs.h"
#include "io/tga.h"
#include "io/tiff.h"
#include "shell/program_fixture.h"

namespace {

class FileCommands : public ProgramTest {
  protected:
    // The print commands write veltra.tmp into the temporary directory: the
    // test's own folder, not the system's.
    void SetUp() override {
        ProgramTest::SetUp();
        const char* tmp = std::getenv("TMPDIR");
        had_tmpdir_ = tmp != nullptr;
        // The text is copied before setenv runs, since that call may invalidate the pointer from
        // getenv. The flag keeps an unset variable apart from one set to an empty string.
        if (had_tmpdir_) old_tmpdir_ = tmp;
        setenv("TMPDIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        if (had_tmpdir_)
            setenv("TMPDIR", old_tmpdir_.c_str(), 1);
        else
            unsetenv("TMPDIR");
        ProgramTest::TearDown();
    }
    bool had_tmpdir_ = false;
    std::string old_tmpdir_;
    void write_bytes(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream out(dir_ / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::string read_all(const std::string& name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Only queues the answer; nothing is opened until a command shows the dialog. Call it before
    // the command and before queuing the answers to that command's later dialogs.
    void choose_file(const std::string& name) { answer(script::dialog("Open").type(601, name).ok()); }
    // An uncompressed 8-bit TGA header (type 2) of height x width, then its pixels.
    void write_tga(const std::string& name, int height, int width, uint8_t value) {
        std::vector<uint8_t> b(18, 0);
        b[2] = 2;
        // Width and height are 16-bit numbers with the low byte first: a height of 300 is stored
        // as 44, then 1.
        b[12] = static_cast<uint8_t>(width & 0xFF);
        b[13] = static_cast<uint8_t>(width >> 8);
        b[14] = static_cast<uint8_t>(height & 0xFF);
        b[15] = static_cast<uint8_t>(height >> 8);
        b[16] = 8;
        b.insert(b.end(), static_cast<size_t>(height * width), value);
        write_bytes(name, b);
    }
};

TEST_F(FileCommands, OpenBinReadsTheTypedBlockAndTheBuffersDialogShowsItsSize) {
    start();
    write_bytes("img.raw", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    // Column 3 is the first one past the block typed below; it is marked before the read so that a
    // row running too far would change it.
    bw_table[2][0][3] = 99;
    choose_file("img.raw");
    // Field 701 is the buffer, 745 the columns and 747 the rows. With 3 columns and 4 rows, the
    // fourth byte starts row 1 and the twelfth lands at row 3, column 2.
    answer(script::dialog("FromBin").type(701, "2").type(745, "3").type(747, "4").ok());
    command(200);
    EXPECT_TRUE(script::errors().empty());
    EXPECT_EQ(bw_table[2][0][0], 1);
    EXPECT_EQ(bw_table[2][0][2], 3);
    EXPECT_EQ(bw_table[2][1][0], 4);
    EXPECT_EQ(bw_table[2][3][2], 12);
    EXPECT_EQ(bw_table[2][0][3], 99);  // outside the block
    EXPECT_STREQ(bw_cols_text, "3");
    EXPECT_STREQ(bw_rows_text, "4");
}

TEST_F(FileCommands, OpenBinRefusesABlockWiderThanTheBuffers) {
    start();
    // More than the 257 bytes the typed row needs, so the refusal can only come from the width and
    // not from a short file.
    write_bytes("img.raw", std::vector<uint8_t>(300, 5));
    choose_file("img.raw");
    answer(script::dialog("FromBin").type(701, "0").type(745, "257").type(747, "1").ok());
    command(200);
    EXPECT_EQ(bw_table[0][0][0], 0);
    EXPECT_EQ(message_texts(),
              std::vector<std::string>{"Image Dimensions (X): 257\nIt takes a whole number from 1 to 256."});
}

TEST_F(FileCommands, OpenFloatStaysWithinTheFloatBufferSize) {
    start();
    // Makes one float buffer of 4 columns and 2 rows; the refusal and the accepted read below both
    // depend on that width.
    answer(script::dialog("BUFFERS").type(104, "1").type(105, "4").type(106, "2").ok());
    command(211);
    ASSERT_EQ(float_count, 1);
    const float values[4] = {1.5f, 2.5f, 3.5f, 4.5f};
    std::vector<uint8_t> bytes(sizeof values);
    // A matrix file is nothing but 4-byte floats in the machine's own byte order, so the bytes of
    // the array are the whole file.
    std::memcpy(bytes.data(), values, sizeof values);
    write_bytes("m.flt", bytes);
    choose_file("m.flt");
    answer(script::dialog("FromBin").type(701, "0").type(745, "5").type(747, "1").ok());
    command(217);  // five columns do not fit a four-column float buffer
    EXPECT_EQ(float_table[0][0][0], 0.0f);
    choose_file("m.flt");
    answer(script::dialog("FromBin").type(701, "0").type(745, "4").type(747, "1").ok());
    command(217);
    EXPECT_EQ(float_table[0][0][0], 1.5f);
    EXPECT_EQ(float_table[0][0][3], 4.5f);
}

TEST_F(FileCommands, TgaLargerThanTheBuffersAsksAndUnansweredReadsTheTopLeft) {
    start();
    // Only the height, 300, is beyond the buffers' 256; the width of 10 fits. One side too large
    // is enough to raise the question.
    write_tga("big.tga", 300, 10, 77);
    choose_file("big.tga");
    answer(script::dialog("Choice1").type(701, "1").ok());
    command(201);
    ASSERT_EQ(script::messages().size(), 1u);
    EXPECT_EQ(
        script::messages()[0].text,
        "The image is 10 \u00D7 300; the buffers are 256 \u00D7 256. Resize all buffers to 10 \u00D7 300?");
    EXPECT_EQ(script::messages()[0].title, "VELTRA for Windows");
    // No answer was queued, and the scripted box then gives No. The buffers keep their size and
    // take the rows that fit, so row 255 is the last one filled and column 10 the first one left
    // alone.
    EXPECT_EQ(script::messages()[0].answer, IDNO);
    EXPECT_EQ(bw_table[1][0][0], 77);
    EXPECT_EQ(bw_table[1][255][9], 77);
    EXPECT_EQ(bw_table[1][0][10], 0);
    EXPECT_EQ(image_rows, 256);

    write_tga("small.tga", 2, 3, 77);
    choose_file("small.tga");
    answer(script::dialog("Choice1").type(701, "1").ok());
    command(202);  // colour buffer 1: grey-level buffers 3, 4, 5
    // Still the one message of the first file: an image that fits the buffers raises no question.
    EXPECT_EQ(script::messages().size(), 1u);
    EXPECT_EQ(bw_table[3][0][0], 77);
    EXPECT_EQ(bw_table[3][1][2], 77);
}

TEST_F(FileCommands, DumpWritesTheRegionAndReportsItsSize) {
    start();
    // The region is top, left, bottom, right, with the last two excluded: 2 rows of 3 columns. The
    // message gives the columns first, hence 3X2.
    roi = {0, 0, 2, 3};
    bw_table[0][1][2] = 42;
    answer(script::dialog("Dumpbuff").type(701, "0").type(601, "dump.txt").ok());
    command(341);
    EXPECT_EQ(message_texts(), std::vector<std::string>{" Output image dimensions : 3X2"});
    // Each row begins with a carriage return and line feed, and each value takes four characters,
    // so 42 has two spaces before it. Nothing follows the last value.
    EXPECT_EQ(read_all("dump.txt"), "\r\n   0   0   0\r\n   0   0  42");
}

TEST_F(FileCommands, DumpVectorTwoDoesNothing) {
    start();
    answer(script::dialog("DumpSignal").type(701, "2").type(601, "v.txt").ok());
    command(342);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "v.txt"));
    // The same dialog with number 1 does write the file, which shows that the number 2 alone kept
    // the first command from doing so.
    answer(script::dialog("DumpSignal").type(701, "1").type(601, "v.txt").ok());
    command(342);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "v.txt"));
}

TEST_F(FileCommands, SaveBinWritesTheTypedBlock) {
    start();
    bw_table[0][0][1] = 9;
    answer(script::dialog("TOBIN").type(701, "0").type(745, "2").type(747, "3").type(601, "out.raw").ok());
    command(203);
    const std::string bytes = read_all("out.raw");
    // Two columns by three rows at one byte a pixel, with no header; row 0, column 1 is therefore
    // byte 1.
    ASSERT_EQ(bytes.size(), 6u);
    EXPECT_EQ(bytes[1], 9);
}

TEST_F(FileCommands, PrintToFileNeedsABinaryImage) {
    start();
    roi = {0, 0, 8, 8};
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) bw_table[0][r][c] = 1;
    answer(script::dialog("PRINTSTAR").type(701, "0").type(601, "star.prn").ok());
    command(221);
    const std::string star = read_all("star.prn");
    ASSERT_GE(star.size(), 2u);
    EXPECT_EQ(star.substr(0, 2), "\x1b@");
    answer(script::dialog("PRINTHP").type(701, "0").type(601, "hp.pcl").ok());
    command(222);
    EXPECT_NE(read_all("hp.pcl").find("\x1b*t300R"), std::string::npos);

    bw_table[1][0][0] = 200;  // not binary: nothing is written
    answer(script::dialog("PRINTSTAR").type(701, "1").type(601, "grey.prn").ok());
    command(221);
    // The pixels are checked before the file is created, so a refused image does not leave even an
    // empty one.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "grey.prn"));
}

// ---- Round trips through the files, TIFF, and printing

namespace fs = std::filesystem;

// A small grey-level image of its own, outside the buffer store.
struct Picture {
    std::vector<std::vector<uint8_t>> data;
    // Pointers into data, filled once by the constructor. The rows must not be resized afterwards,
    // nor the Picture copied: the copy's pointers would still lead to the rows of the first one.
    std::vector<uint8_t*> rows;
    Picture(int r, int c, uint8_t fill = 0)
        : data(static_cast<size_t>(r), std::vector<uint8_t>(static_cast<size_t>(c), fill)) {
        for (auto& row : data) rows.push_back(row.data());
    }
    // The table of row pointers that tga_write and tga_read take for each plane.
    uint8_t** m() { return rows.data(); }
};

// Appends the low byte first by arithmetic, so the files come out the same whatever the byte order
// of the machine.
void put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
// The low half goes first, to match put16: 0x00010002 becomes the bytes 02 00 01 00.
void put32(std::string& s, uint32_t v) {
    put16(s, static_cast<uint16_t>(v & 0xFFFF));
    put16(s, static_cast<uint16_t>(v >> 16));
}

// Sets the type, the size and the bits per pixel and leaves the other fields of the 18 bytes at
// zero; the caller appends the pixels.
std::string tga_header(int type, int width, int height, int bits) {
    std::string h(18, '\0');
    h[2] = static_cast<char>(type);
    h[12] = static_cast<char>(width & 0xFF);
    h[13] = static_cast<char>(width >> 8);
    h[14] = static_cast<char>(height & 0xFF);
    h[15] = static_cast<char>(height >> 8);
    h[16] = static_cast<char>(bits);
    return h;
}

// A minimal little-endian 8-bit TIFF with one strip; pixel (r, c) = (r + 3c) mod 256.
std::string tiff_file(uint32_t rows, uint32_t cols, uint16_t bits = 8, uint16_t compression = 1,
                      uint16_t samples = 1) {
    // The pixels start after 8 bytes of header, 2 for the number of entries, 9 entries of 12 bytes
    // and 4 for the next directory's offset, which makes 122. Adding an entry means changing the 9
    // here and in the count written below.
    const uint32_t data_offset = 8 + 2 + 9 * 12 + 4;
    std::string s = "II";
    put16(s, 42);
    put32(s, 8);
    put16(s, 9);
    // Writes one 12-byte entry holding a single value. A 16-bit value (type 3) belongs in the
    // first two bytes of the four-byte field, and the low-byte-first order of put32 puts it there.
    auto entry = [&s](uint16_t tag, uint16_t type, uint32_t value) {
        put16(s, tag);
        put16(s, type);
        put32(s, 1);
        put32(s, value);
    };
    entry(256, 4, cols);
    entry(257, 4, rows);
    entry(258, 3, bits);
    entry(259, 3, compression);
    entry(262, 3, 1);
    entry(273, 4, data_offset);
    entry(277, 3, samples);
    entry(278, 4, rows);
    // Counts one byte a pixel whatever bits and samples say: a 4 by 4 file tagged as 16 bits still
    // declares and holds 16 bytes.
    entry(279, 4, rows * cols);
    // An offset of 0 ends the chain of directories. The pixels must follow at once, since
    // data_offset counts no gap.
    put32(s, 0);
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < cols; ++c) s += static_cast<char>((r + 3 * c) & 0xFF);
    return s;
}

class FileRoundTrips : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // Done here and again at tear-down, so that file dialog texts left by one test do not
        // reach the next.
        file_dialog_texts_reset();
        const char* tmp = std::getenv("TMPDIR");
        had_tmpdir_ = tmp != nullptr;
        if (had_tmpdir_) old_tmpdir_ = tmp;
        setenv("TMPDIR", dir_.c_str(), 1);
        // Started last, once TMPDIR is set, so the tests of this fixture begin with the program
        // running and do not call start themselves.
        start();
    }
    void TearDown() override {
        if (had_tmpdir_)
            setenv("TMPDIR", old_tmpdir_.c_str(), 1);
        else
            unsetenv("TMPDIR");
        // Takes back the failing status that a printing test may have set for the spooler.
        script::set_run_status(0);
        file_dialog_texts_reset();
        // Makes an error of the script, not just a failed check, fail the test. The text after <<
        // is evaluated only when the check fails, so front() is not called on an empty list.
        EXPECT_TRUE(script::errors().empty()) << script::errors().front();
        ProgramTest::TearDown();
    }
    void open(const std::string& name) { answer(script::dialog("Open").type(601, name).ok()); }
    void choice1(const std::string& number) { answer(script::dialog("Choice1").type(701, number).ok()); }
    void from_bin(const std::string& n, const std::string& cols, const std::string& rows) {
        answer(script::dialog("FromBin").type(701, n).type(745, cols).type(747, rows).ok());
    }
    void to_bin(const std::string& n, const std::string& cols, const std::string& rows,
                const std::string& name) {
        answer(script::dialog("TOBIN").type(701, n).type(745, cols).type(747, rows).type(601, name).ok());
    }
    void float_buffers() {
        answer(script::dialog("BUFFERS").type(104, "1").type(105, "8").type(106, "8").ok());
        command(211);
        // A failed ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_EQ(float_count, 1);
    }
    // Needs at least one recorded message, as back() of an empty list is undefined; the tests
    // check the count first where that is in doubt.
    static const script::ShownMessage& last_message() { return script::messages().back(); }

    bool had_tmpdir_ = false;
    std::string old_tmpdir_;
};

// ---- Raw images and float matrices

TEST_F(FileRoundTrips, FloatMatrixRoundTrip) {
    float_buffers();
    // These values are exact in binary and pass through as bytes, so they are compared for
    // equality. The six fill 2 rows of 3: value 4 is at row 1, column 1.
    const float values[6] = {1.5f, -2.0f, 3.25f, 1e6f, 0.0f, -0.125f};
    write_bytes(dir_ / "m.flt", std::string(reinterpret_cast<const char*>(values), sizeof values));
    open("m.flt");
    from_bin("0", "3", "2");
    command(217);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(float_table[0][i / 3][i % 3], values[i]) << i;

    // Wider than the float buffer (8 columns): nothing happens.
    float_table[0][0][0] = 7.0f;
    open("m.flt");
    from_bin("0", "9", "1");
    command(217);
    EXPECT_EQ(float_table[0][0][0], 7.0f);
    // Puts back the value the marker replaced, so that the saved file can be compared with all six
    // originals.
    float_table[0][0][0] = 1.5f;

    to_bin("0", "3", "2", "out.flt");
    command(218);
    EXPECT_EQ(read_bytes(dir_ / "out.flt"),
              std::string(reinterpret_cast<const char*>(values), sizeof values));
}

// ---- TGA

TEST_F(FileRoundTrips, OpenThroughAPatternTakesItsDirectoryAndExtension) {
    fs::create_directory(dir_ / "images");
    write_bytes(dir_ / "images" / "pic.raw", std::string(4, '\x2a'));
    // One dialog with two OKs: the pattern moves it into images and sets the extension, and the
    // bare name pic then becomes images/pic.raw.
    answer(script::dialog("Open").type(601, "images/*.raw").ok().type(601, "pic").ok());
    from_bin("1", "2", "2");
    command(200);
    // The dialog's folder is images; the program's directory stays where it was.
    EXPECT_EQ(fs::path(open_name), fs::canonical(dir_) / "images" / "pic.raw");
    EXPECT_EQ(bw_table[1][1][1], 0x2a);
    EXPECT_TRUE(fs::equivalent(fs::current_path(), dir_));
}

TEST_F(FileRoundTrips, TgaGreyOpen) {
    Picture p(2, 3);
    // The pixels are 1, 2, 3 and 11, 12, 13: all different, and none is 0, the content of a buffer
    // that was never filled.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) p.m()[r][c] = static_cast<uint8_t>(10 * r + c + 1);
    // The writer takes three planes even at 8 bits, so a grey image passes the same one three
    // times.
    ASSERT_EQ(tga_write(p.m(), p.m(), p.m(), (dir_ / "g.tga").c_str(), 0, 0, 2, 3, 8), 0);
    open("g.tga");
    choice1("1");
    command(201);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(bw_table[1][r][c], 10 * r + c + 1);
    EXPECT_TRUE(script::messages().empty());
}

TEST_F(FileRoundTrips, TgaOfAnotherKindIsToldAndReadsNothing) {
    // Type 3 instead of the type 2 of the readable files above. The four bytes are the right
    // number for 2 by 2 pixels, so only the type can be the cause of the message.
    write_bytes(dir_ / "grey3.tga", tga_header(3, 2, 2, 8) + "abcd");
    open("grey3.tga");
    choice1("0");
    command(201);
    EXPECT_EQ(bw_table[0][0][0], 0);
    ASSERT_EQ(script::messages().size(), 1u);
    EXPECT_NE(last_message().text.find("cannot be read"), std::string::npos);
}

TEST_F(FileRoundTrips, TgaColourOpen) {
    Picture r(2, 2), g(2, 2), b(2, 2);
    for (int i = 0; i < 4; ++i) {
        // Each plane has a range of its own, from 200, 100 and 50, so that exchanged channels
        // would show in the comparison.
        r.m()[i / 2][i % 2] = static_cast<uint8_t>(200 + i);
        g.m()[i / 2][i % 2] = static_cast<uint8_t>(100 + i);
        b.m()[i / 2][i % 2] = static_cast<uint8_t>(50 + i);
    }
    ASSERT_EQ(tga_write(r.m(), g.m(), b.m(), (dir_ / "c.tga").c_str(), 0, 0, 2, 2, 24), 0);
    open("c.tga");
    choice1("1");
    command(202);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(bw_table[3][i / 2][i % 2], 200 + i);
        EXPECT_EQ(bw_table[4][i / 2][i % 2], 100 + i);
        EXPECT_EQ(bw_table[5][i / 2][i % 2], 50 + i);
    }
}

TEST_F(FileRoundTrips, TgaSavesOfTheRegion) {
    struct Case {
        UINT id;
        const char* buffer;
        int bits;
    };
    // The number typed for 204 is a grey-level buffer, that of the others a colour buffer: "4"
    // means buffer 4, while "1" means buffers 3, 4 and 5.
    const Case cases[] = {{204, "4", 8}, {205, "1", 16}, {223, "1", 24}, {206, "1", 32}};
    for (int p = 0; p < 6; ++p)
        for (int r = 0; r < 256; ++r)
            for (int c = 0; c < 256; ++c) bw_table[p][r][c] = static_cast<uint8_t>(r * 7 + c * 3 + p * 40);
    // Rows 1 and 2, columns 2 to 5. It starts away from the corner so that a save from (0, 0)
    // would give other pixels.
    roi = {1, 2, 3, 6};
    for (const Case& c : cases) {
        const std::string name = "s" + std::to_string(c.id) + ".tga";
        answer(script::dialog("TSAVE").type(601, name).type(701, c.buffer).ok());
        command(c.id);
        const std::string bytes = read_bytes(dir_ / name);
        // The header and 8 pixels of 1, 2, 3 or 4 bytes: 26, 34, 42 and 50 bytes for the four
        // depths.
        ASSERT_EQ(bytes.size(), 18u + 8u * (c.bits / 8)) << c.id;
        EXPECT_EQ(bytes[16], c.bits) << c.id;

        Picture r(2, 4), g(2, 4), b(2, 4);
        int32_t h = 0, w = 0;
        ASSERT_EQ(tga_read((dir_ / name).c_str(), r.m(), g.m(), b.m(), 0, 0, 2, 4, &h, &w), 0) << c.id;
        // A 16-bit pixel keeps five bits of each channel, so the three low bits are dropped before
        // comparing: 0x5D is expected back as 0x58.
        const int mask = c.bits == 16 ? 0xF8 : 0xFF;
        const int first = c.bits == 8 ? 4 : 3;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(r.m()[y][x], bw_table[first][1 + y][2 + x] & mask) << c.id;
                if (c.bits > 8) {
                    EXPECT_EQ(b.m()[y][x], bw_table[5][1 + y][2 + x] & mask) << c.id;
                }
            }
    }
    EXPECT_TRUE(script::messages().empty());
}

// ---- TIFF

TEST_F(FileRoundTrips, TiffSaveAndOpen) {
    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c) bw_table[0][r][c] = static_cast<uint8_t>(r ^ c);
    // Field 812 is the rows in a strip. 100 does not divide 256, so the image is cut into strips
    // of 100, 100 and 56 rows, and the reading has to handle a shorter last one.
    answer(script::dialog("SAVETIFF").type(701, "0").type(810, "0").type(812, "100").type(601, "t.tif").ok());
    command(224);
    const std::string bytes = read_bytes(dir_ / "t.tif");
    ASSERT_GT(bytes.size(), 65536u);
    // The saved file has the high byte first, marked MM, unlike the II files built by tiff_file,
    // so the tests read both orders. The length 4 is given because the text contains a zero byte.
    EXPECT_EQ(bytes.substr(0, 4), std::string("MM\0*", 4));

    open("t.tif");
    choice1("2");
    command(207);
    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c) ASSERT_EQ(bw_table[2][r][c], r ^ c) << r << "," << c;
    EXPECT_TRUE(script::messages().empty());
}

TEST_F(FileRoundTrips, TiffRowsPerStripOfZeroIsRefusedBeforeTheFileIsCreated) {
    // The negative number shows that the check is for anything below 1 and not for zero alone.
    for (const char* rows : {"0", "-5"}) {
        answer(script::dialog("SAVETIFF").type(701, "0").type(812, rows).type(601, "z.tif").ok());
        command(224);
        EXPECT_FALSE(fs::exists(dir_ / "z.tif")) << rows;
        EXPECT_EQ(last_message().text, "Rows/strip must be greater than 0.");
        EXPECT_EQ(last_message().title, "VELTRA for Windows");
    }
}

TEST_F(FileRoundTrips, TiffLargerThanTheBuffersAsksAndNoReadsTheTopLeft) {
    write_bytes(dir_ / "big.tif", tiff_file(300, 260));
    open("big.tif");
    choice1("3");
    script::queue_message_answer(IDNO);
    command(207);
    // A row of the file is 260 bytes long and only its first 256 are kept. A reader that stepped
    // by 256 would be wrong from row 1 on.
    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c) ASSERT_EQ(bw_table[3][r][c], (r + 3 * c) & 0xFF) << r << "," << c;
    ASSERT_EQ(script::messages().size(), 1u);
    EXPECT_EQ(
        last_message().text,
        "The image is 260 \u00D7 300; the buffers are 256 \u00D7 256. Resize all buffers to 260 \u00D7 300?");

    write_bytes(dir_ / "small.tif", tiff_file(10, 12));
    open("small.tif");
    choice1("4");
    command(207);
    EXPECT_EQ(bw_table[4][9][11], (9 + 33) & 0xFF);
    // Row 10 is the first below the small image and must still be empty.
    EXPECT_EQ(bw_table[4][10][0], 0);
    EXPECT_EQ(script::messages().size(), 1u);
}

// Files our own reader refuses go to libtiff, which finds these damaged:
// their strips hold 16 plain bytes whatever the tags say.
TEST_F(FileRoundTrips, TiffOfAKindOurReaderRefusesIsReadByLibtiffOrTold) {
    struct Case {
        const char* what;
        uint16_t bits, compression, samples;
    } cases[] = {{"LZW", 8, 5, 1}, {"PackBits", 8, 32773, 1}, {"RGB", 8, 1, 3}, {"16 bits", 16, 1, 1}};
    for (const Case& k : cases) {
        // The record is cleared for each case, since the count of one message below is meant per
        // file.
        script::clear_record();
        write_bytes(dir_ / "kind.tif", tiff_file(4, 4, k.bits, k.compression, k.samples));
        open("kind.tif");
        choice1("1");
        command(207);
        // Column 1 is looked at because the pattern puts 3 there. Column 0 would be 0 even if the
        // strip had been taken as plain grey pixels.
        for (int b = 0; b < 6; ++b) EXPECT_EQ(bw_table[b][0][1], 0) << k.what;
        ASSERT_EQ(script::messages().size(), 1u) << k.what;
        // rfind from position 0 only tests how the text begins; what follows is left open.
        EXPECT_EQ(
            last_message().text.rfind("kind.tif cannot be read.\nIt is not a TIFF file, or it is damaged", 0),
            0u)
            << last_message().text;
    }
}

// ---- LZW and Huffman files

// Both formats give back a block that is not square, and nothing outside it.
TEST_F(FileRoundTrips, LzwAndHuffmanFilesHoldTheBlock) {
    // The largest value is 63 + 31 + 2 = 96, so the 200 that fills the target buffer cannot be
    // mistaken for a pixel that was read.
    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c) bw_table[0][r][c] = static_cast<uint8_t>(r / 4 + c / 8 + (r * c) % 3);
    struct Format {
        UINT save, open;
        const char* name;
    } formats[] = {{229, 227, "p.lzw"}, {230, 228, "p.huf"}};
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        // Columns and rows differ so that a block stored or read with the two exchanged would not
        // match.
        to_bin("0", "37", "23", f.name);
        command(f.save);
        for (int r = 0; r < 256; ++r)
            for (int c = 0; c < 256; ++c) bw_table[1][r][c] = 200;
        open(f.name);
        from_bin("1", "37", "23");
        command(f.open);
        for (int r = 0; r < 256; ++r)
            for (int c = 0; c < 256; ++c)
                ASSERT_EQ(bw_table[1][r][c], r < 23 && c < 37 ? bw_table[0][r][c] : 200) << r << "," << c;
        EXPECT_TRUE(script::messages().empty());
    }
    // The code book's name is the picture's with .cbk added. It has one line for each of the 256
    // grey values, made of the characters 0 and 1 only.
    const std::string book = read_bytes(dir_ / "p.huf.cbk");
    EXPECT_EQ(std::count(book.begin(), book.end(), '\n'), 256);
    EXPECT_EQ(book.find_first_not_of("01\n"), std::string::npos);
}

// A file cut short or not a stream keeps the pixels read before the fault;
// a code book that is missing or not valid leaves the buffer unchanged.
TEST_F(FileRoundTrips, DamagedLzwAndHuffmanFilesAreTold) {
    // The values stay below 90, so the 250 put into the target buffer marks a pixel that no file
    // has written.
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 40; ++c) bw_table[0][r][c] = static_cast<uint8_t>((r * 7 + c * c) % 90);
    to_bin("0", "40", "30", "whole.lzw");
    command(229);
    to_bin("0", "40", "30", "whole.huf");
    command(230);
    const std::string lzw = read_bytes(dir_ / "whole.lzw"), huf = read_bytes(dir_ / "whole.huf");
    const std::string book = read_bytes(dir_ / "whole.huf.cbk");
    write_bytes(dir_ / "cut.lzw", lzw.substr(0, lzw.size() / 2));
    write_bytes(dir_ / "junk.lzw", std::string("\x12\x34\x56\x78", 4));
    write_bytes(dir_ / "cut.huf", huf.substr(0, huf.size() / 2));
    // The whole code book goes with the shortened stream, so the stream alone is at fault.
    // nobook.huf is the opposite case: a whole stream with no book beside it.
    write_bytes(dir_ / "cut.huf.cbk", book);
    write_bytes(dir_ / "nobook.huf", huf);
    write_bytes(dir_ / "bad.huf", huf);
    // Three words instead of 256, and one of them is not made of 0 and 1.
    write_bytes(dir_ / "bad.huf.cbk", "0 1 2\n");
    const std::string kept = "\nThe pixels read up to there are in the buffer.";
    struct Damage {
        UINT open;
        const char* name;
        std::string message;
        // Whether pixels arrive before the fault. The junk stream gets the same closing sentence
        // as a shortened one although none does.
        bool partly_read;
    } damages[] = {
        {227, "cut.lzw", "cut.lzw ends before its stream does." + kept, true},
        {227, "junk.lzw", "junk.lzw is not an LZW stream of 8-bit pixels." + kept, false},
        {228, "cut.huf",
         "cut.huf ends before the block does, or holds a code its code book has no word for." + kept, true},
        {228, "nobook.huf", "nobook.huf.cbk cannot be opened.\nNo such file or directory.", false},
        {228, "bad.huf",
         "bad.huf.cbk is not a code book of 256 words.\nIt must hold 256 words of 0 and 1, none of them the "
         "beginning of another.",
         false},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        script::clear_record();
        for (int r = 0; r < 30; ++r)
            for (int c = 0; c < 40; ++c) bw_table[1][r][c] = 250;
        open(d.name);
        from_bin("1", "40", "30");
        command(d.open);
        EXPECT_EQ(message_texts(), std::vector<std::string>{d.message});
        EXPECT_EQ(last_message().title, "VELTRA for Windows");
        // Counts the pixels that match the original, row by row, up to the first that does not;
        // pixel 85 is row 2, column 5. From there on each pixel must still be 250, so the reader
        // may not skip ahead or fill up the rest.
        int same = 0;
        while (same < 1200 && bw_table[1][same / 40][same % 40] == bw_table[0][same / 40][same % 40]) ++same;
        if (d.partly_read) {
            EXPECT_GT(same, 100);
        } else {
            EXPECT_EQ(same, 0);
        }
        for (int i = same; i < 1200; ++i) ASSERT_EQ(bw_table[1][i / 40][i % 40], 250) << i;
    }
}

// ---- Printing

class PrintCommands : public FileRoundTrips {
  protected:
    void SetUp() override {
        FileRoundTrips::SetUp();
        // A binary picture: 0 prints a dot, 1 leaves the paper white.
        for (int r = 0; r < 256; ++r)
            for (int c = 0; c < 256; ++c) bw_table[0][r][c] = static_cast<uint8_t>((r + c) & 1);
        // 16 rows of 10 columns; the sizes of the streams checked below follow from this region.
        roi = {0, 0, 16, 10};
        // What lp is handed, read while the print file still exists.
        script::set_run_observer([this](const std::vector<std::string>& argv) {
            Spooled job{argv.back(), read_bytes(argv.back()), fs::status(argv.back()).permissions()};
            jobs.push_back(job);
        });
    }
    void TearDown() override {
        // The observer holds a pointer to this fixture, so it is removed before the fixture goes
        // away.
        script::set_run_observer(nullptr);
        FileRoundTrips::TearDown();
    }
    struct Spooled {
        std::string path, bytes;
        fs::perms mode;
    };
    // In the order of the launches, so the first is the job of the first print command in the
    // test.
    std::vector<Spooled> jobs;
    // Files left in the temporary directory besides the test's own.
    std::vector<std::string> print_files() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename().string().rfind("veltra-print-", 0) == 0) out.push_back(e.path());
        return out;
    }
};

// The literal is cut after \x1b because a hex escape takes in every hex digit that follows: joined
// to the E it would be read as one number. Before an asterisk no cut is needed.
const std::string kLaserStart =
    "\x1b"
    "E"
    "\x1b*t300R"
    "\x1b*p0X"
    "\x1b*p0Y"
    "\x1b*r1A";

TEST_F(PrintCommands, ToFile) {
    answer(script::dialog("PRINTSTAR").type(701, "0").type(601, "star.prn").ok());
    command(221);
    const std::string star = read_bytes(dir_ / "star.prn");
    ASSERT_EQ(star.size(), 36u);
    // The last two bytes give the region's 10 columns as a 16-bit number, low byte first. The
    // length 8 is passed because the high byte is zero and would otherwise end the text.
    EXPECT_EQ(star.substr(0, 8), std::string("\x1b@\x1b"
                                             "0\x1bK\x0a\x00",
                                             8));

    answer(script::dialog("PRINTHP").type(701, "0").type(601, "hp.prn").ok());
    command(222);
    const std::string laser = read_bytes(dir_ / "hp.prn");
    EXPECT_EQ(laser.substr(0, kLaserStart.size()), kLaserStart);
    EXPECT_TRUE(script::messages().empty());
    EXPECT_TRUE(script::launched_commands().empty());
}

TEST_F(PrintCommands, RegionThatIsNotBinaryIsToldAndWritesNothing) {
    // The last pixel of the region, row 15 and column 9, so the check has to go through all of it
    // before anything is written.
    bw_table[0][15][9] = 2;
    answer(script::dialog("PRINTSTAR").type(701, "0").type(601, "star.prn").ok());
    command(221);
    answer(script::dialog("PRINTHP").type(701, "0").type(601, "hp.prn").ok());
    command(222);
    choice1("0");
    command(219);
    EXPECT_FALSE(fs::exists(dir_ / "star.prn"));
    EXPECT_FALSE(fs::exists(dir_ / "hp.prn"));
    // Command 219 would print through a file of its own in this folder; the refusal comes before
    // that file is made too.
    EXPECT_TRUE(print_files().empty());
    ASSERT_EQ(script::messages().size(), 3u);
    for (const auto& m : script::messages()) {
        EXPECT_EQ(m.text, "Image is not Binary");
        EXPECT_EQ(m.title, "VELTRA for Windows");
        EXPECT_EQ(m.type, MB_OK | MB_ICONINFORMATION);
    }
    EXPECT_TRUE(script::launched_commands().empty());
}

// The stream goes to a private file of its own in the temporary directory,
// which is gone once lp has it; a planted link at the old fixed name is
// neither followed nor removed.
TEST_F(PrintCommands, ToThePrinterThroughAPrivateFileOfItsOwn) {
    write_bytes(dir_ / "target", "kept");
    fs::create_symlink(dir_ / "target", dir_ / "veltra.tmp");
    choice1("0");
    command(219);
    answer(script::dialog("PRINTHP1").type(701, "0").type(703, "150").ok());
    command(220);
    ASSERT_EQ(jobs.size(), 2u);
    // The same length as the stream that command 221 saves for this region.
    EXPECT_EQ(jobs[0].bytes.size(), 36u);
    // The resolution typed in field 703 takes the place of the 300 in the sequence.
    EXPECT_EQ(jobs[1].bytes.substr(0, 9),
              "\x1b"
              "E"
              "\x1b*t150R");
    for (const Spooled& j : jobs) {
        EXPECT_EQ(fs::path(j.path).parent_path(), dir_);
        EXPECT_EQ(fs::path(j.path).filename().string().rfind("veltra-print-", 0), 0u) << j.path;
        // Readable and writable by the owner alone, as seen at the moment lp is launched.
        EXPECT_EQ(j.mode, fs::perms::owner_read | fs::perms::owner_write) << j.path;
    }
    EXPECT_NE(jobs[0].path, jobs[1].path);
    EXPECT_EQ(script::launched_commands(),
              (std::vector<std::string>{"lp -o raw " + jobs[0].path, "lp -o raw " + jobs[1].path}));
    EXPECT_TRUE(print_files().empty());
    // Writing through the link would have replaced this text.
    EXPECT_EQ(read_bytes(dir_ / "target"), "kept");
    EXPECT_TRUE(fs::is_symlink(dir_ / "veltra.tmp"));
    EXPECT_TRUE(script::messages().empty());
    // Exit leaves the temporary directory alone.
    command(210);
    EXPECT_TRUE(fs::is_symlink(dir_ / "veltra.tmp"));
}

TEST_F(PrintCommands, APrintFileThatCannotBeMadeIsTold) {
    // Names a folder that does not exist, so creating the print file fails. The fixture's
    // tear-down puts the former TMPDIR back.
    setenv("TMPDIR", (dir_ / "missing").c_str(), 1);
    choice1("0");
    command(219);
    ASSERT_EQ(script::messages().size(), 1u);
    // Only the start of the path can be compared, because the end of the name differs from one
    // print to the next.
    EXPECT_EQ(script::messages()[0].text.rfind(
                  "The print file " + (dir_ / "missing").string() + "/veltra-print-", 0),
              0u)
        << script::messages()[0].text;
    EXPECT_NE(script::messages()[0].text.find("No such file or directory"), std::string::npos);
    EXPECT_TRUE(script::launched_commands().empty());
}

TEST_F(PrintCommands, SpoolerMissingOrRefusingIsTold) {
    struct Case {
        int status;
        const char* says;
    };
    for (const Case& c :
         {Case{-1, "cannot be started"}, Case{127, "cannot be started"}, Case{1, "refused"}}) {
        script::clear_record();
        script::set_run_status(c.status);
        // Buffer 0 holds the binary picture from the set-up, so the command gets as far as the
        // spooler and the one message is about that.
        choice1("0");
        command(219);
        ASSERT_EQ(script::messages().size(), 1u) << c.status;
        EXPECT_NE(script::messages()[0].text.find(c.says), std::string::npos) << script::messages()[0].text;
        EXPECT_EQ(script::messages()[0].title, "VELTRA for Windows");
    }
}

}  // namespace
