// Huffman coding of grey-level images (see huffman.h).
//
// The encoder turns the book into a (bits, length) pair per symbol and packs
// them through a 64-bit accumulator. The decoder looks the next 11 bits up
// in a table that gives the symbol and its length, and walks the tree only
// for longer words.
#include "io/huffman.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "io/bit_stream.h"
#include "ops/work_memory.h"

namespace {

using bitstream::BitReader;
using bitstream::BitWriter;

constexpr float kZeroProbability = 0.000001f;

bool inner(const HuffmanNode* n) {
    return n != nullptr && n->symbol < 0;
}

HuffmanNode* new_inner() {
    HuffmanNode* n = work_array<HuffmanNode>(1);
    if (n) *n = {0.0f, -1, {nullptr, nullptr}};
    return n;
}

bool k_invalid(int16_t k) {
    return k < 1 || k > 256;
}

// A growable array of plain values, for the traversals and the book's words.
template <typename T>
struct Growing {
    T* data = nullptr;
    std::size_t size = 0, capacity = 0;
    ~Growing() { work_free(data); }
    bool push(T v) {
        if (size == capacity) {
            const std::size_t more = capacity ? 2 * capacity : 64;
            T* bigger = work_array<T>(more);
            if (!bigger) return false;
            if (size) std::memcpy(bigger, data, size * sizeof(T));
            work_free(data);
            data = bigger;
            capacity = more;
        }
        data[size++] = v;
        return true;
    }
};

// The words of a book as bits: word s has length[s] bits, stored 32 to a
// chunk from chunks[offset[s]] on, the first bit the most significant of its
// chunk, the last chunk holding the remaining bits in its low end.
struct BookWords {
    uint32_t length[256] = {};
    uint32_t offset[256] = {};
    Growing<uint32_t> chunks;
};

// Reads the K words of a book, building the tree they describe and, when
// words is not null, keeping their bits. Every word is checked on the way:
// a character other than 0 and 1, a missing or empty word (K >= 2), a word
// passing through another's leaf or ending where a word already ends or
// goes on all make the book invalid.
int16_t read_book(FILE* book, int16_t k, HuffmanNode** leaves_out, HuffmanNode** root_out, BookWords* words) {
    auto* leaves = work_array<HuffmanNode>(std::size_t(k));
    if (!leaves) return kNoWorkMemory;
    for (int16_t s = 0; s < k; ++s) leaves[s] = {0.0f, s, {nullptr, nullptr}};
    HuffmanNode* root = new_inner();
    int16_t status = root ? kOk : kNoWorkMemory;
    for (int16_t s = 0; s < k && status == kOk; ++s) {
        int ch;
        while ((ch = getc_unlocked(book)) != EOF && std::isspace(ch)) {
        }
        if (ch == EOF) {
            // Only the single symbol of K = 1 may have the empty word.
            if (k == 1) {
                huffman_free_tree(root, nullptr);
                root = &leaves[0];
            } else {
                status = kHuffmanInvalidBook;
            }
            break;
        }
        if (words) words->offset[s] = uint32_t(words->chunks.size);
        HuffmanNode* node = root;
        int pending = -1;  // the last bit read, whose link is made at the next bit or the word's end
        uint32_t chunk = 0, length = 0;
        for (; ch != EOF && !std::isspace(ch); ch = getc_unlocked(book)) {
            if (ch != '0' && ch != '1') {
                status = kHuffmanInvalidBook;
                break;
            }
            if (pending >= 0) {
                HuffmanNode*& next = node->child[pending];
                if (!next && !(next = new_inner())) {
                    status = kNoWorkMemory;
                    break;
                }
                if (!inner(next)) {  // an earlier word ends here
                    status = kHuffmanInvalidBook;
                    break;
                }
                node = next;
            }
            pending = ch - '0';
            if (words) {
                chunk = chunk << 1 | uint32_t(pending);
                if (++length % 32 == 0) {
                    if (!words->chunks.push(chunk)) {
                        status = kNoWorkMemory;
                        break;
                    }
                    chunk = 0;
                }
            }
        }
        if (status != kOk) break;
        if (node->child[pending]) {  // the same word again, or the beginning of an earlier one
            status = kHuffmanInvalidBook;
            break;
        }
        node->child[pending] = &leaves[s];
        if (words) {
            words->length[s] = length;
            if (length % 32 != 0 && !words->chunks.push(chunk)) status = kNoWorkMemory;
        }
    }
    if (status != kOk) {
        huffman_free_tree(root, leaves);
        return status;
    }
    *leaves_out = leaves;
    *root_out = root;
    return kOk;
}

int16_t check_block(uint8_t** image, int16_t rows, int16_t cols) {
    if (!image) return kNullMatrix;
    const OperationLimits& lim = operation_limits();
    if (rows < 0 || cols < 0 || rows > lim.rows || cols > lim.cols) return kBadRegion;
    return kOk;
}

// ---- Decoding table: the next 11 bits of the stream give a symbol and its
// length, a gap of the book at that length, or the inner node reached after
// all 11 bits, from which the tree walk goes on.

constexpr int kTableBits = 11;
constexpr uint32_t kTableSize = uint32_t(1) << kTableBits;
constexpr uint32_t kLeaf = 0, kDeeper = 1, kGap = 2;

struct DecodeTable {
    uint32_t entry[kTableSize];  // length | symbol << 8 | kind << 16
    const HuffmanNode* deeper[kTableSize];

    void set(uint32_t prefix, int depth, uint32_t value) {
        const uint32_t first = prefix << (kTableBits - depth);
        const uint32_t count = uint32_t(1) << (kTableBits - depth);
        for (uint32_t i = 0; i < count; ++i) entry[first + i] = value;
    }

    void fill(const HuffmanNode* node, int depth, uint32_t prefix) {
        if (!inner(node)) {
            set(prefix, depth, uint32_t(depth) | uint32_t(uint8_t(node->symbol)) << 8 | kLeaf << 16);
        } else if (depth == kTableBits) {
            entry[prefix] = uint32_t(kTableBits) | kDeeper << 16;
            deeper[prefix] = node;
        } else {
            for (uint32_t b = 0; b < 2; ++b) {
                const HuffmanNode* child = node->child[b];
                if (child)
                    fill(child, depth + 1, prefix << 1 | b);
                else
                    set(prefix << 1 | b, depth + 1, uint32_t(depth + 1) | kGap << 16);
            }
        }
    }
};

// A word the table could not finish: a gap, the input's end, or a word
// longer than the table's bits. Returns the symbol, or -1 for -320.
int slow_symbol(BitReader& in, BitReader::Bits& bits, const DecodeTable& table, uint32_t e) {
    const uint32_t kind = e >> 16;
    const int length = int(e & 0xFF);
    if (kind == kGap || length > bits.have) return -1;
    if (kind == kLeaf) {
        BitReader::skip(bits, length);
        return int(e >> 8 & 0xFF);
    }
    const HuffmanNode* node = table.deeper[BitReader::peek(bits, kTableBits)];
    BitReader::skip(bits, kTableBits);
    while (inner(node)) {
        uint32_t b;
        if (!in.get(bits, 1, b)) return -1;
        node = node->child[b];
        if (!node) return -1;
    }
    return node->symbol;
}

}  // namespace

int16_t huffman_build_tree(const float* probabilities, HuffmanNode** root, HuffmanNode** leaves, int16_t k) {
    if (!probabilities || !root || !leaves) return kNullTable;
    *root = *leaves = nullptr;
    if (k_invalid(k)) return kHuffmanInvalidBook;
    for (int i = 0; i < k; ++i)
        if (!std::isfinite(probabilities[i]) || probabilities[i] < 0.0f) return kHuffmanInvalidBook;
    auto* leaf = work_array<HuffmanNode>(std::size_t(k));
    if (!leaf) return kNoWorkMemory;
    HuffmanNode* active[256];
    for (int16_t i = 0; i < k; ++i) {
        const float p = probabilities[i] == 0.0f ? kZeroProbability : probabilities[i];
        leaf[i] = {p, i, {nullptr, nullptr}};
        active[i] = &leaf[i];
    }
    // The scan for the smallest active node other than `skip`, from the
    // highest position down, replacing the choice only when strictly smaller.
    auto smallest = [&](int skip) {
        int best = -1;
        for (int i = k - 1; i >= 0; --i)
            if (active[i] && i != skip && (best < 0 || active[i]->probability < active[best]->probability))
                best = i;
        return best;
    };
    // On failure: every inner node made so far hangs below an active position.
    auto release = [&](int16_t status) {
        for (int i = 0; i < k; ++i) huffman_free_tree(active[i], nullptr);
        work_free(leaf);
        return status;
    };
    HuffmanNode* top = &leaf[0];
    for (int merge = 1; merge < k; ++merge) {
        const int a = smallest(-1), b = smallest(a);
        if (a < 0 || b < 0) return release(kHuffmanInvalidBook);
        const int low = a < b ? a : b, high = a < b ? b : a;
        HuffmanNode* parent = new_inner();
        if (!parent) return release(kNoWorkMemory);
        parent->probability = active[low]->probability + active[high]->probability;
        parent->child[0] = active[low];
        parent->child[1] = active[high];
        active[low] = parent;
        active[high] = nullptr;
        top = parent;
    }
    *root = top;
    *leaves = leaf;
    return kOk;
}

int16_t huffman_make_codes(const HuffmanNode* root, char** words) {
    if (!root || !words) return kNullMatrix;
    struct Step {
        const HuffmanNode* node;
        uint32_t depth;
        char bit;
    };
    Growing<Step> stack;
    Growing<char> path;
    if (!stack.push({root, 0, 0})) return kNullMatrix;
    while (stack.size > 0) {
        const Step step = stack.data[--stack.size];
        if (step.depth > 0) {
            path.size = step.depth - 1;
            if (!path.push(step.bit)) return kNullMatrix;
        }
        const HuffmanNode* n = step.node;
        if (!inner(n)) {
            char* word = work_array<char>(std::size_t(step.depth) + 1);
            if (!word) return kNullMatrix;
            if (step.depth) std::memcpy(word, path.data, step.depth);
            word[step.depth] = '\0';
            words[n->symbol] = word;
            continue;
        }
        // The "one" child goes on the stack first, so the "zero" side is walked first.
        for (int b = 1; b >= 0; --b)
            if (n->child[b] && !stack.push({n->child[b], step.depth + 1, char('0' + b)})) return kNullMatrix;
    }
    return kOk;
}

void huffman_free_codes(char** words, int16_t k) {
    if (!words) return;
    for (int16_t s = 0; s < k; ++s) {
        work_free(words[s]);
        words[s] = nullptr;
    }
}

int16_t huffman_write_codebook(FILE* book, char* const* words, int16_t k) {
    if (!words) return kNullTable;
    for (int16_t s = 0; s < k; ++s)
        if (!words[s]) return kNullTable;
    if (!book) return kCannotOpenFile;
    for (int16_t s = 0; s < k; ++s) {
        std::fputs(words[s], book);
        std::fputc('\n', book);
    }
    return kOk;
}

int16_t huffman_read_codebook(FILE* book, HuffmanNode** leaves, HuffmanNode** root, int16_t k) {
    if (!root || !leaves) return kNullTable;
    *root = *leaves = nullptr;
    if (!book) return kCannotOpenFile;
    if (k_invalid(k)) return kHuffmanInvalidBook;
    return read_book(book, k, leaves, root, nullptr);
}

int16_t huffman_encode_image(FILE* book, uint8_t** image, FILE* file, int16_t rows, int16_t cols, int16_t k) {
    if (int16_t status = check_block(image, rows, cols); status != kOk) return status;
    if (!book || !file) return kCannotOpenFile;
    if (k_invalid(k)) return kHuffmanInvalidBook;
    BookWords words_of_book;
    BookWords* words = &words_of_book;
    HuffmanNode *root = nullptr, *leaves = nullptr;
    int16_t status = read_book(book, k, &leaves, &root, words);
    huffman_free_tree(root, leaves);
    for (int r = 0; r < rows && status == kOk && k < 256; ++r)
        for (int c = 0; c < cols; ++c)
            if (image[r][c] >= k) {
                status = kValueOutsideSet;
                break;
            }
    if (status != kOk) return status;
    BitWriter out(file);
    if (!out.ready()) return kNoWorkMemory;
    // Words of up to 32 bits go in one step; a longer one chunk by chunk.
    uint32_t code[256], length[256];
    for (int s = 0; s < k; ++s) {
        length[s] = words->length[s];
        code[s] = length[s] > 0 && length[s] <= 32 ? words->chunks.data[words->offset[s]] : 0;
    }
    BitWriter::Bits bits = out.start();
    for (int r = 0; r < rows; ++r) {
        const uint8_t* row = image[r];
        for (int c = 0; c < cols; ++c) {
            const uint8_t v = row[c];
            const uint32_t n = length[v];
            if (n <= 32) {
                out.put(bits, code[v], int(n));
                continue;
            }
            const uint32_t* chunk = words->chunks.data + words->offset[v];
            uint32_t left = n;
            for (; left >= 32; left -= 32) out.put(bits, *chunk++, 32);
            if (left) out.put(bits, *chunk, int(left));
        }
    }
    out.finish(bits);
    return kOk;
}

int16_t huffman_decode_image(FILE* file, uint8_t** image, const HuffmanNode* root, int16_t rows,
                             int16_t cols) {
    if (!image || !root) return kNullMatrix;
    if (int16_t status = check_block(image, rows, cols); status != kOk) return status;
    if (!file) return kCannotOpenFile;
    if (!inner(root)) {
        for (int r = 0; r < rows; ++r) std::memset(image[r], uint8_t(root->symbol), std::size_t(cols));
        return kOk;
    }
    const WorkArray<DecodeTable> table_block(1);
    DecodeTable* table = table_block.get();
    BitReader reader(file);
    BitReader* in = &reader;
    if (!table || !reader.ready()) return kNoWorkMemory;
    table->fill(root, 0, 0);
    const uint32_t* entry = table->entry;
    BitReader::Bits bits = in->start();
    int16_t status = kOk;
    for (int r = 0; r < rows && status == kOk; ++r) {
        uint8_t* row = image[r];
        int c = 0;
        while (c < cols) {
            if (bits.have < 4 * kTableBits) in->refill(bits);
            // Four words of the table's length at most go without a check of
            // the bits left; the first other entry leaves to the careful path.
            if (bits.have >= 4 * kTableBits && c + 4 <= cols) {
                int n = 0;
                for (; n < 4; ++n) {
                    const uint32_t e = entry[BitReader::peek(bits, kTableBits)];
                    if (e >> 16 != kLeaf) break;
                    bits.acc <<= e & 63;
                    bits.have -= int(e & 63);
                    row[c + n] = uint8_t(e >> 8);
                }
                c += n;
                if (n == 4) continue;
            }
            const uint32_t e = entry[BitReader::peek(bits, kTableBits)];
            const int length = int(e & 0xFF);
            int symbol;
            if (e >> 16 == kLeaf && length <= bits.have) {
                BitReader::skip(bits, length);
                symbol = int(e >> 8);
            } else {
                symbol = slow_symbol(*in, bits, *table, e);
            }
            if (symbol < 0) {
                status = kHuffmanInputEnded;
                break;
            }
            row[c++] = uint8_t(symbol);
        }
    }
    return status;
}

void huffman_free_tree(HuffmanNode* root, HuffmanNode* leaves) {
    // Inner nodes are taken apart by rotations, which need no stack however
    // deep the tree; leaves belong to the leaf array.
    HuffmanNode* n = inner(root) ? root : nullptr;
    while (n) {
        HuffmanNode* zero = n->child[0];
        if (inner(zero)) {
            n->child[0] = zero->child[1];
            zero->child[1] = n;
            n = zero;
        } else {
            HuffmanNode* one = n->child[1];
            work_free(n);
            n = inner(one) ? one : nullptr;
        }
    }
    work_free(leaves);
}

int16_t huffman_block_probabilities(uint8_t** image, int16_t rows, int16_t cols, float* probabilities) {
    if (!image) return kNullMatrix;
    if (!probabilities) return kNullTable;
    if (int16_t status = check_block(image, rows, cols); status != kOk) return status;
    uint32_t count[256] = {};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) ++count[image[r][c]];
    const uint32_t pixels = uint32_t(rows) * uint32_t(cols);
    for (int v = 0; v < 256; ++v) probabilities[v] = pixels ? float(count[v]) / float(pixels) : 0.0f;
    return kOk;
}
