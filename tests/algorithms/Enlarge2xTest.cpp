#include "algorithms/Enlarge2x.h"
#include "algorithms/ImageSize.h"
#include "AlgorithmTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The enlargement as it was first written: every strip enlarged three times
// whole and shrunk whole on the help threads. The tiled one must give the
// same bits.
class WholeStripEnlarge2x : public CAlgorithm {
public:
    X3EnlargeParams m_block{sizeof(X3EnlargeParams), 0, 100, 1, 1, 0};

    int Run() override
    {
        if (!m_source || !m_source->HasPixels() || !m_destination) return 0;
        if (!CreateImageBGRA16(*m_destination, 2 * m_source->width, 2 * m_source->height)) return 0;
        if (!PlanStrips(C2XEnlarge::kStripRows, C2XEnlarge::kStripMargin)) return 0;
        return RunStrips();
    }

    int ProcessStrip(StripJob& strip) override
    {
        const ImageBGRA16& buffer = *strip.sourceStrip;
        ScopedImage<ImageBGRA16> big, twice;
        CX3Enlarge enlarger;
        enlarger.m_block = m_block;
        enlarger.SetParent(this, 0, 0);
        if (!enlarger.Enlarge(buffer, *big)) return 0;
        CImageSize shrink;
        shrink.m_block.detail = 100;
        shrink.m_block.sharpen = 50;
        if (!CImageSize::ShrinkArea(shrink, *big, *twice, 2 * buffer.width, 2 * buffer.height)) return 0;
        ImageBGRA16& destination = *m_destination;
        for (int64_t d = int64_t{2} * strip.firstOutputRow; d < int64_t{2} * strip.endOutputRow; ++d) {
            if (d < 0 || d >= destination.height) continue;
            const int64_t from = d - int64_t{2} * strip.firstSourceRow;
            std::memcpy(destination.Row(static_cast<int32_t>(d)), twice->Row(static_cast<int32_t>(from)),
                        static_cast<size_t>(twice->width) * sizeof(Pixel16));
        }
        if (strip.outputStrip && strip.outputStrip != m_destination) FreeImageBuffer(*strip.outputStrip);
        return 1;
    }
};

// Soft gradients, hard discs and diagonal stripes, and some noise: every
// direction code, detail level and ringing weight of the 3x passes occurs.
void FillScene(ImageBGRA16& image, int32_t width, int32_t height)
{
    CreateImageBGRA16(image, width, height);
    uint32_t s = 7;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            s = s * 1664525u + 1013904223u;
            const int32_t noise = static_cast<int32_t>(s >> 22) - 512;
            const bool disc = (x % 23 - 11) * (x % 23 - 11) + (y % 19 - 9) * (y % 19 - 9) < 40;
            const bool stripe = ((x + 2 * y) / 5) % 2 == 0;
            const int32_t base = 8000 + 300 * x % 40000 + 170 * y % 9000;
            auto channel = [&](int32_t lift) {
                return static_cast<uint16_t>(std::clamp(base + lift + noise + (disc ? 30000 : 0) + (stripe ? 6000 : 0), 0, 65535));
            };
            image.Row(y)[x] = Pixel16{channel(0), channel(5000), channel(-3000),
                                      static_cast<uint16_t>(x == y ? 20000 : 65535)};
        }
    }
}

bool SameBits(const ImageBGRA16& a, const ImageBGRA16& b)
{
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.data, b.data, static_cast<size_t>(a.byteSize)) == 0;
}

}  // namespace

TEST(Enlarge2x, TilesGiveTheBitsOfWholeStrips)
{
    ScopedAlgorithmThread thread(3);
    struct Case {
        int32_t width, height, tileColumns;
    };
    // One row, one column, one pixel; odd sizes over two and three strips;
    // tiles far narrower than the columns they read, a last tile of one
    // column, and one tile for the whole width.
    const Case cases[] = {
        {1, 1, 256}, {1, 9, 4}, {9, 1, 4}, {1, 131, 256}, {131, 1, 5},
        {37, 29, 7}, {61, 131, 16}, {97, 250, 32}, {97, 250, 256}, {53, 3, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", tiles of " << c.tileColumns);
        ScopedImage<ImageBGRA16> source, expected, actual;
        FillScene(*source, c.width, c.height);
        WholeStripEnlarge2x reference;
        reference.SetImages(source.get(), expected.get(), nullptr);
        ASSERT_EQ(reference.Run(), 1);
        C2XEnlarge tiled;
        tiled.m_enlargeBlock.grain = 0;
        tiled.m_tileColumns = c.tileColumns;
        tiled.SetImages(source.get(), actual.get(), nullptr);
        ASSERT_EQ(tiled.Run(), 1);
        EXPECT_TRUE(SameBits(*expected, *actual));
    }
}

TEST(Enlarge2x, GrainStillComesOnTop)
{
    ScopedImage<ImageBGRA16> source, plain, grained;
    FillScene(*source, 40, 30);
    C2XEnlarge without;
    without.m_enlargeBlock.grain = 0;
    without.SetImages(source.get(), plain.get(), nullptr);
    ASSERT_EQ(without.Run(), 1);
    C2XEnlarge with;  // grain 40, as the image size algorithm runs it
    with.SetImages(source.get(), grained.get(), nullptr);
    ASSERT_EQ(with.Run(), 1);
    int64_t moved = 0;
    for (int64_t i = 0; i < plain->pixelCount; ++i) {
        const Pixel16& a = plain->Pixels()[i];
        const Pixel16& b = grained->Pixels()[i];
        moved += (a.b != b.b || a.g != b.g || a.r != b.r) ? 1 : 0;
        ASSERT_EQ(a.a, b.a);
    }
    EXPECT_GT(moved, plain->pixelCount / 2);
}

TEST(Enlarge2x, KeepsTheResultOfTheFirstVersion)
{
    // Hashes of the enlargement (no grain) as the first, untiled version
    // computed it: faster passes must leave every bit where it was. 300
    // columns make three tiles of the automatic width.
    struct Case {
        int32_t width, height;
        uint64_t hash;
    };
    const Case cases[] = {
        {61, 131, 16991084380606298329ull},
        {300, 140, 16332494970090250894ull},
        {1, 5, 5370009655934840185ull},
    };
    for (const Case& c : cases) {
        ScopedImage<ImageBGRA16> source, destination;
        FillScene(*source, c.width, c.height);
        C2XEnlarge enlarger;
        enlarger.m_enlargeBlock.grain = 0;
        enlarger.SetImages(source.get(), destination.get(), nullptr);
        ASSERT_EQ(enlarger.Run(), 1);
        uint64_t hash = 14695981039346656037ull;
        const auto* bytes = reinterpret_cast<const uint8_t*>(destination->data);
        for (int64_t i = 0; i < destination->byteSize; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
        EXPECT_EQ(hash, c.hash) << c.width << " x " << c.height;
    }
}
