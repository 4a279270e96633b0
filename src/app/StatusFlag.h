// The crash-recovery file "BVStatus.flg" in the temporary folder: for every
// edit page the path of its history swap file and its history entries, so
// that documents can be rebuilt after a run that did not end normally.
//
// Layout, little-endian: u16 page count; per page the history path as 512
// UTF-16 units (1024 bytes, zero-terminated), a u16 entry count and the
// entries as 1116-byte records in their 32-bit in-memory layout:
//   0 name[32] UTF-16 | 64 u32 data offset | 68 u32 data size | 72 u8 kind |
//   73 u8 layer index | 74 2 alignment bytes | 76 i32 layer id |
//   80 u8 has-step | 81 alignment byte | 82 u16 step type |
//   84 1024 parameter bytes | 1108 u32 parameter length |
//   1112 u16, 1114 u16: the high 16 bits of data offset and size (the word
//   was a pointer in the 32-bit program and meant nothing in a file; the
//   history store keeps swap files past 4 GiB this way)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr size_t kStatusEntryBytes = 1116;
inline constexpr size_t kStatusPathUnits = 512;
inline constexpr size_t kInlineParamBytes = 1024;
inline constexpr const char* kStatusFlagName = "BVStatus.flg";

// One history entry as the crash-recovery file keeps it.
struct RecoveryEntry {
    std::array<char16_t, 32> name{};
    uint64_t dataOffset = 0;  // 48 bits in the file
    uint64_t dataSize = 0;
    uint8_t kind = 0;
    uint8_t layerIndex = 0;
    int32_t layerId = -1;
    uint8_t hasStep = 0;
    uint16_t stepType = 0;
    std::array<uint8_t, kInlineParamBytes> params{};
    uint32_t paramLength = 0;
};

struct RecoveryPage {
    std::u16string historyPath;  // at most 511 units
    std::vector<RecoveryEntry> entries;
};

void EncodeRecoveryEntry(const RecoveryEntry& entry, uint8_t* out);  // kStatusEntryBytes
void DecodeRecoveryEntry(const uint8_t* in, RecoveryEntry& entry);

// Rewrites the file with the pages (tab order), by way of a temporary file
// and a rename so a crash in the middle keeps the previous list; with no
// pages the file is deleted. Counts above 65535 keep the first 65535. 1/0.
int WriteRecoveryFile(const std::string& path, const std::vector<RecoveryPage>& pages);

// Reads the pages the file really holds: counts are accepted as far as the
// file's bytes carry them; the first page whose count is 0 or does not fit
// ends the list (the pages before it stay). Paths are forced to end inside
// their field. 1 when at least one page was read, 0 otherwise.
int ReadRecoveryFile(const std::string& path, std::vector<RecoveryPage>& pages);

// Checks a page against its history swap file: the file exists and every
// entry's data lies inside it. Entries whose parameters were kept outside the
// record (more than 1024 bytes) lose their replayable step, as those
// parameters died with the run that wrote them.
int ValidateRecoveryPage(RecoveryPage& page);

// What recovery needs of the main window and the history store.
class IRecoveryHost {
public:
    virtual ~IRecoveryHost() = default;
    // The "crashfound" question; true for Yes.
    virtual bool AskRecover() = 0;
    // Rebuilds a document from the page's history swap file up to its last
    // entry and opens it in a new edit page: 1, or 0 when the replay failed.
    virtual int RebuildPage(const RecoveryPage& page) = 0;
};

// Offers to rebuild the documents of a run that ended without a normal close.
// Nothing happens in a start mode other than 0 or without the file. After No
// the file stays (offered again next time); after Yes every valid page is
// handed to RebuildPage (a page that fails is skipped silently) and the file
// is deleted. Returns the number of pages rebuilt.
int RecoverAfterCrash(const std::string& path, int startMode, IRecoveryHost& host);
