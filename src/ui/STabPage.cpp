/*
 * Turns a page's caption into the picture its tab shows. Create makes the sprite and then calls
 * BuildTabImage, which splits off an optional icon name, loads the icon, renders the rest as text
 * and composes both into m_tabImage. SetCaption stores the text only, so a later caption shows
 * once BuildTabImage has run again. The page owns the image and frees it in Release, in the
 * destructor and before a rebuild.
 */
#include "ui/STabPage.h"

#include <algorithm>
#include <string>

#include "core/StringEllipsis.h"
#include "ui/TextRender.h"
#include "ui/UIResources.h"

namespace {

constexpr std::u16string_view kIconPrefix = u"icon:[";
constexpr int32_t kIconTextGap = 5;
constexpr int32_t kTabFontHeight = 14;
constexpr uint8_t kCaptionGrey = 235;

// The name comes from a caption, which may hold a document's file name: it
// must name a file inside the skin or basic folder and nothing else.
bool IsPlainFileName(std::u16string_view name)
{
    return !name.empty() && name != u"." && name != u".." &&
           name.find_first_of(u"/\\") == std::u16string_view::npos &&
           name.find(u'\0') == std::u16string_view::npos;
}

// The skin's icon wins over the basic one. The buffer is emptied after a failed load, so a return
// of 0 hands back no pixels.
int LoadTabIcon(const std::u16string& name, ImageBGRA8& icon)
{
    if (LoadSkinImage(icon, GetSkinPath(name.c_str()))) return 1;
    FreeImageBuffer(icon);
    if (LoadSkinImage(icon, GetBasicPath(name.c_str()))) return 1;
    FreeImageBuffer(icon);
    return 0;
}

}  // namespace

CSTabPage::CSTabPage(std::u16string_view caption)
{
    SetCaption(caption);
    m_inputFlags = 0x103;
    m_focusedChild = -1;
    m_enabled = 1;
}

CSTabPage::~CSTabPage()
{
    FreeImageBuffer(m_tabImage);
}

void CSTabPage::SetCaption(std::u16string_view caption)
{
    // A string view need not end in a terminator, while CopyStringEllipsis gets a bare pointer, so
    // a terminated copy is made first.
    const std::u16string copy(caption);
    CopyStringEllipsis(m_caption, kTabCaptionUnits, copy.c_str());
}

int32_t CSTabPage::Create(CSprite* parent, CRenderWindow* window, int32_t id, int32_t left,
                          int32_t top, int32_t right, int32_t bottom, int32_t layer)
{
    if (!CSprite::Create(window, parent, id, left, top, right, bottom, layer)) return 0;
    return BuildTabImage();
}

void CSTabPage::Release(int32_t flag)
{
    FreeImageBuffer(m_tabImage);
    CMessageSprite::Release(flag);
}

int32_t CSTabPage::BuildTabImage()
{
    std::u16string_view caption(m_caption);
    ScopedImage<ImageBGRA8> icon;
    ScopedImage<ImageBGRA8> text;
    if (caption.substr(0, kIconPrefix.size()) == kIconPrefix) {
        const size_t close = caption.find(u']', kIconPrefix.size());
        // A prefix without its closing bracket fails the build, and Create with it, instead of
        // being shown as text.
        if (close == std::u16string_view::npos) return 0;
        const std::u16string_view name = caption.substr(kIconPrefix.size(), close - kIconPrefix.size());
        if (!IsPlainFileName(name) || !LoadTabIcon(std::u16string(name), *icon)) return 0;
        caption = caption.substr(close + 1);
    }
    const int32_t iconWidth = icon->HasPixels() ? icon->width : 0;
    const int32_t iconHeight = icon->HasPixels() ? icon->height : 0;
    if (!caption.empty()) {
        UIResources& res = GetUIResources();
        int cut = 0;
        // A limit of 0 would mean the widest text: an icon as wide as the tab
        // leaves room for the ".." only.
        const int32_t limit = std::max(kTabImageMaxWidth - iconWidth, 1);
        if (!RenderText(res.kit, caption, *text, nullptr, kTabFontHeight, limit, cut)) return 0;
    }
    const bool hasText = text->HasPixels();
    // The gap counts only between an icon and a text: a 16 wide icon with a 40 wide text puts the
    // text at 21 and makes the image 61 wide.
    const int32_t textX = iconWidth > 0 ? iconWidth + kIconTextGap : 0;
    const int32_t width = iconWidth + (hasText ? text->width + (iconWidth > 0 ? kIconTextGap : 0) : 0);
    const int32_t height = std::max(iconHeight, hasText ? text->height : 0);
    // Icon and text are ready by now, so a 0 returned further up leaves the previous tab image in
    // place.
    FreeImageBuffer(m_tabImage);
    if (width <= 0 || height <= 0) return 1;  // an empty caption gives an empty tab
    if (!CreateImageBGRA8(m_tabImage, width, height)) return 0;
    for (int32_t y = 0; y < height; ++y) {
        Pixel8* row = m_tabImage.Row(y);
        std::fill(row, row + width, Pixel8{0, 0, 0, 0});
        if (y < iconHeight) std::copy(icon->Row(y), icon->Row(y) + iconWidth, row);
        if (hasText && y < text->height) {
            const Pixel8* mask = text->Row(y);
            for (int32_t x = 0; x < text->width; ++x) {
                // The rendered text serves as a mask: only its alpha is used, and the colour is
                // the fixed grey.
                row[textX + x] = Pixel8{kCaptionGrey, kCaptionGrey, kCaptionGrey, mask[x].a};
            }
        }
    }
    return 1;
}
