// The scope dialog's check marks: a checked folder checks what is below it
// and stands for it alone; a folder inside a checked one cannot be unchecked;
// saved folders are marked again, and folders that are gone are left out.
#include "AlbumTestKit.h"

#include <filesystem>

#include "album/SearchScopeDlg.h"

TEST(SearchScope, ChecksAndTheFoldersTheyStandFor)
{
    TempDir dir;
    for (const char* sub : {"Photos/2010", "Photos/2011", "Other/deep/er"}) std::filesystem::create_directories(dir.File(sub));
    const std::u16string root = platform::ToUtf16(dir.Path());
    auto P = [&](const char* sub) { return root + u"/" + platform::ToUtf16(sub); };

    CSearchScopeDlg dialog;
    dialog.m_roots = {{root + u"/", u"root", kNodeFixed}, {u"/media/stick/", u"stick", kNodeRemovable}};
    dialog.AddRoots();
    ASSERT_EQ(dialog.m_root.children.size(), 1u);  // fixed places only
    auto* top = static_cast<CFolderNode*>(dialog.m_root.children[0]);
    auto child = [](CTreeNode* node, const char16_t* name) -> CFolderNode* {
        for (CTreeNode* c : node->children)
            if (c->Text() == name) return static_cast<CFolderNode*>(c);
        return nullptr;
    };
    auto collected = [&] {
        std::vector<std::u16string> out;
        dialog.CollectChecked(&dialog.m_root, out);
        return out;
    };

    CFolderNode* photos = child(top, u"Photos");
    ASSERT_NE(photos, nullptr);
    photos->LoadChildren(1);
    CFolderNode* y2010 = child(photos, u"2010");
    ASSERT_NE(y2010, nullptr);
    dialog.ToggleNode(photos);
    EXPECT_TRUE(HasMarkedAncestor(y2010));
    // Clicking 2010 inside the checked Photos leaves it checked; only Photos is stored.
    dialog.ToggleNode(y2010);
    EXPECT_TRUE(y2010->mark);
    EXPECT_EQ(collected(), (std::vector<std::u16string>{P("Photos")}));
    // Unchecking Photos unchecks everything below it.
    dialog.ToggleNode(photos);
    EXPECT_FALSE(y2010->mark);
    EXPECT_TRUE(collected().empty());
    // A whole place stands for itself alone.
    dialog.ToggleNode(top);
    dialog.ToggleNode(y2010);
    EXPECT_EQ(collected(), (std::vector<std::u16string>{root}));
    dialog.ToggleNode(top);

    // Saved folders: marked again (the way there opened); gone or on a
    // removable place: not found.
    EXPECT_EQ(dialog.MarkPath(P("Other/deep")), 1);
    EXPECT_EQ(dialog.MarkPath(P("Photos/2011")), 1);
    EXPECT_EQ(dialog.MarkPath(P("Photos/gone")), 0);
    EXPECT_EQ(dialog.MarkPath(u"/media/stick/DCIM"), 0);
    EXPECT_TRUE(photos->expanded);
    EXPECT_EQ(collected(), (std::vector<std::u16string>{P("Other/deep"), P("Photos/2011")}));
}
