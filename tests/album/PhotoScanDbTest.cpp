// The catalogue block and its file: hash vectors, tag words, the file read by
// an independent Python struct reader and the other way round, damaged files.
#include "album/PhotoScanDb.h"

#include "core/PhotoMetadata.h"
#include "platform/File.h"
#include "platform/Utf.h"
#include "support/RunPython.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace photo_record;

// A record made by hand, as the scan would store it.
std::vector<uint8_t> MakeRecord(const std::u16string& path, const std::u16string& tags, bool seen = true,
                                uint16_t width = 640)
{
    // Lengths are in bytes, two per UTF-16 unit with no terminator: "/a.jpg" tagged "one" gives
    // 152 + 12 + 6 = 170. Bytes that no put below reaches stay zero, so a made record starts with
    // a use count of zero.
    const size_t length = kHeadSize + path.size() * 2 + tags.size() * 2;
    std::vector<uint8_t> r(length, 0);
    // Copies as many bytes as the value's type has, so the type of each argument must match its
    // field. A plain int for the height would also overwrite the two bytes behind it.
    auto put = [&](size_t offset, auto value) { std::memcpy(r.data() + offset, &value, sizeof(value)); };
    put(kMarker, kMarkerValue);
    // Length and seen flag share one 16-bit word with the flag in the top bit, so a record must
    // stay below 32768 bytes. A seen record of 170 bytes is stored as 0x80AA.
    put(kLengthWord, static_cast<uint16_t>(length | (seen ? kSeenFlag : 0)));
    put(kHash, PhotoDbPathHash(path));
    r[kFileType] = 1;
    put(kWidth, width);
    put(kHeight, uint16_t{480});
    // The tags have no offset of their own: they start where the path ends, so a wrong path length
    // also misplaces the tags.
    put(kPathLength, static_cast<uint16_t>(path.size() * 2));
    put(kTagLength, static_cast<uint16_t>(tags.size() * 2));
    put(kLatitude, -33.5);
    put(kLongitude, -151.25);
    std::memcpy(r.data() + kHeadSize, path.data(), path.size() * 2);
    std::memcpy(r.data() + kHeadSize + path.size() * 2, tags.data(), tags.size() * 2);
    return r;
}

// Collects the paths in block order. The callback returns true so that the walk goes on to the
// last record.
std::vector<std::u16string> Paths(const PhotoDatabase& db)
{
    std::vector<std::u16string> paths;
    PhotoDbForEach(db, [&](size_t, PhotoRecordView record) {
        paths.push_back(record.Path());
        return true;
    });
    return paths;
}

// Built from the range and not from a pointer, so the zero bytes inside a record do not end the
// string.
std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// The reference reader and writer of PhotoScan.db, from the record layout
// alone, with its own implementation of the path hash.
const char* kPythonReader = R"(
import struct, sys
data = sys.stdin.buffer.read()
assert data[0] == 3, 'version'
primes = [2, 3, 5, 7, 11, 13, 17, 23, 29, 31, 37, 41, 43]
def phash(path):
    s = 0; x = 0
    for i, ch in enumerate(path[:1024]):
        c = ord(ch)
        if ord('a') <= c <= ord('z'): c -= 32
        p = c * primes[i % 13]
        x ^= p & 0xFF
        s = (s + (c << 22) + (p << 8)) & 0xFFFFFFFF
    return (s + x) & 0xFFFFFFFF
pos = 1
while pos < len(data):
    marker, word, h, ftype, w, hgt = struct.unpack_from('<IHxxIBxHH', data, pos)
    assert marker == 0xFFFFFFFF
    length = word & 0x7FFF
    plen, tlen = struct.unpack_from('<HH', data, pos + 122)
    lat, lon = struct.unpack_from('<dd', data, pos + 128)
    path = data[pos + 152:pos + 152 + plen].decode('utf-16-le')
    tags = data[pos + 152 + plen:pos + 152 + plen + tlen].decode('utf-16-le')
    assert h == phash(path), 'hash'
    assert length == 152 + plen + tlen
    print(path, '|', tags, '|', word >> 15, ftype, w, hgt, lat, lon)
    pos += length
)";

// Packs each field at a fixed little-endian offset behind a leading version byte. The first record
// has 152 + 20 + 18 = 190 bytes and is stored as 0x80BE because it is seen; the second has neither
// tags nor the seen flag. The sizes and coordinates differ from those of MakeRecord.
const char* kPythonWriter = R"(
import struct, sys
primes = [2, 3, 5, 7, 11, 13, 17, 23, 29, 31, 37, 41, 43]
def phash(path):
    s = 0; x = 0
    for i, ch in enumerate(path[:1024]):
        c = ord(ch)
        if ord('a') <= c <= ord('z'): c -= 32
        p = c * primes[i % 13]
        x ^= p & 0xFF
        s = (s + (c << 22) + (p << 8)) & 0xFFFFFFFF
    return (s + x) & 0xFFFFFFFF
def record(path, tags, seen):
    p = path.encode('utf-16-le'); t = tags.encode('utf-16-le')
    head = bytearray(152)
    struct.pack_into('<IH', head, 0, 0xFFFFFFFF, (152 + len(p) + len(t)) | (0x8000 if seen else 0))
    struct.pack_into('<IB', head, 8, phash(path), 4)
    struct.pack_into('<HH', head, 14, 300, 200)
    struct.pack_into('<HH', head, 122, len(p), len(t))
    struct.pack_into('<dd', head, 128, 12.5, -7.25)
    return bytes(head) + p + t
out = bytes([3]) + record('/p/One.png', 'sea beach', True) + record('/p/two.png', '', False)
sys.stdout.buffer.write(out)
)";

}  // namespace

TEST(PhotoScanDb, PathHashVectors)
{
    // Letters are folded to upper case and weighted by a prime per position: 65 x 2 = 130, 66 x 3
    // = 198, 67 x 5 = 335. The sum of c << 22 and p << 8 is 830641920, and the XOR of the low
    // bytes 130, 198 and 79 adds 11.
    EXPECT_EQ(PhotoDbPathHash(u"abc"), 830641931u);
    // Folding makes spellings that differ only in case share a hash, so an equal hash does not
    // prove an equal path.
    EXPECT_EQ(PhotoDbPathHash(u"ABC"), 830641931u);
    EXPECT_EQ(PhotoDbPathHash(u""), 0u);
    EXPECT_NE(PhotoDbPathHash(u"/photos/a.jpg"), PhotoDbPathHash(u"/photos/b.jpg"));
    // Only the first 1024 units count.
    const std::u16string longPath(1024, u'x');
    EXPECT_EQ(PhotoDbPathHash(longPath + u"tail"), PhotoDbPathHash(longPath));
    // The hash leaves the caller's text alone.
    std::u16string path = u"/photos/a.jpg";
    PhotoDbPathHash(path);
    EXPECT_EQ(path, u"/photos/a.jpg");

    // The result is the low half of a Windows file time, counted in steps of 100 ns since 1601, so
    // the Unix epoch itself is not zero.
    EXPECT_EQ(FileTimeLow32(0, 0), 3577643008u);
    // Nanoseconds are cut to whole steps: 123456789 counts as 1234567. The low 32 bits wrap about
    // every 429 seconds, so two such values can be tested for equality but not for which is later.
    EXPECT_EQ(FileTimeLow32(1700000000, 123456789), 3330266759u);
}

TEST(PhotoScanDb, SplitTagWords)
{
    const std::u16string forty(40, u'w');
    std::u16string twenty;
    // Gives "wa wb ... wt ", twenty distinct words, so none is dropped as a repeat before the
    // limit applies.
    for (int i = 0; i < 20; ++i) twenty += u"w" + std::u16string(1, static_cast<char16_t>(u'a' + i)) + u" ";
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<std::u16string> words;
    } cases[] = {
        {"repeats and blanks", u"sea  Beach sea ", {u"sea", u"Beach"}},
        {"case-blind repeats keep the first", u"Sea sea SEA", {u"Sea"}},
        {"leading blanks", u"   x", {u"x"}},
        {"only blanks", u"   ", {}},
        {"long word cut to 33", forty, {std::u16string(33, u'w')}},
        {"at most 16 words", twenty, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::u16string> words;
        const int count = SplitTagWords(c.text, words);
        EXPECT_EQ(count, static_cast<int>(words.size()));
        // This case is told by its name, and its word list in the table is empty; under another
        // name it would go to the plain comparison and fail. Index 15 is u'a' + 15, so "wp" shows
        // that the first sixteen words are the ones kept.
        if (std::string(c.name) == "at most 16 words") {
            EXPECT_EQ(count, 16);
            EXPECT_EQ(words[15], u"wp");
        } else {
            EXPECT_EQ(words, c.words);
        }
    }
}

TEST(PhotoScanDb, OurFileReadByPython)
{
    TempDir dir;
    PhotoDatabase db;
    db.path = dir.File("PhotoScan.db");
    ASSERT_EQ(PhotoDbLoad(db), 1);  // no file: an empty catalogue
    EXPECT_EQ(db.used, 0u);
    // The three records cover a seen one with tags, a non-ASCII path without tags and an unseen
    // one, which is saved like the others.
    ASSERT_EQ(PhotoDbAppend(db, MakeRecord(u"/Photos/Beach.jpg", u"sea beach")), 1);
    ASSERT_EQ(PhotoDbAppend(db, MakeRecord(u"/Photos/\u00e9t\u00e9.jpg", u"")), 1);
    ASSERT_EQ(PhotoDbAppend(db, MakeRecord(u"/Photos/old.jpg", u"x", false)), 1);
    ASSERT_EQ(PhotoDbSave(db), 1);

    std::string file;
    ASSERT_EQ(platform::ReadWholeFile(db.path, file), 1);
    bool ok = false;
    // The script stops on a wrong version, marker, hash or length, so ok is tested before the
    // printed text is compared.
    const std::string out = RunPython(kPythonReader, file, ok);
    ASSERT_TRUE(ok) << out;
    // The columns after the tags are seen bit, file type, width, height, latitude and longitude.
    // Empty tags leave two blanks between the bars, one from each side of the empty argument.
    EXPECT_EQ(out,
              "/Photos/Beach.jpg | sea beach | 1 1 640 480 -33.5 -151.25\n"
              "/Photos/\xc3\xa9t\xc3\xa9.jpg |  | 1 1 640 480 -33.5 -151.25\n"
              "/Photos/old.jpg | x | 0 1 640 480 -33.5 -151.25\n");

    // Compaction drops the unseen record; a saved empty catalogue is an empty
    // file, which loads as an empty catalogue.
    ASSERT_EQ(PhotoDbCompact(db), 1);
    EXPECT_EQ(Paths(db).size(), 2u);
    // With every seen flag cleared, the next compaction has nothing to keep.
    PhotoDbMarkAllUnseen(db);
    ASSERT_EQ(PhotoDbCompact(db), 1);
    ASSERT_EQ(PhotoDbSave(db), 1);
    ASSERT_EQ(platform::ReadWholeFile(db.path, file), 1);
    EXPECT_TRUE(file.empty());
    ASSERT_EQ(PhotoDbLoad(db), 1);
    EXPECT_EQ(db.used, 0u);
}

TEST(PhotoScanDb, PythonFileReadByUs)
{
    TempDir dir;
    bool ok = false;
    const std::string bytes = RunPython(kPythonWriter, "", ok);
    ASSERT_TRUE(ok);
    PhotoDatabase db;
    db.path = dir.File("PhotoScan.db");
    WriteBytes(db.path, bytes);
    ASSERT_EQ(PhotoDbLoad(db), 1);
    // Held to the end of the test, because the view below points into the block and is good only
    // while the block does not change.
    std::lock_guard guard(db.lock);
    EXPECT_TRUE(PhotoDbFind(db, u"/p/One.png"));
    EXPECT_TRUE(PhotoDbFind(db, u"/p/two.png"));
    const std::vector<std::u16string> paths = Paths(db);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], u"/p/One.png");
    // The version byte exists only in the file; in memory the first record starts at offset 0 of
    // the block.
    PhotoRecordView first{db.block.data()};
    EXPECT_EQ(first.Tags(), u"sea beach");
    EXPECT_TRUE(first.Seen());
    EXPECT_EQ(first.FileType(), 4);
    EXPECT_EQ(first.Width(), 300);
    EXPECT_EQ(first.Latitude(), 12.5);
    EXPECT_EQ(first.Longitude(), -7.25);
}

TEST(PhotoScanDb, FindIsExactAndGrowsByAppending)
{
    PhotoDatabase db;
    // Each i gives a path of its own from a letter and a run of n's. "/photos/C/nnn.jpg" is i =
    // 54: 54 % 26 = 2 picks C, and 54 / 26 + 1 = 3 gives three n's.
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(PhotoDbAppend(db, MakeRecord(u"/photos/" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                                                   u"/" + std::u16string(i / 26 + 1, u'n') + u".jpg",
                                               u"tag")),
                  1);
    // Append and Compact are called below with this lock held, so they must work for a thread that
    // already owns it.
    std::lock_guard guard(db.lock);
    EXPECT_TRUE(PhotoDbFind(db, u"/photos/C/nnn.jpg"));
    // Stored with its case; another spelling is another file on this system.
    EXPECT_FALSE(PhotoDbFind(db, u"/PHOTOS/C/NNN.JPG"));
    // Has the same hash and length as the stored path, so the comparison of the text itself must
    // reject it.
    EXPECT_FALSE(PhotoDbFind(db, u"/photos/c/nnn.jpg"));
    ASSERT_EQ(PhotoDbRaiseUseCount(db, u"/photos/C/nnn.jpg", 2), 1);
    EXPECT_EQ(PhotoDbFind(db, u"/photos/C/nnn.jpg").UseCount(), 2u);

    // Two records of one path: the first in block order is found, and after
    // a compaction that dropped it, the second.
    ASSERT_EQ(PhotoDbAppend(db, MakeRecord(u"/twice.jpg", u"", true, 1)), 1);
    // The widths 1 and 2 are the only difference between the two records and tell which one was
    // found.
    ASSERT_EQ(PhotoDbAppend(db, MakeRecord(u"/twice.jpg", u"", true, 2)), 1);
    const PhotoRecordView first = PhotoDbFind(db, u"/twice.jpg");
    ASSERT_TRUE(first);
    EXPECT_EQ(first.Width(), 1);
    // The flag is set by byte offset in the block, worked out from the view's pointer. This has to
    // happen before the next append or compaction, which may move the records.
    PhotoDbSetSeen(db, static_cast<size_t>(first.bytes - db.block.data()), false);
    ASSERT_EQ(PhotoDbCompact(db), 1);
    // Looked up afresh, since the earlier view may now point at other bytes.
    EXPECT_EQ(PhotoDbFind(db, u"/twice.jpg").Width(), 2);
    EXPECT_TRUE(PhotoDbFind(db, u"/photos/C/nnn.jpg"));
}

TEST(PhotoScanDb, DamagedFilesGiveTheRecordsBeforeTheDamage)
{
    TempDir dir;
    // Both records have 170 bytes, so the second starts at file offset 171, behind the version
    // byte and the first record.
    const std::vector<uint8_t> a = MakeRecord(u"/a.jpg", u"one"), b = MakeRecord(u"/b.jpg", u"two");
    const std::string good = std::string(1, '\3') + Bytes(a) + Bytes(b);
    // Overwrites bytes of the second record without changing the file's length. The first record
    // stays whole and is the one that should survive.
    auto patched = [&](size_t offset, std::string bytes) {
        std::string file = good;
        file.replace(1 + a.size() + offset, bytes.size(), bytes);
        return file;
    };
    // The patches are little-endian. 0x8010 is a seen record of 16 bytes, shorter than its head;
    // 0xFFFF claims 32767 bytes. A path of 2 bytes gives 152 + 2 + 6 = 160 against a length of
    // 170. Lengths 13 and 5 do add up to 170, so only a test for odd lengths can reject them.
    // Texts with a zero byte need the explicit size, or they would end there.
    struct Case {
        const char* name;
        std::string file;
        size_t records;
    } cases[] = {
        {"whole", good, 2},
        {"other version", std::string(1, '\2') + good.substr(1), 0},
        {"empty file", "", 0},
        {"cut inside the second record", good.substr(0, good.size() - 3), 1},
        {"cut inside the second head", good.substr(0, 1 + a.size() + 100), 1},
        {"no marker", patched(0, "\1\2\3\4"), 1},
        {"length below the head", patched(kLengthWord, std::string("\x10\x80", 2)), 1},
        {"length past the end", patched(kLengthWord, std::string("\xff\xff", 2)), 1},
        {"path and tag lengths disagree", patched(kPathLength, std::string("\x02\x00", 2)), 1},
        {"odd path length", patched(kPathLength, std::string("\x0d\x00\x05\x00", 4)), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhotoDatabase db;
        db.path = dir.File("PhotoScan.db");
        WriteBytes(db.path, c.file);
        // Load returns 1 for each of these files, even one of another version; damage shows only
        // in the number of records.
        ASSERT_EQ(PhotoDbLoad(db), 1);
        EXPECT_EQ(Paths(db).size(), c.records);
        // The damage is gone: compaction works and new records stay reachable.
        EXPECT_EQ(PhotoDbCompact(db), 1);
        // The record is appended behind the used bytes. If damaged bytes were still counted there,
        // a walk would stop at them and not reach it.
        ASSERT_EQ(PhotoDbAppend(db, MakeRecord(u"/new.jpg", u"")), 1);
        std::lock_guard guard(db.lock);
        EXPECT_TRUE(PhotoDbFind(db, u"/new.jpg"));
    }

    // Random damage anywhere: loading and walking never read outside the data.
    uint32_t seed = 99;
    for (int round = 0; round < 300; ++round) {
        std::string file = good;
        for (int k = 0; k < 4; ++k) {
            seed = seed * 1664525u + 1013904223u;
            // The offset skips byte 0, so the version stays valid and each round gets as far as
            // the record checks. The seed is fixed, which makes a failing round repeatable.
            file[1 + (seed >> 8) % (file.size() - 1)] = static_cast<char>(seed >> 24);
        }
        PhotoDatabase db;
        db.path = dir.File("PhotoScan.db");
        WriteBytes(db.path, file);
        ASSERT_EQ(PhotoDbLoad(db), 1);
        // The file has 340 bytes of record data, which cannot hold three heads of 152, whatever
        // the damaged lengths say.
        EXPECT_LE(Paths(db).size(), 2u);
        // The result is not tested; the call only has to cope with whatever records were kept.
        PhotoDbCompact(db);
    }
}

TEST(PhotoScanDb, GetTextGivesTheTextsOfWholeRecordsOnly)
{
    PhotoDatabase db;
    const std::vector<uint8_t> a = MakeRecord(u"/a.jpg", u"sea beach");
    ASSERT_EQ(PhotoDbAppend(db, a), 1);
    ASSERT_EQ(PhotoDbAppend(db, MakeRecord(u"/b.jpg", u"")), 1);
    std::lock_guard guard(db.lock);
    std::u16string path = u"old", tags = u"old";
    // Offset 0 and a.size(), here 152 + 12 + 18 = 182, are the starts of the two records. A null
    // pointer for the tags asks for the path alone.
    EXPECT_TRUE(PhotoDbGetText(db, 0, path, &tags));
    EXPECT_EQ(path, u"/a.jpg");
    EXPECT_EQ(tags, u"sea beach");
    EXPECT_TRUE(PhotoDbGetText(db, a.size(), path, nullptr));
    EXPECT_EQ(path, u"/b.jpg");
    // Inside a record, at the used end and beyond it: none, with empty texts.
    for (size_t offset : {size_t{4}, a.size() + 1, db.used, db.used + 200}) {
        // Refilled in each round, so that empty texts afterwards prove that the failing call
        // cleared them.
        path = tags = u"old";
        EXPECT_FALSE(PhotoDbGetText(db, offset, path, &tags)) << offset;
        EXPECT_TRUE(path.empty() && tags.empty()) << offset;
    }
}

// After a file's metadata was rewritten its record is replaced, never added
// beside the old one, and carries the file's last-write time.
TEST(PhotoScanDb, RefreshReplacesTheRecordOfARewrittenFile)
{
    TempDir dir;
    PhotoDatabase db;
    const std::string a = dir.File("a.jpg"), b = dir.File("b.jpg");
    for (const std::string& path : {a, b}) {
        ASSERT_EQ(std::system(("convert -size 40x30 xc:teal '" + path + "'").c_str()), 0);
    }
    // An ASSERT that fails in here leaves just the lambda, and the test goes on. The file is read
    // first, so that info holds its present data when the new keywords are written.
    auto tag = [](const std::string& path, const std::string& words) {
        PhotoInfo info;
        ASSERT_EQ(ReadPhotoInfo(info, path), 1);
        info.keywords = platform::ToUtf16(words);
        ASSERT_EQ(UpdateFileExifEdits(path, info), 1);
    };
    tag(a, "sea");
    const std::u16string pathA = platform::ToUtf16(a), pathB = platform::ToUtf16(b);
    std::vector<uint8_t> record;
    ASSERT_EQ(PhotoDbReadFileInfo(pathA, record, nullptr), 1);
    ASSERT_EQ(PhotoDbAppend(db, record), 1);
    ASSERT_EQ(PhotoDbAppend(db, record), 1);  // a second one left by an earlier run
    ASSERT_EQ(PhotoDbReadFileInfo(pathB, record, nullptr), 1);
    ASSERT_EQ(PhotoDbAppend(db, record), 1);

    // Walks all records, since PhotoDbFind returns the first match and would hide a second record
    // of the same path. With several matches, tags ends up with the text of the last one.
    auto recordsOf = [&db](const std::u16string& path, std::u16string* tags) {
        int count = 0;
        std::u16string p, t;
        PhotoDbForEach(db, [&](size_t offset, PhotoRecordView) {
            PhotoDbGetText(db, offset, p, &t);
            if (p == path) {
                ++count;
                if (tags) *tags = t;
            }
            return true;
        });
        return count;
    };
    // Starting from "sea", the record grows by 16 bytes, then keeps its size, then shrinks by 20.
    for (const char* words : {"sea holiday", "sea holidax", "x"}) {  // longer, same length, shorter
        SCOPED_TRACE(words);
        tag(a, words);
        ASSERT_EQ(PhotoDbRefreshFile(db, pathA), 1);
        std::u16string tags;
        EXPECT_EQ(recordsOf(pathA, &tags), 1);
        EXPECT_EQ(tags, platform::ToUtf16(words));
        // This record was appended behind those of the first file and must survive their change of
        // length.
        EXPECT_EQ(recordsOf(pathB, nullptr), 1);
        struct stat st {};
        // Taken after the rewrite, so it gives the time the refreshed record should carry.
        ASSERT_EQ(::stat(a.c_str(), &st), 0);
        // Looked up after the refresh, which may have moved the record.
        const PhotoRecordView view = PhotoDbFind(db, pathA);
        ASSERT_TRUE(view);
        EXPECT_EQ(view.LastWrite(), FileTimeLow32(st.st_mtim.tv_sec, st.st_mtim.tv_nsec));
        EXPECT_TRUE(view.Seen());
        EXPECT_TRUE(PhotoDbFind(db, pathB));
    }
    EXPECT_EQ(PhotoDbRefreshFile(db, platform::ToUtf16(dir.File("missing.jpg"))), 0);
}
