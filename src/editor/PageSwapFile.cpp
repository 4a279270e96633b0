/*
 * Dumps a document to disk and rebuilds it through pairs of helpers, one writing and one reading.
 * The format carries no field tags or record lengths, so each pair has to handle the same fields
 * in the same order and width. I/O calls are chained with short-circuit logic, so the first
 * failure stops the work and comes back as 0 or null. Writing streams straight from the live
 * document under its lock, while reading collects everything in locals and hands it to the
 * document once the whole file has parsed.
 */
#include "editor/PageSwapFile.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "core/BVDoc.h"
#include "core/TextLayer.h"
#include "platform/File.h"

namespace {

// There is no terminating zero, so sizeof gives exactly the eight bytes stored and compared.
constexpr char kMagic[8] = {'B', 'V', 'P', 'G', 'S', 'W', 'P', '1'};
// Far above any real document; a count beyond it is a damaged file.
constexpr uint32_t kMaxItems = 100000;

using platform::CFile;

int WriteName(CFile& f, const char16_t (&name)[32])
{
    // All 32 units go out, including those behind the terminator, which keeps the field at a fixed
    // 64 bytes.
    for (char16_t c : name) {
        if (!f.WriteU16(c)) return 0;
    }
    return 1;
}

int ReadName(CFile& f, char16_t (&name)[32])
{
    for (char16_t& c : name) {
        uint16_t v = 0;
        // ReadU16 fills a uint16_t, and a reference to that type cannot bind to a char16_t, hence
        // the detour through v.
        if (!f.ReadU16(v)) return 0;
        c = v;
    }
    // Forces a terminator even when the file is damaged. A name that used all 32 units loses its
    // last one.
    name[31] = 0;
    return 1;
}

// Serves both the 16-bit images and the 8-bit masks, relying on the members the two types share.
template <class Plane>
int WritePlane(CFile& f, const Plane& plane)
{
    if (!plane.HasPixels()) {
        return f.WriteI32(0) && f.WriteI32(0);
    }
    // No byte count is stored; the reader gets it from the dimensions. A 100 x 50 plane is
    // followed by 40000 bytes for an image or 5000 for a mask.
    return f.WriteI32(plane.width) && f.WriteI32(plane.height) &&
           f.Write(plane.data, static_cast<size_t>(plane.byteSize));
}

int ReadImagePlane(CFile& f, ImageBGRA16& image)
{
    int32_t w = 0, h = 0;
    if (!f.ReadI32(w) || !f.ReadI32(h)) return 0;
    // Succeeds without touching the image, so the caller must pass an empty one. A pair such as 0
    // x 5 does not count as empty and goes on to the size check.
    if (w == 0 && h == 0) return 1;
    // The size is checked before the allocation, so damaged dimensions are turned down before
    // memory is requested for them.
    if (!IsSaneImageSize(w, h) || !CreateImageBGRA16(image, w, h)) return 0;
    return f.ReadExact(image.data, static_cast<size_t>(image.byteSize));
}

int ReadGrayPlane(CFile& f, Gray8& plane)
{
    int32_t w = 0, h = 0;
    if (!f.ReadI32(w) || !f.ReadI32(h)) return 0;
    if (w == 0 && h == 0) return 1;
    if (!IsSaneImageSize(w, h) || !CreateGray8(plane, w, h)) return 0;
    // A short read fails after the plane was allocated, so the caller still owns a buffer when
    // this returns 0.
    return f.ReadExact(plane.data, static_cast<size_t>(plane.byteSize));
}

int WriteLayer(CFile& f, CBVLayer& layer)
{
    std::lock_guard<std::recursive_mutex> guard(layer.m_lock);
    // The flags go first because the reader needs them to create the right kind of layer before it
    // can fill in any field.
    if (!f.WriteU32(layer.m_flags) || !f.WriteI32(layer.m_kind) || !f.WriteI32(layer.m_id) ||
        !f.WriteI32(layer.m_x) || !f.WriteI32(layer.m_y) || !f.WriteU8(layer.m_opacity) ||
        !f.WriteU8(layer.m_blendMode) || !f.WriteU8(layer.m_visible) || !f.WriteU8(0) ||
        !WriteName(f, layer.m_name) || !WritePlane(f, layer.m_pixels) || !WritePlane(f, layer.m_mask)) {
        return 0;
    }
    // The extra block depends on the dynamic type here, but on the layer CreateLayer makes from
    // flag bit 0 when reading. The two must agree, or every later field is read from the wrong
    // offset.
    if (auto* text = dynamic_cast<CTextLayer*>(&layer)) {
        return f.Write(text->m_text, sizeof text->m_text) && f.WriteU16(text->m_textValue) &&
               f.Write(text->m_style.bytes, sizeof text->m_style.bytes);
    }
    return 1;
}

std::unique_ptr<CBVLayer> ReadLayer(CFile& f)
{
    uint32_t flags = 0;
    if (!f.ReadU32(flags)) return nullptr;
    std::unique_ptr<CBVLayer> layer = CreateLayer(flags & 1);
    if (!layer) return nullptr;
    uint8_t pad = 0;
    if (!f.ReadI32(layer->m_kind) || !f.ReadI32(layer->m_id) || !f.ReadI32(layer->m_x) ||
        !f.ReadI32(layer->m_y) || !f.ReadU8(layer->m_opacity) || !f.ReadU8(layer->m_blendMode) ||
        !f.ReadU8(layer->m_visible) || !f.ReadU8(pad) || !ReadName(f, layer->m_name) ||
        !ReadImagePlane(f, layer->m_pixels) || !ReadGrayPlane(f, layer->m_mask)) {
        return nullptr;
    }
    // Restores the whole flag word; CreateLayer was given just its lowest bit.
    layer->m_flags = flags;
    if (auto* text = dynamic_cast<CTextLayer*>(layer.get())) {
        if (!f.ReadExact(text->m_text, sizeof text->m_text) || !f.ReadU16(text->m_textValue) ||
            !f.ReadExact(text->m_style.bytes, sizeof text->m_style.bytes)) {
            return nullptr;
        }
        text->m_text[std::size(text->m_text) - 1] = 0;
    }
    return layer;
}

}  // namespace

int WritePageSwapFile(const std::string& path, CBVDoc& doc)
{
    CFile f;
    // The name was made in the private temporary folder; the first write
    // creates it exclusively, later ones reuse the page's own file.
    if (!f.Open(path, CFile::kCreateNew) && !f.Open(path, CFile::kWrite)) {
        return 0;
    }
    // Held over the whole dump, so the counts written match the loops that follow. Layer locks are
    // taken inside it, which sets the order: document first, then layer.
    std::lock_guard<std::recursive_mutex> guard(doc.m_lock);
    if (!f.Write(kMagic, sizeof kMagic) || !f.WriteI32(doc.m_width) || !f.WriteI32(doc.m_height) ||
        !f.WriteI32(doc.m_activeLayer) || !f.WriteU32(static_cast<uint32_t>(doc.m_layers.size()))) {
        return 0;
    }
    for (const auto& layer : doc.m_layers) {
        if (!WriteLayer(f, *layer)) return 0;
    }
    if (!f.WriteU32(static_cast<uint32_t>(doc.m_masks.size()))) return 0;
    for (const auto& mask : doc.m_masks) {
        if (!WriteName(f, mask->name) || !f.WriteI32(mask->x) || !f.WriteI32(mask->y) ||
            !f.WriteI32(mask->docWidth) || !f.WriteI32(mask->docHeight) || !WritePlane(f, mask->plane)) {
            return 0;
        }
    }
    // The flush counts towards the result, so a write error that surfaces this late is still
    // reported.
    return WritePlane(f, doc.m_selection) && f.Flush();
}

int ReadPageSwapFile(const std::string& path, CBVDoc& doc)
{
    // Carried across Clear, because swapping a page back in must not change whether the document
    // counts as modified.
    const int32_t modified = doc.m_modified;
    doc.Clear();
    doc.m_modified = modified;
    CFile f;
    if (!f.Open(path, CFile::kRead)) {
        return 0;
    }
    char magic[8];
    int32_t width = 0, height = 0, active = -1;
    uint32_t layerCount = 0, maskCount = 0;
    if (!f.ReadExact(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0 ||
        !f.ReadI32(width) || !f.ReadI32(height) || !f.ReadI32(active) || !f.ReadU32(layerCount) ||
        layerCount > kMaxItems) {
        return 0;
    }
    // Owned locally, so an early return frees the layers read so far.
    std::vector<std::unique_ptr<CBVLayer>> layers;
    for (uint32_t i = 0; i < layerCount; ++i) {
        std::unique_ptr<CBVLayer> layer = ReadLayer(f);
        if (!layer) return 0;
        layers.push_back(std::move(layer));
    }
    if (!f.ReadU32(maskCount) || maskCount > kMaxItems) return 0;
    std::vector<std::unique_ptr<DocMask>> masks;
    for (uint32_t i = 0; i < maskCount; ++i) {
        auto mask = std::make_unique<DocMask>();
        if (!ReadName(f, mask->name) || !f.ReadI32(mask->x) || !f.ReadI32(mask->y) ||
            !f.ReadI32(mask->docWidth) || !f.ReadI32(mask->docHeight) || !ReadGrayPlane(f, mask->plane)) {
            return 0;
        }
        masks.push_back(std::move(mask));
    }
    Gray8 selection{};
    if (!ReadGrayPlane(f, selection)) {
        // Gray8 does not free itself, and the read may have failed after allocating.
        FreeGray8(selection);
        return 0;
    }
    // Taken after the last file access, so other threads do not wait for the disk.
    std::lock_guard<std::recursive_mutex> guard(doc.m_lock);
    doc.m_width = width;
    doc.m_height = height;
    doc.m_activeLayer = active;
    doc.m_layers = std::move(layers);
    doc.m_masks = std::move(masks);
    // Passes the buffer itself to the document, so the local must not be freed after this.
    doc.m_selection = selection;
    return 1;
}
