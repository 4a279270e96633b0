// Writes a 16-bit working image as an 8-bit RGB PSD file that holds the
// picture twice: as one transparent layer named "Layer" (normal blending, full
// opacity) and as the merged image with its alpha channel. The host hand-off
// returns edited pictures this way.
#pragma once

#include <string>
#include <string_view>

#include "core/PixelBuffers.h"
#include "platform/Utf.h"

class CPSDLayerSave {
public:
    virtual ~CPSDLayerSave() = default;

    // 1 when the file was written. The file is written beside the target
    // and renamed over it only when complete.
    int Save(const std::string& path, const ImageBGRA16& image);
    int Save(std::u16string_view path, const ImageBGRA16& image)
    {
        return Save(platform::ToUtf8(path), image);
    }
};
