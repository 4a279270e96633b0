// The favourites manager: rename and delete act on the first favourite of
// the selected row's name, a cancelled rename changes nothing, a 31-character
// name is kept whole, and deleting the last leaves an empty list with no
// selection. Names read from a file without a terminator stay in their field.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "album/FavManageDlg.h"
#include "platform/Utf.h"
#include "ui/STree.h"
#include "ui/SpriteTestKit.h"
#include "ui/UIResources.h"

namespace {

FavoriteFolder Favorite(std::u16string_view name, std::u16string_view path)
{
    FavoriteFolder f;
    std::copy(name.begin(), name.end(), f.name);
    std::copy(path.begin(), path.end(), f.path);
    return f;
}

class FavManageFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        ASSERT_EQ(LoadUIResources(nullptr), 1);
        rig.Frame();
        favorites = {Favorite(u"Trips", u"/a"), Favorite(u"Home", u"/b"), Favorite(u"trips", u"/c")};
        ASSERT_EQ(dialog.CreateFromTemplate(kFavManageLayout), 1);
        ASSERT_EQ(dialog.OnInitDialog(), 1);
    }
    void TearDown() override { SetProgramFolder(u""); }

    CFlatSimpleList& List() { return *dynamic_cast<CFlatSimpleList*>(dialog.GetControl(kFavManageList)); }

    WindowRig rig{1280, 800};
    std::vector<FavoriteFolder> favorites;
    CFavManageDlg dialog{favorites};
};

}  // namespace

TEST_F(FavManageFixture, RowsActOnTheFirstFavouriteOfTheirNameIgnoringCase)
{
    ASSERT_EQ(List().RowCount(), 3);
    EXPECT_EQ(dialog.SelectedRow(), 0);
    // The third row ("trips") reaches the first favourite, "Trips".
    List().SelectRow(2, 1, 0);
    int32_t asked = 0;
    dialog.m_askName = [&](std::u16string_view, std::u16string_view, std::u16string& text, int32_t maxLength) {
        ++asked;
        EXPECT_EQ(text, u"Trips");
        EXPECT_EQ(maxLength, 31);
        text = u"Holidays";
        return 1;
    };
    dialog.OnCommand(kFavManageRename);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(FavoriteName(favorites[0]), u"Holidays");
    EXPECT_EQ(FavoriteName(favorites[2]), u"trips");
    // The list is filled again, first row selected.
    EXPECT_EQ(List().m_rows[0].node->Text(), u"Holidays");
    EXPECT_EQ(dialog.SelectedRow(), 0);

    List().SelectRow(2, 1, 0);  // "trips": now only the third favourite has that name
    dialog.OnCommand(kFavManageDelete);
    ASSERT_EQ(favorites.size(), 2u);
    EXPECT_EQ(FavoriteName(favorites[1]), u"Home");
    EXPECT_EQ(List().RowCount(), 2);
}

TEST_F(FavManageFixture, RenameKeepsThirtyOneCharactersAndACancelChangesNothing)
{
    const std::u16string longName(31, u'x');
    dialog.m_askName = [&](std::u16string_view, std::u16string_view, std::u16string& text, int32_t) {
        text = longName + u"yz";  // more than the box takes: cut to 31
        return 1;
    };
    dialog.OnCommand(kFavManageRename);
    EXPECT_EQ(FavoriteName(favorites[0]), longName);
    EXPECT_EQ(favorites[0].name[31], u'\0');

    dialog.m_askName = [](std::u16string_view, std::u16string_view, std::u16string& text, int32_t) {
        text = u"changed";
        return 2;
    };
    dialog.OnCommand(kFavManageRename);
    EXPECT_EQ(FavoriteName(favorites[0]), longName);
}

TEST_F(FavManageFixture, DeletingTheLastLeavesAnEmptyListWithoutSelection)
{
    for (int i = 0; i < 3; ++i) dialog.OnCommand(kFavManageDelete);
    EXPECT_TRUE(favorites.empty());
    EXPECT_EQ(List().RowCount(), 0);
    EXPECT_EQ(dialog.SelectedRow(), -1);
    // Nothing selected: the buttons do nothing, OK still closes.
    dialog.OnCommand(kFavManageDelete);
    dialog.OnCommand(kFavManageRename);
    dialog.OnCommand(1);
    EXPECT_EQ(dialog.m_result, 1);
}

TEST(FavoriteName, StopsAtTheFieldsEndWithoutATerminator)
{
    FavoriteFolder f;
    std::fill(std::begin(f.name), std::end(f.name), u'n');
    EXPECT_EQ(FavoriteName(f).size(), 32u);
    const std::vector<FavoriteFolder> list = {f, Favorite(u"N", u"/x")};
    EXPECT_EQ(FindFavoriteByName(list, std::u16string(32, u'N')), 0);
    EXPECT_EQ(FindFavoriteByName(list, u"n"), 1);
    EXPECT_EQ(FindFavoriteByName(list, u"none"), -1);
}
