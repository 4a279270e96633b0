// The two small dialogs every part of the program uses: a skinned message box
// (OK, or Yes and No) and a one-line text input box.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/DialogSprite.h"

enum MessageBoxButtons : int32_t {
    kMessageBoxOk = 4,
    kMessageBoxYesNo = 5,
};

constexpr int32_t kMessageBoxLayout = 132;
constexpr int32_t kStringDialogLayout = 129;
constexpr int32_t kMessageBoxTextUnits = 1024;

// 1 (OK), 6 (Yes), 7 (No). A Yes/No box closed by its close button, or one
// that cannot be shown, answers No; an OK box that cannot be shown -1.
int32_t ShowMessageBox(std::u16string_view text, int32_t icon, int32_t buttons);

// Asks for one line of text. buffer holds the initial text and receives at
// most maxLength units on OK. x == -1 centres the box; otherwise its corner
// is at (x, y), flipped left or up when it would leave the window. 1 on OK.
int32_t ShowStringInputDialog(std::u16string_view title, std::u16string_view prompt, std::u16string& buffer,
                              int32_t maxLength, int32_t x = -1, int32_t y = -1);

// Puts the dialog's corner at (x, y), flipped left or up when it would leave
// the window.
void PlaceDialogAt(CDialogSprite& dialog, int32_t x, int32_t y);

// The range complaint of dialog data exchange, from a checked table text.
std::u16string FormatRangeMessage(int32_t minimum, int32_t maximum, int64_t value);

// A text cut for a fixed buffer of units (terminator included): kept whole
// when it fits with a unit to spare, else cut to units - 3 plus "..".
std::u16string CopyTextEllipsis(std::u16string_view text, size_t units);

class CSMessageDlg : public CDialogSprite {
public:
    int32_t Setup(std::u16string_view text, int32_t icon, int32_t buttons);
    int32_t OnInitDialog() override;
    void OnCommand(int32_t id) override;
    void OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags) override;
    int32_t Draw(uint32_t tick) override;
    ~CSMessageDlg() override;

    ImageBGRA8 m_iconStrip{};
    std::u16string m_text;
    int32_t m_buttons = kMessageBoxOk;
    int32_t m_iconIndex = 0;
    int32_t m_checkBox = 0;
    int32_t m_grownBy = 0;

private:
    void Answer(int32_t result);
};

class CSStringDialog : public CDialogSprite {
public:
    int32_t Create(std::u16string_view title, std::u16string_view prompt, std::u16string_view initial,
                   int32_t maxLength);
    int32_t OnInitDialog() override;
    void SetDefaultFocus() override;

    std::u16string m_prompt;
    std::u16string m_initial;
    int32_t m_maxLength = 4096;
    int32_t m_filter = 0;
    std::u16string m_allowed;
    bool m_hasAllowed = false;
    std::u16string m_resultText;
};
