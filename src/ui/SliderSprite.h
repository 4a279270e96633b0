// CSliderSprite: the value slider of the adjustment dialogs. A bar with a
// thumb and a white ramp up to it, minus and plus buttons, and a value button
// showing value / scale with a unit suffix. Values are integers in raw units;
// every user change reaches the parent as sprite message 14 (raw value,
// scale).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/PixelBuffers.h"
#include "ui/HoverBase.h"
#include "ui/SButton.h"

class CSliderSprite : public CMoveOverSprite {
public:
    CSliderSprite();
    ~CSliderSprite() override;

    // x in shown units; rounded half away from zero to raw units and limited
    // to the range (the minimum wins when they cross).
    void SetValue(bool notify, double x);
    void UpdateValueText();
    // The step of the arrows, the wheel and the buttons, in shown units.
    double Step() const;
    int32_t ValueToX() const;
    int32_t XToValue(int32_t x) const;
    // A typed answer of the value box: 1 when it parsed and was applied.
    int32_t ApplyTypedValue(std::u16string_view text);
    void SetSuffix(std::u16string_view suffix);
    // The value button's box for typing an exact value (modal).
    void OpenValueInput();

    void GetText(std::u16string& buffer) override;
    void SetText(const std::u16string& text) override;

    int32_t OnCreate() override;
    void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) override;
    int32_t Draw(uint32_t tick) override;
    void Release(int32_t flag) override;
    int32_t CanFocus() override { return 1; }
    void OnLButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonUp(int32_t x, int32_t y, uint32_t flags) override;
    void OnMouseMove(int32_t x, int32_t y, uint32_t flags) override;
    void OnCaptureLost() override;
    void OnMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    void OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags) override;
    int32_t OnMessage(const SpriteMessage& message) override;

    const char16_t* ValueText() const { return m_valueButton.Caption(); }

    char16_t m_suffix[8]{};
    int32_t m_maximum = 100;
    int32_t m_minimum = 0;
    int32_t m_value = 0;
    int32_t m_scale = 1;
    CSButton m_plus;
    CSButton m_minus;
    CSButton m_valueButton;
    int32_t m_dragging = 0;
    int32_t m_dragStartX = 0;
    double m_dragStartValue = 0;
    SpriteRect m_track{20, 0, 0, 20};
    SpriteRect m_thumb{};
    ImageBGRA8 m_bar{};
    ImageBGRA8 m_barSkin{};
    ImageBGRA8 m_thumbImage{};

private:
    void EndDrag(int32_t x, bool notify);
    double DragValue(int32_t x) const;
    void UpdateTrack();
    void Notify();
};
