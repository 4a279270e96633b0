// CSProgress: the busy indicator. A white ring pattern drawn procedurally
// every frame over the square at the sprite's top left, turning with the
// clock, with an optional two-digit percent label in its centre. The render
// window owns one (ShowProgress, HideProgress).
#pragma once

#include <vector>

#include "ui/MessageSprite.h"

class CSProgress : public CDialogControl {
public:
    CSProgress();
    ~CSProgress() override;

    // Draws "%02d" into the label; ignored for the same percent or while hidden.
    void SetPercent(int32_t percent);
    // Hiding frees the label and forgets its percent.
    void Show(int32_t show);
    void FreeLabel();
    int32_t Draw(uint32_t tick) override;
    const ImageBGRA8& Label() const { return m_label; }

private:
    // Per sample of the square: distance from the centre and the whole
    // degrees of the angle, made once per size.
    struct Sample {
        double h;
        int32_t angle;  // -1 where the angle is undefined (the centre)
    };
    void BuildGeometry(int32_t r);
    int32_t PatternValue(const Sample& s, int32_t g, int32_t sdeg) const;

    ImageBGRA8 m_label{};
    int32_t m_lastPercent = -1;
    int32_t m_geometryRadius = -1;
    std::vector<Sample> m_samples;  // 4 a pixel, render thread only
};
