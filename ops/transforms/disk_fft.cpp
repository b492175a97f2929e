// Out-of-core 2-D FFTs of matrices held in files (see disk_fft.h).
#include "ops/transforms/disk_fft.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#include "ops/contract.h"
#include "ops/transforms/fft.h"
#include "ops/transforms/fft_engine.h"
#include "ops/work_memory.h"

namespace {

constexpr double kTwoPi = 6.28318530717959;
constexpr std::size_t kChunkBytes = std::size_t(1) << 20;

int log2_of(int n) {
    int b = 0;
    while ((1 << b) < n) ++b;
    return b;
}

int bit_reversed(int i, int bits) {
    int r = 0;
    for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
    return r;
}

bool file_holds(std::FILE* f, std::size_t bytes) {
    if (std::fseek(f, 0, SEEK_END) != 0) return false;
    const long size = std::ftell(f);
    return size >= 0 && std::size_t(size) >= bytes;
}

// The two files of a matrix of `cols` columns, and `rows` rows of each part
// in memory (row-major), with the plan that transforms all of them.
class DiskMatrix {
  public:
    DiskMatrix(std::FILE* re_file, std::FILE* im_file, int cols, int rows, bool inverse)
        : files_{re_file, im_file}, cols_(cols), rows_(rows), inverse_(inverse) {
        const std::size_t n = std::size_t(rows) * std::size_t(cols);
        // Real parts, then imaginary parts, in one array: FFTW's split plans
        // run on arrays whose parts lie as far apart as when planned.
        data_ = fft_work_alloc_real(2 * n);
        if (!data_) return;
        part_[0] = data_;
        part_[1] = data_ + n;
        plan_ = fft_plan_split_rows(data_, cols, rows, inverse ? FFTW_BACKWARD : FFTW_FORWARD);
        // Rows not read in a batch are transformed too: they must be numbers.
        std::memset(part_[0], 0, sizeof(float) * n);
        std::memset(part_[1], 0, sizeof(float) * n);
    }
    ~DiskMatrix() { fft_work_free(data_); }
    DiskMatrix(const DiskMatrix&) = delete;
    DiskMatrix& operator=(const DiskMatrix&) = delete;

    bool ok() const { return plan_ != nullptr; }
    float* re(int slot) { return part_[0] + std::size_t(slot) * cols_; }
    float* im(int slot) { return part_[1] + std::size_t(slot) * cols_; }

    // `count` file rows from `row` into slots from `slot`, or back.
    bool read(int row, int count, int slot) { return move(row, count, slot, false); }
    bool write(int row, int count, int slot) { return move(row, count, slot, true); }

    // Every slot's row transformed (forward, or backward divided by `cols`
    // when scaled).
    void transform_rows(bool scaled) {
        fft_execute_split_rows(plan_, data_, cols_, rows_, inverse_ ? FFTW_BACKWARD : FFTW_FORWARD);
        if (scaled && inverse_) scale(1.0f / float(cols_));
    }
    void scale(float k) {
        const std::size_t n = std::size_t(rows_) * std::size_t(cols_);
        for (float* p : part_)
            for (std::size_t i = 0; i < n; ++i) p[i] *= k;
    }
    bool flush() { return std::fflush(files_[0]) == 0 && std::fflush(files_[1]) == 0; }
    // Slots from `slot` on set to 0 (a batch that does not fill them all).
    void clear_from(int slot) {
        const std::size_t from = std::size_t(slot) * cols_, n = std::size_t(rows_) * cols_;
        if (from >= n) return;
        std::memset(part_[0] + from, 0, sizeof(float) * (n - from));
        std::memset(part_[1] + from, 0, sizeof(float) * (n - from));
    }

  private:
    bool move(int row, int count, int slot, bool out) {
        const std::size_t elements = std::size_t(count) * std::size_t(cols_);
        for (int k = 0; k < 2; ++k) {
            std::FILE* f = files_[k];
            float* p = part_[k] + std::size_t(slot) * cols_;
            if (std::fseek(f, long(row) * long(cols_) * long(sizeof(float)), SEEK_SET) != 0) return false;
            const std::size_t done =
                out ? std::fwrite(p, sizeof(float), elements, f) : std::fread(p, sizeof(float), elements, f);
            if (done != elements) return false;
        }
        return true;
    }

    std::FILE* files_[2];
    int cols_, rows_;
    bool inverse_;
    float* data_ = nullptr;
    float* part_[2] = {nullptr, nullptr};
    fftwf_plan plan_ = nullptr;
};

// The checks shared by both forms, then the work storage and the files'
// lengths; the matrix is rows x cols.
int16_t prepare(std::FILE* re_file, std::FILE* im_file, int rows, int cols, const DiskMatrix& work) {
    if (!work.ok()) return kNoWorkMemory;
    const std::size_t bytes = std::size_t(rows) * std::size_t(cols) * sizeof(float);
    if (!file_holds(re_file, bytes) || !file_holds(im_file, bytes)) return kCannotOpenFile;
    return kOk;
}

// Eklundh's exchange for block size b: the odd sub-blocks of the first row
// with the even sub-blocks of the second.
void exchange(float* a, float* b, int n, int block) {
    for (int k = 0; k < n / (2 * block); ++k) {
        float* x = a + (2 * k + 1) * block;
        float* y = b + 2 * k * block;
        for (int l = 0; l < block; ++l) std::swap(x[l], y[l]);
    }
}

}  // namespace

int16_t fft2d_disk_eklundh(std::FILE* re_file, std::FILE* im_file, int16_t n, int16_t inverse) {
    if (!re_file || !im_file) return kNullMatrix;
    if (!fft_size_valid(n)) return kNotPowerOfTwo;
    // Rows held at a time: as many as 1 MB of each part takes, a power of
    // two from 4 (or N when it is smaller) to N.
    int chunk = 4;
    while (chunk < n && std::size_t(2 * chunk) * std::size_t(n) * sizeof(float) <= kChunkBytes) chunk *= 2;
    if (chunk > n) chunk = n;
    DiskMatrix mat(re_file, im_file, n, chunk, inverse != 0);
    int16_t st = prepare(re_file, im_file, n, n, mat);
    if (st) return st;

    // Pass b: rows j + 2ib and j + 2ib + b exchange sub-blocks; the rows are
    // transformed before the first pass and after the last.
    for (int b = n / 2; b >= 1; b /= 2) {
        const bool first = b == n / 2, last = b == 1;
        if (2 * b <= chunk) {
            // Whole groups of 2b rows in one run.
            for (int start = 0; start < n; start += chunk) {
                if (!mat.read(start, chunk, 0)) return kCannotOpenFile;
                if (first) mat.transform_rows(true);
                for (int g = 0; g < chunk; g += 2 * b)
                    for (int j = 0; j < b; ++j) {
                        exchange(mat.re(g + j), mat.re(g + b + j), n, b);
                        exchange(mat.im(g + j), mat.im(g + b + j), n, b);
                    }
                if (last) mat.transform_rows(true);
                if (!mat.write(start, chunk, 0)) return kCannotOpenFile;
            }
        } else {
            // Runs of half a chunk from each half of a group.
            const int half = chunk / 2;
            for (int g = 0; g < n; g += 2 * b)
                for (int j0 = 0; j0 < b; j0 += half) {
                    if (!mat.read(g + j0, half, 0) || !mat.read(g + b + j0, half, half))
                        return kCannotOpenFile;
                    if (first) mat.transform_rows(true);
                    for (int j = 0; j < half; ++j) {
                        exchange(mat.re(j), mat.re(half + j), n, b);
                        exchange(mat.im(j), mat.im(half + j), n, b);
                    }
                    if (!mat.write(g + j0, half, 0) || !mat.write(g + b + j0, half, half))
                        return kCannotOpenFile;
                }
        }
    }
    return mat.flush() ? kOk : kCannotOpenFile;
}

int16_t fft2d_disk_blocked(std::FILE* re_file, std::FILE* im_file, int16_t n, int16_t m, int16_t b,
                           int16_t inverse) {
    if (!re_file || !im_file) return kNullMatrix;
    if (!fft_size_valid(n) || !fft_size_valid(m)) return kNotPowerOfTwo;
    if (b < 2 || b > n) return kBadRegion;
    int group = 2;
    while (2 * group <= b) group *= 2;
    DiskMatrix mat(re_file, im_file, m, group, inverse != 0);
    int16_t st = prepare(re_file, im_file, n, m, mat);
    if (st) return st;
    const int bits = log2_of(n);

    // Rows: row r's transform goes to row bit-reversed r, so the columns
    // are in the order the decimation-in-time stages take. Pairs are read
    // into a batch of slots, transformed together and written exchanged.
    {
        WorkArray<int> dest_of(static_cast<std::size_t>(group));  // the file row each slot goes to
        if (!dest_of) return kNoWorkMemory;
        int slots = 0;
        auto flush_batch = [&]() -> bool {
            if (slots == 0) return true;
            mat.clear_from(slots);
            mat.transform_rows(false);
            for (int k = 0; k < slots; ++k)
                if (!mat.write(dest_of[std::size_t(k)], 1, k)) return false;
            slots = 0;
            return true;
        };
        for (int r = 0; r < n; ++r) {
            const int s = bit_reversed(r, bits);
            if (s < r) continue;
            const int need = s == r ? 1 : 2;
            if (slots + need > group && !flush_batch()) return kCannotOpenFile;
            if (!mat.read(r, 1, slots)) return kCannotOpenFile;
            dest_of[std::size_t(slots++)] = s;
            if (s != r) {
                if (!mat.read(s, 1, slots)) return kCannotOpenFile;
                dest_of[std::size_t(slots++)] = r;
            }
        }
        if (!flush_batch()) return kCannotOpenFile;
    }

    // Columns: stages t = 0 .. log2 N - 1, p of them per pass over groups of
    // 2^p rows 2^L apart (L the pass's first stage).
    const int p = log2_of(group);
    const double sign = inverse ? 1.0 : -1.0;
    for (int low = 0; low < bits; low += p) {
        const int q = bits - low < p ? bits - low : p;
        const int size = 1 << q, stride = 1 << low;
        const bool last = low + q == bits;
        for (int hi = 0; hi < n; hi += size * stride)
            for (int lo = 0; lo < stride; ++lo) {
                const int base = hi + lo;
                if (stride == 1) {
                    if (!mat.read(base, size, 0)) return kCannotOpenFile;
                } else {
                    for (int k = 0; k < size; ++k)
                        if (!mat.read(base + k * stride, 1, k)) return kCannotOpenFile;
                }
                for (int s = 0; s < q; ++s) {
                    const int t = low + s, half = 1 << s;
                    for (int k = 0; k < size; ++k) {
                        if (k & half) continue;
                        // The twiddle of row r at stage t: exp(s 2 pi i (r mod 2^t) / 2^(t+1)).
                        const int r = base + k * stride;
                        const double a = sign * kTwoPi * double(r & ((1 << t) - 1)) / double(2 << t);
                        const float c = float(std::cos(a)), sn = float(std::sin(a));
                        float* ar = mat.re(k);
                        float* ai = mat.im(k);
                        float* br = mat.re(k + half);
                        float* bi = mat.im(k + half);
                        for (int j = 0; j < m; ++j) {
                            const float tr = br[j] * c - bi[j] * sn, ti = bi[j] * c + br[j] * sn;
                            br[j] = ar[j] - tr;
                            bi[j] = ai[j] - ti;
                            ar[j] = ar[j] + tr;
                            ai[j] = ai[j] + ti;
                        }
                    }
                }
                // N M is a power of two: multiplying by its inverse divides.
                if (last && inverse) mat.scale(1.0f / (float(n) * float(m)));
                if (stride == 1) {
                    if (!mat.write(base, size, 0)) return kCannotOpenFile;
                } else {
                    for (int k = 0; k < size; ++k)
                        if (!mat.write(base + k * stride, 1, k)) return kCannotOpenFile;
                }
            }
    }
    return mat.flush() ? kOk : kCannotOpenFile;
}
