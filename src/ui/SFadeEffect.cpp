/*
 * Feeds a picture back into itself: the blurred, brightened result of one frame is the input of
 * the next, and a copy goes to the sprite's surface. SetPicture must come before the first Render,
 * because a frame without a picture closes the effect.
 */
#include "ui/SFadeEffect.h"

#include <algorithm>
#include <cstring>

#include "core/GaussBlur8.h"
#include "core/ImageResample.h"

namespace {

constexpr int32_t kMargin = 10;
constexpr int32_t kOpacityStep = 24;
constexpr int32_t kMaxFrames = 11;

// Multiplies B, G and R, saturating at 255.
void Brighten(ImageBGRA8& image, int32_t factor)
{
    for (int64_t i = 0; i < image.pixelCount; ++i) {
        Pixel8& p = image.Pixels()[i];
        p.b = static_cast<uint8_t>(std::min(p.b * factor, 255));
        p.g = static_cast<uint8_t>(std::min(p.g * factor, 255));
        p.r = static_cast<uint8_t>(std::min(p.r * factor, 255));
    }
}

}  // namespace

CSFadeEffect::~CSFadeEffect() { FreeImageBuffer(m_picture); }

void CSFadeEffect::SetPicture(const ImageBGRA8& image, bool fromSnapshot)
{
    if (!image.HasPixels()) {
        return;
    }
    FreeImageBuffer(m_picture);
    if (!CreateImageBGRA8(m_picture, image.width + 2 * kMargin, image.height + 2 * kMargin)) {
        return;
    }
    std::memset(m_picture.data, 0, static_cast<size_t>(m_picture.byteSize));
    for (int32_t y = 0; y < image.height; ++y) {
        const Pixel8* s = image.Row(y);
        Pixel8* d = m_picture.Row(y + kMargin) + kMargin;
        for (int32_t x = 0; x < image.width; ++x) {
            // Moves each channel a quarter of the way to white: 0 becomes 63, 100 becomes 138 and
            // 255 stays 255.
            d[x] = Pixel8{static_cast<uint8_t>((3 * s[x].b + 255) / 4), static_cast<uint8_t>((3 * s[x].g + 255) / 4),
                          static_cast<uint8_t>((3 * s[x].r + 255) / 4), fromSnapshot ? uint8_t{255} : s[x].a};
        }
    }
}

void CSFadeEffect::PictureToSurface()
{
    // The surface and the picture may differ in size, so only their common area is copied.
    const int32_t w = std::min(m_surface.width, m_picture.width);
    const int32_t h = std::min(m_surface.height, m_picture.height);
    for (int32_t y = 0; y < h; ++y) {
        std::memcpy(m_surface.Row(y), m_picture.Row(y), static_cast<size_t>(w) * 4);
    }
}

int32_t CSFadeEffect::Render(uint32_t)
{
    platform::CSingleLock guard(m_lock);
    if (!EnsureSurface() || !m_surface.HasPixels()) {
        return 0;
    }
    // From 255 the opacity runs 254, 230 and so on down to 14, which makes eleven frames; the
    // twelfth call gets -10 and closes.
    const int32_t next = m_opacity == 255 ? 254 : m_opacity - kOpacityStep;
    if (next < 0 || m_frames >= kMaxFrames || !m_picture.HasPixels()) {
        m_opacity = 0;
        Invalidate(0, 0, 0, 0, 1);
        m_closed = 1;
        return 1;
    }
    m_opacity = next;
    ImageBGRA8 work{};
    if (m_frames == 0) {
        if (GaussBlurImageBGRA8(m_picture, work, 1)) {
            Brighten(work, 3);
            std::swap(work, m_picture);
        }
    } else {
        ImageBGRA8 half{};
        // Blurring at half size handles a quarter of the pixels, and the enlargement widens the
        // glow. If a step fails the picture stays as it was, but the frame still counts.
        if (ResampleImageBGRA8(m_picture, half, m_picture.width / 2, m_picture.height / 2, 1, 0, 0, 0, 0) &&
            GaussBlurImageBGRA8(half, work, 2)) {
            Brighten(work, 4);
            ResizeImageBGRA8Bilinear(work, m_picture, m_picture.width, m_picture.height, -1, -1);
        }
        FreeImageBuffer(half);
    }
    FreeImageBuffer(work);
    PictureToSurface();
    ++m_frames;
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}
