// The File menu's open, save and dump commands, each referenced from its row
// of the command table. The name comes from the open dialog (open_name), the
// save dialog with a buffer number or a dialog's name field (save_name).
// The print commands (219-222) are in print_commands.cpp, the open,
// save and dump commands in open_save_commands.cpp, the image files of
// everyday formats (225, 226, 231, 232) in image_commands.h.
#pragma once

#include "platform/win.h"

void open_bin_command(HWND main);         // 200 "&Bin": raw image into a grey-level buffer
void open_tga_grey_command(HWND main);    // 201 "&BW" (Tga)
void open_tga_colour_command(HWND main);  // 202 "&Color" (Tga)
void save_bin_command(HWND main);         // 203 "&Bin": raw image from (0, 0)
void save_tga_grey_command(HWND main);    // 204 "&BW" (Tga), 8 bits, the region
void save_tga_16_command(HWND main);      // 205 "&Color 16"
void save_tga_32_command(HWND main);      // 206 "&Color 32"
void open_tiff_command(HWND main);        // 207 "&Tiff": our reader, then libtiff (grey or colour)
void open_float_command(HWND main);       // 217 "&Float matrix"
void save_float_command(HWND main);       // 218 "&Float matrix"
void save_tga_24_command(HWND main);      // 223 "&Color 24"
void save_tiff_command(HWND main);        // 224 "&Tiff", the region
// The LZW and Huffman files (codec_commands.cpp): the block typed in
// "FromBin" / "TOBIN" from (0, 0); a Huffman file's code book beside it.
void open_lzw_command(HWND main);         // 227 "&LZW" (Open)
void open_huffman_command(HWND main);     // 228 "&Huffman" (Open)
void save_lzw_command(HWND main);         // 229 "&LZW" (Save)
void save_huffman_command(HWND main);     // 230 "&Huffman" (Save)
void print_star_command(HWND main);       // 219 "&Star LC-10" (Print): through the print command
void print_hp_command(HWND main);         // 220 "&HP Laserjet" (Print)
void print_star_file_command(HWND main);  // 221 "&Star LC-10" (Print to File), the region
void print_hp_file_command(HWND main);    // 222 "&HP Laserjet" (Print to File), the region
void dump_image_command(HWND main);       // 341 "D&ump": text dump of the region
void dump_vector_command(HWND main);      // 342 "Dump &Vector"
