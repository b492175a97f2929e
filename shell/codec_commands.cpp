// The File menu's LZW and Huffman files: a block of a grey-level buffer from
// (0, 0), rows x columns as "&Bin" takes them, coded with A = 256 values and
// a dictionary of N = 4096 codes (LZW), or with the Huffman code of the
// block's own histogram over K = 256 symbols, whose code book goes beside
// the file under the file's name followed by ".cbk" (256 words of 0 and 1 in
// symbol order, one per line).
//
// Opening tells a file that cannot be opened, a stream that ends early or is
// not a stream of the block, and a code book that cannot be read or is not
// valid (the buffer is then unchanged); a stream that fails part way leaves
// the pixels read up to there in the buffer. Saving goes through save_file;
// for Huffman the stream is written to its temporary first, then the book is
// saved, and the stream replaces the old one only once the book has: a
// failure while writing either leaves the old book with the old stream.
#include <cerrno>
#include <cstdio>
#include <string>

#include "buffers/store.h"
#include "dialogs/file_dialogs.h"
#include "dialogs/params.h"
#include "io/huffman.h"
#include "io/lzw.h"
#include "io/written.h"
#include "shell/commands.h"
#include "shell/file_command_steps.h"
#include "shell/file_commands.h"
#include "shell/messages.h"
#include "shell/save_file.h"

namespace {

constexpr int32_t kAlphabet = 256;
constexpr int32_t kDictionary = 4096;
constexpr int16_t kSymbols = 256;
constexpr const char* kBookSuffix = ".cbk";

constexpr const char* kMsgStreamShort =
    "%s ends before its stream does.\nThe pixels read up to there are in the buffer.";
constexpr const char* kMsgLzwInvalid =
    "%s is not an LZW stream of 8-bit pixels.\nThe pixels read up to there are in the buffer.";
constexpr const char* kMsgHuffmanShort =
    "%s ends before the block does, or holds a code its code book has no word for.\nThe pixels read up to "
    "there are in the buffer.";
constexpr const char* kMsgBookInvalid =
    "%s is not a code book of 256 words.\nIt must hold 256 words of 0 and 1, none of them the beginning of "
    "another.";

// The writer of a save whose own save of a second file failed and told why:
// passed on by save_file without a message of its own.
constexpr int16_t kOtherFileNotSaved = 1;

// The buffer and the block typed in "FromBin" or "TOBIN" (701, 745 columns,
// 747 rows), each within its limit.
bool typed_buffer_and_block() {
    return convert_arg(bw_arg(first_text, &cmd_src)) &&
           convert_arg(integer_arg(bw_cols_text, &cmd_param, 1, image_cols)) &&
           convert_arg(integer_arg(bw_rows_text, &cmd_param2, 1, image_rows));
}

// "Open", then "FromBin"; false when either is cancelled or a field is not valid.
bool open_dialogs(HWND main) {
    return run_dialog(main, "Open", OPENDLG) && run_dialog(main, "FromBin", FROMDISKBIN) &&
           typed_buffer_and_block();
}

// The file chosen in the open dialog, or null after telling why it cannot be opened.
FILE* open_chosen(HWND main, const std::string& name) {
    FILE* f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) tell_cannot_open(main, name.c_str(), errno);
    return f;
}

// Writes `bytes` to `path` (a save_file writer).
int16_t write_bytes(const char* path, const std::string& bytes) {
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return kCannotOpenFile;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    return close_written(f);
}

// The book of the block's Huffman code: -10 when memory runs out.
int16_t block_codebook(uint8_t** image, int16_t rows, int16_t cols, std::string& book) {
    float probabilities[kSymbols];
    int16_t status = huffman_block_probabilities(image, rows, cols, probabilities);
    HuffmanNode *root = nullptr, *leaves = nullptr;
    if (status == kOk) status = huffman_build_tree(probabilities, &root, &leaves, kSymbols);
    char* words[kSymbols] = {};
    if (status == kOk && huffman_make_codes(root, words) != kOk) status = kNoWorkMemory;
    huffman_free_tree(root, leaves);
    if (status == kOk) {
        for (const char* w : words) book.append(w).append("\n");
    }
    huffman_free_codes(words, kSymbols);
    return status;
}

}  // namespace

void open_lzw_command(HWND main) {
    if (!open_dialogs(main)) return;
    const std::string name = open_name;
    hourglass();
    FILE* f = open_chosen(main, name);
    if (f == nullptr) {
        arrow();
        return;
    }
    const int16_t status =
        lzw_decode_image(f, bw_table[cmd_src], kAlphabet, kDictionary, cmd_param2, cmd_param);
    const int error = std::ferror(f) ? errno : 0;
    std::fclose(f);
    show_result(cmd_src, kGreyKind);
    arrow();
    // Memory running out is told by the command runner.
    if (error != 0)
        tell_cannot_open(main, name.c_str(), error);
    else if (status == kLzwInputEnded)
        tell_file(main, kMsgStreamShort, name.c_str());
    else if (status == kLzwInvalidStream)
        tell_file(main, kMsgLzwInvalid, name.c_str());
}

void open_huffman_command(HWND main) {
    if (!open_dialogs(main)) return;
    const std::string name = open_name;
    const std::string book_name = name + kBookSuffix;
    hourglass();
    FILE* f = open_chosen(main, name);
    FILE* book = f != nullptr ? open_chosen(main, book_name) : nullptr;
    HuffmanNode *root = nullptr, *leaves = nullptr;
    int16_t status =
        book != nullptr ? huffman_read_codebook(book, &leaves, &root, kSymbols) : int16_t(kCannotOpenFile);
    const int book_error = book != nullptr && std::ferror(book) ? errno : 0;
    if (book != nullptr) std::fclose(book);
    if (status == kOk) status = huffman_decode_image(f, bw_table[cmd_src], root, cmd_param2, cmd_param);
    const int error = f != nullptr && std::ferror(f) ? errno : 0;
    huffman_free_tree(root, leaves);
    if (f != nullptr) std::fclose(f);
    if (status == kOk || status == kHuffmanInputEnded) show_result(cmd_src, kGreyKind);
    arrow();
    // Memory running out is told by the command runner.
    if (book_error != 0)
        tell_cannot_open(main, book_name.c_str(), book_error);
    else if (status == kHuffmanInvalidBook)
        tell_file(main, kMsgBookInvalid, book_name.c_str());
    else if (error != 0)
        tell_cannot_open(main, name.c_str(), error);
    else if (status == kHuffmanInputEnded)
        tell_file(main, kMsgHuffmanShort, name.c_str());
}

void save_lzw_command(HWND main) {
    if (!run_dialog(main, "TOBIN", TODISKBIN) || !typed_buffer_and_block()) return;
    hourglass();
    save_file(main, save_name, [](const char* path) -> int16_t {
        FILE* f = std::fopen(path, "wb");
        if (f == nullptr) return kCannotOpenFile;
        const int16_t status =
            lzw_encode_image(bw_table[cmd_src], f, kAlphabet, kDictionary, cmd_param2, cmd_param);
        const int16_t closed = close_written(f);
        return status != kOk ? status : closed;
    });
    arrow();
}

void save_huffman_command(HWND main) {
    if (!run_dialog(main, "TOBIN", TODISKBIN) || !typed_buffer_and_block()) return;
    hourglass();
    std::string book;
    if (block_codebook(bw_table[cmd_src], cmd_param2, cmd_param, book) != kOk) {
        arrow();  // out of memory, told by the command runner
        return;
    }
    const std::string book_name = std::string(save_name) + kBookSuffix;
    save_file(main, save_name, [&](const char* path) -> int16_t {
        FILE* words = fmemopen(book.data(), book.size(), "rb");
        if (words == nullptr) return kNoWorkMemory;
        FILE* f = std::fopen(path, "wb");
        if (f == nullptr) {
            std::fclose(words);
            return kCannotOpenFile;
        }
        const int16_t status =
            huffman_encode_image(words, bw_table[cmd_src], f, cmd_param2, cmd_param, kSymbols);
        std::fclose(words);
        const int16_t closed = close_written(f);
        if (status != kOk || closed != kOk) return status != kOk ? status : closed;
        // The book, while the stream is still the temporary.
        const int16_t saved = save_file(main, book_name.c_str(),
                                        [&](const char* book_path) { return write_bytes(book_path, book); });
        return saved == kOk ? int16_t(kOk) : kOtherFileNotSaved;
    });
    arrow();
}
