/*
 * Builds a small layered document in memory and records its history into a swap file on disk. The
 * edits are plain writes to the layers' pixels and fields, and the store is told of each through a
 * HistoryAddStep call, so that call has to come after its edit. What outlives the call is the swap
 * file and a copy of the store's entries, which belong together.
 */
#include "HistorySession.h"

#include "core/BVDoc.h"
#include "core/HistoryStore.h"
#include "core/TextLayer.h"
#include "platform/Utf.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace fuzz {
namespace {

// Fills the layer with a gradient whose second channel grows by 16 per column and third by 16 per
// row, so a misplaced pixel shows. With grey 1600, the pixel at x 7, y 5 becomes {1600, 1712,
// 1680, 65535}.
void Paint(CBVLayer& layer, uint16_t grey)
{
    for (int32_t y = 0; y < layer.m_pixels.height; ++y) {
        for (int32_t x = 0; x < layer.m_pixels.width; ++x) {
            layer.m_pixels.Row(y)[x] = Pixel16{grey, static_cast<uint16_t>(grey + x * 16),
                                               static_cast<uint16_t>(grey + y * 16), 65535};
        }
    }
}

// The returned reference stays valid after the move and when m_layers grows, because the layer
// itself stays on the heap and only its pointer moves.
CBVLayer& AddLayer(CBVDoc& doc, std::unique_ptr<CBVLayer> layer, int32_t w, int32_t h, uint16_t grey)
{
    if (!CreateImageBGRA16(layer->m_pixels, w, h)) std::abort();
    Paint(*layer, grey);
    CBVLayer& ref = *layer;
    doc.m_layers.push_back(std::move(layer));
    doc.m_activeLayer = doc.LayerCount() - 1;
    return ref;
}

void Require(int result, const char* what)
{
    if (!result) {
        std::fprintf(stderr, "history session: %s refused\n", what);
        std::abort();
    }
}

}  // namespace

RecordedSession RecordSession(const std::string& swapPath)
{
    CBVDoc doc;
    HistoryStore store;
    Require(HistoryCreateSwapFileAt(store, &doc, platform::ToUtf16(swapPath)), "swap file");
    doc.m_width = 8;
    doc.m_height = 6;
    CBVLayer& bottom = AddLayer(doc, std::make_unique<CBVLayer>(), 8, 6, 1600);
    CBVLayer& top = AddLayer(doc, std::make_unique<CBVLayer>(), 4, 4, 3200);
    top.m_x = 2;
    top.m_y = 1;
    Require(HistoryAddStep(store, kHistoryLayer, -1, u"open", 0, 0, nullptr, 0), "opening");
    Paint(top, 4800);
    // Index 1 is the place of top in m_layers, and 0 in the brush step is bottom.
    Require(HistoryAddStep(store, kHistoryLayer, 1, u"paint", 0, 0, nullptr, 0), "layer step");
    Paint(bottom, 8000);
    const int32_t rect[4] = {1, 1, 3, 4};
    Require(HistoryAddStep(store, kHistoryRect, 0, u"brush", 0, 17, rect, 0), "rectangle step");
    top.m_opacity = 100;
    top.m_blendMode = 5;
    top.m_visible = 0;
    Require(HistoryAddStep(store, kHistoryProperties, -1, u"properties", 0, 0, nullptr, 0), "properties");
    auto text = std::make_unique<CTextLayer>();
    text->m_text[0] = u'A';
    AddLayer(doc, std::move(text), 2, 2, 16);
    // The first four bytes hold 40 in little-endian order, the size of the block itself.
    const uint8_t params[40] = {40, 0, 0, 0, 7};
    Require(HistoryAddStep(store, kHistoryDocument, -1, u"text", 1, 12, params, sizeof params), "document");
    RecordedSession session;
    session.swapPath = swapPath;
    session.entries = store.m_entries;
    return session;
}

}  // namespace fuzz
