/*
 * Checks that a path's extension alone picks the file type and the kit format, and that a MIME
 * name picks an encoder number. No file is opened, so the paths need not exist. One table feeds
 * the narrow and the UTF-16 type lookups, which must agree.
 */
#include "core/ImageCodec.h"

#include <gtest/gtest.h>

TEST(CodecFileType, ExtensionTable)
{
    struct Case {
        const char* path;
        int type;
        int kit;
    } cases[] = {
        {"photo.JPEG", kFileTypeJpeg, kKitJpeg},
        {"photo.jpg", kFileTypeJpeg, kKitJpeg},
        {"/home/u/a.Bmp", kFileTypeBmp, kKitBmp},
        {"a.gif", kFileTypeGif, kKitGif},
        {"a.PNG", kFileTypePng, kKitPng},
        {"a.tif", kFileTypeTiff, kKitTiff},
        {"a.TIFF", kFileTypeTiff, kKitTiff},
        {"a.tga", kFileTypeTga, kKitTga},
        {"a.pcx", kFileTypePcx, kKitPcx},
        {"/mnt/c/x.CR2", kFileTypeRaw, kKitNone},
        {"x.dng", kFileTypeRaw, kKitNone},
        {"x.srw", kFileTypeRaw, kKitNone},
        {"x.Rw2", kFileTypeRaw, kKitNone},
        {"archive.tar.gz", kFileTypeUnknown, kKitNone},
        {"out.webp", kFileTypeUnknown, kKitNone},
        {"dir.old/file", kFileTypeUnknown, kKitNone},
        {"dir.png/file", kFileTypeUnknown, kKitNone},
        {"dir.old\\file", kFileTypeUnknown, kKitNone},
        {"noextension", kFileTypeUnknown, kKitNone},
        {"trailingdot.", kFileTypeUnknown, kKitNone},
        {".png", kFileTypePng, kKitPng},
        {"", kFileTypeUnknown, kKitNone},
        {"a.jpgx", kFileTypeUnknown, kKitNone},
    };
    // A dot counts only in the last path component, after either kind of slash: "dir.png/file" has
    // no type, while ".png" is a PNG. Camera raw files have a type but no kit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GetImageFileType(std::string_view(c.path)), c.type);
        EXPECT_EQ(GetKitFormat(std::string_view(c.path)), c.kit);
        // Widens char by char, which is right only for ASCII paths.
        std::u16string wide(c.path, c.path + std::char_traits<char>::length(c.path));
        EXPECT_EQ(GetImageFileType(std::u16string_view(wide)), c.type);
    }
}

TEST(CodecFileType, LongPathKeepsItsExtension)
{
    std::u16string path(u"/");
    path.append(3000, u'a');
    // 3005 units in all, with the extension at the very end.
    path += u".png";
    EXPECT_EQ(GetImageFileType(std::u16string_view(path)), kFileTypePng);
}

TEST(CodecFileType, EncoderLookup)
{
    EXPECT_EQ(GetEncoderClsid("image/jpeg"), 1);
    EXPECT_EQ(GetEncoderClsid("image/png"), 4);
    EXPECT_EQ(GetEncoderClsid("image/tiff"), 3);
    // An unknown MIME name gives -1, not 0.
    EXPECT_EQ(GetEncoderClsid("image/webp"), -1);
}
