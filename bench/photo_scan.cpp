// The catalogue scan over 10,000 photos in 100 folders: a first pass that
// reads every photo's metadata, a later pass over unchanged files, and a
// search over the loaded catalogue. The catalogue's size in memory is
// reported as the counter "catalogue_bytes".
#include "album/PhotoScanThread.h"
#include "album/SearchCondition.h"
#include "core/JpegCodec.h"
#include "platform/File.h"
#include "platform/Folders.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kFolders = 100, kPerFolder = 100;

struct Fixture {
    std::string folder, photos;

    Fixture()
    {
        char pattern[] = "/tmp/brevant-bench-scan-XXXXXX";
        folder = ::mkdtemp(pattern);
        // The photos get a subfolder of their own, so the model picture and the databases, which
        // lie beside it, are not scanned and the count stays exactly 100 x 100.
        photos = folder + "/photos";
        const std::string model = folder + "/model.jpg";
        ScopedImage<ImageBGRA8> image;
        CreateImageBGRA8(*image, 160, 120);
        std::memset(image->data, 120, static_cast<size_t>(image->byteSize));
        SaveImageAsJpeg(*image, model, nullptr, 80);
        // Only the model is tagged; its bytes are then copied to every photo, so exiftool runs
        // once and not 10,000 times. The maker and the date are what BM_SearchCatalogue looks for:
        // change them together, or it reports wrong hits.
        std::system(("exiftool -q -overwrite_original -Make=Canon '-Model=Canon EOS 5D' -ISO=200 -FNumber=4 "
                     "'-DateTimeOriginal=2011:05:06 10:00:00' -GPSLatitude=48.5 -GPSLatitudeRef=N "
                     "-GPSLongitude=2.3 -GPSLongitudeRef=E " + model + " >/dev/null 2>&1")
                        .c_str());
        std::string bytes;
        platform::ReadWholeFile(model, bytes);
        for (int f = 0; f < kFolders; ++f) {
            const std::string sub = photos + "/folder" + std::to_string(f) + "/";
            platform::CreateFolderTree(sub);
            for (int i = 0; i < kPerFolder; ++i) {
                const std::string path = sub + "IMG_" + std::to_string(i) + ".jpg";
                platform::WriteFileAtomic(path, bytes.data(), bytes.size());
            }
        }
    }
    ~Fixture() { std::system(("rm -rf '" + folder + "'").c_str()); }
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

void BM_FirstPass(benchmark::State& state)
{
    Fixture& f = TheFixture();
    size_t bytes = 0;
    for (auto _ : state) {
        // The previous iteration's catalogue file goes, and db and scan are new, so no earlier
        // record can spare a read. The check on FilesRead then confirms that all 10,000 photos
        // were read.
        std::remove((f.folder + "/PhotoScan.db").c_str());
        PhotoDatabase db;
        db.path = f.folder + "/PhotoScan.db";
        CPhotoScanThread scan(db);
        scan.Run({f.photos}, {});
        if (scan.FilesRead() != kFolders * kPerFolder) state.SkipWithError("not every photo was read");
        // Taken while db still exists; the counter reports the value from the last iteration.
        bytes = db.used;
    }
    state.counters["catalogue_bytes"] = static_cast<double>(bytes);
}

void BM_UnchangedPass(benchmark::State& state)
{
    Fixture& f = TheFixture();
    PhotoDatabase db;
    db.path = f.folder + "/unchanged.db";
    CPhotoScanThread scan(db);
    // This untimed pass fills the catalogue. The loop then repeats the scan with the same objects
    // and expects 0 files read, which relies on FilesRead counting the latest Run and not a
    // running total.
    scan.Run({f.photos}, {});
    for (auto _ : state) {
        scan.Run({f.photos}, {});
        if (scan.FilesRead() != 0) state.SkipWithError("unchanged files were read");
    }
}

void BM_SearchCatalogue(benchmark::State& state)
{
    Fixture& f = TheFixture();
    PhotoDatabase db;
    db.path = f.folder + "/search.db";
    CPhotoScanThread scan(db);
    scan.Run({f.photos}, {});
    // The conditions not set below stay zero and must exclude nothing, since the check in the loop
    // expects every photo to match.
    SearchConditionBlock block{};
    block.conditions[kCondMaker].kind = kCondWords;
    SetConditionText(block.conditions[kCondMaker], u"Canon");
    // The dates are year, month and day in one number. The bounds lie just outside May 2011, days
    // 0 and 32, so the photos' 20110506 is inside whether or not the bounds themselves count.
    block.conditions[kCondDate] = SearchCondition{kCondDateRange, 20110500, 20110532, {}};
    for (auto _ : state) {
        size_t hits = 0;
        // Returning true keeps the walk going to the next record, so hits covers the whole
        // catalogue.
        PhotoDbForEach(db, [&](size_t, PhotoRecordView record) {
            hits += MatchRecord(record, block) != 0;
            return true;
        });
        if (hits != kFolders * kPerFolder) state.SkipWithError("wrong hits");
    }
}

}  // namespace

// Fixed at two iterations, as each one reads all 10,000 files again.
BENCHMARK(BM_FirstPass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_UnchangedPass)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_SearchCatalogue)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

BENCHMARK_MAIN();
