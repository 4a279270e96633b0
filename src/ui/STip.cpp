/*
 * Prepares a text or a picture for the tooltip and paints it into the sprite's surface. SetText
 * and SetImage replace each other's content: both drop the surface, free the old images and mark
 * the tip dirty. Draw does nothing while there is no surface, and paints the picture if there is
 * one, otherwise the text over the nine-grid.
 */
#include "ui/STip.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ui/DrawPrimitives.h"
#include "ui/RenderWindow.h"
#include "ui/TextRender.h"
#include "ui/UIResources.h"

namespace {

constexpr size_t kWholeText = kTipTextUnits - 2;  // 1022 units kept whole
constexpr size_t kMaxLine = kTipTextUnits - 1;
constexpr uint32_t kTipTextColour = 0xEBEBEB;

}  // namespace

CSTip::CSTip() { m_inputFlags = 3; }

CSTip::~CSTip()
{
    FreeImageBuffer(m_background);
    FreeImageBuffer(m_pointer);
    FreeImageBuffer(m_rendered);
    FreeImageBuffer(m_picture);
}

int32_t CSTip::OnCreate()
{
    FreeImageBuffer(m_background);
    FreeImageBuffer(m_pointer);
    return LoadSkinImage(m_background, GetBasicPath(u"tip.png")) &&
           LoadSkinImage(m_pointer, GetBasicPath(u"tippoint.png"));
}

void CSTip::DropSurface()
{
    // The window lock is taken first and the sprite's own second; code taking them the other way
    // round could deadlock with this.
    if (m_window != nullptr) {
        platform::CSingleLock guard(m_window->WindowLock());
        platform::CSingleLock own(m_lock);
        FreeImageBuffer(m_surface);
    } else {
        platform::CSingleLock own(m_lock);
        FreeImageBuffer(m_surface);
    }
}

int32_t CSTip::SetText(std::u16string_view text)
{
    // 1022 units stay whole. A text of 1023 is cut to 1021 and gets "..", which makes 1023 and
    // leaves one unit for a terminator.
    std::u16string copy(text.size() > kWholeText ? text.substr(0, kWholeText - 1) : text);
    if (text.size() > kWholeText) {
        copy += u"..";
    }
    // A text that rendered to nothing has no pixels, so the same text is laid out again on the
    // next call.
    if (copy == m_text && m_rendered.HasPixels()) {
        return 1;
    }
    DropSurface();
    FreeImageBuffer(m_picture);
    FreeImageBuffer(m_rendered);
    m_text = copy;
    const std::u16string plain = UnescapeTipText(m_text);
    std::vector<ImageBGRA8> lines;
    int32_t width = 0, height = 0;
    size_t start = 0;
    // CR LF yields an empty piece between its two units, and empty pieces are skipped: "a\r\nb"
    // gives two lines, and blank lines add no height.
    while (start <= plain.size()) {
        size_t end = plain.find_first_of(u"\r\n", start);
        if (end == std::u16string::npos) end = plain.size();
        std::u16string_view line(plain.data() + start, std::min(end - start, kMaxLine));
        if (!line.empty()) {
            ImageBGRA8 img{};
            int cut = 0;
            if (RenderText(GetUIResources().kit, line, img, u"Tahoma", 14, 0, cut) && img.HasPixels()) {
                width = std::max(width, img.width);
                height += img.height;
                // The pixel buffer now belongs to the list and is freed by the loop after the
                // lines are joined.
                lines.push_back(img);
            }
        }
        start = end + 1;
    }
    int32_t ok = 1;
    if (!lines.empty()) {
        if (CreateImageBGRA8(m_rendered, width, height)) {
            // Lines narrower than the widest one leave transparent pixels to their right.
            std::memset(m_rendered.data, 0, static_cast<size_t>(m_rendered.byteSize));
            int32_t y = 0;
            for (const ImageBGRA8& img : lines) {
                for (int32_t r = 0; r < img.height; ++r) {
                    std::memcpy(m_rendered.Row(y + r), img.Row(r), static_cast<size_t>(img.width) * 4);
                }
                y += img.height;
            }
        } else {
            ok = 0;
        }
    }
    for (ImageBGRA8& img : lines) FreeImageBuffer(img);
    m_dirty = 1;
    return ok;
}

int32_t CSTip::SetImage(const ImageBGRA8& image)
{
    FreeImageBuffer(m_rendered);
    m_text.clear();
    DropSurface();
    FreeImageBuffer(m_picture);
    const int32_t ok = CopyImageBGRA8(m_picture, &image);
    m_dirty = 1;
    return ok;
}

int32_t CSTip::Draw(uint32_t)
{
    if (!m_dirty || !m_surface.HasPixels()) {
        return 0;
    }
    if (m_picture.HasPixels()) {
        AlphaBlendImage(m_surface, m_picture, 0, 0, true, 256);
    } else {
        if (!m_rendered.HasPixels()) {
            return 0;
        }
        DrawNineGrid(m_surface, m_background, 0, 0);
        if (m_opaque) {
            // The outer two pixels keep the alpha of the nine-grid's edge.
            for (int32_t y = 2; y < m_surface.height - 2; ++y) {
                Pixel8* row = m_surface.Row(y);
                for (int32_t x = 2; x < m_surface.width - 2; ++x) row[x].a = 255;
            }
        }
        // Centred both ways: a 60 wide text on a 100 wide surface starts at x 20.
        DrawTextMask(m_surface, m_rendered, (m_surface.width - m_rendered.width) / 2,
                     (m_surface.height - m_rendered.height) / 2, kTipTextColour);
    }
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}
