// CTransTool: the free transform of one layer. A frame around the active
// layer is scaled by its handles (keeping the layer's proportions or not),
// moved by its inside, turned by dragging outside it, or, in free mode,
// distorted by moving each corner on its own. While the user drags, the
// layer shows a coarse preview rendered from the pixels it had when the tool
// was made current; the OK button, a double click or Yes when the tool is
// left renders it at full quality behind the progress dialog and records one
// history step of the layer. No when leaving gives the layer back its pixels
// and offsets exactly.
//
// The frame, handles, search and pointer handling are the crop tool's, with
// clamping, veil and grid off and turning allowed anywhere outside.
//
// The preview renders into a buffer of the tool that is kept between drag
// events (its block grows, it is not made anew for each event) and then
// trades places with the layer's pixels under the layer's lock, so a drag
// event neither allocates nor copies a whole layer.
//
// The tool keeps a pointer to its layer; the layer panel may delete the
// layer meanwhile, so every use first finds it among the document's layers
// by identity.
//
// UI thread only, except Draw (the crop tool's, render thread).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "algorithms/ShapeTransform.h"
#include "core/PixelBuffers.h"
#include "editor/CropTool.h"

class CAlgorithm;
class CBVLayer;
class CSEditPage;

constexpr int32_t kTransKeepRatio = 30011;
constexpr int32_t kTransKeepShape = 30012;
constexpr int32_t kTransFree = 30013;

enum TransMode : int32_t {
    kTransModeKeepRatio = 0,
    kTransModeKeepShape = 1,
    kTransModeFree = 2,
};

class CTransTool : public CCropTool {
public:
    CTransTool();
    ~CTransTool() override;

    int32_t Activate() override;
    void Deactivate() override;
    int32_t Init(int32_t id, const ImageBGRA8* toolbarImage, const char16_t* tooltip) override;
    void OnPanelMessage(const SpriteMessage* message) override;
    int32_t Apply() override;
    void OnFrameChanged() override;

    // Fills the parameters from the corners and renders: the preview on this
    // thread at a coarse step, or the final picture behind the progress
    // dialog. 1 when the layer shows the result at the frame's bounding box.
    int32_t RenderTransform(bool final);
    // Whether the corners left the rectangle the frame had at activation.
    int32_t IsFrameChanged() const;
    void SetMode(int32_t mode);
    int32_t Mode() const;
    // The tool's layer when it is still one of its document's, else null.
    CBVLayer* LiveLayer() const;
    // Gives the layer the pixels and offsets it had at activation.
    void RestoreLayer();

    // The runner of the final render (the view's runner, else
    // RunAlgorithmWithProgress without limiting the result to a selection).
    std::function<int32_t(CAlgorithm*, const void*, std::u16string_view, ImageBGRA16*)> runFinal;

    CBVDoc* m_document = nullptr;
    CBVLayer* m_layer = nullptr;
    ImageBGRA16 m_saved{};
    int32_t m_savedX = 0, m_savedY = 0;
    int32_t m_startRect[4]{};  // left, top, right, bottom; all 0 = none
    CShapeTransform m_algorithm;
    ShapeTransformParams m_params{};
    int32_t m_previewRenders = 0;  // renders done on this thread since activation

protected:
    int32_t DragFree(CropPoint p) override;
    void ResyncFree() override;

private:
    // Free corners from the corners; refused (0) unless every corner keeps a
    // tenth of the other diagonal's length on its own side of it.
    int32_t UpdateFreeFrameResync();
    // The corners from the free corners turned by angle; the centre stays.
    void UpdateFreeFrameTurn(double angle);
    void ShowMode();
    void FreeBuffers();

    ImageBGRA16 m_preview{};          // next preview target, block kept between events
    int64_t m_previewCapacity = 0;    // pixels the block of m_preview holds
    const uint8_t* m_layerBlock = nullptr;  // the block the layer got from the tool
    int64_t m_layerCapacity = 0;
    ShapeTransformParams m_shown{};   // parameters of the picture the layer shows
    bool m_showsSaved = true;         // the layer shows its pixels at activation
};

// Makes the transform tool current on layer `index` of the page's document
// (it becomes the active layer first): 1 when the tool is current.
int32_t ActivateTransformOnLayer(CSEditPage& page, int32_t index);
