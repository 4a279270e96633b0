// The writers behind the save dialogs, apart from any dialog: the project
// file, saving a document back over its own file, other formats, a layer's
// PNG, and a JPEG through the optimiser with a preset. Every file that may
// replace an existing one is made complete under a temporary name in the
// same folder (metadata included) and only then renamed over the target, so
// a failure leaves the user's file as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/PixelBuffers.h"
#include "output/JpegSaveParams.h"

class CBVDoc;
struct PhotoInfo;

// Value names of the "Last Path" section, one per save kind.
inline constexpr std::u16string_view kLastSaveProject = u"SaveProject";
inline constexpr std::u16string_view kLastSavePng = u"SavePNG";
inline constexpr std::u16string_view kLastSaveOthers = u"SaveOthers";
inline constexpr std::u16string_view kLastSaveJpg = u"SaveJPG";

enum SaveResult : int32_t {
    kSaveFailed = 0,         // a writer failed ("ErrorSave")
    kSaveDone = 1,
    kSaveNoImage = 2,        // flattening or conversion failed ("unexpect")
    kSaveCannotCreate = 3,   // the project file could not be created ("Cannotopenfile")
    kSaveNoMetadata = 4,     // the picture was written, its metadata not ("errormeta")
};

// The name a file dialog offers for a save kind: the kind's last folder and
// the source's file name without extension; without a stored folder the
// source's own folder and name; empty without a source.
std::u16string GetLastSavePath(std::u16string_view kind, std::u16string_view sourcePath);

// The file name without folder and extension.
std::u16string PathStem(std::u16string_view path);
// The folder of a path with its trailing '/', or empty.
std::u16string PathFolder(std::u16string_view path);

// The document's visible layers over opaque black, reduced to 8 bits with
// error diffusion. 1 or 0.
int FlattenDocumentTo8(const CBVDoc& document, ImageBGRA8& image);

// Project file: the metadata count, the document with masks and selection,
// then the metadata items (info may be null: no items).
int32_t SaveProjectTo(std::u16string_view path, CBVDoc& document, PhotoInfo* info);

// Writes an 8-bit picture in the format of the path's extension (JPEG at the
// given encoder quality), adds the metadata when info is given, and renames
// the finished file over the target.
int32_t WriteImageReplacing(const ImageBGRA8& image, std::u16string_view path, int withAlpha, int jpegQuality,
                            const PhotoInfo* info);

// Saves the flattened document over its own file by the file's type: JPEG at
// quality 95 without chroma subsampling, PNG with alpha, TIFF without, each
// of the three with the page's metadata; GIF with alpha; BMP, TGA, PCX
// without. Camera raw and unknown types cannot be saved back (kSaveFailed).
int32_t SaveDocumentBack(const CBVDoc& document, const PhotoInfo* info);
// The flattened document, without alpha, in the format of the extension.
int32_t SaveDocumentOther(const CBVDoc& document, std::u16string_view path);
// The active layer's own pixels with alpha (no offset, opacity or mode).
int32_t SaveActiveLayerPng(const CBVDoc& document, std::u16string_view path);

// The optimiser's size target in KB for a target of targetKB when metadata
// of allowance bytes goes into the file too: never below 1 KB.
int32_t JpegTargetAfterMetadata(int32_t targetKB, uint32_t allowance);

// Runs the optimiser on the calling thread with a preset's block (chroma by
// detail, size target after the metadata allowance), then writes the
// metadata by the block's metadata mode. Done only when the file exists.
int32_t SaveJpegWithPreset(const ImageBGRA8& image, const JpegOptimizeParams& preset, const PhotoInfo* info,
                           std::u16string_view path);
// A free temporary name beside a JPEG target (same folder and extension).
std::u16string JpegTemporaryFor(std::u16string_view target);
// The end of an optimiser save into a temporary: the metadata by mode (when
// info is given) goes into the temporary, which then replaces the target.
// Done only when the optimiser's file exists; the temporary never stays.
int32_t FinishJpegSave(std::u16string_view temporary, std::u16string_view target, int32_t metadataMode,
                       const PhotoInfo* info);
// Writes the metadata of a finished JPEG by mode: 1 the fields rewritten, 2
// all kept items, 0 nothing. 1 done.
int WriteJpegMetadata(std::u16string_view path, int32_t mode, const PhotoInfo& info);

// Sets the output path of a block (cut to the field).
void SetJpegOutputPath(JpegOptimizeParams& block, std::u16string_view path);
