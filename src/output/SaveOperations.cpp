/*
 * Turns documents and pictures into files and reports the outcome mostly as a SaveResult.
 * SaveDocumentBack flattens and hands over to WriteImageReplacing, while SaveJpegWithPreset lets
 * the optimiser write and then calls FinishJpegSave. Both routes take a name from TemporaryBeside,
 * add metadata to that temporary and finish in RenameOver, so the target is touched last.
 * SaveDocumentOther and SaveActiveLayerPng pass their path straight to SaveImageFile, and
 * SaveProjectTo passes its own to SaveProjectFile.
 */
#include "output/SaveOperations.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>

#include "app/SaveLayerPng.h"
#include "app/Settings.h"
#include "core/BVDoc.h"
#include "core/ColorConvert.h"
#include "core/ImageCodec.h"
#include "core/JpegCodec.h"
#include "core/PhotoInfo.h"
#include "core/PhotoMetadata.h"
#include "core/ProjectFile.h"
#include "output/JpegOptimize.h"
#include "platform/File.h"
#include "platform/Utf.h"

namespace {

constexpr int kSaveBackJpegQuality = 195;  // 95 without chroma subsampling

size_t LastSeparator(std::u16string_view path)
{
    return path.find_last_of(u"/\\");
}

// A free name in the target's folder that keeps the target's extension (the
// writers pick the format by it): ".<stem>.~bv<random>.<ext>".
std::string TemporaryBeside(const std::string& target)
{
    // For "/p/a.jpg" a result looks like "/p/.a.~bv0012ab34.jpg". Staying in the same folder keeps
    // the later rename within one file system. After 16 taken names the result is empty, which
    // callers must treat as failure.
    const std::filesystem::path p(target);
    std::random_device device;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(device()));
        std::filesystem::path candidate =
            p.parent_path() / ("." + p.stem().string() + ".~bv" + tag + p.extension().string());
        std::error_code ec;
        if (!std::filesystem::exists(candidate, ec)) return candidate.string();
    }
    return {};
}

// Forces a finished temporary to disk before it is renamed over the user's file.
bool SyncFile(const std::string& path)
{
    // Without the sync, a crash could leave the rename on disk but not the contents, losing both
    // the old and the new picture. A read-only descriptor is enough for fsync.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

// Renames a finished temporary over the target; the temporary never stays.
bool RenameOver(const std::string& temporary, const std::string& target)
{
    std::error_code ec;
    if (SyncFile(temporary)) std::filesystem::rename(temporary, target, ec);
    else ec = std::make_error_code(std::errc::io_error);
    if (ec) platform::DeleteFileAt(temporary);
    return !ec;
}

// Modes other than 1 and 2 leave the file untouched and count as success, so a save that wants no
// metadata does not fail here.
int MetadataInto(const std::string& path, int32_t mode, const PhotoInfo& info)
{
    if (mode == 1) return UpdateFileExif(path, info);
    if (mode == 2) return SaveExifToFile(info, path);
    return 1;
}

}  // namespace

std::u16string PathStem(std::u16string_view path)
{
    const size_t slash = LastSeparator(path);
    std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of(u'.');
    // A dot at the start of the name is not an extension: ".profile" stays whole, "photo.tar.gz"
    // becomes "photo.tar".
    if (dot != std::u16string_view::npos && dot > 0) name = name.substr(0, dot);
    return std::u16string(name);
}

std::u16string PathFolder(std::u16string_view path)
{
    const size_t slash = LastSeparator(path);
    if (slash == std::u16string_view::npos) return {};
    return std::u16string(path.substr(0, slash + 1));
}

std::u16string GetLastSavePath(std::u16string_view kind, std::u16string_view sourcePath)
{
    if (sourcePath.empty()) return {};
    char16_t folder[kMaxRegText + 1]{};
    std::u16string out;
    // An empty stored value counts as none, which also guarantees that back() below has a
    // character to read. With "/out" stored, "/in/a.jpg" gives "/out/a"; without it, "/in/a".
    if (ReadRegString(folder, kLastSaveSection, kind, nullptr, kMaxRegText + 1, true) && folder[0] != 0) {
        out = folder;
        if (out.back() != u'/') out += u'/';
    } else {
        out = PathFolder(sourcePath);
    }
    return out + PathStem(sourcePath);
}

int FlattenDocumentTo8(const CBVDoc& document, ImageBGRA8& image)
{
    // Layers are combined at 16 bits and reduced only once at the end, so rounding does not add up
    // per layer and dithering can hide banding in smooth areas.
    ScopedImage<ImageBGRA16> flat;
    const Pixel16 black{0, 0, 0, 65535};
    if (!document.Flatten(*flat, black)) return 0;
    return ConvertImageToBGRA8Dithered(image, *flat) ? 1 : 0;
}

int32_t SaveProjectTo(std::u16string_view path, CBVDoc& document, PhotoInfo* info)
{
    if (path.empty()) return kSaveCannotCreate;
    const std::string target = platform::ToUtf8(path);
    // The folder must take a new file; the writer itself goes by way of a
    // temporary beside the target.
    const std::string folder = std::filesystem::path(target).parent_path().string();
    // Testing the folder first lets the caller tell a place that cannot be written from a writer
    // that failed later. A bare file name has an empty folder, which stands for the current
    // directory.
    if (access(folder.empty() ? "." : folder.c_str(), W_OK) != 0) return kSaveCannotCreate;
    if (info != nullptr) {
        // The adapter wraps the caller's info and exists only for this call.
        CPhotoInfoMetadata metadata(*info);
        return SaveProjectFile(target, document, &metadata) ? kSaveDone : kSaveFailed;
    }
    return SaveProjectFile(target, document, nullptr) ? kSaveDone : kSaveFailed;
}

// jpegQuality matters only for a JPEG target and withAlpha only for the others. A null info skips
// the metadata step.
int32_t WriteImageReplacing(const ImageBGRA8& image, std::u16string_view path, int withAlpha, int jpegQuality,
                            const PhotoInfo* info)
{
    const std::string target = platform::ToUtf8(path);
    const std::string temporary = TemporaryBeside(target);
    if (temporary.empty()) return kSaveFailed;
    // The type is read from the target, and the temporary carries the same extension, so
    // SaveImageFile arrives at the same format.
    int ok = GetImageFileType(std::string_view(target)) == kFileTypeJpeg
                 ? SaveImageAsJpeg(image, temporary, nullptr, jpegQuality)
                 : SaveImageFile(image, temporary, withAlpha);
    // Metadata goes in before the rename. If it fails, the temporary is deleted and the existing
    // target keeps its old contents.
    if (ok && info != nullptr) ok = SaveExifToFile(*info, temporary);
    if (!ok) {
        platform::DeleteFileAt(temporary);
        return kSaveFailed;
    }
    return RenameOver(temporary, target) ? kSaveDone : kSaveFailed;
}

int32_t SaveDocumentBack(const CBVDoc& document, const PhotoInfo* info)
{
    const std::u16string path(document.m_path);
    const int type = GetImageFileType(std::u16string_view(path));
    // Rejected before flattening, so an unsuitable document costs no rendering and never reaches a
    // writer.
    if (path.empty() || type == kFileTypeUnknown || type == kFileTypeRaw) return kSaveFailed;
    ScopedImage<ImageBGRA8> image;
    if (!FlattenDocumentTo8(document, *image)) return kSaveNoImage;
    switch (type) {
    case kFileTypeJpeg: return WriteImageReplacing(*image, path, 0, kSaveBackJpegQuality, info);
    case kFileTypePng: return WriteImageReplacing(*image, path, 1, 0, info);
    case kFileTypeTiff: return WriteImageReplacing(*image, path, 0, 0, info);
    // GIF and the types under default pass a null info, so no metadata is written for them.
    case kFileTypeGif: return WriteImageReplacing(*image, path, 1, 0, nullptr);
    default: return WriteImageReplacing(*image, path, 0, 0, nullptr);
    }
}

int32_t SaveDocumentOther(const CBVDoc& document, std::u16string_view path)
{
    ScopedImage<ImageBGRA8> image;
    if (!FlattenDocumentTo8(document, *image)) return kSaveNoImage;
    // Flattening is tried first, so a document without a picture reports kSaveNoImage even if the
    // extension is unusable too.
    if (GetKitFormat(path) == kKitNone) return kSaveFailed;
    return SaveImageFile(*image, path, 0) ? kSaveDone : kSaveFailed;
}

int32_t SaveActiveLayerPng(const CBVDoc& document, std::u16string_view path)
{
    // Held through conversion and writing, so code that takes the same lock cannot change the
    // layer meanwhile. The mutex is recursive, so a caller on this thread may already hold it.
    std::lock_guard<std::recursive_mutex> guard(document.m_lock);
    const CBVLayer* layer = document.GetActiveLayer();
    ScopedImage<ImageBGRA8> image;
    if (layer == nullptr || !layer->m_pixels.HasPixels() || !ConvertImageToBGRA8Dithered(*image, layer->m_pixels)) {
        return kSaveNoImage;
    }
    return SaveImageFile(*image, path, 1) ? kSaveDone : kSaveFailed;
}

int32_t JpegTargetAfterMetadata(int32_t targetKB, uint32_t allowance)
{
    // 64-bit arithmetic keeps large targets from overflowing. 500 KB with 20000 bytes of metadata
    // gives 492000 bytes, rounded to 480 KB. 10 KB with the same metadata would be negative, is
    // raised to 1024 bytes and gives 1 KB.
    int64_t bytes = static_cast<int64_t>(targetKB) * 1024 - static_cast<int64_t>(allowance);
    if (bytes < 1024) bytes = 1024;
    return static_cast<int32_t>((bytes + 512) / 1024);
}

void SetJpegOutputPath(JpegOptimizeParams& block, std::u16string_view path)
{
    // Clearing the whole field and copying at most one unit less than its length keeps the path
    // terminated and leaves no remains of an earlier, longer one.
    std::fill(std::begin(block.outputPath), std::end(block.outputPath), u'\0');
    const size_t n = std::min(path.size(), kJpegOutputPathUnits - 1);
    std::copy_n(path.begin(), n, block.outputPath);
}

int WriteJpegMetadata(std::u16string_view path, int32_t mode, const PhotoInfo& info)
{
    return MetadataInto(platform::ToUtf8(path), mode, info);
}

std::u16string JpegTemporaryFor(std::u16string_view target)
{
    return platform::ToUtf16(TemporaryBeside(platform::ToUtf8(target)));
}

int32_t FinishJpegSave(std::u16string_view temporary, std::u16string_view target, int32_t metadataMode,
                       const PhotoInfo* info)
{
    const std::string from = platform::ToUtf8(temporary);
    // Also catches the empty name that JpegTemporaryFor returns when no free name was found.
    if (temporary.empty() || !platform::FileExists(from)) return kSaveFailed;
    // On a metadata failure the temporary is removed and the target is not replaced; the separate
    // code lets the caller tell this from a failed write.
    if (info != nullptr && !MetadataInto(from, metadataMode, *info)) {
        platform::DeleteFileAt(from);
        return kSaveNoMetadata;
    }
    return RenameOver(from, platform::ToUtf8(target)) ? kSaveDone : kSaveFailed;
}

int32_t SaveJpegWithPreset(const ImageBGRA8& image, const JpegOptimizeParams& preset, const PhotoInfo* info,
                           std::u16string_view path)
{
    if (!image.HasPixels() || path.empty()) return kSaveFailed;
    // A copy, so the caller's preset keeps its own target size, chroma mode and path. The copy
    // points at the image and at local work space, so it is valid only during this call.
    JpegOptimizeParams block = preset;
    block.chromaMode = kJpegChromaByDetail;
    block.outputFlags = kJpegOutputWrite;
    if (info != nullptr) {
        // Reserves room for the metadata that FinishJpegSave adds later, so that the finished
        // file, not just the picture data, aims at the preset's size.
        block.targetKB = JpegTargetAfterMetadata(preset.targetKB, GetPhotoInfoItemsSize(preset.metadataMode, *info));
    }
    const std::u16string temporary = JpegTemporaryFor(path);
    if (temporary.empty()) return kSaveFailed;
    SetJpegOutputPath(block, temporary);
    ScopedImage<ImageBGRA8> work;
    block.source = &image;
    block.work = work.get();
    block.third = const_cast<ImageBGRA8*>(&image);
    CJpegOptimize optimiser;
    optimiser.m_params = &block;
    if (optimiser.Run() != kJpegOptimizeDone) {
        // The optimiser may have left a partial file, so the temporary is removed before reporting
        // failure.
        platform::DeleteFileAt(platform::ToUtf8(temporary));
        return kSaveFailed;
    }
    return FinishJpegSave(temporary, path, preset.metadataMode, info);
}
