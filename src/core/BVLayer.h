// A document layer: a 16-bit image placed at an offset on the canvas, with its
// own opacity, blend mode, visibility and name. Layers are owned by their
// document; the layer lock guards the pixel record while it is serialised or
// cleared.
#pragma once

#include "core/PixelBuffers.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace platform { class CFile; }

// Layer rectangle: left, top, right, bottom; right and bottom exclusive.
struct LayerRect {
    int32_t left, top, right, bottom;
    bool IsEmpty() const { return left >= right || top >= bottom; }
};

class CBVLayer {
public:
    CBVLayer();
    virtual ~CBVLayer();
    CBVLayer(const CBVLayer&) = delete;
    CBVLayer& operator=(const CBVLayer&) = delete;

    // Writes or reads the layer record and pixels of the project format under
    // the layer lock; reading clears first and a failed read leaves the layer
    // cleared. 1 done, 0 failed.
    virtual int Serialize(platform::CFile& file, bool loading);
    // Copies pixels, kind, visibility, mask, opacity, blend mode, offsets and
    // name; never the id or the flags. 0 when an allocation fails.
    virtual int CopyFrom(const CBVLayer& other);

    // Frees mask plane and pixels under the layer lock.
    void Clear();
    // Crops a kind 1 layer to its opaque bounds without moving anything on the
    // canvas. 0 only when the new image cannot be allocated.
    int TrimToContent();

    bool IsTextLayer() const { return (m_flags & 1) != 0; }

    int32_t m_x = 0;              // canvas position of the top-left pixel
    int32_t m_y = 0;
    Gray8 m_mask{};               // optional; not kept in files or history
    char16_t m_name[32]{};
    uint8_t m_opacity = 255;
    uint8_t m_blendMode = 0;      // BlendMode
    uint8_t m_visible = 1;
    int32_t m_kind = 1;           // 0: the bottom layer that fixed the size; 1: any other
    uint32_t m_flags = 0;         // bit 0: text layer; also the type in files
    int32_t m_id;                 // unique in the process (layer-id counter)
    std::recursive_mutex m_lock;  // guards m_pixels and m_mask while serialised or cleared
    ImageBGRA16 m_pixels{};       // in the layer's own coordinates
};

// The process-wide layer-id counter: every constructed layer takes its value
// and raises it by 1; a layer read from a file keeps its stored id and raises
// the counter above it. Stored ids above kMaxStoredLayerId are not kept (the
// layer takes a fresh id instead), so the counter never nears the end of its
// range and never hands out an id that is in use or negative.
constexpr int32_t kMaxStoredLayerId = int32_t{1} << 30;
int32_t NextLayerIdValue();
int32_t TakeNewLayerId();
void RaiseLayerIdCounter(int32_t storedId);

// Type 0 a plain layer, 1 a text layer; null for any other type.
std::unique_ptr<CBVLayer> CreateLayer(uint32_t type);

// Smallest rectangle holding every pixel whose alpha is not 0; (width, height,
// 0, 0) when there is none.
LayerRect GetLayerOpaqueBounds(const CBVLayer& layer);
