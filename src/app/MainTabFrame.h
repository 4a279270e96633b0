// CSMainTabFrame: the tab strip of the main window, holding the album page,
// the edit pages and the matting pages. On top of the base strip it draws
// itself from "maintabframe.png", starts the tabs at x 150 to leave room for
// a "Go Album" button (shown while the album tab has scrolled out of view),
// puts a small close button over a hovered edit tab with the page's
// thumbnail as tooltip, opens image files dropped on the strip, and ignores
// the pointer while a matting page is current.
//
// UI thread only, except Draw (the base's, on the render thread).
#pragma once

#include <cstdint>

#include "core/PixelBuffers.h"
#include "ui/SButton.h"
#include "ui/STabFrame.h"

constexpr int32_t kGoAlbumButtonId = 10;
constexpr int32_t kTabCloseButtonId = 11;
constexpr int32_t kMainStripLeft = 150;
constexpr int32_t kMainTabExtra = 65;

class CSMainTabFrame : public CSTabFrame {
public:
    CSMainTabFrame();
    ~CSMainTabFrame() override;

    // The base creation, then "maintabframe.png": 0 when it cannot be read.
    int32_t Create(CSprite* parent, CRenderWindow* window, int32_t id, int32_t left, int32_t top,
                   int32_t right, int32_t bottom, int32_t layer) override;
    void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) override;
    int32_t OnCreate() override;
    int32_t HasContentIn(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void Release(int32_t flag) override;
    void OnMouseMove(int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t OnDropFiles(int32_t x, int32_t y, const std::vector<std::u16string>& files) override;
    const ImageBGRA8& GetTabImage() override;
    // The base selection; the strip then follows the pointer only when the
    // new page is not a matting page.
    int32_t SelectPage(CSTabPage* page, int32_t force) override;
    // Tab k is its caption image's width plus 65 wide.
    void GetTabExtent(int32_t index, int32_t& left, int32_t& right) override;
    void UpdateScrollButtons() override;

    // Called by CBrevantDlg::ClosePage before the page is deleted: with three
    // or more pages, the album first and a page other than a matting page
    // removed, the strip returns to the album.
    void RemovePage(CSTabPage* page);
    // Hides "Go Album" for the rest of the run (hand-off starts).
    void HideGoAlbum();

    CSButton& GoAlbumButton() { return m_goAlbum; }
    CSButton& CloseButton() { return m_closeButton; }
    int32_t GoAlbumFlag() const { return m_goAlbumFlag; }

private:
    void HideCloseButton();

    ImageBGRA8 m_tabImage{};
    CSButton m_goAlbum;
    CSButton m_closeButton;
    int32_t m_goAlbumFlag = 1;
    int32_t m_lastHot = -1;
};
