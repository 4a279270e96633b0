/*
 * Reads one folder from disk and puts its entries into the photo list. Folders and known image
 * types are gathered into a vector first, and the list is touched only after that, so a folder
 * that cannot be opened changes nothing. The entries then either replace the list's contents or
 * are matched against them, and a sort ends both ways.
 */
#include "album/FolderListing.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "album/AlbumPhotoList.h"
#include "core/ImageCodec.h"
#include "platform/Utf.h"

namespace {

struct Entry {
    std::u16string path;
    int32_t kind;
};

}  // namespace

int ListFolderIntoPhotoList(CSAlbumPhotoList& list, const std::u16string& folder, bool refresh, bool withParent)
{
    std::u16string base = folder;
    if (base.empty() || base.back() != u'/') base.push_back(u'/');
    std::error_code error;
    std::filesystem::directory_iterator it(platform::ToUtf8(base), error);
    if (error) return 0;
    std::vector<Entry> entries;
    if (withParent) entries.push_back({base + u"..", kFolderKind});
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        const std::u16string path = base + platform::ToUtf16(name);
        std::error_code statError;
        if (it->is_directory(statError)) {
            entries.push_back({path, kFolderKind});
        } else {
            const int type = GetImageFileType(std::u16string_view(path));
            if (type != kFileTypeUnknown) entries.push_back({path, type});
        }
    }
    if (refresh) {
        // All items are detached, those still on disk are added again, and what is left detached
        // belongs to entries that have gone and is deleted. The three steps must keep this order.
        list.DetachItems();
        for (const Entry& e : entries) {
            SystemTime written{};
            GetFileWriteTime(e.path, written);
            list.ReAddFile(e.kind, e.path, written);
        }
        list.DeleteDetachedItems();
    } else {
        list.ClearAll();
        for (const Entry& e : entries) list.AddFileItem(e.kind, e.path);
    }
    list.Sort();
    return 1;
}
