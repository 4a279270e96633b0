#include "algorithms/ProgressReceiver.h"

#include <mutex>

namespace {

// Guards the slot and every call into the receiver, so clearing the slot
// cannot race a post from a worker thread. Never destroyed: the algorithm
// thread may still report while static objects are torn down at exit.
std::mutex& SlotLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

CAlgorithmReceiver* g_receiver = nullptr;  // guarded by SlotLock()

}  // namespace

void ProgressReceiver::Set(CAlgorithmReceiver* receiver)
{
    std::lock_guard<std::mutex> guard(SlotLock());
    g_receiver = receiver;
}

CAlgorithmReceiver* ProgressReceiver::Get()
{
    std::lock_guard<std::mutex> guard(SlotLock());
    return g_receiver;
}

int ProgressReceiver::Post(intptr_t first, intptr_t second)
{
    std::lock_guard<std::mutex> guard(SlotLock());
    if (!g_receiver) return 0;
    g_receiver->PostAlgorithmMessage(kAlgorithmMessage, first, second);
    return 1;
}
