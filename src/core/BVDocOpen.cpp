// Opening an image file into a document: one bottom layer in the 16-bit
// working space, decoded by the file type's decoder.
#include "core/BVDoc.h"

#include "core/ChromaRepair.h"
#include "core/ColorConvert.h"
#include "core/ImageCodec.h"
#include "core/PhotoMetadata.h"
#include "core/RawInput.h"
#include "core/StringEllipsis.h"
#include "platform/Utf.h"

#include <memory>
#include <string>

namespace {

// Fills the layer's pixels from a non-raw file; 1 or 2 as OpenImage answers.
int DecodeIntoLayer(CBVLayer& layer, const std::string& path, int type)
{
    PhotoInfo info;
    // Metadata only chooses the colour space; a failed read opens as sRGB.
    ReadPhotoInfo(info, path);
    ScopedImage<ImageBGRA8> picture;
    if (!LoadPhotoImage(*picture, path)) return 0;
    const int colorSpace = info.colorSpace == 2 ? 2 : 1;
    // Transparency is taken from PNG and GIF files only; every other type,
    // TIFF and TGA with an alpha channel included, opens opaque. The JPEG
    // decoder gives opaque pixels already.
    if (type != kFileTypePng && type != kFileTypeGif && type != kFileTypeJpeg) {
        Pixel8* pixels = picture->Pixels();
        for (int64_t i = 0; i < picture->pixelCount; ++i) pixels[i].a = 255;
    }
    if (type == kFileTypeJpeg) SmoothPixelDoubledImage(*picture);
    if (!ConvertImageByColorSpace(layer.m_pixels, picture.get(), colorSpace)) return 0;
    return type == kFileTypeJpeg && info.colorSpace == 0xFFFF ? 2 : 1;
}

}  // namespace

int CBVDoc::OpenImage(std::u16string_view path)
{
    // The document keeps its path in a field of 1024 units, and a path that
    // does not fit would be cut with ".." and later saved back to another
    // name: such paths are refused rather than cut.
    const std::u16string fullPath(path);
    if (fullPath.empty() || fullPath.size() >= std::size(m_path) - 1 ||
        fullPath.find(u'\0') != std::u16string::npos)
        return 0;

    auto layer = std::make_unique<CBVLayer>();
    char16_t longName[256];
    MakeDocLayerName(longName, fullPath.c_str(), std::size(longName));
    CopyStringEllipsis(layer->m_name, std::size(layer->m_name), longName);
    layer->m_kind = 0;

    const std::string utf8Path = platform::ToUtf8(fullPath);
    const int type = GetImageFileType(std::u16string_view(fullPath));
    int result = 0;
    if (type == kFileTypeRaw) {
        std::lock_guard raw(RawDecoderLock());
        result = LoadRawImage(utf8Path, layer->m_pixels);
    } else {
        result = DecodeIntoLayer(*layer, utf8Path, type);
    }
    if (!result || !layer->m_pixels.HasPixels()) return 0;

    Clear();
    std::lock_guard lock(m_lock);
    m_width = layer->m_pixels.width;
    m_height = layer->m_pixels.height;
    SetPath(fullPath.c_str());
    m_layers.push_back(std::move(layer));
    m_activeLayer = 0;
    return result;
}
