// CSTip: the one tooltip of the render window. A short multi-line text on the
// "tip.png" nine-grid, or a picture (a preview). Placed and shown by the
// window's ShowTip, ShowTipImage and HideTip.
#pragma once

#include <string>

#include "ui/MessageSprite.h"

constexpr size_t kTipTextUnits = 1024;  // terminator included

class CSTip : public CMessageSprite {
public:
    CSTip();
    ~CSTip() override;

    // Loads "tip.png" and "tippoint.png" from the basic folder; both must load.
    int32_t OnCreate() override;
    // Lays out the text (escapes replaced, one rendered line per CR/LF line).
    // Nothing changes for the text already shown. 1/0.
    int32_t SetText(std::u16string_view text);
    // Shows a copy of the image instead of a text. 1/0.
    int32_t SetImage(const ImageBGRA8& image);
    int32_t Draw(uint32_t tick) override;
    // Frees the surface under the window lock (the render thread may compose it).
    void DropSurface();

    const ImageBGRA8& RenderedText() const { return m_rendered; }
    const ImageBGRA8& Picture() const { return m_picture; }
    uint8_t m_opaque = 0;

private:
    ImageBGRA8 m_background{};
    ImageBGRA8 m_pointer{};
    std::u16string m_text;
    ImageBGRA8 m_rendered{};
    ImageBGRA8 m_picture{};
};
