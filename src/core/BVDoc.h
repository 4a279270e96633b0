// The edited picture of one edit page: a stack of layers on a canvas of fixed
// size, the selection, the named masks, the path it came from and a modified
// flag. The document owns its layers and masks.
//
// Locking: m_lock (re-entrant) is held while the layer or mask list changes
// and while the document serialises itself. Lock order: the render window's
// window lock before the document lock, the document lock before a layer lock.
#pragma once

#include "core/BVLayer.h"
#include "core/DocMask.h"
#include "core/PixelBuffers.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace platform { class CFile; }

class CBVDoc {
public:
    CBVDoc();
    virtual ~CBVDoc();
    CBVDoc(const CBVDoc&) = delete;
    CBVDoc& operator=(const CBVDoc&) = delete;

    // Writes or reads the document body of the project format; without masks
    // the selection and masks are neither written nor touched (history
    // snapshots). 1 done, 0 failed.
    virtual int Serialize(platform::CFile& file, bool loading, bool withMasks);

    // Deletes every layer and mask and the selection; clears the modified flag.
    // Size, path and active index stay.
    void Clear();
    // Deletes every layer; masks and selection stay; clears the modified flag.
    void ClearLayers();

    CBVLayer* GetLayer(int index) const;
    CBVLayer* GetActiveLayer() const;
    ImageBGRA16* GetCurrentLayerImage() const;
    Gray8* GetSelection();
    int FindLayerByImage(const ImageBGRA16* image) const;
    int LayerCount() const { return static_cast<int>(m_layers.size()); }

    // Clamps to the layer range (-1 without layers); marks the document
    // modified when the active layer changes. Returns the clamped index.
    int SetActiveLayer(int index);
    // A new layer holding a copy of the image: the bottom layer of an empty
    // document, else a centred layer inserted at index (-1: on top).
    int AddLayerFromImage(const ImageBGRA16& image, const char16_t* name, int index);
    void DeleteLayer(int index);
    // Deep copy of another document; the modified flag ends cleared.
    int CopyFrom(const CBVDoc& other);
    // Replaces the document with one 16-bit layer decoded from an image file
    // (BVDocOpen.cpp): 1 done, 2 done for a JPEG without a colour-space tag,
    // 0 failed with the document unchanged.
    int OpenImage(std::u16string_view path);

    // The visible layers composited bottom up over the background colour on a
    // canvas of the document's size. 0 when the canvas cannot be created.
    int Flatten(ImageBGRA16& canvas, const Pixel16& background) const;
    // Merges the layer at index into the one below; 1 also when index is not
    // in 1..count-1; 0 when the merged image cannot be allocated.
    int MergeDown(int index);

    void SetPath(const char16_t* path);

    char16_t m_path[1024]{};                          // zero-terminated; empty for a new document
    int32_t m_modified = 0;
    std::vector<std::unique_ptr<CBVLayer>> m_layers;  // bottom first; guarded by m_lock
    Gray8 m_selection{};                              // document-sized when present
    std::vector<std::unique_ptr<DocMask>> m_masks;    // guarded by m_lock
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_activeLayer = -1;
    mutable std::recursive_mutex m_lock;
};
