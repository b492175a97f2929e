// Plan cache and planner settings of the FFTW engine (see fft_engine.h and the
// planner routines in fft.h).
//
// FFTW runs the plans of large shapes on several threads, and its parallel
// loops run on the operations' own pool (ops/parallel.h): one set of threads
// for everything, sized by the one thread setting. A plan is made for the
// number of threads its shape takes at the time, which is part of its key.
#include "ops/transforms/fft_engine.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <new>
#include <tuple>

#include "ops/contract.h"
#include "ops/parallel.h"
#include "ops/transforms/fft.h"
#include "ops/work_memory.h"

namespace {

// Transforms of at least this many elements per thread are cut: below it
// the threads' start costs more than they save.
constexpr std::size_t kElementsPerThread = std::size_t(1) << 14;

// FFTW's parallel loop on the pool: work(jobdata + elsize * i) for every job.
void pool_loop(void* (*work)(char*), char* jobdata, std::size_t elsize, int njobs, void*) {
    run_bands(njobs, 0, njobs, [&](int, int first, int end) {
        for (int i = first; i < end; ++i) work(jobdata + elsize * std::size_t(i));
    });
}

// Threads for a plan of this many elements: 1 .. thread_count().
int plan_threads(std::size_t elements) {
    static const bool ready = [] {
        fftwf_init_threads();
        fftwf_threads_set_callback(pool_loop, nullptr);
        return true;
    }();
    (void)ready;
    const std::size_t n = elements / kElementsPerThread;
    return int(std::clamp<std::size_t>(n, 1, std::size_t(thread_count())));
}

enum PlanKind {
    kDftForward,
    kDftBackward,
    kDftForwardApart,
    kDftBackwardApart,
    kRealToHalf,
    kHalfToReal,
    kRealToHalfInPlace
};

using PlanKey = std::tuple<int, int, int, int>;  // kind, rows, cols, threads

// Plans of several transforms in one array.
enum ManyKind { kRedft10Blocks, kRedft01Blocks, kSplitRowsForward, kSplitRowsBackward };
// Lines of complex elements: n, count, stride, dist and the sign.
using LinesKey = std::tuple<int, int, int, int, int>;
using ManyKey = std::tuple<int, int, int, int, int>;  // kind, rows (or n), cols, count, threads

struct PlanCache {
    std::map<PlanKey, fftwf_plan> plans;
    std::map<ManyKey, fftwf_plan> many_plans;
    std::map<LinesKey, fftwf_plan> line_plans;
    unsigned flags = FFTW_ESTIMATE;
    fftwf_complex* work = nullptr;  // the kept work array
    std::size_t work_size = 0;

    ~PlanCache() { clear(); }
    void clear() {
        for (auto& [key, plan] : plans) fftwf_destroy_plan(plan);
        plans.clear();
        clear_many();
        fft_work_free(work);
        work = nullptr;
        work_size = 0;
    }
    void clear_many() {
        for (auto& [key, plan] : many_plans) fftwf_destroy_plan(plan);
        many_plans.clear();
        for (auto& [key, plan] : line_plans) fftwf_destroy_plan(plan);
        line_plans.clear();
    }
};

PlanCache& cache() {
    static PlanCache c;
    return c;
}

// FFTW's planner ends the program when its own storage cannot be had, so a
// new plan is made only when storage of about what it takes (its twiddles
// and buffers, two arrays of the transform's size) is there to be had.
bool planner_memory_available(int rows, int cols) {
    if (work_memory_refused()) return false;
    const std::size_t elements = std::size_t(rows) * std::size_t(cols);
    const std::size_t bytes = 2 * elements * sizeof(fftwf_complex) + (std::size_t(1) << 20);
    void* probe = std::malloc(bytes);
    if (probe == nullptr) {
        work_memory_failed();
        return false;
    }
    std::free(probe);
    return true;
}

// A new plan kept in the cache's map under its key: the plan, or nullptr
// (told to the memory layer) when FFTW made none or the map cannot hold it.
template <typename Map, typename Key>
fftwf_plan keep_plan(Map& plans, const Key& key, fftwf_plan p) {
    if (!p) {
        work_memory_failed();
        return nullptr;
    }
    try {
        plans.emplace(key, p);
    } catch (const std::bad_alloc&) {
        fftwf_destroy_plan(p);
        work_memory_failed();
        return nullptr;
    }
    return p;
}

// Returns the plan for the shape, making it on the given arrays when it is new.
fftwf_plan plan_for(PlanKind kind, int rows, int cols, void* in, void* out) {
    PlanCache& c = cache();
    const int threads = plan_threads(std::size_t(rows) * std::size_t(cols));
    PlanKey key{kind, rows, cols, threads};
    auto it = c.plans.find(key);
    if (it != c.plans.end()) return it->second;
    if (!planner_memory_available(rows, cols)) return nullptr;
    fftwf_plan_with_nthreads(threads);
    fftwf_plan p = nullptr;
    switch (kind) {
        case kDftForward:
        case kDftBackward:
        case kDftForwardApart:
        case kDftBackwardApart:
            p = fftwf_plan_dft_2d(
                rows, cols, static_cast<fftwf_complex*>(in), static_cast<fftwf_complex*>(out),
                kind == kDftForward || kind == kDftForwardApart ? FFTW_FORWARD : FFTW_BACKWARD, c.flags);
            break;
        case kRealToHalf:
            p = fftwf_plan_dft_r2c_2d(rows, cols, static_cast<float*>(in), static_cast<fftwf_complex*>(out),
                                      c.flags);
            break;
        case kHalfToReal:
            p = fftwf_plan_dft_c2r_2d(rows, cols, static_cast<fftwf_complex*>(in), static_cast<float*>(out),
                                      c.flags);
            break;
        case kRealToHalfInPlace:
            p = fftwf_plan_dft_r2c_2d(rows, cols, static_cast<float*>(in), static_cast<fftwf_complex*>(in),
                                      c.flags);
            break;
    }
    return keep_plan(c.plans, key, p);
}

// FFTW's aligned storage, through the failure hook.
template <typename T>
T* aligned(std::size_t n, T* (*alloc)(std::size_t)) {
    if (work_memory_refused()) return nullptr;
    T* p = alloc(n ? n : 1);
    if (!p) work_memory_failed();
    return p;
}

fftwf_plan many_plan_for(ManyKind kind, int rows, int cols, int count, float* a, float* b) {
    PlanCache& c = cache();
    // Real data: half the complex elements of the same count.
    const bool split = kind == kSplitRowsForward || kind == kSplitRowsBackward;
    const int threads = plan_threads(std::size_t(rows) * std::size_t((split ? 1 : cols) * count));
    ManyKey key{kind, rows, cols, count, threads};
    auto it = c.many_plans.find(key);
    if (it != c.many_plans.end()) return it->second;
    if (!planner_memory_available(rows, (split ? 1 : cols) * count)) return nullptr;
    fftwf_plan_with_nthreads(threads);
    fftwf_plan p = nullptr;
    if (split) {
        // rows holds n here: one dimension of n, count rows n apart; FFTW's
        // split transform is the forward one, and with the parts' roles
        // exchanged the backward one.
        fftwf_iodim dim{rows, 1, 1};
        fftwf_iodim many{count, rows, rows};
        float* ri = kind == kSplitRowsForward ? a : b;
        float* ii = kind == kSplitRowsForward ? b : a;
        p = fftwf_plan_guru_split_dft(1, &dim, 1, &many, ri, ii, ri, ii, c.flags);
    } else {
        const int n[2] = {rows, cols};
        const int embed[2] = {rows, count * cols};
        const fftwf_r2r_kind k = kind == kRedft10Blocks ? FFTW_REDFT10 : FFTW_REDFT01;
        const fftwf_r2r_kind kinds[2] = {k, k};
        p = fftwf_plan_many_r2r(2, n, count, a, embed, 1, cols, a, embed, 1, cols, kinds, c.flags);
    }
    return keep_plan(c.many_plans, key, p);
}

}  // namespace

float* fft_work_alloc_real(std::size_t n) {
    return aligned<float>(n, fftwf_alloc_real);
}
fftwf_complex* fft_work_alloc_complex(std::size_t n) {
    return aligned<fftwf_complex>(n, fftwf_alloc_complex);
}
void fft_work_free(void* p) {
    if (p) fftwf_free(p);
}

fftwf_complex* fft_work_borrow(std::size_t n) {
    if (n > kKeptWorkElements) return fft_work_alloc_complex(n);
    PlanCache& c = cache();
    if (n > c.work_size) {
        fft_work_free(c.work);
        c.work = fft_work_alloc_complex(n);
        c.work_size = c.work ? n : 0;
    }
    return c.work;
}

void fft_work_return(fftwf_complex* p) {
    if (p != cache().work) fft_work_free(p);
}

fftwf_plan fft_plan_dft(fftwf_complex* data, int rows, int cols, int sign) {
    return plan_for(sign == FFTW_FORWARD ? kDftForward : kDftBackward, rows, cols, data, data);
}

fftwf_plan fft_plan_dft_apart(fftwf_complex* in, fftwf_complex* out, int rows, int cols, int sign) {
    return plan_for(sign == FFTW_FORWARD ? kDftForwardApart : kDftBackwardApart, rows, cols, in, out);
}

fftwf_plan fft_plan_r2c(float* in, fftwf_complex* out, int rows, int cols) {
    return plan_for(kRealToHalf, rows, cols, in, out);
}

fftwf_plan fft_plan_c2r(fftwf_complex* in, float* out, int rows, int cols) {
    return plan_for(kHalfToReal, rows, cols, in, out);
}

fftwf_plan fft_plan_r2c_in_place(fftwf_complex* data, int rows, int cols) {
    return plan_for(kRealToHalfInPlace, rows, cols, data, data);
}

void fft_set_measured_planning(bool measure) {
    PlanCache& c = cache();
    unsigned flags = measure ? FFTW_MEASURE : FFTW_ESTIMATE;
    if (flags == c.flags) return;
    // Plans already made keep the old rigour; drop them so the next call of
    // each shape plans again under the new flag.
    for (auto& [key, plan] : c.plans) fftwf_destroy_plan(plan);
    c.plans.clear();
    c.clear_many();
    c.flags = flags;
}

int16_t fft_wisdom_load(const char* path) {
    if (!path) return kNullTable;
    return fftwf_import_wisdom_from_filename(path) ? kOk : kCannotOpenFile;
}

int16_t fft_wisdom_save(const char* path) {
    if (!path) return kNullTable;
    return fftwf_export_wisdom_to_filename(path) ? kOk : kCannotOpenFile;
}

void fft_release_plans() {
    cache().clear();
}

fftwf_plan fft_plan_dft_lines(fftwf_complex* data, int n, int count, int stride, int dist, int sign) {
    PlanCache& c = cache();
    LinesKey key{n, count, stride, dist, sign};
    auto it = c.line_plans.find(key);
    if (it != c.line_plans.end()) return it->second;
    if (!planner_memory_available(n, count)) return nullptr;
    plan_threads(0);  // FFTW's threads set up, so that the next line applies
    fftwf_plan_with_nthreads(1);
    fftwf_plan p = fftwf_plan_many_dft(1, &n, count, data, nullptr, stride, dist, data, nullptr, stride, dist,
                                       sign, c.flags);
    return keep_plan(c.line_plans, key, p);
}

fftwf_plan fft_plan_r2r_blocks(float* data, int rows, int cols, int count, fftwf_r2r_kind kind) {
    return many_plan_for(kind == FFTW_REDFT10 ? kRedft10Blocks : kRedft01Blocks, rows, cols, count, data,
                         data);
}

fftwf_plan fft_plan_split_rows(float* data, int n, int count, int sign) {
    return many_plan_for(sign == FFTW_FORWARD ? kSplitRowsForward : kSplitRowsBackward, n, 0, count, data,
                         data + std::size_t(n) * std::size_t(count));
}

void fft_execute_split_rows(fftwf_plan plan, float* data, int n, int count, int sign) {
    float* re = data;
    float* im = data + std::size_t(n) * std::size_t(count);
    if (sign == FFTW_FORWARD)
        fftwf_execute_split_dft(plan, re, im, re, im);
    else
        fftwf_execute_split_dft(plan, im, re, im, re);
}

RealHalfWork::RealHalfWork(int rows, int cols) {
    const std::size_t n = std::size_t(rows) * std::size_t(cols);
    // The real part takes whole 64-byte lines, so the half spectrum has the
    // alignment of the array itself whatever the shape.
    const std::size_t real_c = ((n + 1) / 2 + 7) / 8 * 8;
    const std::size_t half_c = std::size_t(rows) * std::size_t(cols / 2 + 1);
    base = fft_work_borrow(real_c + half_c);
    if (!base) return;
    real = reinterpret_cast<float*>(base);
    half = base + real_c;
}

RealHalfWork::~RealHalfWork() {
    if (base) fft_work_return(base);
}
