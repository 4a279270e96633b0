/*
 * Exercises a document through its public calls: how adding an image sets the canvas, position,
 * name and active index, how deletes move that index, and what copying and clearing keep. The name
 * shortening helpers and two small geometry functions are checked as well. The tests build their
 * own documents from solid images and share no state. Much of what they check depends on order,
 * since the first image added to a document is treated differently from later ones.
 */
#include "core/BVDoc.h"
#include "core/GeometryHelpers.h"
#include "core/StringEllipsis.h"
#include "core/TextLayer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct Image {
    // A constructor returns nothing, so the fatal ASSERT macros cannot be used here. A failed
    // allocation is reported by EXPECT and the constructor goes on.
    Image(int32_t w, int32_t h, uint16_t value = 500)
    {
        EXPECT_EQ(CreateImageBGRA16(*image, w, h), 1);
        for (int64_t i = 0; i < image->pixelCount; ++i) image->Pixels()[i] = Pixel16{value, value, value, 65535};
    }
    ScopedImage<ImageBGRA16> image;
};

}  // namespace

TEST(Doc, FirstImageMakesTheBottomLayer)
{
    CBVDoc doc;
    doc.SetPath(u"/photos/old.jpg");
    Image photo(1000, 800);
    ASSERT_EQ(doc.AddLayerFromImage(*photo.image, u"Background", -1), 1);
    ASSERT_EQ(doc.LayerCount(), 1);
    EXPECT_EQ(doc.m_width, 1000);
    EXPECT_EQ(doc.m_height, 800);
    // The path was set before the image was added. The first image starts a new picture, so the
    // old path must not stay attached to it.
    EXPECT_EQ(doc.m_path[0], 0);
    EXPECT_EQ(doc.m_activeLayer, 0);
    const CBVLayer& layer = *doc.GetLayer(0);
    EXPECT_EQ(layer.m_kind, 0);
    EXPECT_EQ(layer.m_x, 0);
    // The layer owns a copy. The caller's image keeps its own buffer and can be freed separately.
    EXPECT_NE(layer.m_pixels.data, photo.image->data);
    EXPECT_EQ(std::u16string(layer.m_name), u"Background");
}

TEST(Doc, AddedLayersAreCentredAndActivated)
{
    struct Case {
        const char* name;
        int32_t w, h;
        int32_t x, y;
    } cases[] = {
        {"smaller", 300, 200, 350, 300},
        {"one larger: -1 / 2 is 0", 1001, 801, 0, 0},
        {"much larger", 1200, 1000, -100, -100},
    };
    for (const Case& c : cases) {
        CBVDoc doc;
        Image base(1000, 800);
        ASSERT_EQ(doc.AddLayerFromImage(*base.image, u"base", -1), 1);
        doc.m_modified = 0;
        Image added(c.w, c.h);
        ASSERT_EQ(doc.AddLayerFromImage(*added.image, u"a name well over thirty-two units long", -1), 1);
        const CBVLayer& layer = *doc.GetLayer(1);
        EXPECT_EQ(layer.m_x, c.x) << c.name;
        EXPECT_EQ(layer.m_y, c.y) << c.name;
        EXPECT_EQ(layer.m_kind, 1) << c.name;
        EXPECT_EQ(doc.m_activeLayer, 1) << c.name;
        EXPECT_EQ(doc.m_modified, 1) << c.name;
        // The name is cut to 29 units plus two dots, 31 in all, which leaves one of 32 for the
        // terminator.
        EXPECT_EQ(std::u16string(layer.m_name), u"a name well over thirty-two u..") << c.name;
    }

    CBVDoc doc;
    Image base(10, 10);
    ASSERT_EQ(doc.AddLayerFromImage(*base.image, u"0", -1), 1);
    ASSERT_EQ(doc.AddLayerFromImage(*base.image, u"1", -1), 1);
    // Inserting at 1 pushes the former layer 1 up to 2, and the inserted layer becomes the active
    // one.
    ASSERT_EQ(doc.AddLayerFromImage(*base.image, u"inserted", 1), 1);
    EXPECT_EQ(std::u16string(doc.GetLayer(1)->m_name), u"inserted");
    EXPECT_EQ(std::u16string(doc.GetLayer(2)->m_name), u"1");
    EXPECT_EQ(doc.m_activeLayer, 1);
}

TEST(Doc, ActiveIndexFollowsDeletesAndClamps)
{
    CBVDoc doc;
    Image base(4, 4);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(doc.AddLayerFromImage(*base.image, u"l", -1), 1);
    EXPECT_EQ(doc.SetActiveLayer(99), 2);
    EXPECT_EQ(doc.SetActiveLayer(-5), 0);

    doc.SetActiveLayer(2);
    CBVLayer* active = doc.GetActiveLayer();
    doc.m_modified = 0;
    doc.DeleteLayer(0);
    // Deleting a layer below the active one shifts the index from 2 to 1, so that it still names
    // the same object.
    EXPECT_EQ(doc.GetActiveLayer(), active);
    EXPECT_EQ(doc.m_activeLayer, 1);
    EXPECT_EQ(doc.m_modified, 1);

    doc.DeleteLayer(1);  // the active one, on top: re-clamped to the new top
    EXPECT_EQ(doc.m_activeLayer, 0);
    // An index outside the list is ignored.
    doc.DeleteLayer(5);
    EXPECT_EQ(doc.LayerCount(), 1);
    doc.DeleteLayer(0);
    EXPECT_EQ(doc.m_activeLayer, -1);
    EXPECT_EQ(doc.GetActiveLayer(), nullptr);
    EXPECT_EQ(doc.GetCurrentLayerImage(), nullptr);
}

TEST(Doc, FindLayerByImageComparesRecords)
{
    CBVDoc doc;
    Image base(4, 4);
    ASSERT_EQ(doc.AddLayerFromImage(*base.image, u"a", -1), 1);
    ASSERT_EQ(doc.AddLayerFromImage(*base.image, u"b", -1), 1);
    // Both layers hold equal pixels, so the lookup can tell them apart by the address of the image
    // record alone. An equal image that belongs to no layer gives -1.
    EXPECT_EQ(doc.FindLayerByImage(&doc.GetLayer(1)->m_pixels), 1);
    EXPECT_EQ(doc.FindLayerByImage(base.image.get()), -1);
    EXPECT_EQ(doc.GetCurrentLayerImage(), &doc.GetLayer(1)->m_pixels);
}

TEST(Doc, CopyFromIsDeepAndIndependent)
{
    CBVDoc source;
    Image base(6, 5, 100);
    ASSERT_EQ(source.AddLayerFromImage(*base.image, u"base", -1), 1);
    auto text = std::make_unique<CTextLayer>();
    ASSERT_EQ(CreateImageBGRA16(text->m_pixels, 2, 2), 1);
    std::u16string words = u"words";
    // No terminator is copied, so the comparison further down relies on the rest of m_text being
    // zero.
    std::copy(words.begin(), words.end(), text->m_text);
    source.m_layers.push_back(std::move(text));
    source.m_activeLayer = 1;
    ASSERT_EQ(CreateGray8(source.m_selection, 6, 5), 1);
    std::memset(source.m_selection.data, 200, 30);
    auto mask = std::make_unique<DocMask>();
    ASSERT_EQ(CreateGray8(mask->plane, 3, 3), 1);
    std::memset(mask->plane.data, 9, 9);
    mask->x = 2;
    mask->docWidth = 6;
    mask->name[0] = u'M';
    source.m_masks.push_back(std::move(mask));
    source.SetPath(u"/a/b.bvdoc");
    source.m_modified = 1;

    CBVDoc copy;
    // The target already holds a layer, which shows that CopyFrom replaces the content instead of
    // adding to it.
    Image stale(2, 2);
    ASSERT_EQ(copy.AddLayerFromImage(*stale.image, u"stale", -1), 1);
    ASSERT_EQ(copy.CopyFrom(source), 1);
    EXPECT_EQ(copy.m_modified, 0);
    EXPECT_EQ(copy.m_width, 6);
    ASSERT_EQ(copy.LayerCount(), 2);
    EXPECT_EQ(copy.m_activeLayer, 1);
    EXPECT_EQ(std::u16string(copy.m_path), u"/a/b.bvdoc");
    // The copy has to keep the derived type. A plain layer with the same pixels would lose the
    // text.
    auto* copiedText = dynamic_cast<CTextLayer*>(copy.GetLayer(1));
    ASSERT_NE(copiedText, nullptr);
    EXPECT_EQ(std::u16string(copiedText->m_text), u"words");
    ASSERT_EQ(copy.m_masks.size(), 1u);
    EXPECT_EQ(copy.m_masks[0]->x, 2);
    EXPECT_EQ(copy.m_masks[0]->docWidth, 6);
    EXPECT_EQ(copy.m_masks[0]->name[0], u'M');
    ASSERT_NE(copy.GetSelection(), nullptr);
    EXPECT_EQ(copy.m_selection.data[29], 200);

    // Writing to the copy and reading the source back proves that neither pixels nor mask planes
    // are shared.
    copy.GetLayer(0)->m_pixels.Pixels()[0].r = 7;
    copy.m_masks[0]->plane.data[0] = 1;
    EXPECT_EQ(source.GetLayer(0)->m_pixels.Pixels()[0].r, 100);
    EXPECT_EQ(source.m_masks[0]->plane.data[0], 9);
}

TEST(Doc, ClearAndClearLayers)
{
    CBVDoc doc;
    Image base(6, 5);
    ASSERT_EQ(doc.AddLayerFromImage(*base.image, u"base", -1), 1);
    ASSERT_EQ(CreateGray8(doc.m_selection, 6, 5), 1);
    doc.m_masks.push_back(std::make_unique<DocMask>());
    doc.m_modified = 1;
    // ClearLayers drops the layers and resets the modified flag but leaves masks and selection.
    // Clear removes those too, yet the canvas size remains.
    doc.ClearLayers();
    EXPECT_EQ(doc.LayerCount(), 0);
    EXPECT_EQ(doc.m_masks.size(), 1u);
    EXPECT_NE(doc.GetSelection(), nullptr);
    EXPECT_EQ(doc.m_modified, 0);
    doc.Clear();
    EXPECT_TRUE(doc.m_masks.empty());
    EXPECT_EQ(doc.GetSelection(), nullptr);
    EXPECT_EQ(doc.m_width, 6);
}

TEST(Doc, CopyStringEllipsisCutsAtTheFieldSize)
{
    struct Case {
        const char* name;
        // The size counts the terminator, but a text of size - 1 units is already cut: 31 units in
        // a field of 32 become 29 plus two dots. A field of 8 keeps five letters.
        size_t size;
        std::u16string source;
        std::u16string expected;
    } cases[] = {
        {"30 units fit 32", 32, std::u16string(30, u'a'), std::u16string(30, u'a')},
        {"31 units are cut", 32, std::u16string(31, u'b'), std::u16string(29, u'b') + u".."},
        {"long", 8, u"abcdefghijkl", u"abcde.."},
        {"empty", 8, u"", u""},
    };
    for (const Case& c : cases) {
        char16_t out[64];
        std::fill(std::begin(out), std::end(out), u'#');
        CopyStringEllipsis(out, c.size, c.source.c_str());
        EXPECT_EQ(std::u16string(out), c.expected) << c.name;
    }
    char16_t out[4] = {u'x', u'x', u'x', u'x'};
    // A null source gives an empty string.
    CopyStringEllipsis(out, 4, nullptr);
    EXPECT_EQ(out[0], 0);
}

TEST(Doc, MakeDocLayerNameKeepsTheExtension)
{
    char16_t out[256];
    const std::u16string longPath = u"/home/u/" + std::u16string(300, u't') + u".jpeg";
    MakeDocLayerName(out, longPath.c_str(), 256);
    const std::u16string name(out);
    // The result is 237 letters, two dots and the five units of ".jpeg", so the file type stays
    // readable after the cut.
    EXPECT_EQ(name.size(), 239u + 5u);
    EXPECT_EQ(name.substr(name.size() - 7), u"...jpeg");

    // Dots in a folder name must not be taken for the start of the extension.
    MakeDocLayerName(out, u"/dir.with.dots/photo.png", 256);
    EXPECT_EQ(std::u16string(out), u"photo.png");
    MakeDocLayerName(out, u"noext", 256);
    EXPECT_EQ(std::u16string(out), u"noext");
}

TEST(Doc, RatioAndLineDistance)
{
    EXPECT_DOUBLE_EQ(RatioToDouble(1, 4), 0.25);
    EXPECT_DOUBLE_EQ(RatioToDouble(-3, 2), -1.5);
    // A zero denominator gives 0 instead of dividing.
    EXPECT_EQ(RatioToDouble(5, 0), 0.0);

    // The point comes first, then the two ends of the line. Swapping the ends flips the sign, so
    // callers must keep their direction consistent.
    EXPECT_DOUBLE_EQ(SignedLineDistance(0, 3, 0, 0, 10, 0), -3.0);
    EXPECT_DOUBLE_EQ(SignedLineDistance(0, 3, 10, 0, 0, 0), 3.0);
    EXPECT_DOUBLE_EQ(SignedLineDistance(3, 4, 0, 0, 0, 1), 3.0);
    EXPECT_DOUBLE_EQ(SignedLineDistance(1, 1, 0, 0, 2, 2), 0.0);
}
