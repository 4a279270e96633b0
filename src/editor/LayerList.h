// CSLayerList: the list part of the layer panel. One 50-pixel row per layer
// of the document, top layer first: a thumbnail over a checkerboard, an eye
// that shows or hides the layer and, for every layer but the bottom one, a
// blend-mode box that opens the blend-mode menu and an opacity bar set by a
// click; then the layer's name. Selecting a row (click or keys) posts code 3
// to the panel, which makes that layer active.
//
// The list records its own steps (visibility, opacity, blend mode) in the
// page's history. Threads: the handlers run on the UI thread; DrawRow runs
// on the render thread under the list's lock, and reads the layer under the
// document's lock. Rows are rebuilt only under the list's lock.
#pragma once

#include <cstdint>
#include <functional>

#include "core/BVDoc.h"
#include "core/HistoryStore.h"
#include "core/PixelBuffers.h"
#include "ui/SMenu.h"
#include "ui/STree.h"

// The string table's text for key, or the key itself when the table has none.
const char16_t* LocalText(const char16_t* key);

struct RowRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool Contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool Empty() const { return right <= left || bottom <= top; }
};

class CLayerNode : public CTreeNode {
public:
    ~CLayerNode() override;

    CBVLayer* layer = nullptr;  // not owned
    ImageBGRA8 thumbnail{};     // made at the row's first draw
    RowRect eye, opacity, blend;  // list coordinates, written by DrawRow
};

// Hit areas of a row.
enum LayerRowHit : int32_t { kHitNone = -1, kHitEye = 0, kHitBlend = 1, kHitOpacity = 2 };

constexpr int32_t kLayerRowHeight = 50;
constexpr int32_t kBlendMenuFirst = 23000;
constexpr int32_t kBlendMenuLast = 23099;

// The thumbnail of a layer in a document of docWidth x docHeight: 40 pixels
// on the longer side, over a 5-pixel checkerboard. 0 when it cannot be made.
int MakeLayerThumbnail(const CBVLayer& layer, int32_t docWidth, int32_t docHeight, ImageBGRA8& thumbnail);

class CSLayerList : public CFlatSimpleList {
public:
    CSLayerList() = default;
    ~CSLayerList() override;

    void Attach(CBVDoc* document, HistoryStore* history);

    int32_t OnCreate() override;
    void Release(int32_t flag) override;
    void OnMouseMove(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonDblClk(int32_t, int32_t, uint32_t) override {}
    int32_t OnSetCursor(int32_t x, int32_t y) override;
    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t DrawRow(int32_t row) override;

    // Appends the row of a layer (under the list's lock).
    void AddLayerRow(CBVLayer* layer);
    // The layer of a row when the row still shows it, else null.
    CBVLayer* RowLayer(int32_t row) const;
    CLayerNode* RowNode(int32_t row) const;

    // The row actions; each records its step. 0 for a stale row.
    int32_t ToggleVisible(int32_t row);
    int32_t SetOpacityFromX(int32_t row, int32_t x);
    int32_t SetBlendMode(int32_t row, int32_t mode);
    int32_t ShowBlendMenu(int32_t row);

    // Called when a click outside the row's controls is about to select it.
    std::function<void()> onPlainClick;
    // Called after the list changed the document (the view redraws).
    std::function<void()> onChanged;

    ImageBGRA8 m_eye{};
    ImageBGRA8 m_arrow{};
    CSMenu m_blendMenu;
    int32_t m_hit = kHitNone;
    CBVDoc* m_document = nullptr;
    HistoryStore* m_history = nullptr;

private:
    void Record(const char16_t* nameKey);
};
