// Work storage of the operations and file routines (see work_memory.h).
#include "ops/work_memory.h"

#include <cstdlib>

namespace {

WorkMemoryHooks hooks;

}  // namespace

void set_work_memory_hooks(const WorkMemoryHooks& h) {
    hooks = h;
}

bool work_memory_refused() {
    return hooks.refuse != nullptr && hooks.refuse();
}

void work_memory_failed() {
    if (hooks.failed != nullptr) hooks.failed();
}

void* work_alloc(std::size_t bytes) {
    if (work_memory_refused()) return nullptr;
    // A size of 0 becomes 1, because malloc(0) may return null and that would be counted as a
    // failure.
    void* p = std::malloc(bytes != 0 ? bytes : 1);
    if (p == nullptr) work_memory_failed();
    return p;
}

void* work_realloc(void* p, std::size_t bytes) {
    if (work_memory_refused()) return nullptr;
    // One byte stands in for 0, since realloc to 0 may free p, while callers rely on p being kept
    // whenever null comes back.
    void* q = std::realloc(p, bytes != 0 ? bytes : 1);
    if (q == nullptr) work_memory_failed();
    return q;
}

void work_free(void* p) {
    std::free(p);
}
