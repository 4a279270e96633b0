// CEditSprite: the self-drawn text field. The text is a list of glyphs, each
// character rendered once into its own mask, with a blinking caret, mouse and
// Shift selection, horizontal scrolling, a typing filter, single-character
// undo and redo, and the clipboard shortcuts. Single-line unless the owner
// sets the multi-line flag.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/PixelBuffers.h"
#include "ui/HoverBase.h"
#include "ui/SMenu.h"

struct EditGlyph {
    char16_t ch = 0;
    ImageBGRA8 image{};  // owned; none for CR and LF
    int32_t x = 0;
    int32_t y = 0;
    uint8_t hasImage = 0;
};

struct EditAction {
    int32_t index = 0;
    uint8_t kind = 0;  // 0 inserted at index, 1 removed from index
    char16_t ch = 0;
};

// Which typed characters an edit accepts.
enum EditFilterKind : int32_t {
    kEditFilterAll = 0,
    kEditFilterFileName = 1,  // all but the ten characters file names may not hold
    kEditFilterAllowed = 2,   // only the allowed set (empty: nothing)
    kEditFilterAscii = 3,     // below 128
};

constexpr int32_t kEditDefaultMaxLength = 4096;

class CEditSprite : public CMoveOverSprite {
public:
    CEditSprite();
    ~CEditSprite() override;

    // After Create: the default length limit and the template's text.
    int32_t InitFromTemplate(const char16_t* text);
    // Rebuilds the glyphs (cut to the length limit); the caret goes to the
    // end. Posts nothing and leaves the undo history alone. 1 or 0.
    int32_t SetTextValue(std::u16string_view text);
    std::u16string TextValue() const;

    void GetText(std::u16string& buffer) override { buffer = TextValue(); }
    void SetText(const std::u16string& text) override { SetTextValue(text); }

    int32_t Draw(uint32_t tick) override;
    void Release(int32_t flag) override;
    int32_t CanFocus() override { return 1; }
    void OnChar(char16_t ch, uint32_t repeat, uint32_t flags) override;
    void OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags) override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonUp(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonDblClk(int32_t x, int32_t y, uint32_t flags) override;
    void OnMouseMove(int32_t x, int32_t y, uint32_t flags) override;
    void OnCaptureLost() override { m_selecting = 0; }
    int32_t OnSetCursor(int32_t x, int32_t y) override;
    void OnRButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnMessage(const SpriteMessage& message) override;
    // The context menu's command (1 copy .. 7 empty the text).
    void RunCommand(int32_t command);

    // Editing operations (also the context commands).
    void SelectAll();
    void Copy();
    void Cut();
    void Paste();
    void Undo();
    void Redo();
    int32_t InsertChar(char16_t ch, bool record);
    void DeleteAt(int32_t index, bool record);
    void DeleteSelection();
    void MoveCaret(int32_t target, bool extend, bool clear);
    // The glyph under a client point, the glyph count beyond the text, or -1.
    int32_t HitTest(int32_t x, int32_t y) const;
    bool Accepts(char16_t ch) const;

    int32_t GlyphCount() const { return static_cast<int32_t>(m_glyphs.size()); }
    const std::vector<EditGlyph>& Glyphs() const { return m_glyphs; }

    int32_t m_selStart = -1;
    int32_t m_selEnd = -1;
    std::vector<EditGlyph> m_glyphs;  // changed under m_lock
    int32_t m_maxLength = kEditDefaultMaxLength;
    int32_t m_caret = 0;
    int32_t m_areaLeft = 5, m_areaTop = 4, m_areaRight = 0, m_areaBottom = 0;
    int32_t m_scrollX = 0;
    int32_t m_scrollY = 0;
    int32_t m_multiLine = 0;
    std::vector<EditAction> m_undo;
    std::vector<EditAction> m_redo;
    int32_t m_blinkPhase = -1;
    int32_t m_caretShown = 0;
    int32_t m_anchor = 0;
    int32_t m_selecting = 0;
    int32_t m_filter = kEditFilterAll;
    std::u16string m_allowed;  // filter kind 2, at most 256 units
    CSMenu m_menu;

private:
    void Layout();
    void EnsureCaretVisible();
    int32_t CaretX() const;
    void FreeGlyphs();
    void NotifyChanged();
    void UpdateArea();
};
