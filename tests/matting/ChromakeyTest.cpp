#include "matting/Chromakey.h"

#include "algorithms/AlgorithmTestSupport.h"
#include "core/ColorConvert.h"
#include "matting/MattingColor.h"
#include "matting/ScreenPhoto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <set>

namespace {

ChromakeyParams Params(std::initializer_list<Pixel16> keys, uint16_t sensitivity = 50,
                       uint8_t edgeRefine = 1, uint8_t removeReflection = 0, uint8_t feather = 0)
{
    ChromakeyParams p;
    InitChromakeyParams(p);
    for (const Pixel16& k : keys) p.keyColors[p.keyCount++] = k;
    p.sensitivity = sensitivity;
    p.edgeRefine = edgeRefine;
    p.removeReflection = removeReflection;
    p.feather = feather;
    return p;
}

int RunKey(CChromakey& key, ImageBGRA16& source, ImageBGRA16& destination,
           const ChromakeyParams& params)
{
    key.SetImages(&source, &destination, &params);
    return key.Run();
}

void Fill(ImageBGRA16& image, int32_t width, int32_t height, Pixel16 colour)
{
    CreateImageBGRA16(image, width, height);
    for (int64_t i = 0; i < image.pixelCount; ++i) image.Pixels()[i] = colour;
}

bool SameImages(const ImageBGRA16& a, const ImageBGRA16& b)
{
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.data, b.data, static_cast<size_t>(a.byteSize)) == 0;
}

const Pixel16 kBlueKey = ConvertPixelFromSrgb(Pixel8{200, 40, 20, 255});
const Pixel16 kOrange{5000, 30000, 60000, 65535};

TEST(Chromakey, DefaultsAndLayout)
{
    ChromakeyParams p;
    std::memset(&p, 0xAB, sizeof p);
    InitChromakeyParams(p);
    EXPECT_EQ(p.size, 90);
    EXPECT_EQ(p.keyCount, 0);
    EXPECT_EQ(p.keyColors[9].a, 0);
    EXPECT_EQ(p.sensitivity, 50);
    EXPECT_EQ(p.edgeRefine, 1);
    EXPECT_EQ(p.removeReflection, 0);
    EXPECT_EQ(p.feather, 0);
}

TEST(Chromakey, GaussianSquareAndHueTables)
{
    ScopedImage<ImageBGRA16> source, result;
    Fill(*source, 4, 4, kOrange);
    struct Row {
        uint16_t sensitivity;
        int32_t d;
        uint16_t g;
    };
    // Sensitivity 0 gives w = 1: only hues within 4 units count.
    const Row rows[] = {{0, 0, 65535},     {0, 1, 39744},     {0, 2, 8865}, {0, 3, 727},
                        {0, 4, 21},        {0, 5, 0},         {0, 32768, 0}, {50, 0, 65535},
                        {50, 4097, 39744}, {50, 16388, 21}};
    for (const Row& r : rows) {
        CChromakey key;
        const ChromakeyParams p = Params({kBlueKey}, r.sensitivity);
        ASSERT_EQ(RunKey(key, *source, *result, p), 1);
        EXPECT_EQ(key.GaussTable()[r.d], r.g) << "sensitivity " << r.sensitivity << " d " << r.d;
    }

    CChromakey key;
    const ChromakeyParams p = Params({kBlueKey});
    ASSERT_EQ(RunKey(key, *source, *result, p), 1);
    EXPECT_EQ(key.SquareTable()[257], 1);
    EXPECT_EQ(key.SquareTable()[32768], 16384);
    EXPECT_EQ(key.SquareTable()[65535], 65534);

    // One sample: the similarity is the Gaussian of the circular distance to
    // its hue, across the wrap at 0 too.
    Pixel16 hsl = kBlueKey;
    RgbToHsl16(&hsl, 1);
    const int32_t h = hsl.r;
    const uint16_t* s = key.HueSimilarityTable();
    const uint16_t* g = key.GaussTable();
    for (int32_t d : {0, 1, 4097, 20000, 32767, 32768}) {
        EXPECT_EQ(s[(h + d) % 65536], g[d]) << d;
        EXPECT_EQ(s[(h - d + 65536) % 65536], g[d]) << d;
    }
}

TEST(Chromakey, SeveralSamplesWidenTheBackdropHues)
{
    ScopedImage<ImageBGRA16> source, result;
    Fill(*source, 4, 4, kOrange);
    const Pixel16 green = ConvertPixelFromSrgb(Pixel8{30, 190, 40, 255});
    CChromakey key;
    const ChromakeyParams p = Params({kBlueKey, green});
    ASSERT_EQ(RunKey(key, *source, *result, p), 1);
    for (Pixel16 c : {kBlueKey, green}) {
        RgbToHsl16(&c, 1);
        EXPECT_EQ(key.HueSimilarityTable()[c.r], 65535);
    }
}

TEST(Chromakey, DarkestSampleIsTheKey)
{
    ScopedImage<ImageBGRA16> source, result;
    Fill(*source, 4, 4, kOrange);
    const Pixel16 light{50000, 20000, 10000, 65535};  // luma 18000
    const Pixel16 darkA{40000, 10000, 5000, 65535};   // luma 11500
    const Pixel16 darkB{5000, 10000, 40000, 65535};   // luma 18500
    const Pixel16 darkC{30000, 12000, 5000, 65535};   // luma 11700
    const Pixel16 tieA{40000, 10000, 5000, 65535};
    const Pixel16 tieB{10000, 5000, 25000, 65535};    // luma 11500 as well
    struct Case {
        const char* name;
        ChromakeyParams params;
        Pixel16 expected;
    };
    const Case cases[] = {
        {"darker later", Params({light, darkA, darkC}), darkA},
        {"first darkest", Params({darkA, light, darkB}), darkA},
        {"equal luma keeps the first", Params({tieB, tieA}), tieB},
    };
    for (const Case& c : cases) {
        CChromakey key;
        ASSERT_EQ(RunKey(key, *source, *result, c.params), 1) << c.name;
        EXPECT_EQ(std::memcmp(&key.KeyColor(), &c.expected, sizeof(Pixel16)), 0) << c.name;
    }
}

TEST(Chromakey, NearGreyKeyCutsByDistance)
{
    struct Case {
        uint16_t sensitivity;
        Pixel16 pixel;
        uint16_t alpha;
    };
    const Case cases[] = {
        {50, {30000, 30000, 36000, 1}, 6553},   // e = 6000: (1000 x 65535) / 10000
        {50, {30000, 30000, 34999, 1}, 0},      // e = 4999
        {50, {30000, 30000, 45000, 1}, 65535},  // e >= 15000
        {50, {0, 0, 0, 1}, 65535},              // 64-bit squares: e = 51961
        {50, {65535, 65535, 65535, 1}, 65535},
        {0, {30000, 30000, 35000, 1}, 65535},   // sensitivity 0: 0 or 65535 only
        {0, {30000, 30000, 34999, 1}, 0},
    };
    for (const Case& c : cases) {
        ScopedImage<ImageBGRA16> source, result;
        Fill(*source, 3, 2, c.pixel);
        CChromakey key;
        const ChromakeyParams p = Params({Pixel16{30000, 30000, 30000, 65535}}, c.sensitivity);
        ASSERT_EQ(RunKey(key, *source, *result, p), 1);
        EXPECT_EQ(key.NearGreyFlag(), 1);
        const Pixel16 out = result->Row(1)[2];
        EXPECT_EQ(out.a, c.alpha) << c.pixel.r << " sensitivity " << c.sensitivity;
        EXPECT_EQ(out.r, c.pixel.r);
        EXPECT_EQ(out.g, c.pixel.g);
        EXPECT_EQ(out.b, c.pixel.b);
    }
    // A slightly tinted key is still grey; a coloured one is not.
    ScopedImage<ImageBGRA16> source, result;
    Fill(*source, 3, 2, kOrange);
    CChromakey key;
    ASSERT_EQ(RunKey(key, *source, *result, Params({Pixel16{30300, 30000, 29800, 65535}})), 1);
    EXPECT_EQ(key.NearGreyFlag(), 1);
    ASSERT_EQ(RunKey(key, *source, *result, Params({kBlueKey})), 1);
    EXPECT_EQ(key.NearGreyFlag(), 0);
}

// A saturated blue screen (raw alpha 0) and a pale blue whose raw alpha lies
// between it and the subject's full value.
const Pixel16 kDeepBlue{60000, 0, 0, 65535};
const Pixel16 kPaleBlue{30000, 20000, 20000, 65535};

TEST(Chromakey, HistogramThresholdRule)
{
    // Pixels of the backdrop (raw 0) and of the pale blue, count each.
    const auto run = [](int32_t backdrop, int32_t pale, Pixel16 other) {
        ScopedImage<ImageBGRA16> source, result;
        Fill(*source, backdrop + pale, 1, other);
        for (int32_t x = 0; x < backdrop; ++x) source->Row(0)[x] = kDeepBlue;
        CChromakey key;
        EXPECT_EQ(RunKey(key, *source, *result, Params({kDeepBlue}, 50, 0)), 1);
        return std::pair<uint16_t, uint16_t>(result->Row(0)[0].a,
                                             result->Row(0)[backdrop + pale - 1].a);
    };
    // Every value a stretched pale blue may take: raw t x 257 above a
    // threshold of 1, stretched, then squared by the un-mixing.
    std::set<int32_t> stretched;
    for (int32_t t = 1; t < 255; ++t) {
        const int64_t a = ((int64_t{t} * 257 - 1) * 16384 / 65499) * 4;
        stretched.insert(static_cast<int32_t>(a * a / 65536));
    }

    // 80% backdrop: the threshold is one past bin 0, the backdrop stays 0
    // and the pale blue is stretched.
    auto [back, pale] = run(80, 20, kPaleBlue);
    EXPECT_EQ(back, 0);
    EXPECT_GT(pale, 0);
    EXPECT_LT(pale, 65535);
    EXPECT_TRUE(stretched.count(pale)) << pale;
    // 5% backdrop: the tenth is reached inside the pale blue's bin, which
    // falls at or below the threshold.
    std::tie(back, pale) = run(5, 95, kPaleBlue);
    EXPECT_EQ(back, 0);
    EXPECT_EQ(pale, 0);
    // No backdrop at all: the threshold is held at 63000 and the subject
    // stays whole.
    std::tie(back, pale) = run(0, 50, kOrange);
    EXPECT_EQ(back, 65535);
    EXPECT_EQ(pale, 65535);
}

TEST(Chromakey, BalanceCurvesFollowTheKey)
{
    ScopedImage<ImageBGRA16> source, result;
    Fill(*source, 4, 4, kOrange);
    CChromakey key;
    const Pixel16 k{40000, 10000, 5000, 65535};  // luma 11500
    ASSERT_EQ(RunKey(key, *source, *result, Params({k}, 50, 1, 1)), 1);
    // Gain 11500 / ((3 x 11500 + C) x 0.25) per channel.
    EXPECT_EQ(key.BalanceCurve(0)[20000], 12349);
    EXPECT_EQ(key.BalanceCurve(1)[20000], 20674);
    EXPECT_EQ(key.BalanceCurve(2)[20000], 23291);
    // The knee brings the top of the reduced blue back to white.
    EXPECT_EQ(key.BalanceCurve(0)[65535], 65535);

    ASSERT_EQ(RunKey(key, *source, *result, Params({k}, 50, 1, 0)), 1);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(key.BalanceCurve(c)[20000], 20000);
}

TEST(Chromakey, RefusesUnusableInput)
{
    ScopedImage<ImageBGRA16> source, result, empty;
    Fill(*source, 8, 8, kOrange);
    ChromakeyParams noKey = Params({});
    ChromakeyParams tooMany = Params({kBlueKey});
    tooMany.keyCount = 11;
    ChromakeyParams tooSensitive = Params({kBlueKey}, 101);
    ChromakeyParams tinySize = Params({kBlueKey});
    tinySize.size = 1;
    struct Case {
        const char* name;
        ImageBGRA16* source;
        ImageBGRA16* destination;
        const void* params;
    };
    const ChromakeyParams good = Params({kBlueKey});
    const Case cases[] = {
        {"no key", source.get(), result.get(), &noKey},
        {"eleven keys", source.get(), result.get(), &tooMany},
        {"sensitivity 101", source.get(), result.get(), &tooSensitive},
        {"size below 2", source.get(), result.get(), &tinySize},
        {"no block", source.get(), result.get(), nullptr},
        {"empty source", empty.get(), result.get(), &good},
        {"no destination", source.get(), nullptr, &good},
        {"source is destination", source.get(), source.get(), &good},
    };
    for (const Case& c : cases) {
        CChromakey key;
        key.SetImages(c.source, c.destination, c.params);
        EXPECT_EQ(key.Run(), 0) << c.name;
    }
    EXPECT_EQ(source->Row(3)[3].r, kOrange.r);
    EXPECT_EQ(source->Row(3)[3].a, kOrange.a);
}

struct ScreenCase {
    const char* name;
    Pixel8 backdrop;
};

// Backdrop pixels above the tenth that the threshold cuts keep a faint alpha
// (the stretch of their raw value, squared): far below what a screen or an
// 8-bit export shows, and what the page's mask-level curve takes away.
constexpr uint16_t kFaint = 1024;

TEST(Chromakey, CutsSubjectFromScreenBackdrop)
{
    const ScreenCase cases[] = {{"blue", {200, 40, 20, 255}}, {"green", {40, 190, 30, 255}}};
    for (const ScreenCase& c : cases) {
        ScreenPhoto photo;
        MakeScreenPhoto(photo, 240, 200, c.backdrop, 4);
        ScopedImage<ImageBGRA16> result;
        CChromakey key;
        ASSERT_EQ(RunKey(key, *photo.image, *result, Params({SampleBackdrop(photo)})), 1) << c.name;
        const auto mixedNear = [&](int32_t x, int32_t y) {
            for (int32_t j = std::max(0, y - 1); j <= std::min(199, y + 1); ++j) {
                for (int32_t i = std::max(0, x - 1); i <= std::min(239, x + 1); ++i) {
                    const double cover = photo.At(i, j);
                    if (cover > 0.0 && cover < 1.0) return true;
                }
            }
            return false;
        };
        int64_t backdrop = 0, clear = 0, visibleBack = 0, wrongFront = 0, strayPartial = 0,
                partial = 0;
        for (int32_t y = 0; y < 200; ++y) {
            for (int32_t x = 0; x < 240; ++x) {
                const double cover = photo.At(x, y);
                const uint16_t a = result->Row(y)[x].a;
                if (cover == 0.0) {
                    ++backdrop;
                    clear += a == 0;
                    visibleBack += a >= kFaint;
                } else if (cover == 1.0) {
                    wrongFront += a != 65535;
                }
                if (a >= kFaint && a < 65535) {
                    ++partial;
                    strayPartial += !mixedNear(x, y);
                }
            }
        }
        EXPECT_EQ(visibleBack, 0) << c.name;
        EXPECT_GE(clear * 10, backdrop) << c.name << ": the threshold clears a tenth at least";
        EXPECT_EQ(wrongFront, 0) << c.name;
        EXPECT_EQ(strayPartial, 0) << c.name << ": partial alpha only along the edge";
        EXPECT_GT(partial, 100) << c.name;
        // The skin keeps its tint.
        const Pixel16 face = result->Row(84)[120];
        EXPECT_GT(face.r, face.b) << c.name;
    }
}

TEST(Chromakey, EdgeStepNeedsSevenPixels)
{
    ScreenPhoto photo;
    MakeScreenPhoto(photo, 60, 60, Pixel8{200, 40, 20, 255});
    ScopedImage<ImageBGRA16> narrow, withEdge, without;
    CreateImageBGRA16(*narrow, 6, 60);
    for (int32_t y = 0; y < 60; ++y) std::memcpy(narrow->Row(y), photo.image->Row(y) + 27, 6 * 8);
    const Pixel16 backdrop = SampleBackdrop(photo);
    CChromakey key;
    ASSERT_EQ(RunKey(key, *narrow, *withEdge, Params({backdrop}, 50, 1)), 1);
    ASSERT_EQ(RunKey(key, *narrow, *without, Params({backdrop}, 50, 0)), 1);
    EXPECT_TRUE(SameImages(*withEdge, *without));
    // On the full picture the step does change edge colours, never alphas.
    ASSERT_EQ(RunKey(key, *photo.image, *withEdge, Params({backdrop}, 50, 1)), 1);
    ASSERT_EQ(RunKey(key, *photo.image, *without, Params({backdrop}, 50, 0)), 1);
    EXPECT_FALSE(SameImages(*withEdge, *without));
    for (int64_t i = 0; i < without->pixelCount; ++i) {
        ASSERT_EQ(withEdge->Pixels()[i].a, without->Pixels()[i].a) << i;
    }
}

// Alpha estimate, threshold and un-mixing written out plainly, one pixel
// after the other, with the run's own tables.
void ChromakeyPlainly(const CChromakey& key, const ImageBGRA16& source, bool balance,
                      ImageBGRA16& out)
{
    CreateImageBGRA16(out, source.width, source.height);
    const uint16_t* s = key.HueSimilarityTable();
    const auto& e = SrgbEncodeTable;
    const int64_t n = source.pixelCount;
    std::vector<int32_t> raw(static_cast<size_t>(n));
    std::vector<int64_t> histogram(65536, 0);
    for (int64_t i = 0; i < n; ++i) {
        const Pixel16 p = source.Pixels()[i];
        Pixel16 hsl = p;
        if (balance) {
            hsl = Pixel16{key.BalanceCurve(0)[p.b], key.BalanceCurve(1)[p.g],
                          key.BalanceCurve(2)[p.r], p.a};
        }
        RgbToHsl16(&hsl, 1);
        const double dr = e[p.r] - e[hsl.b], dg = e[p.g] - e[hsl.b], db = e[p.b] - e[hsl.b];
        const double c = std::sqrt(dr * dr + dg * dg + db * db);
        const int32_t t =
            std::max(0, 255 - static_cast<int32_t>(std::trunc(c * s[hsl.r] / 65535)));
        raw[static_cast<size_t>(i)] = t * 257;
        ++histogram[static_cast<size_t>(t * 257)];
    }
    int64_t sum = 0, l = 0;
    for (int32_t b = 0; b < 65536 && n / 10 > 0; ++b) {
        sum += histogram[static_cast<size_t>(b)];
        if (sum >= n / 10) {
            l = std::min(b + 1, 63000);
            break;
        }
    }
    const auto tint = [&](Pixel16 c) {
        Pixel16 hsl = c;
        RgbToHsl16(&hsl, 1);
        const int64_t w = s[hsl.r] >> 8, y = (3 * c.r + 6 * c.g + c.b) / 10;
        const auto mix = [&](int64_t v) {
            return static_cast<uint16_t>((v * (255 - w) + w * y) / 255);
        };
        return Pixel16{mix(c.b), mix(c.g), mix(c.r), c.a};
    };
    const Pixel16 k = key.KeyColor();
    for (int64_t i = 0; i < n; ++i) {
        int64_t a = raw[static_cast<size_t>(i)];
        if (a <= l) {
            a = 0;
        } else if (a >= 65500) {
            a = 65535;
        } else {
            a = std::min<int64_t>(65535, ((a - l) * 16384 / (65500 - l)) * 4);
        }
        const Pixel16 p = source.Pixels()[i];
        Pixel16& o = out.Pixels()[i];
        if (a <= 256) {
            o = Pixel16{0, 0, 0, 0};
        } else if (a == 65535) {
            o = tint(Pixel16{p.b, p.g, p.r, 65535});
        } else {
            const double x = a / 65536.0;
            const auto u = [&](double pc, double kc) {
                return static_cast<uint16_t>(
                    std::trunc(std::clamp((pc - kc) / x + kc, 0.0, 65535.0)));
            };
            o = tint(Pixel16{u(p.b, k.b), u(p.g, k.g), u(p.r, k.r),
                             static_cast<uint16_t>(a * a / 65536)});
        }
    }
}

TEST(Chromakey, AlphaAndUnmixingFollowTheirDefinition)
{
    ScreenPhoto photo;
    MakeScreenPhoto(photo, 120, 90, Pixel8{40, 190, 30, 255}, 8);
    // Two samples: the backdrop and a darker patch of it.
    Pixel16 shade = SampleBackdrop(photo);
    shade.g = static_cast<uint16_t>(shade.g * 9 / 10);
    for (uint8_t balance : {0, 1}) {
        ScopedImage<ImageBGRA16> result, expected;
        CChromakey key;
        const ChromakeyParams p = Params({SampleBackdrop(photo), shade}, 70, 0, balance);
        ASSERT_EQ(RunKey(key, *photo.image, *result, p), 1);
        ChromakeyPlainly(key, *photo.image, balance != 0, *expected);
        int64_t differing = 0;
        for (int64_t i = 0; i < result->pixelCount; ++i) {
            const Pixel16 a = result->Pixels()[i], b = expected->Pixels()[i];
            differing += a.b != b.b || a.g != b.g || a.r != b.r || a.a != b.a;
        }
        EXPECT_EQ(differing, 0) << "balance " << int{balance};
    }
}

// The edge step written out pixel by pixel from its definition, on the
// un-mixed result without it.
void RefineEdgesPlainly(const CChromakey& key, const ImageBGRA16& source, ImageBGRA16& image)
{
    const Gray16& raw = key.RawAlpha();
    const uint16_t* similarity = key.HueSimilarityTable();
    const auto desaturate = [&](Pixel16 c) {
        Pixel16 hsl = c;
        RgbToHsl16(&hsl, 1);
        const uint32_t w = similarity[hsl.r] >> 8;
        const uint32_t y = (3u * c.r + 6u * c.g + c.b) / 10;
        const auto mix = [&](uint32_t v) {
            return static_cast<uint16_t>((v * (255 - w) + w * y) / 255);
        };
        return Pixel16{mix(c.b), mix(c.g), mix(c.r), c.a};
    };
    const bool seeded = std::max(source.width, source.height) + 3 > 2000;
    const Pixel16 k = key.KeyColor();
    ScopedImage<ImageBGRA16> before;
    CopyImageBGRA16(*before, &image);
    for (int32_t y = 3; y < source.height - 3; ++y) {
        for (int32_t x = 3; x < source.width - 3; ++x) {
            int64_t fg[3] = {0, 0, 0}, bg[3] = {0, 0, 0}, nf = 0, nb = 0, seed = seeded ? 1 : 0;
            if (seeded) {
                bg[0] = k.b;
                bg[1] = k.g;
                bg[2] = k.r;
            }
            int32_t omax = 0, omin = 65535;
            for (int32_t j = y - 3; j <= y + 3; ++j) {
                for (int32_t i = x - 3; i <= x + 3; ++i) {
                    const int32_t b = raw.Row(j)[i] >> 8;
                    const Pixel16 p = source.Row(j)[i];
                    if (b < 64) {
                        bg[0] += p.b, bg[1] += p.g, bg[2] += p.r, ++nb;
                    } else if (b > 240) {
                        fg[0] += p.b, fg[1] += p.g, fg[2] += p.r, ++nf;
                        const int32_t l = (3 * p.r + 6 * p.g + p.b) / 10;
                        omax = std::max(omax, l);
                        omin = std::min(omin, l);
                    }
                }
            }
            if (nf < 2 || nb < 1) continue;
            const Pixel16 f{static_cast<uint16_t>(fg[0] / nf), static_cast<uint16_t>(fg[1] / nf),
                            static_cast<uint16_t>(fg[2] / nf), 65535};
            const Pixel16 kk{static_cast<uint16_t>(bg[0] / (nb + seed)),
                             static_cast<uint16_t>(bg[1] / (nb + seed)),
                             static_cast<uint16_t>(bg[2] / (nb + seed)), 65535};
            const MattingColorPair pair{OpponentColorDistance(f, kk), f, kk};
            const double a = EstimateMattingAlpha(pair, source.Row(y)[x], nullptr);
            const Pixel16 d = before->Row(y)[x];
            if (d.a >= 65500 && static_cast<int32_t>(a * 65535) >= 65500) continue;
            const uint32_t v = static_cast<uint32_t>(65535 - (omax - omin)) / 256;
            const auto pull = [&](uint32_t fc, uint32_t c) {
                return static_cast<uint16_t>((fc * v + c * (255 - v)) / 255);
            };
            image.Row(y)[x] =
                desaturate(Pixel16{pull(f.b, d.b), pull(f.g, d.g), pull(f.r, d.r), d.a});
        }
    }
}

TEST(Chromakey, EdgeStepFollowsItsDefinition)
{
    // A small picture, and one wide enough for the key to seed the backdrop.
    for (int32_t width : {90, 2004}) {
        ScreenPhoto photo;
        MakeScreenPhoto(photo, width, 40, Pixel8{200, 40, 20, 255}, 6);
        const Pixel16 backdrop = SampleBackdrop(photo);
        ScopedImage<ImageBGRA16> plain, refined;
        CChromakey key;
        ASSERT_EQ(RunKey(key, *photo.image, *plain, Params({backdrop}, 50, 0)), 1);
        ASSERT_EQ(RunKey(key, *photo.image, *refined, Params({backdrop}, 50, 1)), 1);
        RefineEdgesPlainly(key, *photo.image, *plain);
        int64_t differing = 0;
        for (int64_t i = 0; i < plain->pixelCount; ++i) {
            const Pixel16 a = plain->Pixels()[i], b = refined->Pixels()[i];
            differing += a.b != b.b || a.g != b.g || a.r != b.r || a.a != b.a;
        }
        EXPECT_EQ(differing, 0) << width;
    }
}

TEST(Chromakey, FeatherSmoothsOnlyTheMask)
{
    ScreenPhoto photo;
    MakeScreenPhoto(photo, 80, 80, Pixel8{200, 40, 20, 255});
    ScopedImage<ImageBGRA16> hard, soft;
    CChromakey key;
    const Pixel16 backdrop = SampleBackdrop(photo);
    ASSERT_EQ(RunKey(key, *photo.image, *hard, Params({backdrop}, 50, 0, 0, 0)), 1);
    ASSERT_EQ(RunKey(key, *photo.image, *soft, Params({backdrop}, 50, 0, 0, 1)), 1);
    int64_t changedAlpha = 0;
    for (int64_t i = 0; i < hard->pixelCount; ++i) {
        const Pixel16 h = hard->Pixels()[i], s = soft->Pixels()[i];
        ASSERT_TRUE(h.b == s.b && h.g == s.g && h.r == s.r) << i;
        changedAlpha += h.a != s.a;
    }
    EXPECT_GT(changedAlpha, 0);
}

// Raises the cancel flag at the first progress report at or above a value.
class CancellingReceiver : public RecordingReceiver {
public:
    explicit CancellingReceiver(int32_t at) : m_at(at) {}
    void PostAlgorithmMessage(int32_t code, intptr_t first, intptr_t second) override
    {
        if (first < kAlgorithmEndBase && first >= m_at) CAlgorithmThread::Get().SetCancel(true);
        RecordingReceiver::PostAlgorithmMessage(code, first, second);
    }

private:
    int32_t m_at;
};

TEST(Chromakey, CancelIsReportedApartFromSuccess)
{
    ScopedAlgorithmThread thread(2);
    ScreenPhoto photo;
    MakeScreenPhoto(photo, 300, 420, Pixel8{200, 40, 20, 255});
    const ChromakeyParams p = Params({SampleBackdrop(photo)});
    // In the alpha estimate, the stretch, the un-mixing and the edge step.
    for (int32_t at : {0, 25, 35, 60}) {
        CancellingReceiver receiver(at);
        ScopedImage<ImageBGRA16> result;
        CChromakey key;
        ASSERT_EQ(RunAlgorithmAsync(&key, photo.image.get(), result.get(), &p, 7), 1);
        ASSERT_TRUE(receiver.WaitForEnds(1));
        const auto reports = receiver.Reports();
        EXPECT_EQ(reports.back().first, 1007) << at;
        EXPECT_EQ(reports.back().second, kChromakeyCancelled) << at;
        EXPECT_TRUE(key.WasCancelled()) << at;
        // The next run on the same object ends normally.
        RecordingReceiver plain;
        ASSERT_EQ(RunAlgorithmAsync(&key, photo.image.get(), result.get(), &p, 7), 1);
        ASSERT_TRUE(plain.WaitForEnds(1));
        EXPECT_EQ(plain.Reports().back().second, 1) << at;
        EXPECT_FALSE(key.WasCancelled());
    }
}

TEST(Chromakey, SameOutputForAnyNumberOfHelpThreads)
{
    // Wider than 2000 pixels so the edge step seeds its backdrop with the
    // key; every option on.
    ScreenPhoto photo;
    MakeScreenPhoto(photo, 2010, 160, Pixel8{40, 190, 30, 255});
    const ChromakeyParams p = Params({SampleBackdrop(photo)}, 60, 1, 1, 1);
    ScopedImage<ImageBGRA16> single, again;
    CChromakey key;
    ASSERT_EQ(RunKey(key, *photo.image, *single, p), 1);  // no algorithm thread: one thread
    ASSERT_EQ(RunKey(key, *photo.image, *again, p), 1);
    EXPECT_TRUE(SameImages(*single, *again));

    for (int32_t helpers : {1, 3, 8}) {
        ScopedAlgorithmThread thread(helpers);
        RecordingReceiver receiver;
        ScopedImage<ImageBGRA16> shared;
        CChromakey threaded;
        ASSERT_EQ(RunAlgorithmAsync(&threaded, photo.image.get(), shared.get(), &p, 3), 1);
        ASSERT_TRUE(receiver.WaitForEnds(1));
        const auto reports = receiver.Reports();
        EXPECT_EQ(reports.back().second, 1);
        EXPECT_TRUE(SameImages(*single, *shared)) << helpers << " help threads";
        intptr_t last = -1;
        for (size_t i = 0; i + 1 < reports.size(); ++i) {
            EXPECT_GT(reports[i].first, last) << "progress runs forward";
            last = reports[i].first;
        }
        EXPECT_LE(last, 90);
    }
}

}  // namespace
