// The rename and convert dialog's file processing, checked with ImageMagick's
// identify and exiftool: renames never replace, conversions never overwrite
// (two sources with one stem get two outputs), and a source goes only after
// its own output was written.
#include <cstdio>
#include <filesystem>

#include "AlbumTestKit.h"
#include "album/RenameDlg.h"

using namespace album_test;

namespace {

std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

std::string Identify(const std::string& path) { return Shell("identify -format '%m %wx%h' '" + path + "' 2>/dev/null"); }

int32_t Process(const std::string& path, const std::u16string& name, bool single, int32_t target, bool remove,
                std::string* output = nullptr)
{
    std::u16string out;
    const int32_t done = ProcessRenameFile(platform::ToUtf16(path), name, single, target, remove, &out);
    if (output) *output = platform::ToUtf8(out);
    return done;
}

}  // namespace

TEST(RenameDlg, SplitFileName)
{
    struct Case {
        std::u16string path, name, extension;
    };
    const Case cases[] = {
        {u"/p/a.jpg", u"a", u".jpg"},
        {u"/p/archive.tar.gz", u"archive.tar", u".gz"},
        {u"/p.d/noext", u"noext", u""},
        {u"/p/.hidden", u".hidden", u""},
        {u"x", u"x", u""},
        {u"", u"", u""},
    };
    for (const Case& c : cases) {
        std::u16string name, extension;
        SplitFileName(c.path, name, extension);
        EXPECT_EQ(name, c.name) << platform::ToUtf8(c.path);
        EXPECT_EQ(extension, c.extension) << platform::ToUtf8(c.path);
    }
}

TEST(RenameDlg, RenameKeepsTheExtensionAndNeverReplaces)
{
    TempDir dir;
    WriteHalves(dir.File("a.jpg"), 40, 30);
    const std::string bytes = ReadBytes(dir.File("a.jpg"));
    std::string out;
    EXPECT_EQ(Process(dir.File("a.jpg"), u"b", true, kFileTypeJpeg, false, &out), 1);
    EXPECT_EQ(out, dir.File("b.jpg"));
    EXPECT_EQ(ReadBytes(dir.File("b.jpg")), bytes);
    EXPECT_FALSE(PathExists(dir.File("a.jpg")));

    // A typed extension is part of the name.
    EXPECT_EQ(Process(dir.File("b.jpg"), u"c.png", true, kFileTypeJpeg, false), 1);
    EXPECT_EQ(ReadBytes(dir.File("c.png.jpg")), bytes);

    // Onto a name that exists: refused, both files as they were.
    WriteBytes(dir.File("taken.jpg"), "other");
    EXPECT_EQ(Process(dir.File("c.png.jpg"), u"taken", true, kFileTypeJpeg, false), 0);
    EXPECT_EQ(ReadBytes(dir.File("taken.jpg")), "other");
    EXPECT_EQ(ReadBytes(dir.File("c.png.jpg")), bytes);

    // Names differ by case on this file system: a new letter case renames.
    EXPECT_EQ(Process(dir.File("c.png.jpg"), u"C.png", true, kFileTypeJpeg, false), 1);
    EXPECT_TRUE(PathExists(dir.File("C.png.jpg")));
    // The same name is no change at all.
    EXPECT_EQ(Process(dir.File("C.png.jpg"), u"C.png", true, kFileTypeJpeg, false), 1);
    EXPECT_EQ(ReadBytes(dir.File("C.png.jpg")), bytes);
}

TEST(RenameDlg, ConversionWritesAFreshFileWithoutMetadata)
{
    TempDir dir;
    WriteHalves(dir.File("p.png"), 40, 30);
    ASSERT_EQ(std::system(("exiftool -q -overwrite_original -Artist=Someone '" + dir.File("p.png") + "'").c_str()), 0);
    std::string out;
    ASSERT_EQ(Process(dir.File("p.png"), u"c", true, kFileTypeJpeg, false, &out), 1);
    EXPECT_EQ(out, dir.File("c.jpg"));
    EXPECT_EQ(Identify(out), "JPEG 40x30");
    // Quality 95 without chroma subsampling.
    EXPECT_EQ(Shell("identify -format '%[jpeg:sampling-factor]' '" + out + "'"), "1x1,1x1,1x1");
    EXPECT_EQ(Shell("exiftool -s3 -Artist '" + out + "'"), "");
    EXPECT_TRUE(PathExists(dir.File("p.png")));  // the box was not checked

    ASSERT_EQ(Process(dir.File("p.png"), u"d", true, kFileTypeBmp, true, &out), 1);
    EXPECT_EQ(Identify(out), "BMP3 40x30");
    EXPECT_FALSE(PathExists(dir.File("p.png")));  // removed once its output was written

    // No temporary files are left beside the outputs.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".brevant"), std::string::npos) << entry.path();
}

TEST(RenameDlg, ConversionNeverOverwrites)
{
    TempDir dir;
    // An existing photo.jpg is kept; the converted file takes the next name.
    WriteBytes(dir.File("photo.jpg"), "the original photo");
    WriteHalves(dir.File("photo.png"), 20, 10);
    std::string out;
    ASSERT_EQ(Process(dir.File("photo.png"), u"", false, kFileTypeJpeg, true, &out), 1);
    EXPECT_EQ(ReadBytes(dir.File("photo.jpg")), "the original photo");
    EXPECT_EQ(out, dir.File("photo (2).jpg"));
    EXPECT_EQ(Identify(out), "JPEG 20x10");

    // Two sources with one stem, both removed: two outputs, nothing lost.
    WriteHalves(dir.File("a.png"), 30, 20);
    WriteHalves(dir.File("a.bmp"), 50, 40);
    std::string first, second;
    ASSERT_EQ(Process(dir.File("a.png"), u"", false, kFileTypeJpeg, true, &first), 1);
    ASSERT_EQ(Process(dir.File("a.bmp"), u"", false, kFileTypeJpeg, true, &second), 1);
    EXPECT_EQ(first, dir.File("a.jpg"));
    EXPECT_EQ(second, dir.File("a (2).jpg"));
    EXPECT_EQ(Identify(first), "JPEG 30x20");
    EXPECT_EQ(Identify(second), "JPEG 50x40");
    EXPECT_FALSE(PathExists(dir.File("a.png")));
    EXPECT_FALSE(PathExists(dir.File("a.bmp")));
}

TEST(RenameDlg, SeveralFilesKeepTheirNamesAndFailuresKeepTheirSources)
{
    TempDir dir;
    WriteHalves(dir.File("one.jpg"), 20, 20);
    WriteHalves(dir.File("two.png"), 20, 20);
    WriteBytes(dir.File("broken.png"), "not a picture");
    const std::string jpeg = ReadBytes(dir.File("one.jpg"));
    std::string out;
    // A file already in the target format is left alone.
    EXPECT_EQ(Process(dir.File("one.jpg"), u"ignored", false, kFileTypeJpeg, true, &out), 1);
    EXPECT_EQ(ReadBytes(dir.File("one.jpg")), jpeg);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(Process(dir.File("two.png"), u"ignored", false, kFileTypeJpeg, false, &out), 1);
    EXPECT_EQ(out, dir.File("two.jpg"));
    // A source that cannot be read fails and stays, even with removal asked.
    EXPECT_EQ(Process(dir.File("broken.png"), u"", false, kFileTypeJpeg, true), 0);
    EXPECT_EQ(ReadBytes(dir.File("broken.png")), "not a picture");
    EXPECT_FALSE(PathExists(dir.File("broken.jpg")));
}
