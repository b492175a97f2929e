#include "io/lzw.h"

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "io/codec_test_streams.h"
#include "ops/test_matrix.h"
#include "ops/work_memory.h"

namespace {

using Image = TestMatrix<uint8_t>;

// The encoder as its procedure reads, with a std::map for the dictionary:
// every code with the width it is written at. It can stop after any number
// of pixels and give the end of the stream from there, so one pass shows
// where the end code of every length falls.
class ReferenceEncoder {
  public:
    struct Code {
        uint32_t value;
        int width;
    };

    ReferenceEncoder(int alphabet, int dictionary) : a_(alphabet), n_(dictionary) {
        if (a_ <= 3) {
            w0_ = 3;
            t0_ = 7;
        } else {
            t0_ = 2 * a_ - 1;
            w0_ = int(std::bit_width(unsigned(t0_)));
        }
        reset();
        emit(a_);
    }

    void add(int v) {
        if (current_ < 0) {
            current_ = v;
            return;
        }
        if (auto it = dict_.find({current_, v}); it != dict_.end()) {
            current_ = it->second;
            return;
        }
        emit(current_);
        if (next_ == n_) {
            if (next_ == top_) ++width_;
            emit(a_);
            reset();
        } else {
            dict_[{current_, v}] = next_;
            if (next_ == top_) {
                top_ = 2 * top_ + 1;
                ++width_;
            }
            ++next_;
        }
        current_ = v;
    }

    // The stream of the pixels added so far: the codes written, then the
    // current string and the end code.
    std::vector<Code> stream() const {
        std::vector<Code> out = codes_;
        int width = width_;
        if (current_ >= 0) {
            out.push_back({uint32_t(current_), width});
            if (next_ == top_) ++width;
        }
        out.push_back({uint32_t(a_ + 1), width});
        return out;
    }
    // True when the stream of the pixels so far ends with the extra bit
    // before its end code.
    bool ends_widened() const { return current_ >= 0 && next_ == top_; }
    int top() const { return top_; }
    // Where the end code of that stream starts and ends, in bits.
    std::pair<uint64_t, uint64_t> end_code_bits() const {
        const uint64_t start = bits_ + (current_ >= 0 ? uint64_t(width_) : 0);
        return {start, start + uint64_t(width_ + (ends_widened() ? 1 : 0))};
    }

  private:
    void emit(int code) {
        codes_.push_back({uint32_t(code), width_});
        bits_ += uint64_t(width_);
    }
    void reset() {
        dict_.clear();
        next_ = a_ + 2;
        top_ = t0_;
        width_ = w0_;
    }

    int a_, n_, w0_ = 0, t0_ = 0;
    std::map<std::pair<int, int>, int> dict_;
    std::vector<Code> codes_;
    uint64_t bits_ = 0;
    int current_ = -1, next_ = 0, top_ = 0, width_ = 0;
};

std::vector<uint8_t> pack(const std::vector<ReferenceEncoder::Code>& codes) {
    BitPacker p;
    for (const auto& c : codes) p.put(c.value, c.width);
    return p.bytes;
}

std::vector<uint8_t> encoded(Image& img, int alphabet, int dictionary, int16_t* status = nullptr) {
    FILE* f = std::tmpfile();
    const int16_t rc =
        lzw_encode_image(img.rows_ptr(), f, alphabet, dictionary, int16_t(img.rows), int16_t(img.cols));
    if (status) *status = rc;
    return contents_and_close(f);
}

int16_t decoded(const std::vector<uint8_t>& bytes, Image& img, int alphabet, int dictionary) {
    FILE* f = file_holding(bytes);
    const int16_t rc =
        lzw_decode_image(f, img.rows_ptr(), alphabet, dictionary, int16_t(img.rows), int16_t(img.cols));
    std::fclose(f);
    return rc;
}

// A row of pixels below `alphabet` (at most 256 values).
Image random_row(int length, int alphabet, std::mt19937& rng) {
    Image img(1, length);
    img.generate([&](int, int) { return rng() % unsigned(std::min(alphabet, 256)); });
    return img;
}

class Lzw : public ::testing::Test {
  protected:
    void SetUp() override { set_operation_limits(16, 32000, -1, -1, -1); }
    void TearDown() override { set_operation_limits(-1, -1, -1, -1, -1); }
};

TEST_F(Lzw, SmallStreamsHoldTheirCodes) {
    struct Case {
        const char* what;
        Image img;
        int rows, cols, dictionary;
        std::vector<ReferenceEncoder::Code> codes;
    } cases[] = {
        {"one pixel", Image{{7}}, 1, 1, 4096, {{256, 9}, {7, 9}, {257, 9}}},
        // 258 comes before the decoder has it: 5, 5 from the previous string.
        {"four equal pixels",
         Image{{5, 5, 5, 5}},
         1,
         4,
         4096,
         {{256, 9}, {5, 9}, {258, 9}, {5, 9}, {257, 9}}},
        // 258 and 259 fill a dictionary of 260: the next miss writes its
        // code, then the clear code.
        {"full at 260",
         Image{{1, 2, 3, 4}},
         1,
         4,
         260,
         {{256, 9}, {1, 9}, {2, 9}, {3, 9}, {256, 9}, {4, 9}, {257, 9}}},
        {"no pixels", Image(2, 2, 8), 0, 0, 4096, {{256, 9}, {257, 9}}},
        {"no columns", Image(2, 2, 8), 2, 0, 4096, {{256, 9}, {257, 9}}},
    };
    for (Case& k : cases) {
        SCOPED_TRACE(k.what);
        FILE* f = std::tmpfile();
        EXPECT_EQ(lzw_encode_image(k.img.rows_ptr(), f, 256, k.dictionary, int16_t(k.rows), int16_t(k.cols)),
                  0);
        const std::vector<uint8_t> bytes = contents_and_close(f);
        EXPECT_EQ(bytes, pack(k.codes));
        Image back(k.img.rows, k.img.cols, 8);
        f = file_holding(bytes);
        EXPECT_EQ(lzw_decode_image(f, back.rows_ptr(), 256, k.dictionary, int16_t(k.rows), int16_t(k.cols)),
                  0);
        std::fclose(f);
        EXPECT_EQ(back, k.img);
    }
    // 0, 1, ..., 255: every pair is new, so the pixel 254 assigns code 511
    // and the codes after it take 10 bits; the decoder widens after 510.
    Image ramp(1, 256);
    ramp.generate([](int, int c) { return c; });
    std::vector<ReferenceEncoder::Code> codes = {{256, 9}};
    for (uint32_t v = 0; v < 254; ++v) codes.push_back({v, 9});
    codes.insert(codes.end(), {{254, 10}, {255, 10}, {257, 10}});
    EXPECT_EQ(encoded(ramp, 256, 4096), pack(codes));
    Image back(1, 256);
    EXPECT_EQ(decoded(pack(codes), back, 256, 4096), 0);
    EXPECT_EQ(back, ramp);

    Image one{{7}};
    EXPECT_EQ(encoded(one, 256, 4096), (std::vector<uint8_t>{0x80, 0x01, 0xE0, 0x20}));  // 27 bits, 5 of fill
    EXPECT_EQ(pack({{256, 9}, {257, 9}}), (std::vector<uint8_t>{0x80, 0x40, 0x40}));
}

// Every (A, N) over lengths chosen from one pass of the reference: a few
// short and random ones, every length whose end code needs the extra bit
// (the last string code lands on a width threshold), and the first length
// whose end code straddles the first 4096-byte block.
TEST_F(Lzw, RoundTripsMatchTheReferenceStream) {
    struct Sizes {
        int a, n;
    };
    std::vector<Sizes> sizes;
    for (int a : {1, 2, 3, 4, 16, 256}) {
        sizes.push_back({a, a + 2});
        for (int n = 7; n <= 4095; n = 2 * n + 1)
            if (n >= a + 2) sizes.push_back({a, n});
        sizes.push_back({a, 4096});
    }
    sizes.push_back({256, 4093});
    sizes.push_back({300, 1000});  // more codes than pixel values
    // Dictionaries whose slots take 64 bits, with and without the pair table.
    sizes.push_back({256, 65536});
    sizes.push_back({16, 1 << 20});
    sizes.push_back({1000, 70000});

    std::mt19937 rng(17);
    constexpr int kLongest = 16000;
    for (const Sizes& s : sizes) {
        const Image all = random_row(kLongest, s.a, rng);
        const std::set<int> chosen = {1, 2, 3, 5, 100, 1 + int(rng() % kLongest), kLongest};
        // One pass of the reference; the stream of every length taken.
        std::map<int, std::vector<ReferenceEncoder::Code>> streams;
        streams[0] = ReferenceEncoder(s.a, s.n).stream();
        ReferenceEncoder ref(s.a, s.n);
        std::map<int, int> widened_at_top;  // threshold -> lengths taken there
        bool straddled = false;
        for (int len = 1; len <= kLongest; ++len) {
            ref.add(all[0][len - 1]);
            bool take = chosen.count(len) > 0;
            if (ref.ends_widened() && widened_at_top[ref.top()]++ < 2) take = true;
            const auto [from, to] = ref.end_code_bits();
            if (!straddled && from < 4096 * 8 && to > 4096 * 8) take = straddled = true;
            if (take) streams[len] = ref.stream();
        }
        if (s.n == 4096 && s.a == 256) {
            EXPECT_TRUE(straddled);
            EXPECT_GE(widened_at_top.size(), 3u);
        }
        for (const auto& [len, codes] : streams) {
            SCOPED_TRACE(testing::Message() << "A " << s.a << " N " << s.n << " length " << len);
            Image img(1, std::max(len, 1));
            for (int c = 0; c < len; ++c) img[0][c] = all[0][c];
            FILE* f = std::tmpfile();
            ASSERT_EQ(lzw_encode_image(img.rows_ptr(), f, s.a, s.n, 1, int16_t(len)), 0);
            const std::vector<uint8_t> bytes = contents_and_close(f);
            ASSERT_EQ(bytes, pack(codes));
            Image back(1, std::max(len, 1), 0);
            f = file_holding(bytes);
            ASSERT_EQ(lzw_decode_image(f, back.rows_ptr(), s.a, s.n, 1, int16_t(len)), 0);
            std::fclose(f);
            ASSERT_EQ(back, img);
        }
    }
}

TEST_F(Lzw, BlocksOfSeveralRowsAndSmoothPictures) {
    std::mt19937 rng(5);
    for (auto [rows, cols] : {std::pair{16, 3000}, std::pair{7, 1}, std::pair{1, 17}, std::pair{16, 31999}}) {
        SCOPED_TRACE(testing::Message() << rows << "x" << cols);
        Image img(rows, cols);
        img.generate([&](int r, int c) { return (r * 3 + c / 40 + rng() % 3) & 255; });
        const std::vector<uint8_t> bytes = encoded(img, 256, 4096);
        Image back(rows, cols, 1);
        EXPECT_EQ(decoded(bytes, back, 256, 4096), 0);
        EXPECT_EQ(back, img);
    }
}

TEST_F(Lzw, BadArgumentsWriteAndReadNothing) {
    Image img(4, 4, 3);
    img[3][3] = 16;
    struct Case {
        const char* what;
        bool null_image;
        int rows, cols, a, n;
        int16_t encode, decode;
    } cases[] = {
        {"null image", true, 4, 4, 256, 4096, -1, -1},
        {"negative rows", false, -1, 4, 256, 4096, -21, -21},
        {"negative columns", false, 4, -1, 256, 4096, -21, -21},
        {"rows beyond the frame", false, 17, 4, 256, 4096, -21, -21},
        {"columns beyond the frame", false, 4, 32001, 256, 4096, -21, -21},
        {"no alphabet", false, 4, 4, 0, 4096, -90, -90},
        {"dictionary below A + 2", false, 4, 4, 256, 257, -90, -90},
        {"dictionary above 2^20", false, 4, 4, 256, (1 << 20) + 1, -90, -90},
        {"a pixel outside the alphabet", false, 4, 4, 16, 4096, -90, 0},
        {"the pixel outside the block", false, 3, 4, 16, 4096, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        FILE* out = std::tmpfile();
        EXPECT_EQ(lzw_encode_image(k.null_image ? nullptr : img.rows_ptr(), out, k.a, k.n, int16_t(k.rows),
                                   int16_t(k.cols)),
                  k.encode);
        const std::vector<uint8_t> bytes = contents_and_close(out);
        if (k.encode != 0) {
            EXPECT_TRUE(bytes.empty());
        }
        if (k.decode == 0) continue;
        Image dst(4, 4, 9);
        FILE* in = file_holding(std::vector<uint8_t>{0x80, 0x01, 0xE0, 0x20});
        EXPECT_EQ(lzw_decode_image(in, k.null_image ? nullptr : dst.rows_ptr(), k.a, k.n, int16_t(k.rows),
                                   int16_t(k.cols)),
                  k.decode);
        std::fclose(in);
        EXPECT_EQ(dst, Image(4, 4, 9));
    }
    EXPECT_EQ(lzw_encode_image(img.rows_ptr(), nullptr, 256, 4096, 4, 4), -300);
    EXPECT_EQ(lzw_decode_image(nullptr, img.rows_ptr(), 256, 4096, 4, 4), -300);
}

// Streams that are not LZW streams of the block: the pixels decoded before
// the fault are kept, the rest of the block is as it was.
TEST_F(Lzw, InvalidStreamsStopWithThePixelsSoFar) {
    using C = std::vector<ReferenceEncoder::Code>;
    struct Case {
        const char* what;
        int a;
        C codes;
        std::vector<int> kept;
    } cases[] = {
        {"first code not the clear code", 256, {{5, 9}, {257, 9}}, {}},
        {"a string code right after the clear", 256, {{256, 9}, {258, 9}, {257, 9}}, {}},
        {"after a later clear", 256, {{256, 9}, {4, 9}, {256, 9}, {300, 9}}, {4}},
        {"a code above the next one", 256, {{256, 9}, {5, 9}, {6, 9}, {261, 9}, {257, 9}}, {5, 6}},
        {"a value above 255 after the clear", 512, {{512, 10}, {300, 10}, {513, 10}}, {}},
        {"a value above 255 later", 512, {{512, 10}, {5, 10}, {300, 10}, {513, 10}}, {5}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Image img(1, 6, 99);
        EXPECT_EQ(decoded(pack(k.codes), img, k.a, 4096), -340);
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(img[0][c], c < int(k.kept.size()) ? k.kept[size_t(c)] : 99) << c;
    }

    // A stream that outgrows a smaller dictionary than its encoder's.
    std::mt19937 rng(3);
    Image src = random_row(3000, 256, rng);
    const std::vector<uint8_t> bytes = encoded(src, 256, 4096);
    Image img(1, 3000, 0);
    EXPECT_EQ(decoded(bytes, img, 256, 300), -340);
    int same = 0;
    while (same < 3000 && img[0][same] == src[0][same]) ++same;
    EXPECT_GT(same, 40);  // 41 codes of one value or more came before the overflow
    for (int c = same + 1; c < 3000; ++c) ASSERT_EQ(img[0][c], 0) << c;
}

TEST_F(Lzw, StreamsCutShortKeepThePixelsDecoded) {
    std::mt19937 rng(11);
    Image src = random_row(20000, 200, rng);  // pixels below 200, the block starts at 255
    const std::vector<uint8_t> bytes = encoded(src, 256, 4096);
    for (std::size_t cut :
         {bytes.size() - 1, bytes.size() / 2, std::size_t(4096), std::size_t(1), std::size_t(0)}) {
        SCOPED_TRACE(cut);
        Image img(1, 20000, 255);
        EXPECT_EQ(decoded(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)), img, 256, 4096),
                  -330);
        int done = 0;
        while (done < 20000 && img[0][done] != 255) ++done;
        for (int c = 0; c < done; ++c) ASSERT_EQ(img[0][c], src[0][c]) << c;
        for (int c = done; c < 20000; ++c) ASSERT_EQ(img[0][c], 255) << c;
        if (cut == bytes.size() - 1) {
            EXPECT_GT(done, 19990);  // only the last codes are missing
        }
    }
    // The whole block decoded, but the end code missing: the stream is still cut.
    Image shorter(1, 19000);
    EXPECT_EQ(decoded(std::vector<uint8_t>(bytes.begin(), bytes.end() - 2), shorter, 256, 4096), -330);
    for (int c = 0; c < 19000; ++c) ASSERT_EQ(shorter[0][c], src[0][c]) << c;
    // Values past the block are discarded, and the stream still checked to its end.
    EXPECT_EQ(decoded(bytes, shorter, 256, 4096), 0);
}

TEST_F(Lzw, FlippedBitsNeverBreakTheDecoder) {
    std::mt19937 rng(23);
    for (int trial = 0; trial < 300; ++trial) {
        const int rows = 1 + int(rng() % 8), cols = 1 + int(rng() % 700);
        Image src(rows, cols);
        const unsigned spread = 1 + rng() % 256;
        src.generate([&](int, int) { return rng() % spread; });
        std::vector<uint8_t> bytes = encoded(src, 256, trial % 2 ? 4096 : 300);
        for (int flips = 1 + int(rng() % 3); flips > 0; --flips)
            bytes[rng() % bytes.size()] ^= uint8_t(1 << (rng() % 8));
        Image img(rows + int(rng() % 3), cols);
        const int16_t rc = decoded(bytes, img, 256, trial % 3 ? 4096 : 300);
        ASSERT_TRUE(rc == 0 || rc == -330 || rc == -340) << rc;
    }
}

int g_allowed = 0;
bool refuse_when_used_up() {
    return g_allowed-- <= 0;
}

// Work memory that runs out at each allocation in turn: -10, nothing
// written, the block as it was.
TEST_F(Lzw, WorkMemoryRunningOutAtAnyAllocation) {
    Image img(3, 50);
    img.generate([](int r, int c) { return (r + c / 3) % 9; });
    for (int dictionary : {4096, 70000}) {
        for (int allowed = 0; allowed < 12; ++allowed) {
            SCOPED_TRACE(testing::Message() << dictionary << " " << allowed);
            g_allowed = allowed;
            set_work_memory_hooks({refuse_when_used_up, nullptr});
            int16_t coded = 0;
            const std::vector<uint8_t> bytes = encoded(img, 256, dictionary, &coded);
            Image back(3, 50, 77);
            const int16_t status = coded == 0 ? decoded(bytes, back, 256, dictionary) : coded;
            set_work_memory_hooks({});
            if (status == 0) {
                EXPECT_EQ(back, img);
                continue;
            }
            EXPECT_EQ(status, -10);
            if (coded != 0) {
                EXPECT_TRUE(bytes.empty());
            }
            EXPECT_EQ(back, Image(3, 50, 77));
        }
    }
}

}  // namespace
