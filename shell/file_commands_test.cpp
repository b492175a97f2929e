#include "shell/file_commands.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "shell/program_fixture.h"

namespace {

class FileCommands : public ProgramTest {
  protected:
    void write_bytes(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream out(dir_ / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::string read_all(const std::string& name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void choose_file(const std::string& name) { answer(script::dialog("Open").type(601, name).ok()); }
    // An uncompressed 8-bit TGA header (type 2) of height x width, then its pixels.
    void write_tga(const std::string& name, int height, int width, uint8_t value) {
        std::vector<uint8_t> b(18, 0);
        b[2] = 2;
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
    bw_table[2][0][3] = 99;
    choose_file("img.raw");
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
    write_bytes("img.raw", std::vector<uint8_t>(300, 5));
    choose_file("img.raw");
    answer(script::dialog("FromBin").type(701, "0").type(745, "257").type(747, "1").ok());
    command(200);
    EXPECT_EQ(bw_table[0][0][0], 0);
    EXPECT_TRUE(script::messages().empty());
}

TEST_F(FileCommands, OpenFloatStaysWithinTheFloatBufferSize) {
    start();
    answer(script::dialog("BUFFERS").type(104, "1").type(105, "4").type(106, "2").ok());
    command(211);
    ASSERT_EQ(float_count, 1);
    const float values[4] = {1.5f, 2.5f, 3.5f, 4.5f};
    std::vector<uint8_t> bytes(sizeof values);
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

TEST_F(FileCommands, TgaLargerThanTheBuffersIsReported) {
    start();
    write_tga("big.tga", 300, 10, 77);
    choose_file("big.tga");
    answer(script::dialog("Choice1").type(701, "1").ok());
    command(201);
    ASSERT_EQ(script::messages().size(), 1u);
    EXPECT_NE(script::messages()[0].text.find("300"), std::string::npos);
    EXPECT_NE(script::messages()[0].text.find("10"), std::string::npos);
    EXPECT_EQ(script::messages()[0].title, "VELTRA for Windows");
    EXPECT_EQ(bw_table[1][0][0], 0);

    write_tga("small.tga", 2, 3, 77);
    choose_file("small.tga");
    answer(script::dialog("Choice1").type(701, "1").ok());
    command(202);  // colour buffer 1: grey-level buffers 3, 4, 5
    EXPECT_EQ(script::messages().size(), 1u);
    EXPECT_EQ(bw_table[3][0][0], 77);
    EXPECT_EQ(bw_table[3][1][2], 77);
}

TEST_F(FileCommands, DumpWritesTheRegionAndReportsItsSize) {
    start();
    roi = {0, 0, 2, 3};
    bw_table[0][1][2] = 42;
    answer(script::dialog("Dumpbuff").type(701, "0").type(601, "dump.txt").ok());
    command(341);
    EXPECT_EQ(message_texts(), std::vector<std::string>{" Output image dimensions : 3X2"});
    EXPECT_EQ(read_all("dump.txt"), "\r\n   0   0   0\r\n   0   0  42");
}

TEST_F(FileCommands, DumpVectorTwoDoesNothing) {
    start();
    answer(script::dialog("DumpSignal").type(701, "2").type(601, "v.txt").ok());
    command(342);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "v.txt"));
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
    EXPECT_FALSE(std::filesystem::exists(dir_ / "grey.prn"));
}

TEST_F(FileCommands, PrintSendsTheStreamToThePrintCommand) {
    start();
    roi = {0, 0, 8, 8};
    answer(script::dialog("Choice1").type(701, "0").ok());
    command(219);
    ASSERT_EQ(script::launched_commands().size(), 1u);
    EXPECT_EQ(script::launched_commands()[0].rfind("lp", 0), 0u);
}

}  // namespace
