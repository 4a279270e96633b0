#include "ui/SpriteMessage.h"

#include <memory>

#include "ui/RenderWindow.h"
#include "ui/SpriteRegistry.h"

int PostSpriteMessage(CMessageSprite* target, int32_t code, intptr_t p1, intptr_t p2,
                      CMessageSprite* sender)
{
    if (target == nullptr) {
        return 0;
    }
    // The id is looked up by address, never read from the object, so posting
    // to a sprite that is already gone touches nothing.
    const int32_t id = SpriteIdOf(target);
    if (id == 0) {
        return 0;
    }
    return PostSpriteMessageToId(id, target, code, p1, p2, sender);
}

int PostSpriteMessageToId(int32_t targetId, CMessageSprite* target, int32_t code, intptr_t p1,
                          intptr_t p2, CMessageSprite* sender)
{
    if (target == nullptr || !IsSpriteIdAliveFor(targetId, target)) {
        return 0;
    }
    CRenderWindow* window = GetRenderWindow();
    if (window == nullptr) {
        return 0;
    }
    auto message = std::make_unique<SpriteMessage>();
    message->sender = sender;
    message->target = target;
    message->code = code;
    message->p1 = p1;
    message->p2 = p2;
    message->targetId = targetId;
    return window->QueueSpriteMessage(std::move(message));
}
