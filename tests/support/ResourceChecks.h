// Checks that the resources a subsystem asks for ship with the program: its
// string keys in the base table and in the German file (with the format
// conversions a key declares), its skin images with their cells, and its
// dialog layouts loading. Header-only: the checks use the ui library, which
// only the test programs link.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/Utf.h"
#include "platform/WindowPng.h"
#include "ui/DialogLayout.h"
#include "ui/LocalFormat.h"
#include "ui/ResourceKeys.h"
#include "ui/StringTable.h"
#include "ui/UIResources.h"

// Every key is in both shipped string tables; a key with conversions has a
// text whose format carries exactly those.
inline void ExpectStringKeysShipped(std::span<const ResourceKey> keys)
{
    for (const char* file : {"/resources/basic/resource.txt", "/resources/basic/Localize/Deutsch.txt"}) {
        StringTable table;
        const std::u16string path = platform::ToUtf16(std::string(BREVANT_SOURCE_DIR) + file);
        ASSERT_EQ(LoadStringTab(path.c_str(), table), 1) << file;
        SortStringTable(table);
        for (const ResourceKey& k : keys) {
            const char16_t* text = GetLocalString(table, k.key);
            EXPECT_NE(text, nullptr) << file << ": " << platform::ToUtf8(k.key);
            if (text == nullptr || k.conversions == nullptr) continue;
            std::u16string letters;
            EXPECT_TRUE(FormatConversions(text, letters)) << file << ": " << platform::ToUtf8(k.key);
            EXPECT_EQ(letters, k.conversions) << file << ": " << platform::ToUtf8(k.key);
        }
    }
}

// Every image reads; a strip (cell width above 0) is whole cells wide and
// has at least its cells.
inline void ExpectSkinImagesShipped(std::span<const SkinImage> images)
{
    for (const SkinImage& img : images) {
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

// Every layout loads from the source tree's resources.
inline void ExpectDialogLayoutsShipped(std::span<const int32_t> ids)
{
    const std::u16string saved = GetUIResources().programFolder;
    GetUIResources().programFolder = platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/");
    for (int32_t id : ids) {
        DialogLayout layout;
        EXPECT_EQ(LoadDialogLayout(id, layout), 1) << id;
    }
    GetUIResources().programFolder = saved;
}
