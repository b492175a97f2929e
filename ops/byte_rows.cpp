// Vector loops over rows of bytes (see byte_rows.h).
//
// Where the processor has AVX-512 with VBMI, a table of 256 bytes sits in
// four registers and two two-table permutes and a blend on the index's top
// bit map 64 pixels (ops/vbmi_tables.h, called from the AVX-512 target).
// Elsewhere the table is taken 16 entries at a time with the in-block byte
// shuffle, which every vector instruction set has.
#include "ops/byte_rows.h"

#include <cstddef>
#include <cstring>

#include "ops/vbmi_tables.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "ops/byte_rows.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace veltra_bytes {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void lookup(const uint8_t* src, uint8_t* dst, int n, const uint8_t* table) {
    int j = 0;
#if HWY_TARGET == HWY_AVX3
    if (vbmi_available()) j = vbmi_lookup(src, dst, n, table);
#endif
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint8_t> d;
    const int lanes = int(hn::Lanes(d));
    if (n - j >= 4 * lanes) {
        decltype(hn::Zero(d)) parts[16];
        for (int g = 0; g < 16; ++g) parts[g] = hn::LoadDup128(d, table + 16 * g);
        const auto low = hn::Set(d, uint8_t(15));
        for (; j + lanes <= n; j += lanes) {
            const auto idx = hn::LoadU(d, src + j);
            const auto in_part = hn::And(idx, low);
            const auto part = hn::ShiftRight<4>(idx);
            auto out = hn::TableLookupBytes(parts[0], in_part);
            for (int g = 1; g < 16; ++g)
                out = hn::IfThenElse(hn::Eq(part, hn::Set(d, uint8_t(g))),
                                     hn::TableLookupBytes(parts[g], in_part), out);
            hn::StoreU(out, d, dst + j);
        }
    }
#endif
    for (; j < n; ++j) dst[j] = table[src[j]];
}

int first_above(const uint8_t* p, int n, uint8_t limit) {
    const hn::ScalableTag<uint8_t> d;
    const int lanes = int(hn::Lanes(d));
    const auto lim = hn::Set(d, limit);
    int j = 0;
    for (; j + 4 * lanes <= n; j += 4 * lanes) {
        // Four vectors per test keep the loop on the loads.
        const auto a = hn::Max(hn::LoadU(d, p + j), hn::LoadU(d, p + j + lanes));
        const auto b = hn::Max(hn::LoadU(d, p + j + 2 * lanes), hn::LoadU(d, p + j + 3 * lanes));
        if (!hn::AllFalse(d, hn::Gt(hn::Max(a, b), lim))) break;
    }
    for (; j + lanes <= n; j += lanes) {
        const intptr_t k = hn::FindFirstTrue(d, hn::Gt(hn::LoadU(d, p + j), lim));
        if (k >= 0) return j + int(k);
    }
    for (; j < n; ++j)
        if (p[j] > limit) return j;
    return -1;
}

int first_difference(const uint8_t* a, const uint8_t* b, int n) {
    const hn::ScalableTag<uint8_t> d;
    const int lanes = int(hn::Lanes(d));
    int j = 0;
    for (; j + 4 * lanes <= n; j += 4 * lanes) {
        const auto x0 = hn::Xor(hn::LoadU(d, a + j), hn::LoadU(d, b + j));
        const auto x1 = hn::Xor(hn::LoadU(d, a + j + lanes), hn::LoadU(d, b + j + lanes));
        const auto x2 = hn::Xor(hn::LoadU(d, a + j + 2 * lanes), hn::LoadU(d, b + j + 2 * lanes));
        const auto x3 = hn::Xor(hn::LoadU(d, a + j + 3 * lanes), hn::LoadU(d, b + j + 3 * lanes));
        if (!hn::AllTrue(d, hn::Eq(hn::Or(hn::Or(x0, x1), hn::Or(x2, x3)), hn::Zero(d)))) break;
    }
    for (; j + lanes <= n; j += lanes) {
        const intptr_t k = hn::FindFirstTrue(d, hn::Ne(hn::LoadU(d, a + j), hn::LoadU(d, b + j)));
        if (k >= 0) return j + int(k);
    }
    for (; j < n; ++j)
        if (a[j] != b[j]) return j;
    return n;
}

}  // namespace HWY_NAMESPACE
}  // namespace veltra_bytes
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace veltra_bytes {
HWY_EXPORT(lookup);
HWY_EXPORT(first_above);
HWY_EXPORT(first_difference);
}  // namespace veltra_bytes

void bytes_lookup(const uint8_t* src, uint8_t* dst, int n, const uint8_t* table) {
    HWY_DYNAMIC_DISPATCH(veltra_bytes::lookup)(src, dst, n, table);
}

int bytes_first_above(const uint8_t* p, int n, uint8_t limit) {
    return HWY_DYNAMIC_DISPATCH(veltra_bytes::first_above)(p, n, limit);
}

int bytes_first_difference(const uint8_t* a, const uint8_t* b, int n) {
    return HWY_DYNAMIC_DISPATCH(veltra_bytes::first_difference)(a, b, n);
}
#endif  // HWY_ONCE
