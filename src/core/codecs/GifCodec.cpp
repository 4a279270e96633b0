// GIF through giflib. Reading takes the first frame onto the logical screen:
// palette colours, alpha 0 for the frame's transparent index and for screen
// area the frame does not cover. Writing keeps the exact colours of a picture
// with at most 256 of them and quantises others by median cut; with alpha, a
// pixel below half opacity becomes the transparent index.
#include "core/codecs/GifCodec.h"

#include "core/codecs/CodecCommon.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace codecs {
namespace {

// Read cursor over the caller's bytes, which it does not own. position never passes size, so the
// subtraction in ReadFromMemory cannot wrap.
struct MemorySource {
    const uint8_t* data;
    size_t size;
    size_t position;
};

// Read callback for giflib, which passes back the MemorySource through UserData. Near the end it
// returns fewer bytes than asked, which giflib treats as a read error.
int ReadFromMemory(GifFileType* gif, GifByteType* out, int count)
{
    auto* source = static_cast<MemorySource*>(gif->UserData);
    if (count <= 0) return 0;
    const size_t n = std::min(static_cast<size_t>(count), source->size - source->position);
    std::memcpy(out, source->data + source->position, n);
    source->position += n;
    return static_cast<int>(n);
}

// Write callback for giflib; returning count reports that all bytes were taken.
int WriteToVector(GifFileType* gif, const GifByteType* data, int count)
{
    auto* bytes = static_cast<std::vector<uint8_t>*>(gif->UserData);
    bytes->insert(bytes->end(), data, data + count);
    return count;
}

// Closes the decoder on every way out of DecodeGif.
struct GifReader {
    GifFileType* gif = nullptr;
    ~GifReader()
    {
        int error = 0;
        if (gif) DGifCloseFile(gif, &error);
    }
};

// The most pixels one byte of a GIF can stand for: LZW codes are at least 3
// bits long and a code stands for at most 4096 pixels.
constexpr int64_t kMaxGifPixelsPerByte = 8 * 4096 / 3 + 1;

// Reads the first image of the stream; extensions before it may name its
// transparent index. A frame or a logical screen larger than the file could
// ever fill is a damaged header (a 47-byte file may state a screen of 180
// million pixels): refused before the picture is allocated.
int ReadFirstFrame(GifFileType* gif, size_t fileSize, ImageBGRA8& image)
{
    // The file size is capped at 2^32 before the multiplication, so the product stays far inside
    // 64 bits.
    const int64_t fillable = static_cast<int64_t>(std::min<size_t>(fileSize, size_t{1} << 32)) * kMaxGifPixelsPerByte;
    int transparent = -1;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) return 0;
        if (record == TERMINATE_RECORD_TYPE) return 0;
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return 0;
            // block[0] is the length of the sub-block, so its data starts at block[1]: bit 0 of
            // the flags says whether the index in block[4] counts. The last such extension before
            // the image wins, and one without the flag resets the index to -1.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                transparent = (block[1] & 1) ? block[4] : -1;
            }
            // The remaining sub-blocks have to be consumed, or the next record type would be read
            // from the middle of this extension.
            while (block) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return 0;
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) return 0;
        if (DGifGetImageDesc(gif) == GIF_ERROR) return 0;
        break;
    }

    const GifImageDesc& desc = gif->Image;
    if (!IsDecodableSize(desc.Width, desc.Height) || desc.Left < 0 || desc.Top < 0) return 0;
    int64_t screenWidth = gif->SWidth;
    int64_t screenHeight = gif->SHeight;
    // A screen without a size is taken to end where the frame ends: Left 10 and Width 100 give 110
    // columns.
    if (screenWidth <= 0 || screenHeight <= 0) {
        screenWidth = int64_t{desc.Left} + desc.Width;
        screenHeight = int64_t{desc.Top} + desc.Height;
    }
    if (!IsDecodableSize(screenWidth, screenHeight)) return 0;
    // With 10923 pixels per byte, a 47-byte file can fill at most 513381 pixels.
    if (int64_t{desc.Width} * desc.Height > fillable || screenWidth * screenHeight > fillable) return 0;
    // The frame's own colour map takes precedence over the global one.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !map->Colors || map->ColorCount <= 0) return 0;

    if (!CreateImageBGRA8(image, static_cast<int32_t>(screenWidth), static_cast<int32_t>(screenHeight))) {
        return 0;
    }
    // All-zero pixels are transparent black, which is what stays wherever the frame does not
    // reach.
    std::memset(image.data, 0, static_cast<size_t>(image.byteSize));

    std::vector<GifPixelType> line(static_cast<size_t>(desc.Width));
    auto readRow = [&](int row) {
        // Each line is decoded even if it falls below the screen, because giflib delivers lines
        // strictly in stream order. Such lines, and columns past the right edge, are dropped.
        if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return false;
        const int64_t y = int64_t{desc.Top} + row;
        if (y >= screenHeight) return true;
        Pixel8* out = image.Row(static_cast<int32_t>(y));
        for (int x = 0; x < desc.Width; ++x) {
            const int64_t column = int64_t{desc.Left} + x;
            if (column >= screenWidth) break;
            const int index = line[static_cast<size_t>(x)];
            Pixel8 p{0, 0, 0, 255};
            // An index beyond the colour map stays opaque black instead of reading past the map.
            if (index < map->ColorCount) {
                const GifColorType& c = map->Colors[index];
                p = Pixel8{c.Blue, c.Green, c.Red, 255};
            }
            // Tested apart from the map lookup, so a transparent index outside the map works too.
            if (index == transparent) p.a = 0;
            out[column] = p;
        }
        return true;
    };
    if (desc.Interlace) {
        // Interlaced lines arrive in four passes. A frame of 10 rows comes as 0, 8, then 4, then
        // 2, 6, then 1, 3, 5, 7, 9.
        static constexpr int kStart[] = {0, 4, 2, 1};
        static constexpr int kStep[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
            for (int row = kStart[pass]; row < desc.Height; row += kStep[pass]) {
                if (!readRow(row)) return 0;
            }
        }
    } else {
        for (int row = 0; row < desc.Height; ++row) {
            if (!readRow(row)) return 0;
        }
    }
    return 1;
}

// Lets a unique_ptr release the map through giflib, which allocated it.
struct MapFree {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

// Indexes the picture into at most 256 colours. transparentIndex is set to
// the index used for transparent pixels, or -1.
bool IndexColours(const ImageBGRA8& image, bool withAlpha, std::vector<GifByteType>& indices,
                  std::vector<GifColorType>& palette, int& transparentIndex)
{
    const size_t count = static_cast<size_t>(image.pixelCount);
    const Pixel8* pixels = image.Pixels();
    auto isTransparent = [&](const Pixel8& p) { return withAlpha && p.a < 128; };
    bool anyTransparent = false;
    for (size_t i = 0; i < count && withAlpha; ++i) {
        if (isTransparent(pixels[i])) {
            anyTransparent = true;
            break;
        }
    }
    // One entry is held back for transparency, so that 255 colours plus the transparent one still
    // fit a byte index.
    const size_t maxColours = anyTransparent ? 255 : 256;
    indices.resize(count);
    palette.clear();

    // Exact colours when they fit.
    std::unordered_map<uint32_t, int> lookup;
    bool exact = true;
    for (size_t i = 0; i < count; ++i) {
        // Transparent pixels take no palette entry; their index is filled in at the end.
        if (isTransparent(pixels[i])) continue;
        // Alpha is left out of the key, so equal colours with different alpha share one entry.
        const uint32_t key = (uint32_t{pixels[i].r} << 16) | (uint32_t{pixels[i].g} << 8) | pixels[i].b;
        auto [it, inserted] = lookup.try_emplace(key, static_cast<int>(palette.size()));
        if (inserted) {
            // Reached by the first colour that no longer fits: the 257th, or the 256th when an
            // entry is held back.
            if (palette.size() == maxColours) {
                exact = false;
                break;
            }
            palette.push_back(GifColorType{pixels[i].r, pixels[i].g, pixels[i].b});
        }
        indices[i] = static_cast<GifByteType>(it->second);
    }
    if (!exact) {
        std::vector<GifByteType> red(count), green(count), blue(count);
        for (size_t i = 0; i < count; ++i) {
            red[i] = pixels[i].r;
            green[i] = pixels[i].g;
            blue[i] = pixels[i].b;
        }
        // Passed in as the limit and returned by giflib as the number of entries used. The
        // quantiser rewrites all indices, including those set by the unfinished exact pass.
        int mapSize = static_cast<int>(maxColours);
        std::vector<GifColorType> quantised(256);
        if (GifQuantizeBuffer(static_cast<unsigned>(image.width), static_cast<unsigned>(image.height), &mapSize,
                              red.data(), green.data(), blue.data(), indices.data(),
                              quantised.data()) == GIF_ERROR) {
            return false;
        }
        palette.assign(quantised.begin(), quantised.begin() + std::clamp(mapSize, 1, 256));
    }
    transparentIndex = -1;
    if (anyTransparent) {
        transparentIndex = static_cast<int>(palette.size());
        palette.push_back(GifColorType{0, 0, 0});
        // Has to follow the quantiser, which also assigns ordinary colours to the transparent
        // pixels.
        for (size_t i = 0; i < count; ++i) {
            if (isTransparent(pixels[i])) indices[i] = static_cast<GifByteType>(transparentIndex);
        }
    }
    return true;
}

struct GifWriter {
    GifFileType* gif = nullptr;
    // Closing writes the trailer; the result says whether that worked.
    int Close()
    {
        int error = 0;
        const int ok = gif && EGifCloseFile(gif, &error) == GIF_OK;
        // Cleared so that the destructor, which calls Close() again, does not close the same file
        // twice.
        gif = nullptr;
        return ok;
    }
    ~GifWriter() { Close(); }
};

}  // namespace

int DecodeGif(const uint8_t* data, size_t size, ImageBGRA8& image)
{
    // Signature and version take 6 bytes; only the signature is compared here.
    if (size < 6 || std::memcmp(data, "GIF", 3) != 0) return 0;
    // Declared before reader, so it outlives the decoder that points at it.
    MemorySource source{data, size, 0};
    GifReader reader;
    int error = 0;
    reader.gif = DGifOpen(&source, ReadFromMemory, &error);
    if (!reader.gif) return 0;
    const int ok = ReadFirstFrame(reader.gif, size, image);
    // ReadFirstFrame may fail after allocating the picture, for example on a truncated line, so
    // the buffer is released here for all its failures.
    if (!ok) FreeImageBuffer(image);
    return ok;
}

int EncodeGif(const ImageBGRA8& image, bool withAlpha, std::vector<uint8_t>& bytes)
{
    // GIF stores width and height in 16-bit fields.
    if (!image.HasPixels() || image.width > 65535 || image.height > 65535) return 0;
    std::vector<GifByteType> indices;
    std::vector<GifColorType> palette;
    int transparentIndex = -1;
    if (!IndexColours(image, withAlpha, indices, palette, transparentIndex)) return 0;

    // Colour maps hold a power of two of entries, at least two.
    int mapSize = 2;
    while (mapSize < static_cast<int>(palette.size())) mapSize *= 2;
    // Pads with black up to the power of two: 5 colours give a map of 8 with three unused entries.
    palette.resize(static_cast<size_t>(mapSize), GifColorType{0, 0, 0});
    std::unique_ptr<ColorMapObject, MapFree> map(GifMakeMapObject(mapSize, palette.data()));
    if (!map) return 0;

    // Failures up to here leave the caller's vector untouched; after a later one it may hold part
    // of a file, so only the result tells whether it is usable.
    bytes.clear();
    GifWriter writer;
    int error = 0;
    writer.gif = EGifOpen(&bytes, WriteToVector, &error);
    if (!writer.gif) return 0;
    // The transparency extension belongs to GIF89a. The version must be set before the screen
    // descriptor, because that call writes the file header.
    EGifSetGifVersion(writer.gif, transparentIndex >= 0);
    if (EGifPutScreenDesc(writer.gif, image.width, image.height, map->BitsPerPixel, 0, map.get()) == GIF_ERROR) {
        return 0;
    }
    if (transparentIndex >= 0) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.TransparentColor = transparentIndex;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&gcb, extension);
        if (EGifPutExtension(writer.gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) ==
            GIF_ERROR) {
            return 0;
        }
    }
    // No local colour map is given, so the frame uses the global one written with the screen
    // descriptor.
    if (EGifPutImageDesc(writer.gif, 0, 0, image.width, image.height, false, nullptr) == GIF_ERROR) return 0;
    for (int32_t y = 0; y < image.height; ++y) {
        if (EGifPutLine(writer.gif, indices.data() + static_cast<size_t>(y) * image.width, image.width) ==
            GIF_ERROR) {
            return 0;
        }
    }
    // Closed explicitly rather than by the destructor, so that a failure while finishing the file
    // reaches the caller.
    return writer.Close();
}

}  // namespace codecs
