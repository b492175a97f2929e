// Byte tables in AVX-512 registers (see vbmi_tables.h). The routines are
// compiled for AVX-512 with VBMI by a target attribute and only ever called
// after vbmi_available() said yes.
#include "ops/vbmi_tables.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#define VELTRA_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

bool vbmi_available() {
    // All three features are needed, since the target attribute lets the compiler use any of them;
    // the answer is found once and kept.
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi");
    return has;
}

namespace {

// table[idx] for 64 indexes, the table in t[0..3].
VELTRA_VBMI inline __m512i look(const __m512i* t, __m512i idx) {
    // The permute uses the low 7 bits of each index, so lo is right for 0..127 and hi for
    // 128..255; the top bit then chooses. Index 200 takes entry 72 of hi, which is byte 8 of t[3].
    const __m512i lo = _mm512_permutex2var_epi8(t[0], idx, t[1]);
    const __m512i hi = _mm512_permutex2var_epi8(t[2], idx, t[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(idx), lo, hi);
}

}  // namespace

VELTRA_VBMI int vbmi_lookup(const uint8_t* src, uint8_t* dst, int n, const uint8_t* table) {
    __m512i t[4];
    for (int k = 0; k < 4; ++k) t[k] = _mm512_loadu_si512(table + 64 * k);
    int j = 0;
    // Each step loads its 64 bytes before storing them, which lets src be dst.
    for (; j + 64 <= n; j += 64) _mm512_storeu_si512(dst + j, look(t, _mm512_loadu_si512(src + j)));
    return j;
}

VELTRA_VBMI int vbmi_mix(const uint8_t* a, const uint8_t* b, uint8_t* d, int n, const uint8_t* tables) {
    __m512i t[16];
    for (int k = 0; k < 16; ++k) t[k] = _mm512_loadu_si512(tables + 64 * k);
    const __m512i one = _mm512_set1_epi8(1);
    int j = 0;
    for (; j + 64 <= n; j += 64) {
        const __m512i x = _mm512_loadu_si512(a + j);
        const __m512i y = _mm512_loadu_si512(b + j);
        // The sum saturates here and again with the carry: 200 + 54 + 1 gives 255, and 200 + 60
        // stays at 255.
        const __m512i whole = _mm512_adds_epu8(look(t, x), look(t + 8, y));
        const __mmask64 carry = _mm512_cmpgt_epu8_mask(look(t + 4, x), look(t + 12, y));
        _mm512_storeu_si512(d + j, _mm512_mask_adds_epu8(whole, carry, whole, one));
    }
    return j;
}

#else

bool vbmi_available() {
    return false;
}
// 0 pixels done leaves the whole row to the caller's own loop.
int vbmi_lookup(const uint8_t*, uint8_t*, int, const uint8_t*) {
    return 0;
}
int vbmi_mix(const uint8_t*, const uint8_t*, uint8_t*, int, const uint8_t*) {
    return 0;
}

#endif
