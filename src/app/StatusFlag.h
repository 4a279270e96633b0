// Crash recovery: reading "BVStatus.flg" from the temporary folder and
// rebuilding the documents it lists from their history swap files.
//
// The file is written by the history store's writer (WriteStatusFlagFile in
// core/HistoryEntry.h): u16 page count; per page the history swap path as
// 512 UTF-16 units, a u16 entry count and the 1116-byte entry records. This
// reader is the forgiving one the start needs: it takes every page the file
// really holds, and a damaged tail costs only the pages in it.
#pragma once

#include "core/HistoryEntry.h"

#include <string>
#include <vector>

class CBVDoc;

inline constexpr const char* kStatusFlagName = "BVStatus.flg";

// Reads the pages the file holds: counts are accepted as far as the file's
// bytes carry them; the first page whose count is 0, does not fit, or holds
// a record of an unknown kind ends the list (the pages before it stay).
// Paths end inside their field. 1 when at least one page was read.
int ReadRecoveryFile(const std::string& path, std::vector<StatusFlagPageData>& pages);

// Checks a page against its history swap file: the file exists and every
// entry's data lies inside it. 1 when the page can be replayed.
int ValidateRecoveryPage(const StatusFlagPageData& page);

// What recovery needs of the main window.
class IRecoveryHost {
public:
    virtual ~IRecoveryHost() = default;
    // The "crashfound" question; true for Yes.
    virtual bool AskRecover() = 0;
    // Opens a rebuilt document in a new edit page (mode 2, with the
    // document's own path): 1 when opened. The document is freed afterwards.
    virtual int OpenRecoveredDocument(CBVDoc& document) = 0;
};

// Offers to rebuild the documents of a run that ended without a normal close.
// Nothing happens in a start mode other than 0 or without the file. After No
// the file stays (offered again next time); after Yes every valid page is
// replayed to its last entry and handed to the host (a page that fails is
// skipped silently); the file is deleted before the pages open, so the file
// the opened pages write stays. Returns the pages opened.
int RecoverAfterCrash(const std::string& path, int startMode, IRecoveryHost& host);
