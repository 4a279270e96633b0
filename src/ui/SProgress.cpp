/*
 * Paints a turning white pattern from distances and angles computed once per size, then blends a
 * ready-made percent label over its middle. Each Draw rebuilds that table if the radius changed,
 * turns the tick into two angles and averages four samples into a pixel's alpha. SetPercent
 * renders and scales the label beforehand, so a frame only has to blend it.
 */
#include "ui/SProgress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/ImageResample.h"
#include "ui/DrawPrimitives.h"
#include "ui/UIResources.h"

namespace {

constexpr double kPi = 3.14159265359;
constexpr int32_t kLabelWidth = 42;
constexpr int32_t kLabelHeight = 27;

}  // namespace

CSProgress::CSProgress() { m_inputFlags = 3; }

CSProgress::~CSProgress() { FreeImageBuffer(m_label); }

void CSProgress::FreeLabel()
{
    platform::CSingleLock guard(m_lock);
    FreeImageBuffer(m_label);
}

void CSProgress::Show(int32_t show)
{
    if (!show) {
        // The label goes, so the percent it showed is forgotten with it: the
        // next run's first report draws a label even when the value repeats.
        FreeLabel();
        m_lastPercent = -1;
    }
    CSprite::Show(show);
}

void CSProgress::SetPercent(int32_t percent)
{
    if (percent == m_lastPercent || !m_visible) {
        return;
    }
    FreeLabel();
    m_lastPercent = percent;
    char text[16];
    std::snprintf(text, sizeof text, "%02d", percent);
    std::u16string digits(text, text + std::strlen(text));
    ImageBGRA8 label{};
    if (!CreateImageBGRA8(label, kLabelWidth, kLabelHeight)) {
        return;
    }
    std::memset(label.data, 0, static_cast<size_t>(label.byteSize));
    DrawDigits(digits, GetUIResources().kit, label, 0, 0, 0xFFDCDCDC, true);
    platform::CSingleLock guard(m_lock);
    const int32_t s = std::min(Width(), Height());
    const int32_t d = s * 16 / 50;
    // The label is scaled to about a third of the shorter side: side 100 gives 32 by 16. From side
    // 169, where d reaches 54, the 42 by 27 image is kept and m_label takes over its buffer, so
    // only the scaling branch frees the local one.
    if (d >= 54) {
        m_label = label;
    } else {
        ResampleImageBGRA8(label, m_label, d, d / 2, 2, 0, 0, 0, 0);
        FreeImageBuffer(label);
    }
    m_dirty = 1;
}

void CSProgress::BuildGeometry(int32_t r)
{
    const int32_t n = 2 * r;
    m_samples.assign(static_cast<size_t>(n) * n * 4, Sample{0.0, -1});
    const double offsets[4][2] = {{0.5, 0.5}, {0.0, 0.5}, {0.5, 0.0}, {0.0, 0.0}};
    size_t k = 0;
    for (int32_t j = 0; j < n; ++j) {
        for (int32_t i = 0; i < n; ++i) {
            for (const auto& o : offsets) {
                const double x = (i - r) + o[0];
                const double y = (j - r) + o[1];
                Sample s{std::sqrt(x * x + y * y), -1};
                // The arc tangent of the quotient, as the pattern is defined;
                // at the centre the quotient is 0/0 and no angle is needed.
                if (x != 0.0 || y != 0.0) {
                    // The arc tangent covers half a turn, so angles fall between about 90 and 270
                    // and opposite points share one; the pattern thus repeats twice around the
                    // centre. A zero x with nonzero y divides to infinity, which atan accepts.
                    s.angle = static_cast<int32_t>((std::atan(y / x) + kPi) * 180.0 / kPi);
                }
                m_samples[k++] = s;
            }
        }
    }
    m_geometryRadius = r;
}

int32_t CSProgress::PatternValue(const Sample& s, int32_t g, int32_t sdeg) const
{
    const double R = m_geometryRadius;
    const double h = s.h;
    // Adding 360 keeps the remainder from going negative for sdeg up to 359. Angle 95 with sdeg
    // 270 gives 185 % 180 = 5, which is inside the gap.
    auto inGap = [&] { return s.angle >= 0 && ((s.angle - sdeg + 360) % 180) <= 10; };
    if (h < 0.5 * R) {
        return (0.37 * R < h && h < 0.4 * R && !inGap()) ? 192 : 0;
    }
    if (h < 0.75 * R) {
        // A growing g moves this band's gap towards smaller angles, while sdeg moves the other two
        // bands' gaps towards larger ones, so they turn against each other.
        const int32_t m = (g + s.angle) % 180;
        return (m >= 11 && m <= 169) ? 144 : 0;
    }
    return (0.8 * R < h && h < R && !inGap()) ? 96 : 0;
}

int32_t CSProgress::Draw(uint32_t tick)
{
    if (!m_surface.HasPixels()) {
        return 0;
    }
    const int32_t r = std::min(Width(), Height()) / 2;
    const int32_t n = 2 * r;
    if (r != m_geometryRadius) {
        BuildGeometry(r);
    }
    const int32_t g = static_cast<int32_t>(tick / 100);
    const int32_t sdeg = static_cast<int32_t>((tick / 50) % 360);
    const Sample* sample = m_samples.data();
    for (int32_t j = 0; j < n; ++j) {
        Pixel8* row = m_surface.Row(j);
        for (int32_t i = 0; i < n; ++i, sample += 4) {
            const int32_t sum = PatternValue(sample[0], g, sdeg) + PatternValue(sample[1], g, sdeg) +
                                PatternValue(sample[2], g, sdeg) + PatternValue(sample[3], g, sdeg);
            // The average softens edges: two of four samples in the outer band give 2 * 96 / 4 =
            // 48.
            row[i] = Pixel8{255, 255, 255, static_cast<uint8_t>(sum / 4)};
        }
    }
    if (m_label.HasPixels()) {
        AlphaBlendImage(m_surface, m_label, (n - m_label.width) / 2, (n - m_label.height) / 2, true, 256);
    }
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}
