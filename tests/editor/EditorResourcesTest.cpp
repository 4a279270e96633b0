// Every string-table key the editor asks for is in the shipped base table
// and in the German language file.
#include <gtest/gtest.h>

#include "editor/EditorResourceKeys.h"
#include "platform/Utf.h"
#include "ui/StringTable.h"
#include "ui/UIResources.h"

TEST(EditorResources, EveryKeyTheEditorUsesExists)
{
    for (const char* file : {"/resources/basic/resource.txt", "/resources/basic/Localize/Deutsch.txt"}) {
        StringTable table;
        const std::u16string path = platform::ToUtf16(std::string(BREVANT_SOURCE_DIR) + file);
        ASSERT_EQ(LoadStringTab(path.c_str(), table), 1) << file;
        SortStringTable(table);
        for (const ResourceKey& k : kEditorStringKeys) {
            EXPECT_NE(GetLocalString(table, k.key), nullptr) << file << ": " << platform::ToUtf8(k.key);
        }
    }
}
