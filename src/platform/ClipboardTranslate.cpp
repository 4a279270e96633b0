/*
 * Converts file lists between path vectors and URI text, and bitmaps between headered blocks, PNG
 * and BMP. The text side escapes paths one way and, on the way back, drops an address it cannot
 * turn into exactly one local path. On the bitmap side ReadDibLayout vets a block's header first
 * and yields the offset and stride that the pixel loops then use without further checks. Images go
 * to the caller's output argument, which must not be used when the return is 0.
 */
#include "platform/ClipboardTranslate.h"

#include <png.h>

#include <cstring>
#include <exception>
#include <limits>

#include "platform/Clipboard.h"
#include "platform/Utf.h"

namespace platform {

namespace {

constexpr size_t kInfoHeader = 40;
constexpr size_t kFileHeader = 14;
// At 4 bytes a pixel the cap is 1 GiB of rows. A side of 2^20 gives a row of 4 MiB, which still
// fits the signed 32-bit stride PngToDib hands to libpng.
constexpr int64_t kMaxPixels = int64_t{1} << 28;
constexpr int64_t kMaxSide = int64_t{1} << 20;

uint32_t U32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool Unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

std::string FileUri(const std::u16string& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : ToUtf8(path)) {
        if (Unreserved(c)) {
            uri.push_back(static_cast<char>(c));
        } else {
            uri.push_back('%');
            uri.push_back(hex[c >> 4]);
            uri.push_back(hex[c & 15]);
        }
    }
    return uri;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One address to a path, or false when it is not a local file address.
bool UriToPath(std::string_view uri, std::string& path)
{
    constexpr std::string_view kScheme = "file://";
    if (uri.size() < kScheme.size()) return false;
    for (size_t i = 0; i < kScheme.size(); ++i) {
        const char c = uri[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != kScheme[i]) return false;
    }
    uri.remove_prefix(kScheme.size());
    const size_t slash = uri.find('/');
    if (slash == std::string_view::npos) return false;
    const std::string_view host = uri.substr(0, slash);
    if (!host.empty() && host != "localhost") return false;
    uri.remove_prefix(slash);
    path.clear();
    for (size_t i = 0; i < uri.size(); ++i) {
        char c = uri[i];
        // Tested before decoding, so %3F still gives a file name with a question mark.
        if (c == '?' || c == '#') return false;  // queries and fragments are not file names
        if (c == '%') {
            if (i + 2 >= uri.size()) return false;
            const int hi = HexValue(uri[i + 1]);
            const int lo = HexValue(uri[i + 2]);
            if (hi < 0 || lo < 0) return false;
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        // Catches a decoded %00 as well, which would cut the name short in calls that take C
        // strings.
        if (c == '\0') return false;
        path.push_back(c);
    }
    // Names travel as UTF-16 here: bytes that are not UTF-8 would come back
    // as another name (U+FFFD), which could be another file.
    return ToUtf8(ToUtf16(path)) == path;
}

struct DibLayout {
    int32_t width = 0;
    int32_t height = 0;  // always positive here
    bool bottomUp = true;
    int bits = 0;
    size_t pixelOffset = 0;  // from the start of the block
    size_t stride = 0;
};

// Works out where the rows start and how long each is, and accepts the block only if the last row
// ends inside it. out is filled before that last test, so it may be used only when the result is
// true.
bool ReadDibLayout(const uint8_t* d, size_t size, DibLayout& out)
{
    if (size < kInfoHeader) return false;
    const uint32_t headerSize = U32(d);
    if (headerSize < kInfoHeader || headerSize > size) return false;
    const int32_t width = static_cast<int32_t>(U32(d + 4));
    const int32_t height = static_cast<int32_t>(U32(d + 8));
    const uint16_t planes = U16(d + 12);
    const uint16_t bits = U16(d + 14);
    const uint32_t compression = U32(d + 16);
    const uint32_t used = U32(d + 32);
    if (planes != 1 || (bits != 24 && bits != 32) || width <= 0 || height == 0 ||
        height == std::numeric_limits<int32_t>::min() || used > 256) {
        return false;
    }
    size_t offset = headerSize + static_cast<size_t>(used) * 4;
    if (compression == 3) {
        // Only the usual masks: red 0xFF0000, green 0xFF00, blue 0xFF.
        const uint8_t* masks = d + kInfoHeader;
        if (bits != 32 || kInfoHeader + 12 > size) return false;
        if (U32(masks) != 0xFF0000 || U32(masks + 4) != 0xFF00 || U32(masks + 8) != 0xFF) return false;
        // With a 40-byte header the three masks follow it and push the rows to 52; for a longer
        // header the offset stays as it is.
        if (headerSize == kInfoHeader) offset += 12;
    } else if (compression != 0) {
        return false;
    }
    // A negative height means the top row comes first. It is widened before the sign change;
    // afterwards height holds only the size and bottomUp the direction.
    const int64_t h = height < 0 ? -int64_t{height} : height;
    if (width > kMaxSide || h > kMaxSide || int64_t{width} * h > kMaxPixels) return false;
    out.width = width;
    out.height = static_cast<int32_t>(h);
    out.bottomUp = height > 0;
    out.bits = bits;
    out.pixelOffset = offset;
    // Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, which round up to 3
    // words or 12 bytes.
    out.stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    return offset <= size && out.stride * static_cast<size_t>(out.height) <= size - offset;
}

}  // namespace

std::string FormatUriList(const std::vector<std::u16string>& paths)
{
    std::string text;
    for (const std::u16string& p : paths) {
        text.append(FileUri(p));
        text.append("\r\n");
    }
    return text;
}

std::string FormatCopiedFiles(const std::vector<std::u16string>& paths, uint32_t dropEffect)
{
    // Any effect other than 2 is written as copy.
    std::string text = dropEffect == 2 ? "cut" : "copy";
    for (const std::u16string& p : paths) {
        text.push_back('\n');
        text.append(FileUri(p));
    }
    return text;
}

std::vector<std::u16string> ParseUriList(std::string_view text)
{
    std::vector<std::u16string> paths;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        std::string path;
        if (UriToPath(line, path)) paths.push_back(ToUtf16(path));
    }
    return paths;
}

uint32_t CopiedFilesEffect(std::string_view text)
{
    const std::string_view first = text.substr(0, text.find('\n'));
    if (first == "copy" || first == "copy\r") return 1;
    if (first == "cut" || first == "cut\r") return 2;
    return 0;
}

int IsSaneDibBlock(const std::vector<uint8_t>& dib)
{
    DibLayout layout;
    return ReadDibLayout(dib.data(), dib.size(), layout) ? 1 : 0;
}

int DibToPng(const std::vector<uint8_t>& dib, std::vector<uint8_t>& png)
{
    DibLayout layout;
    if (!ReadDibLayout(dib.data(), dib.size(), layout)) return 0;
    auto sourceRow = [&](int32_t y) {
        // For 3 rows stored bottom-up, output row 0 comes from stored row 2.
        const int32_t row = layout.bottomUp ? layout.height - 1 - y : y;
        return dib.data() + layout.pixelOffset + static_cast<size_t>(row) * layout.stride;
    };
    // Opaque images (and blocks whose alpha is 0 everywhere, which carry
    // none) are written without an alpha channel: a quarter less to pack.
    bool anyAlpha = false;
    bool allOpaque = true;
    if (layout.bits == 32) {
        for (int32_t y = 0; y < layout.height; ++y) {
            const uint8_t* src = sourceRow(y);
            for (int32_t x = 0; x < layout.width; ++x) {
                anyAlpha = anyAlpha || src[4 * x + 3] != 0;
                allOpaque = allOpaque && src[4 * x + 3] == 255;
            }
        }
    }
    // Alpha stays only when its values tell something: a mix of 0 and 255, or a single pixel at
    // 128, keeps it.
    const bool keepAlpha = layout.bits == 32 && anyAlpha && !allOpaque;
    const size_t channels = keepAlpha ? 4 : 3;
    const size_t step = static_cast<size_t>(layout.bits / 8);
    const size_t rowBytes = static_cast<size_t>(layout.width) * channels;
    std::vector<uint8_t> pixels;
    try {
        pixels.resize(rowBytes * static_cast<size_t>(layout.height));
    } catch (const std::exception&) {
        return 0;
    }
    for (int32_t y = 0; y < layout.height; ++y) {
        const uint8_t* src = sourceRow(y);
        uint8_t* dst = pixels.data() + static_cast<size_t>(y) * rowBytes;
        if (step == channels) {
            std::memcpy(dst, src, rowBytes);
            continue;
        }
        // Reached only for 32-bit rows written with 3 channels, where the fourth byte is stepped
        // over. The order blue, green, red is kept, since the image is declared as BGR below.
        for (int32_t x = 0; x < layout.width; ++x, dst += channels, src += step) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(layout.width);
    image.height = static_cast<png_uint_32>(layout.height);
    image.format = keepAlpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    // Counts unpacked bytes: 1024 by 1024 with alpha is exactly 4 MiB and still gets the normal
    // compression.
    if (pixels.size() > (size_t{4} << 20)) image.flags |= PNG_IMAGE_FLAG_FAST;
    // One pass into a buffer of the worst-case size, then trimmed.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    try {
        png.assign(size, 0);
    } catch (const std::exception&) {
        return 0;
    }
    // size goes in as the buffer's capacity and comes back as the bytes written, which the trim
    // below relies on.
    const int ok = png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr);
    png_image_free(&image);
    if (!ok) {
        png.clear();
        return 0;
    }
    png.resize(size);
    png.shrink_to_fit();
    return 1;
}

int PngToDib(const std::vector<uint8_t>& png, std::vector<uint8_t>& dib)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // Reads the image's dimensions but not its pixels, so an oversized one is turned away before
    // its block is allocated. Once this succeeds, each exit frees the image.
    if (png.empty() || !png_image_begin_read_from_memory(&image, png.data(), png.size())) return 0;
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide ||
        int64_t{image.width} * image.height > kMaxPixels) {
        png_image_free(&image);
        return 0;
    }
    // Asks libpng to convert whatever the file holds to 8-bit blue, green, red, alpha; a file
    // without alpha comes out opaque.
    image.format = PNG_FORMAT_BGRA;
    const size_t rowBytes = static_cast<size_t>(image.width) * 4;
    dib = NewDibBlock32(image.width, image.height);
    if (dib.empty()) {
        png_image_free(&image);
        return 0;
    }
    // A negative row stride makes libpng store the bottom row first, as the block keeps them.
    if (!png_image_finish_read(&image, nullptr, dib.data() + kInfoHeader, -static_cast<png_int_32>(rowBytes),
                               nullptr)) {
        png_image_free(&image);
        dib.clear();
        return 0;
    }
    png_image_free(&image);
    return 1;
}

int DibToBmpFile(const std::vector<uint8_t>& dib, std::vector<uint8_t>& bmp)
{
    DibLayout layout;
    if (!ReadDibLayout(dib.data(), dib.size(), layout)) return 0;
    if (dib.size() > std::numeric_limits<uint32_t>::max() - kFileHeader) return 0;
    try {
        bmp.assign(kFileHeader, 0);
        bmp.insert(bmp.end(), dib.begin(), dib.end());
    } catch (const std::exception&) {
        return 0;
    }
    bmp[0] = 'B';
    bmp[1] = 'M';
    PutU32(bmp.data() + 2, static_cast<uint32_t>(bmp.size()));
    // A 40-byte header with no masks or colour table puts the rows at 14 + 40 = 54.
    PutU32(bmp.data() + 10, static_cast<uint32_t>(kFileHeader + layout.pixelOffset));
    return 1;
}

int BmpFileToDib(const std::vector<uint8_t>& bmp, std::vector<uint8_t>& dib)
{
    if (bmp.size() < kFileHeader + kInfoHeader || bmp[0] != 'B' || bmp[1] != 'M') return 0;
    const uint32_t pixelsAt = U32(bmp.data() + 10);
    DibLayout layout;
    if (!ReadDibLayout(bmp.data() + kFileHeader, bmp.size() - kFileHeader, layout)) return 0;
    // The file may leave a gap before its pixels; the block has none.
    if (pixelsAt < kFileHeader + layout.pixelOffset || pixelsAt > bmp.size()) return 0;
    const size_t pixelBytes = layout.stride * static_cast<size_t>(layout.height);
    // ReadDibLayout tested the rows as if they followed the header directly; after a gap they end
    // later, so their end is checked again. pixelsAt is already known not to exceed the size, so
    // the subtraction cannot wrap.
    if (bmp.size() - pixelsAt < pixelBytes) return 0;
    // Readers of the block find the rows right after the header (and the
    // masks of a 40-byte one): a colour table, which 24- and 32-bit files
    // may carry without using it, is left out and its count cleared.
    const uint8_t* header = bmp.data() + kFileHeader;
    const size_t headerSize = U32(header);
    const size_t keep = headerSize + (U32(header + 16) == 3 && headerSize == kInfoHeader ? 12 : 0);
    try {
        dib.assign(bmp.begin() + kFileHeader, bmp.begin() + kFileHeader + keep);
        dib.insert(dib.end(), bmp.begin() + pixelsAt, bmp.begin() + pixelsAt + pixelBytes);
    } catch (const std::exception&) {
        return 0;
    }
    // With the table gone, a count left at 2 would make ReadDibLayout look for the rows 8 bytes
    // too far on.
    PutU32(dib.data() + 32, 0);
    return 1;
}

}  // namespace platform
