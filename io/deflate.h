// Deflate streams (RFC 1951) in the zlib format (RFC 1950) made of
// literals only, for the PNG writer: no search for repeated strings, only
// Huffman coding of the bytes, which is where filtered photographs lose
// most of their size anyway, at a small part of the time a string search
// takes.
//
// Stream: the two header bytes 78 01 (deflate, 32 KiB window, fastest
// compression), the blocks, the Adler-32 of the data (big-endian). Each
// zlib_block call gives one deflate block of its bytes, whichever of these
// is shorter:
//   - a dynamic-Huffman block: a code for the 256 byte values and the end
//     of block, built from the counts of the block's own bytes (canonical,
//     code lengths at most 15 bits), described in the block's header as
//     deflate describes code lengths (run lengths coded with a code of
//     their own, at most 7 bits); two distance codes of one bit, never
//     used, make the distance code complete, as every inflater takes it;
//   - stored blocks of up to 65535 bytes each, when coding would not make
//     the bytes smaller (noise).
// An empty last block is a fixed-code block holding only the end of block.
//
// Writing goes into memory the caller provides, through bitstream::LsbBits:
// each call returns the byte after the last whole byte it wrote, and bits of
// a byte not yet full wait in the stream for the next call. Every call may
// store up to 8 bytes past the end it returns, inside the bounds below.
//
//   routine                  writes at most
//   zlib_start               kZlibStartBytes
//   zlib_block (n bytes)     zlib_block_bound(n)
//   zlib_finish              kZlibFinishBytes
//
// deflate_code_lengths gives the lengths of a length-limited prefix code
// for symbol counts: a Huffman code's lengths, and when some exceed the
// limit, those lengths cut to the limit and the code made complete again
// by lengthening the longest codes below it (a little longer on average
// than an optimal limited code, for a few hundred operations).
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/bit_stream.h"

// The state of a stream between calls.
struct ZlibStream {
    bitstream::LsbBits bits;
    uint32_t adler = 1;  // of the data so far
};

constexpr std::size_t kZlibStartBytes = 2 + 8;
constexpr std::size_t kZlibFinishBytes = 1 + 4 + 8;
// Stored blocks at worst: 5 bytes of header each 65535 bytes, one byte the
// bits before them may complete, and 8 of room.
constexpr std::size_t zlib_block_bound(std::size_t n) {
    return n + 5 * (n / 65535 + 1) + 1 + 8;
}

uint8_t* zlib_start(ZlibStream* z, uint8_t* out);
// One block of n bytes (data may be null when n is 0); `last` marks the
// stream's last block.
uint8_t* zlib_block(ZlibStream* z, const uint8_t* data, std::size_t n, bool last, uint8_t* out);
// The last byte's bits and the Adler-32.
uint8_t* zlib_finish(ZlibStream* z, uint8_t* out);

// Code lengths for symbols 0..n - 1 of the given counts: 0 for a symbol of
// count 0, else 1..limit, forming a complete prefix code (the sum of
// 2^-length is 1). A single symbol of nonzero count gets length 1 and so
// does one other symbol (the lowest other one), as no complete code has
// one word. Takes 2 <= n <= 320 and 1 <= limit <= 15 with n <= 2^limit;
// counts of any size (sums in 64 bits).
void deflate_code_lengths(const uint32_t* counts, int n, int limit, uint8_t* lengths);
