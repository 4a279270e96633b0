// The variation grid: its layout and crop, the strength of a grey picture,
// the cross of five and the hexagon of seven cells at rest with the centre
// unchanged, the step limits, choosing a cell by a click (not by a drag or
// during an animation), reset, the tip that does not reset, zoom limits, and
// OK applying the truncated steps as one whole-document step.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "algorithms/Visual.h"
#include "app/DialogTestRig.h"
#include "core/ColorConvert.h"
#include "core/HistoryStore.h"
#include "dialogs/DialogFixture.h"
#include "dialogs/DialogLaunchers.h"
#include "dialogs/VisualDlg.h"
#include "support/TempDir.h"

namespace {

struct VisualFixture : ::testing::Test {
    void Make(int32_t w, int32_t h, bool grey)
    {
        ScopedImage<ImageBGRA16> image;
        if (grey) {
            ASSERT_EQ(CreateImageBGRA16(*image, w, h), 1);
            for (int64_t i = 0; i < image->pixelCount; ++i)
                image->Pixels()[i] = Pixel16{static_cast<uint16_t>(i * 7 % 60000), static_cast<uint16_t>(i * 7 % 60000),
                                             static_cast<uint16_t>(i * 7 % 60000), 65535};
        } else {
            FillNoise(*image, w, h, 11);
        }
        ASSERT_NO_FATAL_FAILURE(LoadDialogDocument(*image, doc, original, store, dir, rig));
    }
    void TearDown() override { FreeImageBuffer(original); }
    void Open(CVisualDlg& dialog, int32_t mode)
    {
        dialog.m_mode = mode;
        ASSERT_EQ(dialog.CreateFromTemplate(kVisualLayout), 1);
        ASSERT_EQ(dialog.OnInitDialog(), 1);
        ASSERT_EQ(dialog.EnsureSurface(), 1);
    }
    // Draws frames until the animation is over.
    static void Frames(CVisualDlg& dialog, int32_t atLeast = 1)
    {
        dialog.MarkDirty();
        for (int32_t i = 0; i < 200 && (i < atLeast || dialog.m_animation != 0); ++i) dialog.Draw(static_cast<uint32_t>(i + 1));
        dialog.m_redraw = 1;
        dialog.Draw(500);
    }
    static std::set<std::vector<int32_t>> Cells(CVisualDlg& dialog)
    {
        std::set<std::vector<int32_t>> cells;
        for (const VariationHit& h : dialog.Hits()) cells.insert({h.contrast, h.brightness, h.red, h.green, h.blue});
        return cells;
    }
    static void Panel(CVisualDlg& dialog, int32_t item)
    {
        SpriteMessage m{};
        m.code = kSmPanelClicked;
        m.p1 = item;
        m.sender = &dialog.m_panel;
        dialog.OnMessage(m);
    }
    // A click on the hit cell with these steps, moved by (dx, dy) between
    // press and release.
    static bool ClickCell(CVisualDlg& dialog, std::vector<int32_t> steps, int32_t dx = 0, int32_t dy = 0)
    {
        for (const VariationHit& h : dialog.Hits()) {
            if (std::vector<int32_t>{h.contrast, h.brightness, h.red, h.green, h.blue} != steps) continue;
            const int32_t x = (h.left + h.right) / 2, y = (h.top + h.bottom) / 2;
            dialog.OnMouseMove(x, y, 0);
            dialog.OnLButtonDown(x, y, 1);
            dialog.OnLButtonUp(x + dx, y + dy, 0);
            return true;
        }
        return false;
    }

    DialogRig rig;
    TempDir dir;
    CBVDoc doc;
    HistoryStore store;
    ImageBGRA16 original{};
};

TEST_F(VisualFixture, LayoutCropAndTheCrossAtRest)
{
    Make(400, 300, true);
    CVisualDlg dialog;
    Open(dialog, kVisualExposure);
    // The rig's workspace is 800 x 560: grid (125, 40, 675, 555), cell 183.
    EXPECT_EQ(dialog.m_grid.left, 125);
    EXPECT_EQ(dialog.m_grid.right, 675);
    EXPECT_EQ(dialog.m_cell, 183);
    EXPECT_EQ(dialog.m_crop.left, 50);
    EXPECT_EQ(dialog.m_crop.right, 350);
    EXPECT_EQ(dialog.m_crop.bottom, 300);
    EXPECT_EQ(dialog.m_preview.width, 163);
    EXPECT_EQ(dialog.m_preview.height, 163);
    EXPECT_EQ(dialog.m_strength, 50);  // grey

    Frames(dialog);
    EXPECT_EQ(dialog.m_thumbs[0].size(), 5u);
    const std::set<std::vector<int32_t>> cross{
        {-1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, -1, 0, 0, 0}, {0, 1, 0, 0, 0}};
    EXPECT_EQ(Cells(dialog), cross);
    // The centre is the unchanged preview.
    const ImageBGRA8* centre = dialog.FindThumb(0, 0, 0, 0);
    ASSERT_NE(centre, nullptr);
    ScopedImage<ImageBGRA8> plain;
    ASSERT_EQ(ConvertImageToBGRA8New(*plain, dialog.m_preview), 1);
    EXPECT_EQ(std::memcmp(centre->data, plain->data, static_cast<size_t>(plain->pixelCount) * 4), 0);
    // The centre cell sits in the middle of the grid.
    const int32_t cx = (125 + 675) / 2, cy = (40 + 555) / 2;
    const Pixel8 mid = dialog.m_surface.Row(cy)[cx];
    const Pixel8 want = plain->Row(plain->height / 2)[plain->width / 2];
    EXPECT_NEAR(mid.g, want.g, 2);
    // A thumbnail is made once: another frame makes none.
    const int32_t made = dialog.m_thumbsMade;
    Frames(dialog);
    EXPECT_EQ(dialog.m_thumbsMade, made);
    dialog.OnCancel();
    EXPECT_TRUE(SamePixels(*doc.GetCurrentLayerImage(), original));
}

TEST_F(VisualFixture, ClicksMoveTheCentreWithinTheLimits)
{
    Make(300, 300, false);
    CVisualDlg dialog;
    Open(dialog, kVisualExposure);
    EXPECT_EQ(dialog.m_crop.right, 300);  // a square layer: the whole of it
    Frames(dialog);
    // A drag of 5 pixels is no click.
    ASSERT_TRUE(ClickCell(dialog, {1, 0, 0, 0, 0}, 5, 0));
    EXPECT_EQ(dialog.m_animation, 0);
    ASSERT_TRUE(ClickCell(dialog, {1, 0, 0, 0, 0}, 4, -4));
    EXPECT_EQ(dialog.m_animation, kVisualAnimMove);
    // A release during the animation chooses nothing.
    dialog.Draw(1);
    ASSERT_TRUE(ClickCell(dialog, {1, 0, 0, 0, 0}));
    EXPECT_GE(dialog.m_hover, 0);  // not taken: a chosen cell clears the hover
    Frames(dialog);
    EXPECT_EQ(dialog.m_position[0], 1.0);
    EXPECT_EQ(dialog.m_position[1], 0.0);
    // Up to the limit: no cell beyond 4 is offered.
    for (int32_t step = 2; step <= 4; ++step) {
        ASSERT_TRUE(ClickCell(dialog, {step, 0, 0, 0, 0})) << step;
        Frames(dialog, 2);
    }
    EXPECT_EQ(dialog.m_position[0], 4.0);
    EXPECT_EQ(Cells(dialog).count({5, 0, 0, 0, 0}), 0u);
    EXPECT_EQ(Cells(dialog).size(), 3u);

    // Colour mode: the hexagon, then the limit of 7.
    Panel(dialog, kVisualColourItem);
    Frames(dialog, 2);
    rig.rig.host.PumpPending();
    EXPECT_EQ(dialog.m_mode, kVisualColour);
    EXPECT_EQ(dialog.m_panel.GetItem(kVisualColourItem)->checked, 1);
    EXPECT_EQ(dialog.m_panel.GetItem(kVisualExposureItem)->checked, 0);
    EXPECT_EQ(dialog.m_thumbs[1].size(), 7u);
    const std::set<std::vector<int32_t>> hexagon{{4, 0, 1, 0, 0},  {4, 0, -1, 0, 0}, {4, 0, 0, 1, 0},
                                                 {4, 0, 0, -1, 0}, {4, 0, 0, 0, 1},  {4, 0, 0, 0, -1}};
    EXPECT_EQ(Cells(dialog), hexagon);
    for (int32_t step = -1; step >= -7; --step) {
        ASSERT_TRUE(ClickCell(dialog, {4, 0, step, 0, 0})) << step;
        Frames(dialog, 2);
    }
    EXPECT_EQ(dialog.m_position[2], -7.0);
    EXPECT_EQ(Cells(dialog).count({4, 0, -8, 0, 0}), 0u);
    EXPECT_EQ(Cells(dialog).size(), 5u);

    // The tip has its own id: a click there keeps the steps.
    Panel(dialog, kVisualTipItem);
    EXPECT_EQ(dialog.m_position[2], -7.0);
    ASSERT_EQ(dialog.m_panel.GetItem(kVisualResetItem)->type, kPanelPushButton);
    ASSERT_EQ(dialog.m_panel.GetItem(kVisualTipItem)->type, kPanelLabel);

    // OK applies red -7 at the measured strength (contrast 4) to the layer.
    ASSERT_EQ(dialog.OnOK(), 1);
    VisualParams block{sizeof(VisualParams), 0, 4, 0, -7, 0, 0, dialog.m_strength};
    CVisual visual;
    visual.m_params = &block;
    ScopedImage<ImageBGRA16> want;
    ASSERT_EQ(visual.ApplyToImage(*want, original), 1);
    EXPECT_TRUE(SamePixels(*doc.GetCurrentLayerImage(), *want));
    ASSERT_FALSE(store.m_entries.empty());
    const HistoryEntry& e = store.m_entries.back();
    EXPECT_EQ(e.kind, kHistoryDocument);
    EXPECT_EQ(e.hasStep, 0);
    EXPECT_EQ(std::u16string(e.name), std::u16string(GetLocalString(u"VisualChanges")));
    EXPECT_EQ(doc.m_modified, 1);
}

TEST_F(VisualFixture, ResetZoomAndAnUnchangedOk)
{
    Make(900, 600, false);
    CVisualDlg dialog;
    Open(dialog, kVisualColour);
    Frames(dialog);
    EXPECT_EQ(dialog.m_thumbs[1].size(), 7u);
    ASSERT_TRUE(ClickCell(dialog, {0, 0, 0, 1, 0}));
    Frames(dialog);
    EXPECT_EQ(dialog.m_position[3], 1.0);

    // Zoom in: 600 -> 400 -> 266; 177 would be below the cell of 183.
    const SpriteRect start = dialog.m_crop;
    EXPECT_EQ(start.right - start.left, 600);
    dialog.ZoomIn();
    EXPECT_EQ(dialog.m_crop.right - dialog.m_crop.left, 400);
    EXPECT_EQ(dialog.m_crop.left, 250);
    dialog.ZoomIn();
    EXPECT_EQ(dialog.m_crop.right - dialog.m_crop.left, 266);
    EXPECT_EQ(dialog.m_panel.GetItem(kVisualZoomInItem)->enabled, 0);  // 266 <= 1.5 cells
    dialog.ZoomIn();
    EXPECT_EQ(dialog.m_crop.right - dialog.m_crop.left, 266);
    EXPECT_TRUE(dialog.m_thumbs[1].empty());  // the zoom cleared them

    // Reset in colour mode: steps 0, mode and crop kept.
    const SpriteRect zoomed = dialog.m_crop;
    Panel(dialog, kVisualResetItem);
    EXPECT_EQ(dialog.m_mode, kVisualColour);
    for (double p : dialog.m_position) EXPECT_EQ(p, 0.0);
    EXPECT_EQ(dialog.m_crop.left, zoomed.left);

    // Zoom out: 266 -> 399 -> 598, then 90% or more of the height: the
    // whole layer.
    dialog.ZoomOut();
    EXPECT_EQ(dialog.m_crop.right - dialog.m_crop.left, 399);
    EXPECT_EQ(dialog.m_panel.GetItem(kVisualZoomInItem)->enabled, 1);
    dialog.ZoomOut();
    EXPECT_EQ(dialog.m_crop.right - dialog.m_crop.left, 598);
    EXPECT_EQ(dialog.m_crop.left, 151);
    dialog.ZoomOut();
    EXPECT_EQ(dialog.m_crop.right, 900);
    EXPECT_EQ(dialog.m_crop.bottom, 600);
    EXPECT_EQ(dialog.m_panel.GetItem(kVisualZoomOutItem)->enabled, 0);
    // From the whole layer, zoom in goes back to the centred square.
    dialog.ZoomIn();
    EXPECT_EQ(dialog.m_crop.left, 150);
    EXPECT_EQ(dialog.m_crop.right, 750);

    ASSERT_EQ(dialog.OnOK(), 1);
    EXPECT_TRUE(SamePixels(*doc.GetCurrentLayerImage(), original));
    EXPECT_EQ(doc.m_modified, 1);
    ASSERT_FALSE(store.m_entries.empty());
    EXPECT_EQ(store.m_entries.back().kind, kHistoryDocument);
    EXPECT_TRUE(HasAdjustmentDialog(kCommandExposureVariations));
    EXPECT_TRUE(HasAdjustmentDialog(kCommandColourVariations));
}

TEST_F(VisualFixture, PanningKeepsTheCropInsideTheLayer)
{
    Make(900, 600, false);
    CVisualDlg dialog;
    Open(dialog, kVisualExposure);
    Frames(dialog);
    const int32_t x = dialog.m_grid.left + 3, y = dialog.m_grid.top + 3;  // an empty corner
    dialog.OnMouseMove(x, y, 0);
    EXPECT_EQ(dialog.m_hover, -2);
    dialog.OnLButtonDown(x, y, 1);
    EXPECT_EQ(dialog.m_panning, 1);
    // Dragging right pulls the crop left: 600 / 183 layer pixels a pixel, to the edge.
    dialog.OnMouseMove(x + 30, y, 1);
    EXPECT_EQ(dialog.m_crop.left, 150 - static_cast<int32_t>(600.0 / 183 * 30));
    dialog.OnMouseMove(x + 400, y + 400, 1);
    EXPECT_EQ(dialog.m_crop.left, 0);
    EXPECT_EQ(dialog.m_crop.top, 0);
    EXPECT_EQ(dialog.m_crop.right, 600);
    dialog.OnMouseMove(x - 400, y - 400, 1);
    EXPECT_EQ(dialog.m_crop.right, 900);
    EXPECT_EQ(dialog.m_crop.bottom, 600);
    EXPECT_EQ(dialog.m_crop.left, 300);
    dialog.OnLButtonUp(x - 400, y - 400, 0);
    EXPECT_EQ(dialog.m_panning, 0);
    // The whole layer offers no panning.
    dialog.ZoomOut();
    Frames(dialog);
    dialog.OnMouseMove(x, y, 0);
    EXPECT_EQ(dialog.m_hover, -1);
    dialog.OnCancel();
}

}  // namespace
