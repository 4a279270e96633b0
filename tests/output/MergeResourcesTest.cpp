// The merge commands' resources: every key in both string tables, the 3D
// strip with its cells, and the 3D dialog's layout, loading.
#include <gtest/gtest.h>

#include "output/MergeResourceKeys.h"
#include "support/ResourceChecks.h"

TEST(MergeResources, EveryKeyImageAndLayoutExists)
{
    ExpectStringKeysShipped(kMergeStringKeys);
    ExpectSkinImagesShipped(kMergeSkinImages);
    ExpectDialogLayoutsShipped(kMergeLayouts);
}
