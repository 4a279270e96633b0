// A small sample window of the interface's drawing kit on the real window
// backend: a skinned panel with its title, texts, buttons, check boxes, radio
// buttons, digits, lines and the message-box icons. For looking at the skins
// and the text engine together (for example under Xvfb with a screenshot).
//
//   uisample [milliseconds to stay open, default 1500] [frame.png to save]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/PixelBuffers.h"
#include "platform/SdlWindow.h"
#include "platform/Utf.h"
#include "platform/WindowPng.h"
#include "ui/DrawPrimitives.h"
#include "ui/LocalFormat.h"
#include "ui/TextRender.h"
#include "ui/UIResources.h"

namespace {

void Text(DrawKit& kit, ImageBGRA8& dst, const std::u16string& text, int x, int y,
          uint32_t colour, int height = 14, int maxWidth = 0)
{
    ScopedImage<ImageBGRA8> mask;
    int cut = 0;
    if (RenderText(kit, text, *mask, nullptr, height, maxWidth, cut)) {
        DrawTextMask(dst, *mask, x, y, colour);
    }
}

// A push button: the face from btn.png, its red channel as brightness.
void Button(DrawKit& kit, ImageBGRA8& dst, const std::u16string& caption, int x, int y, int w,
            int h, int level)
{
    ScopedImage<ImageBGRA8> face, surface;
    CreateImageBGRA8(*face, w, h);
    DrawNineGrid(*face, kit.button, 0, 0);
    CreateImageBGRA8(*surface, w, h);
    for (int64_t i = 0; i < face->pixelCount; ++i) {
        int a = (face->Pixels()[i].r * level) >> 8;
        surface->Pixels()[i] = Pixel8{0xEB, 0xEB, 0xEB, uint8_t(a > 255 ? 255 : a)};
    }
    AlphaBlendImage(dst, *surface, x, y, true, 256);
    ScopedImage<ImageBGRA8> mask;
    int cut = 0;
    RenderText(kit, caption, *mask, nullptr, 14, w - 10, cut);
    DrawTextMask(dst, *mask, x + (w - mask->width) / 2, y + (h - mask->height) / 2, 0xF4F4F4);
}

void Draw(ImageBGRA8& frame)
{
    UIResources& r = GetUIResources();
    DrawKit& kit = r.kit;
    std::fill_n(frame.Pixels(), frame.pixelCount, Pixel8{0x1C, 0x1A, 0x18, 255});

    // The dialog panel: frame.png as a nine-grid, title strip on top.
    ScopedImage<ImageBGRA8> panel, title;
    CreateImageBGRA8(*panel, 440, 300);
    DrawNineGrid(*panel, kit.frame, 0, 0);
    AlphaBlendImage(frame, *panel, 20, 20, true, 256);
    if (LoadSkinImage(*title, GetSkinPath(u"title.png"))) {
        AlphaBlendImage(frame, *title, 22, 18, false, 256);
    }
    ScopedImage<ImageBGRA8> close;
    if (LoadSkinImage(*close, GetSkinPath(u"close.png"))) {
        AlphaBlendImage(frame, *close, 20 + 440 - 27, 27, true, 256);
    }

    Text(kit, frame, u"Drawing kit sample", 40, 58, 0xFFFFFF, 16);
    ScopedImage<ImageBGRA8> para;
    RenderWrappedText(u"Every text comes from the string table; this paragraph is wrapped "
                      u"at blanks to the panel's width. Umlaute: Größe, Schärfe, Farbe.",
                      *para, kit, 380, 14);
    DrawTextMask(frame, *para, 40, 84, 0xC8C8C8);

    // Check boxes and radio buttons with their labels.
    const struct { int icon; const char16_t* label; } rows[] = {
        {ControlIcon::kCheckOn, u"Show grid"}, {ControlIcon::kCheckOff, u"Snap to edges"},
        {ControlIcon::kRadioOn, u"Fit to window"}, {ControlIcon::kRadioOff, u"Actual size"},
    };
    for (int i = 0; i < 4; ++i) {
        int y = 150 + i * 24;
        AlphaBlendImage(frame, kit.controlIcons[rows[i].icon], 40, y, true, 256);
        Text(kit, frame, rows[i].label, 64, y + 3, 0xE0E0E0);
    }
    AlphaBlendImage(frame, kit.controlIcons[ControlIcon::kTreeExpanded], 230, 152, true, 256);
    Text(kit, frame, u"Layers", 250, 153, 0xE0E0E0);
    AlphaBlendImage(frame, kit.controlIcons[ControlIcon::kTreeCollapsed], 230, 176, true, 256);
    Text(kit, frame, u"History", 250, 177, 0xE0E0E0);

    // Digits of the busy indicator and a slider-like gradient bar.
    DrawDigits(u"42", kit, frame, 340, 150, 0xDCDCDC, true);
    DrawDigits(u"+1234567890", kit, frame, 340, 182, 0xDCDCDC, false);
    DrawGradientLine(frame, 0x3B8EEA, 0x1C1A18, true, 230, 212, 440, 212, 2.0);

    // Buttons at rest and hovered, with captions from the string table.
    const char16_t* ok = GetLocalString(u"OK");
    const char16_t* cancel = GetLocalString(u"Cancel");
    Button(kit, frame, ok ? ok : u"OK", 250, 270, 90, 28, 240);
    Button(kit, frame, cancel ? cancel : u"Cancel", 350, 270, 90, 28, 68);

    // Lines, a dashed rectangle and an ellipse.
    DrawKit& pen = kit;
    DrawRectLines(pen, true, frame, 0xF0A530, 10, 480, 30, 620, 120);
    DrawEllipse(pen, frame, 0x3B8EEA, 490, 40, 610, 110);
    pen.penX = 480;
    pen.penY = 140;
    DrawLineTo(pen, frame, 0xEBEBEB, 25, false, 255, 620, 180);
    BlendFillRect(frame, 480, 190, 620, 230, 0x3B8EEA, 120);
    DrawRectFrame(frame, 0xFFFFFF, 200, 480, 190, 620, 230);
    Text(kit, frame, u"Tinted fill", 515, 202, 0xFFFFFF);

    // Message-box icons.
    ScopedImage<ImageBGRA8> boxes;
    if (LoadSkinImage(*boxes, GetSkinPath(u"messagebox.png"))) {
        AlphaBlendImage(frame, *boxes, 480, 250, true, 256);
    }

    // A formatted text through the checked format path.
    std::u16string range = FormatText(
        GetLocalFormat(r.stringTable, u"dlgUpdateRange", u"ddd",
                       u"Please enter a whole number between %d and %d (you entered %d)."),
        {0, 100, 101});
    Text(kit, frame, range, 20, 330, 0x9AA0A8, 14, 740);
}

}  // namespace

int main(int argc, char** argv)
{
    const int stayMs = argc > 1 ? std::atoi(argv[1]) : 1500;
    platform::CSdlWindow window;
    if (!window.Create(u"Brevant sample", 760, 360)) {
        return 1;
    }
    InitUIResources();
    if (!LoadUIResources(&window)) {
        platform::ShowStartupMessage(u"Brevant", GetLocalString(u"errinit"));
        return 1;
    }
    if (const char* lang = std::getenv("BREVANT_LANGUAGE")) {
        LoadLanguageFile(platform::ToUtf16(lang).c_str());
    }
    ScopedImage<ImageBGRA8> frame;
    int32_t w = 0, h = 0;
    window.GetClientSize(w, h);
    if (!CreateImageBGRA8(*frame, w, h)) {
        return 1;
    }
    Draw(*frame);
    window.SetHandler([&](const platform::WindowEvent& e) {
        if (e.type == platform::EventType::Present) {
            window.Present(platform::FrameView{frame->data, w, h, w * 4}, nullptr, 0);
        } else if (e.type == platform::EventType::Close) {
            window.PostQuit();
        }
    });
    window.RequestPresent();
    const uint32_t end = window.Ticks() + static_cast<uint32_t>(stayMs);
    window.SetTimer(1, 50);
    window.RunLoopUntil([&] { return static_cast<int32_t>(window.Ticks() - end) >= 0; });
    if (argc > 2) {
        std::vector<uint8_t> back;
        int32_t bw = 0, bh = 0;
        if (!window.ReadBack(back, bw, bh) ||
            !platform::WriteFramePng(argv[2], back.data(), bw, bh, bw * 4)) {
            return 1;
        }
    }
    FreeUIResources();
    return 0;
}
