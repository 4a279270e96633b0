// The process-wide liveness registry of sprites. Every sprite gets an id when
// it is created (ids count from 1 and are never reused) and its entry dies
// with it; code that keeps a sprite pointer across time (posted messages,
// worker threads, capture, focus) asks here before touching the sprite.
//
// Lookups are hash lookups: the album registers tens of thousands of items.
// One lock guards everything, the next id included; callable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// Entries that may die before the next unregistration compacts the store
// (or a quarter of the entries held, when that is more).
constexpr int32_t kSpriteRegistryCompactAfter = 50;

void InitSpriteRegistry();
void FreeSpriteRegistry();

// Enters object with a new id and returns it.
int32_t RegisterSprite(const void* object);
// 1 while the entry of id is alive; 0 for dead ids and ids never issued.
int IsSpriteIdAlive(int32_t id);
// 1 while any entry for the address is alive (an address can have several
// entries: an object freed and another built at the same place).
int IsSpriteAlive(const void* object);
// 1 when id is alive and belongs to object: a message addressed to an id
// never reaches a newer object at a reused address.
int IsSpriteIdAliveFor(int32_t id, const void* object);
// The newest live id of the address, 0 when none.
int32_t SpriteIdOf(const void* object);
// Compacts first once kSpriteRegistryCompactAfter entries (or a quarter of
// the entries held, when more) have died since the last compaction, then
// marks the entry of id dead.
void UnregisterSprite(int32_t id);

// Entries held, live and dead (a dead entry stays until a compaction).
size_t SpriteRegistryEntryCount();
