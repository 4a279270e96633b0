// The merge commands' resources: every key in both string tables, the 3D
// strip with its cells, and the 3D dialog's layout, loading.
#include <gtest/gtest.h>

#include "output/MergeResourceKeys.h"
#include "platform/Utf.h"
#include "platform/WindowPng.h"
#include "ui/DialogLayout.h"
#include "ui/StringTable.h"
#include "ui/UIResources.h"

TEST(MergeResources, EveryKeyImageAndLayoutExists)
{
    for (const char* file : {"/resources/basic/resource.txt", "/resources/basic/Localize/Deutsch.txt"}) {
        StringTable table;
        const std::u16string path = platform::ToUtf16(std::string(BREVANT_SOURCE_DIR) + file);
        ASSERT_EQ(LoadStringTab(path.c_str(), table), 1) << file;
        SortStringTable(table);
        for (const ResourceKey& k : kMergeStringKeys) {
            EXPECT_NE(GetLocalString(table, k.key), nullptr) << file << ": " << platform::ToUtf8(k.key);
        }
    }
    for (const SkinImage& img : kMergeSkinImages) {
        const std::string path = std::string(BREVANT_SOURCE_DIR) + "/resources/" + platform::ToUtf8(img.folder) + "/" +
                                 platform::ToUtf8(img.file);
        std::vector<uint8_t> px;
        int32_t w = 0, h = 0;
        ASSERT_EQ(platform::ReadFramePng(path, px, w, h), 1) << path;
        EXPECT_EQ(w % img.cellWidth, 0) << path;
        EXPECT_GE(w / img.cellWidth, img.minCells) << path;
    }
    const std::u16string saved = GetUIResources().programFolder;
    GetUIResources().programFolder = platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/");
    for (int32_t id : kMergeLayouts) {
        DialogLayout layout;
        EXPECT_EQ(LoadDialogLayout(id, layout), 1) << id;
    }
    GetUIResources().programFolder = saved;
}
