// CTextTool: makes text layers and edits them in place (tool id 12). A click
// opens the text layer under the pointer, or makes a new empty one there;
// typed characters, line breaks, deletions and pastes change its text, which
// is rendered into the layer at once (TextRendering.h). Dragging outside the
// text box moves the layer. The commit button beside the box or a double
// click keeps the edit as one history step "hisText" (the whole document for
// a new layer, the layer for an opened one); leaving the tool otherwise asks
// "textConfirm": No removes a new layer or puts an opened one back exactly.
// The style used last is kept in the settings section "TextTool" as the
// default of new layers.
//
// The option panel (TextToolPanel.cpp) sets face, size, colour, underline,
// italic, bold, alignment, line spacing and antialiasing of the edited
// layer's style; the font menu shows every installed face with a sample.
//
// Threads: UI thread, except Draw (render thread, under the overlay's lock);
// what Draw reads (the glyphs, caret, style and layer) changes under the
// overlay's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/ImageList.h"
#include "core/TextLayer.h"
#include "editor/TextRendering.h"
#include "editor/Tool.h"
#include "ui/PanelSprite.h"
#include "ui/SMenu.h"

class CBVDoc;
struct HistoryStore;

// Option panel items.
enum TextPanelItem : int32_t {
    kTextFontItem = 30001,
    kTextSizeItem = 30002,
    kTextColorItem = 30003,
    kTextUnderlineItem = 30004,
    kTextItalicItem = 30005,
    kTextBoldItem = 30006,
    kTextAlignItem = 30007,
    kTextLinespaceItem = 30008,
    kTextAntialiasItem = 30009,
};
// Menu command ids: line spacings -10 % .. 70 % and the faces of the font list.
constexpr int32_t kTextSpacingCommandFirst = 3000800;
constexpr int32_t kTextSpacingCommandLast = 3000899;
constexpr int32_t kTextFontCommandFirst = 30001000;
constexpr int32_t kTextFontCommandLast = 30001999;
constexpr int32_t kTextToolFrameWidth = 24;

// Pointer areas.
enum TextPointerArea : int32_t {
    kTextAreaNone = -1,
    kTextAreaInside = 0,
    kTextAreaOutside = 1,
    kTextAreaCommit = 2,
};

// A face of the font menu: its name, the sample "ABCdef" (black, coverage as
// alpha) and its character set.
struct FontEntry {
    FontEntry() = default;
    ~FontEntry() { FreeImageBuffer(sample); }
    FontEntry(const FontEntry&) = delete;
    FontEntry& operator=(const FontEntry&) = delete;

    std::u16string face;
    ImageBGRA8 sample{};
    int32_t charset = 0;
};

// The size typed into the size box: its leading integer, at most 256; 0 when
// the text does not begin with a number of 1 or more.
int32_t LeadingSize(std::u16string_view text);

// The style a new text layer starts with: the settings section "TextTool".
TextStyleValues ReadTextToolDefaults();
// Writes the style to "TextTool" (all twelve values); a damaged style
// (alignment above 4 or bold above 1) is not written: 0.
int32_t WriteTextToolDefaults(const TextStyleValues& style);

class CTextTool : public CTool {
public:
    CTextTool();
    ~CTextTool() override;

    void Draw(ImageBGRA8& canvas, uint32_t tick) override;
    int32_t OnButtonDown(int32_t button, int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnButtonUp(int32_t button, int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnDoubleClick(int32_t button, int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnMouseMove(int32_t leftHeld, int32_t lastX, int32_t lastY, int32_t x, int32_t y) override;
    int32_t OnKey(uint32_t code, int32_t isVirtualKey) override;
    void Cancel() override;
    int32_t Activate() override;
    void Deactivate() override;
    int32_t Init(int32_t id, const ImageBGRA8* toolbarImage, const char16_t* tooltip) override;
    void OnPanelMessage(const SpriteMessage* message) override;

    // Editing (TextTool.cpp).
    CTextLayer* FindTextLayerAt(int32_t x, int32_t y) const;
    int32_t CreateTextLayer(int32_t x, int32_t y);
    void BackupLayer();
    void LoadLayer();
    void RestoreLayer();
    void RecreateFont();
    void LayoutText(bool renderAll);
    int32_t InsertChar(char16_t code);
    void DeleteChar(int32_t index);
    void PasteText();
    void PlaceCaret(int32_t x, int32_t y);
    void Commit();
    // The edited layer while it is still one of the document's, else null.
    CTextLayer* LiveLayer() const;
    // The text being edited, as the glyph codes.
    std::u16string GlyphText() const;

    // Options (TextToolPanel.cpp).
    void UpdatePanel();
    void EnumerateFonts();
    // Adds a face with its sample: 0 when the sample cannot be rendered.
    virtual int32_t AddFontEntry(const std::u16string& face, int32_t charset);
    void ShowFontMenu();
    void ShowLineSpacingMenu();
    // Shows a change of the style (set by SetStyle): the panel, and the text
    // laid out again, its glyphs rendered again when the font changed.
    void StyleChanged(bool fontChanged, bool updatePanel);

    CBVDoc* Document() const;
    HistoryStore* History() const;
    // The view's edit page makes no tool current.
    void LeaveTool();
    TextStyleValues Style() const { return m_style; }
    void SetStyle(const TextStyleValues& style);

    // Seams for the tests: the Yes/No question, the size input, the colour
    // picker, the clipboard's text and the Ctrl and Shift keys.
    std::function<int32_t(std::u16string_view, int32_t, int32_t)> messageBox;
    std::function<int32_t(std::u16string& text, int32_t x, int32_t y)> askSize;
    std::function<Pixel16(const Pixel16&)> pickColour;
    std::function<bool(std::u16string&)> clipboardText;
    std::function<bool()> ctrlDown;
    std::function<bool()> shiftDown;
    // The faces the font list is built from (installed scalable faces by default).
    std::function<std::vector<std::u16string>()> listFaces;

    CPanelSprite m_panel;
    ImageList m_panelImages;  // texttool.png: underline, italic, bold, align x3, spacing, aa on/off, commit
    CTextLayer* m_layer = nullptr;  // looked up in the document before each use
    TextStyleValues m_style;        // the edited layer's style, written back after every change
    int32_t m_newLayer = 0;
    CSMenu m_spacingMenu;
    CSMenu m_fontMenu;
    CBVDoc* m_document = nullptr;
    std::vector<std::unique_ptr<FontEntry>> m_fonts;
    TextGlyphList m_glyphs;
    platform::FontSpec m_font;
    int32_t m_caret = 0;
    std::vector<TextLineRange> m_lines;
    int32_t m_box[4]{};  // text box in image pixels
    int32_t m_area = kTextAreaNone;
    int32_t m_moving = 0;
    int32_t m_moveStartX = 0, m_moveStartY = 0;
    int32_t m_layerStartX = 0, m_layerStartY = 0;
    int32_t m_commitRect[4]{};  // picture-area coordinates
    int32_t m_changed = 0;
    int32_t m_removeIfUnchanged = 0;
    ImageBGRA16 m_backupPixels{};
    int32_t m_backupX = 0, m_backupY = 0;
    char16_t m_backupText[1024]{};
    uint16_t m_backupTextValue = 0;
    TextStyle m_backupStyle{};
    int32_t m_hasBackup = 0;
    // Counters for the tests: glyph renderings and compositions so far.
    int32_t m_glyphRenders = 0;
    int32_t m_compositions = 0;

private:
    void WriteStyleToLayer();
    void MarkOverlay();
    void FreeGlyphs();
    void MoveFocusPoint();
    bool CtrlHeld() const;
    bool ShiftHeld() const;
};
