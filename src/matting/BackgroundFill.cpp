// The fill of the area behind a cut-out subject (blur background): kept
// apart from the actions, whose matting headers name their own mask
// rectangle.
#include "algorithms/ChannelOP.h"
#include "algorithms/ImageInpainting.h"
#include "matting/AfterMattingActions.h"

int32_t InpaintMaskedArea(ImageBGRA16& layer, const Gray8& mask)
{
    if (!mask.HasPixels()) return 0;
    ScopedImage<ImageBGRA16> source;
    if (!CopyImageBGRA16(*source, &layer)) return 0;
    ScopedImage<Gray8> grown;
    CChannelOP grow;
    if (!grow.Dilate(mask, *grown, 2)) return 0;
    InpaintParams params{grown.get(), 32, 1, 1, 0};
    CImageInpainting inpainting;
    inpainting.SetImages(source.get(), &layer, &params);
    return inpainting.Run() == 1 ? 1 : 0;
}
