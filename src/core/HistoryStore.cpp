/*
 * Records editing steps as consecutive byte ranges in one swap file and puts them back for undo
 * and redo. A store first needs a swap file and a document, which are set together on creation.
 * HistoryAddStep then settles the kind, writes the data right behind the current entry's data and
 * appends an entry describing it. HistoryGoTo works out which entries have to be read again and
 * passes them in order to ApplyHistoryEntry, which picks the reader by kind. Both directions share
 * m_current: it decides where new data goes and where a replay starts.
 */
#include "core/HistoryStore.h"

#include "core/ProjectFile.h"
#include "core/StringEllipsis.h"
#include "platform/File.h"
#include "platform/TempFiles.h"
#include "platform/Utf.h"

#include <algorithm>
#include <cstring>

namespace {

// Ties HideBusy to the end of the scope, so the indicator also goes away on an early exit. With a
// null host both ends do nothing.
struct BusyScope {
    explicit BusyScope(IHistoryHost* host) : m_host(host)
    {
        if (m_host) m_host->ShowBusy();
    }
    ~BusyScope()
    {
        if (m_host) m_host->HideBusy();
    }
    IHistoryHost* m_host;
};

int32_t GetI32(const uint8_t* p)
{
    // The bytes are widened to unsigned before shifting, because a byte of 128 or more shifted by
    // 24 does not fit a signed int.
    return static_cast<int32_t>(uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
                                (uint32_t{p[3]} << 24));
}

void PutI32(uint8_t* p, int32_t v)
{
    // Shifting the unsigned value gives the two's complement bytes of negative numbers, low byte
    // first: -2 is stored as FE FF FF FF.
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

// Fills the first 16 bytes of the inline block and leaves paramLength alone, so the rectangle is
// read back through HistoryEntryRect rather than by length.
void SetEntryRect(HistoryEntry& entry, const LayerRect& rect)
{
    PutI32(entry.params, rect.left);
    PutI32(entry.params + 4, rect.top);
    PutI32(entry.params + 8, rect.right);
    PutI32(entry.params + 12, rect.bottom);
}

// Normalised and clipped to the layer, so that a replay never writes outside
// it; an empty result stands for the whole layer.
LayerRect ClipRect(LayerRect r, const CBVLayer& layer)
{
    if (r.left == r.right || r.top == r.bottom) return LayerRect{0, 0, 0, 0};
    // A rectangle given backwards is turned round before clipping: 120,10,80,50 on a 100 by 40
    // layer becomes 80,10,120,50 and then 80,10,100,40.
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    // A layer without pixels counts as 0 by 0, so a rectangle on it clips to the empty one.
    const int32_t w = layer.m_pixels.HasPixels() ? layer.m_pixels.width : 0;
    const int32_t h = layer.m_pixels.HasPixels() ? layer.m_pixels.height : 0;
    r.left = std::clamp(r.left, 0, w);
    r.right = std::clamp(r.right, 0, w);
    r.top = std::clamp(r.top, 0, h);
    r.bottom = std::clamp(r.bottom, 0, h);
    if (r.IsEmpty()) return LayerRect{0, 0, 0, 0};
    return r;
}

CBVLayer* FindLayerById(CBVDoc& doc, int32_t id)
{
    for (const auto& layer : doc.m_layers) {
        if (layer->m_id == id) return layer.get();
    }
    return nullptr;
}

// Callers make the writing call inside the argument list, so it has finished before Tell runs
// here, while start was taken before it. A failure and a write of no bytes both give 0, which
// HistoryAddStep takes as not recorded.
uint64_t WrittenSince(platform::CFile& file, int64_t start, int ok)
{
    const int64_t end = file.Tell();
    if (!ok || end <= start) return 0;
    return static_cast<uint64_t>(end - start);
}

// Multiplied as doubles because 50000 by 50000 pixels is 2.5 billion, more than an int32_t holds.
double DocumentArea(const CBVDoc& doc)
{
    return static_cast<double>(doc.m_width) * static_cast<double>(doc.m_height);
}

}  // namespace

HistoryStore::~HistoryStore()
{
    FreeHistoryEntries(m_entries);
}

LayerRect HistoryEntryRect(const HistoryEntry& entry)
{
    return LayerRect{GetI32(entry.params), GetI32(entry.params + 4), GetI32(entry.params + 8),
                     GetI32(entry.params + 12)};
}

int HistoryCreateSwapFile(HistoryStore& store, CBVDoc* document)
{
    const std::u16string path = platform::MakeTempFileName(u"his");
    if (path.empty()) return 0;
    return HistoryCreateSwapFileAt(store, document, path);
}

int HistoryCreateSwapFileAt(HistoryStore& store, CBVDoc* document, std::u16string_view path)
{
    // One of the 512 units stays free for the terminating zero, which marks the end of the path
    // when the file is opened later.
    if (path.empty() || path.size() >= std::size(store.m_swapPath)) return 0;
    platform::CFile file;
    if (!file.Open(path, platform::CFile::kCreateNew)) return 0;
    // The store changes only after the file exists, so a failure leaves its previous path and
    // document in place.
    std::fill(std::begin(store.m_swapPath), std::end(store.m_swapPath), u'\0');
    std::copy(path.begin(), path.end(), store.m_swapPath);
    store.m_doc = document;
    return 1;
}

// Keeps the vector's capacity for refilling, unlike FreeHistoryEntries, which also asks for the
// memory back.
void ClearHistoryEntries(std::vector<HistoryEntry>& entries)
{
    entries.clear();
}

void FreeHistoryEntries(std::vector<HistoryEntry>& entries)
{
    entries.clear();
    entries.shrink_to_fit();
}

uint64_t WriteDocumentSnapshot(platform::CFile& file, CBVDoc& document)
{
    const int64_t start = file.Tell();
    return WrittenSince(file, start, document.Serialize(file, false, false));
}

uint64_t WriteLayerStep(platform::CFile& file, CBVLayer& layer, const LayerRect& rect)
{
    const int64_t start = file.Tell();
    // Tested before clipping: a rectangle that is empty as passed in selects the whole layer,
    // while one that becomes empty through clipping is refused below.
    if (rect.left == rect.right || rect.top == rect.bottom) {
        return WrittenSince(file, start, layer.Serialize(file, false));
    }
    const LayerRect r = ClipRect(rect, layer);
    if (r.IsEmpty()) return 0;
    ScopedImage<ImageBGRA16> part;
    const int32_t width = r.right - r.left;
    const int32_t height = r.bottom - r.top;
    if (!CreateImageBGRA16(*part, width, height)) return 0;
    {
        // The layer lock covers just the copy; encoding and writing then work on the private
        // image. A pixel takes 8 bytes, so width * 8 is one row of the part, not of the layer.
        std::lock_guard lock(layer.m_lock);
        for (int32_t y = 0; y < height; ++y) {
            std::memcpy(part->Row(y), layer.m_pixels.Row(r.top + y) + r.left, static_cast<size_t>(width) * 8);
        }
    }
    return WrittenSince(file, start, WriteLayerPixels(*part, file));
}

uint64_t WriteLayerProperties(platform::CFile& file, CBVDoc& document)
{
    std::lock_guard lock(document.m_lock);
    if (document.m_layers.size() > 65535) return 0;
    const int64_t start = file.Tell();
    std::vector<uint8_t> bytes(4 + document.m_layers.size() * kLayerRecordSize);
    // Header of two 16-bit values, count and active layer, low byte first: 300 layers give the
    // bytes 2C 01.
    bytes[0] = static_cast<uint8_t>(document.m_layers.size());
    bytes[1] = static_cast<uint8_t>(document.m_layers.size() >> 8);
    const auto active = static_cast<uint16_t>(document.m_activeLayer);
    bytes[2] = static_cast<uint8_t>(active);
    bytes[3] = static_cast<uint8_t>(active >> 8);
    for (size_t i = 0; i < document.m_layers.size(); ++i) {
        // The block is built in memory first, so a layer that does not fit the format stops the
        // step before a byte reaches the file.
        if (!LayerFitsProjectFormat(*document.m_layers[i])) return 0;
        EncodeLayerRecord(*document.m_layers[i], &bytes[4 + i * kLayerRecordSize]);
    }
    return WrittenSince(file, start, file.Write(bytes.data(), bytes.size()));
}

int ReadLayerStep(platform::CFile& file, CBVDoc& document, const HistoryEntry& entry)
{
    CBVLayer* layer = FindLayerById(document, entry.layerId);
    if (!layer) return 0;
    const LayerRect rect = entry.kind == kHistoryRect ? HistoryEntryRect(entry) : LayerRect{0, 0, 0, 0};
    if (rect.left == rect.right || rect.top == rect.bottom) return layer->Serialize(file, true);

    // Decoded into a separate image, so a failed read leaves the layer's pixels as they were.
    ScopedImage<ImageBGRA16> part;
    if (!ReadLayerPixels(file, *part) || !part->HasPixels()) return 0;
    std::lock_guard lock(layer->m_lock);
    const LayerRect r = ClipRect(rect, *layer);
    // A rectangle that does not match the stored pixels or leaves the layer
    // (a damaged swap or crash-recovery file) is refused, never written.
    if (r.left != std::min(rect.left, rect.right) || r.top != std::min(rect.top, rect.bottom) ||
        part->width != r.right - r.left || part->height != r.bottom - r.top) {
        return 0;
    }
    for (int32_t y = 0; y < part->height; ++y) {
        std::memcpy(layer->m_pixels.Row(r.top + y) + r.left, part->Row(y), static_cast<size_t>(part->width) * 8);
    }
    return 1;
}

int ReadLayerProperties(platform::CFile& file, CBVDoc& document)
{
    std::lock_guard lock(document.m_lock);
    uint16_t count = 0;
    uint16_t active = 0;
    if (!file.ReadU16(count) || !file.ReadU16(active)) return 0;
    // Records are matched to layers by position, so the stored count must equal the live one and
    // the active index must name one of them.
    if (count != document.m_layers.size() || active >= count) return 0;
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * kLayerRecordSize);
    if (!file.ReadExact(bytes.data(), bytes.size())) return 0;
    // The check bytes of all records are tested before the first layer changes, so a bad record
    // cannot leave the properties half applied.
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i * kLayerRecordSize + 1] != kLayerRecordCheck) return 0;
    }
    document.m_activeLayer = active;
    for (size_t i = 0; i < count; ++i) {
        CBVLayer& layer = *document.m_layers[i];
        const int32_t keepId = layer.m_id;
        int32_t storedId = 0;
        DecodeLayerRecord(&bytes[i * kLayerRecordSize], layer, storedId);
        // The live id is put back because ReadLayerStep looks layers up by it.
        layer.m_id = keepId;
    }
    return 1;
}

int HistoryAddStep(HistoryStore& store, int kind, int layerIndex, const char16_t* name, int hasStep,
                   uint16_t stepType, const void* params, uint32_t length)
{
    CBVDoc* doc = store.m_doc;
    if (!doc) return 0;
    // The first entry must be a snapshot, since HistoryGoTo walks back to one to rebuild the
    // document. The area limit bounds how much an undo has to replay: with layers of the
    // document's size, four layer steps bring the sum to 4.0 and the fifth becomes a snapshot,
    // because 3.0 itself does not exceed the limit. Rectangles add to the sum but are not
    // converted by it.
    if (store.m_entries.empty() || (kind == kHistoryLayer && doc->LayerCount() == 1) ||
        (kind == kHistoryLayer && store.m_changedArea > 3.0)) {
        kind = kHistoryDocument;
    }

    platform::CFile file;
    if (!file.Open(std::u16string_view(store.m_swapPath), platform::CFile::kReadWrite)) return 0;

    HistoryEntry entry;
    // For a rectangle step, params holds the rectangle and not the operation's parameters, so it
    // is handled in the switch below.
    if (hasStep && kind != kHistoryRect) {
        entry.paramLength = params ? length : 0;
        // Must stay the same comparison as in HistoryEntry::Params: 1024 bytes go inline, 1025
        // into the separate block.
        if (entry.paramLength > kHistoryInlineParams) {
            const auto* bytes = static_cast<const uint8_t*>(params);
            entry.extraParams.assign(bytes, bytes + entry.paramLength);
        } else if (entry.paramLength) {
            std::memcpy(entry.params, params, entry.paramLength);
        }
        entry.stepType = stepType;
    }
    entry.hasStep = hasStep ? 1 : 0;
    CopyStringEllipsis(entry.name, 32, name);
    if (layerIndex == -1) layerIndex = doc->m_activeLayer;
    entry.layerIndex = static_cast<uint8_t>(layerIndex);
    entry.kind = static_cast<uint8_t>(kind);

    // New data overwrites that of the entries after the current one, so these are dropped before
    // writing. With the current data at offset 1000 and 500 bytes long, the new step starts at
    // 1500; with no current entry it starts at 0.
    if (store.m_current >= 0) {
        const HistoryEntry& current = store.m_entries[static_cast<size_t>(store.m_current)];
        entry.dataOffset = current.dataOffset + current.dataSize;
        store.m_entries.resize(static_cast<size_t>(store.m_current) + 1);
    } else {
        store.m_entries.clear();
    }

    uint64_t written = 0;
    {
        // Declared before the lock, so the document lock is released first and HideBusy runs
        // without it.
        BusyScope busy(store.m_host);
        std::lock_guard lock(doc->m_lock);
        const double area = DocumentArea(*doc);
        if (file.Seek(static_cast<int64_t>(entry.dataOffset))) {
            CBVLayer* layer = doc->GetLayer(layerIndex);
            switch (kind) {
            case kHistoryDocument:
                entry.layerId = -1;
                written = WriteDocumentSnapshot(file, *doc);
                if (written) store.m_changedArea = 0;
                break;
            case kHistoryLayer:
                if (!layer) break;
                entry.layerId = layer->m_id;
                written = WriteLayerStep(file, *layer, LayerRect{0, 0, 0, 0});
                if (written && area > 0) store.m_changedArea += static_cast<double>(layer->m_pixels.pixelCount) / area;
                break;
            case kHistoryRect: {
                if (!layer || !params) break;
                LayerRect rect;
                std::memcpy(&rect, params, sizeof(rect));
                rect = ClipRect(rect, *layer);
                // The clipped rectangle is what gets stored; ReadLayerStep clips it again and
                // demands the same corner and size as the saved pixels.
                SetEntryRect(entry, rect);
                entry.stepType = stepType;
                entry.layerId = layer->m_id;
                written = WriteLayerStep(file, *layer, rect);
                const double changed = rect.IsEmpty() ? static_cast<double>(layer->m_pixels.pixelCount)
                                                      : double(rect.right - rect.left) * double(rect.bottom - rect.top);
                if (written && area > 0) store.m_changedArea += changed / area;
                break;
            }
            case kHistoryProperties:
                entry.layerId = -1;
                written = WriteLayerProperties(file, *doc);
                break;
            default: break;
            }
        }
    }
    file.Close();
    if (!written) return 0;

    entry.dataSize = written;
    store.m_entries.push_back(std::move(entry));
    store.m_current = static_cast<int32_t>(store.m_entries.size()) - 1;
    // The opening snapshot alone does not cause a rewrite of the recovery file; the second entry
    // is the first to do so.
    if (store.m_current > 0 && store.m_host) store.m_host->WriteStatusFlag();
    if (store.m_panel) store.m_panel->Refresh();
    return 1;
}

int ApplyHistoryEntry(HistoryStore& store, int n)
{
    if (!store.m_doc || n < 0 || n >= static_cast<int>(store.m_entries.size())) return 0;
    const HistoryEntry& entry = store.m_entries[static_cast<size_t>(n)];
    platform::CFile file;
    if (!file.Open(std::u16string_view(store.m_swapPath), platform::CFile::kRead)) return 0;
    if (!file.Seek(static_cast<int64_t>(entry.dataOffset))) return 0;

    // Stays empty, and locks nothing, when there is no host or the host has no window lock.
    std::unique_lock<std::recursive_mutex> windowLock;
    if (std::recursive_mutex* mutex = store.m_host ? store.m_host->WindowLock() : nullptr) {
        windowLock = std::unique_lock<std::recursive_mutex>(*mutex);
    }
    int ok = 0;
    switch (entry.kind) {
    case kHistoryLayer:
    case kHistoryRect: ok = ReadLayerStep(file, *store.m_doc, entry); break;
    case kHistoryProperties: ok = ReadLayerProperties(file, *store.m_doc); break;
    case kHistoryDocument: ok = store.m_doc->Serialize(file, true, false); break;
    default: break;
    }
    // Moves only after a successful read, so when a longer replay stops halfway it names the last
    // entry that was applied.
    if (ok) store.m_current = n;
    return ok;
}

int HistoryGoTo(HistoryStore& store, int n, int force)
{
    if (!store.m_doc || n < 0 || n >= static_cast<int>(store.m_entries.size())) return 0;
    CBVDoc& doc = *store.m_doc;
    const int32_t width = doc.m_width;
    const int32_t height = doc.m_height;
    if (n == store.m_current && force) return 1;

    int first = n;
    // Going forward, the document already shows the current entry and only the later ones are
    // read. Otherwise the replay starts at the nearest snapshot at or before n: with snapshots at
    // 0 and 3, going from 4 to 2 applies 0, 1 and 2.
    if (store.m_current >= 0 && store.m_current < n) {
        first = store.m_current + 1;
    } else {
        while (first > 0 && store.m_entries[static_cast<size_t>(first)].kind != kHistoryDocument) --first;
    }
    for (int i = first; i <= n; ++i) {
        if (!ApplyHistoryEntry(store, i)) return 0;
    }
    // Snapshots carry no selection, so after a change of size the old mask would no longer match
    // the document and is dropped.
    if (doc.m_width != width || doc.m_height != height) {
        std::lock_guard lock(doc.m_lock);
        FreeGray8(doc.m_selection);
        doc.m_selection = Gray8{};
    }
    doc.m_modified = 1;
    if (store.m_panel) store.m_panel->Refresh();
    return 1;
}
