/*
 * Runs the main window's tab strip: it opens dropped images, shows a close button and a thumbnail
 * for the tab under the pointer, and offers a button back to the first page once its tab has
 * scrolled away. The base class keeps the pages, m_hotTab, m_current and m_scroll, and most
 * overrides here call it and then adjust their own buttons. GetTabExtent gives positions along the
 * unscrolled strip; adding m_stripLeft and subtracting m_scroll turns them into frame coordinates.
 */
#include "app/MainTabFrame.h"

#include "app/AppPage.h"
#include "app/BrevantDlg.h"
#include "core/ImageCodec.h"
#include "ui/DrawKit.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

constexpr size_t kMaxDropPath = 512;
constexpr int32_t kCloseSize = 16;

CSAppPage* AsAppPage(CSTabPage* page) { return dynamic_cast<CSAppPage*>(page); }

// A null page has no kind, so callers can pass on the result of PageAt without testing it.
bool PageHasKind(CSTabPage* page, uint32_t kind)
{
    return page != nullptr && HasPageKind(page->m_inputFlags, kind);
}

}  // namespace

CSMainTabFrame::CSMainTabFrame() = default;

CSMainTabFrame::~CSMainTabFrame()
{
    FreeImageBuffer(m_tabImage);
}

int32_t CSMainTabFrame::Create(CSprite* parent, CRenderWindow* window, int32_t id, int32_t left, int32_t top,
                               int32_t right, int32_t bottom, int32_t layer)
{
    if (!CSTabFrame::Create(parent, window, id, left, top, right, bottom, layer)) return 0;
    m_stripLeft = kMainStripLeft;
    m_stripRight = (right - left) - 50;
    // Frees the image of an earlier Create before the skin is loaded into the same member.
    FreeImageBuffer(m_tabImage);
    return LoadSkinImage(m_tabImage, GetSkinPath(u"maintabframe.png")) ? 1 : 0;
}

// The strip's edges follow the new width before the scroll buttons are updated, as these depend on
// them. A width of 800 puts the right edge at 750.
void CSMainTabFrame::SetRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    platform::CSingleLock guard(m_lock);
    CSTabFrame::SetRect(left, top, width, height);
    m_stripLeft = kMainStripLeft;
    m_stripRight = width - 50;
    UpdateScrollButtons();
}

int32_t CSMainTabFrame::OnCreate()
{
    if (!CSTabFrame::OnCreate()) return 0;
    const SpriteRect goRect{0, 0, 100, 20};
    if (!m_goAlbum.Create(m_window, this, kGoAlbumButtonId, 45, 6, 145, 26, 1) ||
        !m_goAlbum.Init(GetLocalString(u"Go Album"), u"", 0, goRect)) {
        return 0;
    }
    AddChild(&m_goAlbum);
    const SpriteRect closeRect{0, 0, kCloseSize, kCloseSize};
    if (!m_closeButton.Create(m_window, this, kTabCloseButtonId, 0, 0, kCloseSize, kCloseSize, 1) ||
        !m_closeButton.Init(u"", u"close.png", 0, closeRect)) {
        return 0;
    }
    AddChild(&m_closeButton);
    // Both buttons start hidden: OnMouseMove shows this one, and UpdateScrollButtons the other.
    m_closeButton.Show(0);
    m_goAlbum.Show(0);
    return 1;
}

// Reports content for the strip and a 10 pixel border, and for the whole frame during an
// animation. With a surface of 800 x 600 and m_stripBottom at 40, the area 10, 50, 790, 590 gives
// 0, while a left edge of 9 gives 1.
int32_t CSMainTabFrame::HasContentIn(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (m_animationState != 0) return 1;
    if (!m_surface.HasPixels()) return 0;
    return (left < 10 || right > m_surface.width - 10 || top < m_stripBottom + 10 ||
            bottom > m_surface.height - 10)
               ? 1
               : 0;
}

void CSMainTabFrame::Release(int32_t flag)
{
    {
        platform::CSingleLock guard(m_lock);
        FreeImageBuffer(m_tabImage);
    }
    CSTabFrame::Release(flag);
}

const ImageBGRA8& CSMainTabFrame::GetTabImage() { return m_tabImage; }

// Adds up the widths of the tabs before the index, each being its image plus kMainTabExtra. An
// index without a page gives -1 for both edges.
void CSMainTabFrame::GetTabExtent(int32_t index, int32_t& left, int32_t& right)
{
    if (index < 0 || index >= PageCount()) {
        left = right = -1;
        return;
    }
    int32_t x = 0;
    for (int32_t i = 0; i < index; ++i) x += m_pages[static_cast<size_t>(i)]->TabImage().width + kMainTabExtra;
    left = x;
    right = x + m_pages[static_cast<size_t>(index)]->TabImage().width + kMainTabExtra;
}

int32_t CSMainTabFrame::SelectPage(CSTabPage* page, int32_t force)
{
    const int32_t result = CSTabFrame::SelectPage(page, force);
    if (result) {
        // While a matting page is selected, switching is turned off; selecting a page of another
        // kind turns it on again.
        m_switchingEnabled = PageHasKind(page, kPageKindMatting) ? 0 : 1;
        m_stripRedraw = 1;
        MarkDirty();
    }
    return result;
}

void CSMainTabFrame::UpdateScrollButtons()
{
    CSTabFrame::UpdateScrollButtons();
    if (PageCount() == 0 || !m_goAlbumFlag) return;
    int32_t left = 0, right = 0;
    GetTabExtent(0, left, right);
    // The first tab counts as gone when its right edge has reached the scroll position: with an
    // edge at 120, the button is hidden at scroll 119 and shown at 120.
    const int32_t show = right <= m_scroll ? 1 : 0;
    if (m_goAlbum.m_visible != show) m_goAlbum.Show(show);
}

void CSMainTabFrame::RemovePage(CSTabPage* page)
{
    const int32_t index = FindPage(page);
    if (index < 0) return;
    // With an album in front and at least three pages, closing a page other than the album or a
    // matting page makes the album the previous page. This is set before the base class removes
    // the page.
    if (PageCount() >= 3 && PageHasKind(PageAt(0), kPageKindAlbum) && !PageHasKind(page, kPageKindMatting) &&
        index != 0) {
        m_previous = 0;
    }
    HideCloseButton();
    // The tabs behind the removed one change their index, so the remembered hot tab is dropped and
    // the next mouse move looks at the strip afresh.
    m_lastHot = -1;
    CSTabFrame::RemovePage(page);
}

void CSMainTabFrame::HideGoAlbum()
{
    m_goAlbum.Show(0);
    m_goAlbumFlag = 0;
}

// The tip is hidden together with the button because OnMouseMove shows a thumbnail only after it
// has shown the button.
void CSMainTabFrame::HideCloseButton()
{
    if (m_closeButton.m_visible) {
        m_closeButton.Show(0);
        if (m_window != nullptr) m_window->HideTip();
    }
}

void CSMainTabFrame::OnMouseMove(int32_t x, int32_t y, uint32_t flags)
{
    CSTabFrame::OnMouseMove(x, y, flags);
    // Moves within one tab end here, so the button and the thumbnail are not set up again at each
    // step.
    if (m_hotTab == m_lastHot) return;
    m_lastHot = m_hotTab;
    HideCloseButton();
    CSTabPage* page = PageAt(m_hotTab);
    if (!PageHasKind(page, kPageKindEdit)) return;
    int32_t left = 0, right = 0;
    GetTabExtent(m_hotTab, left, right);
    // The button sits 20 pixels in from the tab's right edge, moved along with the scroll
    // position.
    m_closeButton.SetRect(m_stripLeft + right - m_scroll - 20, 8, kCloseSize, kCloseSize);
    m_closeButton.Show(1);
    // The current tab gets no thumbnail, as its page is already on view.
    if (m_hotTab == m_current || m_window == nullptr) return;
    CSAppPage* appPage = AsAppPage(page);
    const ImageBGRA8* thumbnail = appPage != nullptr ? appPage->Thumbnail() : nullptr;
    if (thumbnail != nullptr && thumbnail->HasPixels()) {
        const SpritePoint at = ClientToWindow(SpritePoint{m_stripLeft + left - m_scroll, 40});
        m_window->ShowTipImage(at.x, at.y, *thumbnail);
    }
}

int32_t CSMainTabFrame::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmButtonClicked) {
        if (message.p1 == kGoAlbumButtonId) {
            if (PageCount() > 0 && m_current != 0) {
                SelectPage(PageAt(0), 0);
                m_scroll = 0;
                m_scrollTarget = 0;
                StartTabAnimation();
            }
        } else if (message.p1 == kTabCloseButtonId) {
            // The button has no page of its own; it stands for the hot tab, which is the one
            // OnMouseMove placed it on.
            CSAppPage* page = AsAppPage(PageAt(m_hotTab));
            if (page != nullptr && !page->IsKind(kPageKindAlbum)) {
                if (CBrevantDlg* dlg = GetMainDlg()) {
                    dlg->ClosePage(page);
                    dlg->WriteStatusFlag();
                }
            }
            // Hidden even if no page was closed; the tab under the button may be another one by
            // now.
            HideCloseButton();
        }
    }
    return CSTabFrame::OnMessage(message);
}

int32_t CSMainTabFrame::OnDropFiles(int32_t x, int32_t y, const std::vector<std::u16string>& files)
{
    if (ChildFromPoint(x, y) != nullptr) return CSTabFrame::OnDropFiles(x, y, files);
    CBrevantDlg* dlg = GetMainDlg();
    for (const std::u16string& file : files) {
        // A file with too long a path or of an unknown image type is skipped by itself, and the
        // others are still opened. The drop counts as handled even if none was.
        if (file.size() > kMaxDropPath || GetImageFileType(std::u16string_view(file)) == -1) continue;
        if (dlg != nullptr) dlg->OpenDocument(file, kOpenFile, nullptr, 0);
    }
    return 1;
}
