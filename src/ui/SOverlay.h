// CSOverlay: shows a given picture, or whatever a drawer paints, over a view
// (tool outlines, mask views, dialog previews). CCursorSprite is an overlay
// that clears itself when its owner stops refreshing it (the brush cursor).
#pragma once

#include "ui/Sprite.h"

// Paints an overlay's surface for a frame.
class ISOverlayDraw {
public:
    virtual ~ISOverlayDraw() = default;
    virtual void Draw(ImageBGRA8& surface, uint32_t tick) = 0;
};

class CSOverlay : public CSprite {
public:
    // The picture is not owned; either may be null.
    void SetContent(const ImageBGRA8* picture, ISOverlayDraw* drawer);
    // Only while a picture is set: stores the point, drops picture and drawer.
    void ClearOverlay(int32_t x, int32_t y);
    int32_t Draw(uint32_t tick) override;

    const ImageBGRA8* m_picture = nullptr;
    ISOverlayDraw* m_drawer = nullptr;
    int32_t m_clearX = 0;
    int32_t m_clearY = 0;
};

class CCursorSprite : public CSOverlay {
public:
    // The owner calls this whenever it sets a new picture.
    void ResetIdle() { m_idleFrames = 0; }
    int32_t Draw(uint32_t tick) override;

    int32_t m_idleFrames = 0;
};
