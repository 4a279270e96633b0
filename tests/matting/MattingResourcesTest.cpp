// Every string-table key the matting pages ask for is in the shipped base
// table and in the German language file, and every skin image they load
// exists with its cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "matting/MattingResourceKeys.h"
#include "platform/Utf.h"
#include "platform/WindowPng.h"
#include "ui/StringTable.h"
#include "ui/UIResources.h"

TEST(MattingResources, EveryKeyExists)
{
    for (const char* file : {"/resources/basic/resource.txt", "/resources/basic/Localize/Deutsch.txt"}) {
        StringTable table;
        const std::u16string path = platform::ToUtf16(std::string(BREVANT_SOURCE_DIR) + file);
        ASSERT_EQ(LoadStringTab(path.c_str(), table), 1) << file;
        SortStringTable(table);
        for (const ResourceKey& k : kMattingStringKeys) {
            EXPECT_NE(GetLocalString(table, k.key), nullptr) << file << ": " << platform::ToUtf8(k.key);
        }
    }
}

TEST(MattingResources, EverySkinImageExistsWithItsCells)
{
    for (const SkinImage& img : kMattingSkinImages) {
        const std::string path = std::string(BREVANT_SOURCE_DIR) + "/resources/" + platform::ToUtf8(img.folder) + "/" +
                                 platform::ToUtf8(img.file);
        std::vector<uint8_t> px;
        int32_t w = 0, h = 0;
        ASSERT_EQ(platform::ReadFramePng(path, px, w, h), 1) << path;
        if (img.cellWidth > 0) {
            EXPECT_EQ(w % img.cellWidth, 0) << path;
            EXPECT_GE(w / img.cellWidth, img.minCells) << path;
        }
    }
}
