// CFilterDialog: the algorithm dialog that previews its result live in the
// current layer of the document. The layer's pixels are copied into the
// before image when the dialog opens; every run computes before -> layer,
// then the result is blended by mode and opacity against the before image and
// limited by the mask (the selection or a named mask). Apply makes the
// current result the new starting point; Cancel gives the layer back as it
// was when the dialog opened, bit for bit; OK keeps the result and the
// subclass records its history step with AddHistory.
//
// The dialog covers the workspace: the controls of its layout at the left
// (W pixels wide), a column of view-mode buttons, and the before and after
// picture views in the rest. View mode 4 narrows the dialog to its controls
// so that the editor behind it shows the document.
//
// Apply keeps the opening state in a private temporary file, raw 16-bit and
// created exclusively; it is written once, at the first Apply, and deleted
// when the dialog ends. Apply and OK first settle every run (a pending
// restart runs to its end), so what they keep is a finished, blended and
// masked result.
#pragma once

#include <cstdint>
#include <string>

#include "app/AlgorithmDialog.h"
#include "core/ImageList.h"
#include "ui/PanelSprite.h"
#include "ui/PictureView.h"
#include "ui/SMenu.h"

enum FilterViewMode : int32_t {
    kViewBefore = 0,
    kViewAfter = 1,
    kViewSideBySide = 2,
    kViewAboveBelow = 3,
    kViewDocument = 4,
};

// Sprite and control ids of the filter dialog.
constexpr int32_t kApplyButtonId = 1049;
constexpr int32_t kViewPanelId = 10000;
constexpr int32_t kViewButtonFirst = 10001;  // + FilterViewMode
constexpr int32_t kBlendButtonId = 10006;
constexpr int32_t kMaskButtonId = 10007;
constexpr int32_t kBeforeViewId = 10011;
constexpr int32_t kAfterViewId = 10012;
constexpr int32_t kMaskMenuId = 10013;
// Mask menu commands: the whole layer, the selection, document mask i.
constexpr int32_t kMaskMenuWhole = 100;
constexpr int32_t kMaskMenuSelection = 101;
constexpr int32_t kMaskMenuFirstMask = 9001;
constexpr int32_t kMaskMenuLastMask = 9098;

class CBVDoc;
struct DocMask;

class CFilterDialog : public CAlgorithmDialog {
public:
    CFilterDialog();
    ~CFilterDialog() override;

    int32_t Draw(uint32_t tick) override;
    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t OnInitDialog() override;
    void OnCancel() override;
    int32_t OnOK() override;

    // Called after each Apply; empty here.
    virtual void OnApplied() {}
    virtual void Apply();

    // The document's current layer becomes the live image and its copy the
    // before image; the selection becomes the mask. 0 when the copy fails.
    int32_t AttachLayer(CBVDoc* document);
    void SetViewMode(int32_t mode);

    // Blend mode and opacity, then the mask: the work after every run.
    void BlendResult();
    void ApplyMask(const Gray8* mask);
    void ShowBlendDialog();
    void ShowMaskMenu();
    // A choice of the mask menu (code 11); other ids are left alone.
    void OnMaskChoice(int32_t id);
    // Records the dialog's step in the history target. The step is replayable
    // only without a mask, without Apply, in normal mode at full opacity; a
    // step that is not keeps no parameters and StepType 0. 1 recorded.
    int32_t AddHistory(uint16_t stepType, const char16_t* nameKey, uint16_t paramSize, const void* params);
    bool IsReplayable() const;
    // Picking on the before picture: on shows the before view with a cross
    // cursor, reporting clicks; off stops the reports and brings back the
    // view mode that was shown when picking began.
    void SetBeforeViewPicking(bool on);
    // A click reported by the before view (see SetBeforeViewPicking): true,
    // with the picture position in x and y.
    bool IsBeforeViewClick(const SpriteMessage& message, int32_t& x, int32_t& y) const;

    int32_t m_controlsWidth = 0;
    int32_t m_controlsHeight = 0;
    CPanelSprite m_viewPanel;
    CSPicView m_beforeView;
    CSPicView m_afterView;
    SpriteRect m_viewRect{0, 0, 0, 0};
    ImageList m_viewIcons;
    int32_t m_viewMode = -1;
    std::string m_backupPath;
    int32_t m_backupWritten = 0;
    int32_t m_applied = 0;  // Apply was used: the step can no longer be replayed
    ImageBGRA16 m_before{};
    ImageBGRA16* m_live = nullptr;
    const Gray8* m_mask = nullptr;
    CSMenu m_maskMenu;
    int32_t m_chosenMask = -1;
    Gray8 m_ownMask{};
    uint16_t m_blendMode = 0;
    uint16_t m_blendOpacity = 100;
    int32_t m_viewModeBeforePicking = kViewAfter;

protected:
    // The error box of a failed Apply; tests count it instead.
    virtual void ShowApplyError();
    // Waits for the thread and finishes what no end report will: a pending
    // restart is run to its end, and the last run is blended and masked.
    void SettleRuns();
    // A result finished: blend, mask and the views, for caller id 0.
    void FinishRun();
    void SetApplyEnabled(bool enabled);
    void HandleRunEnd(int32_t callerId, int32_t ok) override;
    // Writes the before image to a new backup file: 1, or 0 with no file left.
    virtual int32_t WriteBackup();

private:
    void RestoreLive();
    void DeleteBackup();
    void PlaceButtons();
    int32_t CreateViews();
    void SetMaskIcon();
};

// The mask menu of a filter dialog: the whole layer, the selection when the
// document has one, then the document's masks; the current choice is
// checked (-2 none, -1 the selection, i document mask i).
void FillMaskMenu(CSMenu& menu, int32_t choice, const CBVDoc& document);
// The document mask placed in a cleared document-sized plane at its offset.
// 1 done, 0 when the plane cannot be made.
int32_t CopyMaskToPlane(Gray8& plane, const DocMask& mask, int32_t docWidth, int32_t docHeight);
