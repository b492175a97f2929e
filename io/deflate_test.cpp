// Huffman-only zlib streams and the checksums of PNG files, against zlib
// (a test-only peer): zlib inflates every stream we write back to its bytes,
// and its crc32 and adler32 agree with ours.
#include "io/deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <queue>
#include <random>
#include <vector>

#include "io/checksums.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(Checksums, AgreeWithZlibOnRandomLengthsAndSplits) {
    std::mt19937 rng(1950);
    Bytes data(3 << 20);
    for (uint8_t& b : data) b = uint8_t(rng());
    Bytes ones(3 << 20, 0xFF);  // the largest sums Adler-32 can meet
    std::vector<std::size_t> lengths = {0,  1,  2,  3,    15,   16,   17,    31,    32,    33,
                                        63, 64, 65, 5551, 5552, 5553, 65535, 65536, 65537, (3u << 20) - 64};
    for (int i = 0; i < 40; ++i) lengths.push_back(rng() % 300000);
    for (const Bytes* src : {&data, &ones})
        for (std::size_t n : lengths) {
            const std::size_t at = rng() % 61;  // any alignment
            const uint8_t* p = src->data() + at;
            SCOPED_TRACE(testing::Message() << n << " bytes at " << at);
            EXPECT_EQ(crc32_update(0, p, n), uint32_t(crc32(0, p, uInt(n))));
            EXPECT_EQ(adler32_update(1, p, n), uint32_t(adler32(1, p, uInt(n))));
            const std::size_t cut = n ? rng() % n : 0;  // continued over a second part
            EXPECT_EQ(crc32_update(crc32_update(0, p, cut), p + cut, n - cut),
                      uint32_t(crc32(0, p, uInt(n))));
            EXPECT_EQ(adler32_update(adler32_update(1, p, cut), p + cut, n - cut),
                      uint32_t(adler32(1, p, uInt(n))));
        }
}

// ---- Code lengths

// The lengths of an optimal (unlimited) Huffman code, the plain way.
std::vector<int> huffman_lengths(const std::vector<uint32_t>& counts) {
    struct Node {
        uint64_t weight;
        int left, right;
    };
    std::vector<Node> nodes;
    using Item = std::pair<uint64_t, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
    for (std::size_t s = 0; s < counts.size(); ++s) {
        nodes.push_back({counts[s], -1, -1});
        if (counts[s]) q.push({counts[s], int(s)});
    }
    std::vector<int> len(counts.size(), 0);
    if (q.size() < 2) return len;
    while (q.size() > 1) {
        const Item a = q.top();
        q.pop();
        const Item b = q.top();
        q.pop();
        nodes.push_back({a.first + b.first, a.second, b.second});
        q.push({a.first + b.first, int(nodes.size() - 1)});
    }
    std::function<void(int, int)> walk = [&](int n, int depth) {
        if (nodes[n].left < 0) {
            len[n] = depth;
            return;
        }
        walk(nodes[n].left, depth + 1);
        walk(nodes[n].right, depth + 1);
    };
    walk(q.top().second, 0);
    return len;
}

// The lengths of an optimal code with lengths at most `limit`, by
// package-merge: the cheapest 2 (m - 1) items of the list built by pairing
// off the list one level deeper and merging the pairs with the leaves; a
// symbol's length is how many of them hold it.
std::vector<int> limited_lengths(const std::vector<uint32_t>& counts, int limit) {
    struct Item {
        uint64_t weight;
        std::vector<int> symbols;
    };
    std::vector<Item> leaves;
    for (std::size_t s = 0; s < counts.size(); ++s)
        if (counts[s]) leaves.push_back({counts[s], {int(s)}});
    std::stable_sort(leaves.begin(), leaves.end(),
                     [](const Item& a, const Item& b) { return a.weight < b.weight; });
    std::vector<int> len(counts.size(), 0);
    if (leaves.size() < 2) return len;
    std::vector<Item> list = leaves;
    for (int level = 1; level < limit; ++level) {
        std::vector<Item> merged = leaves;
        for (std::size_t i = 0; i + 1 < list.size(); i += 2) {
            Item p{list[i].weight + list[i + 1].weight, list[i].symbols};
            p.symbols.insert(p.symbols.end(), list[i + 1].symbols.begin(), list[i + 1].symbols.end());
            merged.push_back(std::move(p));
        }
        std::stable_sort(merged.begin(), merged.end(),
                         [](const Item& a, const Item& b) { return a.weight < b.weight; });
        list = std::move(merged);
    }
    for (std::size_t i = 0; i < 2 * (leaves.size() - 1); ++i)
        for (int s : list[i].symbols) ++len[std::size_t(s)];
    return len;
}

std::vector<uint32_t> fibonacci(int n) {
    std::vector<uint32_t> f = {1, 1};
    while (int(f.size()) < n) f.push_back(f[f.size() - 1] + f[f.size() - 2]);
    f.resize(std::size_t(n));
    return f;
}

TEST(DeflateCodeLengths, CompleteLimitedAndNoWorseThanNeeded) {
    struct Case {
        const char* name;
        std::vector<uint32_t> counts;
        int limit;
    };
    std::mt19937 rng(7);
    std::vector<uint32_t> skewed_bytes(257);
    for (uint32_t& c : skewed_bytes) c = uint32_t(std::exp(double(rng() % 2000) / 100.0));  // up to e^20
    std::vector<uint32_t> sparse(257, 0);
    sparse[3] = 5;
    sparse[200] = 1;
    sparse[256] = 1;
    std::vector<uint32_t> one_of_19(19, 0);
    one_of_19[0] = 40;
    std::vector<uint32_t> one_last(19, 0);
    one_last[0] = 0;
    one_last[18] = 3;
    const std::vector<Case> cases = {
        {"fibonacci 24, limit 15", fibonacci(24), 15},  // unlimited: 23 bits
        {"fibonacci 45, limit 15", fibonacci(45), 15},  // counts to 1.1e9
        {"fibonacci 19, limit 7", fibonacci(19), 7},
        {"fibonacci 10, limit 15 (fits)", fibonacci(10), 15},
        {"all equal 257", std::vector<uint32_t>(257, 9), 15},
        {"all equal 19, limit 7", std::vector<uint32_t>(19, 1), 7},
        {"skewed bytes", skewed_bytes, 15},
        {"sparse", sparse, 15},
        {"two symbols", {0, 0, 12, 0, 1}, 15},
        {"one symbol", one_of_19, 7},
        {"one symbol, the last", one_last, 7},
        {"powers of two",
         {1, 1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536},
         15},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const int n = int(k.counts.size());
        std::vector<uint8_t> len(std::size_t(n), 99);
        deflate_code_lengths(k.counts.data(), n, k.limit, len.data());
        const std::vector<int> best = huffman_lengths(k.counts),
                               best_limited = limited_lengths(k.counts, k.limit);
        const int used =
            int(std::count_if(k.counts.begin(), k.counts.end(), [](uint32_t c) { return c != 0; }));
        double kraft = 0;
        uint64_t cost = 0, best_cost = 0, limited_cost = 0;
        int longest = 0;
        for (int s = 0; s < n; ++s) {
            EXPECT_LE(len[s], k.limit) << s;
            if (k.counts[s] != 0) {
                EXPECT_GE(len[s], 1) << s;
            } else if (used > 1) {
                EXPECT_EQ(len[s], 0) << s;
            }
            if (len[s]) kraft += std::ldexp(1.0, -len[s]);
            cost += uint64_t(k.counts[s]) * len[s];
            best_cost += uint64_t(k.counts[s]) * uint64_t(best[s]);
            limited_cost += uint64_t(k.counts[s]) * uint64_t(best_limited[s]);
            longest = std::max(longest, best[s]);
            for (int t = 0; t < n; ++t) {  // a more frequent symbol never has the longer code
                if (k.counts[s] > k.counts[t] && k.counts[t] != 0) {
                    EXPECT_LE(len[s], len[t]) << s << " " << t;
                }
            }
        }
        EXPECT_EQ(kraft, 1.0);  // complete: every bit sequence begins a code
        if (used == 1) {
            EXPECT_EQ(std::count(len.begin(), len.end(), 1), 2);
        } else if (longest <= k.limit) {
            EXPECT_EQ(cost, best_cost);  // the limit did not bind: an optimal code
        } else {
            // Near the best limited code: within 1% at deflate's 15 bits, the
            // code of the byte values (at 7 bits only a few header bits are at stake).
            EXPECT_LE(double(cost), (k.limit == 15 ? 1.01 : 1.15) * double(limited_cost));
        }
    }
}

// ---- Streams

// A zlib stream of the data in blocks of the given sizes (the rest in the
// last block).
Bytes zlib_of(const Bytes& data, const std::vector<std::size_t>& blocks) {
    Bytes out(kZlibStartBytes + kZlibFinishBytes);
    std::size_t room = out.size();
    for (std::size_t b : blocks) room += zlib_block_bound(b);
    room += zlib_block_bound(data.size());
    out.resize(room);
    ZlibStream z;
    uint8_t* at = zlib_start(&z, out.data());
    std::size_t done = 0;
    for (std::size_t b : blocks) {
        const std::size_t n = std::min(b, data.size() - done);
        at = zlib_block(&z, data.data() + done, n, false, at);
        done += n;
    }
    at = zlib_block(&z, data.data() + done, data.size() - done, true, at);
    at = zlib_finish(&z, at);
    out.resize(std::size_t(at - out.data()));
    return out;
}

// zlib's inflate of a whole stream; false unless it ends exactly there.
bool inflated(const Bytes& stream, std::size_t expect, Bytes* out) {
    out->assign(expect + 1, 0xA5);
    uLongf size = uLongf(out->size());
    if (uncompress(out->data(), &size, stream.data(), uLong(stream.size())) != Z_OK) return false;
    out->resize(size);
    return true;
}

Bytes random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (uint8_t& v : b) v = uint8_t(rng());
    return b;
}

// Bytes i with counts[i], shuffled.
Bytes with_counts(const std::vector<uint32_t>& counts, unsigned seed) {
    Bytes b;
    for (std::size_t s = 0; s < counts.size(); ++s) b.insert(b.end(), counts[s], uint8_t(s));
    std::mt19937 rng(seed);
    std::shuffle(b.begin(), b.end(), rng);
    return b;
}

// Text-like bytes: a few letters often, the rest seldom.
Bytes skewed(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::geometric_distribution<int> g(0.08);
    Bytes b(n);
    for (uint8_t& v : b) v = uint8_t(std::min(g(rng), 255));
    return b;
}

TEST(ZlibStream, InflatesToItsBytes) {
    struct Case {
        const char* name;
        Bytes data;
        std::vector<std::size_t> blocks;  // before the last
        bool smaller;                     // the stream must be smaller than the data
    };
    const Bytes noise = random_bytes(200000, 1), text = skewed(150000, 2);
    Bytes half_noise = skewed(70000, 3);
    const Bytes tail = random_bytes(70000, 4);
    half_noise.insert(half_noise.end(), tail.begin(), tail.end());
    const std::vector<Case> cases = {
        {"empty", {}, {}, false},
        {"one byte", {42}, {}, false},
        {"one value throughout (one code besides the end)", Bytes(100000, 0), {}, true},
        {"255 throughout", Bytes(70000, 255), {}, true},
        {"two values", with_counts({5000, 0, 0, 0, 0, 0, 0, 7}, 5), {}, true},
        {"fibonacci counts: codes longer than 15 bits without the limit",
         with_counts(fibonacci(24), 6),
         {},
         true},
        {"noise: stored, in pieces of 65535", noise, {}, false},
        {"skewed", text, {}, true},
        {"many blocks of odd sizes", text, {1, 7, 1000, 13, 65535, 2, 40000}, true},
        {"empty blocks between", text, {0, 500, 0, 0, 30000}, true},
        {"coded then stored then coded", half_noise, {70000, 35000}, false},
        {"stored blocks at every bit position", noise, {1, 2, 3, 4, 5, 6, 7, 8, 65536, 65535}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Bytes stream = zlib_of(k.data, k.blocks);
        Bytes back;
        ASSERT_TRUE(inflated(stream, k.data.size(), &back));
        EXPECT_TRUE(back == k.data);
        if (k.smaller) {
            EXPECT_LT(stream.size(), k.data.size());
        }
        // Never much more than the bytes themselves: stored where coding does not pay.
        std::size_t stored = 2 + 4 + k.data.size() + 5 * (k.data.size() / 65535 + 1) * (k.blocks.size() + 1);
        EXPECT_LE(stream.size(), stored);
    }
}

// Streams inflated a little at a time (as PNG readers feed IDAT chunks) and
// the distance code zlib checks strictly.
TEST(ZlibStream, InflatesInSmallSteps) {
    const Bytes data = skewed(90000, 8);
    const Bytes stream = zlib_of(data, {30000, 30000});
    z_stream s{};
    ASSERT_EQ(inflateInit(&s), Z_OK);
    Bytes out(data.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    int e = Z_OK;
    for (std::size_t at = 0; at < stream.size() && e == Z_OK; at += 7) {
        s.next_in = const_cast<uint8_t*>(stream.data() + at);
        s.avail_in = uInt(std::min<std::size_t>(7, stream.size() - at));
        e = inflate(&s, Z_NO_FLUSH);
    }
    EXPECT_EQ(e, Z_STREAM_END);
    EXPECT_EQ(s.total_out, data.size());
    inflateEnd(&s);
    EXPECT_TRUE(out == data);
}

}  // namespace
