// What the undo history adds to a command: a 3 x 3 median into a grey-level
// buffer of the store, run alone and as the command runner runs it (the
// destination saved before, compared after), and one Undo of it.
//
// The history rows time the median alone and with the history in turns of
// kTurn calls each, in the same benchmark, and compare the medians of the
// single calls ("alone_ms", "history_ms"; "added_%" is what the history
// adds): the machine's other work then weighs on both alike. The history is
// full before the timing starts (each entry kept drops the oldest, whose
// block the next save reuses), as after a long session.
//
//   median_3x3/alone/TAG       the row's call only
//   median_3x3/history/TAG     each call writes other values (two sources in
//                              turn): the entry is kept, the oldest dropped
//   median_3x3/unchanged/TAG   the destination already holds the result: the
//                              whole buffer is compared and nothing is kept
//   undo/TAG                   one Undo of the median's entry (a Redo, untimed,
//                              between two)
//
// TAG "1t": 1024 x 1024, one thread; "mt": 4096 x 4096, all threads (the
// median's bands, and the history's copies and compares of so large a
// buffer).
#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/bench_common.h"
#include "buffers/matrix.h"
#include "buffers/store.h"
#include "shell/commands.h"
#include "shell/history.h"

namespace {

constexpr int16_t kMedianCommand = 316;
constexpr int kTurn = 16;

// Three grey-level buffers of the store, side x side: two sources and the
// destination (made as the store makes its buffers: one block, the rows one
// after another), with the median's operands.
struct Store {
    int side;
    Image a, b;
    BufferRecord record;
    uint8_t** dst;
    explicit Store(const BenchMode& mode)
        : side(mode.side), a(random_image(1, side)), b(random_image(2, side)) {
        use_mode(mode);
        dst = byte_buffer_alloc(record, int16_t(side), int16_t(side));
        image_rows = image_cols = int16_t(side);
        bw_table[0] = a.rows_ptr();
        bw_table[1] = b.rows_ptr();
        bw_table[2] = dst;
        bw_count = 3;
        color_count = 1;
        roi = {0, 0, int16_t(side), int16_t(side)};
        window_rows = window_cols = 3;
        cmd_dst = 2;
        cmd_src = 0;
        history_reset();
        history_install();
    }
    ~Store() {
        history_reset();
        for (int n = 0; n < 3; ++n) bw_table[n] = nullptr;
        bw_count = color_count = 0;
        byte_buffer_free(record);
        set_thread_count(1);
    }
    double pixels() const { return double(side) * side; }
    size_t bytes() const { return size_t(side) * size_t(side); }
};

const CommandRow& median_row() {
    return *find_command_row(kMedianCommand);
}

// The runner's steps around the call: begin, save the declared buffers,
// the call, compare and keep.
void with_history(const CommandRow& row) {
    history_command_begin(row);
    history_save_declared();
    row.call();
    history_command_end();
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median_of(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void median_alone(benchmark::State& state, const BenchMode& mode) {
    Store s(mode);
    const CommandRow& row = median_row();
    int k = 0;
    for (auto _ : state) {
        cmd_src = static_cast<int16_t>(k++ & 1);
        row.call();
        benchmark::DoNotOptimize(s.dst[7][7]);
    }
    report_megapixels(state, s.pixels());
}

// One benchmark iteration is a turn of the median alone and a turn with the
// history; the iteration's time is the mean of the calls with the history.
void median_with_history(benchmark::State& state, const BenchMode& mode, bool changing) {
    Store s(mode);
    const CommandRow& row = median_row();
    int k = 0;
    auto next_source = [&] {
        if (changing) cmd_src = static_cast<int16_t>(k++ & 1);
    };
    row.call();
    // Full: the next entry kept drops the oldest.
    if (changing)
        while (history_bytes() + s.bytes() <= history_limit_bytes()) {
            next_source();
            with_history(row);
        }
    std::vector<double> alone, history;
    for (auto _ : state) {
        for (int i = 0; i < kTurn; ++i) {
            next_source();
            const auto t0 = std::chrono::steady_clock::now();
            row.call();
            alone.push_back(seconds_since(t0));
        }
        double turn = 0;
        for (int i = 0; i < kTurn; ++i) {
            next_source();
            const auto t0 = std::chrono::steady_clock::now();
            with_history(row);
            const double t = seconds_since(t0);
            history.push_back(t);
            turn += t;
        }
        state.SetIterationTime(turn / kTurn);
        benchmark::DoNotOptimize(s.dst[7][7]);
    }
    const double a = median_of(alone), h = median_of(history);
    state.counters["alone_ms"] = a * 1e3;
    state.counters["history_ms"] = h * 1e3;
    if (a > 0) state.counters["added_%"] = (h / a - 1) * 100;
    state.counters["entries"] = double(history_undo_count());
    state.counters["held_MB"] = double(history_bytes()) / double(1 << 20);
}

void undo_once(benchmark::State& state, const BenchMode& mode) {
    Store s(mode);
    const CommandRow& row = median_row();
    with_history(row);
    for (auto _ : state) {
        undo_command(nullptr);
        state.PauseTiming();
        redo_command(nullptr);
        state.ResumeTiming();
    }
    state.counters["MB/s"] =
        benchmark::Counter(double(state.iterations()) * double(s.bytes()) / 1e6, benchmark::Counter::kIsRate);
}

const bool kRegistered = [] {
    for (const BenchMode& mode : kModes) {
        const std::string tag = std::string("/") + mode.tag;
        benchmark::RegisterBenchmark(("median_3x3/alone" + tag).c_str(),
                                     [mode](benchmark::State& st) { median_alone(st, mode); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("median_3x3/history" + tag).c_str(),
                                     [mode](benchmark::State& st) { median_with_history(st, mode, true); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
        benchmark::RegisterBenchmark(("median_3x3/unchanged" + tag).c_str(),
                                     [mode](benchmark::State& st) { median_with_history(st, mode, false); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
        benchmark::RegisterBenchmark(("undo" + tag).c_str(),
                                     [mode](benchmark::State& st) { undo_once(st, mode); })
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
