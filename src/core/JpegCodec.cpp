#include "core/JpegCodec.h"

#include "core/ImageCodec.h"
#include "core/PhotoMetadata.h"
#include "platform/File.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to the call that set the trap. The frames the jump leaves
// are libjpeg's own C frames and our "Body" functions, which hold no objects
// with destructors; the state to clean up lives in the caller's holder.
struct ErrorTrap {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    bool damaged;
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorTrap*>(cinfo->err)->jump, 1);
}

// Warnings that mean the entropy-coded data is cut or corrupt: libjpeg would go
// on and fill the rest with grey, but the picture is not the photo any more
// and the decode fails, so it stops here. Going on could take long: a few
// hundred bytes of arithmetic-coded data may declare 50 million pixels, which
// libjpeg would all decode from nothing.
void EmitMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0) return;
    cinfo->err->num_warnings++;
    switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC: {
        ErrorTrap* trap = reinterpret_cast<ErrorTrap*>(cinfo->err);
        trap->damaged = true;
        std::longjmp(trap->jump, 1);
    }
    default:
        break;
    }
}

void OutputMessage(j_common_ptr) {}

jpeg_error_mgr* InstallTrap(ErrorTrap& trap)
{
    jpeg_std_error(&trap.manager);
    trap.manager.error_exit = ErrorExit;
    trap.manager.emit_message = EmitMessage;
    trap.manager.output_message = OutputMessage;
    trap.damaged = false;
    return &trap.manager;
}

constexpr int kRowBatch = 16;

struct Decoder {
    jpeg_decompress_struct cinfo{};
    ErrorTrap trap{};
    bool created = false;
    ImageBGRA8 image{};           // freed unless handed to the caller
    std::vector<uint8_t> scratch;  // rows that do not go straight into the image

    ~Decoder()
    {
        if (created) jpeg_destroy_decompress(&cinfo);
        FreeImageBuffer(image);
    }
};

enum class DecodeMode { kFull, kDcOnly, kHeaderOnly, kSizeCheck };

// Whether the size a header declares can be real: within the image limits
// and no more 8 x 8 blocks than the file can hold. Huffman coding spends at
// least a bit on every block (its DC difference); arithmetic coding can spend
// far less, and its decoder makes up missing data as zeros without a warning,
// so a few hundred bytes could have it decode 50 million pixels from
// nothing: it is held to 1024 blocks a byte, still a hundred times what any
// real photo reaches. A damaged header is so refused before libjpeg
// allocates coefficient buffers or decodes a single row.
bool DeclaredSizeFits(const jpeg_decompress_struct& cinfo, size_t size)
{
    if (!IsSaneImageSize(cinfo.image_width, cinfo.image_height)) return false;
    uint64_t blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& component = cinfo.comp_info[c];
        blocks += uint64_t{component.width_in_blocks} * component.height_in_blocks;
    }
    return blocks <= uint64_t{size} * (cinfo.arith_code ? 1024 : 8);
}

void CmykToBgra(const uint8_t* cmyk, Pixel8* out, int32_t count)
{
    for (int32_t x = 0; x < count; ++x, cmyk += 4) {
        const unsigned k = cmyk[3];
        out[x].r = static_cast<uint8_t>(cmyk[0] * k / 255);
        out[x].g = static_cast<uint8_t>(cmyk[1] * k / 255);
        out[x].b = static_cast<uint8_t>(cmyk[2] * k / 255);
        out[x].a = 255;
    }
}

// Everything that may end in ErrorExit. 1 done, 0 refused.
int DecodeBody(Decoder& d, const uint8_t* data, size_t size, int32_t maxSide, DecodeMode mode)
{
    jpeg_decompress_struct& cinfo = d.cinfo;
    jpeg_create_decompress(&cinfo);
    d.created = true;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) return 0;
    const int64_t width = cinfo.image_width;
    const int64_t height = cinfo.image_height;
    if (width <= 0 || height <= 0 || width > maxSide || height > maxSide) return 0;
    if (mode != DecodeMode::kHeaderOnly && !DeclaredSizeFits(cinfo, size)) return 0;
    if (mode == DecodeMode::kHeaderOnly || mode == DecodeMode::kSizeCheck) {
        d.image.width = static_cast<int32_t>(width);
        d.image.height = static_cast<int32_t>(height);
        return 1;
    }

    cinfo.do_block_smoothing = FALSE;
    cinfo.do_fancy_upsampling = TRUE;
    cinfo.dct_method = JDCT_ISLOW;
    if (mode == DecodeMode::kDcOnly) {
        // One sample per 8 x 8 block straight from its DC coefficient.
        cinfo.scale_num = 1;
        cinfo.scale_denom = 8;
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;

    // The reduced picture keeps whole blocks only: the partial last column
    // and row of blocks are dropped.
    const int64_t keepWidth = mode == DecodeMode::kDcOnly ? width / 8 : width;
    const int64_t keepHeight = mode == DecodeMode::kDcOnly ? height / 8 : height;
    if (!IsSaneImageSize(keepWidth, keepHeight)) return 0;

    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 4 || cinfo.output_width < keepWidth ||
        cinfo.output_height < keepHeight)
        return 0;
    if (!CreateImageBGRA8(d.image, static_cast<int32_t>(keepWidth), static_cast<int32_t>(keepHeight)))
        return 0;

    const bool direct = !cmyk && cinfo.output_width == keepWidth;
    const size_t rowBytes = static_cast<size_t>(cinfo.output_width) * 4;
    d.scratch.resize(rowBytes * kRowBatch);
    JSAMPROW rows[kRowBatch];
    while (cinfo.output_scanline < cinfo.output_height) {
        const int32_t y = static_cast<int32_t>(cinfo.output_scanline);
        const int32_t batch = static_cast<int32_t>(
            std::min<int64_t>(kRowBatch, int64_t{cinfo.output_height} - y));
        for (int32_t i = 0; i < batch; ++i) {
            rows[i] = direct && y + i < keepHeight ? reinterpret_cast<JSAMPROW>(d.image.Row(y + i))
                                                   : d.scratch.data() + rowBytes * i;
        }
        const int32_t got = static_cast<int32_t>(jpeg_read_scanlines(&cinfo, rows, batch));
        if (got <= 0) return 0;
        if (!direct) {
            for (int32_t i = 0; i < got && y + i < keepHeight; ++i) {
                Pixel8* out = d.image.Row(y + i);
                if (cmyk) {
                    CmykToBgra(rows[i], out, d.image.width);
                } else {
                    std::memcpy(out, rows[i], static_cast<size_t>(d.image.width) * 4);
                }
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    return d.trap.damaged ? 0 : 1;
}

int DecodeJpeg(const uint8_t* data, size_t size, ImageBGRA8& out, int32_t maxSide, DecodeMode mode)
{
    if (!data || size == 0) return 0;
    Decoder d;
    d.cinfo.err = InstallTrap(d.trap);
    if (setjmp(d.trap.jump)) return 0;
    if (!DecodeBody(d, data, size, maxSide, mode)) return 0;
    if (mode == DecodeMode::kHeaderOnly || mode == DecodeMode::kSizeCheck) {
        out.width = d.image.width;
        out.height = d.image.height;
        d.image = ImageBGRA8{};
        return 1;
    }
    FreeImageBuffer(out);
    out = d.image;
    d.image = ImageBGRA8{};
    return 1;
}

struct Encoder {
    jpeg_compress_struct cinfo{};
    ErrorTrap trap{};
    bool created = false;
    unsigned char* buffer = nullptr;  // grown by libjpeg with malloc
    unsigned long size = 0;
    const JpegQuantTable* table = nullptr;
    int quality = 75;
    bool subsample = true;

    ~Encoder()
    {
        if (created) jpeg_destroy_compress(&cinfo);
        std::free(buffer);
    }
};

void EncodeBody(Encoder& e, const ImageBGRA8& image)
{
    jpeg_compress_struct& cinfo = e.cinfo;
    const int quality = e.quality;
    jpeg_create_compress(&cinfo);
    e.created = true;
    jpeg_mem_dest(&cinfo, &e.buffer, &e.size);

    cinfo.image_width = static_cast<JDIMENSION>(image.width);
    cinfo.image_height = static_cast<JDIMENSION>(image.height);
    // The pixels go in as they lie in memory (B, G, R, unused); the colour
    // conversion is the same arithmetic as for R, G, B input.
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    cinfo.optimize_coding = TRUE;
    cinfo.dct_method = JDCT_IFAST;
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    if (e.subsample) jpeg_set_colorspace(&cinfo, JCS_YCbCr);  // luminance 2 x 2: 4:2:0
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (e.table) {
        unsigned int basic[64];
        for (int i = 0; i < 64; ++i) basic[i] = e.table->values[i];
        jpeg_add_quant_table(&cinfo, 0, basic, jpeg_quality_scaling(quality), TRUE);
    }
    cinfo.write_JFIF_header = TRUE;
    cinfo.density_unit = 1;
    cinfo.X_density = 72;
    cinfo.Y_density = 72;

    jpeg_start_compress(&cinfo, TRUE);
    JSAMPROW rows[kRowBatch];
    while (cinfo.next_scanline < cinfo.image_height) {
        const int32_t y = static_cast<int32_t>(cinfo.next_scanline);
        const int32_t batch = std::min<int32_t>(kRowBatch, image.height - y);
        for (int32_t i = 0; i < batch; ++i) rows[i] = reinterpret_cast<JSAMPROW>(image.Row(y + i));
        jpeg_write_scanlines(&cinfo, rows, static_cast<JDIMENSION>(batch));
    }
    jpeg_finish_compress(&cinfo);
}

enum class QualityFloor { kFile, kMemory };

int Encode(const ImageBGRA8& image, const JpegQuantTable* table, int quality, QualityFloor floor,
           unsigned char** block, size_t* size)
{
    if (!image.data || image.width <= 0 || image.height <= 0) return 0;
    bool subsample = true;
    if (quality > 100) {
        subsample = false;
        quality %= 100;
    }
    if (table && table->values[0] == 0) table = nullptr;
    if (quality == 0) {
        quality = 100;
    } else if (quality < 2) {
        // libjpeg takes 0 as its lowest quality, 1.
        quality = floor == QualityFloor::kFile ? 2 : 0;
    }

    // Everything the trapped code needs lives in the holder, not in locals
    // that a longjmp could leave stale.
    Encoder e;
    e.table = table;
    e.quality = quality;
    e.subsample = subsample;
    e.cinfo.err = InstallTrap(e.trap);
    if (setjmp(e.trap.jump)) return 0;
    EncodeBody(e, image);
    if (!e.buffer || e.size == 0) return 0;
    *block = e.buffer;
    *size = e.size;
    e.buffer = nullptr;
    return 1;
}

bool HasJpegExtension(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == "jpg" || ext == "jpeg";
}

}  // namespace

int SaveImageAsJpeg(const ImageBGRA8& image, const std::string& path, const JpegQuantTable* table,
                    int quality)
{
    if (!HasJpegExtension(path)) return 0;
    unsigned char* block = nullptr;
    size_t size = 0;
    if (!Encode(image, table, quality, QualityFloor::kFile, &block, &size)) return 0;
    const int done = platform::WriteFileAtomic(path, block, size);
    std::free(block);
    return done;
}

int EncodeJpegToMemory(unsigned char** block, const ImageBGRA8& image, const JpegQuantTable* table,
                       size_t* size, int quality)
{
    if (!block || *block || !size) return 0;
    return Encode(image, table, quality, QualityFloor::kMemory, block, size);
}

int DecodeJpegFromMemory(const uint8_t* block, size_t size, ImageBGRA8& image)
{
    return DecodeJpeg(block, size, image, kMaxJpegDecodeSide, DecodeMode::kFull);
}

int DecodeJpegFile(const std::string& path, ImageBGRA8& image, int32_t maxSide)
{
    std::string contents;
    if (!platform::ReadWholeFile(path, contents)) return 0;
    return DecodeJpeg(reinterpret_cast<const uint8_t*>(contents.data()), contents.size(), image,
                      maxSide, DecodeMode::kFull);
}

int JpegDecodeDcOnly(const uint8_t* block, size_t size, ImageBGRA8& reduced)
{
    return DecodeJpeg(block, size, reduced, kMaxImageSide, DecodeMode::kDcOnly);
}

int ReadJpegSize(const uint8_t* block, size_t size, int32_t& width, int32_t& height)
{
    ImageBGRA8 header{};
    if (!DecodeJpeg(block, size, header, kMaxImageSide, DecodeMode::kHeaderOnly)) return 0;
    width = header.width;
    height = header.height;
    return 1;
}

int CheckJpegDeclaredSize(const uint8_t* block, size_t size)
{
    ImageBGRA8 header{};
    return DecodeJpeg(block, size, header, kMaxImageSide, DecodeMode::kSizeCheck);
}

int DecodeJpegThumbnailFromMemory(const uint8_t* block, size_t length, int side, ImageBGRA8& output)
{
    int32_t width = 0, height = 0;
    if (side <= 0 || !ReadJpegSize(block, length, width, height)) return 0;
    ScopedImage<ImageBGRA8> picture;
    // A picture below 8 x side on both sides would come out of the DC-only
    // decode smaller than the thumbnail and be blown up; it is decoded whole.
    const bool small = width < 8 * side && height < 8 * side;
    const int decoded = small ? DecodeJpegFromMemory(block, length, *picture)
                              : JpegDecodeDcOnly(block, length, *picture);
    if (!decoded) return 0;
    return FitThumbnail(*picture, output, side);
}

int LoadScaledJpegThumbnail(const std::string& path, int side, ImageBGRA8& output)
{
    std::string contents;
    if (!platform::ReadWholeFile(path, contents)) return 0;
    return DecodeJpegThumbnailFromMemory(reinterpret_cast<const uint8_t*>(contents.data()),
                                         contents.size(), side, output);
}

int LoadJpegPlatformThumbnail(int side, const std::string& path, ImageBGRA8& output)
{
    std::string contents;
    if (side <= 0 || !platform::ReadWholeFile(path, contents)) return 0;
    const auto* data = reinterpret_cast<const uint8_t*>(contents.data());
    int32_t width = 0, height = 0;
    if (!ReadJpegSize(data, contents.size(), width, height)) return 0;
    if (int64_t{width} * height > 2000000 && side > 120) {
        std::vector<uint8_t> embedded;
        ScopedImage<ImageBGRA8> thumbnail, reduced;
        if (!ReadExifThumbnail(data, contents.size(), embedded) ||
            !DecodeJpegFromMemory(embedded.data(), embedded.size(), *thumbnail) ||
            !MakePlatformThumbnail(120, *thumbnail, *reduced))
            return kThumbDecodeJpeg;
        return FinishEmbeddedThumbnail(*reduced, side, output);
    }
    ScopedImage<ImageBGRA8> picture;
    if (!DecodeJpeg(data, contents.size(), *picture, kMaxImageSide, DecodeMode::kFull)) return 0;
    return MakePlatformThumbnail(side, *picture, output) ? kThumbDone : kThumbFailed;
}
