// The print dialogs' resources: every key in both string tables (formats with
// the conversions their callers pass) and both layouts, loading.
#include <gtest/gtest.h>

#include "output/OutputResourceKeys.h"
#include "support/ResourceChecks.h"

TEST(PrintResources, EveryKeyAndLayoutExists)
{
    ExpectStringKeysShipped(kPrintStringKeys);
    ExpectDialogLayoutsShipped(kPrintLayouts);
}
