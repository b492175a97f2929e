// The checksums of PNG files: the CRC-32 of each chunk (ISO 3309, the
// reflected polynomial 0xEDB88320, as zlib's crc32) and the Adler-32 of a
// zlib stream's data (RFC 1950, as zlib's adler32).
//
// Each continues a checksum over n more bytes: start from crc32_update(0,
// ...) and adler32_update(1, ...), the checksums of no bytes; p may be null
// when n is 0. The CRC goes sixteen bytes a step through sixteen tables;
// the Adler-32 sums whole vectors of bytes at a time in vector code chosen
// for the processor.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t crc32_update(uint32_t crc, const uint8_t* p, std::size_t n);
uint32_t adler32_update(uint32_t adler, const uint8_t* p, std::size_t n);
