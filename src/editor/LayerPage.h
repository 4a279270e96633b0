// CSLayerPage: the "layers" panel of an edit page: a column of buttons (new,
// delete, merge down, rename, save as PNG, move up and down) beside the
// layer list (CSLayerList). The panel keeps no document state of its own: it
// reads the document when it draws and rebuilds its rows when the edit view
// reports a change. Every change is one step of the page's history.
//
// Threads: UI thread; the rows are drawn by the render thread (CSLayerList).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/BVDoc.h"
#include "core/HistoryStore.h"
#include "core/ImageList.h"
#include "editor/LayerList.h"
#include "ui/PanelSprite.h"
#include "ui/SMenu.h"
#include "ui/STabPage.h"

class CSEditPage;

constexpr int32_t kLayerListId = 1;
constexpr int32_t kLayerButtonsId = 2;
enum LayerButton : int32_t {
    kLayerNew = 1,
    kLayerDelete = 2,
    kLayerMerge = 3,
    kLayerRename = 4,
    kLayerSave = 5,
    kLayerUp = 11,
    kLayerDown = 12,
};
constexpr int32_t kCmdBlankLayer = 23011;
constexpr int32_t kCmdLayerFromFile = 23012;
constexpr size_t kLayerNameInput = 28;

// Asks for a line of text (title, prompt, text in and out, most units, window
// point); 1 on OK. ShowStringInputDialog by default.
using AskStringFn = std::function<int32_t(std::u16string_view, std::u16string_view, std::u16string&, int32_t,
                                          int32_t, int32_t)>;

// The default name of a new layer: "LayerCount" with the layer count. A text
// (language files are exchangeable data) that is not a format of exactly one
// integer gives the built-in one.
std::u16string DefaultLayerName(int32_t layerCount);
std::u16string DefaultLayerName(std::u16string_view format, int32_t layerCount);

class CSLayerPage : public CSTabPage {
public:
    CSLayerPage();
    ~CSLayerPage() override;

    // The edit page's document and history; set before Create. page may be
    // null (no tool is put down then).
    void Attach(CBVDoc* document, HistoryStore* history, CSEditPage* page);

    int32_t OnCreate() override;
    void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) override;
    int32_t OnMessage(const SpriteMessage& message) override;
    void Release(int32_t flag) override;

    // Rows from the document, the active layer's row selected.
    void RefreshLayerList();
    // The buttons' enabled states from the document.
    void UpdateButtons();

    // The operations; each is one history step (1), or changes nothing (0).
    int32_t ShowNewLayerMenu();
    int32_t AddBlankLayer();
    int32_t LoadLayerFromFile();
    int32_t AddLayerFromFile(std::u16string_view path);
    int32_t DeleteActiveLayer();
    int32_t MergeActiveDown();
    int32_t RenameActiveLayer();
    int32_t SaveActiveLayer();
    int32_t MoveActiveLayer(bool up);
    // A row picked in the list makes its layer active.
    int32_t SelectRowLayer(int32_t row);

    CSLayerList& List() { return m_list; }
    CPanelSprite& Buttons() { return m_buttons; }
    int32_t Created() const { return m_created; }

    AskStringFn askString;
    // Called after the panel changed the document (the view redraws).
    void SetChangedHook(std::function<void()> changed);

private:
    void Record(int kind, const char16_t* nameKey);
    void DeselectTool();

    CPanelSprite m_buttons;
    ImageList m_buttonFrames;
    CSMenu m_newLayerMenu;
    CSLayerList m_list;
    CBVDoc* m_document = nullptr;
    HistoryStore* m_history = nullptr;
    CSEditPage* m_page = nullptr;
    int32_t m_created = 0;
    std::function<void()> m_changed;
};
