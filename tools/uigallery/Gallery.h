// The interface gallery's shared pieces: the dark backdrop, the kit that
// places controls on a page and keeps them alive, and the builders of the
// gallery's pages.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "ui/MessageSprite.h"
#include "ui/RenderWindow.h"

class CSButton;

// A flat dark fill: the window's background and the face of plain boxes.
class CGalleryFill : public CMessageSprite {
public:
    explicit CGalleryFill(Pixel8 colour = Pixel8{46, 42, 40, 255}) : m_colour(colour) {}
    int32_t Draw(uint32_t) override;
    void SetColour(Pixel8 colour)
    {
        platform::CSingleLock guard(m_lock);
        m_colour = colour;
        MarkDirty();
    }

private:
    Pixel8 m_colour;
};

// Every control a page makes lives here until the gallery closes. Children
// are declared after their parents, so they go first.
struct GalleryKit {
    CRenderWindow* window = nullptr;
    std::vector<std::unique_ptr<CMessageSprite>> controls;

    template <class T>
    T* Place(CSprite* parent, int32_t id, int32_t l, int32_t t, int32_t r, int32_t b)
    {
        auto c = std::make_unique<T>();
        T* raw = c.get();
        if (!raw->Create(window, parent, id, l, t, r, b, 1)) return nullptr;
        parent->AddChild(raw);
        controls.push_back(std::move(c));
        return raw;
    }
    // Keeps a control that was created elsewhere.
    template <class T>
    T* Keep(std::unique_ptr<T> c)
    {
        T* raw = c.get();
        controls.push_back(std::move(c));
        return raw;
    }
    CSButton* Button(CSprite* parent, int32_t id, const char16_t* caption, int32_t x, int32_t y, int32_t w);
    // A text label (static text) on the page.
    void Label(CSprite* parent, std::u16string_view text, int32_t l, int32_t t, int32_t r, int32_t b);
};

// A picture for thumbnails: sky over hills in one of six moods.
void PaintThumbnail(ImageBGRA8& image, int index);
// A size x size icon: a simple shape (kind 0..5) in the colour on transparent.
int32_t MakeIcon(ImageBGRA8& image, int32_t size, int kind, Pixel8 colour);
