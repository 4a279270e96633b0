/*
 * Checks single layers: how ids are handed out, what the factory creates, how transparent margins
 * are found and trimmed, and what a copy takes over. Ids come from a counter shared by the whole
 * process, so the tests compare them with each other and do not expect fixed starting values. Fill
 * gives a layer its pixels, and RoundTripWithId sends one through a file to show how reading
 * affects the counter.
 */
#include "core/BVLayer.h"
#include "core/ProjectFile.h"
#include "core/TextLayer.h"
#include "platform/File.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Returns void because ASSERT_EQ needs that. A failed ASSERT leaves only this function, and the
// calling test goes on.
void Fill(ImageBGRA16& image, int32_t w, int32_t h, Pixel16 value)
{
    ASSERT_EQ(CreateImageBGRA16(image, w, h), 1);
    for (int64_t i = 0; i < image.pixelCount; ++i) image.Pixels()[i] = value;
}

// Writes a layer with the given id to a file and reads it into a new layer.
std::unique_ptr<CBVLayer> RoundTripWithId(int32_t storedId)
{
    TempDir dir;
    CBVLayer source;
    Fill(source.m_pixels, 2, 2, Pixel16{1, 2, 3, 65535});
    // Setting the field directly does not move the counter; only reading the layer back can do
    // that.
    source.m_id = storedId;
    platform::CFile file;
    EXPECT_EQ(file.Open(dir.File("layer"), platform::CFile::kCreateRW), 1);
    EXPECT_EQ(source.Serialize(file, false), 1);
    // Writing and reading share one file handle, so without the rewind the read would start at the
    // end of the data.
    file.Seek(0);
    auto read = std::make_unique<CBVLayer>();
    EXPECT_EQ(read->Serialize(file, true), 1);
    return read;
}

}  // namespace

TEST(Layer, IdsFollowTheProcessCounter)
{
    CBVLayer first;
    CBVLayer second;
    EXPECT_EQ(second.m_id, first.m_id + 1);
    EXPECT_EQ(NextLayerIdValue(), second.m_id + 1);

    // A stored id above the counter raises it; the read layer keeps its id.
    const int32_t stored = NextLayerIdValue() + 40;
    // The round trip constructs two layers, which use up ids themselves. The distance of 40 keeps
    // the counter below the stored id until the read raises it.
    auto read = RoundTripWithId(stored);
    EXPECT_EQ(read->m_id, stored);
    CBVLayer next;
    EXPECT_EQ(next.m_id, stored + 1);

    // A stored id below the counter does not lower it.
    auto old = RoundTripWithId(3);
    EXPECT_EQ(old->m_id, 3);
    CBVLayer after;
    // Greater than, not next + 1, because the two layers built in the second round trip took ids
    // in between.
    EXPECT_GT(after.m_id, next.m_id);
}

TEST(Layer, CreateLayerByType)
{
    auto plain = CreateLayer(0);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->IsTextLayer());
    // The argument selects the class and is not the layer's kind: type 0 gives a plain layer of
    // kind 1.
    EXPECT_EQ(plain->m_kind, 1);
    EXPECT_EQ(plain->m_opacity, 255);
    EXPECT_EQ(plain->m_visible, 1);
    auto text = CreateLayer(1);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->IsTextLayer());
    EXPECT_NE(dynamic_cast<CTextLayer*>(text.get()), nullptr);
    EXPECT_EQ(CreateLayer(2), nullptr);
}

TEST(Layer, OpaqueBoundsAndTrim)
{
    // Text occupying rows 10..19 and columns 5..44 of a 100 x 50 layer.
    CBVLayer layer;
    layer.m_x = -7;
    layer.m_y = 3;
    Fill(layer.m_pixels, 100, 50, Pixel16{0, 0, 0, 0});
    for (int y = 10; y < 20; ++y) {
        // The edges are ragged, with the left pixel in columns 5..7 and the right one in 43 or 44,
        // so the bounds must come from all the rows. Alpha 1 already counts as content.
        layer.m_pixels.Row(y)[5 + (y % 3)] = Pixel16{9, 9, 9, 1};
        layer.m_pixels.Row(y)[44 - (y % 2)] = Pixel16{9, 9, 9, 65535};
    }
    // This pixel and the next mark the exact corners of the content, with values that can be
    // recognised after the trim.
    layer.m_pixels.Row(10)[5] = Pixel16{1, 2, 3, 4};
    layer.m_pixels.Row(19)[44] = Pixel16{5, 6, 7, 8};
    const LayerRect bounds = GetLayerOpaqueBounds(layer);
    // Right and bottom are exclusive: the last content column is 44 and the last row 19.
    EXPECT_EQ(bounds.left, 5);
    EXPECT_EQ(bounds.top, 10);
    EXPECT_EQ(bounds.right, 45);
    EXPECT_EQ(bounds.bottom, 20);

    ASSERT_EQ(layer.TrimToContent(), 1);
    EXPECT_EQ(layer.m_pixels.width, 40);
    EXPECT_EQ(layer.m_pixels.height, 10);
    // The position moves by the margin cut off, -7 + 5 = -2 and 3 + 10 = 13, so the content stays
    // where it was on the canvas.
    EXPECT_EQ(layer.m_x, -2);
    EXPECT_EQ(layer.m_y, 13);
    EXPECT_EQ(layer.m_pixels.Row(0)[0].r, 3);
    EXPECT_EQ(layer.m_pixels.Row(9)[39].a, 8);
}

TEST(Layer, TrimLeavesBottomFullAndTransparentLayers)
{
    struct Case {
        const char* name;
        int32_t kind;
        uint16_t alpha;      // of every pixel
        bool cornerOnly;     // only pixel (1, 1) has the alpha
    } cases[] = {
        {"bottom layer", 0, 65535, true},
        {"content fills the layer", 1, 1, false},
        {"fully transparent", 1, 0, false},
    };
    for (const Case& c : cases) {
        CBVLayer layer;
        layer.m_kind = c.kind;
        layer.m_x = 4;
        Fill(layer.m_pixels, 3, 3, Pixel16{0, 0, 0, c.cornerOnly ? uint16_t{0} : c.alpha});
        if (c.cornerOnly) layer.m_pixels.Row(1)[1].a = c.alpha;
        uint8_t* block = layer.m_pixels.raw;
        EXPECT_EQ(layer.TrimToContent(), 1) << c.name;
        // The same block address shows that nothing was reallocated. The bottom layer would shrink
        // to 1 x 1 if it were trimmed like the others.
        EXPECT_EQ(layer.m_pixels.raw, block) << c.name;
        EXPECT_EQ(layer.m_pixels.width, 3) << c.name;
        EXPECT_EQ(layer.m_x, 4) << c.name;
    }
    CBVLayer empty;
    const LayerRect none = GetLayerOpaqueBounds(empty);
    EXPECT_TRUE(none.IsEmpty());
    Fill(empty.m_pixels, 6, 4, Pixel16{1, 1, 1, 0});
    const LayerRect transparent = GetLayerOpaqueBounds(empty);
    // With no content the rectangle is inverted: left and top hold the layer's size, right and
    // bottom 0. Test IsEmpty before taking a width, which here would be 0 - 6 = -6.
    EXPECT_EQ(transparent.left, 6);
    EXPECT_EQ(transparent.top, 4);
    EXPECT_EQ(transparent.right, 0);
    EXPECT_EQ(transparent.bottom, 0);
}

TEST(Layer, CopyFromTakesPropertiesButNotIdOrFlags)
{
    CTextLayer source;
    Fill(source.m_pixels, 4, 3, Pixel16{10, 20, 30, 40});
    ASSERT_EQ(CreateGray8(source.m_mask, 4, 3), 1);
    std::memset(source.m_mask.data, 77, 12);
    source.m_x = -5;
    source.m_y = 6;
    source.m_opacity = 100;
    source.m_blendMode = 9;
    source.m_visible = 0;
    source.m_kind = 0;
    std::u16string name = u"Caption";
    // No terminator is copied, so the string comparisons below rely on the rest of the array being
    // zero.
    std::copy(name.begin(), name.end(), source.m_name);
    std::u16string text = u"Hello";
    std::copy(text.begin(), text.end(), source.m_text);
    source.m_textValue = 0xBEEF;
    for (size_t i = 0; i < sizeof(source.m_style.bytes); ++i) source.m_style.bytes[i] = static_cast<uint8_t>(i);

    CTextLayer copy;
    ASSERT_EQ(copy.CopyFrom(source), 1);
    EXPECT_NE(copy.m_id, source.m_id);
    EXPECT_EQ(copy.m_pixels.width, 4);
    // The copy must have its own pixel block, or editing one layer would change the other.
    EXPECT_NE(copy.m_pixels.data, source.m_pixels.data);
    EXPECT_EQ(copy.m_pixels.Pixels()[11].a, 40);
    EXPECT_EQ(copy.m_mask.data[5], 77);
    EXPECT_EQ(copy.m_x, -5);
    EXPECT_EQ(copy.m_y, 6);
    EXPECT_EQ(copy.m_opacity, 100);
    EXPECT_EQ(copy.m_blendMode, 9);
    EXPECT_EQ(copy.m_visible, 0);
    EXPECT_EQ(copy.m_kind, 0);
    EXPECT_EQ(std::u16string(copy.m_name), u"Caption");
    EXPECT_EQ(std::u16string(copy.m_text), u"Hello");
    EXPECT_EQ(copy.m_textValue, 0xBEEF);
    EXPECT_EQ(std::memcmp(copy.m_style.bytes, source.m_style.bytes, 224), 0);

    // A plain layer copied into a text layer keeps the text layer's flags.
    CBVLayer plain;
    Fill(plain.m_pixels, 1, 1, Pixel16{});
    ASSERT_EQ(copy.CopyFrom(plain), 1);
    EXPECT_TRUE(copy.IsTextLayer());
    // A plain source has no text to give, so the text from the first copy remains.
    EXPECT_EQ(std::u16string(copy.m_text), u"Hello");
}
