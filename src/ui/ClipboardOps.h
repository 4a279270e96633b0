// The interface's clipboard operations beyond plain text: raw bytes of a
// format, file lists for copying or moving with their drop effect, pasting
// such a list into a folder, and 32-bit images as device-independent bitmaps.
// The clipboard is the main window's (the render window's when no main window
// exists); without either it cannot be opened. UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/PixelBuffers.h"
#include "ui/PasteFiles.h"

// Byte layouts of the blocks, as other code and other programs read them.
constexpr size_t kDropFilesHeaderSize = 20;  // then the names, UTF-16, zero-separated
constexpr size_t kBitmapInfoHeaderSize = 40; // then bottom-up B, G, R, A rows
constexpr uint32_t kDropEffectCopy = 1;
constexpr uint32_t kDropEffectMove = 2;

// 1 when the clipboard holds the format (its data is not fetched); 0 when it
// does not or cannot be opened.
int32_t ClipboardHasFormat(uint32_t format);
// The byte size of the format's data; 0 when it is absent, cannot be fetched,
// or the clipboard cannot be opened.
size_t GetClipboardDataSize(uint32_t format);
// A copy of the format's data and its size; null (size 0) when it is absent,
// cannot be fetched, the clipboard cannot be opened or memory runs out.
std::unique_ptr<uint8_t[]> GetClipboardBytes(uint32_t format, size_t& size);
// Empties the clipboard and puts the bytes under the format. 1/0.
int32_t PutClipboardBytes(size_t size, uint32_t format, const void* data);
// Puts a file list of n UTF-16 units (full paths separated by zero units,
// ended by an empty name) and its drop effect: copy non-zero 1, else 2 (move).
void PutFilesOnClipboard(int32_t copy, const char16_t* list, size_t n);
// Copies (or, for drop effect 2, moves) the listed files into the folder,
// asking before anything is replaced and showing the busy indicator with the
// percent of bytes copied; then empties the clipboard. 1 when a
// file list was there and every item was handled (see PasteFilesIntoFolder),
// 0 otherwise.
int32_t PasteFilesFromClipboard(std::u16string_view folder);
int32_t PasteFilesFromClipboard(std::u16string_view folder, const PasteFilesUi& ui,
                                PasteFilesResult* result = nullptr);
// Puts the image as a 32-bit bottom-up bitmap (w x h x 4 + 40 bytes).
// Nothing happens for an empty image or when memory runs out.
void PutImageOnClipboard(const ImageBGRA8& image);
