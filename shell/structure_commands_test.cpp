// The structural-analysis commands end to end: Hough, Pyramid, thinning and
// the shape measures, each chosen from the menu with its dialog answered as a
// user would, compared with its routine called directly on copies of the
// same buffers.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ops/structure/pyramid.h"
#include "ops/test_matrix.h"
#include "shell/program_fixture.h"

namespace {

using Image = TestMatrix<uint8_t>;

void fill_binary(int16_t buffer, uint32_t seed, int one_in = 2) {
    std::mt19937 gen(seed);
    for (int r = 0; r < image_rows; ++r)
        for (int c = 0; c < image_cols; ++c) bw_table[buffer][r][c] = gen() % uint32_t(one_in) == 0 ? 1 : 0;
}

Image copy_of(int16_t buffer) {
    Image m(image_rows, image_cols);
    for (int r = 0; r < image_rows; ++r)
        for (int c = 0; c < image_cols; ++c) m[r][c] = bw_table[buffer][r][c];
    return m;
}

class StructureCommands : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        start();
        ASSERT_GE(bw_count, 4);
    }
    void run(UINT id, const char* dialog, const std::vector<std::pair<int, std::string>>& fields) {
        script::DialogAnswer a = script::dialog(dialog);
        for (const auto& [field, text] : fields) a.type(field, text);
        answer(a.ok());
        command(id);
    }
};

TEST_F(StructureCommands, PyramidPacksEveryLevelOfTheWholeImage) {
    fill_binary(0, 1, 5);
    // Outside the region the image need not be binary: only the test looks at the region.
    bw_table[0][200][200] = 255;
    roi = {0, 0, 100, 100};
    Image src = copy_of(0), want(256, 256);
    image_or_pyramid(src.rows_ptr(), want.rows_ptr(), 256, 256);
    run(827, "CHOICE2", {{701, "0"}, {703, "1"}});
    EXPECT_EQ(copy_of(1), want);
    // Into its own buffer: the same picture.
    run(827, "CHOICE2", {{701, "0"}, {703, "0"}});
    EXPECT_EQ(copy_of(0), want);
    EXPECT_TRUE(script::messages().empty());
    // A region holding 255 is refused and the destination kept.
    bw_table[2][0][0] = 7;
    roi_reset();
    bw_table[0][9][9] = 255;
    run(827, "CHOICE2", {{701, "0"}, {703, "2"}});
    EXPECT_EQ(bw_table[2][0][0], 7);
    ASSERT_EQ(script::messages().size(), 1u);
    EXPECT_EQ(script::messages()[0].text, "Image is not Binary");
    EXPECT_EQ(script::messages()[0].title, "VELTRA for Windows");
}

}  // namespace
