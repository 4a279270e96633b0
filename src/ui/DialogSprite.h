// CDialogSprite: the base of every dialog. A dialog layout (DialogLayout.h)
// becomes sprite controls inside a self-drawn rounded frame with a title, an
// icon and a close button; the dialog runs modally in a nested loop, fades
// in, drags by its title strip, turns Enter and Esc into OK and Cancel, and
// exchanges values between controls and the subclass's variables.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/PixelBuffers.h"
#include "ui/MessageSprite.h"
#include "ui/DialogLayout.h"
#include "ui/SButton.h"

enum DialogControlKind : uint8_t {
    kDialogStatic = 0,
    kDialogButton = 1,
    kDialogEdit = 2,
    kDialogListBox = 3,
    kDialogTrackBar = 5,
    kDialogUnknown = 255,
};

struct DialogControlInfo {
    uint8_t kind = kDialogUnknown;
    uint8_t subtype = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // pixels, below the title strip
    std::u16string text;
    int32_t controlId = 0;
    CDialogControl* control = nullptr;  // a child of the dialog, not owned here
};

enum DataExchangeKind : int32_t {
    kDdxInt = 1,
    kDdxString = 2,
    kDdxUnsigned = 3,
    kDdxRange = 4,
};

struct DataExchangeEntry {
    size_t record = 0;         // index into the control records
    void* variable = nullptr;  // int32_t*, or std::u16string* for kind 2
    int32_t kind = 0;
    int32_t maximum = 0;
    int32_t minimum = 0;
};

// The class name of a layout control as a kind; a later match wins.
uint8_t DialogKindFromClass(std::u16string_view className);
// Dialogs open at the moment (UI thread).
int32_t OpenModalDialogCount();

class CDialogSprite : public CPopupSprite {
public:
    CDialogSprite();
    ~CDialogSprite() override;

    // Builds the dialog, hidden; left == right centres it. 1 or 0.
    int32_t CreateFromTemplate(int32_t templateId, int32_t left = 0, int32_t top = 0, int32_t right = 0,
                               int32_t bottom = 0);
    int32_t CreateFromLayout(const DialogLayout& layout, int32_t left = 0, int32_t top = 0, int32_t right = 0,
                             int32_t bottom = 0);
    // Runs the dialog; the result (1 OK, 2 cancel, a subclass value, 0 when
    // OnInitDialog refused).
    int32_t DoModal();
    CDialogControl* GetControl(int32_t id);
    void AddDataExchange(int32_t id, void* variable, int32_t kind, int32_t maximum = 0, int32_t minimum = 0);

    virtual int32_t UpdateData(int32_t save);
    virtual void OnCommand(int32_t id);
    virtual int32_t OnInitDialog() { return 1; }
    virtual void OnCancel() { m_result = 2; }
    virtual int32_t OnOK();
    virtual void SetDefaultFocus();

    int32_t Draw(uint32_t tick) override;
    void Release(int32_t flag) override;
    int32_t CanFocus() override { return 1; }
    void OnMouseMove(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonUp(int32_t x, int32_t y, uint32_t flags) override;
    void OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags) override;
    int32_t OnSetCursor(int32_t x, int32_t y) override;
    int32_t OnMessage(const SpriteMessage& message) override;

    const std::vector<DialogControlInfo>& Controls() const { return m_controls; }
    const std::u16string& Title() const { return m_title; }
    // The title text after creation, rendered again. 1 or 0.
    int32_t SetTitle(std::u16string_view title);

    int32_t m_fadeOut = 1;
    std::vector<DialogControlInfo> m_controls;
    std::u16string m_title;
    ImageBGRA8 m_titleImage{};
    CSButton m_closeButton;
    int32_t m_result = 0;
    int32_t m_frameCounter = 0;
    int32_t m_timerPeriod = 0;
    int32_t m_translucent = 0;
    std::vector<DataExchangeEntry> m_exchange;
    int32_t m_dialogWidth = 0;
    int32_t m_dialogHeight = 0;
    int32_t m_dragging = 0;
    int32_t m_grabX = 0;
    int32_t m_grabY = 0;
    ImageBGRA8 m_icon{};
    int32_t m_animate = 0;  // fade in and the fading copy on close; off unless the owner turns it on

private:
    int32_t CreateControls();
    void FadeStep(uint32_t tick);
    void ShowError(const char16_t* text);
};
