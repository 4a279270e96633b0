// CSToolBar: a strip of small icon buttons cut from "picviewtool.png"
// (28 px cells). A click on a button reaches the toolbar's parent as sprite
// message 1 with p1 = (toolbar id << 16) + button id; button ids are the icon
// cell + 1.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/ImageList.h"
#include "ui/MessageSprite.h"

class CSButton;

constexpr int32_t kToolBarMaxItems = 32;
constexpr int32_t kToolBarCellWidth = 28;

struct ToolBarItem {
    int32_t iconCell = 0;
    char16_t caption[16]{};
    char16_t tip[128]{};
    int32_t gapBefore = 0;
    int32_t toggle = 0;
    CSButton* button = nullptr;
};

class CSToolBar : public CMessageSprite {
public:
    CSToolBar();
    ~CSToolBar() override;

    void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) override;
    void Release(int32_t flag) override;
    int32_t OnMessage(const SpriteMessage& message) override;

    // Before Create. 1, or 0 when the list is full.
    int32_t AddToolItem(std::u16string_view tip, int32_t iconCell, int32_t gapBefore);
    // Child id 1 of parent on layer 2, with a button per item. 1/0.
    int32_t Create(CMessageSprite* parent, int32_t left, int32_t top, int32_t width, int32_t height);
    int32_t GetWidth() const;

    ImageList m_iconCells;
    std::vector<ToolBarItem> m_items;
    int32_t m_extent = 0;

private:
    std::vector<std::unique_ptr<CSButton>> m_buttons;
};
