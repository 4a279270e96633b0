// Fixtures shared by the algorithm tests: a receiver that records every
// report, and images made in code.
#pragma once

#include "algorithms/Algorithm.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

class RecordingReceiver : public CAlgorithmReceiver {
public:
    RecordingReceiver() { ProgressReceiver::Set(this); }
    ~RecordingReceiver() override { ProgressReceiver::Set(nullptr); }

    void PostAlgorithmMessage(int32_t code, intptr_t first, intptr_t second) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_codes.push_back(code);
        m_reports.emplace_back(first, second);
        m_changed.notify_all();
    }
    std::vector<std::pair<intptr_t, intptr_t>> Reports()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_reports;
    }
    std::vector<intptr_t> Ends()
    {
        std::vector<intptr_t> ends;
        for (auto& r : Reports()) {
            if (r.first >= kAlgorithmEndBase) ends.push_back(r.first);
        }
        return ends;
    }
    std::vector<int32_t> Codes()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_codes;
    }
    // Waits until count end reports have arrived.
    bool WaitForEnds(size_t count)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::seconds(60), [&] {
            size_t n = 0;
            for (auto& r : m_reports) n += r.first >= kAlgorithmEndBase ? 1 : 0;
            return n >= count;
        });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<int32_t> m_codes;
    std::vector<std::pair<intptr_t, intptr_t>> m_reports;
};

// Starts the algorithm thread with a given number of help threads for one
// test, and stops it afterwards.
class ScopedAlgorithmThread {
public:
    explicit ScopedAlgorithmThread(int32_t helpers) { CAlgorithmThread::Get().Start(helpers); }
    ~ScopedAlgorithmThread() { CAlgorithmThread::Get().Stop(); }
};

// Pixel (x, y) gets distinct values in every channel.
inline void FillPattern(ImageBGRA16& image, int32_t width, int32_t height, uint32_t seed = 1)
{
    CreateImageBGRA16(image, width, height);
    uint32_t s = seed;
    for (int64_t i = 0; i < image.pixelCount; ++i) {
        Pixel16& p = image.Pixels()[i];
        s = s * 1664525u + 1013904223u;
        p.b = static_cast<uint16_t>(s >> 16);
        p.g = static_cast<uint16_t>(s >> 8);
        p.r = static_cast<uint16_t>(s);
        p.a = static_cast<uint16_t>(s >> 12);
    }
}
