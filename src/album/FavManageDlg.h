// CFavManageDlg: renames and removes the album's favourite folders (layout
// 130). It works directly on the application's favourites (AppGlobals), which
// the folder page's menu lists afresh each time it opens and the program
// writes to config.dat at exit; the dialog writes no file itself and a
// Cancel does not undo what was done.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/AppData.h"
#include "ui/DialogSprite.h"

constexpr int32_t kFavManageLayout = 130;
constexpr int32_t kFavManageList = 1004;
constexpr int32_t kFavManageRename = 1006;
constexpr int32_t kFavManageDelete = 1007;
// Longest favourite name, in characters (the record keeps a terminator).
constexpr int32_t kFavoriteNameChars = 31;

// The name of a favourite record, up to its terminator or the field's end.
std::u16string_view FavoriteName(const FavoriteFolder& favorite);
// The first favourite whose name equals name ignoring case; -1 when none.
int32_t FindFavoriteByName(const std::vector<FavoriteFolder>& favorites, std::u16string_view name);

class CFavManageDlg : public CDialogSprite {
public:
    // Asks for the new name (title, prompt, text edited in place, longest
    // length): 1 on OK. ShowStringInputDialog by default.
    using AskName = std::function<int32_t(std::u16string_view title, std::u16string_view prompt,
                                          std::u16string& text, int32_t maxLength)>;

    explicit CFavManageDlg(std::vector<FavoriteFolder>& favorites);

    int32_t OnInitDialog() override;
    void OnCommand(int32_t id) override;

    // Lists the favourites' names, the first selected when there is one.
    void FillList();
    // The list's selected row, -1 when none.
    int32_t SelectedRow();

    AskName m_askName;

private:
    std::vector<FavoriteFolder>& m_favorites;
};

// Runs the manager modally on the application's favourites.
int32_t RunFavManageDialog();
