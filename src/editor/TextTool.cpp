/*
 * Runs an editing session on one text layer, from the first click that opens or creates it until
 * the edit is kept or dropped. The text lives as a list of glyphs with a caret index; key, paste
 * and delete handlers change that list and then call LayoutText, which renders, composes and
 * writes pixels, text and style back to the layer. Draw paints only the frame, commit button and
 * caret, from the box and glyph positions LayoutText left behind. Commit has to run before
 * LeaveTool, because Deactivate decides from the flags Commit clears whether to ask, delete or
 * restore.
 */
#include "editor/TextTool.h"

#include <algorithm>
#include <cstring>

#include "app/Settings.h"
#include "core/BVDoc.h"
#include "core/HistoryEntry.h"
#include "core/HistoryStore.h"
#include "editor/EditPage.h"
#include "editor/EditView.h"
#include "platform/WindowEvents.h"
#include "ui/DrawPrimitives.h"
#include "ui/MessageBox.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

constexpr const char16_t* kSection = u"TextTool";
constexpr uint32_t kKeyBackspace = 8;
constexpr uint32_t kKeyLineFeed = 10;
constexpr uint32_t kKeyEnter = 13;
constexpr uint32_t kKeyEnd = 35;
constexpr uint32_t kKeyHome = 36;
constexpr uint32_t kKeyLeft = 37;
constexpr uint32_t kKeyUp = 38;
constexpr uint32_t kKeyRight = 39;
constexpr uint32_t kKeyDown = 40;
constexpr uint32_t kKeyInsert = 45;
constexpr uint32_t kKeyDelete = 46;
// Side of the commit button in view pixels, so it keeps its size at every zoom.
constexpr int32_t kCommitSide = 16;
// Zero-based index into m_panelImages: underline, italic, bold, three alignments, spacing and two
// antialias frames take 0 to 8.
constexpr int32_t kCommitFrame = 9;

// Falls back to the key itself, so the result is never null and can go straight into a string
// view, as CreateTextLayer does.
const char16_t* Text(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

int32_t ReadNumber(const char16_t* name, uint32_t def)
{
    return static_cast<int32_t>(ReadRegDword(name, def, kSection, true));
}

// Holds the view's overlay lock, so that Draw never sees half a change.
class OverlayGuard {
public:
    // A null view makes the guard do nothing, which lets the same code run before the tool has a
    // view.
    explicit OverlayGuard(CSEditView* view) : m_view(view)
    {
        if (m_view != nullptr) m_view->m_overlay.m_lock.Lock();
    }
    ~OverlayGuard()
    {
        if (m_view != nullptr) m_view->m_overlay.m_lock.Unlock();
    }
    // A copy would unlock the same lock a second time.
    OverlayGuard(const OverlayGuard&) = delete;
    OverlayGuard& operator=(const OverlayGuard&) = delete;

private:
    CSEditView* m_view;
};

}  // namespace

// Every number is clamped or reduced to 0 or 1 here, so layout code can rely on the ranges
// whatever the settings hold.
TextStyleValues ReadTextToolDefaults()
{
    TextStyleValues s;
    char16_t face[kTextFaceUnits];
    ReadRegString(face, kSection, u"Font", u"Tahoma", kTextFaceUnits, true);
    s.face = face;
    s.charset = ReadNumber(u"Charset", 0);
    // Stored values come from a file: held in what the tool offers.
    s.size = std::clamp(ReadNumber(u"Size", 20), kTextSizeMin, kTextSizeMax);
    // Colours are compared as unsigned before narrowing: a stored 70000 becomes 65535, where a
    // plain cast to 16 bits would wrap to 4464.
    s.red = static_cast<uint16_t>(std::min<uint32_t>(ReadRegDword(u"R", 0, kSection, true), 65535));
    s.green = static_cast<uint16_t>(std::min<uint32_t>(ReadRegDword(u"G", 0, kSection, true), 65535));
    s.blue = static_cast<uint16_t>(std::min<uint32_t>(ReadRegDword(u"B", 0, kSection, true), 65535));
    // Alpha is not among the stored settings; a new layer's text starts fully opaque.
    s.alpha = 65535;
    s.underline = ReadNumber(u"Underline", 0) != 0 ? 1 : 0;
    s.italic = ReadNumber(u"Italic", 0) != 0 ? 1 : 0;
    s.bold = ReadNumber(u"Bold", 0) != 0 ? 1 : 0;
    s.antialias = ReadNumber(u"Antialias", 1) != 0 ? 1 : 0;
    const int32_t alignment = ReadNumber(u"Alignment", 0);
    // Anything outside 0 to 2 falls back to 0 instead of the nearest bound, so a stored 7 reads as
    // 0.
    s.alignment = static_cast<uint8_t>(alignment >= 0 && alignment <= 2 ? alignment : 0);
    s.lineSpacing = std::clamp(ReadNumber(u"Linespace", 20), kLineSpacingMin, kLineSpacingMax);
    return s;
}

int32_t WriteTextToolDefaults(const TextStyleValues& s)
{
    if (s.alignment > 4 || s.bold > 1) return 0;
    WriteRegString(kSection, u"Font", s.face);
    // The 64-bit value type holds the signed and unsigned fields alike, so the braces need no
    // narrowing conversion.
    const std::pair<const char16_t*, int64_t> values[] = {
        {u"Charset", s.charset},     {u"Size", s.size},           {u"R", s.red},
        {u"G", s.green},             {u"B", s.blue},              {u"Underline", s.underline},
        {u"Italic", s.italic},       {u"Bold", s.bold},           {u"Antialias", s.antialias},
        {u"Alignment", s.alignment}, {u"Linespace", s.lineSpacing},
    };
    for (const auto& [name, value] : values) WriteRegDword(kSection, name, static_cast<uint32_t>(value));
    return 1;
}

CTextTool::CTextTool()
{
    messageBox = ShowMessageBox;
}

// FreeGlyphs takes the overlay lock through m_view, so a view that is still set here must outlive
// the tool.
CTextTool::~CTextTool()
{
    FreeGlyphs();
    FreeImageBuffer(m_backupPixels);
}

CBVDoc* CTextTool::Document() const
{
    return m_view != nullptr ? m_view->Document() : nullptr;
}

HistoryStore* CTextTool::History() const
{
    return m_view != nullptr && m_view->m_page != nullptr ? &m_view->m_page->History() : nullptr;
}

// Searches by comparing addresses and never dereferences m_layer, so it gives null, not a dangling
// pointer, once the layer has left the document. The document lock is released on return, so
// callers ask again instead of keeping the result across edits.
CTextLayer* CTextTool::LiveLayer() const
{
    CBVDoc* doc = m_document;
    if (doc == nullptr || m_layer == nullptr) return nullptr;
    std::lock_guard guard(doc->m_lock);
    for (const auto& layer : doc->m_layers) {
        if (layer.get() == m_layer) return m_layer;
    }
    return nullptr;
}

std::u16string CTextTool::GlyphText() const
{
    std::u16string text;
    for (const auto& g : m_glyphs) text.push_back(g->code);
    return text;
}

bool CTextTool::CtrlHeld() const
{
    // An installed callback replaces the window's key state entirely, also when it answers false.
    if (ctrlDown) return ctrlDown();
    return m_view != nullptr && m_view->m_window != nullptr &&
           (m_view->m_window->KeyStateHeld() & platform::MK_CONTROL) != 0;
}

bool CTextTool::ShiftHeld() const
{
    if (shiftDown) return shiftDown();
    return m_view != nullptr && m_view->m_window != nullptr &&
           (m_view->m_window->KeyStateHeld() & platform::MK_SHIFT) != 0;
}

void CTextTool::MarkOverlay()
{
    if (m_view == nullptr) return;
    m_view->m_overlay.MarkDirty();
    m_view->MarkDirty();
}

// Glyphs, line ranges and caret are cleared under one lock because the ranges and the caret are
// indexes into the glyph list.
void CTextTool::FreeGlyphs()
{
    OverlayGuard guard(m_view);
    m_glyphs.clear();
    m_lines.clear();
    m_caret = 0;
}

void CTextTool::LeaveTool()
{
    if (m_view == nullptr) return;
    if (m_view->m_page != nullptr) {
        m_view->m_page->SetActiveTool(nullptr);
    } else {
        // Without a page there is nobody to switch tools, so the tool ends its own session first
        // and then detaches from the view.
        Deactivate();
        m_view->SetTool(nullptr);
    }
}

// Changes the style here and in the layer but renders nothing; the picture follows when
// StyleChanged lays the text out again.
void CTextTool::SetStyle(const TextStyleValues& style)
{
    {
        OverlayGuard guard(m_view);
        m_style = style;
    }
    WriteStyleToLayer();
}

void CTextTool::WriteStyleToLayer()
{
    if (CTextLayer* layer = LiveLayer()) EncodeTextStyle(layer->m_style, m_style);
}

int32_t CTextTool::Activate()
{
    m_layer = nullptr;
    m_area = kTextAreaNone;
    m_moving = 0;
    m_changed = 0;
    m_removeIfUnchanged = 0;
    // The document is fixed for the whole session: later steps use m_document and do not ask the
    // view again.
    m_document = Document();
    if (m_document == nullptr) return 0;
    UpdatePanel();
    return 1;
}

// Settles the open edit, then frees the session's state. The order matters: Commit reads the
// glyphs and RestoreLayer reads the backup, so both are released only after the question is
// answered.
void CTextTool::Deactivate()
{
    if (m_moving) {
        m_moving = 0;
        if (m_dragging && m_view != nullptr && m_view->m_window != nullptr) m_view->m_window->ReleaseSpriteCapture(m_view);
    }
    m_dragging = 0;
    CBVDoc* doc = m_document;
    CTextLayer* layer = LiveLayer();
    if (layer != nullptr && m_changed) {
        // Only 6 keeps the edit. With no callback installed the answer is 7, which takes the
        // discarding path.
        const int32_t answer = messageBox ? messageBox(Text(u"textConfirm"), 1, kMessageBoxYesNo) : 7;
        if (answer == 6) {
            Commit();
        } else if (m_newLayer) {
            doc->DeleteLayer(doc->FindLayerByImage(&layer->m_pixels));
            doc->m_modified = 1;
        } else {
            RestoreLayer();
        }
    } else if (layer != nullptr && m_removeIfUnchanged) {
        // An empty new layer leaves no trace.
        doc->DeleteLayer(doc->FindLayerByImage(&layer->m_pixels));
        doc->m_modified = 1;
    }
    FreeGlyphs();
    {
        // m_layer is cleared under the lock because Draw uses it to decide whether there is
        // anything to paint.
        OverlayGuard guard(m_view);
        m_layer = nullptr;
    }
    FreeImageBuffer(m_backupPixels);
    m_hasBackup = 0;
    m_changed = 0;
    m_removeIfUnchanged = 0;
    UpdatePanel();
    if (m_view != nullptr) PostSpriteMessage(m_view, kSmViewChanged, 0, 0, m_view);
}

CTextLayer* CTextTool::FindTextLayerAt(int32_t x, int32_t y) const
{
    CBVDoc* doc = m_document;
    if (doc == nullptr) return nullptr;
    std::lock_guard guard(doc->m_lock);
    // Goes from the top layer down so the uppermost hit wins, and stops at 1, so layer 0 is never
    // opened as text.
    for (int i = doc->LayerCount() - 1; i >= 1; --i) {
        CBVLayer* layer = doc->GetLayer(i);
        if (layer == nullptr || !layer->IsTextLayer()) continue;
        // The right and lower edges are exclusive: a layer at x 10 that is 16 wide is hit from 10
        // to 25.
        if (x >= layer->m_x && y >= layer->m_y && x < layer->m_x + layer->m_pixels.width &&
            y < layer->m_y + layer->m_pixels.height) {
            return dynamic_cast<CTextLayer*>(layer);
        }
    }
    return nullptr;
}

// Builds the layer completely, then inserts it and makes it the edited one. Returns 0 with the
// document untouched when there is no document or the image cannot be created.
int32_t CTextTool::CreateTextLayer(int32_t x, int32_t y)
{
    CBVDoc* doc = m_document;
    if (doc == nullptr) return 0;
    auto layer = std::make_unique<CTextLayer>();
    const std::u16string_view name = Text(u"text");
    // Copies at most one unit less than the array holds, so a long translated name cannot reach
    // the last element.
    std::copy_n(name.begin(), std::min(name.size(), std::size(layer->m_name) - 1), layer->m_name);
    layer->m_x = x;
    layer->m_y = y;
    if (!CreateImageBGRA16(layer->m_pixels, kTextLayerMinSide, kTextLayerMinSide)) return 0;
    std::fill(layer->m_pixels.Pixels(), layer->m_pixels.Pixels() + layer->m_pixels.pixelCount, Pixel16{0, 0, 0, 0});
    const TextStyleValues style = ReadTextToolDefaults();
    EncodeTextStyle(layer->m_style, style);
    // The plain pointer is taken before the move, since the document owns the layer from the
    // insertion on.
    CTextLayer* raw = layer.get();
    {
        std::lock_guard guard(doc->m_lock);
        // The new layer goes directly above the active one: with layer 2 active out of 5 it is
        // inserted at index 3. The clamp keeps the index valid for the insertion at either end.
        const int at = std::clamp(doc->m_activeLayer + 1, 0, doc->LayerCount());
        doc->m_layers.insert(doc->m_layers.begin() + at, std::move(layer));
        doc->m_modified = 1;
    }
    {
        OverlayGuard guard(m_view);
        m_layer = raw;
        m_style = style;
        m_glyphs.clear();
        m_caret = 0;
    }
    // The font must match the new style before any glyph is rendered; characters typed later reuse
    // it.
    RecreateFont();
    LayoutText(false);
    return 1;
}

// Must run before LoadLayer, whose layout already overwrites the layer's pixels, text and style.
void CTextTool::BackupLayer()
{
    CTextLayer* layer = LiveLayer();
    if (layer == nullptr) return;
    std::lock_guard guard(layer->m_lock);
    // Records whether the pixel copy worked; without it RestoreLayer leaves the layer as it is.
    m_hasBackup = CopyImageBGRA16(m_backupPixels, &layer->m_pixels);
    m_backupX = layer->m_x;
    m_backupY = layer->m_y;
    std::memcpy(m_backupText, layer->m_text, sizeof(m_backupText));
    m_backupTextValue = layer->m_textValue;
    m_backupStyle = layer->m_style;
}

void CTextTool::RestoreLayer()
{
    CTextLayer* layer = LiveLayer();
    if (layer == nullptr || !m_hasBackup) return;
    {
        std::lock_guard guard(layer->m_lock);
        CopyImageBGRA16(layer->m_pixels, &m_backupPixels);
        layer->m_x = m_backupX;
        layer->m_y = m_backupY;
        std::memcpy(layer->m_text, m_backupText, sizeof(m_backupText));
        layer->m_textValue = m_backupTextValue;
        layer->m_style = m_backupStyle;
    }
    FreeImageBuffer(m_backupPixels);
    m_hasBackup = 0;
    if (m_document != nullptr) m_document->m_modified = 1;
}

// Turns the layer's stored text back into glyphs, with the caret after the last one. The style is
// sanitized in a local copy first, and LayoutText then writes the decoded form back to the layer.
void CTextTool::LoadLayer()
{
    CTextLayer* layer = LiveLayer();
    if (layer == nullptr) return;
    TextStyle style = layer->m_style;
    SanitizeTextStyle(style);
    {
        OverlayGuard guard(m_view);
        m_glyphs.clear();
        // The text ends at the first zero or at the end of the array, so a text without a
        // terminator is not read past its bounds.
        for (size_t i = 0; i < std::size(layer->m_text) && layer->m_text[i] != 0; ++i) {
            const char16_t c = layer->m_text[i];
            // Line feed and carriage return stay as break glyphs; other control characters are
            // skipped, so A, tab, B loads as two glyphs.
            if (c < 32 && c != 10 && c != 13) continue;
            if (m_glyphs.size() >= kTextLayerMaxChars) break;
            m_glyphs.push_back(std::make_unique<TextGlyph>(c));
        }
        m_style = DecodeTextStyle(style);
        m_caret = static_cast<int32_t>(m_glyphs.size());
    }
    RecreateFont();
    LayoutText(true);
}

void CTextTool::RecreateFont()
{
    m_font = CreateStyleFont(m_style);
}

// Brings the layer in line with the glyph list: render glyphs, place them in lines, compose one
// image, copy it into the layer, store text and style. Every edit ends here. Pass true when
// existing glyph images no longer fit the font; false renders only printable glyphs that have no
// image yet, so typing one character renders one glyph.
void CTextTool::LayoutText(bool renderAll)
{
    CTextLayer* layer = LiveLayer();
    if (layer == nullptr) return;
    int32_t width = kTextLayerMinSide, height = kTextLayerMinSide;
    ScopedImage<ImageBGRA16> composed;
    int32_t ok = 0;
    {
        OverlayGuard guard(m_view);
        for (auto& g : m_glyphs) {
            if (!g->printable || (!renderAll && g->image.HasPixels())) continue;
            RenderTextGlyph(*g, m_font, m_style);
            ++m_glyphRenders;
        }
        LayoutTextGlyphs(m_glyphs, m_style, m_lines, width, height);
        ok = ComposeTextGlyphs(m_glyphs, m_style, width, height, *composed);
        ++m_compositions;
        if (ok) {
            // The layer lock is taken inside the overlay lock; other code that needs both must
            // keep this order to avoid a deadlock.
            std::lock_guard layerGuard(layer->m_lock);
            CopyImageBGRA16(layer->m_pixels, composed.get());
        }
        // Text and style are stored even when composing failed; in that case the layer keeps its
        // previous pixels.
        StoreGlyphText(m_glyphs, *layer);
        EncodeTextStyle(layer->m_style, m_style);
        // The box is the layer's rectangle widened by the font size on each side. With x 100,
        // width 60 and size 20 it runs from 80 to 180. Draw adds the size back to find the layer's
        // origin, so both must use the same margin.
        const int32_t grow = m_style.size;
        m_box[0] = layer->m_x - grow;
        m_box[1] = layer->m_y - grow;
        m_box[2] = layer->m_x + layer->m_pixels.width + grow;
        m_box[3] = layer->m_y + layer->m_pixels.height + grow;
    }
    if (m_document != nullptr) m_document->m_modified = 1;
    MoveFocusPoint();
    MarkOverlay();
    if (m_view != nullptr) PostSpriteMessage(m_view, kSmViewChanged, 0, 0, m_view);
}

// Reports a point 40 image pixels below the layer's lower edge, converted from image to view, then
// by the picture area's offset to window coordinates.
void CTextTool::MoveFocusPoint()
{
    CTextLayer* layer = LiveLayer();
    if (layer == nullptr || m_view == nullptr || m_view->m_window == nullptr) return;
    const SpritePoint p = ToolImageToView(*this, layer->m_x, layer->m_y + layer->m_pixels.height + 40);
    const SpriteRect& area = m_view->PictureArea();
    const SpritePoint w = m_view->ClientToWindow(SpritePoint{p.x + area.left, p.y + area.top});
    m_view->m_window->OnFocusPointMoved(w.x, w.y);
}

// Inserts at the caret and steps past the new glyph: with the caret at 2 in abc, the glyph lands
// at index 2 and the caret becomes 3. Returns 0 and changes nothing without a live layer or when
// the text is full.
int32_t CTextTool::InsertChar(char16_t code)
{
    if (LiveLayer() == nullptr || m_glyphs.size() >= kTextLayerMaxChars) return 0;
    m_changed = 1;
    {
        OverlayGuard guard(m_view);
        const auto at = static_cast<size_t>(std::clamp<int32_t>(m_caret, 0, static_cast<int32_t>(m_glyphs.size())));
        m_glyphs.insert(m_glyphs.begin() + static_cast<std::ptrdiff_t>(at), std::make_unique<TextGlyph>(code));
        m_caret = static_cast<int32_t>(at) + 1;
    }
    LayoutText(false);
    return 1;
}

// An index out of range is ignored. The caret is only held inside the shorter list, so a caller
// that removes a glyph before it, as Backspace does, must move it back itself.
void CTextTool::DeleteChar(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(m_glyphs.size())) return;
    {
        OverlayGuard guard(m_view);
        m_glyphs.erase(m_glyphs.begin() + index);
        m_caret = std::min(m_caret, static_cast<int32_t>(m_glyphs.size()));
    }
    LayoutText(false);
    m_changed = 1;
}

// Inserts the whole text under one lock and lays it out once at the end, not once per character. A
// text too long for the layer is cut at the limit, and the part that fits stays.
void CTextTool::PasteText()
{
    if (LiveLayer() == nullptr) return;
    std::u16string text;
    bool got = false;
    if (clipboardText) {
        got = clipboardText(text);
    } else if (m_view != nullptr && m_view->m_window != nullptr) {
        got = m_view->m_window->Platform().GetClipboardText(text) != 0;
    }
    if (!got) return;
    {
        OverlayGuard guard(m_view);
        for (char16_t c : text) {
            if (c == 0) break;
            if (m_glyphs.size() >= kTextLayerMaxChars) break;
            // Carriage returns and other control characters are dropped, so a
            // CR LF pair becomes one line break.
            if (c < 32 && c != 10) continue;
            const auto at = static_cast<size_t>(std::clamp<int32_t>(m_caret, 0, static_cast<int32_t>(m_glyphs.size())));
            m_glyphs.insert(m_glyphs.begin() + static_cast<std::ptrdiff_t>(at), std::make_unique<TextGlyph>(c));
            m_caret = static_cast<int32_t>(at) + 1;
        }
    }
    m_changed = 1;
    LayoutText(false);
}

// Picks the line from the height, then the glyph from the horizontal position, both relative to
// the layer. A point below all lines uses the last line, one above them the first.
void CTextTool::PlaceCaret(int32_t x, int32_t y)
{
    CTextLayer* layer = LiveLayer();
    if (layer == nullptr || m_glyphs.empty() || m_lines.empty()) return;
    const int32_t rx = x - layer->m_x, ry = y - layer->m_y;
    const auto count = static_cast<int32_t>(m_glyphs.size());
    const auto lineCount = static_cast<int32_t>(m_lines.size());
    int32_t line = lineCount - 1;
    if (ry <= 0) {
        line = 0;
    } else {
        for (int32_t i = 0; i < lineCount; ++i) {
            const TextLineRange& l = m_lines[static_cast<size_t>(i)];
            int32_t bottom;
            if (i + 1 < lineCount) {
                // A line reaches down to the top of the next, which leaves no gap between lines.
                // Both ends count as inside, so with tops at 0 and 24 a height of 24 still belongs
                // to the first line.
                bottom = m_lines[static_cast<size_t>(i + 1)].top;
            } else {
                bottom = l.first < count ? m_glyphs[static_cast<size_t>(l.first)]->bottom : l.top + m_style.size;
            }
            if (l.top <= ry && ry <= bottom) {
                line = i;
                break;
            }
        }
    }
    const TextLineRange& l = m_lines[static_cast<size_t>(line)];
    // A line without a break ends after its last glyph.
    const bool endsInBreak = l.last >= l.first && !m_glyphs[static_cast<size_t>(l.last)]->printable;
    // End is the caret index after the line's visible text. On a line closed by a break it is the
    // break's own index, because one further would already be the next line.
    const int32_t end = endsInBreak ? l.last : l.last + 1;
    OverlayGuard guard(m_view);
    m_caret = rx < 0 ? l.first : end;
    for (int32_t j = l.first; j < end; ++j) {
        const TextGlyph& g = *m_glyphs[static_cast<size_t>(j)];
        // The hit range is shifted 5 pixels left: a glyph from 20 to 32 takes positions 15 to 27,
        // so a click near its right edge puts the caret before the next glyph.
        if (g.left - 5 <= rx && rx <= g.right - 5) {
            m_caret = j;
            break;
        }
    }
    m_caret = std::clamp(m_caret, 0, count);
    MarkOverlay();
}

// Keeps the edit and clears the flags first, so a following Deactivate neither asks nor removes
// the layer. A layer with text stays the edited one; one left without text is deleted, with no
// history step.
void CTextTool::Commit()
{
    CBVDoc* doc = m_document;
    CTextLayer* layer = LiveLayer();
    m_changed = 0;
    m_removeIfUnchanged = 0;
    if (doc == nullptr || layer == nullptr) return;
    const int index = doc->FindLayerByImage(&layer->m_pixels);
    if (!m_glyphs.empty()) {
        if (HistoryStore* history = History()) {
            if (m_newLayer) {
                HistoryAddStep(*history, kHistoryDocument, 0, Text(u"hisText"), 0, 0, nullptr, 0);
            } else if (index >= 0) {
                HistoryAddStep(*history, kHistoryLayer, index, Text(u"hisText"), 0, 0, nullptr, 0);
            }
        }
    } else {
        doc->DeleteLayer(index);
        doc->m_modified = 1;
        FreeGlyphs();
        OverlayGuard guard(m_view);
        m_layer = nullptr;
    }
    FreeImageBuffer(m_backupPixels);
    m_hasBackup = 0;
    WriteTextToolDefaults(m_style);
}

// The first press only opens or creates a layer. Once one is live, a press sets the caret, starts
// a move or commits, depending on the area it hits.
int32_t CTextTool::OnButtonDown(int32_t button, int32_t x, int32_t y, uint32_t)
{
    if (button != 1) return 1;
    const SpritePoint p = ToolViewToImage(*this, x, y);
    if (LiveLayer() == nullptr) {
        if (CTextLayer* found = FindTextLayerAt(p.x, p.y)) {
            m_newLayer = 0;
            m_removeIfUnchanged = 0;
            {
                OverlayGuard guard(m_view);
                m_layer = found;
            }
            // The order is fixed: m_layer must be set for BackupLayer to find the layer, and the
            // backup must precede LoadLayer.
            BackupLayer();
            LoadLayer();
            // Opening alone counts as a change, so leaving asks, and No puts back what LoadLayer
            // has already rendered over.
            m_changed = 1;
        } else {
            if (!CreateTextLayer(p.x, p.y)) return 1;
            m_newLayer = 1;
            // Stays in force until Commit or Deactivate, but matters only while m_changed is 0, so
            // a click with nothing typed adds no lasting layer.
            m_removeIfUnchanged = 1;
        }
        if (CTextLayer* layer = LiveLayer()) m_document->SetActiveLayer(m_document->FindLayerByImage(&layer->m_pixels));
        UpdatePanel();
        if (m_view != nullptr && m_view->m_page != nullptr) m_view->m_page->OnViewChanged();
        return 1;
    }
    OnMouseMove(0, x, y, x, y);  // the area under the press
    switch (m_area) {
    case kTextAreaInside:
        if (!m_lines.empty()) PlaceCaret(p.x, p.y);
        break;
    case kTextAreaOutside:
        if (!m_moving) {
            m_moving = 1;
            CaptureMouse();
            // Pointer and layer origins are both kept in image pixels, so the move follows the
            // pointer at any zoom.
            m_moveStartX = p.x;
            m_moveStartY = p.y;
            if (CTextLayer* layer = LiveLayer()) {
                m_layerStartX = layer->m_x;
                m_layerStartY = layer->m_y;
            }
        }
        break;
    case kTextAreaCommit:
        // Commit comes first, otherwise leaving would still see the change and ask about it.
        Commit();
        LeaveTool();
        break;
    default:
        break;
    }
    return 1;
}

int32_t CTextTool::OnMouseMove(int32_t, int32_t, int32_t, int32_t x, int32_t y)
{
    platform::CWindow* platformWindow =
        m_view != nullptr && m_view->m_window != nullptr ? &m_view->m_window->Platform() : nullptr;
    const auto cursor = [platformWindow](platform::CursorKind kind) {
        if (platformWindow != nullptr) platformWindow->SetCursor(static_cast<int32_t>(kind));
    };
    const SpritePoint p = ToolViewToImage(*this, x, y);
    CTextLayer* layer = LiveLayer();
    if (m_moving) {
        if (layer != nullptr) {
            OverlayGuard guard(m_view);
            // The position is computed from the start of the drag, not from the last move, so
            // rounding cannot add up. A layer starting at 100, pressed at 250 and dragged to 262,
            // lands at 112.
            layer->m_x = m_layerStartX + p.x - m_moveStartX;
            layer->m_y = m_layerStartY + p.y - m_moveStartY;
            const int32_t grow = m_style.size;
            // A move does not lay the text out again, so the box is rebuilt here with the margin
            // LayoutText uses.
            m_box[0] = layer->m_x - grow;
            m_box[1] = layer->m_y - grow;
            m_box[2] = layer->m_x + layer->m_pixels.width + grow;
            m_box[3] = layer->m_y + layer->m_pixels.height + grow;
        }
        m_changed = 1;
        if (m_document != nullptr) m_document->m_modified = 1;
        MarkOverlay();
        if (m_view != nullptr) PostSpriteMessage(m_view, kSmViewChanged, 0, 0, m_view);
        return 1;
    }
    if (layer == nullptr) {
        cursor(platform::CursorKind::IBeam);
        m_area = kTextAreaNone;
        return 1;
    }
    bool onCommit;
    bool inBox;
    {
        // Draw writes the commit rectangle on the render thread, so it is read under the lock. It
        // is tested in view coordinates, the text box in image coordinates.
        OverlayGuard guard(m_view);
        onCommit = x >= m_commitRect[0] && x < m_commitRect[2] && y >= m_commitRect[1] && y < m_commitRect[3];
        inBox = p.x >= m_box[0] && p.x < m_box[2] && p.y >= m_box[1] && p.y < m_box[3];
    }
    // Tested before the box, so the button wins wherever the two overlap.
    if (onCommit) {
        cursor(platform::CursorKind::Hand);
        m_area = kTextAreaCommit;
    } else if (inBox) {
        cursor(platform::CursorKind::IBeam);
        m_area = kTextAreaInside;
    } else {
        cursor(platform::CursorKind::SizeAll);
        m_area = kTextAreaOutside;
    }
    return 1;
}

int32_t CTextTool::OnButtonUp(int32_t, int32_t, int32_t, uint32_t)
{
    if (m_moving) {
        m_moving = 0;
        m_dragging = 0;
        if (m_view != nullptr && m_view->m_window != nullptr) m_view->m_window->ReleaseSpriteCapture(m_view);
        MarkOverlay();
    }
    return 1;
}

// Ends a drag but keeps the layer where it was last moved to; the text and the session stay open.
void CTextTool::Cancel()
{
    if (m_moving) {
        m_moving = 0;
        m_dragging = 0;
        MarkOverlay();
    }
}

int32_t CTextTool::OnDoubleClick(int32_t, int32_t, int32_t, uint32_t)
{
    if (LiveLayer() != nullptr) Commit();
    LeaveTool();
    return 1;
}

// Character and key events must stay apart because their numbers overlap: 46 is a full stop as a
// character and Delete as a key. Returns 0 for keys it does not use and for everything while no
// layer is being edited.
int32_t CTextTool::OnKey(uint32_t code, int32_t isVirtualKey)
{
    if (LiveLayer() == nullptr) return 0;
    if (!isVirtualKey) {
        if ((code == 'V' || code == 'v') && CtrlHeld()) {
            PasteText();
        } else if (code >= 32 && code <= 0xFFFF) {
            InsertChar(static_cast<char16_t>(code));
        }
        return 1;
    }
    const auto count = static_cast<int32_t>(m_glyphs.size());
    const auto moveCaret = [this](int32_t to) {
        {
            OverlayGuard guard(m_view);
            m_caret = std::clamp(to, 0, static_cast<int32_t>(m_glyphs.size()));
        }
        MarkOverlay();
    };
    switch (code) {
    case kKeyBackspace:
        if (m_caret > 0) {
            // The target is saved first because DeleteChar does not move the caret back: at 3 it
            // removes glyph 2 and then moves to 2.
            const int32_t at = m_caret - 1;
            DeleteChar(at);
            moveCaret(at);
        }
        return 1;
    case kKeyEnter:
    case kKeyLineFeed: InsertChar(static_cast<char16_t>(code)); return 1;
    case kKeyEnd: moveCaret(count); return 1;
    case kKeyHome: moveCaret(0); return 1;
    case kKeyLeft: moveCaret(m_caret - 1); return 1;
    case kKeyRight: moveCaret(m_caret + 1); return 1;
    case kKeyUp:
    case kKeyDown: {
        const auto lineCount = static_cast<int32_t>(m_lines.size());
        for (int32_t i = 0; i < lineCount; ++i) {
            const TextLineRange& l = m_lines[static_cast<size_t>(i)];
            // The end of the text belongs to the last line.
            const int32_t last = i + 1 == lineCount ? l.last + 1 : l.last;
            if (m_caret < l.first || m_caret > last) continue;
            // The column is counted in glyphs, not pixels, and is cut to the target line's length.
            // In hello, break, abc, Down from index 4 aims at 6 + 4 = 10 and stops at 9, the end
            // of the text.
            const int32_t offset = m_caret - l.first;
            const int32_t target = code == kKeyUp ? i - 1 : i + 1;
            if (target < 0 || target >= lineCount) break;
            const TextLineRange& t = m_lines[static_cast<size_t>(target)];
            const int32_t targetLast = target + 1 == lineCount ? t.last + 1 : t.last;
            moveCaret(std::min(t.first + offset, targetLast));
            break;
        }
        return 1;
    }
    case kKeyInsert:
        if (ShiftHeld()) PasteText();
        return 1;
    case kKeyDelete:
        // The caret keeps its index, so the glyph after the removed one moves up to it and
        // repeated presses delete forward.
        if (m_caret < count) DeleteChar(m_caret);
        MarkOverlay();
        return 1;
    default: return 0;
    }
}

// Paints the overlay from the box, glyph positions and style alone; m_layer is only tested for
// null, never read through.
void CTextTool::Draw(ImageBGRA8& canvas, uint32_t)
{
    if (!canvas.HasPixels()) return;
    // Cleared before the early return, so the frame and caret disappear once no layer is being
    // edited.
    std::memset(canvas.data, 0, static_cast<size_t>(canvas.byteSize));
    if (m_layer == nullptr || m_view == nullptr) return;
    const SpritePoint tl = ToolImageToView(*this, m_box[0], m_box[1]);
    const SpritePoint br = ToolImageToView(*this, m_box[2], m_box[3]);
    DrawKit& kit = GetUIResources().kit;
    {
        std::lock_guard guard(kit.lock);
        DrawRectLines(kit, false, canvas, 0xE6E6E6, 10, tl.x, tl.y, br.x, br.y);
    }
    // Kept for OnMouseMove, which tests the pointer against the button where it was last drawn.
    m_commitRect[0] = br.x;
    m_commitRect[1] = br.y;
    m_commitRect[2] = br.x + kCommitSide;
    m_commitRect[3] = br.y + kCommitSide;
    if (m_panelImages.Count() > kCommitFrame) AlphaBlendImage(canvas, m_panelImages[kCommitFrame], br.x, br.y, false, 256);

    // The caret: a block over the glyph it stands before, or after the end.
    const int32_t size = m_style.size;
    const auto count = static_cast<int32_t>(m_glyphs.size());
    int32_t r[4];
    if (m_caret >= 0 && m_caret < count) {
        const TextGlyph& g = *m_glyphs[static_cast<size_t>(m_caret)];
        r[0] = g.left;
        r[1] = g.top;
        // A break glyph has no width of its own to show, so its caret is half the font size wide
        // and one size high: 10 by 20 at size 20.
        r[2] = g.printable ? g.right : g.left + size / 2;
        r[3] = g.printable ? g.bottom : g.top + size;
    } else if (count > 0 && m_glyphs.back()->printable) {
        const TextGlyph& g = *m_glyphs.back();
        r[0] = g.right;
        r[1] = g.top;
        // Behind the last glyph the block is as wide as that glyph.
        r[2] = g.right + (g.right - g.left);
        r[3] = g.bottom;
    } else {
        // For an empty text, or one ending in a break, the caret stands at the left edge of the
        // last line.
        const int32_t top = m_lines.empty() ? 0 : m_lines.back().top;
        r[0] = 0;
        r[1] = top;
        r[2] = size / 2;
        r[3] = top + size;
    }
    // Undoes the margin of the box: 80 plus size 20 gives the layer's x of 100.
    const int32_t ox = m_box[0] + size, oy = m_box[1] + size;  // the layer's offset
    const SpritePoint a = ToolImageToView(*this, r[0] + ox, r[1] + oy);
    const SpritePoint b = ToolImageToView(*this, r[2] + ox, r[3] + oy);
    const int32_t left = std::max(a.x, 0), top = std::max(a.y, 0);
    // At least one pixel wide and high, so the caret does not vanish when zoomed far out. The
    // limits also clip it to the canvas, which keeps the row writes below in bounds.
    const int32_t right = std::min(std::max(b.x, a.x + 1), canvas.width);
    const int32_t bottom = std::min(std::max(b.y, a.y + 1), canvas.height);
    for (int32_t y = top; y < bottom; ++y) {
        Pixel8* row = canvas.Row(y);
        for (int32_t x = left; x < right; ++x) row[x] = Pixel8{255, 255, 255, 255};
    }
}
