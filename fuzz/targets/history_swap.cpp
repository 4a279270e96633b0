// The history swap file: the entries of a recorded session replayed, in an
// order that visits every kind from several starting states, over a damaged
// copy of its swap file.
#include "FuzzSupport.h"
#include "HistorySession.h"

#include "core/BVDoc.h"
#include "core/HistoryStore.h"
#include "platform/Utf.h"

#include <algorithm>

namespace {

const fuzz::RecordedSession& Session()
{
    static const fuzz::RecordedSession session = fuzz::RecordSession(fuzz::ScratchFolder() + "session.his");
    return session;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzz::RecordedSession& session = Session();
    const std::u16string swap = platform::ToUtf16(fuzz::WriteInput(data, size, "replay.his"));
    CBVDoc doc;
    HistoryStore store;
    store.m_doc = &doc;
    std::copy(swap.begin(), swap.end(), store.m_swapPath);
    store.m_entries = session.entries;
    const int last = static_cast<int>(store.m_entries.size()) - 1;
    for (int n : {last, 0, 2, 1, 3, last, 2}) {
        if (HistoryGoTo(store, n, 0)) {
            FUZZ_CHECK(store.m_current == n);
            for (int i = 0; i < doc.LayerCount(); ++i) {
                const ImageBGRA16& pixels = doc.GetLayer(i)->m_pixels;
                FUZZ_CHECK(!pixels.HasPixels() || IsSaneImageSize(pixels.width, pixels.height));
            }
        }
    }
    return 0;
}
