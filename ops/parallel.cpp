// The thread pool behind run_bands (see parallel.h).
//
// std::jthread rather than OpenMP: the pool is a few lines of the standard
// library with nothing global to configure, its stop and join come with the
// threads, ThreadSanitizer understands every synchronisation in it (libgomp's
// are invisible to it), and FFTW's and OpenCV's own thread settings stay
// theirs. FFTW's parallel loops are routed to this pool as well (see
// ops/transforms/fft_engine.cpp), so one set of threads serves everything.
//
// A job is posted with a new generation number, which idle workers look for
// a while before they sleep on it (a futex: no mutex to fight over when they
// all wake); the bands
// are claimed from one 64-bit counter holding the generation in its upper
// half and the next band in its lower half, so a worker that wakes late,
// still holding an older job, can never claim a band of a newer one.
#include "ops/parallel.h"

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "hwy/targets.h"

namespace {

std::atomic<int> g_threads{0};  // 0: not set, use the machine's count
std::atomic<int64_t> g_band_work{kDefaultBandWorkNs};

// True on the pool's workers, and on a thread while it runs a job's bands:
// a job posted from there runs on that thread.
thread_local bool t_in_job = false;

// How long a worker looks for the next job before it sleeps: a job that
// follows closely (the next plane, pass or command of a macro) finds the
// workers awake, where waking them one by one takes longer than the job.
constexpr auto kWorkerSpin = std::chrono::microseconds(200);
// Pauses the caller spends looking for the end of the last band before it
// sleeps: some tens of microseconds.
constexpr int kCallerSpins = 1000;

struct Job {
    BandFunction f = nullptr;
    void* context = nullptr;
    int bands = 0;
    int r0 = 0;
    int r1 = 0;
    int slots = 1;  // threads that may take part: the caller has storage for as many
};

class Pool {
  public:
    ~Pool() { resize(0); }

    void run(const Job& job) {
        std::unique_lock<std::mutex> running(run_mutex_, std::try_to_lock);
        if (t_in_job || !running.owns_lock()) {
            run_here(job);
            return;
        }
        resize(thread_count() - 1);
        if (workers_.empty()) {
            run_here(job);
            return;
        }
        // Stale claims end first: from this store on, a worker still holding
        // the last job's generation can claim nothing, whatever fields it
        // reads. The job's fields are atomics (in one total order with the
        // claims), read by the workers once they see the new generation.
        const uint32_t gen = ++generation_;
        claim_.store(uint64_t(gen) << 32);
        slots_.store(uint64_t(gen) << 32);
        f_.store(job.f);
        context_.store(job.context);
        bands_.store(job.bands);
        job_slots_.store(job.slots);
        r0_.store(job.r0);
        r1_.store(job.r1);
        pending_.store(job.bands);
        posted_.store(gen, std::memory_order_release);
        posted_.notify_all();
        t_in_job = true;
        work_on(job, gen);
        t_in_job = false;
        // The last band may still run on a worker: wait for it, spinning
        // briefly first (bands of one job end at about the same time).
        for (int spin = 0; spin < kCallerSpins && pending_.load(std::memory_order_acquire) != 0; ++spin)
            pause();
        for (int p = pending_.load(std::memory_order_acquire); p != 0;
             p = pending_.load(std::memory_order_acquire))
            pending_.wait(p, std::memory_order_acquire);
    }

  private:
    static void pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }

    static void run_here(const Job& job) {
        const bool outer = t_in_job;
        t_in_job = true;
        for (int k = 0; k < job.bands; ++k)
            job.f(job.context, 0, band_first(job.r0, job.r1, k, job.bands),
                  band_first(job.r0, job.r1, k + 1, job.bands));
        t_in_job = outer;
    }

    // Claims and runs bands of the job of generation gen until none is left.
    // A band is claimed only while the counter still carries gen; the next
    // job switches the counter to its generation before it writes a field,
    // so the fields read before a successful claim are those of job gen.
    void work_on(const Job& job, uint32_t gen) {
        int slot = -1;  // taken before the first band is claimed
        for (;;) {
            uint64_t c = claim_.load(std::memory_order_acquire);
            if (uint32_t(c >> 32) != gen || int(uint32_t(c)) >= job.bands) return;
            if (slot < 0) {
                // As many threads as the caller has slots for; the others
                // stay out. Slots carry the generation as bands do.
                uint64_t s = slots_.load(std::memory_order_acquire);
                do {
                    if (uint32_t(s >> 32) != gen || int(uint32_t(s)) >= job.slots) return;
                } while (!slots_.compare_exchange_weak(s, s + 1, std::memory_order_acq_rel,
                                                       std::memory_order_acquire));
                slot = int(uint32_t(s));
            }
            int band;
            for (;;) {
                if (uint32_t(c >> 32) != gen) return;
                band = int(uint32_t(c));
                if (band >= job.bands) return;
                if (claim_.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel,
                                                 std::memory_order_acquire))
                    break;
            }
            job.f(job.context, slot, band_first(job.r0, job.r1, band, job.bands),
                  band_first(job.r0, job.r1, band + 1, job.bands));
            if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) pending_.notify_all();
        }
    }

    // seen: the generation posted before the worker was made; a job posted
    // while the thread starts up is still ahead of it.
    void worker(const std::stop_token& stop, uint32_t seen) {
        t_in_job = true;
        while (!stop.stop_requested()) {
            // A job follows another closely (the planes of a colour buffer,
            // the passes of a transform): look for it a little before sleeping.
            uint32_t gen = posted_.load(std::memory_order_acquire);
            if (gen == seen) {
                const auto until = std::chrono::steady_clock::now() + kWorkerSpin;
                for (int spin = 1; gen == seen; ++spin) {
                    pause();
                    gen = posted_.load(std::memory_order_acquire);
                    if (spin % 64 == 0 && std::chrono::steady_clock::now() > until) break;
                }
            }
            if (gen == seen) {
                posted_.wait(seen, std::memory_order_acquire);
                continue;
            }
            seen = gen;
            Job job;
            job.f = f_.load();
            job.context = context_.load();
            job.bands = bands_.load();
            job.r0 = r0_.load();
            job.r1 = r1_.load();
            job.slots = job_slots_.load();
            work_on(job, gen);
        }
    }

    // Makes the pool `count` workers strong; run_mutex_ is held or the pool
    // is going away, so no job is running.
    void resize(int count) {
        if (int(workers_.size()) == count) return;
        // A generation no job carries wakes the sleepers to see the stop.
        for (std::jthread& w : workers_) w.request_stop();
        posted_.fetch_add(1, std::memory_order_acq_rel);
        generation_ = posted_.load(std::memory_order_relaxed);
        posted_.notify_all();
        workers_.clear();  // joins
        const uint32_t seen = generation_;
        for (int k = 0; k < count; ++k)
            workers_.emplace_back([this, seen](std::stop_token st) { worker(st, seen); });
    }

    std::mutex run_mutex_;     // one job at a time; the others run where they are posted
    uint32_t generation_ = 0;  // the last one posted; under run_mutex_
    std::atomic<BandFunction> f_{nullptr};
    std::atomic<void*> context_{nullptr};
    std::atomic<int> bands_{0};
    std::atomic<int> job_slots_{1};
    std::atomic<int> r0_{0};
    std::atomic<int> r1_{0};
    std::atomic<uint32_t> posted_{0};
    std::atomic<uint64_t> claim_{0};
    std::atomic<int> pending_{0};
    std::atomic<uint64_t> slots_{0};  // generation, and the slots handed out in its job
    std::vector<std::jthread> workers_;
};

Pool& pool() {
    static Pool p;
    return p;
}

// Highway chooses the instruction set of its vector routines on their first
// call, through a stub that asks the processor; a routine taken as a
// pointer before that first call stays the stub, which then asks on every
// row of every band (slow where asking the processor traps to a
// hypervisor). Choosing once at start-up makes every pointer the routine's.
const bool vector_targets_chosen = [] {
    hwy::GetChosenTarget().Update(hwy::SupportedTargets());
    return true;
}();

}  // namespace

int machine_thread_count() {
    // Asked once: the system is read each time. The cores this process may
    // run on (a container's or taskset's share), else the machine's.
    static const int count = [] {
#ifdef __linux__
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
            return std::min(CPU_COUNT(&set), 1024);
#endif
        const unsigned n = std::thread::hardware_concurrency();
        return n == 0 ? 1 : int(std::min(n, 1024u));
    }();
    return count;
}

void set_thread_count(int n) {
    g_threads.store(n < 1 ? 0 : std::min(n, 1024), std::memory_order_relaxed);
}

int thread_count() {
    const int n = g_threads.load(std::memory_order_relaxed);
    return n > 0 ? n : machine_thread_count();
}

void set_band_work_minimum(int64_t ns) {
    g_band_work.store(ns < 0 ? 0 : ns, std::memory_order_relaxed);
}

int64_t band_work_minimum() {
    return g_band_work.load(std::memory_order_relaxed);
}

int band_count(int rows, int64_t work_ns) {
    const int threads = thread_count();
    if (threads <= 1 || rows <= 1) return 1;
    const int64_t minimum = band_work_minimum();
    if (minimum > 0 && work_ns < 2 * minimum) return 1;
    // Bands of a quarter of the least work each, a few per thread.
    int64_t bands = minimum > 0 ? 4 * work_ns / minimum : int64_t(kBandsPerThread) * threads;
    bands = std::min<int64_t>({bands, int64_t(kBandsPerThread) * threads, rows});
    return bands < 2 ? 1 : int(bands);
}

int band_slots(int bands) {
    return std::max(1, std::min(bands, thread_count()));
}

bool row_spans_apart(const void* const* a, int a_rows, std::size_t a_first, std::size_t a_length,
                     const void* const* b, int b_rows, std::size_t b_first, std::size_t b_length,
                     bool same_row_allowed) {
    if (a_rows <= 0 || b_rows <= 0 || a_length == 0 || b_length == 0) return true;
    const bool same_rows = same_row_allowed && a_first == b_first && a_length == b_length;
    if (a == b && a_first == b_first && a_rows == b_rows && a_length == b_length) return same_row_allowed;
    auto span_of = [](const void* const* m, int rows, std::size_t first, std::size_t length, uintptr_t& lo,
                      uintptr_t& hi) {
        lo = UINTPTR_MAX;
        hi = 0;
        for (int r = 0; r < rows; ++r) {
            const auto p = reinterpret_cast<uintptr_t>(m[r]) + first;
            lo = std::min(lo, p);
            hi = std::max(hi, p + length);
        }
    };
    uintptr_t alo, ahi, blo, bhi;
    span_of(a, a_rows, a_first, a_length, alo, ahi);
    span_of(b, b_rows, b_first, b_length, blo, bhi);
    if (ahi <= blo || bhi <= alo) return true;  // one matrix lies wholly below the other
    // Interleaved rows (rows allocated one by one): every row's bytes in
    // address order, and no row of one matrix inside a row of the other.
    struct Span {
        uintptr_t lo, hi;
        bool of_a;
    };
    std::vector<Span> spans;
    spans.reserve(std::size_t(a_rows) + std::size_t(b_rows));
    for (int r = 0; r < a_rows; ++r) {
        const auto pa = reinterpret_cast<uintptr_t>(a[r]) + a_first;
        spans.push_back({pa, pa + a_length, true});
    }
    for (int r = 0; r < b_rows; ++r) {
        const auto pb = reinterpret_cast<uintptr_t>(b[r]) + b_first;
        // A row that is the same row of both stands once (a point operation
        // in place reads only what it writes there).
        if (same_rows && r < a_rows && reinterpret_cast<uintptr_t>(a[r]) + a_first == pb) continue;
        spans.push_back({pb, pb + b_length, false});
    }
    std::sort(spans.begin(), spans.end(), [](const Span& x, const Span& y) { return x.lo < y.lo; });
    uintptr_t reach[2] = {0, 0};  // the furthest end so far of a's rows and b's rows
    for (const Span& s : spans) {
        if (s.lo < reach[s.of_a ? 1 : 0]) return false;
        reach[s.of_a ? 0 : 1] = std::max(reach[s.of_a ? 0 : 1], s.hi);
    }
    return true;
}

void run_bands_erased(int bands, int r0, int r1, BandFunction f, void* context) {
    Job job{f, context, bands, r0, r1, band_slots(bands)};
    if (bands <= 1 || thread_count() <= 1) {
        for (int k = 0; k < bands; ++k)
            f(context, 0, band_first(r0, r1, k, bands), band_first(r0, r1, k + 1, bands));
        return;
    }
    pool().run(job);
}
