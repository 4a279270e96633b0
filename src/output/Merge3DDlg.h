// C3DMergeDlg: two photos of one scene taken side by side become a stereo
// MPO file. The offset between them is found on opening (around the centre)
// and again around any point clicked in the preview; the preview shows the
// overlapping parts side by side or as a red/blue anaglyph; the strip above
// it swaps the two pictures. "Save MPO file" writes the overlaps; a failed
// write says so and keeps the dialog open.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/ImageList.h"
#include "output/StereoAlign.h"
#include "ui/DialogSprite.h"
#include "ui/PanelSprite.h"

constexpr int32_t k3DMergeLayout = 203;
constexpr int32_t k3DPanelId = 999;
constexpr int32_t k3DSwapButton = 101;
constexpr int32_t k3DSideBySideButton = 102;
constexpr int32_t k3DRedBlueButton = 103;
constexpr int32_t k3DAlignText = 104;
constexpr int32_t k3DModeSideBySide = 0;
constexpr int32_t k3DModeRedBlue = 1;

// The preview of the two overlaps for an area of areaWidth x areaHeight: the
// fitted picture (red/blue: red from the left, blue from the right, green
// (7 right + left) / 8; side by side: both halves), and in shown where it
// lies in the area (side by side: the left half only). 0 without an overlap.
int BuildStereoPreview(const ImageBGRA8& left, const ImageBGRA8& right, int32_t dx, int32_t dy, int32_t mode,
                       int32_t areaWidth, int32_t areaHeight, ImageBGRA8& preview, StereoRect& shown);

class C3DMergeDlg : public CDialogSprite {
public:
    C3DMergeDlg();
    ~C3DMergeDlg() override;

    // Loads both photos at full size; 1 when both loaded with equal sizes.
    int32_t SetImages(const std::u16string& first, const std::u16string& second);
    void AutoAlign();
    void BuildPreview();
    void UpdateModeButtons();
    // Swaps the left and right pictures; the offset changes sign.
    void Swap();
    // Aligns again around a point of the left picture.
    void AlignAround(int32_t x, int32_t y);
    // 1 when the file was written; on failure nothing is left at the path.
    int32_t SaveMpo(const std::u16string& path);

    int32_t OnInitDialog() override;
    int32_t OnOK() override;
    int32_t Draw(uint32_t tick) override;
    void Release(int32_t flag) override;
    void OnMouseMove(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnMessage(const SpriteMessage& message) override;

    const ImageBGRA8& Left() const { return *m_photos[m_leftIndex]; }
    const ImageBGRA8& Right() const { return *m_photos[1 - m_leftIndex]; }

    ScopedImage<ImageBGRA8> m_photos[2];
    ScopedImage<ImageBGRA8> m_preview;
    int32_t m_leftIndex = 0;
    CPanelSprite m_panel;
    ImageList m_icons;
    StereoRect m_area;   // preview area in the dialog
    StereoRect m_shown;  // the preview (the left half side by side) within the area
    StereoRect m_search;
    int32_t m_half = 4;
    int32_t m_dx = 0, m_dy = 0;
    int32_t m_mode = k3DModeRedBlue;
    std::u16string m_outputPath;
    std::u16string m_rightName;  // for the caption of the alignment's progress
    // The alignment runs on the algorithm thread behind a progress dialog;
    // off, on the caller's thread.
    bool m_alignOnThread = true;
    // For tests: the path chosen instead of asking (empty: ask).
    std::u16string m_chosenPath;
    // For tests: shows a failure's text instead of the message box.
    std::function<void(std::u16string_view text)> m_reportError;

private:
    bool InClickZone(int32_t x, int32_t y) const;
};

// The album's 3D command on its selected photo paths (folders already left
// out): checks them, then runs the dialog. 1 when the dialog ran.
int32_t Merge3DPhotos(const std::vector<std::u16string>& paths);
