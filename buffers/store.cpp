// The buffer store: tables, counts, texts, window lists, the region of
// interest and the session state, with the store's File-menu commands.
#include "buffers/store.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "buffers/buffer_dialog.h"
#include "buffers/numbers.h"
#include "ops/limits.h"

// store_reset writes the starting sizes and limits again by hand, so a changed default must be
// changed there too.
int16_t image_cols = 256;
int16_t image_rows = 256;
// A size of 0 means that none has been chosen yet; the Buffers command then refuses a count above
// 0 for that kind until a size is given.
int16_t float_cols = 0, float_rows = 0;
int16_t int_cols = 0, int_rows = 0;
int16_t bw_max = 14;
int16_t color_max = 5;
int16_t window_max_rows = 15, window_max_cols = 15;
int16_t vector_length = 512;
uint8_t auto_display = 1;

// Buffers of a kind fill its table from 0 without gaps. grow adds at index count and free_from
// clears from the top part down to the new count, so entries at or beyond the count are null.
uint8_t** bw_table[kMaxBuffers];
float** float_table[kMaxBuffers];
int16_t** int_table[kMaxBuffers];
// The record at an index owns the memory behind the table entry at the same index; the row
// pointers alone cannot free it.
BufferRecord bw_records[kMaxBuffers];
BufferRecord float_records[kMaxBuffers];
BufferRecord int_records[kMaxBuffers];
// color_count is derived, not chosen: store_update_counts sets it to a third of bw_count, because
// a colour image is three grey-level buffers in a row.
int16_t bw_count = 0, float_count = 0, int_count = 0, color_count = 0;
int16_t color_available = 1;

bool bw_changed[kMaxBuffers];
bool float_changed[kMaxBuffers];
bool int_changed[kMaxBuffers];  // integer buffers cannot be saved: never asked about

char bw_count_text[kCountTextSize], bw_cols_text[kCountTextSize], bw_rows_text[kCountTextSize];
char float_count_text[kCountTextSize], float_cols_text[kCountTextSize], float_rows_text[kCountTextSize];
char int_count_text[kCountTextSize], int_cols_text[kCountTextSize], int_rows_text[kCountTextSize];

float* vectors[2];
uint8_t** byte_window = nullptr;
float** float_window = nullptr;
int16_t window_cols = 0, window_rows = 0;

// One row for each buffer number, whose cells hold the slots of the windows showing that buffer,
// or kFreeWindowCell.
uint8_t** bw_window_list = nullptr;
uint8_t** color_window_list = nullptr;
// The rows really allocated, 0 when there is no list. Bounds checks and freeing use these and not
// bw_max or color_max, so they stay right if a limit is changed later.
int16_t bw_window_list_rows = 0, color_window_list_rows = 0;

Roi roi = {0, 0, 256, 256};

int16_t screen_width = 0, screen_height = 0;
int16_t border_width = 0, border_height = 0, caption_height = 0;
uint8_t windows_per_row = 0;
int32_t device_colors = 0;
int32_t palette_size = 0;
BITMAPINFO* dib_header_8 = nullptr;
BITMAPINFO* dib_header_24 = nullptr;
HLOCAL dib_header_8_block = 0, dib_header_24_block = 0;

int16_t cmd_src = 0, cmd_dst = 0, cmd_third = 0, cmd_fourth = 0;
int16_t cmd_color_src = 0, cmd_color_dst = 0, cmd_color_third = 0;
int16_t cmd_param = 0, cmd_param2 = 0;
float result_values[7];

PickMode pick_mode = PickMode::None;
int16_t pick_count = 0;
PickedPoint picked_points[2];

uint8_t coords_on = 0;
uint8_t write_armed = 0;
HWND readout_window = nullptr;

HINSTANCE app_instance = nullptr;
HWND main_window = nullptr;
HMENU main_menu = nullptr;

namespace {

// Calls into the display go through these hooks, and each is tested for null before use, so the
// store also works with no display attached.
DisplayHooks hooks;
ChangeHooks change_hooks;
void (*float_window_closer)(int16_t first, int16_t last) = nullptr;

void close_float_windows_of(int16_t first, int16_t last) {
    // When nothing is to be freed the callers pass last = first - 1, and this test turns that into
    // no call at all.
    if (first <= last && float_window_closer != nullptr) float_window_closer(first, last);
}

constexpr const char* kMsgExitChanges =
    "Some buffers changed since they were last opened or saved.\nExit without saving them?";
constexpr const char* kMsgSizeClears = "Changing the image size clears every buffer.\nGo on?";

// Messages of the Buffers command for sizes it refuses before changing anything.
constexpr const char* kMsgBadSize = "Buffer sizes must be numbers from 1 to 32767";
// The arguments go in the order count, kind, columns, rows, bytes needed, bytes to be had; columns
// come before rows, as in the other size messages.
constexpr const char* kMsgNoMemoryFor =
    "There is not enough memory for %d %s buffers of %dX%d:\nthey need %s, and %s can be had.\n"
    "The buffers are kept as they were.";
constexpr const char* kMsgNoSize = "%s buffers need a size of at least 1X1";
// Counts outside their limits, and growth the memory cannot give in full.
constexpr const char* kMsgCountRange = "The number of %s buffers must be 0 to %d.\n%ld was asked for.";
constexpr const char* kMsgFewerBuffers =
    "Only %d of the %d %s buffers could be made:\nthere is not enough memory for more.";
constexpr const char* kMsgBuffersKept =
    "There is not enough memory for %d %s buffers of %dX%d:\nthe buffers are kept as they were.";
// A new grey-level size must give at least as many buffers as start-up
// needs (or all that were asked for, when fewer).
constexpr int16_t kFewestGreyBuffers = 2;

void set_number_text(char* text, int value) {
    std::snprintf(text, kCountTextSize, "%d", value);
}

void close_windows(int16_t kind, int16_t first, int16_t last) {
    // An empty range is normal here: with no colour images the caller's last is -1.
    if (first > last) return;
    if (hooks.close_buffer_windows != nullptr) hooks.close_buffer_windows(kind, first, last);
    // Whatever the display did, the freed buffers must not stay listed.
    uint8_t** list = kind == kGreyKind ? bw_window_list : color_window_list;
    // The list's own row count limits the loop, so a caller may pass a range that goes beyond the
    // rows the list has.
    const int16_t rows = kind == kGreyKind ? bw_window_list_rows : color_window_list_rows;
    if (list == nullptr) return;
    for (int16_t n = first; n <= last && n < rows; ++n) {
        if (n < 0) continue;
        for (int k = 0; k < kWindowsPerBuffer; ++k) list[n][k] = kFreeWindowCell;
    }
}

// One kind of buffer: its table, allocation records, count, size and the
// allocator and release routines of its element type.
template <typename T>
struct BufferKind {
    // References and not copies: through a const BufferKind the templates below change the store's
    // own tables, counts and flags, and they see a new size as soon as it is assigned.
    T** (&table)[kMaxBuffers];
    BufferRecord (&records)[kMaxBuffers];
    int16_t& count;
    int16_t& rows;
    int16_t& cols;
    T** (*alloc)(BufferRecord&, int16_t, int16_t);
    void (*release)(BufferRecord&);
    bool (&changed)[kMaxBuffers];
    // All buffers of a kind share one size, so this holds for each of them.
    uint64_t bytes_each() const { return buffer_bytes(rows, cols, sizeof(T)); }
};

// The initialisers are matched by position. Rows come before columns, and swapping them would
// still compile, since both are int16_t.
const BufferKind<uint8_t> kGreyBuffers{bw_table,   bw_records,        bw_count,         image_rows,
                                       image_cols, byte_buffer_alloc, byte_buffer_free, bw_changed};
const BufferKind<float> kFloatBuffers{float_table, float_records,      float_count,       float_rows,
                                      float_cols,  float_buffer_alloc, float_buffer_free, float_changed};
const BufferKind<int16_t> kIntBuffers{int_table, int_records,      int_count,       int_rows,
                                      int_cols,  int_buffer_alloc, int_buffer_free, int_changed};

// Frees buffers first..count-1 in ascending order and lowers the count.
template <typename T>
void free_from(const BufferKind<T>& k, int16_t first) {
    if (first < 0) first = 0;
    for (int16_t n = first; n < k.count; ++n) {
        // The table entry is cleared before its block goes, so the table does not point at freed
        // memory at any moment. The changed flag goes with the image, or the next buffer at this
        // number would inherit it.
        k.table[n] = nullptr;
        k.release(k.records[n]);
        k.changed[n] = false;
    }
    // A first at or above the count frees nothing and leaves the count alone, so this cannot raise
    // it.
    if (k.count > first) k.count = first;
}

// Ascending order of release, as the buffers were made: free 0..count-1.
template <typename T>
void free_all(const BufferKind<T>& k) {
    free_from(k, 0);
    k.count = 0;
}

// Makes buffers of the kind's size until there are `count`, or one cannot be
// had; returns the number there is.
template <typename T>
int16_t grow(const BufferKind<T>& k, int16_t count) {
    while (k.count < count) {
        // The allocator empties the record first and leaves it empty on failure, so stopping here
        // keeps what was made so far and leaves no half-made entry. With no size chosen the first
        // call already fails and the count stays as it is.
        T** m = k.alloc(k.records[k.count], k.rows, k.cols);
        if (m == nullptr) break;
        k.changed[k.count] = false;
        // The count rises only once the buffer is there, which keeps the entries below it usable.
        k.table[k.count++] = m;
    }
    return k.count;
}

// What the user typed for one kind of buffer.
struct TypedKind {
    // A snapshot taken before anything changes: the checks and the later branches of buffers_apply
    // compare the typed values with the cur_ values, even after the store itself has moved on.
    const char* name;
    int32_t count, cols, rows;  // as typed, before narrowing
    int16_t cur_count, cur_cols, cur_rows;
    size_t element;
    // A changed size replaces the whole set, an unchanged one only adds or removes buffers at the
    // end; the byte counts below and buffers_apply all split on this.
    bool size_changed() const { return cols != cur_cols || rows != cur_rows; }
    // The bytes of the buffers this kind makes, and of those it frees.
    uint64_t made_bytes() const {
        const uint64_t each = buffer_bytes(rows, cols, element);
        if (size_changed()) return static_cast<uint64_t>(count) * each;
        // Going from 4 to 6 buffers of 256 x 256 grey levels makes two. With 8-byte pointers each
        // takes 2048 bytes of table, 64 of room and 65536 of pixels, 67648 in all, so the result
        // is 135296.
        return count > cur_count ? static_cast<uint64_t>(count - cur_count) * each : 0;
    }
    uint64_t freed_bytes() const {
        const uint64_t each = buffer_bytes(cur_rows, cur_cols, element);
        // The old size counts here, since these are the buffers being given up. Going from 6 to 4
        // at the same size frees two; a new size frees all six.
        if (size_changed()) return static_cast<uint64_t>(cur_count) * each;
        return count < cur_count ? static_cast<uint64_t>(cur_count - count) * each : 0;
    }
};

// A box telling why the Buffers command cannot do what was asked (counted
// as a failure told).
void warn(HWND main, const char* text) {
    // The failure is noted before the box opens, so it is already on record while the user reads
    // it.
    note_command_failure(text);
    MessageBox(main, text, kAppTitle, MB_OK | MB_ICONEXCLAMATION);
}

// Checks one kind's typed size. Returns false after telling the user why the
// size cannot be used.
bool typed_size_acceptable(HWND main, const TypedKind& k) {
    char text[200];
    const bool beyond = k.cols > kMaxBufferSide || k.rows > kMaxBufferSide;
    // Sizes that are not positive pass here while they are unchanged: a kind still at 0X0 with a
    // count of 0 is fine and must not block changes to the others. Values outside 16 bits are
    // refused, because buffers_apply narrows them later.
    if (beyond || k.cols < INT16_MIN || k.rows < INT16_MIN ||
        (k.size_changed() && (k.cols <= 0 || k.rows <= 0))) {
        warn(main, kMsgBadSize);
        return false;
    }
    // The size was left as it is, but buffers are wanted and there is no size to make them with.
    if (!k.size_changed() && k.count > 0 && (k.cur_cols <= 0 || k.cur_rows <= 0)) {
        std::snprintf(text, sizeof text, kMsgNoSize, k.name);
        // Capitalise the kind's name at the start of the sentence.
        if (text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
        warn(main, text);
        return false;
    }
    return true;
}

void tell_no_memory_for(HWND main, const TypedKind& k, uint64_t need, uint64_t can) {
    char needed[32], had[32], text[300];
    memory_text(needed, sizeof needed, need);
    memory_text(had, sizeof had, can);
    std::snprintf(text, sizeof text, kMsgNoMemoryFor, static_cast<int>(k.count), k.name,
                  static_cast<int>(k.cols), static_cast<int>(k.rows), needed, had);
    warn(main, text);
}

// Whether the memory holds what the kinds make, in the order the command
// makes them (grey-level, integer, float), each kind's new buffers beside
// what the kinds before it made and freed. A grey-level size that changes
// makes its first buffers while the old ones still exist, so those must fit
// beside them. Tells the user about the first kind that does not fit.
bool memory_holds(HWND main, const TypedKind* const* kinds, int n) {
    const uint64_t free_now = buffer_memory_free();
    uint64_t made = 0, freed = 0;
    for (int i = 0; i < n; ++i) {
        const TypedKind& k = *kinds[i];
        // What earlier kinds freed and this kind gives up is added, what earlier kinds made is
        // taken off. With 100 MB free and a first kind that makes 30 and frees 10, the next has 80
        // plus its own. The unsigned difference cannot wrap, since each earlier kind was found to
        // fit.
        const uint64_t can = free_now + freed + k.freed_bytes() - made;
        if (k.made_bytes() > can) {
            tell_no_memory_for(main, k, k.made_bytes(), can);
            return false;
        }
        // Index 0 must be the grey-level kind, the only one whose first new buffers are made
        // beside the old ones. Those are therefore compared with free_now alone, without the
        // memory the old set will give back.
        if (i == 0 && k.size_changed()) {
            // The same minimum as in buffers_apply: one buffer asked for means one is needed up
            // front, five mean two, and none mean none.
            const int32_t first = k.count < kFewestGreyBuffers ? k.count : kFewestGreyBuffers;
            const uint64_t first_bytes =
                static_cast<uint64_t>(first) * buffer_bytes(k.rows, k.cols, k.element);
            if (first_bytes > free_now) {
                tell_no_memory_for(main, k, k.made_bytes(), free_now);
                return false;
            }
        }
        made += k.made_bytes();
        freed += k.freed_bytes();
    }
    return true;
}

// Tells the user about a count outside 0..limit; true when it is inside.
bool count_acceptable(HWND main, const char* name, int32_t count, int limit) {
    if (count >= 0 && count <= limit) return true;
    char text[200];
    // The count is a 32-bit typed value, cast to long to match the %ld in the message.
    std::snprintf(text, sizeof text, kMsgCountRange, name, limit, static_cast<long>(count));
    warn(main, text);
    return false;
}

// After growing a kind towards `wanted`: tells the user when memory gave
// fewer, and that the failure has been told.
void tell_growth(HWND main, const char* name, int16_t made, int32_t wanted) {
    // Silent when everything was made, so callers can pass the result of grow straight in.
    if (made >= wanted) return;
    char text[200];
    std::snprintf(text, sizeof text, kMsgFewerBuffers, made, static_cast<int>(wanted), name);
    platform_allocation_failures_told();
    warn(main, text);
}

// Only a blank field keeps the current size. A text such as "abc" reads as 0, which differs from
// any size in force above 0 and is then refused by typed_size_acceptable.
int32_t typed_size(const char* text, int16_t current) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    return *p == '\0' ? current : text_to_int32(text);
}

}  // namespace

uint64_t buffer_memory_in_use() {
    // Worked out from counts and sizes and not measured, so it is right only while count and size
    // of a kind are changed together with its buffers.
    return static_cast<uint64_t>(bw_count) * kGreyBuffers.bytes_each() +
           static_cast<uint64_t>(float_count) * kFloatBuffers.bytes_each() +
           static_cast<uint64_t>(int_count) * kIntBuffers.bytes_each();
}

uint64_t buffer_memory_free() {
    const uint64_t available = platform_memory_available();
    // Compared before subtracting, because the unsigned difference would wrap to a huge amount
    // when less than the reserve is available.
    return available > kMemoryReserve ? available - kMemoryReserve : 0;
}

int32_t buffers_affordable(int32_t count, int32_t rows, int32_t cols, size_t element) {
    const uint64_t each = buffer_bytes(rows, cols, element);
    // An empty size takes 0 bytes, and returning here keeps the division below from dividing by
    // zero.
    if (each == 0 || count <= 0) return 0;
    const uint64_t fit = buffer_memory_free() / each;
    // With 200000 bytes free and 67648 for each buffer, 2 fit; asked for 5 this gives 2, asked for
    // 1 it gives 1. The cast cannot lose anything, as the value is below a 32-bit count.
    return fit < static_cast<uint64_t>(count) ? static_cast<int32_t>(fit) : count;
}

// Units are powers of 1024. Kilobytes are rounded up, so 1 byte shows as 1 KB and 1536 bytes as 2
// KB; only 0 bytes shows as 0 KB.
void memory_text(char* out, int size, uint64_t bytes) {
    constexpr double kMB = 1024.0 * 1024.0;
    const auto n = static_cast<size_t>(size);
    if (bytes >= (uint64_t{1} << 30))
        std::snprintf(out, n, "%.1f GB", static_cast<double>(bytes) / (kMB * 1024.0));
    else if (bytes >= (uint64_t{1} << 20))
        std::snprintf(out, n, "%.1f MB", static_cast<double>(bytes) / kMB);
    else
        std::snprintf(out, n, "%llu KB", static_cast<unsigned long long>((bytes + 1023) / 1024));
}

void roi_reset() {
    // The last two members take rows and then columns, so the region becomes the whole image.
    // buffers_apply calls this after a new image size, since the old region might reach beyond the
    // new image.
    roi = {0, 0, image_rows, image_cols};
}

uint8_t** bw_buffer(int16_t n) {
    // Checked against the table and not the count: a number with no buffer behind it gives null
    // from its empty entry, so callers need only test the result.
    return n >= 0 && n < kMaxBuffers ? bw_table[n] : nullptr;
}
float** float_buffer(int16_t n) {
    return n >= 0 && n < kMaxBuffers ? float_table[n] : nullptr;
}
int16_t** int_buffer(int16_t n) {
    return n >= 0 && n < kMaxBuffers ? int_table[n] : nullptr;
}
uint8_t** color_plane(int16_t c, int16_t p) {
    if (c < 0 || p < 0 || p > 2) return nullptr;
    // Plane p of colour image c is grey-level buffer 3c + p: plane 1 of image 2 is buffer 7. An
    // image whose three buffers are not all there may still give some of its planes.
    return bw_buffer(static_cast<int16_t>(3 * c + p));
}
bool bw_number_valid(int16_t n) {
    // With a count of 0 the upper end is -1, so no number is valid.
    return n >= 0 && n <= bw_count - 1;
}
bool color_number_valid(int16_t n) {
    // Follows color_count, which lags behind bw_count until store_update_counts has run.
    return n >= 0 && n <= color_count - 1;
}
bool float_number_valid(int16_t n) {
    return n >= 0 && n <= float_count - 1;
}
bool int_number_valid(int16_t n) {
    return n >= 0 && n <= int_count - 1;
}

void set_display_hooks(const DisplayHooks& h) {
    // The hooks are copied, so the caller's structure need not outlive the call; what its pointers
    // lead to must.
    hooks = h;
}
const DisplayHooks& display_hooks() {
    return hooks;
}
void set_change_hooks(const ChangeHooks& h) {
    change_hooks = h;
}
// Meant to be paired with buffer_change_end around a change to a buffer. Without hooks both do
// nothing, so callers need no test of their own.
void buffer_change_begin(uint16_t command, int16_t number, int16_t kind) {
    if (change_hooks.begin != nullptr) change_hooks.begin(command, number, kind);
}
void buffer_change_end() {
    if (change_hooks.end != nullptr) change_hooks.end();
}

void set_float_window_closer(void (*close)(int16_t first, int16_t last)) {
    float_window_closer = close;
}

namespace {

// Sends WM_PAINT to every window listed in row `number` of a window list.
void repaint_listed(uint8_t** list, int16_t rows, int16_t number) {
    // A buffer number may be beyond the list, and without slot_window a slot cannot be turned into
    // a window; in both cases there is nothing to repaint.
    if (list == nullptr || number < 0 || number >= rows || hooks.slot_window == nullptr) return;
    for (int k = 0; k < kWindowsPerBuffer; ++k) {
        const uint8_t slot = list[number][k];
        if (slot == kFreeWindowCell) continue;
        HWND w = hooks.slot_window(slot);
        // SendMessage returns only after the window has handled the message, so the windows are
        // painted one after another before the caller goes on.
        if (w != nullptr) SendMessage(w, WM_PAINT, 0, 0);
    }
}

}  // namespace

void set_buffer_changed(int16_t number, int16_t kind, bool changed) {
    if (kind == kGreyKind && bw_number_valid(number)) bw_changed[number] = changed;
    // A colour image has no flag of its own: image 2 marks buffers 6, 7 and 8. A number that is
    // not valid for its kind is ignored.
    if (kind == kColourKind && color_number_valid(number))
        for (int p = 0; p < 3; ++p) bw_changed[3 * number + p] = changed;
}

void set_float_changed(int16_t number, bool changed) {
    if (float_number_valid(number)) float_changed[number] = changed;
}

bool any_buffer_changed() {
    // Colour images are covered by the grey-level flags of their planes.
    for (int16_t n = 0; n < bw_count; ++n)
        if (bw_changed[n]) return true;
    for (int16_t n = 0; n < float_count; ++n)
        if (float_changed[n]) return true;
    return false;
}

bool exit_confirmed(HWND main) {
    if (!any_buffer_changed()) return true;
    // Only a clear Yes lets the program go on to exit; a box that is closed or cannot be shown
    // counts as a refusal.
    return MessageBox(main, kMsgExitChanges, kAppTitle, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void refresh_buffer_windows(int16_t number, int16_t kind) {
    // Repainting here also means the content has changed, so the buffer is marked as unsaved
    // before its windows are told.
    set_buffer_changed(number, kind, true);
    // A colour buffer is three grey-level buffers: a change through either
    // kind shows in the windows of the other.
    if (kind == kGreyKind) {
        repaint_listed(bw_window_list, bw_window_list_rows, number);
        // Buffer 7 also repaints colour image 2. With 14 buffers there are four images, 0 to 3, so
        // buffers 12 and 13 belong to none and this test skips them.
        if (number >= 0 && number / 3 < color_count)
            repaint_listed(color_window_list, color_window_list_rows, static_cast<int16_t>(number / 3));
    } else if (kind == kColourKind) {
        repaint_listed(color_window_list, color_window_list_rows, number);
        if (number >= 0 && number < color_count)
            for (int16_t p = 0; p < 3; ++p)
                repaint_listed(bw_window_list, bw_window_list_rows, static_cast<int16_t>(3 * number + p));
    }
}

bool window_list_add(int16_t number, int16_t kind, uint8_t slot) {
    uint8_t** list = kind == kGreyKind ? bw_window_list : color_window_list;
    const int16_t rows = kind == kGreyKind ? bw_window_list_rows : color_window_list_rows;
    // False means the window is not listed, either because the row does not exist or because its
    // cells are all taken; such a window gets no repaint through the list.
    if (list == nullptr || number < 0 || number >= rows) return false;
    for (int k = 0; k < kWindowsPerBuffer; ++k) {
        // The first free cell is taken without looking for the slot among the others, so adding a
        // slot twice lists it twice.
        if (list[number][k] == kFreeWindowCell) {
            list[number][k] = slot;
            return true;
        }
    }
    return false;
}

void window_list_remove(int16_t number, int16_t kind, uint8_t slot) {
    uint8_t** list = kind == kGreyKind ? bw_window_list : color_window_list;
    const int16_t rows = kind == kGreyKind ? bw_window_list_rows : color_window_list_rows;
    if (list == nullptr || number < 0 || number >= rows) return;
    // The loop does not stop at the first match, so a slot listed more than once is removed
    // completely.
    for (int k = 0; k < kWindowsPerBuffer; ++k)
        if (list[number][k] == slot) list[number][k] = kFreeWindowCell;
}

bool window_lists_create() {
    // The pointers are overwritten without freeing, so earlier lists must have gone first, as
    // store_reset sees to.
    bw_window_list = byte_matrix_alloc(bw_max, kWindowsPerBuffer);
    // A list that could not be made gets 0 rows, which keeps the loop below and the later bounds
    // checks away from the null pointer.
    bw_window_list_rows = bw_window_list != nullptr ? bw_max : 0;
    color_window_list = byte_matrix_alloc(color_max, kWindowsPerBuffer);
    color_window_list_rows = color_window_list != nullptr ? color_max : 0;
    // The allocator leaves rows uninitialised, and a stray value in a cell would pass for a window
    // slot.
    for (int16_t n = 0; n < bw_window_list_rows; ++n) std::memset(bw_window_list[n], kFreeWindowCell, 6);
    for (int16_t n = 0; n < color_window_list_rows; ++n)
        std::memset(color_window_list[n], kFreeWindowCell, 6);
    // When only one list could be made it stays in place for store_reset to free.
    return bw_window_list != nullptr && color_window_list != nullptr;
}

int16_t bw_buffers_grow(int16_t count) {
    // grow does not check the table's end itself, so the count is capped here. color_count and the
    // texts are not touched; the caller runs store_update_counts afterwards.
    if (count > kMaxBuffers) count = kMaxBuffers;
    return grow(kGreyBuffers, count);
}

void free_all_buffers() {
    free_all(kGreyBuffers);
    free_all(kFloatBuffers);
    free_all(kIntBuffers);
    // Set by hand, as the count texts are left alone here and store_update_counts, which would
    // rewrite them, is not called.
    color_count = 0;
}

void store_update_counts() {
    // Must run after any change of bw_count. 14 grey-level buffers give 4 colour images and leave
    // two buffers over; fewer than three give none and switch color_available off.
    color_count = static_cast<int16_t>(bw_count / 3);
    color_available = color_count > 0 ? 1 : 0;
    set_number_text(bw_count_text, bw_count);
    set_number_text(float_count_text, float_count);
    set_number_text(int_count_text, int_count);
}

// Frees everything the store owns, then puts the variables back to their starting values. The
// hooks, app_instance and the record of failures are left as they are. It can be run again at
// once, since freed pointers and handles are cleared.
void store_reset() {
    free_all_buffers();
    for (float*& v : vectors) {
        float_vector_free(v);
        v = nullptr;
    }
    // The matrices are freed by the row counts they were made with, so this has to come before
    // window_max_rows returns to 15 and before the list row counts go to 0.
    byte_matrix_free(byte_window, window_max_rows);
    byte_window = nullptr;
    float_matrix_free(float_window, window_max_rows);
    float_window = nullptr;
    byte_matrix_free(bw_window_list, bw_window_list_rows);
    bw_window_list = nullptr;
    bw_window_list_rows = 0;
    byte_matrix_free(color_window_list, color_window_list_rows);
    color_window_list = nullptr;
    color_window_list_rows = 0;
    for (HLOCAL* block : {&dib_header_8_block, &dib_header_24_block}) {
        if (*block != 0) {
            // The headers are used through locked pointers, so each block is unlocked before it is
            // freed; the two pointers are cleared after the loop.
            LocalUnlock(*block);
            LocalFree(*block);
        }
        *block = 0;
    }
    dib_header_8 = dib_header_24 = nullptr;

    image_cols = image_rows = 256;
    float_cols = float_rows = int_cols = int_rows = 0;
    bw_max = 14;
    color_max = 5;
    window_max_rows = window_max_cols = 15;
    vector_length = 512;
    auto_display = 1;
    color_count = 0;
    color_available = 1;
    for (char* t : {bw_count_text, bw_cols_text, bw_rows_text, float_count_text, float_cols_text,
                    float_rows_text, int_count_text, int_cols_text, int_rows_text})
        t[0] = '\0';
    window_cols = window_rows = 0;
    roi = {0, 0, 256, 256};
    screen_width = screen_height = border_width = border_height = caption_height = 0;
    windows_per_row = 0;
    device_colors = palette_size = 0;
    cmd_src = cmd_dst = cmd_third = cmd_fourth = 0;
    cmd_color_src = cmd_color_dst = cmd_color_third = 0;
    cmd_param = cmd_param2 = 0;
    for (float& r : result_values) r = 0.0f;
    pick_mode = PickMode::None;
    pick_count = 0;
    picked_points[0] = picked_points[1] = PickedPoint{0, 0};
    coords_on = 0;
    write_armed = 0;
    readout_window = nullptr;
    main_window = nullptr;
    main_menu = nullptr;
}

// ---- Commands

void buffers_command(HWND main) {
    // Cancel gives 0 and a dialog that cannot be opened gives -1; neither is 1, so the store stays
    // as it is.
    if (DialogBox(app_instance, "BUFFERS", main, BUFFERDIALOG) != 1) return;
    buffers_apply(main);
}

void buffers_apply(HWND main, bool ask_size) {
    // The texts are the input, whether the dialog, buffers_resize_grey or offer_buffers filled
    // them. They are read at full 32-bit width, so that 70000 is refused as too large and not
    // taken as the 4464 it wraps to in 16 bits.
    const int32_t want_bw = text_to_int32(bw_count_text);
    const int32_t want_int = text_to_int32(int_count_text);
    const int32_t want_float = text_to_int32(float_count_text);
    // The checks stop at the first refusal, so the user gets one box and nothing has been changed
    // yet.
    if (!count_acceptable(main, "grey-level", want_bw, bw_max) ||
        !count_acceptable(main, "integer", want_int, kMaxBuffers) ||
        !count_acceptable(main, "float", want_float, kMaxBuffers))
        return;

    // Every typed size is checked before anything is closed or freed, so a
    // refused size loses no image. A size field left empty (as the fields
    // start when there is no "veltra.par") keeps the size in force.
    const TypedKind grey{"grey-level",
                         want_bw,
                         typed_size(bw_cols_text, image_cols),
                         typed_size(bw_rows_text, image_rows),
                         bw_count,
                         image_cols,
                         image_rows,
                         sizeof(uint8_t)};
    const TypedKind integer{"integer",
                            want_int,
                            typed_size(int_cols_text, int_cols),
                            typed_size(int_rows_text, int_rows),
                            int_count,
                            int_cols,
                            int_rows,
                            sizeof(int16_t)};
    const TypedKind real{"float",
                         want_float,
                         typed_size(float_cols_text, float_cols),
                         typed_size(float_rows_text, float_rows),
                         float_count,
                         float_cols,
                         float_rows,
                         sizeof(float)};
    // The order matters: memory_holds treats the first entry as the grey-level kind and adds up
    // the others in the order in which they are made below.
    const TypedKind* const kinds[] = {&grey, &integer, &real};
    for (const TypedKind* k : kinds)
        if (!typed_size_acceptable(main, *k)) return;
    // This can refuse the request before the question about clearing the images is put, so the
    // user is not asked to agree to something that cannot be done.
    if (!memory_holds(main, kinds, 3)) return;
    // A new image size leaves nothing of the grey-level buffers and their windows.
    if (grey.size_changed() && ask_size &&
        MessageBox(main, kMsgSizeClears, kAppTitle, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;

    // From here on each way out has to put the arrow cursor back.
    SetCursor(LoadCursor(nullptr, IDC_WAIT));

    // Grey-level buffers.
    const int16_t old_colors = static_cast<int16_t>(bw_count / 3);
    // The narrowing loses nothing: count_acceptable has already held the count to 0 to bw_max, a
    // 16-bit value.
    const auto s = static_cast<int16_t>(want_bw);
    // With the size unchanged the images below the new count survive; only buffers at the end are
    // added or dropped.
    if (!grey.size_changed()) {
        if (s > bw_count) {
            tell_growth(main, "grey-level", bw_buffers_grow(s), s);
        } else if (s < bw_count) {
            // Windows are closed before their buffers go, so none is left to paint from freed
            // memory.
            close_windows(kGreyKind, s, static_cast<int16_t>(bw_count - 1));
            // Going from 14 buffers to 7 frees 7 to 13 and closes colour images 2 and 3. Image 2
            // goes although buffer 6 stays, because it also needs 7 and 8.
            close_windows(kColourKind, static_cast<int16_t>(s / 3), static_cast<int16_t>(old_colors - 1));
            free_from(kGreyBuffers, s);
        }
    } else {
        // The first buffers of the new size are made while the old ones
        // still exist: when even they cannot be had, the old set stays.
        const auto cols = static_cast<int16_t>(grey.cols);
        const auto rows = static_cast<int16_t>(grey.rows);
        // A count of 0 makes first 0: nothing is tried in advance and the old set is simply freed.
        const int16_t first = s < kFewestGreyBuffers ? s : kFewestGreyBuffers;
        uint8_t** made[kFewestGreyBuffers] = {};
        BufferRecord records[kFewestGreyBuffers];
        int16_t have = 0;
        while (have < first && (made[have] = byte_buffer_alloc(records[have], rows, cols)) != nullptr) ++have;
        // Everything taken for the attempt is given back, and the store's tables, sizes and
        // windows have not been touched up to here.
        if (have < first) {
            while (have > 0) byte_buffer_free(records[--have]);
            char text[200];
            std::snprintf(text, sizeof text, kMsgBuffersKept, s, "grey-level", cols, rows);
            platform_allocation_failures_told();
            warn(main, text);
            SetCursor(LoadCursor(nullptr, IDC_ARROW));
            return;
        }
        // The new set is certain now, so each list is cleared over its whole limit and not just up
        // to the present count.
        close_windows(kGreyKind, 0, static_cast<int16_t>(bw_max - 1));
        close_windows(kColourKind, 0, static_cast<int16_t>(color_max - 1));
        free_all(kGreyBuffers);
        // Assigned before bw_buffers_grow, which reads the size through kGreyBuffers and would
        // otherwise make buffers of the old size.
        image_cols = cols;
        image_rows = rows;
        for (int16_t n = 0; n < have; ++n) {
            // Copying the record hands the block over to the store. A BufferRecord has no
            // destructor, so the local copies free nothing when they go out of scope.
            bw_records[n] = records[n];
            bw_table[n] = made[n];
        }
        // grow continues from this count and adds only the buffers still missing. If it falls
        // short, the new set stays with fewer buffers and the user is told.
        bw_count = have;
        tell_growth(main, "grey-level", bw_buffers_grow(s), s);
        roi_reset();
        for (BITMAPINFO* header : {dib_header_8, dib_header_24})
            if (header != nullptr) header->bmiHeader.biWidth = image_cols;
        // The limits passed on depend on the image size, so they are set again once the new rows
        // and columns are in force.
        set_operation_limits(image_rows, image_cols, window_max_rows, window_max_cols, vector_length);
    }
    // Done here as well as at the end, so that color_count agrees with the new grey-level set
    // while the kinds below may still put up boxes.
    store_update_counts();

    // Integer buffers; no window shows them.
    if (!integer.size_changed()) {
        // An equal count takes the other branch, where free_from finds nothing to free.
        if (want_int > int_count)
            tell_growth(main, "integer", grow(kIntBuffers, static_cast<int16_t>(want_int)), want_int);
        else
            free_from(kIntBuffers, static_cast<int16_t>(want_int));
    } else {
        // Here the old set goes before the new one is tried, as memory_holds assumed when it
        // counted its memory as available; no old buffers remain to fall back on.
        free_all(kIntBuffers);
        int_cols = static_cast<int16_t>(integer.cols);
        int_rows = static_cast<int16_t>(integer.rows);
        tell_growth(main, "integer", grow(kIntBuffers, static_cast<int16_t>(want_int)), want_int);
    }

    // Float buffers.
    if (!real.size_changed()) {
        if (want_float > float_count) {
            tell_growth(main, "float", grow(kFloatBuffers, static_cast<int16_t>(want_float)), want_float);
        } else {
            // With an equal count last is one below first, so no window is closed and nothing is
            // freed.
            close_float_windows_of(static_cast<int16_t>(want_float), static_cast<int16_t>(float_count - 1));
            free_from(kFloatBuffers, static_cast<int16_t>(want_float));
        }
    } else {
        // A new size replaces every float buffer, so all their windows are closed first, while
        // count and buffers are still the old ones.
        close_float_windows_of(0, static_cast<int16_t>(float_count - 1));
        free_all(kFloatBuffers);
        float_cols = static_cast<int16_t>(real.cols);
        float_rows = static_cast<int16_t>(real.rows);
        tell_growth(main, "float", grow(kFloatBuffers, static_cast<int16_t>(want_float)), want_float);
    }

    // The texts now show what is there and not what was typed: ten buffers asked for and seven
    // made leaves "7", which the dialog shows the next time it opens.
    store_update_counts();
    set_number_text(bw_cols_text, image_cols);
    set_number_text(bw_rows_text, image_rows);
    set_number_text(int_cols_text, int_cols);
    set_number_text(int_rows_text, int_rows);
    set_number_text(float_cols_text, float_cols);
    set_number_text(float_rows_text, float_rows);
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

bool buffers_resize_grey(HWND main, int16_t rows, int16_t cols) {
    // All nine texts are filled from the store, so that something typed earlier and refused cannot
    // change another kind along with this size.
    set_number_text(bw_count_text, bw_count);
    set_number_text(int_count_text, int_count);
    set_number_text(float_count_text, float_count);
    set_number_text(bw_cols_text, cols);
    set_number_text(bw_rows_text, rows);
    set_number_text(int_cols_text, int_cols);
    set_number_text(int_rows_text, int_rows);
    set_number_text(float_cols_text, float_cols);
    set_number_text(float_rows_text, float_rows);
    // The caller has asked already; only changes not yet saved make the
    // Buffers command's own question worth asking again.
    buffers_apply(main, any_buffer_changed());
    // buffers_apply returns nothing, so success is read from the size in force. True does not
    // promise the old number of buffers: memory may have given fewer.
    const bool resized = image_rows == rows && image_cols == cols;
    // An early return of buffers_apply leaves the texts as they were set above, and the dialog
    // would otherwise show the refused size as the current one.
    if (!resized) {
        // A refused size leaves the texts as they are in force.
        set_number_text(bw_cols_text, image_cols);
        set_number_text(bw_rows_text, image_rows);
    }
    return resized;
}

// ---- Buffers a command asks for

namespace {

// Appended to the caller's text by offer_buffers; the longer forms are for when the buffers there
// are would be replaced and their contents lost.
constexpr const char* kMsgMakeThem = "\n\nMake them now?";
constexpr const char* kMsgReplaced = "\n\nMake them now? The float buffers there are now are renewed.";
constexpr const char* kMsgReplacedInts = "\n\nMake them now? The integer buffers there are now are renewed.";

struct Made {
    int16_t count, rows, cols;
};

// What the store makes for the need: at least two buffers, and at least as
// many as there are; of the size asked for when the size must be exact or
// the buffers there are do not reach it, else of the size they have.
Made made_for(const BufferNeed& need) {
    const int16_t have = need.integer ? int_count : float_count;
    const int16_t rows = need.integer ? int_rows : float_rows;
    const int16_t cols = need.integer ? int_cols : float_cols;
    // With three buffers of 128 x 128 and a need for one of 100 x 100, the present size will do
    // and stays. If the size must be exact, three new ones of 100 x 100 are made.
    const bool same = need.exact_size ? rows == need.rows && cols == need.cols
                                      : rows >= need.rows && cols >= need.cols && rows > 0 && cols > 0;
    // Never fewer than there are, so meeting a need does not lower the count. A need for one
    // buffer when there are none gives two.
    return Made{std::max<int16_t>({need.count, 2, have}), same ? rows : need.rows, same ? cols : need.cols};
}

}  // namespace

bool buffers_meet(const BufferNeed& need) {
    const int16_t have = need.integer ? int_count : float_count;
    const int16_t rows = need.integer ? int_rows : float_rows;
    const int16_t cols = need.integer ? int_cols : float_cols;
    // The count is tested first, and it must hold together with the size: buffers of the right
    // size do not help if there are too few.
    if (have < need.count) return false;
    return need.exact_size ? rows == need.rows && cols == need.cols : rows >= need.rows && cols >= need.cols;
}

bool offer_buffers(HWND main, const char* text, UINT icon, const BufferNeed& need) {
    const Made m = made_for(need);
    const int16_t have = need.integer ? int_count : float_count;
    // True when existing buffers would be thrown away for a new size. Merely adding buffers of the
    // same size keeps their contents, and the question then says nothing of renewal.
    const bool renewed = have > 0 && (m.rows != (need.integer ? int_rows : float_rows) ||
                                      m.cols != (need.integer ? int_cols : float_cols));
    std::string question = text;
    question += !renewed ? kMsgMakeThem : need.integer ? kMsgReplacedInts : kMsgReplaced;
    // MB_DEFBUTTON2 makes No the default, so pressing Enter by habit makes nothing. A refusal is
    // noted as a failure with the full question as its text.
    if (MessageBox(main, question.c_str(), kAppTitle, MB_YESNO | MB_DEFBUTTON2 | icon) != IDYES) {
        note_command_failure(question.c_str());
        return false;
    }
    // The Buffers command as if its dialog had been answered: every kind as
    // it is, but this one.
    set_number_text(bw_count_text, bw_count);
    set_number_text(bw_cols_text, image_cols);
    set_number_text(bw_rows_text, image_rows);
    // The first pass handles the float kind, the second the integer kind. The kind asked for gets
    // the values from made_for, the other its present ones, so buffers_apply leaves the other
    // alone.
    for (bool integer : {false, true}) {
        const bool asked = integer == need.integer;
        set_number_text(integer ? int_count_text : float_count_text, asked     ? m.count
                                                                     : integer ? int_count
                                                                               : float_count);
        set_number_text(integer ? int_cols_text : float_cols_text, asked     ? m.cols
                                                                   : integer ? int_cols
                                                                             : float_cols);
        set_number_text(integer ? int_rows_text : float_rows_text, asked     ? m.rows
                                                                   : integer ? int_rows
                                                                             : float_rows);
    }
    // The grey-level texts repeat what is in force, so the question about clearing the images
    // cannot come up here.
    buffers_apply(main);
    // Whether it worked is read from the store, since buffers_apply may have refused or memory may
    // have given too few buffers. Fewer than made_for planned is still fine if the need is met.
    if (buffers_meet(need)) return true;
    note_command_failure(question.c_str());
    return false;
}

namespace {
// Rises by one for each note and is not set back by store_reset, so a caller can compare the value
// before and after a command.
long failure_count = 0;
std::string failure_text;
}  // namespace

void note_command_failure(const char* text) {
    ++failure_count;
    // Copying the text may itself run out of memory, which is likely just when a shortage is being
    // reported. The failure is then still counted, with an empty text.
    try {
        failure_text = text;
    } catch (const std::bad_alloc&) {
        failure_text.clear();
    }
}

long command_failures() {
    return failure_count;
}

// Refers to the live string, which the next noted failure overwrites; copy it to keep it.
const std::string& last_command_failure() {
    return failure_text;
}

// The counts and sizes, then the memory the buffers take.
void status_text(char* out, int size) {
    char used[32];
    memory_text(used, sizeof used, buffer_memory_in_use());
    // Sizes are written columns first, as in the dialog's messages, and colour images share the
    // grey-level size. A text longer than size is cut off and still terminated.
    std::snprintf(out, static_cast<size_t>(size),
                  " %d BW Images: %dX%d\n or %d Color Images: %dX%d\n %d Float Buffers: %dX%d\n %d Integer "
                  "Buffers: %dX%d\n Memory in use: %s",
                  bw_count, image_cols, image_rows, color_count, image_cols, image_rows, float_count,
                  float_cols, float_rows, int_count, int_cols, int_rows, used);
}

void status_command(HWND main) {
    char text[256];
    status_text(text, sizeof text);
    MessageBox(main, text, kAppTitle, MB_OK);
}

// The print commands remove their files themselves (shell/print_commands.cpp),
// so Exit deletes nothing.
void exit_command(HWND main) {
    if (!exit_confirmed(main)) return;
    // Freeing sets the counts to 0, so any question about unsaved changes asked while the window
    // is being destroyed finds none and puts up no second box.
    free_all_buffers();
    DestroyWindow(main);
}

void dos_prompt_command(HWND /*main*/) {
    WinExec("command.com", 0);
}
