// Huffman coding of grey-level images: a code tree from symbol
// probabilities, its code words, a text code book, bit streams.
//
// Symbols are the pixel values 0 .. K - 1 (K = 256 for 8-bit images; the
// routines take 1 <= K <= 256). A code word is the path from the root to a
// symbol's leaf as a text of 0 ("zero" child) and 1 ("one" child).
//
// Code book file: the K code words in symbol order (symbol 0 first),
// separated by white space. huffman_write_codebook puts one word per line.
// A book is valid when it holds K words made of 0 and 1 only, none empty
// (K >= 2), none equal to another or the beginning of another; words after
// the K-th are not read. For K = 1 the single symbol has the empty word: its
// book holds no word (a one-word book "0" or "1" is taken as well).
// A valid book may be incomplete (some bit sequences lead to no word): such
// a stream stops the decoder at the gap.
//
// Bit stream: the words of the pixels of a rows x cols block from (0, 0),
// row by row from row 0, each row from column 0, concatenated and packed
// most significant bit first into bytes, the last byte completed with 0
// bits. No header: the reader knows K, the block size and the book.
//
// Tree building: the K leaves get the given probabilities, 0 replaced by
// 0.000001 so every symbol has a word; leaf i starts at position i of a
// list of K positions. K - 1 times, the two active nodes of smallest
// probability are merged: the smallest is found scanning positions from
// K - 1 down to 0, a node replacing the choice only when strictly smaller
// (among equal probabilities the highest position wins), then the smallest
// of the others the same way. Their parent has the sum as probability (a
// 32-bit real), the node at the lower position as "zero" child and the other
// as "one" child, and takes the lower position; the higher one is emptied.
// The remaining node is the root. Words are given depth first, "zero" child
// first.
//
//   routine                 statuses, in the order they are checked
//   huffman_build_tree      -2 probabilities, root or leaves null; -310 K
//                           outside 1..256 or a probability negative or not
//                           finite; -10 no memory
//   huffman_make_codes      -1 root or word table null, or no memory for a
//                           word
//   huffman_write_codebook  -2 word table or a word null; -300 file null
//   huffman_read_codebook   -2 root or leaves null; -300 file null; -310 K
//                           outside 1..256 or the book not valid; -10
//   huffman_encode_image    -1 image null; -21 rows or cols < 0 or above Y
//                           or X; -300 a file null; -310 as when reading the
//                           book; -10; -90 a pixel of the block >= K
//   huffman_decode_image    -1 image or root null; -21; -300; -10; then 0
//                           after rows x cols pixels, -320 the input ends
//                           first or leads into a gap of the book
//
// The encoder writes nothing unless it returns 0 (write errors are left in
// the file's error indicator for its caller). The decoder reads its input in
// blocks of 4096 bytes and ignores the bits after the last pixel; on -320
// the pixels decoded up to then are in the image, the rest of the block as it
// was. When the root is a leaf (K = 1) the decoder fills the block with its
// symbol and reads nothing. Building and reading return the tree in *root
// and its leaf array (K nodes indexed by symbol) in *leaves, both null on
// failure; huffman_free_tree releases them. No routine closes a file.
#pragma once

#include <cstdint>
#include <cstdio>

#include "ops/contract.h"

enum : int16_t {
    kHuffmanInvalidBook = -310,
    kHuffmanInputEnded = -320,
};

struct HuffmanNode {
    float probability;      // 0 in trees read from a book
    int16_t symbol;         // the leaf's symbol, -1 for an inner node
    HuffmanNode* child[2];  // "zero" and "one" child; both null at a leaf
};

int16_t huffman_build_tree(const float* probabilities, HuffmanNode** root, HuffmanNode** leaves, int16_t k);
// Sets words[s] for every leaf s of the tree to a new zero-terminated word
// (the table's old pointers are not released); huffman_free_codes releases
// them, also those made before a failure (the others must be null).
int16_t huffman_make_codes(const HuffmanNode* root, char** words);
void huffman_free_codes(char** words, int16_t k);
int16_t huffman_write_codebook(FILE* book, char* const* words, int16_t k);
int16_t huffman_read_codebook(FILE* book, HuffmanNode** leaves, HuffmanNode** root, int16_t k);
int16_t huffman_encode_image(FILE* book, uint8_t** image, FILE* file, int16_t rows, int16_t cols, int16_t k);
int16_t huffman_decode_image(FILE* file, uint8_t** image, const HuffmanNode* root, int16_t rows,
                             int16_t cols);
// Releases a tree of huffman_build_tree or huffman_read_codebook (either may
// be null).
void huffman_free_tree(HuffmanNode* root, HuffmanNode* leaves);

// The probabilities of the values 0..255 in the rows x cols block from
// (0, 0): count / pixels as 32-bit reals, all 0 for an empty block.
// -1 image null; -2 probabilities null; -21 as for the encoder.
int16_t huffman_block_probabilities(uint8_t** image, int16_t rows, int16_t cols, float* probabilities);
