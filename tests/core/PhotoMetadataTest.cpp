// Metadata in files: what we read from files exiftool tagged, and what
// exiftool reads back from files we wrote. Writes must leave the picture's
// bytes alone and the file intact on failure.
#include "core/PhotoMetadata.h"

#include "core/ImageCodec.h"
#include "core/JpegCodec.h"
#include "platform/File.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Strips line ends so that values compare with plain literals; a tag that is not in the file
// yields an empty string, and the removal tests depend on that.
std::string Capture(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    ::pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// One tag's value as exiftool prints it (-n: numbers, not descriptions).
std::string Tool(const std::string& path, const std::string& tag)
{
    // -s3 prints the bare value, and -u is needed for tags that exiftool knows only by number,
    // such as the keyword tag.
    return Capture("exiftool -s3 -n -u -" + tag + " " + path);
}

// The arguments go through the shell as they are, so a value with spaces or a < sign must bring
// its own quotes. -overwrite_original keeps exiftool from leaving a backup copy beside the file.
// The assertion is fatal only for this helper: the calling test records the failure and carries
// on.
void Exiftool(const std::string& path, const std::string& arguments)
{
    ASSERT_EQ(std::system(("exiftool -q -overwrite_original " + arguments + " " + path + " >/dev/null 2>&1").c_str()), 0);
}

// The extension decides the encoder: JPEG names go to the JPEG writer, everything else through the
// general one. A 48 x 32 gradient keeps each row and column distinct without wrapping, as 47 * 5 =
// 235 and 31 * 7 = 217.
std::string WritePhoto(const std::string& path)
{
    ScopedImage<ImageBGRA8> image;
    EXPECT_EQ(CreateImageBGRA8(*image, 48, 32), 1);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 48; ++x)
            image->Row(y)[x] = Pixel8{static_cast<uint8_t>(x * 5), static_cast<uint8_t>(y * 7), 90, 255};
    if (path.size() > 4 && (path.ends_with(".jpg") || path.ends_with(".jpeg"))) {
        EXPECT_EQ(SaveImageAsJpeg(*image, path, nullptr, 90), 1);
    } else {
        EXPECT_EQ(SaveImageFile(*image, path, 0), 1);
    }
    return path;
}

std::string FileBytes(const std::string& path)
{
    std::string bytes;
    platform::ReadWholeFile(path, bytes);
    return bytes;
}

// Quantisation tables, frame, Huffman tables and scan data: everything after
// the metadata segments.
std::string JpegPicture(const std::string& path)
{
    const std::string bytes = FileBytes(path);
    // Takes the first FF DB pair in the file. A JPEG thumbnail inside the EXIF block has such a
    // pair of its own, so the result covers just the picture only for files without one.
    const size_t tables = bytes.find("\xFF\xDB");
    return tables == std::string::npos ? std::string() : bytes.substr(tables);
}

}  // namespace

TEST(PhotoMetadata, ReadsWhatExiftoolWrote)
{
    TempDir dir;
    const std::string path = WritePhoto(dir.File("tagged.jpg"));
    Exiftool(path, "-Make=Brevant -Model='Test Camera' -ExposureTime=0.004 -FNumber=2.8 -ISO=400 "
                   "'-DateTimeOriginal=2011:07:14 18:05:33' -ExposureCompensation=-0.7 -ExifIFD:Flash#=16 "
                   "-GPSLatitude=48.5 -GPSLatitudeRef=N -Orientation#=6 -Artist=Ännchen");
    PhotoInfo info;
    ASSERT_EQ(ReadPhotoInfo(info, path), 1);
    EXPECT_EQ(info.width, 48);
    EXPECT_EQ(info.height, 32);
    EXPECT_EQ(info.fileName, u"tagged.jpg");
    EXPECT_EQ(info.fileSize, FileBytes(path).size());
    // The file was written moments ago, so its time can only be given a lower bound.
    EXPECT_GE(info.fileTime.year, 2020);
    EXPECT_EQ(info.make, u"Brevant");
    EXPECT_EQ(info.model, u"Test Camera");
    // The name goes in as UTF-8 on the command line and must come out as UTF-16.
    EXPECT_EQ(info.artist, u"\u00C4nnchen");
    EXPECT_EQ(info.exposureTime.numerator, 1);
    EXPECT_EQ(info.exposureTime.denominator, 250);
    // Multiplying crosswise accepts any equal fraction, 28/10 as well as 14/5.
    EXPECT_EQ(info.fNumber.numerator * 10, info.fNumber.denominator * 28);
    EXPECT_EQ(info.iso, 400);
    EXPECT_EQ(info.flash, 16);
    EXPECT_EQ(info.orientation, 6);
    EXPECT_EQ(info.shootingDate.hour, 18);
    EXPECT_EQ(info.exposureBias.numerator * 10, info.exposureBias.denominator * -7);
    EXPECT_EQ(info.gpsLatitudeRef, 'N');
    // exiftool splits 48.5 degrees into degrees, minutes and seconds, so the first part is a whole
    // 48.
    EXPECT_EQ(info.gpsLatitude[0].numerator, 48);
    EXPECT_EQ(info.colorSpace, 2);  // exiftool marks it uncalibrated; a camera photo
    for (const auto& item : info.items) {
        EXPECT_NE(item->type, kExifLong) << item->tag;  // pointers are never kept
        EXPECT_FALSE(IsNeverKeptTag(item->tag)) << item->tag;
    }
}

// One record read photo after photo, as a batch does: a photo without a
// camera must not keep the one before it.
TEST(PhotoMetadata, ReadingAnotherPhotoLeavesNothingOfTheFirst)
{
    TempDir dir;
    // Sets text, a date, numbers and a position, so that each kind of field has something that
    // could be left over.
    const std::string camera = WritePhoto(dir.File("camera.jpg"));
    Exiftool(camera, "-Make=Probe -Model=P1 '-DateTimeOriginal=2020:01:02 03:04:05' -ISO=400 -Orientation#=6 "
                     "-GPSLatitude=48.5 -GPSLatitudeRef=N");
    const std::string plain = WritePhoto(dir.File("plain.png"));
    PhotoInfo info;
    ASSERT_EQ(ReadPhotoInfo(info, camera), 1);
    ASSERT_EQ(info.make, u"Probe");
    ASSERT_EQ(ReadPhotoInfo(info, plain), 1);
    // A new record that read the same plain file supplies the expected values, so the test need
    // not know what an absent field looks like.
    PhotoInfo fresh;
    ASSERT_EQ(ReadPhotoInfo(fresh, plain), 1);
    EXPECT_EQ(info.fileName, u"plain.png");
    EXPECT_TRUE(info.make.empty());
    EXPECT_TRUE(info.model.empty());
    EXPECT_EQ(info.shootingDate.year, fresh.shootingDate.year);
    EXPECT_EQ(info.iso, fresh.iso);
    EXPECT_EQ(info.orientation, fresh.orientation);
    EXPECT_EQ(info.gpsLatitudeRef, fresh.gpsLatitudeRef);
    EXPECT_EQ(info.colorSpace, fresh.colorSpace);
    EXPECT_TRUE(info.items.empty());
}

TEST(PhotoMetadata, ColourSpaceRule)
{
    // An uncalibrated tag (65535) counts as 2 when the photo names a camera make and as 0xFFFE
    // when it does not; sRGB stays 1.
    TempDir dir;
    struct Case {
        const char* name;
        const char* tags;
        uint16_t expected;
    };
    const Case cases[] = {
        {"uncalibrated with a make", "-ColorSpace#=65535 -Make=Cam", 2},
        {"uncalibrated without make", "-ColorSpace#=65535", 0xFFFE},
        {"sRGB", "-ColorSpace#=1 -Make=Cam", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The photo is written anew for each case, otherwise the make from the first case would
        // still be there in the second.
        const std::string path = WritePhoto(dir.File("cs.jpg"));
        Exiftool(path, c.tags);
        PhotoInfo info;
        ASSERT_EQ(ReadPhotoInfo(info, path), 1);
        EXPECT_EQ(info.colorSpace, c.expected);
    }
    PhotoInfo plain;
    ASSERT_EQ(ReadPhotoInfo(plain, WritePhoto(dir.File("plain.jpg"))), 1);
    // Without any tag the record keeps 0xFFFF, which differs from the 0xFFFE of a tag that says
    // uncalibrated.
    EXPECT_EQ(plain.colorSpace, 0xFFFF);
    EXPECT_TRUE(plain.items.empty());
}

TEST(PhotoMetadata, WrittenFieldsReadBackByExiftoolAndPictureUntouched)
{
    TempDir dir;
    for (const char* name : {"w.jpg", "w.png", "w.tif"}) {
        SCOPED_TRACE(name);
        const std::string path = WritePhoto(dir.File(name));
        // Taken before the update, which rewrites the file in place; the same holds for the
        // decoded picture below.
        const std::string jpegBefore = JpegPicture(path);
        ScopedImage<ImageBGRA8> before, after;
        ASSERT_EQ(LoadImageFile(path, *before), 1);

        PhotoInfo info;
        info.make = u"Brevant";
        info.model = u"Model \u00DF";
        info.description = u"A test";
        info.keywords = u"beach seaside";
        info.fNumber = {28, 10};
        info.exposureTime = {1, 250};
        info.iso = 200;
        info.exposureBias = {-7, 10};
        info.flash = 1;
        info.focalLength = {50, 1};
        // The day of the month is the fourth field, after a third that is left 0: this is 14 July
        // 2011, 18:05:33.
        info.shootingDate = SystemTime{2011, 7, 0, 14, 18, 5, 33, 0};
        info.dateTime = SystemTime{2012, 1, 0, 2, 3, 4, 5, 0};
        info.digitizedDate = SystemTime{2013, 12, 0, 31, 23, 59, 58, 0};
        info.software = u"Brevant 1";
        info.artist = u"Someone";
        info.copyright = u"(c) Someone";
        info.exposureProgram = 2;
        info.meteringMode = 5;
        info.subjectDistance = {3, 1};
        ASSERT_EQ(UpdateFileExif(path, info), 1);

        EXPECT_EQ(Tool(path, "Make"), "Brevant");
        // The two bytes are the UTF-8 form of U+00DF, so the text was converted and not cut to one
        // byte per character.
        EXPECT_EQ(Tool(path, "Model"), "Model \xC3\x9F");
        EXPECT_EQ(Tool(path, "ImageDescription"), "A test");
        EXPECT_EQ(Tool(path, "FNumber"), "2.8");
        EXPECT_EQ(Tool(path, "ExposureTime"), "0.004");
        EXPECT_EQ(Tool(path, "ISO"), "200");
        EXPECT_EQ(Tool(path, "ExposureCompensation"), "-0.7");
        EXPECT_EQ(Tool(path, "Flash"), "1");
        EXPECT_EQ(Tool(path, "FocalLength"), "50");
        EXPECT_EQ(Tool(path, "DateTimeOriginal"), "2011:07:14 18:05:33");
        EXPECT_EQ(Tool(path, "ModifyDate"), "2012:01:02 03:04:05");
        // The record never set a colour space, yet a full update writes 1.
        EXPECT_EQ(Tool(path, "ColorSpace"), "1");
        // 0xcf61 is 53089, the tag that the record reads its keywords from.
        EXPECT_EQ(Tool(path, "Exif_0xcf61"), "beach seaside");
        EXPECT_EQ(Tool(path, "CreateDate"), "2013:12:31 23:59:58");
        EXPECT_EQ(Tool(path, "Software"), "Brevant 1");
        EXPECT_EQ(Tool(path, "Artist"), "Someone");
        EXPECT_EQ(Tool(path, "Copyright"), "(c) Someone");
        EXPECT_EQ(Tool(path, "ExposureProgram"), "2");
        EXPECT_EQ(Tool(path, "MeteringMode"), "5");
        EXPECT_EQ(Tool(path, "SubjectDistance"), "3");

        ASSERT_EQ(LoadImageFile(path, *after), 1);
        // Has to hold before the memcmp below, which uses one size for both pictures.
        ASSERT_EQ(after->byteSize, before->byteSize);
        EXPECT_EQ(std::memcmp(after->data, before->data, static_cast<size_t>(after->byteSize)), 0);
        // Formats without the JPEG marker gave an empty string. For JPEG the compressed bytes must
        // match too, which is a stricter demand than equal pixels.
        if (!jpegBefore.empty()) {
            EXPECT_TRUE(JpegPicture(path) == jpegBefore) << "JPEG picture re-encoded";
        }

        // Our own reader agrees.
        PhotoInfo back;
        ASSERT_EQ(ReadPhotoInfo(back, path), 1);
        EXPECT_EQ(back.keywords, u"beach seaside");
        EXPECT_EQ(back.exposureBias.numerator, -7);
        EXPECT_EQ(back.model, u"Model \u00DF");
    }
    PhotoInfo info;
    // A missing file and a format that cannot carry the metadata both answer 0.
    EXPECT_EQ(UpdateFileExif(dir.File("missing.jpg"), info), 0);
    EXPECT_EQ(UpdateFileExif(WritePhoto(dir.File("x.bmp")), info), 0);
}

TEST(PhotoMetadata, AbsentFieldsAndApexItemsAreRemoved)
{
    TempDir dir;
    const std::string path = WritePhoto(dir.File("r.jpg"));
    // ApertureValue and ShutterSpeedValue have no field of their own in the record. The reader
    // derives f-number and exposure time from them, so if they stayed in the file, the cleared
    // values would come back on the next read.
    Exiftool(path, "-ApertureValue=4 -ShutterSpeedValue=0.01 -ISO=100 -Artist=A -LightSource#=2");
    PhotoInfo info;  // everything absent
    // A full update treats the record as the truth: an absent field deletes its tag instead of
    // leaving it.
    ASSERT_EQ(UpdateFileExif(path, info), 1);
    for (const char* tag : {"ApertureValue", "ShutterSpeedValue", "ISO", "Artist"}) EXPECT_EQ(Tool(path, tag), "") << tag;
    EXPECT_EQ(Tool(path, "LightSource"), "2");  // not one of the written fields
    EXPECT_EQ(Tool(path, "ColorSpace"), "1");
}

TEST(PhotoMetadata, ItemsCarriedIntoASavedFile)
{
    TempDir dir;
    const std::string source = WritePhoto(dir.File("source.jpg"));
    const std::string thumb = WritePhoto(dir.File("thumb.jpg"));
    // Besides fields of the record this sets LightSource, which only travels as an item, and a
    // thumbnail, which must not travel at all.
    Exiftool(source, "-Make=Brevant -LightSource#=3 -GPSLatitude=10 -GPSLatitudeRef=S -UserComment=hello "
                     "'-ThumbnailImage<=" + thumb + "'");
    PhotoInfo info;
    ASSERT_EQ(ReadPhotoInfo(info, source), 1);
    // Checked first, since the comment found in the saved file below has to come from this record.
    ASSERT_NE(info.userComment, nullptr);
    bool hasThumbnail = false;
    for (const auto& item : info.items) hasThumbnail |= item->tag == kTagThumbnailData;
    EXPECT_TRUE(hasThumbnail);

    const std::string saved = WritePhoto(dir.File("saved.jpg"));
    const std::string picture = JpegPicture(saved);
    // Unlike UpdateFileExif this writes the carried items into a file that had none of them, so
    // LightSource arrives although no field holds it.
    ASSERT_EQ(SaveExifToFile(info, saved), 1);
    EXPECT_EQ(Tool(saved, "Make"), "Brevant");
    EXPECT_EQ(Tool(saved, "LightSource"), "3");
    EXPECT_EQ(Tool(saved, "GPSLatitudeRef"), "S");
    EXPECT_EQ(Tool(saved, "GPS:GPSLatitude"), "10");
    EXPECT_EQ(Tool(saved, "UserComment"), "hello");
    EXPECT_EQ(Tool(saved, "ThumbnailLength"), "");  // the old thumbnail does not show this picture
    EXPECT_EQ(Tool(saved, "ImageWidth"), "48");
    EXPECT_TRUE(JpegPicture(saved) == picture);

    // No such file was created, so the answer 1 shows that the format is judged by name before the
    // file is touched.
    EXPECT_EQ(SaveExifToFile(info, dir.File("other.gif")), 1);  // nothing to do
    EXPECT_EQ(SaveExifToFile(info, dir.File("missing.jpg")), 0);
}

TEST(PhotoMetadata, Keywords)
{
    TempDir dir;
    const std::string path = WritePhoto(dir.File("k.jpg"));
    // The same record and file go through all steps, so each expected text builds on the rows
    // before it.
    PhotoInfo info;
    struct Step {
        const char* keyword;
        int answer;
        const char* text;
    };
    // The answers do not simply say whether text was added. 0 means that the keyword is empty or
    // already occurs somewhere in the list, in any case and even inside another word; 1 also
    // covers keywords that cannot be stored and are passed over.
    const Step steps[] = {
        {"beach", 1, "beach"},
        {"seaside", 1, "beach seaside"},
        {"Sea", 0, "beach seaside"},                        // occurs in "seaside"
        {"two words", 1, "beach seaside"},                  // quietly not added
        {"abcdefghijklmnopqrstuvwxyzabcdefg", 1, "beach seaside"},  // 33 characters
        {"", 0, "beach seaside"},
        {"catalogue", 1, "beach seaside catalogue"},
        {"CAT", 0, "beach seaside catalogue"},  // found in "catalogue", upper-cased
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.keyword);
        const std::u16string keyword(s.keyword, s.keyword + std::strlen(s.keyword));
        // The keyword goes into the file in the same call, so exiftool can check it at once.
        EXPECT_EQ(AddPhotoKeyword(path, info, keyword), s.answer);
        EXPECT_EQ(Tool(path, "Exif_0xcf61"), s.text);
    }
    const std::string png = WritePhoto(dir.File("k.png"));
    EXPECT_EQ(AddPhotoKeyword(png, info, u"beach"), 0);
}

TEST(PhotoMetadata, DamagedExifGivesNoCrash)
{
    TempDir dir;
    const std::string good = FileBytes(WritePhoto(dir.File("base.jpg")));
    // APP1 "Exif" with a little-endian TIFF header and one IFD.
    auto withExif = [&](const std::string& tiff) {
        // The explicit length 6 keeps the two zero bytes, which a plain literal would lose.
        const std::string body = std::string("Exif\0\0", 6) + tiff;
        // A segment's length counts its own two bytes but not the marker, and is stored high byte
        // first, unlike the little-endian data inside.
        const size_t length = body.size() + 2;
        std::string segment = "\xFF\xE1";
        segment.push_back(static_cast<char>(length >> 8));
        segment.push_back(static_cast<char>(length & 255));
        // The segment goes directly behind the two-byte start marker, ahead of everything else in
        // the JPEG.
        return good.substr(0, 2) + segment + body + good.substr(2);
    };
    auto le16 = [](uint16_t v) { return std::string{static_cast<char>(v & 255), static_cast<char>(v >> 8)}; };
    auto le32 = [&](uint32_t v) { return le16(static_cast<uint16_t>(v & 0xFFFF)) + le16(static_cast<uint16_t>(v >> 16)); };
    // The offset 8 puts the first directory right behind this 8-byte header.
    const std::string header = std::string("II*\0", 4) + le32(8);
    // One entry with its four bytes of text stored inline. The link to the next directory is 8
    // again, so a reader that follows links without a limit never ends.
    const std::string loop = header + le16(1) + le16(271) + le16(2) + le32(4) + std::string("Cam\0", 4) + le32(8);
    // The directory takes 2 + 12 + 4 bytes after the header, so offset 26 is exactly the end of
    // the block and not one byte of the claimed text exists.
    const std::string hugeCount = header + le16(1) + le16(270) + le16(2) + le32(0x7FFFFFF0) + le32(26) + le32(0);
    // Both offsets lie near the top of the 32-bit range, where a bounds check by addition can
    // wrap: 0xFFFFFFF0 + 16 is 0. The second entry is the pointer to the EXIF directory, so the
    // wild offset is also tried as a directory.
    const std::string wildOffset = header + le16(2) + le16(271) + le16(2) + le32(40) + le32(0xFFFFFF00) +
                                   le16(34665) + le16(4) + le32(1) + le32(0xFFFFFFF0) + le32(0);
    // 30 bytes hold two and a half entries of 12 bytes, far from the 65535 announced.
    const std::string manyEntries = header + le16(0xFFFF) + std::string(30, '\x01');
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"cut directory", withExif(header + le16(5) + std::string(10, '\0'))},
        {"directory loops to itself", withExif(loop)},
        {"huge count", withExif(hugeCount)},
        {"offsets outside", withExif(wildOffset)},
        {"65535 entries", withExif(manyEntries)},
        {"cut file", good.substr(0, 20)},
        {"not an image", std::string(300, 'z')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("bad.jpg");
        WriteBytes(path, c.bytes);
        PhotoInfo info;
        EXPECT_EQ(ReadPhotoInfo(info, path), 1);  // the file itself could be read
        EXPECT_EQ(info.fileSize, c.bytes.size());
        // A new record, so the edit does not depend on what the damaged block yielded.
        PhotoInfo edit;
        edit.make = u"X";
        // Either answer is accepted, since some of these files may still be writable. Only a
        // refusal carries a promise, namely that the bytes are the same as before.
        const int written = UpdateFileExif(path, edit);
        if (!written) {
            EXPECT_EQ(FileBytes(path), c.bytes);  // left as it was
        }
    }
    PhotoInfo info;
    EXPECT_EQ(ReadPhotoInfo(info, dir.File("missing.jpg")), 0);
}

// Bytes of a well-tagged file's EXIF block changed at random: every read and
// write answers without crashing, and a failed write leaves the file alone.
TEST(PhotoMetadata, MutatedExifBlocks)
{
    TempDir dir;
    const std::string source = WritePhoto(dir.File("source.jpg"));
    Exiftool(source, "-Make=Brevant -Model=M -ISO=100 -ExposureTime=0.01 -GPSLatitude=1 -UserComment=abc "
                     "'-DateTimeOriginal=2011:07:14 18:05:33' -MakerNote=NikonXXXXXXXXXXXXXXXXXXXXX");
    const std::string good = FileBytes(source);
    const size_t exifStart = good.find("Exif");
    // The source has no thumbnail, so the first FF DB pair marks the end of the metadata.
    const size_t exifEnd = good.find("\xFF\xDB");
    ASSERT_NE(exifStart, std::string::npos);
    ASSERT_LT(exifStart, exifEnd);
    // The environment variable allows longer runs; without it there are 150 rounds.
    const int rounds = std::getenv("BREVANT_FUZZ_ROUNDS") ? std::atoi(std::getenv("BREVANT_FUZZ_ROUNDS")) : 150;
    // A fixed seed makes each run repeat the same changes, so the round number printed on failure
    // is enough to find the case again.
    uint32_t seed = 7;
    // The low bits of such a generator repeat after a few steps, and the small remainders taken
    // below would show it, so the lowest 8 bits are dropped.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    const std::string path = dir.File("m.jpg");
    for (int round = 0; round < rounds; ++round) {
        // Each round starts from the good file; damage does not pile up.
        std::string bytes = good;
        const int changes = 1 + static_cast<int>(next() % 6);
        for (int k = 0; k < changes; ++k) {
            // Skips "Exif" and its two zero bytes, so the block is still recognised and the damage
            // reaches the parser behind it.
            const size_t at = exifStart + 6 + next() % (exifEnd - exifStart - 6);
            // A third of the changes write 0xFF and a third 0x00, which drives counts and offsets
            // to their extremes more often than random values would.
            const uint32_t how = next() % 3;
            bytes[at] = static_cast<char>(how == 0 ? 0xFF : how == 1 ? 0x00 : next() & 255);
        }
        WriteBytes(path, bytes);
        PhotoInfo info;
        ASSERT_EQ(ReadPhotoInfo(info, path), 1) << round;
        std::vector<uint8_t> thumb;
        // The result does not matter here; the call only has to return on damaged data.
        ReadExifThumbnail(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), thumb);
        // Writing is tried in every tenth round, 15 times in a run of 150.
        if (round % 10 == 0) {
            info.artist = u"X";
            if (!UpdateFileExif(path, info)) {
                ASSERT_EQ(FileBytes(path), bytes) << round;
            }
        }
    }
}

// An edit in place writes only what changed: every other tag, the colour
// space and the picture stay as they were; exposure bias is signed.
TEST(PhotoMetadata, EditsInPlaceChangeOnlyTheEditedTags)
{
    TempDir dir;
    const std::string path = WritePhoto(dir.File("e.jpg"));
    Exiftool(path, "-Make=Cam -Artist=Old -FNumber=2.8 -ApertureValue=2.8 -ShutterSpeedValue=0.004 -ColorSpace#=65535 "
                   "-LightSource#=2 '-DateTimeOriginal=2011:07:14 18:05:33' -Exif_0xcf61=sea");
    const std::string picture = JpegPicture(path);
    // The last two and ExposureTime are not in the file at all, so they read as empty and must
    // stay so. ExposureTime matters most: the reader fills that field from ShutterSpeedValue, and
    // the derived value must not be written as a new tag.
    const std::string untouched[] = {"Make", "FNumber", "ApertureValue", "ShutterSpeedValue", "ExposureTime",
                                     "ColorSpace", "LightSource", "Exif_0xcf61", "ISO", "ModifyDate"};
    std::vector<std::string> before;
    for (const std::string& tag : untouched) before.push_back(Tool(path, tag));

    PhotoInfo info;
    // The edits have to start from what the file holds. An empty record would differ from the file
    // in nearly every field.
    ASSERT_EQ(ReadPhotoInfo(info, path), 1);
    info.artist = u"New";
    // Equal to -7/10, in the form over 10000 that DoubleToRational produces.
    info.exposureBias = {-7000, 10000};
    info.shootingDate = SystemTime{2021, 5, 0, 6, 7, 8, 9, 0};
    // A full update would set ColorSpace to 1 and drop both APEX tags; this one must leave all
    // three alone.
    ASSERT_EQ(UpdateFileExifEdits(path, info), 1);

    EXPECT_EQ(Tool(path, "Artist"), "New");
    EXPECT_EQ(Tool(path, "ExposureCompensation"), "-0.7");
    // Stored as a signed rational (type 10), as EXIF requires.
    EXPECT_NE(Capture("exiftool -v3 " + path + " | grep -A1 ExposureCompensation").find("rational64s"), std::string::npos);
    EXPECT_EQ(Tool(path, "DateTimeOriginal"), "2021:05:06 07:08:09");
    for (size_t i = 0; i < std::size(untouched); ++i) EXPECT_EQ(Tool(path, untouched[i]), before[i]) << untouched[i];
    EXPECT_EQ(JpegPicture(path), picture) << "picture data changed";

    // A record without changes changes nothing.
    PhotoInfo same;
    ASSERT_EQ(ReadPhotoInfo(same, path), 1);
    ASSERT_EQ(UpdateFileExifEdits(path, same), 1);
    EXPECT_EQ(JpegPicture(path), picture);
    // The record holds 2 here, because the file names a make. Comparing that with the raw tag
    // would look like an edit, so the stored 65535 shows that the reader's translation is taken
    // into account.
    EXPECT_EQ(Tool(path, "ColorSpace"), "65535");
    EXPECT_EQ(Tool(path, "FNumber"), before[1]);
    EXPECT_EQ(UpdateFileExifEdits(WritePhoto(dir.File("x.bmp")), same), 0);
}
