#include "matting/InOutMatting.h"

#include "core/ColorConvert.h"
#include "matting/PolygonFill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A textured subject (striped orange ellipse with a two-pixel soft edge) on a
// textured blue-green background, with the true coverage of every pixel, and
// the marks a user would draw: an octagon well inside the subject and one
// well around it.
struct MarkedPhoto {
    ScopedImage<ImageBGRA16> image;
    ScopedImage<Gray8> inside;
    ScopedImage<Gray8> outside;
    std::vector<double> truth;

    MarkedPhoto(int32_t w, int32_t h)
    {
        CreateImageBGRA16(*image, w, h);
        truth.resize(static_cast<size_t>(w) * h);
        const double cx = w * 0.5, cy = h * 0.52, rx = w * 0.3, ry = h * 0.33;
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> noise(-6, 6);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const double dx = (x - cx) / rx, dy = (y - cy) / ry;
                const double d = (1 - std::sqrt(dx * dx + dy * dy)) * std::min(rx, ry);
                const double cover = std::clamp(d / 2 + 0.5, 0.0, 1.0);
                const auto u8 = [](double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); };
                const Pixel16 f = ConvertPixelFromSrgb(Pixel8{u8(50 + noise(rng)), u8(125 + 15 * std::sin(y / 4.0)),
                                                              u8(205 + 25 * std::sin(x / 3.0)), 255});
                const Pixel16 b = ConvertPixelFromSrgb(Pixel8{u8(110 + noise(rng)), u8(150 + 30 * std::sin((x + y) / 7.0)),
                                                              u8(60 + noise(rng)), 255});
                const auto mix = [&](uint16_t fc, uint16_t bc) {
                    return static_cast<uint16_t>(cover * fc + (1 - cover) * bc + 0.5);
                };
                image->Row(y)[x] = Pixel16{mix(f.b, b.b), mix(f.g, b.g), mix(f.r, b.r), 65535};
                truth[static_cast<size_t>(y) * w + x] = cover;
            }
        }
        FillOctagon(*inside, cx, cy, rx * 0.8, ry * 0.8);
        FillOctagon(*outside, cx, cy, rx * 1.3, ry * 1.3);
    }

    void FillOctagon(Gray8& plane, double cx, double cy, double rx, double ry)
    {
        CreateGray8(plane, image->width, image->height);
        std::vector<PolygonPoint> p;
        for (int k = 0; k <= 8; ++k) {
            const double t = 2 * kPi * (k % 8) / 8;
            p.push_back({static_cast<int32_t>(std::lround(cx + rx * std::cos(t))),
                         static_cast<int32_t>(std::lround(cy + ry * std::sin(t)))});
        }
        FillPolygonMask(static_cast<int32_t>(p.size()), p.data(), plane);
    }
};

struct Result {
    int ok;
    ScopedImage<ImageBGRA16> out;
};

InOutMattingParams Params(const Gray8* in, const Gray8* out)
{
    return InOutMattingParams{sizeof(InOutMattingParams), 2, in, out};
}

int RunMatting(CInOutMatting& matting, ImageBGRA16& source, ImageBGRA16& destination,
               const InOutMattingParams& params)
{
    matting.SetImages(&source, &destination, &params);
    return matting.Run();
}

// Writes the cut-out as raw BGRA when BREVANT_INOUT_DUMP names a file, for a
// look with an image viewer (converted to PNG outside the test).
void DumpIfAsked(const ImageBGRA16& image)
{
    const char* path = std::getenv("BREVANT_INOUT_DUMP");
    if (!path) return;
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return;
    for (int64_t i = 0; i < image.pixelCount; ++i) {
        Pixel8 p = ConvertPixelToBGRA8(image.Pixels()[i]);
        std::fwrite(&p, 4, 1, f);
    }
    std::fclose(f);
}

}  // namespace

TEST(InOutMatting, SyntheticSubjectMatchesTruth)
{
    MarkedPhoto photo(320, 240);
    ScopedImage<ImageBGRA16> result;
    ASSERT_TRUE(CopyImageBGRA16(*result, photo.image.get()));
    CInOutMatting matting;
    const InOutMattingParams params = Params(photo.inside.get(), photo.outside.get());
    ASSERT_EQ(1, RunMatting(matting, *photo.image, *result, params));
    DumpIfAsked(*result);

    double sad = 0;
    int64_t wrong = 0, band = 0;
    for (int64_t i = 0; i < result->pixelCount; ++i) {
        const double alpha = result->Pixels()[i].a / 65535.0;
        const double err = std::abs(alpha - photo.truth[static_cast<size_t>(i)]);
        sad += err;
        if (err > 0.5) ++wrong;
        if (matting.Trimap().data[i] == kTrimapUnknown) ++band;
    }
    const double wrongShare = static_cast<double>(wrong) / static_cast<double>(result->pixelCount);
    const double sadPerPixel = sad / static_cast<double>(result->pixelCount);
    std::printf("in/out matting: band %.1f%% of the picture, wrong %.3f%%, SAD %.1f (%.4f a pixel)\n",
                100.0 * band / result->pixelCount, 100 * wrongShare, sad, sadPerPixel);
    // The band is over a quarter of the picture. A pixel counts as wrong when
    // its alpha is off by more than half: allowing 1% of the picture lets a
    // ring along the edge go wrong, never a sizeable part of the band (this
    // run: 0.001%). The mean error of 0.02 allows about 7% in the band, most
    // of it the soft edge's ramp (this run: 0.012).
    EXPECT_LT(wrongShare, 0.01);
    EXPECT_LT(sadPerPixel, 0.02);
}

TEST(InOutMatting, KnownPixelsAndBothMarks)
{
    // Left half inside, right half outside, column 3 marked both ways; no band.
    const int32_t w = 8, h = 6;
    ScopedImage<ImageBGRA16> src, dst;
    ScopedImage<Gray8> in, out;
    CreateImageBGRA16(*src, w, h);
    CreateGray8(*in, w, h);
    CreateGray8(*out, w, h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            src->Row(y)[x] = Pixel16{static_cast<uint16_t>(x * 4000), static_cast<uint16_t>(y * 9000), 1234, 65535};
            in->Row(y)[x] = x <= 3 ? 200 : 0;
            out->Row(y)[x] = x >= 3 ? 10 : 255;
        }
    }
    ASSERT_TRUE(CopyImageBGRA16(*dst, src.get()));
    CInOutMatting matting;
    ASSERT_EQ(1, RunMatting(matting, *src, *dst, Params(in.get(), out.get())));
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const Pixel16 s = src->Row(y)[x], d = dst->Row(y)[x];
            EXPECT_EQ(x <= 3 ? 65535 : 0, d.a) << x << "," << y;
            EXPECT_TRUE(s.b == d.b && s.g == d.g && s.r == d.r) << x << "," << y;
        }
    }
    EXPECT_EQ(kTrimapForeground, matting.Trimap().Row(0)[3]);
}

TEST(InOutMatting, FailsWithoutUsablePlanes)
{
    ScopedImage<ImageBGRA16> src, dst;
    ScopedImage<Gray8> plane, small;
    CreateImageBGRA16(*src, 10, 10);
    std::fill(src->data, src->data + src->pixelCount * 4, uint16_t{30000});
    CreateGray8(*plane, 10, 10);
    CreateGray8(*small, 5, 10);
    Gray8 empty{};
    struct Case {
        const char* name;
        const Gray8* in;
        const Gray8* out;
    } cases[] = {
        {"no inside plane", nullptr, plane.get()},
        {"inside plane without pixels", &empty, plane.get()},
        {"outside plane without pixels", plane.get(), &empty},
        {"plane of another size", plane.get(), small.get()},
    };
    for (const Case& c : cases) {
        CInOutMatting matting;
        const InOutMattingParams params = Params(c.in, c.out);
        EXPECT_EQ(0, RunMatting(matting, *src, *dst, params)) << c.name;
    }
    CInOutMatting matting;
    matting.SetImages(src.get(), dst.get(), nullptr);
    EXPECT_EQ(0, matting.Run());
}

TEST(InOutMatting, PassesLeaveTheBorderAlone)
{
    MarkedPhoto photo(120, 90);
    // A boundary reaching the picture's edge puts unknown pixels on the border.
    std::fill(photo.outside->data, photo.outside->data + photo.outside->byteSize, uint8_t{255});
    const InOutMattingParams params = Params(photo.inside.get(), photo.outside.get());
    ScopedImage<ImageBGRA16> full, before;
    ASSERT_TRUE(CopyImageBGRA16(*full, photo.image.get()));
    ASSERT_TRUE(CopyImageBGRA16(*before, photo.image.get()));
    CInOutMatting a, b;
    ASSERT_EQ(1, RunMatting(a, *photo.image, *full, params));
    b.SetImages(photo.image.get(), before.get(), &params);
    ASSERT_EQ(1, b.Prepare());
    b.PropagateColors();
    b.EstimateAlpha();
    int64_t changedInside = 0;
    for (int32_t y = 0; y < 90; ++y) {
        for (int32_t x = 0; x < 120; ++x) {
            const Pixel16 p = full->Row(y)[x], q = before->Row(y)[x];
            const bool same = p.a == q.a && p.b == q.b && p.g == q.g && p.r == q.r;
            if (x < 2 || y < 2 || x >= 118 || y >= 88) {
                ASSERT_TRUE(same) << x << "," << y;
            } else if (!same) {
                ++changedInside;
            }
        }
    }
    EXPECT_GT(changedInside, 0);
}

TEST(InOutMatting, UnmixWeightAndSearchStep)
{
    EXPECT_EQ(0, CInOutMatting::UnmixWeight(static_cast<uint16_t>(0.25 * 65535)));
    EXPECT_EQ(0, CInOutMatting::UnmixWeight(19660));  // just under 0.3
    EXPECT_EQ(65535, CInOutMatting::UnmixWeight(65535));
    EXPECT_EQ(16382, CInOutMatting::UnmixWeight(42597));  // 65535 x ((42597 / 65535 - 0.3) / 0.7)^2 = 16382.68
    EXPECT_EQ(2, CInOutMatting::SearchStep(1199, 800));
    EXPECT_EQ(3, CInOutMatting::SearchStep(1200, 800));
    EXPECT_EQ(11, CInOutMatting::SearchStep(6000, 4000));
}

TEST(InOutMatting, HelpThreadsGiveTheSameResult)
{
    MarkedPhoto photo(300, 220);
    const InOutMattingParams params = Params(photo.inside.get(), photo.outside.get());
    ScopedImage<ImageBGRA16> alone, shared;
    ASSERT_TRUE(CopyImageBGRA16(*alone, photo.image.get()));
    ASSERT_TRUE(CopyImageBGRA16(*shared, photo.image.get()));
    CInOutMatting first, second;
    ASSERT_EQ(1, RunMatting(first, *photo.image, *alone, params));
    ASSERT_EQ(1, CAlgorithmThread::Get().Start(3));
    const int ok = RunMatting(second, *photo.image, *shared, params);
    CAlgorithmThread::Get().Stop();
    ASSERT_EQ(1, ok);
    EXPECT_EQ(0, std::memcmp(alone->data, shared->data, static_cast<size_t>(alone->byteSize)));
}

TEST(InOutMatting, PureColoursInTheBandTakeTheirSide)
{
    // Columns 0-4 marked inside, 7-11 outside; column 5 shows the subject's
    // colour, column 6 the background's.
    const int32_t w = 12, h = 8;
    const Pixel16 fg = ConvertPixelFromSrgb(Pixel8{40, 120, 220, 255});
    const Pixel16 bg = ConvertPixelFromSrgb(Pixel8{200, 160, 30, 255});
    ScopedImage<ImageBGRA16> src, dst;
    ScopedImage<Gray8> in, out;
    CreateImageBGRA16(*src, w, h);
    CreateGray8(*in, w, h);
    CreateGray8(*out, w, h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            src->Row(y)[x] = x <= 5 ? fg : bg;
            in->Row(y)[x] = x <= 4 ? 255 : 0;
            out->Row(y)[x] = x >= 7 ? 0 : 255;
        }
    }
    ASSERT_TRUE(CopyImageBGRA16(*dst, src.get()));
    const InOutMattingParams params = Params(in.get(), out.get());
    CInOutMatting matting;
    matting.SetImages(src.get(), dst.get(), &params);
    ASSERT_EQ(1, matting.Prepare());
    matting.PropagateColors();
    matting.EstimateAlpha();
    const Pixel16 f16 = ConvertPixelFromSrgb(ConvertPixelToBGRA8(fg));
    for (int32_t y = 0; y < h; ++y) {
        const Pixel16 subject = dst->Row(y)[5], back = dst->Row(y)[6];
        // Estimate above 0.95: the source pixel, its alpha included.
        EXPECT_EQ(65535, subject.a);
        EXPECT_TRUE(subject.b == fg.b && subject.g == fg.g && subject.r == fg.r) << y;
        // Estimate below 0.3: alpha 0 and the foreground estimate's colour.
        EXPECT_EQ(0, back.a);
        EXPECT_TRUE(back.b == f16.b && back.g == f16.g && back.r == f16.r) << y;
    }
}
