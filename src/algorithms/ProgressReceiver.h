// The one process-wide receiver of the algorithm thread's reports (message
// code 11101): progress percents of the running algorithm and the end of each
// run. The UI layer implements CAlgorithmReceiver with a sprite that queues a
// sprite message; until then tests record the reports.
#pragma once

#include <cstdint>

// Code of every report, and of the thread message that starts a run.
constexpr int32_t kAlgorithmMessage = 11101;
// First value of an end report: caller id + kAlgorithmEndBase. Values below
// it are progress percents.
constexpr int32_t kAlgorithmEndBase = 1000;

class CAlgorithmReceiver {
public:
    virtual ~CAlgorithmReceiver() = default;
    // Called on the algorithm thread and on help threads, with the slot's
    // lock held: queue the report and return; never wait for the UI thread
    // and never call back into ProgressReceiver from here. Reports carry no
    // sender.
    virtual void PostAlgorithmMessage(int32_t code, intptr_t first, intptr_t second) = 0;
};

// The slot. Setting it (also to null) waits for a post in progress to end, so
// once Set(nullptr) returns the old receiver is no longer called and may be
// destroyed.
class ProgressReceiver {
public:
    static void Set(CAlgorithmReceiver* receiver);
    static CAlgorithmReceiver* Get();
    // Sends code 11101 with the two values; 1 when a receiver took it, 0 when
    // none is set (the report is dropped).
    static int Post(intptr_t first, intptr_t second);
};
