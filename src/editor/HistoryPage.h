// CSHistoryPage: the "history" panel of an edit page. A column of buttons
// (undo, redo) beside CSHistoryList, one row per entry of the page's
// HistoryStore. The selected row is the entry the document shows; the
// entries after it (what redo brings back) are drawn dimmer, and entries an
// automation scheme can replay carry a small icon. Clicking a row moves the
// document to that entry.
//
// The store calls Refresh after every added step and every move. Threads:
// UI thread, except the rows' drawing (render thread, under the list's lock).
#pragma once

#include <cstdint>
#include <functional>

#include "core/HistoryStore.h"
#include "core/ImageList.h"
#include "core/PixelBuffers.h"
#include "ui/PanelSprite.h"
#include "ui/STabPage.h"
#include "ui/STree.h"

class CSEditPage;

constexpr int32_t kHistoryListId = 1;
constexpr int32_t kHistoryButtonsId = 2;
constexpr int32_t kHistoryUndoItem = 1;
constexpr int32_t kHistoryRedoItem = 2;
constexpr int32_t kHistoryApplyItem = 3;
constexpr int32_t kHistoryButtonColumn = 30;

class CSHistoryList : public CFlatSimpleList {
public:
    // The row the document shows; rows after it are dimmed.
    int32_t DrawRow(int32_t row) override;
    int32_t m_current = -1;
};

class CSHistoryPage : public CSTabPage, public IHistoryPanel {
public:
    CSHistoryPage() = default;
    ~CSHistoryPage() override;

    // The edit page's history and document; set before Create. page may be
    // null (no tool is deselected then).
    void Attach(HistoryStore* history, CBVDoc* document, CSEditPage* page);

    int32_t OnCreate() override;
    void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) override;
    int32_t OnMessage(const SpriteMessage& message) override;
    void Release(int32_t flag) override;

    // Rebuilds the rows from the history and selects the current entry.
    void Refresh() override;
    // The entry before / after the current one; outside the history nothing
    // moves. Either deselects the current tool.
    void Undo();
    void Redo();
    // The replayable steps to other photos (through the program's hook).
    void ApplyToOtherPhotos();

    // 0 until OnCreate succeeded; the rows are kept only from then on.
    int32_t Created() const { return m_created; }
    CSHistoryList& List() { return m_list; }
    // Called after a move changed the document (the view redraws).
    std::function<void()> onChanged;
    CPanelSprite& Buttons() { return m_buttons; }

private:
    void GoTo(int32_t index);
    void DeselectTool();

    HistoryStore* m_history = nullptr;
    CBVDoc* m_document = nullptr;
    CSEditPage* m_page = nullptr;
    CSHistoryList m_list;
    CPanelSprite m_buttons;
    ImageList m_buttonFrames;
    ImageBGRA8 m_stepIcon{};
    int32_t m_created = 0;
};
