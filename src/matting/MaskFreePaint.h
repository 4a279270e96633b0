// CMaskFreePaint ("MaskPaintTool"): paints alpha into the matting result, or
// out of it while Shift is held when the stroke begins. With the colour
// option on, painting in also brings back the source colour.
#pragma once

#include <cstdint>

#include "core/ImageList.h"
#include "matting/MaskPaintTool.h"

constexpr int32_t kMaskColourOptionItem = 30002;

class CMaskFreePaint : public CMaskPaintTool {
public:
    CMaskFreePaint() : CMaskPaintTool(u"MaskPaintTool") {}

    int32_t CreateOptionPanel(int32_t id, const ImageBGRA8* buttonImage, std::u16string_view caption) override;
    void OnPanelMessage(const SpriteMessage& message) override;
    int32_t OnModifierKey(uint32_t key) override;
    int32_t OnButtonDown(int32_t isLeft, int32_t x, int32_t y, uint32_t flags) override;
    int32_t Activate() override;
    void Apply(const MaskRect& rect) override;
    void UpdateCursor() override;

    void SetColourOption(int32_t on);

    int32_t m_paintMode = 1;  // 1 paints alpha in, 0 erases it
    int32_t m_colourOption = 0;
    ImageList m_checkFrames;
};
