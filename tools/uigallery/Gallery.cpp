/*
 * Creates buttons and labels for the gallery's pages and paints the sample pictures they show.
 * Button and Label hang each control under its parent by raw pointer while the kit's controls
 * vector owns it, so those pointers hold only as long as the kit does. PaintThumbnail fills an
 * image that already has its size, while MakeIcon creates its own. Both compute each pixel from
 * their arguments alone, so equal arguments give equal pictures.
 */
#include "Gallery.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "ui/SButton.h"
#include "ui/SStaticText.h"

int32_t CGalleryFill::Draw(uint32_t)
{
    // SetColour marks the sprite dirty, which is what lets a new colour past this test.
    if (!m_dirty || !m_surface.HasPixels()) return 0;
    std::fill_n(m_surface.Pixels(), m_surface.pixelCount, m_colour);
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}

CSButton* GalleryKit::Button(CSprite* parent, int32_t id, const char16_t* caption, int32_t x, int32_t y, int32_t w)
{
    CSButton* b = Place<CSButton>(parent, id, x, y, x + w, y + 30);
    if (b != nullptr) b->Init(caption, u"", 0, {x, y, x + w, y + 30});
    return b;
}

void GalleryKit::Label(CSprite* parent, std::u16string_view text, int32_t l, int32_t t, int32_t r, int32_t b)
{
    auto label = std::make_unique<CSStaticText>();
    // A string view need not end in a null character, but CreateText takes a plain pointer, so the
    // text is copied first. When creation fails nothing is added to controls; the vector's
    // unchanged size is the caller's only sign of it.
    const std::u16string owned(text);
    if (!label->CreateText(owned.c_str(), parent, window, 0, l, t, r, b)) return;
    parent->AddChild(label.get());
    controls.push_back(std::move(label));
}

void PaintThumbnail(ImageBGRA8& image, int index)
{
    // Sky colour at the top and at the horizon, then the ground's colour.
    struct Mood {
        Pixel8 skyTop, horizon, ground;
    };
    static const Mood moods[] = {
        {{170, 110, 40, 255}, {230, 200, 150, 255}, {70, 110, 60, 255}},    // lake
        {{90, 60, 60, 255}, {80, 150, 240, 255}, {60, 120, 190, 255}},      // dunes at dusk
        {{180, 140, 90, 255}, {220, 220, 200, 255}, {30, 80, 30, 255}},     // forest
        {{120, 60, 100, 255}, {200, 150, 200, 255}, {90, 40, 110, 255}},    // plum
        {{110, 40, 60, 255}, {60, 140, 250, 255}, {30, 30, 60, 255}},       // sunset
        {{230, 220, 210, 255}, {250, 250, 250, 255}, {240, 235, 235, 255}}, // snow
    };
    // The remainder picks the mood, so index must not be negative; index 7 gives the dunes again.
    const Mood& m = moods[index % 6];
    const int32_t w = image.width, h = image.height;
    const double phase = index * 1.7;
    // A sun low in the sky, away from the middle.
    const int32_t sunX = w * (2 + index % 3) / 6, sunY = h * 2 / 5, sunR = std::max(h / 12, 2);
    for (int32_t y = 0; y < h; ++y) {
        Pixel8* row = image.Row(y);
        const int32_t t = y * 256 / std::max(h, 1);
        for (int32_t x = 0; x < w; ++x) {
            const double u = static_cast<double>(x) / w;
            // The two waves add at most 0.09, so the hill line stays between 0.53 and 0.71 of the
            // height.
            const int32_t hill = static_cast<int32_t>(h * (0.62 + 0.06 * std::sin(u * 9.0 + phase) +
                                                           0.03 * std::sin(u * 23.0 + phase * 2)));
            Pixel8 p;
            if (y < hill) {
                p.b = static_cast<uint8_t>((m.skyTop.b * (256 - t) + m.horizon.b * t) >> 8);
                p.g = static_cast<uint8_t>((m.skyTop.g * (256 - t) + m.horizon.g * t) >> 8);
                p.r = static_cast<uint8_t>((m.skyTop.r * (256 - t) + m.horizon.r * t) >> 8);
                const int32_t dx = x - sunX, dy = y - sunY;
                if (dx * dx + dy * dy <= sunR * sunR) p = Pixel8{200, 245, 255, 255};
            } else {
                // Darker towards the bottom, with a faint furrow pattern.
                const int32_t shade = 256 - (y - hill) * 96 / std::max(h - hill, 1) - (((x + y * 2) / 6) % 2) * 12;
                p.b = static_cast<uint8_t>(m.ground.b * shade >> 8);
                p.g = static_cast<uint8_t>(m.ground.g * shade >> 8);
                p.r = static_cast<uint8_t>(m.ground.r * shade >> 8);
            }
            p.a = 255;
            row[x] = p;
        }
    }
}

int32_t MakeIcon(ImageBGRA8& image, int32_t size, int kind, Pixel8 colour)
{
    if (!CreateImageBGRA8(image, size, size)) return 0;
    // Size 20 gives centre 10 and radius 8, so shapes built on r span pixels 2 to 18.
    const int32_t c = size / 2, r = size / 2 - 2;
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
            const int32_t dx = x - c, dy = y - c, d2 = dx * dx + dy * dy;
            bool on = false;
            switch (kind % 6) {
            case 0: on = d2 <= r * r; break;                                             // sun
            case 1: on = (std::abs(dx) <= r && std::abs(dy) <= r) &&                   // crop frame
                         (std::abs(dx) >= r - 2 || std::abs(dy) >= r - 2); break;
            // A ring with its upper right quarter left out, since y grows downwards.
            case 2: on = d2 <= r * r && d2 >= (r - 4) * (r - 4) && !(dx > 0 && dy < 0); break;  // turn
            case 3: on = std::abs(dx) + std::abs(dy) <= r; break;                        // diamond
            // For size 20 the tip is at row 3 and the base at row 17, 7 pixels to either side.
            case 4: on = y >= 3 && std::abs(dx) * 2 <= (y - 3) && y <= size - 3; break; // peak
            case 5: on = (std::abs(dx) <= 2 && std::abs(dy) <= r) || (std::abs(dy) <= 2 && std::abs(dx) <= r); break;
            }
            image.Row(y)[x] = on ? colour : Pixel8{0, 0, 0, 0};
        }
    }
    return 1;
}
