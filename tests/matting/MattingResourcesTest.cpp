// Every string-table key the matting pages ask for is in the shipped base
// table and in the German language file, and every skin image they load
// exists with its cells.
#include <gtest/gtest.h>

#include "matting/MattingResourceKeys.h"
#include "support/ResourceChecks.h"

TEST(MattingResources, EveryKeyExists)
{
    ExpectStringKeysShipped(kMattingStringKeys);
}

TEST(MattingResources, EverySkinImageExistsWithItsCells)
{
    ExpectSkinImagesShipped(kMattingSkinImages);
}
