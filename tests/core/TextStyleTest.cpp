// The text style record: where its fields lie, what a copy takes, and the
// limits a style read from a file or the history is held in.
#include <gtest/gtest.h>

#include <cstring>

#include "core/TextLayer.h"
#include "platform/File.h"
#include "support/TempDir.h"

TEST(TextStyle, FieldsLieAtTheirOffsetsLittleEndian)
{
    TextStyle style;
    // Filling the record with 0xAB first shows which bytes the encoder writes: a byte that still
    // holds 0xAB afterwards was left alone.
    std::memset(style.bytes, 0xAB, sizeof(style.bytes));
    TextStyleValues v;
    v.face = u"Ab";
    // Four different bytes, so the order in the record can be read off: 0x04 at 128 up to 0x01 at
    // 131.
    v.size = 0x01020304;
    v.bold = 1;
    v.alignment = 2;
    v.blue = 0x1122;
    v.red = 0x3344;
    v.lineSpacing = -10;
    v.antialias = 1;
    v.charset = 0x55;
    EncodeTextStyle(style, v);
    const uint8_t* b = style.bytes;
    EXPECT_EQ(b[0], 'A');
    EXPECT_EQ(b[2], 'b');
    // The unused rest of the 128-byte face field is cleared, not left at 0xAB.
    EXPECT_EQ(b[4], 0);
    EXPECT_EQ(b[127], 0);
    EXPECT_EQ(b[128], 0x04);
    EXPECT_EQ(b[131], 0x01);
    EXPECT_EQ(b[132], 1);
    EXPECT_EQ(b[135], 2);
    EXPECT_EQ(b[136], 0x22);
    EXPECT_EQ(b[141], 0x33);
    EXPECT_EQ(b[142], 0xFF);  // alpha 65535
    // -10 is 0xFFFFFFF6 in two's complement, so the lowest byte is F6 and the highest FF.
    EXPECT_EQ(b[144], 0xF6);  // -10
    EXPECT_EQ(b[147], 0xFF);
    EXPECT_EQ(b[148], 1);
    EXPECT_EQ(b[149], 0xAB);  // padding untouched
    EXPECT_EQ(b[152], 0x55);
    EXPECT_EQ(b[156], 0xAB);  // reserved untouched
    // CopyTextStyle takes the fields and the reserved block, not the padding
    // and not the last 4 bytes.
    TextStyle copy{};
    CopyTextStyle(copy, style);
    // Bytes 0 to 148 are the fields up to antialias. The next comparison covers 152 to 219,
    // charset and reserved block, which leaves 149 to 151 and 220 to 223 as the gaps checked last.
    EXPECT_EQ(std::memcmp(copy.bytes, style.bytes, 149), 0);
    EXPECT_EQ(std::memcmp(copy.bytes + 152, style.bytes + 152, 68), 0);
    for (size_t i : {149u, 151u, 220u, 223u}) EXPECT_EQ(copy.bytes[i], 0) << i;
    const TextStyleValues back = DecodeTextStyle(style);
    EXPECT_EQ(back.face, u"Ab");
    EXPECT_EQ(back.size, 0x01020304);
    EXPECT_EQ(back.lineSpacing, -10);
    EXPECT_EQ(back.charset, 0x55);
}

TEST(TextStyle, ADamagedStyleReadFromAFileIsHeldInItsRanges)
{
    struct Case {
        int32_t size, spacing;
        uint8_t alignment, bold;
        int32_t wantSize, wantSpacing;
        uint8_t wantAlignment;
    };
    TempDir dir;
    // The ranges are 1 to 256 for the size and -10 to 70 for the spacing, and values outside go to
    // the nearer end: 100000 becomes 256, -11 becomes -10. Alignment works differently, since 3
    // and 9 both fall back to 0 instead of the largest valid value 2. The smallest int32_t is
    // written as a subtraction because 2147483648 doesn't fit an int.
    for (const Case& c : {Case{100000, 2147483647, 9, 7, 256, 70, 0}, Case{0, -2147483647 - 1, 3, 1, 1, -10, 0},
                          Case{-5, -11, 2, 0, 1, -10, 2}, Case{24, 30, 1, 1, 24, 30, 1}}) {
        CTextLayer layer;
        ASSERT_EQ(CreateImageBGRA16(layer.m_pixels, 2, 2), 1);
        std::fill(layer.m_pixels.Pixels(), layer.m_pixels.Pixels() + 4, Pixel16{1, 2, 3, 65535});
        // Fills the whole text buffer, so the reader has to give up the last character for a
        // terminator.
        for (size_t i = 0; i < 1024; ++i) layer.m_text[i] = u'x';  // no terminator
        TextStyleValues v;
        v.size = c.size;
        v.lineSpacing = c.spacing;
        v.alignment = c.alignment;
        v.bold = c.bold;
        TextStyle raw = layer.m_style;
        EncodeTextStyle(raw, v);
        // A face of 64 letters and no terminator.
        for (size_t i = 0; i < 128; i += 2) raw.bytes[i] = 'F';
        layer.m_style = raw;
        const std::string path = dir.File("layer.bin");
        {
            platform::CFile out;
            ASSERT_EQ(out.Open(path, platform::CFile::kWrite), 1);
            ASSERT_EQ(layer.Serialize(out, false), 1);
        }
        CTextLayer read;
        platform::CFile in;
        ASSERT_EQ(in.Open(path, platform::CFile::kRead), 1);
        ASSERT_EQ(read.Serialize(in, true), 1);
        const TextStyleValues got = DecodeTextStyle(read.m_style);
        EXPECT_EQ(got.size, c.wantSize) << c.size;
        EXPECT_EQ(got.lineSpacing, c.wantSpacing) << c.spacing;
        EXPECT_EQ(got.alignment, c.wantAlignment);
        EXPECT_EQ(got.bold, c.bold != 0 ? 1 : 0);
        // 64 letters fill the field completely; the last one, at bytes 126 and 127, is replaced by
        // the terminator, which leaves 63.
        EXPECT_EQ(got.face.size(), 63u);
        EXPECT_EQ(read.m_style.bytes[126], 0);
        EXPECT_EQ(read.m_text[1023], 0);
        // The last of the four pixels, to show that the image still reads back with the damaged
        // style.
        EXPECT_EQ(read.m_pixels.Row(1)[1].a, 65535);
    }
}
