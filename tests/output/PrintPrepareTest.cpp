/*
 * Checks the preparation of photos for printing: a photo is loaded into a 16-bit cache, cut or
 * padded to the shape of the copy, resized and written as a raw 8-bit dump. The fit tests call
 * LoadPhoto and then Fit, and compare the result with rows of the cached photo. The run tests fill
 * m_items, call Run and look at the load count, the failed index and the dumps on disk. The cancel
 * test sends the same work through the algorithm thread and reads the reported progress. Items
 * point at their source path strings, so those strings must outlive the run.
 */
#include "output/PrintPrepare.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "algorithms/AlgorithmTestSupport.h"
#include "core/ImageCodec.h"
#include "platform/TempFiles.h"
#include "platform/Utf.h"
#include "support/TempDir.h"

namespace {

// A 300 x 200 landscape photo of flat grey 90, with vertical stripes over
// columns 250..299 (stripes two wide) when textured: the only edge energy
// is at the right end.
std::u16string WritePhoto(const TempDir& dir, const std::string& name, bool textured, int32_t width = 300,
                          int32_t height = 200)
{
    ScopedImage<ImageBGRA8> photo;
    EXPECT_EQ(CreateImageBGRA8(*photo, width, height), 1);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t v = 90;
            // With a width of 300, columns 250 and 251 get 250, columns 252 and 253 get 10, and so
            // on up to the right edge.
            if (textured && x >= width - 50) v = ((x / 2) & 1) ? 250 : 10;
            photo->Row(y)[x] = Pixel8{v, v, v, 255};
        }
    }
    const std::string path = dir.File(name);
    EXPECT_EQ(SaveImageFile(*photo, path, 0), 1);
    return platform::ToUtf16(path);
}

// The dump read byte by byte: u32 width, u32 height, then B, G, R rows.
struct Dump {
    uint32_t width = 0, height = 0;
    std::string bgr;
    // Rows follow each other without padding, three bytes a pixel: in a dump 120 wide, pixel (60,
    // 23) starts at (23 * 120 + 60) * 3 = 8460. Nothing checks the range, so callers confirm the
    // size of the dump first.
    const uint8_t* At(uint32_t x, uint32_t y) const
    {
        return reinterpret_cast<const uint8_t*>(bgr.data()) + (size_t(y) * width + x) * 3;
    }
};

// Gives false for a file that is missing, shorter than its header, or not exactly as long as the
// header says. A 60 x 40 dump must carry 7200 bytes after the first eight.
bool ReadDump(const std::u16string& path, Dump& dump)
{
    std::ifstream in(platform::ToUtf8(path), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string bytes = s.str();
    if (bytes.size() < 8) return false;
    // The sizes are copied in the byte order of the machine, which works because the dump is read
    // where it was written.
    std::memcpy(&dump.width, bytes.data(), 4);
    std::memcpy(&dump.height, bytes.data() + 4, 4);
    dump.bgr = bytes.substr(8);
    return dump.bgr.size() == size_t(dump.width) * dump.height * 3;
}

PrintPrepareItem Item(const std::u16string& source, const std::u16string& output, int32_t w, int32_t h,
                      int32_t mode, int32_t photoIndex)
{
    PrintPrepareItem item;
    // Only the address is kept, so a temporary string passed as source would leave the item with a
    // dangling pointer.
    item.sourcePath = &source;
    item.outputPath = output;
    item.width = w;
    item.height = h;
    item.fitMode = mode;
    item.photoIndex = photoIndex;
    return item;
}

// Compares count whole pixels, alpha included, from column ax of one row and column bx of the
// other. The caller must keep both ranges inside their rows.
bool SameRow(const ImageBGRA16& a, int32_t ay, int32_t ax, const ImageBGRA16& b, int32_t by, int32_t bx,
             int32_t count)
{
    return std::memcmp(a.Row(ay) + ax, b.Row(by) + bx, size_t(count) * sizeof(Pixel16)) == 0;
}

}  // namespace

// A square copy of a landscape photo: the centred square, the whole photo
// with white bands above and below, and the most detailed square, which is
// never the one flush with the right edge.
TEST(PrintPrepare, FitModesCutAndPadTheSquareCopy)
{
    TempDir dir;
    const std::u16string photo = WritePhoto(dir, "p.png", true);
    CPrintPrepare prepare;
    // Fit works on the cached photo, so a load has to come first. The reference taken next serves
    // as the yardstick for all the fits below, which must leave the cache unchanged.
    ASSERT_EQ(prepare.LoadPhoto(photo, 0, false), 1);
    const ImageBGRA16& s = prepare.CachedPhoto();

    ScopedImage<ImageBGRA16> f;
    // Fit uses 100 x 100 only as a shape. The result keeps the photo's own resolution, so the
    // square is 200 pixels a side, the photo's height.
    ASSERT_EQ(prepare.Fit(kPrintFitCrop, 100, 100, *f), 1);
    EXPECT_EQ(f->width, 200);
    EXPECT_EQ(f->height, 200);
    // The centred cut starts at column (300 - 200) / 2 = 50.
    for (int32_t y : {0, 99, 199}) EXPECT_TRUE(SameRow(*f, y, 0, s, y, 50, 200)) << y;

    // Padding grows the short side to 300, which leaves (300 - 200) / 2 = 50 white rows above and
    // below. Photo rows 0 to 199 therefore land on rows 50 to 249.
    ASSERT_EQ(prepare.Fit(kPrintFitLeave, 100, 100, *f), 1);
    EXPECT_EQ(f->width, 300);
    EXPECT_EQ(f->height, 300);
    // These are the outer and inner rows of both bands, so a band one row too narrow would show.
    for (int32_t y : {0, 49, 250, 299}) {
        for (int32_t x : {0, 150, 299}) {
            const Pixel16 p = f->Row(y)[x];
            EXPECT_TRUE(p.b == 65535 && p.g == 65535 && p.r == 65535 && p.a == 65535) << x << "," << y;
        }
    }
    EXPECT_TRUE(SameRow(*f, 50, 0, s, 0, 0, 300));
    EXPECT_TRUE(SameRow(*f, 249, 0, s, 199, 0, 300));

    ASSERT_EQ(prepare.Fit(kPrintFitSmartCrop, 100, 100, *f), 1);
    EXPECT_EQ(f->width, 200);
    EXPECT_EQ(f->height, 200);
    // Starts 0..99 are tried; 99 holds every textured column but the border.
    EXPECT_TRUE(SameRow(*f, 10, 0, s, 10, 99, 200));
    ASSERT_EQ(prepare.ColumnProfile().size(), 300u);
    ASSERT_EQ(prepare.RowProfile().size(), 200u);
    // The last column has no energy although it lies in the stripes. That is why a cut leaving it
    // out loses nothing.
    EXPECT_EQ(prepare.ColumnProfile()[299], 0);
    EXPECT_GT(prepare.ColumnProfile()[270], 100);

    // A copy of the photo's own aspect ratio passes unchanged in modes 0 and 2.
    for (int32_t mode : {kPrintFitCrop, kPrintFitSmartCrop}) {
        // 150 x 100 is 3 : 2 like the photo, so there is nothing to cut.
        ASSERT_EQ(prepare.Fit(mode, 150, 100, *f), 1);
        EXPECT_EQ(f->width, 300);
        EXPECT_EQ(f->height, 200);
        EXPECT_TRUE(SameRow(*f, 100, 0, s, 100, 0, 300)) << mode;
    }
    // An unknown mode is refused.
    EXPECT_EQ(prepare.Fit(7, 100, 100, *f), 0);
    EXPECT_EQ(prepare.Fit(kPrintFitCrop, 1, 100000, *f), 0);  // nothing left of the photo
}

TEST(PrintPrepare, SmartCropOfAFlatPhotoStartsAtZero)
{
    TempDir dir;
    const std::u16string photo = WritePhoto(dir, "flat.png", false, 200, 300);  // portrait
    CPrintPrepare prepare;
    ASSERT_EQ(prepare.LoadPhoto(photo, 3, true), 1);
    ScopedImage<ImageBGRA16> f;
    // In a portrait photo the cut runs along the height: all 200 columns stay, and 200 of the 300
    // rows.
    ASSERT_EQ(prepare.Fit(kPrintFitSmartCrop, 100, 100, *f), 1);
    EXPECT_EQ(f->width, 200);
    EXPECT_EQ(f->height, 200);
    EXPECT_TRUE(SameRow(*f, 0, 0, prepare.CachedPhoto(), 0, 0, 200));
}

// Dumps written for a run: sizes, orientation, the white bands of the pad
// mode after the resize, the lookup under either order of width and height.
TEST(PrintPrepare, RunWritesDumpsFoundByPhotoAndSize)
{
    TempDir dir;
    const std::u16string photo = WritePhoto(dir, "p.png", false);
    const std::u16string samePhoto = photo;  // another pointer, the same text
    CPrintPrepare prepare;
    // Both items name the same photo, so the run needs a single load for two different sizes and
    // modes.
    prepare.m_items.push_back(Item(photo, platform::ToUtf16(dir.File("a.dump")), 40, 60, kPrintFitCrop, 0));
    prepare.m_items.push_back(Item(photo, platform::ToUtf16(dir.File("b.dump")), 120, 120, kPrintFitLeave, 0));
    ASSERT_EQ(prepare.Run(), 1);
    EXPECT_EQ(prepare.FailedIndex(), -1);
    EXPECT_EQ(prepare.LoadCount(), 1);
    // The list keeps what was asked.
    EXPECT_EQ(prepare.m_items[0].width, 40);

    // A portrait size for a landscape photo is prepared in landscape.
    Dump a;
    ASSERT_TRUE(ReadDump(prepare.m_items[0].outputPath, a));
    EXPECT_EQ(a.width, 60u);
    EXPECT_EQ(a.height, 40u);
    // The lookup returns the address of the path inside m_items, so changing the list can leave an
    // earlier result dangling.
    EXPECT_EQ(prepare.FindPreparedPrintItem(&photo, 40, 60), &prepare.m_items[0].outputPath);
    EXPECT_EQ(prepare.FindPreparedPrintItem(&samePhoto, 60, 40), &prepare.m_items[0].outputPath);
    EXPECT_EQ(prepare.FindPreparedPrintItem(&photo, 120, 120), &prepare.m_items[1].outputPath);
    // Both sides must match. One item has a side of 60, but none is 60 x 60.
    EXPECT_EQ(prepare.FindPreparedPrintItem(&photo, 60, 60), nullptr);
    // The same file name in another folder is another photo, because the whole path is compared.
    const std::u16string other = u"/elsewhere/p.png";
    EXPECT_EQ(prepare.FindPreparedPrintItem(&other, 40, 60), nullptr);

    // 300 x 200 padded to 300 x 300 and shrunk to 120: bands of 20 rows.
    Dump b;
    ASSERT_TRUE(ReadDump(prepare.m_items[1].outputPath, b));
    // The size is asserted before any pixel is read, as At would otherwise run past the data.
    ASSERT_EQ(b.width, 120u);
    ASSERT_EQ(b.height, 120u);
    auto rowIsWhite = [&](uint32_t y) {
        for (uint32_t x = 0; x < b.width; ++x) {
            const uint8_t* p = b.At(x, y);
            if (p[0] != 255 || p[1] != 255 || p[2] != 255) return false;
        }
        return true;
    };
    // The photo fills rows 20 to 99 after the resize. The rows close to both borders are left out
    // here and below, since resizing blends white and grey there.
    for (uint32_t y = 0; y < 17; ++y) EXPECT_TRUE(rowIsWhite(y)) << y;
    for (uint32_t y = 103; y < 120; ++y) EXPECT_TRUE(rowIsWhite(y)) << y;
    for (uint32_t y : {23u, 60u, 96u}) {
        const uint8_t* p = b.At(60, y);
        // Grey 90 has been through 16 bits and a resize, so a small rounding difference is
        // allowed.
        EXPECT_NEAR(p[1], 90, 3) << y;
    }
}

TEST(PrintPrepare, ConsecutiveCopiesOfOnePhotoLoadItOnce)
{
    TempDir dir;
    const std::u16string first = WritePhoto(dir, "1.png", false);
    const std::u16string second = WritePhoto(dir, "2.png", true);
    CPrintPrepare prepare;
    auto out = [&](const char* name) { return platform::ToUtf16(dir.File(name)); };
    prepare.m_items = {Item(first, out("a"), 30, 20, kPrintFitCrop, 0), Item(first, out("b"), 20, 20, kPrintFitCrop, 0),
                       Item(second, out("c"), 30, 20, kPrintFitSmartCrop, 1),
                       Item(first, out("d"), 30, 20, kPrintFitCrop, 0)};
    ASSERT_EQ(prepare.Run(), 1);
    // The first two items share one load, the third replaces the cached photo, and the fourth has
    // to load the first photo again. The cache holds one photo, so the order of items decides the
    // number of loads.
    EXPECT_EQ(prepare.LoadCount(), 3);
    // The cache outlives the run.
    prepare.m_items = {Item(first, out("e"), 30, 20, kPrintFitLeave, 0)};
    ASSERT_EQ(prepare.Run(), 1);
    // Run does not reset the count, so a total still at 3 means that this item was served from the
    // cache.
    EXPECT_EQ(prepare.LoadCount(), 3);
}

TEST(PrintPrepare, UnreadablePhotoEndsTheRunAtItsItem)
{
    TempDir dir;
    const std::u16string good = WritePhoto(dir, "p.png", false);
    const std::u16string missing = platform::ToUtf16(dir.File("missing.png"));
    const std::u16string broken = platform::ToUtf16(dir.File("broken.png"));
    // The file begins with a valid PNG signature, so it looks like a picture and fails only when
    // its contents are decoded.
    WriteBytes(dir.File("broken.png"), "\x89PNG\r\n\x1a\n truncated");
    for (const std::u16string* bad : {&missing, &broken}) {
        // A new object for each bad file starts with an empty cache and no failed index from the
        // round before.
        CPrintPrepare prepare;
        auto out = [&](const char* name) { return platform::ToUtf16(dir.File(name)); };
        // Dumps left by the first round would make the existence checks of the second meaningless.
        // Removing a file that does not exist is no error.
        std::filesystem::remove(dir.File("a"));
        std::filesystem::remove(dir.File("c"));
        prepare.m_items = {Item(good, out("a"), 30, 20, kPrintFitCrop, 0), Item(*bad, out("b"), 30, 20, kPrintFitCrop, 1),
                           Item(good, out("c"), 30, 20, kPrintFitCrop, 2)};
        EXPECT_EQ(prepare.Run(), 0);
        // The index counts from zero. The dump finished before the failure stays on disk, and the
        // item after it is not started.
        EXPECT_EQ(prepare.FailedIndex(), 1);
        EXPECT_TRUE(std::filesystem::exists(dir.File("a")));
        EXPECT_FALSE(std::filesystem::exists(dir.File("b")));
        EXPECT_FALSE(std::filesystem::exists(dir.File("c")));
    }

    // Sizes no picture can have fail the item, not the program.
    CPrintPrepare prepare;
    prepare.m_items = {Item(good, platform::ToUtf16(dir.File("z")), 0, 20, kPrintFitCrop, 0),
                       Item(good, platform::ToUtf16(dir.File("z")), 1 << 30, 1 << 30, kPrintFitCrop, 0)};
    EXPECT_EQ(prepare.Run(), 0);
    EXPECT_EQ(prepare.FailedIndex(), 0);
    // A run stops at its first failure, so the zero width hides the huge item. Once erased, the
    // huge one moves to index 0 and is tested itself.
    prepare.m_items.erase(prepare.m_items.begin());
    EXPECT_EQ(prepare.Run(), 0);
    EXPECT_EQ(prepare.FailedIndex(), 0);
}

// Raises the cancel flag once the first of two items is reported done.
class CancelAtHalf : public RecordingReceiver {
public:
    void PostAlgorithmMessage(int32_t code, intptr_t first, intptr_t second) override
    {
        // With two items each is worth 50 percent. The flag is raised before the message is passed
        // on, so it is already set when the report is recorded.
        if (first == 50) CAlgorithmThread::Get().SetCancel(true);
        RecordingReceiver::PostAlgorithmMessage(code, first, second);
    }
};

TEST(PrintPrepare, CancelEndsWithSuccessAfterTheItemInWork)
{
    TempDir dir;
    const std::u16string photo = WritePhoto(dir, "p.png", false);
    ScopedAlgorithmThread thread(1);
    CancelAtHalf receiver;
    CPrintPrepare prepare;
    prepare.m_items = {Item(photo, platform::ToUtf16(dir.File("a")), 30, 20, kPrintFitCrop, 0),
                       Item(photo, platform::ToUtf16(dir.File("b")), 30, 20, kPrintFitCrop, 0)};
    ASSERT_EQ(RunAlgorithmAsync(&prepare, nullptr, nullptr, nullptr, 0), 1);
    // The work runs on another thread, so the results and files may be looked at only after its
    // end has been reported.
    ASSERT_TRUE(receiver.WaitForEnds(1));
    EXPECT_EQ(receiver.Reports().back().first, kAlgorithmEndBase);
    EXPECT_EQ(receiver.Reports().back().second, 1);
    // A cancel is not a failure: the end carries 1 and no item is marked as failed.
    EXPECT_EQ(prepare.FailedIndex(), -1);
    EXPECT_TRUE(std::filesystem::exists(dir.File("a")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("b")));
    // Progress of the first item: its middle after loading, its end after writing.
    std::vector<intptr_t> percents;
    // Progress and end reports share the first value. Numbers below kAlgorithmEndBase are
    // percentages.
    for (const auto& r : receiver.Reports()) {
        if (r.first < kAlgorithmEndBase) percents.push_back(r.first);
    }
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.front(), 25);
    // Nothing above 50 was reported, so the second item did not even get through its loading.
    EXPECT_EQ(percents.back(), 50);
}

TEST(PrintPrepare, DumpNamesLieInThePrivateTemporaryFolder)
{
    const std::u16string name = MakePrintDumpName(7);
    ASSERT_FALSE(name.empty());
    const std::string path = platform::ToUtf8(name);
    // Searching backwards from position 0 can match only at the start, which makes this a test for
    // a prefix.
    EXPECT_EQ(path.rfind(platform::TempFolder(), 0), 0u) << path;
    EXPECT_NE(path.find("prt007"), std::string::npos);
    // The same index gives a new name on each of these two calls, so dumps of two print jobs do
    // not overwrite each other.
    EXPECT_NE(MakePrintDumpName(7), name);
}
