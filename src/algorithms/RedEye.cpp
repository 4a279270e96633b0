/*
 * Takes the red out of marked pupils. Run finds the box of the marked region, fills m_weights with
 * one redness weight per box pixel, softens that plane and lets ApplyRedEye recolour the
 * destination through it. The weights are read from the source before the destination is written,
 * so source and destination may be the same image.
 */
#include "algorithms/RedEye.h"

#include "core/ColorConvert.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// One factor of 0..255 for each 16-bit hue, saturation and lightness value. Hue 10000 gives 255 -
// 127 = 128, saturation 17000 gives 127 and lightness 27500 gives 127.
struct RednessTables {
    std::array<uint8_t, 65536> hue{};
    std::array<uint8_t, 65536> saturation{};
    std::array<uint8_t, 65536> lightness{};

    RednessTables()
    {
        for (int32_t g = 0; g < 65536; ++g) {
            const int32_t d = std::min(g, 65536 - g);  // distance from pure red
            hue[g] = static_cast<uint8_t>(d < 8000 ? 255 : d < 12000 ? 255 - (d - 8000) * 255 / 4000 : 0);
            saturation[g] = static_cast<uint8_t>(
                g < 12000 ? 0 : static_cast<int32_t>(std::min((g - 12000) / 10000.0, 1.0) * 255));
            if (g < 1000) {
                lightness[g] = 0;
            } else if (g < 3000) {
                lightness[g] = static_cast<uint8_t>((g - 1000) * 255 / 3000);
            } else if (g < 20000) {
                lightness[g] = 255;
            } else {
                lightness[g] = static_cast<uint8_t>(std::max((35000 - g) / 15000.0, 0.0) * 255);
            }
        }
    }
};

const RednessTables& Tables()
{
    // Built once, on the first call; C++ makes that initialisation safe across threads.
    static const RednessTables tables;
    return tables;
}

}  // namespace

CRedEye::CRedEye() = default;

CRedEye::~CRedEye() { FreeGray8(m_weights); }

uint8_t CRedEye::RednessWeight(const Pixel16& pixel, uint8_t regionValue)
{
    if (regionValue == 0) return 0;
    const RednessTables& t = Tables();
    Pixel16 hsl = pixel;
    RgbToHsl16(&hsl, 1);
    // Four factors of up to 255 exceed 32 bits, hence the double; dividing by 255^3 brings the
    // product back to 0..255. Factors 128, 255, 127 and 255 give 63.
    const double product = static_cast<double>(t.hue[hsl.r]) * regionValue * t.saturation[hsl.g] * t.lightness[hsl.b];
    return static_cast<uint8_t>(product / 16581375.0);
}

int CRedEye::RednessWeights(const Gray8& region)
{
    const int32_t bw = m_box.right - m_box.left;
    const int32_t bh = m_box.bottom - m_box.top;
    if (!CreateGray8(m_weights, bw, bh)) return 0;
    for (int32_t y = 0; y < bh; ++y) {
        const Pixel16* row = m_source->Row(m_box.top + y);
        const uint8_t* mask = region.Row(m_box.top + y);
        uint8_t* out = m_weights.Row(y);
        // The weight plane starts at the box corner, while source and region use picture
        // coordinates.
        for (int32_t x = 0; x < bw; ++x) out[x] = RednessWeight(row[m_box.left + x], mask[m_box.left + x]);
    }
    return 1;
}

void CRedEye::ApplyRedEye()
{
    for (int32_t y = 0; y < m_weights.height; ++y) {
        const uint8_t* weight = m_weights.Row(y);
        Pixel16* row = m_destination->Row(m_box.top + y) + m_box.left;
        for (int32_t x = 0; x < m_weights.width; ++x) {
            const int32_t f = weight[x];
            if (f == 0) continue;
            Pixel16& p = row[x];
            // The weight counts double, so from 128 on red is replaced completely. With weight 60,
            // k is 120, and red 50000 over a larger neighbour channel of 10000 becomes 31176.
            const int32_t k = std::min(2 * f, 255);
            p.r = static_cast<uint16_t>((std::max(p.g, p.b) * k + (255 - k) * p.r) / 255);
        }
    }
}

int CRedEye::Run()
{
    const RedEyeParams* params = static_cast<const RedEyeParams*>(m_params);
    if (!params || !params->region || !params->region->HasPixels()) return 0;
    if (!m_source || !m_destination || !m_source->HasPixels()) return 0;
    const Gray8& region = *params->region;
    const int32_t w = m_source->width, h = m_source->height;
    if (region.width != w || region.height != h) return 0;

    CChannelOP::BoundingRect(m_box, region);
    const int32_t bw = m_box.right - m_box.left;
    const int32_t bh = m_box.bottom - m_box.top;
    if (bw < 4 || bh < 4 || bw > w / 2 || bh > h / 2) return 0;

    if (!RednessWeights(region)) return 0;
    SetProgress(20);
    ScopedImage<Gray8> softened;
    CChannelOP op;
    op.SetParent(this, 0, 0);
    if (!op.BlurMask(*softened, 1.0, m_weights)) return 0;
    if (!CopyGray8(m_weights, *softened)) return 0;
    SetProgress(60);

    if (m_source != m_destination && !CopyImageBGRA16(*m_destination, m_source)) return 0;
    ApplyRedEye();
    return 1;
}
