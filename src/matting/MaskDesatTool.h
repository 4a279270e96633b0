// CMaskDesatTool ("MaskDesatTool"): takes the colour of one hue out of the
// matting result under the brush, toward grey (for example a backdrop's
// colour cast on hair). After activation or a right press the next left
// press picks the hue on the image (or the swatch button opens the colour
// chooser); then the tool paints. Hues within 2500 of the picked one lose
// their colour fully, the effect fades out to 5000.
#pragma once

#include <array>
#include <cstdint>

#include "matting/MaskPaintTool.h"

constexpr int32_t kMaskDesatHueItem = 30002;

class CMaskDesatTool : public CMaskPaintTool {
public:
    CMaskDesatTool() : CMaskPaintTool(u"MaskDesatTool") {}
    ~CMaskDesatTool() override;

    int32_t CreateOptionPanel(int32_t id, const ImageBGRA8* buttonImage, std::u16string_view caption) override;
    void OnPanelMessage(const SpriteMessage& message) override;
    int32_t OnButtonDown(int32_t isLeft, int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnMouseMove(int32_t buttons, int32_t px, int32_t py, int32_t x, int32_t y) override;
    int32_t Activate() override;
    void Apply(const MaskRect& rect) override;
    void UpdateCursor() override;

    void PickHue(int32_t x, int32_t y);
    // Takes a colour as the picked one (from the image or the chooser).
    void SetHueColour(const Pixel16& colour);
    void BuildWeights();
    void BuildHueSwatch();

    int32_t m_picking = 1;
    std::array<uint8_t, 65536> m_weights{};
    int32_t m_hue = -1;
    Pixel16 m_swatch{0, 0, 0, 65535};
    ImageBGRA8 m_swatchImage{};
};

// The hue of a 16-bit colour, 0..65535.
int32_t HueOf(const Pixel16& colour);
