#include "ui/Sprite.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "ui/BlendTables.h"
#include "ui/RenderWindow.h"
#include "ui/SpriteRegistry.h"

CSprite::CSprite() = default;

CSprite::~CSprite()
{
    // A window already gone (or never made) has nothing to forget; one whose
    // platform window is closed still lists its sprites until its end.
    if (m_window != nullptr && IsLiveRenderWindow(m_window)) {
        m_window->ForgetSprite(this);
    }
    // A child that goes first leaves its parent's list, so the parent's
    // Release never reaches a dead child.
    if (m_parent != nullptr && m_parent->IsAliveInRegistry()) {
        platform::CSingleLock parentGuard(m_parent->m_lock);
        std::erase(m_parent->m_children, this);
    }
    // Always unregistered, also after the window is gone: an entry left alive
    // would make a later object at this address look like this one.
    if (m_registryId != 0) {
        UnregisterSprite(m_registryId);
        m_registryId = 0;
    }
    CSprite::Release(1);
    platform::CSingleLock guard(m_lock);
    FreeSurfaceLocked();
    FreeGray8(m_tileMap);
}

void CSprite::FreeSurfaceLocked() { FreeImageBuffer(m_surface); }

int32_t CSprite::Create(CRenderWindow* window, CSprite* parent, int32_t id, int32_t left,
                        int32_t top, int32_t right, int32_t bottom, int32_t layer)
{
    m_parent = parent;
    m_window = window != nullptr ? window : (parent != nullptr ? parent->m_window : nullptr);
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
    m_id = id;
    m_layer = layer;
    m_children.clear();
    if (!EnsureSurface()) {
        return 0;
    }
    if (!OnCreate()) {
        return 0;
    }
    if (m_registryId != 0) {
        UnregisterSprite(m_registryId);
    }
    m_registryId = RegisterSprite(this);
    return 1;
}

int32_t CSprite::EnsureSurface()
{
    platform::CSingleLock guard(m_lock);
    const int32_t w = Width();
    const int32_t h = Height();
    if (static_cast<int64_t>(w) * h <= 0) {
        FreeSurfaceLocked();
        FreeGray8(m_tileMap);
        m_tileMap = Gray8{};
        return 1;
    }
    if (m_surface.HasPixels() && m_surface.width == w && m_surface.height == h &&
        m_tileMap.HasPixels()) {
        return 1;
    }
    FreeGray8(m_tileMap);
    m_tileMap = Gray8{};
    FreeSurfaceLocked();
    if (!CreateGray8(m_tileMap, (w + kTileSize - 1) / kTileSize, (h + kTileSize - 1) / kTileSize) ||
        !CreateImageBGRA8(m_surface, w, h)) {
        FreeGray8(m_tileMap);
        m_tileMap = Gray8{};
        FreeSurfaceLocked();
        return 0;
    }
    std::memset(m_surface.data, 0, static_cast<size_t>(m_surface.byteSize));
    std::memset(m_tileMap.data, 0, static_cast<size_t>(m_tileMap.byteSize));
    Invalidate(0, 0, 0, 0, 1);
    m_dirty = 1;
    return 1;
}

void CSprite::Invalidate(int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t value)
{
    if (left == right) {
        left = 0;
        top = 0;
        right = Width();
        bottom = Height();
    }
    if (right - left == 0 || !m_tileMap.HasPixels()) {
        return;
    }
    // Division rounds toward zero, so a rectangle ending up to 126 pixels
    // left of the sprite still reaches tile column 0 as an empty range and
    // is passed on to the parent.
    int32_t c0 = left / kTileSize;
    int32_t c1 = (right + kTileSize - 1) / kTileSize;
    int32_t r0 = top / kTileSize;
    int32_t r1 = (bottom + kTileSize - 1) / kTileSize;
    c0 = std::max(c0, 0);
    r0 = std::max(r0, 0);
    if (c1 < 0 || r1 < 0 || c0 >= m_tileMap.width || r0 >= m_tileMap.height) {
        return;
    }
    c1 = std::min(c1, m_tileMap.width);
    r1 = std::min(r1, m_tileMap.height);
    for (int32_t r = r0; r < r1; ++r) {
        uint8_t* row = m_tileMap.Row(r);
        for (int32_t c = c0; c < c1; ++c) {
            row[c] = value;
        }
    }
    if (m_parent != nullptr) {
        m_parent->Invalidate(left + m_left, top + m_top, right + m_left, bottom + m_top, 1);
    } else if (m_window != nullptr) {
        m_window->MarkDirtyRect(left + m_left, top + m_top, right + m_left, bottom + m_top);
    }
}

void CSprite::SetRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    m_left = left;
    m_top = top;
    m_right = left + width;
    m_bottom = top + height;
    m_dirty = 1;
}

void CSprite::GetFocusRect(SpriteRect& rect) { rect = SpriteRect{}; }

void CSprite::Show(int32_t show)
{
    m_visible = show;
    if (show) {
        m_dirty = 1;
        return;
    }
    if (m_tileMap.HasPixels()) {
        Invalidate(0, 0, 0, 0, 1);
    }
    ReleaseSurfaces();
}

void CSprite::ReleaseSurfaces()
{
    platform::CSingleLock guard(m_lock);
    FreeSurfaceLocked();
    for (CSprite* child : m_children) {
        if (child->IsAliveInRegistry()) {
            child->ReleaseSurfaces();
        }
    }
}

void CSprite::Release(int32_t flag)
{
    // Deleting a child takes the window's lock to leave its lists; the render
    // thread takes that lock before any sprite's, so it is taken first here too
    // (holding ours and waiting for the window's would deadlock a frame).
    std::optional<platform::CSingleLock> windowGuard;
    if (m_window != nullptr && m_window == GetRenderWindow()) {
        windowGuard.emplace(m_window->WindowLock());
    }
    platform::CSingleLock guard(m_lock);
    FreeSurfaceLocked();
    FreeGray8(m_tileMap);
    m_tileMap = Gray8{};
    std::vector<CSprite*> children;
    children.swap(m_children);
    for (CSprite* child : children) {
        child->m_parent = nullptr;
        child->Release(flag);
        if (child->m_autoDelete) {
            delete child;
        }
    }
}

int32_t CSprite::EffectiveOpacity() const
{
    if (m_parent == nullptr) {
        return m_opacity;
    }
    return m_parent->EffectiveOpacity() * m_opacity / 255;
}

bool CSprite::IsAliveInRegistry() const
{
    return m_registryId != 0 && IsSpriteIdAliveFor(m_registryId, this);
}

bool CSprite::IsVisibleChain() const
{
    if (!m_visible) {
        return false;
    }
    for (const CSprite* p = m_parent; p != nullptr; p = p->m_parent) {
        if (!p->IsAliveInRegistry()) {
            break;  // a dead ancestor ends the walk as if visible
        }
        if (!p->m_visible) {
            return false;
        }
    }
    return true;
}

void CSprite::OriginInWindow(int32_t& x, int32_t& y) const
{
    x = 0;
    y = 0;
    for (const CSprite* s = this; s != nullptr; s = s->m_parent) {
        x += s->m_left;
        y += s->m_top;
    }
}

void CSprite::RectToParent(SpriteRect& r) const
{
    r.left += m_left;
    r.right += m_left;
    r.top += m_top;
    r.bottom += m_top;
}

void CSprite::ParentRectToClient(SpriteRect& r) const
{
    r.left -= m_left;
    r.right -= m_left;
    r.top -= m_top;
    r.bottom -= m_top;
}

int32_t CSprite::Render(uint32_t tick)
{
    if (tick == 0) {
        m_dirty = 1;
    }
    platform::CSingleLock guard(m_lock);
    if (!EnsureSurface()) {
        return 0;
    }
    if (!m_surface.HasPixels()) {
        return 0;  // no area: nothing to draw, ever
    }
    std::memset(m_tileMap.data, m_dirty ? 1 : 0, static_cast<size_t>(m_tileMap.byteSize));
    bool childChanged = false;
    for (CSprite* child : m_children) {
        child->m_drawnThisFrame = 0;
        if (child->m_visible && child->Render(tick)) {
            child->m_drawnThisFrame = 1;
            childChanged = true;
        }
    }
    m_redrawRequest = 0;
    int32_t drew = Draw(tick);
    m_dirty = m_redrawRequest;
    return (drew || childChanged) ? 1 : 0;
}

namespace {

// (x + 1 + (x >> 8)) >> 8 equals x / 255 for every x below 65535; the blend
// terms stay at or below 255 x 255 + 127, so this is the tables' own value,
// computed without lookups so the compiler can vectorise the row.
inline uint16_t Div255(uint16_t x) { return static_cast<uint16_t>((x + 1 + (x >> 8)) >> 8); }

}  // namespace

void CSprite::BlendInto(ImageBGRA8& target, const SpriteRect& src, int32_t dstLeft, int32_t dstTop)
{
    const BlendTables* tables = GetBlendTables();
    if (tables == nullptr) {
        return;
    }
    const uint32_t op = static_cast<uint32_t>(EffectiveOpacity());
    const uint16_t op16 = static_cast<uint16_t>(op);
    const int32_t n = src.right - src.left;
    for (int32_t y = src.top; y < src.bottom; ++y) {
        const uint8_t* __restrict s = reinterpret_cast<const uint8_t*>(m_surface.Row(y) + src.left);
        uint8_t* __restrict d = reinterpret_cast<uint8_t*>(target.Row(dstTop + (y - src.top)) + dstLeft);
        if (m_xorCompose) {
            for (int32_t x = 0; x < n; ++x, s += 4, d += 4) {
                const int32_t a = static_cast<int32_t>((s[3] * op) >> 8);
                if (a == 0) {
                    continue;
                }
                for (int c = 0; c < 3; ++c) {
                    d[c] = static_cast<uint8_t>(tables->t1[a][s[c] ^ d[c]] + tables->t2[a][d[c]]);
                }
            }
            continue;
        }
        // a = T1[op][source alpha]; a of 0 leaves the pixel (the terms give
        // the target back), 255 copies the whole pixel, alpha included. All
        // terms fit 16 bits, which keeps the row in plain SSE2 lanes.
        auto blend = [&](int32_t from, int32_t to) {
            for (int32_t x = from; x < to; ++x) {
                const uint16_t sa = s[4 * x + 3];
                const uint16_t a = Div255(static_cast<uint16_t>(op16 * sa + 127));
                const uint16_t ia = static_cast<uint16_t>(255 - a);
                for (int c = 0; c < 3; ++c) {
                    const uint16_t fg = Div255(static_cast<uint16_t>(a * s[4 * x + c] + 127));
                    const uint16_t bg = Div255(static_cast<uint16_t>(ia * d[4 * x + c] + 127));
                    d[4 * x + c] = static_cast<uint8_t>(fg + bg);
                }
                d[4 * x + 3] = a == 255 ? s[4 * x + 3] : d[4 * x + 3];
            }
        };
        if (op != 255) {
            blend(0, n);
            continue;
        }
        // At full opacity, runs of opaque pixels are plain copies.
        for (int32_t x = 0; x < n;) {
            int32_t end = x;
            while (end < n && s[4 * end + 3] == 255) ++end;
            if (end > x) {
                std::memcpy(d + 4 * x, s + 4 * x, static_cast<size_t>(end - x) * 4);
                x = end;
                continue;
            }
            while (end < n && s[4 * end + 3] != 255) ++end;
            blend(x, end);
            x = end;
        }
    }
}

void CSprite::Compose(ImageBGRA8& target, const SpriteRect& rect, ComposeMode mode,
                      const SpriteRect* targetRect)
{
    if (!m_surface.HasPixels() || !target.HasPixels()) {
        return;
    }
    if (mode == ComposeMode::Parent && targetRect == nullptr) {
        return;
    }
    int32_t ox = 0, oy = 0;
    if (mode == ComposeMode::Window) {
        OriginInWindow(ox, oy);
    } else {
        ox = m_left;
        oy = m_top;
    }
    const SpriteRect sr{rect.left - ox, rect.top - oy, rect.right - ox, rect.bottom - oy};
    if (sr.left >= m_surface.width || sr.top >= m_surface.height || sr.right < 0 || sr.bottom < 0) {
        return;
    }
    SpriteRect clip{std::max(sr.left, 0), std::max(sr.top, 0), std::min(sr.right, m_surface.width),
                    std::min(sr.bottom, m_surface.height)};
    SpriteRect dst;
    if (mode == ComposeMode::Window) {
        dst = SpriteRect{clip.left + ox, clip.top + oy, clip.right + ox, clip.bottom + oy};
    } else {
        dst = SpriteRect{targetRect->left + (clip.left - sr.left), targetRect->top + (clip.top - sr.top),
                         targetRect->right - (sr.right - clip.right),
                         targetRect->bottom - (sr.bottom - clip.bottom)};
    }
    if (clip.right <= clip.left || clip.bottom <= clip.top || GetBlendTables() == nullptr) {
        return;
    }
    if (HasContentIn(clip.left, clip.top, clip.right, clip.bottom)) {
        // Keep inside the target image whatever the caller's rectangle.
        SpriteRect src = clip;
        int32_t dl = dst.left, dt = dst.top;
        if (dl < 0) { src.left -= dl; dl = 0; }
        if (dt < 0) { src.top -= dt; dt = 0; }
        src.right = std::min(src.right, src.left + (target.width - dl));
        src.bottom = std::min(src.bottom, src.top + (target.height - dt));
        if (src.right > src.left && src.bottom > src.top) {
            BlendInto(target, src, dl, dt);
        }
    }
    for (CSprite* child : m_children) {
        if (!child->IsAliveInRegistry() || !child->m_visible || child->m_dismissed) {
            continue;
        }
        platform::CSingleLock childGuard(child->m_lock);
        if (mode == ComposeMode::Window) {
            child->Compose(target, rect, ComposeMode::Window);
        } else {
            child->Compose(target, clip, ComposeMode::Parent, &dst);
        }
    }
}

int32_t CAnimationSprite::GetAnimationProgress(uint32_t tick) const
{
    const uint32_t span = m_endTick - m_startTick;
    const uint32_t done = tick - m_startTick;
    if (span == 0 || done > span) {
        return 256;
    }
    return static_cast<int32_t>((static_cast<uint64_t>(done) * 256) / span);
}
