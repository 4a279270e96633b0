// CAfterMattingDlg: what to do with a finished cut-out, asked when a matting
// page opened from the editor ends with OK. Five cards (change background,
// blur background, delete background, separate, duplicate) and a check box
// "mask as selection". Only a click on a card confirms a choice; Discard, the
// close button, Esc and Enter all ask whether to throw the cut-out away.
#pragma once

#include <cstdint>

#include "core/ImageList.h"
#include "ui/DialogSprite.h"
#include "ui/PanelSprite.h"

class CBVDoc;

constexpr int32_t kAfterMattingLayout = 200;
constexpr int32_t kAfterMattingPanelPlace = 1121;
constexpr int32_t kAfterMattingSelectionBox = 1208;
constexpr int32_t kAfterMattingPanelId = 9999;
constexpr int32_t kAfterMattingIconWidth = 80;
// What the dialog answers when a card was clicked; Discard confirmed is 2.
constexpr int32_t kAfterMattingChosen = 1;

enum AfterMattingAction : int32_t {
    kMatteChangeBackground = 101,
    kMatteBlurBackground = 102,
    kMatteDeleteBackground = 10,
    kMatteSeparate = 11,
    kMatteDuplicate = 12,
};

class CAfterMattingDlg : public CDialogSprite {
public:
    CAfterMattingDlg();
    ~CAfterMattingDlg() override;

    int32_t OnInitDialog() override;
    int32_t OnMessage(const SpriteMessage& message) override;
    void OnCancel() override;
    int32_t OnOK() override;
    void Release(int32_t flag) override;

    // Lays out the five cards in a 3 x 2 grid over the panel.
    int32_t BuildChoices();
    // The card's rectangle in the panel's coordinates (empty for other ids).
    SpriteRect CardRect(int32_t id) const;

    CMetroPanel m_panel;
    ImageList m_icons;       // "aftermat.png" in 80-pixel frames
    CBVDoc* m_document = nullptr;
    int32_t m_action = 0;
    int32_t m_maskAsSelection = 0;  // check box 1208
    // Answer of the Discard question (tests replace it): 6 Yes, 7 No.
    int32_t (*m_askDiscard)() = nullptr;

private:
    void AskDiscard();
};
