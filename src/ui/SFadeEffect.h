// CSFadeEffect: a glow that blooms out of a part of the screen (a closing
// dialog, a pressed panel item): each frame blurs and brightens the last one
// while the opacity drops by 24; after 11 frames it closes itself and the
// window deletes it.
#pragma once

#include "ui/Sprite.h"

class CSFadeEffect : public CSprite {
public:
    ~CSFadeEffect() override;
    // The picture: the image lightened, with a 10-pixel empty margin; opaque
    // when it came from the back buffer. Ignored without pixels.
    void SetPicture(const ImageBGRA8& image, bool fromSnapshot);
    int32_t Render(uint32_t tick) override;
    int32_t FramesDrawn() const { return m_frames; }

private:
    void PictureToSurface();

    ImageBGRA8 m_picture{};
    int32_t m_frames = 0;
};
