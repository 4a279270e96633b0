/*
 * Keeps the layer stack, the active index, the canvas size and the modified flag in step as layers
 * are added, deleted and copied. The first layer of an empty document fixes the canvas, and later
 * ones are centred on it. Methods that change the lists hold the re-entrant m_lock and may call
 * one another. The getters take no lock and return pointers into the document, valid until that
 * layer or selection is removed.
 */
#include "core/BVDoc.h"

#include "core/StringEllipsis.h"

#include <algorithm>
#include <cstring>

CBVDoc::CBVDoc() = default;

CBVDoc::~CBVDoc()
{
    Clear();
}

void CBVDoc::Clear()
{
    std::lock_guard lock(m_lock);
    m_layers.clear();
    m_masks.clear();
    FreeGray8(m_selection);
    m_selection = Gray8{};
    m_modified = 0;
}

void CBVDoc::ClearLayers()
{
    std::lock_guard lock(m_lock);
    m_layers.clear();
    m_modified = 0;
}

CBVLayer* CBVDoc::GetLayer(int index) const
{
    // This range check also covers an active index left over after Clear, which empties the list
    // but keeps the index.
    if (index < 0 || index >= LayerCount()) return nullptr;
    return m_layers[static_cast<size_t>(index)].get();
}

CBVLayer* CBVDoc::GetActiveLayer() const
{
    if (m_layers.empty()) return nullptr;
    return GetLayer(m_activeLayer);
}

ImageBGRA16* CBVDoc::GetCurrentLayerImage() const
{
    CBVLayer* layer = GetLayer(m_activeLayer);
    return layer ? &layer->m_pixels : nullptr;
}

Gray8* CBVDoc::GetSelection()
{
    return m_selection.HasPixels() ? &m_selection : nullptr;
}

// Compares addresses, not contents: a copy of a layer's image is not found and gives -1.
int CBVDoc::FindLayerByImage(const ImageBGRA16* image) const
{
    for (size_t i = 0; i < m_layers.size(); ++i) {
        if (&m_layers[i]->m_pixels == image) return static_cast<int>(i);
    }
    return -1;
}

int CBVDoc::SetActiveLayer(int index)
{
    const int count = LayerCount();
    // With 3 layers, 7 becomes 2 and -4 becomes 0; without layers the result is -1.
    const int clamped = count == 0 ? -1 : std::clamp(index, 0, count - 1);
    if (clamped != m_activeLayer) {
        m_activeLayer = clamped;
        m_modified = 1;
    }
    return clamped;
}

int CBVDoc::AddLayerFromImage(const ImageBGRA16& image, const char16_t* name, int index)
{
    auto layer = std::make_unique<CBVLayer>();
    // Copied before the lock is taken, so a failed allocation leaves the document untouched and a
    // large copy doesn't hold up other threads.
    if (!CopyImageBGRA16(layer->m_pixels, &image)) return 0;
    CopyStringEllipsis(layer->m_name, 32, name);
    layer->m_visible = 1;

    std::lock_guard lock(m_lock);
    // Here index is ignored, the path is emptied and the modified flag stays as it was.
    if (m_layers.empty()) {
        layer->m_kind = 0;
        m_width = image.width;
        m_height = image.height;
        m_path[0] = 0;
        m_layers.push_back(std::move(layer));
        m_activeLayer = 0;
        return 1;
    }
    layer->m_kind = 1;
    // A layer larger than the canvas gets a negative offset: 100 wide with an image of 140 gives
    // -20.
    layer->m_x = (m_width - image.width) / 2;
    layer->m_y = (m_height - image.height) / 2;
    if (index < 0 || index >= LayerCount()) {
        m_layers.push_back(std::move(layer));
        if (index < 0) {
            m_activeLayer = LayerCount() - 1;
        } else {
            // An index past the end is clamped to the new top: with 3 layers, index 9 appends a
            // fourth and activates 3.
            SetActiveLayer(index);
        }
    } else {
        m_layers.insert(m_layers.begin() + index, std::move(layer));
        SetActiveLayer(index);
    }
    m_modified = 1;
    return 1;
}

void CBVDoc::DeleteLayer(int index)
{
    std::lock_guard lock(m_lock);
    if (index < 0 || index >= LayerCount()) return;
    m_layers.erase(m_layers.begin() + index);
    // Removing a layer below the active one shifts it down, so the index follows: active 2 becomes
    // 1 and still means the same layer.
    if (index < m_activeLayer) {
        m_activeLayer -= 1;
    } else if (index == m_activeLayer) {
        // The index now points at the layer that was above, or is clamped to the new top, or to -1
        // when none is left.
        SetActiveLayer(m_activeLayer);
    }
    m_modified = 1;
}

int CBVDoc::CopyFrom(const CBVDoc& other)
{
    // Copying onto itself would clear the source first.
    if (&other == this) return 1;
    // Takes both locks without a fixed order, so two documents copied into each other at once
    // can't deadlock.
    std::scoped_lock locks(m_lock, other.m_lock);
    Clear();
    m_width = other.m_width;
    m_height = other.m_height;
    // A failure is remembered but the copy goes on, so a result of 0 can leave a document with
    // some masks or layers absent.
    int result = 1;
    if (other.m_selection.HasPixels() && !CopyGray8(m_selection, other.m_selection)) result = 0;
    for (const auto& source : other.m_masks) {
        auto mask = std::make_unique<DocMask>();
        if (source->plane.HasPixels() && !CopyGray8(mask->plane, source->plane)) {
            result = 0;
            continue;
        }
        mask->x = source->x;
        mask->y = source->y;
        std::memcpy(mask->name, source->name, sizeof(mask->name));
        mask->docWidth = source->docWidth;
        mask->docHeight = source->docHeight;
        if (source->thumbnail.HasPixels() && !CopyImageBGRA8(mask->thumbnail, &source->thumbnail)) {
            result = 0;
        }
        m_masks.push_back(std::move(mask));
    }
    for (const auto& source : other.m_layers) {
        // The flags serve as the type, so a text layer is copied as a text layer; each copy gets a
        // new id.
        auto layer = CreateLayer(source->m_flags);
        if (!layer || !layer->CopyFrom(*source)) {
            result = 0;
            continue;
        }
        m_layers.push_back(std::move(layer));
    }
    m_activeLayer = other.m_activeLayer;
    // Layers skipped above can leave the index past the end; with no layers it becomes -1.
    if (m_activeLayer >= LayerCount()) m_activeLayer = LayerCount() - 1;
    CopyStringEllipsis(m_path, 1024, other.m_path);
    m_modified = 0;
    return result;
}

void CBVDoc::SetPath(const char16_t* path)
{
    // path must not point into m_path, which is zeroed before the copy.
    std::memset(m_path, 0, sizeof(m_path));
    CopyStringEllipsis(m_path, 1024, path);
}
