// The album lists' string keys and skin images exist in the shipped
// resources, with the conversions and cells their callers rely on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "album/AlbumResources.h"
#include "platform/Utf.h"
#include "platform/WindowPng.h"
#include "support/ResourceChecks.h"
#include "ui/DialogLayout.h"
#include "ui/LocalFormat.h"
#include "ui/UIResources.h"

namespace {
// Has no trailing slash. The paths built below add their own "/", and the dialog test appends one
// before handing the folder to programFolder.
const std::string kResources = BREVANT_SOURCE_DIR "/resources";
}

TEST(AlbumResources, EveryKeyExistsWithItsConversions)
{
    StringTable base;
    const std::u16string file = platform::ToUtf16(kResources + "/basic/resource.txt");
    ASSERT_EQ(LoadStringTab(file.c_str(), base), 1);
    SortStringTable(base);
    for (const ResourceKey& k : kAlbumListStringKeys) {
        const char16_t* text = GetLocalString(base, k.key);
        ASSERT_NE(text, nullptr) << platform::ToUtf8(k.key);
        // A null conversions entry means only that the key must exist; the text's conversions are
        // not compared here, unlike in the dialog test, where null stands for none.
        if (k.conversions != nullptr) {
            std::u16string letters;
            EXPECT_TRUE(FormatConversions(text, letters));
            EXPECT_EQ(letters, k.conversions) << platform::ToUtf8(k.key);
        }
    }
}

TEST(AlbumResources, EverySkinImageExistsWithItsCells)
{
    ExpectSkinImagesShipped(kAlbumListSkinImages);
    // The folder thumbnail is at least 198 pixels each way.
    for (const SkinImage& img : kAlbumListSkinImages) {
        if (std::u16string_view(img.file) != u"folderthumb.png") continue;
        const std::string path = kResources + "/" + platform::ToUtf8(img.folder) + "/" + platform::ToUtf8(img.file);
        std::vector<uint8_t> px;
        int32_t w = 0, h = 0;
        ASSERT_EQ(platform::ReadFramePng(path, px, w, h), 1) << path;
        EXPECT_GE(w, 198);
        EXPECT_GE(h, 198);
    }
}

// Runs the same keys through the base table and the German one, so a translation that drops, adds
// or reorders a conversion fails, not just one that lacks a key.
TEST(AlbumResources, DialogKeysImagesAndLayoutsExistInBothTables)
{
    for (const char* file : {"/basic/resource.txt", "/basic/Localize/Deutsch.txt"}) {
        StringTable table;
        const std::u16string path = platform::ToUtf16(kResources + file);
        ASSERT_EQ(LoadStringTab(path.c_str(), table), 1) << file;
        SortStringTable(table);
        for (const ResourceKey& k : kAlbumDialogStringKeys) {
            const char16_t* text = GetLocalString(table, k.key);
            ASSERT_NE(text, nullptr) << file << ": " << platform::ToUtf8(k.key);
            std::u16string letters;
            EXPECT_TRUE(FormatConversions(text, letters)) << platform::ToUtf8(k.key);
            // Null is compared as an empty string, so a conversion in a text whose key declares
            // none is a failure.
            EXPECT_EQ(letters, k.conversions ? k.conversions : u"") << file << ": " << platform::ToUtf8(k.key);
        }
    }
    for (const SkinImage& img : kAlbumDialogSkinImages) {
        const std::string path = kResources + "/" + platform::ToUtf8(img.folder) + "/" + platform::ToUtf8(img.file);
        std::vector<uint8_t> px;
        int32_t w = 0, h = 0;
        ASSERT_EQ(platform::ReadFramePng(path, px, w, h), 1) << path;
        // A cellWidth of 0 asks only that the image can be read, and skipping it also avoids
        // dividing by zero. Otherwise the integer division counts whole cells: a strip 100 pixels
        // wide with 30-pixel cells gives 3, and the last 10 pixels do not count.
        if (img.cellWidth > 0) {
            EXPECT_GE(w / img.cellWidth, img.minCells) << path;
        }
    }
    // LoadDialogLayout takes only an id, so the folder comes from the shared UI resources. The old
    // value is put back after the loop, and the loop uses EXPECT because a failing ASSERT would
    // return before that.
    const std::u16string saved = GetUIResources().programFolder;
    GetUIResources().programFolder = platform::ToUtf16(kResources + "/");
    for (int32_t id : kAlbumDialogLayouts) {
        DialogLayout layout;
        EXPECT_EQ(LoadDialogLayout(id, layout), 1) << id;
    }
    GetUIResources().programFolder = saved;
}
