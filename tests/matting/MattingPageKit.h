// Fixtures of the matting page tests: a chroma-key page on a headless render
// window with the shipped resources, over an image made in code, with its
// message boxes answered by the test and its runs counted instead of handed
// to the algorithm thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "matting/BlueMaskPage.h"
#include "support/TempDir.h"
#include "ui/SpriteTestKit.h"

inline const std::string& MattingTempRoot()
{
    static TempDir* root = [] {
        auto* dir = new TempDir;
        ::setenv("BREVANT_TMP", dir->Path().c_str(), 1);
        return dir;
    }();
    return root->Path();
}

// Starts nothing: each start is counted and stands for a run in flight
// until the test ends it with EndRun.
class CCountingBluePage : public CBlueMaskPage {
public:
    CCountingBluePage() : CBlueMaskPage(u"Chroma key") {}
    int32_t StartMatting() override
    {
        if (m_samples.empty()) return 0;
        ++starts;
        startedSensitivity.push_back(m_paramPage.Sensitivity());
        ++m_runsInFlight;
        return 1;
    }
    // The end report of the run in flight, as the algorithm thread posts it.
    void EndRun(int32_t result)
    {
        SpriteMessage m;
        m.code = kSmAlgorithm;
        m.p1 = kAlgorithmEndBase;
        m.p2 = result;
        OnMessage(m);
    }
    int starts = 0;
    std::vector<int32_t> startedSensitivity;
};

// Image: w x h, colour c everywhere, alpha 65535.
inline void FillImage(ImageBGRA16& image, int32_t w, int32_t h, Pixel16 c)
{
    ASSERT_EQ(CreateImageBGRA16(image, w, h), 1);
    for (int64_t i = 0; i < image.pixelCount; ++i) image.Pixels()[i] = c;
}

// A page of W x H (view W - 250 wide) at the window's top-left.
template <class Page = CCountingBluePage>
struct PageRig {
    PageRig(const ImageBGRA16& image, int32_t w = 850, int32_t h = 640) : rig(1200, 900)
    {
        MattingTempRoot();
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        parent = rig.Probe(0, 0, 1200, 900);
        page.showMessage = [this](std::u16string_view text, int32_t, int32_t) {
            boxes.push_back(platform::ToUtf8(std::u16string(text)));
            return answer;
        };
        EXPECT_EQ(page.Attach(image, [this](CMaskPage* p) {
            done.push_back(p);
            return doneAnswer;
        }), 1);
        EXPECT_EQ(page.Create(parent, rig.window.get(), 5, 0, 0, w, h, 2), 1);
        parent->AddChild(&page);
        page.SetRect(0, 0, w, h);
    }
    ~PageRig()
    {
        page.Release(0);
        SetProgramFolder(u"");
    }
    CMaskView& View() { return page.View(); }
    // The pixel of the composed picture at view point (x, y).
    Pixel8 Shown(int32_t x, int32_t y)
    {
        const SpriteRect& d = View().DestRect();
        return View().m_composed.Row(y - d.top)[x - d.left];
    }

    WindowRig rig;
    CProbeSprite* parent = nullptr;
    Page page;
    std::vector<std::string> boxes;
    int32_t answer = 1;
    std::vector<CMaskPage*> done;
    int32_t doneAnswer = 1;
};
