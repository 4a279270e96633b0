/*
 * Maps the result's alpha through the curve box's table. ResetMaskLevelCurve builds the straight
 * table; ApplyMaskLevelCurve takes the histogram picture first and changes the alpha last, because
 * the picture is made from that same alpha.
 */
#include "matting/MaskLevelCurve.h"

#include <algorithm>

#include "algorithms/ImageSize.h"
#include "app/CurveBox.h"

void ResetMaskLevelCurve(CCurveBox& curve)
{
    curve.m_points.clear();
    for (int32_t v : {0, 65535}) {
        CurvePoint p;
        p.x = v;
        p.y = v;
        p.kind = kCurvePointEnd;
        curve.m_points.push_back(p);
    }
    curve.m_valueMode = 2;
    CCurveBox::BuildCurveTable(&curve, 1);
}

void ApplyMaskLevelCurve(CCurveBox& curve, ImageBGRA16& thumbnail, ImageBGRA16& result)
{
    if (!result.HasPixels()) return;
    int32_t tw = kThumbnailLongSide, th = kThumbnailLongSide;
    // 2000 x 1000 gives 512 x 256. For 5000 x 4 the short side would come out as 0, hence the
    // lower limit of 1.
    if (result.width >= result.height) th = std::max(1, result.height * kThumbnailLongSide / result.width);
    else tw = std::max(1, result.width * kThumbnailLongSide / result.height);
    {
        platform::CSingleLock guard(curve.m_lock);
        // Detached under the lock before the resize rewrites the thumbnail; if the resize fails,
        // the box stays without a source.
        curve.m_histogramSource = nullptr;
    }
    CImageSize sizer;
    if (CImageSize::ResizeBilinear(sizer, result, thumbnail, tw, th)) {
        for (int64_t i = 0; i < thumbnail.pixelCount; ++i) {
            Pixel16& p = thumbnail.Pixels()[i];
            p.b = p.g = p.r = p.a;
        }
        {
            platform::CSingleLock guard(curve.m_lock);
            curve.m_histogramSource = &thumbnail;
            BuildChannelHistograms(&curve);
        }
        curve.MarkDirty();
    }
    const std::vector<uint16_t>& table = curve.m_table;
    if (table.size() != static_cast<size_t>(kCurveTableSize)) return;
    Pixel16* p = result.Pixels();
    for (int64_t i = 0; i < result.pixelCount; ++i) p[i].a = table[p[i].a];
}
