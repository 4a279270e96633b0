// Cutting UTF-16 names, paths and captions into fixed fields.
#pragma once

#include <cstddef>

// Copies source into a buffer of size units (terminator included). A string
// shorter than size - 1 units is copied whole; a longer one becomes its first
// size - 3 units and "..". A null source gives an empty string.
void CopyStringEllipsis(char16_t* output, size_t size, const char16_t* source);

// Layer name of a file: the file title (at most 256 units) cut to size - 16
// units by CopyStringEllipsis, followed by the extension (at most 16 units
// with its dot), so a long title never loses the extension.
void MakeDocLayerName(char16_t* output, const char16_t* path, size_t size);
