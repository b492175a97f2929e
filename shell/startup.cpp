// Program start: classes, main window, start-up files, workspace, display
// measurements and the message loop.
#include "shell/startup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "buffers/numbers.h"
#include "buffers/store.h"
#include "dialogs/file_dialogs.h"
#include "dialogs/params.h"
#include "display/buffer_window.h"
#include "display/float_window.h"
#include "ops/filters/noise.h"
#include "ops/limits.h"
#include "ops/parallel.h"
#include "ops/work_memory.h"
#include "resources/resources.h"
#include "shell/commands.h"
#include "shell/history.h"
#include "shell/mainwnd.h"
#include "shell/texture_commands.h"
#include "shell/transform_commands.h"

namespace {

constexpr int kParameterLineSize = 80;  // terminator included; longer lines are read in pieces
constexpr int kWindowLineSize = 20;
constexpr int16_t kLargestWindowFile = 15;
constexpr int16_t kStartBuffers = 6;
constexpr int16_t kSmallestVector = 256;  // histograms fill 256 entries of a vector
constexpr int32_t kMostThreads = 1024;

bool classes_registered = false;
bool threads_given = false;  // by VELTRA_THREADS or a "threads" line
const char* start_failure = "";
std::vector<ParameterNote> parameter_notes;
std::string size_line;  // line 3 of "veltra.par" when its size was taken
bool notes_on_stderr = false;
bool notes_silent = false;

// The start-up files as startup_files_freeze found them (nullopt: missing).
bool startup_files_frozen = false;
std::map<std::string, std::optional<std::string>> frozen_files;

// Tells the lines of "veltra.par" that were not used as written, once, when
// the program has started: in a box, or on standard error in a batch run.
void tell_parameter_notes() {
    if (parameter_notes.empty() || notes_silent) return;
    if (notes_on_stderr) {
        for (const ParameterNote& n : parameter_notes)
            std::fprintf(stderr, "%s\n", parameter_note_line(n).c_str());
        std::fflush(stderr);
        return;
    }
    std::string text = "Some lines of veltra.par were not used as written:";
    for (const ParameterNote& n : parameter_notes)
        text += "\nline " + std::to_string(n.line) + " \"" + n.text + "\": " + n.reason + ".";
    MessageBox(main_window, text.c_str(), kAppTitle, MB_OK | MB_ICONINFORMATION);
}

// VELTRA_THREADS in the environment (a batch run's workers share the cores
// this way) comes before the "threads" line of veltra.par. A value that is
// no number of threads is told on standard error and left alone.
void threads_from_environment() {
    const char* text = std::getenv("VELTRA_THREADS");
    if (text == nullptr) return;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || n < 0 || n > kMostThreads) {
        std::fprintf(stderr,
                     "veltra: VELTRA_THREADS=\"%s\" is no number of threads (0, every core, to %d); it is "
                     "not used\n",
                     text, int(kMostThreads));
        std::fflush(stderr);
        return;
    }
    set_thread_count(int(n));
    threads_given = true;
}

constexpr const char* kFailClasses = "the window classes cannot be registered";
constexpr const char* kFailMainWindow = "not enough memory for the main window";
constexpr const char* kFailWorkspace = "not enough memory for the vectors and the first two image buffers";
constexpr const char* kFailMemory = "not enough memory";

// Operations and file routines take their work storage through the same
// failure hook and failure count as the window layer's memory.
void install_work_memory_hooks() {
    WorkMemoryHooks h;
    h.refuse = [] { return platform_allocation_refused(MemoryUse::Work); };
    h.failed = [] { platform_allocation_failed(MemoryUse::Work); };
    set_work_memory_hooks(h);
}

// The number after the last `separator` of a parameter line. False when the
// line has no separator or no digits after it: the setting keeps its default.
bool number_after_last(const char* line, char separator, int32_t* value) {
    const char* at = std::strrchr(line, separator);
    if (at == nullptr) return false;
    const char* p = at + 1;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '+' || *p == '-') ++p;
    if (*p < '0' || *p > '9') return false;
    *value = text_to_int32(at + 1);
    return true;
}

// Two numbers "...=first,second" (the line is cut at its last comma).
bool number_pair(const char* line, int32_t* first, int32_t* second) {
    char copy[kParameterLineSize];
    std::snprintf(copy, sizeof copy, "%s", line);
    if (!number_after_last(copy, ',', second)) return false;
    *std::strrchr(copy, ',') = '\0';
    return number_after_last(copy, '=', first);
}

bool grey_size_usable(int32_t rows, int32_t cols) {
    return rows >= 1 && cols >= 1 && rows <= kMaxBufferSide && cols <= kMaxBufferSide;
}

void set_text(char* text, int value) {
    std::snprintf(text, kCountTextSize, "%d", value);
}

// The size of every buffer kind, and the six size texts of the Buffers dialog.
void use_buffer_size(int16_t rows, int16_t cols) {
    image_rows = float_rows = int_rows = rows;
    image_cols = float_cols = int_cols = cols;
    set_text(bw_cols_text, image_cols);
    set_text(bw_rows_text, image_rows);
    set_text(float_cols_text, float_cols);
    set_text(float_rows_text, float_rows);
    set_text(int_cols_text, int_cols);
    set_text(int_rows_text, int_rows);
}

constexpr int16_t kDefaultSide = 256;
constexpr const char* kNoteNoMemory =
    "there is not enough memory for %d grey-level buffers of %d x %d (they need %s, and %s can be had); the "
    "default, 256 x 256, is used";

// How many grey-level buffers start-up makes: up to six (never more than
// bw_max), as many as the memory holds. A size of "veltra.par" whose first
// two the memory cannot hold is given up for 256 x 256, with a note.
int16_t start_buffer_count() {
    const int32_t wanted = bw_max < kStartBuffers ? bw_max : kStartBuffers;
    const int32_t fewest = wanted < 2 ? wanted : 2;
    int32_t fit = buffers_affordable(wanted, image_rows, image_cols, sizeof(uint8_t));
    if (fit < fewest && (image_rows != kDefaultSide || image_cols != kDefaultSide)) {
        char need[32], can[32], text[300];
        memory_text(need, sizeof need,
                    static_cast<uint64_t>(wanted) * buffer_bytes(image_rows, image_cols, sizeof(uint8_t)));
        memory_text(can, sizeof can, buffer_memory_free());
        std::snprintf(text, sizeof text, kNoteNoMemory, static_cast<int>(wanted), image_rows, image_cols,
                      need, can);
        parameter_notes.push_back({3, size_line, text});
        use_buffer_size(kDefaultSide, kDefaultSide);
        fit = buffers_affordable(wanted, image_rows, image_cols, sizeof(uint8_t));
    }
    return static_cast<int16_t>(fit);
}

template <typename T>
void fill_zero(T** m, int16_t rows, int16_t cols) {
    for (int16_t r = 0; r < rows; ++r)
        for (int16_t c = 0; c < cols; ++c) m[r][c] = T{0};
}

uint8_t byte_value(const char* line) {
    return static_cast<uint8_t>(text_to_int32(line) & 0xFF);
}
float real_value(const char* line) {
    return text_to_real(line);
}

// Reads a window-coefficient file into a fresh window_max_rows x
// window_max_cols matrix, which replaces the previous one. A size above 15 or
// above the window limits is refused, so no value is written past the matrix.
template <typename T>
int16_t read_window_file(const char* name, T**& matrix, T** (*alloc)(int16_t, int16_t),
                         void (*release)(T**, int16_t), T (*value)(const char*)) {
    FILE* f = open_startup_file(name);
    if (f == nullptr) return -1;
    char line[kWindowLineSize];
    int32_t cols = -1, rows = -1;
    if (std::fgets(line, sizeof line, f) != nullptr) cols = text_to_int32(line);
    if (std::fgets(line, sizeof line, f) != nullptr) rows = text_to_int32(line);
    if (cols < 0 || cols > kLargestWindowFile || rows < 0 || rows > kLargestWindowFile ||
        cols > window_max_cols || rows > window_max_rows) {
        std::fclose(f);
        return -1;
    }
    T** fresh = alloc(window_max_rows, window_max_cols);
    if (fresh == nullptr) {
        std::fclose(f);
        return -1;
    }
    fill_zero(fresh, window_max_rows, window_max_cols);
    bool more = true;
    for (int32_t r = 0; r < rows && more; ++r) {
        for (int32_t c = 0; c < cols && more; ++c) {
            more = std::fgets(line, sizeof line, f) != nullptr;
            if (more) fresh[r][c] = value(line);
        }
    }
    std::fclose(f);
    release(matrix, window_max_rows);
    matrix = fresh;
    window_cols = static_cast<int16_t>(cols);
    window_rows = static_cast<int16_t>(rows);
    return 0;
}

void measure_device_colours() {
    HDC dc = GetDC(main_window);
    const int bits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
    ReleaseDC(main_window, dc);
    const auto exponent = static_cast<uint8_t>(bits);
    // A direct-colour display of 32 bits would overflow 2^bits in 32 bits;
    // anything above 2^30 colours is treated alike (not a palette display).
    device_colors = exponent > 30 ? (int32_t{1} << 30) : (int32_t{1} << exponent);
    palette_size = device_colors <= 256 ? device_colors : 256;
}

void build_dib_headers() {
    const UINT size8 = static_cast<UINT>(sizeof(BITMAPINFOHEADER) + 2 * palette_size);
    dib_header_8_block = LocalAlloc(LMEM_FIXED, size8 < sizeof(BITMAPINFO) ? sizeof(BITMAPINFO) : size8);
    if (dib_header_8_block != 0) {
        dib_header_8 = static_cast<BITMAPINFO*>(LocalLock(dib_header_8_block));
        BITMAPINFOHEADER& h = dib_header_8->bmiHeader;
        h = BITMAPINFOHEADER{};
        h.biSize = sizeof(BITMAPINFOHEADER);
        h.biWidth = image_cols;
        h.biHeight = 1;
        h.biPlanes = 1;
        h.biBitCount = 8;
        h.biClrUsed = static_cast<uint32_t>(palette_size);
        for (int32_t i = 0; i < palette_size; ++i) dib_header_8->bmiColors[i] = static_cast<uint16_t>(i);
    }
    dib_header_24_block = LocalAlloc(LMEM_FIXED, sizeof(BITMAPINFO));
    if (dib_header_24_block != 0) {
        dib_header_24 = static_cast<BITMAPINFO*>(LocalLock(dib_header_24_block));
        BITMAPINFOHEADER& h = dib_header_24->bmiHeader;
        h = BITMAPINFOHEADER{};
        h.biSize = sizeof(BITMAPINFOHEADER);
        h.biWidth = image_cols;
        h.biHeight = 1;
        h.biPlanes = 1;
        h.biBitCount = 24;
    }
}

void take_display_measurements() {
    screen_width = static_cast<int16_t>(GetSystemMetrics(SM_CXSCREEN));
    screen_height = static_cast<int16_t>(GetSystemMetrics(SM_CYSCREEN));
    border_width = static_cast<int16_t>(GetSystemMetrics(SM_CXBORDER));
    border_height = static_cast<int16_t>(GetSystemMetrics(SM_CYBORDER));
    caption_height = static_cast<int16_t>(GetSystemMetrics(SM_CYCAPTION));
    const auto span = static_cast<unsigned>(2 * border_width + image_cols);
    windows_per_row =
        static_cast<uint8_t>(static_cast<unsigned>(screen_width - 130) / (span == 0 ? 1 : span));
}

BOOL register_class(HINSTANCE instance, const char* name, WNDPROC proc, int extra, const char* icon,
                    const char* menu) {
    WNDCLASS wc;
    wc.style = CS_NONE;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = extra;
    wc.hInstance = instance;
    wc.lpszIconName = icon;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszMenuName = menu;
    wc.lpszClassName = name;
    return RegisterClass(&wc) != 0 ? TRUE : FALSE;
}

}  // namespace

BOOL register_menu_class(HINSTANCE instance) {
    return register_class(instance, "menu", MENUWNDPROC, 0, "Veltra", "MenuMenu");
}
BOOL register_child_class(HINSTANCE instance) {
    WNDPROC proc = display_hooks().child_window_proc;
    // Four words: buffer, kind, slot and an overlay window's second buffer.
    return register_class(instance, "child", proc != nullptr ? proc : DefWindowProc, 8, nullptr, nullptr);
}
BOOL register_write_class(HINSTANCE instance) {
    return register_class(instance, "write", WRITEWNDPROC, 0, nullptr, nullptr);
}

int16_t read_main_parameters() {
    image_cols = 256;
    image_rows = 256;
    parameter_notes.clear();
    size_line.clear();
    history_set_limit_mb(kDefaultHistoryMb);
    set_thread_count(0);
    threads_given = false;
    FILE* f = open_startup_file("veltra.par");
    if (f == nullptr) {
        threads_from_environment();
        return -1;
    }
    char lines[7][kParameterLineSize] = {};
    for (auto& line : lines)
        if (std::fgets(line, kParameterLineSize, f) == nullptr) break;
    // Lines after the seven: "autodisplay=0" keeps the destinations of
    // commands without a window of their own; "history_mb=N" gives the
    // megabytes the undo history may hold (0 turns it off); "threads=N" the
    // threads the operations run on (1 keeps them on one, 0 takes every core).
    auto_display = 1;
    int extra_number = 7;
    for (char extra[kParameterLineSize]; std::fgets(extra, kParameterLineSize, f) != nullptr;) {
        ++extra_number;
        int32_t on = 1, mb = kDefaultHistoryMb, threads = 0;
        if (std::strncmp(extra, "threads", 7) == 0) {
            if (number_after_last(extra, '=', &threads) && threads >= 0 && threads <= kMostThreads) {
                set_thread_count(threads);
                threads_given = true;
            } else {
                std::string text = extra;
                while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
                parameter_notes.push_back({extra_number, text,
                                           "threads takes the number of threads, 0 (every core) to 1024; "
                                           "every core is used"});
            }
        }
        if (std::strncmp(extra, "autodisplay", 11) == 0 && number_after_last(extra, '=', &on))
            auto_display = on != 0 ? 1 : 0;
        if (std::strncmp(extra, "history_mb", 10) == 0) {
            if (number_after_last(extra, '=', &mb) && mb >= 0) {
                history_set_limit_mb(mb);
            } else {
                std::string text = extra;
                while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
                parameter_notes.push_back(
                    {extra_number, text, "history_mb takes the megabytes of undo, 0 or more; 256 is used"});
            }
        }
    }
    std::fclose(f);
    // A line that is there but cannot be used keeps the setting's default
    // (or is brought into range), and the user is told which and why.
    auto note = [&](int number, const char* reason) {
        std::string text = lines[number - 1];
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (text.find_first_not_of(" \t") == std::string::npos) return;  // a line left empty
        parameter_notes.push_back({number, text, reason});
    };

    int32_t n = 0, a = 0, b = 0;
    // Line 2: the number of grey-level buffers plus one; the tables hold 30.
    if (!number_after_last(lines[1], '=', &n)) {
        note(2, "no number after \"=\"; the default, 15, is used");
    } else if (n - 1 < 1) {
        note(2, "the number must be 2 to 31; the default, 15, is used");
    } else {
        if (n - 1 > kMaxBuffers) note(2, "the number must be 2 to 31; 31 is used");
        bw_max = static_cast<int16_t>(n - 1 > kMaxBuffers ? kMaxBuffers : n - 1);
        color_max = static_cast<int16_t>(bw_max / 3);
    }
    // Line 3: rows (Y) after "=", columns (X) after ",".
    if (!number_pair(lines[2], &a, &b)) {
        note(3, "no \"=ROWS,COLUMNS\"; the default, 256 x 256, is used");
    } else if (!grey_size_usable(a, b)) {
        note(3, "rows and columns must be 1 to 32767; the default, 256 x 256, is used");
    } else {
        use_buffer_size(static_cast<int16_t>(a), static_cast<int16_t>(b));
        size_line = lines[2];
        while (!size_line.empty() && (size_line.back() == '\n' || size_line.back() == '\r'))
            size_line.pop_back();
    }
    // Line 5: window height after "=", width after ",".
    if (!number_pair(lines[4], &a, &b)) {
        note(5, "no \"=HEIGHT,WIDTH\"; the default window limits, 15 x 15, are used");
    } else if (a < 1 || b < 1 || a > INT16_MAX || b > INT16_MAX) {
        note(5, "the window limits must be 1 to 32767; the default, 15 x 15, is used");
    } else {
        window_max_rows = static_cast<int16_t>(a);
        window_max_cols = static_cast<int16_t>(b);
    }
    // Line 7: the vector length, 256 to 32767.
    if (!number_after_last(lines[6], '=', &n)) {
        note(7, "no number after \"=\"; the default vector length, 512, is used");
    } else {
        if (n < kSmallestVector) note(7, "the vector length must be 256 to 32767; 256 is used");
        if (n > INT16_MAX) note(7, "the vector length must be 256 to 32767; 32767 is used");
        if (n < kSmallestVector) n = kSmallestVector;
        vector_length = static_cast<int16_t>(n > INT16_MAX ? INT16_MAX : n);
    }
    threads_from_environment();
    return 0;
}

bool thread_count_given() {
    return threads_given;
}

const std::vector<ParameterNote>& parameter_file_notes() {
    return parameter_notes;
}

void parameter_notes_on_stderr(bool on) {
    notes_on_stderr = on;
}

void parameter_notes_silent(bool on) {
    notes_silent = on;
}

std::string parameter_note_line(const ParameterNote& n) {
    return "veltra.par:" + std::to_string(n.line) + ": " + n.reason + " (\"" + n.text + "\")";
}

void startup_files_freeze() {
    frozen_files.clear();
    for (const char* name : {"veltra.par", "win_uc.par", "win_f.par"}) {
        std::ifstream in(name, std::ios::binary);
        if (!in) {
            frozen_files[name] = std::nullopt;
            continue;
        }
        std::ostringstream text;
        text << in.rdbuf();
        frozen_files[name] = text.str();
    }
    startup_files_frozen = true;
}

void startup_files_unfreeze() {
    startup_files_frozen = false;
    frozen_files.clear();
}

FILE* open_startup_file(const char* name) {
    if (!startup_files_frozen) return std::fopen(name, "r");
    const auto it = frozen_files.find(name);
    if (it == frozen_files.end() || !it->second) {
        errno = ENOENT;
        return nullptr;
    }
    // The copy is never changed while frozen; the stream only reads it.
    static char empty[1];
    std::string& text = *it->second;
    return fmemopen(text.empty() ? empty : text.data(), text.size(), "r");
}

int16_t read_byte_window() {
    return read_window_file<uint8_t>("win_uc.par", byte_window, byte_matrix_alloc, byte_matrix_free,
                                     byte_value);
}

int16_t read_float_window() {
    return read_window_file<float>("win_f.par", float_window, float_matrix_alloc, float_matrix_free,
                                   real_value);
}

int16_t initialize_workspace() {
    read_main_parameters();
    if (!window_lists_create()) return -1;
    const int16_t start_buffers = start_buffer_count();
    set_operation_limits(image_rows, image_cols, window_max_rows, window_max_cols, vector_length);
    float_count = 0;
    int_count = 0;
    set_text(float_count_text, 0);
    set_text(int_count_text, 0);
    measure_device_colours();
    build_dib_headers();

    for (float*& v : vectors) {
        v = float_vector_new(vector_length);
        if (v == nullptr) return -1;
        for (int16_t i = 0; i < vector_length; ++i) v[i] = 0.0f;
    }

    bw_buffers_grow(start_buffers);
    if (bw_count < 2) {
        MessageBox(nullptr, "less than two buffers allocated", "error", MB_OK);
        return -1;
    }
    store_update_counts();
    roi_reset();
    return 0;
}

namespace {

HWND start_program() {
    install_work_memory_hooks();
    // Every start draws the same noise, as a new process does.
    random_reset();
    // The command tables are made once, here, so that no command finds
    // itself without them.
    command_table();
    color_command_table();
    platform_set_resources(&veltra_resources());
    // The buffer store reaches the display (slot windows, closing, the
    // "child" procedure) through hooks; they must be in place before the
    // "child" class takes its procedure from them.
    display_install();
    // The classes belong to the process: registered once, as by the first
    // instance of the program.
    if (!classes_registered) {
        if (!register_menu_class(app_instance) || !register_child_class(app_instance) ||
            !register_write_class(app_instance) || !register_float_window_class(app_instance)) {
            start_failure = kFailClasses;
            return nullptr;
        }
        classes_registered = true;
    }
    main_window =
        CreateWindow("menu", "VELTRA  for  Windows", WS_OVERLAPPEDWINDOW | WS_MAXIMIZE, CW_USEDEFAULT,
                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, app_instance, nullptr);
    if (main_window == nullptr) {
        start_failure = kFailMainWindow;
        platform_allocation_failures_told();
        MessageBox(nullptr, "Error during initialization", "error", MB_OK);
        return nullptr;
    }
    if (initialize_workspace() == -1) {
        start_failure = kFailWorkspace;
        platform_allocation_failures_told();
        MessageBox(nullptr, "Error during initialization", "error", MB_OK);
        // The window was never shown; it goes without ending a message loop.
        HWND w = main_window;
        main_window = nullptr;
        DestroyWindow(w);
        store_reset();
        return nullptr;
    }
    take_display_measurements();
    // Image files dragged from another program open where they are dropped.
    DragAcceptFiles(main_window, TRUE);
    ShowWindow(main_window, SW_SHOWMAXIMIZED);
    UpdateWindow(main_window);
    main_menu = GetMenu(main_window);
    history_install();
    platform_allocation_failures_told();
    tell_parameter_notes();
    return main_window;
}

}  // namespace

HWND veltra_start() {
    start_failure = "";
    try {
        return start_program();
    } catch (const std::bad_alloc&) {
        start_failure = kFailMemory;
        platform_allocation_failures_told();
        if (main_window != nullptr) {
            HWND w = main_window;
            main_window = nullptr;
            DestroyWindow(w);
        }
        store_reset();
        return nullptr;
    }
}

const char* veltra_start_failure() {
    return start_failure;
}

int veltra_message_loop() {
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        try {
            DispatchMessage(&msg);
        } catch (const std::bad_alloc&) {
            tell_out_of_memory(main_window);
        }
    }
    return static_cast<int>(msg.wParam);
}

void veltra_stop() {
    if (main_window != nullptr) {
        DestroyWindow(main_window);
        veltra_message_loop();  // takes the quit message the destruction posted
    }
    history_reset();
    store_reset();
    // Slot numbers, typed texts and file patterns start afresh for the next
    // start in this process.
    display_reset();
    dialog_texts_reset();
    show_matrix_reset();
    texture_commands_reset();
    file_dialog_texts_reset();
    // platform_shutdown, which follows, forgets the classes too.
    classes_registered = false;
}

int veltra_main(int /*argc*/, char** /*argv*/) {
    if (veltra_start() == nullptr) {
        std::fprintf(stderr, "veltra: the program cannot start: %s\n", veltra_start_failure());
        return 1;
    }
    const int code = veltra_message_loop();
    veltra_stop();
    return code;
}
