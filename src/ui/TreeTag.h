// CSTreeTag: a one-line path bar over a CTreeNode tree. The current node and
// as many ancestors as fit are text tags from the oldest (left) to the
// current (right), separated by ">" marks. A click on an ancestor asks the
// parent to go there (message 91 {0, node}); a tag hovered until its glow is
// full (message 92 to itself) opens a menu of that node's siblings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/PixelBuffers.h"
#include "ui/MessageSprite.h"
#include "ui/SMenu.h"

class CTreeNode;

struct TreeTag {
    CTreeNode* node = nullptr;
    ImageBGRA8 textImage{};
    int32_t width = 0;
    int32_t x = 0;
    int32_t glow = 0;
};

class CSTreeTag : public CMessageSprite {
public:
    CSTreeTag();
    ~CSTreeTag() override;

    void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) override;
    int32_t Draw(uint32_t tick) override;
    void Release(int32_t flag) override;
    void OnMouseMove(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonUp(int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnMessage(const SpriteMessage& message) override;

    virtual std::u16string GetTagText(const CTreeNode* node);
    void RebuildTags();
    // Glow step of one frame; 1 when anything changed.
    int32_t StepGlow();
    int32_t TagFromPoint(int32_t x, int32_t y) const;
    void OpenSiblingMenu(int32_t index, CTreeNode* node);

    CTreeNode* m_current = nullptr;
    CTreeNode* m_menuSource = nullptr;
    CSMenu m_siblingMenu;
    std::vector<TreeTag> m_tags;
    int32_t m_shown = 0;
    int32_t m_hotTag = -1;
    int32_t m_pressedTag = -1;

private:
    void FreeTags();
};
