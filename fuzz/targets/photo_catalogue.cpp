// The photo catalogue (PhotoScan.db): load, walk every record, match it
// against search conditions, raise use counts, compact and save.
#include "FuzzSupport.h"

#include "album/PhotoScanDb.h"
#include "album/SearchCondition.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PhotoDatabase db;
    db.path = fuzz::WriteInput(data, size, "PhotoScan.db");
    if (!PhotoDbLoad(db)) return 0;
    SearchConditionBlock block;
    // Zeroes all conditions first, so just the four set below differ from an empty block.
    std::memset(&block, 0, sizeof block);
    block.conditions[kCondLatitude] = SearchCondition{kCondNear, 515000, 1000, {}};
    block.conditions[kCondLongitude] = SearchCondition{kCondRange, -1800000, 1800000, {}};
    block.conditions[kCondExposure] = SearchCondition{kCondRange, 0, 10000, {}};
    block.conditions[kCondMaker] = SearchCondition{kCondWords, 0, 0, {u'C', u'a', u'n'}};
    std::u16string firstPath;
    PhotoDbForEach(db, [&](size_t offset, PhotoRecordView record) {
        // A record must end within the used bytes: with used at 500, one at offset 400 may be at
        // most 100 long.
        FUZZ_CHECK(offset + record.Length() <= db.used);
        if (firstPath.empty()) firstPath = record.Path();
        record.Tags();
        MatchRecord(record, block);
        std::vector<std::u16string> words;
        SplitTagWords(record.Tags(), words);
        FUZZ_CHECK(words.size() <= 16);
        return true;
    });
    if (!firstPath.empty()) {
        // Find and raise run under one lock, held until the end of this block. It is released
        // before the calls below, which work on the whole catalogue.
        std::lock_guard guard(db.lock);
        PhotoDbFind(db, firstPath);
        PhotoDbRaiseUseCount(db, firstPath, 2);
    }
    PhotoDbMarkAllUnseen(db);
    PhotoDbCompact(db);
    // Saves under another name, so the result does not replace the input file.
    db.path = fuzz::ScratchFolder() + "again.db";
    PhotoDbSave(db);
    return 0;
}
