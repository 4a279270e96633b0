// The fixture of the adjustment dialog tests of this folder: a document of
// one layer with a history, a dialog on it, messages sent as the controls
// send them, and the recorded step replayed by a scheme on the opening
// picture.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "app/AlgorithmDialog.h"
#include "app/DialogTestRig.h"
#include "core/HistoryStore.h"
#include "output/SchemeRunner.h"
#include "support/TempDir.h"
#include "ui/SliderSprite.h"

// A picture whose channels sit mostly in the middle, with a few pixels at
// both ends: the auto curve then has something to cut.
inline void FillSkewed(ImageBGRA16& image, int32_t w, int32_t h)
{
    ASSERT_EQ(CreateImageBGRA16(image, w, h), 1);
    uint32_t s = 7;
    for (int64_t i = 0; i < image.pixelCount; ++i) {
        auto next = [&s](uint32_t spread, uint32_t base) {
            s = s * 1664525u + 1013904223u;
            return static_cast<uint16_t>(base + (s >> 16) % spread);
        };
        Pixel16& p = image.Pixels()[i];
        p = Pixel16{next(20000, 15000), next(30000, 20000), next(25000, 10000), 65535};
        if (i % 97 == 0) p.r = 300;
        if (i % 89 == 0) p.g = 65000;
    }
}

// A document of one layer with a history, and a dialog of type D on it.
template <class D>
struct DialogOn {
    explicit DialogOn(int32_t layout, bool skewed = true)
    {
        ScopedImage<ImageBGRA16> image;
        if (skewed) FillSkewed(*image, 40, 30);
        else FillNoise(*image, 40, 30, 5);
        EXPECT_EQ(CopyImageBGRA16(*original, image.get()), 1);
        doc.m_width = 40;
        doc.m_height = 30;
        EXPECT_GE(doc.AddLayerFromImage(*image, u"layer", -1), 0);
        doc.SetActiveLayer(0);
        EXPECT_EQ(HistoryCreateSwapFileAt(store, &doc, platform::ToUtf16(dir.File("his"))), 1);
        rig.document = &doc;
        rig.history = &store;
        EXPECT_EQ(dialog.CreateFromTemplate(layout), 1);
        opened = dialog.OnInitDialog() == 1;
        rig.rig.Frame();
    }
    void Settle()
    {
        rig.rig.host.PumpPending();
        rig.PumpUntil([&] { return !dialog.IsComputing() && !dialog.m_restartPending; });
        rig.rig.host.PumpPending();
    }
    void Send(int32_t code, int64_t p1, CMessageSprite* sender, int64_t p2 = 0)
    {
        SpriteMessage m{};
        m.code = code;
        m.p1 = p1;
        m.p2 = p2;
        m.sender = sender;
        dialog.OnMessage(m);
        Settle();
    }
    const ImageBGRA16& Layer() { return doc.GetActiveLayer()->m_pixels; }
    // OK, then the recorded step replayed on the opening picture by a scheme
    // must give the layer's pixels.
    void ExpectStepReplays(uint16_t stepType, size_t length)
    {
        const size_t before = store.m_entries.size();
        ASSERT_EQ(dialog.OnOK(), 1);
        ASSERT_EQ(store.m_entries.size(), before + 1);
        const HistoryEntry& e = store.m_entries.back();
        EXPECT_EQ(e.hasStep, 1);
        EXPECT_EQ(e.stepType, stepType);
        ASSERT_EQ(e.paramLength, length);
        SchemeDefinition scheme;
        scheme.steps.push_back(SchemeStep{stepType, std::vector<uint8_t>(e.Params(), e.Params() + length)});
        ScopedImage<ImageBGRA16> replayed;
        CAutomationScheme runner;
        runner.SetImages(original.get(), replayed.get(), &scheme);
        ASSERT_EQ(runner.Run(), 1);
        EXPECT_TRUE(SamePixels(*replayed, Layer()));
        EXPECT_FALSE(SamePixels(*original, Layer()));
    }

    DialogRig rig;
    TempDir dir;
    CBVDoc doc;
    HistoryStore store;
    ScopedImage<ImageBGRA16> original;
    D dialog;
    bool opened = false;
};


// Undo reads the opening back from the history's snapshot, which keeps
// colours to 12 bits of luma and 10 of chroma: the largest channel difference.
inline int32_t MaxDifference(const ImageBGRA16& a, const ImageBGRA16& b)
{
    if (a.width != b.width || a.height != b.height) return 65536;
    int32_t most = 0;
    for (int64_t i = 0; i < a.pixelCount; ++i) {
        const Pixel16 p = a.Pixels()[i], q = b.Pixels()[i];
        most = std::max({most, std::abs(p.b - q.b), std::abs(p.g - q.g), std::abs(p.r - q.r), std::abs(p.a - q.a)});
    }
    return most;
}

// The image as the document's one layer, made active; a copy kept in
// original, a history opened in dir and the rig pointed at both.
inline void LoadDialogDocument(const ImageBGRA16& image, CBVDoc& doc, ImageBGRA16& original, HistoryStore& store,
                               const TempDir& dir, DialogRig& rig)
{
    doc.m_width = image.width;
    doc.m_height = image.height;
    ASSERT_GE(doc.AddLayerFromImage(image, u"layer", -1), 0);
    doc.SetActiveLayer(0);
    ASSERT_EQ(CopyImageBGRA16(original, doc.GetCurrentLayerImage()), 1);
    ASSERT_EQ(HistoryCreateSwapFileAt(store, &doc, platform::ToUtf16(dir.File("his"))), 1);
    rig.document = &doc;
    rig.history = &store;
}

// For fixtures that open several dialogs on one document: a layer of noise
// (made by MakeNoiseDocument from the fixture's SetUp) with a history and
// the opening picture kept, and the ways tests open, settle and read
// dialogs.
struct NoiseDocumentFixture : ::testing::Test {
    // opaque: every alpha at 65535.
    void MakeNoiseDocument(int32_t w, int32_t h, uint32_t seed, bool opaque = false)
    {
        ScopedImage<ImageBGRA16> image;
        FillNoise(*image, w, h, seed);
        if (opaque) {
            for (int64_t i = 0; i < image->pixelCount; ++i) image->Pixels()[i].a = 65535;
        }
        ASSERT_NO_FATAL_FAILURE(LoadDialogDocument(*image, doc, original, store, dir, rig));
    }
    // The step that undoing a whole-document change goes back to.
    void AddOpeningStep() { ASSERT_EQ(HistoryAddStep(store, kHistoryDocument, -1, u"open", 0, 0, nullptr, 0), 1); }
    void TearDown() override { FreeImageBuffer(original); }

    template <class Dialog>
    void Open(Dialog& dialog, int32_t layout)
    {
        ASSERT_EQ(dialog.CreateFromTemplate(layout), 1);
        ASSERT_EQ(dialog.OnInitDialog(), 1);
        Settle(dialog);
    }
    // Hands the posted slider messages over, then waits for the runs.
    void Settle(CAlgorithmDialog& dialog)
    {
        rig.rig.host.PumpPending();
        rig.PumpUntil([&] { return !dialog.IsComputing() && !dialog.m_restartPending; });
    }
    static CSliderSprite* Slider(CDialogSprite& dialog, int32_t id)
    {
        return dynamic_cast<CSliderSprite*>(dialog.GetControl(id));
    }
    // The slider's value; -9999 when there is no such slider.
    static int32_t Value(CDialogSprite& dialog, int32_t id)
    {
        const CSliderSprite* slider = Slider(dialog, id);
        return slider != nullptr ? slider->m_value : -9999;
    }
    static bool Enabled(CDialogSprite& dialog, int32_t id)
    {
        CDialogControl* control = dialog.GetControl(id);
        return control != nullptr && control->m_enabled != 0;
    }
    ImageBGRA16& Layer() { return *doc.GetCurrentLayerImage(); }

    DialogRig rig;
    TempDir dir;
    CBVDoc doc;
    HistoryStore store;
    ImageBGRA16 original{};
};
