// Batch runs: the options, a single run, and runs over files in worker
// processes fed over pipes by a supervisor that keeps the order, the
// progress and the table of results.
#include "shell/batch_files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "buffers/store.h"
#include "ops/parallel.h"
#include "ops/transforms/fft.h"
#include "platform/script.h"
#include "platform/win.h"
#include "shell/fft_wisdom.h"
#include "shell/macro.h"
#include "shell/startup.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Printed after the message when parse_options refuses the command line. The parser also takes
// "--name=value" for options that need a value, and "--" before file names that begin with two
// dashes.
constexpr const char* kUsage =
    "usage: veltra --batch MACRO [--each FILE... | --each-from LIST|-] [--jobs N] [--out DIR]\n"
    "                            [--timeout SECONDS] [--results FILE.csv]\n";

// ---- Options ------------------------------------------------------------------

struct Options {
    std::string macro;
    bool each = false;
    // Filled by --each or "--" while parsing, or later by read_list when a list was named. A
    // position in this vector is the file number that supervisor and workers exchange.
    std::vector<std::string> files;
    std::string each_from;  // a list file, "-" for standard input; empty: none
    int jobs = 0;           // 0: one per core
    bool jobs_given = false;
    std::string out = ".";
    bool out_given = false;
    double timeout = 0;  // seconds; 0: none
    std::string results;
};

// Accepts whole numbers from 1 to 4096 and leaves *out alone on refusal, so the default stays in
// place.
bool parse_count(const std::string& text, int* out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    // The end pointer must reach the terminator, so "8x" is refused although strtol reads 8 from
    // it. errno was cleared above because strtol sets it on overflow but does not reset it on
    // success.
    if (text.empty() || *end != '\0' || errno != 0 || v < 1 || v > 4096) return false;
    *out = static_cast<int>(v);
    return true;
}

bool parse_seconds(const std::string& text, double* out) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // Written as !(v > 0) so that a NaN, which strtod accepts as text, is refused too; an infinity
    // falls to the upper limit. Since 0 is never accepted, a timeout of 0 can stand for "none".
    if (text.empty() || *end != '\0' || errno != 0 || !(v > 0) || v > 1e9) return false;
    *out = v;
    return true;
}

// False with `error` set when the command line cannot be used.
bool parse_options(int argc, char** argv, Options* o, std::string* error) {
    // The macro is taken from argv[2], so the caller must have found the batch switch in argv[1];
    // it is not looked at here.
    if (argc < 3) {
        *error = "no macro given";
        return false;
    }
    o->macro = argv[2];
    bool files_follow = false;  // after --each, until the next option
    bool only_files = false;    // after "--"
    for (int i = 3; i < argc; ++i) {
        std::string a = argv[i];
        // Looks for "--" at the very start, so "-a.tif" still counts as a file after --each, while
        // "--a.tif" does so only after a bare "--". This test comes before the splitting at "=",
        // which leaves names like "a=b.tif" whole.
        if (only_files || (files_follow && a.rfind("--", 0) != 0)) {
            o->files.push_back(a);
            continue;
        }
        // Turns on the run over files by itself, so "-- a.tif b.tif" works without --each. From
        // here on, each remaining argument is a file.
        if (a == "--") {
            only_files = true;
            o->each = true;
            continue;
        }
        std::string value;
        bool has_value = false;
        const size_t eq = a.find('=');
        // Splits at the first "=", so "--out=a=b" gives the option "--out" with the value "a=b".
        if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
            has_value = true;
        }
        // Gives the option its value: the part after "=" if there was one, otherwise the next
        // argument. Stepping i keeps the main loop from reading that argument again as an option,
        // even when it begins with "--".
        auto take = [&](const char* what) {
            if (has_value) return true;
            if (i + 1 >= argc) {
                *error = a + " needs " + what;
                return false;
            }
            value = argv[++i];
            return true;
        };
        files_follow = false;
        // With a value attached, as in "--each=a.tif", this branch is passed over and the argument
        // ends up as an unknown option.
        if (a == "--each" && !has_value) {
            o->each = true;
            files_follow = true;
        } else if (a == "--each-from") {
            if (!take("a list of files (or - for standard input)")) return false;
            o->each_from = value;
        } else if (a == "--jobs") {
            if (!take("a number of jobs")) return false;
            if (!parse_count(value, &o->jobs)) {
                *error = "--jobs takes a whole number from 1 to 4096, not \"" + value + "\"";
                return false;
            }
            o->jobs_given = true;
        } else if (a == "--out") {
            if (!take("a folder")) return false;
            if (value.empty()) {
                *error = "--out needs a folder";
                return false;
            }
            o->out = value;
            o->out_given = true;
        } else if (a == "--timeout") {
            if (!take("a number of seconds")) return false;
            if (!parse_seconds(value, &o->timeout)) {
                *error = "--timeout takes a number of seconds above 0, not \"" + value + "\"";
                return false;
            }
        } else if (a == "--results") {
            if (!take("a file name")) return false;
            if (value.empty()) {
                *error = "--results needs a file name";
                return false;
            }
            o->results = value;
        } else {
            *error = std::string("unknown option \"") + argv[i] + "\"";
            return false;
        }
    }
    if (o->each && !o->each_from.empty()) {
        *error = "--each and --each-from cannot be used together";
        return false;
    }
    // Must come after the conflict test above: set earlier, it would make --each-from alone look
    // like both options. It must also precede the next test, which needs to know that files will
    // be run.
    if (!o->each_from.empty()) o->each = true;
    if (!o->each && (o->jobs_given || o->timeout > 0)) {
        *error = "--jobs and --timeout are for runs over files (--each or --each-from)";
        return false;
    }
    return true;
}

// One path a line; blank lines are skipped, a line break of either kind ends a line.
bool read_list(const std::string& from, std::vector<std::string>* files, std::string* error) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (from != "-") {
        if (fs::is_directory(from)) {
            *error = "the list " + from + " is a folder";
            return false;
        }
        file.open(from, std::ios::binary);
        if (!file) {
            *error = "the list " + from + " cannot be opened: " + std::strerror(errno);
            return false;
        }
        in = &file;
    }
    std::string line;
    while (std::getline(*in, line)) {
        // The stream splits at '\n', so a line ended by "\r\n" still carries its '\r'; left there,
        // it would become part of the file name.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) files->push_back(line);
    }
    // Reaching the end of the list sets the eof and fail bits but not bad, so a normal end is told
    // apart from a read error.
    if (in->bad()) {
        *error = "the list " + from + " cannot be read";
        return false;
    }
    return true;
}

// Reads the whole macro into memory once, so the workers share one text even if the file changes
// during the run. Folders are refused first, because on Linux a folder can be opened for reading
// and fails only when it is read.
bool read_macro(const std::string& path, std::string* text, std::string* error) {
    if (fs::is_directory(path)) {
        *error = "cannot open the macro: it is a directory";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = std::string("cannot open the macro: ") + std::strerror(errno);
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    *text = s.str();
    return true;
}

bool make_out_folder(const Options& o, std::string* error) {
    // The default "." is not created or tested; the work below is for a folder that was asked for.
    if (!o.out_given) return true;
    std::error_code ec;
    fs::create_directories(o.out, ec);
    // An existing folder is no error for create_directories. The second test makes sure that what
    // has the name is a folder, and supplies the message when there is no error code.
    if (ec || !fs::is_directory(o.out)) {
        *error = "the folder " + o.out + " cannot be made: " + (ec ? ec.message() : "a file has that name");
        return false;
    }
    return true;
}

// ---- Writing in full ------------------------------------------------------------

bool write_all(int fd, const char* data, size_t size) {
    // A single write may take fewer bytes than asked, as pipes do, so the loop moves on by what
    // was taken until nothing is left.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        // An interrupted call has written nothing, so the same bytes are offered again. A return
        // of 0 counts as failure below, since repeating it could loop without end.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// ---- The results file -------------------------------------------------------------

// Rows are written to a temporary file beside the target, which takes the
// target's place when the run ends: an earlier table stays whole until then.
class ResultsFile {
  public:
    bool open(const std::string& target, std::string* error) {
        target_ = target;
        std::error_code ec;
        // A link is followed: the table replaces the file it points to.
        if (fs::is_symlink(target_, ec)) {
            // If the link cannot be resolved, target_ stays as given, and the rename in commit
            // then replaces the link itself.
            const fs::path real = fs::weakly_canonical(target_, ec);
            if (!ec) target_ = real.string();
        }
        const fs::path folder = fs::path(target_).parent_path();
        // The temporary file lies in the target's own folder because rename cannot move a file
        // between file systems. For "out/table.csv" the pattern is "out/.table.csv.XXXXXX", and
        // mkstemp writes the real letters over the X's in temp_.
        temp_ = (folder.empty() ? fs::path(".") : folder) /
                ("." + fs::path(target_).filename().string() + ".XXXXXX");
        fd_ = mkstemp(temp_.data());
        if (fd_ < 0) {
            *error = "the results file " + target + " cannot be made: " + std::strerror(errno);
            return false;
        }
        // The heading waits in the buffer like any row, so a run that yields no rows still leaves
        // a table with its heading.
        buffer_ = "file,line,title,label,value\r\n";
        return true;
    }
    bool active() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    void add(const std::string& file, const std::vector<MacroResultRow>& rows) {
        for (const MacroResultRow& r : rows) {
            buffer_ += csv_field(file);
            buffer_ += ',';
            buffer_ += std::to_string(r.line);
            buffer_ += ',';
            buffer_ += csv_field(r.title);
            buffer_ += ',';
            buffer_ += csv_field(r.label);
            buffer_ += ',';
            buffer_ += csv_field(r.value);
            buffer_ += "\r\n";
        }
        // Rows gather until 64 KiB are reached, which saves a write for each file; what is left
        // goes out in commit.
        if (buffer_.size() >= (1u << 16)) flush();
    }

    // Puts the table in place; false with `error` set when it cannot be written.
    bool commit(std::string* error) {
        // The steps have a fixed order: remaining rows, permissions, fsync, close, then rename. A
        // failure at one step keeps the later ones from replacing the target, and the first error
        // is the one told.
        flush();
        bool ok = !failed_;
        int err = failed_ ? failed_errno_ : 0;
        struct stat old {};
        mode_t mode = 0;
        // mkstemp makes the file readable by its owner alone, so the permission bits of the table
        // being replaced are carried over.
        if (::stat(target_.c_str(), &old) == 0) {
            mode = old.st_mode & 07777;
        } else {
            // umask can be read only by setting it, so it is set to 0 and put back at once. A mask
            // of 022 then gives a new table the mode 0644.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        // The data is forced to disk before the rename; otherwise a system crash could leave the
        // target's name on a file whose contents were not yet stored.
        if (ok && (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0)) {
            ok = false;
            err = errno;
        }
        // The descriptor is closed even after an earlier failure, but its own error counts only if
        // there was none before.
        if (::close(fd_) != 0 && ok) {
            ok = false;
            err = errno;
        }
        fd_ = -1;
        if (ok && std::rename(temp_.c_str(), target_.c_str()) != 0) {
            ok = false;
            err = errno;
        }
        if (!ok) {
            std::remove(temp_.c_str());
            *error = "the results file " + target_ + " cannot be written: " + std::strerror(err);
        }
        return ok;
    }

    // Drops the table and leaves any earlier one untouched. Without an open file it does nothing,
    // so it may follow a commit or a failed open.
    void discard() {
        if (fd_ < 0) return;
        ::close(fd_);
        fd_ = -1;
        std::remove(temp_.c_str());
    }

  private:
    void flush() {
        if (buffer_.empty() || fd_ < 0) return;
        // After one failed write the rows that follow are dropped, not written after a gap. The
        // error is kept for commit, which is where the caller hears of it.
        if (!failed_ && !write_all(fd_, buffer_.data(), buffer_.size())) {
            failed_ = true;
            // write_all also fails when write returns 0, which need not set errno; EIO then gives
            // the message something to say.
            failed_errno_ = errno != 0 ? errno : EIO;
        }
        buffer_.clear();
    }

    std::string target_, temp_, buffer_;
    int fd_ = -1;
    bool failed_ = false;
    int failed_errno_ = 0;
};

// ---- A single run -----------------------------------------------------------------

int single_run(const Options& o) {
    std::string error;
    if (!make_out_folder(o, &error)) {
        std::fprintf(stderr, "veltra: %s\n", error.c_str());
        return 1;
    }
    ResultsFile results;
    std::vector<MacroResultRow> rows;
    // The temporary file is made before the macro runs, so a folder that cannot be written to
    // stops the run at the start and not after the work is done.
    if (!o.results.empty()) {
        if (!results.open(o.results, &error)) {
            std::fprintf(stderr, "veltra: %s\n", error.c_str());
            return 1;
        }
        MacroSinks sinks;
        // The sink holds a reference to the local rows, so it has to be taken off again, as done
        // after the shutdown below, before this function returns.
        sinks.row = [&rows](const MacroResultRow& r) { rows.push_back(r); };
        macro_set_sinks(std::move(sinks));
    }
    macro_set_variables({{"out", o.out}});
    platform_init(PlatformMode::Scripted, 0, nullptr);
    fft_wisdom_begin();
    int code = veltra_batch(o.macro.c_str());
    fft_wisdom_end();
    platform_shutdown();
    macro_set_sinks({});
    if (results.active()) {
        // Status 1 throws the table away. With any other status, a failed macro included, the rows
        // gathered so far are kept.
        if (code == 1) {
            results.discard();
        } else {
            // There is no list of files here, so the file column stays empty.
            results.add("", rows);
            if (!results.commit(&error)) {
                std::fprintf(stderr, "veltra: %s\n", error.c_str());
                code = 2;
            }
        }
    }
    return code;
}

// ---- What a worker tells of one file ----------------------------------------------------

enum class Outcome : uint8_t { Ran = 0, Failed = 1, CannotStart = 2 };

// Made in two places: by run_one_file in the worker, and by Supervisor::ended for a process that
// died, where output, notes and rows stay empty. A field added here must be added to encode and
// decode at the same position.
struct FileReport {
    uint64_t index = 0;
    Outcome outcome = Outcome::Ran;
    std::string failure;             // "MACRO:LINE: reason", or why the program cannot start
    std::string out;                 // the run's output lines, each with its line break
    std::vector<std::string> notes;  // its lines for standard error
    std::vector<MacroResultRow> rows;
    uint64_t micros = 0;  // the run, start and stop of the program included
};

// Writes eight bytes, lowest first, whatever the value: 258 becomes 02 01 and six zero bytes.
void put_u64(std::string& s, uint64_t v) {
    for (int i = 0; i < 8; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put_text(std::string& s, const std::string& t) {
    // The length goes first, so the text may hold line breaks, commas or zero bytes without any
    // escaping.
    put_u64(s, t.size());
    s += t;
}

// A cursor over an encoded report. It refers to the string and does not copy it, so the string
// must outlive it. Once ok is false it stays false, which lets decode read many fields and test
// once at the end.
struct Reader {
    const std::string& s;
    size_t at = 0;
    bool ok = true;
    uint64_t u64() {
        if (s.size() - at < 8) {
            ok = false;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= uint64_t(static_cast<unsigned char>(s[at + i])) << (8 * i);
        at += 8;
        return v;
    }
    std::string text() {
        const uint64_t n = u64();
        // The length is compared with what remains, not added to the position: a huge false length
        // would overflow the sum and seem to fit.
        if (!ok || s.size() - at < n) {
            ok = false;
            return {};
        }
        std::string t = s.substr(at, n);
        at += n;
        return t;
    }
};

// The report as it goes through the pipe: its length, then its fields.
std::string encode(const FileReport& r) {
    // Eight bytes are held free for the length, which is known only at the end. A report with no
    // texts, notes or rows has seven numbers, 56 bytes, so the string is 64 bytes long and the
    // length written is 56.
    std::string s(8, '\0');
    put_u64(s, r.index);
    put_u64(s, static_cast<uint64_t>(r.outcome));
    put_text(s, r.failure);
    put_text(s, r.out);
    put_u64(s, r.notes.size());
    for (const std::string& n : r.notes) put_text(s, n);
    put_u64(s, r.rows.size());
    for (const MacroResultRow& row : r.rows) {
        put_u64(s, static_cast<uint64_t>(row.line));
        put_text(s, row.title);
        put_text(s, row.label);
        put_text(s, row.value);
    }
    put_u64(s, r.micros);
    std::string length;
    put_u64(length, s.size() - 8);
    s.replace(0, 8, length);
    return s;
}

bool decode(const std::string& payload, FileReport* r) {
    Reader in{payload};
    r->index = in.u64();
    r->outcome = static_cast<Outcome>(in.u64());
    r->failure = in.text();
    r->out = in.text();
    const uint64_t notes = in.u64();
    // Testing in.ok on each round stops a false count from adding empty entries up to that count
    // once the bytes have run out.
    for (uint64_t i = 0; i < notes && in.ok; ++i) r->notes.push_back(in.text());
    const uint64_t rows = in.u64();
    for (uint64_t i = 0; i < rows && in.ok; ++i) {
        MacroResultRow row;
        row.line = static_cast<int>(in.u64());
        row.title = in.text();
        row.label = in.text();
        row.value = in.text();
        r->rows.push_back(std::move(row));
    }
    r->micros = in.u64();
    // The fields must use up the payload exactly; bytes left over are refused just as missing ones
    // are.
    return in.ok && in.at == payload.size() && static_cast<uint8_t>(r->outcome) <= 2;
}

// What a worker is doing, where its supervisor can read it after a crash
// or a time-out: the macro and line being carried out.
struct WorkerSlot {
    // The slot lies in memory shared across the fork, so its fields keep their data in place. A
    // std::string would point into the worker's own heap, where the supervisor cannot follow it.
    std::atomic<int32_t> line;
    char macro[256];
};

// ---- The worker ------------------------------------------------------------------------

struct RunSetup {
    // The pointers lead to objects owned by run_over_files, which live until the supervisor is
    // gone; a worker uses its own copies made by the fork.
    const Options* options = nullptr;
    const std::vector<std::string>* files = nullptr;
    const std::string* macro_text = nullptr;
    int jobs = 1;
    bool threads_given = false;  // VELTRA_THREADS or a "threads" line of veltra.par
};

// Carries out the macro for one file in the worker's process, with the program started and shut
// down around it, so that one process serves many files. Sinks collect what the run says into the
// report, and the slot tells where it stands in case it dies.
FileReport run_one_file(const RunSetup& setup, uint64_t index, WorkerSlot* slot) {
    const auto t0 = Clock::now();
    FileReport report;
    report.index = index;
    const std::string& path = (*setup.files)[index];
    // Reset before anything else happens, so that a crash before the first macro line is not put
    // down to the line where the previous file ended.
    slot->line.store(0);
    std::snprintf(slot->macro, sizeof slot->macro, "%s", setup.options->macro.c_str());

    MacroSinks sinks;
    sinks.out = [&report](const std::string& line) {
        report.out += line;
        report.out += '\n';
    };
    sinks.err = [&report](const std::string& line) { report.notes.push_back(line); };
    sinks.row = [&report](const MacroResultRow& r) { report.rows.push_back(r); };
    // Called as lines are carried out, so the name is copied only when it differs. The comparison
    // stops after 255 characters, the most the slot can hold, or a longer name would be copied
    // again each time.
    sinks.line = [slot](const std::string& macro, int line) {
        if (std::strncmp(slot->macro, macro.c_str(), sizeof slot->macro - 1) != 0)
            std::snprintf(slot->macro, sizeof slot->macro, "%s", macro.c_str());
        slot->line.store(line);
    };
    macro_set_sinks(std::move(sinks));
    // The index counts from 0, the macro's n from 1: the first file of the list gets "1".
    macro_set_variables(batch_file_variables(path, static_cast<long>(index) + 1, setup.options->out));

    // The layer's record of boxes and dialogs starts afresh with each file.
    script::clear_record();
    platform_init(PlatformMode::Scripted, 0, nullptr);
    bool started = false;
    const MacroResult r = macro_batch_run(setup.options->macro, *setup.macro_text, &started);
    platform_shutdown();
    // The sinks refer to the local report, so they are removed before it is returned.
    macro_set_sinks({});
    // The two failures have different reach: CannotStart makes the supervisor end the whole batch,
    // Failed costs this one file and the worker goes on.
    if (!started) {
        report.outcome = Outcome::CannotStart;
        report.failure = veltra_start_failure();
    } else if (!r.reason.empty()) {
        report.outcome = Outcome::Failed;
        report.failure = macro_failure_text(setup.options->macro, r);
    }
    report.micros = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count());
    return report;
}

[[noreturn]] void worker_main(const RunSetup& setup, pid_t supervisor, int job_fd, int report_fd,
                              WorkerSlot* slot) {
    // The supervisor answers interruptions and ends its workers itself.
    std::signal(SIGINT, SIG_IGN);
    // The supervisor's handler came along with the fork and would merely set a variable in the
    // worker. With the default back, the signal ends the process.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_IGN);
    // The supervisor ignores SIGPIPE, and that is inherited too. With the default, a write to a
    // report pipe that has no reader ends the worker.
    std::signal(SIGPIPE, SIG_DFL);
    // A worker never outlives its supervisor.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the supervisor died between the fork and the prctl call, the death signal would not come
    // any more. The parent would then already be another process, which this test notices.
    if (::getppid() != supervisor) std::_Exit(1);
    // The list may have come from standard input, and standard output is the
    // supervisor's, in the order of the list: stray output goes to standard error.
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) {
        ::dup2(null, 0);
        ::close(null);
    }
    ::dup2(2, 1);
    // Several workers share the cores: each takes its share of threads
    // unless told otherwise.
    if (setup.jobs > 1 && !setup.threads_given) {
        // The division rounds down: a count of 8 shared by 3 jobs gives 2 threads each. With more
        // jobs than threads it gives 0, which the next line raises to 1.
        const int threads = machine_thread_count() / setup.jobs;
        ::setenv("VELTRA_THREADS", std::to_string(threads < 1 ? 1 : threads).c_str(), 1);
    }
    // Plans come from the wisdom read before the workers started, or are
    // estimated: never measured, so that every worker makes the same plans
    // and gives the same bits for the same file.
    fft_set_measured_planning(false);
    parameter_notes_silent(true);
    macro_stop_at_failures(true);
    for (;;) {
        char job[8];
        size_t got = 0;
        // A file number is eight bytes, and a read may return fewer, so reading goes on until they
        // are complete or the pipe ends.
        while (got < sizeof job) {
            const ssize_t n = ::read(job_fd, job + got, sizeof job - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        if (got < sizeof job) break;  // the supervisor has no more files
        uint64_t index = 0;
        // The number is copied in the machine's own byte order, which works because dispatch
        // writes it on the same machine in the same way.
        std::memcpy(&index, job, sizeof index);
        const FileReport report = run_one_file(setup, index, slot);
        const std::string bytes = encode(report);
        if (!write_all(report_fd, bytes.data(), bytes.size())) break;
    }
    fft_release_plans();
    std::fflush(nullptr);
    // exit does not unwind the stack, so the objects of the supervisor's frames copied by the
    // fork, such as the Supervisor, are not destroyed in the worker.
    std::exit(0);
}

// ---- Progress ------------------------------------------------------------------------

std::string clock_text(double seconds) {
    // Rounds to the nearest second before splitting, so 59.6 shows as "1:00" and not as "0:60";
    // 3725 shows as "1:02:05".
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

// Counts the finished files and shows them on standard error, as a bar on a terminal and as one
// line per file elsewhere. The counts are more than display: run() stops at done() and takes its
// exit status from failed().
class Progress {
  public:
    Progress(size_t total, bool terminal) : total_(total), terminal_(terminal), start_(Clock::now()) {}

    // A line of its own: in place of the bar on a terminal, which the next
    // tick draws again below it.
    void line(const std::string& text) {
        clear();
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
    }

    // Takes the bar off the terminal (before other output goes there).
    void clear() {
        // The return goes to the start of the line and the escape sequence erases to its end.
        // shown_ guards against erasing a line that is not the bar.
        if (terminal_ && shown_) std::fputs("\r\033[K", stderr);
        shown_ = false;
    }

    // Notes come first, each under the file's name. On a terminal a line follows only for a
    // failure, as the bar counts the rest.
    void finished(const std::string& file, const FileReport& r) {
        ++done_;
        if (r.outcome != Outcome::Ran) ++failed_;
        for (const std::string& n : r.notes) line(file + ": " + n);
        if (terminal_) {
            if (r.outcome != Outcome::Ran) line(file + ": " + r.failure);
            tick();
            return;
        }
        // The count is padded to the width of the total so that the columns line up: with 120
        // files the seventh reads "[  7/120]".
        const int width = static_cast<int>(std::to_string(total_).size());
        char count[64];
        std::snprintf(count, sizeof count, "[%*zu/%zu] ", width, done_, total_);
        line(count + file + ": " + (r.outcome == Outcome::Ran ? std::string("ok") : r.failure));
    }

    // Redraws the bar, at most ten times a second.
    void tick() {
        if (!terminal_) return;
        // Without drawn_once_, the time in drawn_ would be used before it had been set.
        if (drawn_once_ && Clock::now() - drawn_ < std::chrono::milliseconds(100)) return;
        draw();
        std::fflush(stderr);
    }

    void end() { clear(); }

    double elapsed() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }
    size_t done() const { return done_; }
    size_t failed() const { return failed_; }

  private:
    void draw() {
        constexpr size_t kWidth = 24;
        // The bar has 24 cells: 5 of 12 files fill 5 * 24 / 12 = 10. An empty list counts as full,
        // which also avoids dividing by zero.
        const size_t filled = total_ == 0 ? kWidth : done_ * kWidth / total_;
        const double seconds = elapsed();
        std::string text = "\r\033[Kveltra: [" + std::string(filled, '#') +
                           std::string(kWidth - filled, '.') + "] " + std::to_string(done_) + "/" +
                           std::to_string(total_) + " files, " + std::to_string(failed_) + " failed, " +
                           clock_text(seconds) + " elapsed";
        // The time left is the mean time per finished file multiplied by the files remaining: 4 of
        // 12 done in 10 s gives about 20 s. It needs one finished file to divide by.
        if (done_ > 0 && done_ < total_)
            text += ", about " + clock_text(seconds / double(done_) * double(total_ - done_)) + " left";
        std::fputs(text.c_str(), stderr);
        shown_ = drawn_once_ = true;
        drawn_ = Clock::now();
    }

    size_t total_, done_ = 0, failed_ = 0;
    bool terminal_;
    bool shown_ = false;       // the bar is on the terminal's last line
    bool drawn_once_ = false;  // drawn_ holds when it was last drawn
    Clock::time_point start_, drawn_;
};

// ---- The supervisor ----------------------------------------------------------------------

volatile std::sig_atomic_t interrupted = 0;

void on_interrupt(int signal) {
    interrupted = signal;
}

// One seat for a worker process. A pid of -1 marks it empty, which is also the state after w =
// Worker{}; the seat's position gives the matching WorkerSlot.
struct Worker {
    pid_t pid = -1;
    int job_fd = -1;     // the supervisor writes file numbers here
    int report_fd = -1;  // and reads reports here
    // The files handed to it, in the order it runs them: the first is
    // running (since `started`), the next waits in the pipe so that the
    // worker never waits for the supervisor between files.
    std::deque<uint64_t> files;
    Clock::time_point started;
    std::string inbox;  // bytes of reports not yet whole
};

constexpr size_t kFilesInFlight = 2;

// Runs the whole batch in one thread. Each round of run() hands out file numbers, waits for
// reports, ends workers that are over the time limit and redraws the bar. A worker that dies loses
// its running file only: ended() returns the waiting ones and may start a replacement in the same
// seat.
class Supervisor {
  public:
    Supervisor(const RunSetup& setup, ResultsFile& results)
        : setup_(setup),
          files_(*setup.files),
          results_(results),
          terminal_(::isatty(2) == 1),
          stdout_terminal_(terminal_ && ::isatty(1) == 1),
          progress_(files_.size(), terminal_) {}

    ~Supervisor() {
        // Uses the number of seats set in run(), so workers_ must not change its size after the
        // mapping is made.
        if (slots_ != nullptr) ::munmap(slots_, sizeof(WorkerSlot) * workers_.size());
    }

    // 0, 2 or 1 as the exit status says.
    int run() {
        workers_.resize(static_cast<size_t>(setup_.jobs));
        // Mapped shared and before the first fork, so that supervisor and workers see the same
        // slots; private memory would show the supervisor nothing of a worker's progress.
        void* shared = ::mmap(nullptr, sizeof(WorkerSlot) * workers_.size(), PROT_READ | PROT_WRITE,
                              MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED) {
            std::fprintf(stderr, "veltra: the workers cannot be started: %s\n", std::strerror(errno));
            return 1;
        }
        slots_ = static_cast<WorkerSlot*>(shared);
        for (size_t k = 0; k < workers_.size(); ++k) {
            new (&slots_[k]) WorkerSlot{};
            // A failed start has set fatal_, so stop_workers kills the workers already running
            // instead of letting them finish.
            if (!spawn(k)) {
                stop_workers();
                return 1;
            }
        }
        while (progress_.done() < files_.size() && !fatal_ && interrupted == 0) {
            dispatch();
            wait_for_reports();
            check_time_limits();
            progress_.tick();
        }
        // Taken before the workers are ended, so a signal that comes during the clean-up does not
        // change the message and status chosen here.
        const bool cut_short = interrupted != 0;
        stop_workers();
        progress_.end();
        // The places that set fatal_ print their own message, so nothing is added here.
        if (fatal_) return 1;
        if (cut_short) {
            std::fprintf(stderr, "veltra: interrupted: %zu of %zu files done, %zu failed\n", progress_.done(),
                         files_.size(), progress_.failed());
            return 2;
        }
        const double seconds = progress_.elapsed();
        if (progress_.failed() == 0) {
            std::fprintf(stderr, "veltra: %zu files in %.2f s (%.1f files/s): every file ran\n",
                         files_.size(), seconds, seconds > 0 ? double(files_.size()) / seconds : 0.0);
            return 0;
        }
        std::fprintf(stderr, "veltra: %zu files in %.2f s: %zu ran, %zu failed\n", files_.size(), seconds,
                     files_.size() - progress_.failed(), progress_.failed());
        return 2;
    }

  private:
    bool spawn(size_t k) {
        // Two one-way pipes: file numbers go out through jobs, reports come back through reports.
        // Index 0 is the reading end, 1 the writing end.
        int jobs[2], reports[2];
        if (::pipe2(jobs, O_CLOEXEC) != 0) return spawn_failed();
        if (::pipe2(reports, O_CLOEXEC) != 0) {
            ::close(jobs[0]);
            ::close(jobs[1]);
            return spawn_failed();
        }
        // Buffered output would be written twice, by the worker too.
        std::fflush(nullptr);
        // Asked for before the fork, so the child can compare it with its parent's number and
        // notice that the supervisor has gone.
        const pid_t supervisor = ::getpid();
        const pid_t pid = ::fork();
        if (pid < 0) {
            for (int fd : {jobs[0], jobs[1], reports[0], reports[1]}) ::close(fd);
            return spawn_failed();
        }
        // The child closes its copies of the other pipes for a reason: a job pipe ends only when
        // its last writing end is closed, so a copy kept here would leave another worker waiting
        // for that end.
        if (pid == 0) {
            // The other workers' pipes and the results file are not this worker's.
            for (const Worker& w : workers_)
                for (int fd : {w.job_fd, w.report_fd})
                    if (fd >= 0) ::close(fd);
            if (results_.fd() >= 0) ::close(results_.fd());
            ::close(jobs[1]);
            ::close(reports[0]);
            worker_main(setup_, supervisor, jobs[0], reports[1], &slots_[k]);
        }
        ::close(jobs[0]);
        ::close(reports[1]);
        // The worker's two ends are closed on this side by now. If reports[1] were still open
        // here, the worker's death would not show as the end of its report pipe.
        Worker& w = workers_[k];
        w = Worker{};
        w.pid = pid;
        w.job_fd = jobs[1];
        w.report_fd = reports[0];
        return true;
    }

    bool spawn_failed() {
        std::fprintf(stderr, "veltra: a worker cannot be started: %s\n", std::strerror(errno));
        fatal_ = true;
        return false;
    }

    // Asks only about files not handed out; those in a worker's queue do not count, and ended()
    // puts them back in again_ if need be.
    bool files_left() const { return !again_.empty() || next_ < files_.size(); }

    void dispatch() {
        for (Worker& w : workers_) {
            // Fills one worker up to two files before going on to the next: at the start, three
            // files and two workers give files 0 and 1 to the first and file 2 to the second.
            while (w.pid >= 0 && w.files.size() < kFilesInFlight && files_left()) {
                const uint64_t index = again_.empty() ? next_ : again_.front();
                char job[8];
                std::memcpy(job, &index, sizeof job);
                // The number is taken off next_ or again_ only after this write, so a file offered
                // to a dead worker is not lost.
                if (!write_all(w.job_fd, job, sizeof job)) break;  // it has ended: its report pipe tells
                if (again_.empty())
                    ++next_;
                else
                    again_.pop_front();
                // The clock starts here only for a worker that was idle. A file queued behind
                // another gets its start time in take_reports, so waiting does not count against
                // its limit.
                if (w.files.empty()) w.started = Clock::now();
                w.files.push_back(index);
            }
        }
    }

    int poll_timeout() const {
        // Negative stands for "no limit" throughout, down to the -1 that makes poll wait until
        // something happens.
        double wait = terminal_ ? 0.1 : -1;  // the bar's next redraw
        if (setup_.options->timeout > 0) {
            const auto now = Clock::now();
            for (const Worker& w : workers_) {
                if (w.pid < 0 || w.files.empty()) continue;
                const double left =
                    setup_.options->timeout - std::chrono::duration<double>(now - w.started).count();
                if (wait < 0 || left < wait) wait = left < 0 ? 0 : left;
            }
        }
        // Converted to milliseconds and lengthened by one, so poll does not wake just short of a
        // limit and go round again: 0.25 s becomes 251.
        return wait < 0 ? -1 : static_cast<int>(wait * 1000.0) + 1;
    }

    void wait_for_reports() {
        std::vector<pollfd> fds;
        // Empty seats are left out of fds, so this keeps the worker number for each entry.
        std::vector<size_t> who;
        for (size_t k = 0; k < workers_.size(); ++k) {
            if (workers_[k].pid < 0) continue;
            fds.push_back(pollfd{workers_[k].report_fd, POLLIN, 0});
            who.push_back(k);
        }
        if (fds.empty()) {
            fatal_ = true;  // no worker left to run the files that remain
            std::fprintf(stderr, "veltra: no worker is left to run the remaining files\n");
            return;
        }
        const int n = ::poll(fds.data(), fds.size(), poll_timeout());
        if (n <= 0) return;  // a time limit, a redraw or an interruption is due
        for (size_t i = 0; i < fds.size(); ++i) {
            // A closed pipe is reported in revents although only POLLIN was asked for, so this
            // also lets the end of a worker through to the read.
            if (fds[i].revents == 0) continue;
            // A report handled earlier in this same pass may have ended the batch.
            if (fatal_) return;
            Worker& w = workers_[who[i]];
            char buffer[1 << 16];
            // One read for each ready worker, up to 64 KiB. Anything beyond that makes the next
            // poll return at once, so one worker with long output does not hold up the others.
            const ssize_t got = ::read(w.report_fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got > 0) {
                w.inbox.append(buffer, static_cast<size_t>(got));
                take_reports(w);
            } else {
                // The end of the pipe means the process has finished or died. The empty reason
                // tells ended() to take the explanation from the exit status.
                ended(who[i], "");
            }
        }
    }

    // The inbox may hold part of a report or several, as a pipe keeps no boundaries. Whole ones
    // are taken off the front until fewer bytes remain than the next report needs.
    void take_reports(Worker& w) {
        for (;;) {
            if (w.inbox.size() < 8) return;
            Reader length{w.inbox};
            const uint64_t n = length.u64();
            if (w.inbox.size() - 8 < n) return;
            FileReport report;
            const bool ok = decode(w.inbox.substr(8, n), &report);
            // Removed before the report is judged, so a refused one does not stay at the front and
            // block those behind it.
            w.inbox.erase(0, 8 + n);
            if (!ok || w.files.empty() || report.index != w.files.front()) continue;  // not ours to believe
            w.files.pop_front();
            // The worker goes straight on to the file waiting in its pipe, so that file's time
            // begins now.
            w.started = Clock::now();
            if (report.outcome == Outcome::CannotStart) {
                cannot_start(report);
                return;
            }
            finish(std::move(report));
        }
    }

    // The worker's process has ended or must end: its file, if any, fails
    // with `reason` (or with the way the process ended); a worker takes its place.
    void ended(size_t k, const std::string& reason) {
        Worker& w = workers_[k];
        // Without a reason, the worker's pipe has already ended and no signal is sent. The kill
        // comes before the wait, which would otherwise last as long as the run.
        if (!reason.empty()) ::kill(w.pid, SIGKILL);
        int status = 0;
        while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
        }
        ::close(w.job_fd);
        ::close(w.report_fd);
        // The front file is the one that was running. With files 4 and 5 in hand, 4 is reported as
        // failed and 5 goes to the head of again_; the loop runs backwards so that several would
        // keep their order.
        const bool had_file = !w.files.empty();
        const uint64_t file = had_file ? w.files.front() : 0;
        // The files waiting behind it go to the next worker free.
        for (size_t i = w.files.size(); i > 1; --i) again_.push_front(w.files[i - 1]);
        w = Worker{};
        if (had_file) {
            std::string why = reason;
            if (why.empty()) {
                if (WIFSIGNALED(status))
                    why = "the run ended with signal " + std::to_string(WTERMSIG(status)) + " (" +
                          strsignal(WTERMSIG(status)) + ")";
                else
                    why = "the run ended with exit status " + std::to_string(WEXITSTATUS(status));
            }
            // Read after waitpid, when the process can no longer write to it, and before spawn()
            // below, which gives the same slot to a new worker.
            const WorkerSlot& slot = slots_[k];
            MacroResult where;
            where.line = slot.line.load();
            where.reason = why;
            char macro[sizeof slot.macro];
            std::memcpy(macro, slot.macro, sizeof macro);
            // The process may have been killed while copying the name, so the local copy is ended
            // by hand.
            macro[sizeof macro - 1] = '\0';
            // The file is named only when the run stood in a macro other than the main one, whose
            // name is passed to macro_failure_text anyway.
            if (macro[0] != '\0' && setup_.options->macro != macro) where.file = macro;
            FileReport report;
            report.index = file;
            report.outcome = Outcome::Failed;
            report.failure = macro_failure_text(setup_.options->macro, where);
            finish(std::move(report));
        } else if (++idle_deaths_ > 3 * workers_.size()) {
            // Deaths without a file in hand fail nothing, so without this limit workers could be
            // replaced forever. With 4 workers the 13th such death ends the batch.
            std::fprintf(stderr, "veltra: the workers end before running any file\n");
            fatal_ = true;
            return;
        }
        if (files_left() && !fatal_ && interrupted == 0) spawn(k);
    }

    void check_time_limits() {
        const double limit = setup_.options->timeout;
        if (limit <= 0) return;
        const auto now = Clock::now();
        for (size_t k = 0; k < workers_.size(); ++k) {
            const Worker& w = workers_[k];
            // Measures the running file, the first in the queue. A replacement started by ended()
            // has no files yet, so it is not judged in this pass.
            if (w.pid < 0 || w.files.empty() ||
                std::chrono::duration<double>(now - w.started).count() < limit)
                continue;
            char text[96];
            std::snprintf(text, sizeof text, "the run took longer than %g s (--timeout)", limit);
            ended(k, text);
        }
    }

    void cannot_start(const FileReport& report) {
        // Ends the batch rather than one file: fatal_ stops the loop in run(), and its status 1
        // makes run_over_files discard the table.
        if (fatal_) return;  // told by another worker
        std::fputs(report.out.c_str(), stdout);
        std::fflush(stdout);
        progress_.end();
        std::fprintf(stderr, "%s: the program could not start: %s\n", setup_.options->macro.c_str(),
                     report.failure.c_str());
        fatal_ = true;
    }

    // A file is done: its progress now, its output and rows in list order.
    void finish(FileReport report) {
        // Reports arrive in any order, but output goes out in list order: written_ is the number
        // due next and pending_ holds those that came early. If file 1 finishes before file 0, it
        // waits; when 0 arrives, both are written in turn.
        progress_.finished(files_[report.index], report);
        pending_.emplace(report.index, std::move(report));
        // Clears the bar only if something is about to be written to the same terminal; otherwise
        // the output would start in the middle of the bar's line.
        if (stdout_terminal_ && !pending_.empty() && pending_.begin()->first == written_) progress_.clear();
        while (!pending_.empty() && pending_.begin()->first == written_) {
            const FileReport& r = pending_.begin()->second;
            const std::string& file = files_[r.index];
            std::string block = "file " + macro_quoted(file) + "\n" + r.out;
            std::fwrite(block.data(), 1, block.size(), stdout);
            if (results_.active()) results_.add(file, r.rows);
            pending_.erase(pending_.begin());
            ++written_;
        }
        std::fflush(stdout);
    }

    void stop_workers() {
        // Two passes, so that the workers end side by side: first all are told or killed, then
        // each is waited for. A worker without files is left to end by itself when its job pipe
        // closes.
        for (Worker& w : workers_) {
            if (w.pid < 0) continue;
            ::close(w.job_fd);  // no more files: it ends by itself
            if (!w.files.empty() || interrupted != 0 || fatal_) ::kill(w.pid, SIGKILL);
        }
        for (Worker& w : workers_) {
            if (w.pid < 0) continue;
            int status = 0;
            while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
            }
            ::close(w.report_fd);
            const bool killed = !w.files.empty() || interrupted != 0 || fatal_;
            // Speaks only of workers that were left to end by themselves. Their files have been
            // reported already, so a bad ending is told but does not count as a failed file.
            if (!killed && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
                progress_.line(WIFSIGNALED(status)
                                   ? "veltra: a worker ended with signal " +
                                         std::to_string(WTERMSIG(status)) + " after its files"
                                   : "veltra: a worker ended with exit status " +
                                         std::to_string(WEXITSTATUS(status)) + " after its files");
            }
            w = Worker{};
        }
    }

    // Members are set up in the order declared here: progress_ takes its arguments from files_ and
    // terminal_ and must stay below them.
    const RunSetup& setup_;
    const std::vector<std::string>& files_;
    ResultsFile& results_;
    bool terminal_;
    bool stdout_terminal_;  // the output goes where the bar is
    Progress progress_;
    std::vector<Worker> workers_;
    WorkerSlot* slots_ = nullptr;
    uint64_t next_ = 0;           // the next file of the list to hand out
    std::deque<uint64_t> again_;  // files of a worker that ended, to hand out first
    uint64_t written_ = 0;        // the files whose output is written
    // Ordered by file number, so begin() is the lowest one waiting and finish() needs to look no
    // further.
    std::map<uint64_t, FileReport> pending_;
    size_t idle_deaths_ = 0;
    bool fatal_ = false;
};

// Checks the macro, the list, the folder and the results file in turn before any worker starts, so
// a mistake there costs no run. The options are not const because read_list adds to their files.
int run_over_files(Options& o) {
    std::string error, macro_text;
    if (!read_macro(o.macro, &macro_text, &error)) {
        std::fprintf(stderr, "%s: %s\n", o.macro.c_str(), error.c_str());
        return 1;
    }
    if (!o.each_from.empty() && !read_list(o.each_from, &o.files, &error)) {
        std::fprintf(stderr, "veltra: %s\n", error.c_str());
        return 1;
    }
    if (!make_out_folder(o, &error)) {
        std::fprintf(stderr, "veltra: %s\n", error.c_str());
        return 1;
    }
    ResultsFile results;
    if (!o.results.empty() && !results.open(o.results, &error)) {
        std::fprintf(stderr, "veltra: %s\n", error.c_str());
        return 1;
    }
    // The start-up files are read once; what they hold that cannot be used
    // is told once, here, not by every run.
    startup_files_freeze();
    // Done before the forks, so each worker begins with a copy of the state set up here.
    read_main_parameters();
    for (const ParameterNote& n : parameter_file_notes())
        std::fprintf(stderr, "%s\n", parameter_note_line(n).c_str());
    store_reset();

    RunSetup setup;
    setup.options = &o;
    setup.files = &o.files;
    setup.macro_text = &macro_text;
    const int wanted = o.jobs > 0 ? o.jobs : machine_thread_count();
    // No more workers than files: --jobs 8 with 3 files starts 3. The inner max keeps an empty
    // list from giving 0.
    setup.jobs =
        static_cast<int>(std::min<size_t>(static_cast<size_t>(wanted), std::max<size_t>(o.files.size(), 1)));
    setup.threads_given = thread_count_given();

    int code = 0;
    // An empty list is no error: the status stays 0, and a results file, if asked for, is still
    // put in place with its heading alone.
    if (o.files.empty()) {
        std::fprintf(stderr, "veltra: no files to run\n");
    } else {
        struct sigaction action {};
        // No SA_RESTART flag is set, so a signal breaks off the waiting poll with EINTR and the
        // loop in run() soon sees interrupted. This is also why the read, write and waitpid calls
        // retry on EINTR.
        action.sa_handler = on_interrupt;
        sigemptyset(&action.sa_mask);
        struct sigaction old_int {
        }, old_term{}, old_hup{};
        sigaction(SIGINT, &action, &old_int);
        sigaction(SIGTERM, &action, &old_term);
        sigaction(SIGHUP, &action, &old_hup);
        // A write to the pipe of a worker that has died must return an error to dispatch; with the
        // default action it would end the supervisor.
        std::signal(SIGPIPE, SIG_IGN);
        fft_wisdom_begin();
        {
            Supervisor supervisor(setup, results);
            code = supervisor.run();
        }
        fft_release_plans();
        sigaction(SIGINT, &old_int, nullptr);
        sigaction(SIGTERM, &old_term, nullptr);
        sigaction(SIGHUP, &old_hup, nullptr);
    }
    if (results.active()) {
        // Status 1 leaves the earlier table as it was. After failures or an interruption the new
        // one is still put in place, with the rows of the files written so far.
        if (code == 1) {
            results.discard();
        } else if (!results.commit(&error)) {
            std::fprintf(stderr, "veltra: %s\n", error.c_str());
            code = 2;
        }
    }
    if (interrupted != 0) {
        // Ended as the signal would have ended it, once the table is in place.
        std::fflush(nullptr);
        // The handler restored above might ignore the signal, and raise would then return; the
        // default action has to be in force first.
        std::signal(interrupted, SIG_DFL);
        std::raise(interrupted);
    }
    return code;
}

}  // namespace

// Gives the macro its variables for one file. For "scans/a.tif", number 3 and folder "res": in is
// "scans/a.tif", name "a", dir "scans", out "res" and n "3". Only the last extension is dropped,
// so "a.tar.gz" has the name "a.tar".
std::vector<std::pair<std::string, std::string>> batch_file_variables(const std::string& path, long n,
                                                                      const std::string& out) {
    const fs::path p(path);
    std::string dir = p.parent_path().string();
    // A bare file name has no folder part; "." keeps a path built from dir and a name from
    // starting at the root.
    if (dir.empty()) dir = ".";
    return {{"in", path}, {"name", p.stem().string()}, {"dir", dir}, {"out", out}, {"n", std::to_string(n)}};
}

// Quotes a field only if it holds a comma, a quote or a line break, and doubles the quotes inside:
// 5" wide becomes "5"" wide".
std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

int veltra_batch_main(int argc, char** argv) {
    Options o;
    std::string error;
    if (!parse_options(argc, argv, &o, &error)) {
        std::fprintf(stderr, "veltra: %s\n%s", error.c_str(), kUsage);
        return 1;
    }
    // each is also set by "--" and --each-from, so all three ways of naming files lead to the
    // workers; otherwise the macro runs once in this process.
    return o.each ? run_over_files(o) : single_run(o);
}
