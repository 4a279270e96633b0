/*
 * Turns two photos of equal size into a stereo pair: it searches for the offset between them,
 * shows their overlap and saves it. Merge3DPhotos checks the selection, and SetImages must load
 * the photos before the dialog runs, since OnInitDialog returns 0 without a left picture. Preview,
 * clicks and saving share m_leftIndex, m_dx and m_dy: point (x, y) of the left picture matches (x
 * + dx, y + dy) of the right. A click or a swap changes these and then rebuilds the preview, whose
 * position in m_shown in turn decides where the next click lands.
 */
#include "output/Merge3DDlg.h"

#include <algorithm>

#include "core/ImageCodec.h"
#include "algorithms/ShakeMap.h"
#include "core/ImageResample.h"
#include "output/MergeSelection.h"
#include "output/MpoWriter.h"
#include "platform/Utf.h"
#include "platform/WindowEvents.h"
#include "ui/DrawPrimitives.h"
#include "ui/LocalFormat.h"
#include "ui/MessageBox.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kPanelFrame = 1121;
constexpr int32_t kPreviewFrame = 1099;
constexpr int32_t kIconWidth = 24;
constexpr int32_t kItemHeight = 30;
constexpr int32_t kIconError = 3;

const char16_t* Text(const char16_t* key) { return HasLocalString(key) ? GetLocalString(key) : key; }

// The largest w x h of the shape cw x ch inside pw x ph.
void FitShape(int64_t cw, int64_t ch, int64_t pw, int64_t ph, int32_t& w, int32_t& h)
{
    // Compares the two shapes by cross-multiplying, which avoids rounding. For 400 x 300 in 200 x
    // 200, 60000 < 80000, so the width is the limit and the result is 200 x 150.
    if (pw * ch < ph * cw) {
        w = static_cast<int32_t>(pw);
        h = static_cast<int32_t>(pw * ch / cw);
    } else {
        h = static_cast<int32_t>(ph);
        w = static_cast<int32_t>(ph * cw / ch);
    }
    // A very long shape can round down to nothing: 1000 x 1 in 100 x 100 gives a height of 0,
    // raised to 1 here.
    w = std::max(w, 1);
    h = std::max(h, 1);
}

// "folder/title.mpo" of a photo path.
std::u16string MpoPathFor(const std::u16string& photo)
{
    const size_t slash = photo.find_last_of(u'/');
    const size_t dot = photo.find_last_of(u'.');
    // A dot counts only after the last slash, so "a.b/photo" becomes "a.b/photo.mpo" and not
    // "a.mpo".
    const size_t end = (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) ? dot : photo.size();
    return photo.substr(0, end) + u".mpo";
}

}  // namespace

int BuildStereoPreview(const ImageBGRA8& left, const ImageBGRA8& right, int32_t dx, int32_t dy, int32_t mode,
                       int32_t areaWidth, int32_t areaHeight, ImageBGRA8& preview, StereoRect& shown)
{
    if (!left.HasPixels() || !right.HasPixels() || areaWidth <= 0 || areaHeight <= 0) return 0;
    // The overlap is in left-picture coordinates; the same rectangle moved by (dx, dy) is its
    // counterpart in the right picture.
    const StereoRect a = StereoOverlap(left.width, left.height, dx, dy);
    const int32_t cw = a.Width(), ch = a.Height();
    if (cw <= 0 || ch <= 0) return 0;
    ScopedImage<ImageBGRA8> l, r;
    int32_t w = 0, h = 0;
    if (mode == k3DModeRedBlue) {
        FitShape(cw, ch, areaWidth, areaHeight, w, h);
        if (!ResampleImageBGRA8(left, *l, w, h, 3, a.left, a.top, a.right, a.bottom) ||
            !ResampleImageBGRA8(right, *r, w, h, 3, a.left + dx, a.top + dy, a.right + dx, a.bottom + dy) ||
            !CreateImageBGRA8(preview, w, h)) {
            return 0;
        }
        for (int64_t i = 0; i < preview.pixelCount; ++i) {
            const Pixel8 p = l->Pixels()[i], q = r->Pixels()[i];
            // With green 100 on the right and 20 on the left the result is 720 >> 3 = 90. The
            // weights add up to 8, so the sum stays within 255.
            preview.Pixels()[i] = Pixel8{q.b, static_cast<uint8_t>((7 * q.g + p.g) >> 3), p.r, 255};
        }
        shown = {(areaWidth - w) / 2, (areaHeight - h) / 2, (areaWidth - w) / 2 + w, (areaHeight - h) / 2 + h};
        return 1;
    }
    // Both halves are fitted as one picture of double width. An overlap of 300 x 200 in a 400 x
    // 400 area is fitted as 600 x 200, giving 400 x 133 and halves of 200.
    FitShape(2 * int64_t{cw}, ch, areaWidth, areaHeight, w, h);
    // An odd width loses a column here, so from now on the real width is 2 * half and not w.
    const int32_t half = std::max(1, w / 2);
    if (!ResampleImageBGRA8(left, *l, half, h, 3, a.left, a.top, a.right, a.bottom) ||
        !ResampleImageBGRA8(right, *r, half, h, 3, a.left + dx, a.top + dy, a.right + dx, a.bottom + dy) ||
        !CreateImageBGRA8(preview, 2 * half, h)) {
        return 0;
    }
    for (int32_t y = 0; y < h; ++y) {
        std::copy_n(l->Row(y), half, preview.Row(y));
        std::copy_n(r->Row(y), half, preview.Row(y) + half);
    }
    const int32_t x0 = (areaWidth - 2 * half) / 2, y0 = (areaHeight - h) / 2;
    // Covers the left half alone, so that a click in it can be turned into a point of the left
    // picture.
    shown = {x0, y0, x0 + half, y0 + h};
    return 1;
}

C3DMergeDlg::C3DMergeDlg() = default;

C3DMergeDlg::~C3DMergeDlg() = default;

void C3DMergeDlg::Release(int32_t flag)
{
    CDialogSprite::Release(flag);
    // The panel's items were given pointers into m_icons, so the icons are cleared after the base
    // class has released.
    m_icons.Clear();
}

int32_t C3DMergeDlg::SetImages(const std::u16string& first, const std::u16string& second)
{
    if (!LoadPhotoImage(*m_photos[0], std::u16string_view(first)) ||
        !LoadPhotoImage(*m_photos[1], std::u16string_view(second))) {
        return 0;
    }
    const ImageBGRA8& a = *m_photos[0];
    const ImageBGRA8& b = *m_photos[1];
    if (a.width != b.width || a.height != b.height) return 0;
    m_leftIndex = 0;
    // The half size comes first because the search window is computed from it.
    m_half = StereoHalfSize(a.width, a.height);
    m_search = StereoSearchWindow(a.width / 2, a.height / 2, m_half, a.width, a.height);
    // AutoAlign changes the offset only when it finds one; zero is what remains after a failed
    // search.
    m_dx = m_dy = 0;
    // Set before AutoAlign, which puts this name into its progress caption.
    m_rightName = PhotoDisplayName(second);
    AutoAlign();
    m_outputPath = MpoPathFor(first);
    return 1;
}

void C3DMergeDlg::AutoAlign()
{
    CStereoAlign align;
    StereoAlignParams params{&Left(), &Right(), m_search, m_half};
    if (m_alignOnThread) {
        const std::u16string caption = FormatText(Text(u"BuildMap"), {m_rightName});
        // A run that does not end well leaves the previous offset in place, as does one that finds
        // nothing.
        if (!RunMergeAlgorithm(align, &params, caption)) return;
    } else {
        align.SetImages(nullptr, nullptr, &params);
        align.Run();
    }
    if (align.m_found) {
        m_dx = align.m_dx;
        m_dy = align.m_dy;
    }
}

void C3DMergeDlg::AlignAround(int32_t x, int32_t y)
{
    // Kept inside the picture, so that the search reads nothing outside it.
    m_search = StereoSearchWindow(x, y, m_half, Left().width, Left().height);
    AutoAlign();
}

void C3DMergeDlg::Swap()
{
    // The photos stay where they are and just the index flips. If left p matches right p + d, then
    // after the swap the new left p + d matches the new right p, so (12, -3) becomes (-12, 3).
    m_leftIndex = 1 - m_leftIndex;
    m_dx = -m_dx;
    m_dy = -m_dy;
}

void C3DMergeDlg::BuildPreview()
{
    // The old picture and its rectangle go first. If the build fails, the preview stays empty and
    // InClickZone refuses clicks, because m_shown has no width.
    FreeImageBuffer(*m_preview);
    m_shown = {};
    StereoRect shown;
    if (BuildStereoPreview(Left(), Right(), m_dx, m_dy, m_mode, m_area.Width(), m_area.Height(), *m_preview, shown)) {
        // The rectangle comes back relative to the preview area, while mouse positions are in
        // dialog coordinates, so the area's corner is added.
        m_shown = {m_area.left + shown.left, m_area.top + shown.top, m_area.left + shown.right,
                   m_area.top + shown.bottom};
    }
    MarkDirty();
}

void C3DMergeDlg::UpdateModeButtons()
{
    // Both checks are set from m_mode, so pressing the button of the current mode leaves it
    // checked.
    m_panel.SetItemCheck(k3DSideBySideButton, m_mode == k3DModeSideBySide ? 1 : 0);
    m_panel.SetItemCheck(k3DRedBlueButton, m_mode == k3DModeRedBlue ? 1 : 0);
    m_panel.MarkDirty();
}

int32_t C3DMergeDlg::OnInitDialog()
{
    if (!Left().HasPixels()) return 0;
    CDialogControl* strip = GetControl(kPanelFrame);
    CDialogControl* area = GetControl(kPreviewFrame);
    if (strip == nullptr || area == nullptr) return 0;
    // The two layout controls serve as placeholders: their positions are taken, then they are
    // hidden, and the panel and the painted preview take their places.
    m_area = {area->m_left, area->m_top, area->m_right, area->m_bottom};
    area->Show(0);
    strip->Show(0);
    const int32_t l = strip->m_left, t = strip->m_top, w = strip->Width();
    if (!m_panel.Create(m_window, this, k3DPanelId, l, t, l + w, t + kItemHeight, 2)) return 0;
    AddChild(&m_panel);
    m_icons.Clear();
    LoadImageFrames(std::u16string_view(GetUIResources().programFolder + u"skin/3dmerge.png"), m_icons, kIconWidth);
    // When the icon file gives fewer frames than expected, the button gets a null icon instead of
    // an index past the end.
    auto icon = [this](int32_t i) -> const ImageBGRA8* { return i < m_icons.Count() ? &m_icons[i] : nullptr; };
    if (!m_panel.AddItem(k3DSwapButton, kPanelPushButton, nullptr, Text(u"dlg3DSwap"), icon(0), 0, 0, 30,
                         kItemHeight) ||
        !m_panel.AddItem(k3DSideBySideButton, kPanelToggleButton, nullptr, Text(u"dlg3DLeftRight"), icon(1), 50, 0,
                         80, kItemHeight) ||
        !m_panel.AddItem(k3DRedBlueButton, kPanelToggleButton, nullptr, Text(u"dlg3DRedBlue"), icon(2), 80, 0, 110,
                         kItemHeight) ||
        !m_panel.AddItem(k3DAlignText, kPanelLabel, Text(u"dlg3DAlign"), nullptr, nullptr, 120, 0, w, kItemHeight)) {
        return 0;
    }
    UpdateModeButtons();
    // Needs m_area from above, since the preview is fitted to its size.
    BuildPreview();
    return 1;
}

int32_t C3DMergeDlg::Draw(uint32_t tick)
{
    // Read before the base class draws, as that call may clear the flag.
    const bool dirty = m_dirty != 0;
    const int32_t drew = CDialogSprite::Draw(tick);
    if (!dirty || !m_surface.HasPixels()) return drew;
    const int32_t right = std::min(m_area.right, m_surface.width), bottom = std::min(m_area.bottom, m_surface.height);
    for (int32_t y = std::max(0, m_area.top); y < bottom; ++y) {
        // The fitted preview rarely covers the whole area, so the area is blackened first and no
        // old pixels remain around it.
        std::fill(m_surface.Row(y) + std::max(0, m_area.left), m_surface.Row(y) + right, Pixel8{0, 0, 0, 255});
    }
    if (m_preview->HasPixels()) {
        // Centred by the preview's own size, because m_shown spans half of it in side by side
        // mode.
        const int32_t x = m_area.left + (m_area.Width() - m_preview->width) / 2;
        const int32_t y = m_area.top + (m_area.Height() - m_preview->height) / 2;
        AlphaBlendImage(m_surface, *m_preview, x, y, true, 256, m_area.left, m_area.top, right, bottom);
    }
    return 1;
}

bool C3DMergeDlg::InClickZone(int32_t x, int32_t y) const
{
    // A tenth on each side is left out. A preview 200 wide starting at 40 accepts x from 60 to
    // 219. The test for a positive width also keeps OnLButtonDown from dividing by zero.
    const int32_t mx = m_shown.Width() / 10, my = m_shown.Height() / 10;
    return m_shown.Width() > 0 && x >= m_shown.left + mx && x < m_shown.right - mx && y >= m_shown.top + my &&
           y < m_shown.bottom - my;
}

void C3DMergeDlg::OnMouseMove(int32_t x, int32_t y, uint32_t flags)
{
    if (!m_dragging && InClickZone(x, y) && m_window != nullptr) {
        m_window->Platform().SetCursor(static_cast<int32_t>(platform::CursorKind::Cross));
        return;
    }
    CDialogSprite::OnMouseMove(x, y, flags);
}

void C3DMergeDlg::OnLButtonDown(int32_t x, int32_t y, uint32_t flags)
{
    if (!InClickZone(x, y)) {
        CDialogSprite::OnLButtonDown(x, y, flags);
        return;
    }
    // Taken with the offset the visible preview was built from, so it must come before AlignAround
    // changes that offset.
    const StereoRect a = StereoOverlap(Left().width, Left().height, m_dx, m_dy);
    // Scales from preview to photo: 50 pixels into a 200 wide preview of an overlap 4000 wide that
    // starts at 20 gives 4000 * 50 / 200 + 20 = 1020. The product is 64-bit so that large photos
    // do not overflow it.
    const int32_t px = static_cast<int32_t>(int64_t{a.Width()} * (x - m_shown.left) / m_shown.Width()) + a.left;
    const int32_t py = static_cast<int32_t>(int64_t{a.Height()} * (y - m_shown.top) / m_shown.Height()) + a.top;
    AlignAround(px, py);
    BuildPreview();
}

int32_t C3DMergeDlg::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmPanelClicked && message.sender == &m_panel) {
        if (message.p1 == k3DSwapButton) Swap();
        if (message.p1 == k3DSideBySideButton) m_mode = k3DModeSideBySide;
        if (message.p1 == k3DRedBlueButton) m_mode = k3DModeRedBlue;
        UpdateModeButtons();
        BuildPreview();
        return 1;
    }
    return CDialogSprite::OnMessage(message);
}

int32_t C3DMergeDlg::SaveMpo(const std::u16string& path)
{
    const std::string templ = platform::ToUtf8(GetUIResources().programFolder) + "basic/mpoApp2.dat";
    return SaveMpoFile(platform::ToUtf8(path), Left(), Right(), m_dx, m_dy, templ);
}

int32_t C3DMergeDlg::OnOK()
{
    std::u16string path = m_chosenPath;
    if (path.empty() && m_window != nullptr &&
        !m_window->Platform().ChooseFile(Text(u"mpofile"), m_outputPath, {u"*.mpo"}, true, path)) {
        path.clear();
    }
    if (!path.empty()) {
        // The length is tested first, since substr would throw on a name shorter than four
        // characters.
        if (path.size() < 4 || path.substr(path.size() - 4) != u".mpo") path += u".mpo";
        ShowBusyIndicator(m_window, true, -1);
        const int32_t saved = SaveMpo(path);
        // Switched off before the result is looked at, so no error box appears under a running
        // indicator.
        ShowBusyIndicator(m_window, false, -1);
        if (!saved) {
            // The file is written through a temporary: nothing partial stays.
            if (m_reportError) {
                m_reportError(Text(u"ErrorSave"));
            } else {
                ShowMessageBox(Text(u"ErrorSave"), kIconError, kMessageBoxOk);
            }
            // Returning before the base class's OnOK keeps the dialog open for another try.
            return 0;
        }
    }
    return CDialogSprite::OnOK();
}

int32_t Merge3DPhotos(const std::vector<std::u16string>& paths)
{
    std::vector<uint8_t> keys;
    if (!CheckMergeSelection(paths, MergeMatch::kSameScene, keys)) return 0;
    MergeCommandUi& ui = GetMergeCommandUi();
    // The count is tested after the shared checks, so an empty selection ends without a message,
    // while three matching photos get "leftright".
    if (paths.size() != 2) {
        ui.message(Text(u"leftright"), kIconError, kMessageBoxOk);
        return 0;
    }
    C3DMergeDlg dialog;
    if (!dialog.CreateFromTemplate(k3DMergeLayout)) return 0;
    ui.busy(true, -1);
    const int32_t loaded = dialog.SetImages(paths[0], paths[1]);
    ui.busy(false, -1);
    if (!loaded) {
        ui.message(Text(u"unexpect"), kIconError, kMessageBoxOk);
        return 0;
    }
    // The dialog's answer is not looked at: 1 means it ran, not that a file was written.
    dialog.DoModal();
    return 1;
}
