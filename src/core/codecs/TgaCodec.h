// TGA files to and from 8-bit pictures.
#pragma once

#include "core/PixelBuffers.h"

#include <cstdint>
#include <vector>

namespace codecs {

// Decodes a whole file held in memory into a fresh record; 0 on any fault.
int DecodeTga(const uint8_t* data, size_t size, ImageBGRA8& image);
// Encodes the picture into bytes; withAlpha keeps the alpha channel.
int EncodeTga(const ImageBGRA8& image, bool withAlpha, std::vector<uint8_t>& bytes);

}  // namespace codecs
