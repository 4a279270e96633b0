// The render window's services for other sprites: the busy indicator, the
// tooltip, the fade effect and the click wave. UI thread only.
#include "platform/Window.h"
#include "ui/ClickWave.h"
#include "ui/RenderWindow.h"
#include "ui/SFadeEffect.h"
#include "ui/SProgress.h"
#include "ui/STip.h"

void CRenderWindow::ShowProgress(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (!m_busy) {
        return;
    }
    // An empty width asks for the default, a centred square a fifth of the window's height: in
    // 1000 x 700 it spans 430 to 570 across and 280 to 420 down.
    if (left == right) {
        const int32_t half = m_logicalHeight / 10;
        left = m_logicalWidth / 2 - half;
        top = m_logicalHeight / 2 - half;
        right = left + 2 * half;
        bottom = top + 2 * half;
    }
    m_busy->SetRect(left, top, right - left, bottom - top);
    m_busy->Show(1);
    m_platform.SetCursor(static_cast<int32_t>(platform::CursorKind::Wait));
}

void CRenderWindow::HideProgress()
{
    if (!m_busy) {
        return;
    }
    m_busy->Show(0);
    m_platform.SetCursor(static_cast<int32_t>(platform::CursorKind::Arrow));
}

void CRenderWindow::ShowTip(int32_t x, int32_t y, std::u16string_view text, uint8_t style)
{
    if (!m_tip) {
        return;
    }
    // Hidden before the new text is set, because hiding frees the pixels and would take the new
    // ones with it.
    if (m_tip->m_visible) {
        HideTip();
    }
    // A text that renders to nothing shows no tip, and the old one is already gone.
    if (!m_tip->SetText(text) || !m_tip->RenderedText().HasPixels()) {
        return;
    }
    const int32_t w = m_tip->RenderedText().width + 8;
    const int32_t h = m_tip->RenderedText().height + 8;
    // Moved to stay 8 pixels inside the edge: in a window 1000 wide, a tip 108 wide asked for at
    // 950 goes to 884.
    if (x + w + 8 > m_logicalWidth) x = m_logicalWidth - w - 8;
    if (y + h + 8 > m_logicalHeight) y = m_logicalHeight - h - 8;
    m_tip->SetRect(x, y, w, h);
    m_tip->m_opaque = style;
    m_tip->Show(1);
}

void CRenderWindow::ShowTipImage(int32_t x, int32_t y, const ImageBGRA8& image)
{
    if (!m_tip || !image.HasPixels()) {
        return;
    }
    if (m_tip->m_visible) {
        HideTip();
    }
    if (!m_tip->SetImage(image)) {
        return;
    }
    // An image tip gets no border and may touch the window's edge.
    if (x + image.width > m_logicalWidth) x = m_logicalWidth - image.width;
    if (y + image.height > m_logicalHeight) y = m_logicalHeight - image.height;
    m_tip->SetRect(x, y, image.width, image.height);
    m_tip->Show(1);
}

void CRenderWindow::HideTip()
{
    if (m_tip) {
        m_tip->Show(0);  // hiding frees its pixels
    }
}

void CRenderWindow::StartFadeEffect(const ImageBGRA8* image, int32_t left, int32_t top, int32_t right,
                                    int32_t bottom)
{
    auto* effect = new CSFadeEffect;
    effect->m_autoDelete = 1;
    // The caller's picture is used only when it matches the rectangle exactly; otherwise the
    // window's present content is taken.
    if (image != nullptr && image->HasPixels() && image->width == right - left &&
        image->height == bottom - top) {
        effect->SetPicture(*image, false);
    } else {
        ImageBGRA8 snapshot{};
        if (Snapshot(snapshot, SpriteRect{left, top, right, bottom})) {
            effect->SetPicture(snapshot, true);
        }
        FreeImageBuffer(snapshot);
    }
    // The sprite reaches 10 pixels beyond the picture on each side. Until it is added to the
    // window it belongs to this function, hence the delete on failure.
    if (!effect->Create(this, nullptr, 0, left - 10, top - 10, right + 10, bottom + 10, 170)) {
        delete effect;
        return;
    }
    AddTopLevelSprite(effect);  // the window deletes it once it closes itself
}

void CRenderWindow::ShowClickWave()
{
    const SpritePoint p = CursorPosition();
    auto* wave = new CClickWave;
    wave->m_autoDelete = 1;
    // A 200 x 200 square with the pointer at its centre.
    if (!wave->Start(nullptr, this, 0, p.x - 100, p.y - 100, p.x + 100, p.y + 100, 205)) {
        delete wave;
        return;
    }
    AddTopLevelSprite(wave);  // the window deletes it once it closes itself
}
