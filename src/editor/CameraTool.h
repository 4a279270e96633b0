// CCameraTool: the clone brush (tool id 17). The first left click picks a
// source point; the next press fixes the offset source - destination, and
// every stroke from then on paints the pixels found at that offset in the
// layer as it was when the stroke began, mixed in by the brush coverage and
// the source's alpha. The right button forgets source and offset. The
// layer's alpha never changes.
#pragma once

#include "editor/PaintTool.h"

class CCameraTool : public CPaintTool {
public:
    CCameraTool();

    void Draw(ImageBGRA8& canvas, uint32_t tick) override;
    int32_t OnButtonDown(int32_t button, int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnMouseMove(int32_t leftHeld, int32_t lastX, int32_t lastY, int32_t x, int32_t y) override;
    int32_t Activate() override;
    void ApplyStroke(const LayerRect& frame) override;
    void EndStroke() override;
    void RecordLayerStep() override;

    bool HasOffset() const { return m_offsetX.load() != 0 || m_offsetY.load() != 0; }

    // Read by Draw on the render thread.
    std::atomic<int32_t> m_offsetX{0};
    std::atomic<int32_t> m_offsetY{0};
    std::atomic<int32_t> m_sourceX{-1};
    std::atomic<int32_t> m_sourceY{-1};
    std::atomic<int32_t> m_pointerViewX{0};
    std::atomic<int32_t> m_pointerViewY{0};

private:
    void Redraw();
};
