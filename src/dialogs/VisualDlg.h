// CVisualDlg: the variation grid (layout 160). The current state of the
// active layer sits in the middle of a black grid, surrounded by variants one
// step away: in exposure mode a cross of contrast (left to right) and
// brightness (bottom to top) steps, in colour mode a hexagon of red, green
// and blue steps. A click on a variant moves it into the middle with a short
// animation; OK applies the chosen steps of both modes to the layer at once
// and records one whole-document step. The thumbnails are made from a
// reduced square crop of the layer while the grid is drawn, on the render
// thread, and kept until a zoom, a pan, a reset or a mode change; the crop
// can be zoomed with the panel's buttons or the wheel and panned by dragging
// an empty part of the grid.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "app/AlgorithmDialog.h"
#include "core/ImageList.h"
#include "core/PixelBuffers.h"
#include "ui/PanelSprite.h"

constexpr int32_t kVisualLayout = 160;
constexpr int32_t kVisualExposure = 0;
constexpr int32_t kVisualColour = 1;
constexpr int32_t kVisualPanelId = 9991;
// Panel items. The tip has an id of its own, so a click on it never resets.
constexpr int32_t kVisualExposureItem = 1;
constexpr int32_t kVisualColourItem = 2;
constexpr int32_t kVisualPictureItem = 3;
constexpr int32_t kVisualZoomInItem = 4;
constexpr int32_t kVisualZoomOutItem = 5;
constexpr int32_t kVisualResetItem = 6;
constexpr int32_t kVisualTipItem = 7;
// Animation states.
constexpr int32_t kVisualAnimMove = 101;
constexpr int32_t kVisualAnimToExposure = 201;
constexpr int32_t kVisualAnimToColour = 202;
constexpr int32_t kVisualMaxExposureSteps = 4;
constexpr int32_t kVisualMaxColourSteps = 7;

// Opens the variation grid in a mode on the current document: the dialog's
// result, 0 when it could not open.
int32_t RunVariationDialog(int32_t mode);

struct VariationThumb {
    VariationThumb() = default;
    ~VariationThumb() { FreeImageBuffer(image); }
    VariationThumb(const VariationThumb&) = delete;
    VariationThumb& operator=(const VariationThumb&) = delete;

    int32_t key0 = 0, key1 = 0, key2 = 0;
    ImageBGRA8 image{};
};

struct VariationHit {
    int32_t contrast, brightness, red, green, blue;
    int32_t left, top, right, bottom;
};

class CVisualDlg : public CAlgorithmDialog {
public:
    CVisualDlg();
    ~CVisualDlg() override;

    int32_t Draw(uint32_t tick) override;
    void Release(int32_t flag) override;
    void OnMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    void OnMouseMove(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonUp(int32_t x, int32_t y, uint32_t flags) override;
    void OnCaptureLost() override;
    int32_t OnSetCursor(int32_t x, int32_t y) override;
    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t OnInitDialog() override;
    int32_t OnOK() override;

    // The grid rectangle and cell from the dialog's size, the centred square
    // crop and its preview. 1 or 0.
    int32_t LayoutGrid();
    // The preview of the crop rectangle, replacing the old one only on success.
    int32_t BuildPreview();
    void MeasureStrength();
    void ZoomIn();
    void ZoomOut();
    void Reset();
    // The hover cell becomes the target of the move animation.
    void ChooseCell();
    void ClearThumbs();
    // One frame of the running animation.
    void StepAnimation();
    void DrawExposureGrid();
    void DrawColorGrid();
    // The clickable cells of the frame drawn last (a copy, under the hit lock).
    std::vector<VariationHit> Hits();
    const ImageBGRA8* FindThumb(int32_t flag, int32_t k0, int32_t k1, int32_t k2);
    const ImageBGRA8* MakeThumb(int32_t flag, int32_t contrast, int32_t brightness, int32_t red, int32_t green,
                                int32_t blue);
    bool InGrid(int32_t x, int32_t y) const;
    // The hover index for a point of the grid (the hit cell, -2 where the
    // crop can be panned, else -1), stored.
    int32_t HoverAt(int32_t x, int32_t y);
    void UpdateModeItems();

    ImageBGRA16 m_preview{};
    ImageList m_frames;
    std::vector<std::unique_ptr<VariationThumb>> m_thumbs[2];  // exposure, colour
    SpriteRect m_grid{0, 0, 0, 0};
    int32_t m_cell = 0;
    SpriteRect m_crop{0, 0, 0, 0};
    std::recursive_mutex m_hitLock;
    std::vector<VariationHit> m_hits;
    int32_t m_hover = -1;  // -2: the pan cursor is offered
    int32_t m_panning = 0;
    int32_t m_panStartX = 0, m_panStartY = 0;
    SpriteRect m_panStartCrop{0, 0, 0, 0};
    int32_t m_pressed = 0;  // a press on a cell waits for its release
    int32_t m_pressX = 0, m_pressY = 0;
    int32_t m_redraw = 0;
    int32_t m_animation = 0;
    double m_zoom = 1.0;
    double m_colourScale = 1.0;
    int32_t m_strength = 50;
    double m_position[5] = {0, 0, 0, 0, 0};  // contrast, brightness, red, green, blue
    double m_target[5] = {0, 0, 0, 0, 0};
    CPanelSprite m_panel;
    int32_t m_mode = kVisualExposure;
    int32_t m_thumbsMade = 0;  // thumbnails computed so far (tests)
};
