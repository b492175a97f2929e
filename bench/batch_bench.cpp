// Runs over files: 2,000 small raw images (and the same as PNG files) through
// a three-command macro (open ${in}, median 3 x 3, save ${out}/${name}.raw) by the built program,
// with one job and with one job per core. Counters: files per second, the
// time per file, the speed-up of all cores over one ("speedup", and
// "per_core" = speedup / jobs), and the cost of a fresh program per file in a
// worker (an empty macro) against the macro's own work. For comparison, a
// process per file (`veltra --batch` started for each of 200 files).
//
// The files go to $VELTRA_BENCH_DIR, else /dev/shm, else $TMPDIR: a folder
// in memory keeps the disk's flushes of each save out of the figures.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "io/image_file.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 2000;
constexpr int kSide = 64;

fs::path base_folder() {
    const char* places[] = {std::getenv("VELTRA_BENCH_DIR"), "/dev/shm", std::getenv("TMPDIR"), "/tmp"};
    for (const char* v : places) {
        if (v == nullptr || *v == '\0') continue;
        std::error_code ec;
        if (fs::is_directory(v, ec) && access(v, W_OK) == 0) return v;
    }
    return ".";
}

bool data_made = false;

// The folder with veltra.par, the macros and the images, made once.
const fs::path& data() {
    static const fs::path dir = [] {
        data_made = true;
        std::string pattern = (base_folder() / "veltra-batch-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        const fs::path d = pattern;
        fs::create_directories(d / "in");
        auto write = [&](const fs::path& p, const std::string& text) { std::ofstream(d / p) << text; };
        const std::string par = "heading\nbuffers=7\nimage size=" + std::to_string(kSide) + "," +
                                std::to_string(kSide) + "\nheading\nwindow=15,15\nheading\nvector=512\n";
        write("veltra.par", par);
        fs::create_directories(d / "quiet");
        write("quiet/veltra.par", par + "autodisplay=0\n");
        const std::string side = std::to_string(kSide);
        const std::string macro = "menu 200\ndialog Open 601=${in} ok\ndialog FromBin 701=0 745=" + side +
                                  " 747=" + side +
                                  " ok\nmenu 316\ndialog Choice2WD 701=0 703=1 806=3 807=3 ok\nmenu 203\n"
                                  "dialog TOBIN 701=1 745=" +
                                  side + " 747=" + side + " 601=${out}/${name}.raw ok\n";
        write("m.vmc", macro);
        write("quiet/m.vmc", macro);
        write("empty.vmc", "# a fresh program per file, nothing else\n");
        write("png.vmc", "menu 225\ndialog Open 601=${in} ok\ndialog Choice1 701=0 ok\n" +
                             macro.substr(macro.find("menu 316")));
        fs::create_directories(d / "png");
        std::mt19937 gen(2000);
        std::string list, png_list;
        std::vector<uint8_t> pixels(kSide * kSide);
        std::vector<uint8_t*> rows(kSide);
        for (int r = 0; r < kSide; ++r) rows[r] = pixels.data() + r * kSide;
        for (int i = 0; i < kFiles; ++i) {
            for (uint8_t& p : pixels) p = static_cast<uint8_t>(gen() & 0xFF);
            char name[32];
            std::snprintf(name, sizeof name, "in/f%04d.raw", i);
            std::ofstream(d / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size()));
            list += (d / name).string() + "\n";
            std::snprintf(name, sizeof name, "png/f%04d.png", i);
            if (image_write(ImageFormat::Png, rows.data(), nullptr, nullptr, kSide, kSide, 0,
                            (d / name).c_str()) != 0)
                std::abort();
            png_list += (d / name).string() + "\n";
        }
        write("list", list);
        write("png_list", png_list);
        return d;
    }();
    return dir;
}

// Runs the program in `cwd` with `args`; false when it does not exit with 0.
bool run(const fs::path& cwd, std::vector<std::string> args) {
    args.insert(args.begin(), VELTRA_BINARY);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    const fs::path before = fs::current_path();
    fs::current_path(cwd);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    fs::current_path(before);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int cores() {
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

// Seconds of the last whole run of each kind, for the ratios.
double one_job_seconds = 0, empty_seconds = 0;

double timed_batch(benchmark::State& state, const fs::path& cwd, const std::string& macro, int jobs,
                   const char* list = "list") {
    const fs::path out = cwd / "out";
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        if (!run(cwd, {"--batch", macro, "--jobs", std::to_string(jobs), "--out", out.string(), "--each-from",
                       (data() / list).string()})) {
            state.SkipWithError("the batch run failed");
            return 0;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["files/s"] = kFiles / seconds;
    state.counters["ms/file"] = 1e3 * seconds / kFiles;
    return seconds;
}

void BM_BatchOneJob(benchmark::State& state) {
    one_job_seconds = timed_batch(state, data(), "m.vmc", 1);
}

void BM_BatchOneJobNoAutodisplay(benchmark::State& state) {
    const double seconds = timed_batch(state, data() / "quiet", "m.vmc", 1);
    if (one_job_seconds > 0)
        state.counters["autodisplay_ms/file"] = 1e3 * (one_job_seconds - seconds) / kFiles;
}

// A fresh program per file and nothing else: the overhead of a file.
void BM_BatchEmptyMacro(benchmark::State& state) {
    empty_seconds = timed_batch(state, data(), "empty.vmc", 1);
    state.counters["overhead_ms/file"] = 1e3 * empty_seconds / kFiles;
    if (one_job_seconds > 0)
        state.counters["work_ms/file"] = 1e3 * (one_job_seconds - empty_seconds) / kFiles;
}

void BM_BatchAllCores(benchmark::State& state) {
    const int jobs = cores();
    const double seconds = timed_batch(state, data(), "m.vmc", jobs);
    state.counters["jobs"] = jobs;
    if (one_job_seconds > 0 && seconds > 0) {
        state.counters["speedup"] = one_job_seconds / seconds;
        state.counters["per_core"] = one_job_seconds / seconds / jobs;
    }
}

// The same with PNG files, opened by "&Image...".
double png_one_job_seconds = 0;

void BM_BatchPngOneJob(benchmark::State& state) {
    png_one_job_seconds = timed_batch(state, data(), "png.vmc", 1, "png_list");
}

void BM_BatchPngAllCores(benchmark::State& state) {
    const int jobs = cores();
    const double seconds = timed_batch(state, data(), "png.vmc", jobs, "png_list");
    state.counters["jobs"] = jobs;
    if (png_one_job_seconds > 0 && seconds > 0) {
        state.counters["speedup"] = png_one_job_seconds / seconds;
        state.counters["per_core"] = png_one_job_seconds / seconds / jobs;
    }
}

// The same macro as a process per file (the program started, its libraries
// loaded, the start-up files read each time), over the first 200 files.
void BM_ProcessPerFile(benchmark::State& state) {
    constexpr int kCount = 200;
    const fs::path dir = data() / "single";
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(dir);
        fs::create_directories(dir / "out");
        fs::copy_file(data() / "veltra.par", dir / "veltra.par");
        std::vector<std::string> macros;
        for (int i = 0; i < kCount; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "f%04d", i);
            const std::string side = std::to_string(kSide);
            const std::string text = "menu 200\ndialog Open 601=" + (data() / "in" / name).string() +
                                     ".raw ok\ndialog FromBin 701=0 745=" + side + " 747=" + side +
                                     " ok\nmenu 316\ndialog Choice2WD 701=0 703=1 806=3 807=3 ok\nmenu 203\n"
                                     "dialog TOBIN 701=1 745=" +
                                     side + " 747=" + side + " 601=out/" + name + ".raw ok\n";
            macros.push_back(std::string(name) + ".vmc");
            std::ofstream(dir / macros.back()) << text;
        }
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        for (const std::string& m : macros)
            if (!run(dir, {"--batch", m})) {
                state.SkipWithError("a single run failed");
                return;
            }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["files/s"] = kCount / seconds;
    state.counters["ms/file"] = 1e3 * seconds / kCount;
}

}  // namespace

BENCHMARK(BM_BatchOneJob)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_BatchOneJobNoAutodisplay)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_BatchEmptyMacro)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_BatchAllCores)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_BatchPngOneJob)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_BatchPngAllCores)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ProcessPerFile)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    if (data_made) fs::remove_all(data(), ec);
    return 0;
}
