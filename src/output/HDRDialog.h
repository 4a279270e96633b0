// CHDRDialog: the HDR merge of two or three exposures of one scene. A filter
// dialog over a document of its own, whose single layer is the reference
// exposure; the shadow, mid-tone and highlight weights move together (the
// other two share what the moved one leaves), and every change previews the
// merge in that layer. OK keeps the merged layer in the dialog's document,
// which the album command then opens; no history step is recorded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "algorithms/HDRMerge.h"
#include "app/FilterDialog.h"
#include "core/BVDoc.h"
#include "output/HdrMergeRules.h"

constexpr int32_t kHdrLayout = 190;
constexpr int32_t kHdrShadowSlider = 1141;
constexpr int32_t kHdrMidToneSlider = 1204;
constexpr int32_t kHdrHighlightSlider = 1203;
constexpr int32_t kHdrEnhanceSlider = 1205;
constexpr int32_t kHdrRadiusSlider = 1130;

// One exposure: where it came from, its picture in the working space, its
// brightness key and its alignment to the reference.
struct HdrInput {
    std::u16string path;
    std::u16string name;
    ScopedImage<ImageBGRA16> image;
    uint8_t key = 0;
    ShotTransform transform;
};

class CHDRDialog : public CFilterDialog {
public:
    CHDRDialog();
    ~CHDRDialog() override;

    // Loads the photo into a new input (appended). 1, or 0 when it cannot be
    // loaded or converted.
    int32_t AddInputImage(std::u16string_view name, std::u16string_view path, uint8_t key,
                          const ShotTransform& transform);
    // The dialog's document becomes one layer holding a copy of the input's
    // picture, with the input's path and size. 1 or 0.
    int32_t AttachDocument(const HdrInput& input);

    int32_t OnInitDialog() override;
    int32_t OnMessage(const SpriteMessage& message) override;
    void StartCompute() override;
    CBVDoc* GetDocument() override;
    void Release(int32_t flag) override;

    // A weight slider moved to value: the other two follow.
    void MoveWeight(int32_t moved, int32_t value);
    int32_t SliderValueOf(int32_t id);

    CBVDoc m_doc;
    // In the order added until the dialog opens, then by brightness.
    std::vector<std::unique_ptr<HdrInput>> m_inputs;
    // Which input (in the order added) is the reference the others were
    // aligned to; it comes first among equal keys. -1: none named.
    int32_t m_reference = -1;
    CHDRMerge m_algorithm;
    HdrMergeParams m_params{};
    HdrSliders m_sliders;
};
