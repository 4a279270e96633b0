// The lens blur and starlight dialogs: the depth map of the tunnel and
// horizon models, the focus point and horizon set by a click into the depth
// area (only for those models), the rotation handed over with half a turn
// added, the editor view when a visible layer lies above, what Apply resets,
// and the steps that schemes do not replay.
#include <gtest/gtest.h>

#include <cmath>

#include "app/DialogTestRig.h"
#include "dialogs/DialogFixture.h"
#include "core/BVLayer.h"
#include "core/HistoryStore.h"
#include "dialogs/DialogControls.h"
#include "dialogs/DialogLaunchers.h"
#include "dialogs/LensBlurDlg.h"
#include "dialogs/StarlightDlg.h"
#include "support/TempDir.h"
#include "ui/SliderSprite.h"

namespace {

constexpr double kPi = 3.1415926536;

TEST(LensDepthMap, TunnelAndHorizonFollowTheFocusSlider)
{
    ScopedImage<Gray8> map;
    // Focus 100 keeps the focus point sharp; the corner is 0.85 of the way
    // to the full diameter of 16: 14.
    ASSERT_EQ(BuildLensDepthMap(*map, 1000, 1000, kDepthTunnel, 500, 500, 500, 100, 8), 1);
    EXPECT_EQ(map->Row(500)[500], 0);
    EXPECT_EQ(map->Row(0)[0], 14);
    // Focus 0 turns it round: the edges are sharp.
    ASSERT_EQ(BuildLensDepthMap(*map, 1000, 1000, kDepthTunnel, 500, 500, 500, 0, 8), 1);
    EXPECT_EQ(map->Row(500)[500], 14);
    EXPECT_EQ(map->Row(0)[0], 0);
    // A focus point at the corner: no division by zero, the far corner blurs.
    ASSERT_EQ(BuildLensDepthMap(*map, 100, 80, kDepthTunnel, 0, 0, 500, 100, 8), 1);
    EXPECT_EQ(map->Row(0)[0], 0);
    EXPECT_GT(map->Row(79)[99], 10);
    // Horizon at the middle: sharp above, growing toward the bottom.
    ASSERT_EQ(BuildLensDepthMap(*map, 200, 100, kDepthHorizon, 0, 0, 500, 100, 8), 1);
    EXPECT_EQ(map->Row(10)[100], 0);
    EXPECT_EQ(map->Row(49)[0], 0);
    EXPECT_LT(map->Row(60)[100], map->Row(99)[100]);
    EXPECT_EQ(map->Row(99)[100], map->Row(99)[0]);
    EXPECT_EQ(BuildLensDepthMap(*map, 100, 100, kDepthPlain, 500, 500, 500, 0, 8), 0);
}

TEST(LensDepthMap, RotationIsDegreesPlusHalfATurn)
{
    EXPECT_DOUBLE_EQ(ShapeRotationRadians(0), kPi);
    EXPECT_DOUBLE_EQ(ShapeRotationRadians(360), 3 * kPi);
    EXPECT_NEAR(ShapeRotationRadians(90), kPi / 2 + kPi, 1e-12);
}

struct LensFixture : NoiseDocumentFixture {
    void SetUp() override { MakeNoiseDocument(64, 48, 3); }

    void ExpectUnreplayedStep(const char16_t* key)
    {
        ASSERT_FALSE(store.m_entries.empty());
        const HistoryEntry& e = store.m_entries.back();
        EXPECT_EQ(e.hasStep, 0);
        EXPECT_EQ(e.stepType, 0);
        EXPECT_EQ(e.paramLength, 0u);
        EXPECT_EQ(std::u16string(e.name), std::u16string(GetLocalString(key)));
    }
};

TEST_F(LensFixture, DepthAreaClicksSetTheModelsPointAndApplyResetsTheRadius)
{
    CLensBlurDlg dialog;
    Open(dialog, kLensBlurLayout);
    EXPECT_EQ(dialog.m_viewMode, kViewAfter);
    EXPECT_EQ(Value(dialog, kLensRadiusSlider), 8);
    EXPECT_EQ(dialog.m_params.depthMap, nullptr);
    EXPECT_DOUBLE_EQ(dialog.m_params.rotation, kPi);
    EXPECT_FALSE(SamePixels(*doc.GetCurrentLayerImage(), original));
    const SpriteRect a = dialog.m_depthArea;
    ASSERT_GT(a.right - a.left, 10);
    CDialogControl* focus = dialog.GetControl(kLensFocusSlider);
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->m_enabled, 0);

    // Plain: a click in the area changes nothing.
    dialog.OnLButtonDown(a.left + 1, a.top + 1, 0);
    dialog.OnLButtonUp(a.left + 1, a.top + 1, 0);
    EXPECT_EQ(dialog.m_focusX, 500);
    EXPECT_EQ(dialog.m_focusY, 500);

    SpriteMessage m{};
    m.code = kSmMenuCommand;
    m.p1 = kLensDepthMenuFirst + kDepthTunnel;
    dialog.OnMessage(m);
    EXPECT_EQ(focus->m_enabled, 1);
    // The area's right and bottom edges are outside it: values stay below 1000.
    dialog.OnLButtonDown(a.right - 1, a.bottom - 1, 0);
    dialog.OnLButtonUp(a.right - 1, a.bottom - 1, 0);
    EXPECT_EQ(dialog.m_focusX, (a.right - 1 - a.left) * 1000 / (a.right - a.left));
    EXPECT_LT(dialog.m_focusX, 1000);
    dialog.OnLButtonDown(a.left, a.top, 0);
    dialog.OnLButtonUp(a.left, a.top, 0);
    EXPECT_EQ(dialog.m_focusX, 0);
    EXPECT_EQ(dialog.m_focusY, 0);
    Settle(dialog);
    ASSERT_NE(dialog.m_params.depthMap, nullptr);
    EXPECT_EQ(dialog.m_params.depthMap->width, 64);

    m.p1 = kLensDepthMenuFirst + kDepthHorizon;
    dialog.OnMessage(m);
    const int32_t y = a.top + (a.bottom - a.top) / 4;
    dialog.OnLButtonDown(a.left + 5, y, 0);
    dialog.OnLButtonUp(a.left + 5, y, 0);
    EXPECT_EQ(dialog.m_horizon, (y - a.top) * 1000 / (a.bottom - a.top));
    EXPECT_EQ(dialog.m_focusX, 0);  // the tunnel's point is kept
    Settle(dialog);

    // A frame draws the area with the model's guides over black.
    dialog.EnsureSurface();
    dialog.MarkDirty();
    dialog.Draw(1);
    int32_t light = 0;
    for (int32_t yy = a.top; yy < a.bottom; ++yy)
        for (int32_t xx = a.left; xx < a.right; ++xx) light += dialog.m_surface.Row(yy)[xx].g > 150 ? 1 : 0;
    EXPECT_GT(light, 20);

    SetSliderValue(dialog, kLensRadiusSlider, 20, false);
    SetSliderValue(dialog, kLensRotationSlider, 90, false);
    SetSliderValue(dialog, kLensHighlightSlider, 30, false);
    dialog.Apply();
    Settle(dialog);
    EXPECT_EQ(Value(dialog, kLensRadiusSlider), 1);
    EXPECT_EQ(Value(dialog, kLensRotationSlider), 0);
    EXPECT_EQ(Value(dialog, kLensHighlightSlider), 0);
    EXPECT_EQ(dialog.m_model, kDepthHorizon);
    ASSERT_EQ(dialog.OnOK(), 1);
    ExpectUnreplayedStep(u"hisLensBlur");
    EXPECT_TRUE(HasAdjustmentDialog(kCommandLensBlur));
}

TEST_F(LensFixture, ALayerAboveOpensTheEditorViewOnlyWhenVisible)
{
    ScopedImage<ImageBGRA16> top;
    FillNoise(*top, 64, 48, 4);
    ASSERT_GE(doc.AddLayerFromImage(*top, u"subject", -1), 0);
    doc.SetActiveLayer(0);
    {
        CLensBlurDlg dialog;
        Open(dialog, kLensBlurLayout);
        EXPECT_EQ(dialog.m_viewMode, kViewDocument);
        dialog.OnCancel();
    }
    doc.GetLayer(1)->m_visible = 0;
    {
        CLensBlurDlg dialog;
        Open(dialog, kLensBlurLayout);
        EXPECT_EQ(dialog.m_viewMode, kViewAfter);
        dialog.OnCancel();
    }
    EXPECT_TRUE(SamePixels(doc.GetLayer(0)->m_pixels, original));
}

TEST_F(LensFixture, StarlightOpensOnTheFifthShapeAndResetsOnApply)
{
    CStarlightDlg dialog;
    Open(dialog, kStarlightLayout);
    EXPECT_EQ(dialog.m_shape, 4);
    for (int32_t i = 0; i < kStarShapes; ++i) EXPECT_EQ(dialog.m_shapePanel.GetItem(i)->checked, i == 4 ? 1 : 0);
    EXPECT_EQ(dialog.m_params.size, 32);
    EXPECT_EQ(dialog.m_params.amount, 50);
    EXPECT_EQ(dialog.m_params.highlight, 50);
    EXPECT_DOUBLE_EQ(dialog.m_params.rotation, kPi);
    ASSERT_NE(dialog.m_params.shape, nullptr);
    EXPECT_EQ(dialog.m_params.shape->width, 128);

    SpriteMessage m{};
    m.code = kSmPanelClicked;
    m.p1 = 1;
    m.sender = &dialog.m_shapePanel;
    dialog.OnMessage(m);
    m.code = kSmCheckToggled;
    m.p1 = kStarColourfulRadio;
    m.sender = nullptr;
    dialog.OnMessage(m);
    SetSliderValue(dialog, kStarRotationSlider, 360, true);
    Settle(dialog);
    EXPECT_EQ(dialog.m_shapePanel.GetItem(1)->checked, 1);
    EXPECT_EQ(dialog.m_shapePanel.GetItem(4)->checked, 0);
    EXPECT_EQ(dialog.m_params.colourful, 1);
    EXPECT_DOUBLE_EQ(dialog.m_params.rotation, 3 * kPi);

    SetSliderValue(dialog, kStarRadiusSlider, 10, false);
    dialog.Apply();
    Settle(dialog);
    EXPECT_EQ(Value(dialog, kStarRadiusSlider), 32);
    EXPECT_EQ(Value(dialog, kStarRotationSlider), 0);
    EXPECT_EQ(dialog.m_shape, 1);
    EXPECT_EQ(dialog.m_colourMode, 1);
    ASSERT_EQ(dialog.OnOK(), 1);
    ExpectUnreplayedStep(u"hisStarlight");
    EXPECT_TRUE(HasAdjustmentDialog(kCommandStarlight));
}

}  // namespace
