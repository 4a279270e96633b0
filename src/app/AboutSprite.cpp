/*
 * Paints the about box and runs it from opening to removal. OnCreate loads the picture, renders
 * the version line and centres the box; Draw composes both onto the sprite's surface. Input
 * handlers only raise a close flag, which the loop in RunPopupLoop polls before it fades the box,
 * takes it out of the window and releases it.
 */
#include "app/AboutSprite.h"

#include <cstdio>

#include "app/AppData.h"
#include "app/AppPage.h"
#include "app/BrevantDlg.h"
#include "platform/Clock.h"
#include "platform/Utf.h"
#include "ui/DrawKit.h"
#include "ui/DrawPrimitives.h"
#include "ui/RenderWindow.h"
#include "ui/SpriteRegistry.h"
#include "ui/TextRender.h"
#include "ui/UIResources.h"

namespace {

// Starts with a space because it directly follows the full stop after the version number.
constexpr const char* kNotice = " Photo editing and cut-out for everyone.";
constexpr uint32_t kAboutFadeWaitMs = 100;

}  // namespace

std::u16string AboutVersionLine(int32_t editionFlag)
{
    char text[512];
    std::snprintf(text, sizeof(text), "version %g.%s", editionFlag == 1 ? 4.4 : 7.4, kNotice);
    return platform::ToUtf16(text);
}

CAboutSprite::CAboutSprite()
{
    m_inputFlags = kPageKindAbout | 0xB;
}

CAboutSprite::~CAboutSprite()
{
    // Release frees the same two images; this covers a sprite destroyed without it.
    FreeImageBuffer(m_image);
    FreeImageBuffer(m_versionImage);
}

int32_t CAboutSprite::OnCreate()
{
    if (!LoadSkinImage(m_image, GetSkinPath(u"about.png"))) return 0;
    m_versionText = AboutVersionLine(GetAppGlobals().editionFlag);
    int cut = 0;
    if (!RenderText(GetUIResources().kit, m_versionText, m_versionImage, nullptr, 0, 0, cut)) return 0;
    int32_t left = 0, top = 0, width = 0, height = 0;
    // The box is centred in the main tab frame, or in the window when there is no main dialog. A
    // frame at 100 that is 1000 wide puts a 600 wide picture at 300.
    if (CBrevantDlg* dlg = GetMainDlg()) {
        const CSMainTabFrame& frame = dlg->MainTabFrame();
        left = frame.m_left;
        top = frame.m_top;
        width = frame.Width();
        height = frame.Height();
    } else if (m_window != nullptr) {
        width = m_window->LogicalWidth();
        height = m_window->LogicalHeight();
    }
    SetRect(left + (width - m_image.width) / 2, top + (height - m_image.height) / 2, m_image.width,
            m_image.height);
    return 1;
}

int32_t CAboutSprite::Draw(uint32_t)
{
    if (!m_surface.HasPixels() || !m_dirty) return 0;
    // Cleared to transparent so that the blend does not build on the previous drawing.
    std::fill_n(m_surface.Pixels(), m_surface.pixelCount, Pixel8{0, 0, 0, 0});
    AlphaBlendImage(m_surface, m_image, 0, 0, true, 256);
    if (m_versionImage.HasPixels()) {
        DrawTextMask(m_surface, m_versionImage, kAboutVersionRight - m_versionImage.width, kAboutVersionTop,
                     kAboutVersionColour);
    }
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}

void CAboutSprite::Release(int32_t flag)
{
    FreeImageBuffer(m_image);
    FreeImageBuffer(m_versionImage);
    CPopupSprite::Release(flag);
}

void CAboutSprite::OnInput()
{
    // Input at exactly 200 ms is still ignored.
    if (platform::TickCount() - m_openTime > kAboutInputGraceMs) m_closeFlag = 1;
}

void RunPopupLoop(CAboutSprite& popup)
{
    CRenderWindow* window = popup.m_window;
    if (window == nullptr) return;
    window->ShowPopup(&popup);
    // Set once the popup is shown, so the grace period counts from its appearance and not from its
    // construction.
    popup.SetOpenTime(platform::TickCount());
    window->Platform().RunLoopUntil([&popup] { return popup.CloseRequested(); });
    const SpriteRect r = popup.ClientRectToWindow(SpriteRect{0, 0, popup.Width(), popup.Height()});
    // The popup's picture is copied under its lock, which is let go before
    // the fade takes the window's: the window's lock always comes first.
    ImageBGRA8 picture{};
    {
        platform::CSingleLock guard(popup.m_lock);
        if (popup.m_surface.HasPixels() && CreateImageBGRA8(picture, popup.m_surface.width, popup.m_surface.height)) {
            std::copy_n(popup.m_surface.Pixels(), picture.pixelCount, picture.Pixels());
        }
    }
    window->StartFadeEffect(&picture, r.left, r.top, r.right, r.bottom);
    FreeImageBuffer(picture);
    window->Platform().WaitPresenting(kAboutFadeWaitMs);
    // Hidden only after the wait, so the popup stays up while the fade begins.
    popup.Show(0);
    // Both locks stay held until the function returns, so the popup leaves the window and frees
    // its images without another holder of either lock seeing a half-removed sprite.
    platform::CSingleLock windowGuard(window->WindowLock());
    platform::CSingleLock guard(popup.m_lock);
    window->ClosePopup(&popup);
    window->RemoveSprite(&popup);
    if (popup.m_registryId != 0) {
        UnregisterSprite(popup.m_registryId);
        // Zeroed so that the same id is not unregistered twice.
        popup.m_registryId = 0;
    }
    popup.Release(0);
}
