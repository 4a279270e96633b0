/*
 * Runs the exposure merge as a live preview in a document the dialog owns. Inputs are added before
 * the dialog opens; OnInitDialog then sorts them, puts one into the document as its layer and sets
 * the sliders. A slider message first settles the three coupled weights, then requests a run, and
 * StartCompute gathers pictures, transforms and slider values into m_params. The run works on
 * members of this object, so the destructor waits for it.
 */
#include "output/HDRDialog.h"

#include "core/ColorConvert.h"
#include "core/ImageCodec.h"
#include "ui/SliderSprite.h"

namespace {

struct SliderStart {
    int32_t id;
    int32_t maximum;
    int32_t withTwo;
    int32_t withThree;
};

// Each row holds the slider, its maximum and its start with two or three inputs. The three weights
// add up to 100 either way: 30 + 0 + 70 and 20 + 30 + 50.
constexpr SliderStart kSliderStarts[] = {
    {kHdrShadowSlider, 100, 30, 20},   {kHdrMidToneSlider, 100, 0, 30}, {kHdrHighlightSlider, 100, 70, 50},
    {kHdrEnhanceSlider, 100, 25, 25}, {kHdrRadiusSlider, 128, 10, 10},
};

constexpr int32_t kLayerNameUnits = 32;

int32_t WeightSliderId(int32_t weight)
{
    return weight == kHdrShadow ? kHdrShadowSlider : weight == kHdrMidTone ? kHdrMidToneSlider : kHdrHighlightSlider;
}

}  // namespace

CHDRDialog::CHDRDialog()
{
    // The history belongs to an edit page; this dialog's document has none.
    m_autoDocument = 0;
}

CHDRDialog::~CHDRDialog()
{
    // The run reads the inputs and writes the document's layer.
    if (m_runsInFlight > 0) WaitForAlgorithmThread(true);
    m_runsInFlight = 0;
}

// Loads the 8-bit sRGB photo and keeps only its 16-bit conversion. The input is appended last, so
// a failure leaves m_inputs unchanged.
int32_t CHDRDialog::AddInputImage(std::u16string_view name, std::u16string_view path, uint8_t key,
                                  const ShotTransform& transform)
{
    auto input = std::make_unique<HdrInput>();
    input->path = std::u16string(path.substr(0, 1023));
    input->name = std::u16string(name.substr(0, 255));
    input->key = key;
    input->transform = transform;
    ScopedImage<ImageBGRA8> photo;
    if (!LoadImageFile(input->path, *photo)) return 0;
    if (!CreateImageBGRA16(*input->image, photo->width, photo->height)) return 0;
    ConvertImageFromSrgb(*input->image, *photo);
    m_inputs.push_back(std::move(input));
    return 1;
}

int32_t CHDRDialog::AttachDocument(const HdrInput& input)
{
    m_doc.Clear();
    // Cuts the layer name to 31 UTF-16 units.
    const std::u16string name = input.name.substr(0, kLayerNameUnits - 1);
    if (!m_doc.AddLayerFromImage(*input.image, name.c_str(), -1)) return 0;
    m_doc.SetPath(input.path.c_str());
    // Reset after the layer and path are set, so that the newly filled document counts as
    // unmodified.
    m_doc.m_modified = 0;
    return 1;
}

CBVDoc* CHDRDialog::GetDocument() { return &m_doc; }

// Gives 0 when the control is missing, is no slider or has a zero scale, which would otherwise be
// a division by zero. The division drops the remainder.
int32_t CHDRDialog::SliderValueOf(int32_t id)
{
    auto* slider = dynamic_cast<CSliderSprite*>(GetControl(id));
    if (slider == nullptr || slider->m_scale == 0) return 0;
    return slider->m_value / slider->m_scale;
}

int32_t CHDRDialog::OnInitDialog()
{
    const size_t count = m_inputs.size();
    if (count < 2 || count > 3) return 0;
    std::vector<uint8_t> keys;
    for (const auto& input : m_inputs) keys.push_back(input->key);
    // Stable, with the reference first among equal keys: the layer and the
    // weight image are then the exposure the others were aligned to.
    const std::vector<int32_t> order = HdrInputOrder(keys, m_reference);
    std::vector<std::unique_ptr<HdrInput>> sorted;
    // Moving empties the old entries, so order must name every input exactly once. From here on an
    // index into m_inputs means the sorted position, which StartCompute relies on.
    for (int32_t i : order) sorted.push_back(std::move(m_inputs[static_cast<size_t>(i)]));
    m_inputs = std::move(sorted);
    if (!AttachDocument(*m_inputs[count == 2 ? 0 : 1])) return 0;
    if (!CFilterDialog::OnInitDialog()) return 0;

    const bool three = count == 3;
    for (const SliderStart& start : kSliderStarts) {
        auto* slider = dynamic_cast<CSliderSprite*>(GetControl(start.id));
        if (slider == nullptr) return 0;
        slider->m_minimum = 0;
        slider->m_maximum = start.maximum;
        slider->m_scale = 1;
        slider->m_value = three ? start.withThree : start.withTwo;
        slider->UpdateValueText();
        slider->MarkDirty();
    }
    if (!three) {
        // Needs no null check, because the loop above has already returned 0 if this slider was
        // missing.
        CDialogControl* mid = GetControl(kHdrMidToneSlider);
        mid->m_enabled = 0;
        mid->MarkDirty();
    }
    // Must agree with the weight starts in kSliderStarts, or the first coupling would begin from
    // values the sliders do not show.
    m_sliders = HdrSliders{three ? 20 : 30, three ? 30 : 0, three ? 50 : 70, three};
    RequestCompute();
    return 1;
}

void CHDRDialog::MoveWeight(int32_t moved, int32_t value)
{
    // The values before the move are those the other sliders show.
    m_sliders.shadow = SliderValueOf(kHdrShadowSlider);
    m_sliders.mid = SliderValueOf(kHdrMidToneSlider);
    m_sliders.highlight = SliderValueOf(kHdrHighlightSlider);
    CoupleHdrSliders(m_sliders, moved, value);
    // Indexed by weight, so the order here must follow the values of kHdrShadow, kHdrMidTone and
    // kHdrHighlight.
    const int32_t values[3] = {m_sliders.shadow, m_sliders.mid, m_sliders.highlight};
    for (int32_t weight : {kHdrShadow, kHdrMidTone, kHdrHighlight}) {
        if (weight == moved) continue;
        if (auto* slider = dynamic_cast<CSliderSprite*>(GetControl(WeightSliderId(weight)))) {
            slider->SetValue(false, values[weight]);
        }
    }
}

int32_t CHDRDialog::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmSliderMoved) {
        for (int32_t weight : {kHdrShadow, kHdrMidTone, kHdrHighlight}) {
            const int32_t id = WeightSliderId(weight);
            // The null test keeps a message without a sender from matching a missing control.
            // Coupling comes before RequestCompute so that the run reads settled weights; the
            // enhance and radius sliders only request the run.
            if (message.sender != nullptr && message.sender == GetControl(id)) MoveWeight(weight, SliderValueOf(id));
        }
        RequestCompute();
    }
    return CFilterDialog::OnMessage(message);
}

void CHDRDialog::StartCompute()
{
    const size_t count = m_inputs.size();
    if (m_live == nullptr || count < 2 || count > 3) return;
    // The copy keeps the two-or-three flag set in OnInitDialog, while the positions are read
    // afresh from the sliders.
    HdrSliders s = m_sliders;
    s.shadow = SliderValueOf(kHdrShadowSlider);
    s.mid = SliderValueOf(kHdrMidToneSlider);
    s.highlight = SliderValueOf(kHdrHighlightSlider);
    int32_t shadow = 0, mid = 0, highlight = 0;
    HdrWeights(s, shadow, mid, highlight);
    const bool three = count == 3;
    m_params = HdrMergeParams{};
    m_params.shotCount = static_cast<int32_t>(count);
    m_params.shot0 = m_inputs[0]->image.get();
    m_params.shot1 = three ? m_inputs[1]->image.get() : nullptr;
    // The last input fills the third slot for either count. With two inputs the middle slot stays
    // null and its transform stays at the default.
    m_params.shot2 = m_inputs[count - 1]->image.get();
    m_params.weightImage = m_inputs[1]->image.get();
    m_params.slope = SliderValueOf(kHdrEnhanceSlider);
    // The weights run opposite to the slots: the first sorted input takes the highlight weight and
    // the last takes the shadow weight.
    m_params.weight0 = highlight;
    m_params.weight1 = mid;
    m_params.weight2 = shadow;
    m_params.transform0 = m_inputs[0]->transform;
    m_params.transform1 = three ? m_inputs[1]->transform : ShotTransform{};
    m_params.transform2 = m_inputs[count - 1]->transform;
    m_params.blurRadius = SliderValueOf(kHdrRadiusSlider);
    StartRun(&m_algorithm, &m_before, m_live, &m_params, 0);
}

// Frees the inputs' pixels but keeps their entries, so no merge can run afterwards. The override
// leaves m_doc alone, because MergeHdr still hands it on after DoModal.
void CHDRDialog::Release(int32_t flag)
{
    CFilterDialog::Release(flag);
    for (auto& input : m_inputs) FreeImageBuffer(*input->image);
}
