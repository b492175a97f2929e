// FFTW's planner wisdom kept between runs of the program, so that measured
// plans (slow to make, fast to run) are made once per machine and size.
//
// The file is $XDG_CACHE_HOME/veltra/fftw-wisdom, or ~/.cache/veltra/fftw-wisdom
// when XDG_CACHE_HOME is unset or empty (or not an absolute path). Tests do
// not call these: they keep the quick estimated plans.
#pragma once

#include <string>

// The wisdom file's path; empty when neither XDG_CACHE_HOME nor HOME gives one.
std::string fft_wisdom_path();
// At program start: reads the wisdom (a missing or unreadable file is no
// error) and switches the transforms to measured plans.
void fft_wisdom_begin();
// At program exit: creates the cache directory and writes the wisdom;
// failures are ignored (the next run plans again).
void fft_wisdom_end();
