// Image lists: a growable list of 8-bit pictures owned by the list (skin
// images with several states, strips of animation frames).
#pragma once

#include "core/PixelBuffers.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ImageList {
public:
    ImageList() = default;
    ~ImageList() { Clear(); }
    ImageList(const ImageList&) = delete;
    ImageList& operator=(const ImageList&) = delete;

    int Count() const { return static_cast<int>(m_images.size()); }
    ImageBGRA8& operator[](int index) { return *m_images[static_cast<size_t>(index)]; }
    const ImageBGRA8& operator[](int index) const { return *m_images[static_cast<size_t>(index)]; }

    // Takes the picture over (the record is left empty).
    void Append(ImageBGRA8& image);
    void Clear();

private:
    struct Free {
        void operator()(ImageBGRA8* image) const;
    };
    std::vector<std::unique_ptr<ImageBGRA8, Free>> m_images;
};

int LoadImageIntoList(ImageList& list, std::u16string_view path);
int LoadImageIntoList(ImageList& list, const std::string& utf8Path);
int AppendImageCopy(ImageList& list, const ImageBGRA8& image);
// Cuts a horizontal strip of frames of frameWidth each (frame count = picture
// width / frameWidth) into the list, which must be empty.
int LoadImageFrames(std::u16string_view path, ImageList& list, int frameWidth);
int LoadImageFrames(const std::string& utf8Path, ImageList& list, int frameWidth);
// Appends the frames of a strip to a list that may already hold pictures.
int LoadImageFrameList(ImageList& list, std::u16string_view path, int frameWidth);
int LoadImageFrameList(ImageList& list, const std::string& utf8Path, int frameWidth);
// Resamples the pictures first..end-1 to width, keeping their aspect.
int ResizeImageListToWidth(ImageList& list, int width, int first, int end);
void ClearImageList(ImageList& list);
void DestroyImageList(std::unique_ptr<ImageList>& list);
