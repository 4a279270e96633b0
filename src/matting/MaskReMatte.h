// CMaskReMatte ("MaskMatteTool"): recomputes the matte under the brush from
// colour samples the user collects, up to six of the subject (foreground)
// and six of the backdrop (background). For each brushed pixel the pair of
// samples that best explains its source colour gives its alpha and its
// foreground colour, mixed into the result by the brush coverage. Where the
// result is clearly opaque or clearly transparent a click takes a sample
// instead (with samples of both kinds only while Shift is held); the view
// then shows the source colours.
//
// The best pair of a pixel depends only on its source colour and the
// samples, which a stroke cannot change: it is kept for the stroke instead
// of being searched again by every segment.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "matting/MaskPaintTool.h"

constexpr int32_t kReMatteMaxSwatches = 6;
constexpr int32_t kReMatteLabelItem = 30000;
constexpr int32_t kReMatteResetItem = 30002;
constexpr int32_t kReMatteForeSlot = 30030;
constexpr int32_t kReMatteBackSlot = 30050;
constexpr int32_t kMaskCursorAddFore = 197;
constexpr int32_t kMaskCursorAddBack = 198;
constexpr int32_t kMaskCursorCannot = 199;

enum ReMatteHover : int32_t {
    kReMatteAway = -1,  // the pointer is not over the image
    kReMattePaint = 0,
    kReMatteAddFore = 1,
    kReMatteAddBack = 2,
};

class CMaskReMatte : public CMaskPaintTool {
public:
    CMaskReMatte();
    ~CMaskReMatte() override;

    int32_t CreateOptionPanel(int32_t id, const ImageBGRA8* buttonImage, std::u16string_view caption) override;
    int32_t Activate() override;
    int32_t OnButtonDown(int32_t isLeft, int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnMouseMove(int32_t buttons, int32_t px, int32_t py, int32_t x, int32_t y) override;
    int32_t OnModifierKey(uint32_t key) override;
    void OnPanelMessage(const SpriteMessage& message) override;
    void Apply(const MaskRect& rect) override;
    void OnStrokeEnd() override;
    void UpdateCursor() override;

    void UpdateHoverClass();
    // Takes the source colour at the image point as a sample; a full list
    // ignores it.
    void AddSwatch(bool foreground, int32_t x, int32_t y);
    void AddSwatchColour(bool foreground, const Pixel16& colour);
    void RemoveSwatch(bool foreground, size_t index);
    void ClearSwatches();
    void UpdateSwatches();
    // The recovered pixel of the best pair for a source colour; false when
    // no pair explains it with confidence 0.01 or more.
    bool FindBestPair(const Pixel16& pixel, Pixel16& out) const;

    std::vector<Pixel16> m_fore;
    std::vector<Pixel16> m_back;
    int32_t m_hoverClass = kReMatteAway;
    ScopedImage<Gray8> m_fullMask;
    int32_t m_savedMode = 1;
    std::array<ImageBGRA8, 2 * kReMatteMaxSwatches> m_slotImages{};
    ImageBGRA8 m_emptySlot{};

private:
    struct CacheTile;
    // The best pair's pixel per source pixel for the stroke, by 64 x 64 tile.
    std::vector<std::unique_ptr<CacheTile>> m_cache;
    int32_t m_cacheColumns = 0;
};
