// algo_runner: applies one image algorithm to a 16-bit PNG and writes a 16-bit
// PNG, the pixel values used directly as working-space values; or writes a
// tone table. For checks with outside tools and for timing.
//
//   algo_runner [--threads N] [--time] [--dump-block FILE] ALGORITHM [key=value ...]
//               in.png out.png
//   algo_runner lut TYPE A B out.raw      65536 little-endian u16 entries
// --dump-block writes the step's parameter block as history and schemes
// store it (bricon: 12 bytes; autolevels, autocontrast: 1 byte; curve: the
// channel byte and the packed curves).
//
// Algorithms and their keys (defaults in brackets):
//   bricon        brightness [0] contrast [0]
//   visual        contrast brightness red green blue [0] strength [50]
//   autolevels    clip [2] linear [0]
//   autocontrast  clip [2] linear [0]
//   curve         channel [0] tables=FILE (65536 u16 a table, 1 or 3 tables)
//                 or packed=FILE (132 u16 samples a curve, 1 or 3 curves)
//   hsbcurve      tables=FILE (hue, saturation, lightness tables)
// 8-bit PNGs are widened to 16 bits (x 257); grey and RGB get opaque alpha.
#include "algorithms/Algorithm.h"
#include "algorithms/AutoLevel.h"
#include "algorithms/BrightnessContrast.h"
#include "algorithms/Curve.h"
#include "algorithms/HSBCurve.h"
#include "algorithms/ToneTables.h"
#include "algorithms/Visual.h"

#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Applies one named algorithm to a PNG: main splits the command line into options, name and keys,
// ReadPng16 fills the source, RunAlgorithm turns the keys into a parameter block and runs the
// algorithm, and WritePng16 stores the destination. RunAlgorithm's result is negative for an
// unknown name or bad parameters, 0 when the algorithm failed, and positive on success. The
// algorithm thread must be started before that call and is stopped right after it. The lut command
// leaves this path early and only writes a table. Errors end in a message on stderr and exit code
// 1.
int Fail(const std::string& message)
{
    std::fprintf(stderr, "algo_runner: %s\n", message.c_str());
    return 1;
}

// Closes the file on each return path, including those reached through a libpng error.
struct PngFile {
    FILE* file = nullptr;
    ~PngFile()
    {
        if (file) std::fclose(file);
    }
};

// Reads any PNG into B, G, R, A 16-bit pixels.
bool ReadPng16(const std::string& path, ImageBGRA16& image)
{
    PngFile f;
    f.file = std::fopen(path.c_str(), "rb");
    if (!f.file) return false;
    // Declared before setjmp: a libpng error jumps back over this frame.
    std::vector<png_bytep> rows;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 at first. An error in a later libpng call jumps back here with a nonzero
    // value, so this one branch cleans up for all of them. The info check comes first because
    // without info there is nothing to read.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, f.file);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // Checked before any memory is sized from the header's numbers.
    if (!IsSaneImageSize(width, height)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Turns palette images, grey below 8 bits and transparency chunks into plain channels, so the
    // steps below meet only 8 or 16 bits a channel.
    png_set_expand(png);
    png_set_expand_16(png);
    png_set_gray_to_rgb(png);
    // Adds the filler only where the image has no alpha by now; existing alpha is kept.
    png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    // PNG stores 16-bit samples high byte first; the swap gives the little-endian order the image
    // uses in memory.
    png_set_swap(png);
    // Must follow all the transform settings: only then does the row size below describe the
    // converted rows.
    png_read_update_info(png, info);
    // Four channels of two bytes make 8 bytes a pixel. Any other row size would not fit the image
    // rows that libpng writes into directly.
    if (png_get_rowbytes(png, info) != size_t(width) * 8 ||
        !CreateImageBGRA16(image, static_cast<int32_t>(width), static_cast<int32_t>(height))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // libpng gets all the row pointers at once, because an interlaced image fills its rows over
    // several passes.
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = reinterpret_cast<png_bytep>(image.Row(y));
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool WritePng16(const std::string& path, const ImageBGRA16& image)
{
    PngFile f;
    f.file = std::fopen(path.c_str(), "wb");
    if (!f.file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f.file);
    // The fastest compression level; the pixels are the same at any level, only the file is
    // larger.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, image.width, image.height, 16, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Set after the header is written, so that it affects only the rows. libpng converts a copy of
    // each row and the image stays unchanged.
    png_set_bgr(png);
    png_set_swap(png);
    for (int32_t y = 0; y < image.height; ++y) {
        png_write_row(png, reinterpret_cast<png_const_bytep>(image.Row(y)));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may fail to reach the disk only now, and the closing in PngFile ignores
    // errors.
    return std::fflush(f.file) == 0;
}

// Reads whole 16-bit values in the machine's byte order; a single odd byte at the end is dropped.
// An empty file succeeds with no values, so callers check the count where they need one.
bool ReadU16File(const std::string& path, std::vector<uint16_t>& values)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    values.clear();
    uint16_t buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 2, 4096, f)) > 0) values.insert(values.end(), buffer, buffer + n);
    std::fclose(f);
    return true;
}

// A missing key counts as success with the fallback. A given value must be a whole decimal number:
// "12" passes, "12x" and an empty text fail.
bool ParseInt(const std::map<std::string, std::string>& keys, const char* key, int64_t fallback,
              int64_t& value)
{
    const auto it = keys.find(key);
    if (it == keys.end()) {
        value = fallback;
        return true;
    }
    char* end = nullptr;
    value = std::strtoll(it->second.c_str(), &end, 10);
    return end && *end == '\0' && !it->second.empty();
}

// Reports every key the algorithm does not know, so that typos do not pass
// silently as defaults.
bool OnlyKeys(const std::map<std::string, std::string>& keys, std::vector<std::string> known)
{
    bool ok = true;
    for (const auto& [key, value] : keys) {
        if (std::find(known.begin(), known.end(), key) == known.end()) {
            std::fprintf(stderr, "algo_runner: unknown key %s\n", key.c_str());
            ok = false;
        }
    }
    return ok;
}

bool WriteBytes(const std::string& path, const void* data, size_t bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, bytes, f) == bytes;
    // fclose stands first so that the file is closed even after a short write, and its own result
    // reports data that could not be flushed.
    return std::fclose(f) == 0 && ok;
}

// Where --dump-block writes (empty: nowhere).
std::string g_blockPath;

bool DumpBlock(const void* data, size_t bytes)
{
    // No path counts as success, so callers need not ask whether a dump was wanted.
    if (g_blockPath.empty()) return true;
    if (WriteBytes(g_blockPath, data, bytes)) return true;
    std::fprintf(stderr, "algo_runner: cannot write %s\n", g_blockPath.c_str());
    return false;
}

int RunAlgorithm(const std::string& name, const std::map<std::string, std::string>& keys,
                 ImageBGRA16& source, ImageBGRA16& destination)
{
    int64_t v[7] = {};
    if (name == "bricon") {
        if (!OnlyKeys(keys, {"brightness", "contrast"}) || !ParseInt(keys, "brightness", 0, v[0]) ||
            !ParseInt(keys, "contrast", 0, v[1])) {
            return -1;
        }
        // The first field holds the block's own size. The block lives on this stack frame, which
        // lasts until Run has returned.
        BrightnessContrastParams block{sizeof(block), 0, int32_t(v[0]), int32_t(v[1])};
        if (!DumpBlock(&block, sizeof(block))) return -1;
        CBrightnessContrast algorithm;
        algorithm.SetImages(&source, &destination, &block);
        return algorithm.Run();
    }
    if (name == "visual") {
        const char* names[] = {"contrast", "brightness", "red", "green", "blue", "strength"};
        if (!OnlyKeys(keys, {names, names + 6})) return -1;
        // v is filled in the order of names, which must match the order of the fields in the block
        // below. Only the last, strength, defaults to 50.
        for (int i = 0; i < 6; ++i) {
            if (!ParseInt(keys, names[i], i == 5 ? 50 : 0, v[i])) return -1;
        }
        VisualParams block{sizeof(block), 0, int32_t(v[0]), int32_t(v[1]), int32_t(v[2]),
                           int32_t(v[3]), int32_t(v[4]), int32_t(v[5])};
        CVisual algorithm;
        algorithm.SetImages(&source, &destination, &block);
        return algorithm.Run();
    }
    if (name == "autolevels" || name == "autocontrast") {
        if (!OnlyKeys(keys, {"clip", "linear"}) || !ParseInt(keys, "clip", 2, v[0]) ||
            !ParseInt(keys, "linear", 0, v[1])) {
            return -1;
        }
        // Stores just the linear choice as 0 or 1, so linear=5 gives 1. The clip value is not part
        // of the stored block.
        const uint8_t stored = v[1] ? 1 : 0;
        if (!DumpBlock(&stored, 1)) return -1;
        if (name == "autolevels") {
            return v[1] ? AutoLevelsPerChannelLinear(&source, destination, double(v[0]))
                        : AutoLevelsPerChannel(&source, destination, double(v[0]));
        }
        // A negative clip would turn into a huge number in the unsigned cast below: -1 becomes
        // 4294967295.
        if (v[0] < 0) return -1;
        return v[1] ? AutoContrastLumaLinear(&source, destination)
                    : AutoContrastLuma(&source, destination, uint32_t(v[0]));
    }
    if (name == "curve") {
        if (!OnlyKeys(keys, {"channel", "tables", "packed"}) || !ParseInt(keys, "channel", 0, v[0])) {
            return -1;
        }
        std::vector<uint16_t> tables;
        // When both keys are given, tables wins and packed is not read.
        if (keys.count("tables")) {
            if (!ReadU16File(keys.at("tables"), tables)) return -1;
        } else if (keys.count("packed")) {
            std::vector<uint16_t> packed;
            if (!ReadU16File(keys.at("packed"), packed)) return -1;
            // Counts whole curves only: with 132 samples a curve, 396 values give 3 curves, and
            // 400 also give 3 with the last 4 ignored.
            const size_t curves = packed.size() / kPackedCurveSamples;
            tables.resize(curves * kToneLutSize);
            for (size_t c = 0; c < curves; ++c) {
                CurvePointsToLut(packed.data() + c * kPackedCurveSamples,
                                 tables.data() + c * kToneLutSize);
            }
        }
        // The block points into tables, so the vector must not be resized or destroyed before Run
        // returns.
        CurveParams block{sizeof(block), 0, int32_t(v[0]), uint32_t(tables.size()),
                          tables.empty() ? nullptr : tables.data()};
        if (!g_blockPath.empty()) {
            std::vector<uint8_t> stored;
            // Channels 1 to 3 need three tables and any other value needs one. The size is checked
            // before packing, as PackCurveStep gets a bare pointer without a length.
            const size_t needed = (v[0] >= 1 && v[0] <= 3 ? 3u : 1u) * kToneLutSize;
            if (tables.size() < needed || !PackCurveStep(int32_t(v[0]), tables.data(), stored) ||
                !DumpBlock(stored.data(), stored.size())) {
                return -1;
            }
        }
        CCurve algorithm;
        algorithm.SetImages(&source, &destination, &block);
        return algorithm.Run();
    }
    if (name == "hsbcurve") {
        std::vector<uint16_t> tables;
        // The count test comes before at(), which throws on a missing key. The size test is needed
        // because the algorithm receives only a pointer.
        if (!OnlyKeys(keys, {"tables"}) || !keys.count("tables") ||
            !ReadU16File(keys.at("tables"), tables) || tables.size() < 3u * kToneLutSize) {
            return -1;
        }
        CHSBCurve algorithm;
        algorithm.SetImages(&source, &destination, tables.data());
        return algorithm.Run();
    }
    return -1;
}

int DumpLut(int argc, char** argv)
{
    if (argc != 6) return Fail("usage: algo_runner lut TYPE A B out.raw");
    std::vector<uint16_t> table(kToneLutSize);
    // Base 0 lets the prefix choose the notation: 16, 0x10 and 020 are the same type.
    const long type = std::strtol(argv[2], nullptr, 0);
    BuildToneLut(table.data(), static_cast<uint16_t>(type), std::strtod(argv[3], nullptr),
                 std::strtod(argv[4], nullptr));
    FILE* f = std::fopen(argv[5], "wb");
    if (!f) return Fail("cannot write " + std::string(argv[5]));
    const bool ok = std::fwrite(table.data(), 2, table.size(), f) == table.size();
    if (std::fclose(f) != 0 || !ok) return Fail("cannot write " + std::string(argv[5]));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::string(argv[1]) == "lut") return DumpLut(argc, argv);
    int32_t threads = 0;
    bool timed = false;
    int i = 1;
    // Stops at the first argument that is not an option, which becomes the algorithm name. Options
    // after the name are therefore taken as keys.
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--threads" && i + 1 < argc) {
            threads = std::atoi(argv[++i]);
        } else if (arg == "--time") {
            timed = true;
        } else if (arg == "--dump-block" && i + 1 < argc) {
            g_blockPath = argv[++i];
        } else {
            break;
        }
    }
    if (argc - i < 3) {
        return Fail("usage: algo_runner [--threads N] [--time] [--dump-block FILE] ALGORITHM "
                    "[key=value ...] in.png out.png");
    }
    const std::string name = argv[i];
    std::map<std::string, std::string> keys;
    // Covers what lies between the name and the two file names at the end.
    for (int k = i + 1; k < argc - 2; ++k) {
        const std::string arg = argv[k];
        const size_t eq = arg.find('=');
        if (eq == std::string::npos) return Fail("expected key=value, got " + arg);
        // Splits at the first '=', so a value may contain more of them. A repeated key keeps its
        // last value.
        keys[arg.substr(0, eq)] = arg.substr(eq + 1);
    }
    ScopedImage<ImageBGRA16> source;
    ScopedImage<ImageBGRA16> destination;
    if (!ReadPng16(argv[argc - 2], *source)) return Fail(std::string("cannot read ") + argv[argc - 2]);

    CAlgorithmThread::Get().Start(threads);
    // The time includes parsing keys and reading table files, but not starting the thread or
    // reading and writing the PNGs.
    const auto start = std::chrono::steady_clock::now();
    const int result = RunAlgorithm(name, keys, *source, *destination);
    const auto end = std::chrono::steady_clock::now();
    CAlgorithmThread::Get().Stop();
    if (result < 0) return Fail("unknown algorithm or bad parameters: " + name);
    if (timed) {
        std::fprintf(stderr, "%s: %.2f ms\n", name.c_str(),
                     std::chrono::duration<double, std::milli>(end - start).count());
    }
    if (result == 0) return Fail(name + " failed (result 0)");
    if (!WritePng16(argv[argc - 1], *destination)) return Fail(std::string("cannot write ") + argv[argc - 1]);
    return 0;
}
