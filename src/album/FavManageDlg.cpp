/*
 * Lets the user rename or delete favourite folders in a list of their names. The dialog holds a
 * reference to the caller's vector, so each command changes it at once. OnCommand goes from the
 * selected row to its name, from the name to an index in the vector, makes the change and calls
 * FillList, which builds the list anew. The name prompt is a replaceable function, by default
 * ShowStringInputDialog.
 */
#include "album/FavManageDlg.h"

#include <algorithm>

#include "platform/Utf.h"
#include "ui/MessageBox.h"
#include "ui/STree.h"
#include "ui/UIResources.h"

namespace {

const char16_t* Text(const char16_t* key) { return HasLocalString(key) ? GetLocalString(key) : key; }

}  // namespace

std::u16string_view FavoriteName(const FavoriteFolder& favorite)
{
    const char16_t* end = std::find(std::begin(favorite.name), std::end(favorite.name), u'\0');
    return std::u16string_view(favorite.name, static_cast<size_t>(end - std::begin(favorite.name)));
}

int32_t FindFavoriteByName(const std::vector<FavoriteFolder>& favorites, std::u16string_view name)
{
    for (size_t i = 0; i < favorites.size(); ++i) {
        if (platform::EqualsIgnoreCase(FavoriteName(favorites[i]), name)) return static_cast<int32_t>(i);
    }
    return -1;
}

CFavManageDlg::CFavManageDlg(std::vector<FavoriteFolder>& favorites)
    : m_askName([](std::u16string_view title, std::u16string_view prompt, std::u16string& text, int32_t maxLength) {
          return ShowStringInputDialog(title, prompt, text, maxLength);
      }),
      m_favorites(favorites)
{
}

int32_t CFavManageDlg::OnInitDialog()
{
    // Without its list control the dialog refuses to start, since both commands depend on it.
    if (dynamic_cast<CFlatSimpleList*>(GetControl(kFavManageList)) == nullptr) return 0;
    FillList();
    return 1;
}

// Rebuilds all rows and selects the first, so the selection goes back to the top after a rename or
// delete.
void CFavManageDlg::FillList()
{
    auto* list = dynamic_cast<CFlatSimpleList*>(GetControl(kFavManageList));
    if (list == nullptr) return;
    list->ClearListItems();
    for (const FavoriteFolder& f : m_favorites) list->AddListItem(FavoriteName(f), nullptr);
    if (!m_favorites.empty()) list->SelectRow(0, 1, 0);
    list->MarkDirty();
}

int32_t CFavManageDlg::SelectedRow()
{
    auto* list = dynamic_cast<CFlatSimpleList*>(GetControl(kFavManageList));
    // The index is checked against the present row count, as OnCommand uses it directly to reach
    // into m_rows.
    return list != nullptr && list->m_selected >= 0 && list->m_selected < list->RowCount() ? list->m_selected : -1;
}

void CFavManageDlg::OnCommand(int32_t id)
{
    if (id == kFavManageRename || id == kFavManageDelete) {
        auto* list = dynamic_cast<CFlatSimpleList*>(GetControl(kFavManageList));
        const int32_t row = SelectedRow();
        if (list == nullptr || row < 0) return;
        const CTreeNode* node = list->m_rows[static_cast<size_t>(row)].node;
        // Rows carry only names: the first favourite of that name is meant.
        const int32_t index = node != nullptr ? FindFavoriteByName(m_favorites, node->Text()) : -1;
        if (index < 0) return;
        FavoriteFolder& favorite = m_favorites[static_cast<size_t>(index)];
        if (id == kFavManageRename) {
            std::u16string name(FavoriteName(favorite));
            if (!m_askName || m_askName(Text(u"AddFav2"), Text(u"AddFavTip"), name, kFavoriteNameChars) != 1) return;
            // The prompt is told the same limit, but its result is cut again because the copy
            // below has no bound of its own.
            name.resize(std::min<size_t>(name.size(), kFavoriteNameChars));
            // Clears the old name first: "Trip" copied over "Holidays" would otherwise read
            // "Tripdays".
            std::fill(std::begin(favorite.name), std::end(favorite.name), u'\0');
            std::copy(name.begin(), name.end(), favorite.name);
        } else {
            // Ends the life of the reference favorite, which must not be used after this line.
            m_favorites.erase(m_favorites.begin() + index);
        }
        FillList();
        return;
    }
    CDialogSprite::OnCommand(id);
}

int32_t RunFavManageDialog()
{
    CFavManageDlg dialog(GetAppGlobals().favorites);
    if (!dialog.CreateFromTemplate(kFavManageLayout)) return 0;
    return dialog.DoModal();
}
