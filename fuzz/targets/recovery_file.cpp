// The crash-recovery file (BVStatus.flg): both readers, and every page the
// forgiving one keeps replayed as the start would replay it, against the
// swap file of a recorded session (the paths the file names are not used).
#include "FuzzSupport.h"
#include "HistorySession.h"

#include "app/StatusFlag.h"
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
    const std::u16string swap = platform::ToUtf16(Session().swapPath);
    const std::string path = fuzz::WriteInput(data, size, "BVStatus.flg");
    std::vector<StatusFlagPageData> strict;
    ReadStatusFlagFile(path, strict);

    std::vector<StatusFlagPageData> pages;
    if (!ReadRecoveryFile(path, pages)) return 0;
    FUZZ_CHECK(!pages.empty());
    for (StatusFlagPageData& page : pages) {
        FUZZ_CHECK(page.swapPath.size() < 512);
        page.swapPath = swap;
        if (!ValidateRecoveryPage(page)) continue;
        HistoryStore store;
        std::copy(page.swapPath.begin(), page.swapPath.end(), store.m_swapPath);
        store.m_entries = std::move(page.entries);
        CBVDoc document;
        store.m_doc = &document;
        HistoryGoTo(store, static_cast<int>(store.m_entries.size()) - 1, 0);
    }
    return 0;
}
