// Starting other programs: WinExec command lines translated to what they
// mean here, and argv-style spawning. Nothing ever goes through a shell.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/internal.h"

// POSIX leaves this declaration to the program; start_process passes it on so that children
// inherit our environment.
extern char** environ;

namespace {

bool scripted() {
    return platform_mode() == PlatformMode::Scripted;
}

// Splits at runs of blanks and tabs, so "a  b" gives two words and a blank line gives none. Quotes
// get no special treatment: they stay in the words and do not hold a blank together.
std::vector<std::string> split_words(const std::string& line) {
    std::vector<std::string> out;
    std::string cur;
    for (char ch : line) {
        if (ch == ' ' || ch == '\t') {
            if (!cur.empty()) out.push_back(cur), cur.clear();
        } else {
            cur += ch;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

std::string lower(std::string s) {
    // The cast keeps bytes above 127 from reaching tolower as negative values, which it does not
    // accept.
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// The last path component, taking either separator.
std::string base_name(const std::string& path) {
    // The colon counts too, so "C:COMMAND.COM" yields "COMMAND.COM" just as "C:\DOS\COMMAND.COM"
    // does.
    size_t p = path.find_last_of("\\/:");
    return p == std::string::npos ? path : path.substr(p + 1);
}

// Starts argv detached from our standard streams; returns the pid or -1.
pid_t start_process(const std::vector<std::string>& args) {
    if (args.empty()) return -1;
    std::vector<char*> argv;
    // The pointers borrow the strings of `args`, which must stay unchanged until the spawn below
    // has returned.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Only standard input is replaced: a child reading it sees end of file, while its output still
    // goes to our own streams.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

// Whether `prog` names an executable file, directly or on PATH.
bool on_path(const std::string& prog) {
    if (prog.empty()) return false;
    if (prog.find('/') != std::string::npos) return access(prog.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The `<=` lets the loop see an empty last entry: "/bin:" checks /bin, then at start 5 the
    // empty entry, which stands for the current directory.
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        std::string dir = end > start ? p.substr(start, end - start) : std::string(1, '.');
        if (access((dir + "/" + prog).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Children started without waiting are reaped on later calls, so they do
// not stay behind as zombies.
void reap_later(pid_t pid) {
    static std::vector<pid_t> pending;
    if (pid > 0) pending.push_back(pid);
    for (size_t i = 0; i < pending.size();) {
        // Zero means the child still runs. A reaped child and a wait error both drop the entry;
        // the last one fills the gap, so i stays put to check it next.
        if (waitpid(pending[i], nullptr, WNOHANG) != 0) {
            pending[i] = pending.back();
            pending.pop_back();
        } else {
            ++i;
        }
    }
}

}  // namespace

std::string launch_text(const char* const* argv) {
    std::string s;
    // The words are joined without quoting, so "a b" as one argument reads like two. A null argv
    // gives an empty string.
    for (int i = 0; argv && argv[i]; ++i) {
        if (i) s += ' ';
        s += argv[i];
    }
    return s;
}

const char* platform_temp_path(const char* name) {
    // One buffer per thread: the returned pointer holds only until the next call on the same
    // thread.
    static thread_local std::string out;
    const char* t = std::getenv("TMPDIR");
    out = (t && *t) ? t : "/tmp";
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    out += '/';
    out += name ? name : "";
    return out.c_str();
}

// Results above 31 mean success, as Windows callers expect. Success says only that the program
// started, since nothing waits for it here; the second parameter is ignored.
UINT WinExec(const char* command_line, UINT) {
    std::string line = command_line ? command_line : "";
    std::vector<std::string> words = split_words(line);
    if (words.empty()) return 2;  // file not found
    if (scripted()) {
        // The line is recorded as given, before any translation.
        platform_state().launched.push_back(line);
        return 33;
    }
    std::string cmd = lower(base_name(words[0]));
    if (cmd == "command.com" || cmd == "command") {
        const char* term = std::getenv("TERMINAL");
        std::string prog = (term && *term) ? term : "";
        // The whole value of TERMINAL is looked up as one program name, so arguments in it are not
        // split off. Words after "command" are not passed to the terminal.
        if (prog.empty() || !on_path(prog))
            prog = on_path("x-terminal-emulator") ? "x-terminal-emulator" : "";
        if (prog.empty()) return 2;
        pid_t pid = start_process({prog});
        reap_later(pid);
        return pid > 0 ? 33 : 2;
    }
    pid_t pid = start_process(words);
    reap_later(pid);
    return pid > 0 ? 33 : 2;
}

// Returns 1 once the child has started and 0 otherwise, without waiting for it to end.
int platform_spawn(const char* const* argv) {
    if (!argv || !argv[0]) return 0;
    if (scripted()) {
        platform_state().launched.push_back(launch_text(argv));
        return 1;
    }
    std::vector<std::string> args;
    for (int i = 0; argv[i]; ++i) args.emplace_back(argv[i]);
    pid_t pid = start_process(args);
    reap_later(pid);
    return pid > 0 ? 1 : 0;
}

int platform_run(const char* const* argv) {
    if (!argv || !argv[0]) return -1;
    if (scripted()) {
        PlatformState& s = platform_state();
        s.launched.push_back(launch_text(argv));
        if (s.run_observer) {
            std::vector<std::string> args;
            for (int i = 0; argv[i]; ++i) args.emplace_back(argv[i]);
            // The observer runs before run_status is read, so a status it sets counts for this
            // very run.
            s.run_observer(args);
        }
        return s.run_status;
    }
    std::vector<std::string> args;
    for (int i = 0; argv[i]; ++i) args.emplace_back(argv[i]);
    // This pid is not given to reap_later, whose sweep could collect the exit status before the
    // loop below does.
    pid_t pid = start_process(args);
    if (pid <= 0) return -1;
    int status = 0;
    // A signal can interrupt the wait with EINTR, which only means waiting again.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) {
        // posix_spawnp reports a missing program through exit status 127 of the child.
        return WEXITSTATUS(status);
    }
    // A child killed by a signal has no exit status and gives -1, like one that never started.
    return -1;
}
