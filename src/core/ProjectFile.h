// The project file (.bvdoc) and the document body it shares with history
// snapshots: u32 metadata item count, the document body (header, path,
// selection, masks, layers), then the photo's metadata items.
//
// All values are little-endian. Pixels are packed into 32-bit words of 12-bit
// luma and two 10-bit chroma values; alpha, masks and the selection are zlib
// streams. Readers check every size against the bytes left in the file, and
// values that do not fit their fields make a write fail instead of producing
// a file that cannot be read back.
#pragma once

#include "core/BVDoc.h"
#include "core/PhotoInfo.h"
#include "core/PixelBuffers.h"

#include <cstdint>
#include <string>

namespace platform { class CFile; }

constexpr uint8_t kProjectFormatCheck = 8;
constexpr uint8_t kLayerRecordCheck = 78;  // 'N'
constexpr size_t kProjectHeaderSize = 10;
constexpr size_t kLayerRecordSize = 80;
constexpr size_t kDocPathBytes = 2048;

// The metadata tail of a project file (the photo's property items). The
// photo-information record implements it; null means "no metadata".
class IProjectMetadata {
public:
    virtual ~IProjectMetadata() = default;
    virtual uint32_t ItemCount() const = 0;
    // Writes every item; 1 done, 0 failed.
    virtual int WriteItems(platform::CFile& file) = 0;
    // Discards the old items and reads items to the end of the file.
    virtual int ReadItems(platform::CFile& file) = 0;
};

// The page's photo information as the metadata tail: its kept property items.
class CPhotoInfoMetadata : public IProjectMetadata {
public:
    explicit CPhotoInfoMetadata(PhotoInfo& info) : m_info(info) {}
    uint32_t ItemCount() const override;
    int WriteItems(platform::CFile& file) override;
    // Replaces the items and re-parses the fields from them.
    int ReadItems(platform::CFile& file) override;

private:
    PhotoInfo& m_info;
};

// The layer pixel block: u16 width, u16 height, packed words, alpha flag and,
// when any alpha is below 65535, the compressed alpha plane.
int WriteLayerPixels(const ImageBGRA16& image, platform::CFile& file);
int ReadLayerPixels(platform::CFile& file, ImageBGRA16& image);

// The plane format of selections and masks: u16 width, u16 height, u32
// compressed size, zlib stream.
int WriteMaskPlane(const Gray8& plane, platform::CFile& file);
int ReadMaskPlane(platform::CFile& file, Gray8& plane);

// The 80-byte layer record (written whole; padding and name tail are zeros).
void EncodeLayerRecord(const CBVLayer& layer, uint8_t* record);
// Checks the record byte and takes kind, blend mode, visibility, opacity,
// offsets and name; the id is returned, not applied. 0 for a bad record.
int DecodeLayerRecord(const uint8_t* record, CBVLayer& layer, int32_t& id);
// True when the layer's offsets and size fit the record and pixel block and
// its id is one the reader takes (not negative).
bool LayerFitsProjectFormat(const CBVLayer& layer);

// The packing of one pixel and its inverse (alpha is not part of the word).
uint32_t PackPixelWord(const Pixel16& pixel);
Pixel16 UnpackPixelWord(uint32_t word);

// Saves by way of a temporary file beside the target that is renamed over it
// only when complete: a failed save leaves no partial file and an existing
// file untouched. 1 done, 0 failed.
int SaveProjectFile(const std::string& path, CBVDoc& document, IProjectMetadata* metadata);
// Reads a project into the document (with masks and selection); metadata
// items are read when the prefix announces them and a reader is given.
int LoadProjectFile(const std::string& path, CBVDoc& document, IProjectMetadata* metadata);
