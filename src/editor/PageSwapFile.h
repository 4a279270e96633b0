// The page swap file: a private, lossless dump of a document that the edit
// page writes when its tab is hidden and reads back when it is shown again,
// so that a tab switch gives back the document bit for bit (raw 16-bit
// layers with their masks, ids and properties, text layers' text and style,
// the named masks and the selection). Nothing but the page that wrote a file
// reads it, in the same run; the layout is not a project file.
//
// Layout, little-endian: "BVPGSWP1"; i32 width, height, active layer; u32
// layer count; per layer u32 type, i32 kind, id, x, y, u8 opacity, blend
// mode, visibility, 0, 32 name units, a plane of pixels, a mask plane and,
// for a text layer, 1024 text units, the u16 value and the 224-byte style;
// u32 mask count; per mask 32 name units, i32 x, y, document width and
// height, and its plane; then the selection plane. A plane is i32 width,
// i32 height and width x height x (8 or 1) bytes; 0 x 0 for none.
#pragma once

#include <string>

class CBVDoc;

// Writes the whole document (under its lock). 1, or 0 when a write failed.
int WritePageSwapFile(const std::string& path, CBVDoc& document);
// Replaces the document's layers, masks and selection with the file's. The
// document is emptied first, so a failed read (0) leaves it empty; its path
// and modified flag stay as they are.
int ReadPageSwapFile(const std::string& path, CBVDoc& document);
