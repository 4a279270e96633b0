/*
 * Turns a dialog layout into a live modal window: pixel records are computed first, sprites are
 * made from them, and a nested loop runs until m_result becomes non-zero. The records in
 * m_controls tie the stages together, since lookup, data exchange and release go through them.
 * Values registered with AddDataExchange go out to the controls with UpdateData(0) and come back
 * with UpdateData(1), which OnOK needs to succeed before the dialog may end. Create the dialog,
 * register the exchange, then call DoModal, which also releases it and so leaves no control
 * records behind.
 */
#include "ui/DialogSprite.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "platform/Clock.h"
#include "platform/Utf.h"
#include "platform/Window.h"
#include "ui/DialogLayout.h"
#include "ui/DrawPrimitives.h"
#include "ui/EditSprite.h"
#include "ui/MessageBox.h"
#include "ui/RenderWindow.h"
#include "ui/SCheckBox.h"
#include "ui/SStaticText.h"
#include "ui/STree.h"
#include "ui/SliderSprite.h"
#include "ui/TextRender.h"
#include "ui/UIResources.h"

namespace {

// Raised by DoModal once the popup is shown and lowered only in that case, so a dialog refused by
// OnInitDialog leaves it unchanged.
int32_t g_openModal = 0;

// Dialogs sit above the pages and the modal backdrop and below the busy
// indicator, the focus frame and the tooltip.
constexpr int32_t kDialogLayerBase = 160;
// Ten nested levels get a layer of their own; deeper ones share this one.
constexpr int32_t kDialogLayerTop = 169;
// Added to the height of the layout itself; the controls are shifted by kControlsOffset instead.
constexpr int32_t kTitleStrip = 25;
constexpr int32_t kControlsOffset = 30;
// Last dialog row, inclusive, where a press starts a drag. Children are asked first, so a control
// reaching into the strip still gets its clicks.
constexpr int32_t kDragStripBottom = 39;
// Pixel count below which Draw caps the alpha; a 400 x 500 surface has exactly this many and is
// not capped.
constexpr int64_t kSmallSurface = 200000;

// The leading integer of a text: optional blanks and sign, then digits;
// 0 when there are none; saturates at the 64-bit limits.
int64_t LeadingInteger(const std::u16string& text)
{
    // strtoll stops at the first character that is no digit, so "12px" gives 12 and "px" gives 0.
    const std::string ascii = platform::ToUtf8(text);
    return std::strtoll(ascii.c_str(), nullptr, 10);
}

// A layout text doubles as a key of the local strings; one without an entry is shown as it stands.
std::u16string LabelFor(const std::u16string& text)
{
    if (!text.empty() && HasLocalString(text.c_str())) return GetLocalString(text.c_str());
    return text;
}

}  // namespace

// The first four names must match exactly, case included, while the track bar is found by
// substring, so "msctls_trackbar32" matches too. Any other name stays kDialogUnknown, which makes
// CreateControls fail.
uint8_t DialogKindFromClass(std::u16string_view className)
{
    uint8_t kind = kDialogUnknown;
    if (className == u"Static") kind = kDialogStatic;
    if (className == u"Button") kind = kDialogButton;
    if (className == u"Edit") kind = kDialogEdit;
    if (className == u"ListBox") kind = kDialogListBox;
    if (className.find(u"trackbar") != std::u16string_view::npos) kind = kDialogTrackBar;
    return kind;
}

int32_t OpenModalDialogCount()
{
    return g_openModal;
}

CDialogSprite::CDialogSprite()
{
    m_inputFlags = 0x2B;
    m_focusedChild = -1;
    m_enabled = 1;
    m_animationState = 0;
    // Stays 0 until DoModal sets 255 or FadeStep raises it.
    m_opacity = 0;
}

CDialogSprite::~CDialogSprite()
{
    FreeImageBuffer(m_icon);
    FreeImageBuffer(m_titleImage);
}

// Needs the final width, so the sprite must be created first; 40 pixels of it are kept free of
// text. The title is rendered into a local image, and the old picture is freed only after that
// worked, so a failed rendering still leaves something to draw.
int32_t CDialogSprite::SetTitle(std::u16string_view title)
{
    m_title.assign(title.substr(0, 255));
    ImageBGRA8 image{};
    int cut = 0;
    if (!RenderText(GetUIResources().kit, m_title, image, nullptr, 0, std::max(1, Width() - 40), cut)) {
        FreeImageBuffer(image);
        return 0;
    }
    FreeImageBuffer(m_titleImage);
    m_titleImage = image;
    MarkDirty();
    return 1;
}

int32_t CDialogSprite::CreateFromTemplate(int32_t templateId, int32_t left, int32_t top, int32_t right,
                                          int32_t bottom)
{
    DialogLayout layout;
    if (!LoadDialogLayout(templateId, layout)) return 0;
    return CreateFromLayout(layout, left, top, right, bottom);
}

// The order matters: the records give the controls their places, Create gives the sprite its
// window and size, SetTitle then needs Width() and CreateControls needs m_window. Any failing step
// ends the build with 0.
int32_t CDialogSprite::CreateFromLayout(const DialogLayout& layout, int32_t left, int32_t top, int32_t right,
                                        int32_t bottom)
{
    CRenderWindow* window = GetRenderWindow();
    if (window == nullptr) return 0;
    const int32_t templateId = layout.id;
    m_controls.clear();
    for (const DialogLayoutItem& item : layout.items) {
        DialogControlInfo info;
        info.kind = DialogKindFromClass(item.className);
        info.left = DialogUnitsToPixelsX(item.x);
        info.top = DialogUnitsToPixelsY(item.y) + kControlsOffset;
        // Size and position are converted separately, so controls with equal units get equal pixel
        // sizes wherever they stand.
        info.right = info.left + DialogUnitsToPixelsX(item.width);
        info.bottom = info.top + DialogUnitsToPixelsY(item.height);
        info.controlId = item.id;
        info.text = item.text;
        // A '#' and one letter choose the button variant: "#CSound" becomes subtype 'C' with the
        // text "Sound". A bare "#C" is too short and stays ordinary text.
        if (info.text.size() > 2 && info.text[0] == u'#') {
            info.subtype = static_cast<uint8_t>(info.text[1] & 0xFF);
            info.text.erase(0, 2);
        }
        m_controls.push_back(std::move(info));
    }
    m_dialogWidth = DialogUnitsToPixelsX(layout.width);
    m_dialogHeight = DialogUnitsToPixelsY(layout.height) + kTitleStrip;
    // Equal edges ask for centring, and the passed top and bottom are replaced as well. With a
    // logical width of 1000 and a dialog of 400, left becomes 300 and right 700.
    if (left == right) {
        // Logical pixels: the same place at every display scale.
        left = (window->LogicalWidth() - m_dialogWidth) / 2;
        top = (window->LogicalHeight() - m_dialogHeight) / 2;
        right = left + m_dialogWidth;
        bottom = top + m_dialogHeight;
    }
    // The count does not include this dialog yet: the first gets layer 160, and one created while
    // that runs gets 161.
    const int32_t layer = std::min(kDialogLayerBase + g_openModal, kDialogLayerTop);
    if (!Create(window, nullptr, templateId, left, top, right, bottom, layer)) return 0;
    std::u16string title = layout.caption;
    if (!title.empty() && HasLocalString(title.c_str())) title = GetLocalString(title.c_str());
    if (!SetTitle(title)) return 0;
    // An icon set before creation is kept. A failed load is tolerated, as Draw then simply starts
    // the title further left.
    if (!m_icon.HasPixels()) LoadSkinImage(m_icon, GetBasicPath(u"defwndicon.png"));
    if (!CreateControls()) return 0;
    const int32_t w = Width();
    // Relative to the dialog: 20 x 20 pixels, 7 from the top and right edges. The button gets id
    // 2, which OnCommand turns into OnCancel.
    const SpriteRect closeRect{w - 27, 7, w - 7, 27};
    if (!m_closeButton.Create(window, this, 2, closeRect.left, closeRect.top, closeRect.right, closeRect.bottom, 2) ||
        !m_closeButton.Init(u"", u"close.png", 0, closeRect))
        return 0;
    AddChild(&m_closeButton);
    if (CDialogControl* ok = GetControl(1)) window->SetFocusSprite(ok, 1);
    Show(0);
    return 1;
}

// Makes one sprite per record, in record order. A kind without a case leaves ok false, so a single
// unknown class fails the whole dialog.
int32_t CDialogSprite::CreateControls()
{
    for (size_t i = 0; i < m_controls.size(); ++i) {
        DialogControlInfo& info = m_controls[i];
        const std::u16string label = LabelFor(info.text);
        const SpriteRect r{info.left, info.top, info.right, info.bottom};
        std::unique_ptr<CDialogControl> made;
        bool ok = false;
        switch (info.kind) {
        case kDialogStatic: {
            auto s = std::make_unique<CSStaticText>();
            // The sprite id is 1000 plus the record index, so the third record gets 1002.
            // GetControl still finds the text by its layout id, because it compares the records
            // and not the sprites.
            ok = s->CreateText(label.c_str(), this, m_window, 1000 + static_cast<int32_t>(i), r.left, r.top,
                               r.right, r.bottom) != 0;
            made = std::move(s);
            break;
        }
        case kDialogButton:
            // Any subtype other than 'C' or 'R', including the default 0, makes a push button.
            if (info.subtype == 'C' || info.subtype == 'R') {
                std::unique_ptr<CSCheckBox> c =
                    info.subtype == 'C' ? std::make_unique<CSCheckBox>() : std::make_unique<CSRatioButton>();
                ok = c->Create(m_window, this, info.controlId, r.left, r.top, r.right, r.bottom, 2) &&
                     c->SetText(label.c_str(), r);
                made = std::move(c);
            } else {
                auto b = std::make_unique<CSButton>();
                ok = b->Create(m_window, this, info.controlId, r.left, r.top, r.right, r.bottom, 2) &&
                     b->Init(label, u"", 0, r);
                made = std::move(b);
            }
            break;
        case kDialogEdit: {
            auto e = std::make_unique<CEditSprite>();
            ok = e->Create(m_window, this, info.controlId, r.left, r.top, r.right, r.bottom, 2) &&
                 e->InitFromTemplate(label.c_str());
            made = std::move(e);
            break;
        }
        case kDialogListBox: {
            auto l = std::make_unique<CFlatSimpleList>();
            ok = l->Create(m_window, this, info.controlId, r.left, r.top, r.right, r.bottom, 2) != 0;
            // Create takes edges, but SetRect takes a position with width and height.
            if (ok) l->SetRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
            made = std::move(l);
            break;
        }
        case kDialogTrackBar: {
            auto s = std::make_unique<CSliderSprite>();
            ok = s->Create(m_window, this, info.controlId, r.left, r.top, r.right, r.bottom, 2) != 0;
            made = std::move(s);
            break;
        }
        default:
            break;
        }
        if (!ok) return 0;  // the half-made control goes with made
        // Until here made owns the control, so an early return destroys it. Afterwards the record
        // holds a plain pointer and m_autoDelete marks the sprite for deletion.
        made->m_autoDelete = 1;
        info.control = made.release();
        AddChild(info.control);
    }
    return 1;
}

// With duplicate ids the first record wins. An unknown id gives null, so callers must check.
CDialogControl* CDialogSprite::GetControl(int32_t id)
{
    for (const DialogControlInfo& info : m_controls) {
        if (info.controlId == id) return info.control;
    }
    return nullptr;
}

// Must follow the creation of the dialog: with no matching record, nothing is registered and no
// error is reported. The entry keeps an index into m_controls and the raw address of the variable,
// which has to stay valid for every later UpdateData.
void CDialogSprite::AddDataExchange(int32_t id, void* variable, int32_t kind, int32_t maximum, int32_t minimum)
{
    for (size_t i = 0; i < m_controls.size(); ++i) {
        if (m_controls[i].controlId == id) {
            m_exchange.push_back({i, variable, kind, maximum, minimum});
            return;
        }
    }
}

void CDialogSprite::ShowError(const char16_t* text)
{
    ShowMessageBox(text, 3, kMessageBoxOk);
}

// Works through the entries in the order they were added and stops at the first failure. On
// saving, variables of earlier entries have then already been written.
int32_t CDialogSprite::UpdateData(int32_t save)
{
    for (const DataExchangeEntry& e : m_exchange) {
        CDialogControl* control = e.record < m_controls.size() ? m_controls[e.record].control : nullptr;
        if (control == nullptr || e.variable == nullptr) return 0;
        if (!save) {
            char text[32];
            switch (e.kind) {
            case kDdxInt:
            case kDdxRange:
                std::snprintf(text, sizeof text, "%d", *static_cast<int32_t*>(e.variable));
                control->SetText(platform::ToUtf16(text));
                break;
            case kDdxUnsigned:
                // The int32_t is shown by its bits as unsigned, so a stored -1 appears as
                // 4294967295; saving that text stores -1 again.
                std::snprintf(text, sizeof text, "%u", static_cast<uint32_t>(*static_cast<int32_t*>(e.variable)));
                control->SetText(platform::ToUtf16(text));
                break;
            case kDdxString:
                control->SetText(*static_cast<std::u16string*>(e.variable));
                break;
            default:
                break;
            }
            continue;
        }
        std::u16string text;
        control->GetText(text);
        if (text.size() > 4096) text.resize(4096);
        const int64_t value = LeadingInteger(text);
        switch (e.kind) {
        // Out-of-range numbers are clamped without a message: 3000000000 is stored as 2147483647.
        case kDdxInt:
            *static_cast<int32_t*>(e.variable) = static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
            break;
        case kDdxString:
            *static_cast<std::u16string*>(e.variable) = text;
            break;
        case kDdxUnsigned:
            // A negative number is refused with a message, whereas one that is too large
            // saturates: 5000000000 is stored as the bits of 4294967295.
            if (value < 0) {
                ShowError(GetLocalString(u"dlgUpdateUINT"));
                return 0;
            }
            *static_cast<int32_t*>(e.variable) =
                static_cast<int32_t>(static_cast<uint32_t>(std::min<int64_t>(value, UINT32_MAX)));
            break;
        case kDdxRange:
            // Both limits are inclusive. The test uses the 64-bit value, since narrowing first
            // would turn 4294967297 into 1 and let it pass.
            if (value < e.minimum || value > e.maximum) {
                ShowError(FormatRangeMessage(e.minimum, e.maximum, value).c_str());
                return 0;
            }
            *static_cast<int32_t*>(e.variable) = static_cast<int32_t>(value);
            break;
        default:
            break;
        }
    }
    return 1;
}

void CDialogSprite::OnCommand(int32_t id)
{
    // Other ids do nothing here; a subclass handles them by overriding this method.
    if (id == 1) OnOK();
    else if (id == 2) OnCancel();
}

// The loop in DoModal waits for m_result, so a refused value keeps the dialog open for correction.
int32_t CDialogSprite::OnOK()
{
    const int32_t ok = UpdateData(1);
    if (ok) m_result = 1;
    return ok;
}

void CDialogSprite::SetDefaultFocus()
{
    if (CDialogControl* ok = GetControl(1); ok && m_window) m_window->SetFocusSprite(ok, 0);
}

// Blocks the caller in a nested loop until a handler sets m_result. If OnInitDialog refuses, the
// loop is skipped and 0 comes back, but the sprite is removed and released all the same.
int32_t CDialogSprite::DoModal()
{
    CRenderWindow* window = m_window;
    bool shown = false;
    m_result = 0;
    if (window != nullptr && OnInitDialog()) {
        window->ShowPopup(this);
        ++g_openModal;
        // Tells the clean-up that popup, count and hot key exist and must be undone.
        shown = true;
        window->AddHotKey(this, platform::VK_ESCAPE, 0, 0);
        SetDefaultFocus();
        if (m_animate) {
            m_animationState = 1;
            m_startTick = platform::TickCount();
            m_endTick = m_startTick + 500;
        } else {
            m_animationState = 0;
            m_opacity = 255;
        }
        MarkDirty();
        // Cleared again so that a result set during the set-up cannot end the loop at once.
        m_result = 0;
        // A quit ends the dialog as cancelled; the quit stays pending so the
        // outer loops end as well.
        if (!window->Platform().RunLoopUntil([this] { return m_result != 0; }) && m_result == 0) m_result = 2;
        // Started before Show(0) and Release, while the dialog is still on screen.
        if (m_fadeOut && m_animate) window->StartFadeEffect(nullptr, m_left, m_top, m_right, m_bottom);
    }
    if (window != nullptr) {
        Show(0);
        // The window's lock comes before a sprite's: the render thread takes
        // them in that order while it composes the dialog.
        platform::CSingleLock windowGuard(window->WindowLock());
        platform::CSingleLock guard(m_lock);
        if (shown) {
            window->ClosePopup(this);
            window->RemoveHotKeys(this);
            --g_openModal;
        }
        window->RemoveSprite(this);
    }
    // Comes after the block, so both locks have been let go by now.
    Release(0);
    return m_result;
}

// The children are marked before the base class releases the sprite. Exchange entries are indices
// into m_controls and go with it; clearing the records last leaves no stale pointer for
// GetControl.
void CDialogSprite::Release(int32_t flag)
{
    for (DialogControlInfo& info : m_controls) {
        if (info.control) {
            info.control->m_closed = 1;
            info.control->m_autoDelete = 1;
        }
    }
    m_exchange.clear();
    CPopupSprite::Release(flag);
    m_controls.clear();
}

// Maps the elapsed part of the fade to 0..255: 100 ticks into a span of 500 give 51. The unsigned
// differences stay right when the tick counter wraps during the fade, and an empty span counts as
// finished.
void CDialogSprite::FadeStep(uint32_t tick)
{
    const uint32_t span = m_endTick - m_startTick;
    const uint32_t progress = span ? (tick - m_startTick) * 255u / span : 255u;
    if (progress > 254) {
        if (m_result) {
            m_opacity = 0;
        } else {
            m_animationState = 0;
            m_opacity = 255;
        }
        return;
    }
    m_opacity = m_animationState == 1 ? static_cast<int32_t>(progress) : 255 - static_cast<int32_t>(progress);
    MarkDirty();
}

int32_t CDialogSprite::Draw(uint32_t tick)
{
    // Fade and timer advance before the dirty test, so they also run on frames that paint nothing.
    if (m_animationState) FadeStep(tick);
    // The period counts Draw calls, not time: 30 posts a message on every 30th call. The counter
    // stands still while the period is 0.
    if (m_timerPeriod > 0 && ++m_frameCounter % m_timerPeriod == 0) {
        PostSpriteMessage(this, kSmTimerTick, m_timerPeriod, 0, nullptr);
    }
    if (!m_dirty || !m_surface.HasPixels()) return 0;
    const ImageBGRA8& frame = GetUIResources().kit.tabFrame;
    if (!DrawNineGrid(m_surface, frame, 0, 0)) return 0;
    int32_t titleX = 10;
    if (m_icon.HasPixels()) {
        AlphaBlendImage(m_surface, m_icon, 7, static_cast<int32_t>(static_cast<uint32_t>(25 - m_icon.height) >> 1) + 5,
                        true, 256);
        // The icon is drawn at x 7, which leaves 3 pixels between it and the title.
        titleX = m_icon.width + 10;
    }
    if (m_titleImage.HasPixels()) DrawTextMask(m_surface, m_titleImage, titleX, 9, 0xEBEBEB);
    // Lightens the dark pixels of the top 31 rows, with a strength s that grows from 0 in row 0 to
    // 45 in row 30. Transparent pixels and those with green of 32 or more are left alone, which
    // spares bright title text.
    for (int32_t r = 0; r < m_surface.height && 3 * r < 93; ++r) {
        const int32_t s = (3 * r) / 2;
        Pixel8* row = m_surface.Row(r);
        for (int32_t x = 0; x < m_surface.width; ++x) {
            Pixel8& p = row[x];
            if (p.a == 0 || p.g >= 32) continue;
            // Taken once from the old green value, so all three channels move by the same weight.
            // In row 20, s is 30; an opaque pixel with green 16 gets f = 27 and its green rises to
            // 41.
            const int32_t f = ((((255 - p.g) * p.a) / 256) * s) / 256;
            if (f == 0) continue;
            auto lift = [f](uint8_t v) {
                return static_cast<uint8_t>(((255 - f) * v + 127) / 255 + (f * 255 + 127) / 255);
            };
            p.b = lift(p.b);
            p.g = lift(p.g);
            p.r = lift(p.r);
        }
    }
    // min only lowers alpha, so the transparent parts of the frame keep their lower values.
    if (m_surface.pixelCount < kSmallSurface || m_translucent) {
        for (int64_t i = 0; i < m_surface.pixelCount; ++i) m_surface.Pixels()[i].a = std::min<uint8_t>(m_surface.Pixels()[i].a, 220);
    }
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}

void CDialogSprite::OnLButtonDown(int32_t x, int32_t y, uint32_t flags)
{
    if (CMessageSprite* child = ChildFromPoint(x, y)) {
        child->OnLButtonDown(x - child->m_left, y - child->m_top, flags);
        return;
    }
    if (y <= kDragStripBottom && m_window) {
        m_window->SetSpriteCapture(this);
        m_dragging = 1;
        // Kept in dialog coordinates; OnMouseMove subtracts it so that the grabbed point stays
        // under the pointer.
        m_grabX = x;
        m_grabY = y;
    }
}

void CDialogSprite::OnMouseMove(int32_t x, int32_t y, uint32_t flags)
{
    if (m_dragging) {
        // Back to window coordinates, because the dialog itself moves. With left at 100, a grab at
        // 10 and the pointer now at 15, px is 115 and the new left is 105.
        const int32_t px = x + m_left, py = y + m_top;
        // The old place must be marked before SetRect changes the edges.
        if (m_window) m_window->MarkDirtyRect(m_left, m_top, m_right, m_bottom);
        SetRect(px - m_grabX, py - m_grabY, Width(), Height());
        return;
    }
    if (CMessageSprite* child = ChildFromPoint(x, y)) {
        child->OnMouseMove(x - child->m_left, y - child->m_top, flags);
    } else if (m_window) {
        m_window->Platform().SetCursor(static_cast<int32_t>(platform::CursorKind::Arrow));
    }
}

void CDialogSprite::OnLButtonUp(int32_t x, int32_t y, uint32_t flags)
{
    // The release that ends a drag is not passed on, so a control under the pointer does not see
    // it.
    if (m_dragging) {
        m_dragging = 0;
        if (m_window) m_window->ReleaseSpriteCapture(this);
        return;
    }
    if (CMessageSprite* child = ChildFromPoint(x, y)) child->OnLButtonUp(x - child->m_left, y - child->m_top, flags);
}

void CDialogSprite::OnKeyDown(uint32_t key, uint32_t, uint32_t)
{
    // Calls the handlers directly, so an OnCommand override does not see these keys.
    if (key == platform::VK_RETURN) OnOK();
    else if (key == platform::VK_ESCAPE) OnCancel();
}

int32_t CDialogSprite::OnSetCursor(int32_t x, int32_t y)
{
    if (ChildFromPoint(x, y) != nullptr) return CPopupSprite::OnSetCursor(x, y);
    if (m_window) m_window->Platform().SetCursor(static_cast<int32_t>(platform::CursorKind::Arrow));
    return 1;
}

int32_t CDialogSprite::OnMessage(const SpriteMessage& message)
{
    // The command runs first, and the base class still gets the message afterwards.
    if (message.code == kSmButtonClicked) OnCommand(static_cast<int32_t>(message.p1));
    return CPopupSprite::OnMessage(message);
}
