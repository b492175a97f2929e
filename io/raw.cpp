// Raw images, float matrices, text dumps and list files (see raw.h).
#include "io/raw.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "io/written.h"
#include "ops/work_memory.h"

namespace {

FILE* open_file(const char* name, const char* mode) {
    return name ? std::fopen(name, mode) : nullptr;
}

// Checks shared by the two readers; block_status is -22 or -23.
int16_t check_read_block(int16_t dr, int16_t dc, int16_t rows, int16_t cols, int16_t block_status) {
    const OperationLimits& lim = operation_limits();
    // The size is judged before the position, so a block that fails both gets kBadRegion. The sums
    // on the next line are formed in int and cannot wrap at 16 bits; with 8 rows allowed, dr = 1
    // and rows = 8 make 9 and are refused.
    if (rows < 0 || cols < 0 || rows > lim.rows || cols > lim.cols) return kBadRegion;
    if (dr < 0 || dc < 0 || dr + rows > lim.rows || dc + cols > lim.cols) return block_status;
    return kOk;
}

// Float files hold little-endian elements; on a big-endian host every element
// is turned round on its way between file and matrix.
void float_bytes_to_host(unsigned char* p, std::size_t count) {
    // Reversing four bytes undoes itself, so the same routine serves reading and writing. On a
    // little-endian host nothing is changed.
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t i = 0; i < count; ++i, p += 4) {
            std::swap(p[0], p[3]);
            std::swap(p[1], p[2]);
        }
    } else {
        (void)p;
        (void)count;
    }
}

// Reads rows x cols elements of elem bytes into the block at (dr, dc). Only
// the elements the file really holds are copied, so whatever lies past its
// end keeps its previous value.
template <typename T>
int16_t read_block(const char* name, T** m, int16_t dr, int16_t dc, int16_t rows, int16_t cols,
                   int32_t* elements_read) {
    // Set before the file is opened, so a failed open reports 0 elements. The callers' own checks
    // return earlier and leave the caller's variable as it was.
    if (elements_read) *elements_read = 0;
    FILE* f = open_file(name, "rb");
    if (!f) return kCannotOpenFile;
    // The extra byte keeps the request above zero when cols is 0.
    unsigned char* row = work_array<unsigned char>(std::size_t(cols) * sizeof(T) + 1);
    if (!row) {
        std::fclose(f);
        return kNoWorkMemory;
    }
    for (int i = 0; i < rows; ++i) {
        // fread counts whole elements only. If 6 bytes are left in a float file, got is 1; the two
        // odd bytes may land in the row buffer but are not copied to the matrix.
        std::size_t got = std::fread(row, sizeof(T), std::size_t(cols), f);
        if constexpr (sizeof(T) == 4) float_bytes_to_host(row, got);
        std::memcpy(m[dr + i] + dc, row, got * sizeof(T));
        if (elements_read) *elements_read += int32_t(got);
        // A short row means end of file or a read error. Both end the loop and still return kOk;
        // only elements_read shows the difference from a full read.
        if (got < std::size_t(cols)) break;
    }
    work_free(row);
    std::fclose(f);
    return kOk;
}

// Matrix and region are checked before the open, because mode "wb" empties an existing file. A
// refused call therefore leaves the old contents alone.
template <typename T>
int16_t write_block(T** m, const char* name, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (!m) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    FILE* f = open_file(name, "wb");
    if (!f) return kCannotOpenFile;
    const std::size_t n = std::size_t(c1 - c0);
    unsigned char* row = work_array<unsigned char>(n * sizeof(T) + 1);
    if (!row) {
        std::fclose(f);
        return kNoWorkMemory;
    }
    for (int r = r0; r < r1; ++r) {
        // Each row is copied first so that turning the bytes round never alters the caller's
        // matrix.
        std::memcpy(row, m[r] + c0, n * sizeof(T));
        if constexpr (sizeof(T) == 4) float_bytes_to_host(row, n);
        // A failed write only ends the loop; the status comes from close_written, which gets the
        // stream afterwards. With an empty row n is 0 and fwrite returns 0, so the test does not
        // take that for a failure.
        if (std::fwrite(row, sizeof(T), n, f) != n) break;
    }
    work_free(row);
    return close_written(f);
}

}  // namespace

int16_t raw_image_read(const char* name, uint8_t** image, int16_t dr, int16_t dc, int16_t rows, int16_t cols,
                       int32_t* elements_read) {
    if (!image) return kNullMatrix;
    // The two readers differ here only in the status for a block outside the frame; the element
    // size follows from the matrix type in read_block.
    if (int16_t s = check_read_block(dr, dc, rows, cols, kBlockOutsideFrame)) return s;
    return read_block(name, image, dr, dc, rows, cols, elements_read);
}

int16_t float_matrix_read(const char* name, float** matrix, int16_t dr, int16_t dc, int16_t rows,
                          int16_t cols, int32_t* elements_read) {
    if (!matrix) return kNullMatrix;
    if (int16_t s = check_read_block(dr, dc, rows, cols, kBlockOutsideFrameFloat)) return s;
    return read_block(name, matrix, dr, dc, rows, cols, elements_read);
}

int16_t raw_image_write(uint8_t** image, const char* name, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    return write_block(image, name, r0, c0, r1, c1);
}

int16_t float_matrix_write(float** matrix, const char* name, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    return write_block(matrix, name, r0, c0, r1, c1);
}

int16_t image_dump(uint8_t** image, const char* name, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (!image) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    FILE* f = open_file(name, "wb");
    if (!f) return kCannotOpenFile;
    for (int r = r0; r < r1; ++r) {
        std::fputs("\r\n", f);
        // A pixel has at most three digits, so a width of 4 always leaves a blank between
        // neighbours.
        for (int c = c0; c < c1; ++c) std::fprintf(f, "%4d", int(image[r][c]));
    }
    return close_written(f);
}

int16_t vector_dump(const float* vector, const char* name) {
    if (!vector) return kNullTable;
    FILE* f = open_file(name, "wb");
    if (!f) return kCannotOpenFile;
    // The length is taken from the current limits, not from the caller, so vector must hold at
    // least that many floats.
    const int n = operation_limits().vector_length;
    for (int i = 0; i < n; ++i) std::fprintf(f, "\r\n %3d %10.3f", i, double(vector[i]));
    return close_written(f);
}

namespace {

// Works for any node type with next and value. The end node is recognised by its address, not its
// value: first == end writes no elements, and a null end writes the whole list. Nodes are only
// read and stay the caller's.
template <typename Node>
int16_t list_save(const char* name, int16_t first_header, int16_t second_header, const Node* first,
                  const Node* end) {
    FILE* f = open_file(name, "wb");
    if (!f) return kCannotOpenFile;
    std::fprintf(f, "%d\r\n%d\r\n", int(first_header), int(second_header));
    // The null test also covers an empty list and an end node that is not in the list.
    for (const Node* n = first; n && n != end; n = n->next) std::fprintf(f, "%ld\r\n", long(n->value));
    std::fputs("-111\r\n", f);
    return close_written(f);
}

}  // namespace

int16_t code_list_save(const char* name, int16_t first_header, int16_t second_header, const CodeNode* first,
                       const CodeNode* end) {
    return list_save(name, first_header, second_header, first, end);
}

int16_t point_list_save(const char* name, int16_t first_header, int16_t second_header, const PointNode* first,
                        const PointNode* end) {
    return list_save(name, first_header, second_header, first, end);
}
