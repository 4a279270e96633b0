// CSprite: a rectangle with its own 32-bit surface, a place in the sprite
// tree, an opacity and input flags; the drawing side of every element of the
// interface (surface, 64 x 64 tile dirty marks, rendering, composition).
// CAnimationSprite adds an animation clock.
//
// Coordinates are logical pixels; a sprite's rectangle is in its parent's
// coordinates (a top-level sprite's in window coordinates), right and bottom
// exclusive.
//
// Threads: Render and Compose run on the render thread under the sprite's
// lock (taken inside the window lock, never the other way round); input,
// Show, SetRect and most Invalidate calls run on the UI thread. The dirty and
// visible words are written by either thread (a lost write costs one frame).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/PixelBuffers.h"
#include "platform/Sync.h"
#include "platform/Window.h"

class CRenderWindow;

using SpriteRect = platform::WinRect;

// Bits of a sprite's input flags.
enum SpriteInputFlags : uint32_t {
    kSpriteTakesInput = 0x2,
    kSpriteNoMouseFocusFrame = 0x8,
    kSpriteModal = 0x20,
    kSpritePageKindBase = 0x200,
};

// Ids of the window's own member sprites.
constexpr int32_t kChromeSpriteId = 0xFFFFFF;
constexpr int32_t kBusySpriteId = 0xFFFFFE;
constexpr int32_t kMemberSpriteId = 0xFFFFFD;

class CSprite {
public:
    enum class ComposeMode { Window, Parent };

    CSprite();
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // Per-frame drawing of the sprite and its subtree; 1 when anything
    // changed. A tick of 0 forces a full redraw.
    virtual int32_t Render(uint32_t tick);
    virtual void SetRect(int32_t left, int32_t top, int32_t width, int32_t height);
    // An empty answer stands for the whole sprite.
    virtual void GetFocusRect(SpriteRect& rect);
    virtual int32_t OnCreate() { return 1; }
    // 0 skips the sprite's own pixels in that rectangle (children still compose).
    virtual int32_t HasContentIn(int32_t, int32_t, int32_t, int32_t) { return 1; }
    // Redraws the surface when dirty, marks what changed with Invalidate and
    // returns non-zero when it changed anything.
    virtual int32_t Draw(uint32_t) { return 0; }
    // Frees surfaces, releases every child, deletes the auto-delete ones.
    virtual void Release(int32_t flag);

    // Stores the placement, makes the surface, calls OnCreate and enters the
    // sprite in the registry. Does not add it to any list: the caller does.
    int32_t Create(CRenderWindow* window, CSprite* parent, int32_t id, int32_t left, int32_t top,
                   int32_t right, int32_t bottom, int32_t layer);
    int32_t EnsureSurface();
    void Invalidate(int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t value = 1);
    void Show(int32_t show);
    void ReleaseSurfaces();
    int32_t EffectiveOpacity() const;

    // Blends the sprite and its live, visible children into target.
    // Window mode: rect is in window coordinates. Parent mode: rect is in the
    // parent's coordinates and targetRect is where it lands in target.
    void Compose(ImageBGRA8& target, const SpriteRect& rect, ComposeMode mode,
                 const SpriteRect* targetRect = nullptr);

    void RectToParent(SpriteRect& rect) const;
    void ParentRectToClient(SpriteRect& rect) const;
    bool PtInClient(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < Width() && y < Height(); }
    int32_t Width() const { return m_right - m_left; }
    int32_t Height() const { return m_bottom - m_top; }
    // Offset of the sprite's origin in window coordinates.
    void OriginInWindow(int32_t& x, int32_t& y) const;
    // Visible, with every ancestor that the registry still holds visible.
    bool IsVisibleChain() const;
    bool IsAliveInRegistry() const;
    void MarkDirty() { m_dirty = 1; }
    void AddChild(CSprite* child) { m_children.push_back(child); }

    // Fields as the framework and derived sprites use them; the surface and
    // the tile map are guarded by m_lock.
    platform::CCriticalSection m_lock;
    CRenderWindow* m_window = nullptr;
    CSprite* m_parent = nullptr;
    // Children in z order (last is topmost). Not owned, except that whoever
    // drops a child marked auto-delete also deletes it.
    std::vector<CSprite*> m_children;
    std::atomic<int32_t> m_visible{1};
    std::atomic<int32_t> m_dirty{1};
    int32_t m_redrawRequest = 0;
    int32_t m_drawnThisFrame = 0;
    int32_t m_xorCompose = 0;
    Gray8 m_tileMap{};
    ImageBGRA8 m_surface{};
    int32_t m_registryId = 0;
    uint32_t m_inputFlags = 0;
    int32_t m_id = 0;
    int32_t m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
    int32_t m_layer = 0;
    int32_t m_opacity = 255;
    std::atomic<int32_t> m_closed{0};
    int32_t m_autoDelete = 0;
    std::atomic<int32_t> m_dismissed{0};

private:
    void FreeSurfaceLocked();
    void BlendInto(ImageBGRA8& target, const SpriteRect& src, int32_t dstLeft, int32_t dstTop);
};

class CAnimationSprite : public CSprite {
public:
    // 256 x (tick - start) / (end - start), unsigned differences, at most 256.
    int32_t GetAnimationProgress(uint32_t tick) const;

    uint32_t m_startTick = 0;
    uint32_t m_endTick = 0;
    int32_t m_animationState = 0;
    int32_t m_animationExtra = 0;
};
