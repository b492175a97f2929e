// The history of commands: saved buffer contents, Undo and Redo, and the
// Edit menu's items.
#include "shell/history.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <utility>

#include "buffers/store.h"
#include "display/float_window.h"
#include "ops/parallel.h"
#include "resources/resources.h"
#include "shell/history_bytes.h"

namespace {

constexpr size_t kMegabyte = size_t{1} << 20;

// One buffer as the history holds it: a grey-level plane, a float or an
// integer buffer, and its contents row after row in one block.
enum class Held : uint8_t { Grey, Float, Int };

struct Saved {
    Held kind;
    int16_t number;
    bool changed;  // the buffer's "changed since read or saved" mark
    uint8_t* data;
    size_t bytes;
};

// What one command changed: the contents of its buffers before it (on the
// Undo side) or after it (on the Redo side).
struct Entry {
    std::string name;
    std::vector<Saved> saved;
    size_t bytes = 0;
};

// A command (or a buffer window's change) in progress.
struct Frame {
    std::string name;
    const CommandRow* row = nullptr;  // null for a change outside commands
    std::vector<Saved> saved;
    size_t bytes = 0;
    bool reached = false;  // its work began (something was to be saved)
    enum class Lost : uint8_t { No, TooLarge, NoMemory } lost = Lost::No;
    bool joined = false;  // a buffer window's change inside a running command
};

// The counts and sizes the saved contents were taken with.
struct Shape {
    int16_t bw, floats, ints, rows, cols, float_rows, float_cols, int_rows, int_cols;
    bool operator==(const Shape&) const = default;
};

Shape current_shape() {
    return {bw_count,   float_count, int_count, image_rows, image_cols,
            float_rows, float_cols,  int_rows,  int_cols};
}

struct Spare {
    uint8_t* data;
    size_t bytes;
};

struct History {
    std::deque<Entry> undo;  // newest last
    std::deque<Entry> redo;  // the next to redo last
    std::vector<Frame> frames;
    size_t held = 0;
    size_t limit = static_cast<size_t>(kDefaultHistoryMb) * kMegabyte;
    Shape shape{};
    std::string unavailable;  // why nothing before now can be undone
    std::string notice;       // for the batch output
    bool notice_given = false;
    std::vector<WrittenBuffer> saved_log;
    std::vector<Spare> spares;
    // What the Edit menu shows, so that it is set only when it changes.
    std::string undo_text, redo_text;
    bool undo_on = false, redo_on = false, menu_known = false;
};

History& history() {
    static History* h = new History();  // lives to the end of the program
    return *h;
}

// ---- Buffers as runs of bytes

struct Layout {
    int16_t rows = 0;
    size_t row_bytes = 0;
};

Layout layout_of(Held kind) {
    switch (kind) {
        case Held::Grey:
            return {image_rows, static_cast<size_t>(std::max<int16_t>(image_cols, 0))};
        case Held::Float:
            return {float_rows, static_cast<size_t>(std::max<int16_t>(float_cols, 0)) * sizeof(float)};
        case Held::Int:
            return {int_rows, static_cast<size_t>(std::max<int16_t>(int_cols, 0)) * sizeof(int16_t)};
    }
    return {};
}

bool exists(Held kind, int16_t number) {
    const Layout l = layout_of(kind);
    if (l.rows <= 0 || l.row_bytes == 0) return false;
    switch (kind) {
        case Held::Grey:
            return bw_number_valid(number) && bw_table[number] != nullptr;
        case Held::Float:
            return float_number_valid(number) && float_table[number] != nullptr;
        case Held::Int:
            return int_number_valid(number) && int_table[number] != nullptr;
    }
    return false;
}

// Row r of a buffer that exists, as bytes.
uint8_t* row_bytes(Held kind, int16_t number, int16_t r) {
    switch (kind) {
        case Held::Grey:
            return bw_table[number][r];
        case Held::Float:
            return reinterpret_cast<uint8_t*>(float_table[number][r]);
        case Held::Int:
            return reinterpret_cast<uint8_t*>(int_table[number][r]);
    }
    return nullptr;
}

bool changed_mark(Held kind, int16_t number) {
    if (kind == Held::Grey) return bw_changed[number];
    if (kind == Held::Float) return float_changed[number];
    return false;  // integer buffers are never saved to a file
}

// A buffer and its saved contents, row r of the one at byte r * row_bytes of
// the other.
struct Pair {
    Held kind;
    int16_t number;
    Layout l;
    uint8_t* data;

    size_t at(int r) const { return static_cast<size_t>(r) * l.row_bytes; }

    // body(row, saved, bytes) for each run of rows first..end-1 that lie one
    // after another in memory, as the store makes a buffer's rows in one
    // block: each run is copied, compared or exchanged at once. False as
    // soon as body is.
    template <class F>
    bool each_run(int first, int end, F&& body) const {
        for (int r = first, e = first; r < end; r = e) {
            const uint8_t* start = row_bytes(kind, number, static_cast<int16_t>(r));
            for (e = r + 1; e < end && row_bytes(kind, number, static_cast<int16_t>(e)) == start + at(e - r);)
                ++e;
            if (!body(row_bytes(kind, number, static_cast<int16_t>(r)), data + at(r), at(e - r)))
                return false;
        }
        return true;
    }

    // body(first, end) over rows r0..r1-1, in bands on the operations'
    // threads when they are many bytes. A buffer a command has just written
    // is still in the caches of the thread that wrote it: other threads take
    // its lines from there, and the next writes take them back, which costs
    // more than the bands save on small buffers (measured: a 1 MiB buffer
    // gains nothing; a 16 MiB one is saved in about a third of the time on
    // all cores, and undone in half).
    template <class F>
    void in_bands(int r0, int r1, F&& body) const {
        constexpr size_t kBandedBytes = size_t{8} << 20;
        constexpr int64_t kPicosecondsPerByte = 30;  // a copy on one thread
        const size_t bytes = at(r1 - r0);
        if (bytes < kBandedBytes) {
            body(r0, r1);
            return;
        }
        parallel_rows(r0, r1, work_ns(static_cast<int64_t>(bytes), kPicosecondsPerByte), body);
    }
};

Pair pair_of(Held kind, int16_t number, uint8_t* data) {
    return {kind, number, layout_of(kind), data};
}

// Copies the buffer aside into `data`.
void copy_aside(const Pair& p) {
    p.in_bands(0, p.l.rows, [&p](int first, int end) {
        p.each_run(first, end, [&p, end](uint8_t* row, uint8_t* saved, size_t bytes) {
            bytes_copy_aside(saved, row, bytes, static_cast<size_t>(p.data + p.at(end) - saved));
            return true;
        });
        bytes_copied();
    });
}

bool same_contents(const Saved& s) {
    const Pair p = pair_of(s.kind, s.number, s.data);
    const auto equal = [](uint8_t* row, uint8_t* saved, size_t bytes) {
        return bytes_equal(row, saved, bytes);
    };
    // Most commands change their buffer's first rows: a difference there
    // ends the comparison before any other thread is woken.
    constexpr size_t kFirstBytes = size_t{256} << 10;
    const int lead = std::min<int>(p.l.rows, static_cast<int>(kFirstBytes / p.l.row_bytes) + 1);
    if (!p.each_run(0, lead, equal)) return false;
    // Then the rest in pieces, each band stopping at the first difference any
    // band finds.
    std::atomic<bool> differ{false};
    p.in_bands(lead, p.l.rows, [&](int first, int end) {
        const int step = static_cast<int>(std::max<size_t>(1, kFirstBytes / p.l.row_bytes));
        for (int r = first; r < end && !differ.load(std::memory_order_relaxed); r += step)
            if (!p.each_run(r, std::min(end, r + step), equal)) differ.store(true, std::memory_order_relaxed);
    });
    return !differ.load();
}

// Exchanges the buffer's contents and mark with the saved ones.
void exchange(Saved& s) {
    const Pair p = pair_of(s.kind, s.number, s.data);
    p.in_bands(0, p.l.rows, [&p](int first, int end) {
        p.each_run(first, end, [](uint8_t* row, uint8_t* saved, size_t bytes) {
            bytes_swap(row, saved, bytes);
            return true;
        });
    });
    const bool now = changed_mark(s.kind, s.number);
    if (s.kind == Held::Grey) bw_changed[s.number] = s.changed;
    if (s.kind == Held::Float) float_changed[s.number] = s.changed;
    s.changed = now;
}

// Saved contents come through the failure hook of the window layer's
// memory, so running out is soft and can be tried in tests. The history
// tells of its own failures (in the Edit menu): the command that follows is
// not charged with them.
uint8_t* allocate(size_t bytes) {
    const long untold = platform_untold_allocation_failures();
    // Whole cache lines from a line's start, as the store's rows begin: the
    // copies aside then store whole lines.
    constexpr size_t kLine = 64;
    void* p = platform_allocation_refused(MemoryUse::History)
                  ? nullptr
                  : std::aligned_alloc(kLine, (bytes + kLine - 1) / kLine * kLine);
    if (p == nullptr && untold == 0) platform_allocation_failures_told();
    return static_cast<uint8_t*>(p);
}

// Blocks of contents no longer needed are kept for the next save of a
// buffer of the same size (a command saves what the last one did; the
// oldest entry goes as the newest comes): reused memory is at hand, fresh
// memory has to be mapped page by page.
constexpr size_t kSpareBlocks = 2;

void free_spares() {
    for (Spare& b : history().spares) std::free(b.data);
    history().spares.clear();
}

void give_back(uint8_t* data, size_t bytes) {
    std::vector<Spare>& spares = history().spares;
    if (spares.size() == kSpareBlocks) {
        std::free(spares.front().data);
        spares.erase(spares.begin());
    }
    spares.push_back({data, bytes});
}

uint8_t* take_bytes(size_t bytes) {
    std::vector<Spare>& spares = history().spares;
    for (auto it = spares.begin(); it != spares.end(); ++it) {
        if (it->bytes != bytes) continue;
        uint8_t* data = it->data;
        spares.erase(it);
        return data;
    }
    return allocate(bytes);
}

void release(std::vector<Saved>& saved) {
    for (Saved& s : saved) give_back(s.data, s.bytes);
    saved.clear();
}

void release(Entry& e) {
    release(e.saved);
    history().held -= e.bytes;
    e.bytes = 0;
}

void clear_side(std::deque<Entry>& side) {
    for (Entry& e : side) release(e);
    side.clear();
}

void clear_all() {
    History& h = history();
    clear_side(h.undo);
    clear_side(h.redo);
    free_spares();
}

// Drops the entry least worth keeping (all the Redo side goes before the
// oldest of Undo); false when there is none.
bool drop_one() {
    History& h = history();
    std::deque<Entry>& side = !h.redo.empty() ? h.redo : h.undo;
    if (side.empty()) return false;
    release(side.front());
    side.pop_front();
    return true;
}

// Old contents no longer fit buffers whose counts or sizes changed: true
// when they changed (the history is then empty).
bool check_shape() {
    History& h = history();
    const Shape now = current_shape();
    if (now == h.shape) return false;
    clear_all();
    h.unavailable.clear();
    h.shape = now;
    return true;
}

std::string command_name(uint16_t id) {
    const std::string* text = veltra_menu_text(id);
    std::string name;
    if (text != nullptr)
        for (char c : *text)
            if (c != '&') name += c;
    return name.empty() ? std::string("Pixels") : name;
}

std::string megabytes_text() {
    return std::to_string(history().limit / kMegabyte);
}

// ---- Saving

void lose(Frame& f, Frame::Lost why) {
    release(f.saved);
    f.bytes = 0;
    f.lost = why;
}

void save(Frame& f, Held kind, int16_t number) {
    History& h = history();
    if (h.limit == 0 || f.lost != Frame::Lost::No) return;
    if (!exists(kind, number)) return;
    for (const Saved& s : f.saved)
        if (s.kind == kind && s.number == number) return;
    const Layout l = layout_of(kind);
    const size_t bytes = static_cast<size_t>(l.rows) * l.row_bytes;
    if (f.bytes + bytes > h.limit) {
        lose(f, Frame::Lost::TooLarge);
        return;
    }
    uint8_t* data = take_bytes(bytes);
    // Short of memory: what old entries hold is given up before the
    // command's own save.
    if (data == nullptr) free_spares();
    while (data == nullptr && drop_one()) {
        free_spares();
        data = allocate(bytes);
    }
    if (data == nullptr) {
        lose(f, Frame::Lost::NoMemory);
        return;
    }
    copy_aside(pair_of(kind, number, data));
    f.saved.push_back({kind, number, changed_mark(kind, number), data, bytes});
    f.bytes += bytes;
    const auto logged = kind == Held::Grey    ? WrittenBuffer::Kind::Grey
                        : kind == Held::Float ? WrittenBuffer::Kind::Float
                                              : WrittenBuffer::Kind::Int;
    h.saved_log.push_back({logged, number});
}

void save_written(Frame& f, const WrittenBuffer& w) {
    // A command may make the buffers it needs (through "Bu&ffers") before
    // it writes them: what it saved of the old ones is of no use.
    if (check_shape()) {
        release(f.saved);
        free_spares();
        f.bytes = 0;
    }
    f.reached = true;
    switch (w.kind) {
        case WrittenBuffer::Kind::Grey:
            save(f, Held::Grey, w.number);
            break;
        case WrittenBuffer::Kind::Colour:
            if (color_number_valid(w.number))
                for (int16_t p = 0; p < 3; ++p) save(f, Held::Grey, static_cast<int16_t>(3 * w.number + p));
            break;
        case WrittenBuffer::Kind::Float:
            save(f, Held::Float, w.number);
            break;
        case WrittenBuffer::Kind::Int:
            save(f, Held::Int, w.number);
            break;
    }
}

// The frame whose entry a change belongs to: the innermost command.
Frame* owning_frame() {
    History& h = history();
    for (auto it = h.frames.rbegin(); it != h.frames.rend(); ++it)
        if (!it->joined) return &*it;
    return nullptr;
}

// ---- The Edit menu

void set_item(HMENU menu, UINT id, const std::string& text, bool on, std::string& shown_text,
              bool& shown_on) {
    History& h = history();
    if (h.menu_known && shown_text == text && shown_on == on) return;
    shown_text = text;
    shown_on = on;
    ModifyMenu(menu, id, MF_BYCOMMAND | MF_STRING | (on ? MF_ENABLED : MF_GRAYED), id, text.c_str());
}

void show_in_menu() {
    History& h = history();
    // The menu goes with the main window (Exit destroys it).
    HMENU menu = main_window != nullptr ? GetMenu(main_window) : nullptr;
    if (menu == nullptr) return;
    std::string undo = "&Undo";
    if (!h.undo.empty())
        undo += " " + h.undo.back().name;
    else if (!h.unavailable.empty())
        undo += " (" + h.unavailable + ")";
    const std::string redo = h.redo.empty() ? std::string("&Redo") : "&Redo " + h.redo.back().name;
    set_item(menu, kUndoItem, undo, !h.undo.empty(), h.undo_text, h.undo_on);
    set_item(menu, kRedoItem, redo, !h.redo.empty(), h.redo_text, h.redo_on);
    h.menu_known = true;
}

// ---- Ending a frame

void keep(Frame& f) {
    History& h = history();
    for (size_t i = 0; i < f.saved.size();) {
        if (same_contents(f.saved[i])) {
            give_back(f.saved[i].data, f.saved[i].bytes);
            f.bytes -= f.saved[i].bytes;
            f.saved.erase(f.saved.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    if (f.saved.empty()) return;
    clear_side(h.redo);
    h.undo.push_back(Entry{f.name, std::move(f.saved), f.bytes});
    h.held += f.bytes;
    h.unavailable.clear();
    while (h.held > h.limit && h.undo.size() > 1) {
        release(h.undo.front());
        h.undo.pop_front();
    }
}

// A command that could not be kept: nothing before it can be undone either.
void give_up(const Frame& f) {
    History& h = history();
    clear_all();
    if (f.lost == Frame::Lost::TooLarge) {
        h.unavailable = f.name + " writes more than history_mb=" + megabytes_text() + " can hold";
        if (!h.notice_given)
            h.notice = f.name + " cannot be undone: it writes more than the " + megabytes_text() +
                       " MB the history holds (history_mb in veltra.par)";
    } else {
        h.unavailable = "not enough memory to keep " + f.name;
        if (!h.notice_given) h.notice = f.name + " cannot be undone: there is not enough memory to keep it";
    }
    h.notice_given = true;
}

void end_frame() {
    History& h = history();
    if (h.frames.empty()) return;
    Frame f = std::move(h.frames.back());
    h.frames.pop_back();
    if (f.joined) return;
    if (check_shape()) {
        release(f.saved);  // the buffers it saved are gone or resized
        free_spares();
    } else if (f.lost != Frame::Lost::No) {
        if (f.reached) give_up(f);
    } else {
        keep(f);
        release(f.saved);
    }
    show_in_menu();
}

void begin_frame(std::string name, const CommandRow* row) {
    check_shape();
    Frame f;
    f.name = std::move(name);
    f.row = row;
    history().frames.push_back(std::move(f));
}

// ---- Changes made by buffer windows

// A change inside a command at work (the seeds it has the user pick) is
// part of that command; any other (a write-pixel click, also while a
// command's dialog is open or a macro runs) is an entry of its own.
void change_begin(uint16_t command, int16_t number, int16_t kind) {
    History& h = history();
    Frame* owner = owning_frame();
    if (owner != nullptr && owner->reached) {
        Frame joined;
        joined.joined = true;
        h.frames.push_back(std::move(joined));
        owner = owning_frame();
    } else {
        begin_frame(command_name(command), nullptr);
        owner = &h.frames.back();
    }
    save_written(*owner, kind == kColourKind ? colour_out(number) : grey_out(number));
}

// ---- Undo and Redo

// Puts the entry's contents into the buffers (keeping theirs in the entry)
// and repaints their windows.
void restore(Entry& e) {
    std::vector<Saved*> done;
    for (Saved& s : e.saved) {
        if (!exists(s.kind, s.number)) continue;
        exchange(s);
        done.push_back(&s);
    }
    // The repaint marks what it shows as changed: the marks restored are
    // taken first and put back after.
    std::vector<bool> marks;
    for (const Saved* s : done) marks.push_back(changed_mark(s->kind, s->number));
    // A colour buffer restored whole repaints once, with its planes' windows.
    std::vector<int16_t> grey, colour;
    for (const Saved* s : done) {
        if (s->kind == Held::Float) refresh_float_windows(s->number);
        if (s->kind == Held::Grey) grey.push_back(s->number);
    }
    for (int16_t c = 0; c < color_count; ++c)
        if (std::count_if(grey.begin(), grey.end(), [c](int16_t n) { return n / 3 == c; }) == 3)
            colour.push_back(c);
    for (int16_t c : colour) refresh_buffer_windows(c, kColourKind);
    for (int16_t n : grey)
        if (std::find(colour.begin(), colour.end(), n / 3) == colour.end())
            refresh_buffer_windows(n, kGreyKind);
    for (size_t i = 0; i < done.size(); ++i) {
        if (done[i]->kind == Held::Grey) bw_changed[done[i]->number] = marks[i];
        if (done[i]->kind == Held::Float) float_changed[done[i]->number] = marks[i];
    }
}

void step(std::deque<Entry>& from, std::deque<Entry>& to) {
    check_shape();
    if (!from.empty()) {
        Entry e = std::move(from.back());
        from.pop_back();
        restore(e);
        to.push_back(std::move(e));
    }
    show_in_menu();
}

}  // namespace

void history_command_begin(const CommandRow& row) {
    begin_frame(command_name(row.id), &row);
}

void history_save_declared() {
    Frame* f = owning_frame();
    if (f == nullptr || f->row == nullptr) return;
    for (const WrittenBuffer& w : declared_writes(*f->row)) save_written(*f, w);
}

void history_command_end() {
    end_frame();
}

void undo_command(HWND) {
    History& h = history();
    step(h.undo, h.redo);
}

void redo_command(HWND) {
    History& h = history();
    step(h.redo, h.undo);
}

std::string history_grayed_reason(UINT id) {
    const History& h = history();
    if (id == kUndoItem) {
        if (!h.undo.empty()) return {};
        if (h.limit == 0) return "the history is off (history_mb=0 in veltra.par)";
        if (!h.unavailable.empty()) return h.unavailable;
        return "there is nothing to undo";
    }
    if (id == kRedoItem) return h.redo.empty() ? "there is nothing to redo" : "";
    return {};
}

void history_set_limit_mb(int32_t mb) {
    History& h = history();
    h.limit = mb > 0 ? static_cast<size_t>(mb) * kMegabyte : 0;
    while (h.held > h.limit && drop_one()) {
    }
    if (h.limit == 0) free_spares();
    show_in_menu();
}

size_t history_limit_bytes() {
    return history().limit;
}

size_t history_bytes() {
    return history().held;
}

size_t history_undo_count() {
    return history().undo.size();
}

size_t history_redo_count() {
    return history().redo.size();
}

std::string history_take_notice() {
    return std::exchange(history().notice, std::string());
}

std::vector<WrittenBuffer> history_take_saved() {
    return std::exchange(history().saved_log, {});
}

void history_install() {
    ChangeHooks hooks;
    hooks.begin = change_begin;
    hooks.end = end_frame;
    set_change_hooks(hooks);
    History& h = history();
    h.shape = current_shape();
    h.menu_known = false;
    show_in_menu();
}

void history_reset() {
    History& h = history();
    for (Frame& f : h.frames) release(f.saved);
    h.frames.clear();
    clear_all();
    h.limit = static_cast<size_t>(kDefaultHistoryMb) * kMegabyte;
    h.unavailable.clear();
    h.notice.clear();
    h.notice_given = false;
    h.saved_log.clear();
    h.menu_known = false;
    h.shape = current_shape();
    set_change_hooks({});
}
