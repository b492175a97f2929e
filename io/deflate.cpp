// Huffman-only zlib streams (see deflate.h).
#include "io/deflate.h"

#include <algorithm>
#include <cstring>

#include "io/checksums.h"
#include "ops/byte_counts.h"

namespace {

using bitstream::lsb_align;
using bitstream::lsb_flush;
using bitstream::lsb_put;
using bitstream::LsbBits;

constexpr int kMaxCodeBits = 15;
constexpr int kMaxLengthCodeBits = 7;
constexpr int kLiterals = 257;  // the byte values and the end of block (256)
constexpr int kEndOfBlock = 256;
constexpr int kDistances = 2;       // never used; two of one bit make a complete code
constexpr int kLengthSymbols = 19;  // the alphabet coding the code lengths
constexpr std::size_t kStoredMax = 65535;

// The order in which a block's header gives the lengths of the code-length code.
constexpr uint8_t kLengthOrder[kLengthSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                  11, 4,  12, 3, 13, 2, 14, 1, 15};

// Lengths of an optimal prefix code for the counts of `a` (ascending), in
// place: afterwards a[i] is the length of the i-th smallest (Moffat and
// Katajainen's in-place method; first the inner nodes' weights and parents,
// then their depths, then the leaves' depths). m >= 2.
void minimum_redundancy(uint64_t* a, int m) {
    a[0] += a[1];
    int root = 0, leaf = 2;
    for (int next = 1; next < m - 1; ++next) {
        if (leaf >= m || a[root] < a[leaf]) {
            a[next] = a[root];
            a[root++] = uint64_t(next);
        } else {
            a[next] = a[leaf++];
        }
        if (leaf >= m || (root < next && a[root] < a[leaf])) {
            a[next] += a[root];
            a[root++] = uint64_t(next);
        } else {
            a[next] += a[leaf++];
        }
    }
    a[m - 2] = 0;
    for (int next = m - 3; next >= 0; --next) a[next] = a[a[next]] + 1;
    int available = 1, used = 0, depth = 0, root_at = m - 2, next = m - 1;
    while (available > 0) {
        while (root_at >= 0 && a[root_at] == uint64_t(depth)) {
            ++used;
            --root_at;
        }
        while (available > used) {
            a[next--] = uint64_t(depth);
            --available;
        }
        available = 2 * used;
        ++depth;
        used = 0;
    }
}

uint32_t reversed(uint32_t code, int bits) {
    uint32_t r = 0;
    for (int i = 0; i < bits; ++i, code >>= 1) r = r << 1 | (code & 1);
    return r;
}

// The canonical codes of the lengths, bit-reversed as deflate sends them
// (the code's first bit in the lowest bit).
void canonical_codes(const uint8_t* lengths, int n, uint32_t* codes) {
    int per_length[kMaxCodeBits + 1] = {};
    for (int s = 0; s < n; ++s) ++per_length[lengths[s]];
    per_length[0] = 0;
    uint32_t next[kMaxCodeBits + 1] = {};
    uint32_t code = 0;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
        code = (code + uint32_t(per_length[len - 1])) << 1;
        next[len] = code;
    }
    for (int s = 0; s < n; ++s) codes[s] = lengths[s] != 0 ? reversed(next[lengths[s]]++, lengths[s]) : 0;
}

// The code lengths of a block's header, run-length coded: symbols 0..15 a
// length, 16 the previous length 3..6 times (2 extra bits), 17 zeros 3..10
// times (3 bits), 18 zeros 11..138 times (7 bits).
struct LengthRuns {
    uint8_t symbol[kLiterals + kDistances];
    uint8_t extra[kLiterals + kDistances];
    int size = 0;
    void add(int s, int e) {
        symbol[size] = uint8_t(s);
        extra[size++] = uint8_t(e);
    }
};

constexpr int kExtraBits[kLengthSymbols] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};

void run_lengths(const uint8_t* lengths, int n, LengthRuns* runs) {
    for (int i = 0; i < n;) {
        const uint8_t len = lengths[i];
        int run = 1;
        while (i + run < n && lengths[i + run] == len) ++run;
        i += run;
        if (len == 0) {
            for (; run >= 11; run -= std::min(run, 138)) runs->add(18, std::min(run, 138) - 11);
            if (run >= 3) {
                runs->add(17, run - 3);
                run = 0;
            }
        } else {
            runs->add(len, 0);
            --run;
            for (; run >= 3; run -= std::min(run, 6)) runs->add(16, std::min(run, 6) - 3);
        }
        for (; run > 0; --run) runs->add(len, 0);
    }
}

// Bits put one field at a time, for the headers.
struct HeaderWriter {
    LsbBits& bits;
    uint8_t*& out;
    void put(uint32_t value, int width) {
        lsb_put(bits, value, width);
        out = lsb_flush(bits, out);
    }
};

// The counts of the byte values (four tables in turn, see ops/byte_counts.h).
void count_bytes(const uint8_t* p, std::size_t n, uint32_t* counts) {
    uint32_t t[4][256] = {};
    constexpr std::size_t kPiece = std::size_t(1) << 30;
    for (std::size_t done = 0; done < n; done += kPiece)
        count_bytes_4(p + done, int(std::min(kPiece, n - done)), t);
    for (int v = 0; v < 256; ++v) counts[v] = t[0][v] + t[1][v] + t[2][v] + t[3][v];
}

// The codes of the bytes, K of them between flushes: K codes of at most
// 56 / K bits each fit beside the 7 bits a flush may leave.
template <int K>
uint8_t* put_bytes(const uint8_t* p, std::size_t n, const uint64_t* code, const uint8_t* width, LsbBits& b,
                   uint8_t* out) {
    uint64_t acc = b.acc;
    int count = b.count;
    std::size_t i = 0;
    for (; i + K <= n; i += K) {
        for (int k = 0; k < K; ++k) {
            const uint8_t v = p[i + k];
            acc |= code[v] << count;
            count += width[v];
        }
        bitstream::store_le64(out, acc);
        out += count >> 3;
        acc >>= count & 56;
        count &= 7;
    }
    b.acc = acc;
    b.count = count;
    for (; i < n; ++i) {
        lsb_put(b, code[p[i]], width[p[i]]);
        out = lsb_flush(b, out);
    }
    return out;
}

uint8_t* put_stored(LsbBits& bits, const uint8_t* data, std::size_t n, bool last, uint8_t* out) {
    do {
        const std::size_t piece = std::min(n, kStoredMax);
        const bool final = last && piece == n;
        lsb_put(bits, final ? 1 : 0, 3);  // BFINAL, BTYPE 00
        out = lsb_align(bits, out);
        const uint8_t head[4] = {uint8_t(piece), uint8_t(piece >> 8), uint8_t(~piece), uint8_t(~piece >> 8)};
        std::memcpy(out, head, 4);
        if (piece > 0) std::memcpy(out + 4, data, piece);
        out += 4 + piece;
        data += piece;
        n -= piece;
    } while (n > 0);
    return out;
}

}  // namespace

void deflate_code_lengths(const uint32_t* counts, int n, int limit, uint8_t* lengths) {
    uint64_t key[320];
    int m = 0;
    for (int s = 0; s < n; ++s) {
        lengths[s] = 0;
        if (counts[s] != 0) key[m++] = uint64_t(counts[s]) << 9 | uint64_t(s);
    }
    if (m == 0) return;
    if (m == 1) {
        const int s = int(key[0] & 511);
        lengths[s] = 1;
        lengths[s == 0 ? 1 : 0] = 1;
        return;
    }
    std::sort(key, key + m);
    uint64_t a[320];
    for (int i = 0; i < m; ++i) a[i] = key[i] >> 9;
    minimum_redundancy(a, m);
    // How many codes of each length, the ones beyond the limit cut to it.
    uint32_t per_length[kMaxCodeBits + 1] = {};
    for (int i = 0; i < m; ++i) ++per_length[std::min<uint64_t>(a[i], uint64_t(limit))];
    // Cutting made the code overfull (the sum of 2^-length above 1), by one
    // unit of 2^-limit for each step below: a code at the limit goes, and
    // the longest code under the limit becomes two codes one bit longer.
    uint64_t total = 0;
    for (int len = 1; len <= limit; ++len) total += uint64_t(per_length[len]) << (limit - len);
    for (; total > uint64_t(1) << limit; --total) {
        --per_length[limit];
        for (int len = limit - 1; len > 0; --len)
            if (per_length[len] != 0) {
                --per_length[len];
                per_length[len + 1] += 2;
                break;
            }
    }
    // The longest codes to the rarest symbols.
    int i = 0;
    for (int len = limit; len > 0; --len)
        for (uint32_t k = 0; k < per_length[len]; ++k) lengths[key[i++] & 511] = uint8_t(len);
}

uint8_t* zlib_start(ZlibStream* z, uint8_t* out) {
    *z = ZlibStream{};
    out[0] = 0x78;  // deflate, 32 KiB window
    out[1] = 0x01;  // fastest compression, no dictionary; 0x7801 is a multiple of 31
    return out + 2;
}

uint8_t* zlib_block(ZlibStream* z, const uint8_t* data, std::size_t n, bool last, uint8_t* out) {
    LsbBits& bits = z->bits;
    if (n == 0) {
        if (!last) return out;
        lsb_put(bits, 1 | 1 << 1, 3);  // BFINAL, fixed codes
        lsb_put(bits, 0, 7);           // the end of block
        return lsb_flush(bits, out);
    }
    z->adler = adler32_update(z->adler, data, n);

    uint32_t counts[kLiterals + kDistances];
    count_bytes(data, n, counts);
    counts[kEndOfBlock] = 1;
    uint8_t lengths[kLiterals + kDistances];
    deflate_code_lengths(counts, kLiterals, kMaxCodeBits, lengths);
    lengths[kLiterals] = lengths[kLiterals + 1] = 1;

    LengthRuns runs;
    run_lengths(lengths, kLiterals + kDistances, &runs);
    uint32_t run_counts[kLengthSymbols] = {};
    for (int i = 0; i < runs.size; ++i) ++run_counts[runs.symbol[i]];
    uint8_t run_lengths_of[kLengthSymbols];
    deflate_code_lengths(run_counts, kLengthSymbols, kMaxLengthCodeBits, run_lengths_of);
    int header_lengths = kLengthSymbols;
    while (header_lengths > 4 && run_lengths_of[kLengthOrder[header_lengths - 1]] == 0) --header_lengths;

    // Both forms' sizes in bits, from where the stream stands.
    uint64_t coded = 3 + 5 + 5 + 4 + 3 * uint64_t(header_lengths);
    for (int i = 0; i < runs.size; ++i) coded += run_lengths_of[runs.symbol[i]] + kExtraBits[runs.symbol[i]];
    for (int s = 0; s < kLiterals; ++s) coded += uint64_t(counts[s]) * lengths[s];
    const uint64_t pieces = (n + kStoredMax - 1) / kStoredMax;
    const uint64_t first_pad = (8 - (uint64_t(bits.count) + 3) % 8) % 8;
    const uint64_t stored = first_pad + pieces * 35 + (pieces - 1) * 5 + 8 * uint64_t(n);
    if (stored <= coded) return put_stored(bits, data, n, last, out);

    HeaderWriter h{bits, out};
    h.put((last ? 1 : 0) | 2 << 1, 3);  // BFINAL, dynamic codes
    h.put(kLiterals - 257, 5);
    h.put(kDistances - 1, 5);
    h.put(uint32_t(header_lengths - 4), 4);
    for (int i = 0; i < header_lengths; ++i) h.put(run_lengths_of[kLengthOrder[i]], 3);
    uint32_t run_codes[kLengthSymbols];
    canonical_codes(run_lengths_of, kLengthSymbols, run_codes);
    for (int i = 0; i < runs.size; ++i) {
        const int s = runs.symbol[i];
        h.put(run_codes[s] | uint32_t(runs.extra[i]) << run_lengths_of[s], run_lengths_of[s] + kExtraBits[s]);
    }

    uint32_t codes[kLiterals];
    canonical_codes(lengths, kLiterals, codes);
    uint64_t code[256];
    uint8_t width[256];
    int longest = 1;
    for (int v = 0; v < 256; ++v) {
        code[v] = codes[v];
        width[v] = lengths[v];
        longest = std::max(longest, int(lengths[v]));
    }
    using Put =
        uint8_t* (*)(const uint8_t*, std::size_t, const uint64_t*, const uint8_t*, LsbBits&, uint8_t*);
    static constexpr Put kPutBytes[] = {put_bytes<3>, put_bytes<4>, put_bytes<5>,
                                        put_bytes<6>, put_bytes<7>, put_bytes<8>};
    out = kPutBytes[std::min(56 / longest, 8) - 3](data, n, code, width, bits, out);
    h.put(codes[kEndOfBlock], lengths[kEndOfBlock]);
    return out;
}

uint8_t* zlib_finish(ZlibStream* z, uint8_t* out) {
    out = lsb_align(z->bits, out);
    const uint32_t a = z->adler;
    const uint8_t tail[4] = {uint8_t(a >> 24), uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)};
    std::memcpy(out, tail, 4);
    return out + 4;
}
