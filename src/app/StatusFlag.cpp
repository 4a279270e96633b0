/*
 * Reopens the pages listed in a recovery file after a crash. RecoverAfterCrash asks the host
 * first, then has ReadRecoveryFile parse the list and ValidateRecoveryPage check each page against
 * its swap file. A page that passes is rebuilt from its history and handed to the host as a
 * document. A bad page is skipped, so it does not stop the others.
 */
#include "app/StatusFlag.h"

#include "core/BVDoc.h"
#include "core/HistoryStore.h"
#include "platform/ByteOrder.h"
#include "platform/File.h"
#include "platform/Utf.h"

#include <algorithm>
#include <sys/stat.h>

namespace {

constexpr size_t kPathUnits = 512;
constexpr size_t kPathBytes = 2 * kPathUnits;

}  // namespace

int ReadRecoveryFile(const std::string& path, std::vector<StatusFlagPageData>& pages)
{
    pages.clear();
    std::string data;
    if (!platform::ReadWholeFile(path, data) || data.size() < 2) return 0;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data.data());
    const size_t pageCount = platform::GetU16LE(bytes);
    size_t pos = 2;
    for (size_t p = 0; p < pageCount; ++p) {
        // pos never passes the end of the data, so the subtraction cannot wrap.
        if (data.size() - pos < kPathBytes + 2) break;
        StatusFlagPageData page;
        for (size_t i = 0; i + 1 < kPathUnits; ++i) {
            const char16_t unit = static_cast<char16_t>(platform::GetU16LE(bytes + pos + 2 * i));
            if (!unit) break;
            page.swapPath.push_back(unit);
        }
        pos += kPathBytes;
        const size_t count = platform::GetU16LE(bytes + pos);
        pos += 2;
        // Dividing the bytes left avoids a product and bounds the resize. Pages have no marker to
        // resume at, so a bad one ends the reading and the earlier ones are kept.
        if (count == 0 || (data.size() - pos) / kHistoryEntrySize < count) break;
        page.entries.resize(count);
        bool known = true;
        for (size_t i = 0; i < count && known; ++i, pos += kHistoryEntrySize)
            known = DecodeHistoryEntry(bytes + pos, page.entries[i]) != 0;
        if (!known) break;
        pages.push_back(std::move(page));
    }
    return pages.empty() ? 0 : 1;
}

int ValidateRecoveryPage(const StatusFlagPageData& page)
{
    struct stat st {};
    const std::string swapPath = platform::ToUtf8(page.swapPath);
    if (page.entries.empty() || swapPath.empty() || ::stat(swapPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    const uint64_t swapSize = static_cast<uint64_t>(st.st_size);
    // Subtracting avoids an overflow in offset plus size. With a swap file of 1000 bytes, offset
    // 900 and size 100 pass, but size 101 fails.
    for (const HistoryEntry& e : page.entries)
        if (e.dataOffset > swapSize || e.dataSize > swapSize - e.dataOffset) return 0;
    return 1;
}

int RecoverAfterCrash(const std::string& path, int startMode, IRecoveryHost& host)
{
    if (startMode != 0 || !platform::FileExists(path)) return 0;
    if (!host.AskRecover()) return 0;
    std::vector<StatusFlagPageData> pages;
    // The result is not needed: without pages the loop below does nothing and the file is still
    // deleted.
    ReadRecoveryFile(path, pages);
    // Gone before the pages open: each opened page writes the file anew with
    // its own history, which must outlive this call.
    platform::DeleteFileAt(path);
    int opened = 0;
    for (StatusFlagPageData& page : pages) {
        if (!ValidateRecoveryPage(page)) continue;
        HistoryStore store;
        std::copy(page.swapPath.begin(), page.swapPath.end(), store.m_swapPath);
        store.m_entries = std::move(page.entries);
        CBVDoc document;
        store.m_doc = &document;
        // At least 0, because validation refuses a page without entries.
        const int last = static_cast<int>(store.m_entries.size()) - 1;
        // The document lives for one turn of the loop, so the host must take what it needs before
        // returning.
        if (HistoryGoTo(store, last, 0) && host.OpenRecoveredDocument(document)) ++opened;
    }
    return opened;
}
