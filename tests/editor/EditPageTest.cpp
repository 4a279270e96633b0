// The edit page: its children and panels, the hot keys, and the page swap
// file that keeps a hidden page's document bit for bit.
#include "EditorTestKit.h"

#include <cstring>
#include <filesystem>

#include "core/TextLayer.h"
#include "editor/EditPage.h"
#include "editor/PageSwapFile.h"
#include "platform/File.h"
#include "platform/TempFiles.h"
#include "platform/Utf.h"
#include "platform/WindowEvents.h"

namespace fs = std::filesystem;

namespace {

// A document with what a plain project file would lose: alpha below 8 bits,
// offsets beyond 16 bits, a layer mask, a text layer, named masks and a
// selection.
void BuildRichDocument(CBVDoc& doc)
{
    AddLayer(doc, 300, 200, 1);
    AddLayer(doc, 40, 30, 2, false);
    CBVLayer& upper = *doc.m_layers.back();
    // Kept in 16 bits, 70000 would come back as 4464 and -40000 as 25536, so a narrowed offset
    // cannot pass the comparison.
    upper.m_x = 70000;
    upper.m_y = -40000;
    upper.m_opacity = 77;
    upper.m_blendMode = 6;
    upper.m_visible = 0;
    ASSERT_EQ(CreateGray8(upper.m_mask, 40, 30), 1);
    // The cast wraps the product to a byte. As 7 and 256 share no factor, the pattern repeats only
    // after 256 bytes, and a plane read a few bytes off does not match.
    for (int64_t i = 0; i < upper.m_mask.byteSize; ++i) upper.m_mask.data[i] = static_cast<uint8_t>(i * 7);
    auto text = std::make_unique<CTextLayer>();
    ASSERT_EQ(CreateImageBGRA16(text->m_pixels, 9, 5), 1);
    FillPattern(text->m_pixels, 3, false);
    std::u16string words = u"Grüße";
    // Only the characters are copied, no terminator. The comparison reads this array as a
    // terminated string, so it relies on the rest of it being zero already.
    std::copy(words.begin(), words.end(), text->m_text);
    text->m_textValue = 0x1234;
    // The pattern has to come before the style is encoded: EncodeTextStyle writes over it, whereas
    // the other order would wipe the encoded values out.
    for (size_t i = 0; i < sizeof text->m_style.bytes; ++i) text->m_style.bytes[i] = static_cast<uint8_t>(i);
    // A style in its ranges (one read back is held in them), reserved bytes patterned.
    TextStyleValues style;
    style.face = u"Serif";
    style.size = 40;
    style.alignment = 1;
    EncodeTextStyle(text->m_style, style);
    doc.m_layers.push_back(std::move(text));
    // The middle one of three layers, so neither "first" nor "last" passes for the saved index.
    doc.m_activeLayer = 1;
    auto mask = std::make_unique<DocMask>();
    ASSERT_EQ(CreateGray8(mask->plane, 20, 10), 1);
    for (int64_t i = 0; i < mask->plane.byteSize; ++i) mask->plane.data[i] = static_cast<uint8_t>(255 - i);
    std::u16string name = u"Lastarea";
    std::copy(name.begin(), name.end(), mask->name);
    mask->x = 5;
    mask->y = 6;
    mask->docWidth = 300;
    mask->docHeight = 200;
    doc.m_masks.push_back(std::move(mask));
    ASSERT_EQ(CreateGray8(doc.m_selection, 300, 200), 1);
    // A period of 251 is out of step with the 300 columns, so neighbouring rows differ and a row
    // that is shifted or repeated shows up.
    for (int64_t i = 0; i < doc.m_selection.byteSize; ++i) doc.m_selection.data[i] = static_cast<uint8_t>(i % 251);
}

template <class Plane>
bool SamePlane(const Plane& a, const Plane& b)
{
    // Two empty planes count as the same, an empty and a filled one never do. Pixel memory is
    // touched only once both planes are known to have some.
    if (a.HasPixels() != b.HasPixels()) return false;
    if (!a.HasPixels()) return true;
    // memcmp reads a.byteSize bytes from both planes, so the sizes are compared first and && stops
    // before it when they differ.
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.data, b.data, static_cast<size_t>(a.byteSize)) == 0;
}

// A failed ASSERT leaves only this function, and the calling test runs on. The counts are ASSERTs
// because the loops index both documents by the count of a.
void ExpectSameDocument(const CBVDoc& a, const CBVDoc& b)
{
    EXPECT_EQ(a.m_width, b.m_width);
    EXPECT_EQ(a.m_height, b.m_height);
    EXPECT_EQ(a.m_activeLayer, b.m_activeLayer);
    ASSERT_EQ(a.m_layers.size(), b.m_layers.size());
    for (size_t i = 0; i < a.m_layers.size(); ++i) {
        const CBVLayer& x = *a.m_layers[i];
        const CBVLayer& y = *b.m_layers[i];
        EXPECT_EQ(x.m_x, y.m_x) << i;
        EXPECT_EQ(x.m_y, y.m_y) << i;
        EXPECT_EQ(x.m_opacity, y.m_opacity) << i;
        EXPECT_EQ(x.m_blendMode, y.m_blendMode) << i;
        EXPECT_EQ(x.m_visible, y.m_visible) << i;
        EXPECT_EQ(x.m_kind, y.m_kind) << i;
        EXPECT_EQ(x.m_flags, y.m_flags) << i;
        // Building strings from the arrays compares up to the terminator; whatever lies behind it
        // in the array does not matter.
        EXPECT_EQ(std::u16string(x.m_name), std::u16string(y.m_name)) << i;
        EXPECT_TRUE(SamePlane(x.m_pixels, y.m_pixels)) << i;
        EXPECT_TRUE(SamePlane(x.m_mask, y.m_mask)) << i;
        const auto* tx = dynamic_cast<const CTextLayer*>(&x);
        const auto* ty = dynamic_cast<const CTextLayer*>(&y);
        // A text layer read back as a plain one stops here, before ty is dereferenced below.
        ASSERT_EQ(tx == nullptr, ty == nullptr) << i;
        if (tx != nullptr) {
            EXPECT_EQ(std::u16string(tx->m_text), std::u16string(ty->m_text));
            EXPECT_EQ(tx->m_textValue, ty->m_textValue);
            EXPECT_EQ(std::memcmp(tx->m_style.bytes, ty->m_style.bytes, sizeof tx->m_style.bytes), 0);
        }
    }
    ASSERT_EQ(a.m_masks.size(), b.m_masks.size());
    for (size_t i = 0; i < a.m_masks.size(); ++i) {
        EXPECT_EQ(std::u16string(a.m_masks[i]->name), std::u16string(b.m_masks[i]->name));
        EXPECT_EQ(a.m_masks[i]->x, b.m_masks[i]->x);
        EXPECT_EQ(a.m_masks[i]->docHeight, b.m_masks[i]->docHeight);
        EXPECT_TRUE(SamePlane(a.m_masks[i]->plane, b.m_masks[i]->plane));
    }
    EXPECT_TRUE(SamePlane(a.m_selection, b.m_selection));
}

// An edit page of 1000 x 700 filling a parent at the window's top-left.
struct PageRig {
    explicit PageRig(int32_t startMode = 0, bool rich = true) : page(u"photo.jpg", startMode)
    {
        EditorTempRoot();
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        parent = rig.Probe(0, 0, 1200, 900);
        if (rich) {
            BuildRichDocument(page.m_doc);
        } else {
            AddLayer(page.m_doc, 300, 200, 1);
        }
        // The document is filled before this call, because the tests look at the zoom and the
        // visible area straight afterwards. The answer is stored for the tests to check, since a
        // constructor cannot use ASSERT.
        created = page.Create(parent, rig.window.get(), 1000, 0, 0, 1000, 700, 1);
        parent->AddChild(&page);
    }
    ~PageRig()
    {
        // Released in the destructor's body, while the parent and the window still exist; the
        // members are destroyed only after it.
        page.Release(0);
        SetProgramFolder(u"");
    }
    void CtrlKey(uint32_t key)
    {
        rig.Key(platform::VK_CONTROL);
        rig.Key(key);
        rig.Key(platform::VK_CONTROL, platform::EventType::KeyUp);
        // Only Ctrl gets an explicit KeyUp above. The reset keeps a second Ctrl+Z in the same test
        // from being taken for a key held down.
        ResetKeyRepeatFilter();
    }

    // Declared before page, so it is built first and destroyed last: the page is created in this
    // window and must not outlive it.
    WindowRig rig{1200, 900};
    CProbeSprite* parent = nullptr;
    CSEditPage page;
    int32_t created = 0;
};

}  // namespace

TEST(EditPage, ChildrenAndPanelsInTheirPlaces)
{
    struct Case {
        const char* name;
        int32_t startMode;
        std::vector<std::u16string> panels;
    } cases[] = {
        {"normal start", 0, {u"Tools", u"Layers", u"Masks", u"History"}},
        {"host hand-off", 1, {u"Tools", u"Masks", u"History"}},
    };
    for (const Case& c : cases) {
        // A new rig for each case, as the start mode goes in through the page's constructor.
        PageRig r(c.startMode, false);
        ASSERT_EQ(r.created, 1) << c.name;
        EXPECT_TRUE(r.page.IsKind(kPageKindEdit));
        CSEditView& view = r.page.View();
        EXPECT_EQ(view.m_left, 180);
        EXPECT_EQ(view.Width(), 600);
        EXPECT_EQ(view.Height(), 700);
        EXPECT_EQ(r.page.m_adjustStrip.Width(), 180);
        EXPECT_EQ(std::u16string(r.page.m_adjustStrip.Caption()), u"Touch-up");
        EXPECT_EQ(r.page.m_panelFrame.m_left, 800);
        std::vector<std::u16string> panels;
        for (const auto& e : r.page.m_panelFrame.m_entries) panels.emplace_back(e.page->Caption());
        // Compared as lists, so the order of the panels counts as well as their presence.
        EXPECT_EQ(panels, c.panels) << c.name;
        // The history has its swap file; the document is shown at best fit.
        EXPECT_TRUE(platform::FileExists(platform::ToUtf8(r.page.History().m_swapPath)));
        // The view's 600 x 700 would allow 300 x 200 to be doubled, but best fit does not enlarge
        // it: the zoom stays at 1.0 and the whole width is visible.
        EXPECT_DOUBLE_EQ(view.Zoom(), 1.0);
        EXPECT_EQ(view.VisibleRect().right, 300);

        r.page.SetRect(0, 0, 1100, 600);
        // The side columns keep their widths and the view takes the rest: page width less 400 for
        // the view, page width less 200 for the frame's left edge. 1000 gives 600 and 800, 1100
        // gives 700 and 900.
        EXPECT_EQ(view.Width(), 700);
        EXPECT_EQ(r.page.m_panelFrame.m_left, 900);
    }
}

TEST(EditPage, SwapOutAndInGivesTheDocumentBackBitForBit)
{
    PageRig r;
    ASSERT_EQ(r.created, 1);
    CBVDoc before;
    // The copy must be made now, since SwapOut empties the page's own document.
    ASSERT_EQ(before.CopyFrom(r.page.m_doc), 1);
    // Layer ids tie history steps to their layers: they come back too.
    std::vector<int32_t> ids;
    // Read from the page and not from the copy, and checked separately, because ExpectSameDocument
    // does not compare ids.
    for (const auto& layer : r.page.m_doc.m_layers) ids.push_back(layer->m_id);
    auto currentIds = [&] {
        std::vector<int32_t> out;
        for (const auto& layer : r.page.m_doc.m_layers) out.push_back(layer->m_id);
        return out;
    };
    EXPECT_EQ(r.page.SwapIn(), 1);  // never swapped out: nothing to read
    EXPECT_TRUE(r.page.SwapPath().empty());

    r.page.SwapOut();
    ASSERT_TRUE(r.page.IsSwappedOut());
    const std::string path = r.page.SwapPath();
    // rfind with position 0 can match only at the start, which makes this a test for a prefix.
    EXPECT_EQ(path.rfind(platform::TempArea().InstanceFolder(), 0), 0u) << path;
    EXPECT_NE(path.find("pagemem"), std::string::npos);
    // With the root folder closed to group and others, other ordinary users cannot reach the
    // picture data in the files below it.
    EXPECT_EQ(fs::status(platform::TempArea().Root()).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
    EXPECT_TRUE(r.page.m_doc.m_layers.empty());
    EXPECT_FALSE(r.page.m_doc.m_selection.HasPixels());
    EXPECT_FALSE(r.page.View().m_viewImage.HasPixels());

    ASSERT_EQ(r.page.SwapIn(), 1);
    ExpectSameDocument(before, r.page.m_doc);
    EXPECT_EQ(currentIds(), ids);
    // No frame is drawn between the two calls, so SwapIn itself has to rebuild the view image that
    // SwapOut freed.
    EXPECT_TRUE(r.page.View().m_viewImage.HasPixels());

    // The next switch writes the same file again.
    r.page.SwapOut();
    EXPECT_EQ(r.page.SwapPath(), path);
    ASSERT_EQ(r.page.SwapIn(), 1);
    ExpectSameDocument(before, r.page.m_doc);
}

TEST(EditPage, BusyToolKeepsTheDocumentInMemory)
{
    PageRig r(0, false);
    // Declared after the rig and therefore destroyed before the page, so the tool must be
    // deselected by the end of the test. The last SwapOut does that.
    CSpyTool tool;
    ASSERT_EQ(r.page.SetActiveTool(&tool), 1);
    tool.m_busy = 1;
    r.page.SwapOut();
    EXPECT_FALSE(r.page.IsSwappedOut());
    EXPECT_EQ(r.page.m_doc.LayerCount(), 1);
    EXPECT_EQ(r.page.View().CurrentTool(), &tool);
    // The page is shown again without reading anything.
    EXPECT_EQ(r.page.SwapIn(), 1);
    EXPECT_EQ(r.page.m_doc.LayerCount(), 1);
    tool.m_busy = 0;
    r.page.SwapOut();
    EXPECT_TRUE(r.page.IsSwappedOut());
    // One call in all: the SwapOut refused while the tool was busy did not deactivate it.
    EXPECT_EQ(tool.deactivations, 1);
    EXPECT_EQ(r.page.View().CurrentTool(), nullptr);
}

TEST(EditPage, UnwritableTemporaryFolderKeepsTheDocumentSilently)
{
    PageRig r(0, false);
    const std::string folder = platform::TempArea().InstanceFolder();
    const std::string moved = EditorTempRoot() + "/moved-away";
    // Moving the folder away makes the write fail even for root, whom missing write permission
    // would not stop. It is moved back at once because the second SwapOut needs it.
    fs::rename(folder, moved);
    r.page.SwapOut();
    fs::rename(moved, folder);
    EXPECT_FALSE(r.page.IsSwappedOut());
    EXPECT_TRUE(r.page.SwapPath().empty());
    EXPECT_EQ(r.page.m_doc.LayerCount(), 1);
    // The next switch makes a new name and succeeds.
    r.page.SwapOut();
    EXPECT_TRUE(r.page.IsSwappedOut());
    EXPECT_FALSE(r.page.SwapPath().empty());
    ASSERT_EQ(r.page.SwapIn(), 1);
}

TEST(EditPage, MissingOrDamagedSwapFileRefusesTheSwitch)
{
    PageRig r(0, false);
    r.page.SwapOut();
    ASSERT_TRUE(r.page.IsSwappedOut());
    const std::string path = r.page.SwapPath();
    std::string bytes = ReadBytes(path);
    WriteBytes(path, bytes.substr(0, bytes.size() / 2));
    EXPECT_EQ(r.page.SwapIn(), 0);
    EXPECT_TRUE(r.page.m_doc.m_layers.empty());
    fs::remove(path);
    // A page that is not swapped out answers 1 without reading. The 0 shows that the failed read
    // before left the page swapped out, so it can still recover once the file is whole again.
    EXPECT_EQ(r.page.SwapIn(), 0);
    WriteBytes(path, bytes);
    EXPECT_EQ(r.page.SwapIn(), 1);
    EXPECT_EQ(r.page.m_doc.LayerCount(), 1);
}

TEST(EditPage, SwapFileReaderRejectsForeignBytes)
{
    TempDir dir;
    CBVDoc doc;
    AddLayer(doc, 4, 4, 1);
    WriteBytes(dir.File("junk"), std::string(64, '\xff'));
    EXPECT_EQ(ReadPageSwapFile(dir.File("junk"), doc), 0);
    // The document had a layer before the call: a refused read leaves it empty instead of keeping
    // the old content.
    EXPECT_TRUE(doc.m_layers.empty());
    // A valid header with an absurd layer size.
    std::string bytes = "BVPGSWP1";
    auto put = [&](uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    put(4); put(4); put(0); put(1);
    put(0); put(0); put(1); put(0); put(0); bytes.append(4, '\0'); bytes.append(64, '\0');
    // The product is about 2^62 pixels, and at 8 bytes each the byte count no longer fits in 64
    // bits. The reader has to answer 0 here, not fail in an allocation.
    put(0x7FFFFFFF); put(0x7FFFFFFF);
    WriteBytes(dir.File("huge"), bytes);
    EXPECT_EQ(ReadPageSwapFile(dir.File("huge"), doc), 0);
}

TEST(EditPage, UndoAndRedoKeysOnlyWithoutATool)
{
    PageRig r(0, false);
    ASSERT_EQ(r.created, 1);
    HistoryStore& h = r.page.History();
    ASSERT_EQ(HistoryAddStep(h, 255, 0, u"open", 0, 0, nullptr, 0), 1);
    FillFlat(r.page.m_doc.m_layers.front()->m_pixels, Pixel16{1, 2, 3, 0xFFFF});
    ASSERT_EQ(HistoryAddStep(h, 255, 0, u"paint", 0, 0, nullptr, 0), 1);
    ASSERT_EQ(h.m_current, 1);

    CSpyTool tool;
    r.page.SetActiveTool(&tool);
    r.CtrlKey('Z');
    EXPECT_EQ(h.m_current, 1);
    r.page.SetActiveTool(nullptr);
    r.CtrlKey('Z');
    EXPECT_EQ(h.m_current, 0);
    r.CtrlKey('Z');  // nothing before the first entry
    EXPECT_EQ(h.m_current, 0);
    // Back on entry 1, so the plain Z below has a step it could undo; on entry 0 the check would
    // prove nothing.
    r.CtrlKey('Y');
    EXPECT_EQ(h.m_current, 1);
    // Without Ctrl the page ignores the key.
    r.rig.Key('Z');
    EXPECT_EQ(h.m_current, 1);
}

TEST(EditPage, ToolSwitchRules)
{
    PageRig r(0, false);
    CSpyTool first, second;
    ASSERT_EQ(r.page.SetActiveTool(&first), 1);
    first.m_busy = 1;
    EXPECT_EQ(r.page.SetActiveTool(&second), 0);
    EXPECT_EQ(r.page.View().CurrentTool(), &first);
    first.m_busy = 0;
    second.activateAnswer = 0;
    // The answer is 1 although the new tool refuses: the old tool has given way, and the page is
    // left with no tool. Only a busy current tool gives 0.
    EXPECT_EQ(r.page.SetActiveTool(&second), 1);
    EXPECT_EQ(r.page.View().CurrentTool(), nullptr);
    EXPECT_EQ(second.deactivations, 0);  // a refused tool never became current: no Deactivate
    // Choosing the current tool again deactivates and reactivates it.
    r.page.SetActiveTool(&first);
    r.page.SetActiveTool(&first);
    // Activated at the start and by each of the two calls above; deactivated when the second tool
    // was tried and by the repeated choice.
    EXPECT_EQ(first.activations, 3);
    EXPECT_EQ(first.deactivations, 2);
    // Both tools are destroyed before the page, so none may still be current when the test ends.
    r.page.SetActiveTool(nullptr);
}

TEST(EditPage, CloseAsksNothingWhenNothingIsUnsaved)
{
    PageRig r(0, false);
    ASSERT_EQ(HistoryAddStep(r.page.History(), 255, 0, u"open", 0, 0, nullptr, 0), 1);
    // A single entry is the picture as opened, which does not count as an unsaved change.
    EXPECT_FALSE(r.page.HasUnsavedSteps());
    EXPECT_EQ(r.page.QueryClose(), 1);
}
