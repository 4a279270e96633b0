// Printing costs: preparing one 4 x 6 inch copy at 300 ppi (load, fit,
// resize, dump) from photos of 6 and 24 megapixels, and building one PDF page
// with two such copies through the file printer.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/ImageCodec.h"
#include "output/PrintManage.h"
#include "output/PrintPrepare.h"
#include "platform/Utf.h"

namespace {

// Made on first use, removed with everything in it at exit.
struct BenchFolderHolder {
    std::string path;
    BenchFolderHolder()
    {
        // mkdtemp replaces the X's inside the string's own buffer, so pattern holds the real
        // folder name afterwards. Nothing here can run without the folder, hence the abort.
        std::string pattern = (std::filesystem::temp_directory_path() / "brevant-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path = pattern;
    }
    ~BenchFolderHolder()
    {
        // The error_code overload reports failure without throwing; an exception leaving this
        // destructor would terminate the program.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

std::string BenchFolder()
{
    static const BenchFolderHolder folder;
    return folder.path;
}

void FillPhoto(ImageBGRA8& photo, int32_t width, int32_t height)
{
    CreateImageBGRA8(photo, width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // The casts keep the low 8 bits, so the values wrap into a repeating pattern: x 100, y
            // 10 gives 710, stored as 198.
            photo.Row(y)[x] = Pixel8{static_cast<uint8_t>(x * 7 + y), static_cast<uint8_t>(x ^ y),
                                     static_cast<uint8_t>(y * 3), 255};
        }
    }
}

// The file is written once and reused by later cases of the same width. Its name holds only the
// width, so a caller must always pair a width with the same height.
std::u16string PhotoFile(int32_t width, int32_t height)
{
    const std::string path = BenchFolder() + "/photo" + std::to_string(width) + ".bmp";
    if (!std::filesystem::exists(path)) {
        ScopedImage<ImageBGRA8> photo;
        FillPhoto(*photo, width, height);
        SaveImageFile(*photo, path, 0);
    }
    return platform::ToUtf16(path);
}

void BM_PrepareCopy(benchmark::State& state)
{
    const int32_t width = static_cast<int32_t>(state.range(0));
    // The 3:2 shape gives 3000 x 2000, 6 megapixels, or 6000 x 4000, 24 megapixels.
    const std::u16string photo = PhotoFile(width, width * 2 / 3);
    const std::u16string dump = platform::ToUtf16(BenchFolder() + "/copy.dump");
    for (auto _ : state) {
        CPrintPrepare prepare;  // a fresh cache: every copy loads its photo
        PrintPrepareItem item;
        // The item keeps a pointer to the path, so photo has to live until Run returns.
        item.sourcePath = &photo;
        item.outputPath = dump;
        // 6 x 4 inches at 300 ppi is 1800 x 1200, the same 3:2 shape as the photos.
        item.width = 1800;
        item.height = 1200;
        item.fitMode = static_cast<int32_t>(state.range(1));
        item.photoIndex = 0;
        prepare.m_items.push_back(item);
        if (!prepare.Run()) state.SkipWithError("preparation failed");
    }
}
// Each pair is the photo's width and the fit mode, read back as range(0) and range(1).
BENCHMARK(BM_PrepareCopy)->Args({3000, kPrintFitCrop})->Args({6000, kPrintFitCrop})->Args({6000, kPrintFitSmartCrop})
    ->Unit(benchmark::kMillisecond);

void BM_PdfPageOfTwoCopies(benchmark::State& state)
{
    ScopedImage<ImageBGRA8> copy;
    FillPhoto(*copy, 1800, 1200);
    platform::PrinterMetrics letter;
    letter.printableWidth = 2032;
    letter.printableHeight = 2667;
    const std::string pdf = BenchFolder() + "/page.pdf";
    for (auto _ : state) {
        CPrintManage manager;
        manager.SelectFilePrinter(pdf, letter);
        // The chain stops at the first step that fails, and its order matters: document, page,
        // drawings, end of page, end of document. Both rectangles measure 1800 x 1200, the size of
        // the copy, and the second starts 400 below the first.
        int ok = manager.StartPrintDoc() && manager.StartPage() && manager.DrawImage(*copy, 300, 62, 2100, 1262) &&
                 manager.DrawImage(*copy, 300, 1662, 2100, 2862) && manager.EndPage() && manager.EndPrintDoc();
        if (!ok) state.SkipWithError("job failed");
    }
    // Read after the loop, so this is the size of the PDF that the last job wrote to the shared
    // path.
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(pdf));
}
BENCHMARK(BM_PdfPageOfTwoCopies)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
