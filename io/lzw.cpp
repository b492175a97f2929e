// LZW code streams of grey-level images (see lzw.h).
//
// The encoder's dictionary is an open-addressing table from (prefix code,
// value) to code, one 64-bit slot per entry holding the key and the code, so
// a lookup is one load in the common case and a clear empties the table in
// one pass. The decoder keeps every string where it first appeared in a
// contiguous output block (its start and length), so each code is one short
// copy out of the block.
#include "io/lzw.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "io/bit_stream.h"
#include "ops/work_memory.h"

namespace {

using bitstream::BitReader;
using bitstream::BitWriter;

struct Widths {
    int width;     // w0
    uint32_t top;  // the first threshold T
};

Widths initial_widths(int32_t alphabet) {
    if (alphabet <= 3) return {3, 7};
    const auto t = uint32_t(2 * alphabet - 1);
    return {int(std::bit_width(t)), t};
}

int16_t check_block(uint8_t** image, FILE* file, int16_t rows, int16_t cols) {
    if (!image) return kNullMatrix;
    const OperationLimits& lim = operation_limits();
    if (rows < 0 || cols < 0 || rows > lim.rows || cols > lim.cols) return kBadRegion;
    if (!file) return kCannotOpenFile;
    return kOk;
}

bool sizes_invalid(int32_t alphabet, int32_t dictionary) {
    return alphabet < 1 || dictionary > kLzwMaxDictionary || dictionary < alphabet + 2;
}

// ---- Encoder

// The dictionary. Strings of two values (a single value extended), the first
// lookup of every string, have a table of their own indexed by the pair when
// A <= 256 and N <= 65536; a clear empties just the entries it took. Longer
// strings, and every string otherwise, are in an open-addressing table of at
// least twice (with the pair table four times) as many slots as it can hold
// entries, so a probe rarely goes past the first slot. A slot is
// (key << code_bits) | code with key = (prefix << value_bits) | value, 0
// when empty (no code is 0): for A = 256 and N <= 4096 that fits 32 bits,
// larger alphabets and dictionaries take 64-bit slots.
//
// Beside the short lookup chain this keeps the branches predictable: a
// string's second value is usually in the pair table, its later values
// mostly are not.
struct Layout {
    int value_bits, code_bits, table_bits;
    bool pairs;
};

Layout dictionary_layout(int32_t alphabet, int32_t dictionary) {
    const int entries = dictionary - alphabet - 2;
    const bool pairs = alphabet <= 256 && dictionary <= 65536;
    return {int(std::bit_width(uint32_t(alphabet - 1))), int(std::bit_width(uint32_t(dictionary - 1))),
            std::max(6, int(std::bit_width(uint32_t(entries))) + (pairs ? 2 : 1)), pairs};
}

struct EncodeTables {
    void* slots = nullptr;      // uint32_t or uint64_t, 1 << table_bits
    uint16_t* pairs = nullptr;  // 1 << 2 * value_bits codes, 0 when absent
    uint16_t* taken = nullptr;  // the pair entries set since the last clear
    bool wide = false;

    EncodeTables(const Layout& l, int32_t dictionary) : wide(l.value_bits + 2 * l.code_bits > 32) {
        const std::size_t n = std::size_t(1) << l.table_bits;
        slots =
            wide ? static_cast<void*>(work_array<uint64_t>(n)) : static_cast<void*>(work_array<uint32_t>(n));
        if (l.pairs) {
            const std::size_t pair_count = std::size_t(1) << (2 * l.value_bits);
            pairs = work_array<uint16_t>(pair_count);
            taken = work_array<uint16_t>(std::size_t(dictionary));
            if (pairs) std::memset(pairs, 0, pair_count * sizeof(uint16_t));
        }
    }
    ~EncodeTables() {
        work_free(slots);
        work_free(pairs);
        work_free(taken);
    }
    EncodeTables(const EncodeTables&) = delete;
    EncodeTables& operator=(const EncodeTables&) = delete;
    bool ready(const Layout& l) const { return slots && (!l.pairs || (pairs && taken)); }
};

template <typename Slot, bool kPairs>
void encode(uint8_t** image, const BitWriter& out, int32_t alphabet, int32_t dictionary, int16_t rows,
            int16_t cols, const EncodeTables& tables, Layout layout) {
    const Widths start = initial_widths(alphabet);
    const auto clear_code = uint32_t(alphabet);
    const auto limit = uint32_t(dictionary);
    Slot* const slots = static_cast<Slot*>(tables.slots);
    uint16_t* const pairs = tables.pairs;
    uint16_t* const taken = tables.taken;
    const std::size_t table_bytes = (std::size_t(1) << layout.table_bits) * sizeof(Slot);
    const uint64_t mask = (uint64_t(1) << layout.table_bits) - 1;
    const int hash_shift = 64 - layout.table_bits;
    const int value_bits = layout.value_bits, code_bits = layout.code_bits;
    const uint32_t code_mask = (uint32_t(1) << code_bits) - 1;
    std::memset(slots, 0, table_bytes);

    BitWriter::Bits bits = out.start();
    uint32_t next = clear_code + 2;
    uint32_t top = start.top;
    int width = start.width;
    uint32_t taken_count = 0;
    // After a miss whose next code would be N: the clear code, one bit wider
    // when the decoder widens before it, and an empty dictionary.
    auto clear = [&] {
        if (next == top) ++width;
        out.put(bits, clear_code, width);
        std::memset(slots, 0, table_bytes);
        if constexpr (kPairs) {
            for (uint32_t i = 0; i < taken_count; ++i) pairs[taken[i]] = 0;
            taken_count = 0;
        }
        next = clear_code + 2;
        top = start.top;
        width = start.width;
    };
    auto assigned = [&] {
        if (next == top) {
            top = 2 * top + 1;
            ++width;
        }
        ++next;
    };

    out.put(bits, clear_code, width);
    if (rows == 0 || cols == 0) {
        out.put(bits, clear_code + 1, width);
        out.finish(bits);
        return;
    }
    uint32_t current = image[0][0];
    for (int r = 0; r < rows; ++r) {
        const uint8_t* row = image[r];
        for (int c = r == 0 ? 1 : 0; c < cols; ++c) {
            const uint32_t v = row[c];
            if (kPairs && current < clear_code) {
                const uint32_t pair = (current << value_bits) | v;
                if (const uint32_t code = pairs[pair]; code != 0) {
                    current = code;
                    continue;
                }
                out.put(bits, current, width);
                if (next == limit) {
                    clear();
                } else {
                    pairs[pair] = uint16_t(next);
                    taken[taken_count++] = uint16_t(pair);
                    assigned();
                }
                current = v;
                continue;
            }
            const Slot key = (Slot(current) << value_bits) | v;
            uint64_t h = (uint64_t(key) * 0x9E3779B97F4A7C15ull) >> hash_shift;
            Slot slot;
            while ((slot = slots[h]) != 0 && (slot >> code_bits) != key) h = (h + 1) & mask;
            if (slot != 0) {
                current = uint32_t(slot) & code_mask;
                continue;
            }
            out.put(bits, current, width);
            if (next == limit) {
                clear();
            } else {
                slots[h] = (key << code_bits) | next;
                assigned();
            }
            current = v;
        }
    }
    out.put(bits, current, width);
    if (next == top) ++width;
    out.put(bits, clear_code + 1, width);
    out.finish(bits);
}

// ---- Decoder

// Room past the block for copies that move 16 bytes at a time.
constexpr std::size_t kSlack = 16;

// Copies len bytes from src to dst, src + len <= dst, 16 at a time: the bytes
// after dst + len are overwritten with whatever lies there in the block.
inline void copy_string(uint8_t* dst, const uint8_t* src, uint32_t len) {
    uint32_t done = 0;
    do {
        uint8_t chunk[16];
        std::memcpy(chunk, src + done, 16);
        std::memcpy(dst + done, chunk, 16);
        done += 16;
    } while (done < len);
}

// The string that starts at dst - distance and runs into itself (the code
// just being assigned): each byte repeats the one distance bytes earlier.
inline void copy_repeating(uint8_t* dst, uint32_t distance, uint32_t len) {
    if (distance >= 16) {
        copy_string(dst, dst - distance, len);
        return;
    }
    const uint8_t* src = dst - distance;
    for (uint32_t i = 0; i < len; ++i) dst[i] = src[i];
}

struct DecodeState {
    uint32_t next, top;
    int width;
    bool after_clear;
};

// Codes after the block is full: the stream is still checked to its end
// code, but nothing is kept.
int16_t check_rest(BitReader& in, BitReader::Bits bits, int32_t alphabet, uint32_t limit, Widths start,
                   DecodeState s) {
    const auto clear_code = uint32_t(alphabet);
    for (;;) {
        uint32_t c;
        if (!in.get(bits, s.width, c)) return kLzwInputEnded;
        if (c == clear_code) {
            s = {clear_code + 2, start.top, start.width, true};
            continue;
        }
        if (c == clear_code + 1) return kOk;
        if (s.after_clear) {
            if (c > clear_code + 1 || c > 255) return kLzwInvalidStream;
            s.after_clear = false;
            continue;
        }
        if (c > s.next || (c < clear_code && c > 255)) return kLzwInvalidStream;
        if (s.next == limit) return kLzwInvalidStream;
        if (++s.next == s.top) {
            s.top = 2 * s.top + 1;
            ++s.width;
        }
    }
}

// Decodes into out (total + kSlack bytes); *decoded receives the pixels
// decoded, whatever the status.
int16_t decode(BitReader& in, uint8_t* out, uint32_t total, uint32_t* first, uint32_t* length,
               int32_t alphabet, uint32_t limit, uint32_t* decoded) {
    const Widths start = initial_widths(alphabet);
    const auto clear_code = uint32_t(alphabet);
    BitReader::Bits bits = in.start();
    uint32_t pos = 0;
    *decoded = 0;
    uint32_t c;
    if (!in.get(bits, start.width, c)) return kLzwInputEnded;
    if (c != clear_code) return kLzwInvalidStream;
    uint32_t next = clear_code + 2;
    uint32_t top = start.top;
    int width = start.width;
    bool after_clear = true;
    uint32_t prev_pos = 0, prev_len = 0;
    int16_t status;
    for (;;) {
        if (pos >= total) {
            *decoded = pos;
            return check_rest(in, bits, alphabet, limit, start, {next, top, width, after_clear});
        }
        if (bits.have < width) {
            in.refill(bits);
            if (bits.have < width) {
                status = kLzwInputEnded;
                break;
            }
        }
        c = BitReader::peek(bits, width);
        BitReader::skip(bits, width);
        uint32_t len;
        if (c < clear_code && !after_clear) {
            // A single value: the most common code after a short string.
            if (c > 255) {
                status = kLzwInvalidStream;
                break;
            }
            out[pos] = uint8_t(c);
            len = 1;
        } else if (c >= clear_code + 2 && c < next && !after_clear) {
            len = length[c];
            const uint32_t src = first[c];
            if (len <= total - pos)
                copy_string(out + pos, out + src, len);
            else
                std::memcpy(out + pos, out + src, total - pos);
        } else if (c == clear_code) {
            next = clear_code + 2;
            top = start.top;
            width = start.width;
            after_clear = true;
            continue;
        } else if (c == clear_code + 1) {
            status = kOk;
            break;
        } else if (after_clear) {
            if (c > clear_code + 1 || c > 255) {
                status = kLzwInvalidStream;
                break;
            }
            out[pos] = uint8_t(c);
            prev_pos = pos;
            prev_len = 1;
            ++pos;
            after_clear = false;
            continue;
        } else if (c == next) {
            // The code being assigned: the previous string and its own first value.
            len = prev_len + 1;
            copy_repeating(out + pos, pos - prev_pos, std::min(len, total - pos));
        } else {
            status = kLzwInvalidStream;
            break;
        }
        if (next == limit) {
            pos += std::min(len, total - pos);
            status = kLzwInvalidStream;
            break;
        }
        first[next] = prev_pos;
        length[next] = prev_len + 1;
        if (++next == top) {
            top = 2 * top + 1;
            ++width;
        }
        prev_pos = pos;
        prev_len = len;
        pos += std::min(len, total - pos);
    }
    *decoded = pos;
    return status;
}

}  // namespace

int16_t lzw_encode_image(uint8_t** image, FILE* file, int32_t alphabet, int32_t dictionary, int16_t rows,
                         int16_t cols) {
    if (int16_t status = check_block(image, file, rows, cols); status != kOk) return status;
    if (sizes_invalid(alphabet, dictionary)) return kValueOutsideSet;
    if (alphabet < 256) {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                if (image[r][c] >= alphabet) return kValueOutsideSet;
    }
    const Layout layout = dictionary_layout(alphabet, dictionary);
    const EncodeTables tables(layout, dictionary);
    BitWriter out(file);
    if (!tables.ready(layout) || !out.ready()) return kNoWorkMemory;
    if (tables.wide) {
        if (layout.pairs)
            encode<uint64_t, true>(image, out, alphabet, dictionary, rows, cols, tables, layout);
        else
            encode<uint64_t, false>(image, out, alphabet, dictionary, rows, cols, tables, layout);
    } else {
        if (layout.pairs)
            encode<uint32_t, true>(image, out, alphabet, dictionary, rows, cols, tables, layout);
        else
            encode<uint32_t, false>(image, out, alphabet, dictionary, rows, cols, tables, layout);
    }
    return kOk;
}

int16_t lzw_decode_image(FILE* file, uint8_t** image, int32_t alphabet, int32_t dictionary, int16_t rows,
                         int16_t cols) {
    if (int16_t status = check_block(image, file, rows, cols); status != kOk) return status;
    if (sizes_invalid(alphabet, dictionary)) return kValueOutsideSet;
    const uint32_t total = uint32_t(rows) * uint32_t(cols);
    const WorkArray<uint8_t> out_block(total + kSlack);
    const auto entries = static_cast<std::size_t>(dictionary);
    const WorkArray<uint32_t> first(entries), length(entries);
    BitReader in(file);
    uint8_t* out = out_block.get();
    int16_t status = kNoWorkMemory;
    if (out && first && length && in.ready()) {
        uint32_t decoded = 0;
        status = decode(in, out, total, first.get(), length.get(), alphabet, uint32_t(dictionary), &decoded);
        // The pixels decoded so far, whatever the status.
        for (uint32_t done = 0, r = 0; done < decoded; ++r) {
            const uint32_t n = std::min(uint32_t(cols), decoded - done);
            std::memcpy(image[r], out + done, n);
            done += n;
        }
    }
    return status;
}
