// Every string-table key the editor asks for is in the shipped base table
// and in the German language file.
#include <gtest/gtest.h>

#include "editor/EditorResourceKeys.h"
#include "support/ResourceChecks.h"

TEST(EditorResources, EveryKeyTheEditorUsesExists)
{
    ExpectStringKeysShipped(kEditorStringKeys);
}

TEST(EditorResources, EverySkinImageExistsWithItsCells)
{
    ExpectSkinImagesShipped(kEditorSkinImages);
}
