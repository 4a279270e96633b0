// CFreePaintTool: paints the active layer in one colour with the brush
// (tool id 16). Its option panel adds a colour button (30010) that opens the
// colour picker; the colour is kept per user in the section "FreePaintTool"
// (values "R", "G", "B", 0..65535, white by default).
#pragma once

#include "editor/PaintTool.h"

constexpr int32_t kFreePaintColorButton = 30010;

class CFreePaintTool : public CPaintTool {
public:
    CFreePaintTool();

    int32_t Activate() override;
    void Deactivate() override;
    int32_t Init(int32_t id, const ImageBGRA8* toolbarImage, const char16_t* tooltip) override;
    void OnPanelMessage(const SpriteMessage* message) override;
    void ApplyStroke(const LayerRect& frame) override;
    void EndStroke() override;
    void RecordLayerStep() override;

    // The swatch of the colour button.
    void BuildColorSwatch();
    // Takes a colour as the paint colour and shows it.
    void SetPaintColor(const Pixel16& colour);

    Pixel16 m_color{0, 0, 0, 0};
    ScopedImage<ImageBGRA8> m_swatch;
};
