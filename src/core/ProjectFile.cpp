/*
 * Saves and loads a project as a u32 item count, the document header and path, an optional
 * selection, the masks, the layers and finally the metadata items. SaveProjectFile and
 * LoadProjectFile drive CBVDoc::Serialize, which calls CBVLayer::Serialize for each layer. Reading
 * and writing must keep the same fields in the same order, since a reader finds each part only by
 * consuming the one before. Colours are packed into 32-bit words with some loss; alpha and masks
 * are zlib streams. Saving checks ranges before it casts to narrow fields, and loading checks
 * stored data lengths against the bytes left.
 */
#include "core/ProjectFile.h"

#include "platform/ByteOrder.h"

#include "core/BVLayer.h"
#include "core/TextLayer.h"
#include "platform/File.h"
#include "platform/Parallel.h"

#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Pixels are packed and written a slab at a time (the file does not show it).
constexpr int64_t kSlabPixels = int64_t{1} << 20;
// The unit of work shared among threads; a full slab of 2^20 pixels makes 256 pieces.
constexpr int64_t kPiecePixels = 4096;

// Any failure to get a length or position gives 0, so the callers' size checks then refuse every
// non-empty block instead of allocating for it.
int64_t BytesLeft(const platform::CFile& file)
{
    const int64_t length = file.GetLength();
    const int64_t position = file.Tell();
    if (length < 0 || position < 0 || position > length) return 0;
    return length - position;
}

using platform::GetU16LE;
using platform::GetU32LE;
using platform::PutU16LE;
using platform::PutU32LE;

// A UTF-16 field of units: the text up to its terminator, zeros after it, so
// no earlier, longer content leaks into a file.
void PutText(uint8_t* p, const char16_t* text, size_t units)
{
    std::memset(p, 0, units * 2);
    for (size_t i = 0; i < units && text[i]; ++i) PutU16LE(p + 2 * i, text[i]);
}

// The last unit is forced to zero, so a field stored without a terminator still ends inside its
// buffer. A 32-unit name therefore comes back with at most 31 units of text.
void GetText(const uint8_t* p, char16_t* text, size_t units)
{
    for (size_t i = 0; i < units; ++i) text[i] = static_cast<char16_t>(GetU16LE(p + 2 * i));
    text[units - 1] = 0;
}

bool FitsU16(int64_t v)
{
    return v >= 0 && v <= 65535;
}

bool FitsI16(int64_t v)
{
    return v >= -32768 && v <= 32767;
}

// Empty planes are refused along with oversized ones, because ReadMaskPlane rejects a zero side.
bool PlaneFits(const Gray8& plane)
{
    return plane.HasPixels() && plane.width > 0 && plane.height > 0 && FitsU16(plane.width) &&
           FitsU16(plane.height);
}

uint16_t Clamp16(int32_t v)
{
    return static_cast<uint16_t>(std::clamp(v, 0, 65535));
}

}  // namespace

// The word holds 12 bits of luma at the top, then 10 bits each of cb and cr, both centred on 512.
// The luma weights add up to 1024, so the shift by 10 keeps white at 65535. White packs as 4095,
// 512, 512, which is 0xFFF80200. Alpha is not stored here.
uint32_t PackPixelWord(const Pixel16& p)
{
    const int32_t r = p.r;
    const int32_t g = p.g;
    const int32_t b = p.b;
    const int32_t y = (306 * r + 601 * g + 117 * b) >> 10;
    // Each branch shifts a non-negative difference, so both directions round toward 512. A blue
    // 200 below or above luma gives 511 or 513; shifting the negative product directly would give
    // 510 for the first.
    int32_t cb = b < y ? 512 - (((y - b) * 579) >> 16) : 512 + (((b - y) * 579) >> 16);
    int32_t cr = r < y ? 512 - (((y - r) * 730) >> 16) : 512 + (((r - y) * 730) >> 16);
    // Pure blue really reaches the limit: luma is 7487, and the difference of 58048 gives cb 1024.
    // Unclamped, that bit would land in the luma field.
    cb = std::clamp(cb, 0, 1023);
    cr = std::clamp(cr, 0, 1023);
    return (static_cast<uint32_t>(y >> 4) << 20) | (static_cast<uint32_t>(cb) << 10) |
           static_cast<uint32_t>(cr);
}

Pixel16 UnpackPixelWord(uint32_t word)
{
    // The shift and mask put the 12 luma bits back at bits 4 to 15, with the low four zero, so
    // white returns as 65520 and not 65535.
    const int32_t y = static_cast<int32_t>((word >> 16) & 0xFFF0);
    // The factor 64 takes the 10-bit offset back to the 16-bit scale; the stored value 512 means
    // no colour difference.
    const int32_t cr = (static_cast<int32_t>(word & 1023) - 512) * 64;
    const int32_t cb = (static_cast<int32_t>((word >> 10) & 1023) - 512) * 64;
    Pixel16 p;
    p.r = Clamp16(y + ((1437 * cr) >> 10));
    p.g = Clamp16(y - ((731 * cr + 352 * cb) >> 10));
    p.b = Clamp16(y + ((1812 * cb) >> 10));
    // The word has no alpha, so each pixel starts opaque, and ReadLayerPixels overwrites this when
    // an alpha plane follows.
    p.a = 65535;
    return p;
}

// Layout: u16 width, u16 height, one word a pixel, then a flag byte. Flag 1 is followed by a u32
// length and the compressed alpha plane.
int WriteLayerPixels(const ImageBGRA16& image, platform::CFile& file)
{
    const int32_t width = image.HasPixels() ? image.width : 0;
    const int32_t height = image.HasPixels() ? image.height : 0;
    if (!FitsU16(width) || !FitsU16(height)) return 0;
    if (!file.WriteU16(static_cast<uint16_t>(width)) || !file.WriteU16(static_cast<uint16_t>(height))) return 0;
    // The flag byte is written even for an empty layer, because the reader expects it after any
    // size.
    if (width == 0 || height == 0) return file.WriteU8(0);

    // Packed a slab at a time, the slab's rows shared by the processors; the
    // words are the same however the work is split.
    const Pixel16* pixels = image.Pixels();
    const int64_t count = image.pixelCount;
    std::vector<uint8_t> slab(static_cast<size_t>(std::min<int64_t>(count, kSlabPixels)) * 4);
    std::atomic<bool> anyAlphaFlag{false};
    for (int64_t start = 0; start < count; start += kSlabPixels) {
        const int64_t n = std::min<int64_t>(kSlabPixels, count - start);
        // Rounded up so that a partial piece counts: 5000 pixels make 2 pieces, and the end of the
        // second is cut from 8192 to 5000 below.
        const auto pieces = static_cast<int32_t>((n + kPiecePixels - 1) / kPiecePixels);
        platform::ParallelForRows(pieces, 4, [&](int32_t begin, int32_t end) {
            const int64_t from = int64_t{begin} * kPiecePixels;
            const int64_t to = std::min<int64_t>(n, int64_t{end} * kPiecePixels);
            // Collected locally and published at most once per call, so threads do not contend for
            // the shared flag at each pixel. Relaxed order is enough because the flag guards no
            // other data.
            bool alpha = false;
            for (int64_t i = from; i < to; ++i) {
                const Pixel16& p = pixels[start + i];
                alpha |= p.a != 65535;
                PutU32LE(&slab[static_cast<size_t>(i) * 4], PackPixelWord(p));
            }
            if (alpha) anyAlphaFlag.store(true, std::memory_order_relaxed);
        });
        if (!file.Write(slab.data(), static_cast<size_t>(n) * 4)) return 0;
    }
    const bool anyAlpha = anyAlphaFlag.load();
    if (!anyAlpha) return file.WriteU8(0);

    std::vector<uint8_t> alpha(static_cast<size_t>(count));
    // Only the high byte of alpha is kept: 32768 becomes 128, and anything from 65280 up becomes
    // 255, which reads back as fully opaque.
    for (int64_t i = 0; i < count; ++i) alpha[static_cast<size_t>(i)] = static_cast<uint8_t>(pixels[i].a >> 8);
    // compressBound gives the worst-case size, so compress cannot run out of room; packedSize is
    // then replaced by the real length.
    uLongf packedSize = compressBound(static_cast<uLong>(count));
    std::vector<uint8_t> packed(packedSize);
    // A failed compression fails the write: an opaque layer would silently lose its alpha.
    if (compress(packed.data(), &packedSize, alpha.data(), static_cast<uLong>(count)) != Z_OK) return 0;
    return file.WriteU8(1) && file.WriteU32(static_cast<uint32_t>(packedSize)) &&
           file.Write(packed.data(), packedSize);
}

int ReadLayerPixels(platform::CFile& file, ImageBGRA16& image)
{
    uint16_t width = 0;
    uint16_t height = 0;
    if (!file.ReadU16(width) || !file.ReadU16(height)) return 0;
    const int64_t count = int64_t{width} * height;
    if (count == 0) {
        FreeImageBuffer(image);
    } else {
        // Tested before the image is created, so a damaged size cannot force a large allocation:
        // 100 x 100 pixels need 40000 bytes still in the file.
        if (count * 4 > BytesLeft(file)) return 0;
        if (!CreateImageBGRA16(image, width, height)) return 0;
        std::vector<uint8_t> slab(static_cast<size_t>(std::min<int64_t>(count, kSlabPixels)) * 4);
        Pixel16* pixels = image.Pixels();
        for (int64_t start = 0; start < count; start += kSlabPixels) {
            const int64_t n = std::min<int64_t>(kSlabPixels, count - start);
            if (!file.ReadExact(slab.data(), static_cast<size_t>(n) * 4)) return 0;
            const auto pieces = static_cast<int32_t>((n + kPiecePixels - 1) / kPiecePixels);
            platform::ParallelForRows(pieces, 4, [&](int32_t begin, int32_t end) {
                const int64_t to = std::min<int64_t>(n, int64_t{end} * kPiecePixels);
                for (int64_t i = int64_t{begin} * kPiecePixels; i < to; ++i) {
                    pixels[start + i] = UnpackPixelWord(GetU32LE(&slab[static_cast<size_t>(i) * 4]));
                }
            });
        }
    }

    uint8_t flag = 0;
    // A file that ends right here counts as a layer without alpha, not as a failure.
    if (!file.ReadU8(flag) || flag == 0) return 1;
    uint32_t packedSize = 0;
    if (!file.ReadU32(packedSize) || packedSize > BytesLeft(file)) return 0;
    std::vector<uint8_t> packed(packedSize);
    if (packedSize && !file.ReadExact(packed.data(), packedSize)) return 0;
    // The packed bytes are consumed before this return, so the file position is right for whatever
    // follows even when the layer has no pixels.
    if (count == 0) return 1;
    std::vector<uint8_t> alpha(static_cast<size_t>(count));
    uLongf alphaSize = static_cast<uLongf>(count);
    // An alpha stream that does not inflate to the whole plane leaves the layer opaque.
    if (uncompress(alpha.data(), &alphaSize, packed.data(), packedSize) != Z_OK ||
        alphaSize != static_cast<uLongf>(count)) {
        return 1;
    }
    Pixel16* pixels = image.Pixels();
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t a = alpha[static_cast<size_t>(i)];
        // 255 is mapped apart because 255 * 256 is only 65280: an opaque pixel would come back
        // slightly transparent, and the next save would then write an alpha plane. A stored 128
        // gives 32768.
        pixels[i].a = a == 255 ? 65535 : static_cast<uint16_t>(a * 256);
    }
    return 1;
}

int WriteMaskPlane(const Gray8& plane, platform::CFile& file)
{
    if (!PlaneFits(plane)) return 0;
    const uLong count = static_cast<uLong>(int64_t{plane.width} * plane.height);
    uLongf packedSize = compressBound(count);
    std::vector<uint8_t> packed(packedSize);
    // Compression comes before any write, since the length field precedes the data and a failure
    // should leave the file as it was.
    if (compress(packed.data(), &packedSize, plane.data, count) != Z_OK) return 0;
    return file.WriteU16(static_cast<uint16_t>(plane.width)) &&
           file.WriteU16(static_cast<uint16_t>(plane.height)) &&
           file.WriteU32(static_cast<uint32_t>(packedSize)) && file.Write(packed.data(), packedSize);
}

// A bad header or short data fails before the plane is touched. Once the plane has been created,
// any failure leaves it empty, so no partly inflated mask survives.
int ReadMaskPlane(platform::CFile& file, Gray8& plane)
{
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t packedSize = 0;
    if (!file.ReadU16(width) || !file.ReadU16(height) || !file.ReadU32(packedSize)) return 0;
    if (width == 0 || height == 0 || packedSize == 0 || packedSize > BytesLeft(file)) return 0;
    std::vector<uint8_t> packed(packedSize);
    if (!file.ReadExact(packed.data(), packedSize)) return 0;
    if (!CreateGray8(plane, width, height)) return 0;
    const uLongf count = static_cast<uLongf>(int64_t{width} * height);
    // Passed in as the room available and returned as the bytes produced; a stream shorter than
    // the plane is caught by comparing it with count.
    uLongf size = count;
    if (uncompress(plane.data, &size, packed.data(), packedSize) != Z_OK || size != count) {
        FreeGray8(plane);
        // FreeGray8 keeps the sizes, so the whole record is reset here.
        plane = Gray8{};
        return 0;
    }
    return 1;
}

// The casts wrap silently, so LayerFitsProjectFormat must have passed first: an x of 40000 would
// read back as -25536. Within range the sign survives, as -5 is stored as 0xFFFB and decoded to
// -5.
void EncodeLayerRecord(const CBVLayer& layer, uint8_t* record)
{
    std::memset(record, 0, kLayerRecordSize);
    record[0] = 1;
    record[1] = kLayerRecordCheck;
    PutU16LE(record + 2, static_cast<uint16_t>(static_cast<int16_t>(layer.m_x)));
    PutU16LE(record + 4, static_cast<uint16_t>(static_cast<int16_t>(layer.m_y)));
    record[6] = layer.m_mask.HasPixels() ? 1 : 0;
    PutText(record + 8, layer.m_name, 32);
    record[72] = layer.m_opacity;
    record[73] = layer.m_blendMode;
    record[74] = layer.m_visible;
    record[75] = static_cast<uint8_t>(layer.m_kind);
    PutU32LE(record + 76, static_cast<uint32_t>(layer.m_id));
}

// The id is handed back separately so that the caller can judge it before it reaches the layer. A
// wrong check byte leaves the layer unchanged.
int DecodeLayerRecord(const uint8_t* record, CBVLayer& layer, int32_t& id)
{
    if (record[1] != kLayerRecordCheck) return 0;
    layer.m_x = static_cast<int16_t>(GetU16LE(record + 2));
    layer.m_y = static_cast<int16_t>(GetU16LE(record + 4));
    GetText(record + 8, layer.m_name, 32);
    layer.m_opacity = record[72];
    layer.m_blendMode = record[73];
    layer.m_visible = record[74];
    layer.m_kind = record[75];
    id = static_cast<int32_t>(GetU32LE(record + 76));
    return 1;
}

bool LayerFitsProjectFormat(const CBVLayer& layer)
{
    const bool has = layer.m_pixels.HasPixels();
    return FitsI16(layer.m_x) && FitsI16(layer.m_y) && (!has || FitsU16(layer.m_pixels.width)) &&
           (!has || FitsU16(layer.m_pixels.height)) && layer.m_kind >= 0 && layer.m_kind <= 255 &&
           layer.m_id >= 0;
}

int CBVLayer::Serialize(platform::CFile& file, bool loading)
{
    std::lock_guard lock(m_lock);
    uint8_t record[kLayerRecordSize];
    if (!loading) {
        if (!LayerFitsProjectFormat(*this)) return 0;
        EncodeLayerRecord(*this, record);
        return file.Write(record, sizeof(record)) && WriteLayerPixels(m_pixels, file);
    }
    Clear();
    int32_t id = 0;
    // A negative id is never stored: it would collide with the "no layer" id of history entries.
    if (!file.ReadExact(record, sizeof(record)) || !DecodeLayerRecord(record, *this, id) || id < 0) {
        Clear();
        return 0;
    }
    // An id above the limit is not taken over; the layer then keeps the one it has after Clear.
    if (id <= kMaxStoredLayerId) {
        m_id = id;
        RaiseLayerIdCounter(id);
    }
    if (!ReadLayerPixels(file, m_pixels)) {
        Clear();
        return 0;
    }
    return 1;
}

// With withMasks false, as for history snapshots, saving writes a mask count and selection flag of
// 0, and loading leaves the document's own masks and selection alone. Saving tests everything
// before the first write, so a document that does not fit the format adds no bytes to the file.
int CBVDoc::Serialize(platform::CFile& file, bool loading, bool withMasks)
{
    if (!loading) {
        std::lock_guard lock(m_lock);
        const size_t maskCount = withMasks ? m_masks.size() : 0;
        const bool selection = withMasks && m_selection.HasPixels();
        // The layer count, mask count and active index each get one header byte, hence the limit
        // of 255.
        if (m_layers.size() > 255 || maskCount > 255 || !FitsU16(m_width) || !FitsU16(m_height) ||
            m_activeLayer > 255) {
            return 0;
        }
        if (selection && !PlaneFits(m_selection)) return 0;
        for (size_t i = 0; i < maskCount; ++i) {
            const DocMask& mask = *m_masks[i];
            if (!PlaneFits(mask.plane)) return 0;
        }
        for (const auto& layer : m_layers) {
            if (layer->m_flags > 1 || !LayerFitsProjectFormat(*layer)) return 0;
        }

        uint8_t header[kProjectHeaderSize] = {1, kProjectFormatCheck};
        header[2] = static_cast<uint8_t>(m_layers.size());
        header[3] = static_cast<uint8_t>(maskCount);
        header[4] = selection ? 1 : 0;
        // No active layer (-1) is stored as 0. Loading an empty document turns that back into -1,
        // because 0 is not below its layer count of 0.
        header[5] = static_cast<uint8_t>(std::max(m_activeLayer, 0));
        PutU16LE(header + 6, static_cast<uint16_t>(m_width));
        PutU16LE(header + 8, static_cast<uint16_t>(m_height));
        std::vector<uint8_t> path(kDocPathBytes);
        PutText(path.data(), m_path, 1024);
        if (!file.Write(header, sizeof(header)) || !file.Write(path.data(), path.size())) return 0;
        if (selection && !WriteMaskPlane(m_selection, file)) return 0;
        for (size_t i = 0; i < maskCount; ++i) {
            const DocMask& mask = *m_masks[i];
            uint8_t record[64 + 16 + 64];
            PutText(record, mask.name, 32);
            PutU32LE(record + 64, static_cast<uint32_t>(mask.x));
            PutU32LE(record + 68, static_cast<uint32_t>(mask.y));
            PutU32LE(record + 72, static_cast<uint32_t>(mask.docWidth));
            PutU32LE(record + 76, static_cast<uint32_t>(mask.docHeight));
            // The name is stored a second time here; loading uses only the copy at byte 0.
            PutText(record + 80, mask.name, 32);
            if (!file.Write(record, sizeof(record)) || !WriteMaskPlane(mask.plane, file)) return 0;
        }
        for (const auto& layer : m_layers) {
            if (!file.WriteU32(layer->m_flags) || !layer->Serialize(file, false)) return 0;
        }
        return 1;
    }

    if (withMasks) {
        Clear();
    } else {
        ClearLayers();
    }
    std::lock_guard lock(m_lock);
    // Without masks (a history snapshot) the document's own masks and
    // selection must survive a failed read, so only the layers are dropped.
    auto fail = [&]() {
        if (withMasks) {
            Clear();
        } else {
            ClearLayers();
        }
        return 0;
    };
    uint8_t header[kProjectHeaderSize];
    if (!file.ReadExact(header, sizeof(header)) || header[1] != kProjectFormatCheck) return fail();
    std::vector<uint8_t> path(kDocPathBytes);
    if (!file.ReadExact(path.data(), path.size())) return fail();
    GetText(path.data(), m_path, 1024);
    m_width = GetU16LE(header + 6);
    m_height = GetU16LE(header + 8);

    if (header[4]) {
        Gray8 scratch{};
        // An unwanted selection is still read, into scratch, because the masks and layers start
        // only after it.
        Gray8& target = withMasks ? m_selection : scratch;
        const int ok = ReadMaskPlane(file, target);
        if (!withMasks) FreeGray8(scratch);
        if (!ok) return fail();
    }
    for (int i = 0; i < header[3]; ++i) {
        auto mask = std::make_unique<DocMask>();
        uint8_t record[64 + 16 + 64];
        if (!file.ReadExact(record, sizeof(record)) || !ReadMaskPlane(file, mask->plane)) {
            DeleteMaskChannel(std::move(mask));
            return fail();
        }
        GetText(record, mask->name, 32);
        mask->x = static_cast<int32_t>(GetU32LE(record + 64));
        mask->y = static_cast<int32_t>(GetU32LE(record + 68));
        mask->docWidth = static_cast<int32_t>(GetU32LE(record + 72));
        mask->docHeight = static_cast<int32_t>(GetU32LE(record + 76));
        if (withMasks) {
            m_masks.push_back(std::move(mask));
        } else {
            // Gray8 has no destructor, so an unwanted mask is handed to DeleteMaskChannel instead
            // of just going out of scope. It had to be read in full to reach the next record.
            DeleteMaskChannel(std::move(mask));
        }
    }
    // Layers gather in a local list and are moved into the document only when all of them have
    // loaded, so a failure midway never leaves a partial list.
    std::vector<std::unique_ptr<CBVLayer>> layers;
    for (int i = 0; i < header[2]; ++i) {
        uint32_t type = 0;
        if (!file.ReadU32(type)) return fail();
        auto layer = CreateLayer(type);
        if (!layer || !layer->Serialize(file, true)) return fail();
        // A damaged file may repeat an id; layers of one document never share one.
        for (const auto& earlier : layers) {
            // With stored ids 3, 5, 3 the third layer gets a new id and the first keeps its own.
            if (earlier->m_id == layer->m_id) {
                layer->m_id = TakeNewLayerId();
                break;
            }
        }
        layers.push_back(std::move(layer));
    }
    m_layers = std::move(layers);
    const int count = LayerCount();
    // An index past the end selects the last layer: a stored 7 with 3 layers becomes 2.
    m_activeLayer = header[5] < count ? header[5] : count - 1;
    m_modified = 1;
    return 1;
}

uint32_t CPhotoInfoMetadata::ItemCount() const
{
    return static_cast<uint32_t>(m_info.items.size());
}

int CPhotoInfoMetadata::WriteItems(platform::CFile& file)
{
    return SerializePhotoInfoItems(m_info, file, false);
}

int CPhotoInfoMetadata::ReadItems(platform::CFile& file)
{
    return SerializePhotoInfoItems(m_info, file, true);
}

// Everything goes to a temporary file beside the target, which replaces the old project only by
// the final rename. Any earlier failure deletes the temporary file and leaves the old project as
// it was.
int SaveProjectFile(const std::string& path, CBVDoc& document, IProjectMetadata* metadata)
{
    static std::atomic<unsigned> s_sequence{0};
    platform::CFile file;
    std::string temp;
    for (int attempt = 0; attempt < 100 && !file.IsOpen(); ++attempt) {
        // The process id and a shared counter keep parallel saves apart, as in photo.part812-0. If
        // that name is taken, kCreateNew fails and the next number is tried, up to 100 times.
        temp = path + ".part" + std::to_string(::getpid()) + "-" + std::to_string(s_sequence++);
        file.Open(temp, platform::CFile::kCreateNew);
    }
    if (!file.IsOpen()) return 0;
    const uint32_t items = metadata ? metadata->ItemCount() : 0;
    // The item count leads the file although the items come last; a count of 0 tells the loader
    // that no items follow.
    int ok = file.WriteU32(items) && document.Serialize(file, false, true);
    if (ok && items) ok = metadata->WriteItems(file);
    // Synced before the rename, so that after a crash the project's name should not refer to data
    // that never reached the disk.
    if (ok) ok = file.Sync();
    file.Close();
    if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return 1;
    platform::DeleteFileAt(temp);
    return 0;
}

int LoadProjectFile(const std::string& path, CBVDoc& document, IProjectMetadata* metadata)
{
    platform::CFile file;
    if (!file.Open(path, platform::CFile::kRead)) return 0;
    uint32_t items = 0;
    if (!file.ReadU32(items)) return 0;
    // From here a failure leaves the document cleared, while the earlier returns do not touch it.
    if (!document.Serialize(file, true, true)) return 0;
    // The result is ignored: the document is already complete, so unreadable items do not fail the
    // load. Without a metadata object they are left unread, which does no harm at the end of the
    // file.
    if (items && metadata) metadata->ReadItems(file);
    return 1;
}
