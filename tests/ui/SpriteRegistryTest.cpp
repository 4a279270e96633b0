// The liveness registry: ids, address reuse, compaction.
#include <gtest/gtest.h>

#include "ui/SpriteRegistry.h"

TEST(SpriteRegistry, IdsAreNeverReusedAndUnknownIdsAreDead)
{
    int a = 0;
    const int32_t id1 = RegisterSprite(&a);
    const int32_t id2 = RegisterSprite(&a);
    EXPECT_GT(id2, id1);
    EXPECT_EQ(IsSpriteIdAlive(0), 0);
    EXPECT_EQ(IsSpriteIdAlive(id2 + 1000), 0);
    UnregisterSprite(id1);
    UnregisterSprite(id2);
    EXPECT_GT(RegisterSprite(&a), id2);
    UnregisterSprite(SpriteIdOf(&a));
}

TEST(SpriteRegistry, NewObjectAtAReusedAddressIsAliveButTheOldIdIsNot)
{
    int place = 0;
    const int32_t oldId = RegisterSprite(&place);
    UnregisterSprite(oldId);
    EXPECT_EQ(IsSpriteAlive(&place), 0);
    const int32_t newId = RegisterSprite(&place);
    EXPECT_EQ(IsSpriteAlive(&place), 1);
    EXPECT_EQ(IsSpriteIdAlive(oldId), 0);
    EXPECT_EQ(IsSpriteIdAliveFor(oldId, &place), 0);
    EXPECT_EQ(IsSpriteIdAliveFor(newId, &place), 1);
    EXPECT_EQ(SpriteIdOf(&place), newId);
    UnregisterSprite(newId);
}

TEST(SpriteRegistry, FiftyDeathsCompactOnTheNextUnregistrationKeepingLiveIds)
{
    InitSpriteRegistry();
    std::vector<int> objects(60);
    std::vector<int32_t> ids;
    for (int& o : objects) ids.push_back(RegisterSprite(&o));
    for (int i = 0; i < 50; ++i) UnregisterSprite(ids[static_cast<size_t>(i)]);
    EXPECT_EQ(SpriteRegistryEntryCount(), 60u);  // dead entries stay until then
    UnregisterSprite(ids[50]);
    EXPECT_EQ(SpriteRegistryEntryCount(), 10u);  // 50 compacted, then one more died
    for (size_t i = 51; i < 60; ++i) {
        EXPECT_EQ(IsSpriteIdAlive(ids[i]), 1);
        EXPECT_EQ(SpriteIdOf(&objects[i]), ids[i]);
    }
    for (size_t i = 51; i < 60; ++i) UnregisterSprite(ids[i]);
}

// A large store waits for a quarter of its entries to die, so that clearing
// tens of thousands of list items does not walk the store every fifty.
TEST(SpriteRegistry, LargeStoreCompactsAfterAQuarterDied)
{
    InitSpriteRegistry();
    std::vector<int> objects(1000);
    std::vector<int32_t> ids;
    for (int& o : objects) ids.push_back(RegisterSprite(&o));
    for (int i = 0; i < 250; ++i) UnregisterSprite(ids[static_cast<size_t>(i)]);
    EXPECT_EQ(SpriteRegistryEntryCount(), 1000u);
    UnregisterSprite(ids[250]);
    EXPECT_EQ(SpriteRegistryEntryCount(), 750u);
    EXPECT_EQ(IsSpriteIdAlive(ids[999]), 1);
    for (size_t i = 251; i < 1000; ++i) UnregisterSprite(ids[i]);
}
