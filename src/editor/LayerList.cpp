/*
 * Shows the document's layers as rows, last layer first, and edits visibility, opacity and blend
 * mode in place. DrawRow paints a row and stores the rectangles of its controls in the node;
 * OnMouseMove tests the pointer against those and sets m_hit, and OnLButtonDown acts on it. The
 * blend menu's choice comes back through OnMessage. Every edit looks its layer up with RowLayer,
 * which refuses rows that no longer match the document, and ends in Record. Both the lookup and
 * the drawing take the document's lock.
 */
#include "editor/LayerList.h"

#include <algorithm>
#include <mutex>

#include "core/ColorConvert.h"
#include "core/StringEllipsis.h"
#include "platform/Sync.h"
#include "platform/Window.h"
#include "ui/DrawPrimitives.h"
#include "ui/DrawKit.h"
#include "ui/RenderWindow.h"
#include "ui/TextRender.h"
#include "ui/UIResources.h"
#include "app/Menus.h"

namespace {

constexpr int32_t kThumbSide = 40;
constexpr int32_t kCheckerCell = 5;
constexpr uint16_t kCheckerDark = 30000;
constexpr uint16_t kCheckerLight = 60000;
constexpr int32_t kMenuSpriteId = 100;
constexpr int32_t kNameTipMargin = 55;

uint32_t Grey(uint8_t v)
{
    return 0xFF000000u | (uint32_t{v} << 16) | (uint32_t{v} << 8) | v;
}

// Right and bottom are exclusive, and the area is clipped to the image, so callers may pass
// coordinates outside it.
void FillRect(ImageBGRA8& s, int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t grey)
{
    for (int32_t y = std::max(0, top); y < std::min(s.height, bottom); ++y) {
        Pixel8* row = s.Row(y);
        for (int32_t x = std::max(0, left); x < std::min(s.width, right); ++x) row[x] = Pixel8{grey, grey, grey, 255};
    }
}

// A one-pixel frame with its corners, all four edges inside left..right-1, top..bottom-1.
void FrameRect(ImageBGRA8& s, int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t grey)
{
    FillRect(s, left, top, right, top + 1, grey);
    FillRect(s, left, bottom - 1, right, bottom, grey);
    FillRect(s, left, top, left + 1, bottom, grey);
    FillRect(s, right - 1, top, right, bottom, grey);
}

const char16_t* BlendModeKey(uint8_t mode)
{
    switch (mode) {
    case 1: return u"bmdarken";
    case 2: return u"bmlighten";
    case 5: return u"bmmul";
    case 6: return u"bmscreen";
    case 7: return u"bmoverlay";
    case 8: return u"bmhardlight";
    case 9: return u"bmsoftlight";
    case 10: return u"bmdif";
    default: return u"bmnormal";
    }
}

}  // namespace

const char16_t* LocalText(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

CLayerNode::~CLayerNode()
{
    FreeImageBuffer(thumbnail);
}

// Returns 0 on failure and 1 otherwise. The longer side becomes 40 and the other follows in
// proportion: 4000 x 3000 gives 40 x 30, while 4100 x 100 gives a height of 0 and so an empty
// thumbnail.
int MakeLayerThumbnail(const CBVLayer& layer, int32_t docWidth, int32_t docHeight, ImageBGRA8& thumbnail)
{
    if (docWidth <= 0 || docHeight <= 0 || !layer.m_pixels.HasPixels()) return 0;
    int32_t tw, th;
    if (docWidth > docHeight) {
        tw = kThumbSide;
        th = static_cast<int32_t>(int64_t{docHeight} * kThumbSide / docWidth);
    } else {
        th = kThumbSide;
        tw = static_cast<int32_t>(int64_t{docWidth} * kThumbSide / docHeight);
    }
    // A very long document gives an empty thumbnail: nothing to show.
    if (tw <= 0 || th <= 0) {
        FreeImageBuffer(thumbnail);
        return 1;
    }
    ScopedImage<ImageBGRA16> wide;
    if (!CreateImageBGRA16(*wide, tw, th)) return 0;
    const ImageBGRA16& src = layer.m_pixels;
    for (int32_t r = 0; r < th; ++r) {
        Pixel16* out = wide->Row(r);
        for (int32_t c = 0; c < tw; ++c) {
            // From thumbnail to document to layer coordinates: in a document 4000 wide shown at
            // 40, column 10 is document x 1000, and with m_x 200 it is layer x 800.
            const int64_t x = int64_t{c} * docWidth / tw - layer.m_x;
            const int64_t y = int64_t{r} * docHeight / th - layer.m_y;
            uint32_t sum[4]{};
            uint32_t n = 0;
            for (int64_t dy = 0; dy < 2; ++dy) {
                for (int64_t dx = 0; dx < 2; ++dx) {
                    const int64_t sx = x + dx, sy = y + dy;
                    // Samples outside the layer are left out of the average; with none left the
                    // alpha is 0 and only the checker shows.
                    if (sx < 0 || sy < 0 || sx >= src.width || sy >= src.height) continue;
                    const Pixel16& p = src.Row(static_cast<int32_t>(sy))[sx];
                    sum[0] += p.b;
                    sum[1] += p.g;
                    sum[2] += p.r;
                    sum[3] += p.a;
                    ++n;
                }
            }
            uint32_t avg[4]{};
            if (n != 0) {
                for (int i = 0; i < 4; ++i) avg[i] = sum[i] / n;
            }
            const uint32_t grey = ((c / kCheckerCell + r / kCheckerCell) % 2 == 0) ? kCheckerDark : kCheckerLight;
            const uint32_t a = avg[3] >> 8;
            auto mix = [grey, a](uint32_t v) -> uint16_t {
                if (a == 0) return static_cast<uint16_t>(grey);
                // The weights below add up to 256, so without this case an opaque pixel would keep
                // 1/256 of the checker. In between, grey 30000, v 60000 and a 128 give 45000.
                if (a == 255) return static_cast<uint16_t>(v);
                return static_cast<uint16_t>((grey * (256 - a) + v * a) >> 8);
            };
            out[c] = Pixel16{mix(avg[0]), mix(avg[1]), mix(avg[2]), 0xFFFF};
        }
    }
    FreeImageBuffer(thumbnail);
    if (!CreateImageBGRA8(thumbnail, tw, th)) return 0;
    ConvertImageToBGRA8(*wide, thumbnail);
    return 1;
}

CSLayerList::~CSLayerList()
{
    FreeImageBuffer(m_eye);
    FreeImageBuffer(m_arrow);
}

void CSLayerList::Attach(CBVDoc* document, HistoryStore* history)
{
    m_document = document;
    m_history = history;
}

int32_t CSLayerList::OnCreate()
{
    if (!CFlatSimpleList::OnCreate()) return 0;
    m_rowHeight = kLayerRowHeight;
    if (!LoadSkinImage(m_eye, GetSkinPath(u"eye.png"))) return 0;
    if (!LoadSkinImage(m_arrow, GetSkinPath(u"right.png"))) return 0;
    return m_blendMenu.Create(m_window, nullptr, kMenuSpriteId, 0, 0, 100, 100, 201);
}

void CSLayerList::Release(int32_t flag)
{
    m_blendMenu.Release(flag);
    ClearListItems();
    CFlatSimpleList::Release(flag);
}

void CSLayerList::AddLayerRow(CBVLayer* layer)
{
    auto* node = new CLayerNode();
    node->layer = layer;
    node->SetText(layer->m_name);
    // The list leaves out a node it has no caption for, but the rows map to
    // the layers by position: an unnamed layer gets a blank caption.
    if (layer->m_name[0] == 0 && CreateImageBGRA8(node->textImage, 1, 1)) {
        node->textImage.Pixels()[0] = Pixel8{0, 0, 0, 0};
    }
    {
        platform::CSingleLock lock(m_lock);
        m_hiddenRoot.AddChild(node);
    }
    if (!m_root) SetRoot(&m_hiddenRoot);
    else RebuildRows();
}

CLayerNode* CSLayerList::RowNode(int32_t row) const
{
    if (row < 0 || row >= RowCount()) return nullptr;
    return dynamic_cast<CLayerNode*>(m_rows[static_cast<size_t>(row)].node);
}

// Rows run opposite to the layers: of three layers, row 0 is layer 2. Null comes back when the
// counts differ or the layer at that place is not the node's, as when the rows lag behind the
// document. The node's pointer is only compared here, not followed.
CBVLayer* CSLayerList::RowLayer(int32_t row) const
{
    CLayerNode* node = RowNode(row);
    if (node == nullptr || m_document == nullptr) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(m_document->m_lock);
    const int32_t count = m_document->LayerCount();
    if (RowCount() != count) return nullptr;
    CBVLayer* layer = m_document->GetLayer(count - 1 - row);
    return layer == node->layer ? layer : nullptr;
}

// Called after the new value is in the layer, so the redraw, the listener and the history step all
// come after the change.
void CSLayerList::Record(const char16_t* nameKey)
{
    if (m_document != nullptr) m_document->m_modified = 1;
    MarkDirty();
    if (onChanged) onChanged();
    if (m_history != nullptr) {
        HistoryAddStep(*m_history, kHistoryProperties, -1, LocalText(nameKey), 0, 0, nullptr, 0);
    }
}

int32_t CSLayerList::ToggleVisible(int32_t row)
{
    CBVLayer* layer = RowLayer(row);
    if (layer == nullptr) return 0;
    layer->m_visible = layer->m_visible ? 0 : 1;
    Record(u"hisHideShowLayer");
    return 1;
}

int32_t CSLayerList::SetOpacityFromX(int32_t row, int32_t x)
{
    CBVLayer* layer = RowLayer(row);
    CLayerNode* node = RowNode(row);
    if (layer == nullptr || node == nullptr || node->opacity.Empty()) return 0;
    // x is measured against the bar as last drawn: with edges 50 and 145, x 97 gives 47 * 255 / 95
    // = 126. Refusing an empty rectangle above also keeps span from being 0.
    const int32_t span = node->opacity.right - node->opacity.left;
    const int32_t value = std::clamp((x - node->opacity.left) * 255 / span, 0, 255);
    layer->m_opacity = static_cast<uint8_t>(value);
    Record(u"hisLayerOpacity");
    return 1;
}

int32_t CSLayerList::SetBlendMode(int32_t row, int32_t mode)
{
    CBVLayer* layer = RowLayer(row);
    // Layers of kind 0 have no blend field, and the mode has to fit the 8-bit m_blendMode.
    if (layer == nullptr || layer->m_kind == 0 || mode < 0 || mode > 255) return 0;
    if (layer->m_blendMode == mode) return 0;
    layer->m_blendMode = static_cast<uint8_t>(mode);
    Record(u"hisChangeBlendMode");
    return 1;
}

int32_t CSLayerList::ShowBlendMenu(int32_t row)
{
    CLayerNode* node = RowNode(row);
    // DrawRow leaves the rectangle empty for layers of kind 0, so they get no menu.
    if (node == nullptr || node->blend.Empty() || m_window == nullptr) return 0;
    BuildMenuById(m_document, m_history, m_blendMenu, kMenuBlendMode, {});
    const SpritePoint corner = ClientToWindow(SpritePoint{node->blend.right, node->blend.top});
    return m_blendMenu.ShowMenu(m_window, true, false, this, corner.x, corner.y);
}

void CSLayerList::OnMouseMove(int32_t x, int32_t y, uint32_t flags)
{
    CMoveOverSprite::OnMouseMove(x, y, flags);
    if (OverScrollBar(x, y)) return;
    if (!m_hovered) {
        if (m_window) m_window->HideTip();
        return;
    }
    const int32_t hot = RowFromPoint(x, y);
    // Cleared before the tests below; otherwise a click beside the controls would still act on the
    // last one.
    m_hit = kHitNone;
    if (hot != m_hotRow) {
        {
            platform::CSingleLock lock(m_lock);
            m_hotRow = hot;
        }
        MarkDirty();
        if (m_window) {
            CLayerNode* node = RowNode(hot);
            // Names are drawn from x 50, so in a list 200 wide a name over 145 pixels counts as
            // too long and is shown in full as a tip under its row.
            if (node != nullptr && node->textImage.width > Width() - kNameTipMargin) {
                const int32_t bottom = (hot + 1) * m_rowHeight - m_scrollOffset;
                const SpritePoint p = ClientToWindow({0, bottom});
                m_window->ShowTip(p.x, p.y, node->Text(), 0);
            } else {
                m_window->HideTip();
            }
        }
    }
    CLayerNode* node = RowNode(hot);
    if (node == nullptr) return;
    if (node->eye.Contains(x, y)) m_hit = kHitEye;
    if (!node->blend.Empty() &&
        RowRect{node->blend.left, node->blend.top, node->blend.right + 16, node->blend.bottom}.Contains(x, y)) {
        m_hit = kHitBlend;
    }
    // Three pixels of slack on either side make the ends easy to reach; SetOpacityFromX clamps
    // what lies outside, so x 47 gives 0.
    if (!node->opacity.Empty() &&
        RowRect{node->opacity.left - 3, node->opacity.top, node->opacity.right + 3, node->opacity.bottom}.Contains(x, y)) {
        m_hit = kHitOpacity;
    }
}

int32_t CSLayerList::OnSetCursor(int32_t x, int32_t y)
{
    if (!m_window) return 0;
    if (OverScrollBar(x, y)) return CFlatSimpleList::OnSetCursor(x, y);
    const bool hand = m_hotRow >= 0 && m_hit != kHitNone;
    m_window->Platform().SetCursor(
        static_cast<int32_t>(hand ? platform::CursorKind::Hand : platform::CursorKind::Arrow));
    return 1;
}

void CSLayerList::OnLButtonDown(int32_t x, int32_t y, uint32_t flags)
{
    // A click on a control ends here: it neither selects the row nor calls onPlainClick.
    if (m_hotRow >= 0 && m_hit != kHitNone) {
        switch (m_hit) {
        case kHitEye: ToggleVisible(m_hotRow); break;
        case kHitBlend: ShowBlendMenu(m_hotRow); break;
        case kHitOpacity: SetOpacityFromX(m_hotRow, x); break;
        default: break;
        }
        return;
    }
    if (onPlainClick) onPlainClick();
    CFlatSimpleList::OnLButtonDown(x, y, flags);
}

int32_t CSLayerList::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmMenuCommand && message.p1 >= kBlendMenuFirst && message.p1 <= kBlendMenuLast) {
        // The command's distance from kBlendMenuFirst is the mode, so the first command asks for
        // mode 0.
        SetBlendMode(m_hotRow, static_cast<int32_t>(message.p1 - kBlendMenuFirst));
    }
    return CFlatSimpleList::OnMessage(message);
}

int32_t CSLayerList::DrawRow(int32_t index)
{
    const int32_t y = index * m_rowHeight - m_scrollOffset;
    if (y >= Height()) return 1;
    CLayerNode* node = RowNode(index);
    if (node == nullptr || m_document == nullptr) return 0;
    // Held for the whole row, because the layer's fields are read throughout. The layer's own lock
    // is taken inside this one, an order that other code taking both has to keep.
    std::lock_guard<std::recursive_mutex> docGuard(m_document->m_lock);
    const int32_t count = m_document->LayerCount();
    if (RowCount() != count || m_document->GetLayer(count - 1 - index) != node->layer) return 0;
    CBVLayer& layer = *node->layer;
    // A thumbnail with pixels is reused, so a changed layer shows its new picture only once the
    // old one has been freed.
    if (!node->thumbnail.HasPixels()) {
        std::lock_guard<std::recursive_mutex> layerGuard(layer.m_lock);
        if (!MakeLayerThumbnail(layer, m_document->m_width, m_document->m_height, node->thumbnail)) return 0;
    }
    ImageBGRA8& s = m_surface;
    const int32_t w = Width();
    if (index == m_selected) DrawRowHighlight(y, m_rowHeight, 64);
    FrameRect(s, 4, y + 4, 47, y + 47, 128);
    if (node->thumbnail.HasPixels()) {
        AlphaBlendImage(s, node->thumbnail, 5 + (kThumbSide - node->thumbnail.width) / 2,
                        y + 5 + (kThumbSide - node->thumbnail.height) / 2, true, 256);
    }
    if (m_eye.HasPixels()) AlphaBlendImage(s, m_eye, 50, y + 5, true, layer.m_visible ? 256 : 100);
    // These rectangles are in the coordinates of this drawing, scrolling included, and are what
    // the mouse methods test.
    node->eye = RowRect{50, y + 5, 70, y + 21};
    int32_t nameY = y + 25;
    if (layer.m_kind != 0) {
        node->blend = RowRect{80, y + 5, w - 16, y + 21};
        ImageBGRA8 text{};
        int cut = 0;
        char16_t caption[32]{};
        CopyStringEllipsis(caption, 32, LocalText(BlendModeKey(layer.m_blendMode)));
        if (RenderText(GetUIResources().kit, caption, text, nullptr, 12, std::max(1, w - 96), cut)) {
            // Centred in the field from 80 to w - 16: with w 200 and a text 60 wide it starts at
            // 80 + (104 - 60) / 2 = 102.
            DrawTextMask(s, text, 80 + (w - 96 - text.width) / 2, y + 5 + (16 - text.height) / 2, Grey(200));
        }
        FreeImageBuffer(text);
        if (m_arrow.HasPixels()) AlphaBlendImage(s, m_arrow, w - 16, y + 5, true, 256);
        node->opacity = RowRect{50, y + 21, 145, y + 29};
        FrameRect(s, 50, y + 21, 145, y + 29, 220);
        // The inside of the bar is 93 pixels wide: opacity 255 fills x 51 to 143, and 128 fills
        // 128 * 93 / 255 = 46 pixels.
        FillRect(s, 51, y + 22, 51 + layer.m_opacity * 93 / 255, y + 28, 192);
        nameY = y + 33;
    } else {
        // Emptied so that the mouse methods find no control here.
        node->blend = RowRect{};
        node->opacity = RowRect{};
    }
    // An unnamed layer has its one-pixel image from AddLayerRow and nothing to render, so only
    // real names are rendered here.
    if (!node->textImage.HasPixels() && !node->Text().empty()) {
        int cut = 0;
        RenderText(GetUIResources().kit, node->Text(), node->textImage, nullptr, 0, 0, cut);
    }
    if (node->textImage.HasPixels()) DrawTextMask(s, node->textImage, 50, nameY, Grey(220));
    return 0;
}
