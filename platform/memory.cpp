// Global, local and far memory blocks with a shared failure hook and counters.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "platform/win.h"

namespace {

struct Block {
    void* data;
    size_t bytes;
    int locks;
};

// Blocks from this size on are checked against the memory available before
// they are taken: with the system's lazy allocation a block beyond it would
// seem to succeed and fail only when its pages are used.
constexpr size_t kCheckedBlockBytes = size_t{16} << 20;

struct MemoryState {
    std::unordered_map<uint32_t, Block> blocks;  // global and local handles share one space
    uint32_t next_handle = 1;
    MemoryStats stats{};
    long fail_countdown = 0;  // 0: off; k: the k-th allocation from now fails
    bool fail_after = false;
    bool failing = false;  // set once the countdown hit and `fail_after` holds
    MemoryUse fail_use = MemoryUse::Blocks;
    long untold = 0;                   // failures the user has not been told about
    uint64_t pretended_available = 0;  // 0: ask the system
};

MemoryState& mem() {
    static MemoryState* s = new MemoryState();  // lives to the end of the program
    return *s;
}

// Decides whether the allocation about to happen fails, advancing the hook
// when it aims at this use.
bool allocation_should_fail(MemoryUse use) {
    MemoryState& m = mem();
    if (m.fail_use != MemoryUse::Any && m.fail_use != use) return false;
    if (m.failing) return true;
    if (m.fail_countdown > 0) {
        if (--m.fail_countdown == 0) {
            if (m.fail_after) m.failing = true;
            return true;
        }
    }
    return false;
}

void* raw_alloc(size_t bytes, bool zero) {
    if (bytes == 0) bytes = 1;
    MemoryState& m = mem();
    if (allocation_should_fail(MemoryUse::Blocks) ||
        (bytes >= kCheckedBlockBytes && bytes > platform_memory_available())) {
        ++m.stats.failed;
        ++m.untold;
        return nullptr;
    }
    void* p = zero ? std::calloc(1, bytes) : std::malloc(bytes);
    if (!p) {
        ++m.stats.failed;
        ++m.untold;
        return nullptr;
    }
    ++m.stats.allocations;
    ++m.stats.live;
    return p;
}

void raw_free(void* p) {
    if (!p) return;
    std::free(p);
    MemoryState& m = mem();
    ++m.stats.frees;
    --m.stats.live;
}

uint32_t block_alloc(UINT flags, size_t bytes) {
    void* p = raw_alloc(bytes, (flags & GMEM_ZEROINIT) != 0);
    if (!p) return 0;
    MemoryState& m = mem();
    uint32_t h = m.next_handle++;
    if (m.next_handle == 0) m.next_handle = 1;
    m.blocks[h] = Block{p, bytes == 0 ? size_t{1} : bytes, 0};
    return h;
}

void* block_lock(uint32_t h) {
    auto it = mem().blocks.find(h);
    if (it == mem().blocks.end()) return nullptr;
    ++it->second.locks;
    return it->second.data;
}

BOOL block_unlock(uint32_t h) {
    auto it = mem().blocks.find(h);
    if (it == mem().blocks.end() || it->second.locks == 0) return FALSE;
    --it->second.locks;
    return it->second.locks > 0 ? TRUE : FALSE;
}

uint32_t block_free(uint32_t h) {
    auto it = mem().blocks.find(h);
    if (it == mem().blocks.end()) {
        if (h != 0) ++mem().stats.stale_frees;
        return h;
    }
    raw_free(it->second.data);
    mem().blocks.erase(it);
    return 0;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
    return block_alloc(flags, bytes);
}
void* GlobalLock(HGLOBAL block) {
    return block_lock(block);
}
BOOL GlobalUnlock(HGLOBAL block) {
    return block_unlock(block);
}
HGLOBAL GlobalFree(HGLOBAL block) {
    return block_free(block);
}
DWORD GlobalCompact(DWORD) {
    return 0x00FFFFFFu;
}  // plenty; nothing ever moves

HLOCAL LocalAlloc(UINT flags, UINT bytes) {
    return block_alloc(flags, bytes);
}
void* LocalLock(HLOCAL block) {
    return block_lock(block);
}
BOOL LocalUnlock(HLOCAL block) {
    return block_unlock(block);
}
HLOCAL LocalFree(HLOCAL block) {
    return block_free(block);
}

void* far_alloc(size_t bytes) {
    return raw_alloc(bytes, false);
}
void far_free(void* p) {
    raw_free(p);
}

void platform_fail_allocation(long n, bool and_after, MemoryUse use) {
    MemoryState& m = mem();
    m.fail_countdown = n > 0 ? n : 0;
    m.fail_after = n > 0 && and_after;
    m.failing = false;
    m.fail_use = use;
}

bool platform_allocation_refused(MemoryUse use) {
    if (!allocation_should_fail(use)) return false;
    platform_allocation_failed(use);
    return true;
}

void platform_allocation_failed(MemoryUse) {
    MemoryState& m = mem();
    ++m.stats.failed;
    ++m.untold;
}

long platform_untold_allocation_failures() {
    return mem().untold;
}

void platform_allocation_failures_told() {
    mem().untold = 0;
}

MemoryStats platform_memory_stats() {
    return mem().stats;
}

void platform_reset_memory_stats() {
    MemoryState& m = mem();
    long live = m.stats.live;
    m.stats = MemoryStats{};
    m.stats.live = live;  // blocks still held stay counted as live
}

namespace {

// "MemAvailable" of /proc/meminfo, in bytes; 0 when it cannot be read.
uint64_t meminfo_available() {
    FILE* f = std::fopen("/proc/meminfo", "r");
    if (f == nullptr) return 0;
    char line[128];
    uint64_t kib = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        unsigned long long v = 0;
        if (std::sscanf(line, "MemAvailable: %llu kB", &v) == 1) {
            kib = v;
            break;
        }
    }
    std::fclose(f);
    return kib * 1024;
}

}  // namespace

uint64_t platform_memory_available() {
    if (mem().pretended_available != 0) return mem().pretended_available;
    if (const uint64_t bytes = meminfo_available()) return bytes;
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long page = sysconf(_SC_PAGESIZE);
    return pages > 0 && page > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(page) : 0;
}

void platform_set_memory_available(uint64_t bytes) {
    mem().pretended_available = bytes;
}
