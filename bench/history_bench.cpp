// What the undo history adds to a command: a 3 x 3 median on a 1024 x 1024
// grey-level buffer alone, then run as the command runner runs it (the
// destination saved before, compared after, the entry kept), and one Undo
// of it, all in the same run. "added_%" is the time the history adds to the
// median alone.
//
//   median_3x3/alone        the row's call only
//   median_3x3/history      each call writes other values (two sources in
//                           turn): the entry is kept, the oldest dropped at
//                           the limit
//   median_3x3/unchanged    the destination already holds the result: the
//                           whole buffer is compared and nothing is kept
//   undo_1024x1024          one Undo of the median's entry (a Redo, untimed,
//                           between two)
#include <chrono>
#include <cstring>

#include "bench/bench_common.h"
#include "buffers/store.h"
#include "shell/commands.h"
#include "shell/history.h"

namespace {

constexpr int16_t kMedianCommand = 316;

// Three grey-level buffers of the store, kSide x kSide: two sources and the
// destination, with the median's operands.
struct Store {
    Image a = random_image(1), b = random_image(2);
    RowMatrix<uint8_t> dst{kSide, kSide};
    Store() {
        set_bench_limits();
        image_rows = image_cols = kSide;
        bw_table[0] = a.rows_ptr();
        bw_table[1] = b.rows_ptr();
        bw_table[2] = dst.ptr();
        bw_count = 3;
        color_count = 1;
        roi = {0, 0, kSide, kSide};
        window_rows = window_cols = 3;
        cmd_dst = 2;
        history_reset();
        history_install();
    }
    ~Store() {
        history_reset();
        for (int n = 0; n < 3; ++n) bw_table[n] = nullptr;
        bw_count = color_count = 0;
    }
};

const CommandRow& median_row() {
    return *find_command_row(kMedianCommand);
}

double alone_seconds = 0;

void report_added(benchmark::State& state, double seconds) {
    const double per = seconds / double(state.iterations());
    report_megapixels(state, double(kSide) * kSide);
    if (alone_seconds > 0) state.counters["added_%"] = (per / alone_seconds - 1) * 100;
}

void median_alone(benchmark::State& state) {
    Store s;
    const CommandRow& row = median_row();
    int k = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        cmd_src = static_cast<int16_t>(k++ & 1);
        row.call();
        benchmark::DoNotOptimize(bw_table[2][7][7]);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    alone_seconds = seconds / double(state.iterations());
    report_megapixels(state, double(kSide) * kSide);
}

// The runner's steps around the call: begin, save the declared buffers,
// the call, compare and keep.
void median_with_history(benchmark::State& state, bool changing) {
    Store s;
    const CommandRow& row = median_row();
    int k = 0;
    cmd_src = 0;
    row.call();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (changing) cmd_src = static_cast<int16_t>(k++ & 1);
        history_command_begin(row);
        history_save_declared();
        row.call();
        history_command_end();
        benchmark::DoNotOptimize(bw_table[2][7][7]);
    }
    report_added(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    state.counters["entries"] = double(history_undo_count());
    state.counters["held_MB"] = double(history_bytes()) / double(1 << 20);
}

void undo_once(benchmark::State& state) {
    Store s;
    const CommandRow& row = median_row();
    cmd_src = 0;
    history_command_begin(row);
    history_save_declared();
    row.call();
    history_command_end();
    for (auto _ : state) {
        undo_command(nullptr);
        state.PauseTiming();
        redo_command(nullptr);
        state.ResumeTiming();
    }
    state.counters["MB/s"] =
        benchmark::Counter(double(state.iterations()) * kSide * kSide / 1e6, benchmark::Counter::kIsRate);
}

const bool kRegistered = [] {
    benchmark::RegisterBenchmark("median_3x3/alone", median_alone)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("median_3x3/history", [](benchmark::State& st) {
        median_with_history(st, true);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("median_3x3/unchanged", [](benchmark::State& st) {
        median_with_history(st, false);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("undo_1024x1024", undo_once)->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
