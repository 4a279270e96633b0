// Fixtures for the album list tests: photo files made in code (exiftool adds
// embedded thumbnails), and a headless window holding a photo list.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "album/HelpLoaderThread.h"
#include "album/PhotoList.h"
#include "core/ImageCodec.h"
#include "core/JpegCodec.h"
#include "support/SyntheticDng.h"
#include "support/TempDir.h"
#include "ui/SpriteTestKit.h"

namespace album_test {

// Blue left half, yellow right half.
inline void WriteHalves(const std::string& path, int32_t width, int32_t height)
{
    ScopedImage<ImageBGRA8> image;
    ASSERT_EQ(CreateImageBGRA8(*image, width, height), 1);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            image->Row(y)[x] = x < width / 2 ? Pixel8{200, 40, 20, 255} : Pixel8{30, 210, 220, 255};
    if (GetImageFileType(std::string_view(path)) == kFileTypeJpeg) {
        ASSERT_EQ(SaveImageAsJpeg(*image, path, nullptr, 90), 1);
    } else {
        ASSERT_EQ(SaveImageFile(*image, path, 0), 1);
    }
}

inline void WriteSolid(const std::string& path, int32_t width, int32_t height, Pixel8 colour)
{
    ScopedImage<ImageBGRA8> image;
    ASSERT_EQ(CreateImageBGRA8(*image, width, height), 1);
    std::fill(image->Pixels(), image->Pixels() + image->pixelCount, colour);
    ASSERT_EQ(SaveImageFile(*image, path, 0), 1);
}

// A 2000 x 1200 JPEG (above the size that uses the embedded thumbnail) with a
// green 160 x 120 EXIF thumbnail.
inline void WriteBigJpegWithThumbnail(const TempDir& dir, const std::string& name)
{
    WriteHalves(dir.File(name), 2000, 1200);
    const std::string thumb = dir.File(name + ".thumb.jpg");
    WriteSolid(thumb, 160, 120, Pixel8{60, 180, 90, 255});
    ASSERT_EQ(std::system(("exiftool -q -overwrite_original '-ThumbnailImage<=" + thumb + "' '" +
                           dir.File(name) + "' >/dev/null 2>&1").c_str()),
              0);
    std::remove(thumb.c_str());
}

inline void WriteDng(const std::string& path) { WriteBytes(path, MakeSyntheticDng()); }

inline bool Near(Pixel8 a, Pixel8 b, int tolerance = 16)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// A photo list of the given size inside a probe parent on a headless window.
template <class List = CSPhotoList>
struct PhotoListRig {
    explicit PhotoListRig(int32_t width = 640, int32_t height = 480) : rig(width + 20, height + 20)
    {
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        parent = rig.Probe(0, 0, width + 20, height + 20);
        list = std::make_unique<List>();
        list->m_inputFlags = kSpriteTakesInput;
        created = list->Create(rig.window.get(), parent, 102, 0, 0, width, height, 1);
        parent->AddChild(list.get());
        list->m_itemMotion = 0;
    }
    ~PhotoListRig()
    {
        FirstPassLoader().Stop();
        SecondPassLoader().Stop();
        DrainQueues();
        if (list) list->Release(1);
        SetProgramFolder(u"");
    }
    // Serves every queued request on this thread, second passes included.
    static void ServeAll()
    {
        while (FirstPassLoader().ServeFront() || SecondPassLoader().ServeFront()) {
        }
    }
    // Drops what an earlier test left queued.
    static void DrainQueues()
    {
        while (FirstPassLoader().QueueLength() || SecondPassLoader().QueueLength()) ServeAll();
    }
    std::vector<SpriteMessage> Pump()
    {
        rig.host.PumpPending();
        auto out = parent->messages;
        parent->messages.clear();
        return out;
    }

    WindowRig rig;
    CProbeSprite* parent = nullptr;
    std::unique_ptr<List> list;
    int32_t created = 0;
};

}  // namespace album_test
