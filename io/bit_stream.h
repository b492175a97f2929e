// Bit streams of the codecs: codes and words packed most significant bit
// first into bytes, each byte filled from its most significant bit, the last
// byte completed with 0 bits. Header-only, for io/lzw.cpp and io/huffman.cpp.
// Deflate (io/deflate.cpp) packs the other way round: LsbBits below.
//
// BitWriter keeps up to 31 pending bits in a 64-bit accumulator, stores them
// 32 at a time into a memory block and hands the block to fwrite when it is
// full. BitReader reads the input in blocks of 4096 bytes and keeps the next
// bits of the stream at the top of a 64-bit accumulator, refilled 8 bytes at
// a time while a block has that many left.
//
// The position in the stream (Bits) is a small value the codec keeps in a
// local variable through its loop: as the codecs store bytes, a position
// inside an object would have to be read back from memory after each store.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ops/work_memory.h"

namespace bitstream {

inline void store_be32(uint8_t* p, uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

inline void store_le64(uint8_t* p, uint64_t v) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

inline uint64_t load_be64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
}

class BitWriter {
  public:
    static constexpr std::size_t kBlock = 1 << 16;

    struct Bits {
        uint64_t acc;  // the low `pending` bits are the stream's next bits
        int pending;
        uint8_t* at;  // where the next 32 bits go in the block
    };

    explicit BitWriter(FILE* file) : file_(file), block_(work_array<uint8_t>(kBlock + 8)) {}
    ~BitWriter() { work_free(block_); }
    BitWriter(const BitWriter&) = delete;
    BitWriter& operator=(const BitWriter&) = delete;

    bool ready() const { return block_ != nullptr; }
    Bits start() const { return {0, 0, block_}; }

    // Appends the low `width` bits of `code` (width 0..32, higher bits 0).
    void put(Bits& b, uint32_t code, int width) const {
        b.acc = (b.acc << width) | code;
        b.pending += width;
        if (b.pending >= 32) {
            b.pending -= 32;
            store_be32(b.at, uint32_t(b.acc >> b.pending));
            b.at += 4;
            if (b.at >= block_ + kBlock) b.at = drain(b.at);
        }
    }

    // Writes the pending bits, the last byte completed with 0 bits, and
    // everything still held in the block.
    void finish(Bits& b) const {
        while (b.pending >= 8) {
            b.pending -= 8;
            *b.at++ = uint8_t(b.acc >> b.pending);
        }
        if (b.pending > 0) *b.at++ = uint8_t(b.acc << (8 - b.pending));
        b.pending = 0;
        b.at = drain(b.at);
    }

  private:
    // Writes the block up to `end`; returns its start.
    uint8_t* drain(uint8_t* end) const {
        if (end > block_) std::fwrite(block_, 1, std::size_t(end - block_), file_);
        return block_;
    }

    FILE* file_;
    uint8_t* block_;
};

class BitReader {
  public:
    static constexpr std::size_t kBlock = 4096;

    struct Bits {
        // The next `have` bits of the stream at the top; below them 0 or the
        // bits that follow in the stream (a refill may load more bytes than
        // it counts).
        uint64_t acc;
        int have;
        const uint8_t* next;  // the block's first byte not yet in acc
        const uint8_t* end;
    };

    explicit BitReader(FILE* file) : file_(file), block_(work_array<uint8_t>(kBlock)) {}
    ~BitReader() { work_free(block_); }
    BitReader(const BitReader&) = delete;
    BitReader& operator=(const BitReader&) = delete;

    bool ready() const { return block_ != nullptr; }
    Bits start() const { return {0, 0, block_, block_}; }

    // Brings the accumulator to at least 56 bits, or to every bit left when
    // the input ends first.
    void refill(Bits& b) {
        if (b.end - b.next >= 8) {
            b.acc |= load_be64(b.next) >> b.have;
            b.next += (63 - b.have) >> 3;
            b.have |= 56;
        } else {
            b = refill_slowly(b);
        }
    }

    // The next `width` bits (1..32) without consuming them; bits past the
    // end of the input read as 0.
    static uint32_t peek(const Bits& b, int width) { return uint32_t(b.acc >> (64 - width)); }
    static void skip(Bits& b, int width) {
        b.acc <<= width;
        b.have -= width;
    }

    // Reads a code of `width` bits (1..32); false when the input ends first.
    bool get(Bits& b, int width, uint32_t& code) {
        if (b.have < width) {
            refill(b);
            if (b.have < width) return false;
        }
        code = peek(b, width);
        skip(b, width);
        return true;
    }

  private:
    // Byte by byte to the end of the block, then from the next block.
    Bits refill_slowly(Bits b) {
        while (b.have <= 56) {
            if (b.next == b.end) {
                const std::size_t got = std::fread(block_, 1, kBlock, file_);
                if (got == 0) break;
                b.next = block_;
                b.end = block_ + got;
                if (got >= 8) {
                    refill(b);
                    break;
                }
            }
            b.acc |= uint64_t(*b.next++) << (56 - b.have);
            b.have += 8;
        }
        return b;
    }

    FILE* file_;
    uint8_t* block_;
};

// Codes packed least significant bit first, each byte filled from its least
// significant bit (deflate's order), into memory the caller holds. Up to 63
// bits wait in a 64-bit accumulator; a flush stores all 8 bytes of it at
// once and moves on by the whole bytes among them, so the memory needs 8
// bytes of room past the last byte a stream ends on. Kept in local
// variables through a codec's loop, as the writers above.
struct LsbBits {
    uint64_t acc = 0;  // the low `count` bits are the stream's next bits, the others 0
    int count = 0;
};

// Appends the low `width` bits of `code` (higher bits 0); count + width
// must stay below 64.
inline void lsb_put(LsbBits& b, uint64_t code, int width) {
    b.acc |= code << b.count;
    b.count += width;
}

// Stores the whole bytes of the pending bits at `at`; returns the byte after
// them. At most 7 bits stay pending.
inline uint8_t* lsb_flush(LsbBits& b, uint8_t* at) {
    store_le64(at, b.acc);
    const int bytes = b.count >> 3;
    b.acc >>= 8 * bytes;
    b.count &= 7;
    return at + bytes;
}

// Completes the last byte with 0 bits and stores every pending byte.
inline uint8_t* lsb_align(LsbBits& b, uint8_t* at) {
    at = lsb_flush(b, at);  // the bits left over are in the byte at `at` already
    if (b.count == 0) return at;
    b.acc = 0;
    b.count = 0;
    return at + 1;
}

}  // namespace bitstream
