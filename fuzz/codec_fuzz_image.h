// The image the codec fuzz targets decode into: kRows x kCols pixels, all
// 0x5A to begin with, so that a pixel outside the block that changes shows.
#pragma once

#include <cstdint>
#include <vector>

constexpr int kRows = 24, kCols = 40;

struct FuzzImage {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(kRows * kCols, 0x5A);
    std::vector<uint8_t*> rows;
    FuzzImage() {
        for (int r = 0; r < kRows; ++r) rows.push_back(pixels.data() + r * kCols);
    }
    // True when a pixel outside the rows x cols block is no longer 0x5A.
    bool changed_outside(int block_rows, int block_cols) const {
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                if ((r >= block_rows || c >= block_cols) && rows[r][c] != 0x5A) return true;
        return false;
    }
};
