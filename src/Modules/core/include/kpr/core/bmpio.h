// BMP and raw files, for dumping and reloading images. Every failure is reported.
#pragma once

#include "kpr/core/string.h"
#include "kpr/core/types.h"

namespace ivx {

// Reads an uncompressed, bottom-up file of 8, 16, 24 or 32 bits a pixel into 1 to 4 channels of 8
// bits, in the file's order; 8 bits give palette indices. Any other file (StsUnsupportedFormat), or
// one that is shorter than its header says (StsIOError), leaves img as it was.
VELMORA_API void loadBmp(const string& path, OutArr img);

// Writes an 8-bit image with its channels as they are: one as greys, two as RGB565 bit fields,
// which loadBmp does not read, three as BGR and four as BGRA.
VELMORA_API void saveBmp(const string& path, InArr img);

// Reads up to `length` bytes. A shorter file fills only the start of the buffer, and is no error.
VELMORA_API void loadRaw(const char* path, uchar* buffer, int length);

VELMORA_API void saveRaw(const char* path, const uchar* data, int length);

// Writes a whole stride for each row, so a view carries along what lies beside it. Zeros stand for
// the part of the last stride that is beyond the matrix's buffer.
VELMORA_API void saveRaw(const char* path, InArr img);

}  // namespace ivx
