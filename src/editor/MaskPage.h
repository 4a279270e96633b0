// CSMaskPage: the "masks" panel of an edit page. Named masks are saved
// copies of the selection, kept in the document's mask list (and with it in
// project files). The panel lists them with a thumbnail and a name, stores
// the selection as a new or replacing mask, loads a mask back as the
// selection and deletes masks. The selection commands keep the selection
// they replace as the mask named by "Lastarea" through StoreSelection.
//
// Threads: UI thread; the rows are drawn by the render thread under the
// list's lock, so masks are replaced or freed only under that lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/BVDoc.h"
#include "core/DocMask.h"
#include "core/ImageList.h"
#include "editor/LayerPage.h"
#include "ui/PanelSprite.h"
#include "ui/STabPage.h"
#include "ui/STree.h"

enum MaskButton : int32_t {
    kMaskDelete = 2,
    kMaskMore = 6,
    kMaskLoad = 7,
    kMaskStore = 8,
};

class CSMaskList : public CFlatSimpleList {
public:
    int32_t DrawRow(int32_t row) override;
};

// The plane and offset of a mask from the bounding box of the selection's
// non-zero bytes, and its thumbnail. 0 without a selection or for an empty one.
int CropSelectionToMask(DocMask& mask, const Gray8& selection, int32_t docWidth, int32_t docHeight);
// The mask where it lies in a document of docWidth x docHeight, 40 pixels on
// the longer side, transparent outside the plane. 0 when it cannot be made.
int MakeMaskThumbnail(DocMask& mask, int32_t docWidth, int32_t docHeight);
// Clears the selection plane and copies the mask into it at its offset.
int CopyChannelToSelection(const DocMask& mask, Gray8& selection);
// The name offered for a new mask: one more than the largest leading number
// of the masks' names, as two digits at least.
std::u16string NextMaskName(const CBVDoc& document);
// The name under which the selection commands keep the selection they replace.
std::u16string LastAreaName();

class CSMaskPage : public CSTabPage {
public:
    CSMaskPage();
    ~CSMaskPage() override;

    void Attach(CBVDoc* document);

    int32_t OnCreate() override;
    void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) override;
    int32_t OnMessage(const SpriteMessage& message) override;
    void Release(int32_t flag) override;

    void RefreshMaskList();
    void UpdateButtons();

    // Stores the document's selection under name, replacing a mask of the
    // same name (compared without case). An empty or absent selection removes
    // that mask instead. No history step; the document is not marked changed.
    void StoreSelection(std::u16string_view name);
    // Asks for a name (and whether to replace a same-named mask), then stores.
    int32_t NewMaskFromSelection();
    // Makes mask index the selection; the selection it replaces is kept as
    // "Lastarea". A mask of another canvas size is refused and deleted.
    int32_t LoadMaskAsSelection(int32_t index);
    int32_t DeleteMask(int32_t index);

    CSMaskList& List() { return m_list; }
    CPanelSprite& Buttons() { return m_buttons; }
    int32_t Created() const { return m_created; }

    AskStringFn askString;
    // Asks a Yes/No question or tells something; ShowMessageBox by default.
    std::function<int32_t(std::u16string_view, int32_t, int32_t)> messageBox;
    // Called after the panel changed the selection (the view redraws).
    std::function<void()> onChanged;

private:
    CSMaskList m_list;
    CPanelSprite m_buttons;
    ImageList m_buttonFrames;
    CBVDoc* m_document = nullptr;
    int32_t m_created = 0;
};
