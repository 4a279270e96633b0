// CAskImageSizeTypeDlg: how a recorded image-size step adapts to other photos
// (layout 180): the same width, height, long side or pixel count. Reads the
// recorded width and height of a 40-byte image-size block and writes the
// chosen rule into it (offset 36). OK is enabled only once a rule is chosen.
#pragma once

#include <cstdint>

#include "ui/DialogSprite.h"

constexpr int32_t kAskImageSizeTypeLayout = 180;
constexpr size_t kImageSizeBlockSize = 40;
constexpr size_t kImageSizeWidthOffset = 4;
constexpr size_t kImageSizeHeightOffset = 8;
constexpr size_t kImageSizeRuleOffset = 36;

class CAskImageSizeTypeDlg : public CDialogSprite {
public:
    int32_t OnInitDialog() override;
    int32_t OnMessage(const SpriteMessage& message) override;

    // Radio id of a rule and the rule of a radio id (0 for none).
    static int32_t RadioOfRule(uint32_t rule);
    static uint32_t RuleOfRadio(int32_t id);

    uint8_t* m_block = nullptr;  // the 40 bytes inside a copied history entry

private:
    void RefreshStates();
    uint32_t Rule() const;
};
