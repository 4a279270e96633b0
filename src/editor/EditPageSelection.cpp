// The edit page's selection commands: select all, invert, none, feather,
// expand, shrink and edge band. Each replaces the selection as a whole and
// keeps the one it replaces as the mask named by "Lastarea". They record no
// history step (history entries do not hold the selection) and mark the
// document modified so that the view redraws its outline.
#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "algorithms/ChannelOP.h"
#include "editor/EditPage.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

// CSEditView::OnMessage forwards the menu ids 16001 to 16009 to the page, so a new selection
// command needs an id within that range or a wider range there.
constexpr int32_t kCmdSelectAll = 16001;
constexpr int32_t kCmdInvert = 16002;
constexpr int32_t kCmdSelectNone = 16003;
constexpr int32_t kCmdFeather = 16004;
constexpr int32_t kCmdSmartErase = 16005;
constexpr int32_t kCmdDeleteSelection = 16009;
constexpr int32_t kCmdExpand = 16006;
constexpr int32_t kCmdShrink = 16007;
constexpr int32_t kCmdEdgeBand = 16008;
constexpr int32_t kRadiusDigits = 4;

// A decimal integer; anything else reads as 0.
int32_t ReadRadius(const std::u16string& text)
{
    int64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return 0;
        // Capping after each digit keeps the next product at 10,000,009 or less, so no length of
        // input overflows. "12" goes 0, 1, 12; an empty string stays 0, and "-5" gives 0 at its
        // first character.
        value = std::min<int64_t>(value * 10 + (c - u'0'), 1'000'000);
    }
    return static_cast<int32_t>(value);
}

}  // namespace

void CSEditPage::OnSelectionCommand(int32_t id)
{
    switch (id) {
    case kCmdSelectAll:
    case kCmdInvert:
    case kCmdSelectNone: SelectAllInvertNone(id); break;
    case kCmdFeather: FeatherSelection(); break;
    case kCmdExpand: ExpandSelection(); break;
    case kCmdShrink: ShrinkSelection(); break;
    case kCmdEdgeBand: SelectionEdgeBand(); break;
    case kCmdSmartErase: m_view.SmartEraseSelection(m_doc.m_selection.HasPixels() ? &m_doc.m_selection : nullptr); break;
    case kCmdDeleteSelection: m_view.DeleteSelection(); break;
    default: break;
    }
}

// Must run before the selection is overwritten, since StoreSelection is given only a name and no
// copy of the old plane. Without a selection it returns early, so the mask kept earlier is left as
// it is.
void CSEditPage::KeepLastArea()
{
    if (!m_doc.m_selection.HasPixels()) return;
    m_maskPanel.Attach(&m_doc);
    m_maskPanel.StoreSelection(LastAreaName());
}

// Inverting needs an existing selection and otherwise does nothing, not even a redraw. The old
// selection is stored before the branches below, because they change the plane in place.
void CSEditPage::SelectAllInvertNone(int32_t id)
{
    const bool had = m_doc.m_selection.HasPixels();
    if (id == kCmdInvert && !had) return;
    KeepLastArea();
    {
        std::lock_guard<std::recursive_mutex> guard(m_doc.m_lock);
        Gray8& plane = m_doc.m_selection;
        if (id == kCmdSelectAll) {
            if (CreateGray8(plane, m_doc.m_width, m_doc.m_height)) {
                for (int32_t y = 0; y < plane.height; ++y) std::fill_n(plane.Row(y), plane.width, uint8_t{255});
            }
        } else if (id == kCmdInvert) {
            for (int32_t y = 0; y < plane.height; ++y) {
                uint8_t* row = plane.Row(y);
                // Partly selected pixels stay partly selected: 255 becomes 0, and 64 becomes 191.
                for (int32_t x = 0; x < plane.width; ++x) row[x] = static_cast<uint8_t>(255 - row[x]);
            }
        } else {
            FreeGray8(plane);
        }
        m_doc.m_modified = 1;
    }
    m_maskPanel.UpdateButtons();
    m_view.MarkDirty();
}

// Shared body of the four radius commands. The result is built in a separate plane and replaces
// the selection only if the operation succeeded. Returns 0 without a selection, when the prompt is
// missing or cancelled, when the radius reads as 0, or on failure.
int32_t CSEditPage::RunRadiusCommand(int32_t id)
{
    if (!m_doc.m_selection.HasPixels()) return 0;
    struct Ask {
        const char16_t* title;
        const char16_t* prompt;
        int32_t most;
    };
    const Ask ask = id == kCmdFeather  ? Ask{u"selfeather", u"radiusinpixel", 256}
                    : id == kCmdExpand ? Ask{u"menuSelExpand", u"radiusinpixel32", 32}
                    : id == kCmdShrink ? Ask{u"menuSelShrink", u"radiusinpixel32", 32}
                                       : Ask{u"menuSelEdge", u"radiusinpixel32", 32};
    std::u16string text;
    if (!askString || !askString(LocalText(ask.title), LocalText(ask.prompt), text, kRadiusDigits, -1, -1)) {
        return 0;
    }
    // Too large a number is lowered, not refused: 300 for a feather becomes 256, and 40 for an
    // expand becomes 32.
    const int32_t r = std::min(ReadRadius(text), ask.most);
    if (r <= 0) return 0;
    if (m_window != nullptr) m_window->ShowProgress(0, 0, 0, 0);
    ScopedImage<Gray8> result;
    CChannelOP op;
    int ok = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(m_doc.m_lock);
        const Gray8& source = m_doc.m_selection;
        switch (id) {
        // The blur gets half the typed radius, as a double so that odd values keep their fraction:
        // 5 gives 2.5.
        case kCmdFeather: ok = op.BlurMask(*result, r * 0.5, source); break;
        case kCmdExpand: ok = op.Dilate(source, *result, r); break;
        case kCmdShrink: ok = op.Erode(source, *result, r, true); break;
        default: ok = op.EdgeBand(r, source, *result); break;
        }
    }
    if (ok) {
        // A failed operation never gets here and so leaves the stored mask alone. The old
        // selection is still in place at this point, ready to be stored.
        KeepLastArea();
        std::lock_guard<std::recursive_mutex> guard(m_doc.m_lock);
        if (result->HasPixels()) {
            ok = CopyGray8(m_doc.m_selection, *result);
        } else {
            // Nothing left of the selection.
            FreeGray8(m_doc.m_selection);
        }
        m_doc.m_modified = 1;
    }
    // Reached on failure too, so the progress display does not stay up.
    if (m_window != nullptr) m_window->HideProgress();
    m_maskPanel.UpdateButtons();
    m_view.MarkDirty();
    return ok ? 1 : 0;
}

int32_t CSEditPage::FeatherSelection() { return RunRadiusCommand(kCmdFeather); }
int32_t CSEditPage::ExpandSelection() { return RunRadiusCommand(kCmdExpand); }
int32_t CSEditPage::ShrinkSelection() { return RunRadiusCommand(kCmdShrink); }
int32_t CSEditPage::SelectionEdgeBand() { return RunRadiusCommand(kCmdEdgeBand); }
