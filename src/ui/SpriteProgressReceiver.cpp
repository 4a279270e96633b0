/*
 * Holds the current listener as a pointer and registry id pair, and passes each report on through
 * PostSpriteMessageToId, which refuses it once that id is dead.
 */
#include "ui/SpriteProgressReceiver.h"

#include "ui/SpriteRegistry.h"

void CSpriteProgressReceiver::SetTarget(CMessageSprite* target)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_target = target;
    m_targetId = target != nullptr ? target->m_registryId : 0;
}

CMessageSprite* CSpriteProgressReceiver::Target()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_target;
}

void CSpriteProgressReceiver::PostAlgorithmMessage(int32_t code, intptr_t first, intptr_t second)
{
    CMessageSprite* target;
    int32_t id;
    {
        // Both fields are copied under one lock so they describe the same listener; posting
        // happens after it is released.
        std::lock_guard<std::mutex> guard(m_lock);
        target = m_target;
        id = m_targetId;
    }
    if (target != nullptr) {
        PostSpriteMessageToId(id, target, code, first, second, nullptr);
    }
}

CSpriteProgressReceiver& GetSpriteProgressReceiver()
{
    // Never destroyed: help threads may report while statics are torn down.
    static CSpriteProgressReceiver* receiver = new CSpriteProgressReceiver;
    return *receiver;
}
