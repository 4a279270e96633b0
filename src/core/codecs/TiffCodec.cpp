// TIFF through libtiff, on memory streams. Interleaved RGB and grey files of 8
// or 16 bits, in strips or tiles, are read directly (16-bit samples keep their
// high byte; associated alpha is un-premultiplied); every other layout
// (palette, bilevel, CMYK, YCbCr, separate planes) goes through libtiff's
// RGBA reader. Written
// files are 8-bit RGB (RGBA with alpha), LZW with the horizontal predictor,
// 72 dots per inch. libtiff's messages are swallowed: a damaged file is an
// ordinary 0 result here, not something to print.
#include "core/codecs/TiffCodec.h"

#include "core/ImageCodec.h"
#include "core/codecs/CodecCommon.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace codecs {
namespace {

// One memory stream for both directions: reading a file's bytes, or growing
// the bytes of a file being written.
struct MemoryStream {
    // The bytes being read belong to the caller and are not copied, so they must outlive the
    // stream.
    const uint8_t* data = nullptr;
    size_t size = 0;
    // A non-null vector puts the stream in writing mode; the callbacks test it before looking at
    // data and size.
    std::vector<uint8_t>* out = nullptr;
    uint64_t position = 0;
};

// Works in both modes, so a writer can read back what it has already written. Near the end it
// gives a short count (100 bytes, position 90, 50 wanted: 10 copied), and at the end it gives 0.
tmsize_t StreamRead(thandle_t handle, void* buffer, tmsize_t count)
{
    auto* s = static_cast<MemoryStream*>(handle);
    const size_t size = s->out ? s->out->size() : s->size;
    const uint8_t* data = s->out ? s->out->data() : s->data;
    // Testing the position first keeps size - position from wrapping below zero in the next step.
    if (count <= 0 || s->position >= size) return 0;
    const size_t n = std::min<size_t>(static_cast<size_t>(count), size - s->position);
    std::memcpy(buffer, data + s->position, n);
    s->position += n;
    return static_cast<tmsize_t>(n);
}

// Writes at the current position, overwriting bytes in place or growing the vector as needed. A
// reading stream answers -1, libtiff's sign of failure.
tmsize_t StreamWrite(thandle_t handle, void* buffer, tmsize_t count)
{
    auto* s = static_cast<MemoryStream*>(handle);
    if (!s->out || count < 0) return -1;
    const size_t end = static_cast<size_t>(s->position) + static_cast<size_t>(count);
    // The vector grows but is never cut here: patching 4 bytes at position 4 of a 1000-byte file
    // ends at 8 and must keep the other 992.
    if (end > s->out->size()) s->out->resize(end);
    std::memcpy(s->out->data() + s->position, buffer, static_cast<size_t>(count));
    s->position = end;
    return count;
}

// The offset is unsigned, so a step backwards arrives as a huge number and the 64-bit addition
// wraps to the right place: SEEK_END on 100 bytes with the bit pattern of -8 gives 92. SEEK_SET
// leaves the base at 0. A refused seek leaves the position unchanged.
toff_t StreamSeek(thandle_t handle, toff_t offset, int whence)
{
    auto* s = static_cast<MemoryStream*>(handle);
    const uint64_t size = s->out ? s->out->size() : s->size;
    uint64_t base = 0;
    if (whence == SEEK_CUR) base = s->position;
    if (whence == SEEK_END) base = size;
    const uint64_t target = base + offset;
    // Reads may not seek past the end; a writer may (the gap is zero-filled).
    if (!s->out && target > size) return static_cast<toff_t>(-1);
    // The 4 GiB limit has to come before the resize below, since seeking alone makes a writer
    // allocate the whole gap.
    if (s->out && target > (uint64_t{1} << 32)) return static_cast<toff_t>(-1);
    if (s->out && target > size) s->out->resize(static_cast<size_t>(target));
    s->position = target;
    return target;
}

// Nothing to release: the stream and its bytes belong to whoever opened it.
int StreamClose(thandle_t) { return 0; }

toff_t StreamSize(thandle_t handle)
{
    auto* s = static_cast<MemoryStream*>(handle);
    return s->out ? s->out->size() : s->size;
}

// Hands out the caller's buffer itself, without a copy. A writer refuses, because its vector may
// move whenever it grows and would leave the map dangling.
int StreamMap(thandle_t handle, void** base, toff_t* size)
{
    auto* s = static_cast<MemoryStream*>(handle);
    if (s->out) return 0;
    *base = const_cast<uint8_t*>(s->data);
    *size = s->size;
    return 1;
}

void StreamUnmap(thandle_t, void*, toff_t) {}

// Returning 1 tells libtiff that the message has been dealt with, so it does not go on to the
// process-wide handler.
int QuietHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Closing also flushes what a writer still holds, through the stream callbacks. The MemoryStream
// must therefore still exist when the handle goes.
struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// libtiff keeps the address of the stream, so callers declare the stream before the handle and let
// it die after it. The options are needed only during the open call and are freed on return. A
// null handle means that the open failed.
TiffHandle OpenStream(MemoryStream& stream, const char* mode)
{
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), QuietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), QuietHandler, nullptr);
    // No single buffer beyond what the largest accepted picture needs.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t{1} << 31);
    return TiffHandle(TIFFClientOpenExt("memory", mode, &stream, StreamRead, StreamWrite, StreamSeek,
                                        StreamClose, StreamSize, StreamMap, StreamUnmap, options.get()));
}

// The description of the first directory that the readers work from. Samples counts everything
// stored per pixel, colour and extra samples together.
struct Layout {
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    int alphaSample = -1;  // index of the alpha sample, -1 without one
    bool associatedAlpha = false;
};

// Only gathers values and refuses nothing. A missing width or height stays 0 and is left to the
// size check in DecodeTiff; the Defaulted calls fill in the TIFF default for an absent tag.
Layout ReadLayout(TIFF* tif)
{
    Layout l;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.sampleFormat);
    // This tag has no default. Leaving it 0 would mean min-is-white, whereas 0xFFFF matches no
    // case in DirectlyReadable and sends the file to the RGBA reader.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric)) l.photometric = 0xFFFF;
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0 && extra) {
        // Extra samples follow the colour samples, so the first one sits at the index equal to
        // their number: 4 samples with 1 extra gives 3 colours and alpha at index 3. An extra
        // sample of unspecified meaning is not taken for alpha.
        const int colorSamples = l.samples - extraCount;
        if (colorSamples >= 1 && (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA)) {
            l.alphaSample = colorSamples;
            l.associatedAlpha = extra[0] == EXTRASAMPLE_ASSOCALPHA;
        }
    }
    return l;
}

// States what ConvertPixels can rely on: whole-byte unsigned samples, interleaved, with at least
// three of them for RGB and one for grey. Loosening a test here needs matching code there and in
// the size sums of both readers.
bool DirectlyReadable(const Layout& l)
{
    if (l.planar != PLANARCONFIG_CONTIG) return false;
    if (l.sampleFormat != SAMPLEFORMAT_UINT || (l.bits != 8 && l.bits != 16)) return false;
    if (l.photometric == PHOTOMETRIC_RGB) return l.samples >= 3;
    if (l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE) {
        return l.samples >= 1;
    }
    return false;
}

// Converts count interleaved pixels of the file's layout into B, G, R, A.
void ConvertPixels(const Layout& l, const uint8_t* in, uint32_t count, Pixel8* out)
{
    // DirectlyReadable lets through RGB and the two grey kinds only, so whatever is not RGB is
    // grey.
    const bool grey = l.photometric != PHOTOMETRIC_RGB;
    const bool invert = l.photometric == PHOTOMETRIC_MINISWHITE;
    for (uint32_t x = 0; x < count; ++x) {
        // At most four samples are loaded and absent ones stay 0. Further extra samples are
        // stepped over, because the index below is computed with the full sample count.
        uint8_t s[4] = {0, 0, 0, 0};
        for (int c = 0; c < 4 && c < l.samples; ++c) {
            const size_t index = static_cast<size_t>(x) * l.samples + c;
            if (l.bits == 16) {
                uint16_t v;
                // The byte buffer promises no alignment for 16-bit values, hence the copy. libtiff
                // has already put the samples in the machine's byte order, so the shift below
                // takes the high byte: 0xABCD gives 0xAB.
                std::memcpy(&v, in + index * 2, 2);
                s[c] = static_cast<uint8_t>(v >> 8);
            } else {
                s[c] = in[index];
            }
        }
        uint8_t r, g, b;
        if (grey) {
            // In a min-is-white file 0 is white, so it becomes 255 here.
            r = g = b = invert ? static_cast<uint8_t>(255 - s[0]) : s[0];
        } else {
            r = s[0];
            g = s[1];
            b = s[2];
        }
        uint8_t a = 255;
        // An alpha sample beyond the fourth was not loaded above; such a pixel stays opaque.
        if (l.alphaSample >= 0 && l.alphaSample < 4) {
            a = s[l.alphaSample];
            // Alpha 0 would divide by zero, and alpha 255 would change nothing.
            if (l.associatedAlpha && a > 0 && a < 255) {
                // Divides by alpha with rounding: colour 64 at alpha 128 gives (16320 + 64) / 128
                // = 128. A colour larger than its alpha, which a file may hold, would pass 255 and
                // is clamped: 200 at alpha 100 gives 510, stored as 255.
                auto unmul = [a](uint8_t c) { return static_cast<uint8_t>(std::min(255, (c * 255 + a / 2) / a)); };
                r = unmul(r);
                g = unmul(g);
                b = unmul(b);
            }
        }
        out[x] = Pixel8{b, g, r, a};
    }
}

// Reads the rows from top to bottom, which is also the order in which compressed strips decode
// without starting over. One unreadable row fails the whole picture.
int ReadScanlines(TIFF* tif, const Layout& l, ImageBGRA8& image)
{
    const tmsize_t lineSize = TIFFScanlineSize(tif);
    const size_t needed = static_cast<size_t>(l.width) * l.samples * (l.bits / 8);
    // ConvertPixels has no bounds of its own, so the line libtiff reports must hold every sample
    // it will index. For 100 pixels of 4 samples at 16 bits that is 800 bytes.
    if (lineSize <= 0 || static_cast<size_t>(lineSize) < needed) return 0;
    std::vector<uint8_t> line(static_cast<size_t>(lineSize));
    for (uint32_t y = 0; y < l.height; ++y) {
        if (TIFFReadScanline(tif, line.data(), y, 0) < 0) return 0;
        ConvertPixels(l, line.data(), l.width, image.Row(static_cast<int32_t>(y)));
    }
    return 1;
}

// Decodes tile by tile into one reused buffer and copies the part that lies inside the picture.
int ReadTiles(TIFF* tif, const Layout& l, ImageBGRA8& image)
{
    uint32_t tileWidth = 0, tileHeight = 0;
    if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight)) {
        return 0;
    }
    const size_t pixelBytes = static_cast<size_t>(l.samples) * (l.bits / 8);
    const tmsize_t tileSize = TIFFTileSize(tif);
    // Zero tile sides would keep the loops below from advancing. The size test, done in 64 bits,
    // guarantees that every row of a full tile lies inside the buffer.
    if (tileWidth == 0 || tileHeight == 0 || tileSize <= 0 ||
        static_cast<uint64_t>(tileSize) < uint64_t{tileWidth} * tileHeight * pixelBytes) {
        return 0;
    }
    std::vector<uint8_t> tile(static_cast<size_t>(tileSize));
    for (uint32_t y0 = 0; y0 < l.height; y0 += tileHeight) {
        for (uint32_t x0 = 0; x0 < l.width; x0 += tileWidth) {
            if (TIFFReadTile(tif, tile.data(), x0, y0, 0, 0) < 0) return 0;
            // Tiles at the right and bottom edges are stored at full size with padding. With a
            // width of 300 and tiles of 256, the second tile gives only 44 columns.
            const uint32_t columns = std::min(tileWidth, l.width - x0);
            const uint32_t rows = std::min(tileHeight, l.height - y0);
            for (uint32_t r = 0; r < rows; ++r) {
                // The source steps by the full tile width even when fewer columns are taken, since
                // the padding is part of each stored row.
                ConvertPixels(l, tile.data() + static_cast<size_t>(r) * tileWidth * pixelBytes, columns,
                              image.Row(static_cast<int32_t>(y0 + r)) + x0);
            }
        }
    }
    return 1;
}

// Lets libtiff do the colour conversion and decodes straight into the picture's own memory, so no
// second buffer of that size is needed. Tiles and strips both work here.
int ReadThroughRgba(TIFF* tif, const Layout& l, ImageBGRA8& image)
{
    char message[1024];
    // The call needs room for its reason, which is then dropped.
    if (!TIFFRGBAImageOK(tif, message)) return 0;
    auto* raster = reinterpret_cast<uint32_t*>(image.data);
    // Asking for a top-left origin makes the raster's rows run in the same order as the picture's.
    if (!TIFFReadRGBAImageOriented(tif, l.width, l.height, raster, ORIENTATION_TOPLEFT, 0)) return 0;
    const int64_t count = image.pixelCount;
    for (int64_t i = 0; i < count; ++i) {
        // Raster value and pixel share the same four bytes, so the value is taken out before the
        // pixel is stored over it.
        const uint32_t p = raster[i];
        image.Pixels()[i] = Pixel8{static_cast<uint8_t>(TIFFGetB(p)), static_cast<uint8_t>(TIFFGetG(p)),
                                   static_cast<uint8_t>(TIFFGetR(p)), static_cast<uint8_t>(TIFFGetA(p))};
    }
    return 1;
}

}  // namespace

// Works from cheap to costly: header checks first, then the allocation, then decoding. The picture
// is created only once the file could plausibly hold it, so a tiny file that claims huge
// dimensions costs no memory.
int DecodeTiff(const uint8_t* data, size_t size, ImageBGRA8& image)
{
    // A TIFF header alone takes 8 bytes.
    if (size < 8) return 0;
    MemoryStream stream;
    stream.data = data;
    stream.size = size;
    // The m in the mode turns off libtiff's memory mapping, so file bytes arrive through
    // StreamRead and its bounds.
    TiffHandle tif = OpenStream(stream, "rm");
    if (!tif) return 0;
    const Layout layout = ReadLayout(tif.get());
    if (!IsDecodableSize(layout.width, layout.height)) return 0;
    // Uncompressed pixels are all in the file: a size it cannot hold is
    // refused before the picture is allocated.
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
    // Rows are padded to whole bytes: 10 bilevel pixels are 10 bits and take 2 bytes.
    const uint64_t rowBytes = (uint64_t{layout.width} * layout.samples * layout.bits + 7) / 8;
    if (compression == COMPRESSION_NONE && rowBytes * layout.height > size) return 0;
    // The general-purpose compressions expand by a bounded factor at most
    // (deflate 1032:1, LZW under 4096:1, PackBits 64:1): a picture larger than
    // that times the whole file cannot be in it.
    uint64_t mostExpansion = 0;
    if (compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE) mostExpansion = 1032;
    if (compression == COMPRESSION_LZW) mostExpansion = 4096;
    if (compression == COMPRESSION_PACKBITS) mostExpansion = 64;
    // A 1000-byte PackBits file can give at most 64000 bytes, so anything claiming more is
    // refused. Compressions without a known factor keep 0 and skip this test.
    if (mostExpansion != 0 && rowBytes * layout.height > mostExpansion * size) return 0;
    // A scheme no codec here reads would fail on every strip: refuse it first.
    if (!TIFFIsCODECConfigured(compression)) return 0;
    if (!CreateImageBGRA8(image, static_cast<int32_t>(layout.width), static_cast<int32_t>(layout.height))) {
        return 0;
    }
    int ok = 0;
    // The layout is tested before the tiling, because ReadTiles and ReadScanlines accept only what
    // DirectlyReadable allows.
    if (!DirectlyReadable(layout)) {
        ok = ReadThroughRgba(tif.get(), layout, image);
    } else if (TIFFIsTiled(tif.get())) {
        ok = ReadTiles(tif.get(), layout, image);
    } else {
        ok = ReadScanlines(tif.get(), layout, image);
    }
    // The caller never receives a half-decoded picture: failure here gives back the memory
    // allocated above.
    if (!ok) FreeImageBuffer(image);
    return ok;
}

// Sets the tags, then writes row by row through the growing vector. Earlier contents of bytes are
// dropped, except when the picture has no pixels: then they stay untouched.
int EncodeTiff(const ImageBGRA8& image, bool withAlpha, std::vector<uint8_t>& bytes)
{
    if (!image.HasPixels()) return 0;
    bytes.clear();
    MemoryStream stream;
    stream.out = &bytes;
    {
        // The inner block closes the handle at its brace, so libtiff has flushed everything into
        // bytes before the final test looks at it.
        TiffHandle tif = OpenStream(stream, "w");
        if (!tif) return 0;
        TIFF* t = tif.get();
        const uint16_t samples = withAlpha ? 4 : 3;
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.width));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.height));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        // The predictor tag is known to libtiff only once the LZW codec is chosen, so it has to
        // follow the compression.
        TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, 72.0);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, 72.0);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        if (withAlpha) {
            // The colours are written as they are, not multiplied by alpha, and the file must say
            // so or readers would divide them. The fourth sample also needs this tag to count as
            // alpha.
            const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
            TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
        }
        // The default strip height is derived from the size of a row, so width, samples and bits
        // must be set by now.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
        std::vector<uint8_t> line(static_cast<size_t>(image.width) * samples);
        for (int32_t y = 0; y < image.height; ++y) {
            const Pixel8* in = image.Row(y);
            uint8_t* out = line.data();
            for (int32_t x = 0; x < image.width; ++x) {
                *out++ = in[x].r;
                *out++ = in[x].g;
                *out++ = in[x].b;
                if (withAlpha) *out++ = in[x].a;
            }
            if (TIFFWriteScanline(t, line.data(), static_cast<uint32_t>(y), 0) < 0) {
                bytes.clear();
                return 0;
            }
        }
        if (!TIFFWriteDirectory(t)) {
            bytes.clear();
            return 0;
        }
    }
    return bytes.empty() ? 0 : 1;
}

}  // namespace codecs
