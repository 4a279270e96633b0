/*
 * Runs the file class and the UTF-8/UTF-16 helpers against real files in a temporary folder.
 * Fields are written, the file is closed, and the same fields are read back before a set of opens
 * that must be refused. Atomic replacement goes through a symbolic link, and ill-formed text has
 * to turn into U+FFFD.
 */
#include "platform/File.h"
#include "platform/Utf.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using platform::CFile;

TEST(File, LittleEndianFieldsRoundTripAndShortReadsFail)
{
    TempDir dir;
    CFile out;
    ASSERT_EQ(out.Open(dir.File("f.bin"), CFile::kWrite), 1);
    ASSERT_EQ(out.WriteU16(0xBEEF), 1);
    ASSERT_EQ(out.WriteI32(-2), 1);
    out.Close();

    CFile in;
    ASSERT_EQ(in.Open(dir.File("f.bin"), CFile::kRead), 1);
    // Two bytes for the 16-bit field and four for the 32-bit one, with no padding between them.
    EXPECT_EQ(in.GetLength(), 6);
    uint16_t a = 0;
    int32_t b = 0;
    ASSERT_EQ(in.ReadU16(a), 1);
    ASSERT_EQ(in.ReadI32(b), 1);
    EXPECT_EQ(a, 0xBEEF);
    EXPECT_EQ(b, -2);
    uint32_t c = 0;
    // All six bytes have been read by now, so a further four are not there.
    EXPECT_EQ(in.ReadU32(c), 0);

    CFile missing;
    EXPECT_EQ(missing.Open(dir.File("none"), CFile::kRead), 0);
    CFile folder;
    EXPECT_EQ(folder.Open(dir.Path(), CFile::kRead), 0);
    // Opening a FIFO for reading normally blocks until a writer appears; here it must return 0
    // instead of hanging.
    ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
    CFile fifo;
    EXPECT_EQ(fifo.Open(dir.File("pipe"), CFile::kRead), 0);
    CFile exclusive;
    EXPECT_EQ(exclusive.Open(dir.File("f.bin"), CFile::kCreateNew), 0);
}

TEST(File, AtomicWriteKeepsModeAndFollowsLinks)
{
    TempDir dir;
    const std::string target = dir.File("photo.dat");
    WriteBytes(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(target.c_str(), dir.File("link.dat").c_str()), 0);

    ASSERT_EQ(platform::WriteFileAtomic(dir.File("link.dat"), "new!", 4), 1);
    struct stat st {};
    ASSERT_EQ(::lstat(dir.File("link.dat").c_str(), &st), 0);
    // The new contents must land in the link's target. Renaming a file over the link itself would
    // leave a regular file here.
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string contents;
    ASSERT_EQ(platform::ReadWholeFile(target, contents), 1);
    EXPECT_EQ(contents, "new!");
}

TEST(Utf, RoundTripAndIllFormedInput)
{
    const std::u16string text = u"Bl\u00e4tter \U0001F600 \u6f22";
    EXPECT_EQ(platform::ToUtf16(platform::ToUtf8(text)), text);
    EXPECT_EQ(platform::ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(platform::ToUtf16("\xC3"), u"\uFFFD");
    // C0 AF is an overlong form of '/'; each of the two bytes becomes its own U+FFFD.
    EXPECT_EQ(platform::ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");
    EXPECT_EQ(platform::StrLen16(nullptr), 0u);
}
