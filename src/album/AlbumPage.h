// CSAlbumPage: the album's tab, the first page of the main tab frame in a
// normal start. For now it carries the album's page-kind flags, its caption
// and an empty photo list; the album's folders, previews and searches fill
// it in.
#pragma once

#include <string_view>

#include "app/AppPage.h"
#include "ui/ListSprite.h"

constexpr int32_t kAlbumListId = 200;

class CSAlbumPage : public CSAppPage {
public:
    explicit CSAlbumPage(std::u16string_view caption);
    ~CSAlbumPage() override;

    int32_t OnCreate() override;
    void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) override;
    int32_t Draw(uint32_t tick) override;

    CListSprite& PhotoList() { return m_list; }

private:
    CListSprite m_list;
};
