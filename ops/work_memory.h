// Work storage of the operations and file routines.
//
// Every array a routine needs for the length of one call, and without which
// it cannot do its work (status -10), comes from work_alloc and goes back
// through work_free. Storage a routine can do without (a faster path with a
// plain fallback) is taken as before and not counted here.
//
// The program installs hooks so that this storage obeys the same failure
// hook and failure count as the window layer's memory: a failure is then
// told to the user by the command that ran into it. Without hooks the storage
// is plain malloc.
//
//   work_alloc(bytes)       null when the memory cannot be had; never throws
//   work_array<T>(count)    count elements of a trivial type; null also when
//                           count * sizeof(T) does not fit a size_t
//   work_realloc(p, bytes)  p (from work_alloc, or null) grown or shrunk to
//                           bytes, keeping its contents; null when the memory
//                           cannot be had, p then as it was
//   work_free(p)            null is ignored
//   work_memory_refused()   for storage from allocators of their own (FFTW's
//                           aligned arrays and its planner): true when the
//                           failure hook refuses it (counted as a failure)
//   work_memory_failed()    such storage failed by itself
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct WorkMemoryHooks {
    bool (*refuse)() = nullptr;  // true: the allocation about to be made fails
    void (*failed)() = nullptr;  // an allocation failed
};
void set_work_memory_hooks(const WorkMemoryHooks& hooks);

void* work_alloc(std::size_t bytes);
void* work_realloc(void* p, std::size_t bytes);
void work_free(void* p);
bool work_memory_refused();
void work_memory_failed();

template <typename T>
T* work_array(std::size_t count) {
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
    if (count > SIZE_MAX / sizeof(T)) {
        work_memory_failed();
        return nullptr;
    }
    return static_cast<T*>(work_alloc(count * sizeof(T)));
}

// A work_array released when it goes out of scope; get() is null when the
// storage could not be had.
template <typename T>
class WorkArray {
  public:
    explicit WorkArray(std::size_t count) : p_(work_array<T>(count)) {}
    ~WorkArray() { work_free(p_); }
    WorkArray(const WorkArray&) = delete;
    WorkArray& operator=(const WorkArray&) = delete;
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T& operator[](std::size_t i) const { return p_[i]; }

  private:
    T* p_;
};
