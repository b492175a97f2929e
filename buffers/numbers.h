// Text-to-number conversion of dialog fields.
//
// Integers: leading blanks skipped, an optional sign, decimal digits up to the
// first other character ("12abc" is 12); an empty or non-numeric text is 0.
// The value is then taken as a 16-bit signed integer (wrapping as 16-bit
// arithmetic does). Reals: a decimal real with an optional exponent ("1.5e2"),
// 0 when none is found, narrowed to 32 bits.
#pragma once

#include <cstdint>

int16_t text_to_int16(const char* text);
// The value as typed, before narrowing (saturated to the 32-bit range), so a
// caller can tell whether it fits 16 bits.
int32_t text_to_int32(const char* text);
float text_to_real(const char* text);

// Whether the whole text is one number: blanks around it allowed, nothing
// else. An integer is an optional sign and decimal digits; a real adds a
// fraction and an exponent. An empty text is no number.
bool text_is_integer(const char* text);
bool text_is_real(const char* text);
