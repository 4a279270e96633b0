#include "album/AlbumPage.h"

#include <algorithm>

#include "album/FolderListing.h"
#include "app/AppData.h"
#include "app/BrevantDlg.h"
#include "platform/Folders.h"
#include "platform/Utf.h"

namespace {

// Room around the photo list inside the page.
constexpr int32_t kListMargin = 8;

}  // namespace

CSAlbumPage::CSAlbumPage(std::u16string_view caption) : CSAppPage(caption, kPageKindAlbum) {}

CSAlbumPage::~CSAlbumPage() { m_watch.Stop(); }

int32_t CSAlbumPage::OnCreate()
{
    const int32_t w = std::max(Width() - 2 * kListMargin, 1);
    const int32_t h = std::max(Height() - 2 * kListMargin, 1);
    m_list.m_inputFlags |= kSpriteTakesInput;
    m_list.m_albumPage = this;
    if (!m_list.Create(m_window, this, kAlbumListId, kListMargin, kListMargin, kListMargin + w, kListMargin + h, 1)) {
        return 0;
    }
    AddChild(&m_list);
    m_list.m_korvelEdition = GetAppGlobals().editionFlag;
    m_list.m_hooks.openDocument = [this](const std::u16string& path, int32_t matting) {
        if (auto* dlg = dynamic_cast<CBrevantDlg*>(m_window)) dlg->OpenDocument(path, kOpenFile, nullptr, matting);
    };
    m_list.m_hooks.refresh = [this] { ShowFolder(m_folder, true); };

    // A watch thread that fails to start leaves the album without change
    // notices; the page works otherwise.
    m_watch.SetTarget(this);
    m_watch.Start();
    std::u16string folder = GetAppGlobals().currentFolder;
    if (folder.empty()) folder = platform::ToUtf16(platform::PicturesFolder());
    if (!ShowFolder(folder, false)) ShowFolder(platform::ToUtf16(platform::HomeFolder()), false);
    return 1;
}

int32_t CSAlbumPage::ShowFolder(const std::u16string& folder, bool refresh)
{
    if (!ListFolderIntoPhotoList(m_list, folder, refresh)) return 0;
    m_folder = folder;
    m_watch.SetWatchPath(folder);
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

int32_t CSAlbumPage::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmFolderChanged && !m_folder.empty()) ShowFolder(m_folder, true);
    return CSAppPage::OnMessage(message);
}
