// Fixtures of the dialog-base tests: a headless render window with the
// shipped resources, the dialog host answering with a document of the test,
// a slow algorithm that holds its run until released or cancelled, and small
// image helpers.
#pragma once

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "algorithms/Algorithm.h"
#include "app/DialogHost.h"
#include "core/BVDoc.h"
#include "ui/DialogLayout.h"
#include "ui/SpriteTestKit.h"
#include "ui/UIResources.h"

struct SlowParams {
    uint16_t size = sizeof(SlowParams);
    uint16_t alignment = 0;
    int32_t value = 0;  // written into B, G and R of every pixel
};

// Fills the destination with the block's value. While m_hold is set the run
// (or each of the first m_holdRuns runs) waits, ending early (result 0) when the thread's cancel flag rises.
class CSlowFill : public CAlgorithm {
public:
    int Run() override
    {
        SlowParams p{};
        std::memcpy(&p, m_params, sizeof p);
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_values.push_back(p.value);
        }
        const int index = m_started.fetch_add(1);
        while (m_hold.load() && (m_holdRuns < 0 || index < m_holdRuns)) {
            if (IsCancelled()) {
                m_cancelled.fetch_add(1);
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (m_destination && m_source && m_destination->pixelCount == m_source->pixelCount) {
            for (int64_t i = 0; i < m_source->pixelCount; ++i) {
                Pixel16 q = m_source->Pixels()[i];
                q.b = q.g = q.r = static_cast<uint16_t>(p.value);
                m_destination->Pixels()[i] = q;
            }
        }
        return m_fail.load() ? 0 : 1;
    }
    std::vector<int32_t> Values()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_values;
    }
    void WaitStarted(int count)
    {
        while (m_started.load() < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::atomic<bool> m_hold{false};
    std::atomic<bool> m_fail{false};
    int m_holdRuns = -1;  // with m_hold: only the first runs hold (-1 all)
    std::atomic<int> m_started{0};
    std::atomic<int> m_cancelled{0};

private:
    std::mutex m_lock;
    std::vector<int32_t> m_values;
};

// A 16-bit image with a different value in every channel of every pixel.
inline void FillNoise(ImageBGRA16& image, int32_t w, int32_t h, uint32_t seed)
{
    ASSERT_EQ(CreateImageBGRA16(image, w, h), 1);
    uint32_t s = seed;
    for (int64_t i = 0; i < image.pixelCount; ++i) {
        auto next = [&s] {
            s = s * 1664525u + 1013904223u;
            return static_cast<uint16_t>(s >> 16);
        };
        image.Pixels()[i] = Pixel16{next(), next(), next(), next()};
    }
}

inline bool SamePixels(const ImageBGRA16& a, const ImageBGRA16& b)
{
    return a.width == b.width && a.height == b.height && a.HasPixels() && b.HasPixels() &&
           std::memcmp(a.data, b.data, static_cast<size_t>(a.byteSize)) == 0;
}

struct DialogRig {
    DialogRig() : rig(800, 600)
    {
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        rig.host.SetIdleGrace(20000);
        rig.Frame();
        DialogHost& host = GetDialogHost();
        host.currentDoc = [this] { return document; };
        host.currentHistory = [this] { return history; };
        host.workspaceRect = [](SpriteRect& r) {
            r = SpriteRect{0, 40, 800, 600};
            return true;
        };
        host.documentChanged = [this](CBVDoc*) { ++changes; };
    }
    ~DialogRig()
    {
        GetDialogHost() = DialogHost{};
        SetProgramFolder(u"");
    }
    static DialogLayout Layout(const char* text)
    {
        DialogLayout layout;
        std::string error;
        EXPECT_EQ(ParseDialogLayout(text, layout, error), 1) << error;
        return layout;
    }
    // Turns the loop until done() holds.
    void PumpUntil(const std::function<bool()>& done) { EXPECT_EQ(rig.host.RunLoopUntil(done), 1); }

    WindowRig rig;
    CBVDoc* document = nullptr;
    HistoryStore* history = nullptr;
    int changes = 0;
};
