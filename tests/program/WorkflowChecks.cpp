/*
 * Makes the start photo and checks what a workflow leaves behind: a saved project, an exported
 * JPEG, the recovery file's history and a screenshot of the view. Pillow, run through RunPython,
 * writes the photo and reads the JPEG, so neither depends on the program's own codecs. The move
 * that CheckMontageProject measures tells CheckMontageJpeg where to sample, and the page from
 * ReadRecoveryPage goes through ReplayLast to become a document again. A fatal assertion here
 * leaves only the helper, so callers must check for failure before using its outputs.
 */
#include "program/WorkflowChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/HistoryStore.h"
#include "core/ProjectFile.h"
#include "platform/WindowPng.h"
#include "support/RunPython.h"

bool WriteGradientPhoto(const std::string& path)
{
    bool ok = false;
    // Dividing by 899 and 599 makes the last column and row reach exactly 255. The path travels on
    // standard input, so it needs no quoting inside the script.
    RunPython("import numpy as np\nfrom PIL import Image\nimport sys\n"
              "x = np.arange(900) * 255 // 899\ny = np.arange(600) * 255 // 599\n"
              "img = np.zeros((600, 900, 3), np.uint8)\nimg[:, :, 0] = x[None, :]\nimg[:, :, 1] = y[:, None]\n"
              "img[:, :, 2] = 128\nImage.fromarray(img).save(sys.stdin.read().strip())\n",
              path, ok);
    return ok;
}

void CheckMontageProject(const std::string& project, int32_t& dx, int32_t& dy)
{
    CBVDoc doc;
    ASSERT_EQ(LoadProjectFile(project, doc, nullptr), 1) << project;
    EXPECT_EQ(doc.m_width, 2400);
    EXPECT_EQ(doc.m_height, 1800);
    ASSERT_EQ(doc.LayerCount(), 2);
    // Layer 0 is the background. Centring gives (2400 - 2000) / 2 = 200 and (1800 - 1500) / 2 =
    // 150, which are subtracted to leave the move alone.
    const CBVLayer* subject = doc.GetLayer(1);
    // The subject's layer came in centred at (200, 150).
    dx = subject->m_x - 200;
    dy = subject->m_y - 150;
    EXPECT_GT(dx, 50) << subject->m_x;
    EXPECT_GT(dy, 25) << subject->m_y;
}

void CheckMontageJpeg(const std::string& jpeg, int32_t dx, int32_t dy, Pixel8 background)
{
    bool ok = false;
    // The second sample lies 50 pixels below the canvas centre (1200, 900), shifted by the move.
    const std::string verdict = RunPython(
        "import sys\nfrom PIL import Image\np, cx, cy = sys.stdin.read().split()\nim = Image.open(p)\n"
        "print(im.format, *im.size)\nprint(*im.convert('RGB').getpixel((10, 10)))\n"
        "print(*im.convert('RGB').getpixel((int(cx), int(cy))))\n",
        jpeg + " " + std::to_string(1200 + dx) + " " + std::to_string(950 + dy), ok);
    ASSERT_TRUE(ok) << jpeg;
    int w = 0, h = 0, r0 = 0, g0 = 0, b0 = 0, r1 = 0, g1 = 0, b1 = 0;
    // The literal JPEG must match too: another format name converts nothing and fails the count of
    // 8.
    ASSERT_EQ(std::sscanf(verdict.c_str(), "JPEG %d %d\n%d %d %d\n%d %d %d", &w, &h, &r0, &g0, &b0, &r1, &g1, &b1), 8)
        << verdict;
    EXPECT_EQ(w, 2400);
    EXPECT_EQ(h, 1800);
    EXPECT_NEAR(r0, background.r, 8) << verdict;
    EXPECT_NEAR(g0, background.g, 8) << verdict;
    EXPECT_NEAR(b0, background.b, 8) << verdict;
    EXPECT_GT(r1, 150) << verdict;
    EXPECT_LT(b1, 120) << verdict;
}

void ReadRecoveryPage(const std::string& tempFolder, StatusFlagPageData& page)
{
    std::vector<StatusFlagPageData> pages;
    ASSERT_EQ(ReadStatusFlagFile(tempFolder + "/BVStatus.flg", pages), 1);
    ASSERT_EQ(pages.size(), 1u);
    page = pages[0];
}

int ReplayLast(const StatusFlagPageData& page, CBVDoc& doc)
{
    HistoryStore store;
    store.m_doc = &doc;
    store.m_entries = page.entries;
    std::copy(page.swapPath.begin(), page.swapPath.end(), store.m_swapPath);
    // The target is a zero-based index: six entries replay to entry 5.
    return HistoryGoTo(store, static_cast<int>(store.m_entries.size()) - 1, 0);
}

void CheckEditSessionHistory(const StatusFlagPageData& page)
{
    const std::vector<HistoryEntry>& entries = page.entries;
    // Entry 0 is the opening, so five steps make six entries.
    ASSERT_EQ(entries.size(), 1u + kEditSessionSteps);
    EXPECT_EQ(entries[1].stepType, kStepBrightnessContrast);
    EXPECT_EQ(entries[2].stepType, kStepAdjustColor);
    EXPECT_EQ(entries[3].stepType, kStepColorMix);
    CBVDoc doc;
    ASSERT_EQ(ReplayLast(page, doc), 1);
    EXPECT_EQ(doc.LayerCount(), 2);
    EXPECT_GT(doc.m_width, 100);
    // The start photo is 900 wide, so an uncropped result fails here.
    EXPECT_LT(doc.m_width, 900);
}

void ExpectSameDocument(const CBVDoc& got, const CBVDoc& want)
{
    ASSERT_EQ(got.LayerCount(), want.LayerCount());
    EXPECT_EQ(got.m_width, want.m_width);
    EXPECT_EQ(got.m_height, want.m_height);
    for (int i = 0; i < want.LayerCount(); ++i) {
        const ImageBGRA16& a = got.GetLayer(i)->m_pixels;
        const ImageBGRA16& b = want.GetLayer(i)->m_pixels;
        // Equal sizes must hold before the loop, which indexes both layers by the wanted one's
        // pixel count.
        ASSERT_EQ(a.width, b.width) << i;
        ASSERT_EQ(a.height, b.height) << i;
        int worst = 0;
        for (int64_t k = 0; k < b.pixelCount; ++k) {
            const Pixel16 p = a.Pixels()[k], q = b.Pixels()[k];
            for (int d : {p.b - q.b, p.g - q.g, p.r - q.r, p.a - q.a}) worst = std::max(worst, std::abs(d));
        }
        // 256 in a 16-bit channel is one 8-bit level.
        EXPECT_LE(worst, 256) << "layer " << i;
    }
}

bool FindViewPicture(const std::string& png, int windowWidth, int windowHeight, ViewPicture& picture)
{
    std::vector<uint8_t> px;
    int32_t w = 0, h = 0;
    if (!platform::ReadFramePng(png, px, w, h) || w != windowWidth || h != windowHeight) return false;
    // The view lies between the adjust strip and the panel column, below its
    // top panel and above its scroll bar.
    const int left = 195, top = 130, right = w - 215, bottom = h - 45;
    // The box starts inside out, so if no pixel qualifies r stays below l and the function returns
    // false.
    int l = right, t = bottom, r = left - 1, b = top - 1;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            // The sum of 24 lets near-black pass as backdrop; the gradient photo's darkest corner
            // still counts through its blue of 128.
            if (p[0] + p[1] + p[2] > 24) {
                l = std::min(l, x);
                r = std::max(r, x);
                t = std::min(t, y);
                b = std::max(b, y);
            }
        }
    }
    if (r < l || b < t) return false;
    // The mean takes in every pixel of the box, dark ones included.
    double sum = 0;
    for (int y = t; y <= b; ++y) {
        for (int x = l; x <= r; ++x) {
            const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            sum += p[0] + p[1] + p[2];
        }
    }
    picture.width = r - l + 1;
    picture.height = b - t + 1;
    picture.mean = sum / (3.0 * picture.width * picture.height);
    return true;
}
