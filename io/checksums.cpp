// CRC-32 and Adler-32 (see checksums.h).
#include "io/checksums.h"

#include <array>
#include <bit>
#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "io/checksums.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

#ifndef VELTRA_CHECKSUMS_SCALAR
#define VELTRA_CHECKSUMS_SCALAR
namespace veltra_checksums {

constexpr uint32_t kAdlerBase = 65521;

// The Adler-32 sums of a few bytes, kept below 2^32 between reductions:
// 5552 bytes is the most after which s2 still fits 32 bits.
inline uint32_t adler_bytes(uint32_t adler, const uint8_t* p, std::size_t n) {
    uint32_t s1 = adler & 0xFFFF, s2 = adler >> 16;
    while (n > 0) {
        std::size_t run = n < 5552 ? n : 5552;
        n -= run;
        for (; run >= 4; run -= 4, p += 4) {
            s1 += p[0];
            s2 += s1;
            s1 += p[1];
            s2 += s1;
            s1 += p[2];
            s2 += s1;
            s1 += p[3];
            s2 += s1;
        }
        for (; run > 0; --run) {
            s1 += *p++;
            s2 += s1;
        }
        s1 %= kAdlerBase;
        s2 %= kAdlerBase;
    }
    return s2 << 16 | s1;
}

}  // namespace veltra_checksums
#endif

HWY_BEFORE_NAMESPACE();
namespace veltra_checksums {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Over a run of L bytes (whole vectors of N bytes), s1 grows by the sum of
// the bytes and s2 by L * s1 plus each byte times the number of bytes from
// it to the run's end, itself included. For byte i of vector j (of V) that
// weight is N * (V - 1 - j) + (N - i): the first part comes from adding the
// running sums of the vectors before each vector, the second from weighting
// the bytes of each vector by N - i (pairs of products summed into 32-bit
// lanes).
uint32_t adler(uint32_t adler, const uint8_t* p, std::size_t n) {
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint8_t> d8;
    const hn::Repartition<uint16_t, decltype(d8)> d16;
    const hn::Repartition<int16_t, decltype(d8)> di16;
    const hn::Repartition<int32_t, decltype(d8)> d32;
    const hn::Repartition<uint64_t, decltype(d8)> d64;
    const std::size_t lanes = hn::Lanes(d8);
    // Byte 2k of a vector is the low half of 16-bit lane k, byte 2k + 1 its high half.
    const auto twice_k = hn::ShiftLeft<1>(hn::Iota(di16, 0));
    const auto w_even = hn::Sub(hn::Set(di16, int16_t(lanes)), twice_k);
    const auto w_odd = hn::Sub(w_even, hn::Set(di16, 1));
    const auto low = hn::Set(d16, 0xFF);
    // 2^16 bytes a run keeps every lane far below its limit (the 32-bit
    // weighted sums below 2^16 * 255 * 4 even for 256-byte vectors).
    const std::size_t run_vectors = (std::size_t(1) << 16) / lanes;
    uint64_t s1 = adler & 0xFFFF, s2 = adler >> 16;
    HWY_ALIGN int32_t parts[hn::MaxLanes(d32)];
    while (n >= lanes) {
        const std::size_t vectors = n / lanes < run_vectors ? n / lanes : run_vectors;
        auto sums = hn::Zero(d64), before = hn::Zero(d64);
        auto weighted = hn::Zero(d32), weighted_odd = hn::Zero(d32);
        for (std::size_t v = 0; v < vectors; ++v, p += lanes) {
            const auto x = hn::LoadU(d8, p);
            before = hn::Add(before, sums);
            sums = hn::Add(sums, hn::SumsOf8(x));
            const auto x16 = hn::BitCast(d16, x);
            const auto even = hn::BitCast(di16, hn::And(x16, low));
            const auto odd = hn::BitCast(di16, hn::ShiftRight<8>(x16));
            weighted = hn::ReorderWidenMulAccumulate(d32, even, w_even, weighted, weighted_odd);
            weighted = hn::ReorderWidenMulAccumulate(d32, odd, w_odd, weighted, weighted_odd);
        }
        hn::Store(hn::Add(weighted, weighted_odd), d32, parts);
        uint64_t weight_sum = 0;
        for (std::size_t i = 0; i < hn::Lanes(d32); ++i) weight_sum += uint32_t(parts[i]);
        const std::size_t bytes = vectors * lanes;
        s2 += bytes * s1 + lanes * hn::GetLane(hn::SumOfLanes(d64, before)) + weight_sum;
        s1 += hn::GetLane(hn::SumOfLanes(d64, sums));
        s1 %= kAdlerBase;
        s2 %= kAdlerBase;
        n -= bytes;
    }
    adler = uint32_t(s2 << 16 | s1);
#endif
    return adler_bytes(adler, p, n);
}

}  // namespace HWY_NAMESPACE
}  // namespace veltra_checksums
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace veltra_checksums {
HWY_EXPORT(adler);

// Table k gives the CRC of a byte followed by k zero bytes, so that the CRC
// of 16 bytes is one look-up per byte, all independent.
constexpr std::array<std::array<uint32_t, 256>, 16> kCrcTables = [] {
    std::array<std::array<uint32_t, 256>, 16> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    for (int k = 1; k < 16; ++k)
        for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}();

inline uint32_t load_le32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}

}  // namespace veltra_checksums

uint32_t crc32_update(uint32_t crc, const uint8_t* p, std::size_t n) {
    using veltra_checksums::kCrcTables;
    using veltra_checksums::load_le32;
    const auto& t = kCrcTables;
    uint32_t c = ~crc;
    for (; n >= 16; n -= 16, p += 16) {
        const uint32_t a = load_le32(p) ^ c, b = load_le32(p + 4), d = load_le32(p + 8),
                       e = load_le32(p + 12);
        c = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
            t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
            t[7][d & 0xFF] ^ t[6][(d >> 8) & 0xFF] ^ t[5][(d >> 16) & 0xFF] ^ t[4][d >> 24] ^ t[3][e & 0xFF] ^
            t[2][(e >> 8) & 0xFF] ^ t[1][(e >> 16) & 0xFF] ^ t[0][e >> 24];
    }
    for (; n > 0; --n) c = (c >> 8) ^ t[0][(c ^ *p++) & 0xFF];
    return ~c;
}

uint32_t adler32_update(uint32_t adler, const uint8_t* p, std::size_t n) {
    if (n == 0) return adler;
    return HWY_DYNAMIC_DISPATCH(veltra_checksums::adler)(adler, p, n);
}
#endif
