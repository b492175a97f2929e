// Byte tables of 256 entries in AVX-512 registers with VBMI's two-table byte
// permute: 64 pixels a step. These are called from the AVX-512 form of the
// vector loops when the processor has VBMI (Highway's own AVX-512 target
// does not assume it), and do the leading multiple of 64 pixels; the caller
// does the rest.
//
//   vbmi_available()                       whether the processor has AVX-512 VBMI
//   vbmi_lookup(src, dst, n, table)        dst[j] = table[src[j]]; src may be dst
//   vbmi_mix(a, b, d, n, tables)           d[j] = min(ip[a] + iq[b] + (rank[a] > thr[b]), 255),
//                                          tables = ip, rank, iq, thr (256 bytes each)
// Both return the pixels done: n rounded down to 64 (0 where VBMI is absent).
#pragma once

#include <cstdint>

bool vbmi_available();
int vbmi_lookup(const uint8_t* src, uint8_t* dst, int n, const uint8_t* table);
int vbmi_mix(const uint8_t* a, const uint8_t* b, uint8_t* d, int n, const uint8_t* tables);
