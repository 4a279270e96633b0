// A named mask channel of the mask panel, kept in the document's mask list.
// The record owns its plane and thumbnail and frees them when it goes.
#pragma once

#include "core/PixelBuffers.h"

#include <cstdint>
#include <memory>

struct DocMask {
    DocMask() = default;
    ~DocMask();
    DocMask(const DocMask&) = delete;
    DocMask& operator=(const DocMask&) = delete;

    Gray8 plane{};
    char16_t name[32]{};    // zero-terminated; longer names are cut by CopyStringEllipsis
    int32_t x = 0;          // plane position on the canvas
    int32_t y = 0;
    ImageBGRA8 thumbnail{}; // may be empty; never stored in files
    int32_t docWidth = 0;   // document size when the mask was stored
    int32_t docHeight = 0;
};

// Frees the thumbnail, then the plane, then the record itself.
void DeleteMaskChannel(std::unique_ptr<DocMask> mask);
