// Test helpers for the codecs: streams through a temporary file, and bit
// strings packed most significant bit first. Header-only, for the tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A file holding `bytes`, positioned at its start (closed by the caller).
inline FILE* file_holding(const std::vector<uint8_t>& bytes) {
    FILE* f = std::tmpfile();
    if (f && !bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    if (f) std::rewind(f);
    return f;
}

inline FILE* file_holding(const std::string& text) {
    return file_holding(std::vector<uint8_t>(text.begin(), text.end()));
}

// Everything the file holds, from its start; the file is closed.
inline std::vector<uint8_t> contents_and_close(FILE* f) {
    std::vector<uint8_t> bytes;
    std::rewind(f);
    unsigned char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

// Bits appended most significant first, packed into bytes from their most
// significant bit, the last byte completed with 0 bits.
struct BitPacker {
    std::vector<uint8_t> bytes;
    uint64_t bits = 0;  // bits written so far

    void put(uint32_t value, int width) {
        for (int i = width - 1; i >= 0; --i) put_bit((value >> i) & 1);
    }
    void put_bits(const std::string& word) {
        for (char ch : word) put_bit(ch == '1');
    }
    void put_bit(uint32_t b) {
        if (bits % 8 == 0) bytes.push_back(0);
        if (b) bytes.back() |= uint8_t(0x80 >> (bits % 8));
        ++bits;
    }
};
