/*
 * Shows a panel of save tiles beside a preset list and turns a click or a pick into one save.
 * OnInitDialog loads the pictures, builds the panel and fills the list, and OnMessage then routes
 * clicks and picks to the save methods. SavePng, SaveOther and SaveJpegPreset get a path from Ask,
 * call a writer and end in Finish, while a failed write shows a message and leaves m_result alone.
 * The document and photo info are held by reference, so both must outlive the dialog.
 */
#include "output/SaveDlg.h"

#include <algorithm>

#include "app/SaveLayerPng.h"
#include "core/BVDoc.h"
#include "core/ImageCodec.h"
#include "core/PhotoInfo.h"
#include "output/JpgSaveDlg.h"
#include "output/SaveOperations.h"
#include "platform/Utf.h"
#include "platform/Window.h"
#include "ui/DrawPrimitives.h"
#include "ui/MessageBox.h"
#include "ui/PanelItemIcon.h"
#include "ui/RenderWindow.h"
#include "ui/STree.h"
#include "ui/TextRender.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kFrameWidth = 48;

// Falls back to the key itself when no string is found, so a missing translation shows up as
// readable text and callers get no null for a real key.
const char16_t* Text(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

const DialogControlInfo* FindInfo(const std::vector<DialogControlInfo>& controls, int32_t id)
{
    for (const DialogControlInfo& info : controls) {
        if (info.controlId == id) return &info;
    }
    return nullptr;
}

// A dot counts only inside the last path component: in "/a.b/photo" the dot at 2 lies before the
// slash at 4, so Ask still appends its extension.
bool HasExtension(std::u16string_view path)
{
    const size_t slash = path.find_last_of(u"/\\");
    const size_t dot = path.find_last_of(u'.');
    return dot != std::u16string_view::npos && (slash == std::u16string_view::npos || dot > slash + 1);
}

}  // namespace

CSaveDlg::CSaveDlg(CBVDoc& document, PhotoInfo& info) : m_document(document), m_info(info) {}

CSaveDlg::~CSaveDlg()
{
    // m_include is a plain buffer with no scoped owner. OnInitDialog can return before loading it,
    // in which case it still has the empty value from the class.
    FreeImageBuffer(m_include);
}

void CSaveDlg::Release(int32_t flag)
{
    // The panel is a member added as a child, so it is released before the base class and with 0,
    // whatever flag the dialog itself receives.
    m_panel.Release(0);
    CDialogSprite::Release(flag);
}

int32_t CSaveDlg::OnInitDialog()
{
    // The panel's extent is derived from the preset list and the separator, so a layout lacking
    // either one cannot be set up and initialisation fails.
    const DialogControlInfo* list = FindInfo(m_controls, kSaveDlgPresetList);
    const DialogControlInfo* line = FindInfo(m_controls, kSaveDlgSeparator);
    if (list == nullptr || line == nullptr) return 0;
    if (!m_panel.Create(m_window, this, kSaveDlgPanelId, 10, 40, list->left - 30, line->top - 10, 2)) return 0;
    AddChild(&m_panel);
    // BuildPanel uses frames 0 to 4, hence the minimum of five, and the pictures must be loaded
    // before it runs.
    if (!LoadImageFrames(std::u16string_view(GetSkinPath(u"save.png")), m_frames, kFrameWidth) ||
        m_frames.Count() < 5 || !LoadSkinImage(m_include, GetSkinPath(u"include.png"))) {
        return 0;
    }
    if (!BuildPanel()) return 0;
    m_sourcePath = m_document.m_path;
    m_fileType = m_sourcePath.empty() ? -1 : GetImageFileType(std::u16string_view(m_sourcePath));
    // The tile has to exist before it can be disabled, so this comes after BuildPanel. SaveBack
    // repeats the same test for direct calls.
    if (m_fileType == kFileTypeUnknown || m_fileType == kFileTypeRaw) m_panel.EnableItem(kSaveItemBack, 0);
    LoadJpegPresets(m_presets);
    if (auto* rows = dynamic_cast<CFlatSimpleList*>(GetControl(kSaveDlgPresetList))) {
        for (const JpegPreset& preset : m_presets.presets) {
            // The name sits in a fixed array that may be filled to the end without a terminator,
            // so the scan is bounded by the array length.
            size_t n = 0;
            while (n < kJpegPresetNameUnits && preset.name[n] != 0) ++n;
            rows->AddListItem(std::u16string_view(preset.name, n), nullptr);
        }
        // Starts with no row selected. Rows are added in preset order, so a row number is also the
        // index into m_presets.presets.
        rows->m_selected = -1;
    }
    return 1;
}

// Composes the frame, title and wrapped tip into one transparent bitmap and hangs it on a new push
// button as its icon. Text starts at x = 60 and its width is cardWidth - 65, which leaves 5 pixels
// on the right: a card 300 wide gives the text 235.
int32_t CSaveDlg::AddCard(int32_t id, const SpriteRect& rect, int32_t frame, const char16_t* titleKey,
                          const char16_t* tipKey, int32_t cardWidth, int32_t cardHeight)
{
    ScopedImage<ImageBGRA8> card;
    if (cardWidth < 1 || cardHeight < 1 || !CreateImageBGRA8(*card, cardWidth, cardHeight)) return 0;
    std::fill_n(card->Pixels(), card->pixelCount, Pixel8{0, 0, 0, 0});
    AlphaBlendImage(*card, m_frames[frame], 5, 5, true, 256);
    DrawKit& kit = GetUIResources().kit;
    ImageBGRA8 title{};
    int cut = 0;
    if (RenderText(kit, Text(titleKey), title, nullptr, 24, std::max(1, cardWidth - 65), cut)) {
        DrawTextMask(*card, title, 60, 5, 0xE6E6E6);
    }
    // Freed whether or not rendering succeeded, since the drawing above is skipped on failure but
    // the buffer is still owned here. The tip below follows the same pattern.
    FreeImageBuffer(title);
    ImageBGRA8 tip{};
    if (RenderWrappedText(Text(tipKey), tip, kit, std::max(1, cardWidth - 65), 12)) {
        DrawTextMask(*card, tip, 60, 32, 0xC8C8C8);
    }
    FreeImageBuffer(tip);
    if (!m_panel.AddItem(id, kPanelPushButton, nullptr, nullptr, nullptr, rect.left, rect.top, rect.right,
                         rect.bottom)) {
        return 0;
    }
    // Works on the item added last, so it must directly follow the AddItem call with the same
    // rectangle.
    return SetLastPanelItemIcon(rect, m_panel, card.get());
}

int32_t CSaveDlg::AddIcon(int32_t id, const SpriteRect& rect, int32_t frame, const char16_t* tipKey)
{
    if (!m_panel.AddItem(id, kPanelPushButton, nullptr, Text(tipKey), nullptr, rect.left, rect.top, rect.right,
                         rect.bottom)) {
        return 0;
    }
    return SetLastPanelItemIcon(rect, m_panel, &m_frames[frame]);
}

int32_t CSaveDlg::BuildPanel()
{
    // Tiles are laid out in three rows by percentages of the panel height. With h = 300, c is 108,
    // a is 78 and r is 216, so the rows start at 0, 108 and 216, and the last one ends at 294. The
    // square-like tiles take c or a as their width and the cards fill the rest, with 2 pixel gaps.
    // The && chain stops at the first tile that fails.
    const int32_t w = m_panel.Width(), h = m_panel.Height();
    const int32_t c = h * 36 / 100, a = h * 26 / 100, r = h * 72 / 100;
    return AddCard(kSaveItemProject, {0, 0, w - c - 2, c - 2}, 0, u"SaveProject", u"ProjTip", w - c - 4,
                   std::min(c - 4, 72)) &&
           AddIcon(kSaveItemBack, {w - c, 0, w - 2, c - 2}, 3, u"SaveBackTip") &&
           AddCard(kSaveItemJpeg, {0, c, w - 2, 2 * c - 2}, 1, u"SaveJpeg", u"JpegTip", w - 4, std::min(c - 4, 72)) &&
           AddIcon(kSaveItemOther, {0, r, a, r + a}, 4, u"SaveOther") &&
           AddCard(kSaveItemPng, {a + 2, r, w - 2, r + a}, 2, u"Save PNG", u"PNGTip", w - a - 8, std::min(a, 62));
}

int32_t CSaveDlg::Draw(uint32_t tick)
{
    // Read before the base class draws, because that call may change the flag. The half-strength
    // picture is blended only over a full repaint; repeating it on an unchanged surface would
    // build it up frame by frame.
    const bool full = m_dirty.load() && m_surface.HasPixels();
    int32_t changed = CDialogSprite::Draw(tick);
    if (full && m_include.HasPixels()) {
        const int32_t x = m_panel.m_right + 5;
        // Centres the picture on the panel's height, then moves it 5 down: top 40, height 300 and
        // a picture 100 high give 40 + 100 + 5 = 145.
        const int32_t y = m_panel.m_top + (m_panel.Height() - m_include.height) / 2 + 5;
        AlphaBlendImage(m_surface, m_include, x, y, false, 128);
        changed = 1;
    }
    return changed;
}

int32_t CSaveDlg::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmPanelClicked && message.sender == &m_panel) {
        switch (message.p1) {
        case kSaveItemProject: SaveProject(); break;
        case kSaveItemBack: SaveBack(); break;
        case kSaveItemJpeg: RunJpegDialog(); break;
        case kSaveItemPng: SavePng(); break;
        case kSaveItemOther: SaveOther(); break;
        default: break;
        }
        return 1;
    }
    if (message.code == kSmSelectionChanged) {
        auto* rows = dynamic_cast<CFlatSimpleList*>(GetControl(kSaveDlgPresetList));
        const auto row = static_cast<int32_t>(message.p1);
        // Acts only on a pick from the preset list that is in range and still the current
        // selection, so an outdated message starts no save. Other selection changes are swallowed
        // too, as the branch returns 1 regardless.
        if (rows != nullptr && message.sender == rows && row >= 0 &&
            row < static_cast<int32_t>(m_presets.presets.size()) && row == rows->m_selected) {
            SaveJpegPreset(row);
            // The same preset can be picked again.
            rows->m_selected = -1;
            rows->MarkDirty();
        }
        return 1;
    }
    return CDialogSprite::OnMessage(message);
}

void CSaveDlg::Message(const char16_t* key)
{
    ShowMessageBox(Text(key), 0, kMessageBoxOk);
}

// Uses the askPath hook if set, otherwise the window's chooser; with neither, the answer stays 0
// and counts as cancelled. An accepted but empty path is treated the same way.
int32_t CSaveDlg::Ask(std::u16string_view kind, std::u16string_view extension, std::u16string& path)
{
    const std::u16string initial = GetLastSavePath(kind, m_sourcePath);
    int32_t answered = 0;
    if (askPath) {
        answered = askPath(initial, extension, path);
    } else if (m_window != nullptr) {
        std::vector<std::u16string> filters;
        if (!extension.empty()) filters.push_back(u"*." + std::u16string(extension));
        answered = m_window->Platform().ChooseFile(m_title, initial, filters, true, path);
    }
    if (answered != 1 || path.empty()) return 0;
    // Only a name without an extension is completed: "photo" becomes "photo.jpg", while "photo.v2"
    // stays as typed. SaveOther passes an empty extension, so its name is left alone.
    if (!extension.empty() && !HasExtension(path)) path += u"." + std::u16string(extension);
    return 1;
}

// Call only after a successful write: it remembers the location for this kind of save and sets the
// result that ends the dialog.
void CSaveDlg::Finish(std::u16string_view kind, std::u16string_view path)
{
    SetLastSavePath(kind, path);
    m_result = 1;
}

void CSaveDlg::SaveProject()
{
    std::u16string path;
    if (!Ask(kLastSaveProject, u"bvdoc", path)) return;
    const int32_t result = SaveProjectTo(path, m_document, &m_info);
    // Stored whatever the result, so the next project save starts from this location even after a
    // failed write.
    SetLastSavePath(kLastSaveProject, path);
    if (result == kSaveCannotCreate) {
        Message(u"Cannotopenfile");
    } else if (result != kSaveDone) {
        Message(u"ErrorSave");
    } else {
        m_result = 1;
    }
}

void CSaveDlg::SaveBack()
{
    if (m_fileType == kFileTypeUnknown || m_fileType == kFileTypeRaw) return;
    if (m_window != nullptr) m_window->ShowProgress(0, 0, 0, 0);
    const int32_t result = SaveDocumentBack(m_document, &m_info);
    // Hidden before any message box appears, on success and failure alike.
    if (m_window != nullptr) m_window->HideProgress();
    if (result == kSaveNoImage) {
        Message(u"unexpect");
    } else if (result != kSaveDone) {
        Message(u"ErrorSave");
    } else {
        m_result = 1;
    }
}

void CSaveDlg::RunJpegDialog()
{
    // This dialog stays hidden while the JPEG dialog runs. It is shown again unless that one
    // returns 1; a JPEG dialog that could not be created leaves the result at 0 and is handled
    // like a cancel.
    Show(0);
    int32_t result = 0;
    if (runJpegDialog) {
        result = runJpegDialog(m_document, m_info);
    } else {
        CJpgSaveDlg dialog;
        dialog.m_jpegDocument = &m_document;
        dialog.m_photoInfo = &m_info;
        if (dialog.CreateFromTemplate(kJpgSaveDlgLayout)) result = dialog.DoModal();
    }
    if (result == 1) {
        m_result = 1;
    } else {
        Show(1);
    }
}

void CSaveDlg::SavePng()
{
    std::u16string path;
    if (!Ask(kLastSavePng, u"png", path)) return;
    const int32_t result = SaveActiveLayerPng(m_document, path);
    if (result == kSaveNoImage) {
        Message(u"unexpect");
    } else if (result != kSaveDone) {
        Message(u"ErrorSave");
    } else {
        Finish(kLastSavePng, path);
    }
}

void CSaveDlg::SaveOther()
{
    std::u16string path;
    if (!Ask(kLastSaveOthers, u"", path)) return;
    const int32_t result = SaveDocumentOther(m_document, path);
    if (result == kSaveNoImage) {
        Message(u"unexpect");
    } else if (result != kSaveDone) {
        Message(u"ErrorSave");
    } else {
        Finish(kLastSaveOthers, path);
    }
}

void CSaveDlg::SaveJpegPreset(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(m_presets.presets.size())) return;
    ScopedImage<ImageBGRA8> image;
    // Flattening comes before the question, so the user is not asked for a name when there is no
    // picture to write. The scoped image is released on every return below.
    if (!FlattenDocumentTo8(m_document, *image)) {
        Message(u"unexpect");
        return;
    }
    std::u16string path;
    if (!Ask(kLastSaveJpg, u"jpg", path)) return;
    if (m_window != nullptr) m_window->ShowProgress(0, 0, 0, 0);
    const int32_t result =
        SaveJpegWithPreset(*image, m_presets.presets[static_cast<size_t>(index)].params, &m_info, path);
    if (m_window != nullptr) m_window->HideProgress();
    // Covers kSaveNoMetadata as well as kSaveFailed; in both cases the location is not remembered
    // and the dialog stays open.
    if (result != kSaveDone) {
        Message(u"unexpect");
        return;
    }
    Finish(kLastSaveJpg, path);
}

int32_t RunSaveDialog(CBVDoc& document, PhotoInfo& info)
{
    // The dialog lives on the stack for the length of the modal loop. A layout that cannot be
    // created returns 0, which callers can tell from the dialog's own results.
    CSaveDlg dialog(document, info);
    if (!dialog.CreateFromTemplate(kSaveDlgLayout)) return 0;
    return dialog.DoModal();
}
