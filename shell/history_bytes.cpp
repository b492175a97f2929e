// Byte runs compared and exchanged on the widest vectors the processor has.
#include "shell/history_bytes.h"

#include <algorithm>
#include <cstring>
#include <utility>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "shell/history_bytes.cpp"
#include "hwy/cache_control.h"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace history_bytes {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Four vectors are folded together before each test, so a run of equal
// bytes costs little more than reading it.
bool equal_run(const uint8_t* HWY_RESTRICT a, const uint8_t* HWY_RESTRICT b, size_t n) {
    const hn::ScalableTag<uint8_t> d;
    const size_t lanes = hn::Lanes(d);
    size_t i = 0;
    for (; i + 4 * lanes <= n; i += 4 * lanes) {
        const auto x0 = hn::Xor(hn::LoadU(d, a + i), hn::LoadU(d, b + i));
        const auto x1 = hn::Xor(hn::LoadU(d, a + i + lanes), hn::LoadU(d, b + i + lanes));
        const auto x2 = hn::Xor(hn::LoadU(d, a + i + 2 * lanes), hn::LoadU(d, b + i + 2 * lanes));
        const auto x3 = hn::Xor(hn::LoadU(d, a + i + 3 * lanes), hn::LoadU(d, b + i + 3 * lanes));
        const auto any = hn::Or(hn::Or(x0, x1), hn::Or(x2, x3));
        if (!hn::AllTrue(d, hn::Eq(any, hn::Zero(d)))) return false;
    }
    for (; i + lanes <= n; i += lanes)
        if (!hn::AllTrue(d, hn::Eq(hn::LoadU(d, a + i), hn::LoadU(d, b + i)))) return false;
    return std::memcmp(a + i, b + i, n - i) == 0;
}

void swap_run(uint8_t* HWY_RESTRICT a, uint8_t* HWY_RESTRICT b, size_t n) {
    const hn::ScalableTag<uint8_t> d;
    const size_t lanes = hn::Lanes(d);
    size_t i = 0;
    for (; i + 2 * lanes <= n; i += 2 * lanes) {
        const auto a0 = hn::LoadU(d, a + i);
        const auto a1 = hn::LoadU(d, a + i + lanes);
        const auto b0 = hn::LoadU(d, b + i);
        const auto b1 = hn::LoadU(d, b + i + lanes);
        hn::StoreU(b0, d, a + i);
        hn::StoreU(b1, d, a + i + lanes);
        hn::StoreU(a0, d, b + i);
        hn::StoreU(a1, d, b + i + lanes);
    }
    for (; i < n; ++i) std::swap(a[i], b[i]);
}

// Saved contents go to memory the caches do not hold (the block of the
// oldest entry, dropped at the limit), a page after another: a page a few
// pages ahead is touched early, so that its address is at hand when the
// stores reach it rather than each new page holding the stores up.
constexpr size_t kPage = 4096;
constexpr size_t kPagesAhead = 4;

void copy_aside(uint8_t* HWY_RESTRICT to, const uint8_t* HWY_RESTRICT from, size_t n, size_t room) {
    const hn::ScalableTag<uint8_t> d;
    const size_t lanes = hn::Lanes(d);
    size_t i = 0;
    // Up to the first aligned vector of the destination, then whole
    // vectors past the caches, then the rest.
    const size_t misaligned = reinterpret_cast<uintptr_t>(to) % (lanes * sizeof(uint8_t));
    const size_t head = misaligned == 0 ? 0 : std::min(n, lanes - misaligned);
    std::memcpy(to, from, head);
    i = head;
    for (; i + 2 * lanes <= n; i += 2 * lanes) {
        if ((reinterpret_cast<uintptr_t>(to + i) & (kPage - 1)) < 2 * lanes && i + kPagesAhead * kPage < room)
            __builtin_prefetch(to + i + kPagesAhead * kPage, 0, 0);
        const auto v0 = hn::LoadU(d, from + i);
        const auto v1 = hn::LoadU(d, from + i + lanes);
        hn::Stream(v0, d, to + i);
        hn::Stream(v1, d, to + i + lanes);
    }
    std::memcpy(to + i, from + i, n - i);
}

}  // namespace HWY_NAMESPACE
}  // namespace history_bytes
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace history_bytes {
HWY_EXPORT(equal_run);
HWY_EXPORT(swap_run);
HWY_EXPORT(copy_aside);
}  // namespace history_bytes

bool bytes_equal(const uint8_t* a, const uint8_t* b, size_t n) {
    return HWY_DYNAMIC_DISPATCH(history_bytes::equal_run)(a, b, n);
}

void bytes_swap(uint8_t* a, uint8_t* b, size_t n) {
    HWY_DYNAMIC_DISPATCH(history_bytes::swap_run)(a, b, n);
}

void bytes_copy_aside(uint8_t* to, const uint8_t* from, size_t n, size_t room) {
    HWY_DYNAMIC_DISPATCH(history_bytes::copy_aside)(to, from, n, std::max(n, room));
}

void bytes_copied() {
    hwy::FlushStream();
}
#endif  // HWY_ONCE
