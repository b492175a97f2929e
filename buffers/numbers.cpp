// Text-to-number conversion of dialog fields.
#include "buffers/numbers.h"

#include <locale.h>
#include <stdlib.h>

int32_t text_to_int32(const char* text) {
    if (text == nullptr) return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > INT32_MAX) value = static_cast<int64_t>(INT32_MAX) + 1;  // saturate, keep scanning
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

int16_t text_to_int16(const char* text) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(text_to_int32(text))));
}

float text_to_real(const char* text) {
    if (text == nullptr) return 0.0f;
    // Only a decimal real is meant here: "inf", "nan" and anything else that
    // does not start with a digit read as 0.
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    const char* q = p;
    if (*q == '+' || *q == '-') ++q;
    if (!((*q >= '0' && *q <= '9') || (*q == '.' && q[1] >= '0' && q[1] <= '9'))) return 0.0f;
    if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X')) return 0.0f;  // "0x.." is 0 followed by a letter
    // Read in the "C" locale: the interactive toolkit may set one whose
    // decimal mark is not '.'. strtod stops at the first character that does
    // not belong to the number, as the integer rule does.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return static_cast<float>(strtod_l(p, nullptr, c_locale));
}

namespace {

const char* skip_blanks(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

}  // namespace

bool text_is_integer(const char* text) {
    if (text == nullptr) return false;
    const char* p = skip_blanks(text);
    if (*p == '+' || *p == '-') ++p;
    if (*p < '0' || *p > '9') return false;
    while (*p >= '0' && *p <= '9') ++p;
    return *skip_blanks(p) == '\0';
}

bool text_is_real(const char* text) {
    if (text == nullptr) return false;
    const char* p = skip_blanks(text);
    if (*p == '+' || *p == '-') ++p;
    bool digits = false;
    while (*p >= '0' && *p <= '9') ++p, digits = true;
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') ++p, digits = true;
    }
    if (!digits) return false;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-') ++p;
        if (*p < '0' || *p > '9') return false;
        while (*p >= '0' && *p <= '9') ++p;
    }
    return *skip_blanks(p) == '\0';
}
