// The album's thumbnails over a folder of 200 photos of 24 MP (6000 x 4000):
// JPEG files with and without an embedded EXIF thumbnail and a few PNG files.
//
//   BM_LoaderThreads: the two loader threads (first pass, then the second
//     pass of the photos whose quick thumbnail was the embedded one) until
//     every item holds its final thumbnail.
//   BM_VipsThumbnail: the reference, `vipsthumbnail -s 200` over the same
//     files with as many threads: two processes of one thread each, every
//     one taking half of the files, at the loaders' priority (nice 5), so
//     that other load on the machine weighs on both alike.
//   BM_FillAndClearList/N: an N-file folder listed, sorted and left.
//   BM_ScrollLargeList/N: one frame of an N-item photo list scrolled by a
//     page (drawing, and the requests of the newly shown items); a frame has
//     50 ms.
#include "BenchSupport.h"

#include "album/HelpLoaderThread.h"
#include "album/PhotoList.h"
#include "core/ImageCodec.h"
#include "core/JpegCodec.h"
#include "platform/Folders.h"
#include "platform/HeadlessWindow.h"
#include "platform/Utf.h"
#include "ui/RenderWindow.h"
#include "ui/SpriteRegistry.h"
#include "ui/UIResources.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kWidth = 6000, kHeight = 4000;
constexpr int kWithThumbnail = 95, kWithout = 95, kPng = 10;

// A photo-like picture: smooth gradients with fine noise, so that the JPEG
// files have a realistic size (several megabytes).
void PaintPhoto(ImageBGRA8& image, uint32_t seed)
{
    std::mt19937 random(seed);
    for (int32_t y = 0; y < image.height; ++y) {
        Pixel8* row = image.Row(y);
        for (int32_t x = 0; x < image.width; ++x) {
            const int noise = static_cast<int>(random() % 24);
            row[x] = Pixel8{static_cast<uint8_t>((x / 24 + noise) & 255), static_cast<uint8_t>((y / 16 + noise) & 255),
                            static_cast<uint8_t>(((x + y) / 40 + noise) & 255), 255};
        }
    }
}

struct Fixture {
    std::string folder, photos, out;
    std::vector<std::string> files;
    bool ok = false;

    Fixture()
    {
        char pattern[] = "/tmp/brevant-bench-thumbs-XXXXXX";
        folder = ::mkdtemp(pattern);
        photos = folder + "/photos/";
        out = folder + "/vips/";
        std::filesystem::create_directories(photos);
        std::filesystem::create_directories(out);
        ScopedImage<ImageBGRA8> image, thumb;
        if (!CreateImageBGRA8(*image, kWidth, kHeight) || !CreateImageBGRA8(*thumb, 160, 120)) return;
        PaintPhoto(*image, 1);
        PaintPhoto(*thumb, 2);
        const std::string plain = folder + "/plain.jpg", withThumb = folder + "/thumb.jpg";
        const std::string png = folder + "/model.png", small = folder + "/small.jpg";
        if (!SaveImageAsJpeg(*image, plain, nullptr, 90) || !SaveImageAsJpeg(*thumb, small, nullptr, 90) ||
            !SaveImageFile(*image, png, 0)) {
            return;
        }
        std::filesystem::copy_file(plain, withThumb);
        if (RunTool({"exiftool", "-q", "-overwrite_original", "-ThumbnailImage<=" + small, withThumb}) != 0) return;
        // Copies, one file each: every thumbnail is decoded from its own file.
        auto copies = [&](const std::string& model, const char* stem, const char* ext, int count) {
            for (int i = 0; i < count; ++i) {
                const std::string path = photos + stem + std::to_string(i) + ext;
                std::filesystem::copy_file(model, path);
                files.push_back(path);
            }
        };
        copies(withThumb, "exif", ".jpg", kWithThumbnail);
        copies(plain, "plain", ".jpg", kWithout);
        copies(png, "png", ".png", kPng);
        ok = true;
    }
    ~Fixture() { std::filesystem::remove_all(folder); }
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

class CBenchWindow : public CRenderWindow {
public:
    using CRenderWindow::CRenderWindow;
    int32_t LoadResources() override { return 1; }
};

// The program folder of the build tree (resources are copied there).
bool FindResources()
{
    for (const std::string& base : {platform::ProgramFolder(), platform::ProgramFolder() + "../"}) {
        if (std::filesystem::exists(base + "skin/folderthumb.png")) {
            SetProgramFolder(platform::ToUtf16(base));
            return LoadUIResources(nullptr) != 0;
        }
    }
    return false;
}

struct Item {
    ImageBGRA8 thumbnail{};
    PhotoInfo info;
    int32_t id = 0;
    ~Item()
    {
        UnregisterSprite(id);
        FreeImageBuffer(thumbnail);
    }
};

void BM_LoaderThreads(benchmark::State& state)
{
    Fixture& f = TheFixture();
    if (!f.ok) {
        state.SkipWithError("fixture");
        return;
    }
    platform::CHeadlessWindow host;
    host.Create(u"bench", 800, 600);
    auto window = std::make_unique<CBenchWindow>(host);
    if (!window->Create(false) || !FirstPassLoader().Start(*window) || !SecondPassLoader().Start(*window)) {
        state.SkipWithError("window or loaders");
        return;
    }
    int secondPasses = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<Item>> items;
        for (const std::string& path : f.files) {
            auto item = std::make_unique<Item>();
            item->id = RegisterSprite(item.get());
            ThumbnailRequest request;
            request.itemId = item->id;
            request.pass = 1;
            request.thumbnail = &item->thumbnail;
            request.photoInfo = &item->info;
            request.notifyId = item->id;
            const std::u16string p = platform::ToUtf16(path);
            std::copy(p.begin(), p.end(), request.path);
            QueueThumbnailRequest(FirstPassLoader(), request);
            items.push_back(std::move(item));
        }
        // Done when both queues are empty and every item has its picture.
        for (;;) {
            bool done = FirstPassLoader().QueueLength() == 0 && SecondPassLoader().QueueLength() == 0;
            if (done) {
                LockBothLoaders locks;
                for (const auto& item : items) done = done && item->thumbnail.HasPixels();
            }
            if (done) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        secondPasses = kWithThumbnail;
        for (const auto& item : items) {
            if (std::max(item->thumbnail.width, item->thumbnail.height) > kThumbnailSide) {
                state.SkipWithError("thumbnail above 200 pixels");
            }
        }
    }
    state.counters["photos"] = static_cast<double>(f.files.size());
    state.counters["second_passes"] = secondPasses;
    state.counters["threads"] = 2;
    window.reset();
    FirstPassLoader().Stop();
    SecondPassLoader().Stop();
}

void BM_VipsThumbnail(benchmark::State& state)
{
    Fixture& f = TheFixture();
    if (!f.ok) {
        state.SkipWithError("fixture");
        return;
    }
    ::setenv("VIPS_CONCURRENCY", "1", 1);
    for (auto _ : state) {
        std::vector<std::thread> runs;
        int failures = 0;
        for (int half = 0; half < 2; ++half) {
            std::vector<std::string> args{"nice", "-n", "5", "vipsthumbnail", "-s", "200", "-o", f.out + "%s.jpg"};
            for (size_t i = static_cast<size_t>(half); i < f.files.size(); i += 2) args.push_back(f.files[i]);
            runs.emplace_back([args, &failures]() mutable {
                if (RunTool(args) != 0) ++failures;
            });
        }
        for (std::thread& t : runs) t.join();
        if (failures) state.SkipWithError("vipsthumbnail failed (scripts/setup --bench installs it)");
    }
    state.counters["photos"] = static_cast<double>(f.files.size());
    state.counters["threads"] = 2;
}

void BM_ScrollLargeList(benchmark::State& state)
{
    if (!FindResources()) {
        state.SkipWithError("resources");
        return;
    }
    platform::CHeadlessWindow host;
    host.SetUsableBounds(platform::WinRect{0, 0, 1280, 800});
    host.Create(u"bench", 1280, 800);
    auto window = std::make_unique<CBenchWindow>(host);
    if (!window->Create(false)) {
        state.SkipWithError("window");
        return;
    }
    auto list = std::make_unique<CSPhotoList>();
    list->Create(window.get(), nullptr, 102, 0, 0, 1240, 760, 1);
    window->AddTopLevelSprite(list.get());
    list->m_itemMotion = 0;
    for (int64_t i = 0; i < state.range(0); ++i) {
        list->AddFile(u"/nowhere/photo" + platform::ToUtf16(std::to_string(i)) + u".jpg", kFileTypeJpeg);
    }
    list->Sort();
    uint32_t tick = 1;
    window->RenderFrame(tick);
    int32_t step = list->Height();
    for (auto _ : state) {
        // Down a page a frame; back up from the end.
        const int32_t last = list->m_contentHeight - list->Height();
        if ((step > 0 && list->m_scrollY >= last) || (step < 0 && list->m_scrollY <= 0)) step = -step;
        list->OnMouseWheel(0, 0, -step);
        window->RenderFrame(++tick);
        window->PresentFrame();
    }
    state.counters["items"] = list->ItemCount();
    state.counters["queued_requests"] = static_cast<double>(FirstPassLoader().QueueLength());
    list->Release(1);
    list.reset();
    while (FirstPassLoader().ServeFront()) {
    }
}

// Listing and leaving a folder of N files: the items made and registered,
// sorted, then cleared (each unregistered) as when another folder is shown.
void BM_FillAndClearList(benchmark::State& state)
{
    if (!FindResources()) {
        state.SkipWithError("resources");
        return;
    }
    platform::CHeadlessWindow host;
    host.Create(u"bench", 1280, 800);
    auto window = std::make_unique<CBenchWindow>(host);
    if (!window->Create(false)) {
        state.SkipWithError("window");
        return;
    }
    CSPhotoList list;
    list.Create(window.get(), nullptr, 102, 0, 0, 1240, 760, 1);
    for (auto _ : state) {
        for (int64_t i = 0; i < state.range(0); ++i) {
            list.AddFile(u"/nowhere/photo" + platform::ToUtf16(std::to_string(i)) + u".jpg", kFileTypeJpeg);
        }
        list.Sort();
        list.ClearAll();
    }
    list.Release(1);
}

}  // namespace

BENCHMARK(BM_FillAndClearList)->Unit(benchmark::kMillisecond)->Arg(2000)->Arg(20000);
BENCHMARK(BM_LoaderThreads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VipsThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ScrollLargeList)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(200)->Arg(20000);

BENCHMARK_MAIN();
