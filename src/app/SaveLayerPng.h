// Saving one layer's pixels as a PNG file with its alpha: the user picks the
// file (offered: the layer's name in the folder a layer was last saved to),
// the pixels are reduced to 8 bits with error diffusion and written whole,
// without the layer's offset, opacity or blend mode.
#pragma once

#include <string>
#include <string_view>

#include "core/PixelBuffers.h"

// The folder of the last saved layer, kept under "Last Path".
inline constexpr std::u16string_view kLastSaveSection = u"Last Path";
inline constexpr std::u16string_view kLastSaveLayer = u"SaveLayer";

// The file name a file dialog offers: the name in the last folder of the kind
// (or the bare name when none is stored).
std::u16string LastSavePathFor(std::u16string_view kind, std::u16string_view name);
// Stores the folder of a written path for the kind; 1 done.
int SetLastSavePath(std::u16string_view kind, std::u16string_view path);

// Asks for the file and writes it; ".png" is added to a name without it.
// 1 written; 0 cancelled or failed ("unexpect" when the conversion fails,
// "ErrorSave" when the file cannot be written).
int SaveLayerPng(const ImageBGRA16& pixels, std::u16string_view layerName);
// The same without asking: writes to path. 1 or 0 (messages as above).
int WriteLayerPng(const ImageBGRA16& pixels, std::u16string_view path);
