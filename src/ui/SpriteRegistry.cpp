#include "ui/SpriteRegistry.h"

#include <algorithm>

#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

struct Entry {
    const void* object;
    bool alive;
};

struct Registry {
    std::mutex lock;
    int32_t nextId = 1;                                          // guarded by lock
    int32_t diedSinceCompaction = 0;                             // guarded by lock
    std::unordered_map<int32_t, Entry> byId;                     // guarded by lock
    std::unordered_map<const void*, std::vector<int32_t>> live;  // guarded by lock
};

// Never destroyed: worker threads may still ask while statics are torn down.
Registry& TheRegistry()
{
    static Registry* registry = new Registry;
    return *registry;
}

void Compact(Registry& r)
{
    std::erase_if(r.byId, [](const auto& kv) { return !kv.second.alive; });
    r.diedSinceCompaction = 0;
}

}  // namespace

void InitSpriteRegistry()
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.byId.clear();
    r.live.clear();
    r.diedSinceCompaction = 0;
    // Ids stay unique for the life of the process, so a re-initialised store
    // does not start again at 1.
}

void FreeSpriteRegistry()
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.byId.clear();
    r.live.clear();
    r.diedSinceCompaction = 0;
}

int32_t RegisterSprite(const void* object)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    int32_t id = r.nextId++;
    r.byId.emplace(id, Entry{object, true});
    r.live[object].push_back(id);
    return id;
}

int IsSpriteIdAlive(int32_t id)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.byId.find(id);
    return (it != r.byId.end() && it->second.alive) ? 1 : 0;
}

int IsSpriteAlive(const void* object)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.live.contains(object) ? 1 : 0;
}

int IsSpriteIdAliveFor(int32_t id, const void* object)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.byId.find(id);
    return (it != r.byId.end() && it->second.alive && it->second.object == object) ? 1 : 0;
}

int32_t SpriteIdOf(const void* object)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.live.find(object);
    return it == r.live.end() ? 0 : it->second.back();
}

void UnregisterSprite(int32_t id)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    // A compaction walks every entry: in a large store it waits for a share
    // of it to have died, so that clearing a list of many items stays linear.
    if (static_cast<size_t>(r.diedSinceCompaction) >= std::max<size_t>(kSpriteRegistryCompactAfter, r.byId.size() / 4)) {
        Compact(r);
    }
    auto it = r.byId.find(id);
    if (it == r.byId.end() || !it->second.alive) {
        return;
    }
    it->second.alive = false;
    ++r.diedSinceCompaction;
    auto lv = r.live.find(it->second.object);
    if (lv != r.live.end()) {
        std::erase(lv->second, id);
        if (lv->second.empty()) {
            r.live.erase(lv);
        }
    }
}

size_t SpriteRegistryEntryCount()
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.byId.size();
}
