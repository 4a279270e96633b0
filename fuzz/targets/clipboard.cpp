// Clipboard blocks from other programs: the file-list block, URI and
// copy/cut lists, 32-bit bitmap blocks, BMP and PNG files. What one reader
// takes must go through the way back.
#include "FuzzSupport.h"

#include "platform/Clipboard.h"
#include "platform/ClipboardTranslate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace platform;
    const std::vector<uint8_t> bytes(data, data + size);
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::vector<std::u16string> paths;
    if (ParseDropFilesBlock(data, size, paths) && !paths.empty()) {
        std::vector<std::u16string> again;
        const std::vector<uint8_t> block = BuildDropFilesBlock(paths);
        FUZZ_CHECK(ParseDropFilesBlock(block.data(), block.size(), again) && again == paths);
    }
    const std::vector<std::u16string> listed = ParseUriList(text);
    CopiedFilesEffect(text);
    if (!listed.empty()) FUZZ_CHECK(ParseUriList(FormatUriList(listed)) == listed);

    if (IsSaneDibBlock(bytes)) {
        std::vector<uint8_t> png, bmp;
        FUZZ_CHECK(DibToPng(bytes, png) == 1);
        FUZZ_CHECK(DibToBmpFile(bytes, bmp) == 1);
    }
    std::vector<uint8_t> dib;
    if (PngToDib(bytes, dib)) FUZZ_CHECK(IsSaneDibBlock(dib));
    std::vector<uint8_t> fromBmp;
    if (BmpFileToDib(bytes, fromBmp)) FUZZ_CHECK(IsSaneDibBlock(fromBmp));
    return 0;
}
