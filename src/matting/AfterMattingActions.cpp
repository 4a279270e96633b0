/*
 * Carries a finished cut-out into the document of the edit page that the matting page was opened
 * from. OnMattingDone brings that page to the front, gets a choice from the installed chooser or
 * the modal dialog, and hands it to ApplyAfterMattingAction. That function changes the document,
 * mostly through AddMatteLayer or ReplaceBackgroundWithImage, which take the document's lock
 * themselves, and records a history step once the change is in. An answer of -1 travels back to
 * OnMattingDone and makes it ask again.
 */
#include "matting/AfterMattingActions.h"

#include <mutex>
#include <utility>
#include <string>

#include "app/BrevantDlg.h"
#include "core/BVDoc.h"
#include "core/HistoryStore.h"
#include "editor/EditPage.h"
#include "editor/EditTools.h"
#include "matting/AfterMattingDlg.h"
#include "matting/MaskPage.h"
#include "ui/RenderWindow.h"
#include "ui/SpriteMessage.h"
#include "ui/UIResources.h"

namespace {

// The edit command that opens the lens blur dialog on the current layer.
constexpr int32_t kCmdLensBlur = 13009;

// A text missing from the string resources shows as its key, so callers need no null check.
const char16_t* Text(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

// The static is built on first use, so there is one slot shared by the setter and OnMattingDone.
// An empty function tests as false there and leads to the real dialog.
AfterMattingChooser& Chooser()
{
    static AfterMattingChooser chooser;
    return chooser;
}

AfterMattingChoice RunAfterMattingDialog(CBVDoc* document)
{
    // The defaults stand for a discard (result 2), so a dialog that cannot be created ends like
    // one where the cut-out was thrown away.
    AfterMattingChoice choice;
    CAfterMattingDlg dialog;
    // Has to be set before OnInitDialog runs, because BuildChoices reads it to decide which cards
    // to disable.
    dialog.m_document = document;
    if (!dialog.CreateFromTemplate(kAfterMattingLayout)) return choice;
    choice.result = dialog.DoModal();
    choice.action = dialog.m_action;
    choice.maskAsSelection = dialog.m_maskAsSelection;
    return choice;
}

// The high byte of each alpha of the cut-out.
int32_t ExtractMask(const ImageBGRA16& result, Gray8& mask)
{
    if (!CreateGray8(mask, result.width, result.height)) return 0;
    for (int32_t y = 0; y < result.height; ++y) {
        const Pixel16* row = result.Row(y);
        uint8_t* out = mask.Row(y);
        // Drops the low byte without rounding: 0xFFFF gives 255, 0x80FF gives 128, and an alpha
        // below 0x0100 gives 0, so a nearly transparent pixel counts as outside the mask.
        for (int32_t x = 0; x < result.width; ++x) out[x] = static_cast<uint8_t>(row[x].a >> 8);
    }
    return 1;
}

// Called only after the document has been changed, so an action that fails early leaves no step
// behind.
void Record(CSEditPage& edit, const char16_t* nameKey)
{
    HistoryAddStep(edit.History(), kHistoryDocument, -1, Text(nameKey), 0, 0, nullptr, 0);
}

}  // namespace

CBVLayer* AddMatteLayer(CBVDoc& document, const ImageBGRA16& result, bool separate)
{
    std::lock_guard<std::recursive_mutex> guard(document.m_lock);
    // The index is remembered rather than relying on the pointer, because adding a layer changes
    // which one is active; the layer is looked up again by this index further down.
    const int32_t currentIndex = document.m_activeLayer;
    CBVLayer* current = document.GetActiveLayer();
    // Equal pixel counts are what allow the loop below to walk both images with a single index.
    if (current == nullptr || current->m_pixels.pixelCount != result.pixelCount) return nullptr;
    if (!document.AddLayerFromImage(result, Text(u"matLayer"), -1)) return nullptr;
    CBVLayer* added = document.GetActiveLayer();
    if (added == nullptr || !added->TrimToContent()) return nullptr;
    // The background goes out of the current layer only now that the subject
    // is safe in a layer of its own.
    current = document.GetLayer(currentIndex);
    if (separate && current != nullptr) {
        // The document's lock is taken first and the layer's second. Code that needs both should
        // keep this order, as the reverse on another thread could deadlock.
        std::lock_guard<std::recursive_mutex> layerGuard(current->m_lock);
        Pixel16* pixels = current->m_pixels.Pixels();
        const Pixel16* cut = result.Pixels();
        // The two alphas add up to 0xFFFF at each pixel: a cut-out alpha of 0x4000 leaves 0xBFFF
        // here, so a soft edge is shared between the layers. Colours stay untouched.
        for (int64_t i = 0; i < result.pixelCount; ++i) pixels[i].a = static_cast<uint16_t>(0xFFFF - cut[i].a);
    }
    document.m_modified = 1;
    // This is the lower layer, not the new one: the blur action goes on to fill it, while the
    // other callers only test for null.
    return current;
}

int32_t ReplaceBackgroundWithImage(const ImageBGRA16& result, CBVDoc& document, int32_t maskAsSelection,
                                   std::u16string_view path)
{
    // The new content is built in a local document and reaches the caller's only through CopyFrom,
    // so the early returns before that leave the caller's document as it was.
    CBVDoc background;
    if (!background.OpenImage(path)) return 0;
    // A copy of the name, since the lock is released before the name is used.
    std::u16string name = Text(u"matLayer");
    {
        std::lock_guard<std::recursive_mutex> guard(document.m_lock);
        if (const CBVLayer* active = document.GetActiveLayer()) name = active->m_name;
    }
    if (!background.AddLayerFromImage(result, name.c_str(), -1)) return 0;
    const CBVLayer* subject = background.GetActiveLayer();
    if (subject == nullptr) return 0;
    if (maskAsSelection) {
        Gray8& selection = background.m_selection;
        if (!CreateGray8(selection, background.m_width, background.m_height)) return 0;
        for (int32_t y = 0; y < selection.height; ++y) {
            uint8_t* out = selection.Row(y);
            // Turns document coordinates into layer coordinates. With m_x = 30 and a layer 100
            // wide, x = 29 gives -1 and x = 130 gives 100, both outside and set to 0. With a
            // subject wider than the picture, m_x = -20 makes x = 0 read column 20.
            const int32_t ly = y - subject->m_y;
            for (int32_t x = 0; x < selection.width; ++x) {
                const int32_t lx = x - subject->m_x;
                const bool inside = ly >= 0 && lx >= 0 && ly < subject->m_pixels.height && lx < subject->m_pixels.width;
                out[x] = inside ? static_cast<uint8_t>(subject->m_pixels.Row(ly)[lx].a >> 8) : 0;
            }
        }
    }
    std::lock_guard<std::recursive_mutex> guard(document.m_lock);
    // Copied by value before CopyFrom; a reference would show whatever path the copy brings along.
    const std::u16string ownPath = document.m_path;
    if (!document.CopyFrom(background)) return 0;
    document.SetPath(ownPath.c_str());
    document.m_modified = 1;
    return 1;
}

int32_t ApplyAfterMattingAction(CSEditPage& edit, const ImageBGRA16& result, int32_t action, int32_t maskAsSelection)
{
    CBVDoc& document = edit.Doc();
    // Taken from the whole cut-out before any layer is trimmed, so it still lines up with the
    // cut-out's full size when it is used below.
    ScopedImage<Gray8> mask;
    if (!ExtractMask(result, *mask)) return 0;
    int32_t done = 0;
    switch (action) {
    case kMatteDeleteBackground: {
        std::lock_guard<std::recursive_mutex> guard(document.m_lock);
        CBVLayer* layer = document.GetActiveLayer();
        // The copy comes last in the condition, so it runs only for an existing layer of matching
        // pixel count. Trimming afterwards may leave the layer smaller than the cut-out.
        if (layer != nullptr && layer->m_pixels.pixelCount == result.pixelCount &&
            CopyImageBGRA16(layer->m_pixels, &result)) {
            layer->TrimToContent();
            document.m_modified = 1;
            Record(edit, u"matDelete");
            done = 1;
        }
        break;
    }
    case kMatteSeparate:
        if (AddMatteLayer(document, result, true) != nullptr) {
            Record(edit, u"matSeperate");
            done = 1;
        }
        break;
    case kMatteDuplicate:
        if (AddMatteLayer(document, result) != nullptr) {
            Record(edit, u"matduplicate");
            done = 1;
        }
        break;
    case kMatteChangeBackground: {
        CRenderWindow* window = edit.m_window;
        std::u16string path;
        // A cancelled dialog and an empty path are treated alike. The document has not been
        // touched yet, so asking again starts from the same state.
        if (window == nullptr ||
            !window->Platform().ChooseFile(Text(u"matChangeBack"), u"", {}, false, path) || path.empty()) {
            return -1;
        }
        if (!ReplaceBackgroundWithImage(result, document, maskAsSelection, path)) return 0;
        Record(edit, u"matChangeBack");
        edit.View().ZoomToFit();
        // The subject is placed with the transform tool.
        if (CTool* transform = GetEditTool(kToolTrans)) edit.SetActiveTool(transform);
        return 1;
    }
    case kMatteBlurBackground: {
        // Without the separate flag the lower layer keeps its pixels, which the fill needs as
        // surroundings to work from.
        CBVLayer* below = AddMatteLayer(document, result);
        if (below == nullptr) return 0;
        // Serves both as the target of the fill and as the key by which FindLayerByImage finds the
        // layer again.
        ImageBGRA16* pixels = &below->m_pixels;
        CRenderWindow* window = edit.m_window;
        if (window != nullptr) window->ShowProgress(0, 0, 0, 0);
        const int32_t filled = InpaintMaskedArea(*pixels, *mask);
        if (window != nullptr) window->HideProgress();
        // The step holds the filled background; the lens blur records its own.
        Record(edit, u"matduplicate");
        // The lens blur works on the current layer, and adding the subject made the subject
        // current, so the filled layer is selected first.
        if (filled) {
            std::lock_guard<std::recursive_mutex> guard(document.m_lock);
            document.SetActiveLayer(document.FindLayerByImage(pixels));
        }
        PostSpriteMessage(&edit, kSmMenuCommand, kCmdLensBlur, 0, nullptr);
        return 1;
    }
    default:
        return 0;
    }
    // The selection covers the whole document, so the mask fits only at exactly the same size: an
    // 800 x 600 cut-out in a 1000 x 600 document leaves the selection alone.
    if (maskAsSelection && document.m_width == mask->width && document.m_height == mask->height) {
        std::lock_guard<std::recursive_mutex> guard(document.m_lock);
        if (CopyGray8(document.m_selection, *mask)) document.m_modified = 1;
    }
    return done;
}

void SetAfterMattingChooser(AfterMattingChooser chooser) { Chooser() = std::move(chooser); }

int32_t OnMattingDone(CMaskPage* page)
{
    if (page == nullptr) return 1;
    if (page->m_previous == nullptr) return 0;
    // The edit page was closed meanwhile: nothing to take the result.
    auto* edit = dynamic_cast<CSEditPage*>(page->PreviousPage());
    // The cast also yields null when the previous page is not an edit page.
    if (edit == nullptr) return 1;
    if (!page->HasTransparency()) return 1;
    // Refers to an image owned by the matting page, so it must be used up before a non-zero return
    // lets that page close.
    const ImageBGRA16& result = page->Work().m_result;
    // Only -1 repeats the question. A failed action (0) leaves the loop just as a successful one
    // does, so the page still closes and the views below are refreshed.
    for (;;) {
        if (CBrevantDlg* dlg = GetMainDlg()) dlg->MainTabFrame().SelectPage(edit, 1);
        const AfterMattingChoice choice = Chooser() ? Chooser()(&edit->Doc()) : RunAfterMattingDialog(&edit->Doc());
        if (choice.result != kAfterMattingChosen) return 1;
        // A cancelled choice of the background file asks again.
        if (ApplyAfterMattingAction(*edit, result, choice.action, choice.maskAsSelection) != -1) break;
    }
    edit->RefreshHistoryPanel();
    edit->OnViewChanged();
    edit->View().RenderImage();
    edit->View().MarkDirty();
    return 1;
}
