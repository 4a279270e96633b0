#include "album/AlbumPage.h"

#include <algorithm>

namespace {

// Room around the photo list inside the page.
constexpr int32_t kListMargin = 8;

}  // namespace

CSAlbumPage::CSAlbumPage(std::u16string_view caption) : CSAppPage(caption, kPageKindAlbum) {}

CSAlbumPage::~CSAlbumPage() = default;

int32_t CSAlbumPage::OnCreate()
{
    const int32_t w = std::max(Width() - 2 * kListMargin, 1);
    const int32_t h = std::max(Height() - 2 * kListMargin, 1);
    m_list.m_inputFlags |= kSpriteTakesInput;
    if (!m_list.Create(m_window, this, kAlbumListId, kListMargin, kListMargin, kListMargin + w, kListMargin + h, 1)) {
        return 0;
    }
    AddChild(&m_list);
    return 1;
}

void CSAlbumPage::SetRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    CSAppPage::SetRect(left, top, width, height);
    if (m_list.m_window != nullptr) {
        m_list.SetRect(kListMargin, kListMargin, std::max(width - 2 * kListMargin, 1),
                       std::max(height - 2 * kListMargin, 1));
    }
}

int32_t CSAlbumPage::Draw(uint32_t)
{
    if (!m_surface.HasPixels() || !m_dirty) return 0;
    std::fill_n(m_surface.Pixels(), m_surface.pixelCount, Pixel8{0, 0, 0, 0});
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}
