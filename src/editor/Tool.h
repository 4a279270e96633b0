// CTool: the base of every editing tool of the edit page. The view that has
// a tool current hands it mouse and key input in picture-area coordinates
// (view coordinates less the picture area's top-left, (0, 40)) and lets it
// paint its shapes into the view's overlay (CTool::Draw, render thread).
//
// Tools are single objects living for the whole process; a tool is current
// in at most one view at a time and remembers the last view that made it
// current. A nonzero result of an input operation means "handled".
//
// Life cycle of a tool in a view (CSToolPage::SetActiveTool): Activate when
// it is made current, and Deactivate only when a tool whose Activate
// succeeded is switched away. A tool whose Activate returned 0 never became
// current and gets no Deactivate, so state kept for one activation (a stroke
// fold, a backup) must be set up at the start of Activate.
//
// Threads: every operation runs on the UI thread except Draw, which the
// render thread calls under the overlay's lock; Draw reads only the tool's
// shape data and the view's geometry.
#pragma once

#include <cstdint>

#include "core/PixelBuffers.h"
#include "ui/MessageSprite.h"
#include "ui/SOverlay.h"
#include "ui/SpriteMessage.h"

class CSEditView;

// Result of CTool::GetGroup: switching away deactivates every group from
// kToolGroupOrdinary up; only selection tools allow the selection panel.
enum ToolGroup : uint32_t {
    kToolGroupOrdinary = 10000,
    kToolGroupSelection = 11000,
};

// Tool ids, also the ids of their palette buttons.
enum ToolId : int32_t {
    kToolPolygon = 1,
    kToolRectSel = 2,
    kToolRange = 4,
    kToolCrop = 5,
    kToolFreeCrop = 6,
    kToolShape = 7,
    kToolRepair = 8,
    kToolRedeye = 9,
    kToolMove = 10,
    kToolTrans = 11,
    kToolText = 12,
    kToolFreeSel = 13,
    kToolRoundSel = 15,
    kToolFreePaint = 16,
    kToolCamera = 17,
    kToolNone = 99999,
};

class CPreviewObject : public ISOverlayDraw {
};

class CTool : public CPreviewObject {
public:
    void Draw(ImageBGRA8&, uint32_t) override {}
    virtual int32_t OnButtonDown(int32_t /*button*/, int32_t /*x*/, int32_t /*y*/, uint32_t /*flags*/) { return 0; }
    virtual int32_t OnButtonUp(int32_t /*button*/, int32_t /*x*/, int32_t /*y*/, uint32_t /*flags*/) { return 0; }
    virtual int32_t OnDoubleClick(int32_t /*button*/, int32_t /*x*/, int32_t /*y*/, uint32_t /*flags*/) { return 0; }
    virtual int32_t OnMouseMove(int32_t /*leftHeld*/, int32_t /*lastX*/, int32_t /*lastY*/, int32_t /*x*/,
                                int32_t /*y*/) { return 0; }
    // Shift (16) or Ctrl (17), on key down and key up.
    virtual int32_t OnModifierKey(uint32_t /*key*/) { return 0; }
    // isVirtualKey 1: a virtual-key code; 0: a character.
    virtual int32_t OnKey(uint32_t /*code*/, int32_t /*isVirtualKey*/) { return 0; }
    virtual int32_t IsBusy() { return m_busy; }
    // The view lost the mouse capture.
    virtual void Cancel() {}
    virtual uint32_t GetGroup() { return kToolGroupOrdinary; }
    // 0 refuses to become current.
    virtual int32_t Activate() { return 1; }
    virtual void Deactivate() {}
    virtual int32_t Init(int32_t id, const ImageBGRA8* toolbarImage, const char16_t* tooltip);
    virtual void OnPanelMessage(const SpriteMessage* /*message*/) {}

    // Sets the dragging flag and captures the mouse for the tool's view.
    void CaptureMouse();

    int32_t m_busy = 0;
    int32_t m_dragging = 0;
    CSEditView* m_view = nullptr;   // the view that last made the tool current; not owned
    int32_t m_id = 0;
    const ImageBGRA8* m_toolbarImage = nullptr;  // owned by the toolbar image list
    char16_t m_tooltip[128]{};
    CMessageSprite* m_optionPanel = nullptr;  // built by Init; owned by the tool's framework

    // Tools are owned by the framework's tool list (EditTools.h).
    ~CTool() override = default;

protected:
    CTool() = default;
};

// The tools the framework registered (the process-wide list). Only
// registered tools take option-panel and menu messages from a view.
void RegisterEditTool(CTool* tool);
void UnregisterEditTools();
bool IsRegisteredTool(const CTool* tool);

// The conversions between a tool's picture-area points and document points,
// through the tool's view (the point unchanged when the tool has no view).
SpritePoint ToolViewToImage(const CTool& tool, int32_t x, int32_t y);
SpritePoint ToolImageToView(const CTool& tool, int32_t x, int32_t y);
