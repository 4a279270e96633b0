// CMaskTool: the base of every tool that acts on the image of a matting page
// (the key-colour picker, and the polygon, paint and dot tools). The page
// selects a tool through its view, which then draws the tool's overlay and
// hands it the mouse and modifier keys over the image; points arrive in the
// view's area coordinates (view point less the image area's top-left).
//
// Tools are value members of the page or panel that owns them; the view never
// owns or deletes a tool. Everything runs on the UI thread except Draw, which
// the overlay calls on the render thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/MessageSprite.h"
#include "ui/SOverlay.h"

class CMaskView;
class MaskWorkData;

// How a tool's owner control shows the tool pressed.
enum MaskToolOwnerKind : int32_t {
    kMaskOwnerNone = 0,
    kMaskOwnerButton = 1,  // a CSButton: its pressed state
    kMaskOwnerPanel = 2,   // an item of a CPanelSprite: its checked mark
};

struct MaskPoint {
    int32_t x = 0;
    int32_t y = 0;
};

class CMaskTool : public ISOverlayDraw {
public:
    CMaskTool() = default;
    ~CMaskTool() override = default;
    CMaskTool(const CMaskTool&) = delete;
    CMaskTool& operator=(const CMaskTool&) = delete;

    // Draws into the overlay image (area-sized) for a frame.
    void Draw(ImageBGRA8&, uint32_t) override {}
    // isLeft: 1 left, 0 right. Non-zero: handled.
    virtual int32_t OnButtonDown(int32_t, int32_t, int32_t, uint32_t) { return 0; }
    virtual int32_t OnButtonUp(int32_t, int32_t, int32_t, uint32_t) { return 0; }
    virtual int32_t OnDoubleClick(int32_t, int32_t, int32_t, uint32_t) { return 0; }
    // button state (1 while the left button is down), previous point, point.
    virtual int32_t OnMouseMove(int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
    // 16 Shift or 17 Ctrl, at press and at release.
    virtual int32_t OnModifierKey(uint32_t) { return 0; }
    // 0 refuses the selection.
    virtual int32_t Activate() { return 1; }
    virtual void OnPanelMessage(const SpriteMessage&) {}
    virtual int32_t CreateOptionPanel(int32_t id, const ImageBGRA8* buttonImage, std::u16string_view caption);
    virtual void Deactivate() {}
    // The view lost the mouse capture.
    virtual void OnMouseLeave() {}

    // Area point to image point, rounding to the nearest pixel; not clamped.
    MaskPoint ViewToImage(int32_t x, int32_t y) const;
    // Holds the mouse for the view until the tool gives it back.
    void TakeMouse();
    void ReleaseMouse();
    // Shift and Ctrl as held now (MK_SHIFT, MK_CONTROL): the keyboard's
    // state and the modifiers of the latest mouse event over the view.
    uint32_t HeldModifiers() const;
    // Shows a cursor resource of the tools (145-148, 193-199) or, for a
    // negative value, the system cross.
    void SetCursorResource(int32_t resource) const;
    void SetArrowCursor() const;
    void MarkOverlayDirty() const;

    int32_t m_mouseHeld = 0;
    MaskWorkData* m_work = nullptr;
    CMaskView* m_view = nullptr;
    int32_t m_id = 0;
    const ImageBGRA8* m_buttonImage = nullptr;
    char16_t m_caption[64]{};
    CMessageSprite* m_owner = nullptr;
    int32_t m_ownerKind = kMaskOwnerNone;
    CMessageSprite* m_optionPanel = nullptr;
};
