/*
 * Fills, cuts and rescales lists of 8-bit pictures, where the list owns the pixels. Pictures enter
 * through Append, which empties the record it is given, so the loaders build a picture in a local
 * holder and hand it over once it is complete. The overloads taking UTF-16 paths convert to UTF-8
 * and forward.
 */
#include "core/ImageList.h"

#include "core/ImageCodec.h"
#include "core/ImageResample.h"
#include "core/codecs/CodecCommon.h"
#include "platform/Utf.h"

#include <cstring>

// The pixel buffer goes first, because its address is lost once the record is deleted.
void ImageList::Free::operator()(ImageBGRA8* image) const
{
    FreeImageBuffer(*image);
    delete image;
}

void ImageList::Append(ImageBGRA8& image)
{
    auto* owned = new ImageBGRA8{};
    std::unique_ptr<ImageBGRA8, Free> holder(owned);
    // The new record is still empty while the vector grows: if that throws, the holder deletes it
    // and the caller keeps its pixels.
    m_images.push_back(std::move(holder));
    *owned = image;
    image = ImageBGRA8{};
}

void ImageList::Clear()
{
    m_images.clear();
}

int LoadImageIntoList(ImageList& list, const std::string& utf8Path)
{
    ScopedImage<ImageBGRA8> image;
    if (!LoadImageFile(utf8Path, *image)) return 0;
    list.Append(*image);
    return 1;
}

int LoadImageIntoList(ImageList& list, std::u16string_view path)
{
    return LoadImageIntoList(list, platform::ToUtf8(path));
}

int AppendImageCopy(ImageList& list, const ImageBGRA8& image)
{
    ScopedImage<ImageBGRA8> copy;
    if (!CopyImageBGRA8(*copy, &image)) return 0;
    list.Append(*copy);
    return 1;
}

int LoadImageFrames(const std::string& utf8Path, ImageList& list, int frameWidth)
{
    // Frames are cut into fresh pictures only: a list that already holds some
    // would have its pictures overwritten by slices of another size.
    if (frameWidth <= 0 || list.Count() != 0) return 0;
    ScopedImage<ImageBGRA8> strip;
    if (!LoadImageFile(utf8Path, *strip)) return 0;
    // Columns past the last whole frame are ignored: 100 pixels at frameWidth 32 give 3 frames and
    // leave 4 columns. A strip narrower than one frame gives no frames and still answers 1.
    const int frames = strip->width / frameWidth;
    for (int i = 0; i < frames; ++i) {
        ScopedImage<ImageBGRA8> frame;
        if (!CreateImageBGRA8(*frame, frameWidth, strip->height)) {
            // This drops only frames made by this call, since the list was empty on entry.
            list.Clear();
            return 0;
        }
        for (int32_t y = 0; y < strip->height; ++y) {
            std::memcpy(frame->Row(y), strip->Row(y) + static_cast<int64_t>(i) * frameWidth,
                        static_cast<size_t>(frameWidth) * 4);
        }
        list.Append(*frame);
    }
    return 1;
}

int LoadImageFrames(std::u16string_view path, ImageList& list, int frameWidth)
{
    return LoadImageFrames(platform::ToUtf8(path), list, frameWidth);
}

int LoadImageFrameList(ImageList& list, const std::string& utf8Path, int frameWidth)
{
    // LoadImageFrames accepts only an empty list, so the strip is cut into a temporary one and
    // copied over.
    ImageList frames;
    if (!LoadImageFrames(utf8Path, frames, frameWidth)) return 0;
    for (int i = 0; i < frames.Count(); ++i) {
        if (!AppendImageCopy(list, frames[i])) return 0;
    }
    return 1;
}

int LoadImageFrameList(ImageList& list, std::u16string_view path, int frameWidth)
{
    return LoadImageFrameList(list, platform::ToUtf8(path), frameWidth);
}

int ResizeImageListToWidth(ImageList& list, int width, int first, int end)
{
    if (width <= 0) return 0;
    if (first < 0) first = 0;
    if (end > list.Count()) end = list.Count();
    for (int i = first; i < end; ++i) {
        ImageBGRA8& image = list[i];
        if (!image.HasPixels() || image.width <= 0) return 0;
        // A 200 x 100 picture at width 50 gets height 50 x 100 / 200 = 25. A height that rounds
        // down to 0 is raised to 1 by the resampler.
        const int64_t height = int64_t{width} * image.height / image.width;
        ScopedImage<ImageBGRA8> resized;
        // Factor 2 averages 2 x 2 samples a pixel; the zero rectangle has left == right, which
        // selects the whole source.
        if (!ResampleImageBGRA8(image, *resized, width, static_cast<int32_t>(height), 2, 0, 0, 0, 0)) return 0;
        codecs::AdoptImage(image, *resized);
    }
    return 1;
}

void ClearImageList(ImageList& list)
{
    list.Clear();
}

void DestroyImageList(std::unique_ptr<ImageList>& list)
{
    list.reset();
}
