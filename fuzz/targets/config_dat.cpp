// config.dat: favourites, the album folder and the scan folders. Every text
// read ends inside its field, and a read never stops the start.
#include "FuzzSupport.h"

#include "app/AppData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AppGlobals g;
    g.configPath = fuzz::WriteInput(data, size, "config.dat");
    FUZZ_CHECK(ReadAppConfig(g, u"/home/user/Pictures") == 1);
    FUZZ_CHECK(g.favorites.size() <= kMaxFavorites);
    FUZZ_CHECK(g.currentFolder.size() < kFolderUnits);
    for (const std::u16string& folder : g.scanFolders) FUZZ_CHECK(folder.size() < kScanFolderUnits);
    return 0;
}
