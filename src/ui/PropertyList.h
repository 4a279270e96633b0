// CSPropertyList: a two-column property grid on the tree sprite. Group rows
// (nodes with children) are tree rows on a lighter band; property rows
// (CPropItem) show their name in a column of m_nameWidth pixels and their
// typed value to the right. A click on the value of an enabled, editable row
// edits it in place: numbers, rationals and texts in an edit sprite with a
// character filter, choices through a popup menu of the options.
//
// Message to the parent (when it takes input), at every commit attempt and
// before the value is checked: 5 {0, the edited row or null}, no sender; the
// parent reads the row's value text when it arrives.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "core/PhotoInfo.h"
#include "core/PixelBuffers.h"
#include "ui/EditSprite.h"
#include "ui/PropItem.h"
#include "ui/SMenu.h"
#include "ui/STree.h"

// Editors the list runs.
enum PropEditMode : int32_t {
    kPropEditNone = 0,
    kPropEditInline = 1,
    kPropEditChoice = 2,
    kPropEditNotEditable = 3,
};

constexpr int32_t kPropInlineEditorId = 1;
constexpr int32_t kPropChoiceMenuId = 2;
// Choice menu commands are the option values shifted by this.
constexpr int32_t kPropChoiceCommandBase = 1000;

class CSPropertyList : public CSTree {
public:
    CSPropertyList();
    ~CSPropertyList() override;

    int32_t OnCreate() override;
    void Release(int32_t flag) override;
    void OnMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    void OnMouseMove(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnSetCursor(int32_t x, int32_t y) override;
    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t DrawRow(int32_t row) override;

    // Row adding: a CPropItem with name and id appended to parent's children.
    // 1, or 0 when no row was added (no parent, or the value is missing and
    // the row is not asked for anyway; a row added for a missing value shows
    // "Unknown"). Callers set the editable and enabled flags afterwards and
    // rebuild the rows.
    int32_t AddUIntItem(CTreeNode* parent, int32_t id, std::u16string_view name, uint32_t value,
                        uint32_t missingValue, int32_t addWhenMissing);
    int32_t AddIntItem(CTreeNode* parent, int32_t id, std::u16string_view name, int32_t value,
                       int32_t missingValue, int32_t addWhenMissing);
    int32_t AddTextItem(CTreeNode* parent, int32_t id, std::u16string_view name,
                        std::u16string_view text, int32_t addWhenEmpty);
    // "yyyy-mm-dd", with " hh:mm:ss" when the hour is not 0; never editable.
    int32_t AddDateItem(CTreeNode* parent, int32_t id, std::u16string_view name,
                        const SystemTime& date, int32_t addWhenMissing);
    // options: see CPropItem::SetChoiceList; -1 is the missing choice.
    int32_t AddChoiceItem(CTreeNode* parent, int32_t id, std::u16string_view name,
                          std::u16string_view options, int32_t choiceValue, int32_t addWhenMissing);
    // A zero denominator is the missing value.
    int32_t AddRationalItem(CTreeNode* parent, int32_t id, std::u16string_view name,
                            int32_t numerator, int32_t denominator, int32_t addWhenMissing);

    // Closes an open edit (committing it) and opens the row's editor; -1 only
    // closes. The edited row is kept by pointer: close the edit before
    // deleting rows.
    void BeginEdit(int32_t row);
    // Posts 5, then checks and stores the inline editor's text in the edited
    // row. 0 when the text was refused (the message box has been shown), else 1.
    int32_t CommitEdit();

    int32_t m_nameWidth = 100;
    ImageBGRA8 m_editIcon{};
    CPropItem* m_editedRow = nullptr;
    CEditSprite* m_activeEditor = nullptr;  // the inline editor while it is shown
    int32_t m_editMode = kPropEditNone;
    CEditSprite m_inlineEditor;
    CSMenu m_choiceMenu;

protected:
    // A refused value; an error message box by default.
    virtual void ShowError(std::u16string_view text);

private:
    void CloseEdit();
    int32_t EditModeOf(const CPropItem& item) const;
    CPropItem* AddItem(CTreeNode* parent, int32_t id, std::u16string_view name, int32_t type);
    // Stores a committed value text: image dropped, value present, redraw.
    void StoreValue(CPropItem& item, std::u16string_view text);

    // The row whose value the open inline editor covers; the frame leaves
    // that value out so that it does not show through the editor.
    std::atomic<const CPropItem*> m_coveredValue{nullptr};
};

// How a rational row shows num / den: "%.1f" above 1, else the fraction
// after ReducePhotoFraction as "%d/%d", or "0" for a zero numerator.
std::u16string FormatPropRational(int32_t numerator, int32_t denominator);
