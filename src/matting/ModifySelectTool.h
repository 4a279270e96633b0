// CModifySelectTool: the polygon tool of the matting page's tool page. The
// polygon adds alpha to the result (Shift held when it began) or removes it
// (no Shift); Ctrl draws it freehand while the button is held. With the
// colour option on, adding also brings back the source colour. Each polygon
// that changes something is one entry of the mask history: the rectangle it
// touched.
#pragma once

#include <cstdint>

#include "matting/MaskSelectTool.h"
#include "ui/SCheckBox.h"

class CModifySelectTool : public CMaskSelectTool {
public:
    CModifySelectTool() = default;
    ~CModifySelectTool() override;

    int32_t OnButtonUp(int32_t isLeft, int32_t x, int32_t y, uint32_t flags) override;
    int32_t Activate() override;
    // A shape in progress is not applied: it is dropped.
    void Deactivate() override;
    int32_t CreateOptionPanel(int32_t id, const ImageBGRA8* buttonImage, std::u16string_view caption) override;
    void ApplyShape(const Gray8& filled) override;
    bool Freehand() const override { return m_freehand != 0; }
    void ReadModifiers() override;
    void UpdateCursor() override;

    // Changes the result inside the coverage plane; records the touched
    // rectangle. 1 when a pixel was touched.
    int32_t ApplyPolygon(const Gray8& filled);
    bool ColourOption() const { return m_colourOption.m_checked.load() != 0; }

    int32_t m_add = 1;
    int32_t m_freehand = 0;
    CSCheckBox m_colourOption;
};
