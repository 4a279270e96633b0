// CBrushDlg: the small modal popup (layout 142) in which the user sets a
// brush's size, softness and opacity, with a live picture of the brush. It
// works on its own copy of the three values; ShowBrushDialog copies them back
// only on OK.
#pragma once

#include <cstdint>

#include "editor/PaintBrush.h"
#include "ui/DialogSprite.h"
#include "ui/SpriteMessage.h"

constexpr int32_t kBrushDialogLayout = 142;
constexpr int32_t kBrushSizeSlider = 1060;
constexpr int32_t kBrushSoftSlider = 1061;
constexpr int32_t kBrushOpacitySlider = 1062;
constexpr int32_t kBrushPreviewLine = 1057;

class CSliderSprite;

class CBrushDlg : public CDialogSprite {
public:
    CBrushDlg();
    ~CBrushDlg() override;

    int32_t OnInitDialog() override;
    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t Draw(uint32_t tick) override;

    PaintBrush m_brush;
    int32_t m_maxSize = 256;
    int32_t m_posX = -1;
    int32_t m_posY = -1;
    CSliderSprite* m_sizeSlider = nullptr;
    CSliderSprite* m_softSlider = nullptr;
    CSliderSprite* m_opacitySlider = nullptr;
    SpriteRect m_preview{};
};

// Runs the dialog for the brush with its corner at window point (x, y) (x -1
// keeps it centred); the size slider ends at min(maxSize, 512). 1 after OK
// (the brush then holds the new values and a rebuilt mask), 0 after Cancel or
// when the dialog cannot be built (the brush unchanged). The caller rebuilds
// its stamp and cursor.
int32_t ShowBrushDialog(PaintBrush& brush, int32_t maxSize, int32_t x, int32_t y);
