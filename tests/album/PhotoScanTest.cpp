// The scan over a generated folder tree of photos whose EXIF exiftool wrote:
// the records, the matcher against a direct evaluation of the photos' known
// data, updates between passes, and the walk's safety rules.
#include "album/PhotoScanThread.h"
#include "album/SearchCondition.h"

#include "core/ImageCodec.h"
#include "core/JpegCodec.h"
#include "core/PhotoMetadata.h"
#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/Utf.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// What the generator put into one photo.
struct Photo {
    std::string path;
    bool jpeg;
    int width, height;
    std::string make, model;
    int year, month, day;  // year 0: no date
    int iso;               // 0: none
    int fNumberBy10;       // 0: none
    double latitude;       // N positive; 0 with longitude 0: none
    double longitude;      // E positive, as people write it
    // Words parted by single blanks, in the order in which the record's tag text should have them.
    std::string keywords;
};

// Makes and models are picked with the same index, so each pair belongs together. The empty fourth
// entry means that neither tag is written.
const char* const kMakes[] = {"Canon", "NIKON CORPORATION", "Apple", ""};
const char* const kModels[] = {"Canon EOS 5D", "NIKON D700", "iPhone 12", ""};
// Records hold the ISO divided by 50, at most 255: 125 gives 2 just as 100 does, and 12800 gives
// 256, which is cut to 255.
const int kIsos[] = {100, 125, 400, 12800, 0, 200};
const int kFNumbers[] = {28, 56, 80, 0, 40};
// "Beach" stands beside "beach" to show whether the tag search minds case.
const char* const kKeywords[] = {"", "sea beach", "Beach", "sunset sea", "mountain"};

// Each property follows from i through a remainder, so the set is the same in every run and a test
// can name a photo by its index. The differing divisors mix the properties.
std::vector<Photo> MakePhotos(const std::string& root, int count)
{
    std::vector<Photo> photos;
    for (int i = 0; i < count; ++i) {
        Photo p;
        // Photo 0 goes to deep/er/, photo 1 to f1/ and photo 5 to f2/deep/er/. Photos 1 and 2
        // create the folders f1 and f2, into which the suite later puts its links.
        const std::string folder = root + "/" + (i % 4 == 0 ? "" : "f" + std::to_string(i % 3) + "/") +
                                   (i % 5 == 0 ? "deep/er/" : "");
        // Every tenth photo, starting with number 9, is a PNG and gets no metadata.
        p.jpeg = i % 10 != 9;
        p.path = folder + (i % 2 ? "IMG_" : "dsc") + std::to_string(2000 + i) + (p.jpeg ? ".jpg" : ".png");
        p.width = i % 3 == 0 ? 40 : 24;
        p.height = i % 3 == 0 ? 30 : 32;
        if (p.jpeg) {
            p.make = kMakes[i % 4];
            p.model = kModels[i % 4];
            // Month and day have a meaning only beside a year other than 0, so checks must test
            // the year first.
            p.year = i % 7 == 0 ? 0 : 2008 + i % 4;
            p.month = 1 + i % 12;
            p.day = 1 + i % 28;
            p.iso = kIsos[i % 6];
            p.fNumberBy10 = kFNumbers[i % 5];
            if (i % 3 != 2) {
                // Photo 4 gets 10.04 North and 20.08 West, the place one of the search cases looks
                // for. Latitudes of neighbours differ by at least 0.01 degrees, and no value comes
                // near 0, which stands for no position.
                p.latitude = (i % 2 ? -1 : 1) * (10 + i * 0.01);
                p.longitude = (i % 4 < 2 ? -1 : 1) * (20 + i * 0.02);
            } else {
                p.latitude = p.longitude = 0;
            }
            p.keywords = kKeywords[i % 5];
        } else {
            p.year = 0;
            p.iso = p.fNumberBy10 = 0;
            p.latitude = p.longitude = 0;
        }
        photos.push_back(p);
    }
    return photos;
}

// Works in three stages: plain images, one exiftool run over the JPEGs, then the keywords, which
// are added to files that already have their other tags. A failed ASSERT returns from this
// function only, and the caller goes on.
void WritePhotos(const std::vector<Photo>& photos, const std::string& root)
{
    std::string args;
    for (const Photo& p : photos) {
        platform::CreateFolderTree(p.path.substr(0, p.path.rfind('/')));
        ScopedImage<ImageBGRA8> image;
        ASSERT_EQ(CreateImageBGRA8(*image, p.width, p.height), 1);
        std::memset(image->data, 90, static_cast<size_t>(image->byteSize));
        if (!p.jpeg) {
            ASSERT_EQ(SaveImageFile(*image, p.path, 0), 1);
            continue;
        }
        ASSERT_EQ(SaveImageAsJpeg(*image, p.path, nullptr, 80), 1);
        // In an argument file each line is one argument, so values with blanks such as "Canon EOS
        // 5D" need no quotes.
        if (!p.make.empty()) args += "-Make=" + p.make + "\n-Model=" + p.model + "\n";
        if (p.year) {
            char date[32];
            std::snprintf(date, sizeof date, "%04d:%02d:%02d 10:00:00", p.year, p.month, p.day);
            args += std::string("-DateTimeOriginal=") + date + "\n";
        }
        if (p.iso) args += "-ISO=" + std::to_string(p.iso) + "\n";
        if (p.fNumberBy10) args += "-FNumber=" + std::to_string(p.fNumberBy10 / 10.0) + "\n";
        if (p.latitude != 0 || p.longitude != 0) {
            // EXIF keeps coordinates without a sign and names the hemisphere by a letter: -10.01
            // is written as 10.010000 with S.
            args += "-GPSLatitude=" + std::to_string(std::fabs(p.latitude)) + "\n-GPSLatitudeRef=" +
                    (p.latitude < 0 ? "S" : "N") + "\n";
            args += "-GPSLongitude=" + std::to_string(std::fabs(p.longitude)) + "\n-GPSLongitudeRef=" +
                    (p.longitude < 0 ? "W" : "E") + "\n";
        }
        // -execute closes the command for this file, so its tags do not carry over to the next
        // one.
        args += p.path + "\n-execute\n";
    }
    // Lies beside the photo folder and not in it, so the scan does not come across it.
    const std::string argFile = root + "/../exiftool.args";
    WriteBytes(argFile, args);
    // -overwrite_original keeps exiftool from leaving backup copies in the tree. One process
    // handles all the files, which is far quicker than a start for each.
    ASSERT_EQ(std::system(("exiftool -q -q -overwrite_original -@ '" + argFile + "' >/dev/null 2>&1").c_str()), 0);
    // The keyword text goes where the program itself writes it.
    for (const Photo& p : photos) {
        if (p.keywords.empty()) continue;
        PhotoInfo info;
        // The same info goes through all the calls for one photo, so the words build up: "sea" and
        // then "beach" give "sea beach".
        ASSERT_EQ(ReadPhotoInfo(info, p.path), 1);
        size_t start = 0;
        while (start < p.keywords.size()) {
            size_t end = p.keywords.find(' ', start);
            if (end == std::string::npos) end = p.keywords.size();
            const std::string word = p.keywords.substr(start, end - start);
            ASSERT_EQ(AddPhotoKeyword(p.path, info, platform::ToUtf16(word)), 1) << p.path;
            // Steps over the blank. After the last word it lands past the end of the text, which
            // ends the loop.
            start = end + 1;
        }
    }
}

SearchCondition Cond(int32_t kind, int32_t a = 0, int32_t b = 0, std::u16string_view text = {})
{
    SearchCondition c;
    // Clears the whole structure, so what a case does not give is zero. The text has to be set
    // after this.
    std::memset(&c, 0, sizeof(c));
    c.kind = kind;
    c.a = a;
    c.b = b;
    SetConditionText(c, text);
    return c;
}

size_t CountRecords(const PhotoDatabase& db)
{
    size_t n = 0;
    // The comma expression counts the record and returns true, so the walk runs to the end.
    PhotoDbForEach(db, [&](size_t, PhotoRecordView) { return ++n, true; });
    return n;
}

// The tree is built once for the suite, because making it takes many files and an exiftool run.
// The tests share it and must leave it unchanged; the one that edits photos makes a tree of its
// own.
class PhotoScan : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TempDir;
        s_root = s_dir->File("photos");
        platform::CreateFolderTree(s_root);
        s_photos = new std::vector<Photo>(MakePhotos(s_root, 240));
        WritePhotos(*s_photos, s_root);
        // Never catalogued: a hidden folder, a text file, a loop of links.
        platform::CreateFolderTree(s_root + "/.hidden");
        ScopedImage<ImageBGRA8> image;
        CreateImageBGRA8(*image, 8, 8);
        // 8 x 8 pixels of 4 bytes each are 256 bytes.
        std::memset(image->data, 0, 256);
        SaveImageFile(*image, s_root + "/.hidden/secret.png", 0);
        WriteBytes(s_root + "/notes.txt", "not a photo");
        // If followed, this link would lead round the tree again and show each photo under a
        // longer path; the next one leads out of the tree into /proc. The exact record count in
        // the first test depends on neither being entered.
        EXPECT_EQ(::symlink(s_root.c_str(), (s_root + "/f1/loop").c_str()), 0);
        EXPECT_EQ(::symlink("/proc", (s_root + "/f2/proc").c_str()), 0);
    }
    static void TearDownTestSuite()
    {
        delete s_photos;
        delete s_dir;
    }

    static TempDir* s_dir;
    static std::string s_root;
    static std::vector<Photo>* s_photos;
};

// Pointers, so that the folder and the photos are made in SetUpTestSuite and not at program start.
TempDir* PhotoScan::s_dir = nullptr;
std::string PhotoScan::s_root;
std::vector<Photo>* PhotoScan::s_photos = nullptr;

}  // namespace

TEST_F(PhotoScan, RecordsHoldThePhotosData)
{
    PhotoDatabase db;
    db.path = s_dir->File("PhotoScan.db");
    // The scan fills db from its own thread, so db is declared first and outlives it.
    CPhotoScanThread scan(db);
    // Both are written on the scan thread and read here after Join. Their start values differ from
    // the expected ones, so a report that never came fails the test.
    std::atomic<int> reported{0}, policy{-1};
    // The report comes from the scan thread itself, which runs at idle priority.
    ASSERT_EQ(scan.Start({s_root}, [&](int value) {
        reported = value;
        // 0 asks for the calling thread, so the call has to be made inside the report.
        policy = ::sched_getscheduler(0);
    }), 1);
    scan.Join();
    EXPECT_EQ(scan.State(), CPhotoScanThread::kFinished);
    EXPECT_EQ(reported.load(), 2);
    EXPECT_EQ(policy.load(), SCHED_IDLE);
    EXPECT_EQ(scan.FilesRead(), static_cast<int>(s_photos->size()));
    // Equality also shows that the hidden picture, the text file and the links added no record.
    ASSERT_EQ(CountRecords(db), s_photos->size());

    std::lock_guard guard(db.lock);
    for (const Photo& p : *s_photos) {
        SCOPED_TRACE(p.path);
        const PhotoRecordView r = PhotoDbFind(db, platform::ToUtf16(p.path));
        ASSERT_TRUE(r);
        EXPECT_EQ(r.Path(), platform::ToUtf16(p.path));  // stored with its case
        EXPECT_EQ(r.FileType(), p.jpeg ? 1 : 4);
        EXPECT_EQ(r.Width(), p.width);
        EXPECT_EQ(r.Height(), p.height);
        // The maker is cut to 15 characters, so "NIKON CORPORATION" is expected as "NIKON
        // CORPORATI"; the model is cut to 31.
        EXPECT_EQ(r.Maker(), p.make.substr(0, 15));
        EXPECT_EQ(r.Model(), p.model.substr(0, 31));
        const uint32_t word = r.ExifWord();
        // The year is in bits 10 to 23 of the word and the month in bits 1 to 4. A photo without a
        // date must have year 0.
        EXPECT_EQ((word >> 10) & 0x3FFF, static_cast<uint32_t>(p.year));
        if (p.year) {
            EXPECT_EQ((word >> 1) & 0xF, static_cast<uint32_t>(p.month));
        }
        EXPECT_EQ(r.IsoBy50(), p.iso == 0 ? 0 : std::min(p.iso / 50, 255));
        EXPECT_EQ(r.FNumberBy10(), p.fNumberBy10);
        // The tolerance allows for the fractions in which EXIF stores coordinates.
        EXPECT_NEAR(r.Latitude(), p.latitude, 1e-4);
        EXPECT_NEAR(r.Longitude(), -p.longitude, 1e-4);  // stored positive West
        EXPECT_EQ(platform::ToUtf8(r.Tags()), p.keywords);
        struct stat info {};
        ASSERT_EQ(::stat(p.path.c_str(), &info), 0);
        EXPECT_EQ(r.LastWrite(), FileTimeLow32(info.st_mtim.tv_sec, info.st_mtim.tv_nsec));
    }
    EXPECT_FALSE(PhotoDbFind(db, platform::ToUtf16(s_root + "/.hidden/secret.png")));

    // The saved file holds the same records.
    PhotoDatabase loaded;
    loaded.path = db.path;
    ASSERT_EQ(PhotoDbLoad(loaded), 1);
    EXPECT_EQ(loaded.used, db.used);
}

TEST_F(PhotoScan, MatcherAgreesWithDirectEvaluation)
{
    PhotoDatabase db;
    db.path = s_dir->File("match.db");
    CPhotoScanThread scan(db);
    // Run returns when the pass is done, so no Join is needed. The empty second argument leaves
    // out the report.
    scan.Run({s_root}, {});

    // A record counts as having EXIF by its maker or F-number. Photo 23 has ISO 200 but neither of
    // these, so the ISO case must not expect it.
    auto exifOf = [](const Photo& p) { return !p.make.empty() || p.fNumberBy10 != 0; };
    // Gives the name without extension in upper case, since words for the file name match in any
    // case: "img_2001" must find IMG_2001.
    auto title = [](const Photo& p) {
        std::string name = p.path.substr(p.path.rfind('/') + 1);
        name.resize(name.rfind('.'));
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return name;
    };
    struct Case {
        const char* name;
        // The number is the condition's slot in the block. With several slots filled, a record
        // must meet all of them.
        std::vector<std::pair<int, SearchCondition>> conditions;
        std::function<bool(const Photo&)> expected;
    };
    // Ranges include the lower bound and leave out the upper. ISO is in units of 50, so 2 to 8
    // means 100 to 399. Dates are numbers such as 20090531, and 20090500 to 20090532 takes in
    // every day of May. Coordinates are in 1/10000 degree with West positive: 100400 within 50 is
    // 10.04 within 0.005. The longitude range starts at 1, so that photos without a position,
    // stored as 0, stay out. Words for the model mind case.
    const Case cases[] = {
        {"JPEG files", {{kCondFileType, Cond(kCondEqual, 1)}}, [](const Photo& p) { return p.jpeg; }},
        {"other types", {{kCondFileType, Cond(kCondRange, 2, 8)}}, [](const Photo& p) { return !p.jpeg; }},
        {"landscape", {{kCondShape, Cond(kCondEqual, 1)}}, [](const Photo& p) { return p.width > p.height; }},
        {"narrow", {{kCondWidth, Cond(kCondRange, 0, 30)}}, [](const Photo& p) { return p.width < 30; }},
        {"with EXIF", {{kCondExif, Cond(kCondEqual, 1)}}, exifOf},
        {"ISO 100 to 399", {{kCondIso, Cond(kCondRange, 2, 8)}},
         [&](const Photo& p) { return exifOf(p) && p.iso >= 100 && p.iso < 400; }},
        {"F2.8 to F5.6", {{kCondFNumber, Cond(kCondRange, 28, 56)}},
         [](const Photo& p) { return p.fNumberBy10 >= 28 && p.fNumberBy10 < 56; }},
        {"taken in 2010", {{kCondDate, Cond(kCondDateRange, 20100000, 20110000)}},
         [](const Photo& p) { return p.year == 2010; }},
        {"May 2009", {{kCondDate, Cond(kCondDateRange, 20090500, 20090532)}},
         [](const Photo& p) { return p.year == 2009 && p.month == 5; }},
        {"maker NIKON", {{kCondMaker, Cond(kCondWords, 0, 0, u"NIKON")}},
         [](const Photo& p) { return p.make.rfind("NIKON", 0) == 0; }},
        {"model words EOS 5D", {{kCondModel, Cond(kCondWords, 0, 0, u"EOS 5D")}},
         [](const Photo& p) { return p.model == "Canon EOS 5D"; }},
        {"model words of another case", {{kCondModel, Cond(kCondWords, 0, 0, u"canon eos")}},
         [](const Photo&) { return false; }},
        {"name IMG", {{kCondFileName, Cond(kCondWords, 0, 0, u"IMG")}},
         [&](const Photo& p) { return title(p).find("IMG") != std::string::npos; }},
        {"name img_2001 whole", {{kCondFileName, Cond(kCondWords, 0, 0, u"img_2001")}},
         [&](const Photo& p) { return title(p) == "IMG_2001"; }},
        {"south of the equator", {{kCondLatitude, Cond(kCondRange, -900000, 0)}},
         [](const Photo& p) { return p.latitude < 0; }},
        {"west of Greenwich", {{kCondLongitude, Cond(kCondRange, 1, 1800000)}},
         [](const Photo& p) { return p.longitude < 0; }},
        {"near photo 4", {{kCondLatitude, Cond(kCondNear, 100400, 50)}, {kCondLongitude, Cond(kCondNear, 200800, 50)}},
         [](const Photo& p) { return std::fabs(p.latitude - 10.04) < 0.0051 && std::fabs(p.longitude + 20.08) < 0.0051; }},
        {"Canon landscapes", {{kCondMaker, Cond(kCondWords, 0, 0, u"Canon")}, {kCondShape, Cond(kCondEqual, 1)}},
         [](const Photo& p) { return p.make == "Canon" && p.width > p.height; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All slots start as zero, and a zero slot must let every record through, or a case could
        // not test its own conditions alone.
        SearchConditionBlock block{};
        for (const auto& [index, condition] : c.conditions) block.conditions[index] = condition;
        size_t hits = 0, expected = 0, wrong = 0;
        // Lives for one round of the loop, so the lock is free again for the tag checks below.
        std::lock_guard guard(db.lock);
        for (const Photo& p : *s_photos) {
            const PhotoRecordView r = PhotoDbFind(db, platform::ToUtf16(p.path));
            ASSERT_TRUE(r);
            const bool hit = MatchRecord(r, block) != 0;
            hits += hit;
            expected += c.expected(p);
            // Counts a disagreement in either direction; the two totals serve just for the
            // message.
            wrong += hit != c.expected(p);
        }
        EXPECT_EQ(wrong, 0u) << hits << " hits, " << expected << " expected";
    }

    // Tags: AND and OR over the keyword texts.
    std::lock_guard guard(db.lock);
    size_t wrong = 0;
    for (const Photo& p : *s_photos) {
        const std::u16string tags = PhotoDbFind(db, platform::ToUtf16(p.path)).Tags();
        const bool sea = p.keywords.find("sea") != std::string::npos;
        // "each" finds both "beach" and "Beach", as the tag search is expected to ignore case.
        const bool beach = p.keywords.find("each") != std::string::npos;
        // 1 asks for all the words, 0 for any of them. A photo tagged "Beach" fails the first and
        // passes the second; one without keywords fails both.
        wrong += (MatchTags(tags, {{u"sea beach", 1}}) != 0) != (sea && beach);
        wrong += (MatchTags(tags, {{u"sea beach", 0}}) != 0) != (sea || beach);
    }
    EXPECT_EQ(wrong, 0u);
}

TEST_F(PhotoScan, LaterPassesReadOnlyWhatChanged)
{
    // A copy of part of the tree that this test may change.
    const std::string root = s_dir->File("changing");
    std::vector<Photo> photos = MakePhotos(root, 12);
    WritePhotos(photos, root);
    PhotoDatabase db;
    db.path = s_dir->File("changing.db");
    CPhotoScanThread scan(db);
    scan.Run({root}, {});
    ASSERT_EQ(CountRecords(db), 12u);

    // Nothing changed on disk, so this pass reads no file, yet it must keep all twelve records.
    scan.Run({root}, {});
    EXPECT_EQ(scan.FilesRead(), 0);
    EXPECT_EQ(CountRecords(db), 12u);

    // A deleted photo is dropped; an edited one with the same tag length is
    // replaced in place; one with longer tags is appended, its old record dropped.
    ASSERT_EQ(std::remove(photos[0].path.c_str()), 0);
    // The first entry leaves the access time alone, the second sets the modification time. The
    // picture itself stays the same, so the new time alone must cause the read.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1500000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, photos[2].path.c_str(), times, 0), 0);
    PhotoInfo info;
    ASSERT_EQ(ReadPhotoInfo(info, photos[1].path), 1);
    ASSERT_EQ(AddPhotoKeyword(photos[1].path, info, u"longer"), 1);
    size_t offsetOfSecond = 0;
    {
        std::lock_guard guard(db.lock);
        // An offset is noted and not a pointer, since the pass may move the block. The braces
        // release the lock before that pass starts.
        offsetOfSecond = static_cast<size_t>(PhotoDbFind(db, platform::ToUtf16(photos[2].path)).bytes - db.block.data());
    }
    scan.Run({root}, {});
    // Photos 1 and 2 are read; the deleted one needs no read. Twelve records less one are 11,
    // which also shows that the old record of photo 1 is gone.
    EXPECT_EQ(scan.FilesRead(), 2);
    EXPECT_EQ(CountRecords(db), 11u);
    std::lock_guard guard(db.lock);
    EXPECT_FALSE(PhotoDbFind(db, platform::ToUtf16(photos[0].path)));
    EXPECT_EQ(PhotoDbFind(db, platform::ToUtf16(photos[1].path)).Tags(), u"sea beach longer");
    EXPECT_EQ(PhotoDbFind(db, platform::ToUtf16(photos[2].path)).LastWrite(), FileTimeLow32(1500000000, 0));
    // Records before it were compacted away only when unseen: its place moved
    // by the deleted first record at most.
    EXPECT_LE(static_cast<size_t>(PhotoDbFind(db, platform::ToUtf16(photos[2].path)).bytes - db.block.data()),
              offsetOfSecond);
}

TEST_F(PhotoScan, EmptyFolderListAndStoppedPassDoNotSave)
{
    PhotoDatabase db;
    db.path = s_dir->File("keep.db");
    // The file has just the version byte. A saved empty catalogue would have no bytes at all, so a
    // size of 1 shows that nothing was saved.
    WriteBytes(db.path, std::string(1, '\3'));
    CPhotoScanThread scan(db);
    scan.Run({}, {});
    EXPECT_EQ(scan.State(), CPhotoScanThread::kFinished);
    std::string file;
    ASSERT_EQ(platform::ReadWholeFile(db.path, file), 1);
    EXPECT_EQ(file.size(), 1u);

    // A pass told to stop ends within a file and keeps the previous file.
    CPhotoScanThread stopped(db);
    ASSERT_EQ(stopped.Start({s_root}, {}), 1);
    stopped.Stop();
    ASSERT_EQ(platform::ReadWholeFile(db.path, file), 1);
    // Either the stop came in time and the file is untouched, or the pass had already read every
    // photo before the stop took effect and could save.
    EXPECT_TRUE(file.size() == 1 || stopped.FilesRead() == static_cast<int>(s_photos->size()));

    // A missing folder is an empty pass.
    PhotoDatabase other;
    other.path = s_dir->File("other.db");
    CPhotoScanThread missing(other);
    missing.Run({s_dir->File("nowhere")}, {});
    EXPECT_EQ(CountRecords(other), 0u);
}

TEST_F(PhotoScan, PathsThatDoNotFitARecordAreNotCatalogued)
{
    std::string bytes;
    // Photo 1 is a JPEG tagged "sea beach", so each copy of it brings nine units of tags.
    ASSERT_EQ(platform::ReadWholeFile((*s_photos)[1].path, bytes), 1);
    // A photo path of exactly units characters, through folders of 200.
    auto deepPhoto = [&](size_t units) {
        std::string path = s_dir->File("deep");
        // Adds a folder of 201 characters, slash included, while more than 21 would still remain
        // for the file. At most 222 are left at the end, so the file name stays below the usual
        // limit of 255.
        while (path.size() + 1 + 200 + 1 + 20 < units) {
            path += "/" + std::string(200, 'd');
            platform::CreateFolderTree(path);
        }
        // The slash and ".jpg" take 5 characters; the rest up to units is filled with p.
        path += "/" + std::string(units - path.size() - 5, 'p') + ".jpg";
        // EXPECT is used because ASSERT does not compile in a function that returns a value.
        EXPECT_EQ(platform::WriteFileAtomic(path, bytes.data(), bytes.size()), 1);
        return path;
    };
    std::vector<uint8_t> record;
    // 152 + 2 x 948 = 2048: the longest path a record holds, with its tags cut.
    const std::string fits = deepPhoto(948);
    ASSERT_EQ(PhotoDbReadFileInfo(platform::ToUtf16(fits), record, nullptr), 1);
    EXPECT_EQ(record.size(), 2048u);
    // 152 + 2 x 949 = 2050 is past the limit, and the file is refused, not stored with a shortened
    // path.
    EXPECT_EQ(PhotoDbReadFileInfo(platform::ToUtf16(deepPhoto(949)), record, nullptr), 0);
    // 152 + 2 x 940 = 2032 leaves 16 bytes, room for 8 of the 9 units of "sea beach", so the last
    // word loses its h.
    const std::string shorter = deepPhoto(940);
    ASSERT_EQ(PhotoDbReadFileInfo(platform::ToUtf16(shorter), record, nullptr), 1);
    EXPECT_EQ(record.size(), 2048u);  // 8 units of "sea beach" kept
    PhotoDatabase db;
    ASSERT_EQ(PhotoDbAppend(db, record), 1);
    std::lock_guard guard(db.lock);
    EXPECT_EQ(PhotoDbFind(db, platform::ToUtf16(shorter)).Tags(), u"sea beac");
}
