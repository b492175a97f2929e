/*
 * Runs the file-based FFTs on small complex matrices and compares what they leave in the files
 * with fft2d in memory. A random Pair is written to a Files, the routine transforms those files in
 * place, and read() brings the result back; an inverse call on the same files must then restore
 * the input. Refused calls are checked by reading the files before and after. The last test uses
 * named files, because it needs streams that cannot be written.
 */
#include "ops/transforms/disk_fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ops/contract.h"
#include "ops/test_matrix.h"
#include "ops/transforms/fft.h"

namespace {

using Mat = TestMatrix<float>;

// Both parts have the same shape; the helpers take rows and columns from re alone.
struct Pair {
    Mat re, im;
};

// The seed offset keeps the imaginary part from repeating the real one.
Pair random_pair(int rows, int cols, unsigned seed) {
    return {random_reals(rows, cols, seed, -100.0f, 100.0f),
            random_reals(rows, cols, seed + 1000, -100.0f, 100.0f)};
}

// The same row pointers serve as input and output, so fft2d works on the copy and x stays as it
// was.
Pair dft(const Pair& x, int16_t inverse) {
    Pair y = x;
    fft2d(y.re.rows_ptr(), y.im.rows_ptr(), y.re.rows_ptr(), y.im.rows_ptr(), inverse, 0, 0, 0, 0,
          int16_t(x.re.rows), int16_t(x.re.cols));
    return y;
}

Pair transposed(const Pair& x) {
    Pair t{Mat(x.re.cols, x.re.rows), Mat(x.re.cols, x.re.rows)};
    t.re.generate([&](int r, int c) { return x.re.at(c, r); });
    t.im.generate([&](int r, int c) { return x.im.at(c, r); });
    return t;
}

// The two files of a matrix, temporary (removed when closed).
struct Files {
    // tmpfile opens for reading and writing, as the routines require.
    std::FILE* re = std::tmpfile();
    std::FILE* im = std::tmpfile();
    Files() = default;
    explicit Files(const Pair& p, long drop_bytes = 0) { write(p, drop_bytes); }
    ~Files() {
        if (re) std::fclose(re);
        if (im) std::fclose(im);
    }
    // A copy would close the same two streams a second time.
    Files(const Files&) = delete;
    Files& operator=(const Files&) = delete;
    void write(const Pair& p, long drop_bytes = 0) {
        std::fwrite(p.re.data.data(), sizeof(float), p.re.data.size(), re);
        // Only the imaginary file is cut short: 8 x 8 floats less 4 bytes leave 252 of 256 bytes.
        const std::size_t im_bytes = p.im.data.size() * sizeof(float) - std::size_t(drop_bytes);
        std::fwrite(p.im.data.data(), 1, im_bytes, im);
        std::fflush(re);
        std::fflush(im);
    }
    Pair read(int rows, int cols) const {
        Pair p{Mat(rows, cols), Mat(rows, cols)};
        // The routines leave the streams at an arbitrary position; repositioning is also required
        // between writing and reading one stream.
        std::rewind(re);
        std::rewind(im);
        EXPECT_EQ(std::fread(p.re.data.data(), sizeof(float), p.re.data.size(), re), p.re.data.size());
        // The count is not compared here because a shortened file holds fewer elements; those not
        // read keep the value p was built with.
        std::fread(p.im.data.data(), sizeof(float), p.im.data.size(), im);
        return p;
    }
};

double relative_error(const Pair& got, const Pair& want) {
    double err = 0, top = 1e-30;
    for (std::size_t k = 0; k < want.re.data.size(); ++k) {
        // Errors are measured on complex magnitudes, so a small imaginary part beside a large real
        // one does not inflate the ratio.
        top = std::max(top, double(std::hypot(want.re.data[k], want.im.data[k])));
        err = std::max(
            err, double(std::hypot(got.re.data[k] - want.re.data[k], got.im.data[k] - want.im.data[k])));
    }
    return err / top;
}

class DiskFft : public ::testing::Test {
  protected:
    void SetUp() override { set_operation_limits(512, 512, 15, 15, 512); }
};

// Eklundh's form leaves the transform transposed; the inverse of that gives
// the matrix back.
TEST_F(DiskFft, EklundhLeavesTheTransformTransposed) {
    // N = 1 makes no pass at all, being its own transform. At 512 the rows take 512 * 512 * 4
    // bytes, exactly 1 MB per part, so all these sizes are held in memory whole.
    for (int n : {1, 2, 4, 8, 64, 512}) {
        SCOPED_TRACE(n);
        const Pair x = random_pair(n, n, unsigned(n));
        Files f(x);
        ASSERT_EQ(fft2d_disk_eklundh(f.re, f.im, int16_t(n), 0), kOk);
        EXPECT_LT(relative_error(f.read(n, n), transposed(dft(x, 0))), 1e-5);
        // The files now hold X transposed; its inverse is x transposed, and the exchange turns
        // that back into x.
        ASSERT_EQ(fft2d_disk_eklundh(f.re, f.im, int16_t(n), 1), kOk);
        EXPECT_LT(relative_error(f.read(n, n), x), 1e-5);
    }
}

TEST_F(DiskFft, BlockedFormInNaturalOrderForAnyRowBudget) {
    const int shapes[][2] = {{2, 8}, {8, 8}, {16, 4}, {8, 32}, {64, 16}, {256, 2}};
    unsigned seed = 10;
    for (auto& s : shapes) {
        const int n = s[0], m = s[1];
        // Budgets that are no power of two are rounded down: 17 gives groups of 16 rows, so N = 64
        // needs a pass of four stages and one of two.
        for (int b : {2, 3, 5, 8, 17, n}) {
            if (b > n) continue;
            SCOPED_TRACE(testing::Message() << n << "x" << m << " B " << b);
            const Pair x = random_pair(n, m, seed++);
            Files f(x);
            ASSERT_EQ(fft2d_disk_blocked(f.re, f.im, int16_t(n), int16_t(m), int16_t(b), 0), kOk);
            EXPECT_LT(relative_error(f.read(n, m), dft(x, 0)), 1e-5);
            ASSERT_EQ(fft2d_disk_blocked(f.re, f.im, int16_t(n), int16_t(m), int16_t(b), 1), kOk);
            EXPECT_LT(relative_error(f.read(n, m), x), 1e-5);
        }
    }
}

TEST_F(DiskFft, RefusalsLeaveTheFiles) {
    struct Case {
        const char* name;
        int n, m, b;
        long short_by;   // bytes the imaginary file lacks
        int16_t ek, bl;  // statuses of the Eklundh and the blocked form
    };
    // kOk marks a form that does not refuse the case, such as Eklundh's, which takes neither M nor
    // B; the loop skips it.
    const Case cases[] = {
        {"short file", 8, 8, 4, 4, kCannotOpenFile, kCannotOpenFile},
        {"N = 6", 6, 6, 2, 0, kNotPowerOfTwo, kNotPowerOfTwo},
        {"M = 12", 8, 12, 2, 0, kOk, kNotPowerOfTwo},
        {"B = 1", 8, 8, 1, 0, kOk, kBadRegion},
        {"B > N", 8, 8, 9, 0, kOk, kBadRegion},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Pair x = random_pair(k.n, k.m, 4);
        for (bool eklundh : {true, false}) {
            const int16_t want = eklundh ? k.ek : k.bl;
            if (want == kOk) continue;
            Files f(x, k.short_by);
            // Read from the file and not taken from x, since the shortened file lacks an element
            // in both readings.
            const Pair before = f.read(k.n, k.m);
            const int16_t st =
                eklundh ? fft2d_disk_eklundh(f.re, f.im, int16_t(k.n), 0)
                        : fft2d_disk_blocked(f.re, f.im, int16_t(k.n), int16_t(k.m), int16_t(k.b), 0);
            EXPECT_EQ(st, want);
            const Pair after = f.read(k.n, k.m);
            EXPECT_EQ(after.re, before.re);
            EXPECT_EQ(after.im, before.im);
        }
    }
    Files f;
    EXPECT_EQ(fft2d_disk_eklundh(nullptr, f.im, 8, 0), kNullMatrix);
    EXPECT_EQ(fft2d_disk_blocked(f.re, nullptr, 8, 8, 2, 0), kNullMatrix);
}

// Files open for reading only: the first write fails and says so.
TEST_F(DiskFft, FailedWritesAreReported) {
    const Pair x = random_pair(8, 8, 5);
    const std::string re_name = ::testing::TempDir() + "veltra_disk_fft_re";
    const std::string im_name = ::testing::TempDir() + "veltra_disk_fft_im";
    // Both files get the real part: only their length counts, which must pass the size check so
    // that the failure comes from a write.
    for (const std::string* name : {&re_name, &im_name}) {
        std::FILE* w = std::fopen(name->c_str(), "wb");
        ASSERT_NE(w, nullptr);
        std::fwrite(x.re.data.data(), sizeof(float), x.re.data.size(), w);
        std::fclose(w);
    }
    std::FILE* re = std::fopen(re_name.c_str(), "rb");
    std::FILE* im = std::fopen(im_name.c_str(), "rb");
    EXPECT_EQ(fft2d_disk_eklundh(re, im, 8, 0), kCannotOpenFile);
    // With four slots the batch is full after rows 0, 1, 4 and 2, and writing it back is what
    // fails.
    EXPECT_EQ(fft2d_disk_blocked(re, im, 8, 8, 4, 0), kCannotOpenFile);
    std::fclose(re);
    std::fclose(im);
    std::remove(re_name.c_str());
    std::remove(im_name.c_str());
}

}  // namespace
