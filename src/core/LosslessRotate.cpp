/*
 * Turns a JPEG file in memory with TurboJPEG's coefficient transform. The file is read whole,
 * checked, transformed into a library buffer, copied to a vector, stripped of its orientation item
 * and written back last, so an earlier failure leaves the file untouched.
 */
#include "core/LosslessRotate.h"

#include "core/JpegCodec.h"
#include "core/PhotoMetadata.h"
#include "platform/File.h"

#include <cstdlib>
#include <vector>

#include <turbojpeg.h>

namespace {

struct TransformHandle {
    tjhandle handle = tjInitTransform();
    ~TransformHandle()
    {
        if (handle) tjDestroy(handle);
    }
};

}  // namespace

int RotateJpegLossless(const std::string& path, int type)
{
    // Indexed directly by type; entry 0 only fills the gap.
    static const int kOperations[] = {TJXOP_NONE, TJXOP_ROT90, TJXOP_ROT180, TJXOP_ROT270};
    if (type < 1 || type > 3) return 0;
    std::string original;
    if (!platform::ReadWholeFile(path, original) || original.empty()) return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(original.data());
    if (!CheckJpegDeclaredSize(bytes, original.size())) return 0;

    TransformHandle transformer;
    if (!transformer.handle) return 0;
    tjtransform transform{};
    transform.op = kOperations[type];
    transform.options = TJXOPT_TRIM;
    unsigned char* turned = nullptr;
    unsigned long turnedSize = 0;
    // turned starts null, so the library allocates the buffer and tjFree must release it, on
    // failure too.
    if (tjTransform(transformer.handle, bytes, original.size(), 1, &turned, &turnedSize, &transform, 0) != 0) {
        tjFree(turned);
        return 0;
    }
    std::vector<uint8_t> result(turned, turned + turnedSize);
    tjFree(turned);

    if (!RemoveOrientationItem(result)) return 0;
    return platform::WriteFileAtomic(path, result.data(), result.size());
}
