// CImageSizeDlg: resizes the whole document to a typed width and height by
// one of five methods (nearest neighbour, bilinear, bicubic, the "Advanced"
// method with its detail, sharpening and clear-edge settings, and the exact
// 2x enlargement). The size fields can keep the document's aspect ratio.
// Nothing is computed before OK; OK resizes a copy of the document on the
// algorithm thread (progress under the method button) and, when that
// succeeded, puts the copy in place in one step and records the replayable
// "hisIS" step (40 bytes). A failed resize leaves the document as it was,
// tells "algorithmerror" and keeps the dialog open.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "algorithms/ImageSize.h"
#include "app/AlgorithmDialog.h"
#include "core/BVDoc.h"
#include "ui/SMenu.h"

constexpr int32_t kImageSizeLayout = 152;
constexpr int32_t kImageSizeWidthEdit = 1001;
constexpr int32_t kImageSizeHeightEdit = 1002;
constexpr int32_t kImageSizeKeepCheck = 1011;
constexpr int32_t kImageSizeMethodButton = 1069;
constexpr int32_t kImageSizeSeparator = 1057;
constexpr int32_t kImageSizeDetailSlider = 1071;
constexpr int32_t kImageSizeSharpenSlider = 1072;
constexpr int32_t kImageSizeClearEdgeCheck = 1076;
constexpr int32_t kImageSizeRunId = 100;
// Above this many pixels OK asks "toolarge" first.
constexpr uint64_t kImageSizeAskAbove = 30000000;
constexpr int32_t kImageSizeMaxSide = 32768;

// Whether OK asks "toolarge" before resizing to width x height.
bool ImageSizeAsksFirst(int32_t width, int32_t height);

class CImageSizeDlg : public CAlgorithmDialog {
public:
    CImageSizeDlg();
    ~CImageSizeDlg() override;

    int32_t OnInitDialog() override;
    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t OnOK() override;
    void SetDefaultFocus() override;
    void StartCompute() override;
    void OnComputeDone(int32_t callerId, int32_t ok) override;

    // index = method - 1: the button's caption, the dialog's width (the
    // right-hand column only for Advanced); 2x also doubles the fields.
    void SetMethod(int32_t index);
    void ShowMethodMenu();
    // With keep proportion: the other field follows the edit that changed.
    void FollowEdit(int32_t id);

    int32_t m_method = kResizeBest;
    CSMenu m_methodMenu;
    int32_t m_detail = 75;
    int32_t m_sharpening = 35;
    int32_t m_clearEdge = 1;
    int32_t m_width = 0;
    int32_t m_height = 0;
    double m_aspect = 1.0;
    int32_t m_keepProportion = 1;
    SpriteRect m_fullRect{};
    CImageSize m_algorithm;
    ImageSizeParams m_params{};
    // The copy the resize works on; it becomes the document on success.
    CBVDoc m_work;

    // The Yes/No question and the boxes; ShowMessageBox by default.
    std::function<int32_t(std::u16string_view, int32_t, int32_t)> m_messageBox;
};
