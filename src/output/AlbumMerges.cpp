/*
 * Maps an album command id to the merge function that receives the selected paths.
 */
#include "output/AlbumMerges.h"

#include "output/HdrMergeCommand.h"
#include "output/Merge3DDlg.h"
#include "output/MultiShotCommand.h"

namespace {

constexpr int32_t kMergeMultiShot = 2001;
constexpr int32_t kMergeHdr = 2002;
constexpr int32_t kMerge3D = 2003;

}  // namespace

void RunAlbumMerge(int32_t command, const std::vector<std::u16string>& paths)
{
    switch (command) {
    case kMerge3D:
        Merge3DPhotos(paths);
        break;
    case kMergeMultiShot:
        MergeMultiShot(paths);
        break;
    case kMergeHdr:
        MergeHdr(paths);
        break;
    // An unknown id does nothing; the list is passed on unchecked, even when it is empty.
    default:
        break;
    }
}
