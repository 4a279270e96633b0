// CClickWave: a ring that grows and fades at a click point for half a second,
// then marks itself closed so the window drops and deletes it.
#pragma once

#include "ui/Sprite.h"

constexpr uint32_t kClickWaveMs = 500;

class CClickWave : public CAnimationSprite {
public:
    CClickWave() { m_inputFlags = 1; }
    // Start tick now, end tick 500 ms later, then CSprite::Create. 1/0.
    int32_t Start(CSprite* parent, CRenderWindow* window, int32_t id, int32_t left, int32_t top,
                  int32_t right, int32_t bottom, int32_t layer);
    int32_t Render(uint32_t tick) override;
};
