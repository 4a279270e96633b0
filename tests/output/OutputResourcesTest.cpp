// The print dialogs' resources: every key in both string tables (formats with
// the conversions their callers pass) and both layouts, loading.
#include <gtest/gtest.h>

#include "output/OutputResourceKeys.h"
#include "platform/Utf.h"
#include "ui/DialogLayout.h"
#include "ui/LocalFormat.h"
#include "ui/StringTable.h"
#include "ui/UIResources.h"

TEST(PrintResources, EveryKeyAndLayoutExists)
{
    for (const char* file : {"/resources/basic/resource.txt", "/resources/basic/Localize/Deutsch.txt"}) {
        StringTable table;
        const std::u16string path = platform::ToUtf16(std::string(BREVANT_SOURCE_DIR) + file);
        ASSERT_EQ(LoadStringTab(path.c_str(), table), 1) << file;
        SortStringTable(table);
        for (const ResourceKey& k : kPrintStringKeys) {
            const char16_t* text = GetLocalString(table, k.key);
            ASSERT_NE(text, nullptr) << file << ": " << platform::ToUtf8(k.key);
            if (k.conversions != nullptr) {
                std::u16string letters;
                EXPECT_TRUE(FormatConversions(text, letters));
                EXPECT_EQ(letters, k.conversions) << file << ": " << platform::ToUtf8(k.key);
            }
        }
    }
    const std::u16string saved = GetUIResources().programFolder;
    GetUIResources().programFolder = platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/");
    for (int32_t id : kPrintLayouts) {
        DialogLayout layout;
        EXPECT_EQ(LoadDialogLayout(id, layout), 1) << id;
    }
    GetUIResources().programFolder = saved;
}
