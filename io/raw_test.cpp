/*
 * Checks the raw, float, text and list routines by writing scratch files and comparing their exact
 * bytes, or by reading prepared files into matrices with a known fill value. The fixture sets
 * small operation limits before each test, and both the accepted regions and the length of a
 * dumped vector follow from them. Refused calls are checked for their status and for leaving no
 * trace, either in the matrix or on disk. Several tests reuse one file name, so a later write must
 * replace the earlier contents.
 */
#include "io/raw.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "io/test_files.h"
#include "ops/test_matrix.h"

namespace {

class RawFiles : public ::testing::Test {
  protected:
    // Eight rows, six columns and a vector length of 4. The matrices in most tests have this size,
    // so a block that passes the limit checks also fits the matrix.
    void SetUp() override { set_operation_limits(8, 6, 15, 15, 4); }
    void TearDown() override { set_operation_limits(-1, -1, -1, -1, -1); }
    ScratchDir tmp;
};

TEST_F(RawFiles, ImageRoundTripOfARegion) {
    TestMatrix<uint8_t> img(8, 6);
    // Every pixel gets a value of its own, row in the high four bits and column in the low four,
    // so a shifted or transposed copy would show.
    img.generate([](int r, int c) { return r * 16 + c; });
    const std::string name = tmp.path("a.bin");
    // The end row and column are exclusive: rows 2 to 4 and columns 1 to 3 make 3 x 3 = 9 bytes.
    ASSERT_EQ(raw_image_write(img.rows_ptr(), name.c_str(), 2, 1, 5, 4), 0);
    std::vector<uint8_t> bytes = read_all(name);
    ASSERT_EQ(bytes.size(), 9u);
    EXPECT_EQ(bytes[0], 2 * 16 + 1);
    EXPECT_EQ(bytes[8], 4 * 16 + 3);

    TestMatrix<uint8_t> back(8, 6, 99);
    ASSERT_EQ(raw_image_read(name.c_str(), back.rows_ptr(), 4, 2, 3, 3), 0);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 6; ++c) {
            // The region came from (2, 1) and goes to (4, 2), so each pixel inside is found two
            // rows up and one column left: back[4][2] must be img[2][1], which is 33. Outside the
            // block the fill value 99 has to survive.
            bool inside = r >= 4 && r < 7 && c >= 2 && c < 5;
            EXPECT_EQ(back[r][c], inside ? img[r - 2][c - 1] : 99) << r << "," << c;
        }
}

TEST_F(RawFiles, WriteSizesAndEmptyRegion) {
    // The fixture's limits of 8 x 6 would refuse the 10 x 20 region below.
    set_operation_limits(30, 30, 15, 15, 4);
    TestMatrix<uint8_t> img(30, 30, 7);
    const std::string name = tmp.path("b.bin");
    ASSERT_EQ(raw_image_write(img.rows_ptr(), name.c_str(), 0, 0, 10, 20), 0);
    EXPECT_EQ(read_all(name).size(), 200u);
    // Equal start and end rows are a valid empty region. The file held 200 bytes before, so size 0
    // also shows that the old contents were dropped.
    ASSERT_EQ(raw_image_write(img.rows_ptr(), name.c_str(), 5, 0, 5, 20), 0);
    EXPECT_TRUE(std::filesystem::exists(name));
    EXPECT_EQ(read_all(name).size(), 0u);
}

TEST_F(RawFiles, ReadChecksComeBeforeTheFile) {
    TestMatrix<uint8_t> img(8, 6, 5);
    TestMatrix<float> fm(8, 6, 5.f);
    const std::string name = tmp.path("full.bin");
    // 192 bytes are enough for the full frame of 48 floats, so none of the accepted reads below
    // comes up short.
    ASSERT_TRUE(write_all(name, std::vector<uint8_t>(8 * 6 * 4, 1)));
    const std::string missing = tmp.path("missing.bin");
    struct Case {
        int dr, dc, rows, cols;
        int16_t raw, flt;
    } cases[] = {
        {0, 0, 8, 6, 0, 0},       // the whole frame
        {1, 0, 8, 6, -22, -23},   // one row down leaves the frame
        {0, 1, 8, 6, -22, -23},   // one column right
        {-1, 0, 2, 2, -22, -23},  // negative offset
        {0, 0, 9, 6, -21, -21},   // more rows than Y
        {0, 0, 8, 7, -21, -21},   // more columns than X
        {0, 0, -1, 2, -21, -21},  // negative size
        {7, 5, 1, 1, 0, 0},       // the last pixel alone
    };
    for (const Case& k : cases) {
        // Copies taken before the calls, to show that a refused read changes no element.
        TestMatrix<uint8_t> before = img;
        TestMatrix<float> fbefore = fm;
        EXPECT_EQ(raw_image_read(name.c_str(), img.rows_ptr(), k.dr, k.dc, k.rows, k.cols), k.raw)
            << k.dr << " " << k.dc << " " << k.rows << " " << k.cols;
        EXPECT_EQ(float_matrix_read(name.c_str(), fm.rows_ptr(), k.dr, k.dc, k.rows, k.cols), k.flt);
        if (k.raw != 0) {
            EXPECT_EQ(img, before);
            EXPECT_EQ(fm, fbefore);
            // The checks run before the file: a missing file still gets them.
            EXPECT_EQ(raw_image_read(missing.c_str(), img.rows_ptr(), k.dr, k.dc, k.rows, k.cols), k.raw);
        }
        // An accepted read has overwritten part of the matrices; the refill gives every case the
        // same start.
        img.fill(5);
        fm.fill(5.f);
    }
    EXPECT_EQ(raw_image_read(name.c_str(), nullptr, 0, 0, 1, 1), -1);
    EXPECT_EQ(float_matrix_read(name.c_str(), nullptr, 0, 0, 1, 1), -1);
    EXPECT_EQ(raw_image_read(missing.c_str(), img.rows_ptr(), 0, 0, 1, 1), -300);
    EXPECT_EQ(float_matrix_read(missing.c_str(), fm.rows_ptr(), 0, 0, 1, 1), -300);
}

TEST_F(RawFiles, ShortFileLeavesTheRestUnchanged) {
    // 2 full rows and 2 bytes of a third row of a 4 x 3 block.
    const std::string name = tmp.path("short.bin");
    ASSERT_TRUE(write_all(name, {1, 2, 3, 4, 5, 6, 7, 8}));
    TestMatrix<uint8_t> img(8, 6, 50);
    ASSERT_EQ(raw_image_read(name.c_str(), img.rows_ptr(), 0, 0, 4, 3), 0);
    TestMatrix<uint8_t> want(8, 6, 50);
    uint8_t v = 1;
    // Element i belongs in row i / 3 and column i % 3. The last one, i = 7, puts 8 at [2][1];
    // [2][2] and the whole fourth row keep 50.
    for (int i = 0; i < 8; ++i, ++v) want[i / 3][i % 3] = v;
    EXPECT_EQ(img, want);

    // 1.5 floats: only the whole element arrives.
    const std::string fname = tmp.path("short.flt");
    float one = 1.25f;
    std::vector<uint8_t> bytes(6, 0);
    std::memcpy(bytes.data(), &one, 4);
    ASSERT_TRUE(write_all(fname, bytes));
    TestMatrix<float> fm(8, 6, -3.f);
    // The block asks for four floats but the file holds one whole element, so only its first
    // position, [1][1], changes.
    ASSERT_EQ(float_matrix_read(fname.c_str(), fm.rows_ptr(), 1, 1, 2, 2), 0);
    TestMatrix<float> fwant(8, 6, -3.f);
    fwant[1][1] = 1.25f;
    EXPECT_EQ(fm, fwant);
}

TEST_F(RawFiles, FloatFileIsTheLittleEndianElements) {
    TestMatrix<float> fm({{1.5f, -2.f, 0.f}, {3.25f, 1e30f, -0.f}});
    const std::string name = tmp.path("m.flt");
    // The region leaves out column 0, so the file holds -2, 0, 1e30 and -0 in that order. This
    // matrix is smaller than the limits, which are all the writer checks against; the region must
    // fit the matrix as well.
    ASSERT_EQ(float_matrix_write(fm.rows_ptr(), name.c_str(), 0, 1, 2, 3), 0);
    std::vector<uint8_t> bytes = read_all(name);
    ASSERT_EQ(bytes.size(), 16u);
    // -2.0f is 0xC0000000.
    EXPECT_EQ(bytes[0], 0x00);
    // The most significant byte of the first element comes last, whatever the byte order of the
    // host.
    EXPECT_EQ(bytes[3], 0xC0);
    TestMatrix<float> back(8, 6, 9.f);
    ASSERT_EQ(float_matrix_read(name.c_str(), back.rows_ptr(), 0, 0, 2, 2), 0);
    EXPECT_EQ(back[0][0], -2.f);
    EXPECT_EQ(back[0][1], 0.f);
    EXPECT_EQ(back[1][0], 1e30f);
    // -0.f compares equal to 0.f, so only the sign bit shows that the element was copied
    // unchanged.
    EXPECT_TRUE(std::signbit(back[1][1]));
    EXPECT_EQ(back[2][0], 9.f);
}

TEST_F(RawFiles, WritersCheckMatrixRegionAndFile) {
    TestMatrix<uint8_t> img(8, 6);
    TestMatrix<float> fm(8, 6);
    const std::string name = tmp.path("w.bin");
    const std::string bad = tmp.path("no/such/dir/w.bin");
    EXPECT_EQ(raw_image_write(nullptr, name.c_str(), 0, 0, 1, 1), -1);
    EXPECT_EQ(float_matrix_write(nullptr, name.c_str(), 0, 0, 1, 1), -1);
    EXPECT_EQ(image_dump(nullptr, name.c_str(), 0, 0, 1, 1), -1);
    // In turn: one row too many, one column too many, a negative start, an end row before the
    // start row, and an end column before the start column.
    for (auto [r0, c0, r1, c1] :
         {std::array{0, 0, 9, 6}, {0, 0, 8, 7}, {-1, 0, 2, 2}, {3, 0, 2, 2}, {0, 3, 2, 2}}) {
        EXPECT_EQ(raw_image_write(img.rows_ptr(), name.c_str(), r0, c0, r1, c1), -21);
        EXPECT_EQ(float_matrix_write(fm.rows_ptr(), name.c_str(), r0, c0, r1, c1), -21);
        EXPECT_EQ(image_dump(img.rows_ptr(), name.c_str(), r0, c0, r1, c1), -21);
    }
    // Every call so far was refused before the open, so the file must not exist.
    EXPECT_FALSE(std::filesystem::exists(name));
    EXPECT_EQ(raw_image_write(img.rows_ptr(), bad.c_str(), 0, 0, 8, 6), -300);
    EXPECT_EQ(float_matrix_write(fm.rows_ptr(), bad.c_str(), 0, 0, 8, 6), -300);
    EXPECT_EQ(image_dump(img.rows_ptr(), bad.c_str(), 0, 0, 8, 6), -300);
    // One matrix row serves as the vector; the open fails before an element is read.
    EXPECT_EQ(vector_dump(fm[0], bad.c_str()), -300);
    EXPECT_EQ(vector_dump(nullptr, name.c_str()), -2);
    EXPECT_EQ(code_list_save(bad.c_str(), 1, 2, nullptr, nullptr), -300);
    EXPECT_EQ(point_list_save(bad.c_str(), 1, 2, nullptr, nullptr), -300);
    // The writers do not create the directories of a path.
    EXPECT_FALSE(std::filesystem::exists(tmp.path("no")));
}

TEST_F(RawFiles, ImageDumpBytes) {
    TestMatrix<uint8_t> img(8, 6);
    img[3][2] = 1, img[3][3] = 2, img[3][4] = 3;
    img[4][2] = 40, img[4][3] = 50, img[4][4] = 255;
    const std::string name = tmp.path("dump.txt");
    ASSERT_EQ(image_dump(img.rows_ptr(), name.c_str(), 3, 2, 5, 5), 0);
    EXPECT_EQ(as_text(read_all(name)), "\r\n   1   2   3\r\n  40  50 255");
    // With no rows there is no leading line break either, so the file is empty.
    ASSERT_EQ(image_dump(img.rows_ptr(), name.c_str(), 3, 2, 3, 5), 0);
    EXPECT_EQ(read_all(name).size(), 0u);
}

TEST_F(RawFiles, VectorDumpBytes) {
    // Four values to match the vector length set by the fixture. The third needs 11 characters and
    // overflows the field of 10 without being cut; the last rounds to 0.000.
    const float v[4] = {1.5f, -2.25f, 1234567.f, 0.0004f};
    const std::string name = tmp.path("vec.txt");
    ASSERT_EQ(vector_dump(v, name.c_str()), 0);
    EXPECT_EQ(as_text(read_all(name)),
              "\r\n   0      1.500"
              "\r\n   1     -2.250"
              "\r\n   2 1234567.000"
              "\r\n   3      0.000");
}

TEST_F(RawFiles, ListFiles) {
    const std::string name = tmp.path("list.txt");
    // Built from the tail so that each node can point to the next: the order is 7, 0, 255.
    CodeNode c3{255, nullptr}, c2{0, &c3}, c1{7, &c2};
    // c3 is the end node, so its 255 is not written.
    ASSERT_EQ(code_list_save(name.c_str(), 12, -3, &c1, &c3), 0);
    EXPECT_EQ(as_text(read_all(name)), "12\r\n-3\r\n7\r\n0\r\n-111\r\n");
    // No elements: the headers and the terminator.
    ASSERT_EQ(code_list_save(name.c_str(), 1, 2, &c1, &c1), 0);
    EXPECT_EQ(as_text(read_all(name)), "1\r\n2\r\n-111\r\n");
    // A list that ends before its end node stops at the null link.
    ASSERT_EQ(code_list_save(name.c_str(), 1, 2, &c2, nullptr), 0);
    EXPECT_EQ(as_text(read_all(name)), "1\r\n2\r\n0\r\n255\r\n-111\r\n");

    // 200 * 65536 + 100 = 13107300. Neither this nor -70000 fits in 16 bits, so a narrowed value
    // would show in the text.
    PointNode p3{0, nullptr}, p2{-70000, &p3}, p1{(200 << 16) | 100, &p2};
    ASSERT_EQ(point_list_save(name.c_str(), 5, 6, &p1, &p3), 0);
    EXPECT_EQ(as_text(read_all(name)), "5\r\n6\r\n13107300\r\n-70000\r\n-111\r\n");
}

}  // namespace
