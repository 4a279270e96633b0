// The sprite side of the algorithm thread's reports: a CAlgorithmReceiver
// that turns every report (code 11101) into a sprite message to the sprite
// now listening, with no sender. A caller points it at itself before it
// starts an algorithm and clears it when it stops listening; the message
// goes to the listener's registry id, so a report that arrives after the
// listener died is dropped.
#pragma once

#include <mutex>

#include "algorithms/ProgressReceiver.h"
#include "ui/MessageSprite.h"

class CSpriteProgressReceiver : public CAlgorithmReceiver {
public:
    void SetTarget(CMessageSprite* target);
    CMessageSprite* Target();
    void PostAlgorithmMessage(int32_t code, intptr_t first, intptr_t second) override;

private:
    std::mutex m_lock;
    CMessageSprite* m_target = nullptr;  // guarded by m_lock
    int32_t m_targetId = 0;              // guarded by m_lock
};

// The process-wide receiver to hand to ProgressReceiver::Set.
CSpriteProgressReceiver& GetSpriteProgressReceiver();
