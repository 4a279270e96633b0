// The edit page's quick commands on a real page: turns and flips against
// Pillow's transposes, for the whole document (bottom layer active) and for
// an upper layer only, with undo and redo; the history entry of each command
// (kind, name, step type, parameter bytes); the automatic corrections ignore
// the selection; the progress-dialog commands are replayable only without a
// selection; smart erase wants a selection.
#include "EditorTestKit.h"

#include <cstdlib>
#include <fstream>
#include <functional>

#include "algorithms/Sharpen.h"
#include "editor/EditCommand.h"
#include "editor/EditCommandSetup.h"
#include "editor/EditPage.h"
#include "editor/LayerList.h"
#include "platform/WindowPng.h"

namespace {

// The page is built in two steps so that a test can add its layers and selection to m_doc first
// and call Create() afterwards. The commands then run on the real page, while the progress dialog
// is replaced by a lambda that only notes its arguments. Members are destroyed in reverse order,
// so the page goes before the window it was created on.
struct QuickPageRig {
    QuickPageRig() : page(u"photo.png", 0)
    {
        EditorTempRoot();
        // This setting outlives the rig, so the destructor clears it. The texts loaded next are
        // what LocalText() compares the history names with.
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        parent = rig.Probe(0, 0, 1200, 900);
    }
    void Create()
    {
        created = page.Create(parent, rig.window.get(), 1000, 0, 0, 1000, 700, 1);
        parent->AddChild(&page);
        // This becomes entry 0, the state that an undo returns to; the first command of a test is
        // then entry 1.
        HistoryAddStep(page.m_history, kHistoryDocument, 0, u"open", 0, 0, nullptr, 0);
        // The lambda keeps a pointer to this rig, so the rig must stay where it was built. Only
        // the pointer to the parameters is stored, not the block behind it, whereas the caption is
        // copied because a view may not outlast the call.
        page.m_view.runWithProgress = [this](CAlgorithm* algorithm, const void* params, std::u16string_view caption,
                                             ImageBGRA16* image) {
            runs.push_back({algorithm, params, std::u16string(caption), image});
            // A test sets this to 0 to play a cancelled run; 1 stands for a run that ended
            // normally, although no algorithm has touched a pixel.
            return runAnswer;
        };
    }
    ~QuickPageRig()
    {
        // The tool is taken off while the page is still whole; Release() comes after it.
        page.SetActiveTool(nullptr);
        page.Release(0);
        SetProgramFolder(u"");
    }
    // The entry is whichever is last at the moment of the call, so tests ask again after each
    // command instead of keeping the reference over one that adds an entry.
    const HistoryEntry& Last() { return page.m_history.m_entries.back(); }

    struct Run {
        CAlgorithm* algorithm;
        const void* params;
        std::u16string caption;
        ImageBGRA16* image;
    };
    WindowRig rig{1200, 900};
    CProbeSprite* parent = nullptr;
    CSEditPage page;
    int32_t created = 0;
    std::vector<Run> runs;
    int32_t runAnswer = 1;
};

// The high bytes of a 16-bit image as an 8-bit PNG (the transposes commute
// with any per-pixel conversion).
void WritePng(const ImageBGRA16& image, const std::string& path)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(image.pixelCount) * 4);
    // Keeping the high byte maps 0x12FF to 0x12, for instance. Each pixel is converted by itself,
    // without dithering or neighbours, and this is what lets the conversion be swapped with a
    // turn.
    for (int64_t i = 0; i < image.pixelCount; ++i) {
        const Pixel16& p = image.Pixels()[i];
        bytes[static_cast<size_t>(i) * 4 + 0] = static_cast<uint8_t>(p.b >> 8);
        bytes[static_cast<size_t>(i) * 4 + 1] = static_cast<uint8_t>(p.g >> 8);
        bytes[static_cast<size_t>(i) * 4 + 2] = static_cast<uint8_t>(p.r >> 8);
        bytes[static_cast<size_t>(i) * 4 + 3] = static_cast<uint8_t>(p.a >> 8);
    }
    // The stride is width * 4, so rows follow each other without padding. A failed ASSERT leaves
    // only this helper, not the test that called it; the test goes on and fails later at the
    // Pillow comparison.
    ASSERT_EQ(platform::WriteFramePng(path, bytes.data(), image.width, image.height, image.width * 4), 1);
}

bool SameImage(const ImageBGRA16& a, const ImageBGRA16& b)
{
    // The sizes are tested first, so memcmp is reached only for two buffers of the same
    // dimensions.
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.data, b.data, static_cast<size_t>(a.byteSize)) == 0;
}

// History snapshots keep layers with a small loss: the largest difference of
// any channel, or 65536 for images of different sizes.
int32_t MaxDifference(const ImageBGRA16& a, const ImageBGRA16& b)
{
    // 65536 is one more than two 16-bit channels can differ, so a wrong size fails any tolerance a
    // test may use.
    if (a.width != b.width || a.height != b.height) return 65536;
    int32_t most = 0;
    for (int64_t i = 0; i < a.pixelCount; ++i) {
        const Pixel16 &p = a.Pixels()[i], &q = b.Pixels()[i];
        // The channels are promoted to int before the subtraction, so a negative difference does
        // not wrap round and std::abs sees its true size.
        for (int32_t d : {p.b - q.b, p.g - q.g, p.r - q.r, p.a - q.a}) most = std::max(most, std::abs(d));
    }
    return most;
}

// Pillow's verdict: "ok" when after == before transposed by the method.
std::string PillowTranspose(const std::string& before, const std::string& after, const char* method)
{
    // The shapes are compared before the values, since a turn that left the sides alone would
    // otherwise be compared element by element with an array of another form. A 257 x 129 image
    // turned by a quarter has the numpy shape (257, 129, 4). Error output joins the normal output,
    // so a Python failure shows up in the test message.
    const std::string line = "/usr/bin/python3 -c \"import sys, numpy; from PIL import Image; "
                             "a = numpy.asarray(Image.open(sys.argv[1]).transpose(getattr(Image.Transpose, sys.argv[3]))); "
                             "b = numpy.asarray(Image.open(sys.argv[2])); "
                             "print('ok' if a.shape == b.shape and (a == b).all() else 'differs %s %s' % (a.shape, b.shape))\" '" +
                             before + "' '" + after + "' " + method + " 2>&1";
    std::string out;
    // If the shell cannot be started the result stays empty, which is not "ok" either, so the test
    // fails rather than passing unchecked.
    if (FILE* pipe = ::popen(line.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    // The line end that print() adds is gone by now, so callers can compare with a plain "ok".
    return out;
}

// One command with the Pillow method that must give the same pixels and the history entry it must
// leave.
struct TurnCase {
    int32_t command;
    const char* pillow;
    const char16_t* key;
    uint16_t stepType;
    bool swapsSides;
};
// Pillow counts its angles counterclockwise, so the clockwise quarter turn 10002 pairs with
// ROTATE_270 and the counterclockwise 10003 with ROTATE_90.
constexpr TurnCase kTurnCases[] = {
    {10002, "ROTATE_270", u"hisRR", 2, true},
    {10003, "ROTATE_90", u"hisRL", 3, true},
    {10005, "FLIP_LEFT_RIGHT", u"hisFH", 4, false},
    {10006, "FLIP_TOP_BOTTOM", u"hisFV", 5, false},
};

}  // namespace

TEST(QuickCommands, TurnsAndFlipsOfTheWholeDocumentEqualPillowsTransposes)
{
    TempDir dir;
    for (const TurnCase& c : kTurnCases) {
        QuickPageRig r;
        // Sides that are odd and unequal make a mixed-up width and height visible and give each
        // flip a middle line that must stay in place.
        AddLayer(r.page.m_doc, 257, 129, 7, false);
        ASSERT_EQ(CreateGray8(r.page.m_doc.m_selection, 257, 129), 1);
        r.page.m_doc.m_selection.Row(0)[256] = 200;  // the selection turns with the document
        r.Create();
        ASSERT_EQ(r.created, 1);
        const std::string before = dir.File("before.png"), after = dir.File("after.png");
        // The command changes the layer in place, so the picture to compare with has to be written
        // first.
        WritePng(r.page.m_doc.m_layers[0]->m_pixels, before);
        ASSERT_EQ(r.page.RotateOrFlip(c.command), 1) << c.command;
        const CBVDoc& doc = r.page.m_doc;
        EXPECT_EQ(doc.m_width, c.swapsSides ? 129 : 257);
        // The selection must keep the size of the document: both are 129 wide after a quarter turn
        // and 257 wide after a flip.
        EXPECT_EQ(doc.m_selection.width, doc.m_width);
        WritePng(doc.m_layers[0]->m_pixels, after);
        EXPECT_EQ(PillowTranspose(before, after, c.pillow), "ok") << c.command;
        const HistoryEntry& e = r.Last();
        EXPECT_EQ(std::u16string(e.name), LocalText(c.key));
        EXPECT_EQ(e.kind, kHistoryDocument);
        EXPECT_EQ(e.hasStep, 1);
        EXPECT_EQ(e.stepType, c.stepType);
        // The step type alone says which turn to replay, so no parameter bytes are kept.
        EXPECT_EQ(e.paramLength, 0u);
    }
}

TEST(QuickCommands, AnUpperLayerTurnsAloneAndUndoRedoRestoreAndRepeatIt)
{
    TempDir dir;
    QuickPageRig r;
    AddLayer(r.page.m_doc, 60, 40, 1);
    AddLayer(r.page.m_doc, 13, 7, 2);
    r.Create();
    // The layer added last is the active one. With the bottom layer active, RotateOrFlip() would
    // turn the whole document instead.
    ASSERT_EQ(r.page.m_doc.m_activeLayer, 1);
    CBVDoc original;
    ASSERT_EQ(original.CopyFrom(r.page.m_doc), 1);
    const std::string before = dir.File("before.png"), after = dir.File("after.png");
    WritePng(r.page.m_doc.m_layers[1]->m_pixels, before);
    ASSERT_EQ(r.page.RotateOrFlip(10002), 1);
    // The layer changes from 13 x 7 to 7 x 13, but the document keeps its width of 60.
    EXPECT_EQ(r.page.m_doc.m_width, 60);
    EXPECT_TRUE(SameImage(r.page.m_doc.m_layers[0]->m_pixels, original.m_layers[0]->m_pixels));
    WritePng(r.page.m_doc.m_layers[1]->m_pixels, after);
    EXPECT_EQ(PillowTranspose(before, after, "ROTATE_270"), "ok");
    EXPECT_EQ(r.Last().kind, kHistoryLayer);
    EXPECT_EQ(r.Last().layerIndex, 1);
    EXPECT_EQ(r.Last().stepType, 2);
    CBVDoc turned;
    ASSERT_EQ(turned.CopyFrom(r.page.m_doc), 1);

    ASSERT_EQ(HistoryGoTo(r.page.m_history, 0, 0), 1);
    // 600 is under one percent of the 16-bit range. A layer left turned would still be 7 x 13, and
    // the size check would answer 65536.
    EXPECT_LE(MaxDifference(r.page.m_doc.m_layers[1]->m_pixels, original.m_layers[1]->m_pixels), 600);
    ASSERT_EQ(HistoryGoTo(r.page.m_history, 1, 0), 1);
    EXPECT_LE(MaxDifference(r.page.m_doc.m_layers[1]->m_pixels, turned.m_layers[1]->m_pixels), 600);
}

TEST(QuickCommands, AutomaticCorrectionsRecordTheirStepAndIgnoreTheSelection)
{
    struct Case {
        int32_t command;
        const char16_t* key;
        uint16_t stepType;
        uint8_t linear;
    };
    // Each correction has two commands that share name and step type; only the one parameter byte,
    // 0 or 1, tells them apart on replay.
    for (const Case& c : {Case{11001, u"hisAutoLevel", 13, 0}, Case{11011, u"hisAutoLevel", 13, 1},
                          Case{11002, u"hisAutoContrast", 14, 0}, Case{11012, u"hisAutoContrast", 14, 1}}) {
        QuickPageRig r;
        AddLayer(r.page.m_doc, 80, 60, 3);
        // A narrow range of values, so the stretch changes every pixel.
        for (int64_t i = 0; i < r.page.m_doc.m_layers[0]->m_pixels.pixelCount; ++i) {
            Pixel16& p = r.page.m_doc.m_layers[0]->m_pixels.Pixels()[i];
            // The values now lie between 20000 and 28191, since 65535 / 8 is 8191.
            p.r = static_cast<uint16_t>(20000 + p.r / 8);
            p.g = static_cast<uint16_t>(20000 + p.g / 8);
            p.b = static_cast<uint16_t>(20000 + p.b / 8);
        }
        ASSERT_EQ(CreateGray8(r.page.m_doc.m_selection, 80, 60), 1);
        // Only the top left pixel is selected, so the pixel read below, in the opposite corner,
        // lies outside the selection.
        r.page.m_doc.m_selection.Row(0)[0] = 255;
        r.Create();
        // This is a copy, not a reference, because the correction writes to the same pixel.
        const Pixel16 corner = r.page.m_doc.m_layers[0]->m_pixels.Row(59)[79];
        ASSERT_EQ(r.page.AutoLevelOrContrast(c.command), 1) << c.command;
        const Pixel16 after = r.page.m_doc.m_layers[0]->m_pixels.Row(59)[79];
        EXPECT_NE(after.r, corner.r) << "the unselected corner is corrected too";
        const HistoryEntry& e = r.Last();
        EXPECT_EQ(std::u16string(e.name), LocalText(c.key));
        EXPECT_EQ(e.kind, kHistoryDocument);  // a layer step of a one-layer document is kept whole
        EXPECT_EQ(e.hasStep, 1);
        EXPECT_EQ(e.stepType, c.stepType);
        ASSERT_EQ(e.paramLength, 1u);
        EXPECT_EQ(e.params[0], c.linear);
    }
    QuickPageRig r;
    AddLayer(r.page.m_doc, 80, 60, 3);
    r.Create();
    ASSERT_EQ(r.page.AutoColor(), 1);
    EXPECT_EQ(std::u16string(r.Last().name), LocalText(u"menuColorAuto"));
    EXPECT_EQ(r.Last().stepType, 15);
    EXPECT_EQ(r.Last().paramLength, 0u);
}

TEST(QuickCommands, ProgressDialogCommandsStoreTheirParametersOnlyWithoutASelection)
{
    QuickPageRig r;
    AddLayer(r.page.m_doc, 40, 30, 3);
    r.Create();
    // The replaced dialog answers 1 without sharpening, so this checks what is recorded and not
    // the pixels.
    ASSERT_EQ(r.page.QuickSharpen(), 1);
    ASSERT_EQ(r.runs.size(), 1u);
    EXPECT_EQ(r.runs[0].caption, LocalText(u"hisSharpen"));
    EXPECT_EQ(r.runs[0].image, nullptr);  // the active layer
    const HistoryEntry& sharpen = r.Last();
    EXPECT_EQ(sharpen.stepType, 25);
    ASSERT_EQ(sharpen.paramLength, 296u);
    // The pointer leads into the history entry, so everything is read through it before the next
    // command adds another one.
    const uint8_t* p = sharpen.Params();
    // The low byte comes first, so the bytes 32 and 0 read as 32.
    EXPECT_EQ(p[0] | p[1] << 8, 32);
    // The OR is 0 only if all four bytes are 0: an address would mean nothing when the step is
    // replayed later.
    EXPECT_EQ(p[20] | p[21] | p[22] | p[23], 0);  // the table pointer
    SharpenParams block{};
    PackedCurve curve{};
    ASSERT_EQ(ReadSharpenStored(p, sharpen.paramLength, block, curve), 1);
    EXPECT_DOUBLE_EQ(block.radius, 0.8);
    EXPECT_EQ(block.amount, 30);

    ASSERT_EQ(r.page.QuickBlur(), 1);
    double radius = 0;
    ASSERT_EQ(r.Last().paramLength, 8u);
    // The parameters are plain bytes with no promised alignment for a double, so they are copied
    // out. The length check above keeps the copy inside them.
    std::memcpy(&radius, r.Last().Params(), 8);
    EXPECT_EQ(r.Last().stepType, 27);
    EXPECT_DOUBLE_EQ(radius, 0.8);
    EXPECT_EQ(std::u16string(r.Last().name), LocalText(u"menuBlur"));
    ASSERT_EQ(r.page.QuickEdgeEnhance(), 1);
    std::memcpy(&radius, r.Last().Params(), 8);
    EXPECT_EQ(r.Last().stepType, 26);
    EXPECT_DOUBLE_EQ(radius, 1.6);

    // With a selection the step is not replayable; a cancelled run records nothing.
    ASSERT_EQ(CreateGray8(r.page.m_doc.m_selection, 40, 30), 1);
    ASSERT_EQ(r.page.QuickTextureSharpen(), 1);
    EXPECT_EQ(std::u16string(r.Last().name), LocalText(u"hisSharpenTexture"));
    EXPECT_EQ(r.Last().hasStep, 0);
    EXPECT_EQ(r.Last().stepType, 0);
    EXPECT_EQ(r.Last().paramLength, 0u);
    // Counted after the texture sharpen, which did add an entry, so the comparison covers the
    // cancelled run alone.
    const size_t count = r.page.m_history.m_entries.size();
    r.runAnswer = 0;
    EXPECT_EQ(r.page.QuickSharpen(), 0);
    EXPECT_EQ(r.page.m_history.m_entries.size(), count);
}

TEST(QuickCommands, SharpenResponseTablesFollowTheirPoints)
{
    std::vector<uint16_t> a, b;
    BuildSharpenResponseTable(false, a);
    BuildSharpenResponseTable(true, b);
    // A table has one entry for each 16-bit value; the sizes are asserted because the lines below
    // index up to 65535.
    ASSERT_EQ(a.size(), 65536u);
    ASSERT_EQ(b.size(), 65536u);
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a[8000], 16000);
    EXPECT_EQ(a[32767], 16000);
    EXPECT_EQ(a[65535], 0);
    EXPECT_EQ(b[500], 2000);
    EXPECT_EQ(b[2000], 0);
    EXPECT_GT(a[20000], 15000);  // the plateau between the two middle points
    EXPECT_LT(b[10000], 100);    // texture sharpen acts on small differences only
}

TEST(QuickCommands, DispatchReachesThePageAndSmartEraseWithoutSelectionAsks)
{
    QuickPageRig r;
    AddLayer(r.page.m_doc, 30, 20, 3);
    r.Create();
    // The registered commands are shared by the whole process, so they are cleared before and
    // after, and no other test meets them.
    ClearEditCommands();
    RegisterQuickCommands();
    // Posting only queues the message; the page turns when PumpPending() delivers it, and the 30 x
    // 20 document is then 20 wide.
    PostSpriteMessage(&r.page, kSmMenuCommand, 10003, 0, nullptr);
    r.rig.host.PumpPending();
    EXPECT_EQ(r.page.m_doc.m_width, 20);
    EXPECT_EQ(r.Last().stepType, 3);
    const size_t count = r.page.m_history.m_entries.size();
    std::u16string shown;
    // The lambda writes to a local variable, so the page may call it only while this test runs. It
    // copies the text, which arrives as a view.
    r.page.m_view.messageBox = [&shown](std::u16string_view text, int32_t, int32_t) {
        shown = std::u16string(text);
        return 1;
    };
    PostSpriteMessage(&r.page, kSmMenuCommand, 13015, 0, nullptr);
    r.rig.host.PumpPending();
    EXPECT_EQ(shown, LocalText(u"smartEraseNeedSelection"));
    EXPECT_EQ(r.page.m_history.m_entries.size(), count);
    // The command stops at the question, before any algorithm is started.
    EXPECT_TRUE(r.runs.empty());
    ClearEditCommands();
}
