// The dialog bases' resources: every key in both string tables, the view-mode
// strip with its cells, and every layout they open, loading.
#include <gtest/gtest.h>

#include "app/DialogResourceKeys.h"
#include "support/ResourceChecks.h"

TEST(DialogResources, EveryKeyImageAndLayoutExists)
{
    ExpectStringKeysShipped(kDialogStringKeys);
    ExpectSkinImagesShipped(kDialogSkinImages);
    ExpectDialogLayoutsShipped(kDialogLayouts);
}
