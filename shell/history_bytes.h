// Byte runs compared and exchanged a vector at a time, for the history's
// saved buffer contents (shell/history.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

// True when the n bytes at a and b are the same.
bool bytes_equal(const uint8_t* a, const uint8_t* b, size_t n);
// Exchanges the n bytes at a with the n bytes at b (the runs do not overlap).
void bytes_swap(uint8_t* a, uint8_t* b, size_t n);
// Copies n bytes from `from` to `to`, storing past the caches: what is saved
// is not read again soon, and the caches keep what the command works on.
// `room` is how many bytes from `to` on the copies will write one after
// another (the rest of the block: the next rows' copies follow this one).
// bytes_copied() orders the copies before what follows.
void bytes_copy_aside(uint8_t* to, const uint8_t* from, size_t n, size_t room);
void bytes_copied();
