// The user catalogues of the search tree (UserSearchTree.db): read, match a
// record against every node, and write back what was read.
#include "FuzzSupport.h"

#include "album/SavedSearches.h"

#include <functional>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::WriteInput(data, size, "UserSearchTree.db");
    std::vector<CatalogNode> roots;
    ReadCatalogTree(path, roots);
    SearchRecordValues values{};
    values.fileName = u"IMG_0001";
    std::function<void(const std::vector<CatalogNode>&, int)> walk = [&](const std::vector<CatalogNode>& nodes,
                                                                          int depth) {
        FUZZ_CHECK(depth <= kMaxCatalogDepth);
        for (const CatalogNode& node : nodes) {
            MatchRecordValues(values, node.block);
            walk(node.children, depth + 1);
        }
    };
    walk(roots, 1);
    const std::string again = fuzz::ScratchFolder() + "again.db";
    FUZZ_CHECK(WriteCatalogTree(again, roots) == 1);
    std::vector<CatalogNode> reread;
    ReadCatalogTree(again, reread);
    FUZZ_CHECK(reread.size() == roots.size());
    return 0;
}
