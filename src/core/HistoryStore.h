// The undo history of an edit page: named steps whose data lies in a swap
// file in the private temporary folder. A step stores one layer, a rectangle
// of one layer, the properties of all layers or the whole document; undo and
// redo replay stored data from the nearest whole-document step.
//
// Steps are recorded and replayed on the UI thread. Recording holds the
// document lock while data is written; replaying holds the window lock (the
// render thread must not draw a half-replaced document), and a whole-document
// replay takes the document lock inside it: window lock, then document lock.
#pragma once

#include "core/BVDoc.h"
#include "core/BVLayer.h"
#include "core/HistoryEntry.h"

#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

namespace platform { class CFile; }

// The user-interface contacts of the history store; any may be absent.
class IHistoryHost {
public:
    virtual ~IHistoryHost() = default;
    // The render window's busy indicator (shown with an empty rectangle).
    virtual void ShowBusy() = 0;
    virtual void HideBusy() = 0;
    // The render window's window lock; null when there is none.
    virtual std::recursive_mutex* WindowLock() = 0;
    // Rewrites the crash-recovery file from every page's history.
    virtual void WriteStatusFlag() = 0;
};

// The page's history list, rebuilt after every change.
class IHistoryPanel {
public:
    virtual ~IHistoryPanel() = default;
    virtual void Refresh() = 0;
};

class HistoryStore {
public:
    HistoryStore() = default;
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    std::vector<HistoryEntry> m_entries;  // oldest first
    int32_t m_current = -1;               // the entry the document shows; -1 when empty
    char16_t m_swapPath[512]{};
    CBVDoc* m_doc = nullptr;
    double m_changedArea = 0;             // document areas changed by layer steps since the last snapshot
    IHistoryPanel* m_panel = nullptr;
    IHistoryHost* m_host = nullptr;
};

// Makes the swap file: a "his" name of the private temporary folder, created
// exclusively. 0 when it cannot be created.
int HistoryCreateSwapFile(HistoryStore& store, CBVDoc* document);
// The same with a given path (at most 511 units), also created exclusively.
int HistoryCreateSwapFileAt(HistoryStore& store, CBVDoc* document, std::u16string_view path);

// Records a step after the current entry, dropping the entries after it.
// layerIndex -1 means the active layer. For kind 13 params is the rectangle
// (i32 left, top, right, bottom in layer pixels) and length is ignored; an
// empty rectangle stores the whole layer. 1 recorded, 0 not recorded.
int HistoryAddStep(HistoryStore& store, int kind, int layerIndex, const char16_t* name, int hasStep,
                   uint16_t stepType, const void* params, uint32_t length);
// Makes the document show entry n (undo and redo); force returns at once
// when n is already current. 0 when n is out of range or a replay fails.
int HistoryGoTo(HistoryStore& store, int n, int force);
// Reads entry n's data into the document; on success n becomes current.
int ApplyHistoryEntry(HistoryStore& store, int n);

void ClearHistoryEntries(std::vector<HistoryEntry>& entries);
void FreeHistoryEntries(std::vector<HistoryEntry>& entries);

// Writers of the four kinds: the number of bytes written, 0 on failure.
uint64_t WriteDocumentSnapshot(platform::CFile& file, CBVDoc& document);
uint64_t WriteLayerStep(platform::CFile& file, CBVLayer& layer, const LayerRect& rect);
uint64_t WriteLayerProperties(platform::CFile& file, CBVDoc& document);
// Readers: kinds 12 and 13 find their layer by the entry's layer id.
int ReadLayerStep(platform::CFile& file, CBVDoc& document, const HistoryEntry& entry);
int ReadLayerProperties(platform::CFile& file, CBVDoc& document);

// The rectangle stored in a kind 13 entry's parameters.
LayerRect HistoryEntryRect(const HistoryEntry& entry);
